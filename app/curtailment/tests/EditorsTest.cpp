// The calendar editors: working copies, list editing rules, and the files
// they write read back under en_US and de_DE.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modCurtailment.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "app/curtailment/frmEditCurtailments.h"
#include "app/curtailment/frmEditHolidays.h"
#include "app/curtailment/frmEditSeasons.h"
#include "app/model/modSeason.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/curtailment/tests/Seasons.h"

using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

// Unloading in the destructor means a form is also released when a failed ASSERT leaves the test
// early. Set up the global lists and file names before declaring one, as the form works from them.
// Keep it a local and do not copy it, since each copy would unload the same form.
template <class T>
struct Loaded {
    T* f = ui::Load<T>();
    ~Loaded() { ui::Unload(f); }
    T* operator->() const { return f; }
};

// Date is a date serial and the times are parts of a day, so 0.5 to 0.75 is noon to 6 PM.
clsCurtailmentRef Event(double date, double start, double end, const std::string& comment) {
    auto c = std::make_shared<clsCurtailment>();
    c->CurtailmentDate(date);
    c->StartTime(start);
    c->EndTime(end);
    c->Comment = comment;
    return c;
}

using curtailtest::Season;

// Four seasons starting on the 1st of March, June, September and December, a
// hidden one-season set, a hidden date block and a shown one.
CollectionRef FourSeasons() {
    auto list = std::make_shared<Collection>();
    list->Add(Variant(Season("Spring", 2, DateSerial(1980, 3, 1), DateSerial(1980, 5, 31))));
    list->Add(Variant(Season("Summer", 2, DateSerial(1980, 6, 1), DateSerial(1980, 8, 31))));
    list->Add(Variant(Season("Fall", 2, DateSerial(1980, 9, 1), DateSerial(1980, 11, 30))));
    // Winter runs over the new year, so its end lies before its start. 1980 is a leap year, which
    // is what makes 29 February a valid end here.
    list->Add(Variant(Season("Winter", 2, DateSerial(1980, 12, 1), DateSerial(1980, 2, 29))));
    list->Add(Variant(Season("Year", 0, DateSerial(1980, 1, 1), DateSerial(1980, 12, 31), false)));
    // This one sits before the shown block on purpose: the first shown block is entry 0 of its
    // list but item 7 of the collection, so code that mixes up the two positions fails.
    list->Add(Variant(Season("Hidden block", 4, DateSerial(2005, 1, 1), DateSerial(2005, 1, 2), false)));
    list->Add(Variant(Season("Outage", 4, DateSerial(2005, 7, 1), DateSerial(2005, 7, 31))));
    return list;
}

// Collection items count from 1, while list entries count from 0. The reference is good as long as
// the collection keeps the item.
const clsCurtailment& EventAt(const Collection& c, long i) { return *c.Item(i).As<clsCurtailment>(); }
const clsSeason& SeasonAt(const Collection& c, long i) { return *c.Item(i).As<clsSeason>(); }

class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        dir = testing_home::makeTempDir("cal");
        AppCalendar& cal = appCalendar();
        // The copy has to be taken before anything below changes the calendar. The lists are then
        // replaced with new ones rather than emptied, because the copy still refers to the old
        // ones.
        saved = cal;
        cal.CurtailmentFile = dir + "/curtailments.txt";
        cal.HolidayFile = dir + "/holidays.txt";
        cal.Curtailments = std::make_shared<Collection>();
        cal.Holidays = std::make_shared<Collection>();
        cal.HolidayFlag = modHoliday::DefaultHolidayFlag;
        // The season file name is set through its own function and is not covered by the saved
        // copy, so TearDown deals with it separately.
        curtailment::SetSeasonFile(dir + "/seasons.txt");
        cal.Seasons = FourSeasons();
    }
    void TearDown() override {
        appCalendar() = saved;
        curtailment::SetSeasonFile("");
        Locale::SetCurrent("");
    }
    std::string dir;
    AppCalendar saved;
    // Answers are queued before the action that asks for them, and shown() tells what was
    // displayed. The fixture is built anew for each test, so no answer carries over.
    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(EditorsTest, EntryTextsWriteMidnightAndMonthDay) {
    // A start of 0 is midnight and has to be written as 12:00 AM, not as a blank or 0:00.
    auto e = Event(DateSerial(2005, 7, 20), 0, TimeSerial(15, 30, 0), "");
    const std::string text = curtailment::CurtailmentListText(*e);
    EXPECT_NE(text.find("12:00 AM to 03:30 PM"), std::string::npos) << text;
    EXPECT_NE(text.find("2005"), std::string::npos);
    auto s = Season("Winter", 2, DateSerial(1980, 12, 1), DateSerial(1980, 2, 29));
    EXPECT_EQ(curtailment::SeasonListText(s.get()), "Winter (December 1 thru February 29)");
    // A null season gives an empty text, so a caller with nothing selected needs no check of its
    // own.
    EXPECT_EQ(curtailment::SeasonListText(nullptr), "");
}

