/*
 * Checks how regional settings shape the text of numbers, amounts and dates, and that the date
 * reader accepts what the writers produce. Each test installs a region through a LocaleGuard and
 * then works with Locale::Current(), so the guard has to exist before anything is formatted or
 * parsed. The round-trip tests write a serial date with CStr or Format, parse the text under the
 * same region and compare the result with the part of the date that the format shows.
 */
#include <gtest/gtest.h>

#include "platform/oleaut/Format.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"

#include "platform/testing/TestSupport.h"

using testsupport::LocaleGuard;

TEST(LocaleTest, UsSettings) {
    LocaleGuard g("en_US");
    const Locale& L = Locale::Current();
    EXPECT_EQ(L.decimalSep, ".");
    EXPECT_EQ(L.groupSep, ",");
    EXPECT_EQ(L.shortDatePattern, "M/d/yyyy");
    EXPECT_EQ(L.longTimePattern, "h:mm:ss tt");
    // Days count from 1 for Sunday, so the 2 expected for de_DE below means Monday.
    EXPECT_EQ(L.firstDayOfWeek, 1);
    EXPECT_EQ(L.FormatNumber(1234.5), "1,234.50");
    EXPECT_EQ(L.FormatNumber(0.125, 2), "0.13");  // half away from zero
    // A negative value that rounds to zero loses its sign: -0.001 at two decimals is "0.00", not
    // "-0.00".
    EXPECT_EQ(L.FormatNumber(-0.001, 2), "0.00");
    // After the value come decimals, leading digit, parentheses and grouping. -2 leaves a choice
    // to the region, -1 switches it on and 0 off, so the -1 here writes -2.5 in parentheses.
    EXPECT_EQ(L.FormatNumber(-2.5, 1, -2, -1), "(2.5)");
    EXPECT_EQ(L.FormatNumber(0.5, 2, 0), ".50");
    EXPECT_EQ(L.FormatNumber(1234567, 0, -2, -2, 0), "1234567");
    EXPECT_EQ(L.FormatCurrency(-1234.5), "-$1,234.50");
    EXPECT_EQ(L.FormatPercent(0.05, 2), "5.00%");
}

TEST(LocaleTest, GermanSettings) {
    LocaleGuard g("de_DE");
    const Locale& L = Locale::Current();
    EXPECT_EQ(L.decimalSep, ",");
    EXPECT_EQ(L.groupSep, ".");
    EXPECT_EQ(L.shortDatePattern, "dd.MM.yyyy");
    EXPECT_EQ(L.firstDayOfWeek, 2);
    EXPECT_EQ(L.FormatNumber(1234.5), "1.234,50");
    double d = oledate::DateSerial(2005, 3, 7) + oledate::TimeSerial(15, 4, 5);
    EXPECT_EQ(L.ShortDate(d) + " " + L.LongTime(d), "07.03.2005 15:04:05");
}

TEST(LocaleTest, ParsesDatesAsTheRegionWritesThem) {
    LocaleGuard g("en_US");
    const Locale& L = Locale::Current();
    struct Case { const char* text; double expect; } cases[] = {
        {"3/7/2005", oledate::DateSerial(2005, 3, 7)},
        {"3/7/05 3:04 PM", oledate::DateSerial(2005, 3, 7) + oledate::TimeSerial(15, 4, 0)},
        {"2005-03-07 00:15:00", oledate::DateSerial(2005, 3, 7) + oledate::TimeSerial(0, 15, 0)},
        {"March 7, 2005", oledate::DateSerial(2005, 3, 7)},
        {"7-Mar-2005", oledate::DateSerial(2005, 3, 7)},
        {"12:00 AM", 0.0},
        {"13:30", oledate::TimeSerial(13, 30, 0)},
        {"25/12/2005", oledate::DateSerial(2005, 12, 25)},  // impossible month: read as day
    };
    for (auto& c : cases) {
        // No row expects -1, so an output that ParseDateTime leaves unset shows up as a mismatch.
        double d = -1;
        ASSERT_TRUE(L.ParseDateTime(c.text, d)) << c.text;
        EXPECT_NEAR(d, c.expect, 1e-9) << c.text;
    }
    double d;
    // An impossible day is refused rather than rolled into the next month as DateSerial does, and
    // so are hour 25 and a fourth number.
    for (const char* bad : {"", "abc", "2/30/2005", "25:00", "1/2/3/4"}) EXPECT_FALSE(L.ParseDateTime(bad, d)) << bad;
}

// Whatever the regional separators and AM/PM designators, a date-time reads
// back from the text form CStr gives it (the settings store relies on this).
TEST(LocaleTest, DateTextsReadBackUnderEveryRegion) {
    // The samples cover a day with a time, a bare day, a bare time and a moment before day zero.
    // The last one, 9 December, would still be a valid date with day and month swapped, so a wrong
    // order shows as a wrong value.
    const double samples[] = {38383.75, 38383.0, 0.25, -1.25,
                              oledate::DateSerial(2005, 12, 9) + oledate::TimeSerial(13, 5, 7)};
    for (const char* region : {"en_US", "de_DE", "da_DK", "fi_FI", "en_CA", "el_GR", "fr_CA", "bg_BG", "ko_KR",
                               "ar_EG", "nl_NL", "sv_SE", "ja_JP", "es_ES"}) {
        LocaleGuard g(region);
        for (double d : samples) {
            std::string text = CStr(Variant::Date(d));
            double back = -999;
            ASSERT_TRUE(Locale::Current().ParseDateTime(text, back)) << region << " '" << text << "'";
            EXPECT_NEAR(back, d, 1e-9) << region << " '" << text << "'";
        }
    }
}

