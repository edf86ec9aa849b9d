// Interval existence: which ranges of a recorder channel hold data and which
// are known to be missing.
#include <algorithm>

#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

// Turns the outcome of writing interval days into stored ranges that say whether a recorder
// channel holds data over them. update_intervalexistence_data cuts a channel's time at its missing
// stretches into requests, store_intervalexistence_data reads the stored rows of the same keys
// batch by batch, and process_intvexistence merges a batch's requests into those rows. The three
// share one vector of requests, whose order must be settled before batches are cut from it.
// RangeRows gives the shared range code the columns of an existence row and the way to make a new
// one.
template <>
struct RangeRows<IntervalExistenceRow>
    : RangeColumns<IntervalExistenceRow, &IntervalExistenceRow::eid1, &IntervalExistenceRow::eid2, nullptr,
                   &IntervalExistenceRow::datestart, &IntervalExistenceRow::dateend, &IntervalExistenceRow::existcode,
                   &IntervalExistenceRow::intvexistid> {
    // A new range is a recorder's, without a third entity.
    static IntervalExistenceRow RowOf(const RangeEntry& e, const IntervalExistenceRow* origin) {
        IntervalExistenceRow r = RangeColumns::RowOf(e, origin);
        // The select in store_intervalexistence_data asks for entitytype 0, so a new row with
        // another value would not be found when the same channel is stored again.
        if (!origin) r.entitytype.Set(0);
        return r;
    }
};

namespace {

RangeEntry ExistenceRequest(const NullableLong& rid, const NullableLong& chan, double start, double end,
                            int32_t code) {
    RangeEntry e;
    e.key = {rid, chan, NullLong()};
    e.start.Set(start);
    e.end.Set(end);
    // Nonzero codes all become 1, so codes 1 and 5 give ranges of the same value.
    e.value.Set(code != 0 ? 1 : 0);
    return e;
}

}  // namespace

HRESULT StoreWriter::update_intervalexistence_data(IntervalDaySet* set, int32_t code,
                                                         RequestedChannelSet::iterator begin,
                                                         RequestedChannelSet::iterator end) {
    if (!set) return com::S_OK;
    context.log().Trace("update_intervalexistence_data 1");
    std::vector<RangeEntry> requests;
    ForEachWrittenChannel(begin, end, *set, nullptr, [&](DayEntry& day, ChannelEntry& c, ResultChannelItem* item) {
        // The cursor marks how far the channel is covered. For a channel from 0:00 to 24:00 with a
        // gap from 5:00 to 6:00 and code 1, the requests are 0:00 to 5:00 with 1, 5:00 to 6:00
        // with 0, and 6:00 to 24:00 with 1. The gaps must come in ascending order, because the
        // cursor jumps to the end of each.
        double cursor = c.gmtStart;
        if (item)
            for (const NullableDateRange& gap : item->missing) {
                if (gap.start.null || gap.end.null) continue;
                if (CompareDates(cursor, gap.start.value) == -1)
                    requests.push_back(ExistenceRequest(day.rid, c.logicalchan, cursor, gap.start.value, code));
                // A gap of half a second or less gets no request, yet the cursor still moves past
                // it.
                if (gap.end.value - kHalfSecond > gap.start.value)
                    requests.push_back(ExistenceRequest(day.rid, c.logicalchan, gap.start.value, gap.end.value, 0));
                cursor = gap.end.value;
            }
        // Without an item or gaps this one request spans the whole channel.
        if (CompareDates(cursor, c.gmtEnd) == -1)
            requests.push_back(ExistenceRequest(day.rid, c.logicalchan, cursor, c.gmtEnd, code));
    });
    // Batches address the requests by index, so the order has to be final here.
    std::stable_sort(requests.begin(), requests.end(), RangeEntryLess);
    const HRESULT hr = store_intervalexistence_data(requests);
    context.log().Trace("update_intervalexistence_data end");
    return hr;
}

HRESULT StoreWriter::store_intervalexistence_data(std::vector<RangeEntry>& requests) {
    context.log().Trace("store_intervalexistence_data 1");
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_INTERVALEXISTENCE, recordsets.batchMode,
                                           "interval existence");
    RangeBatchQuery query;
    // A select of no rows, so that the first request can be appended as a UNION term like the
    // others.
    query.base = "select * from intervalexistence where 1=0";
    query.orderBy = " ORDER BY eid1, eid2, datestart, dateend";
    query.fetchAction = "fetching interval existence records";
    query.term = [](std::string& sql, const RangeEntry& e) {
        StringAppendPrintf(sql, " UNION select * from intervalexistence where (eid1=%ld and eid2=%ld and entitytype = 0)",
                           e.key[0].value, e.key[1].value);
    };
    recordsets.Apply(query, settings.cursorType, settings.longestQueryText);
    const HRESULT hr = RunRangeBatches(requests, query, cx, [&](ado::Recordset& rs, size_t first, size_t last) {
        return process_intvexistence(rs, requests, first, last);
    });
    context.log().Trace("store_intervalexistence_data end");
    return hr;
}

HRESULT StoreWriter::process_intvexistence(ado::Recordset& rs, const std::vector<RangeEntry>& requests,
                                                 size_t first, size_t last) {
    context.log().Trace("process_intvexistence 1");
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_INTERVALEXISTENCE, recordsets.batchMode,
                                           "interval existence");
    // Stored ranges merge as they are: existence has no overlap repair.
    const HRESULT hr = MergeRangeTable<IntervalExistenceRow>(rs, cx, [&](RangeSet& set) {
        for (size_t i = first; i < last && i < requests.size(); ++i) set.merge(requests[i]);
    });
    context.log().Trace("process_intvexistence end");
    return hr;
}

}  // namespace intervals
