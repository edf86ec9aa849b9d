// Calculation status: per recorder channel, ranges with a calculation status,
// and the ranges prohibited from calculation after export.
#include <algorithm>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

// Tells the range merge which row members play which part: rid and logicalchan form the key,
// datestart and dateend bound the range, status is the value and ccsid the row's id. The nullptr
// marks the unused third key part, so entries for this table carry a null there.
template <>
struct RangeRows<ChannelCalcStatusRow>
    : RangeColumns<ChannelCalcStatusRow, &ChannelCalcStatusRow::rid, &ChannelCalcStatusRow::logicalchan, nullptr,
                   &ChannelCalcStatusRow::datestart, &ChannelCalcStatusRow::dateend, &ChannelCalcStatusRow::status,
                   &ChannelCalcStatusRow::ccsid> {};

namespace {

constexpr int32_t kProhibitedAfterExport = 7;

}  // namespace

// Records one range in two places: first a row in ChannelTimeRange with a log message, then a
// status in channelcalcstatus through write_calculation_status. Each step returns on failure, so
// the status is touched only once the row's Update has succeeded. Both tables get the GMT times;
// the local ones serve only the message.
HRESULT StoreWriter::store_calculationstatus_data(int32_t rid, int32_t logicalchan, int32_t zone,
                                                        const std::string& recorderText, double gmtStart,
                                                        double gmtEnd) {
    long lock = ado::adLockOptimistic, location = settings.cursorLocation;
    // This override holds for the ChannelTimeRange recordset alone; write_calculation_status takes
    // its lock and cursor location straight from settings.
    if (check_dbms(context.intervalConnection.Get()) == 1) {
        lock = ado::adLockPessimistic;
        location = ado::adUseServer;
    }
    const long options = settings.asyncFetch ? 0x21 : 1;
    double localStart = 0, localEnd = 0;
    int32_t flag = 0;
    // Converted before an id is allocated or anything is written, so a missing zone table or a
    // failed conversion returns with nothing stored.
    if (!context.zones || !context.zones->GmtToLocal(gmtStart, &localStart, &flag, zone) ||
        !context.zones->GmtToLocal(gmtEnd, &localEnd, &flag, zone, false, true))
        return -1;
    const std::string from = FormatDate(localStart, false), to = FormatDate(localEnd, false);

    RangeTableContext cx = StoreRangeTable(context, tessor::TN_CHANNELTIMERANGE, false, "channel time range");
    // The id first: without one nothing is written (never a null key).
    UniqueIdTable* ids = context.get_uniqueid_table();
    // A missing id table is mapped to -1, so the single test below covers both that and a failed
    // allocation.
    const int32_t ctrid = ids ? ids->allocate(tessor::TN_CHANNELTIMERANGE, 1) : -1;
    if (ctrid < 0) {
        context.log().Failure("Failed to open UNIQUEID table");
        return com::E_FAIL;
    }

    com::Ptr<ado::Recordset> rs;
    HRESULT hr = create_recordset(rs, settings.cursorType, lock, location, settings.cacheSize);
    if (hr != com::S_OK) return hr;
    try {
        // The condition matches no row: the recordset is wanted only for its columns, as the
        // target of AddNew.
        rs->Open("select * from ChannelTimeRange where 1=0", context.mainConnection.Get(), settings.cursorType, lock,
                 options);
    } catch (const std::exception& e) {
        return rangetable::Report(cx, e, "inserting chantimerange records");
    }
    ChanTimeRangeFields fields;
    // Binding comes before AddNew, so a recordset that cannot be bound is given up without a new
    // row pending.
    if ((hr = fields.Bind(*rs.Get())) != com::S_OK) return hr;
    ChanTimeRangeRow row;
    row.ctrid.Set(ctrid);
    row.rid.Set(rid);
    row.logicalchan.Set(logicalchan);
    row.datestart.Set(gmtStart);
    row.dateend.Set(gmtEnd);
    try {
        rs->AddNew();
    } catch (const std::exception& e) {
        return rangetable::Report(cx, e, "preparing to add channel time range record");
    }
    std::string refused;
    if ((hr = fields.Write(row, refused)) != com::S_OK) {
        rangetable::ReportRefused(cx, refused, "inserting channel time range record");
        // Drops the row that AddNew started, since a refused field means it will never reach
        // Update.
        rs->CancelUpdate();
        return hr;
    }
    try {
        rs->Update();
    } catch (const std::exception& e) {
        return rangetable::Report(cx, e, "inserting channel time range record");
    }

    std::string text;
    StringAppendPrintf(text, "%s chan. %ld %s - %s prohibited from calculation after export", recorderText.c_str(),
                       logicalchan, from.c_str(), to.c_str());
    // Logged only after Update has gone through, so the message never announces a row that was
    // refused. It carries the ctrid of that row.
    context.log().log_message(kLogData, text, recorderText.c_str(), rid, nullptr, 31, 0, -1, ctrid);
    fields.Release();
    context.log().Trace("completed updating validation log");

    std::vector<RangeEntry> ranges(1);
    // For recorder 12 and channel 3 the key is {12, 3, null}, in the key order RangeRows gives for
    // this table, and the value is 7.
    ranges[0].key = {NullableLong(rid), NullableLong(logicalchan), NullLong()};
    ranges[0].start.Set(gmtStart);
    ranges[0].end.Set(gmtEnd);
    ranges[0].value.Set(kProhibitedAfterExport);
    hr = write_calculation_status(ranges);
    context.log().Trace("store_calculationstatus_data end");
    return hr;
}

