// The tariff definition: defaults, lists, lookups, masks, copying, and the
// gas-rate unit conversion.
#include <gtest/gtest.h>

#include "app/tariff/CRate.h"
#include "app/tariff/CUnitConversion.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/testing/TestSupport.h"

using namespace tarifftest;
using testsupport::ErrorNumberOf;

namespace {

TEST(TariffModel, ANewTariffHasOneSeasonOverTheReferenceYear) {
    CRate rate;
    EXPECT_EQ(rate.NumberOfSeasons(), 1);
    EXPECT_EQ(rate.nGetLastSeasonIndex(), 0);
    EXPECT_EQ(rate.o_SeasonRate(1), nullptr);
    EXPECT_EQ(rate.b_ElectricRate, 0);
    const CRateSeasonElement& s = *rate.o_SeasonRate(0);
    EXPECT_EQ(s.n_SeasonID, 0);
    EXPECT_EQ(s.o_StartDate, Date(1998, 1, 1));
    EXPECT_EQ(s.o_EndDate, Date(1998, 12, 31));
    ASSERT_EQ(s.nGetLastTouIndex(), 0);
    const CRateTOUElement& t = *s.o_TouRate(0);
    // True is stored as -1, so a sum of -2 shows the hour on for weekdays and weekends in one
    // check.
    for (int h = 0; h < 24; ++h) EXPECT_EQ(t.b_ActiveWeekday(h) + t.b_ActiveWeekend(h), -2) << h;
    // An hour past the day reads as off and raises no error.
    EXPECT_EQ(t.b_ActiveWeekday(24), 0);
    ASSERT_EQ(t.nGetLastBlockIndex(true), 0);
    ASSERT_EQ(t.nGetLastBlockIndex(false), 0);
    // The defaults differ by list: a demand block starts with multiplier 1, an energy block with
    // 0.
    EXPECT_EQ(t.o_DemandBlockRate(0)->f_ExpansionMultiplier, 1);
    EXPECT_EQ(t.o_EnergyBlockRate(0)->f_ExpansionMultiplier, 0);
    // The two lists treat a negative index differently: the demand list answers nullptr, while the
    // energy list raises a subscript error. Callers cannot rely on a null check for both.
    EXPECT_EQ(t.o_DemandBlockRate(-1), nullptr);
    EXPECT_EQ(ErrorNumberOf([&] { (void)t.o_EnergyBlockRate(-1); }), vberr::SubscriptRange);
    // Months count from 0, so 1 is February, with the 28 days of the reference year. Index 12 is
    // past the end and gives 0 days and an empty name.
    EXPECT_EQ(CRate::nDaysInMonth(1), 28);
    EXPECT_EQ(CRate::nDaysInMonth(12), 0);
    EXPECT_EQ(CRate::sMonthName(11), "December");
    EXPECT_EQ(CRate::sMonthName(12), "");
}

TEST(TariffModel, ListsAddAndDeleteAtTheEnd) {
    CRate rate;
    rate.nAddSeason(Date(1998, 6, 1), Date(1998, 9, 30));
    EXPECT_EQ(rate.o_SeasonRate(1)->n_SeasonID, 1);
    EXPECT_EQ(rate.nFindSeasonByID(1), 1);
    EXPECT_EQ(rate.nFindSeasonByID(7), -1);
    EXPECT_EQ(rate.nDeleteLastSeason(), 0);
    // The last remaining season can be deleted too; no minimum of one is kept.
    EXPECT_EQ(rate.nDeleteLastSeason(), 0);
    EXPECT_EQ(rate.NumberOfSeasons(), 0);
    EXPECT_EQ(rate.nDeleteLastSeason(), 0);  // nothing left: nothing happens
    EXPECT_EQ(rate.nGetLastSeasonIndex(), -1);

    CRateTOUElement tou;
    // A new period already holds one block in each list, so two additions make the last index 2.
    tou.nAddEnergyBlockRate(100, 0, 0.1f);
    tou.nAddEnergyBlockRate(200, 0, 0.08f);
    EXPECT_EQ(tou.nGetLastBlockIndex(false), 2);
    EXPECT_EQ(tou.o_EnergyBlockRate(2)->n_BlockID, 2);
    EXPECT_EQ(tou.nGetBlockIndex(false, 1), 1);
    // The block number is looked up in the chosen list only: 1 exists among the energy blocks, but
    // the demand list has just block 0 so far.
    EXPECT_EQ(tou.nGetBlockIndex(true, 1), -1);
    tou.nAddDemandBlockRate(5, 3);
    // The add call takes no multiplier for a demand block; the block gets 1.
    EXPECT_EQ(tou.o_DemandBlockRate(1)->f_ExpansionMultiplier, 1);
    tou.nDeleteLastBlock(true);
    EXPECT_EQ(tou.nGetLastBlockIndex(true), 0);
    EXPECT_EQ(tou.o_DemandBlockRate(1), nullptr);
}

// A reading's date and the index of the season it must fall in.
struct SeasonCase {
    double date;
    int expected;
};

TEST(TariffModel, SeasonLookupRunsOverTheYearEnd) {
    CRate rate;
    rate.o_SeasonRate(0)->o_StartDate = Date(1998, 11, 1);
    // The first season ends before it starts, so it holds November, December, January and
    // February.
    rate.o_SeasonRate(0)->o_EndDate = Date(1998, 2, 28);
    rate.nAddSeason(Date(1998, 3, 1), Date(1998, 10, 31));
    // The year of the date does not matter, since dates are matched by month and day. The 23:00
    // stamps show that a season's last day counts to its end, although the stored end date is that
    // day's midnight.
    const SeasonCase cases[] = {
        {Date(2006, 1, 15), 0},   {Date(1975, 12, 20), 0}, {Date(2006, 3, 1), 1},
        {Date(2006, 10, 31, 23), 1}, {Date(2006, 11, 1), 0}, {Date(2006, 2, 28, 23), 0},
        // 29 February has no day in the reference year and is looked up as 1 March.
        {Date(2008, 2, 29), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(rate.nFindSeasonIndex(c.date), c.expected) << c.date;

    CRate gap;
    // Nothing covers July to December now, so a July date finds no season and gives -1 rather than
    // the nearest one.
    gap.o_SeasonRate(0)->o_EndDate = Date(1998, 6, 30);
    EXPECT_EQ(gap.nFindSeasonIndex(Date(2006, 7, 4)), -1);
}

// Dates are changed directly through the season pointer after a lookup has run, so a lookup must
// not answer from results worked out with the old dates.
TEST(TariffModel, SeasonLookupFollowsChangedSeasonDates) {
    CRate rate;
    rate.o_SeasonRate(0)->o_EndDate = Date(1998, 6, 30);
    rate.nAddSeason(Date(1998, 7, 1), Date(1998, 12, 31));
    EXPECT_EQ(rate.nFindSeasonIndex(Date(2006, 7, 4)), 1);
    // July is now in both seasons, and the lower index wins.
    rate.o_SeasonRate(0)->o_EndDate = Date(1998, 7, 31);
    EXPECT_EQ(rate.nFindSeasonIndex(Date(2006, 7, 4)), 0);
    // Season 0 ends on 31 July, so without season 1 no season is left for 4 August.
    rate.nDeleteLastSeason();
    EXPECT_EQ(rate.nFindSeasonIndex(Date(2006, 8, 4)), -1);
}

TEST(TariffModel, HoursOfAPeriod) {
    // A period made on its own starts with its hours off, unlike the first period of a new tariff;
    // that is why Monday 14:30 is false below without clearing anything.
    CRateTOUElement t;
    t.b_ActiveWeekend(14, -1);
    t.b_ActiveWeekday(9, 1);  // only a stored True counts
    EXPECT_TRUE(t.bContainsTime(Date(2006, 7, 8) + 14.5 / 24));  // Saturday 14:30
    EXPECT_FALSE(t.bContainsTime(Date(2006, 7, 10) + 14.5 / 24));  // Monday 14:30
    EXPECT_FALSE(t.bContainsTime(Date(2006, 7, 10, 9)));
    t.b_ActiveWeekday(30, -1);  // ignored
    EXPECT_EQ(t.b_ActiveWeekday(30), 0);
    // Only an index that is too high is ignored; a negative one raises an error.
    EXPECT_EQ(ErrorNumberOf([&] { t.b_ActiveWeekday(-1, -1); }), vberr::SubscriptRange);
}

TEST(TariffModel, BlockLimits) {
    CRateBlockElement b;
    // The price comes before the multiplier here, the reverse of nAddEnergyBlockRate. With
    // multiplier 0 the limit is fixed, so the 50 passed to fGetLimit has no effect.
    b.nDefineBlock(200, 0.1f, 0);
    EXPECT_EQ(b.fGetLimit(50), 200);
    b.f_ExpansionMultiplier = 1;
    // With multiplier 1 the limit scales with the amount passed in: 200 * 1 * 50 = 10000.
    EXPECT_EQ(b.fGetLimit(50), 10000);
}

TEST(TariffModel, MaskBits) {
    CRateSeasonElement s(Date(1998, 1, 1), Date(1998, 12, 31));
    // The first argument is the bit, the second the charge whose mask holds it. Setting bit 1
    // makes the mask 1 << 1 = 2.
    s.bApplySurcharge(1, 4, 1);
    EXPECT_EQ(s.n_ApplySurchargeTo(4), 2);
    EXPECT_EQ(s.bApplySurcharge(1, 4), 1);
    s.bApplySurcharge(1, 4, -3);  // negative: unchanged
    EXPECT_EQ(s.bApplySurcharge(1, 4), 1);
    s.bApplySurcharge(1, 4, 0);
    EXPECT_EQ(s.n_ApplySurchargeTo(4), 0);
    // Surcharge masks exist for charges 0 to 4. Beyond that a single bit reads 0, but reading or
    // setting the whole mask gives -1, so -1 must not be taken for a mask with all bits set.
    EXPECT_EQ(s.bApplySurcharge(1, 5), 0);
    EXPECT_EQ(s.n_ApplySurchargeTo(5), -1);
    EXPECT_EQ(s.n_ApplySurchargeTo(5, 3), -1);
    // Setting a whole mask returns 0 on success. The value 2 turns on bit 1 and leaves bit 0 off,
    // and charge 6 is the last one for taxes.
    EXPECT_EQ(s.n_ApplyTaxTo(6, 2), 0);
    EXPECT_EQ(s.bApplyTax(1, 6), 1);
    EXPECT_EQ(s.bApplyTax(0, 6), 0);
    EXPECT_EQ(s.n_ApplyTaxTo(7), -1);
    // A positive value other than 1 also turns the bit on; it is not stored as a number, so the
    // mask is 2 and not 5.
    s.bAdjustInPercent(1, 5);
    EXPECT_TRUE(s.bAdjustInPercent(1));
    EXPECT_EQ(s.n_AdjustInPercent(), 2);
    EXPECT_FALSE(s.bAdjustInPercent(16));
    s.f_AdjustPercent(2, 9);  // ignored
    EXPECT_EQ(s.f_AdjustPercent(2), 0);
}

TEST(TariffModel, CopyingATariff) {
    CRate source;
    FillThreeSeasons(source);
    CRate copy;
    ASSERT_EQ(copy.nCopyRateFrom(source), 0);
    EXPECT_EQ(copy.s_ReferenceName, source.s_ReferenceName);
    EXPECT_EQ(copy.b_ElectricRate, -1);
    ASSERT_EQ(copy.NumberOfSeasons(), 3);
    for (int i = 0; i < 3; ++i) {
        const CRateSeasonElement &a = *source.o_SeasonRate(i), &b = *copy.o_SeasonRate(i);
        EXPECT_EQ(b.n_SeasonID, a.n_SeasonID);
        EXPECT_EQ(b.o_StartDate, a.o_StartDate);
        EXPECT_EQ(b.o_EndDate, a.o_EndDate);
        EXPECT_EQ(b.f_MinimumBill, a.f_MinimumBill);
        EXPECT_EQ(b.f_TaxRate(1), a.f_TaxRate(1));
        EXPECT_EQ(b.f_AdjustPercent(1), a.f_AdjustPercent(1));
        for (int c = 0; c <= 6; ++c) EXPECT_EQ(b.n_ApplyTaxTo(c), a.n_ApplyTaxTo(c));
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(b.n_ApplySurchargeTo(c), a.n_ApplySurchargeTo(c));
        for (int m = 0; m < 12; ++m) EXPECT_EQ(b.b_RatchetMonth(m), a.b_RatchetMonth(m));
        EXPECT_EQ(b.n_AdjustInPercent(), 1);
        ASSERT_EQ(b.nGetLastTouIndex(), a.nGetLastTouIndex());
        for (int t = 0; t <= a.nGetLastTouIndex(); ++t) {
            const CRateTOUElement &x = *a.o_TouRate(t), &y = *b.o_TouRate(t);
            for (int h = 0; h < 24; ++h) {
                EXPECT_EQ(y.b_ActiveWeekday(h), x.b_ActiveWeekday(h));
                EXPECT_EQ(y.b_ActiveWeekend(h), x.b_ActiveWeekend(h));
            }
            // ASSERT stops the test here if the count is wrong, before the block pointers below
            // are followed.
            ASSERT_EQ(y.nGetLastBlockIndex(true), 2);
            EXPECT_EQ(y.o_DemandBlockRate(0)->f_PricePerUnit, x.o_DemandBlockRate(0)->f_PricePerUnit);
            ASSERT_EQ(y.nGetLastBlockIndex(false), 1);
            EXPECT_EQ(y.o_EnergyBlockRate(1)->f_PricePerUnit, x.o_EnergyBlockRate(1)->f_PricePerUnit);
        }
    }
    // The copy is deep.
    source.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit = 99;
    EXPECT_NE(copy.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit, 99);
    EXPECT_TRUE(copy.bHasSecondCharges(0));
}

// ---- gas-rate unit conversion

TEST(UnitConversion, ScalarsAndLabels) {
    // The default unit system passes numbers through unchanged. Numeric text is converted to a
    // number, and other text gives 0 rather than an error.
    CUnitConversion us;
    EXPECT_EQ(us.fFromMMBtu(Variant(2.5)), 2.5f);
    EXPECT_EQ(us.sUnitLabel(0), "MMBtu");
    EXPECT_EQ(us.sUnitLabel(5), "");
    EXPECT_EQ(us.fFromMMBtu(Variant("3.25")), 3.25f);
    EXPECT_EQ(us.fFromMMBtu(Variant("abc")), 0.0f);

    CUnitConversion metric;
    metric.nUnitSystem = 1;
    EXPECT_EQ(metric.fFromMMBtu(Variant(1)), 1.055056f);
    // Temperatures take the offset as well as the scale: (212 - 32) * 5 / 9 = 100.
    EXPECT_FLOAT_EQ(metric.fFromDegF(Variant(212)), 100);
    EXPECT_FLOAT_EQ(metric.fToDegF(Variant(100)), 212);
    // A temperature difference takes the scale alone: 9 * 5 / 9 = 5. Using fFromDegF here would
    // wrongly subtract 32.
    EXPECT_FLOAT_EQ(metric.fFromDeltaDegF(Variant(9)), 5);
    EXPECT_FLOAT_EQ(metric.fToLbs(Variant(0.45359)), 1);
    EXPECT_FLOAT_EQ(metric.fFromFeet(Variant(10)), 3.048f);
    EXPECT_EQ(metric.sUnitLabel(0), "GJ");
    // The literal is split because a hex escape takes in every hex digit after it, and C is one;
    // joined up, it would no longer be the two bytes of the UTF-8 degree sign.
    EXPECT_EQ(metric.sUnitLabel(4), "\xC2\xB0" "C");
    EXPECT_EQ(metric.fFromMMBtu(Variant("x")), 0.0f);

    CUnitConversion other;
    // A unit system other than the two above gives 0 and empty labels, not the unconverted number.
    other.nUnitSystem = 2;
    EXPECT_EQ(other.fFromMMBtu(Variant(5)), 0.0f);
    EXPECT_EQ(other.fToDegF(Variant(5)), 0.0f);
    EXPECT_EQ(other.sUnitLabel(0), "");
}

TEST(UnitConversion, WholeTariffs) {
    CUnitConversion metric;
    metric.nUnitSystem = 1;
    CRate electric;
    FillThreeSeasons(electric);
    // FillThreeSeasons sets b_ElectricRate to -1, and conversion leaves an electric tariff alone.
    metric.ConvertRateFromUS(electric);
    EXPECT_EQ(electric.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_Limit, 100);  // untouched

    CRate gas;
    FillThreeSeasons(gas);
    gas.b_ElectricRate = 0;
    CRate original;
    // Conversion works in place, so the starting values are kept in a deep copy for the round trip
    // below.
    original.nCopyRateFrom(gas);
    metric.ConvertRateFromUS(gas);
    const CRateSeasonElement& s = *gas.o_SeasonRate(1);
    // Prices per unit are divided by the factor and limits in units multiplied by it, which keeps
    // the bill for the same energy equal. Season 1 starts from 0.001 * 2 = 0.002 here, and its
    // period 1 from a limit of 100 * 2 = 200.
    EXPECT_FLOAT_EQ(s.f_SurchargeDollarsPerKWh, 0.002f / 1.055056f);
    EXPECT_EQ(s.f_AdjustPercent(0), 3);  // in percent: stays
    EXPECT_FLOAT_EQ(s.f_AdjustPercent(1), 0.02f / 1.055056f);
    // A fixed charge per bill has no energy unit, so it stays at 5.5 + 1.
    EXPECT_EQ(s.f_CustomerCharge, 6.5f);
    EXPECT_FLOAT_EQ(s.o_TouRate(1)->o_EnergyBlockRate(0)->f_Limit, 200 * 1.055056f);
    EXPECT_FLOAT_EQ(s.o_TouRate(1)->o_DemandBlockRate(0)->f_PricePerUnit, 5 / 1.055056f);
    metric.ConvertRateToUS(gas);
    // Multiplying and then dividing in float may not restore the last bit, so the round trip is
    // compared with EXPECT_FLOAT_EQ.
    for (int i = 0; i < 3; ++i) {
        const CRateSeasonElement &a = *original.o_SeasonRate(i), &b = *gas.o_SeasonRate(i);
        EXPECT_FLOAT_EQ(b.f_SurchargeDollarsPerKWh, a.f_SurchargeDollarsPerKWh);
        EXPECT_FLOAT_EQ(b.f_AdjustPercent(1), a.f_AdjustPercent(1));
        for (int t = 0; t <= a.nGetLastTouIndex(); ++t) {
            EXPECT_FLOAT_EQ(b.o_TouRate(t)->o_EnergyBlockRate(0)->f_Limit, a.o_TouRate(t)->o_EnergyBlockRate(0)->f_Limit);
            EXPECT_FLOAT_EQ(b.o_TouRate(t)->o_DemandBlockRate(1)->f_PricePerUnit,
                            a.o_TouRate(t)->o_DemandBlockRate(1)->f_PricePerUnit);
        }
    }

    // A second adjustment is converted only when the season has second charges.
    CRate lone;
    // A new tariff has b_ElectricRate 0 and no percent bits set, so it is converted as a gas rate
    // and this adjustment counts as a price per unit.
    lone.o_SeasonRate(0)->f_AdjustPercent(0, 1);
    metric.ConvertRateFromUS(lone);
    EXPECT_FLOAT_EQ(lone.o_SeasonRate(0)->f_AdjustPercent(0), 1 / 1.055056f);
}

}  // namespace
