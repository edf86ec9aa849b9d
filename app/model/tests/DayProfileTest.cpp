// Day profiles: single days, combined days and day-type tables, across
// daylight-saving changes, holidays and curtailments.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/clsCurtailment.h"
#include "app/core/modHoliday.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modDayProfiles.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "app/model/testing/MissingMark.h"

using namespace modDayProfiles;
using oledate::DateSerial;

namespace {

std::shared_ptr<clsLoadshape> ValuesProfile(double start, int32_t rate, std::vector<double> values,
                                            clsTimeZoneRef zone, int32_t measurementType = 0) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(zone ? zone : modTimeZone::GetUTCTimeZone());
    ls->SampleRate(rate);
    ls->MeasurementType(measurementType);
    ls->StartTime(start);
    ls->CopyYVectorIn(values, DemandFlag::Raw, true);
    return ls;
}

// Values that tell where each sample belongs: its wall-clock day (or hour) as read back.
template <class F>
void FillBy(clsLoadshape& ls, int32_t count, F valueOf) {
    std::vector<double> v(static_cast<size_t>(count));
    ls.CopyYVectorIn(v, DemandFlag::Raw, true);
    for (int32_t i = 1; i <= count; ++i) v[static_cast<size_t>(i - 1)] = valueOf(ls.SampleTime(i), i);
    ls.CopyYVectorIn(v, DemandFlag::Raw, true);
}

Collection Dates(std::initializer_list<double> days) {
    Collection c;
    for (double d : days) c.Add(Variant::Date(d));
    return c;
}

// A zone that changes its clocks at midnight: forward on the second Sunday of
// March, back on the first Sunday of November.
clsTimeZoneRef MidnightZone() {
    auto zone = std::make_shared<clsTimeZone>();
    zone->StandardName = zone->DisplayName = "Midnight Standard Time";
    zone->TZI.Bias = 180;
    zone->TZI.DaylightBias = -60;
    zone->TZI.DaylightDate.wMonth = 3;
    zone->TZI.DaylightDate.wDay = 2;
    zone->TZI.StandardDate.wMonth = 11;
    zone->TZI.StandardDate.wDay = 1;
    return zone;
}

Array2D<double> Table(const clsLoadshape& ls, int32_t method, int32_t holidayDayType, const Collection* curtailments = nullptr,
                      bool includeCurtailments = false, int32_t averageDayMethod = 0) {
    return DayTypeProfiles(ls, method, averageDayMethod, 0, holidayDayType, 46238225, nullptr, includeCurtailments,
                           curtailments);
}

}  // namespace

// Two days of a 12-hour profile, (1, 3) and (5, 1).
TEST(DayProfileTest, CombineTwoDays) {
    auto ls = ValuesProfile(DateSerial(2005, 1, 1), 43200, {1, 3, 5, 1}, nullptr);
    const Collection days = Dates({DateSerial(2005, 1, 1), DateSerial(2005, 1, 2)});
    using V = std::vector<double>;
    EXPECT_EQ(CombineDays(*ls, days, dmAverage, 0, 0), (V{3, 2}));
    EXPECT_EQ(CombineDays(*ls, days, dmAverage, 1, 0), (V{3, 2}));
    EXPECT_EQ(CombineDays(*ls, days, dmSortedAverage, 0, 0), (V{1, 4}));
    EXPECT_EQ(CombineDays(*ls, days, dmAverage, LoadDurationIndexed, 0), (V{4, 1}));
    EXPECT_EQ(CombineDays(*ls, days, dmMinimum, 0, 0), (V{1, 1}));
    EXPECT_EQ(CombineDays(*ls, days, dmMaximum, 0, 0), (V{5, 3}));
    const Collection none;
    EXPECT_EQ(CombineDays(*ls, none, dmAverage, 0, 0), (V{M, M}));
    EXPECT_EQ(CombineDays(*ls, none, dmMinimum, 0, 0), (V{M, M}));
    EXPECT_EQ(CombineDays(*ls, none, dmSortedAverage, 0, 0), (V{M, M}));
    EXPECT_EQ(CombineDays(*ls, none, dmMaximum, 0, 0), (V{-1e308, -1e308}));
    EXPECT_EQ(GetDayValues(*ls, 0, 0), (V{M, M}));
    EXPECT_EQ(GetDayValues(*ls, DateSerial(2006, 1, 1), 0), (V{M, M}));
    EXPECT_EQ(GetDayValues(*ls, DateSerial(2005, 1, 2) + 0.7, 0), (V{5, 1}));

    // The same days as a table: the average, sorted and indexed rows.
    Array2D<double> t = Table(*ls, dmAverage, 10, nullptr, false, LoadDurationIndexed);
    EXPECT_EQ(t(0, 1), 4);
    EXPECT_EQ(t(0, 2), 1);
    t = Table(*ls, dmSortedAverage, 10);
    EXPECT_EQ(t(0, 1), 1);
    EXPECT_EQ(t(0, 2), 4);
    EXPECT_EQ(t(10, 2), 3);  // Saturday 1 January, New Year's Day
    EXPECT_EQ(t(8, 2), 3);
    EXPECT_EQ(t(7, 2), M);
    EXPECT_EQ(t(9, 1), 1);
}

