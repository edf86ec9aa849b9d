// Entity export status: the ranges of a recorder's data each export queue
// still has to export.
#include <algorithm>
#include <set>

#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

// Ties the columns of an export status row to the generic range merge: eid and eqid form the key,
// datestart and dateend bound the range, status is the range's value and eesid the row's id. The
// third key part has no column here, hence the nullptr; a key built for this table has NullLong()
// in that place.
template <>
struct RangeRows<EntityExportStatusRow>
    : RangeColumns<EntityExportStatusRow, &EntityExportStatusRow::eid, &EntityExportStatusRow::eqid, nullptr,
                   &EntityExportStatusRow::datestart, &EntityExportStatusRow::dateend, &EntityExportStatusRow::status,
                   &EntityExportStatusRow::eesid> {
    // The store writes rows of recorders (entity type 0).
    static EntityExportStatusRow RowOf(const RangeEntry& e, const EntityExportStatusRow* origin) {
        EntityExportStatusRow r = RangeColumns::RowOf(e, origin);
        // A row without an origin is new and gets its entity type here. Loaded rows have it
        // already, as ExportStatusQuery selects none but those with entitytype=0.
        if (!origin) r.entitytype.Set(0);
        return r;
    }
};

namespace {

// The export status ids share the existence counter.
constexpr int32_t kExportStatusCounter = tessor::TN_INTERVALEXISTENCE;

// Builds the select that grows by one term a request. The base condition 1=0 matches nothing, so a
// term can start with OR: recorders 7 and 9 give "where 1=0 OR (eid=7 and entitytype=0) OR (eid=9
// and entitytype=0)". Without a term the statement is still valid and returns no rows.
RangeBatchQuery ExportStatusQuery(const StoreWriter& store, const StatusRecordsets& settings) {
    RangeBatchQuery query;
    query.base = "select * from entityexportstatus where 1=0";
    query.orderBy = " ORDER BY eid, eqid, datestart, dateend ";
    query.fetchAction = "fetching entity export status records";
    // The term names neither queue nor dates: it loads the recorder's rows of all queues and
    // periods, so that a merge sees the neighbours a new range may join.
    query.term = [](std::string& sql, const RangeEntry& e) {
        StringAppendPrintf(sql, " OR (eid=%ld and entitytype=0)", e.key[0].value);
    };
    // With adCriteriaKey, ADO finds the row to update by its key columns alone, so a change made
    // meanwhile to another column does not make the batch update fail.
    if (settings.batchMode)
        query.prepare = [](ado::Recordset& rs) {
            set_ado_property(&rs, "Update Criteria", Variant(static_cast<int32_t>(ado::adCriteriaKey)));
        };
    settings.Apply(query, store.settings.cursorType, store.settings.longestQueryText);
    return query;
}

// Each written channel-day of a requested channel with a changed range: its
// recorder, and the range.
template <class F>
void ForEachChangeOf(RequestedChannel& channel, IntervalDaySet& set, F f) {
    for (ResultChannel& r : channel.cutResults) {
        if (r.secondSet) continue;
        DayEntry* day = set.get_day(r.row, false);
        if (!day || !TakesPart(day->state)) continue;
        for (size_t i = 0; i < r.channels.size() && i < r.items.size(); ++i) {
            ChannelEntry* c = set.get_channel(r.row, r.channels[i], false);
            if (!c || !TakesPart(c->state)) continue;
            const ResultChannelItem& item = r.items[i];
            // One open side still counts as a change; an item is unchanged when both ends are
            // null.
            if (item.changedStart.null && item.changedEnd.null) continue;
            f(channel.rid, item);
        }
    }
}

template <class F>
void ForEachChange(RequestedChannelSet::iterator begin, RequestedChannelSet::iterator end, IntervalDaySet& set, F f) {
    for (auto it = begin; it != end; ++it) ForEachChangeOf(it->second, set, f);
}

}  // namespace

