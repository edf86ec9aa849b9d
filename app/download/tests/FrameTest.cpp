// The download wizards' frame: date ranges and their checks, the status line,
// the steps and captions, and the date-range page's settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

using dltest::at;
using dlrange::Verdict;

namespace {

// A wizard of three pages over the frame, the last one the date range.
class ThreeStepWizard : public DLWizard {
public:
    ThreeStepWizard() : DLWizard("frmThreeSteps", "MeterSmart", "clsSourceMeterSmart", "Profile Download Wizard") {
        // Two empty pages fill positions 0 and 1, so the date range lands on page 2; PageList
        // names the pages by these positions.
        for (int i = 0; i < 2; ++i) AddPage(new QWidget(this));
        auto* page = new QWidget(this);
        dates = new DateRangeFrame("Download the entire dataset for each selected channel.",
                                   DateRangeFrame::LiveRule::AnyButDates, page);
        (new QVBoxLayout(page))->addWidget(dates);
        AddPage(page);
    }
    // Each call builds a new table over the same frame, so a Load and a later Save through
    // separate tables still act on the same controls. The section name has to match the one the
    // settings tests write to directly.
    settingstable::Table settings() {
        settingstable::Table t("ThreeStepSettings");
        dates->AddSettingRows(t, 0, true);
        return t;
    }
    void RefreshData(const ProfileSet&, double, double) override {}
    DateRangeFrame* dates;
    int downloads = 0;

protected:
    // Every step passes, so Next and Download depend on nothing but the position.
    bool StepValid(int) override { return true; }
    void RunDownload() override { ++downloads; }
    std::vector<int> PageList() const override { return {0, 1, 2}; }
};

// Delivers `before` hourly profiles of one day each, the last of them ending
// on `lastDay`, then the user presses Cancel; nothing comes after.
class StoppedWizard : public ThreeStepWizard {
public:
    int before = 0;
    double lastDay = 0;

protected:
    // With before = 3 and lastDay 10 January, the starts are 01:00 on 8, 9 and 10 January. The 24
    // hourly values from 01:00 on 10 January run to the midnight that closes the day, and the
    // message must still name 1/10, not 1/11.
    void RunDownload() override {
        for (int i = 1; i <= before; ++i) {
            auto p = std::make_shared<clsLoadshape>();
            p->Title1 = "Channel " + std::to_string(i);
            p->SampleRate(3600);
            p->StartTime(lastDay - (before - i) + 1.0 / 24);
            for (int h = 0; h < 24; ++h) p->AppendData(h);
            Results().Add(p);
        }
        // The click comes from inside the running download, after the profiles have gone into
        // Results(), so they are already there to be kept and counted when the cancel is handled.
        cmdCancel->click();
    }
};

}  // namespace

// A download the user stops says what it delivered before it stopped.
TEST(DownloadFrame, ACancelledDownloadSaysWhereItStopped) {
    struct Case {
        int before;
        const char* text;
    } cases[] = {
        {0, "The download was cancelled before any data arrived."},
        {1, "The download was cancelled. The last data delivered: \"Channel 1\" through 1/10/2005 (1 profile(s) kept)."},
        {3, "The download was cancelled. The last data delivered: \"Channel 3\" through 1/10/2005 (3 profile(s) kept)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ui::ScriptedPrompts script;
        auto* w = ui::Load<StoppedWizard>();
        w->before = c.before;
        w->lastDay = at(2005, 1, 10);
        // The handler is set up before ShowDownload, because that call does not return until the
        // modal wizard is done. SetStep(2) jumps straight to the last step, where Next starts the
        // download.
        uitest::whenModal([&](QWidget*) {
            w->SetStep(2);
            w->cmdNext->click();
        });
        w->ShowDownload();
        // Stopping a running download is not the same as cancelling the wizard: Cancelled() stays
        // false and the profiles delivered so far remain in Loadshapes(), even when there are
        // none.
        EXPECT_FALSE(w->Cancelled());
        EXPECT_EQ(w->Loadshapes().Count(), c.before);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.last().text, c.text);
        ui::Unload(w);
    }
}

