// The statistics box of one chart series: what it counts, its unit labels and
// total, and its text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/chart/modChart.h"
#include "app/model/clsLoadshape.h"
#include "platform/chart/Chart.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// The value that stands for a missing sample in this data.
constexpr double M = 1e308;

// Stands in for the application while it lives: it offers the profiles put into it and keeps each
// summary box as text instead of opening a window. The destructor sets the services back to null.
class SummaryServices : public modChart::ChartServices {
public:
    SummaryServices() { modChart::setChartServices(this); }
    ~SummaryServices() override { modChart::setChartServices(nullptr); }

    struct Box {
        std::string text, title;
        int32_t style = 0;
    };
    ProfileSet profiles;
    std::vector<Box> boxes;

    ProfileSet Profiles() const override { return profiles; }
    void InfoBox(const std::string& prompt, int32_t style, const std::string& title) override {
        // Box lists the title before the style, while the arguments arrive the other way round.
        boxes.push_back({prompt, title, style});
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override { return nullptr; }
};

// demandRate is the number of seconds one demand unit refers to: 3600 for kW with kWh, 0 for none.
// Together with the sample spacing it gives the factor from the sum to the total.
clsUnitRef Unit(const std::string& demand, const std::string& consumption, int32_t demandRate, bool consumable) {
    auto u = std::make_shared<clsUnit>();
    u->Name = demand;
    u->DemandUnit = demand;
    u->ConsumptionUnit = consumption;
    u->DemandSampleRate = demandRate;
    u->IsConsumable = consumable;
    u->IsDemand = true;
    return u;
}

// 15-minute samples 4, 8, missing, 12, 16, 20, 2, 6 stamped 00:15 to 02:00 on
// 1 January 1980, plotted at seconds from that midnight.
const std::vector<double> kX = {900, 1800, 2700, 3600, 4500, 5400, 6300, 7200};
const std::vector<double> kY = {4, 8, M, 12, 16, 20, 2, 6};

// Starts each test with one profile, "A", drawn as the only series of a chart with a time axis.
// Tests change the data, the ranges or the unit and then read the box through Summary.
class SeriesSummary : public ::testing::Test {
protected:
    SeriesSummary() {
        profile = std::make_shared<clsLoadshape>();
        profile->Key = "A";
        profile->Title1 = "Office";
        profile->SampleRate(900);
        // Samples of 900 seconds against a rate of 3600 make each value count for a quarter in the
        // total.
        profile->Units(Unit("kW", "kWh", 3600, true));
        services.profiles.Add(profile, "A");

        c.SetName("chtRaw");
        chart::Axis& x = c.ChartArea().Axes(1);
        x.SetAnnotationMethod(chart::annotation::TimeLabels);  // seconds from 1 January 1980
        c.ChartArea().Axes(2).Title().SetText("kW");
        SetSeries(1, {{"A: Office", kY}}, kX);
        // Shown: 00:30 to 01:45 (points 2 to 7), values up to 18 (20 is above).
        ShowRange(1800, 6300, 0, 18);
    }

    void SetSeries(int group, const std::vector<std::pair<std::string, std::vector<double>>>& series,
                   const std::vector<double>& x) {
        chart::ChartGroup& g = c.ChartGroups(group);
        g.Data().SetNumSeries(static_cast<int>(series.size()));
        // Labels are added one by one, so old ones must go first; otherwise series 1 would keep
        // the label of the earlier data and lead to the wrong profile.
        g.SeriesLabels().RemoveAll();
        for (size_t s = 0; s < series.size(); ++s) {
            g.SeriesLabels().Add(series[s].first);
            g.Data().CopyYVectorIn(static_cast<int>(s) + 1, series[s].second);
        }
        g.Data().CopyXVectorIn(1, x);
    }
    // Limits are in the axis's own units. yAxis is 2 for series of group 1 and 3 for those of
    // group 2.
    void ShowRange(double xMin, double xMax, double yMin, double yMax, int yAxis = 2) {
        c.ChartArea().Axes(1).SetMin(xMin);
        c.ChartArea().Axes(1).SetMax(xMax);
        c.ChartArea().Axes(yAxis).SetMin(yMin);
        c.ChartArea().Axes(yAxis).SetMax(yMax);
    }
    // The summary of (group, series, point 1); "" when no box was shown.
    std::string Summary(int32_t group = 1, int32_t series = 1) {
        // Comparing the number of boxes before and after keeps a failed call from returning the
        // text of an earlier one.
        const size_t before = services.boxes.size();
        // A point other than 0 means the caller has chosen the series, so the marker lines play no
        // part.
        int32_t point = 1;
        modChart::ShowSeriesSummary(&c, group, series, point);
        return services.boxes.size() > before ? services.boxes.back().text : std::string();
    }
    // The text from "Number of Points" on.
    std::string Counts(const std::string& text) {
        // If the phrase is missing the whole text comes back, so a failed comparison shows what
        // the box really said.
        const size_t at = text.find("Number of Points");
        return at == std::string::npos ? text : text.substr(at);
    }

