// The tariff code's hot paths: the bill of 1, 10 and 100 years of 15-minute
// data (35,040 samples a year) under one four-period time-of-use tariff, read
// from the rates database as the rate calculator does for every bill (again
// when every bill has to query it); reading a tariff alone; the bill engine
// alone on the same year's 8,760 hourly readings; and saving 100 tariffs of
// four seasons with four periods each to a fresh SQLite file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchHome.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/clsRate.h"
#include "platform/oleaut/OleDate.h"

namespace {

const std::string& scratch() { return bench::ScratchHome("tariff-bench"); }

// Four seasons; in each, off peak, two mid peaks and on peak on weekdays,
// three energy steps and two demand steps per period, surcharges and taxes.
void FourPeriodTariff(CRate& rate, const std::string& name) {
    rate.s_ReferenceName = name;
    rate.s_UtilityName = "Bench Power";
    rate.b_ElectricRate = -1;
    const int starts[] = {1, 4, 7, 10};
    rate.o_SeasonRate(0)->o_EndDate = oledate::DateSerial(1998, 3, 31);
    for (int i = 1; i < 4; ++i)  // day 0 is the last day of the month before
        rate.nAddSeason(oledate::DateSerial(1998, starts[i], 1), oledate::DateSerial(1998, starts[i] + 3, 0));
    for (int i = 0; i < 4; ++i) {
        CRateSeasonElement& s = *rate.o_SeasonRate(i);
        s.f_CustomerCharge = 25;
        s.f_MinimumBill = 50;
        s.f_SurchargeDollarsPerKWh = 0.002f;
        s.n_AdjustInPercent(1);
        s.f_AdjustPercent(0, 3);
        s.bApplySurcharge(0, CRate::nEnergyChargeIndex, 1);
        s.f_TaxRate(0, 6);
        s.bApplyTax(0, CRate::nEnergyChargeIndex, 1);
        s.bApplyTax(0, CRate::nDemandChargeIndex, 1);
        s.f_RatchetPercentOfPeakKW = 80;
        s.b_RatchetMonth(6, -1);
        for (int t = 1; t < 4; ++t) s.nAddTou();
        const int lo[] = {0, 8, 19, 12}, hi[] = {7, 11, 21, 18};
        for (int t = 0; t < 4; ++t) {
            CRateTOUElement& tou = *s.o_TouRate(t);
            for (int h = 0; h < 24; ++h) {
                const bool on = (h >= lo[t] && h <= hi[t]) || (t == 0 && h >= 22);
                tou.b_ActiveWeekday(h, on ? -1 : 0);
                tou.b_ActiveWeekend(h, t == 0 ? -1 : 0);
            }
            tou.nDeleteLastBlock(false);
            tou.nAddEnergyBlockRate(500, 0, 0.08f + 0.02f * t);
            tou.nAddEnergyBlockRate(2000, 0, 0.07f + 0.02f * t);
            tou.nAddEnergyBlockRate(0, 0, 0.06f + 0.02f * t);
            tou.nDeleteLastBlock(true);
            tou.nAddDemandBlockRate(50, 4.0f * t);
            tou.nAddDemandBlockRate(0, 3.0f * t);
        }
    }
}

std::shared_ptr<clsLoadshape> YearsOf15Minutes(int years) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = true;
    unit->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    // A zone without daylight saving, so a whole-array bill can take the same hours.
    p->TimeZone(modTimeZone::LoadTimeZone("US Mountain Standard Time"));
    p->Units(unit);
    p->SampleRate(900);
    p->StartTime(oledate::DateSerial(2006, 1, 1) + 15 / 1440.0);
    std::vector<double> v(static_cast<size_t>(35040) * static_cast<size_t>(years));
    for (size_t i = 0; i < v.size(); ++i) v[i] = 50 + 30 * ((i / 4) % 24 >= 9 && (i / 4) % 24 < 18) + (i % 7);
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    return p;
}

