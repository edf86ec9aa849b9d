#pragma once
// Inside the toolkit library and its tests: the clock the schedules read.
#include <cstdint>

namespace tk {

// Seconds since 1970 that schedules take as now; null restores the system clock.
void SetScheduleClock(int64_t (*now)());

}  // namespace tk