// Fills queues with the ids, from 100 up and ascending, of the queues that export the recorder:
// those with includeall=1 and those with a group that lists the recorder, its account or that
// account's cid. False means that a step failed or that no queue was found. After a failure midway
// the list may hold some ids already, so use it only when the result is true.
bool StoreWriter::get_recorder_export_queues(int32_t rid, std::vector<int32_t>& queues) {
    queues.clear();
    std::string members = "groupelement";
    if (context.schemaVersion >= 178) {
        // Groups of groups count with their members: the expansion lists them all.
        std::string errors;
        // The expansion and the select below must share one connection: #tempge is a temporary
        // table, which other connections do not see.
        if (!tessor::ExpandGroupElementsAdo("", context.mainConnection.Get(), true, -1, -1, "", -1, &errors, true)) {
            context.log().Failure(errors);
            return false;
        }
        members = "#tempge";
    }
    // The recorder id is a number: formatted, it cannot change the statement.
    std::string sql = "SELECT eqid FROM exportqueue WHERE eqid >= 100 AND (includeall=1 OR eqid in (SELECT eqg.eqid "
                      "FROM exportqueuegroup eqg, " + members + " ge WHERE eqg.gid = ge.gid AND ge.elementid IN (";
    StringAppendPrintf(sql, "%ld, (SELECT aid FROM recorder WHERE rid = %ld), (SELECT a.cid FROM account a, recorder r "
                            "WHERE a.aid = r.aid AND r.rid = %ld)) GROUP BY eqg.eqid)) ORDER BY eqid", rid, rid, rid);
    com::Ptr<ado::Recordset> rs;
    if (open_query(context.log(), context.mainConnection.Get(), sql, rs, "fetching the export queues of a recorder") !=
            com::S_OK ||
        !rs)
        return false;
    // No queue exports the recorder: nothing to mark.
    if (rs->IsEOF()) return false;
    try {
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const Variant& v = rs->Fields(0).Value();
            if (v.IsNull() || v.IsEmpty()) continue;
            try {
                queues.push_back(v.ToInt32());
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
        report_ado_error(context.log(), context.mainConnection.Get(), "fetching the export queues of a recorder");
        return false;
    }
    return true;
}

// Marks the changed ranges of the written channels for export. The channels are walked twice: here
// to collect the recorders that the batches are cut from, then in process_entityexportstatus,
// which marks the ranges among the loaded rows of one batch. A null set is no error and changes
// nothing.
HRESULT StoreWriter::update_entityexportstatus(IntervalDaySet* set, RequestedChannelSet::iterator begin,
                                                     RequestedChannelSet::iterator end) {
    if (!set) return com::S_OK;
    context.log().Trace("update_entityexportstatus 1");
    // One request a changed recorder: the batches are of recorders.
    std::vector<RangeEntry> recorders;
    ForEachChange(begin, end, *set, [&](int32_t rid, const ResultChannelItem&) {
        // Comparing with the last entry drops repeats as long as a recorder's channels follow one
        // another in the set. The bounds in process_entityexportstatus also need this list in
        // ascending order.
        if (!recorders.empty() && recorders.back().key[0].value == rid) return;
        RangeEntry e;
        e.key[0].Set(rid);
        recorders.push_back(e);
    });
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, kExportStatusCounter, recordsets.batchMode, "entity export status");
    // A write without changes still runs the (empty) merge.
    RangeBatchQuery query = ExportStatusQuery(*this, recordsets);
    query.runEmpty = begin != end;
    const HRESULT hr = RunRangeBatches(recorders, query, cx,
                                       [&](ado::Recordset& rs, size_t first, size_t last) {
                                           return process_entityexportstatus(rs, *set, begin, end, recorders, first,
                                                                             last);
                                       });
    context.log().Trace("update_entityexportstatus end");
    return hr;
}

