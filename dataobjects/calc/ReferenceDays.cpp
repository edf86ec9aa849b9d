/*
 * Works out which span of input days a result day may draw its reference days from. A
 * ProfileCalcDay first gets its window, instructions and overrides; ComputeOuterRange then turns
 * the selection type into a half-open range of dates, with DailyRange counting day by day for the
 * daily types. ProfileOuterRange joins the ranges of several result days into the one span to
 * load. The range is cached behind range_dirty, so a change to the settings it rests on must set
 * that flag again.
 */
#include "dataobjects/calc/ReferenceDays.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/ProfileDates.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

namespace {

// Past this many steps without a counting day the walk gives up.
constexpr int kMaxStepsPerCountedDay = 500;

// The half second goes on before the floor so that a date a rounding error below midnight, such as
// 44999.999999, still becomes day 45000.
double DayKey(double date) { return std::floor(date + HALF_SECOND); }

bool IsNull(double date) { return date == 0; }

double Clamp01(double v) { return v > 1 ? 1.0 : (v <= 0 ? 0.0 : v); }

}  // namespace

// tm_wday counts from Sunday as 0, so a Sunday gives 0x10000 and a Wednesday 0x80000. The sets are
// searched for the exact value, so callers must pass whole dates as stored there.
std::int32_t ProfileDayTypeOf(double date, const ProfileDateSet* holidays, const ProfileDateSet* curtailDays) {
    struct tm parts{};
    if (!tk_date_to_tm(date, &parts)) return 0;
    std::int32_t type = 0x10000 << parts.tm_wday;
    if (holidays && holidays->count(date)) type |= PC_DT_HOLIDAY;
    if (curtailDays && curtailDays->count(date)) type |= PC_DT_CURTAIL;
    return type;
}

void ProfileCalcDay::set_tou(const NullableDouble& paramStart, const NullableDouble& paramEnd,
                             const NullableDouble& fixedStart, const NullableDouble& fixedEnd, int touMode) {
    // The calculation's window, else the whole day.
    const double ownStart = !paramStart.null ? paramStart.value : 0.0;
    const double ownEnd = !paramEnd.null ? paramEnd.value : 1.0;
    // With a calculation window of 0.25 to 0.75 and a fixed start of 0.5 without an end, this mode
    // gives 0.5 to 0.75, while the other branch gives 0.25 to 0.75.
    if (touMode == PC_TM_FIXED) {
        // A fixed time left NULL is no empty window: the calculation's setting fills it.
        tou_start = !fixedStart.null ? fixedStart.value : ownStart;
        tou_end = !fixedEnd.null ? fixedEnd.value : ownEnd;
    } else {
        tou_start = !paramStart.null ? paramStart.value : (!fixedStart.null ? fixedStart.value : 0.0);
        tou_end = !paramEnd.null ? paramEnd.value : (!fixedEnd.null ? fixedEnd.value : 1.0);
    }
    tou_start = Clamp01(tou_start);
    tou_end = Clamp01(tou_end);
    // Adding 0.5 before the cast rounds to the nearest second: 0.75 becomes 64800.
    tou_start_sec = static_cast<int>(tou_start * 86400 + 0.5);
    tou_end_sec = static_cast<int>(tou_end * 86400 + 0.5);
}

void ProfileCalcDay::set_instructions(const std::vector<DayInstruction>& rows) {
    instructions_.clear();
    instruction_by_day_.clear();
    for (const DayInstruction& row : rows) {
        // The map entry is made first because the vector's size is then the position the row will
        // take. A repeated date fails the emplace and is not stored, which keeps both containers
        // in step.
        if (instruction_by_day_.emplace(DayKey(row.date), static_cast<int>(instructions_.size())).second)
            instructions_.push_back(row);
    }
}

int ProfileCalcDay::instruction_index(double date) const {
    auto it = instruction_by_day_.find(DayKey(date));
    return it == instruction_by_day_.end() ? -1 : it->second;
}

