/*
 * Reads the stored history of the requested channels and fits planned channel entries to it.
 * fetch_chanhist selects the channelhistory rows in batches, and read_chanhist_records deals them
 * out to the channels; apply_chanhist then cuts each entry where a period with other settings
 * begins or ends, and passes over channels whose history is not loaded, so the fetch has to come
 * first. Separately, load_length_history enters only the interval lengths of the periods, taken
 * from a HistoryLengthsRead when that still covers the channels and otherwise from its own select.
 */
#include "dataobjects/intervals/ChannelHistory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/Cuts.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// An entry's null setting compares by the default it holds.
template <class T>
bool DiffersExactly(const T& entry, const T& history) {
    // A null history setting says nothing about its period, so it never counts as a difference;
    // Take leaves the entry alone in the same case.
    return !history.null && entry.value != history.value;
}

bool DiffersNear(const NullableDouble& entry, const NullableDouble& history) {
    return !history.null && !ValuesEqual(entry.value, history.value);
}

template <class T, class U>
void Take(T& entry, const U& history) {
    if (!history.null) entry = T(history.value);
}

}  // namespace

// Compares the same settings that apply_chanhist_entry takes, and the two lists have to stay in
// step: a setting only taken would never cause a cut by itself, and one only compared would cut
// entries without changing them. The logical channel is compared with eid3, not with eid2, by
// which the rows are found.
bool chanhist_differs(const ChannelEntry* e, const ChannelHistoryEntry* h) {
    if (!e || !h) return false;
    return DiffersExactly(e->logicalchan, h->eid3) || DiffersExactly(e->physicalchan, h->physicalchan) ||
           DiffersExactly(e->uom, h->uom) || DiffersExactly(e->intervallength, h->intervallength) ||
           DiffersExactly(e->billset, h->billset) || DiffersExactly(e->numdials, h->numdials) ||
           DiffersExactly(e->chantypeid, h->chantypeid) || DiffersNear(e->pulsemult, h->pulsemult) ||
           DiffersNear(e->pulseoffset, h->pulseoffset) || DiffersExactly(e->metermult, h->metermult) ||
           DiffersExactly(e->effStart, h->effStart) || DiffersExactly(e->effEnd, h->effEnd) ||
           DiffersExactly(e->active, h->active) || DiffersExactly(e->isVirtual, h->isVirtual) ||
           DiffersExactly(e->flow, h->flow) || DiffersExactly(e->commodity, h->commodity) ||
           (!h->meterid.empty() && h->meterid != e->meterid) ||
           (!h->description.empty() && h->description != e->description);
}

// Changes settings only. The entry's GMT range is the caller's to clip to the period, and empty
// texts in the history keep the entry's own.
void ChannelDefinitions::apply_chanhist_entry(ChannelEntry& e, const ChannelHistoryRow& h) {
    Take(e.logicalchan, h.eid3);
    Take(e.physicalchan, h.physicalchan);
    Take(e.uom, h.uom);
    Take(e.pulsemult, h.pulsemult);
    Take(e.pulseoffset, h.pulseoffset);
    Take(e.active, h.active);
    Take(e.intervallength, h.intervallength);
    Take(e.metermult, h.metermult);
    Take(e.billset, h.billset);
    if (!h.meterid.empty()) e.meterid = h.meterid;
    Take(e.numdials, h.numdials);
    Take(e.flow, h.flow);
    if (!h.description.empty()) e.description = h.description;
    Take(e.isVirtual, h.isVirtual);
    Take(e.effStart, h.effStart);
    Take(e.effEnd, h.effEnd);
    Take(e.commodity, h.commodity);
    Take(e.chantypeid, h.chantypeid);
}

