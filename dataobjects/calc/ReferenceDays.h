#pragma once
// Reference-day selection of a profile (baseline) calculation: the parameter
// set of one result day, the day type of a date and the outer range of input
// days a result day may draw its reference days from.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/calc/Curtailment.h"
#include "dataobjects/core/IntervalSeries.h"
#include "dataobjects/calc/ProfileDefs.h"

namespace tessor {

enum ProfileSelectionType : std::int32_t {
    PC_ST_DAILY = 0,
    PC_ST_CAL_MONTH = 1,
    PC_ST_CYCLE_PERIOD = 2,
    PC_ST_DAILY_VARIABLE = 4,
    PC_ST_ORIGIN_DAY = 5,
};
enum ProfileSelectionMethod : std::int32_t {
    PC_SM_ALL = 0,
    PC_SM_HIGH_PEAK_T = 1,
    PC_SM_HIGH_AVG_T = 2,
    PC_SM_LOW_AVG_T = 3,
};
enum ProfileSelectionOrder : std::int32_t {
    PC_SO_BACKWARDS = 0,
    PC_SO_FORWARDS = 1,
    PC_SO_PROXIMAL = 2,
    PC_SO_BACKWARDS_NOTIFYDATE = 3,
    PC_SO_BACKWARDS_SKIP = 4,
};

using ProfileDateSet = std::set<double>;
// A message of the calculation with its class (error, warning, information).
using ProfileMessageSink = std::function<void(int priority, const std::string& text)>;

// The weekday bit of the date plus the holiday and curtailment bits (exact
// date match in either set, which may be absent); 0 when the date does not
// decompose.
std::int32_t ProfileDayTypeOf(double date, const ProfileDateSet* holidays, const ProfileDateSet* curtailDays);

struct DayInstruction {
    double date = 0;
    std::int32_t instruct = PC_DI_DEFAULT;
};

enum ReferenceDayDecision : std::int32_t {
    PC_RDD_INCLUDED = 1,
    PC_RDD_UNSPECIFIED = -1,
    PC_RDD_INSTRUCTION = -2,
    PC_RDD_LOOKTHROUGH_DT = -3,
    PC_RDD_NUM_DAYS_SELECT = -4,
    PC_RDD_NUM_DAYS_INCLUDE = -5,
    PC_RDD_MAX_LOOKTHROUGH = -6,
    PC_RDD_SELECT_DT = -7,
    PC_RDD_EXCLUDE_DAY_ISC = -8,
    PC_RDD_EXCLUDE_INTV_ISC = -9,
    PC_RDD_OUTLIER = -10,
    PC_RDD_SELECT_METHOD = -11,
    PC_RDD_EXCLUDE_CUSTOM = -12,
};

// What became of one reference day for one line.
struct DayResult {
    double refdaydate = 0;
    int dow = -1;
    std::int32_t daytype = 0;
    bool holiday = false, curtailday = false, instructed = false;
    NullableLong instruct;
    bool counted = false;
    // -1 null, else 0 or 1.
    int qualifieddate = -1, qualifieddatastatus = -1;
    bool prelimbaseline = false;
    std::int32_t decision = PC_RDD_UNSPECIFIED;
    NullableLong numexcludedseconds, numexcludedsecondstou;
};

struct CandidateDay {
    double date = 0;
    bool forced = false, included = false, outlier = false;
    double value = 0;
    int step = 0;
    int instruction = -1;
    // The day's own copy, aligned to the profile.
    std::vector<double> values;
    std::vector<StatusCell> status;
    std::vector<int> counts;
};

// One line's selection within a result day.
struct LineSelection {
    std::vector<CandidateDay> candidates;
    // (value as ranked, walk step) -> candidate; equal keys keep insertion order.
    std::multimap<std::pair<double, int>, int> ranking;
    std::map<double, int> by_date;
    std::vector<double> included_days, outlier_days, excluded_isc_days;
    int lookthrough = 0;
    std::vector<DayResult> day_results;
    std::map<double, int> result_by_date;
    // The average and the origin day, one entry per profile interval.
    std::vector<double> avg_values, origin_values;
    std::vector<StatusCell> avg_status, origin_status;
    std::vector<int> avg_counts, origin_counts;

