// The NYISO report line: candidate days oldest first with Y or N, and the
// hour-ending fields of the event.
#include <gtest/gtest.h>

#include "app/curtailment/NYISOReport.h"
#include "app/model/Missing.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

using namespace curtailment;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {
// Splits report lines at their tabs so that the tests can check fields by position; an empty field
// still counts, so n tabs give n + 1 fields. One test runs NYISOEventHours over several event
// times, then reads a whole line built from hand-filled results. The other flips the last argument
// of NYISOReportLine to see which pair of candidate and averaged dates is used. Both set en_US
// first, because the expected dates are in its format, and reset the locale at the end.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t') out.emplace_back();
        else out.back() += c;
    }
    return out;
}
}  // namespace

TEST(NYISOReportTest, HourEndingFieldsAndCandidates) {
    Locale::SetCurrent("en_US");
    struct Case {
        double start, end;
        int first, last;
    } cases[] = {
        {TimeSerial(14, 0, 0), TimeSerial(18, 0, 0), 15, 18},
        {TimeSerial(14, 10, 0), TimeSerial(16, 10, 0), 15, 17},
        {TimeSerial(20, 0, 0), 0, 21, 24},  // to midnight: the last hour is 24
        {0, TimeSerial(1, 0, 0), 1, 1},
    };
    for (const auto& c : cases) {
        const auto ev = MakePeriod(DateSerial(2005, 7, 20), c.start, c.end, 96);
        int first = 0, last = 0;
        // Part hours widen to whole ones: 14:10 to 16:10 touches the hours ending at 15, 16 and
        // 17, so first is 15 and last 17.
        NYISOEventHours(ev, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }

    CurtailmentResult r;
    r.BaselineValues.assign(96, 100);
    r.ActualValues.assign(96, 60);
    r.BaselineValues[56] = MISSING_VALUE;  // hour 15 averages the other three quarters
    // Index 56 is the quarter from 14:00 to 14:15. Zero counts as data, unlike a missing value, so
    // hour 15 averages (0 + 60 + 60 + 60) / 4 = 45.
    r.ActualValues[56] = 0;
    r.NYISOCandidateDates = {DateSerial(2005, 7, 19), DateSerial(2005, 7, 18), DateSerial(2005, 7, 15)};
    // 18 July is a candidate but was not averaged, so its mark must be N.
    r.AveragedDates = {DateSerial(2005, 7, 19), DateSerial(2005, 7, 15)};
    const auto ev = MakePeriod(DateSerial(2005, 7, 20), TimeSerial(14, 0, 0), TimeSerial(18, 0, 0), 96);
    const auto f = Fields(NYISOReportLine("Plant 7", "123-45", ev, r));
    ASSERT_EQ(f.size(), 3u + 6u + 48u);
    EXPECT_EQ(f[0], "Plant 7");
    EXPECT_EQ(f[1], "123-45");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[3], "7/15/2005");
    EXPECT_EQ(f[4], "Y");
    EXPECT_EQ(f[5], "7/18/2005");
    EXPECT_EQ(f[6], "N");
    EXPECT_EQ(f[8], "Y");
    // Hour h sits at the block's start + h - 1: hour 15 of the baseline is field 9 + 14 = 23.
    const size_t baseline = 9, actual = 9 + 24;
    EXPECT_EQ(f[baseline + 13], "");  // hour 14
    EXPECT_EQ(f[baseline + 14], "100.000");
    EXPECT_EQ(f[baseline + 17], "100.000");
    EXPECT_EQ(f[baseline + 18], "");
    EXPECT_EQ(f[actual + 14], "45.000");
    EXPECT_EQ(f[actual + 15], "60.000");

    // Coarser than hourly data has no hour fields to fill.
    EXPECT_THROW(NYISOReportLine("", "", MakePeriod(DateSerial(2005, 7, 20), 0.5, 0.75, 12), r), RuntimeError);
    Locale::SetCurrent("");
}

// With local generation only, the candidates and their marks are the
// generation search's; otherwise both are the load search's, whatever the
// generation search of 6.1a found.
TEST(NYISOReportTest, CandidatesAndMarksComeFromOneSearch) {
    Locale::SetCurrent("en_US");
    CurtailmentResult r;
    r.BaselineValues.assign(24, 100);
    r.ActualValues.assign(24, 60);
    r.NYISOCandidateDates = {DateSerial(2005, 7, 19), DateSerial(2005, 7, 18)};
    r.AveragedDates = {DateSerial(2005, 7, 18)};
    // These dates share none with the load search's, so a line mixing the two searches would fail
    // the comparison.
    r.NYISOGenerationCandidateDates = {DateSerial(2005, 7, 15), DateSerial(2005, 7, 14)};
    r.GenerationAveragedDates = {DateSerial(2005, 7, 15)};
    const auto ev = MakePeriod(DateSerial(2005, 7, 20), TimeSerial(14, 0, 0), TimeSerial(18, 0, 0), 24);
    struct Case {
        bool generationOnly;
        std::vector<std::string> marks;
    } cases[] = {
        {false, {"7/18/2005", "Y", "7/19/2005", "N"}},
        {true, {"7/14/2005", "N", "7/15/2005", "Y"}},
    };
    for (const Case& c : cases) {
        const auto f = Fields(NYISOReportLine("P", "1", ev, r, c.generationOnly));
        ASSERT_EQ(f.size(), 3u + 4u + 48u);
        EXPECT_EQ(std::vector<std::string>(f.begin() + 3, f.begin() + 7), c.marks) << c.generationOnly;
    }
    Locale::SetCurrent("");
}