HRESULT StoreWriter::process_entityexportstatus(ado::Recordset& rs, IntervalDaySet& set,
                                                      RequestedChannelSet::iterator begin,
                                                      RequestedChannelSet::iterator end,
                                                      const std::vector<RangeEntry>& recorders, size_t first,
                                                      size_t last) {
    const EngineLog& log = context.log();
    log.Trace("process_entityexportstatus 1");
    // The batch holds the channels from its first recorder up to the next
    // batch's first.
    std::set<int32_t> batch;
    for (size_t i = first; i < last && i < recorders.size(); ++i) batch.insert(recorders[i].key[0].value);
    // Selects channels by comparing ids, with the outer batches open-ended. With recorders 5, 9,
    // 12 and 20 in batches of two, the first batch (0 to 2) takes ids below 12 and the second (2
    // to 4) ids from 12 up.
    auto inBatch = [&](int32_t rid) {
        return (first == 0 || first >= recorders.size() || rid >= recorders[first].key[0].value) &&
               (last >= recorders.size() || rid < recorders[last].key[0].value);
    };
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, kExportStatusCounter, recordsets.batchMode, "entity export status");
    cx.step = [&log](MergeStep step) {
        switch (step) {
            case MergeStep::Loaded:
                log.Trace("process_entityexportstatus 1.5");
                log.Trace("process_entityexportstatus 2.0");
                break;
            case MergeStep::Ids:
                log.Trace("process_entityexportstatus 3.2");
                log.Trace("process_entityexportstatus 3.3");
                break;
            case MergeStep::WriteBack: log.Trace("process_entityexportstatus 4"); break;
            case MergeStep::Insert: log.Trace("process_entityexportstatus 5"); break;
            case MergeStep::Written: log.Trace("process_entityexportstatus 6"); break;
        }
    };
    // A recorder's queues are read once a batch; a recorder whose queues
    // cannot be read is not marked.
    std::map<int32_t, std::optional<std::vector<int32_t>>> queues;
    const HRESULT hr = MergeRangeTable<EntityExportStatusRow>(rs, cx, [&](RangeSet& ranges) {
        for (auto it = begin; it != end; ++it) {
            if (!inBatch(it->second.rid)) continue;
            log.Trace("process_entityexportstatus 2.1");
            ForEachChangeOf(it->second, set, [&](int32_t rid, const ResultChannelItem& item) {
                if (!batch.count(rid)) return;
                auto found = queues.find(rid);
                if (found == queues.end()) {
                    std::vector<int32_t> list;
                    // A failed or empty lookup is kept as nullopt, so that the recorder's further
                    // channels in this batch do not run the query again.
                    found =
                        queues.emplace(rid, get_recorder_export_queues(rid, list) ? std::optional(list) : std::nullopt)
                            .first;
                }
                if (!found->second) return;
                log.Trace("process_entityexportstatus 2.5");
                for (int32_t q : *found->second) {
                    log.Trace("process_entityexportstatus 3.0.1");
                    // The same dates are marked once a queue: queues 100 and 103 get two keys, and
                    // a range joins neighbours of its own key alone.
                    ranges.markChanged({NullableLong(rid), NullableLong(q), NullLong()}, item.changedStart,
                                       item.changedEnd);
                    // markChanged joins the key's neighbours of one status as it goes.
                    log.Trace("process_entityexportstatus 3.0.2");
                }
            });
        }
    });
    log.Trace("process_entityexportstatus end");
    return hr;
}

// Stores ranges whose recorder and queue the caller names, without a lookup of queues. Ranges with
// queue -1 or with both dates null are left out. The loop works on copies, so the caller's list
// keeps its values and order.
HRESULT StoreWriter::store_entityexportstatus_data(std::vector<RangeEntry>& ranges) {
    std::vector<RangeEntry> requests;
    for (RangeEntry r : ranges) {
        if ((!r.key[1].null && r.key[1].value == -1) || (r.start.null && r.end.null)) continue;
        r.value.Set(1);
        requests.push_back(r);
    }
    // Batches are cut from consecutive requests, so the order decides what is merged together; the
    // stable sort keeps the caller's order among equals.
    std::stable_sort(requests.begin(), requests.end(), RangeEntryLess);
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, kExportStatusCounter, recordsets.batchMode, "entity export status");
    return RunRangeBatches(requests, ExportStatusQuery(*this, recordsets), cx,
                           [&](ado::Recordset& rs, size_t first, size_t last) {
                               return MergeRangeTable<EntityExportStatusRow>(rs, cx, [&](RangeSet& set) {
                                   for (size_t i = first; i < last; ++i) set.merge(requests[i]);
                               });
                           });
}

}  // namespace intervals
