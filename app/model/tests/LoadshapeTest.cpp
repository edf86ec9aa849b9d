// The load profile: values, conversion, the time axis across daylight saving, statistics.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/modTimeZone.h"
#include "app/model/ModelServices.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "app/model/testing/MissingMark.h"
#include "app/model/testing/TestHelpers.h"

using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// Only DemandSampleRate and IsDemand enter the conversion arithmetic below. The rate is in
// seconds: 3600 with samples of 900 seconds makes one unit of consumption per sample equal to 4
// units of demand.
clsUnitRef unit(const std::string& name, bool isDemand, int32_t demandRate, const std::string& demand = "kW",
                const std::string& consumption = "kWh") {
    auto u = std::make_shared<clsUnit>();
    u->Name = name;
    u->IsDemand = isDemand;
    u->DemandSampleRate = demandRate;
    u->DemandUnit = demand;
    u->ConsumptionUnit = consumption;
    u->UnitArray->Add(Variant(name));
    return u;
}

clsTimeZoneRef zone(const std::string& name) { return modTimeZone::LoadTimeZone(name); }

// Prints a date serial as clock text with a resolution of one second, so a failure shows a
// readable time. Tests that need the exact serial compare the doubles instead.
std::string stamp(double d) {
    oledate::Parts p = oledate::Split(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// A profile of n samples 1, 2, 3 ... at `rate` seconds from `start`.
std::shared_ptr<clsLoadshape> profile(double start, int32_t rate, int n, const std::string& zoneName = "UTC",
                                      int32_t mt = 1) {
    // Zone, start, rate and measurement type are set before the first sample goes in. With n = 0
    // the profile has no samples but still a complete time axis, because SampleTime and SampleNum
    // work from those settings alone; the round-trip tests depend on that.
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(zone(zoneName));
    p->StartTime(start);
    p->SampleRate(rate);
    p->MeasurementType(mt);
    for (int i = 1; i <= n; ++i) p->AppendData(i);
    return p;
}

// The time axis as the rules state it, step by step, with the zone routines
// called directly; the profile's cached version must agree with it exactly.
struct ReferenceAxis {
    // Both references are borrowed, so the profile and its zone must outlive this object.
    const clsLoadshape& p;
    const clsTimeZone& z;
    bool observe() const { return p.ObserveDST(); }
    // Turns a clock reading into a sample number: elapsed clock seconds over the rate, rounded,
    // then corrected when the start and t lie on different sides of a daylight-saving change.
    // standardTime picks the second pass through the hour that the clock repeats in autumn.
    int64_t num(double t, bool standardTime) const {
        int64_t s = oledate::DateDiff("s", p.StartTime(), t);
        int64_t r = p.SampleRate();
        // With a rate of 900, a reading 901 seconds after the start is sample 3 for type 1, which
        // rounds up, and sample 2 otherwise. The division is done in double because integer
        // division truncates toward zero: one second before the start must floor to -1 and give
        // sample 0, not 1.
        int64_t n = p.MeasurementType() == 1 ? static_cast<int64_t>(std::ceil(static_cast<double>(s) / r)) + 1
                                              : static_cast<int64_t>(std::floor(static_cast<double>(s) / r)) + 1;
        if (observe()) {
            bool sd = modTimeZone::IsDaylightTime(p.StartTime(), z, standardTime);
            bool td = modTimeZone::IsDaylightTime(t, z, standardTime);
            // The bias is in minutes and negative where summer clocks run ahead, so -60 at 900
            // seconds gives a shift of -4. From 01:45 to 03:00 on the spring change day the clock
            // moves 5 intervals, and adding -4 leaves the single step that really passed. A rate
            // longer than the bias truncates to a shift of 0.
            int64_t shift = static_cast<int64_t>(z.DaylightBias(oledate::Year(t))) * 60 / r;
            if (sd && !td) n -= shift;
            if (!sd && td) n += shift;
        }
        return n;
    }
    // First sample in standard time again. The end date, 02:00 in the Eastern zone, is numbered
    // first, then the negative bias steps back over the repeated hour: 4 samples at 900 seconds,
    // which lands on the second 01:00.
    int64_t endPoint(int year) const {
        return num(modTimeZone::DSTEndDate(year, z), false) + static_cast<int64_t>(z.DaylightBias(year)) * 60 / p.SampleRate();
    }
    // Inverse of num. The offset is first brought to standard time, then moved forward again if
    // the resulting moment falls in daylight time. For k = 1 with a summer start the two
    // corrections cancel and the start itself comes back.
    double time(int64_t k) const {
        int64_t a = (k - 1) * p.SampleRate();
        if (observe()) {
            if (modTimeZone::IsDaylightTime(p.StartTime(), z, false)) a += z.DaylightBias(0) * 60;
            double t = p.StartTime() + a / 86400.0;
            // The clock reading alone can't tell the two passes through the repeated hour apart,
            // so the sample number decides: from the end point on, the reading counts as standard
            // time.
            int64_t e = endPoint(oledate::Year(t));
            if (modTimeZone::IsDaylightTime(t, z, k >= e)) a -= z.DaylightBias(0) * 60;
        }
        return p.StartTime() + a / 86400.0;
    }
};

// The show-multiple switch lives in the shared model services, not in the profile. TearDown also
// runs after a failed assertion, so a test that stops early doesn't leave single mode on for the
// tests that follow.
class ShowMode : public ::testing::Test {
protected:
    void TearDown() override { modelServices().SetShowMultiple(true); }
};

}  // namespace

TEST(LoadshapeTest, NewProfile) {
    clsLoadshape p;
    // Two braces, 32 hexadecimal digits and three hyphens make 37 characters.
    EXPECT_EQ(p.GUID.size(), 37u);
    EXPECT_NE(p.GUID, clsLoadshape().GUID);
    EXPECT_GT(p.CreationDate, 0);
    EXPECT_EQ(p.ModificationDate, p.CreationDate);
    ASSERT_TRUE(p.TimeZone());
    EXPECT_EQ(p.TimeZone()->StandardName, "Eastern Standard Time");  // the tests' machine zone
    ASSERT_TRUE(p.Units());
    EXPECT_EQ(p.Units(), modUnit::FallbackUnit());  // no unit list installed
    EXPECT_EQ(p.SampleRate(), 0);
    EXPECT_EQ(p.MeasurementType(), 1);
    EXPECT_TRUE(p.AllowEdits);
    EXPECT_EQ(p.LineColor, -2);
    EXPECT_EQ(p.Weight, 1);
    EXPECT_FALSE(p.Modified());
    EXPECT_FALSE(p.IsHighlighted());
    EXPECT_EQ(p.HighlightInterval(), 7);
    EXPECT_TRUE(p.Tag.IsObject());
    EXPECT_FALSE(p.Source());
}

TEST(LoadshapeTest, SampleRateMustBePositive) {
    clsLoadshape p;
    // A rejected rate raises error 5 and leaves the stored rate at 0. ADD_FAILURE is reached only
    // if the setter accepts the value.
    for (int32_t bad : {0, -900}) {
        try {
            p.SampleRate(bad);
            ADD_FAILURE() << bad;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 5);
        }
    }
    EXPECT_EQ(p.SampleRate(), 0);
    EXPECT_EQ(p.SampleNum(at(2007, 1, 1)), 0);  // no rate yet: no sample number
    ASSERT_TRUE(p.ObserveDST());
    // The points are counted in samples, so without a rate there is nothing to count: the three
    // fields stay 0 although daylight saving is observed.
    const clsLoadshape::DSTPoints none = p.DSTPointsOfYear(2007);
    EXPECT_EQ(none.start, 0);
    EXPECT_EQ(none.end, 0);
    EXPECT_EQ(none.shift, 0);
    EXPECT_EQ(p.PointsPerDay(), 0);
    // 86400 / 900 = 96 samples a day and 3600 / 900 = 4 an hour.
    p.SampleRate(900);
    EXPECT_EQ(p.PointsPerDay(), 96);
    EXPECT_EQ(p.PointsPerHour(), 4);
}

