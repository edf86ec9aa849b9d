#pragma once
// The range merge applied to a status table through an open recordset: the
// batched query over the keys of the requests, reading the stored rows into a
// RangeSet, the table's own merge, ids for the new ranges, and writing back
// (rows still present rewritten, rows merged away deleted, new ranges added,
// one batch update in batch mode). Every status table that keeps ranges by
// key goes through here.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/RangeMerge.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

class StoreContext;
class StoreWriter;

// How a table's rows and its ranges convert: specialised per row record.
//   static RangeEntry RangeOf(const Row&);
//   static Row RowOf(const RangeEntry&, const Row* origin);  // origin: the row it came from, or none
template <class Row>
struct RangeRows;

// The usual RangeRows: the row's key, range, value and id columns by
// member (a key part of nullptr is unused). A row made from a range starts
// as a copy of the row it came from, so its other columns go with it.
template <class Row, auto K0, auto K1, auto K2, auto Start, auto End, auto Value, auto Id>
struct RangeColumns {
    static RangeEntry RangeOf(const Row& r) {
        RangeEntry e;
        e.key[0] = r.*K0;
        e.key[1] = r.*K1;
        if constexpr (!std::is_null_pointer_v<decltype(K2)>) e.key[2] = r.*K2;
        e.start = r.*Start;
        e.end = r.*End;
        e.value = r.*Value;
        e.id = r.*Id;
        return e;
    }
    static Row RowOf(const RangeEntry& e, const Row* origin) {
        Row r = origin ? *origin : Row{};
        r.stored = false;
        r.*K0 = e.key[0];
        r.*K1 = e.key[1];
        if constexpr (!std::is_null_pointer_v<decltype(K2)>) r.*K2 = e.key[2];
        r.*Start = e.start;
        r.*End = e.end;
        r.*Value = e.value;
        r.*Id = e.id;
        return r;
    }
};

// The points of a merge a table may trace.
enum class MergeStep { Loaded, Ids, WriteBack, Insert, Written };

struct RangeTableContext {
    const EngineLog& log;
    ado::Connection* connection = nullptr;  // where ADO failures are reported against
    UniqueIdTable* ids = nullptr;
    int32_t counter = 0;  // the UNIQUEID table number of the table's ids
    bool batchMode = false;
    // The records of the messages: "moving to next <record> record".
    std::string record;
    // Called as the merge reaches each step (none: not traced).
    std::function<void(MergeStep)> step;
};

// A range table of the store: its log, main connection and ids.
RangeTableContext StoreRangeTable(StoreContext& context, int32_t counter, bool batchMode, std::string record);

namespace rangetable {

// Reports an ADO failure of a step and answers its HRESULT.
com::HRESULT Report(const RangeTableContext& cx, const std::exception& e, const std::string& action);
// "The <record> record's column <c> refused its value while <action>".
void ReportRefused(const RangeTableContext& cx, const std::string& column, const std::string& action);

}  // namespace rangetable

