#include "dataobjects/intervals/Cuts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

void DayEntryCopy(DayEntry& target, const DayEntry& source) { target = source; }
void ChannelEntryCopy(ChannelEntry& target, const ChannelEntry& source) { target = source; }

NullableLong BoundLong(const FieldBinding& b, size_t column) {
    NullableLong v = NullLong();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableLong(&*f, v, true, -1);
    return v;
}
NullableDouble BoundDouble(const FieldBinding& b, size_t column) {
    NullableDouble v = NullDouble();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableDouble(&*f, v, true, 0);
    return v;
}
NullableDate BoundDate(const FieldBinding& b, size_t column) {
    NullableDate v = NullDate();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableDate(&*f, v, true, 0);
    return v;
}
std::string BoundText(const FieldBinding& b, size_t column) {
    std::string v;
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldString(&*f, v, true);
    return v;
}

namespace {

enum DataCutColumn { kCutRid, kCutStart, kCutEnd, kCutDcid, kCutCyccutid, kCutHeader, kCutFormat };
enum ChannelCutColumn { kCcRid, kCcChannel, kCcStart, kCcDcid, kCcEnd, kCcUom, kCcPulsemult, kCcPulseoffset,
                        kCcMeterstart, kCcMeterend, kCcMetermult, kCcHeader, kCcFormat, kCcCcid };

// A header column: a one-dimensional byte array replaces the bytes (an
// empty one empties them); anything else leaves them. False for a null.
bool ReadHeader(const FieldBinding& b, size_t column, std::vector<uint8_t>& bytes) {
    std::optional<ado::Field> f = b.Field(column);
    if (!f) return false;
    const Variant& v = f->Value();
    if (v.IsNull() || v.IsEmpty()) return false;
    if (v.IsArray() && v.RawArray() && v.RawArray()->Dims() == 1 && v.RawArray()->ElementType() == vtByte) {
        bytes.clear();
        for (const Variant& e : v.RawArray()->Data()) bytes.push_back(static_cast<uint8_t>(e.ToInt32()));
    }
    return true;
}

// A row of the data-cut selection: recorder, GMT range, row.
using SelectionKey = std::tuple<int32_t, double, double, int32_t>;
// A channel of the channel-cut selection: data cut, logical channel, GMT range, row, channel.
using CutChannelKey = std::tuple<int32_t, int32_t, double, double, int32_t, int32_t>;

}  // namespace

void IntervalDataStore::append_date_text(std::string& text, double date) {
    char buffer[128] = {};
    tk_format_date(buffer, sizeof buffer, date, 0x030003EF, 0);
    buffer[sizeof buffer - 1] = '\0';
    text += buffer;
}

void IntervalDataStore::trace_data_cuts(IntervalDaySet& set, bool flag) {
    if (!log_.Tracing()) return;
    for (int row = 0; row < set.get_day_count(); ++row) {
        const DayEntry* d = set.get_day(row, false);
        std::string start, end, text;
        append_date_text(start, d->gmtStart);
        append_date_text(end, d->gmtEnd);
        StringAppendPrintf(text, "datacut dci=%d temp=%d rid=%d start=%s end=%s timeid=%d", row, flag ? 1 : 0,
                           d->rid.value, start.c_str(), end.c_str(), d->timeZone.value);
        log_.Trace(text);
    }
}

