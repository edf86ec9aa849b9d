// The numbers of the day and week views on fixtures whose values are their
// sample numbers, in a zone with daylight saving: calendar cells, day series,
// day-type curves, overlay series and weeks, on the 92- and 100-sample days.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmDayChartData.h"
#include "platform/oleaut/OleDate.h"
#include "app/views/tests/MissingMark.h"

using namespace daychart;
using oledate::DateSerial;

namespace {

using viewtest::M;

clsUnitRef KW() {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    return u;
}

// Values = sample number, 15 minutes, interval-ending stamps from `first` 00:15.
std::shared_ptr<clsLoadshape> Indexed(double first, int32_t days, int32_t rate = 900) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    ls->Units(KW());
    ls->SampleRate(rate);
    ls->StartTime(first + rate / 86400.0);
    // Enough samples for the days asked, whatever daylight saving does.
    std::vector<double> v;
    for (int32_t i = 1; ls->SampleRate() > 0; ++i) {
        v.push_back(i);
        ls->CopyYVectorIn(v, DemandFlag::Raw, true);
        if (ls->SampleTime(i) >= first + days) break;
    }
    return ls;
}

DayOptions NoHolidays() {
    DayOptions o;
    o.HolidayFlag = 0;
    o.UserHolidays = std::make_shared<Collection>();
    o.Curtailments = std::make_shared<Collection>();
    return o;
}

double SumRange(int from, int to) {
    double s = 0;
    for (int i = from; i <= to; ++i) s += i;
    return s;
}

std::vector<double> Range(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

}  // namespace

// Sunday-first cells for months that start on each edge of the sheet.
TEST(DayChartData, CalendarCells) {
    struct Case {
        int y, m, first, last;
    } cases[] = {
        {2005, 5, 0, 30},  // starts on a Sunday, 31 days
        {2009, 2, 0, 27},  // non-leap February from a Sunday
        {2008, 3, 6, 36},  // 31 days from a Saturday: the sixth row
        {2005, 4, 5, 34},  // from a Friday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m);
        EXPECT_EQ(FirstDayCell(DateSerial(c.y, c.m, 17)), c.first);
        EXPECT_EQ(LastDayCell(DateSerial(c.y, c.m, 1)), c.last);
    }
    EXPECT_EQ(WeekStart(DateSerial(2005, 4, 2) + 0.7), DateSerial(2005, 3, 27));
    EXPECT_EQ(WeekStart(DateSerial(2005, 4, 3)), DateSerial(2005, 4, 3));
}