    DayResult* find_result(double date);
    const DayResult* find_result(double date) const { return const_cast<LineSelection*>(this)->find_result(date); }
    void add_candidate(const CandidateDay& day, int selmethod);
};

// Asked for every evaluated interval of a walked day: (context, line, the
// interval's end time, daylight flag, interval length, value, status code);
// true drops the day.
using ExclusionFunction = bool (*)(void* context, int line, double end, bool daylight, int length, double value,
                                   std::uint32_t status);
struct ExclusionHook {
    ExclusionFunction function = nullptr;
    void* context = nullptr;
    bool operator()(int line, double end, bool daylight, int length, double value, std::uint32_t status) const {
        return function && function(context, line, end, daylight, length, value, status);
    }
};

// The parameters of one result day.
struct ProfileCalcDay {
    double origin_date = 0;
    double tou_start = 0, tou_end = 1.0;
    int tou_start_sec = 0, tou_end_sec = 86400;
    double range_start = 0, range_end = 0;
    NullableDouble notification_time{0, true};
    NullableDouble outmin{1.0, true}, outmax{1.0, true};
    NullableDouble adjustmin{0, true}, adjustmax{0, true};
    std::int32_t numinclude = 0, numselect = 0, maxlook = 0;
    std::int32_t seltype = 0, selmethod = 0, selorder = 0;
    std::int32_t exdayisc = 0, exintvisc = 0, calctype = 0, ilensec = 0;
    std::int32_t outtype = 0;
    NullableLong outiter, outsec, numskip, adjustsec, adjustoffset, outseed, firmoffset, firmsec;
    std::int32_t dtinsel = PC_DT_MASK_EVERYDAY, dtexsel = 0;
    std::int32_t dtinmaxlook = PC_DT_MASK_EVERYDAY, dtexmaxlook = 0;
    bool range_dirty = true;
    // Status bits that mark a result preliminary.
    std::uint32_t preliminary_mask = 0;
    // Merged into a marked result.
    std::uint32_t preliminary_code = 0;
    // Per line; a missing entry reads as E_FAIL, stage 0.
    std::vector<std::int32_t> line_result;
    std::vector<std::uint8_t> line_flag;
    std::vector<int> line_stage;
    std::vector<double> prog_sum, prog_seed;
    std::vector<int> prog_count;
    std::vector<LineSelection> lines;
    const ProfileDateSet* holiday_dates = nullptr;
    const ProfileDateSet* curtail_dates = nullptr;
    ExclusionHook exclusion_hook;

    // The time-of-use window: the fixed one with PC_TM_FIXED (a NULL fixed
    // time taking the calculation's), else the calculation's when set, then
    // the fixed one, else the whole day.
    void set_tou(const NullableDouble& paramStart, const NullableDouble& paramEnd, const NullableDouble& fixedStart,
                 const NullableDouble& fixedEnd, int touMode);
    // The first row of a date wins.
    void set_instructions(const std::vector<DayInstruction>& rows);
    const std::vector<DayInstruction>& instructions() const { return instructions_; }
    // The position of the date's instruction; -1 when it has none.
    int instruction_index(double date) const;
    std::int32_t day_type(double date) const { return ProfileDayTypeOf(date, holiday_dates, curtail_dates); }
    std::int32_t result_of(int line) const;
    int stage_of(int line) const;
    // The day's record for the line, created with its day type when new.
    DayResult& result_for(LineSelection& line, double date) const;

private:
    std::vector<DayInstruction> instructions_;
    std::map<double, int> instruction_by_day_;
};

// Every non-null field of the override replaces the day's when the origin's
// day type is in dtinover and not in dtexover; whether it applied.
bool ApplyProfileOverride(const ProfileOverrideRow& row, ProfileCalcDay& day);

// The day's [range_start, range_end) when dirty; false (after an error
// message where there is one) when it cannot be computed.
bool ComputeOuterRange(ProfileCalcDay& day, const ProfileMessageSink& message);

// The span of input days every result day needs, force-included days and
// the origin day of the types that use it included.
bool ProfileOuterRange(std::vector<ProfileCalcDay>& days, double& start, double& end,
                       const ProfileMessageSink& message);

// The input days a stage walks, as the sub-engine holds them.
struct ProfileInputLineDay {
    const double* values = nullptr;
    const StatusCell* status = nullptr;
    // The second copy of a repeated hour, when the day has one.
    const double* extra_values = nullptr;
    const StatusCell* extra_status = nullptr;
    // 1 or 3; others are refused.
    int format = 1;
};
struct ProfileInputView {
    int num_days = 0;
    int num_lines = 0;
    std::function<double(int day)> day_date;
    // Kind 0 standard, 1 daylight, 2 loses an hour, 3 repeats an hour.
    std::function<void(int day, int& kind, double& time, double& shift)> transition;
    std::function<bool(int day, int line, ProfileInputLineDay& out)> line_day;
    std::function<int(int line)> interval_length;
    std::function<bool(int line)> accumulate;
};

// The start of a stage for one result day: fresh selections for the stage's
// lines, the checks of the selection type, the range and forced days.
bool ValidateProfileDay(ProfileCalcDay& day, int numLines, int stage, const ProfileMessageSink& message);
// Whether the walked day's data must be evaluated for the line.
bool QualifyReferenceDay(ProfileCalcDay& day, int line, double date, int step, const ProfileMessageSink& message);
// The day's selection value and status tests; false only for a failure of
// the stage (a rejected day is not one).
bool EvaluateReferenceDay(ProfileCalcDay& day, int line, const ProfileInputView& input, int inputDay, int step,
                          const ProfileMessageSink& message);
// Walks the input days in the day's order for every line of the stage.
bool WalkReferenceDays(ProfileCalcDay& day, const ProfileInputView& input, int stage,
                       const ProfileMessageSink& message);
// Forced days, then the ranking, until numinclude; a line left without a
// day fails.
void ChooseReferenceDays(ProfileCalcDay& day, int stage);

}  // namespace tessor
