// The walk over the input days, the qualification and evaluation of each
// walked day and the final choice of reference days.
#include <cmath>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/ReferenceDays.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/ProfileDates.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

namespace {

// Negative, because the walk and the final choice skip a line whose result is below zero.
const std::int32_t kWalkLineFailed = static_cast<std::int32_t>(com::E_FAIL);

// Both by_date and result_by_date are keyed by this whole-day value, so lookups must go through it
// too.
double WalkDayKey(double date) { return std::floor(date + HALF_SECOND); }

// Grows the list on demand and gives new entries the fill value. The index must not be negative,
// since the cast would make it huge, and the reference is good only until the same list grows
// again.
template <class T>
T& At(std::vector<T>& list, int index, T fill) {
    if (list.size() <= static_cast<std::size_t>(index)) list.resize(static_cast<std::size_t>(index) + 1, fill);
    return list[static_cast<std::size_t>(index)];
}

// An excluded bit wins over an included one: a Wednesday that is also a holiday fails when ex
// holds the holiday bit, even if in holds Wednesday.
bool Covers(std::int32_t type, std::int32_t in, std::int32_t ex) { return (type & in) && !(type & ex); }

void Reject(DayResult& result, std::int32_t decision, bool dateTest) {
    result.decision = decision;
    if (dateTest) result.qualifieddate = 0;
}

void UnknownInstruction(std::int32_t instruct, const ProfileMessageSink& message) {
    std::string text;
    StringPrintf(text, "Unrecognized day instruction %d.  Ignoring instruction.", instruct);
    message(kPriorityError, text);
}

}  // namespace

// The pointer goes into day_results, so a new record added for the same line can invalidate it.
DayResult* LineSelection::find_result(double date) {
    auto it = result_by_date.find(WalkDayKey(date));
    return it == result_by_date.end() ? nullptr : &day_results[static_cast<std::size_t>(it->second)];
}

// The multimap sorts ascending, so its first entry is the best candidate. For a high method, 30 at
// step 0, 42 at step 1 and 42 at step 3 rank as (-42, 1), (-42, 3), (-30, 0): equal values go to
// the day walked first. With any other method the value key is 0 and walk order alone decides.
void LineSelection::add_candidate(const CandidateDay& day, int selmethod) {
    // Higher values first for the high methods: rank by the negated value.
    double key = selmethod == PC_SM_HIGH_PEAK_T || selmethod == PC_SM_HIGH_AVG_T ? -day.value
                 : selmethod == PC_SM_LOW_AVG_T                                  ? day.value
                                                                                 : 0.0;
    int index = static_cast<int>(candidates.size());
    candidates.push_back(day);
    ranking.emplace(std::make_pair(key, day.step), index);
    by_date.emplace(WalkDayKey(day.date), index);
}

std::int32_t ProfileCalcDay::result_of(int line) const {
    return line >= 0 && static_cast<std::size_t>(line) < line_result.size() ? line_result[static_cast<std::size_t>(line)]
                                                                            : kWalkLineFailed;
}

int ProfileCalcDay::stage_of(int line) const {
    return line >= 0 && static_cast<std::size_t>(line) < line_stage.size() ? line_stage[static_cast<std::size_t>(line)]
                                                                           : 0;
}

// Changes only the line passed in, which is why it can be const. The map takes the index before
// the push, so it names the new record. Do not keep the reference across a call that may add
// another record to the line.
DayResult& ProfileCalcDay::result_for(LineSelection& line, double date) const {
    if (DayResult* found = line.find_result(date)) return *found;
    DayResult result;
    result.refdaydate = date;
    result.daytype = day_type(date);
    result.dow = DayOfWeekFromMask(result.daytype);
    result.holiday = (result.daytype & PC_DT_HOLIDAY) != 0;
    result.curtailday = (result.daytype & PC_DT_CURTAIL) != 0;
    line.result_by_date.emplace(WalkDayKey(date), static_cast<int>(line.day_results.size()));
    line.day_results.push_back(result);
    return line.day_results.back();
}

