// The analysis routines on a 15-minute profile of ten years (350,592 samples):
// period statistics by day and by month, the day-type table and the
// highlighting. Goal: each well under 50 ms a run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modAggregate.h"
#include "app/model/modDayProfiles.h"
#include "app/model/modHighlight.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"
#include "bench/TenYears.h"

namespace {

// Each benchmark builds its profile with TenYears() ahead of the timing loop and then calls one
// routine on it again and again, so making the samples is not timed. Building the profile also
// points KESTRABEL_HOME at a scratch folder, and it comes before appCalendar() where the calendar
// is used. Results pass through DoNotOptimize so that the calls cannot be optimized away, and
// items are counted in samples, which gives a rate per sample beside the time per run.
constexpr int kSamples = bench::kTenYearSamples;

// Builds a new profile at each call, so highlighting set by one benchmark does not reach another.
std::shared_ptr<clsLoadshape> TenYears() { return bench::TenYears("analysis-bench"); }

void IntervalStatisticsBy(benchmark::State& state, int32_t type) {
    auto p = TenYears();
    // The output vectors live outside the loop, so runs after the first can reuse their capacity
    // instead of allocating again.
    std::vector<double> start, consumption, missing, max, maxTime, min, avg, lf, range;
    for (auto _ : state) {
        int32_t n = modAggregate::IntervalStatistics(type, *p, start, consumption, missing, max, maxTime, min, avg, lf,
                                                     range, false, false);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_IntervalStatisticsByDay(benchmark::State& state) { IntervalStatisticsBy(state, modInterval::itDay); }
void BM_IntervalStatisticsByMonth(benchmark::State& state) { IntervalStatisticsBy(state, modInterval::itMonth); }

void BM_DayTypeProfiles(benchmark::State& state) {
    auto p = TenYears();
    const AppCalendar& calendar = appCalendar();
    for (auto _ : state) {
        // The table is made and released within the iteration, so its allocation is part of the
        // measured time.
        Array2D<double> table = modDayProfiles::DayTypeProfiles(
            *p, modDayProfiles::dmAverage, 0, 0, calendar.HolidayDayType, calendar.HolidayFlag, calendar.Holidays.get(),
            false, calendar.Curtailments.get());
        benchmark::DoNotOptimize(table.Data().data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Differs from BM_DayTypeProfiles only in the mode, so the gap between the two times is the cost
// of dmSortedAverage over dmAverage.
void BM_DayTypeProfilesSorted(benchmark::State& state) {
    auto p = TenYears();
    const AppCalendar& calendar = appCalendar();
    for (auto _ : state) {
        Array2D<double> table = modDayProfiles::DayTypeProfiles(
            *p, modDayProfiles::dmSortedAverage, 0, 0, calendar.HolidayDayType, calendar.HolidayFlag,
            calendar.Holidays.get(), false, calendar.Curtailments.get());
        benchmark::DoNotOptimize(table.Data().data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_UpdateHighlighting(benchmark::State& state) {
    auto p = TenYears();
    // The criteria are set once, before timing starts; each iteration then updates the flags from
    // the same settings.
    p->HighlightDOW(1, false);
    p->HighlightHour(13, false);
    p->HighlightInterval(modInterval::itYear);
    p->HighlightStartDate(oledate::DateSerial(2004, 6, 1));
    for (auto _ : state) {
        modHighlight::UpdateHighlighting(*p);
        benchmark::DoNotOptimize(p->InactiveFlags().data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

}  // namespace

BENCHMARK(BM_IntervalStatisticsByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntervalStatisticsByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayTypeProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayTypeProfilesSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateHighlighting)->Unit(benchmark::kMillisecond);
