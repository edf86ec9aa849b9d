#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/core/modHoliday.h"
#include "app/core/modAppPaths.h"
#include "app/tools/ToolShiftPeaks.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"

using namespace secondset;
using namespace toolshiftpeaks;
using testsupport::LocaleGuard;
using testsupport::ReadFileBytes;

namespace {

constexpr double M = MISSING_VALUE;

std::string tempFile(const std::string& name) { return modAppPaths::HomeFolder() + "/" + name; }

// 0,1,...,n-1
std::string numbers(int n) {
    std::string line;
    for (int h = 0; h < n; ++h) {
        if (h) line += ',';
        line += std::to_string(h);
    }
    return line;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

ScheduleSet sample() {
    ScheduleSet s;
    s.DayType = 8;
    s.StartDate = at(2010, 3, 1);
    s.EndDate = at(2010, 12, 31);
    for (size_t d = 0; d < 10; ++d)
        for (size_t h = 0; h < 24; ++h) s.Schedule[d][h] = (static_cast<double>(d) - 4.5) * 1.25 + h / 8.0;
    return s;
}

TEST(ShiftPeaksSchedule, FileRoundTripsUnderEveryLocale) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        LocaleGuard guard(locale);
        const std::string path = tempFile("schedule.txt");
        const ScheduleSet s = sample();
        ASSERT_TRUE(WriteScheduleFile(path, s));
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.substr(0, 27), "2010-03-01\r\n2010-12-31\r\n8\r\n");
        EXPECT_NE(bytes.find("-5.625,-5.5,"), std::string::npos);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        const ScheduleSet r = ReadScheduleFile(path);
        EXPECT_EQ(r.Schedule, s.Schedule);
        EXPECT_EQ(r.DayType, 8);
        EXPECT_EQ(r.StartDate, s.StartDate);
        EXPECT_EQ(r.EndDate, s.EndDate);
    }
}

TEST(ShiftPeaksSchedule, ReadsTheOldLocaleFormAndShortFiles) {
    const std::string path = tempFile("old.txt");
    writeBytes(path, "3/1/2010\r\n12/31/2010\r\n2\r\n" + numbers(24));  // no final line end
    const ScheduleSet r = ReadScheduleFile(path);
    EXPECT_EQ(r.StartDate, at(2010, 3, 1));
    EXPECT_EQ(r.DayType, 2);
    EXPECT_EQ(r.Schedule[0][23], 23);
    EXPECT_EQ(r.Schedule[1][23], 0);

    writeBytes(path, "2010-03-01\r\n2010-03-02\r\n9\r\n");
    const ScheduleSet h = ReadScheduleFile(path);
    EXPECT_EQ(h.DayType, 9);
    EXPECT_EQ(h.Schedule, Schedules{});
}

TEST(ShiftPeaksSchedule, RefusesFilesOfAnotherShape) {
    const std::string line24 = numbers(24), line23 = numbers(23);
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += line24 + "\r\n";
    const std::string head = "2010-03-01\r\n2010-03-02\r\n0\r\n";
    const std::vector<std::string> bad = {
        head + line24 + "\r\n\r\n",           // a blank line after the last schedule
        head + line23 + "\r\n",               // 23 values
        head + line24 + ",1\r\n",             // 25 values
        head + eleven,                        // an eleventh schedule
        "x\r\n2010-03-02\r\n0\r\n",           // no date
        "2010-03-01\r\n2010-03-02\r\nx\r\n",  // no type
        head + "1,2,a" + line23.substr(3) + "\r\n",
        "2010-03-01\r\n",
    };
    const std::string path = tempFile("bad.txt");
    for (const std::string& b : bad) {
        SCOPED_TRACE(b);
        writeBytes(path, b);
        try {
            ReadScheduleFile(path);
            ADD_FAILURE() << "read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 50000);
        }
    }
}