// Every date and time text the program writes reads back to what it shows, also
// where dates and times share the separator ("21.07.00" is a time in da_DK).
TEST(LocaleTest, WrittenDatesAndTimesReadBackInEveryRegion) {
    // Join is used instead of adding a date and a time because the sum is wrong for negative
    // serials: 29 December 1899 06:00 is -1.25, while -1 + 0.25 gives -0.75.
    auto at = [](int y, int mo, int d, int h, int mi, int s) { return oledate::Join({y, mo, d, h, mi, s}); };
    // Several samples are ambiguous on purpose: 9:12:30 and the day 9.12.30 share their digits,
    // and 21.07.00 could be 21 July 2000. Years 100 and 9999 are the ends of the calendar.
    const double samples[] = {
        oledate::TimeSerial(21, 7, 0), oledate::TimeSerial(9, 12, 30), 0.0,
        at(2005, 3, 7, 0, 0, 0), at(100, 1, 1, 0, 0, 0), at(9999, 12, 31, 0, 0, 0),
        at(2005, 3, 7, 21, 7, 0), at(1930, 12, 9, 9, 12, 30), at(1899, 12, 29, 6, 0, 0), at(100, 1, 1, 13, 5, 9),
    };
    enum Shows { DateTime, DateOnly, TimeOnly, HourMinute };
    const struct {
        const char* format;
        Shows shows;
    } formats[] = {
        {"", DateTime},  // CStr
        {"General Date", DateTime}, {"Long Date", DateOnly}, {"Medium Date", DateOnly},
        {"Short Date", DateOnly},   {"Long Time", TimeOnly}, {"Medium Time", HourMinute},
        {"Short Time", HourMinute},
    };
    for (const char* region : {"en_US", "da_DK", "fi_FI", "de_DE", "fr_CA", "nb_NO", "en_CA", "sv_SE", "ko_KR",
                               "ja_JP", "zh_CN", "ar_EG", "bg_BG", "es_ES", "hu_HU", "hr_HR", "lt_LT", "he_IL"}) {
        LocaleGuard g(region);
        for (double d : samples) {
            oledate::Parts p = oledate::Split(d);
            for (const auto& f : formats) {
                // "Medium Date" writes two-digit years: only 1930-2029 read back.
                if (std::string(f.format) == "Medium Date" && (p.year < 1930 || p.year > 2029)) continue;
                // Cut the sample down to what the format shows: 7 March 2005 21:07:00 becomes
                // 38418 for a date format, and 9:12:30 becomes 9:12:00 where seconds are not
                // written.
                double expect = d;
                if (f.shows == DateOnly) expect = oledate::Join({p.year, p.month, p.day});
                if (f.shows == TimeOnly) expect = oledate::TimeSerial(p.hour, p.minute, p.second);
                if (f.shows == HourMinute) expect = oledate::TimeSerial(p.hour, p.minute, 0);
                std::string text = *f.format ? Format(Variant::Date(d), f.format) : CStr(Variant::Date(d));
                double back = -999;
                ASSERT_TRUE(Locale::Current().ParseDateTime(text, back)) << region << " " << f.format << " '" << text << "'";
                // Compared in seconds, since a time of day is seldom an exact binary fraction and
                // the two sides may differ in the last bits.
                EXPECT_EQ(oledate::ToLinearSeconds(back), oledate::ToLinearSeconds(expect))
                    << region << " " << f.format << " '" << text << "'";
            }
        }
    }
    // Texts typed with short years still read as dates where no time fits them.
    LocaleGuard de("de_DE");
    double d = -1;
    ASSERT_TRUE(Locale::Current().ParseDateTime("31.01.05", d));
    EXPECT_EQ(d, oledate::DateSerial(2005, 1, 31));
    // In da_DK the dot separates times too. 31 cannot be an hour, so "31.01.05" stays a date,
    // while "21.07.00" fits a time and is read as one.
    LocaleGuard da("da_DK");
    ASSERT_TRUE(Locale::Current().ParseDateTime("31.01.05", d));
    EXPECT_EQ(d, oledate::DateSerial(2005, 1, 31));
    ASSERT_TRUE(Locale::Current().ParseDateTime("21.07.00", d));
    EXPECT_EQ(d, oledate::TimeSerial(21, 7, 0));
}

// Dots separate both the date and the time here, so the blank has to tell them apart. In en_CA the
// dots belong to the designator "p.m." instead.
TEST(LocaleTest, RegionalFormsWithDotsAndWords) {
    LocaleGuard g("fi_FI");
    double d = -1;
    ASSERT_TRUE(Locale::Current().ParseDateTime("31.1.2005 18.05.00", d));
    EXPECT_NEAR(d, oledate::DateSerial(2005, 1, 31) + oledate::TimeSerial(18, 5, 0), 1e-9);
    ASSERT_TRUE(Locale::Current().ParseDateTime("31.1.2005", d));
    EXPECT_EQ(d, oledate::DateSerial(2005, 1, 31));
    EXPECT_FALSE(Locale::Current().ParseDateTime("31.2.2005 18.05.00", d));  // no 31 February
    LocaleGuard ca("en_CA");
    ASSERT_TRUE(Locale::Current().ParseDateTime("6:00:00 p.m.", d));
    EXPECT_NEAR(d, 0.75, 1e-9);
}
