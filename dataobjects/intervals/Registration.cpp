/*
 * Turns requested recorder channels into row and channel slots of the main and second day sets. An
 * expansion finds the socket a recorder belongs to, reads the channel rows of the recorders that
 * occupied it, and registers each row; registration picks or makes a slot and copies the row's
 * columns into it. Slots are plain indexes, kept in the cutResults of the shared
 * RequestedChannelSet, so channels of one recorder can find and share a row. Once all rows are
 * registered, a last pass completes the local and GMT dates, and under mode2 2 the other recorders
 * are then tied to the occupant's slots.
 */
#include "dataobjects/intervals/Registration.h"

#include <climits>
#include <cmath>
#include <optional>

#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/TimeZoneOffsetTable.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// The key record's column names, in its member order.
constexpr const char* kKeyColumns[] = {"rid", "recid", "logicalchan", "timeid", "aid", "cid", "pid",
                                       "acctid", "name", "recdesc", "erecid", "uom"};

// Dates count in days. Bounds no more than half a second apart are the same, so rounding in a time
// conversion does not make a slot look moved.
bool DatesDiffer(double a, double b) { return std::fabs(a - b) > kHalfSecond; }

// A bound moved down onto the interval grid; a bound on the grid stays.
double SnapDownToSeconds(double x, int32_t seconds) {
    const double d = seconds / 86400.0;
    // Division can leave a grid point a hair under its whole number, and floor would then drop a
    // full interval; nextafter lifts the quotient by one step first. With 900 seconds the grid is
    // 1/96 day, so 1.26 gives 120.96, floors to 120 and answers 1.25. The caller must not pass 0
    // seconds.
    return std::floor(std::nextafter(x / d, INFINITY)) * d;
}

NullableLong NullableOf(const Variant& v) {
    int32_t i = 0;
    return IntegerOf(v, &i) ? NullableLong(i) : NullLong();
}

}  // namespace

void ChannelRowKey::Read(ado::Recordset& rs) {
    // Paired with kKeyColumns by index: a member added or moved here needs the same change there,
    // or values land in the wrong members.
    Variant* members[] = {&rid, &recid, &logicalchan, &timeid, &aid, &cid, &pid, &acctid, &name, &recdesc, &erecid, &uom};
    for (size_t i = 0; i < std::size(kKeyColumns); ++i) {
        // A column the query did not select empties its member, so a key that is read again keeps
        // nothing of the row before.
        const int index = rs.FieldIndex(kKeyColumns[i]);
        *members[i] = index < 0 ? Variant() : rs.Fields(index).Value();
    }
}