// Eastern 15-minute samples stamped at the beginning of their intervals.
TEST(DayProfileTest, DaylightSavingDays) {
    auto eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    // Spring: 11 March 2007 loses 02:00-02:59.
    auto spring = ValuesProfile(DateSerial(2007, 3, 10), 900, std::vector<double>(3 * 96, 0), eastern);
    ASSERT_TRUE(spring->ObserveDST());
    FillBy(*spring, 3 * 96, [](double t, int32_t) { return oledate::Hour(t) * 100.0 + oledate::Minute(t); });
    std::vector<double> day = GetDayValues(*spring, DateSerial(2007, 3, 11), 0);
    ASSERT_EQ(day.size(), 96u);
    for (int k = 1; k <= 96; ++k) {
        const int hour = (k - 1) / 4, minute = ((k - 1) % 4) * 15;
        if (hour == 2)
            EXPECT_EQ(day[static_cast<size_t>(k - 1)], M) << k;
        else
            EXPECT_EQ(day[static_cast<size_t>(k - 1)], hour * 100.0 + minute) << k;
    }
    std::vector<double> hourly = GetDayValues(*spring, DateSerial(2007, 3, 11), 3);
    ASSERT_EQ(hourly.size(), 24u);
    EXPECT_EQ(hourly[2], M);
    EXPECT_EQ(hourly[3], 322.5);

    // Autumn: 4 November 2007 repeats 01:00-01:59; its slots hold the mean of both samples.
    auto autumn = ValuesProfile(DateSerial(2007, 11, 3), 900, std::vector<double>(3 * 96 + 4, 0), eastern);
    FillBy(*autumn, 3 * 96 + 4, [](double, int32_t i) { return double(i); });
    day = GetDayValues(*autumn, DateSerial(2007, 11, 4), 0);
    EXPECT_EQ(day[3], 100);   // 00:45
    EXPECT_EQ(day[4], 103);   // 01:00, daylight 101 and standard 105
    EXPECT_EQ(day[7], 106);   // 01:45
    EXPECT_EQ(day[8], 109);   // 02:00
    EXPECT_EQ(day[95], 196);  // 23:45
    Array2D<double> t = Table(*autumn, dmAverage, 0);
    EXPECT_EQ(t(1, 5), 103);  // the Sunday
    EXPECT_EQ(t(1, 96), 196);
    EXPECT_EQ(t(2, 1), 197);  // Monday starts on its own midnight
    t = Table(*autumn, dmSortedAverage, 0);
    EXPECT_EQ(t(1, 96), 196);
}

// The same days with end stamps: a sample belongs to the slot its interval begins in.
TEST(DayProfileTest, DaylightSavingDaysWithEndStamps) {
    auto eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    auto clock = [](int k) { return ((k - 1) / 4) * 100.0 + ((k - 1) % 4) * 15; };
    for (double day : {DateSerial(2007, 3, 11), DateSerial(2007, 11, 4)}) {
        SCOPED_TRACE(day);
        const int32_t count = 3 * 96;
        auto ls = ValuesProfile(day - 1 + 900 / 86400.0, 900, std::vector<double>(count, 0), eastern, 1);
        ASSERT_TRUE(ls->ObserveDST());
        FillBy(*ls, count, [&](double, int32_t i) {
            const double begins = ls->SampleTime(i - 1);
            return oledate::Hour(begins) * 100.0 + oledate::Minute(begins);
        });
        const std::vector<double> values = GetDayValues(*ls, day, 0);
        const Array2D<double> t = Table(*ls, dmAverage, 0);
        ASSERT_EQ(values.size(), 96u);
        for (int k = 1; k <= 96; ++k) {
            const double expected = day == DateSerial(2007, 3, 11) && (k - 1) / 4 == 2 ? M : clock(k);
            EXPECT_EQ(values[static_cast<size_t>(k - 1)], expected) << k;
            EXPECT_EQ(t(1, k), expected) << k;  // the Sunday row
        }
    }
}