// Must run before the walk of a stage, because it sizes lines and line_flag, which the later steps
// index directly. Only the selections of lines at this stage are emptied; lines of other stages
// keep what they gathered.
bool ValidateProfileDay(ProfileCalcDay& day, int numLines, int stage, const ProfileMessageSink& message) {
    day.line_flag.assign(static_cast<std::size_t>(numLines), 0);
    day.lines.resize(static_cast<std::size_t>(numLines));
    for (int line = 0; line < numLines; ++line)
        if (day.stage_of(line) == stage) day.lines[static_cast<std::size_t>(line)] = LineSelection{};

    if (day.origin_date == 0) return false;
    switch (day.seltype) {
    case PC_ST_DAILY:
    case PC_ST_DAILY_VARIABLE:
        // ALL has no value to rank by, so with a larger numselect the surplus candidates would be
        // dropped by walk order alone.
        if (day.selmethod == PC_SM_ALL && day.numselect != day.numinclude) {
            message(kPriorityError,
                    "Number of days selected must equal number of days included when using ALL selection method.");
            return false;
        }
        break;
    case PC_ST_CAL_MONTH:
        // 31 is the longest month, so a smaller limit could cut days from a selection meant to
        // take them all.
        if (day.selmethod == PC_SM_ALL && day.numinclude < 31) {
            message(kPriorityError,
                    "Number of days included must be at least 31 when selecting all days in a calendar month");
            return false;
        }
        break;
    case PC_ST_ORIGIN_DAY:
        if (day.numselect != 1) {
            message(kPriorityError, "Number of days selected must be one when using the origin day selection");
            return false;
        }
        if (day.numinclude != 1) {
            message(kPriorityError, "Number of days included must be one when using the origin day selection");
            return false;
        }
        // Leaves before the range is computed and forced days are added. The range must therefore
        // already be set, as ProfileOuterRange does, because QualifyReferenceDay tests dates
        // against it.
        return true;
    default: return false;
    }

    if (!ComputeOuterRange(day, message)) return false;
    for (std::size_t i = 0; i < day.instructions().size(); ++i) {
        const DayInstruction& row = day.instructions()[i];
        if (row.instruct != PC_DI_LOOKTHROUGH_FORCE_INCLUDE) continue;
        if (row.date < day.range_start - HALF_SECOND || row.date > day.range_end + HALF_SECOND) continue;
        for (int line = 0; line < numLines; ++line) {
            if (day.stage_of(line) != stage) continue;
            LineSelection& selection = day.lines[static_cast<std::size_t>(line)];
            DayResult& result = day.result_for(selection, row.date);
            result.instructed = true;
            result.instruct = {PC_DI_LOOKTHROUGH_FORCE_INCLUDE, false};
            result.counted = true;
            CandidateDay forced;
            forced.date = row.date;
            forced.forced = true;
            forced.instruction = static_cast<int>(i);
            selection.add_candidate(forced, day.selmethod);
            // A forced day uses up one place of maxlook and, as a candidate, one of numselect:
            // with maxlook 10 and one forced day the walk may count 9 more. Its value and step
            // stay 0, which does no harm as forced days are chosen ahead of the ranking.
            ++selection.lookthrough;
        }
    }
    return true;
}