// On failure `out` is left untouched. Callers rely on this: they preset a default such as -1 and
// often ignore the answer.
bool IntegerOf(const Variant& v, int32_t* out) {
    if (v.IsNull() || v.IsEmpty() || v.IsArray() || v.IsObject() || !v.IsNumeric()) return false;
    try {
        *out = v.ToInt32();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ChannelRangeKey::operator<(const ChannelRangeKey& o) const {
    if (first != o.first) return first < o.first;
    if (second != o.second) return second < o.second;
    // A null date sorts before any date, and two null dates are equal, which keeps this a strict
    // ordering fit for a map key.
    if (date.null || o.date.null) return date.null && !o.date.null;
    return date.value < o.date.value;
}

// Each channel row of a recorder brings its window here, so a recorder with four channels and one
// stay would otherwise hold it four times. The comparison is exact: windows that differ because
// they were snapped to different interval lengths both stay.
void SocketMember::AddWindow(const NullableDateRange& w) {
    for (const NullableDateRange& x : windows)
        if (x.start.null == w.start.null && x.end.null == w.end.null && x.start.value == w.start.value &&
            x.end.value == w.end.value)
            return;
    windows.push_back(w);
}

// Gives a range a slot, or moves the slot it already has. A negative `row` or `chan` asks for a
// new one and is filled in on return; `key` selects the second set's entries. True means the slot
// was made or its bounds moved, which tells the caller to fill in the columns.
bool AssignResultSlot(IntervalDaySet& set, int32_t& row, int32_t& chan, double start, double end, bool local,
                      RequestedChannelSet& channels, RequestedChannel& current, bool key, bool search, int32_t kind,
                      bool* changed, ResultChannel* out) {
    bool made = false;
    if (row < 0 || chan < 0) {
        // A range of half a second or less gets no new slot, and row and chan stay negative. An
        // existing slot skips this test.
        if (end <= start + kHalfSecond) {
            if (changed) *changed = false;
            return false;
        }
        if (row < 0) {
            auto addResult = [&](int32_t r) {
                ResultChannel rc;
                rc.row = r;
                rc.secondSet = key;
                rc.kind = kind;
                current.cutResults.push_back(rc);
            };
            // The set is ordered by recorder and then channel, so INT_MIN lands on the recorder's
            // first channel and the loops stop at the next recorder.
            const auto first = channels.lower_bound({current.rid, INT_MIN});
            const auto isOther = [&](const RequestedChannel& rc) { return &rc != &current && rc.rid == current.rid; };
            if (search) {
                // With `search`, the first row that another channel of this recorder holds in the
                // same set is taken, whether or not this channel already uses it.
                for (auto it = first; it != channels.end() && it->first.first == current.rid && row < 0; ++it) {
                    if (!isOther(it->second)) continue;
                    for (const ResultChannel& rc : it->second.cutResults)
                        if (rc.secondSet == key) {
                            row = rc.row;
                            addResult(row);
                            break;
                        }
                }
            } else {
                // Channels of one recorder share rows round by round. Channel 1 takes row 3;
                // channel 2 has own -1 and other 3, so it joins row 3. When channel 1 comes again,
                // own and other are both 3 and it opens row 4; channel 2 then has own 3 and other
                // 4 and joins row 4.
                int32_t own = -1, other = -1;
                for (const ResultChannel& rc : current.cutResults)
                    if (rc.secondSet == key) own = std::max(own, rc.row);
                for (auto it = first; it != channels.end() && it->first.first == current.rid; ++it) {
                    if (!isOther(it->second)) continue;
                    for (const ResultChannel& rc : it->second.cutResults)
                        if (rc.secondSet == key) other = std::max(other, rc.row);
                }
                if (other > own) {
                    row = other;
                    addResult(row);
                }
            }
            if (row < 0) {
                // The count before the insert is the index of the row about to be created.
                row = set.get_day_count();
                set.get_day(row, true)->state.Set(0);
                addResult(row);
            }
        }
        if (chan < 0) {
            chan = set.get_channel_count(row);
            set.get_channel(row, chan, true)->state.Set(0);
            // The new index is recorded on the entry that names this row, so that entry has to
            // exist by now. `out` is copied after the push and therefore includes the new channel.
            for (ResultChannel& rc : current.cutResults)
                if (rc.row == row && rc.secondSet == key) {
                    rc.channels.push_back(chan);
                    if (out) *out = rc;
                }
        }
        made = true;
    }
    ChannelEntry* c = set.get_channel(row, chan, true);
    bool moved = false;
    if (local) {
        if (DatesDiffer(c->localStart, start)) {
            c->localStart = start;
            c->localStartDst = -1;
            moved = true;
        }
        if (DatesDiffer(c->localEnd, end)) {
            c->localEnd = end;
            c->localEndDst = -1;
            moved = true;
        }
        // The GMT bounds no longer match the moved local ones. Zero marks them missing, which
        // makes normalize_row_dates convert them again.
        if (moved) c->gmtStart = c->gmtEnd = 0;
    } else {
        if (DatesDiffer(c->gmtStart, start)) {
            c->gmtStart = start;
            moved = true;
        }
        if (DatesDiffer(c->gmtEnd, end)) {
            c->gmtEnd = end;
            moved = true;
        }
        if (moved) {
            // Mirror of the local case: the old local dates and their flags are dropped and worked
            // out again from GMT.
            c->localStart = c->localEnd = 0;
            c->localStartDst = c->localEndDst = -1;
        }
    }
    if (changed) *changed = made || moved;
    return made || moved;
}

// Folds one channel into the totals of a request. The totals start from unset marks (-1, or a
// length below 1) and move to a mixed mark once two channels disagree, so the order of the
// channels matters only for timeZone.
void FetchPlanner::update_request_totals(ChannelRequestTotals& totals, const NullableLong& intervallength,
                                              const NullableLong& uom, int32_t zone) {
    // Keeps the shortest positive length unless one is forced: 3600, 900 and 1800 leave 900.
    if (!intervallength.null && intervallength.value > 0 && totals.forcedLength <= 0 &&
        (totals.intervalLength < 1 || intervallength.value < totals.intervalLength))
        totals.intervalLength = intervallength.value;
    const int32_t summed = !uom.null && tk_unit_kind(uom.value) == 1 ? 1 : 0;
    // The first channel sets 0 or 1, and a different one turns it to -2. That value never equals 0
    // or 1, so a mixed request stays mixed.
    if (totals.summedUnit == -1)
        totals.summedUnit = summed;
    else if (totals.summedUnit != summed)
        totals.summedUnit = -2;
    if (!totals.inputsZones) return;
    const bool dst = context.zones && context.zones->DoesDST(zone);
    if (totals.dstFlag == -1)
        totals.dstFlag = dst ? 1 : 0;
    else if (totals.dstFlag != (dst ? 1 : 0))
        totals.dstFlag = 2;
    // The first zone with daylight saving time is kept; a value of 1 or more is not replaced here.
    if (totals.timeZone < 1 && totals.dstFlag != 0 && dst) totals.timeZone = zone;
}

// Registers one channel row over a range: refreshes the channel's entry in the set, then gives it
// a slot in the main set, widens its slot in the second set, or both. The recordset must still
// stand on this row, because the remaining columns are read through `fields` while the slots are
// filled.
void FetchPlanner::register_channel(const RecorderChanFields& fields, RequestedChannelSet& channels,
                                         const RegistrationEntry& entry, const ChannelRowKey& key, IntervalDaySet* main,
                                         IntervalDaySet* second, bool localDates, bool contributor, double start,
                                         double end, CalculatedChannels* calculated, int32_t socketLevel,
                                         NullableDateRange window, bool currentOccupant, SocketSink* member) {
    // The window is in the clock of the range (expand_socket_channels makes it so).
    if ((entry.mode == 1 || entry.mode == 2) && socketLevel > 0 &&
        (entry.mode2 == 1 || (entry.mode2 == 2 && !currentOccupant))) {
        // The window can only narrow the range. Under mode2 1 each recorder is cut to its own
        // stay; under mode2 2 the occupant keeps the full range, since the other recorders'
        // channels are tied to its slot.
        if (!window.start.null && start < window.start.value - kHalfSecond) start = window.start.value;
        if (!window.end.null && end > window.end.value + kHalfSecond) end = window.end.value;
    }
    int32_t rid = -1, logical = -1;
    IntegerOf(key.rid, &rid);
    IntegerOf(key.logicalchan, &logical);
    // Finds or creates the entry. A repeated registration refreshes the descriptive members but
    // keeps cutResults, which AssignResultSlot needs to tell used rows from free ones.
    RequestedChannel& rc = channels[{rid, logical}];
    rc.rid = rid;
    rc.logicalchan = logical;
    rc.secondFlag = entry.flag2;
    IntegerOf(key.aid, &rc.aid);
    IntegerOf(key.cid, &rc.cid);
    IntegerOf(key.pid, &rc.pid);
    const NullableLong zone = NullableOf(key.timeid);
    rc.timeZone = zone.null ? -1 : zone.value;
    rc.unit = NullableOf(key.uom);
    NullableLong length = NullLong();
    if (std::optional<ado::Field> f = fields.Field(RecorderChanFields::kOnthefly)) {
        int32_t v = 0;
        rc.onTheFly = IntegerOf(f->Value(), &v) && v != 0;
    }
    if (std::optional<ado::Field> f = fields.Field(RecorderChanFields::kIntervallength)) length = NullableOf(f->Value());
    if (key.recid.IsString()) rc.recorderText = key.recid.RawString();
    rc.combined = socketLevel == 1 || socketLevel == 2;

    // The callback runs before this registration assigns a slot, so it sees cutResults as earlier
    // registrations left them.
    if ((entry.kind == 1 || entry.kind == 6) && entry.matched) {
        ChannelMatch m;
        m.intervallength = length;
        m.uom = rc.unit;
        m.timeZone = rc.timeZone;
        if (socketLevel > 0) m.window = window;
        entry.matched(rc, m);
    }

    // The hull of the channel's second-set entries, and the slot that holds it.
    bool haveHull = false;
    // One span covers all the entries: 10.0 to 12.0 and 15.0 to 16.0 give 10.0 to 16.0, the gap
    // included. The bounds are read in the clock of the requested range, so they compare directly
    // with start and end.
    double hullStart = 0, hullEnd = 0;
    int32_t secondRow = -1, secondChan = -1;
    if (second) {
        for (const ResultChannel& r : rc.cutResults) {
            if (!r.secondSet) continue;
            for (int32_t index : r.channels) {
                const ChannelEntry* c = second->get_channel(r.row, index, false);
                if (!c) continue;
                // The first entry found is the slot that will take the whole hull.
                if (secondRow < 0) {
                    secondRow = r.row;
                    secondChan = index;
                }
                const double s = localDates ? c->localStart : c->gmtStart, e = localDates ? c->localEnd : c->gmtEnd;
                if (!haveHull || s < hullStart - kHalfSecond) hullStart = s;
                if (!haveHull || e > hullEnd + kHalfSecond) hullEnd = e;
                haveHull = true;
            }
        }
    }
    // A contributor only widens the second set's hull and gets no main slot of its own.
    bool mainRange = !contributor;
    if (contributor) {
        if (!haveHull || start < hullStart - kHalfSecond) hullStart = start;
        if (!haveHull || end > hullEnd + kHalfSecond) hullEnd = end;
        haveHull = true;
    }

    // A recorder that is not the occupant stops here without a slot in either set; tie_members
    // later gives its channels copies of the occupant's.
    if (entry.mode2 == 2 && !currentOccupant && socketLevel > 0) {
        rc.rangeStarts.insert(start);
        // A source without a result row of its own still needs its length,
        // or its rows never reach the sink.
        if (!length.null && length.value > 0) rc.intervalLengths.emplace(0.0, length.value);
        return;
    }
    // Copies the current row into a slot that AssignResultSlot has just made or moved. The channel
    // gets its own columns, the day gets those of the recorder and account, which all channels in
    // that row share.
    auto fillRow = [&](IntervalDaySet& set, int32_t row, int32_t chan, bool isMain) {
        ChannelEntry* c = set.get_channel(row, chan, true);
        fields.ReadChannel(*c);
        if (isMain) rc.hasMainRows = true;
        // A second-set slot needs the length too, or its rows are never placed.
        if (!c->intervallength.null) rc.intervalLengths.emplace(0.0, c->intervallength.value);
        if (!c->isVirtual.null && c->isVirtual.value) rc.isVirtual = true;
        DayEntry* day = set.get_day(row, true);
        if (key.recid.IsString()) day->texts[0] = key.recid.RawString();
        day->rid.Set(rid);
        // Assigned even when null, and normalize_row_dates then passes over the row. The ids and
        // texts below change only when the column holds a usable value.
        day->timeZone = zone;
        if (!zone.null) day->dstFlag.Set(context.zones && context.zones->DoesDST(zone.value) ? 1 : 0);
        int32_t v = 0;
        if (IntegerOf(key.aid, &v)) day->aid.Set(v);
        if (IntegerOf(key.cid, &v)) day->cid.Set(v);
        if (IntegerOf(key.pid, &v)) day->pid.Set(v);
        if (key.acctid.IsString()) day->texts[4] = key.acctid.RawString();
        if (key.name.IsString()) day->texts[7] = key.name.RawString();
        if (key.recdesc.IsString()) day->texts[1] = key.recdesc.RawString();
        if (key.erecid.IsString()) day->texts[11] = key.erecid.RawString();
        if (entry.kind == 5) day->cyccutid.Set(entry.id);
    };
    bool changedAny = false;
    if (main && mainRange) {
        // Starting from -1 makes every main registration ask for a new slot, so a recorder that
        // comes back for a second stay does not overwrite its first one. A range clipped down to
        // nothing gets none.
        int32_t row = -1, chan = -1;
        ResultChannel made;
        if (AssignResultSlot(*main, row, chan, start, end, localDates, channels, rc, false, false, 0, nullptr,
                             &made)) {
            changedAny = true;
            fillRow(*main, row, chan, true);
            // Hands the new slot back to the expansion as a sink. Without a main slot `assigned`
            // is not set here, and tie_members passes over the sink.
            if (member && entry.mode2 == 2 && currentOccupant) {
                member->rid = rid;
                member->logicalchan = logical;
                member->sink = made;
                member->assigned = true;
            }
        }
    }
    // For a main range the hull is the one already stored, so a single second-set entry does not
    // move. With several entries the first is widened over all of them.
    if (second && haveHull) {
        if (AssignResultSlot(*second, secondRow, secondChan, hullStart, hullEnd, localDates, channels, rc, true, false,
                             0)) {
            changedAny = true;
            fillRow(*second, secondRow, secondChan, false);
        }
    }
    // Has to follow both fills, because fillRow is what learns from the row that the channel is
    // virtual.
    if (rc.isVirtual && changedAny && calculated) calculated->insert({rid, logical});
}

// Finds who occupies a socket. True with -1 in `rid` means the query ran but found nobody, so
// callers test both.
bool FetchPlanner::socket_recorder(int32_t sid, int32_t* rid) {
    if (rid) *rid = -1;
    ado::Connection* connection = context.intervalConnection.Get();
    std::string database;
    com::Ptr<ado::Recordset> rs;
    try {
        connection->put_CommandTimeout(settings.commandTimeout);
        database = context.mainConnection->DefaultDatabase();
    } catch (const std::exception&) {
        report_ado_error(context.log(), connection, "fetching recordersocket");
        return false;
    }
    if (create_recordset(rs, settings.cursorType, ado::adLockReadOnly, settings.cursorLocation, settings.cacheSize) !=
        com::S_OK) {
        report_ado_error(context.log(), connection, "creating recordset");
        return false;
    }
    std::string sql;
    // An open stay (dateend null) is joined to each closed stay of the socket, and ISNULL then
    // prefers the open one's recorder. With closed stays only, rs1 is null and the latest dateend
    // comes first. SQL Server sorts nulls last in descending order, so the unpaired leftovers do
    // not win.
    StringAppendPrintf(sql,
                       "select top 1 ISNULL(rs1.rid, rs2.rid) rid  from %s.dbo.recordersocket rs1  full join "
                       "%s.dbo.recordersocket rs2  on rs1.sid = rs2.sid  and rs1.dateend IS NULL and rs2.dateend IS "
                       "NOT NULL  where rs1.sid = %d OR rs2.sid = %d  order by rs2.dateend desc",
                       database.c_str(), database.c_str(), sid, sid);
    try {
        rs->Open(sql, connection, -1, -1, settings.asyncFetch ? 0x21 : ado::adCmdText);
    } catch (const std::exception&) {
        report_ado_error(context.log(), connection, "fetching recordersocket");
        return false;
    }
    bool ok = true;
    if (!rs->IsEOF()) {
        if (rs->FieldIndex("rid") < 0) {
            report_ado_error(context.log(), connection, "getting recordersocket field");
            ok = false;
        } else {
            int32_t v = -1;
            if (IntegerOf(rs->Fields("rid").Value(), &v) && rid) *rid = v;
        }
    }
    rs->Close();
    return ok;
}

namespace {

// One expand_socket_channels: the recorder's socket found, the channel rows
// of the socket's recorders (or of the recorder alone) read and each
// registered over its window, and the members tied to the occupant's sinks.
class SocketExpansion {
public:
    // Holds references to the caller's sets and key, and the expansion in turn keeps a reference
    // to the request; all of them must outlive run().
    struct Request {
        int32_t rid, logicalChannel;
        double start, end;
        bool localDates, contributor;
        RequestedChannelSet& channels;
        IntervalDaySet* main;
        IntervalDaySet* second;
        CalculatedChannels* calculated;
        int32_t socketLevel;
        const ChannelRowKey& requested;
    };
    SocketExpansion(FetchPlanner& store, const RegistrationEntry& planEntry, const Request& request)
        : store_(store),
          log_(store.context.log()),
          connection_(store.context.intervalConnection.Get()),
          entry_(planEntry),
          q_(request) {}

    com::HRESULT run();

private:
    com::HRESULT open();
    // The socket the recorder is in now, else the one it left last.
    com::HRESULT find_socket();
    std::string channel_query();
    com::HRESULT check_fields();
    com::HRESULT register_rows();
    // False on a failure that ends the expansion (`hr` set).
    bool register_row(com::HRESULT& hr);
    void report_unit_mismatch(const ChannelRowKey& key, int32_t logical, const NullableLong& rowUnit,
                              const NullableLong& wantedUnit);
    NullableDateRange socket_window(int32_t rowRid, int32_t zone);
    // Socket dates are local times; without local dates the range is GMT.
    bool to_range_clock(double local, int32_t zone, bool isEnd, double* out) const;
    void tie_members();

    FetchPlanner& store_;
    EngineLog& log_;
    ado::Connection* connection_;
    RegistrationEntry entry_;  // without a socket, mode 2 counts as 0 for this expansion only
    const Request& q_;
    std::string database_;
    com::Ptr<ado::Recordset> sockets_, rows_;
    long options_ = 0;
    int32_t sid_ = -1, occupant_ = -1;
    // Set when both a socket and its occupant were found. Otherwise only the requested recorder is
    // read, and its rows register at socket level 0.
    bool socketMode_ = false;
    RecorderChanFields fields_;
    // Recorders seen in the socket with their windows, filled by socket_window as the rows are
    // read.
    SocketMemberMap members_;
    std::vector<SocketSink> sinks_;
};

// The order is fixed: the socket decides the query, the query's rows create the slots, and only
// complete slots can have their dates converted and be tied together.
com::HRESULT SocketExpansion::run() {
    com::HRESULT hr = open();
    if (hr == com::S_OK) hr = find_socket();
    if (hr != com::S_OK) return hr;
    // Finding no socket or no occupant is not an error here; the expansion goes on with the
    // recorder alone.
    socketMode_ = sid_ >= 0 && store_.socket_recorder(sid_, &occupant_) && occupant_ != -1;
    const std::string sql = channel_query();
    try {
        rows_->Open(sql, connection_, -1, -1, options_);
    } catch (const std::exception& e) {
        report_ado_error(log_, connection_, "fetching recorder channels");
        return ResultOf(e);
    }
    if ((hr = check_fields()) != com::S_OK) return hr;
    if ((hr = register_rows()) != com::S_OK) return hr;
    rows_->Close();
    // Waits for all rows, because a day's span is taken over every channel registered in it. A
    // null set counts as done.
    if (!store_.normalize_row_dates(q_.main) || !store_.normalize_row_dates(q_.second)) return com::E_FAIL;
    if (socketMode_ && entry_.mode2 == 2) tie_members();
    return com::S_OK;
}

com::HRESULT SocketExpansion::open() {
    try {
        connection_->put_CommandTimeout(store_.settings.commandTimeout);
        // The queries run on the interval connection but name the main connection's database for
        // the socket, recorder and account tables. Only recorderchan is left unqualified and
        // resolves on the interval connection itself.
        database_ = store_.context.mainConnection->DefaultDatabase();
    } catch (const std::exception& e) {
        report_ado_error(log_, connection_, "fetching recordersocket");
        return ResultOf(e);
    }
    com::HRESULT hr = create_recordset(sockets_, store_.settings.cursorType, ado::adLockReadOnly,
                                       store_.settings.cursorLocation, store_.settings.cacheSize);
    if (hr == com::S_OK)
        hr = create_recordset(rows_, store_.settings.cursorType, ado::adLockReadOnly, store_.settings.cursorLocation,
                              store_.settings.cacheSize);
    if (hr != com::S_OK) {
        report_ado_error(log_, connection_, "creating recordset");
        return hr;
    }
    options_ = store_.settings.asyncFetch ? 0x21 : ado::adCmdText;
    return com::S_OK;
}

com::HRESULT SocketExpansion::find_socket() {
    const char* db = database_.c_str();
    std::string sql;
    // Same join as in socket_recorder with the roles swapped: here the recorder is known and the
    // socket is wanted.
    StringAppendPrintf(sql,
                       " select top 1 ISNULL(rs1.sid, rs2.sid) sid  from %s.dbo.recordersocket rs1  full join "
                       "%s.dbo.recordersocket rs2  on rs1.rid = rs2.rid  and rs1.dateend IS NULL and rs2.dateend IS "
                       "NOT NULL  where rs1.rid = %d OR rs2.rid = %d  order by rs2.dateend desc",
                       db, db, q_.rid, q_.rid);
    try {
        sockets_->Open(sql, connection_, -1, -1, options_);
    } catch (const std::exception& e) {
        report_ado_error(log_, connection_, "fetching recordersocket");
        return ResultOf(e);
    }
    if (!sockets_->IsEOF()) {
        if (sockets_->FieldIndex("sid") < 0) {
            report_ado_error(log_, connection_, "getting recordersocket field");
            return ado::adErrItemNotFound;
        }
        // An empty result or a null sid leaves sid_ at -1, which run() takes as no socket.
        IntegerOf(sockets_->Fields("sid").Value(), &sid_);
    }
    sockets_->Close();
    return com::S_OK;
}

std::string SocketExpansion::channel_query() {
    const char* db = database_.c_str();
    std::string sql;
    const char* head =
        "select rc.*, rs.datestart as socketstart, rs.dateend as socketend,  a.cid, a.aid, a.acctid, a.name, a.pid, "
        "r.timeid, r.recid, r.description recdesc, r.erecid  from recorderchan rc  join %s.dbo.recorder r on rc.rid = "
        "r.rid  left join %s.dbo.account a on a.aid = r.aid  join %s.dbo.recordersocket rs on rs.rid = r.rid  where "
        "rs.sid = %ld and ";
    // The socket rows hold local dates: the bounds compared with them are local too.
    double localStart = q_.start, localEnd = q_.end;
    if (socketMode_ && !q_.localDates) {
        int32_t flag = -1;
        int32_t zone = -1;
        // The zone is the requested recorder's, as the rows' own zones are unknown until they are
        // read. This only selects rows; socket_window later converts each stay with its own row's
        // zone.
        IntegerOf(q_.requested.timeid, &zone);
        if (store_.context.zones) {
            store_.context.zones->GmtToLocal(q_.start, &localStart, &flag, zone);
            store_.context.zones->GmtToLocal(q_.end, &localEnd, &flag, zone, false, true);
        }
    }
    if (socketMode_) {
        StringAppendPrintf(sql, head, db, db, db, sid_);
        // Both forms keep stays that overlap the range, a null date being open. The comparisons
        // are strict: for a range from 100.0 to 101.0, a stay ending at 100.0 is left out. Mode2 2
        // also keeps the requested recorder's rows when its stay misses the range.
        if (entry_.mode2 == 2)
            StringAppendPrintf(sql,
                               "((rs.datestart IS NULL or rs.datestart < %_T_STS_ODT)  and (rs.dateend IS NULL or "
                               "rs.dateend > %_T_STS_ODT) OR (r.rid = %ld)) ",
                               localEnd, localStart, q_.rid);
        else
            StringAppendPrintf(sql,
                               "(rs.datestart IS NULL or rs.datestart < %_T_STS_ODT)  and (rs.dateend IS NULL or "
                               "rs.dateend > %_T_STS_ODT) ",
                               localEnd, localStart);
    } else {
        StringAppendPrintf(sql,
                           "select rc.*, a.cid, a.aid, a.acctid, a.name, a.pid,r.timeid, r.recid, r.description recdesc, "
                           "r.erecid from recorderchan rc join %s.dbo.recorder r on r.rid = rc.rid left join "
                           "%s.dbo.account a on a.aid = r.aid where rc.rid = %d",
                           db, db, q_.rid);
        if (entry_.mode2 == 2) entry_.mode2 = 0;
    }
    // Level 2 follows a single logical channel across the socket; other levels take all channels.
    if (q_.socketLevel == 2) StringAppendPrintf(sql, " AND rc.logicalchan = %ld", q_.logicalChannel);
    // A recorder with several stays yields one row per channel and stay, and the dates put those
    // rows in time order.
    sql += socketMode_ ? " ORDER BY rc.rid, rc.logicalchan, socketstart, socketend" : " ORDER BY rc.rid, rc.logicalchan";
    return sql;
}

com::HRESULT SocketExpansion::check_fields() {
    // An empty result passes: there is nothing to bind, and register_rows will not loop.
    if (rows_->IsEOF()) return com::S_OK;
    const com::HRESULT hr = fields_.Bind(*rows_.Get());
    if (hr != com::S_OK) {
        report_ado_error(log_, connection_, "getting channel field");
        return hr;
    }
    // ChannelRowKey::Read would quietly take a missing column as empty, so its absence is caught
    // here, before any slot is made.
    for (const char* name : {"recid", "timeid", "aid", "cid", "pid", "acctid", "name", "recdesc", "erecid"})
        if (rows_->FieldIndex(name) < 0) {
            report_ado_error(log_, connection_, "getting channel field");
            return ado::adErrItemNotFound;
        }
    if (socketMode_ && (rows_->FieldIndex("socketstart") < 0 || rows_->FieldIndex("socketend") < 0)) {
        report_ado_error(log_, connection_, "getting socket dates");
        return ado::adErrItemNotFound;
    }
    return com::S_OK;
}

// Stops at the first failing row or move. Slots made for earlier rows stay in the sets, so a
// caller that gets an error holds a partly filled result.
com::HRESULT SocketExpansion::register_rows() {
    while (!rows_->IsEOF()) {
        com::HRESULT hr = com::S_OK;
        if (!register_row(hr)) return hr;
        try {
            rows_->MoveNext();
        } catch (const std::exception& e) {
            report_ado_error(log_, connection_, "moving to next channel record");
            return ResultOf(e);
        }
    }
    return com::S_OK;
}

bool SocketExpansion::register_row(com::HRESULT& hr) {
    ChannelRowKey key;
    key.Read(*rows_.Get());
    int32_t rowRid = -1, logical = -1, zone = -1;
    // The channel number must fit 16 bits: 40000, or a value that is no integer, ends the whole
    // expansion.
    if (!IntegerOf(key.rid, &rowRid) || !IntegerOf(key.logicalchan, &logical) || logical < INT16_MIN ||
        logical > INT16_MAX) {
        hr = com::E_FAIL;
        return false;
    }
    // A row without a zone ends the expansion too, because neither its stay nor its range could be
    // converted between local time and GMT.
    if (!IntegerOf(key.timeid, &zone)) {
        log_.log_message(kLogData, "Unknown timezone", nullptr, -1, nullptr, 0, -1, -1, -1);
        hr = tessor::DBO_E_FAIL;
        return false;
    }
    const NullableLong rowUnit = NullableOf(key.uom), wantedUnit = NullableOf(q_.requested.uom);
    // At level 2 the rows are to continue one channel, so a different unit drops the row with a
    // message and the expansion goes on. Two missing units count as equal.
    if (q_.socketLevel == 2 && (rowUnit.null != wantedUnit.null || rowUnit.value != wantedUnit.value)) {
        report_unit_mismatch(key, logical, rowUnit, wantedUnit);
        return true;
    }
    NullableDateRange window;
    if (socketMode_) window = socket_window(rowRid, zone);
    const bool current = socketMode_ && rowRid == occupant_;
    SocketSink* sink = nullptr;
    // The pointer holds only until the next emplace_back may move the vector. It is used during
    // this one register_channel call and not kept.
    if (entry_.mode2 == 2 && current) sink = &sinks_.emplace_back();
    // Level 0 without a socket switches off the clipping and the early return that depend on a
    // stay.
    store_.register_channel(fields_, q_.channels, entry_, key, q_.main, q_.second, q_.localDates, q_.contributor,
                            q_.start, q_.end, q_.calculated, socketMode_ ? q_.socketLevel : 0, window, current, sink);
    return true;
}

void SocketExpansion::report_unit_mismatch(const ChannelRowKey& key, int32_t logical, const NullableLong& rowUnit,
                                           const NullableLong& wantedUnit) {
    auto unitName = [](const NullableLong& u) -> std::string {
        // A null unit and a number without a name both read "Unknown" in the message.
        const char* n = u.null ? nullptr : tk_unit_name(u.value);
        return n ? n : "Unknown";
    };
    const std::string wanted = q_.requested.recid.IsString() ? q_.requested.recid.RawString() : std::string();
    const std::string found = key.recid.IsString() ? key.recid.RawString() : std::string();
    std::string m;
    StringAppendPrintf(m,
                       "Meter change UOM mismatch on channel %d for recorder '%s' (%s) and recorder '%s' (%s).  "
                       "Cannot span meter change.",
                       logical, wanted.c_str(), unitName(wantedUnit).c_str(), found.c_str(), unitName(rowUnit).c_str());
    log_.log_message(kLogData, m, found.c_str(), logical, nullptr, 0, -1, -1, -1);
}

// Answers false without a zone cache or when the conversion fails; socket_window then leaves that
// bound of the range as it was.
bool SocketExpansion::to_range_clock(double local, int32_t zone, bool isEnd, double* out) const {
    if (q_.localDates) {
        *out = local;
        return true;
    }
    return store_.context.zones && store_.context.zones->LocalToGmt(local, out, -1, zone, isEnd);
}

// Cuts the requested range to the recorder's stay and records the result for its member. A null
// socket date leaves the range's bound: 100.0 to 110.0 with a stay from 103.0 on gives 103.0 to
// 110.0. Both bounds are therefore set in every window made here.
NullableDateRange SocketExpansion::socket_window(int32_t rowRid, int32_t zone) {
    NullableDateRange window;
    double ws = q_.start, we = q_.end;
    Variant s = rows_->Fields("socketstart").Value(), e = rows_->Fields("socketend").Value();
    double d = 0;
    if (DateOfValue(s, d) && to_range_clock(d, zone, false, &d) && d > ws) ws = d;
    if (DateOfValue(e, d) && to_range_clock(d, zone, true, &d) && d < we) we = d;
    std::optional<ado::Field> fl = fields_.Field(RecorderChanFields::kIntervallength);
    int32_t seconds = 0;
    if (fl && IntegerOf(fl->Value(), &seconds) && seconds != 0) {
        // Both ends move down, so a recorder leaving and its successor arriving at 103.51 meet at
        // 103.5 on an hourly grid and no interval belongs to both. A length of 0 would divide by
        // zero, hence the test above.
        ws = SnapDownToSeconds(ws, seconds);
        we = SnapDownToSeconds(we, seconds);
    }
    window.start.Set(ws);
    window.end.Set(we);
    SocketMember& m = members_[rowRid];
    m.rid = rowRid;
    m.AddWindow(window);
    return window;
}

// Every other member's channels take a copy of the occupant's result channel
// of the same logical channel; each copy in a sink row gets its member's
// windows.
void SocketExpansion::tie_members() {
    std::set<int32_t> sinkRows;
    // Only sinks that really received a main slot count.
    for (const SocketSink& s : sinks_)
        if (s.assigned) sinkRows.insert(s.sink.row);
    // Runs after all rows are registered because they come in recorder order: member 10 is read
    // before occupant 20, when no sink exists yet. Old copies are cleared first, so a channel
    // without a matching sink ends with none.
    for (auto& [k, rc] : q_.channels) {
        if (!members_.count(rc.rid) || rc.rid == occupant_) continue;
        rc.combinedResults.clear();
        for (const SocketSink& s : sinks_)
            if (s.assigned && s.logicalchan == rc.logicalchan) rc.combinedResults.push_back(s.sink);
    }
    for (auto& [k, rc] : q_.channels) {
        const auto m = members_.find(rc.rid);
        if (m == members_.end()) continue;
        // The windows are the member's, not the channel's: each copy gets all the stays collected
        // for that recorder, which say when its data may go into the occupant's slot.
        for (ResultChannel& r : rc.combinedResults)
            if (sinkRows.count(r.row)) r.dateRanges = m->second.windows;
    }
}

}  // namespace

com::HRESULT FetchPlanner::expand_socket_channels(int32_t rid, int32_t logicalChannel, double start, double end,
                                                       const RegistrationEntry& planEntry, bool localDates,
                                                       bool contributor, RequestedChannelSet& channels,
                                                       IntervalDaySet* main, IntervalDaySet* second,
                                                       CalculatedChannels* calculated, int32_t socketLevel,
                                                       const ChannelRowKey& requested) {
    // The values follow the member order of Request. The request lives on this stack frame until
    // run() returns, as the expansion refers to it.
    const SocketExpansion::Request request{rid,  logicalChannel, start,      end,         localDates, contributor,
                                           channels, main,       second,     calculated,  socketLevel, requested};
    return SocketExpansion(*this, planEntry, request).run();
}

// Tells whether a failed conversion comes from a start date earlier than the zone's first known
// offset, and logs it if so. False covers every other cause, including a zone without a table.
bool FetchPlanner::before_zone_table(const ChannelEntry& c, int32_t zone) {
    const tessor::TimeZoneOffsetTable* table = context.zones ? context.zones->Periods(zone) : nullptr;
    double first = 0, offset = 0;
    if (!table || !table->FirstPeriod(&first, &offset)) return false;
    // Compares in the clock the request was made in. Local is chosen when GMT is missing or the
    // local start lies before the GMT start moved by the offset. With a first period at 36000.0
    // and an offset of -0.25, local time begins at 35999.75.
    const bool local = c.localStart != 0 && (c.gmtStart == 0 || c.localStart < c.gmtStart + offset);
    const double asked = local ? c.localStart : c.gmtStart;
    const double begins = local ? first + offset : first;
    // A zero date was not set and cannot be early; within half a second of the beginning counts as
    // covered.
    if (asked == 0 || !(asked + kHalfSecond < begins)) return false;
    std::string name;
    context.zones->GetZoneName(zone, &name);
    std::string text;
    StringAppendPrintf(text, "Time zone %d (%s) has offsets from %s on, not for %s (%s time): nothing is fetched",
                       zone, name.c_str(), IsoDateText(begins).c_str(), IsoDateText(asked).c_str(),
                       local ? "local" : "GMT");
    context.log().log_message(kLogData, text, nullptr, -1, nullptr, 0, -1, -1, -1);
    return true;
}

// Completes both clocks of each participating channel and rebuilds each day's span from them. Rows
// that already have both can pass again, which happens because every expansion runs it over the
// whole set. False means a range lies before the zone's offsets, and the expansion then fails.
bool FetchPlanner::normalize_row_dates(IntervalDaySet* set) {
    if (!set) return true;
    for (int row = 0; row < set->get_day_count(); ++row) {
        DayEntry* day = set->get_day(row, false);
        if (!day || !TakesPart(day->state) || day->timeZone.null) continue;
        const int32_t zone = day->timeZone.value;
        day->gmtStart = day->gmtEnd = 0;
        bool first = true, failed = false;
        for (int chan = 0; chan < set->get_channel_count(row) && !failed; ++chan) {
            ChannelEntry* c = set->get_channel(row, chan, false);
            if (!c || !TakesPart(c->state)) continue;
            bool ok = context.zones != nullptr;
            if (ok && (c->gmtStart == 0 || c->gmtEnd == 0))
                ok = context.zones->LocalToGmt(c->localStart, &c->gmtStart, c->localStartDst, zone) &&
                     context.zones->LocalToGmt(c->localEnd, &c->gmtEnd, c->localEndDst, zone, true);
            // Local times are derived again even when they were given, so both clocks and the
            // flags agree with what the conversion accepted.
            ok = ok && context.zones->GmtToLocal(c->gmtStart, &c->localStart, &c->localStartDst, zone) &&
                 context.zones->GmtToLocal(c->gmtEnd, &c->localEnd, &c->localEndDst, zone, false, true);
            if (!ok) {
                c->state.Set(-1);
                day->state.Set(-1);
                failed = true;
                // Any other failure excludes only this row, and the loop goes on with the next
                // one.
                if (!before_zone_table(*c, zone)) break;
                return false;
            }
            // The span is chosen by GMT, since local times repeat when daylight saving ends, and
            // the local date and flag come along from the same channel. Channels from 10.0 to 12.0
            // and from 9.0 to 11.0 give a row from 9.0 to 12.0.
            if (first || c->gmtStart < day->gmtStart) {
                day->gmtStart = c->gmtStart;
                day->localStart = c->localStart;
                day->localStartDst = c->localStartDst;
            }
            if (first || c->gmtEnd > day->gmtEnd) {
                day->gmtEnd = c->gmtEnd;
                day->localEnd = c->localEnd;
                day->localEndDst = c->localEndDst;
            }
            first = false;
        }
    }
    return true;
}

}  // namespace intervals