// Each case is given the same picker dates, 1 May and 1 June 2020, and just the Dates choice may
// return them. LastDays counts back from today: 15 March 2021 less 30 days is 13 February. On the
// first of a month or year the range shrinks to that single day.
TEST(DateRange, RangesOfTheChoices) {
    const double today = at(2021, 3, 15);
    struct Case {
        int method, days;
        double today, start, end;
    } cases[] = {
        {dlrange::method::Entire, 30, today, 0, today},
        {dlrange::method::LastDays, 30, today, at(2021, 2, 13), today},
        {dlrange::method::MonthToDate, 30, at(2021, 6, 17), at(2021, 6, 1), at(2021, 6, 17)},
        {dlrange::method::MonthToDate, 30, at(2021, 6, 1), at(2021, 6, 1), at(2021, 6, 1)},
        {dlrange::method::YearToDate, 30, at(2021, 1, 1), at(2021, 1, 1), at(2021, 1, 1)},
        {dlrange::method::YearToDate, 30, today, at(2021, 1, 1), today},
        {dlrange::method::Dates, 30, today, at(2020, 5, 1), at(2020, 6, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        dlrange::Range r = dlrange::RangeOf(c.method, c.days, at(2020, 5, 1), at(2020, 6, 1), c.today);
        // The entire dataset is expressed as a start of 0, the same value that the check below
        // answers with TooLong.
        EXPECT_DOUBLE_EQ(r.start, c.start);
        EXPECT_DOUBLE_EQ(r.end, c.end);
    }
}

// The length limit counts the firsts of months crossed, not days. From 15 January 2020 to 1 July
// 2021 there are 11 in 2020 and 7 in 2021, which makes 18 and passes; one month more makes 19. A
// range of one day, today to today, is valid.
TEST(DateRange, ChecksBeforeADownload) {
    const double today = at(2021, 9, 1);
    struct Case {
        double start, end;
        Verdict verdict;
    } cases[] = {
        {at(2020, 1, 15), at(2021, 7, 1), Verdict::Ok},         // 18 month boundaries
        {at(2020, 1, 15), at(2021, 8, 1), Verdict::TooLong},    // 19
        {at(2021, 8, 1), at(2021, 9, 2), Verdict::Future},      // the end after today, the start valid
        {at(2021, 9, 2), at(2021, 9, 1), Verdict::Future},      // the future comes first
        {at(2021, 8, 2), at(2021, 8, 1), Verdict::StartAfterEnd},
        {0, today, Verdict::TooLong},                            // the entire dataset always asks
        {today, today, Verdict::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(oledate::IsoDate(c.start) + " " + oledate::IsoDate(c.end));
        EXPECT_EQ(dlrange::Check({c.start, c.end}, today), c.verdict);
    }
    // One day apart, yet the range crosses the first of February, so the count is 1 and not 0.
    EXPECT_EQ(dlrange::MonthBoundaries(at(2020, 1, 31), at(2020, 2, 1)), 1);
}

// The second argument is the text shown before the state arrived, and an unknown state such as 13
// hands it back unchanged. The two sources part at states 8, 10 and 12: one has a text where the
// other clears the line.
TEST(DateRange, StatusLineOfEachTransferState) {
    struct Case {
        int state;
        const char* meterSmart;
        const char* energy1st;
    } cases[] = {
        {0, "", ""},
        {1, "Resolving host...", "Resolving host..."},
        {2, "Host resolved", "Host resolved"},
        {3, "Connecting...", "Connecting..."},
        {4, "Connected", "Connected"},
        {5, "Requesting...", "Requesting..."},
        {6, "Request sent", "Request sent"},
        {7, "Receiving response...", "Receiving response..."},
        {8, "Response received", ""},
        {9, "Disconnecting...", "Disconnecting..."},
        {10, "", "Disconnected"},
        {11, "Error", "Error"},
        {12, "", "Done"},
        {13, "before", "before"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dlrange::StatusText(c.state, "before"), c.meterSmart) << c.state;
        EXPECT_EQ(dlrange::Energy1stStatusText(c.state, "before"), c.energy1st) << c.state;
    }
    // Once the line reads "Done", a late state 7 must not put "Receiving response..." back over
    // it.
    EXPECT_EQ(dlrange::Energy1stStatusText(7, "Done"), "Done");
}

TEST(DownloadFrame, StepsCaptionsAndButtons) {
    auto* w = ui::Load<ThreeStepWizard>();
    // Before ShowDownload the caption counts a single step; the three pages count from the time
    // the wizard is shown, as the captions inside the modal handler expect.
    EXPECT_EQ(w->Caption(), "MeterSmart Profile Download Wizard - Step 1 of 1");
    struct Case {
        int position, step;
        const char* next;
        bool back;
    } cases[] = {
        {0, 0, "Next >", false}, {1, 1, "Next >", true},  {2, 2, "Download", true},
        {-3, 0, "Next >", false}, {99, 2, "Download", true},
    };
    // SetStep clamps its argument: -3 becomes step 0 and 99 becomes step 2. Captions count from 1,
    // hence c.step + 1. Back is enabled from the second step on, and the last step renames Next to
    // "Download".
    uitest::whenModal([&](QWidget*) {
        for (const Case& c : cases) {
            w->SetStep(c.position);
            EXPECT_EQ(w->CurrentStep(), c.step);
            EXPECT_EQ(w->Caption(), "MeterSmart Profile Download Wizard - Step " + std::to_string(c.step + 1) + " of 3");
            EXPECT_EQ(w->cmdNext->text().toStdString(), c.next);
            EXPECT_EQ(w->cmdBack->isEnabled(), c.back);
            EXPECT_TRUE(w->cmdNext->isEnabled());
            EXPECT_TRUE(w->cmdCancel->isEnabled());
        }
        // The walk goes 0, 1, 2 and back to 1, then to 2 again, so the last click falls on
        // Download and not on an ordinary Next.
        w->SetStep(0);
        w->cmdNext->click();
        w->cmdNext->click();
        w->cmdBack->click();
        EXPECT_EQ(w->CurrentStep(), 1);
        w->cmdNext->click();
        w->cmdNext->click();  // Download: hides, then downloads
    });
    w->ShowDownload();
    // Exactly one download runs for the whole walk, which shows that the earlier Next clicks did
    // not start one.
    EXPECT_EQ(w->downloads, 1);
    EXPECT_FALSE(w->Cancelled());
    EXPECT_FALSE(w->isVisible());
    ui::Unload(w);

    // A new form is loaded because the first one was unloaded above; this one is cancelled on its
    // first step, before any download could begin.
    w = ui::Load<ThreeStepWizard>();
    uitest::whenModal([&](QWidget*) { w->cmdCancel->click(); });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_EQ(w->downloads, 0);
    ui::Unload(w);
}

// Stored days are forced into 1 to 365 and the method into 0 to 4, so "1000" gives 365 and "7"
// gives 4. Text that is no number falls back to the defaults, 30 days and method 0, and does not
// fail the load.
TEST(DownloadFrame, DateRangeSettingsAreKeptInRange) {
    const double today = modDate::Today();
    struct Case {
        const char* days;
        const char* method;
        int32_t gotDays, gotMethod;
    } cases[] = {
        {"0", "7", 1, 4}, {"1000", "-2", 365, 0}, {"12", "2", 12, 2}, {"x", "y", 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // The values are stored as text before the form is loaded, the way a hand-edited or older
        // setting could look.
        modRegistry::SaveRegSetting("", "ThreeStepSettings", "DateRangeDays", Variant(c.days));
        modRegistry::SaveRegSetting("", "ThreeStepSettings", "DateRangeMethod", Variant(c.method));
        auto* w = ui::Load<ThreeStepWizard>();
        w->settings().Load();
        EXPECT_EQ(w->dates->DateRangeDays(), c.gotDays);
        EXPECT_EQ(w->dates->DateRangeMethod(), c.gotMethod);
        // Loading must also bring the controls into line with the method: the day count is usable
        // with method 1, the date pickers with method 4, and the refresh box with all but method
        // 4.
        EXPECT_EQ(w->dates->updnDateRangeDays->isEnabled(), c.gotMethod == 1);
        EXPECT_EQ(w->dates->dtpStartDate->isEnabled(), c.gotMethod == 4);
        EXPECT_EQ(w->dates->chkIsRefreshable->isEnabled(), c.gotMethod != 4);
        ui::Unload(w);
    }
    // No stored dates: a year back to today; ISO and the old regional form both read.
    modRegistry::DeleteRegKeyTree("", "ThreeStepSettings");
    auto* w = ui::Load<ThreeStepWizard>();
    w->settings().Load();
    // This start comes from a calendar year step, not from taking off 365 days, so the two agree
    // in leap years as well.
    EXPECT_DOUBLE_EQ(w->dates->PickerStart(), modDate::DateAddEx("yyyy", -1, today));
    EXPECT_DOUBLE_EQ(w->dates->PickerEnd(), today);
    // One date in each stored form, to show that both are read within the same load.
    modRegistry::SaveRegSetting("", "ThreeStepSettings", "StartDate", Variant("3/15/2021"));
    modRegistry::SaveRegSetting("", "ThreeStepSettings", "EndDate", Variant("2021-06-30"));
    w->settings().Load();
    EXPECT_DOUBLE_EQ(w->dates->PickerStart(), at(2021, 3, 15));
    EXPECT_DOUBLE_EQ(w->dates->PickerEnd(), at(2021, 6, 30));
    // Saving settles on the ISO form: the start read as 3/15/2021 is written back as 2021-03-15.
    w->settings().Save();
    EXPECT_EQ(modRegistry::GetRegSetting("", "ThreeStepSettings", "StartDate", ""), "2021-03-15");
    ui::Unload(w);
}

// The tick in the box and the effective value are separate. Method 4 makes IsRefreshable() false
// but leaves the box ticked, so the user's wish survives a change of method.
TEST(DownloadFrame, AFixedRangeIsNeverLive) {
    auto* w = ui::Load<ThreeStepWizard>();
    w->dates->setIsRefreshable(true);
    struct Case {
        int method;
        bool live;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const Case& c : cases) {
        w->dates->setDateRangeMethod(c.method);
        EXPECT_TRUE(w->dates->chkIsRefreshable->isChecked());
        EXPECT_EQ(w->dates->IsRefreshable(), c.live) << c.method;
    }
    // The loop ends on method 4, so the setting stored is the effective value "False", although
    // the box is still ticked.
    w->settings().Save();
    EXPECT_EQ(modRegistry::GetRegSetting("", "ThreeStepSettings", "IsRefreshable", ""), "False");
    EXPECT_EQ(modRegistry::GetRegSetting("", "ThreeStepSettings", "DateRangeMethod", ""), "4");
    ui::Unload(w);
}