com::HRESULT ChannelDefinitions::fetch_chanhist(RequestedChannelSet* channels) {
    if (!channels) return com::S_OK;
    // Database kind 1 gets a pessimistic lock and a server cursor whatever the settings say. The
    // batchMode stored in the shared settings follows the lock really used, so it becomes false
    // there.
    const long lock = context.databaseKind == 1 ? static_cast<long>(ado::adLockPessimistic) : settings.lockType;
    const long location = context.databaseKind == 1 ? static_cast<long>(ado::adUseServer) : settings.cursorLocation;
    settings.batchMode = lock == ado::adLockBatchOptimistic;
    com::Ptr<ado::Recordset> rs;
    com::HRESULT hr = create_recordset(rs, settings.cursorType, lock, location, settings.cacheSize);
    if (hr != com::S_OK) return hr;
    ado::Connection* connection = context.intervalConnection.Get();
    // Selects no row by itself, so every channel can be appended alike with UNION, and a batch
    // whose channels are all loaded is still a valid query.
    const std::string start = "select * from channelhistory where 1=0";
    std::string sql;
    // The length is tested only after a channel is appended, so the text can pass the limit by one
    // clause and the ordering; the extra room is for these.
    sql.reserve(static_cast<size_t>(settings.longestQueryText) + 2048);
    sql = start;
    auto first = channels->begin();
    for (auto it = channels->begin(); it != channels->end();) {
        RequestedChannel& rc = it->second;
        if (!rc.historyLoaded)
            StringAppendPrintf(sql,
                               " UNION select * from channelhistory where (eid1=%d and eid2=%d and entitytype = 0)",
                               rc.rid, rc.logicalchan);
        // Stepping first makes [first, it) include the channel just appended and lets the last
        // channel flush the final batch. With a limit of 200, three-digit recorders and one-digit
        // channels, the text grows from 38 to 120 to 202 characters, so each query takes two
        // channels.
        ++it;
        if (it != channels->end() && static_cast<int32_t>(sql.size()) < settings.longestQueryText) continue;
        // read_chanhist_records walks rows and channels side by side, so the rows have to come in
        // the order of the channel set; the dates then order each channel's periods.
        sql += " ORDER BY eid1, eid2, datestart, dateend";
        try {
            rs->Open(sql, connection, settings.cursorType, lock, settings.asyncFetch ? 0x21 : ado::adCmdText);
        } catch (const std::exception& e) {
            report_ado_error(context.log(), connection, "fetching channel history records");
            return ResultOf(e);
        }
        hr = read_chanhist_records(rs.Get(), first, it);
        if (hr != com::S_OK) return hr;
        try {
            // The one recordset serves every batch and has to be closed before it can be opened
            // again.
            rs->Close();
        } catch (const std::exception& e) {
            return ResultOf(e);
        }
        sql = start;
        first = it;
    }
    return hr;
}

namespace {

// Whether the database has the table; true where its catalog cannot be asked.
bool HasTable(ado::Connection* c, const char* name) {
    const std::string sql = HasTableSelect(c->Dialect(), name);
    if (sql.empty()) return true;
    // Errors are not caught here; they reach load_length_history, which logs them and turns them
    // into its result.
    com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
    rs->Open(sql, c, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
    const std::optional<double> n = rs->IsEOF() ? std::nullopt : rs->Fields(0).Double();
    rs->Close();
    return n && *n > 0;
}

// No value means an open bound: a period without a start is entered from date 0, and one without
// an end gets no closing entry.
std::optional<double> HistoryDate(const Variant& v) {
    if (v.IsNull() || v.IsEmpty() || !v.IsDate()) return std::nullopt;
    return v.ToDate();
}

// The interval lengths of the recordset's current result, in its order.
std::vector<HistoryLength> ReadHistoryLengths(ado::Recordset& rs) {
    std::vector<HistoryLength> out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Columns are read by position, so these numbers depend on the column order in
        // kLengthsHead. A row lacking its recorder, channel or length is skipped.
        const std::optional<double> rid = rs.Fields(0).Double(), chan = rs.Fields(1).Double(),
                                    length = rs.Fields(4).Double();
        if (!rid || !chan || !length) continue;
        out.push_back({static_cast<int32_t>(*rid), static_cast<int16_t>(*chan), HistoryDate(rs.Fields(2).Value()),
                       HistoryDate(rs.Fields(3).Value()), static_cast<int32_t>(*length)});
    }
    return out;
}

// The bracket opened here is closed by kLengthsOrder, so the entity type and length conditions
// hold for every pair added between them. The false first term lets each pair begin with "or", and
// with no pairs nothing is selected.
constexpr const char* kLengthsHead =
    "select eid1, eid2, datestart, dateend, intervallength from channelhistory where entitytype = 0 and "
    "intervallength > 0 and (1=0";
// Ordering by datestart matters to load_length_history, where a later period has to overwrite what
// an earlier one entered at its end.
constexpr const char* kLengthsOrder = ") order by eid1, eid2, datestart";

// Channel -1 stands for the whole recorder: 7 and -1 add "or eid1=7", while 7 and 3 add "or
// (eid1=7 and eid2=3)".
void AppendLengthsPair(std::string& sql, int32_t rid, int32_t chan) {
    if (chan == -1)
        StringAppendPrintf(sql, " or eid1=%d", rid);
    else
        StringAppendPrintf(sql, " or (eid1=%d and eid2=%d)", rid, chan);
}

}  // namespace

