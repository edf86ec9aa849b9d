/*
 * Tests build a tariff with these helpers by reshaping the season and period that a new CRate
 * already has, then feed it hourly readings or compare it with another definition. The helpers
 * change the objects passed to them and keep no state of their own. The block builders empty a
 * list before filling it, while the hour builder only switches hours on, so hours have to be
 * cleared first when a period must hold nothing else. The filled three-season tariff gives its
 * seasons different values, so a mixed-up index shows in a comparison.
 */
#pragma once
// Small builders shared by the tariff tests.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <memory>

#include "app/tariff/CRate.h"
#include "platform/oleaut/OleDate.h"

namespace tarifftest {

// A date is a count of days, so an hour is 1/24 of one: hour 6 adds 0.25.
inline double Date(int y, int m, int d, int h = 0) { return oledate::DateSerial(y, m, d) + h / 24.0; }

// A reading for each hour from `from` (inclusive) to `to` (exclusive), from a
// function of the hour's time stamp that fills usage and peak.
inline void FeedHours(CRate& rate, double from, double to,
                      const std::function<void(double t, float& usage, float& peak)>& reading) {
    // Rounded, because the difference of two fractional dates times 24 can land just below a whole
    // number, and cutting it off would lose the last hour.
    const long hours = std::lround((to - from) * 24);
    for (long k = 0; k < hours; ++k) {
        // Each stamp is worked out from the start; adding 1/24 again and again would let the
        // rounding error grow over months of readings.
        const double t = from + k / 24.0;
        // Both start at 0 for each hour, so a function that leaves one of them alone feeds 0 and
        // not the value of the hour before.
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
    // The multiplier goes between limit and price in this call. The order of the list is the order
    // of the blocks, so the open-ended one, given with limit 0, has to come last.
    for (const auto& [limit, price] : blocks) tou.nAddEnergyBlockRate(limit, multiplier, price);
}

// Works as EnergyBlocks does, but has no multiplier to pass on.
inline void DemandBlocks(CRateTOUElement& tou, std::initializer_list<std::pair<float, float>> blocks) {
    while (tou.nGetLastBlockIndex(true) >= 0) tou.nDeleteLastBlock(true);
    for (const auto& [limit, price] : blocks) tou.nAddDemandBlockRate(limit, price);
}

// Sets a period's hours lo..hi (inclusive) on weekdays and/or weekend days.
inline void Hours(CRateTOUElement& tou, int lo, int hi, bool weekday, bool weekend) {
    for (int h = 0; h < 24; ++h) {
        // -1 is the stored True; a 1 would not count as on. Hours outside the range are left as
        // they were, so several calls add up.
        const int16_t on = (h >= lo && h <= hi) ? -1 : 0;
        if (weekday && on) tou.b_ActiveWeekday(h, on);
        if (weekend && on) tou.b_ActiveWeekend(h, on);
    }
}

// The first period of a new tariff is on at all hours, so this must come before Hours when the
// period is to hold a narrower range.
inline void NoHours(CRateTOUElement& tou) {
    for (int h = 0; h < 25; ++h) {
        tou.b_ActiveWeekday(h, 0);
        tou.b_ActiveWeekend(h, 0);
    }
}

// A three-season tariff with every list and value filled.
inline void FillThreeSeasons(CRate& rate) {
    rate.s_ReferenceName = "Big \"A\" rate";
    rate.s_UtilityName = "Pendrova Power";
    rate.b_ElectricRate = -1;
    // The first season keeps its default start of 1 January, so the three seasons cover the year
    // without a gap.
    rate.o_SeasonRate(0)->o_EndDate = Date(1998, 4, 30);
    rate.nAddSeason(Date(1998, 5, 1), Date(1998, 9, 30));
    rate.nAddSeason(Date(1998, 10, 1), Date(1998, 12, 31));
    for (int i = 0; i < 3; ++i) {
        CRateSeasonElement& s = *rate.o_SeasonRate(i);
        // The numbers 10, 11 and 12 differ from the indexes 0, 1 and 2, so code that takes one for
        // the other fails.
        s.n_SeasonID = 10 + i;
        s.f_CustomerCharge = 5.5f + i;
        s.f_MinimumBill = 20 + i;
        s.f_TaxRate(0, 1.5f);
        s.f_TaxRate(1, 2.5f + i);
        s.f_SurchargeDollarsPerKWh = 0.001f * (i + 1);
        // Adjustment 0 is 3 percent and adjustment 1 is a price per unit; the mask 1 set below
        // marks only the first as a percentage.
        s.f_AdjustPercent(0, 3);
        s.f_AdjustPercent(1, 0.02f);
        s.b_RatchetMonth(i + 5, -1);
        s.f_RatchetPercentOfPeakKW = 75;
        // Mask 3 sets bits 0 and 1, mask 2 only bit 1. The charge moves with the season: 0, 1, 2
        // for surcharges and 6, 5, 4 for taxes.
        s.n_ApplySurchargeTo(i, 3);
        s.n_ApplyTaxTo(6 - i, 2);
        s.n_AdjustInPercent(1);
        // Added to the period already there, this gives seasons 0, 1 and 2 two, three and four
        // periods.
        for (int t = 1; t <= i + 1; ++t) s.nAddTou();
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) {
            CRateTOUElement& tou = *s.o_TouRate(t);
            NoHours(tou);
            // Period 1 gets hours 4 to 7 on weekdays only, period 2 hours 8 to 11 on weekends too.
            // The last possible period ends at hour 15, so later hours belong to no period.
            Hours(tou, t * 4, t * 4 + 3, true, t % 2 == 0);
            EnergyBlocks(tou, {{100.0f * (t + 1), 0.1f}, {0, 0.05f + i}});
            DemandBlocks(tou, {{10, 4.0f + t}, {20, 3}, {0, 2}});
        }
    }
}

// Every member of two definitions agrees.
inline void ExpectSameDefinition(const CRate& a, const CRate& b) {
    EXPECT_EQ(b.s_ReferenceName, a.s_ReferenceName);
    EXPECT_EQ(b.s_UtilityName, a.s_UtilityName);
    EXPECT_EQ(b.s_CityState, a.s_CityState);
    EXPECT_EQ(b.s_RateClass, a.s_RateClass);
    EXPECT_EQ(b.s_RateName, a.s_RateName);
    EXPECT_EQ(b.s_RateType, a.s_RateType);
    EXPECT_EQ(b.s_EffectiveDate, a.s_EffectiveDate);
    EXPECT_EQ(b.s_Comments, a.s_Comments);
    EXPECT_EQ(b.b_ElectricRate, a.b_ElectricRate);
    // The ASSERT leaves this helper on a mismatch, so the loop never follows a null season
    // pointer. It does not stop the calling test, which goes on after the call.
    ASSERT_EQ(b.NumberOfSeasons(), a.NumberOfSeasons());
    for (int i = 0; i < a.NumberOfSeasons(); ++i) {
        // The traces add the season and period to a failure message, which would otherwise show
        // only the values.
        SCOPED_TRACE("season " + std::to_string(i));
        const CRateSeasonElement &x = *a.o_SeasonRate(i), &y = *b.o_SeasonRate(i);
        EXPECT_EQ(y.n_SeasonID, x.n_SeasonID);
        EXPECT_EQ(y.o_StartDate, x.o_StartDate);
        EXPECT_EQ(y.o_EndDate, x.o_EndDate);
        EXPECT_EQ(y.f_CustomerCharge, x.f_CustomerCharge);
        EXPECT_EQ(y.f_MinimumBill, x.f_MinimumBill);
        EXPECT_EQ(y.f_SurchargeDollarsPerKWh, x.f_SurchargeDollarsPerKWh);
        EXPECT_EQ(y.f_RatchetPercentOfPeakKW, x.f_RatchetPercentOfPeakKW);
        EXPECT_EQ(y.n_AdjustInPercent(), x.n_AdjustInPercent());
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(y.f_AdjustPercent(k), x.f_AdjustPercent(k));
            EXPECT_EQ(y.f_TaxRate(k), x.f_TaxRate(k));
        }
        // Surcharge masks run to charge 4 and tax masks to 6; a higher charge would read -1 on
        // both sides and compare equal without testing anything.
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(y.n_ApplySurchargeTo(c), x.n_ApplySurchargeTo(c)) << c;
        for (int c = 0; c <= 6; ++c) EXPECT_EQ(y.n_ApplyTaxTo(c), x.n_ApplyTaxTo(c)) << c;
        for (int m = 0; m < 12; ++m) EXPECT_EQ(y.b_RatchetMonth(m), x.b_RatchetMonth(m)) << m;
        ASSERT_EQ(y.nGetLastTouIndex(), x.nGetLastTouIndex());
        for (int t = 0; t <= x.nGetLastTouIndex(); ++t) {
            SCOPED_TRACE("period " + std::to_string(t));
            const CRateTOUElement &p = *x.o_TouRate(t), &q = *y.o_TouRate(t);
            EXPECT_EQ(q.n_TouID, p.n_TouID);
            for (int h = 0; h < 24; ++h) {
                EXPECT_EQ(q.b_ActiveWeekday(h), p.b_ActiveWeekday(h)) << h;
                EXPECT_EQ(q.b_ActiveWeekend(h), p.b_ActiveWeekend(h)) << h;
            }
            for (bool demand : {true, false}) {
                ASSERT_EQ(q.nGetLastBlockIndex(demand), p.nGetLastBlockIndex(demand));
                for (int k = 0; k <= p.nGetLastBlockIndex(demand); ++k) {
                    const CRateBlockElement& u = demand ? *p.o_DemandBlockRate(k) : *p.o_EnergyBlockRate(k);
                    // The arguments cannot be swapped: for a demand block b must hold multiplier 0
                    // whatever a holds, while for an energy block the two must agree.
                    const CRateBlockElement& v = demand ? *q.o_DemandBlockRate(k) : *q.o_EnergyBlockRate(k);
                    EXPECT_EQ(v.n_BlockID, u.n_BlockID);
                    EXPECT_EQ(v.f_Limit, u.f_Limit);
                    EXPECT_EQ(v.f_PricePerUnit, u.f_PricePerUnit);
                    // A demand block reads back without a multiplier.
                    EXPECT_EQ(v.f_ExpansionMultiplier, demand ? 0.0f : u.f_ExpansionMultiplier);
                }
            }
        }
    }
}

}  // namespace tarifftest
