/*
 * Converts between local time and GMT by zone, from offset periods read out of the database once
 * per zone and then kept in memory. LoadTimeZones opens the tables of the old or the new schema by
 * version, and must come before zones can be read. Queries go through Lookup, which tries the kept
 * zones, then zones taken from a caller's batched select, then the tables. For such a batch,
 * ZoneSelects writes the text and TakeZoneRows reads its results in the same order. Dates are day
 * numbers, and offsets are fractions of a day to add to GMT.
 */
#include "dataobjects/core/TimeZoneCache.h"

#include <cstdio>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/CoreTables.h"
#include "storage/slresults.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kHour = 1.0 / 24;
// The day number of 1 January 1970, counted from 30 December 1899.
constexpr double kJanuary1970 = 25569.0;
constexpr const char* kDaylightSavingsTable = "DaylightSavings";
constexpr const char* kTimeZoneTable = "TimeZone";
constexpr const char* kTimeZoneOffsetTable = "TimeZoneOffset";

std::string DateText(double date) {
    char text[32] = {};
    tk_format_date(text, sizeof text, date, 0x1 | 0x2, 0);
    return text;
}

// Marks which reading of a local time the caller asked for; any hint other than 1 or 0 adds
// nothing to the message.
const char* HintSuffix(std::int32_t hint) { return hint == 1 ? " DST" : hint == 0 ? " STD" : ""; }

template <typename... A>
std::string Format(const char* format, A... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

}  // namespace

TimeZoneCache::TimeZoneCache() = default;
TimeZoneCache::~TimeZoneCache() { Close(); }

// Opens only the tables of the schema the version calls for, so the others stay null and the
// readers must branch on the same version test. Zones already in zones_ are kept; only the taken
// ones are dropped.
void TimeZoneCache::LoadTimeZones(SL_CONNECT* connection, std::int32_t version) {
    version_ = version;
    timeZone_.reset();
    timeZoneOffset_.reset();
    daylightSavings_.reset();
    taken_.clear();
    if (!connection) return;
    if (version < kZoneTablesVersion) {
        daylightSavings_ = OpenCoreTable(CoreTable::DaylightSavingsZone, connection);
    } else {
        timeZone_ = OpenCoreTable(CoreTable::TimeZone, connection);
        timeZoneOffset_ = OpenCoreTable(CoreTable::TimeZoneOffset, connection);
    }
}

// Pointers handed out by Periods point into zones_ and end here. Lookups afterwards find nothing
// until LoadTimeZones runs again.
void TimeZoneCache::Close() {
    timeZone_.reset();
    timeZoneOffset_.reset();
    daylightSavings_.reset();
    zones_.clear();
    taken_.clear();
}

void TimeZoneCache::Message(int messageClass, const std::string& text) const {
    if (callback_) callback_(messageUser_, messageClass, text.c_str());
}

// Needs a row that can be read and a table that passed OldColumns; only the name column may be
// absent, which leaves the name empty.
TimeZoneCache::OldRow TimeZoneCache::ReadOldRow(SL_TABLE* t) {
    const unsigned short cName = t->get_colindex("tzname");
    OldRow r;
    r.offset = ReadInt(t, t->get_colindex("localoffset"));
    r.dst = ReadInt(t, t->get_colindex("doesdst"));
    r.spring = ReadDate(t, t->get_colindex("springdate"));
    r.fall = ReadDate(t, t->get_colindex("falldate"));
    if (cName != SL_NOCOLUMN) r.name = ReadText(t, cName);
    return r;
}

void TimeZoneCache::ReadZoneRow(SL_TABLE* t, Zone& z) {
    const unsigned short cName = t->get_colindex("tzname");
    z.dst = ReadInt(t, t->get_colindex("doesdst")) != 0;
    z.name = cName == SL_NOCOLUMN ? std::string() : ReadText(t, cName);
}

// The column holds seconds, the periods hold days: -18000 becomes -18000 / 86400, about -0.2083,
// or five hours behind GMT.
void TimeZoneCache::AddOffsetRow(SL_TABLE* o, Zone& z) {
    z.periods.AddRange(ReadDate(o, o->get_colindex("startgmt")),
                       ReadInt(o, o->get_colindex("localoffset")) / kSecondsPerDay,
                       ReadInt(o, o->get_colindex("isdst")));
}