bool ApplyProfileOverride(const ProfileOverrideRow& row, ProfileCalcDay& day) {
    // The type comes from the origin date and the holiday and curtailment sets, so these must be
    // in place before overrides are applied.
    std::int32_t type = day.day_type(day.origin_date);
    if (!(type & row.dtinover) || (type & row.dtexover)) return false;
    auto take = [](const NullableLong& from, std::int32_t& to) {
        if (from.null) return false;
        bool changed = to != from.value;
        to = from.value;
        return changed;
    };
    auto takeNullable = [](const NullableLong& from, NullableLong& to) {
        if (!from.null) to = from;
    };
    take(row.numinclude, day.numinclude);
    take(row.numselect, day.numselect);
    bool dirty = take(row.maxlook, day.maxlook);
    take(row.dtinsel, day.dtinsel);
    take(row.dtexsel, day.dtexsel);
    take(row.dtinmaxlook, day.dtinmaxlook);
    take(row.dtexmaxlook, day.dtexmaxlook);
    take(row.outtype, day.outtype);
    // The call to take stands left of the || so that a dirty flag already set cannot short-circuit
    // the copy.
    dirty = take(row.seltype, day.seltype) || dirty;
    take(row.selmethod, day.selmethod);
    dirty = take(row.selorder, day.selorder) || dirty;
    take(row.calctype, day.calctype);
    takeNullable(row.outiter, day.outiter);
    takeNullable(row.outsec, day.outsec);
    takeNullable(row.numskip, day.numskip);
    takeNullable(row.outseed, day.outseed);
    takeNullable(row.firmoffset, day.firmoffset);
    takeNullable(row.firmsec, day.firmsec);
    if (!row.outmin.null) day.outmin = {row.outmin.value, false};
    if (!row.outmax.null) day.outmax = {row.outmax.value, false};
    if (dirty) day.range_dirty = true;
    return true;
}

namespace {

bool DailyRange(ProfileCalcDay& day, const ProfileMessageSink& message, double& start, double& end) {
    if (IsNull(day.origin_date)) {
        message(kPriorityError, "Origin date is null");
        return false;
    }
    const int order = day.selorder;
    long count = day.maxlook;
    if (order == PC_SO_BACKWARDS_SKIP) {
        if (day.numskip.null) {
            message(kPriorityError, "Number of days to skip is null.");
            return false;
        }
        // The skipped days are counted on top of maxlook: with maxlook 10 and numskip 2 the walk
        // counts 12 days, and the range runs from the 12th up to, but without, the 2nd.
        count += day.numskip.value;
    }
    double base = day.origin_date;
    if (order == PC_SO_BACKWARDS_NOTIFYDATE) {
        if (day.notification_time.null || day.notification_time.value == 0) {
            message(kPriorityError, "Notification time is null.");
            return false;
        }
        base = std::floor(day.notification_time.value + HALF_SECOND);
    }
    if (order < PC_SO_BACKWARDS || order > PC_SO_BACKWARDS_SKIP) {
        message(kPriorityError, "Unrecognized selection order");
        return false;
    }

    long r = 0;
    double last = 0, skipDay = 0;
    for (long counted = 1; counted <= count; ++counted) {
        // The step limit starts afresh for each counted day, so it bounds the gap between two
        // counting days and not the whole walk. It ends the search when the day-type masks match
        // no date.
        for (int steps = 0;; ++steps) {
            if (steps >= kMaxStepsPerCountedDay) {
                message(kPriorityError,
                        "Terminating infinite loop while determining outer date range for profile calculation");
                return false;
            }
            if (order == PC_SO_FORWARDS)
                ++r;
            else if (order == PC_SO_PROXIMAL)
                r = r < 0 ? -r : (r == 0 ? -1 : -r - 1);
            else
                --r;
            const double date = std::floor(static_cast<double>(r) + HALF_SECOND + base);
            bool counts = false;
            int at = day.instruction_index(date);
            std::int32_t instruct = at < 0 ? PC_DI_DEFAULT : day.instructions()[static_cast<std::size_t>(at)].instruct;
            if (instruct == PC_DI_DONT_LOOKTHROUGH) {
                counts = true;
            } else if (instruct >= PC_DI_LOOKTHROUGH_DONT_INCLUDE && instruct <= PC_DI_LOOKTHROUGH_FORCE_INCLUDE) {
                counts = false;
            } else {
                if (instruct != PC_DI_DEFAULT) {
                    std::string text;
                    StringPrintf(text, "Unrecognized day instruction %d.  Ignoring instruction.", instruct);
                    message(kPriorityError, text);
                }
                std::int32_t type = day.day_type(date);
                counts = (type & day.dtinmaxlook) && !(type & day.dtexmaxlook);
            }
            if (counts) {
                last = date;
                if (order == PC_SO_BACKWARDS_SKIP && !day.numskip.null && counted == day.numskip.value)
                    skipDay = date;
                break;
            }
        }
    }
    auto fl = [](double v) { return std::floor(v + HALF_SECOND); };
    switch (order) {
    case PC_SO_FORWARDS:
        start = fl(day.origin_date + 1);
        end = fl(last + 1);
        break;
    case PC_SO_PROXIMAL:
        // Ending on the earlier side means the matching later day was not reached. With r at -3
        // the end is base + 3, exclusive, so base + 2 is the last day; with r at 2 the range is
        // base - 2 up to base + 3.
        if (r < 0) {
            start = fl(base + static_cast<double>(r));
            end = fl(base - static_cast<double>(r));
        } else {
            start = fl(base - static_cast<double>(r));
            end = fl(base + static_cast<double>(r) + 1);
        }
        break;
    case PC_SO_BACKWARDS_SKIP:
        start = fl(last);
        end = fl(skipDay);
        break;
    default:
        // The end is exclusive, so the origin day, or the notification day for that order, is not
        // part of its own range.
        start = fl(last);
        end = fl(base);
        break;
    }
    return true;
}

}  // namespace

