#pragma once
// One unit of measure: whether a profile's raw values are demand or
// consumption, the names shown for each, and the demand interval that
// converts one into the other.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/oleaut/Collection.h"

class clsUnit : public Object {
public:
    std::string Name;
    std::string ConsumptionUnit;  // shown for consumption values ("kWh")
    std::string DemandUnit;       // shown for demand values ("kW")
    // Seconds over which a consumption amount equals the demand; 0: no conversion.
    int32_t DemandSampleRate = 0;
    bool IsConsumable = false;  // consumption values may be added up
    bool IsDemand = false;      // raw values are demand values
    // Aliases (texts, 1-based): the name first, then further names; each a
    // pattern for modUnit::FindUnit.
    CollectionRef UnitArray = std::make_shared<Collection>();

    // -2 the raw kind, -1 demand, 0 consumption; empty for any other code.
    std::string DisplayUnits(int32_t Demand) const;
};
using clsUnitRef = std::shared_ptr<clsUnit>;