TEST(ShiftPeaksSchedule, ClipboardTextHoldsTwentyFourNumbers) {
    Hours h{};
    for (size_t i = 0; i < 24; ++i) h[i] = i * 0.5 - 3;
    const std::string text = ScheduleText(h);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 23);
    Hours back{};
    ASSERT_TRUE(ParseScheduleText(text, back));
    EXPECT_EQ(back, h);
    Hours keep = h;
    EXPECT_FALSE(ParseScheduleText(text.substr(0, text.rfind('\t')), keep));
    EXPECT_FALSE(ParseScheduleText(text + "\tx", keep));
    EXPECT_FALSE(ParseScheduleText("a" + text, keep));
    EXPECT_EQ(keep, h);
}

TEST(ShiftPeaksSchedule, ScheduleOfADate) {
    // Independence Day 2009 fell on a Saturday; Labor Day 2009 on Monday 7 September.
    int32_t july4 = 0, labor = 0;
    for (int32_t k = modHoliday::FirstHolidayCode; k <= modHoliday::LastHolidayCode; ++k) {
        if (modHoliday::HolidayName(k, false) == "Independence Day, US") july4 = k;
        if (modHoliday::HolidayName(k, false) == "Labor Day, US & Labour Day, Canada") labor = k;
    }
    Calendar cal;
    cal.HolidayFlag = (1 << (july4 - 1)) | (1 << (labor - 1));
    const double sat = at(2009, 7, 4), mon = at(2009, 9, 7), tue = at(2009, 9, 8), sun = at(2009, 9, 6);
    struct Case {
        int32_t holidayDayType, dayType;
        double date;
        int32_t schedule;
    };
    const Case cases[] = {
        {10, 0, sat, 0},  {10, 8, sat, 8}, {10, 8, mon, 8}, {10, 9, sun, 9}, {10, 8, tue, 8},
        {7, 8, mon, 9},   {1, 8, mon, 9},  {0, 8, sat, 9},  {0, 8, mon, 8},
        {10, 1, tue, 3},  {10, 5, tue, 3}, {7, 2, mon, 7},  {1, 2, mon, 1}, {0, 2, mon, 2}, {10, 2, mon, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.holidayDayType) + "/" + std::to_string(c.dayType));
        cal.HolidayDayType = c.holidayDayType;
        EXPECT_EQ(ScheduleOfDate(c.date, c.dayType, cal), c.schedule);
    }
}

TEST(ShiftPeaksShift, AddsTheHourOfEachSample) {
    // End-stamped hourly kW starting at 01:00 on Monday 1 March 2010, two days.
    std::vector<double> v(48, 10.0);
    v[5] = M;
    auto p = profile(at(2010, 3, 1, 1), 3600, v, true);
    std::vector<int16_t> flags(48, 0);
    flags[6] = -1;
    p->CopyInactiveVectorIn(flags);
    ScheduleSet s;
    s.DayType = 8;
    for (size_t h = 0; h < 24; ++h) s.Schedule[8][h] = static_cast<double>(h + 1);
    s.StartDate = at(2010, 3, 1);
    s.EndDate = at(2010, 3, 1);
    Calendar cal;
    ShiftProfile(*p, s, cal);
    const auto r = values(*p);
    EXPECT_EQ(r[0], 11);  // stamped 01:00: hour 1
    EXPECT_EQ(r[4], 15);
    EXPECT_EQ(r[5], M);
    EXPECT_EQ(r[6], 10);   // inactive
    EXPECT_EQ(r[22], 33);  // stamped 23:00
    EXPECT_EQ(r[23], 34);  // stamped 00:00 of the next day closes hour 24
    EXPECT_EQ(r[24], 10);  // the second day is outside the range
    EXPECT_EQ(p->NumPoints(true, true), 48);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2010, 3, 1, 1));

    // A range whose start lies after its end shifts nothing.
    auto q = profile(at(2010, 3, 1), 3600, std::vector<double>(48, 1.0));
    s.StartDate = at(2010, 3, 2);
    s.EndDate = at(2010, 3, 1);
    ShiftProfile(*q, s, cal);
    EXPECT_EQ(values(*q), std::vector<double>(48, 1.0));
}