// Merges one batch: `rs` is open on the stored rows of the batch's keys in
// RangeEntryLess order; `merge` applies the batch's requests. When no ids can
// be had nothing is written. Answers the last failure, or 0.
template <class Row>
com::HRESULT MergeRangeTable(ado::Recordset& rs, const RangeTableContext& cx,
                             const std::function<void(RangeSet&)>& merge) {
    using rangetable::Report;
    const std::string what = cx.record + " record";
    RowBinding<Row> fields;
    com::HRESULT hr = fields.Bind(rs);
    if (hr != com::S_OK) return hr;

    std::vector<Row> rows;
    RangeSet set;
    try {
        while (!rs.IsEOF()) {
            Row row;
            fields.Transfer(row, true);
            RangeEntry e = RangeRows<Row>::RangeOf(row);
            e.origin = static_cast<int32_t>(rows.size());
            set.entries().push_back(e);
            rows.push_back(row);
            rs.MoveNext();
        }
    } catch (const std::exception& e) {
        return Report(cx, e, "moving to next " + what);
    }
    auto reached = [&](MergeStep s) {
        if (cx.step) cx.step(s);
    };
    auto failed = [&](com::HRESULT result) {
        std::string text;
        StringAppendPrintf(text, "Error %lx while checking for %s changes", result, cx.record.c_str());
        cx.log.Failure(text);
        return result;
    };
    reached(MergeStep::Loaded);
    set.sort();
    merge(set);
    reached(MergeStep::Ids);
    hr = AssignRangeIds(set, cx.ids, cx.counter, cx.log);
    if (hr != com::S_OK) return failed(hr);

    com::HRESULT result = com::S_OK;
    // The entry into the current row; a refused value cancels the edit.
    auto put = [&](RangeEntry& e, const std::string& action) {
        Row row = RangeRows<Row>::RowOf(e, e.origin >= 0 ? &rows[static_cast<size_t>(e.origin)] : nullptr);
        std::string refused;
        const com::HRESULT w = fields.Write(row, refused);
        if (w != com::S_OK) {
            rangetable::ReportRefused(cx, refused, action);
            rs.CancelUpdate();
            return w;
        }
        e.stored = true;
        rs.Update();
        return com::S_OK;
    };

    reached(MergeStep::WriteBack);
    if (!rows.empty()) {
        try {
            rs.MoveFirst();
        } catch (const std::exception& e) {
            result = Report(cx, e, "moving to first " + what);
        }
        for (size_t i = 0; result == com::S_OK && i < rows.size() && !rs.IsEOF(); ++i) {
            const RangeEntry stored = RangeRows<Row>::RangeOf(rows[i]);
            RangeEntry* match = nullptr;
            if (!stored.id.null)
                for (RangeEntry& e : set.entries())
                    if (!e.stored && SameKey(e, stored) && SameValue(e.id, stored.id)) {
                        match = &e;
                        break;
                    }
            try {
                if (match) {
                    if (com::HRESULT w = put(*match, "updating " + what); w != com::S_OK) result = w;
                } else if (set.hasKey(stored)) {
                    rs.Delete(ado::adAffectCurrent);
                }
            } catch (const std::exception& e) {
                result = Report(cx, e, (match ? "updating " : "deleting ") + what);
            }
            try {
                rs.MoveNext();
            } catch (const std::exception& e) {
                result = Report(cx, e, "moving to next " + what);
            }
        }
    }

    if (result == com::S_OK) reached(MergeStep::Insert);
    for (RangeEntry& e : set.entries()) {
        if (result != com::S_OK) break;
        if (e.stored) continue;
        try {
            rs.AddNew();
        } catch (const std::exception& ex) {
            result = Report(cx, ex, "preparing to add " + what);
            break;
        }
        try {
            if (com::HRESULT w = put(e, "inserting " + what); w != com::S_OK) result = w;
        } catch (const std::exception& ex) {
            result = Report(cx, ex, "inserting " + what);
        }
    }

    if (result == com::S_OK) reached(MergeStep::Written);
    if (cx.batchMode && result == com::S_OK) {
        try {
            rs.UpdateBatch(ado::adAffectAll);
        } catch (const std::exception& e) {
            result = Report(cx, e, "performing batch update of " + cx.record + " ");
        }
    }
    if (result != com::S_OK) failed(result);
    return result;
}

// How the stored rows of a batch of keys are fetched: the text starts with
// `base`, each run of requests with one key appends `term`, and a batch closes
// at the end or once the text reaches the longest query text.
struct RangeBatchQuery {
    std::string base;
    std::string orderBy;
    std::string fetchAction;
    std::function<void(std::string&, const RangeEntry&)> term;
    int32_t longestQueryText = 10000;
    long cursorType = 3, lockType = 2, cursorLocation = 2, options = 1;
    // Run on each recordset before it opens (dynamic properties).
    std::function<void(ado::Recordset&)> prepare;
    // With no requests, still one batch of the empty query.
    bool runEmpty = false;
};

// Opens each batch of the sorted requests on the connection and hands it
// to `process` (the recordset and the batch's [first, last) requests); stops
// at the first failure.
com::HRESULT RunRangeBatches(const std::vector<RangeEntry>& requests, const RangeBatchQuery& query,
                             const RangeTableContext& cx,
                             const std::function<com::HRESULT(ado::Recordset&, size_t, size_t)>& process);

// The recordset settings of the status writes: the store's lock type and
// cursor location, both 2 on Microsoft SQL Server 7; batch mode under
// adLockBatchOptimistic.
struct StatusRecordsets {
    long lockType = 2, cursorLocation = 2, options = 1;
    bool batchMode = false;
    void Apply(RangeBatchQuery& query, long cursorType, int32_t longestQueryText) const {
        query.cursorType = cursorType;
        query.lockType = lockType;
        query.cursorLocation = cursorLocation;
        query.options = options;
        query.longestQueryText = longestQueryText;
    }
};
StatusRecordsets status_recordsets(const StoreWriter* store);

// Every channel a write of the main set covers: the result channels of the
// requested channels outside the second set whose row takes part. A row
// without a recorder id, a channel without a number, a span or an interval
// length is excluded (state -1) on the way; each written row's recorder goes
// into `rows`. `f` gets the row, the channel and the channel's item (none
// when the result channel has no items).
void ForEachWrittenChannel(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end,
                           IntervalDaySet& set, ResultRowMap* rows,
                           const std::function<void(DayEntry&, ChannelEntry&, ResultChannelItem*)>& f);

}  // namespace intervals