// A zone of the old schema: one row a year, the first saying whether it keeps
// daylight time at all.
void TimeZoneCache::OldZoneFrom(const std::vector<OldRow>& rows, Zone& z) {
    // The rows must not be empty; both callers make sure of that before calling.
    z.dst = rows.front().dst != 0;
    z.name = rows.front().name;
    if (!z.dst) {
        // One standard period starting in 1970 serves a zone without daylight time, and its spring
        // and fall dates are not used.
        z.periods.AddRange(kJanuary1970, rows.front().offset / kSecondsPerDay, 0);
        return;
    }
    for (const OldRow& r : rows) {
        const double x = r.offset / kSecondsPerDay;
        // Both changes fall at 2:00 on the local clock, and subtracting the standard offset gives
        // GMT. With x at -5 hours, spring starts at 2 + 5 = 7:00 GMT with offset -4 hours. The
        // fall change at 2:00 daylight time is 1:00 standard time, hence one hour here: 1 + 5 =
        // 6:00 GMT, back to -5 hours.
        z.periods.AddRange(r.spring + 2 * kHour - x, x + kHour, 1);
        z.periods.AddRange(r.fall + kHour - x, x, 0);
    }
}

namespace {

bool HasColumns(SL_TABLE* t, std::initializer_list<const char*> names) {
    if (!t) return false;
    for (const char* name : names)
        if (t->get_colindex(name) == SL_NOCOLUMN) return false;
    return true;
}

bool OldColumns(SL_TABLE* t) { return HasColumns(t, {"timechgid", "localoffset", "doesdst", "springdate", "falldate"}); }

}  // namespace

// False when the table lacks a needed column or has no row for the zone; z is filled only on
// success.
bool TimeZoneCache::ReadOldZone(std::int32_t id, Zone& z) {
    SL_TABLE* t = daylightSavings_.get();
    if (!OldColumns(t)) return false;
    const unsigned short cYear = t->get_colindex("year");
    // The order is set before the search so that the rows are walked year by year.
    if (cYear != SL_NOCOLUMN) t->vorder(1, &cYear);
    if (!TableFindByColumns(*t, {{t->get_colindex("timechgid"), id}}) || !t->can_get()) return false;
    std::vector<OldRow> rows;
    do {
        rows.push_back(ReadOldRow(t));
    } while (rows.front().dst != 0 && t->next());
    OldZoneFrom(rows, z);
    return true;
}

// The zone row alone decides the result. Without usable offset rows the zone still exists, with no
// periods, which is why HasPeriods is asked separately from HasZone.
bool TimeZoneCache::ReadZone(std::int32_t id, Zone& z) {
    SL_TABLE* t = timeZone_.get();
    if (!t) return false;
    if (t->get_colindex("doesdst") == SL_NOCOLUMN || !TableFindByKey(*t, {id}) || !t->can_get()) return false;
    ReadZoneRow(t, z);
    SL_TABLE* o = timeZoneOffset_.get();
    if (!HasColumns(o, {"timeid", "startgmt", "localoffset", "isdst"})) return true;
    const unsigned short cStart = o->get_colindex("startgmt");
    // Set before the search, so that the periods are added in order of their start.
    o->vorder(1, &cStart);
    if (!TableFindByColumns(*o, {{o->get_colindex("timeid"), id}}) || !o->can_get()) return true;
    do {
        AddOffsetRow(o, z);
    } while (o->next());
    return true;
}

// Keeps a batch from reading zones already in memory. With zones 3 and 7 kept and the column
// timeid, the text is " and timeid not in (3, 7)"; with none kept it is empty, as an empty list
// would not be valid SQL.
std::string TimeZoneCache::KeptIdsExcluded(const char* column) const {
    std::string ids;
    for (const auto& [id, zone] : zones_) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return ids.empty() ? std::string() : std::string(" and ") + column + " not in (" + ids + ")";
}