// The bill of 1, 10 and 100 years (the argument). The counter ns_per_value is
// the time per 15-minute value, the same at every size when the time grows
// linearly. The numpy reference (bench/numpy_reference.py) bills the same data.
void BM_BillOf15MinuteData(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    auto io = std::make_shared<CRateIO>();
    io->SetRateDBName(scratch() + "/bill.db");
    auto rate = std::make_shared<CRate>();
    FourPeriodTariff(*rate, "Four periods");
    io->Rate(rate);
    io->nDeleteRateFromDatabase("Four periods");
    io->nSaveRateToDatabase(false);
    clsRate bill;
    bill.RateIO = io;
    bill.RateSchedule = "Four periods";
    bill.Loadshape = YearsOf15Minutes(years);
    for (auto _ : state) {
        if (bill.Calculate(1) != 12 * years) state.SkipWithError(bill.LastError().c_str());
        benchmark::DoNotOptimize(bill.TotalDollars());
    }
    double total = 0;
    for (double d : bill.TotalDollars()) total += d;
    state.counters["total_dollars"] = total;
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 35040.0 * years * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BillOf15MinuteData)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Two stored copies of the four-period tariff, billed or read in turn so that
// every read queries the database. Their names.
std::vector<std::string> TwoTariffs(CRateIO& io) {
    const std::vector<std::string> names = {"Four periods", "Four periods too"};
    for (const auto& name : names) {
        auto rate = std::make_shared<CRate>();
        FourPeriodTariff(*rate, name);
        io.Rate(rate);
        io.nDeleteRateFromDatabase(name);
        io.nSaveRateToDatabase(false);
    }
    return names;
}

// The same bill when every bill has to query its tariff: two stored copies of
// it billed in turn, as when the tariff or the database changed since the
// last bill (a bill of the same tariff on an unchanged database reuses the
// rows of the last read).
void BM_BillQueryingItsTariff(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    auto io = std::make_shared<CRateIO>();
    io->SetRateDBName(scratch() + "/bill.db");
    const std::vector<std::string> names = TwoTariffs(*io);
    clsRate bill;
    bill.RateIO = io;
    bill.Loadshape = YearsOf15Minutes(years);
    int k = 0;
    for (auto _ : state) {
        bill.RateSchedule = names[k++ % 2];
        if (bill.Calculate(1) != 12 * years) state.SkipWithError(bill.LastError().c_str());
        benchmark::DoNotOptimize(bill.TotalDollars());
    }
    double total = 0;
    for (double d : bill.TotalDollars()) total += d;
    state.counters["total_dollars"] = total;
}
BENCHMARK(BM_BillQueryingItsTariff)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Reading a tariff from the rates database, which every bill starts with:
// two tariffs in turn, so every read queries the database (reading the same
// tariff again on an unchanged database takes the rows kept from before).
void BM_ReadTariff(benchmark::State& state) {
    auto io = std::make_shared<CRateIO>();
    io->SetRateDBName(scratch() + "/read.db");
    const std::vector<std::string> names = TwoTariffs(*io);
    int k = 0;
    for (auto _ : state) {
        io->Rate()->s_ReferenceName = names[k++ % 2];
        io->nGetRateValuesFromDatabase();
        benchmark::DoNotOptimize(io->Rate()->nGetLastSeasonIndex());
    }
}
BENCHMARK(BM_ReadTariff)->Unit(benchmark::kMicrosecond);

void BM_EngineOfAYearOfHours(benchmark::State& state) {
    scratch();
    const double start = oledate::DateSerial(2006, 1, 1);
    for (auto _ : state) {
        CRate rate;
        FourPeriodTariff(rate, "engine");
        rate.SetNumberOfMonths(12);
        for (int h = 0; h < 8760; ++h) rate.AddReading(start + h / 24.0, 60.0f + h % 13, 80.0f + h % 17);
        rate.CalculateRateCost();
        benchmark::DoNotOptimize(rate.fTotalPerMonth(12));
    }
}
BENCHMARK(BM_EngineOfAYearOfHours)->Unit(benchmark::kMillisecond);

void BM_Save100Tariffs(benchmark::State& state) {
    std::vector<std::shared_ptr<CRate>> rates;
    for (int k = 0; k < 100; ++k) {
        rates.push_back(std::make_shared<CRate>());
        FourPeriodTariff(*rates.back(), "Tariff " + std::to_string(k));
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = scratch() + "/save" + std::to_string(run++) + ".db";
        auto io = std::make_unique<CRateIO>();
        io->SetRateDBName(path);
        state.ResumeTiming();
        for (const auto& r : rates) {
            io->Rate(r);
            io->nSaveRateToDatabase(false);
        }
        state.PauseTiming();
        io.reset();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Save100Tariffs)->Unit(benchmark::kMillisecond);

}  // namespace
