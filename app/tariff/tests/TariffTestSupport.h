#pragma once
// Small builders shared by the tariff tests.
#include <cmath>
#include <functional>
#include <memory>

#include "app/tariff/CRate.h"
#include "platform/oleaut/OleDate.h"

namespace tarifftest {

inline double Date(int y, int m, int d, int h = 0) { return oledate::DateSerial(y, m, d) + h / 24.0; }

// A reading for each hour from `from` (inclusive) to `to` (exclusive), from a
// function of the hour's time stamp that fills usage and peak.
inline void FeedHours(CRate& rate, double from, double to,
                      const std::function<void(double t, float& usage, float& peak)>& reading) {
    const long hours = std::lround((to - from) * 24);
    for (long k = 0; k < hours; ++k) {
        const double t = from + k / 24.0;
        float usage = 0, peak = 0;
        reading(t, usage, peak);
        rate.AddReading(t, usage, peak);
    }
}

// The one period of the first season of a new tariff (in force at all hours).
inline CRateTOUElement& OnlyPeriod(CRate& rate) { return *rate.o_SeasonRate(0)->o_TouRate(0); }

// Makes a period's energy blocks: limits and prices, the last one open-ended.
inline void EnergyBlocks(CRateTOUElement& tou, std::initializer_list<std::pair<float, float>> blocks,
                         float multiplier = 0) {
    while (tou.nGetLastBlockIndex(false) >= 0) tou.nDeleteLastBlock(false);
    for (const auto& [limit, price] : blocks) tou.nAddEnergyBlockRate(limit, multiplier, price);
}

inline void DemandBlocks(CRateTOUElement& tou, std::initializer_list<std::pair<float, float>> blocks) {
    while (tou.nGetLastBlockIndex(true) >= 0) tou.nDeleteLastBlock(true);
    for (const auto& [limit, price] : blocks) tou.nAddDemandBlockRate(limit, price);
}

// Sets a period's hours lo..hi (inclusive) on weekdays and/or weekend days.
inline void Hours(CRateTOUElement& tou, int lo, int hi, bool weekday, bool weekend) {
    for (int h = 0; h < 24; ++h) {
        const int16_t on = (h >= lo && h <= hi) ? -1 : 0;
        if (weekday && on) tou.b_ActiveWeekday(h, on);
        if (weekend && on) tou.b_ActiveWeekend(h, on);
    }
}

inline void NoHours(CRateTOUElement& tou) {
    for (int h = 0; h < 25; ++h) {
        tou.b_ActiveWeekday(h, 0);
        tou.b_ActiveWeekend(h, 0);
    }
}

}  // namespace tarifftest
