// The bill of a load profile: hourly readings, tariff bills, real-time
// prices, baselines, gas units and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/tariff/TariffSettings.h"
#include "app/tariff/clsRate.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "app/model/testing/MissingMark.h"

using namespace tarifftest;

namespace {

// A demand unit takes the demand name and a consumption unit the consumption name, but both names
// are kept, so a profile can be read either way. With a demand sample rate of 3600 s a kW value
// counts per hour: a 15-minute sample of 8 kW adds 2 kWh.
clsUnitRef Unit(const std::string& consumption, const std::string& demand, bool isDemand) {
    auto u = std::make_shared<clsUnit>();
    u->Name = isDemand ? demand : consumption;
    u->ConsumptionUnit = consumption;
    u->DemandUnit = demand;
    u->DemandSampleRate = 3600;
    u->IsDemand = isDemand;
    u->IsConsumable = true;
    return u;
}

// `start` is the stamp of the first sample, so for an end-stamped profile the caller passes the
// end of the first interval, not its beginning. The zone is UTC, which keeps each day at 24 hours;
// the daylight-time tests build their profiles by hand for that reason.
clsLoadshapeRef Profile(double start, int32_t sampleRate, const std::vector<double>& values, clsUnitRef unit,
                        int32_t measurementType = MeasurementTypeCode::EndOfInterval) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->Units(std::move(unit));
    ls->SampleRate(sampleRate);
    ls->MeasurementType(measurementType);
    ls->StartTime(start);
    ls->CopyYVectorIn(values, DemandFlag::Raw, true);
    return ls;
}

// Samples from `from` (the first interval's beginning) to `to`, each value a
// function of its interval's beginning; stamped at the interval's end.
clsLoadshapeRef Series(double from, double to, int32_t sampleRate, clsUnitRef unit,
                       const std::function<double(double)>& value) {
    // Dates are counted in days, so 900 s is a step of 900 / 86400, about 0.0104.
    const double step = sampleRate / 86400.0;
    // Rounded rather than cut off, because the quotient of two inexact doubles can fall just below
    // a whole number and a cut would lose the last sample. January at 3600 s gives 744.
    const long n = std::lround((to - from) / step);
    std::vector<double> v(static_cast<size_t>(n));
    // Each time is worked out from `from` by multiplication, so rounding errors do not add up over
    // a year of samples.
    for (long i = 0; i < n; ++i) v[static_cast<size_t>(i)] = value(from + i * step);
    return Profile(from + step, sampleRate, v, std::move(unit));
}

// Weekdays count from 1 for Sunday to 7 for Saturday, so both ends of the range are the weekend.
// The test is on the whole hour: 18:59 is still on peak, 19:00 is not.
bool OnPeak(double t) {
    const int wd = oledate::Weekday(t), h = oledate::Hour(t);
    return wd != 1 && wd != 7 && h >= 12 && h <= 18;
}

// The fixture gives each test a rates file in a new folder and shares one reader between the test
// and the bill. A test stores a tariff through `io_`, the bill finds it by the name in
// `RateSchedule`, and afterwards `io_->Rate()` is the tariff object that took the readings, which
// some tests inspect.
class ProfileBill : public ::testing::Test {
protected:
    void SetUp() override {
        io_ = std::make_shared<CRateIO>();
        io_->SetRateDBName(testing_home::makeTempDir("bill") + "/Rates.db");
        bill_.RateIO = io_;
    }

    // Saves a copy, so the caller's tariff stays its own. The name must be new in the file,
    // because the save is not allowed to replace; 0 means it was written.
    void Store(CRate& rate) {
        auto copy = std::make_shared<CRate>();
        copy->nCopyRateFrom(rate);
        io_->Rate(copy);
        ASSERT_EQ(io_->nSaveRateToDatabase(false), 0);
    }

    // An electric (or gas) tariff: one price per unit and a customer charge.
    void StoreFlat(const std::string& name, float price, float customer = 0, bool electric = true) {
        // The flag is -1 for true. The one block has limit 0 and yet prices the whole use: 1488
        // units at 0.10 cost 148.80.
        CRate rate;
        rate.s_ReferenceName = name;
        rate.b_ElectricRate = electric ? -1 : 0;
        rate.o_SeasonRate(0)->f_CustomerCharge = customer;
        EnergyBlocks(OnlyPeriod(rate), {{0, price}});
        Store(rate);
    }