// True asks the caller to run EvaluateReferenceDay. False covers both a rejected day and one
// already settled here, so it is no sign of failure.
bool QualifyReferenceDay(ProfileCalcDay& day, int line, double date, int step, const ProfileMessageSink& message) {
    // The half second makes the start inclusive and the end exclusive: for [44990, 45000) the day
    // 44990 passes and 45000 does not.
    if (date + HALF_SECOND < day.range_start || date + HALF_SECOND > day.range_end) return false;
    LineSelection& selection = day.lines[static_cast<std::size_t>(line)];
    DayResult& result = day.result_for(selection, date);
    bool skipDayTypes = false;
    int at = day.instruction_index(date);
    if (at >= 0) {
        std::int32_t instruct = day.instructions()[static_cast<std::size_t>(at)].instruct;
        result.instructed = true;
        result.instruct = {instruct, false};
        switch (instruct) {
        case PC_DI_DONT_LOOKTHROUGH: result.decision = PC_RDD_INSTRUCTION; return false;
        case PC_DI_LOOKTHROUGH_DONT_INCLUDE:
            ++selection.lookthrough;
            result.counted = true;
            result.decision = PC_RDD_INSTRUCTION;
            return false;
        // Lifts the day-type tests only; the limits on candidates and looked-through days still
        // apply.
        case PC_DI_LOOKTHROUGH_MAYBE_INCLUDE: skipDayTypes = true; break;
        // ValidateProfileDay has already added this day as a candidate, and a second entry would
        // count it twice.
        case PC_DI_LOOKTHROUGH_FORCE_INCLUDE: return false;
        case PC_DI_DEFAULT: break;
        default: UnknownInstruction(instruct, message); break;
        }
    }

    const std::int32_t type = result.daytype;
    const int candidates = static_cast<int>(selection.candidates.size());
    switch (day.seltype) {
    case PC_ST_DAILY:
    case PC_ST_DAILY_VARIABLE:
        if (candidates >= day.numselect) return Reject(result, PC_RDD_NUM_DAYS_SELECT, true), false;
        // The variable type may stop early. With numselect 10 and numinclude 5, it stops once 10
        // days are looked through and 5 are candidates; with only 4 candidates it goes on until a
        // fifth turns up or maxlook is reached.
        if (day.seltype == PC_ST_DAILY_VARIABLE && selection.lookthrough >= day.numselect &&
            candidates >= day.numinclude)
            return Reject(result, PC_RDD_NUM_DAYS_INCLUDE, true), false;
        if (selection.lookthrough >= day.maxlook) return Reject(result, PC_RDD_MAX_LOOKTHROUGH, true), false;
        if (!skipDayTypes && !Covers(type, day.dtinmaxlook, day.dtexmaxlook))
            return Reject(result, PC_RDD_LOOKTHROUGH_DT, true), false;
        // The count stands between the two day-type tests on purpose: a day outside the
        // look-through types costs nothing, while one that fails only the selection types still
        // uses up a place of maxlook.
        ++selection.lookthrough;
        result.counted = true;
        if (!skipDayTypes && !Covers(type, day.dtinsel, day.dtexsel))
            return Reject(result, PC_RDD_SELECT_DT, true), false;
        result.qualifieddate = 1;
        break;
    case PC_ST_CAL_MONTH:
        if (!skipDayTypes && !Covers(type, day.dtinsel, day.dtexsel))
            return Reject(result, PC_RDD_SELECT_DT, true), false;
        result.qualifieddate = 1;
        break;
    case PC_ST_CYCLE_PERIOD: message(kPriorityError, "Unsupported selection type"); return false;
    case PC_ST_ORIGIN_DAY:
        return date >= day.origin_date - HALF_SECOND && date <= day.origin_date + HALF_SECOND;
    default: message(kPriorityError, "Unrecognized selection type"); return false;
    }

    // Status exclusions can only be judged from the intervals, so the data must be read even when
    // the method needs no value.
    if (day.exdayisc != 0 || day.exintvisc != 0) return true;
    result.qualifieddatastatus = 1;
    if (day.outtype == PC_OT_PROGRESSIVE_AVG_TOU) return true;
    switch (day.selmethod) {
    // No value is needed, so the day becomes a candidate at once; returning false keeps
    // EvaluateReferenceDay from adding it again.
    case PC_SM_ALL: {
        CandidateDay candidate;
        candidate.date = date;
        candidate.step = step;
        candidate.instruction = at;
        selection.add_candidate(candidate, day.selmethod);
        return false;
    }
    case PC_SM_HIGH_PEAK_T:
    case PC_SM_HIGH_AVG_T:
    case PC_SM_LOW_AVG_T: return true;
    default: message(kPriorityError, "Unrecognized selection method"); return false;
    }
}

