// Seasons: dates by year, the season of a date, stepping and counting, the
// time-of-use calculation and the season file.
#include <gtest/gtest.h>

#include "platform/testing/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/AppCalendar.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modSeason.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;
using oledate::DateSerial;

namespace {

clsSeasonRef Standard(const std::string& name, int32_t type, double start, double end) {
    auto s = std::make_shared<clsSeason>();
    s->Name(name);
    s->SeasonType(type);
    s->StartDate(start);
    s->EndDate(end);
    return s;
}

CollectionRef List(std::initializer_list<clsSeasonRef> seasons) {
    auto c = std::make_shared<Collection>();
    for (const auto& s : seasons) c->Add(Variant(s));
    return c;
}

std::string ReadAll(const std::string& path) { return testsupport::ReadFileBytes(path); }

class SeasonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        // Spring Mar-May, Summer Jun-Aug, Fall Sep-Nov, Winter Dec-Feb.
        spring = Standard("Spring", 2, DateSerial(1980, 3, 1), DateSerial(1980, 5, 31));
        summer = Standard("Summer", 2, DateSerial(1980, 6, 1), DateSerial(1980, 8, 31));
        fall = Standard("Fall", 2, DateSerial(1980, 9, 1), DateSerial(1980, 11, 30));
        winter = Standard("Winter", 2, DateSerial(1980, 12, 1), DateSerial(1980, 2, 28));
        appCalendar().Seasons = List({spring, summer, fall, winter});
    }
    void TearDown() override {
        appCalendar().Seasons.reset();
        appCalendar().Holidays = std::make_shared<Collection>();
        appCalendar().HolidayFlag = 46238225;
        Locale::SetCurrent("en_US");
    }
    clsSeasonRef winter, spring, summer, fall;
};

}  // namespace

TEST_F(SeasonTest, DatesInAYear) {
    auto s = Standard("Winter", 1, DateSerial(2004, 11, 1), DateSerial(2005, 2, 28));
    EXPECT_EQ(s->StartDate(), DateSerial(1980, 11, 1));  // no year yet: the stored dates
    EXPECT_EQ(s->EndDate(), DateSerial(1980, 2, 29));    // the end of February in every year
    s->Year(2004);
    EXPECT_EQ(s->StartDate(), DateSerial(2004, 11, 1));
    EXPECT_EQ(s->EndDate(), DateSerial(2005, 2, 28));
    s->Year(2007);
    EXPECT_EQ(s->EndDate(), DateSerial(2008, 2, 29));

    auto leapStart = Standard("Leap", 1, DateSerial(2004, 2, 29), DateSerial(2004, 6, 30));
    leapStart->Year(2005);  // the day after a season ending on the 28th
    EXPECT_EQ(leapStart->StartDate(), DateSerial(2005, 3, 1));
    leapStart->Year(2008);
    EXPECT_EQ(leapStart->StartDate(), DateSerial(2008, 2, 29));

    // A date block keeps its own dates (date part only) whatever the year.
    auto block = std::make_shared<clsSeason>();
    block->StartDate(DateSerial(2005, 7, 4) + 0.5);
    block->EndDate(DateSerial(2005, 7, 8));
    block->Year(2010);
    EXPECT_EQ(block->StartDate(), DateSerial(2005, 7, 4));
    EXPECT_EQ(block->EndDate(), DateSerial(2005, 7, 8));
}

TEST_F(SeasonTest, NamesTypesAndMap) {
    EXPECT_EQ(clsSeason().Name(), "Untitled Season");
    summer->Year(2005);
    EXPECT_EQ(summer->Name(true, false), "Summer 2005");
    EXPECT_EQ(summer->Name(true, true), "Sum-05");
    EXPECT_EQ(summer->Name(false, true), "Sum");
    auto block = std::make_shared<clsSeason>();
    block->Name("Outage");
    block->Year(2005);
    EXPECT_EQ(block->Name(true, true), "Out");
    block->SeasonType(9);
    EXPECT_EQ(block->SeasonType(), 4);
    block->SeasonType(-1);
    EXPECT_EQ(block->SeasonType(), 0);
    block->TOUPeriod(30, 5, 3);  // clamped to hour 23, column 1
    EXPECT_EQ(block->TOUPeriod(23, 1), 3);
    EXPECT_EQ(block->TOUPeriod(99, 7), 3);
}