bool ComputeOuterRange(ProfileCalcDay& day, const ProfileMessageSink& message) {
    if (!day.range_dirty) return true;
    double start = day.range_start, end = day.range_end;
    switch (day.seltype) {
    case PC_ST_ORIGIN_DAY:
        if (IsNull(day.origin_date)) {
            message(kPriorityError, "Origin date is null");
            return false;
        }
        start = day.origin_date;
        end = day.origin_date + 1;
        break;
    case PC_ST_CAL_MONTH: {
        TK_DATE_STRUCT ymd{};
        if (IsNull(day.origin_date)) {
            message(kPriorityError, "Origin date is null");
            return false;
        }
        if (!tk_date_to_odbc_date(day.origin_date, &ymd) || !MonthBounds(ymd, &start, &end)) return false;
        break;
    }
    case PC_ST_CYCLE_PERIOD: return false;
    case PC_ST_DAILY:
    case PC_ST_DAILY_VARIABLE:
        if (!DailyRange(day, message, start, end)) return false;
        break;
    default: break;
    }
    // The negated comparison refuses empty and reversed ranges and also a NaN bound. The stored
    // range and the dirty flag change only after this test, so a failed day is computed again on
    // the next call.
    if (!(start + HALF_SECOND <= end) || start < 1 || end < 1) return false;
    day.range_start = start;
    day.range_end = end;
    day.range_dirty = false;
    return true;
}

bool ProfileOuterRange(std::vector<ProfileCalcDay>& days, double& start, double& end,
                       const ProfileMessageSink& message) {
    // The first widen replaces what the caller passed in start and end, and later ones only
    // enlarge it. An empty list of days returns true with both untouched.
    bool any = false;
    auto widen = [&](double from, double to) {
        start = any ? std::min(start, from) : from;
        end = any ? std::max(end, to) : to;
        any = true;
    };
    for (ProfileCalcDay& day : days) {
        if (!ComputeOuterRange(day, message)) return false;
        widen(day.range_start, day.range_end);
        for (const DayInstruction& row : day.instructions())
            if (row.instruct == PC_DI_LOOKTHROUGH_FORCE_INCLUDE) widen(row.date, row.date + 1);
        // These calculation types use the origin day's own data, which a backwards range leaves
        // out: [44990, 45000) with origin 45000 widens to [44990, 45001).
        if (day.calctype >= PC_CT_AVG_SHAPE_ADJ_EVENT && day.calctype <= PC_CT_AVG_SHAPE_ADJ_DIFF_NOTIFY)
            widen(day.origin_date, day.origin_date + 1);
    }
    return true;
}

}  // namespace tessor