// An ordinary day, the day daylight time begins (92 samples) and the day it
// ends (100 samples), each on the 96 clock slots of a day.
TEST(DayChartData, CalendarDayOnDaylightSavingDays) {
    auto spring = Indexed(DateSerial(2005, 4, 1), 4);
    // 1 April: samples 1..96.
    DaySeries d1 = CalendarDay(*spring, DateSerial(2005, 4, 1), 0, 0, nullptr);
    EXPECT_EQ(d1.Y, Range(1, 96));
    ASSERT_EQ(d1.X.size(), 96u);
    EXPECT_EQ(d1.X.front(), 900);
    EXPECT_EQ(d1.X.back(), 86400);
    EXPECT_EQ(d1.stats.Min, 1);
    EXPECT_EQ(d1.stats.Max, 96);
    EXPECT_DOUBLE_EQ(d1.stats.Total, SumRange(1, 96) * 0.25);

    // 3 April: 92 samples, 193..284; the clock skips 02:00-03:00, slots 9-12.
    DaySeries d3 = CalendarDay(*spring, DateSerial(2005, 4, 3), 0, 0, nullptr);
    std::vector<double> want = Range(193, 200);
    want.insert(want.end(), {M, M, M, M});
    auto rest = Range(201, 284);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(d3.Y, want);
    EXPECT_DOUBLE_EQ(d3.stats.Avg, SumRange(193, 284) / 92);
    EXPECT_DOUBLE_EQ(d3.stats.Total, SumRange(193, 284) * 0.25);

    // Grouped by hour: 24 points at 3600..86400, the skipped hour missing.
    DaySeries h3 = CalendarDay(*spring, DateSerial(2005, 4, 3), 3, 0, nullptr);
    ASSERT_EQ(h3.Y.size(), 24u);
    EXPECT_EQ(h3.X.front(), 3600);
    EXPECT_EQ(h3.X.back(), 86400);
    EXPECT_DOUBLE_EQ(h3.Y[0], (193 + 194 + 195 + 196) / 4.0);
    EXPECT_EQ(h3.Y[2], M);
    EXPECT_DOUBLE_EQ(h3.Y[3], (201 + 202 + 203 + 204) / 4.0);
    EXPECT_DOUBLE_EQ(h3.stats.Total, SumRange(193, 284) * 0.25);  // the samples, not the hours

    // 30 October: 100 samples; the repeated 01:00-02:00 averages both passes.
    auto fall = Indexed(DateSerial(2005, 10, 30), 2);
    DaySeries f = CalendarDay(*fall, DateSerial(2005, 10, 30), 0, 0, nullptr);
    ASSERT_EQ(f.Y.size(), 96u);
    EXPECT_EQ(f.Y[3], 4);
    EXPECT_DOUBLE_EQ(f.Y[4], (5 + 9) / 2.0);
    EXPECT_DOUBLE_EQ(f.Y[7], (8 + 12) / 2.0);
    EXPECT_EQ(f.Y[8], 13);
    EXPECT_EQ(f.Y[95], 100);
    EXPECT_DOUBLE_EQ(f.stats.Total, SumRange(1, 100) * 0.25);

    // A day outside the data: all missing, every statistic missing.
    DaySeries none = CalendarDay(*spring, DateSerial(2005, 3, 30), 0, 0, nullptr);
    EXPECT_EQ(none.Y, std::vector<double>(96, M));
    EXPECT_EQ(none.stats.Min, M);
    EXPECT_EQ(none.stats.Max, M);
    EXPECT_EQ(none.stats.Total, M);
}

// Normalisation divides the plotted values; the total stays consumption.
TEST(DayChartData, NormalizationOfADay) {
    auto ls = Indexed(DateSerial(2005, 4, 1), 2);
    ls->Size = 0;
    const double peak = ls->Peak(-1);
    DaySeries byPeak = CalendarDay(*ls, DateSerial(2005, 4, 1), 0, 1, nullptr);
    EXPECT_DOUBLE_EQ(byPeak.Y[95], 96 / peak);
    DaySeries own = CalendarDay(*ls, DateSerial(2005, 4, 1), 0, 2, nullptr);
    EXPECT_DOUBLE_EQ(own.stats.Max, 1);
    DaySeries bySize = CalendarDay(*ls, DateSerial(2005, 4, 1), 0, 3, nullptr);
    EXPECT_EQ(bySize.stats.Max, M);
    EXPECT_DOUBLE_EQ(bySize.stats.Total, SumRange(1, 96) * 0.25);
    // Not consumable: no total.
    ls->Units()->IsConsumable = false;
    EXPECT_EQ(CalendarDay(*ls, DateSerial(2005, 4, 1), 0, 0, nullptr).stats.Total, M);
}

// The decision on totals: a constant 100 kW at 15 minutes is 2,400 kWh a day
// and 16,800 kWh a week, for a day, an average day and a week.
TEST(DayChartData, TotalsAreConsumption) {
    auto ls = Indexed(DateSerial(2006, 1, 1), 14);  // two whole weeks from a Sunday
    std::vector<double> flat(static_cast<size_t>(ls->NumPoints()), 100);
    ls->CopyYVectorIn(flat, DemandFlag::Demand, true);
    DayTypeCache cache;
    const DayOptions o = NoHolidays();
    EXPECT_DOUBLE_EQ(CalendarDay(*ls, DateSerial(2006, 1, 3), 0, 0, nullptr).stats.Total, 2400);
    const auto curves = DayTypeSeries(*ls, 2, 0, nullptr, cache, o);
    EXPECT_DOUBLE_EQ(curves[0].stats.Total, 2400);
    EXPECT_DOUBLE_EQ(curves[11].stats.Total, 2400);
    for (int type : {0, 1}) {
        const WeekSeries w = WeekOf(*ls, type, DateSerial(2006, 1, 1), 0, nullptr, cache, o);
        double week = 0;
        for (const auto& d : w.days) week += d.Total;
        EXPECT_DOUBLE_EQ(week, 16800) << type;
    }
    // A consumption unit gives the same.
    auto kwh = std::make_shared<clsUnit>(*KW());
    kwh->IsDemand = false;
    ls->Units(kwh);
    ls->CopyYVectorIn(flat, DemandFlag::Demand, true);
    EXPECT_DOUBLE_EQ(CalendarDay(*ls, DateSerial(2006, 1, 3), 0, 0, nullptr).stats.Total, 2400);
}