    ui::ScriptedPrompts prompts;
    SummaryServices services;
    std::shared_ptr<clsLoadshape> profile;
    chart::Chart c;
};

}  // namespace

TEST_F(SeriesSummary, FifteenMinuteProfileOnTheRawChart) {
    // Points 2-7: 8, missing, 12, 16, (20 above the Y range), 2. Four counted,
    // sum 38; the total is a quarter of it (900 s samples, kW per 3600 s).
    EXPECT_EQ(Summary(),
              "A: Office\r\n"
              "\r\n"
              "Displaying: 1/1/1980 12:30:00 AM to 1/1/1980 1:45:00 AM\r\n"
              "Range: 01hr:15min:00sec\r\n"
              "Number of Points: 5\r\n"
              "Number Missing: 1 (20.00%)\r\n"
              "\r\n"
              "Minimum Value: 2.0000kW\r\n"
              "Maximum Value: 16.000kW\r\n"
              "Average Value: 9.500kW\r\n"
              "Total: 9.500kWh\r\n");
    // The average, 38 / 4, and the total, 38 * 0.25, happen to be the same 9.5 here. The cases in
    // the tests below tell the two apart.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, "Series Summary...");
    EXPECT_EQ(services.boxes[0].style, 3);
    EXPECT_TRUE(prompts.shown().empty());
}