TEST(LoadshapeTest, ConversionBetweenDemandAndConsumption) {
    auto p = profile(at(2007, 1, 1, 0, 15), 900, 3);
    p->Units(unit("kWh", false, 3600));
    // The argument selects the kind of value: -1 demand, 0 consumption, -2 the stored value
    // unscaled. Samples here hold consumption, so demand is 3600 / 900 = 4 times the sample, and a
    // kind outside these gives 0.
    EXPECT_EQ(p->ConversionRatio(-1), 4);
    EXPECT_EQ(p->ConversionRatio(0), 1);
    EXPECT_EQ(p->ConversionRatio(-2), 1);
    EXPECT_EQ(p->ConversionRatio(5), 0);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(p->Data(i, -1), 4.0 * i);
        EXPECT_EQ(p->Data(i, 0), i);
    }
    std::vector<double> demand;
    p->CopyYVectorOut(demand, -1, false);
    EXPECT_EQ(demand, (std::vector<double>{4, 8, 12}));
    // The index is passed by reference because a write outside the profile renumbers the samples;
    // that is why it has to be a variable and not a literal.
    int32_t idx = 2;
    p->Data(idx, -1, false, 20);  // a demand of 20 is 5 per quarter hour
    EXPECT_EQ(p->Data(2, -2), 5);
    // The missing mark must pass through unscaled. Divided by 4 like a real demand, it would no
    // longer compare equal to M and would count as data.
    p->AppendData(M, -1);
    EXPECT_EQ(p->RawValues().back(), M);

    auto d = profile(at(2007, 1, 1, 0, 15), 900, 2);
    // With a demand unit the samples hold demand, and the ratio turns round: 900 / 3600 = 0.25, so
    // a demand of 2 is a consumption of 0.5 per interval.
    d->Units(unit("kW", true, 3600));
    EXPECT_EQ(d->ConversionRatio(0), 0.25);
    EXPECT_EQ(d->ConversionRatio(-1), 1);
    EXPECT_EQ(d->Data(2, 0), 0.5);
    // A demand rate of 0 marks a unit with no consumption counterpart, such as a temperature. The
    // ratio is then 1 and values stay as they are.
    d->Units(unit("Degrees F", true, 0));
    EXPECT_EQ(d->ConversionRatio(0), 1);
}

