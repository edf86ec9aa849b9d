// Channel definitions and channel history kept in step with written data.
#include <cmath>
#include <map>
#include <tuple>

#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

constexpr RecorderChanFields::Column kFieldColumns[kChannelFieldCount] = {
    RecorderChanFields::kPhysicalchan, RecorderChanFields::kIntervallength, RecorderChanFields::kUom,
    RecorderChanFields::kDescription,  RecorderChanFields::kPulsemult,      RecorderChanFields::kPulseoffset,
    RecorderChanFields::kMetermult,    RecorderChanFields::kBillset,        RecorderChanFields::kMeterid,
    RecorderChanFields::kNumdials,     RecorderChanFields::kFlow,           RecorderChanFields::kChantypeid,
};

Variant LongValue(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }
Variant DoubleValue(const NullableDouble& v) { return v.null ? Variant::Null() : Variant(v.value); }

// The entry's value of each guarded field, in table order.
Variant EntryValue(const ChannelEntry& c, int index) {
    switch (index) {
    case 0: return LongValue(c.physicalchan);
    case 1: return LongValue(c.intervallength);
    case 2: return LongValue(c.uom);
    case 3: return Variant(c.description);
    case 4: return DoubleValue(c.pulsemult);
    case 5: return DoubleValue(c.pulseoffset);
    case 6: return DoubleValue(c.metermult);
    case 7: return LongValue(c.billset);
    case 8: return Variant(c.meterid);
    case 9: return LongValue(c.numdials);
    case 10: return c.flow.null ? Variant::Null() : Variant::I1(static_cast<int8_t>(c.flow.value));
    default: return LongValue(c.chantypeid);
    }
}

