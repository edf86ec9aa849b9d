// The copy of a profile's values out into a caller's vector, whatever the
// vector held before, against a plain loop over the raw values.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"

namespace {

constexpr double kMissing = MISSING_VALUE;

// The samples are 900 seconds apart while the unit's demand rate is 3600, so the raw, demand and
// consumption settings are not all the same plain copy.
std::shared_ptr<clsLoadshape> CopyOutProfile(size_t n) {
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = true;
    p->Units(u);
    p->SampleRate(900);
    p->StartTime(oledate::DateSerial(2010, 1, 1));
    std::vector<double> v(n);
    std::vector<int16_t> flags(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // Index 4 is missing and index 2 inactive, so even the profile of 7 values has one of
        // each; index 33 is the first that is both. Eighths are exact in binary.
        v[i] = i % 29 == 4 ? kMissing : static_cast<double>(i % 1000) / 8.0;
        if (i % 31 == 2) flags[i] = -1;
    }
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    p->CopyInactiveVectorIn(flags);
    return p;
}

// The missing mark is tested before the ratio is applied, because a scaled mark would no longer
// equal MISSING_VALUE.
std::vector<double> Expected(const clsLoadshape& p, int32_t demand, bool includeInactive) {
    const double r = p.ConversionRatio(demand);
    std::vector<double> out;
    for (size_t i = 0; i < p.RawValues().size(); ++i) {
        const double v = p.RawValues()[i];
        out.push_back((p.InactiveFlags()[i] != 0 && !includeInactive) || v == kMissing ? kMissing : v * r);
    }
    return out;
}

TEST(CopyOutTest, WhateverTheVectorHeld) {
    // Short and long (several MB: the long-series path) profiles; vectors
    // empty, longer, shorter, and shorter with room to spare.
    for (const size_t n : {size_t{7}, size_t{700001}}) {
        const auto p = CopyOutProfile(n);
        for (const int32_t demand : {DemandFlag::Raw, DemandFlag::Demand, DemandFlag::Consumption}) {
            for (const bool inactive : {false, true}) {
                // Worked out once for each setting, since the result must not depend on what the
                // target vector held.
                const std::vector<double> want = Expected(*p, demand, inactive);
                std::vector<double> reserved;
                reserved.reserve(n + 10);
                reserved.assign(3, 1.5);
                for (std::vector<double> held :
                     {std::vector<double>{}, std::vector<double>(n + 5, 9.0), std::vector<double>(n / 2, 9.0), reserved}) {
                    p->CopyYVectorOut(held, demand, inactive);
                    // Vector equality covers the length too: for n = 7 a vector that arrives with
                    // 12 elements must leave with 7, and no 9.0 may remain in it.
                    EXPECT_EQ(held, want) << n << " " << demand << " " << inactive;
                }
            }
        }
    }
}

}  // namespace
