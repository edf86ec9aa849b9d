// Per-call cost of the daylight-saving routines that profile sample mapping
// runs for every sample: one year of 15-minute wall-clock stamps, cycled.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/core/modHoliday.h"
#include "app/core/modTimeZone.h"
#include "platform/oleaut/OleDate.h"

namespace {

// Measures single calls: each iteration passes one precomputed stamp to a date routine and moves
// on to the next, starting over at the end of the list. Stamps and time zone are prepared before
// the loop, so neither is timed. QuarterHours supplies the stamps as day numbers, 35,040 of them
// for 2007, with the start of the next year left out.
std::vector<double> QuarterHours(int year) {
    std::vector<double> stamps;
    const double start = oledate::DateSerial(year, 1, 1);
    const double end = oledate::DateSerial(year + 1, 1, 1);
    // Each stamp is computed from the start, as adding 1/96 repeatedly would pile up rounding
    // errors.
    for (long i = 0; start + i / 96.0 < end; ++i) stamps.push_back(start + i / 96.0);
    return stamps;
}

void BM_IsDaylightTime(benchmark::State& state) {
    clsTimeZoneRef zone = modTimeZone::LoadTimeZone("Eastern Standard Time");
    const std::vector<double> stamps = QuarterHours(2007);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(modTimeZone::IsDaylightTime(stamps[i], *zone, false));
        // Wrapping by comparison avoids a division in the timed loop.
        if (++i == stamps.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsDaylightTime);

void BM_UTCToLocal(benchmark::State& state) {
    clsTimeZoneRef zone = modTimeZone::LoadTimeZone("Eastern Standard Time");
    const std::vector<double> stamps = QuarterHours(2007);
    size_t i = 0;
    for (auto _ : state) {
        // The same stamps are taken as UTC here.
        benchmark::DoNotOptimize(modTimeZone::UTCToLocal(stamps[i], *zone));
        if (++i == stamps.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UTCToLocal);

// The day-type test the day-profile routines run once per day.
void BM_IsHoliday(benchmark::State& state) {
    std::vector<double> days;
    // 3,653 days run from 2000-01-01 to 2009-12-31, with three leap days.
    for (int d = 0; d < 3653; ++d) days.push_back(oledate::DateSerial(2000, 1, 1) + d);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(modHoliday::IsHoliday(days[i], modHoliday::DefaultHolidayFlag, nullptr, true));
        if (++i == days.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsHoliday);

}  // namespace
