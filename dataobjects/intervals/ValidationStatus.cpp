// Validation status and validation log: the ranges a write marks as needing
// validation.
#include <algorithm>

#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

// Tells the range merge which members form the key (rid, channel, validationtype), the range, the
// status and the row id. The specialization must stay ahead of the MergeRangeTable call below,
// which would otherwise instantiate the primary template.
template <>
struct RangeRows<ValidationStatusRow>
    : RangeColumns<ValidationStatusRow, &ValidationStatusRow::rid, &ValidationStatusRow::channel,
                   &ValidationStatusRow::validationtype, &ValidationStatusRow::datestart, &ValidationStatusRow::dateend,
                   &ValidationStatusRow::status, &ValidationStatusRow::valstatusid> {};

namespace {

// Serves both as the status of each new request and as the argument to the overlap repair.
constexpr int32_t kNeedsValidation = 3;

}  // namespace

// Each written channel gets one request per type, so two channels make 26 requests. The numbers
// skip from 8 to 15, so a type cannot be derived from its position in the array.
const std::array<int32_t, 13>& StoreWriter::validation_types() {
    static const std::array<int32_t, 13> kTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18};
    return kTypes;
}

// Builds one request for every pairing of a written channel with a validation type, over the
// channel's whole GMT range, and passes them to store_validationstatus_data together with the
// result rows gathered on the way. A null set means there is nothing to mark and counts as
// success.
HRESULT StoreWriter::update_validationstatus_data(IntervalDaySet* set, int32_t cause,
                                                        RequestedChannelSet::iterator begin,
                                                        RequestedChannelSet::iterator end) {
    if (!set) return com::S_OK;
    context.log().Trace("update_validationstatus_data 1");
    std::vector<ValidationStatusRequest> requests;
    ResultRowMap rows;
    ForEachWrittenChannel(begin, end, *set, &rows, [&](DayEntry& day, ChannelEntry& c, ResultChannelItem*) {
        for (int32_t type : validation_types()) {
            ValidationStatusRequest q;
            q.rid = day.rid;
            q.channel = c.logicalchan;
            q.start.Set(c.gmtStart);
            q.end.Set(c.gmtEnd);
            q.validationtype = type;
            q.status = kNeedsValidation;
            q.cause = cause;
            requests.push_back(q);
        }
    });
    // Sorted before storing, because the ranges and the batch indexes used later follow the order
    // of this vector. Requests that compare equal keep the order in which they were made.
    std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
        return RangeEntryLess(RangeOfRequest(a), RangeOfRequest(b));
    });
    return store_validationstatus_data(requests, rows, false);
}