    // Compares exactly, which suits the missing mark `M` and zero but not a computed amount. An
    // empty vector passes, so the number of months has to be checked apart.
    static void ExpectAll(const std::vector<double>& v, double value) {
        for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], value) << "month " << i + 1;
    }

    CRateIORef io_;
    clsRate bill_;
};

// Checks a full year against sums made hour by hour from the same `OnPeak` rule that shaped the
// load, so tariff hours and expected dollars can differ only through the billing.
TEST_F(ProfileBill, AYearOf15MinuteDataUnderATimeOfUseTariff) {
    // Off peak 0.10; weekday 12:00-18:59 on peak at 0.20 and 10 dollars per kW.
    CRate rate;
    rate.s_ReferenceName = "TOU";
    rate.b_ElectricRate = -1;
    CRateSeasonElement& s = *rate.o_SeasonRate(0);
    s.f_CustomerCharge = 10;
    s.nAddTou();
    // `Hours` adds to the hours already active, so the period is emptied first. Its two flags
    // stand for weekdays and weekends, and both hours are included: 12 to 18 covers 12:00-18:59.
    NoHours(*s.o_TouRate(1));
    Hours(*s.o_TouRate(1), 12, 18, true, false);
    EnergyBlocks(*s.o_TouRate(0), {{0, 0.10f}});
    EnergyBlocks(*s.o_TouRate(1), {{0, 0.20f}});
    DemandBlocks(*s.o_TouRate(1), {{0, 10}});
    // period 0 comes first: it must leave the on-peak hours to period 1
    NoHours(*s.o_TouRate(0));
    Hours(*s.o_TouRate(0), 0, 11, true, true);
    Hours(*s.o_TouRate(0), 19, 23, true, true);
    // Midday belongs to this period at weekends only; with the two calls above, every hour of the
    // week has exactly one period.
    Hours(*s.o_TouRate(0), 12, 18, false, true);
    Store(rate);

    // 8 kW on peak, 4 kW otherwise.
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2007, 1, 1), 900, Unit("kWh", "kW", true),
                             [](double t) { return OnPeak(t) ? 8 : 4; });
    bill_.RateSchedule = "TOU";
    // The number of months is known from the profile alone, before anything is calculated.
    ASSERT_EQ(bill_.NumMonths(), 12);
    ASSERT_EQ(bill_.Calculate(1), 12) << bill_.LastError();

    const auto consumption = bill_.TotalConsumption(), peak = bill_.PeakDemand(), energy = bill_.EnergyDollars(),
               demand = bill_.DemandDollars(), customer = bill_.CustomerDollars(), total = bill_.TotalDollars(),
               mils = bill_.Mils();
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE("month " + std::to_string(m));
        double kWh = 0, dollars = 0;
        // For December the month passed is 13, which has to roll over to 1 January 2007 for the
        // loop to cover all 31 days.
        for (double d = Date(2006, m, 1); d < oledate::DateSerial(2006, m + 1, 1); d += 1)
            for (int h = 0; h < 24; ++h) {
                // One look per hour is enough although the samples are 15 minutes long, because
                // the load and the price change on the hour only.
                const bool on = OnPeak(d + h / 24.0);
                kWh += on ? 8 : 4;
                dollars += on ? 8 * 0.20 : 4 * 0.10;
            }
        const size_t i = static_cast<size_t>(m - 1);
        EXPECT_NEAR(consumption[i], kWh, 0.01);
        // Each month has weekday afternoons, so the on-peak 8 kW is the peak of all twelve.
        EXPECT_NEAR(peak[i], 8, 1e-6);
        EXPECT_EQ(bill_.BillingDemand()[i], peak[i]);
        EXPECT_NEAR(energy[i], dollars, 0.01);
        // 8 kW at 10 dollars per kW. With the customer charge of 10 this makes the 90 dollars
        // added to the energy below.
        EXPECT_NEAR(demand[i], 80, 0.01);
        EXPECT_NEAR(customer[i], 10, 1e-4);
        EXPECT_NEAR(total[i], dollars + 90, 0.02);
        // The average price is plain dollars per kWh, not scaled by 1000, in keeping with the unit
        // `$/kWh` shown for it.
        EXPECT_NEAR(mils[i], total[i] / consumption[i], 1e-9);
    }
    EXPECT_EQ(bill_.DisplayUnits(0), "$");
    EXPECT_EQ(bill_.DisplayUnits(1), "$/kWh");
}

