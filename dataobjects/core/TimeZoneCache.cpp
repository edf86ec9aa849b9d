#include "dataobjects/core/TimeZoneCache.h"

#include <cstdio>

#include "dataobjects/core/Log.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/CoreTables.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kHour = 1.0 / 24;
constexpr double kJanuary1970 = 25569.0;

std::string DateText(double date) {
    char text[32] = {};
    tk_format_date(text, sizeof text, date, 0x1 | 0x2, 0);
    return text;
}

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

void TimeZoneCache::LoadTimeZones(SL_CONNECT* connection, std::int32_t version) {
    version_ = version;
    timeZone_.reset();
    timeZoneOffset_.reset();
    daylightSavings_.reset();
    if (!connection) return;
    if (version < kZoneTablesVersion) {
        daylightSavings_ = OpenCoreTable(CoreTable::DaylightSavingsZone, connection);
    } else {
        timeZone_ = OpenCoreTable(CoreTable::TimeZone, connection);
        timeZoneOffset_ = OpenCoreTable(CoreTable::TimeZoneOffset, connection);
    }
}

void TimeZoneCache::Close() {
    timeZone_.reset();
    timeZoneOffset_.reset();
    daylightSavings_.reset();
    zones_.clear();
}

void TimeZoneCache::Message(int messageClass, const std::string& text) const {
    if (callback_) callback_(messageUser_, messageClass, text.c_str());
}

bool TimeZoneCache::ReadOldZone(std::int32_t id, Zone& z) {
    SL_TABLE* t = daylightSavings_.get();
    if (!t) return false;
    const unsigned short cId = t->get_colindex("timechgid"), cYear = t->get_colindex("year"),
                         cOffset = t->get_colindex("localoffset"), cDst = t->get_colindex("doesdst"),
                         cSpring = t->get_colindex("springdate"), cFall = t->get_colindex("falldate"),
                         cName = t->get_colindex("tzname");
    if (cId == SL_NOCOLUMN || cOffset == SL_NOCOLUMN || cDst == SL_NOCOLUMN || cSpring == SL_NOCOLUMN ||
        cFall == SL_NOCOLUMN)
        return false;
    if (cYear != SL_NOCOLUMN) t->vorder(1, &cYear);
    if (!TableFindByColumns(*t, {{cId, id}}) || !t->can_get()) return false;
    z.dst = ReadInt(t, cDst) != 0;
    z.name = cName == SL_NOCOLUMN ? std::string() : ReadText(t, cName);
    const double firstOffset = ReadInt(t, cOffset) / kSecondsPerDay;
    if (!z.dst) {
        z.periods.AddRange(kJanuary1970, firstOffset, 0);
        return true;
    }
    do {
        const double x = ReadInt(t, cOffset) / kSecondsPerDay;
        z.periods.AddRange(ReadDate(t, cSpring) + 2 * kHour - x, x + kHour, 1);
        z.periods.AddRange(ReadDate(t, cFall) + kHour - x, x, 0);
    } while (t->next());
    return true;
}

bool TimeZoneCache::ReadZone(std::int32_t id, Zone& z) {
    SL_TABLE* t = timeZone_.get();
    if (!t) return false;
    const unsigned short cDst = t->get_colindex("doesdst"), cName = t->get_colindex("tzname");
    if (cDst == SL_NOCOLUMN || !TableFindByKey(*t, {id}) || !t->can_get()) return false;
    z.dst = ReadInt(t, cDst) != 0;
    z.name = cName == SL_NOCOLUMN ? std::string() : ReadText(t, cName);
    SL_TABLE* o = timeZoneOffset_.get();
    if (!o) return true;
    const unsigned short cId = o->get_colindex("timeid"), cStart = o->get_colindex("startgmt"),
                         cOffset = o->get_colindex("localoffset"), cFlag = o->get_colindex("isdst");
    if (cId == SL_NOCOLUMN || cStart == SL_NOCOLUMN || cOffset == SL_NOCOLUMN || cFlag == SL_NOCOLUMN) return true;
    o->vorder(1, &cStart);
    if (!TableFindByColumns(*o, {{cId, id}}) || !o->can_get()) return true;
    do {
        z.periods.AddRange(ReadDate(o, cStart), ReadInt(o, cOffset) / kSecondsPerDay, ReadInt(o, cFlag));
    } while (o->next());
    return true;
}

TimeZoneCache::Zone* TimeZoneCache::Lookup(std::int32_t zone) {
    if (zone < 0) zone = defaultZone_;
    auto it = zones_.find(zone);
    if (it != zones_.end()) return &it->second;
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

bool TimeZoneCache::GetZoneName(std::int32_t zone, std::string* name) {
    const Zone* z = Lookup(zone);
    if (!z) {
        if (name) *name = Format("Unknown timezone %d", zone);
        return false;
    }
    if (name) *name = z->name;
    return true;
}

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

std::int32_t TimeZoneCache::GetDayTransition(double localDay, std::int32_t zone, double* transition, double* change,
                                             double* offset) {
    const Zone* z = Lookup(zone);
    return z ? z->periods.GetDayTransition(localDay, transition, change, offset) : -1;
}

bool TimeZoneCache::GetOffsetPeriod(double gmt, bool forward, double* offsetA, std::int32_t* flagA,
                                    double* boundary, double* offsetB, std::int32_t* flagB, std::int32_t zone) {
    const Zone* z = Lookup(zone);
    return z && z->periods.GetOffsetPeriod(gmt, offsetA, flagA, boundary, offsetB, flagB, forward);
}

}  // namespace tessor