TEST_F(SeasonTest, SeasonOfDateOffsetAndOrdinals) {
    // Two seasons: November-February and March-October.
    auto winterNF = Standard("Winter", 1, DateSerial(1980, 11, 1), DateSerial(1980, 2, 28));
    auto rest = Standard("Summer", 1, DateSerial(1980, 3, 1), DateSerial(1980, 10, 31));
    appCalendar().Seasons = List({winterNF, rest});
    auto s = modSeason::SeasonOfDate(DateSerial(2005, 1, 15));
    ASSERT_EQ(s, winterNF);
    EXPECT_EQ(s->Year(), 2004);
    s = modSeason::SeasonOfDate(DateSerial(2005, 12, 15) + 0.75);
    ASSERT_EQ(s, winterNF);
    EXPECT_EQ(s->Year(), 2005);

    // Four seasons in their order over the year (the one over the new year last);
    // invisible seasons and date blocks are not among the standard ones.
    auto hidden = Standard("Hidden", 2, DateSerial(1980, 1, 1), DateSerial(1980, 12, 31));
    hidden->Visible(false);
    auto block = std::make_shared<clsSeason>();
    appCalendar().Seasons = List({spring, hidden, summer, block, fall, winter});
    EXPECT_EQ(modSeason::GetStandardSeasons()->Count(), 4);
    EXPECT_EQ(modSeason::GetDateBlocks()->Count(), 1);
    EXPECT_EQ(modSeason::GetVisibleSeasons()->Count(), 5);
    EXPECT_EQ(modSeason::SeasonIndex(hidden), 4);

    winter->Year(2005);
    auto next = modSeason::OffsetSeason(winter, 1);
    EXPECT_EQ(next, spring);
    EXPECT_EQ(next->Year(), 2006);
    summer->Year(2005);
    EXPECT_EQ(modSeason::OffsetSeason(summer, 0), summer);
    EXPECT_EQ(summer->Year(), 2005);
    EXPECT_EQ(modSeason::OffsetSeason(summer, 6), winter);
    EXPECT_EQ(winter->Year(), 2006);
    EXPECT_EQ(modSeason::OffsetSeason(block, 3), block);
    EXPECT_EQ(modSeason::SeasonOrdinal(summer), 2 + 2005 * 4);

    // The second season of 2005 to the first of 2006: three seasons on.
    EXPECT_EQ(modSeason::SeasonsBetween(DateSerial(2005, 7, 15), DateSerial(2006, 4, 15)), 3);
    EXPECT_EQ(modSeason::SeasonsBetween(DateSerial(2005, 4, 15), DateSerial(2006, 1, 15)), 3);
    EXPECT_EQ(modSeason::SeasonsBetween(DateSerial(2006, 4, 15), DateSerial(2005, 7, 15)), -3);
    EXPECT_EQ(modSeason::SeasonsBetween(DateSerial(2005, 4, 15), DateSerial(2005, 5, 31) + 0.9), 0);

    // The seasonal interval type goes through the same seasons.
    EXPECT_EQ(modInterval::IntervalStart(modInterval::itSeason, DateSerial(2006, 1, 15)), DateSerial(2005, 12, 1));
    EXPECT_EQ(modInterval::IntervalEnd(modInterval::itSeason, DateSerial(2008, 1, 15)), DateSerial(2008, 2, 29));

    // Seasonal intervals of a profile from 15 April 2005 to 14 January 2006.
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->SampleRate(86400 / 4);
    ls->MeasurementType(0);
    ls->StartTime(DateSerial(2005, 4, 15));
    ls->CopyYVectorIn(std::vector<double>(275 * 4, 1.0), DemandFlag::Raw, true);
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itSeason, ls.get(), 1), DateSerial(2005, 3, 1));
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itSeason, ls.get(), 4), DateSerial(2005, 12, 1));
    EXPECT_EQ(modInterval::IntervalLabel(modInterval::itSeason, ls.get(), 2, true), "Sum-05");
    EXPECT_EQ(modInterval::IntervalLabel(modInterval::itSeason, ls.get(), 5, false), "Spring 2006");
    Collection profiles;
    profiles.Add(Variant(ls));
    EXPECT_EQ(modInterval::IntervalCount(modInterval::itSeason, profiles), 4);

    // An end-stamped profile starting at midnight on 1 June: its first sample
    // closes 31 May, so its first season is spring.
    auto endStamped = std::make_shared<clsLoadshape>();
    endStamped->TimeZone(modTimeZone::GetUTCTimeZone());
    endStamped->SampleRate(3600);
    endStamped->MeasurementType(1);
    endStamped->StartTime(DateSerial(2005, 6, 1));
    endStamped->CopyYVectorIn(std::vector<double>(48, 1.0), DemandFlag::Raw, true);
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itSeason, endStamped.get(), 1), DateSerial(2005, 3, 1));
    EXPECT_EQ(modInterval::IntervalLabel(modInterval::itSeason, endStamped.get(), 2, false), "Summer 2005");

    // A date no season holds.
    appCalendar().Seasons = List({summer});
    EXPECT_EQ(modInterval::NthIntervalStart(modInterval::itSeason, ls.get(), 1), modInterval::NoIntervalDate);
    EXPECT_EQ(modInterval::IntervalLabel(modInterval::itSeason, ls.get(), 1, true), "");
    appCalendar().Seasons.reset();
    EXPECT_EQ(modInterval::IntervalCount(modInterval::itSeason, profiles), 0);
    appCalendar().Seasons = List({summer});
    try {
        modSeason::SeasonsBetween(DateSerial(2005, 7, 1), DateSerial(2005, 12, 1));
        FAIL() << "expected error 91";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

// Time of use over three days: Tuesday, a user holiday on Wednesday, Thursday.
TEST_F(SeasonTest, CalculatePutsHolidaysInTheWeekendColumn) {
    appCalendar().HolidayFlag = 0;
    appCalendar().Holidays = std::make_shared<Collection>();
    appCalendar().Holidays->Add(Variant::Date(DateSerial(2005, 7, 6)));

    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;

    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    ls->Units(unit);
    ls->SampleRate(900);
    ls->StartTime(DateSerial(2005, 7, 5) + 900 / 86400.0);  // end stamps from Tuesday 00:15
    std::vector<double> v(3 * 96, 2.0);
    for (int k = 96; k < 192; ++k) v[static_cast<size_t>(k)] = 4.0;  // the holiday
    ls->CopyYVectorIn(v, DemandFlag::Raw, true);

    auto season = std::make_shared<clsSeason>();  // a date block
    season->StartDate(DateSerial(2005, 7, 5));
    season->EndDate(DateSerial(2005, 7, 7));
    for (int h = 0; h < 24; ++h) {
        season->TOUPeriod(h, 0, h < 12 ? 0 : 1);
        season->TOUPeriod(h, 1, 2);
    }
    season->Calculate(*ls);

    EXPECT_DOUBLE_EQ(season->Energy(2), 96 * 1.0);  // every holiday sample, hour 0 included
    EXPECT_DOUBLE_EQ(season->Energy(0), 2 * 48 * 0.5);
    EXPECT_DOUBLE_EQ(season->Energy(1), 2 * 48 * 0.5);
    EXPECT_DOUBLE_EQ(season->Energy(3), 0);
    EXPECT_DOUBLE_EQ(season->Energy(4), 192);
    EXPECT_DOUBLE_EQ(season->Demand(2), 4);
    EXPECT_DOUBLE_EQ(season->Demand(4), 4);
    EXPECT_DOUBLE_EQ(season->EnergyFraction(2), 0.5);
    EXPECT_DOUBLE_EQ(season->EnergyFraction(4), 1);
    EXPECT_DOUBLE_EQ(season->LoadFactor(0), 1);
    EXPECT_DOUBLE_EQ(season->LoadFactor(4), (96 * 4.0 + 192 * 2.0) / 288 / 4);

    // No sample in the range: every result 0, the fraction of the whole still 1.
    season->StartDate(DateSerial(2006, 1, 1));
    season->EndDate(DateSerial(2006, 1, 31));
    season->Calculate(*ls);
    EXPECT_EQ(season->Energy(4), 0);
    EXPECT_EQ(season->Demand(2), 0);
    EXPECT_EQ(season->EnergyFraction(4), 1);

    // All demands negative: no peak, no load factor.
    std::vector<double> negative(3 * 96, -1.0);
    ls->CopyYVectorIn(negative, DemandFlag::Raw, true);
    season->StartDate(DateSerial(2005, 7, 5));
    season->EndDate(DateSerial(2005, 7, 7));
    season->Calculate(*ls);
    for (int p = 0; p <= 4; ++p) {
        EXPECT_EQ(season->Demand(p), 0);
        EXPECT_EQ(season->LoadFactor(p), 0);
    }

    // A period outside 0..3 in the map.
    season->TOUPeriod(5, 0, 4);
    try {
        season->Calculate(*ls);
        FAIL() << "expected error 9";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 9);
    }
}

