/*
 * Tests moving a profile to another year while its data keep their weekdays. The first part calls
 * the functions: the start date moves to the new year, the data slide by whole days to match, and
 * ticked holidays are copied from their old dates to their new ones. The second part drives the
 * form, whose labels and holiday list follow the target year and whose OK button applies the
 * shift. The holiday flags in appCalendar() and the dialog registry are shared by the whole
 * program, so the test that changes the flags and registers an editor restores both at its end.
 */
#include <gtest/gtest.h>

#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/model/modInterval.h"
#include "app/tools/ToolShiftYear.h"
#include "app/tools/tests/ToolsSecondSetTestSupport.h"
#include "platform/oleaut/RuntimeError.h"

using namespace secondset;

namespace {


// Hourly values: day number x 100 + hour.
clsLoadshapeRef days(double start, int n) {
    // A value tells where it came from: 923 is day 9, hour 23, with days counted from 0. The tests
    // read the distance of a shift straight from the numbers.
    std::vector<double> v;
    for (int d = 0; d < n; ++d)
        for (int h = 0; h < 24; ++h) v.push_back(d * 100 + h);
    return profile(start, 3600, v);
}

TEST(ShiftYearTool, DayShiftFollowsTheWeekdaysOfTheStarts) {
    struct Case {
        double start;
        int32_t to;
        int32_t shift;
        const char* text;
    };
    // A positive shift moves the data backward, a negative one forward. The shorter way round the
    // week is taken: 1 January 2004 is a Thursday and 1 January 2007 a Monday, which gives -3
    // rather than 4.
    const Case cases[] = {
        {at(2004, 1, 1), 2005, 2, "(shift data backward 2 days)"},
        {at(2005, 1, 1), 2004, -2, "(shift data forward 2 days)"},
        {at(2004, 1, 1), 2009, 0, "(no shift necessary)"},
        {at(2004, 1, 1), 2007, -3, "(shift data forward 3 days)"},
        {at(2004, 1, 1), 2008, -2, "(shift data forward 2 days)"},
        // After February a leap year moves the weekdays by one more day than 1 January says.
        {at(2004, 3, 1), 2005, 1, "(shift data backward 1 day)"},
        {at(2005, 3, 1), 2004, -1, "(shift data forward 1 day)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toolshiftyear::DayShift(c.start, c.to), c.shift);
        EXPECT_EQ(toolshiftyear::DayShiftText(c.shift), c.text);
        // This is the rule behind the table: the new start must have the weekday of the old date
        // that now supplies the first value.
        EXPECT_EQ(oledate::Weekday(toolshiftyear::NewStartTime(c.start, c.to)),
                  oledate::Weekday(c.start + c.shift));
    }
    // 2005 has no 29 February, so the start becomes 1 March, and the time of day, 06:00, is kept.
    EXPECT_DOUBLE_EQ(toolshiftyear::NewStartTime(at(2004, 2, 29, 6), 2005), at(2005, 3, 1, 6));
}

TEST(ShiftYearTool, MovesTheDataByWholeDays) {
    auto p = days(at(2004, 1, 1), 10);
    toolshiftyear::ShiftProfileYear(*p, 2005, 0, false);
    EXPECT_DOUBLE_EQ(p->StartTime(), at(2005, 1, 1));
    const std::vector<double> v = values(*p);
    ASSERT_EQ(v.size(), 240u);
    EXPECT_EQ(v[0], 200);  // Saturday 3 January 2004
    EXPECT_EQ(v[191], 923);
    // Eight of the ten days remain after a shift of two, 8 * 24 = 192 values. The profile keeps
    // its length, and the two days at the end are filled with the missing marker.
    for (size_t i = 192; i < 240; ++i) EXPECT_EQ(v[i], M);

    auto q = days(at(2005, 1, 1), 10);
    toolshiftyear::ShiftProfileYear(*q, 2004, 0, false);
    const std::vector<double> w = values(*q);
    // A shift of -2 leaves the gap at the front instead, and the old first value 0 lands at index
    // 48.
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(w[i], M);
    EXPECT_EQ(w[48], 0);

    // Monday 1 March 2004 to Tuesday 1 March 2005: Tuesday's data first.
    auto r = days(at(2004, 3, 1), 5);
    toolshiftyear::ShiftProfileYear(*r, 2005, 0, false);
    EXPECT_DOUBLE_EQ(r->StartTime(), at(2005, 3, 1));
    EXPECT_EQ(values(*r)[0], 100);
}

TEST(ShiftYearTool, InactiveFlagsStayAndTheirValuesMove) {
    auto p = days(at(2004, 1, 1), 5);
    std::vector<int16_t> flags(120, 0);
    flags[0] = -1;
    // Index 50 is day 2, hour 2, whose value 202 moves to index 2. The flag does not travel with
    // it: it stays at index 50, and the inactive index 0 still receives the value 200.
    flags[50] = -1;
    p->CopyInactiveVectorIn(flags);
    toolshiftyear::ShiftProfileYear(*p, 2005, 0, false);
    std::vector<int16_t> after;
    p->CopyInactiveVectorOut(after);
    EXPECT_EQ(after, flags);
    EXPECT_EQ(values(*p)[0], 200);
    EXPECT_EQ(values(*p)[2], 202);
}

TEST(ShiftYearTool, CopiesTheTickedHolidaysFromTheirOldDates) {
    // Thanksgiving (US): 25 November 2004, 24 November 2005.
    int32_t code = 0;
    for (int32_t k = modHoliday::FirstHolidayCode; k <= modHoliday::LastHolidayCode; ++k)
        if (modHoliday::HolidayName(k, false) == "Thanksgiving Day, US") code = k;
    // A code of 0 would make 1 << (code - 1) a shift by a negative count, which is undefined, so
    // the test stops here if the name is not found.
    ASSERT_NE(code, 0);
    const double old = modHoliday::HolidayDate(code, 2004, false), now = modHoliday::HolidayDate(code, 2005, false);
    // Weekdays count from Sunday as 1, so 5 is Thursday.
    ASSERT_EQ(oledate::Weekday(old), 5);
    auto p = days(at(2004, 11, 1), 40);
    auto before = values(*p);
    toolshiftyear::ShiftProfileYear(*p, 2005, 1 << (code - 1), false);
    const auto v = values(*p);
    const int32_t offset = toolshiftyear::DayShift(at(2004, 11, 1), 2005) * 24;
    // The differences are cut to whole days before they are turned into hours. The old holiday
    // starts at 24 * 24 = 576 and the new one at 23 * 24 = 552, while the weekday shift from
    // Monday to Tuesday is one day, an offset of 24.
    const long s = static_cast<long>(old - at(2004, 11, 1)) * 24, t = static_cast<long>(now - at(2005, 11, 1)) * 24;
    for (long j = 0; j < 24; ++j) {
        EXPECT_EQ(v[static_cast<size_t>(t + j)], before[static_cast<size_t>(s + j)]);
        EXPECT_EQ(v[static_cast<size_t>(t - offset + j)], before[static_cast<size_t>(s - offset + j)]);
    }
    // Away from the holiday, only the shift.
    EXPECT_EQ(v[0], before[static_cast<size_t>(offset)]);

    // A holiday outside the profile copies nothing.
    auto q = days(at(2004, 1, 5), 5);
    // A second profile with the same data is shifted without any holiday and serves as the
    // expected result.
    auto shifted = days(at(2004, 1, 5), 5);
    toolshiftyear::ShiftProfileYear(*q, 2005, 1 << (code - 1), false);
    toolshiftyear::ShiftProfileYear(*shifted, 2005, 0, false);
    EXPECT_EQ(values(*q), values(*shifted));
}

TEST(ShiftYearTool, RefusesRatesThatDoNotDivideADayAndYearsOutOfRange) {
    // Seven hours do not divide a day, so a shift by whole days would not be a whole number of
    // samples.
    auto p = profile(at(2004, 1, 1), 7 * 3600, {1, 2, 3, 4});
    EXPECT_THROW(toolshiftyear::ShiftProfileYear(*p, 2005, 0, false), RuntimeError);
    auto q = days(at(2004, 1, 1), 2);
    EXPECT_THROW(toolshiftyear::ShiftProfileYear(*q, 2101, 0, false), RuntimeError);
    // A refused year must leave the profile as it was, with its start and data unchanged.
    EXPECT_DOUBLE_EQ(q->StartTime(), at(2004, 1, 1));
    EXPECT_EQ(values(*q)[0], 0);
}

}  // namespace

// ---- the form

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "app/core/AppCalendar.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/tools/frmToolShiftYear.h"
#include "platform/testing/Modal.h"

namespace {

ProfileSet hourly(std::initializer_list<double> starts) {
    ProfileSet set;
    for (double s : starts) set.Add(days(s, 10));
    return set;
}

TEST(ShiftYearForm, ShowsTheShiftAndTheHolidayDates) {
    Doc doc(hourly({at(2004, 1, 1)}));
    appCalendar().HolidayFlag = modHoliday::DefaultHolidayFlag;
    auto* f = ui::Load<frmToolShiftYear>();
    f->setLoadshapes(modMain::SelectedProfiles());
    EXPECT_EQ(f->Caption().rfind("Shift Profile Year - [A: ", 0), 0u);
    EXPECT_EQ(f->lblFromYear->text().toStdString(), "2004");
    // The target year starts at the profile's own year, so at first no shift is needed.
    EXPECT_EQ(f->updnToYear->value(), 2004);
    EXPECT_EQ(f->lblShift->text().toStdString(), "(no shift necessary)");
    ASSERT_EQ(f->lvwHolidays->topLevelItemCount(), 27);
    EXPECT_EQ(f->TickedHolidays(), modHoliday::DefaultHolidayFlag);
    f->updnToYear->setValue(2005);
    EXPECT_EQ(f->lblShift->text().toStdString(), "(shift data backward 2 days)");
    // Row 0 is holiday code 1. Column 1 shows its date in the old year and column 2 its date in
    // the chosen year.
    const QTreeWidgetItem* newYear = f->lvwHolidays->topLevelItem(0);
    EXPECT_EQ(newYear->text(1).toStdString(), modFormatting::FormatDateTimeText(Variant::Date(modHoliday::HolidayDate(1, 2004, false)), 1));
    EXPECT_EQ(newYear->text(2).toStdString(), modFormatting::FormatDateTimeText(Variant::Date(modHoliday::HolidayDate(1, 2005, false)), 1));
    f->updnToYear->setValue(2200);
    // The spin box limits 2200 to the highest year the shift accepts.
    EXPECT_EQ(f->updnToYear->value(), toolshiftyear::MaxYear);
    ui::Unload(f);
}

TEST(ShiftYearForm, ProfilesOfSeveralYears) {
    Doc doc(hourly({at(2003, 6, 1), at(2004, 6, 1)}));
    auto* f = ui::Load<frmToolShiftYear>();
    f->setLoadshapes(modMain::SelectedProfiles());
    EXPECT_EQ(f->Caption(), "Shift Profile Year - [2 Profiles]");
    EXPECT_EQ(f->lblFromYear->text().toStdString(), "Multiple Years");
    EXPECT_TRUE(f->lblShift->text().isEmpty());
    EXPECT_EQ(f->lvwHolidays->topLevelItem(3)->text(1).toStdString(), "Multiple Dates");
    // OK shifts each by its own year's shift.
    f->Show(0);
    f->updnToYear->setValue(2005);
    // With every holiday unticked, only the weekday shift moves data, so the first values can be
    // predicted.
    for (int i = 0; i < 27; ++i) f->lvwHolidays->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    f->cmdOK->click();
    EXPECT_FALSE(f->IsLoaded());
    EXPECT_DOUBLE_EQ(doc.item(1).StartTime(), at(2005, 6, 1));
    EXPECT_DOUBLE_EQ(doc.item(2).StartTime(), at(2005, 6, 1));
    // 1 June is a Sunday in 2003, a Tuesday in 2004 and a Wednesday in 2005, so the profiles shift
    // by 3 days and 1 day and begin with 300 and 100.
    EXPECT_EQ(values(doc.item(1))[0], 100 * toolshiftyear::DayShift(at(2003, 6, 1), 2005));
    EXPECT_EQ(values(doc.item(2))[0], 100 * toolshiftyear::DayShift(at(2004, 6, 1), 2005));
}

TEST(ShiftYearForm, ALiveProfileIsNeverShiftedInPlace) {
    Doc doc(hourly({at(2004, 1, 1), at(2004, 1, 1)}));
    makeLive(doc.item(2));
    InfoBoxes boxes;
    auto* f = ui::Load<frmToolShiftYear>();
    f->setLoadshapes(modMain::SelectedProfiles());
    // A live profile does not stop the run: the first profile is shifted, the second stays in
    // 2004, and a single message names the one left out.
    f->ShiftYear(modMain::SelectedProfiles(), 2005, 0);
    EXPECT_DOUBLE_EQ(doc.item(1).StartTime(), at(2005, 1, 1));
    EXPECT_DOUBLE_EQ(doc.item(2).StartTime(), at(2004, 1, 1));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Shifting Errors!: "), std::string::npos);
    EXPECT_NE(boxes.shown[0].find("Profile B -- Live profiles can not be shifted"), std::string::npos);
}

// The holiday editor as the tool sees it.
class FakeHolidayEditor : public ui::Form, public protocol::CancelledMember {
public:
    bool Cancelled() const override { return cancelled; }
    // False by default, so closing the editor counts as accepting the changes.
    bool cancelled = false;
};

TEST(ShiftYearForm, TheHolidayEditorRefillsTheRows) {
    Doc doc(hourly({at(2004, 1, 1)}));
    appCalendar().HolidayFlag = modHoliday::DefaultHolidayFlag;
    auto* f = ui::Load<frmToolShiftYear>();
    EXPECT_FALSE(f->cmdEditHolidays->isEnabled());  // no editor registered
    // The button's state is set when the form loads, so the form must be loaded again after the
    // editor is registered.
    ui::Unload(f);
    formreg::Dialogs().Register("frmEditHolidays", [] { return static_cast<ui::Form*>(ui::Load<FakeHolidayEditor>()); });
    f = ui::Load<frmToolShiftYear>();
    f->setLoadshapes(modMain::SelectedProfiles());
    ASSERT_TRUE(f->cmdEditHolidays->isEnabled());
    // Set up before the click, because the click does not return until the modal editor is closed.
    // The callback stands in for the user: it leaves only holiday code 1 in the calendar and hides
    // the editor.
    uitest::whenModal([](QWidget* w) {
        appCalendar().HolidayFlag = 1;
        static_cast<ui::Form*>(w)->Hide();
    });
    f->cmdEditHolidays->click();
    EXPECT_EQ(f->TickedHolidays(), 1);
    ui::Unload(f);
    formreg::Dialogs().Unregister("frmEditHolidays");
    appCalendar().HolidayFlag = modHoliday::DefaultHolidayFlag;
}

}  // namespace