TEST(LoadshapeTest, DataLetGrowsAtEitherEnd) {
    auto p = profile(at(2007, 1, 1, 0, 15), 900, 3);
    std::vector<int16_t> flags = {0, -1, 0};
    p->CopyInactiveVectorIn(flags);
    // Index 0 is the place just before the first sample. The write inserts a slot there, moves the
    // flags along with their samples, sets the start back one interval and returns the new
    // position, 1, in idx.
    int32_t idx = 0;
    p->Data(idx, -2, false, 9);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(p->NumPoints(), 4);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{9, 1, 2, 3}));
    EXPECT_EQ(p->InactiveFlags(), (std::vector<int16_t>{0, 0, -1, 0}));
    EXPECT_EQ(p->StartTime(), at(2007, 1, 1, 0, 15) - 900 / 86400.0);

    // Index -1 lies two places before sample 1, so slots for -1 and 0 are added. The value goes
    // into the first and the gap gets the missing mark; the start moves from 00:00 back to 23:30.
    idx = -1;  // two more at the front
    p->Data(idx, -2, false, 7);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{7, M, 9, 1, 2, 3}));
    EXPECT_EQ(stamp(p->StartTime()), "2006-12-31 23:30:00");

    // Six samples plus 3 is position 9. The skipped positions 7 and 8 become missing but stay
    // active, and the flag array grows to match the values.
    int32_t end = p->NumPoints() + 3;
    p->Data(end, -2, true, 5);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(p->NumPoints(), 9);
    EXPECT_EQ(p->Data(7), M);
    EXPECT_EQ(p->Data(8), M);
    EXPECT_EQ(p->Data(9), 5);
    EXPECT_FALSE(p->DataInactive(8));
    EXPECT_EQ(p->InactiveFlags().size(), 9u);
}

TEST(LoadshapeTest, DataLetAtFrontAcrossSpringForward) {
    // First sample 03:00 daylight time, just after the change: one interval
    // earlier is 01:45 on the clock.
    auto p = profile(at(2007, 3, 11, 3, 0), 900, 3, "Eastern Standard Time");
    // The start must move back by one interval of elapsed time. Subtracting 15 minutes from the
    // clock would give 02:45, a reading that doesn't exist on this day. The old first sample keeps
    // its 03:00 stamp as sample 2.
    int32_t idx = 0;
    p->Data(idx, -2, false, 1);
    EXPECT_EQ(stamp(p->StartTime()), "2007-03-11 01:45:00");
    EXPECT_EQ(stamp(p->SampleTime(2)), "2007-03-11 03:00:00");
}

TEST(LoadshapeTest, SingleValuesOutsideTheProfile) {
    auto p = profile(at(2007, 1, 1, 1), 3600, 3);
    std::vector<int16_t> flags = {0, -1, 0};
    p->CopyInactiveVectorIn(flags);
    // Reading outside 1 to NumPoints doesn't throw and, unlike writing, doesn't grow the profile:
    // the value is missing and the position counts as inactive.
    EXPECT_EQ(p->Data(0), M);
    EXPECT_EQ(p->Data(4), M);
    EXPECT_TRUE(p->DataInactive(0));
    EXPECT_TRUE(p->DataInactive(4));
    // An inactive sample reads as missing unless the third argument asks for inactive samples too;
    // its stored value is still there.
    EXPECT_EQ(p->Data(2), M);
    EXPECT_EQ(p->Data(2, -2, true), 2);
}