com::HRESULT IntervalDataStore::apply_data_cuts(IntervalDaySet* set, RequestedChannelSet* channels) {
    if (!set || !channels) return com::S_OK;
    ado::Connection* connection = intervalConnection.Get();
    dbmsCheck = check_dbms(connection);
    const long lock = dbmsCheck ? static_cast<long>(ado::adLockPessimistic) : lockType;
    const long location = dbmsCheck ? static_cast<long>(ado::adUseServer) : cursorLocation;
    batchMode = lock == ado::adLockBatchOptimistic;
    const long options = asyncFetch ? 0x21 : ado::adCmdText;
    com::HRESULT hr = com::S_OK;
    std::string database;
    com::Ptr<ado::Recordset> cutRs, channelRs;
    try {
        database = mainConnection->DefaultDatabase();
    } catch (const std::exception& e) {
        hr = ResultOf(e);
    }
    if (hr == com::S_OK) hr = create_recordset(cutRs, cursorType, lock, location, cacheSize);
    if (hr == com::S_OK) hr = create_recordset(channelRs, cursorType, lock, location, cacheSize);
    const char* db = database.c_str();
    const auto exclude = [](NullableLong& state) { state.Set(-1); };
    const auto localRange = [&](const NullableLong& zone, double gmtStart, double gmtEnd, double& ls, int32_t& lsDst,
                                double& le, int32_t& leDst) {
        if (zone.null || !zones) return;
        zones->GmtToLocal(gmtStart, &ls, &lsDst, zone.value);
        zones->GmtToLocal(gmtEnd, &le, &leDst, zone.value, false, true);
    };
    // Open, and bind the columns of the schema.
    const auto openBatch = [&](ado::Recordset& rs, const std::string& sql, std::span<const ColumnOf<BindOnly>> columns,
                               FieldBinding& binding, const char* fetching, const char* field) -> com::HRESULT {
        if (batchMode) set_ado_property(&rs, "Update Criteria", Variant(0));
        try {
            rs.Open(sql, connection, -1, -1, options);
        } catch (const std::exception& e) {
            report_ado_error(log_, connection, fetching);
            return ResultOf(e);
        }
        if (rs.IsEOF()) return com::S_OK;
        const com::HRESULT bound = binding.Bind<BindOnly>(rs, columns, schemaVersion);
        if (bound != com::S_OK) report_ado_error(log_, connection, field);
        return bound;
    };
    const auto closeBatch = [&](ado::Recordset& rs, const char* action) -> com::HRESULT {
        try {
            rs.Close();
        } catch (const std::exception& e) {
            report_ado_error(log_, connection, action);
            return ResultOf(e);
        }
        return com::S_OK;
    };

    // Data cuts: each selected row is replaced by one row per cut.
    std::string sql;
    std::map<SelectionKey, int32_t> selection;
    int32_t lastSelected = -1;
    const auto runCutBatch = [&]() -> com::HRESULT {
        sql += " ORDER BY rid, datestart, dateend ";
        FieldBinding b;
        com::HRESULT r = openBatch(*cutRs.Get(), sql, DataCutColumns(), b, "fetching datacut records",
                                   "getting datacut field");
        if (r != com::S_OK) return r;
        if (cutRs->IsEOF()) {
            const DayEntry* last = set->get_day(lastSelected, false);
            std::string range, m;
            append_date_text(range, last->gmtStart);
            range += "-";
            append_date_text(range, last->gmtEnd);
            StringAppendPrintf(m, "%s: No data cuts start within time range %s", last->texts[0].c_str(),
                               range.c_str());
            log_.log_message(kLogNotice, m, last->texts[0].c_str(), -1, nullptr, 0, -1, -1, -1);
        }
        auto pos = selection.begin();
        auto taken = selection.end();
        while (!cutRs->IsEOF()) {
            const NullableLong rid = BoundLong(b, kCutRid), dcid = BoundLong(b, kCutDcid), cyc = BoundLong(b, kCutCyccutid);
            const int32_t cutRid = rid.null ? -1 : rid.value;
            for (; pos != selection.end() && std::get<0>(pos->first) < cutRid; ++pos)
                exclude(set->get_day(pos->second, false)->state);
            int32_t row = -1;
            const bool inPlace = pos != selection.end() && std::get<0>(pos->first) == cutRid;
            if (inPlace) {
                row = pos->second;
                taken = pos++;
            } else {
                row = set->get_day_count();
                DayEntry* made = set->get_day(row, true);
                // Only a row of the cut's own recorder is a model for its new row.
                if (taken != selection.end() && std::get<0>(taken->first) == cutRid)
                    DayEntryCopy(*made, *set->get_day(taken->second, false));
                made->state.Set(0);
            }
            DayEntry* d = set->get_day(row, false);
            const NullableDate start = BoundDate(b, kCutStart), end = BoundDate(b, kCutEnd);
            d->gmtStart = start.value;
            d->gmtEnd = end.value;
            localRange(d->timeZone, d->gmtStart, d->gmtEnd, d->localStart, d->localStartDst, d->localEnd,
                       d->localEndDst);
            if (ReadHeader(b, kCutHeader, d->headerBytes) && schemaVersion > 119) {
                const NullableLong format = BoundLong(b, kCutFormat);
                set->set_day_cut_ref(row, format.value, format.null);
            }
            d->dcid = dcid;
            d->cyccutid = cyc;
            for (auto it = channels->lower_bound({cutRid, INT32_MIN});
                 it != channels->end() && it->first.first == cutRid; ++it) {
                if (!inPlace) {
                    ResultChannel r;
                    r.row = row;
                    r.dataCut = dcid.value;
                    it->second.cutResults.push_back(r);
                    continue;
                }
                for (ResultChannel& r : it->second.cutResults)
                    if (!r.secondSet && r.row == row) r.dataCut = dcid.value;
            }
            try {
                cutRs->MoveNext();
            } catch (const std::exception& e) {
                report_ado_error(log_, connection, "moving to next datacut record");
                return ResultOf(e);
            }
        }
        for (; pos != selection.end(); ++pos) exclude(set->get_day(pos->second, false)->state);
        r = closeBatch(*cutRs.Get(), "closing datacut recordset");
        sql.clear();
        selection.clear();
        return r;
    };
    const int rows = set->get_day_count();
    for (int row = 0; row < rows && hr == com::S_OK; ++row) {
        const DayEntry* d = set->get_day(row, false);
        if (!d || !TakesPart(d->state) || !d->dcid.null) continue;
        const bool first = sql.empty();
        if (!d->cyccutid.null) {
            if (first) StringAppendPrintf(sql, " select * from %s.dbo.datacut where cyccutid=%d ", db, d->cyccutid.value);
            else StringAppendPrintf(sql, " OR cyccutid=%d", d->cyccutid.value);
        } else {
            if (first) StringAppendPrintf(sql, " select * from %s.dbo.datacut where ", db);
            else sql += " OR ";
            if (cutOverlap)
                StringAppendPrintf(sql, "(rid=%d and datestart < %_T_STS_ODT and dateend > %_T_STS_ODT)", d->rid.value,
                                   d->gmtEnd, d->gmtStart);
            else
                StringAppendPrintf(sql, "(rid=%d and datestart >= %_T_STS_ODT and datestart < %_T_STS_ODT)",
                                   d->rid.value, d->gmtStart, d->gmtEnd);
        }
        selection.emplace(SelectionKey{d->rid.value, d->gmtStart, d->gmtEnd, row}, row);
        lastSelected = row;
        if (static_cast<int32_t>(sql.size()) >= longestQueryText) hr = runCutBatch();
    }
    // A batch whose last row is not the set's last still runs.
    if (hr == com::S_OK && !sql.empty()) hr = runCutBatch();

    // Channel cuts: each channel of a cut row takes its channel cuts.
    sql.clear();
    std::map<CutChannelKey, std::pair<int32_t, int32_t>> cutChannels;
    const auto runChannelBatch = [&]() -> com::HRESULT {
        // By cut and channel, the order the walk over the selection needs.
        sql += ") ORDER BY dcid, channel, datestart, dateend ";
        FieldBinding b;
        com::HRESULT r = openBatch(*channelRs.Get(), sql, ChannelCutColumns(), b, "fetching channelcut records",
                                   "getting channelcut field");
        if (r != com::S_OK) return r;
        auto pos = cutChannels.begin();
        std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> lastTaken;
        // A channel as planned, before its first cut: the model of its further cuts.
        std::map<std::pair<int32_t, int32_t>, ChannelEntry> planned;
        while (!channelRs->IsEOF()) {
            const NullableLong rid = BoundLong(b, kCcRid), channel = BoundLong(b, kCcChannel), dcid = BoundLong(b, kCcDcid);
            const std::pair<int32_t, int32_t> cut{dcid.value, channel.value};
            for (; pos != cutChannels.end() &&
                   std::make_pair(std::get<0>(pos->first), std::get<1>(pos->first)) < cut;
                 ++pos)
                exclude(set->get_channel(pos->second.first, pos->second.second, false)->state);
            int32_t row = -1, chan = -1;
            if (pos != cutChannels.end() && std::get<0>(pos->first) == cut.first &&
                std::get<1>(pos->first) == cut.second) {
                std::tie(row, chan) = pos->second;
                planned.emplace(cut, *set->get_channel(row, chan, false));
                ++pos;
            } else {
                // A further cut of the channel: a copy of its entry in the cut's row.
                const ChannelEntry* model = nullptr;
                if (auto t = lastTaken.find(cut); t != lastTaken.end()) {
                    row = t->second.first;
                    const auto p = planned.find(cut);
                    model = p != planned.end() ? &p->second : set->get_channel(row, t->second.second, false);
                } else {
                    for (auto it = pos; it != cutChannels.end() && !model; ++it)
                        if (std::get<1>(it->first) == cut.second)
                            model = set->get_channel(it->second.first, it->second.second, false);
                    for (int k = 0; k < set->get_day_count() && row < 0; ++k) {
                        const DayEntry* d = set->get_day(k, false);
                        if (TakesPart(d->state) && !d->dcid.null && d->dcid.value == cut.first) row = k;
                    }
                }
                if (model && row >= 0) {
                    chan = set->get_channel_count(row);
                    ChannelEntry copy;
                    ChannelEntryCopy(copy, *model);
                    ChannelEntry* made = set->get_channel(row, chan, true);
                    *made = std::move(copy);
                    made->state.Set(0);
                } else {
                    row = -1;
                }
            }
            if (row >= 0) {
                lastTaken[cut] = {row, chan};
                DayEntry* d = set->get_day(row, false);
                ChannelEntry* c = set->get_channel(row, chan, false);
                const NullableDate start = BoundDate(b, kCcStart), end = BoundDate(b, kCcEnd);
                c->gmtStart = start.value;
                c->gmtEnd = end.value;
                localRange(d->timeZone, c->gmtStart, c->gmtEnd, c->localStart, c->localStartDst, c->localEnd,
                           c->localEndDst);
                c->logicalchan = channel;
                if (NullableLong v = BoundLong(b, kCcUom); !v.null) c->uom = v;
                if (NullableDouble v = BoundDouble(b, kCcPulsemult); !v.null) c->pulsemult = v;
                if (NullableDouble v = BoundDouble(b, kCcPulseoffset); !v.null) c->pulseoffset = v;
                if (NullableDouble v = BoundDouble(b, kCcMeterstart); !v.null) c->meterStart = v;
                if (NullableDouble v = BoundDouble(b, kCcMeterend); !v.null) c->meterEnd = v;
                if (NullableDouble v = BoundDouble(b, kCcMetermult); !v.null) c->metermult = v;
                if (ReadHeader(b, kCcHeader, c->headerBytes) && schemaVersion > 119) {
                    const NullableLong format = BoundLong(b, kCcFormat);
                    set->set_channel_cut_ref(row, chan, format.value, format.null);
                }
                c->ccid = BoundLong(b, kCcCcid);
                // The cut's result channels name the entry (a row made for a
                // further data cut starts with none).
                const auto rc = channels->find({rid.value, channel.value});
                if (rc != channels->end())
                    for (ResultChannel& r : rc->second.cutResults)
                        if (!r.secondSet && r.dataCut == cut.first && r.row == row &&
                            std::find(r.channels.begin(), r.channels.end(), chan) == r.channels.end())
                            r.channels.push_back(chan);
            }
            try {
                channelRs->MoveNext();
            } catch (const std::exception& e) {
                report_ado_error(log_, connection, "moving to next channel cut record");
                return ResultOf(e);
            }
        }
        for (; pos != cutChannels.end(); ++pos)
            exclude(set->get_channel(pos->second.first, pos->second.second, false)->state);
        r = closeBatch(*channelRs.Get(), "closing channelcut recordset");
        sql.clear();
        cutChannels.clear();
        return r;
    };
    const int cutRows = set->get_day_count();
    for (int row = 0; row < cutRows && hr == com::S_OK; ++row) {
        const DayEntry* d = set->get_day(row, false);
        if (!d || !TakesPart(d->state) || d->dcid.null) continue;
        for (int chan = 0; chan < set->get_channel_count(row); ++chan) {
            const ChannelEntry* c = set->get_channel(row, chan, false);
            if (!TakesPart(c->state)) continue;
            cutChannels.emplace(CutChannelKey{d->dcid.value, c->logicalchan.value, c->gmtStart, c->gmtEnd, row, chan},
                                std::pair{row, chan});
        }
        if (sql.empty()) StringAppendPrintf(sql, " select * from %s.dbo.channelcut where dcid in (%d", db, d->dcid.value);
        else StringAppendPrintf(sql, ", %d", d->dcid.value);
        if (static_cast<int32_t>(sql.size()) >= longestQueryText) hr = runChannelBatch();
    }
    if (hr == com::S_OK && !sql.empty()) hr = runChannelBatch();

    if (com::Failed(hr)) {
        std::string m;
        StringAppendPrintf(m, "Error %lx while applying cuts information", static_cast<int32_t>(hr));
        log_.Failure(m);
    }
    return hr;
}

}  // namespace intervals