// The twelve curves over four days around the spring change (Fri-Mon).
TEST(DayChartData, DayTypeCurves) {
    auto ls = Indexed(DateSerial(2005, 4, 1), 4);
    DayTypeCache cache;
    DayOptions o = NoHolidays();
    const auto c = DayTypeSeries(*ls, 0, 0, nullptr, cache, o);
    ASSERT_EQ(c.size(), 12u);
    // Average Sunday is 3 April, with its skipped hour.
    EXPECT_EQ(c[1].Y[0], 193);
    EXPECT_EQ(c[1].Y[8], M);
    // Average Friday is 1 April; Average Monday 4 April (285..380).
    EXPECT_EQ(c[6].Y, Range(1, 96));
    EXPECT_EQ(c[2].Y, Range(285, 380));
    // Weekend: Saturday 2 April and Sunday 3 April; slot 9 only from Saturday.
    EXPECT_DOUBLE_EQ(c[9].Y[0], (97 + 193) / 2.0);
    EXPECT_EQ(c[9].Y[8], 105);
    // Weekday: Friday and Monday.
    EXPECT_DOUBLE_EQ(c[8].Y[0], (1 + 285) / 2.0);
    // No holiday: an empty curve and an empty total.
    EXPECT_EQ(c[10].stats.Max, M);
    EXPECT_EQ(c[10].stats.Total, M);
    // The peak day is the last day, whose last sample is stamped at midnight.
    EXPECT_EQ(c[11].Y, Range(285, 380));
    // One table for all eleven rows.
    EXPECT_EQ(cache.Computed(), 1);

    // A holiday on the Monday (user list) under day type 10 leaves Monday for
    // "Average Holiday" and keeps it in "Average Weekday".
    o.UserHolidays->Add(Variant::Date(DateSerial(2005, 4, 4)));
    DayTypeCache fresh;
    const auto h = DayTypeSeries(*ls, 0, 0, nullptr, fresh, o);
    EXPECT_EQ(h[2].stats.Max, M);
    EXPECT_EQ(h[10].Y, Range(285, 380));
    EXPECT_DOUBLE_EQ(h[8].Y[0], (1 + 285) / 2.0);
}

// Overlay items: their days and the series of K + 1 points a day.
TEST(DayChartData, OverlaySeries) {
    auto ls = Indexed(DateSerial(2005, 4, 1), 4);  // Fri 1 .. Mon 4 April
    DayTypeCache cache;
    DayOptions o = NoHolidays();
    o.UserHolidays->Add(Variant::Date(DateSerial(2005, 4, 2)));

    struct Case {
        OverlayItem item;
        std::vector<double> days;
    } cases[] = {
        {{0, 0, 0, 0}, {0}},
        {{1, 1, 0, 0}, {DateSerial(2005, 4, 3)}},  // all Sundays
        {{1, 2, 0, 0}, {DateSerial(2005, 4, 4)}},  // all Mondays
        {{1, 10, 0, 0}, {DateSerial(2005, 4, 2)}},  // all holidays
        {{2, 0, DateSerial(2005, 4, 2), DateSerial(2005, 4, 4)},
         {DateSerial(2005, 4, 2), DateSerial(2005, 4, 3), DateSerial(2005, 4, 4)}},
        {{2, 0, DateSerial(2005, 4, 4), DateSerial(2005, 4, 2)}, {}},  // ends before it starts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.List * 100 + c.item.Code);
        EXPECT_EQ(ItemDays(*ls, c.item, o), c.days);
    }

    // A block from 2 to 4 April: three days of 96 points and a separator each.
    OverlayItem block{2, 0, DateSerial(2005, 4, 2), DateSerial(2005, 4, 4)};
    const auto days = ItemDays(*ls, block, o);
    const auto y = OverlayY(*ls, block, days, 0, 0, false, cache, o);
    const auto x = OverlayX(96, days.size());
    ASSERT_EQ(y.size(), 3u * 97);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_EQ(y[0], 97);
    EXPECT_EQ(y[96], M);
    EXPECT_EQ(x[95], 86400);
    EXPECT_EQ(x[96], 900);
    EXPECT_EQ(y[97], 193);
    EXPECT_EQ(y[97 + 8], M);  // the skipped hour of 3 April
    EXPECT_EQ(y[2 * 97 + 95], 380);
    // "To max of period": one divisor over all days of the item.
    const auto n = OverlayY(*ls, block, days, 0, 2, false, cache, o);
    EXPECT_DOUBLE_EQ(n[0], 97.0 / 380);
    // The X-axis profile's own series hold no hole.
    const auto asX = OverlayY(*ls, block, days, 0, 0, true, cache, o);
    EXPECT_EQ(asX[96], 1);
    EXPECT_EQ(asX[97 + 8], 1);
    // Hourly grouping: 25 points a day.
    EXPECT_EQ(OverlayY(*ls, block, days, 3, 0, false, cache, o).size(), 3u * 25);
    // Average items reuse the one table.
    OverlayItem avg{0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) OverlayY(*ls, avg, {0}, 0, 0, false, cache, o);
    EXPECT_EQ(cache.Computed(), 1);
}