// A point counts when X and Y both lie within the shown ranges, ends included. A missing value
// within the X range adds to the points and to the missing, but not to the minimum, maximum,
// average or total.
TEST_F(SeriesSummary, EdgesOfTheCountedValues) {
    struct Case {
        const char* name;
        std::vector<double> y;
        double xMin, xMax, yMin, yMax;
        // In the last case four points lie in the X range: 1 counts, 50 and -3 are outside 0 to
        // 10, and one is missing. That makes 2 points with 1 missing, 50.0%. With no points at all
        // the percentage stays blank.
        std::string counts;
    } cases[] = {
        // Nothing counted still totals to zero.
        {"all missing inside the X range", {1, M, M, M, 5, 6, 7, 8}, 1800, 3600, 0, 100,
         "Number of Points: 3\r\nNumber Missing: 3 (100.0%)\r\n\r\n"
         "Minimum Value: kW\r\nMaximum Value: kW\r\nAverage Value: kW\r\nTotal: 0.00kWh\r\n"},
        {"no point inside the X range", kY, 20000, 30000, 0, 100,
         "Number of Points: 0\r\nNumber Missing: 0 ()\r\n\r\n"
         "Minimum Value: kW\r\nMaximum Value: kW\r\nAverage Value: kW\r\nTotal: 0.00kWh\r\n"},
        {"both ends of both ranges count", {1, 2, 3, 4, 5, 6, 7, 8}, 1800, 4500, 2, 5,
         "Number of Points: 4\r\nNumber Missing: 0 (0.00%)\r\n\r\n"
         "Minimum Value: 2.0000kW\r\nMaximum Value: 5.000kW\r\nAverage Value: 3.500kW\r\n"
         "Total: 3.500kWh\r\n"},
        {"values outside the Y range are neither counted nor missing", {1, 50, M, -3, 4, 5, 6, 7}, 900, 3600,
         0, 10, "Number of Points: 2\r\nNumber Missing: 1 (50.0%)\r\n\r\n"
         "Minimum Value: 1.0000kW\r\nMaximum Value: 1.0000kW\r\nAverage Value: 1.0000kW\r\n"
         "Total: 0.25000kWh\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetSeries(1, {{"A: Office", k.y}}, kX);
        ShowRange(k.xMin, k.xMax, k.yMin, k.yMax);
        EXPECT_EQ(Counts(Summary()), k.counts);
    }
}

// The Y axis title decides the unit written after the values, and the unit, chart and title
// together decide whether and how the sum becomes a total. A factor of 0 drops the total line.
TEST_F(SeriesSummary, UnitLabelsAndTotal) {
    struct Case {
        const char* name;
        clsUnitRef unit;
        std::string chartName, title;
        // The sum is 38 in all cases. A quarter-hour factor gives 9.500; a title found in neither
        // unit name, with no demand rate, gives the plain 38.00 in the title's own unit.
        std::string tail;  // from "Minimum Value" on
    } cases[] = {
        {"raw chart: quarter-hour factor", Unit("kW", "kWh", 3600, true), "chtRaw", "kW",
         "Minimum Value: 2.0000kW\r\nMaximum Value: 16.000kW\r\nAverage Value: 9.500kW\r\nTotal: 9.500kWh\r\n"},
        {"not consumable: no total", Unit("kW", "kWh", 3600, false), "chtRaw", "kW",
         "Minimum Value: 2.0000kW\r\nMaximum Value: 16.000kW\r\nAverage Value: 9.500kW\r\n"},
        {"no demand rate and the title a unit name: factor 0, no total", Unit("kW", "kWh", 0, true), "chtRaw",
         "kWh",
         "Minimum Value: 2.0000kW\r\nMaximum Value: 16.000kW\r\nAverage Value: 9.500kW\r\n"},
        {"title in neither unit, no demand rate: the plain sum", Unit("kW", "kWh", 0, true), "chtRaw",
         "Percent of Peak",
         "Minimum Value: 2.0000Percent of Peak\r\nMaximum Value: 16.000Percent of Peak\r\n"
         "Average Value: 9.500Percent of Peak\r\nTotal: 38.00Percent of Peak\r\n"},
        {"title in neither unit, raw chart with demand rate", Unit("kW", "kWh", 3600, true), "chtRaw",
         "kW (normalised)",
         "Minimum Value: 2.0000kW (normalised)\r\nMaximum Value: 16.000kW (normalised)\r\n"
         "Average Value: 9.500kW (normalised)\r\nTotal: 9.500kW (normalised)\r\n"},
        {"empty title occurs in every name", Unit("kW", "kWh", 0, true), "chtRaw", "",
         "Minimum Value: 2.0000kW\r\nMaximum Value: 16.000kW\r\nAverage Value: 9.500kW\r\n"},
        {"another chart: factor from the X spacing", Unit("kW", "kWh", 3600, true), "chtDay", "kW",
         "Minimum Value: 2.0000kW\r\nMaximum Value: 16.000kW\r\nAverage Value: 9.500kW\r\nTotal: 9.500kWh\r\n"},
        {"title search is case-sensitive", Unit("kW", "kWh", 0, true), "chtDay", "KW",
         "Minimum Value: 2.0000KW\r\nMaximum Value: 16.000KW\r\nAverage Value: 9.500KW\r\nTotal: 38.00KW\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Data and ranges stay those of the fixture, so the figures for minimum, maximum and
        // average are the same throughout and just the labels and the total change.
        profile->Units(k.unit);
        c.SetName(k.chartName);
        c.ChartArea().Axes(2).Title().SetText(k.title);
        const std::string text = Summary();
        const size_t at = text.find("Minimum Value");
        // Stops here when the phrase is missing, because substr would throw on npos.
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at), k.tail);
    }
}

