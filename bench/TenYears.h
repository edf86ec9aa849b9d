#pragma once
// The profile the analysis benchmarks work on: ten years of 15-minute kW
// values in New York time, one sample in 37 missing; and a settings folder of
// the benchmark's own, away from the user's.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "bench/ScratchHome.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace bench {

constexpr int kTenYearSamples = 350592;

inline void UseScratchHome(const char* name) { ScratchHome(name); }

// `samples` 15-minute kW values from 2000-01-01 in New York time, one in 37
// missing; `seed` shifts the pattern so that profiles of one run differ.
inline std::shared_ptr<clsLoadshape> SampleProfile(const char* benchName, int samples, int seed = 0) {
    UseScratchHome(benchName);
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    p->Units(unit);
    p->StartTime(oledate::DateSerial(2000, 1, 1) + 15 / 1440.0);
    p->SampleRate(900);
    std::vector<double> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        v[static_cast<size_t>(i)] = 50 + static_cast<double>((static_cast<int64_t>(i) * 7919 + seed) % 1000) / 10.0;
    for (int i = 0; i < samples; i += 37) v[static_cast<size_t>(i)] = MISSING_VALUE;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    return p;
}

inline std::shared_ptr<clsLoadshape> TenYears(const char* benchName) {
    return SampleProfile(benchName, kTenYearSamples);
}

}  // namespace bench