TEST_F(ProfileBill, AProfileThatKeepsDaylightTimeIsBilledWhole) {
    // A year of Eastern time: the spring day has 23 hours, the autumn day 25
    // (its repeated hour read twice); every sample is billed once.
    StoreFlat("Flat", 0.1f);
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    ls->Units(Unit("kWh", "kW", false));
    ls->SampleRate(900);
    // One interval after midnight, because the first sample carries the stamp of its end.
    ls->StartTime(Date(2006, 1, 1) + 900 / 86400.0);
    // 365 days of 96 quarter hours, each sample 1 kWh, so consumption in kWh is also a count of
    // the samples billed.
    ls->CopyYVectorIn(std::vector<double>(35040, 1.0), DemandFlag::Raw, true);
    bill_.Loadshape = ls;
    bill_.RateSchedule = "Flat";
    ASSERT_EQ(bill_.Calculate(1), 12) << bill_.LastError();
    double total = 0;
    for (double c : bill_.TotalConsumption()) total += c;
    // The margin is below one sample, so a single quarter hour lost or billed twice would show.
    EXPECT_NEAR(total, 35040, 0.5);
    // In 2006 daylight time ran from 2 April to 29 October.
    EXPECT_NEAR(bill_.TotalConsumption()[3], 30 * 96 - 4, 0.01);
    EXPECT_NEAR(bill_.TotalConsumption()[4], 31 * 96, 0.01);
    // The repeated hour adds four samples: 2976 + 4 = 2980. April lacks the same four, so the year
    // still comes to 35040.
    EXPECT_NEAR(bill_.TotalConsumption()[9], 31 * 96 + 4, 0.01);
}

// The monthly totals of a profile's bill worked out hour by hour, each hour
// stamped by the profile's own SampleTime.
std::vector<float> TotalsStampedOneByOne(CRateIO& io, const std::string& tariff, const clsLoadshape& P,
                                         int32_t months) {
    // The tariff is read anew so that no readings of the bill just made remain in it. The read
    // puts a new object into `io`, hence the reference is taken only afterwards.
    io.Rate()->s_ReferenceName = tariff;
    io.nGetRateValuesFromDatabase();
    CRate& rate = *io.Rate();
    rate.SetNumberOfMonths(static_cast<int16_t>(months));
    // The readings cover whole days. The first day can begin before sample 1 and the last can end
    // after sample `n`; the inner loop skips those positions, and an hour without samples is still
    // entered, with zero.
    const int32_t first = modInterval::IntervalStartSample(modInterval::itDay, P, P.StartDate());
    const int32_t last = modInterval::IntervalEndSample(modInterval::itDay, P, P.EndDate());
    const int32_t step = P.PointsPerHour(), n = P.NumPoints(true, true);
    // An end-stamped hour begins at the stamp of the sample before it. With 15-minute data sample
    // 1 is stamped 00:15, so the hour of samples 1 to 4 is entered at the stamp of sample 0,
    // 00:00.
    const bool endStamped = P.MeasurementType() == MeasurementTypeCode::EndOfInterval;
    for (int32_t s = first; s <= last; s += step) {
        double energy = 0, peak = 0;
        for (int32_t i = std::max(s, 1); i < s + step && i <= n; ++i) {
            // Energy is the sum of the hour's samples, while demand is the highest of them.
            energy += P.Data(i, DemandFlag::Consumption, false);
            peak = std::max(peak, P.Data(i, DemandFlag::Demand, false));
        }
        rate.AddReading(P.SampleTime(endStamped ? s - 1 : s), static_cast<float>(energy), static_cast<float>(peak));
    }
    // The costs are worked out once, after the last reading; the monthly totals are read from that
    // result.
    rate.CalculateRateCost();
    std::vector<float> totals;
    for (int32_t m = 1; m <= months; ++m) totals.push_back(rate.fTotalPerMonth(m));
    return totals;
}

