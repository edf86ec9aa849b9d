// The utilities' daily files without a server: paths, the missing-page test,
// the two layouts, where values land in a profile, and the estimate texts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/core/modRegistry.h"
#include "app/download/DailyFetch.h"
#include "app/download/DailyFiles.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/TestPaths.h"

using dltest::at;
using namespace dailyfiles;

namespace {

using dltest::fixture;

// A DLP line: field 0, key, field 2, then `values` values from `first`.
std::string dlpLine(const std::string& key, double first, int values = HalfHours, const std::string& extra = "") {
    // With the default 48 values the line has 3 + 48 = 51 fields, the least the reader accepts.
    // The extra text is appended as it is, so it must bring its own leading comma.
    std::string s = "20050111,";
    s.append(key).append(",DLP");
    for (int i = 0; i < values; ++i) s.append(",").append(std::to_string(first + i));
    return s.append(extra);
}

}  // namespace

// The year flag only adds a folder named after the year; the file name stays the same.
TEST(DailyFiles, Paths) {
    struct Case {
        Kind kind;
        double day;
        bool year;
        const char* path;
    } cases[] = {
        {Kind::DLP, at(2005, 1, 10), false, "profiles/20050110.dlp"},
        {Kind::DLP, at(2005, 1, 10), true, "profiles/2005/20050110.dlp"},
        {Kind::DLF, at(1999, 12, 31), false, "dlf/f19991231.dlf"},
        {Kind::DLF, at(1999, 12, 31), true, "dlf/1999/f19991231.dlf"},
    };
    for (const Case& c : cases) EXPECT_EQ(DayPath(c.kind, c.day, c.year), c.path);
}

