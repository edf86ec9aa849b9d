#pragma once
// Curtailment inputs of a baseline: what an event or contract row (with its
// program's and its own parameters) makes of the run's settings. The result
// is a separate settings record so the client's settings stay as they were
// and a second run with another event starts from the same values.
#include <cstdint>
#include <functional>
#include <vector>

#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/core/EngineValues.h"
#include "dataobjects/calc/ProfileDefs.h"

namespace tessor {

inline constexpr int DBO_HOLSRC_HOLDEFID = 2;

// The settings a curtailment may change, first copied from the client's.
struct CurtailmentSettings {
    int profile_type_id = -1;
    NullableDouble tou_start{0, true}, tou_end{1.0, true};
    NullableDouble notification_time{0, true};
    int holiday_source = 1, holiday_definition_id = -1;
    int curtail_contract_id = -1;
    // Minutes; written only when the event row has a value.
    NullableLong adjust_offset, firm_offset;
    // Event, contract, program day sets in that order; -1 when absent.
    std::vector<int> day_set_ids;
};

// GMT to local time in a zone; false when it does not convert.
using CurtailGmtToLocal = std::function<bool(double gmt, double* local, int zone)>;

// The first of "Event"+name (when includeEvent), "Contract"+name and
// "Program"+name with a value; the last value read stays in out.
bool FindCurtailParam(const ProfileRowReader& row, const char* name, Variant& out, bool includeEvent);

// A time of day as a start (midnight 0) or an end (midnight 1.0).
double TimeOfDayStart(double v);
double TimeOfDayEnd(double v);

// From the first row of the event query. An id column that holds something
// other than a whole number throws (the run ends on it).
void ApplyCurtailEventRow(const ProfileRowReader& row, CurtailmentSettings& settings, const CurtailGmtToLocal& toLocal);
// From the row of the contract query; no offsets for a contract.
void ApplyCurtailContractRow(const ProfileRowReader& row, CurtailmentSettings& settings);

}  // namespace tessor