TEST_F(ProfileBill, EveryHourOfADaylightSavingProfileHasTheProfilesOwnStamp) {
    // Weekday hours 07:00-18:59 cost three times the others, so a reading
    // stamped an hour off near a clock change moves money between periods.
    CRate rate;
    rate.s_ReferenceName = "Day and night";
    rate.b_ElectricRate = -1;
    CRateSeasonElement& season = *rate.o_SeasonRate(0);
    season.nAddTou();
    NoHours(*season.o_TouRate(0));
    NoHours(*season.o_TouRate(1));
    // Period 0 has the whole weekend and the weekday hours 0-6 and 19-23, period 1 the weekday
    // hours 7-18, so no hour is claimed twice and none is left over.
    Hours(*season.o_TouRate(0), 0, 23, false, true);
    Hours(*season.o_TouRate(0), 0, 6, true, false);
    Hours(*season.o_TouRate(0), 19, 23, true, false);
    Hours(*season.o_TouRate(1), 7, 18, true, false);
    EnergyBlocks(*season.o_TouRate(0), {{0, 0.05f}});
    EnergyBlocks(*season.o_TouRate(1), {{0, 0.15f}});
    // A demand price in the day period alone makes a peak that slips across 07:00 or 19:00 change
    // the bill as well.
    DemandBlocks(*season.o_TouRate(1), {{0, 2}});
    Store(rate);
    bill_.RateSchedule = "Day and night";

    // Northern and southern daylight time, changes at midnight and at 1, 2 and
    // 3 o'clock, and zones whose rules change in these years.
    for (const char* zone : {"Eastern Standard Time", "AUS Eastern Standard Time", "GMT Standard Time",
                             "Azores Standard Time", "Pacific SA Standard Time", "Morocco Standard Time",
                             "New Zealand Standard Time", "Israel Standard Time"}) {
        // Four samples an hour and one: with hourly data each sample is a reading by itself.
        for (const int32_t sampleRate : {900, 3600}) {
            for (const int32_t type : {MeasurementTypeCode::EndOfInterval, MeasurementTypeCode::BeginningOfInterval}) {
                // The second start is at 05:00, so the first day begins before the first sample.
                for (const double start : {Date(2010, 1, 1), Date(2010, 7, 1, 5)}) {
                    SCOPED_TRACE(std::string(zone) + ", every " + std::to_string(sampleRate) + " s, type " +
                                 std::to_string(type) + ", from " + oledate::IsoDateTime(start));
                    auto ls = std::make_shared<clsLoadshape>();
                    ls->TimeZone(modTimeZone::LoadTimeZone(zone));
                    // Without daylight time a zone would pass here without testing a clock change.
                    ASSERT_TRUE(ls->ObserveDST());
                    ls->Units(Unit("kWh", "kW", true));
                    ls->SampleRate(sampleRate);
                    ls->MeasurementType(type);
                    // The start is the stamp of the first sample, so end-stamped data begin one
                    // interval later and both types cover the same span.
                    ls->StartTime(start + (type == MeasurementTypeCode::EndOfInterval ? sampleRate / 86400.0 : 0));
                    // Three years of 365 days: 105120 samples at 900 s and 26280 at 3600 s.
                    std::vector<double> v(static_cast<size_t>(3 * 365 * 86400 / sampleRate));
                    // Values run from 1 to 97 and neighbours differ, since 7919 is no multiple of
                    // 97. A reading shifted by a sample or an hour therefore changes the sums,
                    // which a constant load would hide.
                    for (size_t i = 0; i < v.size(); ++i) v[i] = 1 + static_cast<double>((i * 7919) % 97);
                    ls->CopyYVectorIn(v, DemandFlag::Raw, true);
                    bill_.Loadshape = ls;
                    const int32_t months = bill_.Calculate(1);
                    // The span touches about 36 months; the guard keeps a bill cut short from
                    // passing with few comparisons.
                    ASSERT_GT(months, 30) << bill_.LastError();
                    // Kept as a copy before the helper below reads the tariff again through the
                    // same `io_`.
                    const std::vector<double> billed = bill_.TotalDollars();
                    const std::vector<float> expected = TotalsStampedOneByOne(*io_, "Day and night", *ls, months);
                    // Equality is exact, because both ways feed the same engine the same Singles
                    // in the same order.
                    for (int32_t m = 0; m < months; ++m)
                        ASSERT_EQ(billed[static_cast<size_t>(m)], expected[static_cast<size_t>(m)]) << "month " << m + 1;
                }
            }
        }
    }
}