TEST(LoadshapeTest, VectorsInAndOut) {
    auto p = profile(at(2007, 1, 1, 1), 3600, 4);
    p->Units(unit("kWh", false, 7200));  // demand = 2 x consumption per hour
    std::vector<int16_t> flags = {0, -1, 0, 0};
    p->CopyInactiveVectorIn(flags);
    // Given as demand, the values are halved on the way in: 10 becomes 5, and M stays M. The fifth
    // value extends the profile by one active sample.
    p->CopyYVectorIn({10, 20, M, 40, 50}, -1, false);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{5, 2, M, 20, 25}));  // the inactive sample kept its value
    EXPECT_EQ(p->InactiveFlags(), (std::vector<int16_t>{0, -1, 0, 0, 0}));
    // With the last argument true the inactive sample is overwritten as well. The vector sets the
    // length, so five samples shrink to three.
    p->CopyYVectorIn({10, 20, M}, -2, true);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20, M}));
    std::vector<double> out;
    p->CopyYVectorOut(out, -2, false);
    EXPECT_EQ(out, (std::vector<double>{10, M, M}));
    p->CopyYVectorOut(out, -1, true);
    EXPECT_EQ(out, (std::vector<double>{20, 40, M}));
    std::vector<int16_t> f;
    p->CopyInactiveVectorOut(f);
    EXPECT_EQ(f, (std::vector<int16_t>{0, -1, 0}));
    p->CopyInactiveVectorIn({});  // an empty array changes nothing
    EXPECT_EQ(p->InactiveFlags().size(), 3u);
    // A flag array longer than the profile lengthens it, and the new sample holds 0, not the
    // missing mark. The flags are replaced as a whole, so sample 2 becomes active again.
    p->CopyInactiveVectorIn({0, 0, 0, -1});
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20, M, 0}));

    // One of the four samples is missing and another is inactive. Each false argument leaves out
    // one of the two kinds, giving 3, and two of them leave out both, giving 2.
    EXPECT_EQ(p->NumPoints(true, true), 4);
    EXPECT_EQ(p->NumPoints(false, true), 3);
    EXPECT_EQ(p->NumPoints(true, false), 3);
    EXPECT_EQ(p->NumPoints(false, false), 2);
    // When setting, the number is the total length whatever the two flags say. Growing appends
    // active zeros.
    p->NumPoints(false, false, 6);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20, M, 0, 0, 0}));
    EXPECT_EQ(p->InactiveFlags(), (std::vector<int16_t>{0, 0, 0, -1, 0, 0}));
    // A length of 0 is ignored and the samples stay, whereas a smaller positive length cuts values
    // and flags from the end.
    p->NumPoints(true, true, 0);
    EXPECT_EQ(p->NumPoints(), 6);
    p->NumPoints(true, true, 2);
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20}));
    EXPECT_EQ(p->InactiveFlags().size(), 2u);
}

TEST(LoadshapeTest, RoundTripWithoutDaylightSaving) {
    for (int32_t mt : {1, 0}) {
        // Both starts describe the same first interval, 00:00 to 00:15: type 1 stamps its end,
        // type 0 its beginning.
        auto p = profile(at(2007, 1, 1, 0, mt == 1 ? 15 : 0), 900, 0, "UTC", mt);
        EXPECT_FALSE(p->ObserveDST());
        EXPECT_EQ(p->DSTStartPoint(2007), 0);
        EXPECT_EQ(p->DSTEndPoint(2007), 0);
        // 365 days of 96 samples are 35040. ASSERT stops at the first mismatch, so one wrong
        // offset doesn't print thousands of failures.
        for (int32_t k = 1; k <= 35040; ++k) {
            double t = p->SampleTime(k);
            ASSERT_EQ(p->SampleNum(t), k) << "mt " << mt << " k " << k;
            // One second after a stamp: the next sample at the end of intervals, the same at the start.
            ASSERT_EQ(p->SampleNum(t + 1 / 86400.0), mt == 1 ? k + 1 : k) << "mt " << mt << " k " << k;
        }
    }
}

TEST(LoadshapeTest, RoundTripWithDaylightSaving) {
    for (int32_t mt : {1, 0}) {
        auto p = profile(at(2007, 1, 1, 0, mt == 1 ? 15 : 0), 900, 0, "Eastern Standard Time", mt);
        ASSERT_TRUE(p->ObserveDST());
        // In the repeated autumn hour two samples share one clock reading. Without the hint that
        // numbers from the end point on are standard time, the later four would map back to the
        // earlier four.
        int32_t e = p->DSTEndPoint(2007);
        for (int32_t k = 1; k <= 35040; ++k)
            ASSERT_EQ(p->SampleNum(p->SampleTime(k), k >= e), k) << "mt " << mt << " k " << k;
    }
}