// A season whose first sample is the profile's last one counts nothing.
TEST_F(SeasonTest, CalculateCountsNothingFromTheLastSampleOn) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    // Hourly, beginning stamps, 4 July 00:00 .. 6 July 00:00: 49 samples, the
    // last one the first of 6 July.
    auto ls = std::make_shared<clsLoadshape>();
    ls->TimeZone(modTimeZone::GetUTCTimeZone());
    ls->Units(unit);
    ls->SampleRate(3600);
    ls->MeasurementType(0);
    ls->StartTime(DateSerial(2005, 7, 4));
    ls->CopyYVectorIn(std::vector<double>(49, 3.0), DemandFlag::Raw, true);
    struct Case {
        int day;         // the one-day season
        double energy;   // its total
    } cases[] = {{4, 72}, {5, 72}, {6, 0}, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        auto block = std::make_shared<clsSeason>();
        block->StartDate(DateSerial(2005, 7, c.day));
        block->EndDate(DateSerial(2005, 7, c.day));
        block->Calculate(*ls);
        EXPECT_EQ(block->Energy(4), c.energy);
        EXPECT_EQ(block->Demand(4), c.energy == 0 ? 0 : 3);
    }
}

// A standard season without a year takes the year of the profile's start, or
// the year before for a season over the new year whose end the start lies before.
TEST_F(SeasonTest, CalculateChoosesTheYearFromTheProfileStart) {
    struct Case {
        double profileStart;
        int16_t presetYear;
        int16_t year;
        bool inside;  // the profile's day lies in the season of that year
    } cases[] = {
        {DateSerial(2005, 1, 15), 0, 2004, true},
        {DateSerial(2005, 2, 27), 0, 2004, true},
        {DateSerial(2005, 2, 28), 0, 2005, false},
        {DateSerial(2005, 3, 1), 0, 2005, false},
        {DateSerial(2005, 12, 1), 0, 2005, true},
        {DateSerial(2008, 2, 28), 0, 2007, true},  // the end of February in a leap year is the 29th
        {DateSerial(2005, 1, 15), 2003, 2003, false},
    };
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profileStart);
        auto season = Standard("Winter", 1, DateSerial(1980, 11, 1), DateSerial(1980, 2, 28));
        season->Year(c.presetYear);
        auto ls = std::make_shared<clsLoadshape>();
        ls->TimeZone(modTimeZone::GetUTCTimeZone());
        ls->Units(unit);
        ls->SampleRate(3600);
        ls->MeasurementType(0);
        ls->StartTime(c.profileStart);
        ls->CopyYVectorIn(std::vector<double>(24, 1.0), DemandFlag::Raw, true);
        season->Calculate(*ls);
        EXPECT_EQ(season->Year(), c.year);
        EXPECT_EQ(season->Energy(4), c.inside ? 24 : 0);
    }
}

