/*
 * Converts single times between GMT and a recorder's local time by the rows of the DaylightSavings
 * table, and adds missing years to that table. A conversion looks up the recorder's zone id, loads
 * the whole table into a list, finds the row for the year and applies its offset and daylight
 * hour. The list is local to each call, so nothing is kept between conversions. Generation works
 * on the table itself: it groups the rows by zone, then inserts the absent years.
 */
#include "dataobjects/core/DaylightSavings.h"

#include <strings.h>

#include <map>
#include <set>

#include "dataobjects/core/Log.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/CoreTables.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr double kDstSecondsPerDay = 86400.0;
// One hour as a fraction of a day, the unit of OLE dates.
constexpr double kDstHour = 1.0 / 24;

struct DstColumns {
    unsigned short id, year, offset, dst, spring, fall;
    explicit DstColumns(SL_TABLE* t)
        : id(t->get_colindex("timechgid")), year(t->get_colindex("year")), offset(t->get_colindex("localoffset")),
          dst(t->get_colindex("doesdst")), spring(t->get_colindex("springdate")), fall(t->get_colindex("falldate")) {}
    bool Complete() const {
        for (unsigned short c : {id, year, offset, dst, spring, fall})
            if (c == SL_NOCOLUMN) return false;
        return true;
    }
};

// A date that does not convert gives 0, not -1, because Find takes -1 as any year.
int YearOf(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    return tk_date_to_timestamp(date, &ts) ? ts.year : 0;
}

}  // namespace

bool DaylightSavingsList::Load(SL_CONNECT* connection) {
    // Cleared first, so a failed load leaves an empty list and not the rows of an earlier one.
    entries_.clear();
    std::unique_ptr<TableRecord> t = OpenCoreTable(CoreTable::DaylightSavings, connection);
    if (!t) return false;
    const DstColumns c(t.get());
    if (!c.Complete() || !t->all()) return false;
    entries_.reserve(10);
    for (bool more = t->can_get(); more; more = t->next()) {
        DaylightSavingsEntry e;
        e.timechgid = ReadInt(t.get(), c.id);
        e.year = ReadInt(t.get(), c.year);
        e.localoffset = ReadInt(t.get(), c.offset);
        e.doesdst = ReadInt(t.get(), c.dst);
        e.spring = ReadDate(t.get(), c.spring);
        e.fall = ReadDate(t.get(), c.fall);
        entries_.push_back(e);
    }
    return !entries_.empty();
}

int DaylightSavingsList::Find(std::int32_t timechgid, std::int32_t year) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].timechgid == timechgid && (year == -1 || entries_[i].year == year)) return static_cast<int>(i);
    return -1;
}

std::int32_t DaylightSavingsList::DoesDst(int entry) const { return Has(entry) ? entries_[entry].doesdst : 0; }
// Seconds to days: -18000 gives -5/24, five hours behind GMT.
double DaylightSavingsList::OffsetDays(int entry) const {
    return Has(entry) ? entries_[entry].localoffset / kDstSecondsPerDay : -1.0;
}
double DaylightSavingsList::SpringGmt(int entry) const {
    // The change comes at 02:00 standard time on the spring date; with an offset of -5 hours that
    // is 07:00 GMT.
    return Has(entry) ? entries_[entry].spring + 2 * kDstHour - OffsetDays(entry) : -1.0;
}
double DaylightSavingsList::FallGmt(int entry) const {
    // The clocks go back at 02:00 daylight time, which is 01:00 standard time, hence one hour here
    // and two in spring; at -5 hours this is 06:00 GMT.
    return Has(entry) ? entries_[entry].fall + kDstHour - OffsetDays(entry) : -1.0;
}

std::int32_t RecorderTimeChangeId(SL_CONNECT* connection, std::int32_t rid) {
    std::unique_ptr<TableRecord> t = OpenCoreTable(CoreTable::Recorder, connection);
    if (!t) return -1;
    const unsigned short cTime = t->get_colindex("timeid");
    // A null timeid counts as no zone, the same as a missing recorder.
    if (cTime == SL_NOCOLUMN || !TableFindByKey(*t, {rid}) || !t->can_get() || t->is_null(cTime)) return -1;
    return ReadInt(t.get(), cTime);
}

namespace {

// The list entry of the recorder's zone for the year of `date`; -1 when none.
int EntryFor(SL_CONNECT* connection, std::int32_t rid, double date, DaylightSavingsList& list) {
    // The index returned is valid only for the list filled here, so the caller passes in its own
    // and keeps both.
    const std::int32_t id = RecorderTimeChangeId(connection, rid);
    if (id == -1 || !list.Load(connection)) return -1;
    return list.Find(id, YearOf(date));
}

}  // namespace

double DaylightSavingsGmtToLocal(SL_CONNECT* connection, std::int32_t rid, double gmt) {
    DaylightSavingsList list;
    const int e = EntryFor(connection, rid, gmt, list);
    if (e < 0) return -1.0;
    const double offset = list.OffsetDays(e);
    double result = gmt + offset;
    // The bounds and the result are all in standard time here, before the hour is added. At -5
    // hours, 12:00 GMT in July becomes 07:00, then 08:00.
    if (list.DoesDst(e) && list.SpringGmt(e) + offset < result && result < list.FallGmt(e) + offset) result += kDstHour;
    return result;
}