// A zone that changes at midnight: no index error, and each day keeps its own samples.
TEST(DayProfileTest, ChangesAtMidnight) {
    auto zone = MidnightZone();
    for (double start : {DateSerial(2007, 3, 10), DateSerial(2007, 11, 3)}) {
        for (int32_t mt : {0, 1}) {
            SCOPED_TRACE(mt);
            auto ls = ValuesProfile(start, 900, std::vector<double>(3 * 96, 0), zone, mt);
            ASSERT_TRUE(ls->ObserveDST());
            // The day a sample's interval begins in: its own stamp, or the stamp before it.
            FillBy(*ls, 3 * 96, [&](double t, int32_t i) {
                return double(oledate::Day(mt == 1 ? ls->SampleTime(i - 1) : t));
            });
            for (int d = 0; d < 3; ++d) {
                std::vector<double> day;
                ASSERT_NO_THROW(day = GetDayValues(*ls, start + d, 0));
                EXPECT_EQ(day.size(), 96u);
            }
            Array2D<double> t;
            ASSERT_NO_THROW(t = Table(*ls, dmAverage, 0));
            const int first = oledate::Day(start);
            for (int d = 0; d < 3; ++d) {
                const int row = oledate::Weekday(start + d, 1);
                for (long k = 1; k <= 96; ++k) {
                    const double v = t(row, k);
                    if (v != M) {
                        EXPECT_EQ(v, first + d) << "day " << d << " slot " << k;
                    }
                }
            }
            ASSERT_NO_THROW(Table(*ls, dmSortedAverage, 0));
        }
    }
}

// One week with Independence Day on Monday 4 July 2005: Monday 100, every other day its weekday number.
TEST(DayProfileTest, HolidaysAndCurtailments) {
    auto ls = ValuesProfile(DateSerial(2005, 7, 3), 3600, std::vector<double>(7 * 24, 0), nullptr);
    FillBy(*ls, 7 * 24, [](double t, int32_t) {
        const int w = oledate::Weekday(t, 1);
        return w == 2 ? 100.0 : double(w);
    });
    Array2D<double> t = Table(*ls, dmAverage, 10);
    EXPECT_EQ(t(10, 1), 100);
    EXPECT_EQ(t(2, 1), M);
    EXPECT_EQ(t(0, 1), 126.0 / 7);
    EXPECT_DOUBLE_EQ(t(8, 24), 118.0 / 5);
    EXPECT_EQ(t(9, 12), 4);
    t = Table(*ls, dmAverage, 1);
    EXPECT_EQ(t(1, 1), 50.5);
    EXPECT_EQ(t(9, 1), 36);
    EXPECT_EQ(t(8, 1), 4.5);
    EXPECT_EQ(t(10, 1), M);
    t = Table(*ls, dmAverage, 0);
    EXPECT_EQ(t(2, 1), 100);
    EXPECT_EQ(t(10, 1), M);
    t = Table(*ls, dmMaximum, 10);
    EXPECT_EQ(t(8, 1), 100);
    EXPECT_EQ(t(1, 1), 1);
    t = Table(*ls, dmMinimum, 10);
    EXPECT_EQ(t(0, 1), 1);

    // Wednesday is a curtailment day.
    Collection events;
    auto event = std::make_shared<clsCurtailment>();
    event->CurtailmentDate(DateSerial(2005, 7, 6));
    events.Add(Variant(event));
    t = Table(*ls, dmAverage, 10, &events);
    EXPECT_EQ(t(4, 1), M);
    EXPECT_EQ(t(0, 1), 122.0 / 6);
    t = Table(*ls, dmAverage, 10, &events, true);
    EXPECT_EQ(t(4, 1), 4);

    std::vector<double> row =
        DayTypeProfile(*ls, 10, dmAverage, 0, 2, 10, 46238225, nullptr, false, nullptr);  // hourly grouping
    EXPECT_EQ(row, std::vector<double>(24, 100.0));
    ls->Data(*std::make_unique<int32_t>(30), DemandFlag::Raw, false, 500.0);  // the peak: Monday 05:00
    row = DayTypeProfile(*ls, 11, dmAverage, 0, 0, 10, 46238225, nullptr, false, nullptr);
    EXPECT_EQ(row[5], 500);
    EXPECT_EQ(row[6], 100);
}