TEST(LoadshapeTest, EasternDaylightSavingChanges) {
    auto p = profile(at(2007, 1, 1, 0, 15), 900, 35040, "Eastern Standard Time");
    int32_t k = p->SampleNum(at(2007, 3, 11, 1, 45));
    EXPECT_EQ(stamp(p->SampleTime(k)), "2007-03-11 01:45:00");
    // One interval after 01:45 the clock shows 03:00, since 02:00 to 02:59 doesn't occur.
    EXPECT_EQ(stamp(p->SampleTime(k + 1)), "2007-03-11 03:00:00");
    EXPECT_EQ(p->SampleNum(at(2007, 3, 11, 3, 0)), k + 1);
    // Sample k + 1 is stamped 03:00 but closes the last standard-time interval, 01:45 to 02:00.
    // The first interval that lies within daylight time is therefore k + 2.
    EXPECT_EQ(p->DSTStartPoint(2007), k + 2);

    int32_t e = p->DSTEndPoint(2007);
    std::vector<std::string> hour;
    for (int32_t i = e - 5; i <= e + 4; ++i) hour.push_back(stamp(p->SampleTime(i)).substr(11, 5));
    EXPECT_EQ(hour, (std::vector<std::string>{"00:45", "01:00", "01:15", "01:30", "01:45", "01:00", "01:15", "01:30",
                                              "01:45", "02:00"}));
    EXPECT_EQ(stamp(p->SampleTime(e)), "2007-11-04 01:00:00");
    // The same reading, 01:00, gives two numbers an hour apart, which is 4 samples at 900 seconds.
    EXPECT_EQ(p->SampleNum(at(2007, 11, 4, 1, 0), false), e - 4);
    EXPECT_EQ(p->SampleNum(at(2007, 11, 4, 1, 0), true), e);

    // The chart axis jumps forward an hour at the 03:00 stamp and back at the
    // first standard-time stamp, the end point.
    std::vector<double> x;
    p->CopyXVectorOut(x, p->StartTime());
    ASSERT_EQ(x.size(), 35040u);
    EXPECT_EQ(x[0], 0);
    for (size_t i = 1; i < x.size(); ++i) {
        double step = x[i] - x[i - 1];
        // Vector positions count from 0, sample numbers from 1.
        int32_t n = static_cast<int32_t>(i) + 1;
        if (n == k + 1)
            EXPECT_EQ(step, 900 + 3600) << n;
        else if (n == e)
            EXPECT_EQ(step, 900 - 3600) << n;
        else
            ASSERT_EQ(step, 900) << n;
    }

    // Without daylight saving the same profile has a plain time axis.
    p->ObserveDST(false);
    // Points for 2007 were already used above, so switching daylight saving off has to replace
    // them at once. Sample k + 1 then reads 02:00, a plain 15 minutes after 01:45.
    EXPECT_EQ(p->DSTEndPoint(2007), 0);
    EXPECT_EQ(stamp(p->SampleTime(k + 1)), "2007-03-11 02:00:00");
}

TEST(LoadshapeTest, TimeAxisAgreesWithTheZoneRules) {
    struct Case { const char* zone; double start; int32_t rate; int32_t mt; };
    const Case cases[] = {
        {"Eastern Standard Time", at(2006, 12, 1, 0, 15), 900, 1},
        {"Eastern Standard Time", at(2006, 7, 1, 0, 0), 3600, 0},   // starts in daylight time
        {"Pacific Standard Time", at(2005, 10, 1, 1, 0), 1800, 1},  // over the 2007 rule change
        {"AUS Eastern Standard Time", at(2007, 1, 1, 0, 15), 900, 1},  // summer over the new year
        {"GMT Standard Time", at(2008, 3, 1, 0, 5), 300, 0},
        {"Azores Standard Time", at(2009, 12, 1, 0, 15), 900, 1},  // changes at midnight
        {"Azores Standard Time", at(2009, 12, 1, 0, 0), 900, 0},
    };
    for (const Case& c : cases) {
        auto p = profile(c.start, c.rate, 0, c.zone, c.mt);
        ASSERT_TRUE(p->ObserveDST()) << c.zone;
        ReferenceAxis ref{*p, *p->TimeZone()};
        const int32_t n = 2 * 365 * 86400 / c.rate;
        // Numbers below 1 are included because writes before the first sample need stamps there
        // too. The upper end covers two years, so each zone passes several changes.
        for (int32_t k = -5; k <= n; ++k) {
            double t = p->SampleTime(k);
            ASSERT_EQ(t, ref.time(k)) << c.zone << " k " << k;
            // The offsets probe the rounding around a stamp: exactly on it, a fraction of a second
            // early, and 1 and 29 seconds late. Each is asked with both readings of the repeated
            // hour.
            for (double off : {0.0, -0.4, 1.0, 29.0}) {
                double u = t + off / 86400.0;
                for (bool st : {false, true})
                    ASSERT_EQ(p->SampleNum(u, st), ref.num(u, st)) << c.zone << " k " << k << " off " << off;
            }
        }
        for (int y = oledate::Year(c.start); y <= oledate::Year(c.start) + 2; ++y) {
            EXPECT_EQ(p->DSTEndPoint(y), ref.endPoint(y)) << c.zone << " " << y;
        }
    }
}