TEST_F(SeasonTest, FileRoundTrip) {
    ui::ScriptedPrompts prompts;
    summer->Visible(false);
    summer->Year(2005);  // written with the dates of that year; read back as month and day
    for (int h = 0; h < 24; ++h) {
        summer->TOUPeriod(h, 0, h % 4);
        summer->TOUPeriod(h, 1, (h + 1) % 4);
    }
    auto block = std::make_shared<clsSeason>();
    block->Name("Outage week");
    block->StartDate(DateSerial(2005, 7, 4));
    block->EndDate(DateSerial(2005, 7, 8));
    const std::string path = testing_home::makeTempDir("season") + "/seasons.txt";
    {
        // ISO limits whatever the locale.
        testsupport::LocaleGuard german("de_DE");
        ASSERT_TRUE(modSeason::WriteSeasonFile(*List({winter, summer, block}), path));
    }
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Winter,2,1980-12-01,1980-02-29,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
              "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,True");

    std::string readPath = path;
    CollectionRef read = modSeason::ReadSeasonFile(readPath);
    EXPECT_TRUE(prompts.shown().empty());
    ASSERT_EQ(read->Count(), 3);
    auto s = read->Item(2).As<clsSeason>();
    EXPECT_EQ(s->Name(), "Summer");
    EXPECT_EQ(s->SeasonType(), 2);
    EXPECT_FALSE(s->Visible());
    EXPECT_EQ(s->Year(), 0);
    EXPECT_EQ(s->StartDate(), DateSerial(1980, 6, 1));
    EXPECT_EQ(s->EndDate(), DateSerial(1980, 8, 31));
    for (int h = 0; h < 24; ++h) {
        EXPECT_EQ(s->TOUPeriod(h, 0), h % 4);
        EXPECT_EQ(s->TOUPeriod(h, 1), (h + 1) % 4);
    }
    auto b = read->Item(3).As<clsSeason>();
    EXPECT_EQ(b->SeasonType(), clsSeason::DateBlock);
    EXPECT_EQ(b->StartDate(), DateSerial(2005, 7, 4));
    EXPECT_EQ(b->EndDate(), DateSerial(2005, 7, 8));
    EXPECT_EQ(read->Item(1).As<clsSeason>()->EndDate(), DateSerial(1980, 2, 29));

    // A file written in the older short-date form still reads.
    std::string oldLine = "Summer,1,6/1/1980,9/30/1980";
    for (int i = 0; i < 48; ++i) oldLine += ",0";
    std::ofstream(path, std::ios::trunc) << oldLine << ",True\r\n";
    readPath = path;
    read = modSeason::ReadSeasonFile(readPath);
    ASSERT_EQ(read->Count(), 1);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->StartDate(), DateSerial(1980, 6, 1));
    EXPECT_EQ(read->Item(1).As<clsSeason>()->EndDate(), DateSerial(1980, 9, 30));
}