// The phrase counts wherever it stands in the body, but it must be whole: "Not Foun" is no match.
TEST(DailyFiles, NotFoundPagesInAnyCase) {
    struct Case {
        const char* body;
        bool missing;
    } cases[] = {
        {"<html><title>404 Not Found</title></html>", true},
        {"<H1>NOT FOUND</H1>", true},
        {"file not found", true},
        {"header\r\n20050111,A1,DLP,1,2", false},
        {"Not Foun", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNotFoundPage(c.body), c.missing) << c.body;
}

TEST(DailyFiles, DlpLayout) {
    struct Case {
        const char* name;
        std::string text;
        Status status;
        size_t lines;
        size_t badLine;
    } cases[] = {
        {"header only", "Date,Class,Kind,HE1", Status::Ok, 0, 0},
        {"header and empty lines", "Date,Class,Kind,HE1\r\n\r\n", Status::Ok, 0, 0},
        // Without a profile line the first line must be a header.
        {"empty text", "", Status::WrongFormat, 0, 1},
        {"an error page alone", "<html><body>Back soon, a, b, c</body></html>\r\n", Status::WrongFormat, 0, 1},
        {"a plain error line alone", "Service unavailable", Status::WrongFormat, 0, 1},
        {"header looking like data is skipped", dlpLine("A1", 1) + "\r\n" + dlpLine("E1", 1), Status::Ok, 1, 0},
        {"empty lines and trailing CR LF", "h\r\n\r\n" + dlpLine("A1", 1) + "\r\n\r\n" + dlpLine("E1", 2) + "\r\n",
         Status::Ok, 2, 0},
        {"fields after 50 ignored", "h\r\n" + dlpLine("A1", 1, HalfHours, ",x,y"), Status::Ok, 1, 0},
        // Fewer than 51 fields: wrong format before any value of the line is taken.
        {"9 fields", "h\r\n" + dlpLine("A1", 1) + "\r\n" + dlpLine("E1", 1, 6), Status::WrongFormat, 1, 3},
        {"50 fields", "h\r\n" + dlpLine("A1", 1, 47), Status::WrongFormat, 0, 2},
        {"5 fields", "h\r\n1,2,3,4,5", Status::WrongFormat, 0, 2},
        {"a value not a number", "h\r\n" + dlpLine("A1", 1, 47, ",2x"), Status::BadValue, 0, 2},
        {"a locale comma is no number", "h\r\n" + dlpLine("A1", 1, 47, ",\"12,5\""), Status::BadValue, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read<DlpLine> r = ReadDLP(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.lines.size(), c.lines);
        EXPECT_EQ(r.badLine, c.badLine);
        // The detail text must be empty exactly when the status is Ok.
        EXPECT_EQ(r.detail.empty(), c.status == Status::Ok);
    }
    // The fixture's values rise by 0.125 per half hour, so the last of the 48 is 20 + 47 * 0.125 =
    // 25.875.
    const Read<DlpLine> f = ReadDLP(fixture("dlp_day.dlp"));
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[1].key, "E19S");  // trimmed
    EXPECT_DOUBLE_EQ(f.lines[1].values[0], 20);
    EXPECT_DOUBLE_EQ(f.lines[1].values[47], 20 + 47 * 0.125);
}

TEST(DailyFiles, NumbersReadWithAPointInEveryLocale) {
    Locale::SetCurrent("de_DE");
    // The 47 generated values fill indexes 0 to 46, so 12.5 lands at index 47.
    const Read<DlpLine> r = ReadDLP("h\r\n" + dlpLine("A1", 1, 47, ",12.5"));
    // The locale is restored before the ASSERT, which returns from the test on failure and would
    // otherwise leave the German locale to the tests that follow.
    Locale::SetCurrent("en_US");
    ASSERT_EQ(r.status, Status::Ok);
    EXPECT_DOUBLE_EQ(r.lines[0].values[47], 12.5);
}

// This layout has no header. The third field is a stamp of year, month, day and hour, and values
// start at the sixth field, so five fields are too few. The number of values may differ from line
// to line. A stamp without its hour, an impossible date or an hour above 24 counts as a bad value,
// not as a wrong format.
TEST(DailyFiles, DlfLayout) {
    struct Case {
        const char* name;
        std::string text;
        Status status;
        size_t lines;
    } cases[] = {
        {"first line is data", "a,b,2005011101,c,d,1.5\r\n", Status::Ok, 1},
        {"empty lines", "\r\na,b,2005011101,c,d,1.5\r\n\r\na,b,2005011102,c,d,1.5,2\r\n", Status::Ok, 2},
        {"5 fields", "a,b,2005011101,c,d\r\n", Status::WrongFormat, 0},
        {"bad stamp", "a,b,20050111,c,d,1\r\n", Status::BadValue, 0},
        {"no 31 April", "a,b,2005043101,c,d,1\r\n", Status::BadValue, 0},
        {"hour 25", "a,b,2005011125,c,d,1\r\n", Status::BadValue, 0},
        {"bad value", "a,b,2005011101,c,d,1,x\r\n", Status::BadValue, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read<DlfLine> r = ReadDLF(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.lines.size(), c.lines);
    }
    const Read<DlfLine> f = ReadDLF(fixture("dlf_day.dlf"));
    ASSERT_EQ(f.lines.size(), 24u);
    EXPECT_DOUBLE_EQ(f.lines[0].hour, at(2005, 1, 11, 1));
    EXPECT_DOUBLE_EQ(f.lines[23].hour, at(2005, 1, 12, 0));  // hour 24 ends the day
    ASSERT_EQ(f.lines[0].values.size(), 2u);
    EXPECT_DOUBLE_EQ(f.lines[0].values[1], 1.071);
}

// Samples are numbered from 1 and stamped at the end of their interval, so a half-hour profile for
// 10 January starts at 00:30. Storing 12 January puts its values at 2 * 48 + 1 = 97 to 144, and
// the two days before it read as missing.
TEST(DailyFiles, DaysLandOnTheirOwnSamples) {
    iotest::installUnits();
    auto p = MakePGEProfile("E19S - Medium General Demand-Metered TOU Service (Secondary Voltage)", at(2005, 1, 10),
                            "", "", true);
    // The name is split at the spaced dash; the hyphen inside "Demand-Metered" stays in the second
    // title.
    EXPECT_EQ(p->Title1, "E19S");
    EXPECT_EQ(p->Title2, "Medium General Demand-Metered TOU Service (Secondary Voltage)");
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2005, 1, 10, 0, 30));
    double a[HalfHours], b[HalfHours];
    for (int i = 0; i < HalfHours; ++i) a[i] = i, b[i] = 100 + i;
    StoreDay(*p, at(2005, 1, 12), a);  // day 11 missing: left as a gap
    EXPECT_EQ(p->NumPoints(), 144);
    EXPECT_EQ(p->Data(1), MISSING_VALUE);
    EXPECT_DOUBLE_EQ(p->Data(97), 0);
    StoreDay(*p, at(2005, 1, 12), b);  // read again: overwritten
    EXPECT_EQ(p->NumPoints(), 144);
    // The last sample now holds b[47] = 100 + 47 = 147, and the point count has not grown, so the
    // second store replaced the first.
    EXPECT_DOUBLE_EQ(p->Data(144), 147);

    // Loss factors go to their hour, not after the last one stored.
    auto lf = MakeLossFactorProfile(at(2005, 1, 11, 1), "SCE", "clsSourceSCE");
    StoreHour(*lf, at(2005, 1, 11, 1), 1.1);
    StoreHour(*lf, at(2005, 1, 13, 1), 1.3);  // the day between missing
    // From 01:00 on the 11th to 01:00 on the 13th is 48 hours, so the second factor is sample 49
    // and samples 2 to 48 are the gap.
    EXPECT_EQ(lf->NumPoints(), 49);
    EXPECT_DOUBLE_EQ(lf->Data(49), 1.3);
    EXPECT_EQ(lf->Data(2), MISSING_VALUE);
    // Midnight at the start of the 12th is hour 24 of the 11th and belongs to that day. The 1905
    // case shows that the year is compared too, not just month and day.
    EXPECT_TRUE(HourBelongsTo(at(2005, 1, 12, 0), at(2005, 1, 11)));
    EXPECT_FALSE(HourBelongsTo(at(2005, 1, 13, 1), at(2005, 1, 11)));
    EXPECT_FALSE(HourBelongsTo(at(1905, 1, 11, 1), at(2005, 1, 11)));
}