TEST_F(ProfileBill, HoursOfAnEndStampedProfileBeginAtTheTopOfTheHour) {
    StoreFlat("Flat", 0.1f);
    std::vector<double> day(96, 0.0);
    day[0] = 1, day[1] = 2, day[2] = 3, day[3] = 4;  // 00:15 .. 01:00
    // The first stamp is 00:15, the end of the first quarter hour.
    bill_.Loadshape = Profile(Date(2006, 1, 1) + 900 / 86400.0, 900, day, Unit("kWh", "kW", false));
    bill_.RateSchedule = "Flat";
    ASSERT_EQ(bill_.Calculate(1), 1) << bill_.LastError();
    // The tariff object the bill has just used; its readings are numbered by hour from midnight of
    // the first day.
    const CRate& engine = *io_->Rate();
    // 1 + 2 + 3 + 4. If the stamps were taken as beginnings, the sample stamped 01:00 would fall
    // into hour 1 and the two hours would read 6 and 4.
    EXPECT_EQ(engine.fReadingUsage(0), 10);
    EXPECT_EQ(engine.fReadingUsage(1), 0);
    EXPECT_NEAR(bill_.PeakDemand()[0], 16, 1e-6);  // 4 kWh in a quarter hour
    EXPECT_NEAR(bill_.TotalConsumption()[0], 10, 1e-6);
}

TEST_F(ProfileBill, ABeginningStampedProfileFromOnePmReadsZeroBefore) {
    StoreFlat("Flat", 0.1f);
    // 44 quarter hours fill the day from 13:00 to midnight, 11 hours of 4 samples.
    bill_.Loadshape = Profile(Date(2006, 1, 2, 13), 900, std::vector<double>(44, 1.0), Unit("kWh", "kW", false),
                              MeasurementTypeCode::BeginningOfInterval);
    bill_.RateSchedule = "Flat";
    ASSERT_EQ(bill_.Calculate(1), 1) << bill_.LastError();
    const CRate& engine = *io_->Rate();
    // Hours before the profile begins are still entered, with zero, so reading 13 stays the hour
    // at 13:00 instead of becoming reading 0.
    for (int h = 0; h < 13; ++h) EXPECT_EQ(engine.fReadingUsage(h), 0) << h;
    EXPECT_EQ(engine.fReadingUsage(13), 4);
    EXPECT_NEAR(bill_.TotalConsumption()[0], 44, 1e-6);
}

TEST_F(ProfileBill, MissingAndInactiveSamplesAreLeftOut) {
    // At a price of 1 the dollars equal the kWh, so both checks below expect the same number.
    StoreFlat("Flat", 1);
    std::vector<double> v(24, 2.0);
    v[3] = M;
    auto ls = Profile(Date(2006, 1, 1, 1), 3600, v, Unit("kWh", "kW", false));
    // -1 marks a sample inactive. It is the one after the missing sample, so each takes away its
    // own 2 kWh: 48 - 4 = 44.
    ls->CopyInactiveVectorIn(std::vector<int16_t>{0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    bill_.Loadshape = ls;
    bill_.RateSchedule = "Flat";
    ASSERT_EQ(bill_.Calculate(1), 1);
    EXPECT_NEAR(bill_.TotalConsumption()[0], 44, 1e-6);
    EXPECT_NEAR(bill_.EnergyDollars()[0], 44, 1e-4);
}

TEST_F(ProfileBill, UnitsThatDoNotMatchTheTariff) {
    StoreFlat("Flat", 0.1f);
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 3, 1), 3600, Unit("MWh", "MW", false),
                             [](double) { return 2; });
    bill_.RateSchedule = "Flat";
    // The months are still counted when the units do not fit; it is the missing mark in each
    // result that tells the caller there is no bill.
    ASSERT_EQ(bill_.Calculate(1), 2);
    ExpectAll(bill_.TotalDollars(), M);
    ExpectAll(bill_.Mils(), M);
    ExpectAll(bill_.TotalConsumption(), M);
    // Without the check the MWh are billed as if they were kWh.
    ASSERT_EQ(bill_.Calculate(0), 2);
    // January has 744 hours, so 1488 units at 0.10 give 148.80.
    EXPECT_NEAR(bill_.TotalDollars()[0], 744 * 2 * 0.1, 1e-3);
}