TEST_F(SeriesSummary, FactorFromTheSpacingOfOtherCharts) {
    // Under this name the factor comes from the distance between X values and not from the
    // profile's sample rate, which is still 900 seconds.
    c.SetName("chtOverlay");
    // Hourly points on a seconds axis: one hour per point, the sum is the total.
    SetSeries(1, {{"A", {1, 2, 3}}}, {3600, 7200, 10800});
    // The points are 3600 seconds apart, so the factor is 3600 / 3600 = 1 and the total is 1 + 2 +
    // 3 = 6.
    ShowRange(0, 20000, 0, 100);
    EXPECT_NE(Summary().find("Total: 6.000kWh\r\n"), std::string::npos);

    // A single point gives no spacing, so no total.
    SetSeries(1, {{"A", {5}}}, {3600});
    EXPECT_EQ(Summary().find("Total:"), std::string::npos);

    // Without time labels on the X axis: no factor, no total, no time lines.
    c.ChartArea().Axes(1).SetAnnotationMethod(chart::annotation::Values);
    // Three points again, so the missing total is now due to the axis and not to a lack of
    // spacing.
    SetSeries(1, {{"A", {1, 2, 3}}}, {3600, 7200, 10800});
    const std::string text = Summary();
    EXPECT_EQ(text.find("Total:"), std::string::npos);
    EXPECT_EQ(text.find("Displaying:"), std::string::npos);
    EXPECT_EQ(text.find("Range:"), std::string::npos);
    // rfind from position 0 checks how the text starts: the point count follows the heading
    // directly, with no time lines between.
    EXPECT_EQ(text.rfind("A: Office\r\n\r\nNumber of Points: 3\r\n", 0), 0u) << text;
}

TEST_F(SeriesSummary, TimeAxisInOtherUnits) {
    // Quarter hours counted in minutes from 1 January 1980: the spacing is
    // still 900 seconds, and the dates are written by the axis format.
    c.SetName("chtOverlay");
    chart::TimeScalePart& scale = c.ChartArea().Axes(1).TimeScale();
    // Steps of 15 on this axis are now 15 minutes. They must be turned into 900 seconds for the
    // factor of 0.25, which makes 4 + 8 + 12 = 24 a total of 6.
    scale.SetUnit(chart::timeunit::Minutes);
    scale.SetFormat("%H:%M");
    SetSeries(1, {{"A", {4, 8, 12}}}, {15, 30, 45});
    // The range is given in minutes too, like the X values.
    ShowRange(15, 45, 0, 100);
    EXPECT_EQ(Summary(),
              "A: Office\r\n"
              "\r\n"
              "Displaying: 00:15 thru 00:45\r\n"
              "Range: 00hr:30min:00sec\r\n"
              "Number of Points: 3\r\n"
              "Number Missing: 0 (0.00%)\r\n"
              "\r\n"
              "Minimum Value: 4.000kW\r\n"
              "Maximum Value: 12.000kW\r\n"
              "Average Value: 8.000kW\r\n"
              "Total: 6.000kWh\r\n");
}

