/*
 * Checks the time axis: converting between axis values and OLE dates, turning dates into text, and
 * placing labelled ticks. Ole works out expected dates with std::chrono, so the chart's own
 * calendar arithmetic is not used to check itself. The tables feed parameterised tests that take
 * the X axis's TimeScalePart, set base, unit or format where the case needs it, and call
 * ValueToDate, DateToValue, FormatDate or TimeTicks. TimeTicks receives a function that gives a
 * label's width in pixels, so tick spacing can be predicted without a font.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLayout.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/TestSupport.h"

using namespace chart;

namespace {

// OLE date of a calendar day at a time, computed independently of the chart.
double Ole(int y, unsigned m, unsigned d, double hours = 0) {
    using namespace std::chrono;
    // Day 0 is 30 December 1899, which makes 1 January 1980 day 29221. Adding hours as a positive
    // fraction is right from day 0 on; earlier dates, whose fraction works differently, are
    // written as literals in the table.
    auto days = (sys_days(year{y} / month{m} / day{d}) - sys_days(year{1899} / December / 30)).count();
    return static_cast<double>(days) + hours / 24.0;
}

}  // namespace

struct ScaleCase {
    int unit;
    double base;
    double value;
    double date;  // expected ValueToDate(value)
};

class TimeScaleRoundTrip : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TimeScaleRoundTrip, ValueToDateAndBack) {
    const ScaleCase& k = GetParam();
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    ts.SetBase(k.base);
    ts.SetUnit(k.unit);
    EXPECT_NEAR(ts.ValueToDate(k.value), k.date, 1e-9);
    // The way back is allowed 1e-6 because a date near 29221 held in a double is exact only to
    // about 3.6e-12 days, which is about 3e-7 seconds when the unit is seconds.
    EXPECT_NEAR(ts.DateToValue(ts.ValueToDate(k.value)), k.value, 1e-6);
    EXPECT_NEAR(ts.DateToValue(k.date), k.value, 1e-6);
}

// A fraction of a month is measured between whole months: from 31 January 2020, one month gives 29
// February and two give 31 March, 31 days apart, so 1.5 adds 15.5 days.
INSTANTIATE_TEST_SUITE_P(
    Units, TimeScaleRoundTrip,
    ::testing::Values(
        ScaleCase{timeunit::Seconds, 29221, 0, 29221},
        ScaleCase{timeunit::Seconds, 29221, 86400, 29222},
        ScaleCase{timeunit::Seconds, 29221, 900, 29221 + 900.0 / 86400},
        ScaleCase{timeunit::Seconds, 29221, 3653 * 86400.0, Ole(1990, 1, 1)},  // ten years of seconds
        ScaleCase{timeunit::Seconds, 29221, -86400, 29220},
        ScaleCase{timeunit::Minutes, 29221, 90, 29221 + 1.5 / 24},
        ScaleCase{timeunit::Hours, 29221, 36, 29222.5},
        ScaleCase{timeunit::Days, 29221, 1.5, 29222.5},
        ScaleCase{timeunit::Weeks, 29226, 2, 29240},
        // Months keep the day, clamped to the month's end; fractions spread over the month.
        ScaleCase{timeunit::Months, Ole(2020, 1, 31), 1, Ole(2020, 2, 29)},
        ScaleCase{timeunit::Months, Ole(2020, 1, 31), 1.5, Ole(2020, 2, 29) + 15.5},
        ScaleCase{timeunit::Months, Ole(2020, 1, 15), -13, Ole(2018, 12, 15)},
        ScaleCase{timeunit::Years, Ole(2020, 2, 29), 1, Ole(2021, 2, 28)},
        ScaleCase{timeunit::Years, Ole(1980, 1, 1), 10, Ole(1990, 1, 1)},
        // Before 30 December 1899 the OLE fraction counts forward from the day:
        // -1.25 is 29 December 06:00, -1.75 is 29 December 18:00.
        ScaleCase{timeunit::Hours, -1.25, 24, 0.25},
        ScaleCase{timeunit::Hours, -1.25, 12, -1.75},
        ScaleCase{timeunit::Seconds, 0.25, -43200, -1.75}));

struct FormatCase {
    double date;
    const char* format;
    const char* text;
};

class TimeScaleFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TimeScaleFormat, FormatsLikeTheFormatText) {
    Chart c;
    const FormatCase& k = GetParam();
    EXPECT_EQ(c.ChartArea().Axes(1).TimeScale().FormatDate(k.date, k.format), k.text);
}

// Midnight and noon both print as 12. 45296 seconds is 12 hours, 34 minutes and 56 seconds, and a
// code without a meaning, such as %Q, is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimeScaleFormat,
    ::testing::Values(FormatCase{29221, "%I%p", "12AM"}, FormatCase{29221.5, "%I%p", "12PM"},
                      FormatCase{29221 + 13.0 / 24, "%I%p", "01PM"}, FormatCase{29226, "%A", "Sunday"},
                      FormatCase{29227.25, "%a", "Mon"}, FormatCase{Ole(1980, 9, 2), "%b %Y", "Sep 1980"},
                      FormatCase{Ole(2024, 12, 31), "%Y", "2024"},
                      FormatCase{Ole(2024, 12, 31), "%j %B", "366 December"},
                      FormatCase{29221 + 45296.0 / 86400, "%d/%m/%y %H:%M:%S", "01/01/80 12:34:56"},
                      FormatCase{29221, "100%% %Q", "100% %Q"}));

TEST(TimeScale, EmptyFormatGivesShortDateAndTime) {
    Chart c;
    // Half past one in the afternoon is looked for as 1:30:00, which matches with or without a
    // leading zero but not on a 24-hour clock.
    std::string text = c.ChartArea().Axes(1).TimeScale().FormatDate(Ole(1980, 1, 10, 13.5), "");
    EXPECT_NE(text.find("1980"), std::string::npos) << text;
    EXPECT_NE(text.find("1:30:00"), std::string::npos) << text;
}

struct TickCase {
    double span;  // seconds from 1 January 1980
    int pixels;
    const char* pattern;  // every label that is not a midnight day label
};

class TimeTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TimeTickTest, AutomaticTicksReadWellAtEveryScale) {
    const TickCase& k = GetParam();
    Chart c;
    // Base and unit are left at their defaults here, so 0 is 1 January 1980 and values are
    // seconds.
    const TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 7; };
    std::vector<AxisTick> ticks = TimeTicks(ts, 0, k.span, k.pixels, width);
    ASSERT_GE(ticks.size(), 2u);
    int used = 0;
    std::regex day(R"([A-Z][a-z]{2} \d\d)");
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].value, 0);
        EXPECT_LE(ticks[i].value, k.span);
        if (i) {
            EXPECT_GT(ticks[i].value, ticks[i - 1].value);
        }
        // Each label is charged its own width plus 16 pixels: a four-digit year takes 28 + 16 =
        // 44, so a 600-pixel axis has room for at most 13.
        used += width(ticks[i].label) + 16;
        // A tick at midnight may carry a day such as Jan 05 among times, so that form is accepted
        // for all spans.
        if (!std::regex_match(ticks[i].label, day)) {
            EXPECT_TRUE(std::regex_match(ticks[i].label, std::regex(k.pattern))) << ticks[i].label;
        }
    }
    EXPECT_LE(used, k.pixels);  // labels do not overlap
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTickTest,
    ::testing::Values(TickCase{120, 600, R"(\d\d:\d\d:\d\d)"},          // two minutes
                      TickCase{6 * 3600, 600, R"(\d\d:\d\d)"},          // hours
                      TickCase{86400, 1200, R"(\d\d:\d\d)"},            // a day
                      TickCase{30 * 86400, 800, R"([A-Z][a-z]{2} \d\d)"},  // a month of days
                      TickCase{2 * 365 * 86400.0, 800, R"([A-Z][a-z]{2} \d{4})"},
                      TickCase{10 * 365.25 * 86400, 1200, R"(\d{4})"},  // a decade of 15-minute data
                      TickCase{40 * 365.25 * 86400, 600, R"(\d{4})"}));

TEST(TimeScale, TicksFollowAGivenFormat) {
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    ts.SetFormat("%I%p");
    std::vector<AxisTick> ticks = TimeTicks(ts, 0, 86400, 600, [](const std::string& s) { return int(s.size()) * 7; });
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_EQ(ticks.front().label, "12AM");
    for (const AxisTick& t : ticks) EXPECT_TRUE(std::regex_match(t.label, std::regex(R"((0\d|1[0-2])(AM|PM))"))) << t.label;
    // Whole hours, evenly spaced.
    double step = ticks[1].value - ticks[0].value;
    // The format shows hours without minutes, so a step of half an hour would print the same label
    // twice.
    EXPECT_EQ(std::fmod(step, 3600.0), 0.0);
}

// A day on axes of several widths, labels 28 pixels wide: where the roomy
// spacing (a label and 16 pixels a tick) leaves three ticks or more it holds;
// a narrower axis takes midnight, noon and midnight with 4 pixels between
// neighbouring labels, as the painter needs; narrower still, midnight and
// midnight.
TEST(TimeScale, ANarrowDayAxisKeepsThreeTicks) {
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    ts.SetFormat("%I%p");
    auto width = [](const std::string&) { return 28; };
    // Three roomy ticks need 3 * (28 + 16) = 132 pixels. Three tight ones need 28 + 4 = 32 between
    // neighbours, so 64 in all. At 300 pixels five ticks, six hours apart, take 220, while seven
    // would take 308.
    const struct {
        int pixels;
        size_t ticks;
    } cases[] = {{32, 2}, {63, 2}, {64, 3}, {96, 3}, {131, 3}, {132, 3}, {300, 5}, {600, 13}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pixels);
        std::vector<AxisTick> ticks = TimeTicks(ts, 0, 86400, k.pixels, width);
        ASSERT_EQ(ticks.size(), k.ticks);
        const bool tight = k.pixels < 132;
        // The first two ticks give the spacing in pixels: at 300 pixels with ticks 21600 seconds
        // apart it is 75.
        const double apart = k.pixels * (ticks[1].value - ticks[0].value) / 86400;
        EXPECT_GE(apart, 28 + (tight ? 4 : 16));
    }
}

TEST(TimeScale, MonthUnitsTickOnMonthStarts) {
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    ts.SetBase(Ole(2020, 1, 1));
    ts.SetUnit(timeunit::Months);
    ts.SetFormat("%b %Y");
    std::vector<AxisTick> ticks = TimeTicks(ts, 0, 11, 1200, [](const std::string& s) { return int(s.size()) * 7; });
    // Values count months here, so 0 to 11 includes both ends and gives twelve ticks, the last on
    // 1 December.
    ASSERT_EQ(ticks.size(), 12u);
    EXPECT_EQ(ticks[0].label, "Jan 2020");
    EXPECT_EQ(ticks[11].label, "Dec 2020");
    EXPECT_NEAR(ticks[11].value, 11, 1e-9);
}

TEST(TimeScale, ChartTextFollowsTheRegionalSettings) {
    testsupport::LocaleGuard german("de_DE");
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    // The abbreviation is taken from the locale data because it may differ between systems, for
    // example with or without a full stop. Index 0 is Sunday, so 1 is Monday.
    EXPECT_EQ(ts.FormatDate(Ole(1980, 1, 7), "%A, %a"), "Montag, " + Locale::Current().dayAbbrevs[1]);
    EXPECT_EQ(ts.FormatDate(Ole(1980, 3, 2), "%B %Y"), "März 1980");
    EXPECT_EQ(ts.FormatDate(Ole(1980, 10, 2), "%b %Y"), "Okt 1980");
    EXPECT_EQ(ts.FormatDate(Ole(1980, 1, 10, 13.5), ""), "10.01.1980 13:30:00");

    // A week view: weekday ticks from Sunday 6 January 1980, and value ticks
    // with the decimal comma.
    c.SetSize(1200, 400);
    ChartData& d = c.ChartGroups(1).Data();
    d.SetNumSeries(1);
    d.CopyXVectorIn(1, {0, 3 * 86400.0, 6 * 86400.0});
    d.CopyYVectorIn(1, {0, 1.5, 2.5});
    Axis& x = c.ChartArea().Axes(1);
    x.SetAnnotationMethod(annotation::TimeLabels);
    ts.SetBase(29226);
    ts.SetFormat("%A");
    // The layout is read after base, format and annotation are set, since they decide the tick
    // labels.
    const ChartLayout& L = c.Layout();
    ASSERT_EQ(L.axis[0].ticks.size(), 7u);
    EXPECT_EQ(L.axis[0].ticks[0].label, "Sonntag");
    EXPECT_EQ(L.axis[0].ticks[6].label, "Samstag");
    int withComma = 0;
    for (const AxisTick& t : L.axis[1].ticks) {
        EXPECT_EQ(t.label.find('.'), std::string::npos) << t.label;
        withComma += t.label.find(',') != std::string::npos;
    }
    EXPECT_GT(withComma, 0);

    Axis& y = c.ChartArea().Axes(2);
    y.SetNumberFormat(numberformat::Percent);
    y.SetPrecision(0);
    EXPECT_EQ(y.FormatValue(0.25, 0.05), "25%");
    y.SetNumberFormat(numberformat::Currency);
    y.SetPrecision(2);
    // The two escaped bytes are the UTF-8 form of a no-break space before the euro sign.
    EXPECT_EQ(y.FormatValue(-1234.5, 500), "-1.234,50\xC2\xA0€");
    y.SetNumberFormat(numberformat::General);
    y.SetPrecision(-1);
    // With precision -1 the value keeps its own three decimals.
    EXPECT_EQ(y.FormatValue(-0.125), "-0,125");
}

struct GivenFormatCase {
    const char* format;
    double span;  // seconds from 1 January 1980
};

class GivenFormatTicks : public ::testing::TestWithParam<GivenFormatCase> {};

// A format that shows only days (or months, or years) gets ticks at least that
// far apart, however much room the axis has.
TEST_P(GivenFormatTicks, NeverRepeatALabel) {
    const GivenFormatCase& k = GetParam();
    Chart c;
    TimeScalePart& ts = c.ChartArea().Axes(1).TimeScale();
    ts.SetFormat(k.format);
    std::vector<AxisTick> ticks = TimeTicks(ts, 0, k.span, 1600, [](const std::string& s) { return int(s.size()) * 7; });
    ASSERT_GE(ticks.size(), 3u);
    // Only neighbours are compared, because a label may come back later: seven days from Tuesday 1
    // January 1980 end on a Tuesday again.
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NE(ticks[i].label, ticks[i - 1].label) << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, GivenFormatTicks,
                         ::testing::Values(GivenFormatCase{"%A", 7 * 86400.0}, GivenFormatCase{"%b %Y", 366 * 86400.0},
                                           GivenFormatCase{"%Y", 5 * 366 * 86400.0},
                                           GivenFormatCase{"%I%p", 86400}, GivenFormatCase{"%H:%M", 7200}));