std::string HistoryLengthsSelect(const std::vector<std::pair<int32_t, int32_t>>& named) {
    std::string sql = kLengthsHead;
    for (const auto& [rid, chan] : named) AppendLengthsPair(sql, rid, chan);
    return sql + kLengthsOrder;
}

void HistoryLengthsRead::Take(ado::Recordset& rs, unsigned long writesBefore) {
    std::vector<HistoryLength> read = ReadHistoryLengths(rs);
    // Pairs of this result are gathered apart from those of earlier ones. Rows of a pair already
    // read are dropped as repeats, but the second and later rows of a pair new in this result have
    // to be kept.
    std::set<std::pair<int32_t, int32_t>> now;
    for (HistoryLength& row : read) {
        const std::pair<int32_t, int32_t> key{row.rid, row.chan};
        if (pairs.count(key)) continue;
        now.insert(key);
        rows.push_back(std::move(row));
    }
    pairs.insert(now.begin(), now.end());
    // Texts with a write between them did not read one table.
    if (texts++ == 0) writes = writesBefore;
    else if (writes != writesBefore) whole = false;
}

std::string HistoryLengthsRead::Select(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    // Remembers what was asked, not what came back, so RowsFor can tell a channel without history
    // from one that was never selected.
    named.insert(pairs.begin(), pairs.end());
    return HistoryLengthsSelect(pairs);
}

const std::vector<HistoryLength>* HistoryLengthsRead::RowsFor(
    const std::vector<std::pair<int32_t, int32_t>>& channels) const {
    // The rows are refused when nothing was read, when a write fell between the selects or when
    // one has happened since, as they might no longer match the table.
    if (!whole || texts == 0 || writes != tessor::CallRows::Writes()) return nullptr;
    for (const auto& [rid, chan] : channels)
        if (!named.count({rid, -1}) && !named.count({rid, chan})) return nullptr;
    // May hold more channels than were asked for, so the caller has to pick out its own; the rows
    // stay owned by this object.
    return &rows;
}