// Readings the clock skips when daylight time begins all belong to the moment
// of the change, so that a zone changing at midnight still begins that day at
// its first sample, and sample numbers do not run back across the skipped hour.
TEST(LoadshapeTest, SkippedReadingsBelongToTheChange) {
    struct Case { const char* zone; int y, mo, d, h; };
    // Azores: 28 March 2010 00:00 becomes 01:00. Eastern: 11 March 2007 02:00 becomes 03:00.
    for (const Case& c : {Case{"Azores Standard Time", 2010, 3, 28, 0}, Case{"Eastern Standard Time", 2007, 3, 11, 2}}) {
        for (int32_t mt : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.zone << " mt " << mt);
            auto p = profile(at(c.y, 1, 1, 0, mt == 1 ? 15 : 0), 900, 0, c.zone, mt);
            ASSERT_TRUE(p->ObserveDST());
            const double change = at(c.y, c.mo, c.d, c.h);
            ASSERT_EQ(modTimeZone::DSTStartDate(c.y, *p->TimeZone()), change);
            // The change reading is itself skipped by the clock. Its sample carries the stamp one
            // hour later, while the sample before it is stamped 15 minutes earlier than the
            // change.
            const int32_t k = p->SampleNum(change);
            // End-of-interval: the sample that closes at the change; beginning: the one that opens there.
            EXPECT_EQ(stamp(p->SampleTime(k)), stamp(change + 1 / 24.0));
            EXPECT_EQ(stamp(p->SampleTime(k - 1)), stamp(change - 15 / 1440.0));
            // Without this rule 00:30 would be numbered as if half an hour had passed, and 01:00,
            // with the hour taken off, would then get a lower number than 00:30.
            for (double minutes : {0.0, 1.0, 15.0, 30.0, 59.0, 60.0})
                EXPECT_EQ(p->SampleNum(change + minutes / 1440.0), k) << minutes;
            // One second before the change rounds up to k when stamps mark the end of an interval,
            // and down to k - 1 when they mark the beginning.
            EXPECT_EQ(p->SampleNum(change - 1 / 86400.0), mt == 1 ? k : k - 1);
            // The change point keeps its value: the first sample of the daylight period.
            EXPECT_EQ(p->DSTStartPoint(c.y), mt == 1 ? k + 1 : k);
            if (c.h == 0) {
                // The day of the change begins right after the previous day's last sample.
                const int32_t first = k + (mt == 1 ? 1 : 0);
                EXPECT_EQ(stamp(p->SampleTime(first)), stamp(change + (mt == 1 ? 75 : 60) / 1440.0));
            }
        }
    }
}

// A profile whose start the clock skips reads its skipped hour as daylight
// time, as the zone does: the start is still sample 1.
TEST(LoadshapeTest, StartInTheSkippedHour) {
    for (int32_t mt : {1, 0}) {
        auto p = profile(at(2010, 3, 28, 0, 15), 900, 0, "Azores Standard Time", mt);
        EXPECT_EQ(p->SampleNum(p->StartTime()), 1) << mt;
        const int32_t e = p->DSTEndPoint(2010);
        // 400 samples are a little over four days, so the loop stays in the weeks right after the
        // change, far from the autumn end point.
        for (int32_t k = 1; k <= 400; ++k) ASSERT_EQ(p->SampleNum(p->SampleTime(k), k >= e), k) << mt << " " << k;
        // The next year's skipped hour belongs to its change again.
        const int32_t next = p->SampleNum(at(2011, 3, 27));
        // The exception applies only to the start's own skipped hour. A year later 00:00 and 00:30
        // share one sample again, stamped 01:00.
        EXPECT_EQ(p->SampleNum(at(2011, 3, 27, 0, 30)), next) << mt;
        EXPECT_EQ(stamp(p->SampleTime(next)), "2011-03-27 01:00:00") << mt;
    }
}

// The chart axis holds every sample's own wall-clock stamp, also at the
// samples next to each daylight-saving change.
TEST(LoadshapeTest, ChartAxisFollowsTheTimeStamps) {
    struct Case { const char* zone; double start; int32_t rate; int32_t mt; int years; };
    const Case cases[] = {
        {"Eastern Standard Time", at(2007, 1, 1, 0, 15), 900, 1, 2},
        {"Eastern Standard Time", at(2007, 1, 1, 0, 0), 900, 0, 2},
        {"Eastern Standard Time", at(2006, 7, 1, 1, 0), 3600, 0, 2},  // starts in daylight time
        {"Pacific Standard Time", at(2006, 1, 1, 0, 30), 1800, 1, 3},  // over the 2007 rule change
        {"AUS Eastern Standard Time", at(2007, 1, 1, 0, 15), 900, 1, 3},  // summer over the new year
        {"Azores Standard Time", at(2009, 12, 1, 0, 15), 900, 1, 2},    // changes at midnight
        {"Azores Standard Time", at(2009, 12, 1, 0, 0), 900, 0, 2},
        {"Eastern Standard Time", at(2006, 1, 1), 86400, 0, 3},
        {"Eastern Standard Time", at(2006, 1, 1), 86400, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zone << " rate " << c.rate << " mt " << c.mt);
        auto p = profile(c.start, c.rate, c.years * 365 * (86400 / c.rate), c.zone, c.mt);
        ASSERT_TRUE(p->ObserveDST());
        // The base differs from the profiles' starts and precedes them, so an axis measured from
        // StartTime instead of the given base would fail.
        const double base = at(2005, 6, 1);
        std::vector<double> x;
        p->CopyXVectorOut(x, base);
        ASSERT_EQ(x.size(), static_cast<size_t>(p->NumPoints()));
        int jumps = 0;
        for (int32_t i = 1; i <= p->NumPoints(); ++i) {
            // Clock differences are compared, not elapsed time, so the axis jumps by an hour at a
            // change even at a daily rate, where an hour is less than one interval.
            ASSERT_EQ(x[static_cast<size_t>(i - 1)], static_cast<double>(oledate::DateDiff("s", base, p->SampleTime(i))))
                << "sample " << i << " stamped " << stamp(p->SampleTime(i));
            if (i > 1 && x[static_cast<size_t>(i - 1)] - x[static_cast<size_t>(i - 2)] != c.rate) ++jumps;
        }
        // The loop above compares the axis only with SampleTime, so it would also pass if both
        // ignored daylight saving. Counting the uneven steps rules that out: at least 3 in two
        // years, 5 in three.
        EXPECT_GE(jumps, 2 * c.years - 1);  // the changes are there
    }
}