bool EvaluateReferenceDay(ProfileCalcDay& day, int line, const ProfileInputView& input, int inputDay, int step,
                          const ProfileMessageSink& message) {
    ProfileInputLineDay data;
    if (!input.line_day(inputDay, line, data) || !data.values || !data.status) return false;
    if (data.format != 1 && data.format != 3) {
        message(kPriorityError, "Unsupported day format");
        return false;
    }
    const double date = input.day_date(inputDay);
    LineSelection& selection = day.lines[static_cast<std::size_t>(line)];
    DayResult& result = day.result_for(selection, date);
    // Returns true because a rejected day must not stop the walk; the lambda's result is passed
    // straight on as the method's.
    auto reject = [&](std::int32_t decision) {
        result.decision = decision;
        selection.excluded_isc_days.push_back(date);
        result.qualifieddatastatus = 0;
        return true;
    };
    const int length = input.interval_length(line);
    // A length over 86400 would give no interval at all. Otherwise 3600 gives 24 intervals and 900
    // gives 96.
    if (length <= 0 || 86400 / length < 1) return reject(PC_RDD_EXCLUDE_INTV_ISC);
    const int count = 86400 / length;

    int kind = 0;
    double time = 0, shift = 0;
    if (input.transition) input.transition(inputDay, kind, time, shift);
    // A lost hour's intervals are not there to be read.
    int gapFrom = -1, gapTo = -1;
    if (kind == 2) {
        // An hour lost at 2:00 gives the gap [2, 3) with hourly intervals and [8, 12) with
        // 900-second ones. Rounding to whole seconds before the division keeps a time just under
        // 7200 from falling into the interval before.
        gapFrom = static_cast<int>(std::lround(time * 86400)) / length;
        gapTo = gapFrom + static_cast<int>(std::lround(shift * 86400)) / length;
    }

    // A day that repeats an hour leaves daylight time at its transition.
    const int daylightUntil = kind == 3 ? static_cast<int>(std::lround(time * 86400)) : 0;

    const int touFrom = day.tou_start_sec / length, touTo = day.tou_end_sec / length;
    bool usable = false;
    double peak = 0, sum = 0;
    int summed = 0;
    for (int i = 0; i < count; ++i) {
        if (i >= gapFrom && i < gapTo) continue;
        const std::uint32_t code = data.status[i].code;
        const bool daylight = kind == 1 || (kind == 2 && i >= gapTo) || (kind == 3 && i * length < daylightUntil);
        // The hook sees intervals outside the time-of-use window as well, since it runs ahead of
        // that test. It gets the end of the interval: the first hourly one ends at date + 1/24.
        if (day.exclusion_hook(line, date + (i + 1) * length / 86400.0, daylight, length, data.values[i], code)) {
            result.decision = PC_RDD_EXCLUDE_CUSTOM;
            return true;
        }
        if (code & day.preliminary_mask) At(day.line_flag, line, std::uint8_t{0}) = 1;
        // A matching bit in one interval drops the whole day, inside the window or not, whereas
        // exintvisc below leaves out just the interval.
        if (day.exdayisc != 0 && (code & static_cast<std::uint32_t>(day.exdayisc)))
            return reject(PC_RDD_EXCLUDE_DAY_ISC);
        if (day.exintvisc != 0 && (code & static_cast<std::uint32_t>(day.exintvisc))) continue;
        if (i < touFrom || i >= touTo) continue;
        const double v = data.values[i];
        switch (day.selmethod) {
        case PC_SM_ALL: usable = true; break;
        case PC_SM_HIGH_PEAK_T:
            // The first usable value seeds the peak, so a day with only negative values keeps its
            // true maximum instead of 0.
            peak = usable ? std::max(peak, v) : v;
            usable = true;
            break;
        case PC_SM_HIGH_AVG_T:
        case PC_SM_LOW_AVG_T:
            sum += v;
            ++summed;
            usable = true;
            break;
        default: message(kPriorityError, "Unrecognized selection method"); break;
        }
    }
    // Also guards the average below, as summed is above zero whenever an averaging method has set
    // usable.
    if (!usable) return reject(PC_RDD_EXCLUDE_INTV_ISC);
    double value = day.selmethod == PC_SM_HIGH_PEAK_T                                   ? peak
                   : day.selmethod == PC_SM_HIGH_AVG_T || day.selmethod == PC_SM_LOW_AVG_T ? sum / summed
                                                                                          : 0.0;

    if (day.outtype == PC_OT_PROGRESSIVE_AVG_TOU) {
        if (day.selmethod != PC_SM_HIGH_AVG_T && day.selmethod != PC_SM_LOW_AVG_T) {
            message(kPriorityError, "Outlier exclusion method not compatible with selection method");
            return false;
        }
        double tested = value;
        // Turns an accumulated quantity into an hourly rate: 5 in a 900-second interval is tested
        // as 20.
        if (input.accumulate && input.accumulate(line)) tested *= 3600 / length;
        double& progSum = At(day.prog_sum, line, 0.0);
        int& progCount = At(day.prog_count, line, 0);
        // The seed stands in until a first day is accepted. With seed 100 and outmax 1.2 a day of
        // 130 is an outlier, being over 120; once 110 is accepted the reference is 110 and the
        // limit 132.
        const double reference = progCount == 0 ? At(day.prog_seed, line, 0.0) : progSum / progCount;
        if ((!day.outmin.null && tested < reference * day.outmin.value) ||
            (!day.outmax.null && tested > reference * day.outmax.value)) {
            result.decision = PC_RDD_OUTLIER;
            result.qualifieddatastatus = 1;
            selection.outlier_days.push_back(date);
            return true;
        }
        // Only accepted days feed the running average, so an outlier cannot shift the limits for
        // the days after it. The outcome thus depends on the walk order.
        progSum += tested;
        ++progCount;
    }

    result.qualifieddatastatus = 1;
    CandidateDay candidate;
    candidate.date = date;
    candidate.value = value;
    candidate.step = step;
    candidate.instruction = day.instruction_index(date);
    selection.add_candidate(candidate, day.selmethod);
    return true;
}