TEST_F(ProfileBill, AnUnknownRateTypeComputesNothing) {
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 3, 1), 3600, Unit("kWh", "kW", false),
                             [](double) { return 2; });
    // No tariff is stored, since this type does not get as far as reading one. The months are
    // returned with zeros, unlike a unit mismatch, which leaves the missing mark.
    bill_.RateType = 5;
    ASSERT_EQ(bill_.Calculate(1), 2);
    ExpectAll(bill_.TotalDollars(), 0);
    ExpectAll(bill_.Mils(), 0);
}

TEST_F(ProfileBill, NoProfileChangesNothing) {
    // Without a load there are no months, and this does not count as an error: the message stays
    // empty.
    EXPECT_EQ(bill_.Calculate(1), 0);
    EXPECT_TRUE(bill_.TotalDollars().empty());
    EXPECT_TRUE(bill_.LastError().empty());
}

TEST_F(ProfileBill, AFailedCalculationLeavesNoMonthThatLooksLikeABill) {
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 3, 1), 3600, Unit("kWh", "kW", false),
                             [](double) { return 2; });
    bill_.RateSchedule = "Not stored";
    // The return value is 0, yet the results keep one entry for each of the two months, filled
    // with the missing mark, so a caller that ignores the return value does not show zero dollars.
    EXPECT_EQ(bill_.Calculate(1), 0);
    EXPECT_EQ(bill_.LastError(), "Corrupt Rates Database. Critical Error");
    ASSERT_EQ(bill_.TotalDollars().size(), 2u);
    ExpectAll(bill_.TotalDollars(), M);
    ExpectAll(bill_.EnergyDollars(), M);
}

TEST_F(ProfileBill, SampleRatesThatDoNotDivideAnHourAreRefused) {
    StoreFlat("Flat", 0.1f);
    bill_.RateSchedule = "Flat";
    // 7200 and 86400 s are longer than an hour, and 1000 s goes into it 3.6 times, so none gives a
    // whole number of samples for an hourly reading.
    for (int32_t rate : {7200, 86400, 1000}) {
        SCOPED_TRACE(rate);
        bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 2, 1), rate, Unit("kWh", "kW", false),
                                 [](double) { return 1; });
        EXPECT_EQ(bill_.Calculate(1), 0);
        // Only a part of the message is compared, enough to show that the sample rate was the
        // reason.
        EXPECT_NE(bill_.LastError().find("sample rate"), std::string::npos) << bill_.LastError();
        ExpectAll(bill_.TotalDollars(), M);
    }
}

TEST_F(ProfileBill, RealTimePrices) {
    // January at 1 kWh an hour, February all missing.
    std::vector<double> v(744 + 672, 1.0);
    for (size_t i = 744; i < v.size(); ++i) v[i] = M;
    // This is the hour from 04:00 to 05:00, the one that gets the price of 0.50 further down, so
    // use and price must meet in the same interval.
    v[100] = 3;  // ends 5 January 05:00
    bill_.Loadshape = Profile(Date(2006, 1, 1, 1), 3600, v, Unit("kWh", "kW", false));
    bill_.RateType = 1;
    ASSERT_EQ(bill_.Calculate(1), 2);
    // 743 hours of 1 kWh and the one of 3.
    EXPECT_NEAR(bill_.TotalConsumption()[0], 746, 1e-9);
    EXPECT_NEAR(bill_.PeakDemand()[0], 3, 1e-9);
    EXPECT_EQ(bill_.TotalDollars()[0], 0);  // no price profile: prices are 0
    EXPECT_EQ(bill_.Mils()[0], 0);
    // A month without a usable sample.
    EXPECT_EQ(bill_.TotalConsumption()[1], 0);
    EXPECT_EQ(bill_.TotalDollars()[1], 0);
    // With no consumption there is nothing to divide by, and no sample can be the peak, so these
    // two are missing while the sums are zero.
    EXPECT_EQ(bill_.Mils()[1], M);
    EXPECT_EQ(bill_.PeakDemand()[1], M);

    // A price of 0.05, and 0.50 in one hour whose price is given.
    bill_.RTPProfile = Series(Date(2006, 1, 1), Date(2006, 3, 1), 3600, Unit("$", "$", false),
                              [](double t) { return t == Date(2006, 1, 5, 4) ? 0.5 : 0.05; });
    ASSERT_EQ(bill_.Calculate(1), 2);
    // The 3 kWh hour is priced at the price stamped at its own time.
    EXPECT_NEAR(bill_.EnergyDollars()[0], 743 * 0.05 + 3 * 0.5, 1e-9);
    // The average is over all 746 kWh: 38.65 dollars give about 0.0518.
    EXPECT_NEAR(bill_.Mils()[0], bill_.TotalDollars()[0] / 746, 1e-12);
    // Real-time prices charge energy alone.
    EXPECT_EQ(bill_.DemandDollars()[0], 0);
}