TEST(LoadshapeTest, ZoneWithoutDaylightSaving) {
    auto p = profile(at(2007, 6, 1, 1), 3600, 10, "US Mountain Standard Time");
    // The setting can't be forced on: a zone without daylight rules keeps reporting false, and its
    // change points are 0.
    p->ObserveDST(true);
    EXPECT_FALSE(p->ObserveDST());
    EXPECT_EQ(p->DSTStartPoint(2007), 0);
    EXPECT_EQ(p->DSTEndPoint(2007), 0);
}

TEST(LoadshapeTest, Dates) {
    // Midnight stamps at both ends: with end-of-interval stamping each closes the day before.
    auto p = profile(at(2007, 1, 2), 3600, 25);
    // 25 hourly stamps run from midnight to midnight 24 hours later, but they stand for 25
    // intervals, hence a range of one day and one hour.
    EXPECT_EQ(stamp(p->EndTime()), "2007-01-03 00:00:00");
    EXPECT_EQ(p->StartDate(), at(2007, 1, 1));
    EXPECT_EQ(p->EndDate(), at(2007, 1, 2));
    EXPECT_EQ(p->DateRange(), "1 day, 01hr:00min:00sec");
    // The stamps stay the same, but now each one opens its interval, so both midnights belong to
    // the day they begin.
    p->MeasurementType(0);
    EXPECT_EQ(p->StartDate(), at(2007, 1, 2));
    EXPECT_EQ(p->EndDate(), at(2007, 1, 3));
    EXPECT_EQ(p->DateRange(), "1 day, 01hr:00min:00sec");
    // Out-of-range settings are clamped instead of rejected: the measurement type to 0 or 1, the
    // profile type to 0 through 2.
    p->MeasurementType(7);
    EXPECT_EQ(p->MeasurementType(), 1);
    p->MeasurementType(-3);
    EXPECT_EQ(p->MeasurementType(), 0);
    p->ProfileType(9);
    EXPECT_EQ(p->ProfileType(), 2);
    p->ProfileType(-1);
    EXPECT_EQ(p->ProfileType(), 0);
}

TEST(LoadshapeTest, EmptyProfile) {
    clsLoadshape p;
    p.SampleRate(900);
    p.StartTime(at(2007, 1, 1, 0, 15));
    for (bool a : {false, true})
        for (bool b : {false, true}) EXPECT_EQ(p.NumPoints(a, b), 0);
    EXPECT_EQ(p.EndTime(), 0);
    // Without samples these figures are missing, not 0, so an empty profile can't pass for one
    // with no load.
    for (double v : {p.Total(), p.AverageValue(), p.Peak(), p.Min(), p.LoadFactor(), p.PercentMissing(), p.EUI()})
        EXPECT_EQ(v, M);
    // With no peak or minimum to point at, the time is the stamp of sample -1, not 0 and not an
    // error.
    EXPECT_EQ(p.PeakTime(), p.SampleTime(-1));
    EXPECT_EQ(p.MinTime(), p.SampleTime(-1));
    // The old element proves that the output vector is emptied, not just left alone when there is
    // nothing to copy.
    std::vector<double> x = {1};
    p.CopyXVectorOut(x, 0);
    EXPECT_TRUE(x.empty());
}