// A season starting on 29 February follows one ending on the 28th: every day
// of a leap and a common year lies in exactly one season, and the energy of
// February and March is counted once. Files written by older versions widened
// that end to the end of February; files without a 29 February start keep the
// end of February as it was.
TEST_F(SeasonTest, ASeasonStartingOnTheLeapDayFollowsItsPredecessor) {
    ui::ScriptedPrompts prompts;
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    struct Case {
        const char* springStart;
        const char* winterEnd;
    } cases[] = {
        {"1980-02-29", "1980-02-28"},  // as written now
        {"1980-02-29", "1980-02-29"},  // as older versions wrote it
        {"1980-03-01", "1980-02-28"},  // no leap-day start: the end of February
    };
    const std::string dir = testing_home::makeTempDir("season");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.springStart) + " / " + c.winterEnd);
        std::string path = dir + "/leap.txt";
        {
            std::ofstream out(path, std::ios::binary);
            std::string map;
            for (int k = 0; k < 48; ++k) map += ",0";
            out << "Spring,2," << c.springStart << ",1980-05-31" << map << ",True\r\n"
                << "Summer,2,1980-06-01,1980-08-31" << map << ",True\r\n"
                << "Fall,2,1980-09-01,1980-11-30" << map << ",True\r\n"
                << "Winter,2,1980-12-01," << c.winterEnd << map << ",True\r\n";
        }
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
            CollectionRef read = modSeason::ReadSeasonFile(path);
            ASSERT_EQ(read->Count(), 4);
            appCalendar().Seasons = read;
            auto spring = read->Item(1).As<clsSeason>();
            auto winter = read->Item(4).As<clsSeason>();
            for (int year : {2007, 2008}) {
                SCOPED_TRACE(year);
                for (double d = DateSerial(year, 2, 20); d <= DateSerial(year, 3, 5); ++d) {
                    int holders = 0;
                    for (const auto& entry : *read) {
                        auto s = entry.value.As<clsSeason>();
                        s->Year(static_cast<int16_t>(year));
                        if (s->StartDate() > d) s->Year(static_cast<int16_t>(year - 1));
                        if (d >= s->StartDate() && d <= s->EndDate()) ++holders;
                    }
                    EXPECT_EQ(holders, 1) << oledate::Day(d) << "/" << oledate::Month(d);
                }
                // February and March, hour by hour.
                auto ls = std::make_shared<clsLoadshape>();
                ls->TimeZone(modTimeZone::GetUTCTimeZone());
                ls->Units(unit);
                ls->SampleRate(3600);
                ls->MeasurementType(0);
                ls->StartTime(DateSerial(year, 2, 1));
                const int days = year == 2008 ? 60 : 59;
                ls->CopyYVectorIn(std::vector<double>(static_cast<size_t>(days * 24), 1.0), DemandFlag::Raw, true);
                for (const auto& entry : *read) entry.value.As<clsSeason>()->Year(0);
                winter->Calculate(*ls);
                winter->Year(0);
                spring->Calculate(*ls);
                spring->Year(0);
                EXPECT_EQ(winter->Energy(4) + spring->Energy(4), days * 24);
            }
            // Written while the seasons carry a common year, the limits stay as stored.
            for (const auto& entry : *read) entry.value.As<clsSeason>()->Year(2007);
            ASSERT_TRUE(modSeason::WriteSeasonFile(*read, path));
            for (const auto& entry : *read) entry.value.As<clsSeason>()->Year(0);
            EXPECT_EQ(spring->StartDate(), CDate(Variant(c.springStart)));
        }
        EXPECT_TRUE(prompts.shown().empty());
    }
}

