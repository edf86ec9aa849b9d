// The bill engine on small tariffs whose bills are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/tariff/CRate.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/testing/TestSupport.h"

using namespace tarifftest;
using testsupport::ErrorNumberOf;

namespace {

// Half a cent either way, since the engine returns single-precision amounts and the expected ones
// are worked out in double.
constexpr double Cent = 0.005;

// One month's expected results, in the column order of the ExpectMonth calls below: energy, peak,
// then the six dollar amounts that make up the total.
struct Month {
    double energyUse, peak, energyDollars, demandDollars, customerDollars, adjustment, surcharges, taxes;
};

void ExpectMonth(const CRate& rate, int n, const Month& m) {
    SCOPED_TRACE("month " + std::to_string(n));
    EXPECT_NEAR(rate.f_EnergyUse(n), m.energyUse, 0.01);
    EXPECT_NEAR(rate.f_PeakDemand(n), m.peak, 0.01);
    EXPECT_NEAR(rate.f_EnergyDollars(n), m.energyDollars, Cent);
    EXPECT_NEAR(rate.f_DemandDollars(n), m.demandDollars, Cent);
    EXPECT_NEAR(rate.f_CustomerDollars(n), m.customerDollars, Cent);
    // The accessor names run crosswise to the expected fields: f_SurchargeDollars returns the
    // energy cost adjustment and f_AdjustmentDollars the two surcharges. Swapping these two lines
    // to match the names would break every case that has either charge.
    EXPECT_NEAR(rate.f_SurchargeDollars(n), m.adjustment, Cent);
    EXPECT_NEAR(rate.f_AdjustmentDollars(n), m.surcharges, Cent);
    EXPECT_NEAR(rate.f_TaxDollars(n), m.taxes, Cent);
    // The total is built from the expected parts, so the engine's total is checked against the
    // components and not against itself. The tolerance is doubled because the small errors of six
    // amounts add up.
    const double total = m.energyDollars + m.demandDollars + m.customerDollars + m.adjustment + m.surcharges + m.taxes;
    EXPECT_NEAR(rate.fTotalPerMonth(n), total, 2 * Cent);
}

// One kWh in every hour, peak 1.
void Flat(double, float& u, float& p) { u = 1, p = 1; }

TEST(BillEngine, FlatTariffBillsCalendarMonths) {
    CRate rate;
    rate.o_SeasonRate(0)->f_CustomerCharge = 10;
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    rate.SetNumberOfMonths(3);
    // The end date is not fed: March stops before 1 April, which gives the 744 hours expected
    // below and keeps the readings within three months.
    FeedHours(rate, Date(2006, 1, 1), Date(2006, 4, 1), [](double t, float& u, float& p) {
        u = 1;
        // The raised hour sits in the middle month, so a peak carried over into March, or credited
        // to January, would show.
        p = t == Date(2006, 2, 10, 17) ? 9.5f : 2;  // February's peak hour
    });
    rate.CalculateRateCost();
    ExpectMonth(rate, 1, {744, 2, 74.40, 0, 10, 0, 0, 0});
    ExpectMonth(rate, 2, {672, 9.5, 67.20, 0, 10, 0, 0, 0});
    ExpectMonth(rate, 3, {744, 2, 74.40, 0, 10, 0, 0, 0});
    EXPECT_EQ(rate.nMonthCount(), 3);
    // Readings are counted from 0, months from 1.
    EXPECT_EQ(rate.fReadingUsage(0), 1.0f);
    // The total of a month past the last one reads as 0, whereas f_EnergyUse refuses such a month,
    // as MisuseIsRefused shows.
    EXPECT_EQ(rate.fTotalPerMonth(4), 0.0f);
}

TEST(BillEngine, TwoSeasonsAcrossTheYearEndAndASeasonChangeInsideAMonth) {
    // Winter 1 Nov - 10 Apr runs over the year's end; summer 11 Apr - 31 Oct.
    CRate rate;
    CRateSeasonElement& winter = *rate.o_SeasonRate(0);
    // The start lies after the end within the same year, which is what makes this season run over
    // the year's end. The readings are from 2005 and 2006, so only the month and day of a season's
    // dates count, not their year.
    winter.o_StartDate = Date(1998, 11, 1);
    winter.o_EndDate = Date(1998, 4, 10);
    winter.f_CustomerCharge = 30;
    EnergyBlocks(*winter.o_TouRate(0), {{0, 0.10f}});
    rate.nAddSeason(Date(1998, 4, 11), Date(1998, 10, 31));
    CRateSeasonElement& summer = *rate.o_SeasonRate(1);
    summer.f_CustomerCharge = 60;
    EnergyBlocks(*summer.o_TouRate(0), {{0, 0.20f}});

    // December to April: the five months cross both the year's end and the change of season on 11
    // April.
    rate.SetNumberOfMonths(5);
    FeedHours(rate, Date(2005, 12, 1), Date(2006, 5, 1), Flat);
    rate.CalculateRateCost();
    ExpectMonth(rate, 1, {744, 1, 74.40, 0, 30, 0, 0, 0});  // December 2005
    ExpectMonth(rate, 2, {744, 1, 74.40, 0, 30, 0, 0, 0});  // January 2006
    ExpectMonth(rate, 3, {672, 1, 67.20, 0, 30, 0, 0, 0});
    ExpectMonth(rate, 4, {744, 1, 74.40, 0, 30, 0, 0, 0});
    // April: days 1-10 winter (240 kWh at 0.10, 10/30 of 30), 11-30 summer
    // (480 kWh at 0.20, 20/30 of 60).
    ExpectMonth(rate, 5, {720, 1, 24 + 96, 0, 10 + 40, 0, 0, 0});
    // The billing year has to change between the first two months although both are billed in the
    // same season.
    EXPECT_EQ(rate.nBillingYear(1), 2005);
    EXPECT_EQ(rate.nBillingYear(2), 2006);
}

TEST(BillEngine, FourTimeOfUsePeriodsWithWeekendsAndHolidays) {
    // Off peak: weekdays 0-7 and 22-23, all weekend hours; mid peak 2:
    // weekdays 8-11; mid peak 1: weekdays 19-21; on peak: weekdays 12-18.
    CRate rate;
    CRateSeasonElement& s = *rate.o_SeasonRate(0);
    // A season starts with one period, so three more make the four used below.
    for (int i = 0; i < 3; ++i) s.nAddTou();
    const float energy[] = {0.05f, 0.08f, 0.10f, 0.20f};
    const float demand[] = {1, 0, 0, 10};
    for (int t = 0; t < 4; ++t) {
        // Each period is emptied first, so that its hours are just those given below. Together
        // they cover each weekday hour once (10 + 4 + 3 + 7 = 24) and give the weekend wholly to
        // period 0.
        NoHours(*s.o_TouRate(t));
        EnergyBlocks(*s.o_TouRate(t), {{0, energy[t]}});
        DemandBlocks(*s.o_TouRate(t), {{0, demand[t]}});
    }
    // The last two arguments choose weekdays and weekends, in that order.
    Hours(*s.o_TouRate(0), 0, 7, true, false);
    Hours(*s.o_TouRate(0), 22, 23, true, false);
    Hours(*s.o_TouRate(0), 0, 23, false, true);
    Hours(*s.o_TouRate(1), 8, 11, true, false);
    Hours(*s.o_TouRate(2), 19, 21, true, false);
    Hours(*s.o_TouRate(3), 12, 18, true, false);

    // July 2006 begins on a Saturday: 21 weekdays and 10 weekend days.
    rate.SetNumberOfMonths(1);
    // Every hour has a demand of 1 except two, placed so that each sets the peak of a different
    // period.
    FeedHours(rate, Date(2006, 7, 1), Date(2006, 8, 1), [](double t, float& u, float& p) {
        u = 1;
        p = 1;
        if (t == Date(2006, 7, 8, 14)) p = 50;  // Saturday afternoon: off peak
        // Were the holiday billed like a weekend, the on-peak demand would stay at 1 and the
        // demand charge would be 50 + 10 = 60 dollars instead of 140.
        if (t == Date(2006, 7, 4, 13)) p = 9;   // Independence Day is billed as a weekday: on peak
    });
    rate.CalculateRateCost();
    // Energy: off 21*10 + 10*24 = 450, mid 2 84, mid 1 63, on 147.
    const double energyDollars = 450 * 0.05 + 84 * 0.08 + 63 * 0.10 + 147 * 0.20;
    // Each period is charged for its own highest demand, so the demand dollars are the sum of two
    // peaks, while the month's peak is the single highest, 50. The energy comes to 22.50 + 6.72 +
    // 6.30 + 29.40 = 64.92 dollars.
    ExpectMonth(rate, 1, {744, 50, energyDollars, 50 * 1 + 9 * 10, 0, 0, 0, 0});
}

// Energy and peak of the month's one big hour, and the dollars that the tiered prices should make
// of them.
struct BlockCase {
    float energy, peak;
    double energyDollars, demandDollars;
};

class BlockWalk : public ::testing::TestWithParam<BlockCase> {};

// The whole month's energy and its peak in the first hour of January, zero after.
void OneBigHour(CRate& rate, float energy, float peak) {
    rate.SetNumberOfMonths(1);
    FeedHours(rate, Date(2006, 1, 1), Date(2006, 2, 1), [&](double t, float& u, float& p) {
        // In the other hours u and p are left as the helper hands them in, so the case depends on
        // their being zero there.
        if (t == Date(2006, 1, 1)) u = energy, p = peak;
    });
    rate.CalculateRateCost();
}

TEST_P(BlockWalk, EnergyAndDemandBlocks) {
    const BlockCase c = GetParam();
    CRate rate;
    // The sizes are widths of the steps, not running limits: the second step covers 101 to 300
    // kWh. The last step takes whatever is left, whatever its size says; here that is 999, in the
    // demand blocks 0.
    EnergyBlocks(OnlyPeriod(rate), {{100, 0.10f}, {200, 0.08f}, {999, 0.05f}});
    DemandBlocks(OnlyPeriod(rate), {{10, 5}, {0, 3}});
    OneBigHour(rate, c.energy, c.peak);
    EXPECT_NEAR(rate.f_EnergyDollars(1), c.energyDollars, Cent);
    EXPECT_NEAR(rate.f_DemandDollars(1), c.demandDollars, Cent);
}

// The first case runs through all the steps: 10 + 16 + 7.50 dollars of energy and 50 + 45 of
// demand. The others stay inside the first step, end exactly on a step's edge (100 and 300 kWh, 10
// kW), or use nothing at all.
INSTANTIATE_TEST_SUITE_P(Cases, BlockWalk,
                         ::testing::Values(BlockCase{450, 25, 100 * 0.10 + 200 * 0.08 + 150 * 0.05, 10 * 5 + 15 * 3},
                                           BlockCase{50, 5, 5.00, 25},
                                           BlockCase{100, 10, 10.00, 50},  // exactly the first step
                                           BlockCase{300, 0, 10 + 16, 0}, BlockCase{0, 0, 0, 0}));

TEST(BillEngine, ExpandingBlocksGrowWithThePeak) {
    // 200 kWh per kW of peak at 0.10, the rest at 0.05: a peak of 10 makes the first step 2,000 kWh.
    CRate rate;
    // The final argument turns on the scaling by peak. Without it the first step would stay at 200
    // kWh and the bill would be 20 + 115 = 135 dollars instead of 225.
    EnergyBlocks(OnlyPeriod(rate), {{200, 0.10f}, {0, 0.05f}}, 1);
    OneBigHour(rate, 2500, 10);
    EXPECT_NEAR(rate.f_EnergyDollars(1), 2000 * 0.10 + 500 * 0.05, Cent);
}

TEST(BillEngine, BlocksAreWalkedByIdNotByPosition) {
    CRate rate;
    EnergyBlocks(OnlyPeriod(rate), {{999, 0.05f}, {100, 0.10f}});
    // Both ids are changed so that they stay distinct. Walked by position, all 150 kWh would fall
    // into the open-ended step and cost 7.50 dollars; walked by id they cost 12.50.
    OnlyPeriod(rate).o_EnergyBlockRate(0)->n_BlockID = 1;  // the open-ended step stored first
    OnlyPeriod(rate).o_EnergyBlockRate(1)->n_BlockID = 0;
    OneBigHour(rate, 150, 0);
    EXPECT_NEAR(rate.f_EnergyDollars(1), 100 * 0.10 + 50 * 0.05, Cent);
}

TEST(BillEngine, RatchetRaisesTheBillingDemandOfTheWholeBillingYear) {
    // The same readings are billed with and without ratchet months, so any difference comes from
    // the ratchet alone.
    for (bool ratcheted : {true, false}) {
        SCOPED_TRACE(ratcheted ? "ratchet June-September at 80 %" : "no ratchet month");
        CRate rate;
        CRateSeasonElement& s = *rate.o_SeasonRate(0);
        // Set in both runs: a percentage without a flagged month must not ratchet anything.
        s.f_RatchetPercentOfPeakKW = 80;
        // Ratchet months are numbered from 0, so 5 to 8 are June to September.
        if (ratcheted)
            for (int m = 5; m <= 8; ++m) s.b_RatchetMonth(m, -1);
        EXPECT_EQ(s.bIsRatcheted(), ratcheted);
        EXPECT_EQ(rate.RateIsRatcheted(), ratcheted);
        DemandBlocks(OnlyPeriod(rate), {{0, 1}});
        rate.SetNumberOfMonths(12);
        FeedHours(rate, Date(2006, 1, 1), Date(2007, 1, 1), [](double t, float& u, float& p) {
            u = 0;
            // March's 300 is higher than the usual 100 but lies outside the ratchet months, so it
            // must not set the floor. July's 500 does: 80 % of it is 400.
            p = oledate::Month(t) == 3 ? 300 : 100;
            if (t == Date(2006, 7, 20, 15)) p = 500;
        });
        rate.CalculateRateCost();
        // With a price of 1 dollar per kW the demand dollars equal the billing demand, so the
        // floor can be compared with them directly.
        const double floor = ratcheted ? 400 : 0;
        EXPECT_NEAR(rate.f_DemandDollars(1), std::max(100.0, floor), Cent);  // before the ratchet months
        EXPECT_NEAR(rate.f_DemandDollars(3), std::max(300.0, floor), Cent);
        // July's own peak is above the floor and is billed in full, not at 80 %.
        EXPECT_NEAR(rate.f_DemandDollars(7), 500, Cent);
        EXPECT_NEAR(rate.f_DemandDollars(12), std::max(100.0, floor), Cent);
        // The argument counts billing years from 1; the twelve months fill just one.
        EXPECT_NEAR(s.f_RatchetDemand(1), ratcheted ? 400 : 0, 1e-3);
        EXPECT_EQ(s.f_RatchetDemand(2), -1);  // outside the one billing year
    }
}

TEST(BillEngine, MinimumBillTopsUpTheCustomerCharge) {
    CRate rate;
    // The energy comes to 12.50 dollars, so 7.50 are missing to reach the minimum. They are booked
    // as customer charge, which is otherwise 0 here, and not as a separate amount.
    rate.o_SeasonRate(0)->f_MinimumBill = 20;
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    OneBigHour(rate, 125, 0);
    EXPECT_NEAR(rate.f_EnergyDollars(1), 12.50, Cent);
    EXPECT_NEAR(rate.f_CustomerDollars(1), 7.50, Cent);
    EXPECT_NEAR(rate.fTotalPerMonth(1), 20, Cent);
}

// Surcharges and taxes over an energy charge of 100 (1,000 kWh at 0.10).
struct ChargeCase {
    const char* what;
    std::function<void(CRateSeasonElement&)> setup;
    double customer, demand, adjustment, surcharges, taxes;
};

class SurchargesAndTaxes : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(SurchargesAndTaxes, Masks) {
    const ChargeCase& c = GetParam();
    CRate rate;
    CRateSeasonElement& s = *rate.o_SeasonRate(0);
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    c.setup(s);
    // The 1,000 kWh fix the energy charge at 100 dollars, so a percentage of it reads directly as
    // dollars. The 10 kW cost nothing unless a case adds a demand price.
    OneBigHour(rate, 1000, 10);
    EXPECT_NEAR(rate.f_EnergyDollars(1), 100, Cent);
    EXPECT_NEAR(rate.f_CustomerDollars(1), c.customer, Cent);
    EXPECT_NEAR(rate.f_DemandDollars(1), c.demand, Cent);
    EXPECT_NEAR(rate.f_SurchargeDollars(1), c.adjustment, Cent);
    EXPECT_NEAR(rate.f_AdjustmentDollars(1), c.surcharges, Cent);
    EXPECT_NEAR(rate.f_TaxDollars(1), c.taxes, Cent);
}

// Short names for the charge components, used as the second argument of bApplySurcharge and
// bApplyTax to say which charge a surcharge or tax is taken on.
const int E = CRate::nEnergyChargeIndex, Cu = CRate::nCustomerChargeIndex, De = CRate::nDemandChargeIndex,
          Adj = CRate::nAdjustmentChargeIndex, S1 = CRate::nSurchargeIndex, S2 = CRate::nSecondSurchargeIndex,
          T1 = CRate::nTaxIndex;

INSTANTIATE_TEST_SUITE_P(
    Cases, SurchargesAndTaxes,
    ::testing::Values(
        ChargeCase{"5 % on energy, 2 % on the first surcharge, tax 8 % on energy and the first surcharge",
                   [](CRateSeasonElement& s) {
                       // The value 3 sets the percent flag of both surcharges at once. The first
                       // is 5 % of 100, the second 2 % of that 5, together 5.10. The tax is 8 % of
                       // 100 + 5, or 8.40; the second surcharge is not taxed.
                       s.n_AdjustInPercent(3);
                       s.f_AdjustPercent(0, 5);
                       s.bApplySurcharge(0, E, 1);
                       s.f_AdjustPercent(1, 2);
                       s.bApplySurcharge(1, S1, 1);
                       s.f_TaxRate(0, 8);
                       s.bApplyTax(0, E, 1);
                       s.bApplyTax(0, S1, 1);
                   },
                   0, 0, 0, 5.10, 8.40},
        ChargeCase{"a surcharge in dollars per kWh", [](CRateSeasonElement& s) { s.f_AdjustPercent(0, 0.01f); }, 0, 0,
                   0, 10, 0},
        ChargeCase{"the energy cost adjustment, surcharged and taxed",
                   [](CRateSeasonElement& s) {
                       s.f_SurchargeDollarsPerKWh = 0.002f;  // 2 dollars
                       // Without this flag the figure set by f_AdjustPercent is read as dollars
                       // per kWh, as in the case before, where 0.01 on 1,000 kWh gives 10 dollars.
                       s.bAdjustInPercent(0, 1);
                       s.f_AdjustPercent(0, 50);
                       s.bApplySurcharge(0, Adj, 1);  // 1 dollar
                       s.f_TaxRate(0, 10);
                       // Only the adjustment's 2 dollars are taxed, not the surcharge of 1 dollar
                       // laid on it: 10 % of 2 is 0.20.
                       s.bApplyTax(0, Adj, 1);  // 0.20
                   },
                   0, 0, 2, 1, 0.20},
        ChargeCase{"tax on the customer and demand charges",
                   [](CRateSeasonElement& s) {
                       s.f_CustomerCharge = 10;
                       s.o_TouRate(0)->nDeleteLastBlock(true);
                       s.o_TouRate(0)->nAddDemandBlockRate(0, 5);  // 10 kW: 50 dollars
                       s.f_TaxRate(0, 5);
                       s.bApplyTax(0, Cu, 1);
                       // The two taxed components add up to 10 + 50 dollars, and 5 % of 60 is 3.
                       // The energy charge stays untaxed because its bit is not set.
                       s.bApplyTax(0, De, 1);
                   },
                   10, 50, 0, 0, 3},
        ChargeCase{"the second tax on the surcharges so far (component 5)",
                   [](CRateSeasonElement& s) {
                       s.n_AdjustInPercent(3);
                       s.f_AdjustPercent(0, 5);
                       s.bApplySurcharge(0, E, 1);
                       s.f_AdjustPercent(1, 2);
                       s.bApplySurcharge(1, E, 1);
                       // The first tax has no rate, so the result is the second tax alone. By then
                       // the component S2 holds both surcharges together; on the second surcharge
                       // alone the tax would be 0.20 instead of 0.70.
                       s.f_TaxRate(1, 10);
                       s.bApplyTax(1, S2, 1);  // 10 % of 5 + 2
                   },
                   0, 0, 0, 7, 0.70},
        ChargeCase{"the second tax on the first tax; the first tax's own bit meets nothing",
                   [](CRateSeasonElement& s) {
                       s.f_TaxRate(0, 8);
                       s.bApplyTax(0, E, 1);
                       // The first tax's own amount does not exist yet while it is being worked
                       // out, so this bit finds nothing and the tax stays at 8 dollars. The second
                       // tax comes later and does find it: 50 % of 8 is 4, which makes 12 in all.
                       s.bApplyTax(0, T1, 1);  // no effect
                       s.f_TaxRate(1, 50);
                       s.bApplyTax(1, T1, 1);
                   },
                   0, 0, 0, 0, 12},
        ChargeCase{"the first surcharge's bit of its own component meets nothing",
                   [](CRateSeasonElement& s) {
                       s.bAdjustInPercent(0, 1);
                       s.f_AdjustPercent(0, 5);
                       // The surcharge's only base is itself, still 0 when it is worked out, so
                       // nothing is charged although a percentage is set.
                       s.bApplySurcharge(0, S1, 1);
                   },
                   0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ChargeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(BillEngine, ReadDay15) {
    CRate rate;
    // The reading day is the last day of its billing month; the day after belongs to the next
    // month, and after 15 December to the next year too.
    rate.ReadingDay(15);
    // With 31 dollars a month, each day of a 31-day month stands for one dollar, so the customer
    // charge shows how many days were billed.
    rate.o_SeasonRate(0)->f_CustomerCharge = 31;
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    EXPECT_EQ(rate.nBillingMonthOf(Date(2006, 3, 15)), 3);
    EXPECT_EQ(rate.nBillingMonthOf(Date(2006, 3, 16)), 4);
    EXPECT_EQ(rate.nBillingMonthOf(Date(2005, 12, 16)), 1);
    EXPECT_EQ(rate.nBillingYearOf(Date(2005, 12, 16)), 2006);
    EXPECT_EQ(rate.nBillingYearOf(Date(2005, 12, 15)), 2005);

    rate.SetNumberOfMonths(3);
    // Starts in the middle of a billing period and stops after 15 February, so the first month is
    // partial and the other two are full.
    FeedHours(rate, Date(2005, 12, 1), Date(2006, 2, 16), Flat);
    rate.CalculateRateCost();
    // 1-15 December (15 of its 31 days), 16 December - 15 January, 16 January - 15 February.
    ExpectMonth(rate, 1, {360, 1, 36.0, 0, 15, 0, 0, 0});
    ExpectMonth(rate, 2, {744, 1, 74.4, 0, 31, 0, 0, 0});
    ExpectMonth(rate, 3, {744, 1, 74.4, 0, 31, 0, 0, 0});
    EXPECT_EQ(rate.nBillingMonth(2), 1);
    EXPECT_EQ(rate.nBillingYear(2), 2006);
    EXPECT_EQ(rate.nBillingMonth(3), 2);

    CRate other;
    // A reading day past the end of the longest month is brought down to 31.
    other.ReadingDay(40);
    EXPECT_EQ(other.ReadingDay(), 31);
}

TEST(BillEngine, AMonthStopsTheDayBeforeTheNextMonthBegins) {
    // Readings from 15 January: January has 17 recorded days, and none of
    // February's may be billed in it as well.
    CRate rate;
    rate.o_SeasonRate(0)->f_CustomerCharge = 31;
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    rate.SetNumberOfMonths(2);
    FeedHours(rate, Date(2006, 1, 15), Date(2006, 3, 1), Flat);
    rate.CalculateRateCost();
    // The customer charge is cut to the recorded days: 31 * 17 / 31 = 17. One day of February
    // billed here as well would raise the energy charge by 2.40 dollars.
    ExpectMonth(rate, 1, {17 * 24, 1, 17 * 2.4, 0, 17, 0, 0, 0});
    // February has all its days, so it pays the full 31 dollars although it is shorter than a
    // 31-day month.
    ExpectMonth(rate, 2, {28 * 24, 1, 28 * 2.4, 0, 31, 0, 0, 0});
}

TEST(BillEngine, AMonthWithMissingDaysBillsOnlyItsOwnDays) {
    CRate rate;
    EnergyBlocks(OnlyPeriod(rate), {{0, 0.10f}});
    rate.SetNumberOfMonths(2);
    FeedHours(rate, Date(2006, 1, 1), Date(2006, 1, 11), Flat);  // 1-10 January only
    // The second call goes on after a gap of 21 days, so January's last reading is followed
    // directly by February's first.
    FeedHours(rate, Date(2006, 2, 1), Date(2006, 3, 1), Flat);
    rate.CalculateRateCost();
    // Ten days of 24 kWh at 0.10. If the month were taken to last 31 days, February's readings
    // would be drawn into it.
    EXPECT_NEAR(rate.f_EnergyDollars(1), 24.0, Cent);
    EXPECT_NEAR(rate.f_EnergyDollars(2), 67.2, Cent);
}

TEST(BillEngine, ReadingsOfAnEarlierDayAreRefused) {
    CRate rate;
    rate.SetNumberOfMonths(1);
    rate.AddReading(Date(2006, 3, 3, 20), 1, 1);
    // The order is checked by day and not by hour, so readings within one day may come in any
    // order.
    rate.AddReading(Date(2006, 3, 3, 5), 1, 1);  // same day, earlier hour: accepted
    try {
        rate.AddReading(Date(2006, 3, 2, 23), 1, 1);
        FAIL() << "a reading of an earlier day was taken";
    } catch (const RateError& e) {
        EXPECT_EQ(e.Number(), rateerr::AddReadingOrder);
        // Pins the numeric value next to the named constant, so a change of the constant itself is
        // noticed too.
        EXPECT_EQ(e.Number(), -2147220991);
        EXPECT_EQ(e.Source(), "CRAte:AddReading");
    }
}

// A stamp under half a second before the hour is read as that hour, as the
// calendar rounds it; its energy goes to the hour's period.
TEST(BillEngine, AReadingJustBeforeTheHourCountsInThatHour) {
    CRate rate;
    CRateSeasonElement& s = *rate.o_SeasonRate(0);
    s.nAddTou();
    // The prices differ tenfold, so the dollars tell which period an hour was counted in: 0.10 for
    // period 0 and 1.00 for period 1.
    for (int t = 0; t < 2; ++t) {
        NoHours(*s.o_TouRate(t));
        EnergyBlocks(*s.o_TouRate(t), {{0, t == 0 ? 0.10f : 1.0f}});
    }
    Hours(*s.o_TouRate(0), 0, 11, true, true);
    Hours(*s.o_TouRate(0), 13, 23, true, true);
    // Noon at weekends goes to period 0, so that no hour of the week is left without a period.
    Hours(*s.o_TouRate(0), 12, 12, false, true);
    Hours(*s.o_TouRate(1), 12, 12, true, false);  // noon is period 1 on weekdays
    rate.SetNumberOfMonths(1);
    const double monday = Date(2006, 7, 3);
    // The two readings lie 0.2 seconds apart but on either side of the half second: this one
    // counts in hour 12, the next in hour 11.
    rate.AddReading(monday + 12 / 24.0 - 0.4 / 86400, 1, 1);  // rounds to 12:00:00
    rate.AddReading(monday + 12 / 24.0 - 0.6 / 86400, 1, 1);  // rounds to 11:59:59
    rate.AddReading(monday + 1 - 0.4 / 86400, 1, 1);          // rounds to midnight: hour 0
    rate.CalculateRateCost();
    // Only the first reading falls in the dear period. If the hour were cut off instead of
    // rounded, all three would cost 0.10 and the sum would be 0.30 instead of 1.20.
    EXPECT_NEAR(rate.f_EnergyDollars(1), 1.0 + 0.10 + 0.10, Cent);
}

// Before 30 December 1899 the date numbers do not run with time (-1.25 is
// 29 December 06:00): the order of readings is that of the calendar.
TEST(BillEngine, ReadingsBefore1900AreOrderedByTheCalendar) {
    CRate rate;
    rate.SetNumberOfMonths(1);
    const double first = oledate::DateSerial(1899, 12, 1);  // -29
    // The fraction counts forward from midnight even on a negative date: -29.25 is 06:00 and
    // -29.75 is 18:00 of 1 December. A plain comparison of the numbers would take the second
    // reading for the earlier one.
    rate.AddReading(first - 6 / 24.0, 1, 1);                 // 06:00
    rate.AddReading(first - 18 / 24.0, 1, 1);                // 18:00 of the same day: a smaller number
    // The day before is -30, so 23:00 on it is about -30.96. Its calendar day is earlier, and that
    // is why it is refused.
    EXPECT_THROW(rate.AddReading(first - 1 - 23 / 24.0, 1, 1), RateError);  // 30 November 23:00
}

TEST(BillEngine, MisuseIsRefused) {
    CRate rate;
    try {
        // At least one month is required; both the message and the source are compared as exact
        // text.
        rate.SetNumberOfMonths(0);
        FAIL();
    } catch (const RateError& e) {
        EXPECT_EQ(e.Description(), "Error resizing variables");
        EXPECT_EQ(e.Source(), "CRate:SetNumberOfMonths");
    }
    rate.SetNumberOfMonths(1);
    // Fills the only month that was sized, so the next reading, on 1 February, would need a second
    // one.
    FeedHours(rate, Date(2006, 1, 1), Date(2006, 2, 1), Flat);
    // More billing months in the readings than sized for.
    EXPECT_EQ(ErrorNumberOf([&] { rate.AddReading(Date(2006, 2, 1), 1, 1); }), vberr::SubscriptRange);
    rate.CalculateRateCost();
    const float once = rate.f_EnergyDollars(1);
    // A second calculation would add the same dollars again.
    EXPECT_EQ(ErrorNumberOf([&] { rate.CalculateRateCost(); }), vberr::InvalidCall);
    // The refused call must leave the first results untouched.
    EXPECT_EQ(rate.f_EnergyDollars(1), once);
    // Month reads outside 1 .. the number of months.
    EXPECT_EQ(ErrorNumberOf([&] { (void)rate.f_EnergyUse(2); }), rateerr::MonthIndex);
    EXPECT_EQ(ErrorNumberOf([&] { (void)rate.f_TaxDollars(0); }), rateerr::MonthIndex);
    EXPECT_EQ(ErrorNumberOf([&] { (void)rate.f_AdjustmentDollars(0); }), rateerr::MonthIndex);
    // For month 0 the error number depends on the accessor: f_EnergyUse reports a subscript error
    // where the dollar accessors report a month index error. Callers that tell errors apart by
    // number would notice a change.
    EXPECT_EQ(ErrorNumberOf([&] { (void)rate.f_EnergyUse(0); }), vberr::SubscriptRange);
}

TEST(BillEngine, AReadingInNoSeasonFails) {
    CRate rate;
    // Cuts the only season short, which leaves 1 July without a season.
    rate.o_SeasonRate(0)->o_EndDate = Date(1998, 6, 30);
    // Two months, so that July still has room. With one, the reading would fail with the same
    // error number for lack of a month, and the test would pass without reaching the season.
    rate.SetNumberOfMonths(2);
    // The season's last day still belongs to it, up to its last hour.
    rate.AddReading(Date(2006, 6, 30, 23), 1, 1);
    EXPECT_EQ(ErrorNumberOf([&] { rate.AddReading(Date(2006, 7, 1), 1, 1); }), vberr::SubscriptRange);
}

}  // namespace