// ---- curtailment events

TEST_F(EditorsTest, CurtailmentsRemoveSelectsTheNextAndEmptyListShowsMidnight) {
    auto& list = *appCalendar().Curtailments;
    // Three events on 1, 2 and 3 July, so the date tells which one is left after each removal.
    for (int d = 1; d <= 3; ++d) list.Add(Variant(Event(DateSerial(2005, 7, d), 0.5, 0.75, "")));
    Loaded<frmEditCurtailments> f;
    EXPECT_EQ(f->lstCurtailments->ListIndex(), 0);
    f->lstCurtailments->setListIndex(1);
    f->picRemove_Click();
    // Removing entry 1, 2 July, leaves the index at 1, which now holds 3 July. The next removal
    // takes the last entry, so the index has to step back to 0.
    EXPECT_EQ(f->lstCurtailments->ListIndex(), 1);
    EXPECT_EQ(EventAt(f->WorkingList(), 2).CurtailmentDate(), DateSerial(2005, 7, 3));
    f->picRemove_Click();
    EXPECT_EQ(f->lstCurtailments->ListIndex(), 0);
    f->picRemove_Click();
    EXPECT_EQ(f->lstCurtailments->ListCount(), 0);
    EXPECT_FALSE(f->picRemove->isEnabled());
    // Subtracting the floor leaves the time of day, so the test does not depend on which date the
    // time picker carries.
    EXPECT_EQ(curtailment::PickerValue(f->dtpCurtailmentTime[0]) -
                  std::floor(curtailment::PickerValue(f->dtpCurtailmentTime[0])),
              0);
    // A picker change without a selection changes nothing; Add takes the pickers.
    curtailment::SetPickerValue(f->dtpCurtailmentDate, DateSerial(2006, 8, 9));
    EXPECT_EQ(f->WorkingList().Count(), 0);
    // Both additions take the date set while nothing was selected. The second shows that an
    // existing selection does not stop Add from making a new entry.
    f->picAdd_Click();
    f->picAdd_Click();
    ASSERT_EQ(f->WorkingList().Count(), 2);
    EXPECT_EQ(EventAt(f->WorkingList(), 2).CurtailmentDate(), DateSerial(2006, 8, 9));
    EXPECT_EQ(list.Count(), 3);  // the global list waits for OK
}

TEST_F(EditorsTest, CurtailmentsCancelLeavesListAndFileAlone) {
    appCalendar().Curtailments->Add(Variant(Event(DateSerial(2005, 7, 1), 0.5, 0.75, "x")));
    Loaded<frmEditCurtailments> f;
    // The removal changes the working copy, so there is something for Cancel to throw away.
    f->picRemove_Click();
    f->cmdCancel->click();
    EXPECT_TRUE(f->Cancelled());
    EXPECT_EQ(appCalendar().Curtailments->Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(appCalendar().CurtailmentFile));
}

TEST_F(EditorsTest, CurtailmentsOkWithoutChangesWritesNothing) {
    appCalendar().Curtailments->Add(Variant(Event(DateSerial(2005, 7, 1), 0.5, 0.75, "x")));
    Loaded<frmEditCurtailments> f;
    f->cmdOK->click();
    EXPECT_FALSE(f->Cancelled());
    // The file name points into the test's own new folder, so a file found there could have come
    // from nowhere but the dialog.
    EXPECT_FALSE(std::filesystem::exists(appCalendar().CurtailmentFile));
}