// The id goes into the text as it stands, so it must be something SQL accepts after the equals
// sign. An empty result means the zone cannot be batched: the tables are not open, lack a column,
// or belong to another connection.
std::string TimeZoneCache::ZoneSelects(SL_CONNECT* connection, const std::string& id) const {
    if (!connection || id.empty()) return {};
    if (version_ < kZoneTablesVersion) {
        SL_TABLE* t = daylightSavings_.get();
        if (!OldColumns(t) || t->get_connect() != connection) return {};
        std::string sql = std::string("select * from ") + kDaylightSavingsTable + " where timechgid = " + id +
                          KeptIdsExcluded("timechgid");
        return t->get_colindex("year") == SL_NOCOLUMN ? sql : sql + " order by year";
    }
    SL_TABLE* t = timeZone_.get();
    SL_TABLE* o = timeZoneOffset_.get();
    if (!HasColumns(t, {"timeid", "doesdst"}) || !HasColumns(o, {"timeid", "startgmt", "localoffset", "isdst"}) ||
        t->get_connect() != connection || o->get_connect() != connection)
        return {};
    const std::string excluded = KeptIdsExcluded("timeid");
    // Two statements in one text: TakeZoneRows expects the zone's row first and its offsets as the
    // next result.
    return std::string("select * from ") + kTimeZoneTable + " where timeid = " + id + excluded +
           "; select * from " + kTimeZoneOffsetTable + " where timeid = " + id + excluded + " order by startgmt";
}

// Must be given the results of a ZoneSelects text, at the point where that text's results come up.
// The write count passed in is stored with the zone, and Lookup compares it later. Failed or empty
// reads store nothing, so Lookup falls back to the tables.
void TimeZoneCache::TakeZoneRows(SL_RESULTS& results, unsigned long writes) {
    Zone z;
    if (version_ < kZoneTablesVersion) {
        SL_TABLE* t = daylightSavings_.get();
        if (!OldColumns(t)) return;
        std::vector<OldRow> rows;
        int read = 0;
        while ((read = results.fetch_into(*t)) == 1) {
            // The id is taken from the row because the select may have found it by an expression.
            if (rows.empty()) z.id = ReadInt(t, t->get_colindex("timechgid"));
            rows.push_back(ReadOldRow(t));
        }
        if (read < 0 || rows.empty() || zones_.count(z.id)) return;
        OldZoneFrom(rows, z);
    } else {
        SL_TABLE* t = timeZone_.get();
        SL_TABLE* o = timeZoneOffset_.get();
        if (!t || !o) return;
        // The key is the zone's: one row or none.
        if (results.fetch_into(*t) != 1) return;
        z.id = ReadInt(t, t->get_colindex("timeid"));
        ReadZoneRow(t, z);
        // The zone's result must be read to its end before moving on to the offsets. A zone
        // already kept is left alone.
        if (results.fetch_into(*t) != 0 || !results.next_result() || zones_.count(z.id)) return;
        int read = 0;
        while ((read = results.fetch_into(*o)) == 1) AddOffsetRow(o, z);
        if (read < 0) return;
    }
    // Copied out first, so that the key does not refer into the zone being moved.
    const std::int32_t id = z.id;
    taken_.insert_or_assign(id, std::make_pair(std::move(z), writes));
}

// A negative zone stands for the default zone. The pointer refers into zones_, and is null when
// the zone cannot be read; that failure is not remembered, so the next call reads again.
TimeZoneCache::Zone* TimeZoneCache::Lookup(std::int32_t zone) {
    if (zone < 0) zone = defaultZone_;
    auto it = zones_.find(zone);
    if (it != zones_.end()) return &it->second;
    // Taken from a text of this call: good while nothing was written since.
    if (auto t = taken_.find(zone); t != taken_.end()) {
        std::pair<Zone, unsigned long> taken = std::move(t->second);
        // Removed whether or not it is still good, so a taken zone is tried once. If it was stored
        // at write count 12 and the count is now 13, it is discarded and the tables are read
        // instead.
        taken_.erase(t);
        if (taken.second == CallRows::Writes()) return &zones_.emplace(zone, std::move(taken.first)).first->second;
    }
    Zone z;
    z.id = zone;
    const bool found = version_ < kZoneTablesVersion ? ReadOldZone(zone, z) : ReadZone(zone, z);
    if (!found) return nullptr;
    return &zones_.emplace(zone, std::move(z)).first->second;
}

