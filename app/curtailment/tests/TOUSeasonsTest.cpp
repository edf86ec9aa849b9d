// The time-of-use statistics of a year of hourly data, worked out by hand,
// and the pasted period maps.
#include <gtest/gtest.h>

#include "app/core/AppCalendar.h"
#include "app/core/modTimeZone.h"
#include "app/curtailment/TOUSeasons.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "app/curtailment/tests/Seasons.h"

using oledate::DateSerial;

namespace {

using curtailtest::Season;

// 2005, hourly, interval-ending stamps: 3 kW from noon to 6 PM on weekdays, 1 kW otherwise.
clsLoadshapeRef Year2005() {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    // A zone without daylight saving, so that every hour of the map meets the same clock hour.
    p->TimeZone(modTimeZone::LoadTimeZone("US Mountain Standard Time"));
    p->Units(u);
    p->SampleRate(3600);
    const double first = DateSerial(2005, 1, 1);
    p->StartTime(first + 1 / 24.0);
    for (int h = 0; h < 365 * 24; ++h) {
        const double start = first + h / 24.0;
        const int hour = h % 24;
        const int wd = oledate::Weekday(start);
        p->AppendData(wd != 1 && wd != 7 && hour >= 12 && hour < 18 ? 3 : 1);
    }
    return p;
}

class TOUSeasonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        saved = appCalendar();
        appCalendar().HolidayFlag = 0;
        appCalendar().Holidays = std::make_shared<Collection>();
        summer = Season("Summer", 1, DateSerial(1980, 6, 1), DateSerial(1980, 9, 30));
        winter = Season("Winter", 1, DateSerial(1980, 10, 1), DateSerial(1980, 5, 31));
        for (int h = 12; h < 18; ++h) summer->TOUPeriod(h, 0, 3);
        for (int h = 12; h < 18; ++h) winter->TOUPeriod(h, 0, 2);
        auto list = std::make_shared<Collection>();
        list->Add(Variant(summer));
        list->Add(Variant(winter));
        list->Add(Variant(Season("July", 4, DateSerial(2005, 7, 1), DateSerial(2005, 7, 31))));
        appCalendar().Seasons = list;
    }
    void TearDown() override {
        appCalendar() = saved;
        Locale::SetCurrent("");
    }
    AppCalendar saved;
    clsSeasonRef summer, winter;
};

}  // namespace

TEST_F(TOUSeasonsTest, AYearOfHourlyData) {
    auto p = Year2005();
    const auto points = tou::SeasonPoints(*p);
    ASSERT_EQ(points.size(), 4u);  // winter 2004, summer 2005, winter 2005, the July block
    EXPECT_EQ(points[1].Season, summer);
    EXPECT_EQ(points[1].Year, 2005);
    EXPECT_EQ(points[3].Label, "July");
    EXPECT_EQ(summer->Year(), 0);

    // Summer: 1 June to 30 September, 122 days of which 88 weekdays.
    const auto s = tou::Evaluate(points[1], *p);
    EXPECT_EQ(summer->Year(), 0);
    EXPECT_DOUBLE_EQ(s.Energy[3], 88 * 6 * 3);               // 1584 kWh on peak
    EXPECT_DOUBLE_EQ(s.Energy[0], 122 * 24 - 88 * 6);        // 2400 kWh off peak
    EXPECT_DOUBLE_EQ(s.Energy[4], 3984);
    EXPECT_DOUBLE_EQ(s.Demand[3], 3);
    EXPECT_DOUBLE_EQ(s.Demand[0], 1);
    EXPECT_DOUBLE_EQ(s.Demand[4], 3);
    EXPECT_NEAR(s.EnergyFraction[3], 1584.0 / 3984, 1e-12);
    EXPECT_DOUBLE_EQ(s.EnergyFraction[4], 1);
    EXPECT_DOUBLE_EQ(s.LoadFactor[3], 1);
    EXPECT_NEAR(s.LoadFactor[4], 3984.0 / 2928 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(s.Energy[1], 0);  // no hour of the map
    // July: 21 weekdays, every hour in period 0 (a new block's map).
    const auto july = tou::Evaluate(points[3], *p);
    EXPECT_DOUBLE_EQ(july.Energy[0], 31 * 24 + 21 * 6 * 2);
    EXPECT_DOUBLE_EQ(july.Demand[0], 3);
}

TEST_F(TOUSeasonsTest, PastedMapsAreReadWholeOrNotAtAll) {
    std::array<int32_t, 48> codes{};
    codes.fill(9);
    std::string text = tou::PeriodMapText(*summer);
    ASSERT_TRUE(tou::ParsePeriodMap(text, codes));
    EXPECT_EQ(codes[12], 3);
    EXPECT_EQ(codes[24 + 12], 0);
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"a code of 4", std::string("4").append(text, 1)},
        {"a negative code", std::string("-1").append(text, 1)},
        {"a fraction", std::string("1.5").append(text, 1)},
        {"too few codes", text.substr(0, text.size() - 2)},
        {"too many codes", std::string(text).append("\t0")},
        {"a word", std::string("x").append(text, 1)},
    };
    for (const auto& b : bad) {
        codes.fill(9);
        EXPECT_FALSE(tou::ParsePeriodMap(b.text, codes)) << b.name;
        EXPECT_EQ(codes[0], 9) << b.name;
    }
}