// Merges the given ranges into channelcalcstatus in batches. An empty list succeeds without a
// query. The caller's vector is sorted in place, so its order changes.
HRESULT StoreWriter::write_calculation_status(std::vector<RangeEntry>& ranges) {
    if (ranges.empty()) return com::S_OK;
    // A stable sort keeps entries that compare equal in the caller's order, and that is the order
    // in which process_calculationstatus merges them.
    std::stable_sort(ranges.begin(), ranges.end(), RangeEntryLess);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_CALCULATIONSTATUS,
                                           settings.lockType == ado::adLockBatchOptimistic, "calculation status");
    RangeBatchQuery query;
    // Each term starts with UNION and so needs a select before it. This one supplies the columns
    // and no rows.
    query.base = "select * from channelcalcstatus where 1=0";
    query.orderBy = " ORDER BY rid, logicalchan, datestart, dateend";
    query.fetchAction = "fetching calculation status records";
    // The term has no date condition, so all stored ranges of the channel are fetched, not just
    // those near the new one. UNION removes duplicate rows, so two entries for recorder 12,
    // channel 3 still bring each stored row once.
    query.term = [](std::string& sql, const RangeEntry& e) {
        StringAppendPrintf(sql, " UNION select * from channelcalcstatus where (rid = %ld and logicalchan = %ld)",
                           e.key[0].value, e.key[1].value);
    };
    query.cursorType = settings.cursorType;
    query.lockType = settings.lockType;
    query.cursorLocation = settings.cursorLocation;
    query.options = 1;
    query.longestQueryText = settings.longestQueryText;
    // The callback receives positions in the sorted vector, so ranges must not be reordered or
    // resized while the batches run.
    return RunRangeBatches(ranges, query, cx, [&](ado::Recordset& rs, size_t first, size_t last) {
        return process_calculationstatus(rs, ranges, first, last);
    });
}

// Handles one batch: rs holds the stored rows for its channels, and MergeRangeTable supplies the
// set into which the new entries are merged.
HRESULT StoreWriter::process_calculationstatus(ado::Recordset& rs, const std::vector<RangeEntry>& ranges,
                                                     size_t first, size_t last) {
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_CALCULATIONSTATUS,
                                           settings.lockType == ado::adLockBatchOptimistic, "calculation status");
    const HRESULT hr = MergeRangeTable<ChannelCalcStatusRow>(rs, cx, [&](RangeSet& set) {
        // The last position is exclusive: 0 and 3 cover entries 0, 1 and 2. The second test stops
        // the loop at the end of the vector should last lie beyond it.
        for (size_t i = first; i < last && i < ranges.size(); ++i) set.merge(ranges[i]);
    });
    context.log().Trace("process_calculationstatus end");
    return hr;
}

}  // namespace intervals