TEST_F(EditorsTest, CurtailmentsRoundTripUnderBothLocales) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        Locale::SetCurrent(locale);
        // Without this the file from the en_US pass could still be there and satisfy the checks of
        // the de_DE pass.
        std::filesystem::remove(appCalendar().CurtailmentFile);
        auto global = std::make_shared<Collection>();
        // The commas in the comment have to survive being written and read, and must not be taken
        // for the end of a field.
        global->Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0),
                                  "Heat wave, NYISO call, zone J")));
        // A leap day, a start of exactly 0 and an empty comment are the values most easily lost or
        // taken for missing.
        global->Add(Variant(Event(DateSerial(2004, 2, 29), 0, TimeSerial(23, 30, 0), "")));
        appCalendar().Curtailments = global;
        // Declared inside the loop, so the form is unloaded at the end of each pass and the next
        // one loads under its own locale.
        Loaded<frmEditCurtailments> f;
        // Edit the commented event's start time: its comment stays.
        f->lstCurtailments->setListIndex(0);
        // The click handler is called outright, so the pickers show this event before one of them
        // is changed; the change then goes to the selected entry.
        f->lstCurtailments_Click();
        curtailment::SetPickerValue(f->dtpCurtailmentTime[0], TimeSerial(14, 0, 0));
        f->cmdOK->click();
        ASSERT_FALSE(f->Cancelled());
        std::string path = appCalendar().CurtailmentFile;
        CollectionRef read = modCurtailment::ReadCurtailmentFile(path);
        // No message was shown, so neither saving nor reading reported an error.
        EXPECT_TRUE(prompts.shown().empty());
        ASSERT_EQ(read->Count(), 2);
        EXPECT_EQ(EventAt(*read, 1).CurtailmentDate(), DateSerial(2005, 7, 20));
        EXPECT_EQ(EventAt(*read, 1).StartTime(), TimeSerial(14, 0, 0));
        EXPECT_EQ(EventAt(*read, 1).EndTime(), TimeSerial(17, 0, 0));
        EXPECT_EQ(EventAt(*read, 1).Comment, "Heat wave, NYISO call, zone J");
        EXPECT_EQ(EventAt(*read, 2).CurtailmentDate(), DateSerial(2004, 2, 29));
        EXPECT_EQ(EventAt(*read, 2).StartTime(), 0);
        // After OK the global list holds the edited events, so this compares the file with what
        // the program goes on using.
        EXPECT_TRUE(curtailment::SameCurtailments(read.get(), appCalendar().Curtailments.get()));
    }
}

TEST_F(EditorsTest, CurtailmentsWriteFailureKeepsTheDialogOpen) {
    // The folder does not exist, so the file cannot be created.
    appCalendar().CurtailmentFile = dir + "/no/such/folder/c.txt";
    Loaded<frmEditCurtailments> f;
    // The addition is needed: OK on an unchanged list writes nothing and so could not fail.
    f->picAdd_Click();
    prompts.answerMsgBox(ui::mb::OK);
    f->cmdOK->click();
    EXPECT_EQ(prompts.shown().size(), 1u);
    // The new event has not reached the global list, which shows that a failed write leaves that
    // list as it was.
    EXPECT_EQ(appCalendar().Curtailments->Count(), 0);
}

// ---- holidays

TEST_F(EditorsTest, HolidaysDefaultMaskAndHighBitsDropped) {
    // The 27 built-in entries use bits 0 to 26, so bit 28 belongs to no entry. The mask is rebuilt
    // from the checked entries, which is why the extra bit is gone after OK.
    appCalendar().HolidayFlag = modHoliday::DefaultHolidayFlag | (int32_t{1} << 28);
    Loaded<frmEditHolidays> f;
    ASSERT_EQ(f->lstBuiltIn->ListCount(), 27);
    EXPECT_TRUE(f->lstBuiltIn->Selected(0));    // New Year's Day
    EXPECT_FALSE(f->lstBuiltIn->Selected(24));  // Christmas Day
    EXPECT_TRUE(f->lstBuiltIn->Selected(25));   // Boxing Day
    EXPECT_EQ(f->CheckedMask(), modHoliday::DefaultHolidayFlag);
    f->cmdOK->click();
    EXPECT_EQ(appCalendar().HolidayFlag, modHoliday::DefaultHolidayFlag);
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "HolidayFlag"), std::to_string(modHoliday::DefaultHolidayFlag));
}

