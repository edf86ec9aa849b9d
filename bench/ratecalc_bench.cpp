// The rate calculator's update: ten profiles of one year of quarter hours
// (35,040 values each) billed under three tariffs (one with time of use and
// blocks), into the chart and the summary grid.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/tariff/CRateIO.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "bench/QuietHost.h"

namespace {

// The function-local statics build the application on the first call and hand the same one back
// afterwards. argc and argv are static because QApplication keeps referring to them for as long as
// it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "ratecalc_bench";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform while QApplication is constructed, so this has to come first; a value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TZ")) setenv("TZ", "America/New_York", 1);
    // Settings and the rates database go to a folder of their own, never the user's.
    static const std::string home = [] {
        // The process ID keeps two runs at the same time out of each other's folder.
        const auto dir = std::filesystem::temp_directory_path() / ("ratecalc_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("KESTRABEL_HOME", dir.c_str(), 1);
        return dir.string();
    }();
    // Registered once the path is made, so it runs before the path is destroyed.
    static const bool cleanup = (std::atexit([] {
                                     std::error_code ec;
                                     // The error_code form reports a failed removal in ec instead
                                     // of throwing, which inside an exit handler would end the
                                     // program.
                                     std::filesystem::remove_all(home, ec);
                                 }),
                                 true);
    (void)cleanup;
    static QApplication a(argc, argv);
    return a;
}

using bench::QuietHost;

void storeTariffs(const std::string& path) {
    CRateIO io;
    io.SetRateDBName(path);
    // Sets only season 0, period 0 and block 0, which a new CRate already holds, so the bill has a
    // single energy price and a fixed charge.
    auto flat = [&](const std::string& name, float price, float customer) {
        auto r = std::make_shared<CRate>();
        r->s_ReferenceName = name;
        r->b_ElectricRate = -1;
        r->o_SeasonRate(0)->f_CustomerCharge = customer;
        r->o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit = price;
        io.Rate(r);
        io.nSaveRateToDatabase(false);
    };
    flat("Flat", 0.11f, 10);
    flat("Flat with customer charge", 0.09f, 45);
    // Two seasons, four periods, five energy blocks and a demand charge.
    auto tou = std::make_shared<CRate>();
    tou->s_ReferenceName = "Time of use";
    tou->b_ElectricRate = -1;
    tou->o_SeasonRate(0)->o_EndDate = oledate::DateSerial(1998, 5, 31);
    tou->nAddSeason(oledate::DateSerial(1998, 6, 1), oledate::DateSerial(1998, 12, 31));
    for (int i = 0; i < 2; ++i) {
        CRateSeasonElement& s = *tou->o_SeasonRate(i);
        // Starts at 1 because the season already has period 0; three more make four.
        for (int t = 1; t <= 3; ++t) s.nAddTou();
        for (int t = 0; t < 4; ++t) {
            CRateTOUElement& p = *s.o_TouRate(t);
            for (int h = 0; h < 24; ++h) {
                // Gives each weekday hour to exactly one period: 0-7 to 0, 8-11 to 1, 12-17 to 3
                // and 18-23 to 2. Hour 9, for example, fails h < 8, passes h < 12 and is active
                // only when t is 1.
                const bool mine = (h < 8 ? 0 : h < 12 ? 1 : h < 18 ? 3 : 2) == t;
                p.b_ActiveWeekday(h, mine ? -1 : 0);
                p.b_ActiveWeekend(h, t == 0 ? -1 : 0);
            }
            // Drops the energy block the period starts with, so the five added next are its only
            // ones; the demand block stays and is priced below.
            p.nDeleteLastBlock(false);
            for (int b = 0; b < 5; ++b) p.nAddEnergyBlockRate(b < 4 ? 500.0f : 0.0f, 0, 0.05f + 0.01f * t + 0.002f * b);
            p.o_DemandBlockRate(0)->f_PricePerUnit = 4.0f + t;
        }
        s.f_CustomerCharge = 20;
        s.f_TaxRate(0, 7.5f);
        s.bApplyTax(0, 1, 1);
    }
    io.Rate(tou);
    io.nSaveRateToDatabase(false);
}

ProfileSet tenProfiles() {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandUnit = "kW";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = true;
    unit->IsConsumable = true;
    ProfileSet set;
    constexpr int n = 35040;
    for (int k = 0; k < 10; ++k) {
        auto p = std::make_shared<clsLoadshape>();
        p->Title1 = "Profile " + std::to_string(k + 1);
        p->TimeZone(modTimeZone::GetUTCTimeZone());
        p->Units(unit);
        p->SampleRate(900);
        // 1/96 of a day is 15 minutes: the first sample is stamped 00:15 on 1 January, and the
        // last of the 35,040 falls on midnight ending the year.
        p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 96);
        std::vector<double> v(n);
        // The sine repeats about every 96 samples, a day, and k shifts its phase by a radian per
        // profile. The 97-step ramp drifts against the day; values stay between 10 and 79.6.
        for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 40 + 30 * std::sin(i * 0.0654 + k) + (i % 97) * 0.1;
        p->CopyYVectorIn(v, DemandFlag::Raw, true);
        set.Add(p);
    }
    return set;
}

void BM_RateCalcUpdate(benchmark::State& state) {
    App();
    static QuietHost host;
    setDocumentHost(&host);
    const std::string db = std::string(std::getenv("KESTRABEL_HOME")) + "/bench_rates.db";
    // The library may call this function several times while it settles the iteration count, so
    // each call starts without tariffs left from before.
    std::filesystem::remove(db);
    storeTariffs(db);
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(db));
    modMain::ResetDocument();
    auto* view = ui::Load<frmViewRateCalc>();
    view->lstRates[0]->setSelected(0, true);
    view->lstRates[0]->setSelected(1, true);
    view->lstRates[0]->setSelected(2, true);
    modMain::AddProfiles(tenProfiles());
    // Taken once, after the profiles are added, so the timed loop holds nothing but UpdateData.
    const ProfileSet all = modMain::Document().Profiles;
    for (auto _ : state) view->UpdateData(all);
    // Read while the form still exists; it is unloaded next, before the document is reset and the
    // host withdrawn.
    state.counters["series"] = view->chtRateCalc->ChartGroups(1).Data().NumSeries();
    ui::Unload(view);
    modMain::ResetDocument();
    setDocumentHost(nullptr);
    std::filesystem::remove(db);
}
BENCHMARK(BM_RateCalcUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