// A calendar week across the spring change and past the end of the data.
TEST(DayChartData, WeekOfData) {
    auto ls = Indexed(DateSerial(2005, 4, 1), 4);
    DayTypeCache cache;
    const DayOptions o = NoHolidays();
    const WeekSeries w = WeekOf(*ls, 1, DateSerial(2005, 3, 27), 0, nullptr, cache, o);
    ASSERT_EQ(w.Y.size(), 672u);
    EXPECT_EQ(w.X.front(), 900);
    EXPECT_EQ(w.X.back(), 604800);
    ASSERT_EQ(w.days.size(), 7u);
    EXPECT_EQ(w.days[0].Max, M);   // Sunday 27 March: before the data
    EXPECT_EQ(w.days[0].Total, M);
    EXPECT_EQ(w.days[5].Min, 1);   // Friday 1 April
    EXPECT_DOUBLE_EQ(w.days[6].Total, SumRange(97, 192) * 0.25);
    EXPECT_EQ(w.Y[5 * 96], 1);
    // The next week: Sunday 3 April with its hole, Monday, then nothing.
    const WeekSeries n = WeekOf(*ls, 1, DateSerial(2005, 4, 3), 0, nullptr, cache, o);
    EXPECT_EQ(n.Y[8], M);
    EXPECT_DOUBLE_EQ(n.days[0].Total, SumRange(193, 284) * 0.25);
    EXPECT_EQ(n.days[2].Avg, M);
    // The average week of these four days.
    const WeekSeries a = WeekOf(*ls, 0, 0, 0, nullptr, cache, o);
    EXPECT_EQ(a.Y[0], 193);
    EXPECT_EQ(a.Y[96], 285);
    EXPECT_EQ(a.days[3].Avg, M);  // no Wednesday in the data
    // "To max of period": the highest point of the week is 1; the grid stays demand.
    const WeekSeries m = WeekOf(*ls, 0, 0, 2, nullptr, cache, o);
    EXPECT_DOUBLE_EQ(*std::max_element(m.Y.begin(), m.Y.end(),
                                       [](double p, double q) { return (p == M ? -1 : p) < (q == M ? -1 : q); }),
                     1);
    EXPECT_EQ(m.days[1].Max, 380);
}

// An hourly profile: 168 points a week, ending at 604800.
TEST(DayChartData, HourlyWeek) {
    auto ls = Indexed(DateSerial(2005, 1, 2), 7, 3600);
    DayTypeCache cache;
    const WeekSeries w = WeekOf(*ls, 1, DateSerial(2005, 1, 2), 0, nullptr, cache, NoHolidays());
    ASSERT_EQ(w.X.size(), 168u);
    EXPECT_EQ(w.X.back(), 604800);
    EXPECT_EQ(w.Y[0], 1);
    EXPECT_EQ(w.Y[167], 168);
}