com::HRESULT ChannelDefinitions::load_length_history(ado::Connection* connection, RequestedChannelSet& channels,
                                                     std::optional<bool> hasTable, const HistoryLengthsRead* read) {
    if (!connection || channels.empty()) return com::S_OK;
    try {
        // A table found is asked once within a client's call; one not found
        // is asked again, since it may be made within the call.
        long has = 0;
        // Only a found table is remembered, as the number 1; a missing one ends the call as a
        // success with no lengths entered.
        if (!tessor::CallRows::FindNumber(context.storageConnection, kHasChannelHistoryKey, &has)) {
            if (!(hasTable ? *hasTable : HasTable(connection, "channelhistory"))) return com::S_OK;
            tessor::CallRows::KeepNumber(context.storageConnection, kHasChannelHistoryKey, 1);
        }
    } catch (const std::exception& e) {
        report_ado_error(context.log(), connection, "fetching channel history interval lengths");
        return ResultOf(e);
    }
    // Taken before any history is entered, because the entries made below can become the last in a
    // channel's map and would then pass for its current length. A channel without a length is left
    // out, and its history rows are ignored.
    std::map<std::pair<int32_t, int32_t>, int32_t> current;
    std::vector<std::pair<int32_t, int32_t>> asked;
    for (const auto& [key, rc] : channels) {
        if (!rc.intervalLengths.empty()) current[key] = rc.intervalLengths.rbegin()->second;
        asked.emplace_back(rc.rid, rc.logicalchan);
    }
    // With a current length of 900, a period from 100 to 200 of length 1800 enters 1800 at 100 and
    // 900 at 200. If the next period runs from 200 to 300 with 3600, it puts 900 at 300 and
    // replaces the 900 at 200. The end is entered with emplace so that it cannot displace a length
    // already starting there, while a period's start overwrites.
    const auto enter = [&](const std::vector<HistoryLength>& rows) {
        for (const HistoryLength& row : rows) {
            const std::pair<int32_t, int32_t> key{row.rid, row.chan};
            const auto now = current.find(key);
            if (now == current.end()) continue;
            RequestedChannel& rc = channels.at(key);
            // The lengths history rows give replace the current one over
            // their periods; past a period's end the current one holds
            // again unless a later row begins there.
            if (row.to) rc.intervalLengths.emplace(*row.to, now->second);
            rc.intervalLengths[row.from ? *row.from : 0.0] = row.length;
            rc.historyLengths = true;
        }
    };
    // Read with the channel selects.
    if (const std::vector<HistoryLength>* rows = read ? read->RowsFor(asked) : nullptr) {
        // Rows of channels outside this request drop out in enter, which looks each one up in the
        // current lengths.
        enter(*rows);
        return com::S_OK;
    }
    std::string sql = kLengthsHead;
    for (auto it = channels.begin(); it != channels.end();) {
        AppendLengthsPair(sql, it->second.rid, it->second.logicalchan);
        ++it;
        // Batches close as in fetch_chanhist, after the channel that reaches the limit. Lengths
        // entered by earlier batches remain if a later one fails.
        if (it != channels.end() && static_cast<int32_t>(sql.size()) < settings.longestQueryText) continue;
        sql += kLengthsOrder;
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        try {
            rs->Open(sql, connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
            enter(ReadHistoryLengths(*rs.Get()));
            rs->Close();
        } catch (const std::exception& e) {
            report_ado_error(context.log(), connection, "fetching channel history interval lengths");
            return ResultOf(e);
        }
        sql = kLengthsHead;
    }
    return com::S_OK;
}

// Merges two sequences in the same order and never skips a row: one that matches no channel still
// to be loaded would hold the cursor and leave the later channels without history. The query must
// therefore select just the channels in the range that are not loaded.
com::HRESULT ChannelDefinitions::read_chanhist_records(ado::Recordset* rs, RequestedChannelSet::iterator first,
                                                      RequestedChannelSet::iterator last) {
    if (!rs) return com::E_POINTER;
    ChannelHistoryFields fields;
    com::HRESULT result = fields.Bind(*rs, context.schemaVersion);
    int32_t rid = -1, chan = -1;
    const auto readKey = [&] {
        rid = BoundLong(fields, 2).value;
        // eid2 is a 16-bit column.
        chan = static_cast<int16_t>(BoundLong(fields, 3).value);
    };
    for (auto it = first; it != last; ++it) {
        RequestedChannel& rc = it->second;
        if (rc.historyLoaded) continue;
        if (!rs->IsEOF()) readKey();
        // Both sides are narrowed to 16 bits so that they compare alike; a channel of 40000
        // becomes -25536.
        while (!rs->IsEOF() && rid == rc.rid && chan == static_cast<int16_t>(rc.logicalchan)) {
            ChannelHistoryRow row;
            fields.Transfer(row, true);
            rc.history.push_back(row);
            try {
                rs->MoveNext();
            } catch (const std::exception& e) {
                report_ado_error(context.log(), context.intervalConnection.Get(),
                                 "moving to next channel history record");
                result = ResultOf(e);
                break;
            }
            if (!rs->IsEOF()) readKey();
        }
        // Set for a channel without rows too, so an empty history is remembered and fetch_chanhist
        // does not select it again.
        rc.historyLoaded = true;
    }
    return result;
}

ChannelEntry* ChannelDefinitions::add_channel_entry(IntervalDaySet* set, int32_t row, ResultChannel& result,
                                                   RequestedChannelSet* channels) {
    if (!set || !channels) return nullptr;
    // The present count is the next free index, so the new entry goes at the end of the row. It is
    // also listed in the result, which is how the loop in apply_chanhist comes to visit it.
    const int32_t index = set->get_channel_count(row);
    ChannelEntry* entry = set->get_channel(row, index, true);
    if (!entry) return nullptr;
    *entry = *set->get_channel(-1, -1, false);
    result.channels.push_back(index);
    return entry;
}

void ChannelDefinitions::copy_channel_entry(ChannelEntry& k, const ChannelEntry& e, const NullableLong& zone) {
    // The assignment below overwrites everything, so the target's own range is saved first and put
    // back before BlankIntervals runs on the entry.
    const double gmtStart = k.gmtStart, gmtEnd = k.gmtEnd;
    k = e;
    k.gmtStart = gmtStart;
    k.gmtEnd = gmtEnd;
    BlankIntervals(k);
    const size_t n = k.status.size();
    for (size_t i = 0; i < n; ++i) {
        // Only the array in use is copied, pulses or values, and the status in both cases. Each
        // source array is checked for length by itself, as it may be shorter than the target's
        // status.
        if (settings.integerValues) {
            if (i < e.pulses.size()) k.pulses[i] = e.pulses[i];
        } else if (i < e.values.size()) {
            k.values[i] = e.values[i];
        }
        if (i < e.status.size()) k.status[i] = e.status[i];
    }
    // With a null zone or no zone cache, the local range stays as copied from the source.
    if (!zone.null && context.zones) {
        context.zones->GmtToLocal(k.gmtStart, &k.localStart, &k.localStartDst, zone.value);
        context.zones->GmtToLocal(k.gmtEnd, &k.localEnd, &k.localEndDst, zone.value, false, true);
    }
}

void ChannelDefinitions::apply_chanhist(RequestedChannelSet* channels, IntervalDaySet* main, IntervalDaySet* second,
                                       bool applyDataCuts) {
    if (!channels) return;
    for (auto& [key, rc] : *channels) {
        if (!rc.historyLoaded) continue;
        for (size_t ri = 0; ri < rc.cutResults.size(); ++ri) {
            ResultChannel& r = rc.cutResults[ri];
            if (r.kind == 1 || r.kind == 2) continue;
            IntervalDaySet* set = r.secondSet ? second : (applyDataCuts ? nullptr : main);
            if (!set) continue;
            const DayEntry* day = set->get_day(r.row, false);
            if (!day || !TakesPart(day->state)) continue;
            const NullableLong zone = day->timeZone;
            // Pieces added below are visited too.
            for (size_t ci = 0; ci < r.channels.size(); ++ci) {
                // The loop goes by position because add_channel_entry appends to this same list,
                // which would invalidate iterators into it.
                const int32_t index = r.channels[ci];
                if (!set->get_channel(r.row, index, false) || !TakesPart(set->get_channel(r.row, index, false)->state))
                    continue;
                for (const ChannelHistoryRow& h : rc.history) {
                    // Looked up again for each period, since the one before may have narrowed the
                    // entry; what it cut off is now in pieces of its own.
                    ChannelEntry* e = set->get_channel(r.row, index, false);
                    const double s = e->gmtStart, t = e->gmtEnd;
                    // A null bound is open. An overlap of half a second or less at either edge is
                    // taken for rounding, so periods that merely touch the entry cause no cut.
                    if ((!h.datestart.null && h.datestart.value + kHalfSecond >= t) ||
                        (!h.dateend.null && h.dateend.value - kHalfSecond <= s) || !chanhist_differs(e, &h))
                        continue;
                    const auto piece = [&](double from, double to) {
                        ChannelEntry* k = add_channel_entry(set, r.row, r, channels);
                        if (!k) return;
                        // The range is set before the copy, which keeps the target's range and
                        // works out the local times from it. The source is looked up after the
                        // piece is added, not held across the addition.
                        k->gmtStart = from;
                        k->gmtEnd = to;
                        copy_channel_entry(*k, *set->get_channel(r.row, index, false), zone);
                    };
                    // An entry from 10 to 20 and a period from 12 to 15 give pieces 10 to 12 and
                    // 15 to 20, and the entry itself shrinks to 12 to 15. Both pieces are made
                    // before the entry changes, so they carry its former settings.
                    if (!h.datestart.null && s + kHalfSecond < h.datestart.value) piece(s, h.datestart.value);
                    if (!h.dateend.null && t - kHalfSecond > h.dateend.value) piece(h.dateend.value, t);
                    e = set->get_channel(r.row, index, false);
                    // The larger start and smaller end keep the entry within its old range when
                    // the period reaches beyond it.
                    if (!h.datestart.null) e->gmtStart = std::max(s, h.datestart.value);
                    if (!h.dateend.null) e->gmtEnd = std::min(t, h.dateend.value);
                    apply_chanhist_entry(*e, h);
                }
            }
        }
    }
}

}  // namespace intervals
