#pragma once
// What a profile (baseline) run reads from the database, as replaceable
// functions: the run itself (CalculateDaysEngine::build_profile_days and
// calculate_profile) never opens a table, so the same code serves the tables
// and a test's rows.
#include <cstdint>
#include <functional>
#include <vector>

#include "dataobjects/calc/Curtailment.h"
#include "dataobjects/calc/ProfileDefs.h"
#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/calc/ReferenceDays.h"

namespace tessor {

// DBOCALCDAYSTATUS of a result day.
enum DBOCALCDAYSTATUS : std::int32_t {
    DBO_CDS_NEVER_CALCULATED = -1,
    DBO_CDS_FAILED = 0,
    DBO_CDS_PRELIMINARY = 1,
    DBO_CDS_FINAL = 2,
};

inline constexpr int DBO_HOLSRC_ENUMERATED = 3;

struct ProfileTableReaders {
    // The run's curtailment settings, derived from the client's copy in
    // `settings`, and the day instructions of its day sets; false when the
    // event or contract cannot be read. Throws on an id that is no number.
    std::function<bool(int eventId, int contractId, CurtailmentSettings& settings,
                       std::vector<DayInstruction>& instructions)>
        curtailment;
    std::function<ProfileTypeRead(int ptid, ProfileTypeParameters& out)> profile_type;
    std::function<bool(int ptid, std::vector<ProfileOverrideRow>& out)> overrides;
    std::function<bool(int holidayDefinitionId, ProfileDateSet& out)> holidays;
    std::function<bool(int aid, int contractId, ProfileDateSet& out)> curtail_days;
    std::function<bool(int daySetId, std::vector<DayInstruction>& out)> profile_days;
    std::function<bool(int contractId, double date, std::vector<DayInstruction>& out)> profile_days_by_date;
};

}  // namespace tessor