// Bad lines are skipped and reported once; the file is then not replaced without consent.
TEST_F(SeasonTest, BadLinesAndNoSilentOverwrite) {
    ui::ScriptedPrompts prompts;
    const std::string path = testing_home::makeTempDir("season") + "/season_bad.txt";
    fs::copy_file(std::string(KB_TEST_FIXTURES) + "/season_bad.txt", path);
    const std::string before = ReadAll(path);

    std::string readPath = path;
    CollectionRef read = modSeason::ReadSeasonFile(readPath);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Item(1).As<clsSeason>()->Name(), "Summer");
    EXPECT_EQ(read->Item(2).As<clsSeason>()->Name(), "Winter");  // trimmed
    EXPECT_FALSE(read->Item(2).As<clsSeason>()->Visible());
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("lines 2 and 3"), std::string::npos) << prompts.last().text;

    prompts.answerMsgBox(ui::mb::No);
    EXPECT_FALSE(modSeason::WriteSeasonFile(*read, path));
    EXPECT_EQ(ReadAll(path), before);
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(modSeason::WriteSeasonFile(*read, path));
    EXPECT_NE(ReadAll(path), before);
}

TEST_F(SeasonTest, MissingFileOffersToLocateIt) {
    ui::ScriptedPrompts prompts;
    const std::string dir = testing_home::makeTempDir("season");
    const std::string other = dir + "/other.txt";
    ASSERT_TRUE(modSeason::WriteSeasonFile(*List({summer}), other));
    std::string path = dir + "/missing.txt";
    prompts.answerFiles({other}, 2);
    CollectionRef read = modSeason::ReadSeasonFile(path);
    EXPECT_EQ(path, other);
    EXPECT_EQ(read->Count(), 1);
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].title, "File not found!");
    EXPECT_NE(prompts.shown()[0].text.find("The season file, \"" + dir + "/missing.txt\", can not be found."),
              std::string::npos);
    EXPECT_EQ(prompts.shown()[1].request.title, "Open Season File");
}

// The shipped default reads completely under any regional settings.
TEST_F(SeasonTest, ShippedDefaultFileReads) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        Locale::SetCurrent(locale);
        ui::ScriptedPrompts prompts;
        std::string path = std::string(KB_SOURCE_DIR) + "/data/seasons.txt";
        CollectionRef read = modSeason::ReadSeasonFile(path);
        EXPECT_TRUE(prompts.shown().empty());
        ASSERT_EQ(read->Count(), 19);
        appCalendar().Seasons = read;
        // One set visible: summer and winter.
        ASSERT_EQ(modSeason::GetStandardSeasons()->Count(), 2);
        auto s = modSeason::SeasonOfDate(DateSerial(2005, 1, 15));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Name(true, false), "Winter 2004");
        EXPECT_EQ(s->EndDate(), DateSerial(2005, 5, 31));
    }
}

