/*
 * Tests the tool that adds an hourly change schedule to load profiles, first through its functions
 * and then through its form. The first part writes and reads back schedule files and clipboard
 * text, maps dates to one of ten schedules, shifts profiles and checks the statistics. The second
 * part drives the form against a Doc that supplies the profiles, with ScriptedPrompts answering
 * the dialogs. The tests share the ShiftSettings registry branch, the home folder, the clipboard
 * and modMain::Document(). A test that opens Tool therefore clears the settings first, and answers
 * are queued before the step that asks for them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/chart/testing/RoomForThePlot.h"
#include "app/core/modHoliday.h"
#include "app/core/modAppPaths.h"
#include "app/core/modFormatting.h"
#include "platform/ui/Clipboard.h"
#include "app/tools/ToolShiftPeaks.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"

using namespace secondset;
using namespace toolshiftpeaks;
using testsupport::LocaleGuard;
using testsupport::ReadFileBytes;

namespace {


// Files go into the application's home folder under fixed names, so a test that writes the same
// name again replaces the earlier content.
std::string tempFile(const std::string& name) { return modAppPaths::HomeFolder() + "/" + name; }

// 0,1,...,n-1
std::string numbers(int n) {
    std::string line;
    for (int h = 0; h < n; ++h) {
        // The comma goes before each number but the first, which leaves n - 1 commas and none at
        // the end; the malformed lines below are built by relying on that.
        if (h) line += ',';
        line += std::to_string(h);
    }
    return line;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps each \r\n as given; in text mode Windows would turn it into \r\r\n.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

ScheduleSet sample() {
    ScheduleSet s;
    s.DayType = 8;
    s.StartDate = at(2010, 3, 1);
    s.EndDate = at(2010, 12, 31);
    // Each value is a multiple of 1/8, which a double holds exactly, so the round trip can be
    // compared without a tolerance. Row 0 starts at -4.5 * 1.25 = -5.625 and goes on with -5.5. No
    // two rows are equal, so rows written or read in the wrong order would show.
    for (size_t d = 0; d < 10; ++d)
        for (size_t h = 0; h < 24; ++h) s.Schedule[d][h] = (static_cast<double>(d) - 4.5) * 1.25 + h / 8.0;
    return s;
}

TEST(ShiftPeaksSchedule, FileRoundTripsUnderEveryLocale) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        // German uses a decimal comma, which would be mistaken for the comma between values. The
        // file must come out the same under both locales, with points in the numbers and ISO
        // dates.
        LocaleGuard guard(locale);
        const std::string path = tempFile("schedule.txt");
        const ScheduleSet s = sample();
        ASSERT_TRUE(WriteScheduleFile(path, s));
        const std::string bytes = ReadFileBytes(path);
        // Two dates of 10 characters with their line ends make 24 bytes, and the day type with its
        // line end makes 3 more, hence 27.
        EXPECT_EQ(bytes.substr(0, 27), "2010-03-01\r\n2010-12-31\r\n8\r\n");
        EXPECT_NE(bytes.find("-5.625,-5.5,"), std::string::npos);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        const ScheduleSet r = ReadScheduleFile(path);
        EXPECT_EQ(r.Schedule, s.Schedule);
        EXPECT_EQ(r.DayType, 8);
        EXPECT_EQ(r.StartDate, s.StartDate);
        EXPECT_EQ(r.EndDate, s.EndDate);
    }
}

TEST(ShiftPeaksSchedule, ReadsTheOldLocaleFormAndShortFiles) {
    const std::string path = tempFile("old.txt");
    // Only one schedule line follows the three header lines. It fills schedule 0, where hour 23
    // holds 23, and the schedules without a line stay at zero.
    writeBytes(path, "3/1/2010\r\n12/31/2010\r\n2\r\n" + numbers(24));  // no final line end
    const ScheduleSet r = ReadScheduleFile(path);
    EXPECT_EQ(r.StartDate, at(2010, 3, 1));
    EXPECT_EQ(r.DayType, 2);
    EXPECT_EQ(r.Schedule[0][23], 23);
    EXPECT_EQ(r.Schedule[1][23], 0);

    // A header with no schedule line at all is still a valid file and gives ten schedules of
    // zeros.
    writeBytes(path, "2010-03-01\r\n2010-03-02\r\n9\r\n");
    const ScheduleSet h = ReadScheduleFile(path);
    EXPECT_EQ(h.DayType, 9);
    EXPECT_EQ(h.Schedule, Schedules{});
}

TEST(ShiftPeaksSchedule, RefusesFilesOfAnotherShape) {
    const std::string line24 = numbers(24), line23 = numbers(23);
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += line24 + "\r\n";
    const std::string head = "2010-03-01\r\n2010-03-02\r\n0\r\n";
    // Each text breaks one rule of the format, so a failure points at a single check. In the line
    // with the letter, line23.substr(3) drops "0,1" and leaves 21 values from 2 to 22; with
    // "1,2,a" in front the count is again 24, so only the letter can be the reason for the
    // refusal.
    const std::vector<std::string> bad = {
        head + line24 + "\r\n\r\n",           // a blank line after the last schedule
        head + line23 + "\r\n",               // 23 values
        head + line24 + ",1\r\n",             // 25 values
        head + eleven,                        // an eleventh schedule
        "x\r\n2010-03-02\r\n0\r\n",           // no date
        "2010-03-01\r\n2010-03-02\r\nx\r\n",  // no type
        head + "1,2,a" + line23.substr(3) + "\r\n",
        "2010-03-01\r\n",
    };
    const std::string path = tempFile("bad.txt");
    for (const std::string& b : bad) {
        SCOPED_TRACE(b);
        writeBytes(path, b);
        try {
            // Reaching the next line means the bad text was accepted. ADD_FAILURE records that and
            // lets the loop go on, so one run reports each text that got through.
            ReadScheduleFile(path);
            ADD_FAILURE() << "read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 50000);
        }
    }
}

TEST(ShiftPeaksSchedule, ClipboardTextHoldsTwentyFourNumbers) {
    Hours h{};
    // The numbers run from -3 to 8.5 in halves, so negative, zero and fractional values all pass
    // through the text and come back exactly.
    for (size_t i = 0; i < 24; ++i) h[i] = i * 0.5 - 3;
    const std::string text = ScheduleText(h);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 23);
    Hours back{};
    ASSERT_TRUE(ParseScheduleText(text, back));
    EXPECT_EQ(back, h);
    // The three refused texts have 23 numbers, a 25th field that is no number, and a first field
    // that is no number. keep starts as a copy of h and must still equal it afterwards: a refused
    // text may not leave a partly filled result.
    Hours keep = h;
    EXPECT_FALSE(ParseScheduleText(text.substr(0, text.rfind('\t')), keep));
    EXPECT_FALSE(ParseScheduleText(text + "\tx", keep));
    EXPECT_FALSE(ParseScheduleText("a" + text, keep));
    EXPECT_EQ(keep, h);
}

TEST(ShiftPeaksSchedule, ScheduleOfADate) {
    // Independence Day 2009 fell on a Saturday; Labor Day 2009 on Monday 7 September.
    int32_t july4 = 0, labor = 0;
    // The codes are looked up by name, so the test does not depend on the order of the holiday
    // list.
    for (int32_t k = modHoliday::FirstHolidayCode; k <= modHoliday::LastHolidayCode; ++k) {
        if (modHoliday::HolidayName(k, false) == "Independence Day, US") july4 = k;
        if (modHoliday::HolidayName(k, false) == "Labor Day, US & Labour Day, Canada") labor = k;
    }
    Calendar cal;
    // Holiday code k is held in bit k - 1 of the flag, so code 1 is the lowest bit.
    cal.HolidayFlag = (1 << (july4 - 1)) | (1 << (labor - 1));
    const double sat = at(2009, 7, 4), mon = at(2009, 9, 7), tue = at(2009, 9, 8), sun = at(2009, 9, 6);
    struct Case {
        int32_t holidayDayType, dayType;
        double date;
        int32_t schedule;
    };
    // The columns are the day type given to holidays, the day type of the schedule set, the date
    // and the expected schedule. Day type 0 gives schedule 0 even on a holiday. With 8 or 9 the
    // choice is between 8 for weekdays and 9 for weekend days, and with 1 to 5 it is the weekday
    // number, Sunday being 1, so Tuesday gives 3. A holiday type of 1 or 7 treats the holiday as
    // that weekday: Labor Day becomes 9 under day type 8, and 1 or 7 under day type 2. Type 0
    // leaves the date's own weekday in force.
    const Case cases[] = {
        {10, 0, sat, 0},  {10, 8, sat, 8}, {10, 8, mon, 8}, {10, 9, sun, 9}, {10, 8, tue, 8},
        {7, 8, mon, 9},   {1, 8, mon, 9},  {0, 8, sat, 9},  {0, 8, mon, 8},
        {10, 1, tue, 3},  {10, 5, tue, 3}, {7, 2, mon, 7},  {1, 2, mon, 1}, {0, 2, mon, 2}, {10, 2, mon, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.holidayDayType) + "/" + std::to_string(c.dayType));
        cal.HolidayDayType = c.holidayDayType;
        EXPECT_EQ(ScheduleOfDate(c.date, c.dayType, cal), c.schedule);
    }
}

TEST(ShiftPeaksShift, AddsTheHourOfEachSample) {
    // End-stamped hourly kW starting at 01:00 on Monday 1 March 2010, two days.
    std::vector<double> v(48, 10.0);
    // M marks a missing value. The shift must leave it as it is, since adding 6 to the marker
    // would turn it into an ordinary looking number.
    v[5] = M;
    auto p = profile(at(2010, 3, 1, 1), 3600, v, true);
    std::vector<int16_t> flags(48, 0);
    // A flag of -1 makes the sample inactive, and an inactive sample keeps its value of 10.
    flags[6] = -1;
    p->CopyInactiveVectorIn(flags);
    ScheduleSet s;
    s.DayType = 8;
    // Hour h adds h + 1, so a result shows which hour was applied: 15 at index 4 means the fifth
    // hour, stamped 05:00.
    for (size_t h = 0; h < 24; ++h) s.Schedule[8][h] = static_cast<double>(h + 1);
    s.StartDate = at(2010, 3, 1);
    // Start and end are the same date, and the end counts as a whole day, so exactly one day of
    // the profile is shifted.
    s.EndDate = at(2010, 3, 1);
    Calendar cal;
    ShiftProfile(*p, s, cal);
    const auto r = values(*p);
    EXPECT_EQ(r[0], 11);  // stamped 01:00: hour 1
    EXPECT_EQ(r[4], 15);
    EXPECT_EQ(r[5], M);
    EXPECT_EQ(r[6], 10);   // inactive
    EXPECT_EQ(r[22], 33);  // stamped 23:00
    EXPECT_EQ(r[23], 34);  // stamped 00:00 of the next day closes hour 24
    EXPECT_EQ(r[24], 10);  // the second day is outside the range
    EXPECT_EQ(p->NumPoints(true, true), 48);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2010, 3, 1, 1));

    // A range whose start lies after its end shifts nothing.
    auto q = profile(at(2010, 3, 1), 3600, std::vector<double>(48, 1.0));
    s.StartDate = at(2010, 3, 2);
    s.EndDate = at(2010, 3, 1);
    ShiftProfile(*q, s, cal);
    EXPECT_EQ(values(*q), std::vector<double>(48, 1.0));
}

// The nine rows form three groups: the average day of the chosen type, its maximum day, and all
// days together. Within a group the rows are the value before the shift, the value after it, and
// the difference. With a zero schedule the second row must equal the first and the third must be
// 0.
TEST(ShiftPeaksStatistics, NineRows) {
    DayProfiles dp;
    for (auto& row : dp.Average) row.fill(M);
    for (auto& row : dp.Maximum) row.fill(M);
    for (size_t h = 0; h < 24; ++h) {
        // Schedule 8 gets 10 on average in 23 hours and 40 in hour 14, which makes 270 a day;
        // schedule 9 gets 24 * 5 = 120.
        dp.Average[8][h] = 10;
        dp.Maximum[8][h] = 20;
        dp.Average[9][h] = 5;
        dp.Maximum[9][h] = 6;
    }
    dp.Average[8][14] = 40;
    dp.Maximum[8][14] = 50;
    Schedules zero{};
    Statistics st = CalculateStatistics(dp, zero, 8, 1);
    const double avg = (23 * 10 + 40) / 24.0;
    EXPECT_EQ(st.Peak[0], 40);
    EXPECT_EQ(st.Consumption[0], 270);
    EXPECT_NEAR(st.LoadFactor[0], avg / 40, 1e-12);
    EXPECT_EQ(st.Peak[3], 50);
    // The maximum day's load factor divides the average day's mean by the maximum's peak: 11.25 /
    // 50 = 0.225, against 11.25 / 40 = 0.28125 in row 0.
    EXPECT_NEAR(st.LoadFactor[3], avg / 50, 1e-12);
    EXPECT_EQ(st.Peak[6], 50);
    EXPECT_EQ(st.Consumption[6], 270 + 120);
    // The mean is taken over the 48 hours of both day types: 390 / 48 = 8.125, and 8.125 / 50 =
    // 0.1625.
    EXPECT_NEAR(st.LoadFactor[6], (390 / 48.0) / 50, 1e-12);
    for (size_t r : {0u, 3u, 6u}) {
        EXPECT_EQ(st.Peak[r + 1], st.Peak[r]);
        EXPECT_EQ(st.Consumption[r + 1], st.Consumption[r]);
        EXPECT_EQ(st.Peak[r + 2], 0);
        EXPECT_EQ(st.Consumption[r + 2], 0);
        EXPECT_EQ(st.LoadFactor[r + 2], 0);
    }
    // Moving 10 kW out of the peak hour into the night, on a unit of 15-minute demand.
    Schedules s{};
    s[8][14] = -10;
    s[8][2] = 10;
    s[8][3] = 1;
    // Hour 14 falls from 40 to 30 and hour 2 rises from 10 to 20, so hour 14 is still the peak and
    // the peak change is -10. The consumption changes by -10 + 10 + 1 = 1. On the maximum day the
    // peak goes from 50 to 40.
    st = CalculateStatistics(dp, s, 8, 1);
    EXPECT_EQ(st.Peak[1], 30);
    EXPECT_EQ(st.Peak[2], -10);
    EXPECT_EQ(st.Consumption[2], 1);
    EXPECT_EQ(st.Peak[4], 40);
    EXPECT_EQ(st.Consumption[8], 1);

    // No hour present: everything 0.
    DayProfiles none;
    for (auto& row : none.Average) row.fill(M);
    for (auto& row : none.Maximum) row.fill(M);
    // The schedule passed still holds changes for weekdays, yet hours without data may not produce
    // a peak or consumption from the change alone, and the load factor must be 0 although its peak
    // is 0.
    st = CalculateStatistics(none, s, 3, 1);
    for (size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(st.Peak[r], 0);
        EXPECT_EQ(st.Consumption[r], 0);
        EXPECT_EQ(st.LoadFactor[r], 0);
    }
}

TEST(ShiftPeaksStatistics, DayProfilesOfTheRangeOnly) {
    // Two weekdays of 15-minute kW; only the second lies in the range.
    std::vector<double> v;
    for (int i = 0; i < 96; ++i) v.push_back(1);
    // Within hour h the four samples are h, h + 0.25, h + 0.5 and h + 0.75, so hour 5 has the
    // average 5.375, the maximum 5.75 and the minimum 5. If the first day with its ones were
    // counted too, the average would drop to 3.1875.
    for (int i = 0; i < 96; ++i) v.push_back(i / 4 + 0.25 * (i % 4));
    auto p = profile(at(2010, 3, 1), 900, v);
    Calendar cal;
    const DayProfiles dp = CalculateDayProfiles(*p, nullptr, at(2010, 3, 2), at(2010, 3, 2), cal);
    EXPECT_NEAR(dp.Average[8][5], 5 + 0.375, 1e-9);
    EXPECT_NEAR(dp.Maximum[8][5], 5.75, 1e-9);
    EXPECT_NEAR(dp.Minimum[8][5], 5, 1e-9);
    EXPECT_NEAR(dp.Average[3][0], 0.375, 1e-9);  // Tuesday
    EXPECT_EQ(p->NumPoints(false, true), 192);   // the flags are back
    EXPECT_EQ(HourlyConsumptionFactor(*p), 1);
    EXPECT_TRUE(RateDividesHour(900));
    // Two hours is longer than an hour, and 3600 / 420 is no whole number, so both rates are
    // refused.
    EXPECT_FALSE(RateDividesHour(7200));
    EXPECT_FALSE(RateDividesHour(420));
}

// The step is a tenth of the hour's average; if that is 0 or missing, a tenth of the second value;
// then a tenth of the third; and 0.1 if none is usable. The sign is kept, so -20 gives -2 and a
// third value of -3 gives -0.3.
TEST(ShiftPeaksStatistics, StepOfAnHour) {
    EXPECT_DOUBLE_EQ(StepOfHour(50, 70, 3), 5);
    EXPECT_DOUBLE_EQ(StepOfHour(0, 70, 3), 7);
    EXPECT_DOUBLE_EQ(StepOfHour(M, M, -3), -0.3);
    EXPECT_DOUBLE_EQ(StepOfHour(0, 0, 0), 0.1);
    EXPECT_DOUBLE_EQ(StepOfHour(-20, 0, 0), -2);
}

}  // namespace

// ---- the form

#include <QCheckBox>
#include <QDateEdit>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "app/core/modRegistry.h"
#include "app/tools/frmToolShiftPeaks.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ScriptedPrompts.h"
#include <QImage>
#include "platform/ui/Twips.h"

namespace {

// Two weeks of hourly kW at 50 from Monday 1 March 2010.
ProfileSet fifty(int32_t rate = 3600) {
    // The number of samples follows from the rate so that the span stays 14 days: 336 at one hour,
    // 168 at two hours.
    return ProfileSet{profile(at(2010, 3, 1), rate, std::vector<double>(14 * 86400 / rate, 50.0), false, kW())};
}

struct Tool {
    // Declare the Doc and the prompts before the Tool, so that the form is unloaded while both
    // still exist.
    frmToolShiftPeaks* f = nullptr;
    // Opens the tool on the selected profile; without a schedule file the open dialog is cancelled.
    explicit Tool(ui::ScriptedPrompts& prompts, bool haveFile = false) {
        // The answer is queued before the form loads, because opening the tool without a stored
        // file asks for one.
        if (!haveFile) prompts.cancelFileDialog();
        f = ui::Load<frmToolShiftPeaks>();
        f->setLoadshapes(modMain::Document().Profiles);
    }
    ~Tool() {
        // A successful OK unloads the form itself, so it is unloaded here only if it is still
        // open.
        if (f->IsLoaded()) ui::Unload(f);
    }
};

// Removes the whole settings branch, so a schedule file path stored by an earlier test cannot
// decide how the next tool opens.
void clearSettings() { modRegistry::DeleteRegKeyTree("", "ShiftSettings"); }

// Until it is given its profiles the form carries its own caption.
TEST(ShiftPeaksForm, CaptionBeforeItsProfiles) {
    Doc doc(fifty());
    auto* f = ui::Load<frmToolShiftPeaks>();
    EXPECT_EQ(f->Caption(), "Shift Profile Peaks");
    ui::Unload(f);
}

TEST(ShiftPeaksForm, OpensOnTheWholeProfileWithoutAFile) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    EXPECT_EQ(t.f->Caption().rfind("Shift Profile Data - [A: ", 0), 0u);
    EXPECT_EQ(t.f->StartDate(), at(2010, 3, 1));
    EXPECT_EQ(t.f->EndDate(), doc.item(1).EndDate());
    EXPECT_EQ(t.f->DayType(), 0);
    // Cancelling the open dialog is no error: the tool starts with a zero schedule, day type 0 and
    // the default file name.
    EXPECT_EQ(t.f->Schedule(), Schedules{});
    EXPECT_EQ(t.f->ScheduleFile(), DefaultScheduleFile());
    EXPECT_EQ(t.f->fraSchedule->title().toStdString(), "Day Schedule");
    EXPECT_EQ(t.f->lblAverage[3]->text().toStdString(), modFormatting::FormatNumberText(Variant(50.0), -1));
    EXPECT_EQ(t.f->lblPrice[3]->text().toStdString(), "not set");
    EXPECT_EQ(t.f->Statistics().Peak[0], 50);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 1);
    EXPECT_EQ(prompts.shown()[0].request.title, "Open Schedule File");
}

// Wild values (an import gone wrong) leave the day profile's chart readable.
TEST(ShiftPeaksForm, HugeValuesLeaveThePlotItsRoom) {
    clearSettings();
    std::vector<double> values(14 * 24);
    // Every third value is negative and the divisor runs from 1 to 7, so the magnitudes lie
    // between about 2.1e299 and 1.5e300: finite, but with an extreme range for the axis.
    for (size_t i = 0; i < values.size(); ++i) values[i] = (i % 3 == 0 ? -1.5e300 : 1.5e300) / static_cast<double>(i % 7 + 1);
    Doc doc(ProfileSet{profile(at(2010, 3, 1), 3600, values, false, kW())});
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->resize(900, 700);
    t.f->show();
    t.f->tabStatistics->setCurrentIndex(0);
    // The resize, the show and the tab change take effect through events, which have to be
    // processed before the chart is measured.
    QCoreApplication::processEvents();
    charttest::ExpectRoomForThePlot(*t.f->chtDayProfile);
}

TEST(ShiftPeaksForm, ReadsTheStoredFileAndClampsItsDates) {
    clearSettings();
    Doc doc(fifty());
    ScheduleSet s;
    s.DayType = 3;
    // This date lies before the profile, so the form must open with the profile's own start, 1
    // March 2010. The end, 10 March, falls inside the two weeks and is kept. The clamping does not
    // mark the schedule as changed.
    s.StartDate = at(2009, 1, 1);
    s.EndDate = at(2010, 3, 10);
    s.Schedule[3][0] = 7;
    const std::string path = modAppPaths::HomeFolder() + "/stored.txt";
    ASSERT_TRUE(WriteScheduleFile(path, s));
    modRegistry::SaveRegSetting("", "ShiftSettings", "ScheduleFile", Variant(path));
    ui::ScriptedPrompts prompts;
    Tool t(prompts, true);
    EXPECT_EQ(t.f->DayType(), 3);
    // Tabs count from 0 and weekdays from 1, so day type 3, Tuesday, is tab 2.
    EXPECT_EQ(t.f->tabScheduleType->currentIndex(), 2);
    EXPECT_EQ(t.f->StartDate(), at(2010, 3, 1));
    EXPECT_EQ(t.f->EndDate(), at(2010, 3, 10));
    EXPECT_EQ(t.f->Schedule()[3][0], 7);
    EXPECT_FALSE(t.f->ScheduleChanged());
    EXPECT_EQ(t.f->fraSchedule->title().toStdString(), "Tuesday Schedule");
    clearSettings();
}

TEST(ShiftPeaksForm, ShiftBoxesAndSteps) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->setDayType(8);
    t.f->txtShift[14]->setText("abc");
    // Setting the text alone stores nothing; ValidateShift checks it and takes it into the
    // schedule. On text that is no number it shows a message and returns false.
    EXPECT_FALSE(t.f->ValidateShift(14));
    EXPECT_EQ(prompts.texts().back(), "Be sure to enter a numeric value");
    t.f->txtShift[14]->setText("0");
    EXPECT_TRUE(t.f->ValidateShift(14));
    EXPECT_FALSE(t.f->ScheduleChanged());  // the value already stored
    t.f->txtShift[14]->setText("2");
    EXPECT_TRUE(t.f->ValidateShift(14));
    EXPECT_EQ(t.f->Schedule()[8][14], 2);
    EXPECT_TRUE(t.f->ScheduleChanged());
    EXPECT_EQ(t.f->Statistics().Peak[1], 52);
    t.f->StepShift(3, 1);
    EXPECT_EQ(t.f->Schedule()[8][3], 5);  // a tenth of the average 50
    t.f->StepShift(4, -1);
    EXPECT_EQ(t.f->Schedule()[8][4], -5);
    // The stored changes are 2 + 5 - 5, a net gain of 2, hence the plus sign in the header.
    EXPECT_EQ(t.f->chtDayProfile->Header().Text().rfind("Change in Average Weekday Consumption: +", 0), 0u);
    // Another schedule shows its own values.
    t.f->setDayType(1);
    EXPECT_EQ(t.f->fraSchedule->title().toStdString(), "Sunday Schedule");
    EXPECT_EQ(t.f->chtDayProfile->ChartGroups(1).SeriesLabels().Item(1).Text(), "Average Sunday");
    EXPECT_EQ(t.f->flxSummary->item(4, 0)->text().toStdString(), "All\nSundays");
    EXPECT_EQ(t.f->flxSummary->item(4, 1)->text().toStdString(), "Normal");
    EXPECT_EQ(t.f->flxSummary->rowSpan(4, 0), 3);
    // The crosshair follows the pointer over a point and leaves outside the plot.
    {
        chart::Chart2D& c = *t.f->chtDayProfile;
        c.resize(600, 400);
        QImage canvas(600, 400, QImage::Format_ARGB32);
        // Without this rendering the chart has no layout from which to turn data values into
        // pixels.
        c.render(&canvas);  // lays the plot out
        const auto& g = c.ChartGroups(1);
        long px = 0, py = 0;
        g.DataCoordToCoord(g.Data().X(1, 10), g.Data().Y(1, 10), px, py);
        // The chart's pixels are converted because the mouse handlers expect twips.
        t.f->ChartMouseMove(static_cast<float>(ui::TwipsFromPixels(static_cast<int>(px))),
                            static_cast<float>(ui::TwipsFromPixels(static_cast<int>(py))));
        EXPECT_TRUE(c.ChartArea().Markers("X").IsShowing());
        EXPECT_EQ(c.ChartArea().Markers("X").Value(), g.Data().X(1, 10));
        t.f->show();
        t.f->ChartMouseDown(static_cast<float>(ui::TwipsFromPixels(static_cast<int>(px))),
                            static_cast<float>(ui::TwipsFromPixels(static_cast<int>(py))));
        // Chart points count from 1 and the shift boxes from 0, so a press on point 10 moves the
        // focus to box 9.
        EXPECT_EQ(t.f->focusWidget(), t.f->txtShift[9]);
        t.f->ChartMouseMove(-15000, -15000);
        EXPECT_FALSE(c.ChartArea().Markers("X").IsShowing());
        EXPECT_FALSE(c.ChartArea().Markers("Y").IsShowing());
    }
    // Reset Day on Sunday leaves the weekday schedule.
    t.f->ResetDaySchedule();
    EXPECT_EQ(t.f->Schedule()[8][14], 2);
}

TEST(ShiftPeaksForm, OKShiftsInPlaceAndStoresTheSettings) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->setDayType(8);
    t.f->txtShift[0]->setText("-10");
    t.f->ValidateShift(0);
    // Cancel at the save question: nothing changes.
    prompts.answerMsgBox(ui::mb::Cancel);
    t.f->cmdOK_Click();
    EXPECT_TRUE(t.f->IsLoaded());
    EXPECT_EQ(values(doc.item(1)), std::vector<double>(14 * 24, 50.0));
    // No: shifted and announced.
    prompts.answerMsgBox(ui::mb::No);
    // Cleared first, so that the check further down can only succeed through this click.
    modMain::Document().Changed = false;
    t.f->cmdOK_Click();
    EXPECT_FALSE(t.f->IsLoaded());
    const auto v = values(doc.item(1));
    EXPECT_EQ(v[0], 40);           // Monday 00:00
    // Only hour 0 of the weekday schedule holds a change, so the next hour stays at 50, and so
    // does Saturday, five days on.
    EXPECT_EQ(v[1], 50);
    EXPECT_EQ(v[5 * 24], 50);      // Saturday
    EXPECT_EQ(v[7 * 24], 40);      // the next Monday
    EXPECT_TRUE(modMain::Document().Changed);
    EXPECT_EQ(modRegistry::GetRegSetting("", "ShiftSettings", "ShowMinMax"), "True");
    // With the answer No the schedule is not written, and the setting keeps the default file name.
    EXPECT_EQ(modRegistry::GetRegSetting("", "ShiftSettings", "ScheduleFile"), DefaultScheduleFile());
    clearSettings();
}

TEST(ShiftPeaksForm, NewProfileAndSavedSchedule) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->chkNewProfile->setChecked(true);
    t.f->txtShift[0]->setText("1");
    t.f->ValidateShift(0);
    // OK asks for the new profile's name, then whether to save the schedule, then for a file, all
    // within one click, so the three answers are queued beforehand.
    prompts.answerInput("Shifted");
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({modAppPaths::HomeFolder() + "/saved.txt"});
    t.f->cmdOK_Click();
    ASSERT_EQ(modMain::Document().Profiles.Count(), 2);
    // With the new-profile box ticked the original keeps its 50 and the added profile carries the
    // shifted 51.
    EXPECT_EQ(values(doc.item(1))[0], 50);
    EXPECT_EQ(values(doc.item(2))[0], 51);
    EXPECT_EQ(ReadScheduleFile(modAppPaths::HomeFolder() + "/saved.txt").Schedule[0][0], 1);
    EXPECT_EQ(modRegistry::GetRegSetting("", "ShiftSettings", "ScheduleFile"), modAppPaths::HomeFolder() + "/saved.txt");
    clearSettings();
}

// A schedule file that cannot be read or written is reported in the tool's
// own error form, a blank after the colon; the schedule stays unsaved.
TEST(ShiftPeaksForm, FileFailuresAreReportedWithTheirNumbers) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->txtShift[0]->setText("1");
    t.f->ValidateShift(0);
    // The folder does not exist, so the write fails. The change flag has to stay set, or closing
    // could drop the edited schedule without a question.
    prompts.answerFiles({modAppPaths::HomeFolder() + "/no/such/folder/s.txt"});
    EXPECT_FALSE(t.f->SaveScheduleFile(""));
    EXPECT_EQ(prompts.last().text, "Error #75: Path/File access error");
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly);
    EXPECT_TRUE(t.f->ScheduleChanged());
    clearSettings();
}

TEST(ShiftPeaksForm, CopyAndPasteASchedule) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    t.f->setDayType(8);
    t.f->txtShift[2]->setText("3.5");
    t.f->ValidateShift(2);
    t.f->CopySchedule();
    t.f->setDayType(9);
    t.f->PasteSchedule();
    EXPECT_EQ(t.f->Schedule()[9][2], 3.5);
    EXPECT_EQ(t.f->txtShift[2]->text().toStdString(), modFormatting::FormatNumberText(Variant(3.5), -1));
    // Two numbers are not a full schedule: the paste is refused with a beep and the earlier 3.5
    // stays. The prompt record is cleared next, so the count covers this paste alone.
    ui::clipboard::SetText("1\t2");
    prompts.clear();
    t.f->PasteSchedule();
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Beep), 1);
    EXPECT_EQ(t.f->Schedule()[9][2], 3.5);
}

TEST(ShiftPeaksForm, RefusesRatesThatDoNotDivideAnHourAndKeepsLiveProfiles) {
    clearSettings();
    {
        Doc doc(fifty(7200));
        ui::ScriptedPrompts prompts;
        auto* f = ui::Load<frmToolShiftPeaks>();
        // A two-hour rate is refused when the profiles are handed over, so the form is loaded here
        // directly, without Tool, whose constructor would throw.
        EXPECT_THROW(f->setLoadshapes(modMain::Document().Profiles), RuntimeError);
    }
    Doc doc(fifty());
    // The profile is made live before the tool opens. The form then ticks the new-profile box and
    // locks it, so a live profile cannot be shifted in place.
    makeLive(doc.item(1));
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    EXPECT_TRUE(t.f->chkNewProfile->isChecked());
    EXPECT_FALSE(t.f->chkNewProfile->isEnabled());
}

}  // namespace

namespace {

TEST(ShiftPeaksForm, CopiesTheChart) {
    clearSettings();
    Doc doc(fifty());
    ui::ScriptedPrompts prompts;
    Tool t(prompts);
    // Emptied first, so that an image found afterwards must come from CopyChart.
    ui::clipboard::Clear();
    t.f->CopyChart(false);
    EXPECT_TRUE(ui::clipboard::HoldsImage());
    auto* menu = t.f->findChild<QAction*>("mnuEditResetDaySchedule");
    ASSERT_NE(menu, nullptr);
}

}  // namespace
