/*
 * Carries the range merge to the status tables: it settles the recordset options, walks the
 * channels a write covers, and runs sorted merge requests in batches. A batch is one query over
 * the keys of consecutive requests; the caller's process function gets the open recordset with the
 * index range of those requests and does the merging itself. Requests must arrive with equal keys
 * side by side, because both the query terms and the batch borders come from comparing neighbours.
 * The first failure ends the run, and batches already processed are not undone here.
 */
#include "dataobjects/intervals/RangeMergeTable.h"

#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreWriter.h"

namespace intervals {

RangeTableContext StoreRangeTable(StoreContext& context, int32_t counter, bool batchMode, std::string record) {
    return RangeTableContext{context.log(), context.mainConnection.Get(), context.get_uniqueid_table(), counter,
                             batchMode, std::move(record), {}};
}

StatusRecordsets status_recordsets(const StoreWriter* store) {
    StatusRecordsets s;
    s.lockType = store->settings.lockType;
    s.cursorLocation = store->settings.cursorLocation;
    if (check_dbms(store->context.intervalConnection.Get()) == 1) {
        s.lockType = ado::adLockPessimistic;
        s.cursorLocation = ado::adUseServer;
    }
    // Worked out after the server check, since the pessimistic lock set there turns batch mode off
    // even when the store asked for batch updates.
    s.batchMode = s.lockType == ado::adLockBatchOptimistic;
    s.options = store->settings.asyncFetch ? 0x21 : 1;
    return s;
}

void ForEachWrittenChannel(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                           IntervalDaySet& set, ResultRowMap* rows,
                           const std::function<void(DayEntry&, ChannelEntry&, ResultChannelItem*)>& f) {
    for (auto it = begin; it != end; ++it)
        for (ResultChannel& r : it->second.cutResults) {
            if (r.secondSet) continue;
            DayEntry* day = set.get_day(r.row, false);
            if (!day || !TakesPart(day->state)) continue;
            if (day->rid.null) {
                day->state.Set(-1);
                continue;
            }
            if (rows) {
                // Two rows of one recorder share this entry, and the later row's text and zone
                // replace the earlier ones.
                RecorderOfRow& recorder = (*rows)[day->rid.value];
                recorder.text = day->texts[0];
                recorder.timeZone = day->timeZone.null ? -1 : day->timeZone.value;
            }
            for (size_t i = 0; i < r.channels.size(); ++i) {
                ChannelEntry* c = set.get_channel(r.row, r.channels[i], false);
                if (!c || !TakesPart(c->state)) continue;
                if (c->logicalchan.null || c->gmtStart == 0 || c->gmtEnd == 0 || c->intervallength.null ||
                    c->intervallength.value < 1) {
                    c->state.Set(-1);
                    continue;
                }
                // Items pair with channels by position, so a channel beyond the end of a shorter
                // item list gets a null pointer.
                f(*day, *c, i < r.items.size() ? &r.items[i] : nullptr);
            }
        }
}

namespace rangetable {

com::HRESULT Report(const RangeTableContext& cx, const std::exception& e, const std::string& action) {
    report_ado_error(cx.log, cx.connection, action);
    return ResultOf(e);
}

void ReportRefused(const RangeTableContext& cx, const std::string& column, const std::string& action) {
    cx.log.Failure("The " + cx.record + " record's column " + column + " refused its value while " + action);
}

}  // namespace rangetable

com::HRESULT RunRangeBatches(const std::vector<RangeEntry>& requests, const RangeBatchQuery& query,
                             const RangeTableContext& cx,
                             const std::function<com::HRESULT(ado::Recordset&, size_t, size_t)>& process) {
    size_t first = 0;
    // Lets the loop run exactly once without requests: first and last both stay 0, process gets an
    // empty span, and the flag is cleared on entry.
    bool empty = query.runEmpty && requests.empty();
    while (first < requests.size() || empty) {
        empty = false;
        std::string sql = query.base;
        size_t last = first;
        while (last < requests.size()) {
            // Requests with keys A, A, B add two terms, one for A and one for B; the second A only
            // counts towards the batch.
            if (last == first || !SameKey(requests[last], requests[last - 1])) query.term(sql, requests[last]);
            ++last;
            // Tested only after a request is taken, so a batch moves forward even when the base
            // text alone exceeds the limit.
            if (static_cast<int64_t>(sql.size()) >= query.longestQueryText) break;
        }
        // A key's requests all go to the batch that fetched its rows.
        while (last < requests.size() && SameKey(requests[last], requests[last - 1])) ++last;
        sql += query.orderBy;

        com::Ptr<ado::Recordset> rs;
        com::HRESULT hr = create_recordset(rs, query.cursorType, query.lockType, query.cursorLocation, 15);
        if (hr != com::S_OK) return hr;
        if (query.prepare) query.prepare(*rs.Get());
        try {
            rs->Open(sql, cx.connection, query.cursorType, query.lockType, query.options);
        } catch (const std::exception& e) {
            return rangetable::Report(cx, e, query.fetchAction);
        }
        hr = process(*rs.Get(), first, last);
        try {
            rs->Close();
        } catch (const std::exception& e) {
            // A close failure counts only when the batch itself went well; otherwise the earlier
            // error is the one answered.
            if (hr == com::S_OK) hr = rangetable::Report(cx, e, "closing the " + cx.record + " records");
        }
        if (hr != com::S_OK) return hr;
        first = last;
    }
    return com::S_OK;
}

}  // namespace intervals
