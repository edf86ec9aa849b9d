#pragma once
// A named time zone with its own rule set and the per-year rule sets of the
// years its rules changed. Built by modTimeZone::LoadTimeZone.
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/clsTimeZoneInformation.h"
#include "platform/oleaut/Collection.h"

class clsTimeZone : public Object {
public:
    std::string DisplayName;   // "Display"
    std::string StandardName;  // "Std": the zone's identity
    std::string DaylightName;  // "Dlt"
    std::string MapID;
    int32_t Index = 0;
    clsTimeZoneInformation TZI;  // the zone's own rule set
    // Per-year rule sets (clsTimeZoneInformation), keyed by the year's decimal
    // text, in ascending years.
    Collection DynamicTZI;
    int32_t FirstTZI = 0;  // first and last year of DynamicTZI; 0 when empty
    int32_t LastTZI = 0;

    // Creates a rule set for the year, adds it to DynamicTZI and returns it.
    std::shared_ptr<clsTimeZoneInformation> AddDynamicTZI(int32_t Year);

    // Fields of the rule set serving the year: the zone's own for year 0 or
    // without per-year sets; otherwise the year's set, years outside
    // FirstTZI..LastTZI taking the nearest end. Never fail.
    int32_t Bias(int32_t Year) const { return RuleSet(Year).Bias; }
    int32_t DaylightBias(int32_t Year) const { return RuleSet(Year).DaylightBias; }
    clsSystemTime DaylightDate(int32_t Year) const { return RuleSet(Year).DaylightDate; }
    int32_t StandardBias(int32_t Year) const { return RuleSet(Year).StandardBias; }
    clsSystemTime StandardDate(int32_t Year) const { return RuleSet(Year).StandardDate; }
    // Whether the rule set serving the year has a daylight transition.
    bool ObserveDST(int32_t Year) const { return RuleSet(Year).DaylightDate.wMonth != 0; }

    // The rule set serving the year (the zone's own when the lookup fails).
    const clsTimeZoneInformation& RuleSet(int32_t Year) const;
};
using clsTimeZoneRef = std::shared_ptr<clsTimeZone>;
