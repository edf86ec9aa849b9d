#pragma once
// Applying the filter rules to the profiles (their Enabled flags), the limit
// on the number of enabled profiles, and the rules in the settings store.
#include <cstdint>
#include <memory>
#include <string>

#include "app/model/clsFilterRule.h"
#include "platform/oleaut/Collection.h"

namespace modFilterRules {

// Limit methods.
enum LimitMethod : int32_t {
    lmRandom = 0,
    lmEarliestStart = 1,
    lmLatestEnd = 2,
    lmLongestRange = 3,
    lmHighestPeak = 4,
    lmLowestPeak = 5,  // by the smallest value
    lmHighestTotal = 6,
    lmLowestTotal = 7,
};

// Sets Enabled of every profile (clsLoadshape items) from the rules and the
// filter settings of analysisSettings(), then applies the limit.
void ApplyFilterRules(const Collection& Loadshapes);
// One candidate chosen by the limit method; null when none qualifies.
std::shared_ptr<clsLoadshape> PickByLimitMethod(const Collection& Candidates, int32_t LimitMethod);

// The rules stored in the section ("<property>,<operation>,<value>" each);
// texts that do not give three fields are skipped. Error 13 for a property or
// operation that is not a whole number.
CollectionRef LoadFilterRules(const std::string& AppName, const std::string& Section);
// Replaces the section's rules; the result of the store.
bool SaveFilterRules(const std::string& AppName, const std::string& Section, const Collection& Rules);

}  // namespace modFilterRules