TEST(ShiftPeaksStatistics, NineRows) {
    DayProfiles dp;
    for (auto& row : dp.Average) row.fill(M);
    for (auto& row : dp.Maximum) row.fill(M);
    for (size_t h = 0; h < 24; ++h) {
        dp.Average[8][h] = 10;
        dp.Maximum[8][h] = 20;
        dp.Average[9][h] = 5;
        dp.Maximum[9][h] = 6;
    }
    dp.Average[8][14] = 40;
    dp.Maximum[8][14] = 50;
    Schedules zero{};
    Statistics st = CalculateStatistics(dp, zero, 8, 1);
    const double avg = (23 * 10 + 40) / 24.0;
    EXPECT_EQ(st.Peak[0], 40);
    EXPECT_EQ(st.Consumption[0], 270);
    EXPECT_NEAR(st.LoadFactor[0], avg / 40, 1e-12);
    EXPECT_EQ(st.Peak[3], 50);
    EXPECT_NEAR(st.LoadFactor[3], avg / 50, 1e-12);
    EXPECT_EQ(st.Peak[6], 50);
    EXPECT_EQ(st.Consumption[6], 270 + 120);
    EXPECT_NEAR(st.LoadFactor[6], (390 / 48.0) / 50, 1e-12);
    for (size_t r : {0u, 3u, 6u}) {
        EXPECT_EQ(st.Peak[r + 1], st.Peak[r]);
        EXPECT_EQ(st.Consumption[r + 1], st.Consumption[r]);
        EXPECT_EQ(st.Peak[r + 2], 0);
        EXPECT_EQ(st.Consumption[r + 2], 0);
        EXPECT_EQ(st.LoadFactor[r + 2], 0);
    }
    // Moving 10 kW out of the peak hour into the night, on a unit of 15-minute demand.
    Schedules s{};
    s[8][14] = -10;
    s[8][2] = 10;
    s[8][3] = 1;
    st = CalculateStatistics(dp, s, 8, 1);
    EXPECT_EQ(st.Peak[1], 30);
    EXPECT_EQ(st.Peak[2], -10);
    EXPECT_EQ(st.Consumption[2], 1);
    EXPECT_EQ(st.Peak[4], 40);
    EXPECT_EQ(st.Consumption[8], 1);

    // No hour present: everything 0.
    DayProfiles none;
    for (auto& row : none.Average) row.fill(M);
    for (auto& row : none.Maximum) row.fill(M);
    st = CalculateStatistics(none, s, 3, 1);
    for (size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(st.Peak[r], 0);
        EXPECT_EQ(st.Consumption[r], 0);
        EXPECT_EQ(st.LoadFactor[r], 0);
    }
}

TEST(ShiftPeaksStatistics, DayProfilesOfTheRangeOnly) {
    // Two weekdays of 15-minute kW; only the second lies in the range.
    std::vector<double> v;
    for (int i = 0; i < 96; ++i) v.push_back(1);
    for (int i = 0; i < 96; ++i) v.push_back(i / 4 + 0.25 * (i % 4));
    auto p = profile(at(2010, 3, 1), 900, v);
    Calendar cal;
    const DayProfiles dp = CalculateDayProfiles(*p, nullptr, at(2010, 3, 2), at(2010, 3, 2), cal);
    EXPECT_NEAR(dp.Average[8][5], 5 + 0.375, 1e-9);
    EXPECT_NEAR(dp.Maximum[8][5], 5.75, 1e-9);
    EXPECT_NEAR(dp.Minimum[8][5], 5, 1e-9);
    EXPECT_NEAR(dp.Average[3][0], 0.375, 1e-9);  // Tuesday
    EXPECT_EQ(p->NumPoints(false, true), 192);   // the flags are back
    EXPECT_EQ(HourlyConsumptionFactor(*p), 1);
    EXPECT_TRUE(RateDividesHour(900));
    EXPECT_FALSE(RateDividesHour(7200));
    EXPECT_FALSE(RateDividesHour(420));
}

TEST(ShiftPeaksStatistics, StepOfAnHour) {
    EXPECT_DOUBLE_EQ(StepOfHour(50, 70, 3), 5);
    EXPECT_DOUBLE_EQ(StepOfHour(0, 70, 3), 7);
    EXPECT_DOUBLE_EQ(StepOfHour(M, M, -3), -0.3);
    EXPECT_DOUBLE_EQ(StepOfHour(0, 0, 0), 0.1);
    EXPECT_DOUBLE_EQ(StepOfHour(-20, 0, 0), -2);
}

}  // namespace