TEST_F(EditorsTest, HolidaysRemovingTheLastDateHighlightsNewYear) {
    appCalendar().Holidays->Add(Variant::Date(DateSerial(2005, 3, 17)));
    Loaded<frmEditHolidays> f;
    f->lstCustom->setListIndex(0);
    // The 1 names the custom list; its click makes the selected date removable.
    f->lstHolidays_Click(1);
    EXPECT_TRUE(f->picRemove->isEnabled());
    // Remembered because moving the highlight to this entry must not also switch its check mark.
    const bool checked = f->lstBuiltIn->Selected(0);
    f->picRemove_Click();
    EXPECT_EQ(f->lstCustom->ListCount(), 0);
    EXPECT_EQ(f->lstBuiltIn->ListIndex(), 0);
    EXPECT_EQ(f->lstBuiltIn->Selected(0), checked);
    EXPECT_FALSE(f->picRemove->isEnabled());
}

TEST_F(EditorsTest, HolidaysRoundTripUnderBothLocales) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        Locale::SetCurrent(locale);
        // The list is reset for each pass but the flag is not: the second pass starts with entry 0
        // already off, and unchecking it again leaves the mask the same.
        appCalendar().Holidays = std::make_shared<Collection>();
        Loaded<frmEditHolidays> f;
        f->lstBuiltIn->setSelected(0, false);
        // No custom date is selected yet, so this changes no entry and just sets the date that the
        // two additions take.
        curtailment::SetPickerValue(f->dtpHolidayDate, DateSerial(2008, 2, 29));
        f->picAdd_Click();
        f->picAdd_Click();  // duplicates are kept
        curtailment::SetPickerValue(f->dtpHolidayDate, DateSerial(2005, 12, 24));  // edits the second
        f->cmdOK->click();
        ASSERT_FALSE(f->Cancelled());
        std::string path = appCalendar().HolidayFile;
        CollectionRef read = modHoliday::ReadHolidayFile(path);
        EXPECT_TRUE(prompts.shown().empty());
        // Both additions stored 29 February 2008; the later picker change reached the newly added,
        // selected entry and left the first alone.
        ASSERT_EQ(read->Count(), 2);
        EXPECT_EQ(read->Item(1).ToDate(), DateSerial(2008, 2, 29));
        EXPECT_EQ(read->Item(2).ToDate(), DateSerial(2005, 12, 24));
        // Entry 0 is bit 0, so unchecking it lowers the mask by exactly 1.
        EXPECT_EQ(appCalendar().HolidayFlag, modHoliday::DefaultHolidayFlag - 1);
    }
}

// ---- seasons

TEST_F(EditorsTest, SeasonsMovingStartsKeepsTheSetTiled) {
    Loaded<frmEditSeasons> f;
    // The form shows the four seasons here and leaves out the hidden one-season set; date blocks
    // have the second list.
    ASSERT_EQ(f->lstSeasons[0]->ListCount(), 4);
    EXPECT_EQ(f->MarkedPreset(), 3);
    // A reference to the live working list, so the checks below see each edit without fetching it
    // again.
    const Collection& w = f->WorkingList();
    // entry counts from 0 in the list and prev from 1 in the collection. Each start is expected to
    // pull the end of the season before it to the day before, so no gap or overlap arises; for
    // entry 0 that season is item 4, Winter.
    struct Case {
        int entry;
        double to;
        double start, prevEnd;
        int prev;
    } cases[] = {
        {1, DateSerial(1980, 6, 15), DateSerial(1980, 6, 15), DateSerial(1980, 6, 14), 1},
        {1, DateSerial(1980, 2, 1), DateSerial(1980, 3, 2), DateSerial(1980, 3, 1), 1},
        {0, DateSerial(1980, 2, 1), DateSerial(1980, 2, 1), DateSerial(1980, 1, 31), 4},
        {0, DateSerial(1980, 12, 1), DateSerial(1980, 3, 1), DateSerial(1980, 2, 29), 4},  // stops at its end
        {3, DateSerial(1980, 12, 31), DateSerial(1980, 12, 31), DateSerial(1980, 12, 30), 3},
        {2, DateSerial(1980, 3, 1), DateSerial(1980, 3, 3), DateSerial(1980, 3, 2), 2},
    };
    // The cases build on one another. Asked for 1 February, Summer stops at 2 March, leaving
    // Spring, which starts on 1 March, a single day. That is why the last case can move Fall back
    // no further than 3 March: Summer then keeps 2 March.
    for (const auto& c : cases) {
        f->lstSeasons[0]->setListIndex(c.entry);
        f->lstSeasons_Click(0);
        curtailment::SetPickerValue(f->dtpSeasonDate[0], c.to);
        EXPECT_EQ(SeasonAt(w, c.entry + 1).StartDate(), c.start) << c.entry;
        EXPECT_EQ(SeasonAt(w, c.prev).EndDate(), c.prevEnd) << c.entry;
    }
}