// Both end days count and their order does not matter. The time is days * bytes / rate: 366 * 6825
// / 4300 is about 581 seconds, shown as 9.7 min, while at rate 1000 it is about 2498 seconds,
// shown as 42 without a decimal. A rate of 0 is replaced by 4300, so 366 * 1195 bytes take about
// 102 seconds, or 1.7 min.
TEST(DailyFiles, EstimateTexts) {
    struct Case {
        double start, end;
        long bytes, rate;
        const char* days;
        const char* time;
    } cases[] = {
        {at(2005, 1, 1), at(2005, 1, 10), 6825, 4300, "Number of Days Selected: 10", "Approx. Download Time: < 1 min."},
        {at(2005, 1, 10), at(2005, 1, 1), 6825, 4300, "Number of Days Selected: 10", "Approx. Download Time: < 1 min."},
        {at(2004, 1, 1), at(2004, 12, 31), 6825, 4300, "Number of Days Selected: 366", "Approx. Download Time: 9.7 min."},
        {at(2004, 1, 1), at(2004, 12, 31), 6825, 1000, "Number of Days Selected: 366", "Approx. Download Time: 42 min."},
        {at(2004, 1, 1), at(2004, 12, 31), 1195, 0, "Number of Days Selected: 366", "Approx. Download Time: 1.7 min."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dailyfetch::DaysText(c.start, c.end), c.days);
        EXPECT_EQ(dailyfetch::TimeText(c.start, c.end, c.bytes, c.rate), c.time);
    }
}

// A stored rate is used only when it is a positive number; zero, negative, non-numeric and empty
// settings all give 4300.
TEST(DailyFiles, StoredTransferRate) {
    struct Case {
        const char* stored;
        long rate;
    } cases[] = {{"5000", 5000}, {"0", 4300}, {"-7", 4300}, {"fast", 4300}, {"", 4300}};
    for (const Case& c : cases) {
        modRegistry::SaveRegSetting("", "Settings", "TransferRate", Variant(std::string(c.stored)));
        EXPECT_EQ(dailyfetch::TransferRate(), c.rate) << c.stored;
    }
    using std::chrono::milliseconds;
    EXPECT_EQ(dailyfetch::MeasuredRate(100000, milliseconds(500)), 0);  // too short to measure
    // The rate is in bytes per second: 100000 bytes in 2 seconds give 50000.
    EXPECT_EQ(dailyfetch::MeasuredRate(100000, milliseconds(2000)), 50000);
    // A known rate is stored first to show that a 400 ms transfer, too short to measure, leaves it
    // alone, while 9000 bytes in 3 seconds replace it with 3000.
    modRegistry::SaveRegSetting("", "Settings", "TransferRate", Variant(int32_t(1234)));
    dailyfetch::StoreTransferRate(100000, milliseconds(400));
    EXPECT_EQ(dailyfetch::TransferRate(), 1234);
    dailyfetch::StoreTransferRate(9000, milliseconds(3000));
    EXPECT_EQ(dailyfetch::TransferRate(), 3000);
}