double DaylightSavingsLocalToGmt(SL_CONNECT* connection, std::int32_t rid, double local) {
    DaylightSavingsList list;
    const int e = EntryFor(connection, rid, local, list);
    if (e < 0) return -1.0;
    const double offset = list.OffsetDays(e);
    double result = local - offset;
    // Here the bounds are compared with wall-clock time. The hour that repeats in autumn, 01:00 to
    // 02:00, lies past the fall bound and reads as standard time: 01:30 at -5 hours gives 06:30
    // GMT.
    if (list.DoesDst(e) && list.SpringGmt(e) + offset < local && local < list.FallGmt(e) + offset) result -= kDstHour;
    return result;
}

std::int32_t DaylightSavingsDoesDst(SL_CONNECT* connection, std::int32_t timechgid) {
    DaylightSavingsList list;
    if (!list.Load(connection)) return 0;
    // An unknown id makes Find return -1, for which DoesDst answers 0.
    return list.DoesDst(list.Find(timechgid, -1));
}

void GenerateDaylightSavings(SL_CONNECT* connection, const LogLine& log,
                             const std::function<bool(std::string*)>& readDstSetting,
                             const std::function<bool(const std::string&)>& writeDstSetting) {
    std::string setting;
    // A missing reader or a failed read does not count as "No", and the run goes on.
    if (readDstSetting && readDstSetting(&setting) && strcasecmp(setting.c_str(), "No") == 0) return;
    auto error = [&](const char* text) {
        if (log) log(kLogError, text);
    };
    std::unique_ptr<TableRecord> t = OpenCoreTable(CoreTable::DaylightSavings, connection, 3);
    if (!t) {
        error("Cannot open DaylightSavings table to generate new entries");
        return;
    }
    const DstColumns c(t.get());
    const unsigned short cName = t->get_colindex("tzname");
    if (!c.Complete() || cName == SL_NOCOLUMN) {
        error("Cannot open DaylightSavings table to generate new entries");
        return;
    }
    struct Zone {
        std::int32_t offset = 0, dst = 0;
        std::string name;
        std::set<std::int32_t> years;
        bool inconsistent = false;
    };
    std::map<std::int32_t, Zone> zones;
    if (t->all()) {
        for (bool more = t->can_get(); more; more = t->next()) {
            const std::int32_t id = ReadInt(t.get(), c.id), offset = ReadInt(t.get(), c.offset),
                               dst = ReadInt(t.get(), c.dst);
            const std::string name = ReadText(t.get(), cName);
            auto [it, fresh] = zones.try_emplace(id);
            Zone& z = it->second;
            // The first row of a zone sets the values its other rows must match; a single mismatch
            // excludes the whole zone from generation.
            if (fresh) {
                z.offset = offset;
                z.dst = dst;
                z.name = name;
            }
            if (z.offset != offset || z.dst != dst || z.name != name) z.inconsistent = true;
            else z.years.insert(ReadInt(t.get(), c.year));
        }
    }
    const unsigned short nameSize = t->get_size(cName);
    bool failed = false;
    for (auto& [id, z] : zones) {
        if (z.inconsistent) continue;
        for (std::int32_t year = kFirstGeneratedYear; year <= kLastGeneratedYear && !failed; ++year) {
            TK_DATE_STRUCT spring{}, fall{};
            // A year already present, or one without both change dates, is passed over and is no
            // failure. Zones without daylight time get the dates too; the conversions test doesdst
            // before using them.
            if (z.years.count(year) || !tk_dst_change_date(static_cast<uint32_t>(year), 2, &spring, 0) ||
                !tk_dst_change_date(static_cast<uint32_t>(year), 3, &fall, 0))
                continue;
            std::string name = z.name;
            // Leaves room for the terminating null: a column size of 31 keeps 30 characters.
            if (nameSize > 0 && name.size() >= nameSize) name.resize(nameSize - 1u);
            const std::int32_t idValue = id;
            if (!t->insert(4) || !t->set(c.id, SL_C_SLONG, &idValue) || !t->set(c.dst, SL_C_SLONG, &z.dst) ||
                !t->set(c.offset, SL_C_SLONG, &z.offset) || !t->set(c.year, SL_C_SLONG, &year) ||
                !t->set(c.spring, SL_C_TYPE_DATE, &spring) || !t->set(c.fall, SL_C_TYPE_DATE, &fall) ||
                !t->set(cName, SL_C_CHAR, name.c_str())) {
                error("Cannot insert DaylightSavings record");
                failed = true;
            } else if (!t->update()) {
                error("Cannot update DaylightSavings record");
                failed = true;
            }
        }
        // The first failure ends the run for all zones and leaves the setting unwritten, so a
        // later call tries again.
        if (failed) break;
    }
    if (!failed && writeDstSetting) writeDstSetting("No");
}

}  // namespace tessor