TEST_F(ProfileBill, BaselineWithMarginalCostAndCredit) {
    StoreFlat("Base", 0.10f, 10);
    // Hourly baseline of 8 kWh; a 15-minute load of 3 kWh in January, 1 in
    // February and 2 in March against a quarter of the baseline hour (2 kWh).
    bill_.BaselineProfile = Series(Date(2006, 1, 1), Date(2006, 4, 1), 3600, Unit("kWh", "kW", false),
                                   [](double) { return 8; });
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 4, 1), 900, Unit("kWh", "kW", false), [](double t) {
        const int m = oledate::Month(t);
        return m == 1 ? 3.0 : m == 2 ? 1.0 : 2.0;
    });
    // Use above the baseline is charged at the cost price, use below it is repaid at the credit
    // price. Both are hourly and apply to each quarter hour inside.
    bill_.MarginalCostProfile = Series(Date(2006, 1, 1), Date(2006, 4, 1), 3600, Unit("$", "$", false),
                                       [](double) { return 2; });
    bill_.MarginalCreditProfile = Series(Date(2006, 1, 1), Date(2006, 4, 1), 3600, Unit("$", "$", false),
                                         [](double) { return 0.5; });
    bill_.BaselineRate = "Base";
    bill_.RateType = 2;
    ASSERT_EQ(bill_.Calculate(1), 3) << bill_.LastError();
    const double hours[] = {744, 672, 744};
    // January: 2976 quarter hours, 1 kWh over, at 2 dollars, make 5952. February: 2688, 1 kWh
    // under, at 0.50, make -1344. March uses exactly its baseline.
    const double marginal[] = {744 * 4 * (3 - 2) * 2.0, 672 * 4 * (1 - 2) * 0.5, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // January costs 744 * 8 * 0.10 + 10 = 605.20 before the marginal part. In February 547.60
        // less 1344 leaves a negative total, which is kept as it is.
        const double baseBill = hours[i] * 8 * 0.10 + 10;
        EXPECT_NEAR(bill_.TotalConsumption()[i], hours[i] * 8, 0.01);  // the baseline's
        EXPECT_NEAR(bill_.TotalDollars()[i], baseBill + marginal[i], 0.01);
        // The divisor is the baseline's consumption, not the load's, which would be 8928 kWh in
        // January against 5952.
        EXPECT_NEAR(bill_.Mils()[i], bill_.TotalDollars()[i] / bill_.TotalConsumption()[i], 1e-9);
    }
}