// The period of a sample is the one of the wall-clock hour its interval
// begins in, in winter, in summer and on both change days of a daylight-saving
// zone. Each sample's value is its number, so the energy of a period names the
// samples it took; the expected ones are counted in UTC, not through the profile.
TEST_F(SeasonTest, CalculateReadsTheMapByWallClockHour) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = unit->DemandUnit = "kW";
    unit->ConsumptionUnit = "kWh";
    unit->DemandSampleRate = 3600;
    unit->IsDemand = unit->IsConsumable = true;
    const double hour = 1 / 24.0;
    // Hours behind UTC at the day's midnight, noon and 11 PM (New York, 2005).
    struct Day {
        int month, day;
        int midnight, noon, evening;
    } days[] = {{1, 12, 5, 5, 5}, {4, 3, 5, 4, 4}, {7, 2, 4, 4, 4}, {10, 30, 4, 5, 5}};
    struct Start {
        int month, behind;  // the profile begins at midnight on the 1st, that many hours behind UTC
    } starts[] = {{1, 5}, {6, 4}};
    for (const Start& start : starts)
        for (int rate : {3600, 900})
            for (int stamps = 0; stamps < 2; ++stamps) {
                SCOPED_TRACE("from month " + std::to_string(start.month) + ", every " + std::to_string(rate) +
                             " s" + (stamps ? ", end-stamped" : ""));
                const int perHour = 3600 / rate;
                const double firstUTC = DateSerial(2005, start.month, 1) + start.behind * hour;
                auto ls = std::make_shared<clsLoadshape>();
                ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
                ls->Units(unit);
                ls->SampleRate(rate);
                ls->MeasurementType(stamps);
                ls->StartTime(DateSerial(2005, start.month, 1) + (stamps ? rate / 86400.0 : 0));
                std::vector<double> v(static_cast<size_t>(310 * 24 * perHour));
                for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k + 1);
                ls->CopyYVectorIn(v, DemandFlag::Raw, true);
                // The energy of the samples whose intervals begin in one UTC hour.
                const auto hourAt = [&](double utc) {
                    const long k = std::lround((utc - firstUTC) * 24 * perHour) + 1;
                    double sum = 0;
                    for (long j = k; j < k + perHour; ++j) sum += static_cast<double>(j) / perHour;
                    return sum;
                };
                for (const Day& d : days) {
                    if (d.month < start.month) continue;
                    SCOPED_TRACE(std::to_string(d.month) + "/" + std::to_string(d.day));
                    auto block = std::make_shared<clsSeason>();
                    const double day = DateSerial(2005, d.month, d.day);
                    block->StartDate(day);
                    block->EndDate(day);
                    for (int dt = 0; dt < 2; ++dt) {
                        block->TOUPeriod(0, dt, 1);
                        block->TOUPeriod(12, dt, 3);
                        block->TOUPeriod(23, dt, 2);
                    }
                    block->Calculate(*ls);
                    EXPECT_DOUBLE_EQ(block->Energy(1), hourAt(day + d.midnight * hour)) << "midnight";
                    EXPECT_DOUBLE_EQ(block->Energy(3), hourAt(day + (12 + d.noon) * hour)) << "noon";
                    EXPECT_DOUBLE_EQ(block->Energy(2), hourAt(day + (23 + d.evening) * hour)) << "11 PM";
                    // The whole day, midnight to midnight: 23, 24 or 25 hours.
                    double whole = 0;
                    for (double utc = day + d.midnight * hour; utc < day + (24 + d.evening) * hour - hour / 2;
                         utc += hour)
                        whole += hourAt(utc);
                    EXPECT_DOUBLE_EQ(block->Energy(4), whole);
                }
            }
}

TEST(SeasonFileNames, ANameWithACommaIsRefusedAndTheFileKept) {
    ui::ScriptedPrompts prompts;
    const std::string path = testing_home::makeTempDir("season") + "/seasons.txt";
    ASSERT_TRUE(modSeason::WriteSeasonFile(*List({Standard("Summer", 1, DateSerial(1980, 6, 1),
                                                           DateSerial(1980, 9, 30))}),
                                           path));
    const std::string before = ReadAll(path);
    auto comma = Standard("Summer, peak", 1, DateSerial(1980, 6, 1), DateSerial(1980, 9, 30));
    EXPECT_FALSE(modSeason::WriteSeasonFile(*List({comma}), path));
    EXPECT_EQ(ReadAll(path), before);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "The name of the season \"Summer, peak\" holds a comma, which the season file "
                                   "cannot keep. Remove it and save again.");
}