bool WalkReferenceDays(ProfileCalcDay& day, const ProfileInputView& input, int stage,
                       const ProfileMessageSink& message) {
    const int n = input.num_days;
    if (n <= 0) return true;
    // The origin's position among the input days, which takes them to be consecutive: first day
    // 44990 and origin 45000 give 10. It may lie outside 0 to n - 1.
    const int g = static_cast<int>(day.origin_date - input.day_date(0) + HALF_SECOND);
    int s = 0;
    switch (day.selorder) {
    case PC_SO_BACKWARDS:
    case PC_SO_BACKWARDS_NOTIFYDATE:
    case PC_SO_BACKWARDS_SKIP: s = n - 1; break;
    case PC_SO_FORWARDS: s = 0; break;
    case PC_SO_PROXIMAL:
        if (day.origin_date == 0) {
            message(kPriorityError, "Origin date is null");
            return false;
        }
        // Starts on the day before the origin. If that lies past the data the last day is used; an
        // origin on the first day starts at 1, and one before the data at 0.
        s = g - 1 >= n ? n - 1 : (g - 1 < 0 ? (g == 0 ? 1 : 0) : g - 1);
        break;
    default: message(kPriorityError, "Unrecognized selection order"); return false;
    }
    // k is the walk step stored with each candidate, where it breaks ties in the ranking; it also
    // caps the walk at n days.
    for (int k = 0; s >= 0 && s < n && k < n; ++k) {
        const double date = input.day_date(s);
        for (int line = 0; line < input.num_lines; ++line) {
            if (day.stage_of(line) != stage || day.result_of(line) < 0) continue;
            if (QualifyReferenceDay(day, line, date, k, message) &&
                !EvaluateReferenceDay(day, line, input, s, k, message))
                return false;
        }
        switch (day.selorder) {
        case PC_SO_FORWARDS: ++s; break;
        case PC_SO_PROXIMAL:
            // Mirrors the position around the origin: with g at 10 the walk goes 9, 11, 8, 12, 7.
            // When one side runs out it carries on along the other: g at 2 with 6 days gives 1, 3,
            // 0, 4, 5 and then leaves the loop.
            if (s >= g)
                s = 2 * g - s - 1 < 0 ? s + 1 : 2 * g - s - 1;
            else
                s = 2 * g - s >= n ? s - 1 : 2 * g - s;
            break;
        default: --s; break;
        }
    }
    return true;
}

void ChooseReferenceDays(ProfileCalcDay& day, int stage) {
    for (int line = 0; line < static_cast<int>(day.lines.size()); ++line) {
        if (day.stage_of(line) != stage || day.result_of(line) < 0) continue;
        LineSelection& selection = day.lines[static_cast<std::size_t>(line)];
        int included = 0;
        auto include = [&](CandidateDay& c) {
            c.included = true;
            ++included;
            selection.included_days.push_back(c.date);
            if (DayResult* result = selection.find_result(c.date)) result->decision = PC_RDD_INCLUDED;
        };
        // Forced days go in first and without a limit, but they count: with numinclude 5 and two
        // forced days the ranking supplies three.
        for (CandidateDay& c : selection.candidates) {
            bool forcedByInstruction =
                c.instruction >= 0 && day.instructions()[static_cast<std::size_t>(c.instruction)].instruct ==
                                          PC_DI_LOOKTHROUGH_FORCE_INCLUDE;
            if (forcedByInstruction) include(c);
        }
        for (const auto& [key, index] : selection.ranking) {
            if (included >= day.numinclude) break;
            CandidateDay& c = selection.candidates[static_cast<std::size_t>(index)];
            // Forced days stand in the ranking too, so those already taken must be passed over.
            if (!c.included) include(c);
        }
        // The failure is kept in line_result, so later passes over this day skip the line.
        if (included == 0) At(day.line_result, line, 0) = kWalkLineFailed;
    }
}

}  // namespace tessor