TEST(LoadshapeTest, Statistics) {
    auto p = profile(at(2007, 1, 1, 1), 3600, 0);
    for (double v : {2.0, 8.0, M, 8.0, -1.0, 100.0}) p->AppendData(v);
    p->CopyInactiveVectorIn({0, 0, 0, 0, 0, -1});  // 100 is left out
    p->Units(unit("kWh", false, 7200));
    // 2 + 8 + 8 - 1 = 17 over four samples; the missing and the inactive sample count in neither
    // sum nor average. As demand the total doubles, because 7200 / 3600 = 2.
    EXPECT_EQ(p->Total(), 17);
    EXPECT_EQ(p->Total(-1), 34);
    EXPECT_EQ(p->AverageValue(), 17.0 / 4);
    EXPECT_EQ(p->Peak(), 8);
    EXPECT_EQ(p->Peak(-1), 16);
    EXPECT_EQ(p->Min(), -1);
    EXPECT_EQ(p->PeakTime(), p->SampleTime(2));  // the first of two equal maxima
    EXPECT_EQ(p->MinTime(), p->SampleTime(5));
    EXPECT_DOUBLE_EQ(p->LoadFactor(), (17.0 / 4) / 8);
    // A fraction, not a percentage: one missing sample out of six, with the inactive one counted
    // in the six.
    EXPECT_DOUBLE_EQ(p->PercentMissing(), 1.0 / 6);

    EXPECT_EQ(p->EUI(), M);  // no size
    p->Size = 2;
    // Demand intensity is the average demand per unit of size, 34 / 4 / 2 = 4.25. Consumption
    // intensity is scaled to a year of 8760 hours: 17 / 4 / 2 * 8760 = 18615.
    EXPECT_DOUBLE_EQ(p->EUI(-1), 34.0 / 4 / 2);
    EXPECT_DOUBLE_EQ(p->EUI(0), 17.0 / 4 / 2 * 8760);
    EXPECT_DOUBLE_EQ(p->EUI(-2), 17.0 / 4 / 2 * 8760);
    EXPECT_EQ(p->EUIUnits(0), "kWh/(No Units)/Year");
    EXPECT_EQ(p->EUIUnits(-1), "kW/(No Units)");
    p->SizeUnit = "sq ft";
    EXPECT_EQ(p->EUIUnits(-2), "kWh/sq ft/Year");
    // An unknown kind has no unit text, so only the size part remains.
    EXPECT_EQ(p->EUIUnits(4), "/sq ft");
    // The second argument picks the display: 1 and 2 are percentages, 3 is per unit of size and 0
    // is the plain unit.
    EXPECT_EQ(p->DisplayUnits(-1, 1), "kW%");
    EXPECT_EQ(p->DisplayUnits(0, 2), "kWh%");
    EXPECT_EQ(p->DisplayUnits(0, 3), "kWh/sq ft");
    EXPECT_EQ(p->DisplayUnits(-2, 0), "kWh");

    auto flat = profile(at(2007, 1, 1, 1), 3600, 0);
    // A profile of zeros has a real peak of 0, but the load factor would divide by it and is
    // reported as missing.
    flat->AppendData(0);
    flat->AppendData(0);
    EXPECT_EQ(flat->Peak(), 0);
    EXPECT_EQ(flat->LoadFactor(), M);
}

TEST_F(ShowMode, SelectionAndVisibility) {
    clsLoadshape p;
    p.Selected(true);
    EXPECT_TRUE(p.Selected());
    EXPECT_TRUE(p.Visible());
    p.Visible(false);
    EXPECT_FALSE(p.Visible());
    // In single mode visibility follows the selection, and the stored Visible(false) is ignored.
    modelServices().SetShowMultiple(false);
    EXPECT_TRUE(p.Visible());  // single mode: the selected profile is shown
    // Disabling hides the profile and its selection in either mode, and setting Visible to true
    // doesn't override it.
    p.Enabled = false;
    EXPECT_FALSE(p.Selected());
    EXPECT_FALSE(p.Visible());
    modelServices().SetShowMultiple(true);
    p.Visible(true);
    EXPECT_FALSE(p.Visible());
    // Set while disabled, the selection is stored as false, so enabling the profile afterwards
    // doesn't bring it back.
    p.Selected(true);
    p.Enabled = true;
    EXPECT_FALSE(p.Selected());  // stored And Enabled at the time it was set
    p.Enabled = false;
    // A disabled profile can't be marked as modified.
    p.Modified(true);
    EXPECT_FALSE(p.Modified());
}

TEST(LoadshapeTest, HighlightSettings) {
    clsLoadshape p;
    // Days and hours start switched on, so switching one off is what counts as highlighting. Day 8
    // and hour 24 lie just past the valid ranges and throw.
    p.HighlightDOW(1, false);
    EXPECT_TRUE(p.Modified());
    EXPECT_TRUE(p.IsHighlighted());
    EXPECT_FALSE(p.HighlightDOW(1));
    EXPECT_THROW(p.HighlightDOW(8, true), RuntimeError);
    EXPECT_THROW(p.HighlightHour(24), RuntimeError);
    p.HighlightDOW(1, true);
    // Restoring the day doesn't clear the modified mark, so it is reset by hand; otherwise the
    // check after the hour setting would prove nothing.
    p.Modified(false);
    p.HighlightHour(23, false);
    EXPECT_TRUE(p.Modified());
    EXPECT_TRUE(p.IsHighlighted());
    p.HighlightHour(23, true);
    EXPECT_FALSE(p.IsHighlighted());
    // A new profile has the interval 7, so 8 is a departure from the default and counts as
    // highlighting.
    p.HighlightInterval(8);
    EXPECT_TRUE(p.IsHighlighted());
}

TEST(LoadshapeTest, SourceMustBeAKnownClass) {
    class Foreign : public SourceDescriptor {
    public:
        // Reporting a known class name isn't enough: the object's type is foreign, so it is
        // refused and the profile keeps no source.
        std::string ClassName() const override { return "clsSourceFTP"; }
        std::string IOForm() const override { return "frmFTP"; }
        void AppendToFile(int) const override {}
        void ReadFromFile(int) override {}
    };
    clsLoadshape p;
    EXPECT_THROW(p.Source(std::make_shared<Foreign>()), RuntimeError);
    EXPECT_FALSE(p.Source());
}
