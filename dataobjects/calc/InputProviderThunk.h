#pragma once
// The store's forwarding function that every result day of a profile run
// keeps as its exclusion function, with the calculation engine as context.
#include <cstdint>

#include "dataobjects/calc/CalculateDaysEngine.h"

namespace intervals {

// Asks the engine's provider of that input index; false without an engine.
inline bool InputProviderThunk(void* engine, int index, double start, bool daylight, int length, double value,
                               std::uint32_t status) {
    return engine &&
           static_cast<const tessor::CalculateDaysEngine*>(engine)->call_input_provider(index, start, daylight, length,
                                                                                         value, status);
}

}  // namespace intervals
