// The energy print drawn headless: cell colours from hour averages, missing
// and inactive hours, daylight-saving days, daily and odd sample rates, the
// hit test, the style codes and the copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <cmath>

#include "app/charttools/clsDavivuZozar.h"
#include "app/core/clsTimeZone.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

using charttools::clsDavivuZozar;
using charttools::HourCells;

namespace {

QRgb qrgbOf(long c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A profile stamped at the beginning of each interval from the given start.
clsLoadshapeRef profile(double start, int32_t rate, const std::vector<double>& values, bool beginStamped = true) {
    auto p = std::make_shared<clsLoadshape>();
    static const std::string key = "A";
    p->Key = key;
    static const std::string title = "Print";
    p->Title1 = title;
    p->SampleRate(rate);
    p->MeasurementType(beginStamped ? MeasurementTypeCode::BeginningOfInterval : MeasurementTypeCode::EndOfInterval);
    p->StartTime(start);
    for (double v : values) p->AppendData(v);
    return p;
}

std::vector<double> constant(size_t n, double v) { return std::vector<double>(n, v); }

struct Print {
    charttools::PictureBox box;
    clsDavivuZozar ep;
    explicit Print(const clsLoadshapeRef& p, double min = 0, double max = 63) {
        ep.Picture(&box);
        ep.Loadshape(p);
        ep.Min(min);
        ep.Max(max);
        ep.Redraw(DemandFlag::Raw);
    }
    // The colour of the cell of (day, hour), read from its top left pixel.
    QRgb cell(int day, int hour) const {
        const int m = ep.CellSize();
        return box.Image().pixel(ep.PlotAreaLeft() + 4 * m * hour, ep.PlotAreaTop() + m * day);
    }
    QRgb color(int index) const { return qrgbOf(ep.Colors[index]); }
};

const double kJan10 = oledate::DateSerial(2010, 1, 10);

TEST(EnergyPrint, TheHourAverageChoosesTheColour) {
    // Day 0 hour 0 averages 10, 20, 30 and 40: colour 25 on a scale of 0..63.
    std::vector<double> v = constant(96, 50);
    v[0] = 10, v[1] = 20, v[2] = 30, v[3] = 40;
    Print print(profile(kJan10, 900, v));
    EXPECT_EQ(print.cell(0, 0), print.color(25));
    EXPECT_EQ(print.cell(0, 1), print.color(50));
    EXPECT_EQ(print.cell(0, 23), print.color(50));
}

TEST(EnergyPrint, ScaleEdgesClampAndEqualBoundsStepByOne) {
    struct Case {
        double min, max, value;
        int color;
    };
    for (const Case& c : {Case{0, 63, -5, 0}, Case{0, 63, 1000, 63}, Case{10, 10, 12.5, 2}, Case{0, 630, 315, 31},
                          Case{63, 0, 20, 0}, Case{63, 0, 70, 7}}) {
        Print print(profile(kJan10, 3600, constant(24, c.value)), c.min, c.max);
        EXPECT_EQ(print.cell(0, 5), print.color(c.color)) << c.min << ".." << c.max << " value " << c.value;
    }
}

TEST(EnergyPrint, MissingAndInactiveHours) {
    auto p = profile(kJan10, 900, constant(96, 10));
    for (int i = 4; i < 8; ++i) p->AppendData(0);  // grow nothing; set below
    std::vector<double> v = constant(96, 10);
    for (int i = 4; i < 8; ++i) v[i] = MISSING_VALUE;  // hour 1 all missing
    v[9] = MISSING_VALUE;                              // hour 2 partly missing
    v[12] = 10;                                        // hour 3 has an inactive sample
    p = profile(kJan10, 900, v);
    std::vector<int16_t> flags(96, 0);
    flags[13] = -1;
    flags[5] = -1;  // inactive but missing: the hour stays missing
    p->CopyInactiveVectorIn(flags);
    Print print(p);
    const QRgb missing = qrgbOf(clsDavivuZozar::DefaultMissingColor);
    const QRgb inactive = qrgbOf(clsDavivuZozar::DefaultInactiveColor);
    EXPECT_EQ(print.cell(0, 1), missing);
    EXPECT_EQ(print.cell(0, 2), print.color(10));
    EXPECT_EQ(print.cell(0, 3), inactive);
    EXPECT_EQ(print.cell(0, 4), print.color(10));
}

TEST(EnergyPrint, HoursBeforeTheFirstSampleAreMissingAndAPartLastHourStaysBlank) {
    // Hourly from 08:00 for 10 hours and a quarter: 08:00..18:15.
    auto p = profile(kJan10 + 8.0 / 24, 900, constant(41, 30));
    Print print(p);
    const QRgb missing = qrgbOf(clsDavivuZozar::DefaultMissingColor);
    for (int h = 0; h < 8; ++h) EXPECT_EQ(print.cell(0, h), missing) << h;
    EXPECT_EQ(print.cell(0, 8), print.color(30));
    EXPECT_EQ(print.cell(0, 17), print.color(30));
    EXPECT_EQ(print.cell(0, 18), qRgb(255, 255, 255));
}

TEST(EnergyPrint, EndStampedSamplesBelongToTheHourTheyClose) {
    // Stamps 00:15 .. 24:00 close the quarters of 10 January.
    std::vector<double> v = constant(96, 40);
    for (int i = 0; i < 4; ++i) v[i] = 8;
    Print print(profile(kJan10 + 1.0 / 96, 900, v, false));
    EXPECT_EQ(print.ep.PlotAreaBottom() - print.ep.PlotAreaTop() + 1, 1);  // one day
    EXPECT_EQ(print.cell(0, 0), print.color(8));
    EXPECT_EQ(print.cell(0, 23), print.color(40));
}

TEST(EnergyPrint, ProfilesStartingAtHalfPastAndRatesThatDoNotDivideAnHour) {
    // Quarters from 00:30: hour 0 holds two of them.
    std::vector<double> v = constant(94, 30);
    v[0] = 10, v[1] = 20;
    Print half(profile(kJan10 + 0.5 / 24, 900, v));
    EXPECT_EQ(half.cell(0, 0), half.color(15));
    EXPECT_EQ(half.cell(0, 1), half.color(30));

    // 40-minute samples alternate 0 and 60: each hour is the time-weighted mean.
    std::vector<double> w;
    for (int i = 0; i < 36; ++i) w.push_back(i % 2 ? 60 : 0);
    Print odd(profile(kJan10, 2400, w));
    // Hour 0: 40 min of 0 and 20 of 60; hour 1: 20 of 60 and 40 of 0; hour 2: 40 of 60 and 20 of 0.
    EXPECT_EQ(odd.cell(0, 0), odd.color(20));
    EXPECT_EQ(odd.cell(0, 1), odd.color(20));
    EXPECT_EQ(odd.cell(0, 2), odd.color(40));
}

TEST(EnergyPrint, DaylightSavingDaysKeepTwentyFourCells) {
    // 14 March 2010 (spring) and 7 November 2010 (autumn) in New York.
    for (double day : {oledate::DateSerial(2010, 3, 14), oledate::DateSerial(2010, 11, 7)}) {
        for (int32_t rate : {900, 3600}) {
            auto p = profile(day - 1, rate, constant(3 * 86400 / rate, 0));
            std::vector<double> v(p->NumPoints(), 0);
            // Each sample's value is the wall-clock hour it starts in.
            for (int32_t i = 1; i <= p->NumPoints(); ++i) {
                oledate::Parts t = oledate::Split(p->SampleTime(i));
                v[i - 1] = t.hour;
            }
            p->CopyYVectorIn(v, DemandFlag::Raw, true);
            Print print(p);
            const QRgb missing = qrgbOf(clsDavivuZozar::DefaultMissingColor);
            for (int h = 0; h < 24; ++h) {
                const QRgb c = print.cell(1, h);
                EXPECT_NE(c, missing) << day << " hour " << h;
                EXPECT_NE(c, qRgb(255, 255, 255)) << day << " hour " << h;
                // The hour the clock skips shows the hour before it.
                const int expected = (day < 40300 && h == 2) ? 1 : h;
                EXPECT_EQ(c, print.color(expected)) << day << " rate " << rate << " hour " << h;
            }
        }
    }
}

TEST(EnergyPrint, SouthernHemisphereChangesKeepTwentyFourCells) {
    clsTimeZoneRef sydney = modTimeZone::LoadTimeZone("AUS Eastern Standard Time");
    ASSERT_TRUE(sydney);
    // 3 October 2010 (the clock skips 02:00) and 4 April 2010 (02:00 comes twice).
    for (double day : {oledate::DateSerial(2010, 10, 3), oledate::DateSerial(2010, 4, 4)}) {
        auto p = profile(day - 1, 3600, constant(72, 0));
        p->TimeZone(sydney);
        std::vector<double> v(p->NumPoints(), 0);
        for (int32_t i = 1; i <= p->NumPoints(); ++i) v[i - 1] = oledate::Split(p->SampleTime(i)).hour;
        p->CopyYVectorIn(v, DemandFlag::Raw, true);
        Print print(p);
        const bool spring = oledate::Split(day).month == 10;
        for (int h = 0; h < 24; ++h) {
            const int expected = (spring && h == 2) ? 1 : h;
            EXPECT_EQ(print.cell(1, h), print.color(expected)) << day << " hour " << h;
        }
    }
}

TEST(EnergyPrint, ADailyProfileFillsEveryHourOfItsDays) {
    // Two months across the spring change, one value a day.
    std::vector<double> v;
    for (int i = 0; i < 60; ++i) v.push_back(i);
    for (bool beginStamped : {true, false}) {
        auto p = profile(oledate::DateSerial(2010, 2, 20) + (beginStamped ? 0 : 1), 86400, v, beginStamped);
        Print print(p);
        // An end-stamped day closes at 01:00 in daylight time, so its last interval reaches into a 61st day.
        EXPECT_EQ(print.ep.PlotAreaBottom() - print.ep.PlotAreaTop() + 1, beginStamped ? 60 : 61);
        const QRgb missing = qrgbOf(clsDavivuZozar::DefaultMissingColor);
        for (int day : {0, 10, 30, 59}) {
            for (int h : {3, 12, 23}) {
                EXPECT_EQ(print.cell(day, h), print.color(day)) << day << " " << h;
            }
            EXPECT_NE(print.cell(day, 0), missing);
        }
    }
}

TEST(EnergyPrint, HitTestGivesTheLastSampleOfTheHour) {
    Print print(profile(kJan10, 900, constant(96 * 3, 1)));
    int32_t index = 0;
    print.ep.CoordToDataIndex(print.ep.PlotAreaLeft(), print.ep.PlotAreaTop(), index);
    EXPECT_EQ(index, 4);
    print.ep.CoordToDataIndex(print.ep.PlotAreaLeft() + 4 * 5 + 2, print.ep.PlotAreaTop() + 2, index);
    EXPECT_EQ(index, 2 * 96 + 6 * 4);
    print.ep.CoordToDataIndex(print.ep.PlotAreaLeft() - 1, print.ep.PlotAreaTop(), index);
    EXPECT_EQ(index, -1);
    print.ep.CoordToDataIndex(print.ep.PlotAreaRight() + 1, print.ep.PlotAreaTop(), index);
    EXPECT_EQ(index, -1);
}

TEST(EnergyPrint, StyleCodesAndLayouts) {
    clsDavivuZozar ep;
    EXPECT_EQ(ep.Style(), 34);
    for (auto [in, out] : {std::pair{0, 34}, {1, 33}, {16, 18}, {17, 17}, {34, 34}, {33, 33}, {2, 34}}) {
        ep.Style(in);
        EXPECT_EQ(ep.Style(), out) << in;
    }
    Print print(profile(kJan10, 3600, constant(24 * 5, 10)));
    print.ep.Style(17);
    print.ep.Redraw(DemandFlag::Raw);
    EXPECT_EQ(print.ep.CellSize(), 2);
    EXPECT_EQ(print.ep.PlotAreaBottom() - print.ep.PlotAreaTop() + 1, 96 * 2);
    EXPECT_EQ(print.ep.PlotAreaRight() - print.ep.PlotAreaLeft() + 1, 5 * 2);
    // Hour 0 of day 0 is the bottom cell of the first column.
    EXPECT_EQ(print.box.Image().pixel(print.ep.PlotAreaLeft(), print.ep.PlotAreaBottom()), print.color(10));
}

TEST(EnergyPrint, SelectingTwiceLeavesThePictureAsItWas) {
    Print print(profile(kJan10, 3600, constant(48, 10)));
    const QImage before = print.box.Image().copy();
    print.ep.Selected(true);
    EXPECT_NE(print.box.Image(), before);
    print.ep.Selected(true);  // no change, nothing drawn
    print.ep.Selected(false);
    EXPECT_EQ(print.box.Image(), before);
}

TEST(EnergyPrint, CopiesAsTextAndPictures) {
    auto p = profile(kJan10, 3600, {1.5, MISSING_VALUE, 3});
    Print print(p);
    print.ep.CopyToClipboard(1);
    const std::string text = QApplication::clipboard()->text().toStdString();
    const QStringList lines = QString::fromStdString(text).split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("A: "));
    EXPECT_EQ(lines[1], "1.5000");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "3.0000");
    print.ep.CopyToClipboard(2);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
    print.ep.CopyToClipboard(14);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
}

}  // namespace
