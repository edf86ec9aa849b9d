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
    const ProfileDateSet* holiday_dates = nullptr;
    const ProfileDateSet* curtail_dates = nullptr;

    // The time-of-use window: the fixed one with PC_TM_FIXED, else the
    // calculation's when set, then the fixed one, else the whole day.
    void set_tou(const NullableDouble& paramStart, const NullableDouble& paramEnd, const NullableDouble& fixedStart,
                 const NullableDouble& fixedEnd, int touMode);
    // The first row of a date wins.
    void set_instructions(const std::vector<DayInstruction>& rows);
    const std::vector<DayInstruction>& instructions() const { return instructions_; }
    // The position of the date's instruction; -1 when it has none.
    int instruction_index(double date) const;
    std::int32_t day_type(double date) const { return ProfileDayTypeOf(date, holiday_dates, curtail_dates); }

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

}  // namespace tessor