// For a series of group 2 the unit label and the Y limits must come from axis 3, and the factor
// from the X values that belong to that series.
TEST_F(SeriesSummary, SeriesOfGroupTwoAndItsXValues) {
    auto other = std::make_shared<clsLoadshape>();
    other->Key = "C";
    other->Title1 = "Plant";
    other->SampleRate(3600);
    other->Units(Unit("kW", "kWh", 3600, true));
    services.profiles.Add(other, "C");

    c.SetName("chtOverlay");
    c.ChartArea().Axes(3).Title().SetText("kW");
    // A different title on group 1's axis, which would turn up in the expected lines if the wrong
    // axis were read.
    c.ChartArea().Axes(2).Title().SetText("something else");
    // Group 2, array layout: series 2 uses the X values of series 1.
    SetSeries(2, {{"A: Office", {1, 1, 1}}, {"C:Plant", {10, 20, 30}}}, {3600, 7200, 10800});
    ShowRange(3600, 7200, 0, 100, 3);
    c.ChartArea().Axes(2).SetMax(5);  // group 1's range does not count here
    const std::string text = Summary(2, 2);
    // The heading is put together from the profile's key and title, which is why it has a space
    // that the label "C:Plant" lacks.
    EXPECT_EQ(text.rfind("C: Plant\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("Number of Points: 2\r\n"), std::string::npos) << text;
    // X up to 7200 takes in the values 10 and 20: average 15, and at one hour per point a total of
    // 30.
    EXPECT_NE(text.find("Average Value: 15.000kW\r\nTotal: 30.000kWh\r\n"), std::string::npos) << text;

    // General layout: each series has its own X values.
    chart::ChartData& d = c.ChartGroups(2).Data();
    d.SetLayout(chart::datalayout::General);
    d.CopyXVectorIn(1, {3600, 7200, 10800});
    // Of these X values just 7200 is within the range, so the value 10 alone counts. Half an hour
    // per point makes the total 10 * 0.5 = 5; with the X values of series 1 there would be two
    // points.
    d.CopyXVectorIn(2, {7200, 9000, 10800});  // half-hour spacing
    const std::string general = Summary(2, 2);
    EXPECT_NE(general.find("Number of Points: 1\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("Total: 5.000kWh\r\n"), std::string::npos) << general;
}

// The key is the label's text before the first colon, without the spaces around it, or the whole
// label if it has no colon. "  C  : Plant: main" therefore finds "C", and the heading shows the
// profile's title and not the label's.
TEST_F(SeriesSummary, ProfileFoundByTheKeyOfTheSeriesLabel) {
    auto other = std::make_shared<clsLoadshape>();
    other->Key = "C";
    other->Title1 = "Plant";
    other->Units(Unit("kW", "kWh", 0, false));
    services.profiles.Add(other, "C");
    struct Case {
        std::string label, first;
    } cases[] = {
        {"C:Plant", "C: Plant\r\n"},
        {"C", "C: Plant\r\n"},
        {"  C  : Plant: main", "C: Plant\r\n"},
        {"A: Office", "A: Office\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        SetSeries(1, {{k.label, kY}}, kX);
        EXPECT_EQ(Summary().rfind(k.first, 0), 0u);
    }
    EXPECT_TRUE(prompts.shown().empty());

    // A key that is not in the document: the error, no window.
    SetSeries(1, {{"ZZ: gone", kY}}, kX);
    // The label exists but its profile does not, so the call ends with a message and without a
    // box.
    EXPECT_EQ(Summary(), "");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().text, "Error #5:Invalid procedure call or argument");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
}

// A failure on the way to the summary must end in one error message, with no box left showing half
// a result.
TEST_F(SeriesSummary, FailuresShowAnErrorAndNoWindow) {
    struct Case {
        const char* name;
        int32_t group, series;
        std::string message;
    } cases[] = {
        {"no such series label", 1, 2, "Error #9:Subscript out of range"},
        {"no such chart group", 3, 1, "Error #9:Subscript out of range"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Summary(k.group, k.series), "");
        EXPECT_EQ(prompts.last().text, k.message);
    }
    // A sum beyond the largest Double.
    SetSeries(1, {{"A", {1e307, 9e307, 9e307, 9e307}}}, {900, 1800, 2700, 3600});
    // The Y range takes in all four values, and none of them is the missing marker. Their sum,
    // 2.8e308, is above the largest Double of about 1.8e308, so adding them up gives the overflow
    // error.
    ShowRange(0, 4000, 0, 1e308);
    EXPECT_EQ(Summary(), "");
    EXPECT_EQ(prompts.last().text, "Error #6:Overflow");
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(SeriesSummary, WithoutPointTheMarkerLinesChooseTheSeries) {
    // Zeros mean that no point was given, so the series has to come from the marker lines.
    int32_t g = 0, s = 0, p = 0;
    modChart::ShowSeriesSummary(&c, g, s, p);  // no marker line: nothing
    EXPECT_TRUE(services.boxes.empty());

    // A missing chart is passed over without a box or a message.
    modChart::ShowSeriesSummary(nullptr, g, s, p);
    EXPECT_TRUE(services.boxes.empty());

    c.ChartArea().Markers("X").SetIsShowing(true);
    // 3600 is the X value of the fourth sample, so the line leads to group 1, series 1, point 4,
    // and these numbers are written back to the caller.
    c.ChartArea().Markers("X").SetValue(3600);
    modChart::ShowSeriesSummary(&c, g, s, p);
    EXPECT_EQ(std::vector<int32_t>({g, s, p}), std::vector<int32_t>({1, 1, 4}));
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text.rfind("A: Office\r\n", 0), 0u);
    EXPECT_TRUE(prompts.shown().empty());
}
