// The hour a reading is priced in is the hour the calendar reads from its
// stamp (rounded to the nearest second), at the edges of hours, seconds and
// milliseconds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/tariff/CRate.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/oleaut/OleDate.h"

using namespace tarifftest;

namespace {

// The energy price of one kWh read at t when period 1 (price 1) holds only
// `hour` and period 0 (price 0.1) every other hour.
double PriceOfAReadingAt(double t, int hour) {
    CRate rate;
    CRateSeasonElement& s = *rate.o_SeasonRate(0);
    s.nAddTou();
    for (int p = 0; p < 2; ++p) {
        NoHours(*s.o_TouRate(p));
        EnergyBlocks(*s.o_TouRate(p), {{0, p == 0 ? 0.1f : 1.0f}});
    }
    for (int h = 0; h < 24; ++h) Hours(*s.o_TouRate(h == hour ? 1 : 0), h, h, true, true);
    rate.SetNumberOfMonths(1);
    rate.AddReading(t, 1, 1);
    rate.CalculateRateCost();
    return rate.f_EnergyDollars(1);
}

TEST(ReadingHour, AsTheCalendarRoundsTheStamp) {
    const double seconds[] = {-0.6, -0.5, -0.5005, -0.4995, -0.4, -0.0005, 0, 0.0004, 0.4, 0.4995, 0.5, 0.5005, 1.5};
    for (const double day : {Date(2006, 7, 3), Date(1900, 1, 1), Date(2099, 12, 31), Date(2400, 2, 29)}) {
        for (const int h : {0, 1, 12, 23}) {
            for (const double s : seconds) {
                const double t = day + h / 24.0 + s / 86400.0;
                if (t < day) continue;  // a stamp of the day before
                const int hour = oledate::Hour(t);
                SCOPED_TRACE(std::to_string(t) + " read as hour " + std::to_string(hour));
                EXPECT_NEAR(PriceOfAReadingAt(t, hour), 1.0, 1e-6);
                EXPECT_NEAR(PriceOfAReadingAt(t, (hour + 1) % 24), 0.1, 1e-6);
            }
        }
    }
}

// Two seasons split at `lastOfFirst` (a 1998 date), one energy price each.
void TwoSeasons(CRate& rate, double lastOfFirst) {
    rate.o_SeasonRate(0)->o_StartDate = Date(1998, 1, 1);
    rate.o_SeasonRate(0)->o_EndDate = lastOfFirst;
    rate.nAddSeason(lastOfFirst + 1, Date(1998, 12, 31));
    for (int i = 0; i < 2; ++i) {
        rate.o_SeasonRate(i)->f_CustomerCharge = 10;
        EnergyBlocks(OnlyPeriod(rate), {{0, 0.1f}});
        EnergyBlocks(*rate.o_SeasonRate(i)->o_TouRate(0), {{0, i == 0 ? 0.1f : 0.3f}});
    }
}

void FeedJuneAndJuly(CRate& rate) {
    rate.SetNumberOfMonths(2);
    FeedHours(rate, Date(2006, 6, 1), Date(2006, 8, 1), [](double t, float& u, float& p) {
        u = 1 + static_cast<float>(std::fmod(t * 24, 7));
        p = u;
    });
}

// Seasons whose dates change between the readings and the bill are priced
// with the new dates, as a tariff that had them from the start.
TEST(BillEngineDays, SeasonDatesChangedAfterTheReadings) {
    CRate changed, fresh, unchanged;
    TwoSeasons(changed, Date(1998, 6, 30));
    FeedJuneAndJuly(changed);
    changed.o_SeasonRate(0)->o_EndDate = Date(1998, 6, 20);
    changed.o_SeasonRate(1)->o_StartDate = Date(1998, 6, 21);
    changed.CalculateRateCost();
    TwoSeasons(fresh, Date(1998, 6, 20));
    FeedJuneAndJuly(fresh);
    fresh.CalculateRateCost();
    TwoSeasons(unchanged, Date(1998, 6, 30));
    FeedJuneAndJuly(unchanged);
    unchanged.CalculateRateCost();
    for (int m = 1; m <= 2; ++m) {
        EXPECT_EQ(changed.f_EnergyDollars(m), fresh.f_EnergyDollars(m)) << m;
        EXPECT_EQ(changed.f_CustomerDollars(m), fresh.f_CustomerDollars(m)) << m;
        EXPECT_EQ(changed.fTotalPerMonth(m), fresh.fTotalPerMonth(m)) << m;
    }
    EXPECT_GT(changed.f_EnergyDollars(1), unchanged.f_EnergyDollars(1) + 1);
}

}  // namespace