TEST_F(ProfileBill, BaselineMonthsAreMatchedByTheirDate) {
    // The baseline starts a month before the load: its February bill belongs
    // to the load's first month.
    StoreFlat("Base", 1);
    bill_.BaselineProfile = Series(Date(2006, 1, 1), Date(2006, 4, 1), 3600, Unit("kWh", "kW", false),
                                   [](double t) { return oledate::Month(t); });
    bill_.Loadshape = Series(Date(2006, 2, 1), Date(2006, 5, 1), 3600, Unit("kWh", "kW", false),
                             [](double) { return 0; });
    // The baseline draws as many kWh each hour as the number of its month, so a monthly sum shows
    // which month was taken. Matched by position, the first would hold January's 744 instead of
    // February's 1344.
    bill_.BaselineRate = "Base";
    bill_.RateType = 2;
    ASSERT_EQ(bill_.Calculate(1), 3) << bill_.LastError();
    EXPECT_NEAR(bill_.TotalConsumption()[0], 672 * 2, 0.01);
    EXPECT_NEAR(bill_.TotalConsumption()[1], 744 * 3, 0.01);
    EXPECT_EQ(bill_.TotalConsumption()[2], M);  // April has no baseline
    EXPECT_EQ(bill_.TotalDollars()[2], M);
}

TEST_F(ProfileBill, GasProfilesInCubicFeetArePricedPerMMBtu) {
    StoreFlat("Gas", 5, 0, false);  // 5 dollars per MMBtu
    bill_.Loadshape = Series(Date(2006, 1, 1), Date(2006, 2, 1), 3600, Unit("cf", "cf/h", false),
                             [](double) { return 1000; });
    bill_.RateSchedule = "Gas";
    ASSERT_EQ(bill_.Calculate(1), 1) << bill_.LastError();
    EXPECT_EQ(bill_.CommodityUnits(), "cf");
    EXPECT_EQ(bill_.DisplayUnits(1), "$/cf");
    // 1000 cubic feet an hour at the default heat content are 1.037 MMBtu, so the month costs
    // about 3857.64 dollars.
    EXPECT_NEAR(bill_.EnergyDollars()[0], 744 * 1.037 * 5, 0.01);
    // Reported in cubic feet (the engine adds Singles: 1 in 10^5).
    EXPECT_NEAR(bill_.TotalConsumption()[0], 744000, 744000 * 1e-5);
    // Per cubic foot, the unit of the profile, although the tariff is priced per MMBtu.
    EXPECT_NEAR(bill_.Mils()[0], 1.037 * 5 / 1000, 1e-7);

    // The heat content is looked up at each calculation, so the same profile and tariff give a new
    // bill without being set again.
    tariffsettings::SetGasHeatContent(1.0);
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "GasHeatContent"), "1");
    ASSERT_EQ(bill_.Calculate(1), 1);
    EXPECT_NEAR(bill_.EnergyDollars()[0], 744 * 5, 0.01);

    // A kWh profile is not billed under a gas tariff.
    bill_.Loadshape->Units(Unit("kWh", "kW", false));
    // The month is counted, but its total is the missing mark.
    ASSERT_EQ(bill_.Calculate(1), 1);
    EXPECT_EQ(bill_.TotalDollars()[0], M);
    // The setting is not part of the fixture, so it is taken back here; later gas bills would
    // otherwise use 1.0.
    modRegistry::DeleteRegSetting("", "Settings", "GasHeatContent");
}

TEST(GasHeatContent, StoredValuesThatDoNotReadGiveTheDefault) {
    struct Case {
        const char* stored;
        double expected;
    };
    // Text, zero, a negative number, a value too large for a double and a second decimal point all
    // fall back to the default. A heat content of zero or less would make gas free or give
    // negative bills.
    const Case cases[] = {{"", 1.037}, {"1.02", 1.02}, {"abc", 1.037}, {"0", 1.037}, {"-1", 1.037},
                          {"1e400", 1.037}, {"1.1.1", 1.037}};
    for (const auto& c : cases) {
        modRegistry::SaveRegSetting("", "Settings", "GasHeatContent", Variant(c.stored));
        EXPECT_DOUBLE_EQ(tariffsettings::GasHeatContent(), c.expected) << c.stored;
    }
    {
        testsupport::LocaleGuard german("de_DE");  // the old locale form still reads
        modRegistry::SaveRegSetting("", "Settings", "GasHeatContent", Variant("1,05"));
        EXPECT_DOUBLE_EQ(tariffsettings::GasHeatContent(), 1.05);
        // Written with a decimal point even under a locale that uses a comma, so the stored text
        // does not depend on the locale.
        tariffsettings::SetGasHeatContent(1.5);
        EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "GasHeatContent"), "1.5");
    }
    modRegistry::DeleteRegSetting("", "Settings", "GasHeatContent");
}

}  // namespace
