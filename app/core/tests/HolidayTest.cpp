/*
 * Checks the holiday calendar: the date of a holiday code in a year, the code and day type of a
 * date, day counts over a range, names, and the holiday text file. Built-in holidays are switched
 * on by a bit mask, user holidays come in as a Collection of dates, and a last flag turns on the
 * observed-day shift. The file tests write and read real files while a ScriptedPrompts object
 * supplies answers and records what was shown. Its answers must be queued before the call that
 * asks, and its counts run on until cleared.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/core/modHoliday.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;
using namespace modHoliday;
using oledate::DateSerial;

namespace {

// Code c sets bit c - 1: Mask({1}) is 1, Mask({16}) is 32768 and Mask({25, 26}) is 50331648. Codes
// start at 1, since 0 would give a negative shift.
int32_t Mask(std::initializer_list<int> codes) {
    int32_t m = 0;
    for (int c : codes) m |= int32_t(1) << (c - 1);
    return m;
}

// For tests that write to the file afterwards; tests that only read use the fixture path directly.
std::string CopyHolidayFixture(const std::string& name) { return testsupport::CopyFixture(KB_TEST_FIXTURES, name, "hol"); }

// Day names depend on the current locale, so each test starts from en_US whatever ran before.
class HolidayTest : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
    void TearDown() override { Locale::SetCurrent(""); }
};

}  // namespace

TEST_F(HolidayTest, EasterSunday) {
    EXPECT_EQ(EasterSunday(2000), DateSerial(2000, 4, 23));
    EXPECT_EQ(EasterSunday(2005), DateSerial(2005, 3, 27));
    EXPECT_EQ(EasterSunday(2008), DateSerial(2008, 3, 23));
    EXPECT_EQ(EasterSunday(2011), DateSerial(2011, 4, 24));
    EXPECT_EQ(EasterSunday(2019), DateSerial(2019, 4, 21));
    EXPECT_EQ(EasterSunday(1818), DateSerial(1818, 3, 22));  // earliest possible
    EXPECT_EQ(EasterSunday(1943), DateSerial(1943, 4, 25));  // latest possible
    // Code 8 lies two days before Easter Sunday: 27 March 2005 gives 25 March.
    EXPECT_EQ(HolidayDate(8, 2005, false), DateSerial(2005, 3, 25));
}

// Every 16-bit year gives a date or error 5, never a crash: negative years can
// make the computus divide by zero. Years 100-9999 give a Sunday from 22 March
// to 25 April.
TEST_F(HolidayTest, EasterOverTheWhole16BitYearRange) {
    for (int code : {8, 9}) EXPECT_EQ(testsupport::ErrorNumberOf([&] { HolidayDate(code, -32762, false); }), 5);
    long dates = 0;
    // The counter is an int because a 16-bit one could not pass 32767 and the loop would not end.
    // Each value still fits the cast to int16_t below.
    for (int y = -32768; y <= 32767; ++y) {
        double easter = 0;
        const long error = testsupport::ErrorNumberOf([&] { easter = EasterSunday(static_cast<int16_t>(y)); });
        ASSERT_TRUE(error == 0 || error == 5) << y << " error " << error;
        // Code 9 with the shift on must succeed and fail for exactly the same years as the direct
        // call.
        ASSERT_EQ(testsupport::ErrorNumberOf([&] { HolidayDate(9, y, true); }), error) << y;
        if (error != 0) continue;
        ++dates;
        // Years 0-99 do give a date, but in an expanded year, so the check of p.year against y
        // would fail for them.
        if (y < 100 || y > 9999) continue;
        const oledate::Parts p = oledate::Split(easter);
        ASSERT_EQ(p.year, y);
        // Weekday 1 is Sunday.
        ASSERT_EQ(oledate::Weekday(easter), 1) << y;
        ASSERT_TRUE(easter >= DateSerial(y, 3, 22) && easter <= DateSerial(y, 4, 25)) << y;
    }
    // 100 short years plus 9900 full ones make 10000, which means that negative years and years
    // above 9999 all ended in error 5.
    EXPECT_EQ(dates, 10000);  // 0-99 read as 1930-2029, and 100-9999
}

// The observed-day shift, the lowest-code rule, user holidays and day types.
TEST_F(HolidayTest, ObservedHolidaysAndDayTypes) {
    Collection users;
    // 15 March matches no built-in holiday used here, while 4 July collides with code 16 and shows
    // which of the two wins.
    users.Add(Variant::Date(DateSerial(2005, 3, 15)));
    users.Add(Variant::Date(DateSerial(2005, 7, 4)));
    const int32_t xmas = Mask({25, 26});
    // Dates, codes and day types are all returned as double so that one table can hold them. The
    // call is deferred to the loop, and what names the row when it fails.
    struct Case {
        const char* what;
        std::function<double()> actual;
        double expected;
    };
    // The shift moves a Saturday holiday to Friday and a Sunday one to Monday: 1 January 2005 is a
    // Saturday, hence 31 December 2004. Date 0 is itself a Saturday, which accounts for the -1 of
    // an unknown code with the shift. November 2013 starts on a Friday, so its fourth Friday, the
    // 22nd, comes before the fourth Thursday, the 28th. HolidayCodeOfDate gives 0 for no holiday
    // and -1 for a user holiday.
    const Case cases[] = {
        {"observed New Year 2005 falls in 2004", [] { return HolidayDate(1, 2005, true); }, DateSerial(2004, 12, 31)},
        {"only the date's own year is tried",
         [] { return double(HolidayCodeOfDate(DateSerial(2004, 12, 31), Mask({1}), nullptr, true)); }, 0},
        {"Sunday 4 July moves to Monday", [] { return HolidayDate(16, 2004, true); }, DateSerial(2004, 7, 5)},
        {"4 July without the shift", [] { return HolidayDate(16, 2004, false); }, DateSerial(2004, 7, 4)},
        {"shift-free holidays keep their day", [] { return HolidayDate(4, 2004, true); }, DateSerial(2004, 2, 14)},
        {"fourth Friday, not the day after Thanksgiving", [] { return HolidayDate(24, 2013, false); },
         DateSerial(2013, 11, 22)},
        {"fourth Thursday of November 2013", [] { return HolidayDate(23, 2013, false); }, DateSerial(2013, 11, 28)},
        {"Victoria Day 2005: Monday before 24 May", [] { return HolidayDate(11, 2005, false); },
         DateSerial(2005, 5, 23)},
        {"Victoria Day 2004: 24 May is a Monday", [] { return HolidayDate(11, 2004, false); },
         DateSerial(2004, 5, 24)},
        {"Memorial Day: last Monday of May", [] { return HolidayDate(12, 2005, false); }, DateSerial(2005, 5, 30)},
        {"Labor Day", [] { return HolidayDate(17, 2005, false); }, DateSerial(2005, 9, 5)},
        {"unknown code", [] { return HolidayDate(28, 2005, false); }, 0},
        {"unknown code with the shift", [] { return HolidayDate(0, 2005, true); }, -1},
        {"2004: 24 Dec is observed Christmas",
         [&] { return double(HolidayCodeOfDate(DateSerial(2004, 12, 24), xmas, nullptr, true)); }, 25},
        {"2004: 27 Dec is observed Boxing Day",
         [&] { return double(HolidayCodeOfDate(DateSerial(2004, 12, 27), xmas, nullptr, true)); }, 26},
        {"2004: 25 Dec itself is not",
         [&] { return double(HolidayCodeOfDate(DateSerial(2004, 12, 25), xmas, nullptr, true)); }, 0},
        {"2004: 26 Dec itself is not",
         [&] { return double(HolidayCodeOfDate(DateSerial(2004, 12, 26), xmas, nullptr, true)); }, 0},
        {"2009: both on Friday 25 Dec, lowest code wins",
         [&] { return double(HolidayCodeOfDate(DateSerial(2009, 12, 25), xmas, nullptr, true)); }, 25},
        {"2009: Saturday Boxing Day observed on 25 Dec", [] { return HolidayDate(26, 2009, true); },
         DateSerial(2009, 12, 25)},
        {"disabled code is never reported",
         [] { return double(HolidayCodeOfDate(DateSerial(2005, 12, 25), DefaultHolidayFlag, nullptr, false)); }, 0},
        {"time of day ignored (built-in)",
         [] { return double(HolidayCodeOfDate(DateSerial(2005, 9, 5) + 0.75, DefaultHolidayFlag, nullptr, false)); },
         17},
        {"time of day ignored (user)",
         [&] { return double(HolidayCodeOfDate(DateSerial(2005, 3, 15) + 0.5, 0, &users, false)); }, -1},
        {"built-in wins over user",
         [&] { return double(HolidayCodeOfDate(DateSerial(2005, 7, 4), Mask({16}), &users, false)); }, 16},
        {"no list counts as empty",
         [] { return double(HolidayCodeOfDate(DateSerial(2005, 3, 15), 0, nullptr, false)); }, 0},
        {"holiday takes the holiday day type",
         [] { return double(DayTypeOfDate(DateSerial(2005, 9, 5), 10, DefaultHolidayFlag, nullptr, false)); }, 10},
        {"day type 0 keeps the weekday",
         [] { return double(DayTypeOfDate(DateSerial(2005, 9, 5), 0, DefaultHolidayFlag, nullptr, false)); }, 2},
        {"a plain Saturday",
         [] { return double(DayTypeOfDate(DateSerial(2005, 9, 10), 10, DefaultHolidayFlag, nullptr, false)); }, 7},
        {"next year's observed New Year is a plain Friday",
         [] { return double(DayTypeOfDate(DateSerial(2004, 12, 31), 10, Mask({1}), nullptr, true)); }, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;

    // 51 years exceed the 28-year cycle of the calendar in this period, so each pairing of start
    // weekday and leap year occurs. Codes 5 and 6 share a date, as do 18 and 19.
    for (int year = 1990; year <= 2040; ++year) {
        EXPECT_EQ(HolidayDate(5, year, false), HolidayDate(6, year, false)) << year;
        EXPECT_EQ(HolidayDate(18, year, false), HolidayDate(19, year, false)) << year;
        // Weekday 2 is Monday, so the shift must leave this holiday where it is.
        EXPECT_EQ(oledate::Weekday(HolidayDate(6, year, true)), 2) << year;
    }
}

TEST_F(HolidayTest, Names) {
    // The second argument selects the short form. Code -1 is the user holiday, and codes outside
    // the known range give an empty name, not an error.
    EXPECT_EQ(HolidayName(1, false), "New Year's Day");
    EXPECT_EQ(HolidayName(24, true), "Thanksgiving Fri.");
    EXPECT_EQ(HolidayName(22, false), "Rememberance Day, Canada (Alberta)");
    EXPECT_EQ(HolidayName(-1, false), "User Defined Holiday");
    EXPECT_EQ(HolidayName(-1, true), "User Holiday");
    EXPECT_EQ(HolidayName(0, false), "");
    EXPECT_EQ(HolidayName(28, true), "");

    // Types 1 to 7 are the weekdays from Sunday on, 8 and 9 group them, and 10 to 12 are special
    // days. Type 0 stands for any day, as the count of 7 in the next test shows.
    EXPECT_EQ(DayTypeName(0, false), "Day");
    EXPECT_EQ(DayTypeName(1, false), "Sunday");
    EXPECT_EQ(DayTypeName(7, true), "Sat");
    EXPECT_EQ(DayTypeName(8, true), "Wkday");
    EXPECT_EQ(DayTypeName(9, false), "Weekend");
    EXPECT_EQ(DayTypeName(10, true), "Hol");
    EXPECT_EQ(DayTypeName(11, false), "Peak Day");
    EXPECT_EQ(DayTypeName(12, true), "Sp. Day");
    EXPECT_EQ(DayTypeName(13, false), "");

    // Weekday numbers do not follow the regional first day of the week.
    Locale::SetCurrent("de_DE");
    EXPECT_EQ(DayTypeName(1, false), "Sonntag");
}

TEST_F(HolidayTest, CountDayTypeOverAWeek) {
    const double monday = DateSerial(2005, 3, 7), sunday = DateSerial(2005, 3, 13);
    // Indexed by day type: type 0 counts the full week, 1 to 7 once each, 8 the five weekdays and
    // 9 the two weekend days. With no holidays enabled, 10 to 12 find nothing.
    const int expected[] = {7, 1, 1, 1, 1, 1, 1, 1, 5, 2, 0, 0, 0};
    for (int t = 0; t <= 12; ++t)
        EXPECT_EQ(CountDayType(t, monday, sunday, 10, 0, nullptr, false), expected[t]) << "day type " << t;
    // An end before the start is an empty range, not an error.
    EXPECT_EQ(CountDayType(0, monday, monday - 1, 10, 0, nullptr, false), 0);
    // The walk keeps the time of day: from noon, the last midnight is not reached.
    EXPECT_EQ(CountDayType(0, monday + 0.5, sunday, 10, 0, nullptr, false), 6);

    // Week of Monday 4 July 2005 with Independence Day enabled.
    const double m = DateSerial(2005, 7, 4), s = DateSerial(2005, 7, 10);
    const int32_t flag = Mask({16});
    EXPECT_EQ(CountDayType(2, m, s, 10, flag, nullptr, false), 0);  // the Monday is a holiday
    EXPECT_EQ(CountDayType(2, m, s, 0, flag, nullptr, false), 1);   // ... reported as its weekday
    EXPECT_EQ(CountDayType(8, m, s, 10, flag, nullptr, false), 5);  // still a weekday
    EXPECT_EQ(CountDayType(9, m, s, 10, flag, nullptr, false), 2);
    EXPECT_EQ(CountDayType(10, m, s, 0, flag, nullptr, false), 1);  // whatever the holiday day type
    EXPECT_EQ(CountDayType(10, m, s, 10, flag, nullptr, false), 1);
    // A weekend holiday reported as day type 10 is no weekend day.
    Collection users;
    // 9 July 2005 is the Saturday, so only Sunday remains for type 9. The weekday group behaves
    // differently: above, type 8 still counts the Monday holiday.
    users.Add(Variant::Date(DateSerial(2005, 7, 9)));
    EXPECT_EQ(CountDayType(9, m, s, 10, 0, &users, false), 1);
}

TEST_F(HolidayTest, FileRoundTrip) {
    // Created before any file call, so that an unexpected message would be recorded and fail the
    // check for an empty list below.
    ui::ScriptedPrompts prompts;
    std::string path = testing_home::makeTempDir("hol") + "/Holidays.txt";
    Collection dates;
    dates.Add(Variant::Date(DateSerial(2005, 1, 1)));
    dates.Add(Variant::Date(DateSerial(2005, 11, 24)));
    dates.Add(Variant::Date(DateSerial(2006, 12, 26)));
    {
        // The file holds ISO dates whatever the locale, so the same bytes are expected inside this
        // block and after it.
        testsupport::LocaleGuard german("de_DE");
        ASSERT_TRUE(WriteHolidayFile(dates, path));
        EXPECT_EQ(testsupport::ReadFileBytes(path), "2005-01-01\r\n2005-11-24\r\n2006-12-26\r\n");
    }
    ASSERT_TRUE(WriteHolidayFile(dates, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "2005-01-01\r\n2005-11-24\r\n2006-12-26\r\n");

    // ReadHolidayFile can replace the path it is given, so a copy is passed and then compared.
    std::string readPath = path;
    CollectionRef back = ReadHolidayFile(readPath);
    EXPECT_EQ(readPath, path);
    ASSERT_EQ(back->Count(), 3);
    for (long i = 1; i <= 3; ++i) {
        // Entries must come back as dates and not as text, in the order written.
        EXPECT_EQ(back->Item(i).Type(), vtDate);
        EXPECT_EQ(back->Item(i).ToDate(), dates.Item(i).ToDate());
    }
    EXPECT_TRUE(prompts.shown().empty());

    // An empty list leaves an empty file.
    ASSERT_TRUE(WriteHolidayFile(Collection(), path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HolidayTest, AHolidayWithoutADateIsWrittenEmptyAndDoesNotReadBackAsAHoliday) {
    ui::ScriptedPrompts prompts;
    std::string path = testing_home::makeTempDir("hol") + "/Holidays.txt";
    Collection dates;
    dates.Add(Variant::Date(DateSerial(2005, 1, 1)));
    // An empty Variant produces a blank line, which keeps its place in the file but is skipped on
    // reading, so two dates return.
    dates.Add(Variant());
    dates.Add(Variant::Date(DateSerial(2005, 7, 4)));
    ASSERT_TRUE(WriteHolidayFile(dates, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "2005-01-01\r\n\r\n2005-07-04\r\n");
    std::string readPath = path;
    CollectionRef back = ReadHolidayFile(readPath);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Item(2).ToDate(), DateSerial(2005, 7, 4));
    // Date 0 is what an empty entry would turn into as a number; it must not be taken for a
    // holiday.
    EXPECT_FALSE(IsHoliday(0, 0, back.get(), false));
    // As such a holiday was written for a while: read as no holiday too.
    std::ofstream(path, std::ios::binary) << "2005-01-01\r\n1899-12-30\r\n2005-07-04\r\n";
    // The temporary stream above is closed at the end of its statement, so the complete text is on
    // disk here. The middle line is date 0 written out, and the reader drops it.
    back = ReadHolidayFile(readPath);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_FALSE(IsHoliday(0, 0, back.get(), false));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(HolidayTest, ReaderSkipsCommaAndEmptyLinesSilently) {
    ui::ScriptedPrompts prompts;
    // Read in place, since nothing in this test writes to the file.
    std::string path = std::string(KB_TEST_FIXTURES) + "/holiday_sample.txt";
    CollectionRef dates = ReadHolidayFile(path);
    ASSERT_EQ(dates->Count(), 3);
    EXPECT_EQ(dates->Item(1).ToDate(), DateSerial(2005, 1, 1));
    EXPECT_EQ(dates->Item(2).ToDate(), DateSerial(2005, 7, 4));
    EXPECT_EQ(dates->Item(3).ToDate(), DateSerial(2006, 6, 19));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(HolidayTest, BadLineIsSkippedReportedAndGuardsTheFile) {
    ui::ScriptedPrompts prompts;
    std::string path = CopyHolidayFixture("holiday_badline.txt");
    // Kept to prove later that a refused write leaves the file byte for byte as it was.
    const std::string original = testsupport::ReadFileBytes(path);
    CollectionRef dates = ReadHolidayFile(path);
    ASSERT_EQ(dates->Count(), 2);
    EXPECT_EQ(dates->Item(2).ToDate(), DateSerial(2005, 7, 4));
    // One message for the bad line, naming both the line and the file; the good lines around it
    // are still returned.
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("line 2"), std::string::npos) << prompts.last().text;
    EXPECT_NE(prompts.last().text.find(path), std::string::npos);

    // Writing the partial list back asks first; No keeps the file.
    prompts.clear();
    // Queued before the write because the question comes up inside that call.
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_FALSE(WriteHolidayFile(*dates, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), original);
    EXPECT_NE(prompts.last().text.find("line 2 could not be read"), std::string::npos) << prompts.last().text;

    // Another file is written without asking.
    std::string other = fs::path(path).parent_path().string() + "/other.txt";
    EXPECT_TRUE(WriteHolidayFile(*dates, other));
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);

    // Yes replaces it, and later writes no longer ask.
    prompts.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(WriteHolidayFile(*dates, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "2005-01-01\r\n2005-07-04\r\n");
    EXPECT_TRUE(WriteHolidayFile(*dates, path));
    // Two questions since the clear: the one answered No and the one answered Yes. The last write
    // added none, because the replaced file has no unread line left to protect.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

TEST_F(HolidayTest, MissingFileIsLocatedOrGivesAnEmptyList) {
    ui::ScriptedPrompts prompts;
    const std::string missing = testing_home::makeTempDir("hol") + "/none.txt";
    // A separate variable, as the call may overwrite it; after a cancelled dialog it must still
    // equal missing.
    std::string path = missing;
    prompts.cancelFileDialog();
    CollectionRef dates = ReadHolidayFile(path);
    EXPECT_EQ(dates->Count(), 0);
    EXPECT_EQ(path, missing);
    // The message box comes first and the file dialog second, and the checks below rely on that
    // order.
    ASSERT_EQ(prompts.shown().size(), 2u);
    const auto& box = prompts.shown()[0];
    EXPECT_EQ(box.title, "File not found!");
    EXPECT_EQ(box.text, "The holiday file, \"" + missing +
                            "\", can not be found.\r\nPlease use the following dialog box to locate and open it.");
    EXPECT_EQ(box.style, ui::mb::Exclamation);
    const auto& dialog = prompts.shown()[1].request;
    EXPECT_EQ(dialog.title, "Open Holiday File");
    EXPECT_EQ(dialog.filter, "All Files (*.*)|*.*|Text Files (*.txt)|*.txt");
    // Counted from 1, so the text file filter is preselected although it is listed second.
    EXPECT_EQ(dialog.filterIndex, 2);
    EXPECT_FALSE(dialog.save);
    EXPECT_FALSE(dialog.cancelError);

    const std::string chosen = std::string(KB_TEST_FIXTURES) + "/holiday_sample.txt";
    // The chosen file is read in the same call, and its path is handed back to the caller through
    // the argument.
    prompts.answerFiles({chosen});
    dates = ReadHolidayFile(path);
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(dates->Count(), 3);
}
