// One curtailment recalculation on a 15-minute profile of ten years with 20
// curtailment events in the calendar, by baseline method. Goal: each well
// under 100 ms, so an option change recalculates without a visible pause.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/Baseline.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "bench/TenYears.h"

namespace {

// The profile, the events and the day view are prepared once per benchmark, and the loop in
// Recalculate times curtailment::Calculate alone. The cases differ only in the options they pass:
// Recalculate takes these by value and adds the settings common to all of them. The period
// calculated is 22 July 2009, which is also the last event put into the calendar.
constexpr int kSamples = bench::kTenYearSamples;

std::shared_ptr<clsLoadshape> TenYears() { return bench::TenYears("curtailment-bench"); }

// Two summer events a year.
void TwentyEvents() {
    auto events = std::make_shared<Collection>();
    for (int y = 2000; y < 2010; ++y) {
        for (int day : {15, 22}) {
            auto e = std::make_shared<clsCurtailment>();
            e->CurtailmentDate(oledate::DateSerial(y, 7, day));
            // Times of day are fractions of a day: 14 / 24 is 0.5833, or 14:00.
            e->StartTime(14 / 24.0);
            e->EndTime(18 / 24.0);
            events->Add(Variant(e));
        }
    }
    // A new collection replaces the old one, so a further call leaves twenty events and not forty.
    appCalendar().Curtailments = events;
}

void Recalculate(benchmark::State& state, curtailment::BaselineOptions o) {
    auto p = TenYears();
    TwentyEvents();
    // Built outside the loop and passed to Calculate by address, so it has to live until the loop
    // ends.
    curtailment::ProfileDays days(*p, 0, 0);
    const auto cal = curtailment::ProgramCalendar();
    // With 96 intervals to the day, 14:00 to 18:00 covers 16 of them.
    const auto ev = curtailment::MakePeriod(oledate::DateSerial(2009, 7, 22), 14 / 24.0, 18 / 24.0, 96);
    o.TrueupForecast = true;
    o.ErrorCorrect = true;
    o.ErrorCorrection = 2;
    o.EnergyIncentive = 0.1;
    o.DemandIncentive = 5;
    for (auto _ : state) {
        auto r = curtailment::Calculate({&days}, ev, o, cal);
        benchmark::DoNotOptimize(r.Rebate);
    }
}

// The four callers vary only the averaging method, 0 to 3; the dates span the whole ten years from
// 2000 to 2009.
curtailment::BaselineOptions NDay(int averaging) {
    curtailment::BaselineOptions o;
    o.AveragingMethod = averaging;
    o.AverageDayType = 1;
    o.AverageDays = 10;
    o.AverageLimit = 365;
    o.AverageStartDate = oledate::DateSerial(2000, 1, 1);
    o.AverageEndDate = oledate::DateSerial(2009, 12, 31);
    return o;
}

void BM_PreviousDays(benchmark::State& s) { Recalculate(s, NDay(0)); }
void BM_AllDaysOfTenYears(benchmark::State& s) { Recalculate(s, NDay(1)); }
void BM_SimilarDaysOf365(benchmark::State& s) { Recalculate(s, NDay(2)); }
void BM_HighestDaysOf365(benchmark::State& s) { Recalculate(s, NDay(3)); }
void BM_NYISOLoadAndGeneration(benchmark::State& s) {
    // The averaging fields keep their defaults here, as this case selects its method through
    // ForecastingMethod.
    curtailment::BaselineOptions o;
    o.ForecastingMethod = curtailment::fmNYISO;
    o.NYISOReductionMethod = 2;
    o.NYISOWeatherTrueup = true;
    Recalculate(s, o);
}

}  // namespace

BENCHMARK(BM_PreviousDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDaysOfTenYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimilarDaysOf365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighestDaysOf365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NYISOLoadAndGeneration)->Unit(benchmark::kMillisecond);