// A stored number of any width or kind a driver hands back (SQLite gives
// 64-bit integers and, for some selects, numeric texts).
std::optional<double> StoredNumber(const ado::Field& f) {
    try {
        return f.Double();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool IsText(const Variant& v) { return v.IsString(); }

// Whether the stored value differs from the new one, by the new value's kind.
bool Differs(const Variant& value, const ado::Field& field, int index, double tolerance) {
    const Variant& stored = field.Value();
    switch (value.Type()) {
    case vtInteger:
    case vtLong: {
        if (stored.IsEmpty()) return true;
        const std::optional<double> s = StoredNumber(field);
        return !s || *s != static_cast<double>(value.ToInt32());
    }
    case vtDouble: {
        if (stored.IsEmpty()) return true;
        const std::optional<double> s = StoredNumber(field);
        if (!s) return true;
        const double n = value.RawDouble();
        if (n == 0 && *s == 0) return false;
        return std::fabs(n - *s) / std::max(std::fabs(n), std::fabs(*s)) >= tolerance;
    }
    case vtString: {
        if (value.RawString().empty()) return false;
        return !IsText(stored) || stored.RawString() != value.RawString();
    }
    case vtI1: {
        const char ch = static_cast<char>(value.RawInt64());
        if (index == 10 && IsText(stored)) {
            std::string s = stored.RawString();
            // A fixed-width column pads with blanks.
            while (s.size() > 1 && s.back() == ' ') s.pop_back();
            return s != std::string(1, ch);
        }
        return !(stored.Type() == vtI1 && static_cast<char>(stored.RawInt64()) == ch);
    }
    default:
        return false;
    }
}

// A stored date column receives a date; the driver then keeps its own form.
HRESULT PutDate(const EngineLog& log, ado::Field f, double date) { return PutChecked(log, f, Variant::Date(date)); }

bool StoredDate(const ado::Field& f, double& out) { return DateOfValue(f.Value(), out); }

std::string ErrorText(HRESULT hr) {
    std::string text;
    StringAppendPrintf(text, "Error %lx while checking for channel attribute changes", static_cast<int32_t>(hr));
    return text;
}

}  // namespace

bool IntervalDataStore::check_channel_field(ChannelFieldCheck& check) {
    if (check.index < 0 || check.index >= kChannelFieldCount) return false;
    if (!check.field) return true;
    const ChannelFieldRule& rule = ChannelFieldTable()[static_cast<size_t>(check.index)];
    ado::Field& f = *check.field;
    bool write = check.force;
    if (!write) {
        Variant stored;
        try {
            stored = f.Value();
        } catch (const std::exception&) {
            report_ado_error(log_, intervalConnection.Get(), "getting channel field value");
            return false;
        }
        if (stored.IsNull()) {
            write = !check.value.IsNull() && !check.value.IsEmpty();
        } else {
            if (!Differs(check.value, f, check.index, rule.tolerance)) return true;
            const char* format = nullptr;
            switch (rule.action) {
            case 0: format = "Expected %s of %s, but found %s.  Cannot import recorder %s, log. channel %d."; break;
            case 1:
                format = "Expected %s of %s, but found %s for recorder %s, log. channel %d.  Continuing import "
                         "without updating field.";
                break;
            case 2: format = "Updating %s from %s to %s for recorder %s, log. channel %d"; break;
            default: break;
            }
            const int32_t level = ChannelFieldLogLevel(rule.level);
            if (level != 0) {
                std::string text;
                if (format) {
                    const std::string storedText = format_channel_value(check.index, stored);
                    const std::string newText = format_channel_value(check.index, check.value);
                    StringAppendPrintf(text, format, rule.display, storedText.c_str(), newText.c_str(),
                                       check.recorderText ? check.recorderText : "", check.logicalchan);
                } else {
                    text = "Unimplemented update type";
                }
                log_.log_message(level, text, check.recorderText, check.logicalchan, nullptr, 0, -1, -1, -1);
            }
            if (rule.action == 0) return false;
            write = rule.action == 2;
        }
    }
    if (!write) return true;
    Variant out = check.value;
    if (check.index == 10 && out.Type() == vtI1) out = Variant(std::string(1, static_cast<char>(out.RawInt64())));
    // A refused value rejects the entry: the definition must not claim what was not stored.
    if (PutChecked(log_, f, out) != com::S_OK) return false;
    if (check.rowChanged) *check.rowChanged = true;
    return true;
}

bool IntervalDataStore::check_channel_fields(const ChannelEntry& channel, const RecorderChanFields& fields,
                                             bool force, bool& rowChanged, const char* recorderText) {
    for (int i = 0; i < kChannelFieldCount; ++i) {
        ChannelFieldCheck check;
        check.value = EntryValue(channel, i);
        check.field = fields.Field(kFieldColumns[i]);
        check.force = force;
        check.index = i;
        check.rowChanged = &rowChanged;
        check.recorderText = recorderText;
        check.logicalchan = channel.logicalchan.value;
        if (!check_channel_field(check)) return false;
    }
    return true;
}

namespace {

// The entries of a requested channel that a pass visits: each result row
// that takes part, each of its entries; `f` answers false to end the row.
template <class F>
void ForEachEntry(const RequestedChannel& rc, IntervalDaySet& set, F f) {
    for (const ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        DayEntry* day = set.get_day(r.row, false);
        if (!day || !TakesPart(day->state)) continue;
        for (int32_t index : r.channels) {
            ChannelEntry* c = set.get_channel(r.row, index, false);
            if (!c) continue;
            if (!f(*day, *c, r.row, index)) break;
        }
    }
}

}  // namespace

HRESULT IntervalDataStore::process_chans(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet::iterator first,
                                         RequestedChannelSet::iterator end, bool channelUpdate) {
    return WithLocation(10007, [&]() -> HRESULT {
        log_.Trace("process_chans 1");
        ado::Connection* conn = intervalConnection.Get();
        if (!rs) return com::E_POINTER;
        RecorderChanFields fields;
        // The threshold columns are not looked up: a channel entry keeps no
        // thresholds to write, and a table without them must not fail the write.
        HRESULT result = fields.Bind(*rs);
        std::map<std::pair<int32_t, int32_t>, bool> present;
        bool anyChanged = false;

        // Checks one entry against the current row; false when it was rejected.
        auto checkEntry = [&](DayEntry& day, ChannelEntry& c, const RequestedChannel& rc, bool force,
                              bool& rowChanged) {
            if (check_channel_fields(c, fields, force, rowChanged, rc.recorderText.c_str())) {
                if (c.state.null) c.state.Set(0);
                return true;
            }
            c.state.Set(-1);
            if (updateChannelDefinitions) day.state.Set(-1);
            return false;
        };

        if (result == com::S_OK) {
            auto it = first;
            while (it != end && !rs->IsEOF()) {
                const std::optional<ado::Field> ridField = fields.Field(RecorderChanFields::kRid);
                const std::optional<ado::Field> chanField = fields.Field(RecorderChanFields::kLogicalchan);
                int32_t rid = 0, chan = 0;
                try {
                    rid = ridField->Value().ToInt32();
                    chan = static_cast<int16_t>(chanField->Value().ToInt32());
                } catch (const std::exception&) {
                    report_ado_error(log_, conn, "getting channel key values");
                    result = com::E_FAIL;
                    break;
                }
                while (it != end && it->first < std::make_pair(rid, chan)) ++it;
                if (it != end && it->first == std::make_pair(rid, chan)) {
                    RequestedChannel& rc = it->second;
                    present[it->first] = true;
                    bool rowChanged = false;
                    std::optional<double> dataStart, dataEnd;
                    double stored = 0;
                    if (StoredDate(*fields.Field(RecorderChanFields::kDatastart), stored)) dataStart = stored;
                    if (StoredDate(*fields.Field(RecorderChanFields::kDataend), stored)) dataEnd = stored;
                    const std::optional<double> firstStart = dataStart, firstEnd = dataEnd;
                    ForEachEntry(rc, set, [&](DayEntry& day, ChannelEntry& c, int row, int index) {
                        bool endsDay = false;
                        if (!TakesPart(c.state)) {
                            if (!updateChannelDefinitions) return true;
                            day.state.Set(-1);
                            endsDay = true;
                        }
                        // Entries that ask for the stored multipliers take them from the row.
                        const std::optional<ado::Field> meterMult = fields.Field(RecorderChanFields::kMetermult);
                        if (c.planFlags[0].value && meterMult) {
                            if (auto m = StoredNumber(*meterMult)) c.metermult.Set(*m);
                        }
                        if (c.planFlags[1].value) {
                            if (auto m = StoredNumber(*fields.Field(RecorderChanFields::kPulsemult))) {
                                c.pulsemult.Set(*m);
                                if (c.planFlags[2].value)
                                    set.convert_pulses(row, index, false, c.pulsemult, 0, true, 0, true);
                                else
                                    set.convert_channel(row, index, true);
                            }
                        }
                        if (!checkEntry(day, c, rc, false, rowChanged)) return !updateChannelDefinitions;
                        if (!dataStart || *dataStart > c.gmtStart) dataStart = c.gmtStart;
                        if (!dataEnd || *dataEnd < c.gmtEnd) dataEnd = c.gmtEnd;
                        const std::optional<ado::Field> type = fields.Field(RecorderChanFields::kChantypeid);
                        if (channelUpdate && type) {
                            // A channel entry keeps no thresholds: only the type is written.
                            if (PutChecked(log_, *type, LongValue(c.chantypeid)) != com::S_OK) result = com::E_FAIL;
                            anyChanged = true;
                        }
                        return !endsDay;
                    });
                    if (dataStart != firstStart) {
                        if (PutDate(log_, *fields.Field(RecorderChanFields::kDatastart), *dataStart) != com::S_OK)
                            result = com::E_FAIL;
                        rowChanged = true;
                    }
                    if (dataEnd != firstEnd) {
                        if (PutDate(log_, *fields.Field(RecorderChanFields::kDataend), *dataEnd) != com::S_OK)
                            result = com::E_FAIL;
                        rowChanged = true;
                    }
                    if (rowChanged || rs->EditMode() != ado::adEditNone) {
                        const HRESULT hr = AdoStep(log_, conn, "updating channel record", [&] { rs->Update(); });
                        if (hr != com::S_OK) {
                            result = hr;
                            AdoStep(log_, conn, "canceling update of channel record", [&] { rs->CancelUpdate(); });
                        }
                        anyChanged = true;
                    }
                }
                const HRESULT hr = AdoStep(log_, conn, "moving to next channel record", [&] { rs->MoveNext(); });
                if (hr != com::S_OK) {
                    result = hr;
                    break;
                }
            }
            // Channels without a row get one.
            for (auto it2 = first; it2 != end && result == com::S_OK; ++it2) {
                if (present.count(it2->first)) continue;
                RequestedChannel& rc = it2->second;
                HRESULT hr = AdoStep(log_, conn, "preparing to add channel record", [&] { rs->AddNew(); });
                if (hr != com::S_OK) {
                    result = hr;
                    continue;
                }
                bool rowChanged = true, forced = false, refused = false;
                refused |= PutChecked(log_, *fields.Field(RecorderChanFields::kRid), Variant(rc.rid)) != com::S_OK;
                refused |=
                    PutChecked(log_, *fields.Field(RecorderChanFields::kLogicalchan), Variant(rc.logicalchan)) != com::S_OK;
                if (auto f = fields.Field(RecorderChanFields::kActive))
                    refused |= PutChecked(log_, *f, Variant(int32_t(1))) != com::S_OK;
                if (auto f = fields.Field(RecorderChanFields::kIsVirtual))
                    refused |= PutChecked(log_, *f, Variant(int32_t(0))) != com::S_OK;
                double earliest = 0, latest = 0;
                ForEachEntry(rc, set, [&](DayEntry& day, ChannelEntry& c, int, int) {
                    bool endsDay = false;
                    if (!TakesPart(c.state)) {
                        if (!updateChannelDefinitions) return true;
                        day.state.Set(-1);
                        endsDay = true;
                    }
                    const bool force = !forced;
                    forced = true;
                    if (!checkEntry(day, c, rc, force, rowChanged)) return !updateChannelDefinitions;
                    if (c.gmtStart != 0 && (earliest == 0 || c.gmtStart < earliest)) earliest = c.gmtStart;
                    if (c.gmtEnd != 0 && (latest == 0 || c.gmtEnd > latest)) latest = c.gmtEnd;
                    return !endsDay;
                });
                if (earliest != 0) refused |= PutDate(log_, *fields.Field(RecorderChanFields::kDatastart), earliest) != com::S_OK;
                if (latest != 0) refused |= PutDate(log_, *fields.Field(RecorderChanFields::kDataend), latest) != com::S_OK;
                if (refused) {
                    result = com::E_FAIL;
                    AdoStep(log_, conn, "canceling insert of channel record", [&] { rs->CancelUpdate(); });
                    continue;
                }
                hr = AdoStep(log_, conn, "inserting channel record", [&] { rs->Update(); });
                if (hr != com::S_OK) {
                    result = hr;
                    AdoStep(log_, conn, "canceling insert of channel record", [&] { rs->CancelUpdate(); });
                }
                anyChanged = true;
            }
        }
        fields.Release();
        if (batchMode && anyChanged) {
            const HRESULT hr = AdoStep(log_, conn, "performing batch update of channels",
                                       [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        if (result != com::S_OK) log_.Failure(ErrorText(result));
        log_.Trace("process_chans end");
        return result;
    });
}

namespace {

struct HistoryKey {
    NullableLong eid1, eid2;
    NullableDate datestart, dateend;
};

// Null before any value, values ascending.
template <class N>
int CompareNullable(const N& a, const N& b) {
    if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
    return a.value < b.value ? -1 : (b.value < a.value ? 1 : 0);
}

struct HistoryKeyLess {
    bool operator()(const HistoryKey& a, const HistoryKey& b) const {
        int c = CompareNullable(a.eid1, b.eid1);
        if (c == 0) c = CompareNullable(a.eid2, b.eid2);
        if (c == 0) c = CompareNullable(a.datestart, b.datestart);
        if (c == 0) c = CompareNullable(a.dateend, b.dateend);
        return c < 0;
    }
};

using History = std::multimap<HistoryKey, ChannelHistoryRow, HistoryKeyLess>;

HistoryKey KeyOf(const ChannelHistoryRow& r) { return {r.eid1, r.eid2, r.datestart, r.dateend}; }

bool SamePair(const HistoryKey& k, int32_t rid, int32_t chan) {
    return !k.eid1.null && !k.eid2.null && k.eid1.value == rid && k.eid2.value == chan;
}

}  // namespace

HRESULT IntervalDataStore::process_chanhist(ado::Recordset* rs, IntervalDaySet& set,
                                            RequestedChannelSet::iterator first, RequestedChannelSet::iterator end) {
    return WithLocation(10008, [&]() -> HRESULT {
        log_.Trace("process_chanhist 1");
        ado::Connection* conn = mainConnection.Get();
        if (!rs) return com::E_POINTER;
        ChannelHistoryFields fields;
        HRESULT result = fields.Bind(*rs);
        History history;
        while (result == com::S_OK && !rs->IsEOF()) {
            ChannelHistoryRow row;
            fields.Transfer(row, true);
            row.eid2.value = static_cast<int16_t>(row.eid2.value);
            history.emplace(KeyOf(row), row);
            const HRESULT hr = AdoStep(log_, conn, "moving to next channel history record", [&] { rs->MoveNext(); });
            if (hr != com::S_OK) {
                result = hr;
                break;
            }
        }
        log_.Trace("process_chanhist 2");
        if (result != com::S_OK) {
            fields.Release();
            log_.Failure(ErrorText(result));
            return result;
        }

        int newRows = 0;
        for (auto it = first; it != end; ++it) {
            const int32_t R = it->first.first, C = it->first.second;
            log_.Trace("process_chanhist 3");
            ForEachEntry(it->second, set, [&](DayEntry&, ChannelEntry& c, int, int) {
                if (!TakesPart(c.state)) return true;
                log_.Trace("process_chanhist 4");
                const double cs = c.gmtStart, ce = c.gmtEnd;
                HistoryKey low{NullableLong(R), NullableLong(C), NullDate(), NullDate()};
                // The run of rows of (R, C) that overlap [cs, ce].
                std::vector<History::iterator> run;
                for (auto h = history.lower_bound(low); h != history.end() && SamePair(h->first, R, C); ++h) {
                    log_.Trace("process_chanhist 5");
                    const ChannelHistoryRow& r = h->second;
                    const bool overlaps = !((!r.datestart.null && r.datestart.value > ce + kHalfSecond) ||
                                            (!r.dateend.null && r.dateend.value < cs - kHalfSecond));
                    if (overlaps) run.push_back(h);
                    else if (!run.empty()) break;
                }
                auto fromChannel = [&] {
                    ChannelHistoryRow r;
                    r.FromChannel(&c);
                    r.eid1.Set(R);
                    r.chanhistid = NullLong();
                    ++newRows;
                    return r;
                };
                if (run.empty()) {
                    ChannelHistoryRow r = fromChannel();
                    history.emplace(KeyOf(r), r);
                    return true;
                }
                const ChannelHistoryRow firstRow = run.front()->second, lastRow = run.back()->second;
                const bool sameRow = run.size() == 1;
                const bool firstMatches = firstRow.MatchesChannel(&c), lastMatches = lastRow.MatchesChannel(&c);
                const bool left = !firstMatches &&
                                  (firstRow.datestart.null || CompareDates(firstRow.datestart.value, cs) < 0);
                const bool right = !lastMatches && (lastRow.dateend.null || CompareDates(lastRow.dateend.value, ce) > 0);
                for (History::iterator h : run) {
                    log_.Trace("process_chanhist 6");
                    history.erase(h);
                }
                if (left) {
                    ChannelHistoryRow r = firstRow;
                    r.dateend.Set(cs);
                    history.emplace(KeyOf(r), r);
                }
                ChannelHistoryRow middle = firstMatches ? firstRow : (lastMatches ? lastRow : fromChannel());
                if (left) middle.datestart.Set(cs);
                else if (firstRow.datestart.null) middle.datestart = NullDate();
                else middle.datestart.Set(std::min(firstRow.datestart.value, cs));
                if (right) middle.dateend.Set(ce);
                else if (lastRow.dateend.null) middle.dateend = NullDate();
                else middle.dateend.Set(std::max(lastRow.dateend.value, ce));
                history.emplace(KeyOf(middle), middle);
                if (right) {
                    ChannelHistoryRow r = lastRow;
                    r.datestart.Set(ce);
                    if (left && sameRow) {
                        r.chanhistid = NullLong();
                        ++newRows;
                    }
                    history.emplace(KeyOf(r), r);
                }
                return true;
            });
        }

        log_.Trace("process_chanhist 7");
        if (newRows > 0) {
            UniqueIdTable* ids = get_uniqueid_table();
            const int32_t next = ids ? ids->allocate(3, newRows) : -1;
            if (next < 0) {
                // Without ids nothing is written: rows without a key would be lost.
                log_.Failure(ids ? "Failed to allocate channel history ids" : "Failed to open UNIQUEID table");
                fields.Release();
                log_.Failure(ErrorText(com::E_FAIL));
                return com::E_FAIL;
            }
            int32_t id = next;
            for (auto& [key, row] : history)
                if (row.chanhistid.null) {
                    log_.Trace("process_chanhist 8");
                    row.chanhistid.Set(id++);
                }
        }

        // Write back: rows of a pair the pass touched are updated by id or deleted.
        std::map<int32_t, bool> written;
        if (rs->RecordCount() > 0) {
            HRESULT hr = AdoStep(log_, conn, "moving to first channel history record", [&] { rs->MoveFirst(); });
            if (hr != com::S_OK) result = hr;
            while (hr == com::S_OK && !rs->IsEOF()) {
                ChannelHistoryRow stored;
                fields.Transfer(stored, true);
                const int32_t R = stored.eid1.value, C = static_cast<int16_t>(stored.eid2.value);
                HistoryKey low{NullableLong(R), NullableLong(C), NullDate(), NullDate()};
                auto h = history.lower_bound(low);
                if (h != history.end() && SamePair(h->first, R, C)) {
                    auto match = history.end();
                    for (; h != history.end() && SamePair(h->first, R, C); ++h)
                        if (!h->second.chanhistid.null && !stored.chanhistid.null &&
                            h->second.chanhistid.value == stored.chanhistid.value)
                            match = h;
                    if (match != history.end()) {
                        written[match->second.chanhistid.value] = true;
                        hr = WriteRowChecked(log_, fields, match->second);
                        if (hr == com::S_OK)
                            hr = AdoStep(log_, conn, "updating channel history record", [&] { rs->Update(); });
                        if (hr != com::S_OK) {
                            result = hr;
                            AdoStep(log_, conn, "canceling update of channel history record",
                                    [&] { rs->CancelUpdate(); });
                        }
                    } else {
                        hr = AdoStep(log_, conn, "deleting channel history record",
                                     [&] { rs->Delete(ado::adAffectCurrent); });
                        if (hr != com::S_OK) result = hr;
                    }
                }
                hr = AdoStep(log_, conn, "moving to next channel history record", [&] { rs->MoveNext(); });
                if (hr != com::S_OK) result = hr;
            }
        }
        for (auto& [key, row] : history) {
            if (row.chanhistid.null || written.count(row.chanhistid.value)) continue;
            bool touched = false;
            for (auto it = first; it != end && !touched; ++it) touched = SamePair(key, it->first.first, it->first.second);
            if (!touched) continue;
            HRESULT hr = AdoStep(log_, conn, "preparing to add channel history record", [&] { rs->AddNew(); });
            if (hr != com::S_OK) {
                result = hr;
                continue;
            }
            hr = WriteRowChecked(log_, fields, row);
            if (hr == com::S_OK) hr = AdoStep(log_, conn, "inserting channel history record", [&] { rs->Update(); });
            if (hr != com::S_OK) {
                result = hr;
                AdoStep(log_, conn, "canceling insert of channel history record", [&] { rs->CancelUpdate(); });
            }
        }
        fields.Release();
        if (batchMode) {
            const HRESULT hr = AdoStep(log_, conn, "performing batch update of channel histoy",
                                       [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        if (result != com::S_OK) log_.Failure(ErrorText(result));
        log_.Trace("process_chanhist end");
        return result;
    });
}

}  // namespace intervals