// An Eastern hourly profile from November to the December after: every slot of
// every day holds its own clock hour through the spring and autumn changes.
TEST(DayProfileTest, ClockSlotsThroughAFullYearOfChanges) {
    auto eastern = modTimeZone::LoadTimeZone("Eastern Standard Time");
    for (int32_t mt : {0, 1}) {
        SCOPED_TRACE(mt);
        const double start = DateSerial(2006, 11, 15) + (mt == 1 ? 1.0 / 24 : 0);
        auto ls = ValuesProfile(start, 3600, std::vector<double>(400 * 24, 0), eastern, mt);
        ASSERT_TRUE(ls->ObserveDST());
        FillBy(*ls, 400 * 24, [&](double t, int32_t i) {
            return double(oledate::Hour(mt == 1 ? ls->SampleTime(i - 1) : t));
        });
        for (int32_t method : {int32_t(dmAverage), int32_t(dmMinimum), int32_t(dmMaximum)}) {
            SCOPED_TRACE(method);
            Array2D<double> t = Table(*ls, method, 0);
            for (long row : {0L, 1L, 4L, 8L, 9L})
                for (long k = 1; k <= 24; ++k) ASSERT_EQ(t(row, k), k - 1) << "row " << row << " slot " << k;
        }
    }
}

// A profile that ends in the middle of a day: that day counts in the average,
// minimum and maximum rows but not in the sorted sums.
TEST(DayProfileTest, PartDayAtTheEnd) {
    auto ls = ValuesProfile(DateSerial(2005, 1, 1), 43200, {1, 3, 5}, nullptr);
    using V = std::vector<double>;
    auto row0 = [&](int32_t method) {
        Array2D<double> t = Table(*ls, method, 0);
        return V{t(0, 1), t(0, 2)};
    };
    EXPECT_EQ(row0(dmAverage), (V{3, 3}));
    EXPECT_EQ(row0(dmMaximum), (V{5, 3}));
    EXPECT_EQ(row0(dmMinimum), (V{1, 3}));
    EXPECT_EQ(row0(dmSortedAverage), (V{1, 3}));
}

// Every row of the table is the combination of its own days: the row of the
// day's type, the row of all days and the weekday or weekend row, for each way
// of combining, over five weeks of hourly values with missing samples and a holiday.
TEST(DayProfileTest, EachRowCombinesItsOwnDays) {
    const double first = DateSerial(2005, 12, 26);
    const int32_t days = 35;
    auto ls = ValuesProfile(first, 3600, std::vector<double>(days * 24, 0), nullptr);
    FillBy(*ls, days * 24, [](double, int32_t i) { return i % 17 == 0 ? M : 1 + (i * 7919 % 1000) / 8.0; });
    Collection byRow[LastDayTypeRow + 1];
    for (int32_t d = 0; d < days; ++d) {
        const int32_t type = modHoliday::DayTypeOfDate(first + d, 10, 46238225, nullptr, false);
        for (int32_t row : {type, 0, type == 1 || type == 7 ? 9 : 8}) byRow[row].Add(Variant::Date(first + d));
    }
    ASSERT_GT(byRow[10].Count(), 0);  // New Year's Day, observed on Monday 2 January
    const struct {
        int32_t method, averageDay;
    } ways[] = {{dmAverage, 0}, {dmAverage, LoadDurationIndexed}, {dmSortedAverage, 0}, {dmMinimum, 0}, {dmMaximum, 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.method * 10 + way.averageDay);
        const Array2D<double> t = Table(*ls, way.method, 10, nullptr, false, way.averageDay);
        for (long row = 0; row <= LastDayTypeRow; ++row) {
            const std::vector<double> want = CombineDays(*ls, byRow[row], way.method, way.averageDay, 0);
            for (long k = 1; k <= 24; ++k) ASSERT_EQ(t(row, k), want[static_cast<size_t>(k - 1)]) << row << " " << k;
        }
    }
}
