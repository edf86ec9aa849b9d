/*
 * Picks the unit text for a demand code, resolving -2 through IsDemand.
 */
#include "app/model/clsUnit.h"

std::string clsUnit::DisplayUnits(int32_t Demand) const {
    switch (Demand) {
    case -2: return IsDemand ? DemandUnit : ConsumptionUnit;
    case -1: return DemandUnit;
    case 0: return ConsumptionUnit;
    default: return {};
    }
}