TEST_F(EditorsTest, SeasonsPresetsAndDateBlocks) {
    Loaded<frmEditSeasons> f;
    // The argument is a preset, not a count: 1 gives the one-season set and 0 gives none, while
    // the four seasons were marked as 3.
    f->picNumSeasons_Click(1);
    EXPECT_EQ(f->lstSeasons[0]->ListCount(), 1);
    EXPECT_EQ(f->MarkedPreset(), 1);
    f->picNumSeasons_Click(0);
    EXPECT_EQ(f->lstSeasons[0]->ListCount(), 0);
    EXPECT_EQ(f->lstSeasons[1]->ListIndex(), 0);  // the first date block
    EXPECT_TRUE(f->picRemove->isEnabled());
    // A block's start may go after its end.
    curtailment::SetPickerValue(f->dtpSeasonDate[0], DateSerial(2005, 8, 15));
    // Outage ends on 31 July, so its start now lies after its end. The new start is kept as
    // entered, without the limits that hold for the tiled seasons.
    EXPECT_EQ(f->SelectedSeason()->StartDate(), DateSerial(2005, 8, 15));
    // Add copies the shown range; names with commas are refused.
    prompts.answerInput("Peak, summer");
    // The refused name brings up a message, answered here, and then the name is asked for again.
    // The answers have to be queued in that order.
    prompts.answerMsgBox(ui::mb::OK);
    prompts.answerInput("Peak");
    f->picAdd_Click();
    ASSERT_EQ(f->lstSeasons[1]->ListCount(), 2);
    EXPECT_EQ(f->SelectedSeason()->Name(), "Peak");
    EXPECT_EQ(f->SelectedSeason()->StartDate(), DateSerial(2005, 8, 15));
    // Removing the first shown block skips the hidden one before it.
    f->lstSeasons[1]->setListIndex(0);
    f->lstSeasons_Click(1);
    // List entry 0 is Outage, item 7 of the collection. Using the list position as the item number
    // would remove Spring or, counted among the blocks alone, the hidden one.
    f->picRemove_Click();
    EXPECT_EQ(f->SelectedSeason()->Name(), "Peak");
    EXPECT_EQ(SeasonAt(f->WorkingList(), 6).Name(), "Hidden block");
    // Seven to begin with, one added and one removed; the presets hid seasons but deleted none.
    EXPECT_EQ(f->WorkingList().Count(), 7);
}

TEST_F(EditorsTest, SeasonsRoundTripUnderBothLocales) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        Locale::SetCurrent(locale);
        std::filesystem::remove(curtailment::SeasonFile());
        // OK in the previous pass put the edited seasons in the calendar, so each pass needs the
        // original set again.
        appCalendar().Seasons = FourSeasons();
        Loaded<frmEditSeasons> f;
        // Spring starts on 29 February.
        f->lstSeasons[0]->setListIndex(0);
        f->lstSeasons_Click(0);
        // This also moves the end of Winter to 28 February, the day before.
        curtailment::SetPickerValue(f->dtpSeasonDate[0], DateSerial(1980, 2, 29));
        // This is the working copy's own season, so the values set below are saved by OK although
        // no control was touched.
        auto winter = f->WorkingList().Item(4).As<clsSeason>();
        // Different values at index pairs far apart, (0, 0) and (23, 1), so a shifted or swapped
        // index in the file would show.
        winter->TOUPeriod(0, 0, 3);
        winter->TOUPeriod(23, 1, 2);
        f->cmdOK->click();
        ASSERT_FALSE(f->Cancelled());
        std::string path = curtailment::SeasonFile();
        CollectionRef read = modSeason::ReadSeasonFile(path);
        EXPECT_TRUE(prompts.shown().empty());
        // Hidden seasons are written too: all seven come back, and item 6 is still hidden.
        ASSERT_EQ(read->Count(), 7);
        EXPECT_EQ(SeasonAt(*read, 1).StartDate(), DateSerial(1980, 2, 29));
        EXPECT_EQ(SeasonAt(*read, 4).TOUPeriod(0, 0), 3);
        EXPECT_EQ(SeasonAt(*read, 4).TOUPeriod(23, 1), 2);
        EXPECT_FALSE(SeasonAt(*read, 6).Visible());
        EXPECT_TRUE(curtailment::SameSeasons(read.get(), appCalendar().Seasons.get()));
    }
}