bool TimeZoneCache::HasZone(std::int32_t zone) { return Lookup(zone) != nullptr; }

bool TimeZoneCache::DoesDST(std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z && z->dst;
}

// For an unknown zone the name is still filled, with a text fit for display, so the return value
// must be tested to tell it from a real name.
bool TimeZoneCache::GetZoneName(std::int32_t zone, std::string* name) {
    const Zone* z = Lookup(zone);
    if (!z) {
        if (name) *name = Format("Unknown timezone %d", zone);
        return false;
    }
    if (name) *name = z->name;
    return true;
}

// Null for an unknown zone, but a table without periods for a zone that has no offset rows.
const TimeZoneOffsetTable* TimeZoneCache::Periods(std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z ? &z->periods : nullptr;
}

bool TimeZoneCache::HasPeriods(std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z && !z->periods.Empty();
}

bool TimeZoneCache::FindOffset(double gmt, double* offset, std::int32_t* flag, std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z && z->periods.FindOffset(gmt, offset, flag, false);
}

bool TimeZoneCache::FindStandardOffset(double gmt, double* offset, std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z && z->periods.FindStandardGmt(gmt, offset);
}

// An unknown zone leaves gmt untouched, while a failed conversion still stores the value the
// period table left, or 0. A local time that occurs twice, as in the hour repeated in fall, is
// reported but counts as success.
bool TimeZoneCache::LocalToGmt(double local, double* gmt, std::int32_t hint, std::int32_t zone, bool end) {
    const Zone* z = Lookup(zone);
    if (!z) {
        Message(kLogTimeZone,
                Format("Cannot convert from local time to GMT because time zone '%d' does not exist", zone));
        return false;
    }
    double out = 0;
    std::int32_t ambiguous = 0;
    if (!z->periods.ToGmt(local, &out, &ambiguous, hint, end)) {
        if (gmt) *gmt = out;
        // Tested here as well as in Message, so that the dates are not formatted when nobody
        // listens.
        if (callback_)
            Message(kLogTimeZone, Format("Failed to convert time '%s%s' from local to GMT for time zone '%s'",
                                     DateText(local).c_str(), HintSuffix(hint), z->name.c_str()));
        return false;
    }
    if (gmt) *gmt = out;
    if (ambiguous && callback_)
        Message(kLogAmbiguous,
                Format("Ambiguous time conversion for '%s%s' from local to GMT in time zone '%s'.  Assuming GMT is "
                       "'%s'.",
                       DateText(local).c_str(), HintSuffix(hint), z->name.c_str(), DateText(out).c_str()));
    return true;
}

// The period table writes straight to local and flag, so they hold a result to use only when this
// returns true.
bool TimeZoneCache::GmtToLocal(double gmt, double* local, std::int32_t* flag, std::int32_t zone, bool standardOnly,
                               bool end) {
    const Zone* z = Lookup(zone);
    if (!z) {
        Message(kLogTimeZone,
                Format("Cannot convert from GMT to local time because time zone '%d' does not exist", zone));
        return false;
    }
    if (!z->periods.ToLocal(gmt, local, flag, standardOnly, end)) {
        if (callback_)
            Message(kLogTimeZone, Format("Failed to convert time '%s' from GMT to local for time zone '%s'",
                                     DateText(gmt).c_str(), z->name.c_str()));
        return false;
    }
    return true;
}

// Gives -1 for an unknown zone, otherwise the period table's own result.
std::int32_t TimeZoneCache::GetDayTransition(double localDay, std::int32_t zone, double* transition, double* change,
                                             double* offset) {
    const Zone* z = Lookup(zone);
    return z ? z->periods.GetDayTransition(localDay, transition, change, offset) : -1;
}

bool TimeZoneCache::GetOffsetPeriod(double gmt, bool forward, double* offsetA, std::int32_t* flagA,
                                    double* boundary, double* offsetB, std::int32_t* flagB, std::int32_t zone) {
    const Zone* z = Lookup(zone);
    // The direction is passed last here, unlike in this method's own parameters.
    return z && z->periods.GetOffsetPeriod(gmt, offsetA, flagA, boundary, offsetB, flagB, forward);
}

}  // namespace tessor