// Works in three stages: warnings, then the log, then the status table. The last stage runs only
// when the first two succeeded and logOnly is false.
HRESULT StoreWriter::store_validationstatus_data(std::vector<ValidationStatusRequest>& requests,
                                                       ResultRowMap& rows, bool logOnly) {
    // Runs before the test for emptiness, so the warnings are brought up to date even when there
    // is no request to store.
    HRESULT result = update_validation_warnings(requests, rows);
    if (requests.empty()) return result;
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_VALIDATIONSTATUS, recordsets.batchMode,
                                           "validation status");

    // The log: one row a request.
    {
        // Lives in a block of its own, so the log's recordset is released before the status
        // batches start.
        com::Ptr<ado::Recordset> rs;
        HRESULT hr = create_recordset(rs, settings.cursorType, recordsets.lockType, recordsets.cursorLocation,
                                      settings.cacheSize);
        HRESULT logResult = hr;
        if (hr == com::S_OK) {
            try {
                // The condition is false for every row, so this fetches the columns without data:
                // the recordset is used only to insert.
                rs->Open("select * from validationlog where 1 = 0", context.mainConnection.Get(), settings.cursorType,
                         recordsets.lockType, recordsets.options);
            } catch (const std::exception& e) {
                logResult = rangetable::Report(cx, e, "fetching validationlog  records");
            }
        }
        ValidationLogFields fields;
        if (logResult == com::S_OK) logResult = fields.Bind(*rs.Get());
        if (logResult == com::S_OK) {
            // Taken once, so all log rows of one call carry the same local time.
            const double now = tk_now_local();
            for (const ValidationStatusRequest& q : requests) {
                ValidationLogRow row;
                row.rid = q.rid;
                row.channel = q.channel;
                row.validationtype.Set(q.validationtype);
                row.datestart = q.start;
                row.dateend = q.end;
                row.status.Set(q.status);
                row.cause.Set(q.cause);
                row.updatetime.Set(now);
                row.hostname = context.computerName;
                row.username = context.userName;
                try {
                    rs->AddNew();
                } catch (const std::exception& e) {
                    logResult = rangetable::Report(cx, e, "preparing to add validation log record");
                    // A row that fails does not stop the rest, but logResult keeps the failure,
                    // which later withholds the batch update.
                    continue;
                }
                std::string refused;
                if (HRESULT w = fields.Write(row, refused); w != com::S_OK) {
                    cx.log.Failure("The validation log record's column " + refused +
                                   " refused its value while inserting validation log record");
                    // Drops the half-filled row, so that the next AddNew does not start with this
                    // one still pending.
                    rs->CancelUpdate();
                    logResult = w;
                    continue;
                }
                try {
                    rs->Update();
                } catch (const std::exception& e) {
                    logResult = rangetable::Report(cx, e, "inserting validation log record");
                }
            }
            // In batch mode Update only holds the rows on the client, and this call sends them.
            // After a single failed row nothing is sent, so the log gets no partial batch from
            // here.
            if (recordsets.batchMode && logResult == com::S_OK) {
                try {
                    rs->UpdateBatch(ado::adAffectAll);
                } catch (const std::exception& e) {
                    logResult = rangetable::Report(cx, e, "performing batch update of validation log ");
                }
            }
        }
        if (logResult != com::S_OK) {
            std::string text;
            StringAppendPrintf(text, "Error %lx while updating validation log", logResult);
            context.log().Failure(text);
            // An earlier failure from the warnings takes precedence over the log's own.
            if (result == com::S_OK) result = logResult;
        }
        context.log().Trace("completed updating validation log");
    }
    if (logOnly || result != com::S_OK) return result;

    context.log().Trace("store_validationstatus_data 1");
    // Runs parallel to requests: the first and last that a batch is given index both vectors, so
    // neither may be reordered or shortened on its own.
    std::vector<RangeEntry> ranges;
    ranges.reserve(requests.size());
    for (const ValidationStatusRequest& q : requests) ranges.push_back(RangeOfRequest(q));
    RangeBatchQuery query;
    // An empty select that each term can extend with a UNION. Two ranges for rid 7, channel 1 and
    // types 0 and 1 give this base followed by two selects, one per type. UNION also removes
    // duplicates, so ranges with the same key do not fetch their rows twice.
    query.base = "select * from validationstatus where 1 = 0";
    query.orderBy = " ORDER BY rid, channel, validationtype, datestart, dateend";
    query.fetchAction = "fetching validation status records";
    // Selects by key alone, without dates, so a batch sees all stored ranges of the key and can
    // find overlaps outside the requested range.
    query.term = [](std::string& sql, const RangeEntry& e) {
        StringAppendPrintf(sql, " UNION select * from validationstatus where (rid = %ld and channel = %ld and "
                                "validationtype = %ld)", e.key[0].value, e.key[1].value, e.key[2].value);
    };
    recordsets.Apply(query, settings.cursorType, settings.longestQueryText);
    // Declared outside the batches so that they share it: the overlap notice appears at most once
    // per store call.
    bool reportOverlap = true;
    result = RunRangeBatches(ranges, query, cx, [&](ado::Recordset& rs, size_t first, size_t last) {
        return process_validationstatus(rs, requests, first, last, &reportOverlap);
    });
    context.log().Trace("store_validationstatus_data end");
    return result;
}

HRESULT StoreWriter::process_validationstatus(ado::Recordset& rs,
                                                    const std::vector<ValidationStatusRequest>& requests,
                                                    size_t first, size_t last, bool* reportOverlap) {
    context.log().Trace("process_validationstatus 1");
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_VALIDATIONSTATUS, recordsets.batchMode,
                                           "validation status");
    const HRESULT hr = MergeRangeTable<ValidationStatusRow>(rs, cx, [&](RangeSet& set) {
        // The repair stands first in the condition so that it runs for every batch. Placed after
        // the flag test, it would be skipped once the notice had been logged.
        if (set.repairOverlaps(kNeedsValidation) && reportOverlap && *reportOverlap) {
            context.log().log_message(
                kLogNotice,
                "Overlaps are found while updating validation status records. Removing overlaps and "
                "continuing update.",
                nullptr, -1, nullptr, 0, -1, -1, -1);
            *reportOverlap = false;
        }
        // Merges follow the repair, so new ranges meet a set already cleared of overlaps. The
        // bounds are half-open: first 10 and last 20 merge requests 10 to 19.
        for (size_t i = first; i < last && i < requests.size(); ++i) set.merge(RangeOfRequest(requests[i]));
    });
    context.log().Trace("process_validationstatus end");
    return hr;
}

}  // namespace intervals
