// The time-zone database: the first read of a zone (its per-year rules computed from
// ICU) and the reads a zone load makes once the zone is known.
#include <benchmark/benchmark.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/tz/TimeZones.h"
#include "platform/tz/ZoneRules.h"

namespace {

// The per-year rules of one zone over the whole range, as built on first use.
void BM_ZoneYearRules(benchmark::State& state) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    for (auto _ : state) {
        for (int y = tz::kFirstYear; y <= tz::kLastYear; ++y) benchmark::DoNotOptimize(tz::detail::YearRule(*basic, y));
    }
    state.SetItemsProcessed(state.iterations() * (tz::kLastYear - tz::kFirstYear + 1));
}
BENCHMARK(BM_ZoneYearRules);

// Everything a zone load reads through the registry: the zone's texts and TZI, then
// FirstEntry, LastEntry and one TZI per year.
void BM_LoadZoneThroughRegistry(benchmark::State& state) {
    tz::InstallTimeZoneProvider();
    const std::string path = std::string(tz::kTimeZonesKey) + "\\Eastern Standard Time";
    std::vector<std::uint8_t> data;
    for (auto _ : state) {
        reg::HKey k{};
        reg::OpenKey(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ, &k);
        for (const char* name : {"Display", "Std", "Dlt", "TZI"}) reg::QueryValue(k, name, nullptr, &data);
        reg::HKey dyn{};
        reg::OpenKey(k, "Dynamic DST", reg::KEY_READ, &dyn);
        reg::QueryValue(dyn, "FirstEntry", nullptr, &data);
        reg::QueryValue(dyn, "LastEntry", nullptr, &data);
        for (int y = tz::kFirstYear; y <= tz::kLastYear; ++y) reg::QueryValue(dyn, std::to_string(y), nullptr, &data);
        reg::CloseKey(dyn);
        reg::CloseKey(k);
    }
}
BENCHMARK(BM_LoadZoneThroughRegistry);

void BM_ZoneNames(benchmark::State& state) {
    tz::InstallTimeZoneProvider();
    std::string name;
    for (auto _ : state) {
        reg::HKey k{};
        reg::OpenKey(reg::HKEY_LOCAL_MACHINE, tz::kTimeZonesKey, reg::KEY_READ, &k);
        for (std::uint32_t i = 0; reg::EnumKey(k, i, &name) == reg::ERROR_SUCCESS; ++i) benchmark::DoNotOptimize(name);
        reg::CloseKey(k);
    }
}
BENCHMARK(BM_ZoneNames);

void BM_MachineZone(benchmark::State& state) {
    setenv("TZ", "America/New_York", 1);
    tz::TimeZoneInformation info;
    for (auto _ : state) benchmark::DoNotOptimize(tz::GetTimeZoneInformation(&info));
}
BENCHMARK(BM_MachineZone);

}  // namespace
