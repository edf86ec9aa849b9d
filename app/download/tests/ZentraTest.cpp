// The metering-database wizard over a metering database on SQLite reached
// through a data source of a private odbc.ini: defaults, captions, date
// checks, the login outcomes, the customer tree, the list checks and the
// download of interval days into profiles.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <fstream>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/core/clsTimeZone.h"
#include "app/download/DownloadOptions.h"
#include "app/download/ZentraData.h"
#include "app/download/ProfileBounds.h"
#include "app/download/frmDLZentra.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/ZentraFixture.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "platform/dao/Dao.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/TreeView.h"
#include "app/model/testing/MissingMark.h"

using dltest::at;
using zentratest::Metering;

namespace {

// Drives the download wizard as a user would, filling fields and clicking Next, and compares the
// profiles, error texts and message boxes with what was put into the metering database. Downloads
// seed intervals, log in, choose meters, channels and dates, and read the delivered profiles;
// refreshes then change the database and fetch again. The code that turns interval days into
// samples is also run alone, over days made up in memory. Wizards share one login session, so the
// fixture clears it around each test, and a test builds its Metering object before the wizard logs
// in.
constexpr const char* ZentraSecret = "s3cr3t-Zentra-5521";
// Clears the session both before and after a test, because it outlives the wizard that filled it:
// a login left over would put its password into the next wizard's form and change what that test
// sees.
class Zentra : public ::testing::Test {
protected:
    void SetUp() override {
        viewtest::freshDocument();
        iotest::installUnits();
        zentra::Session() = {};
    }
    void TearDown() override { zentra::Session() = {}; }
    // One script serves the whole test. Answers are queued before the click that raises the box,
    // and the record of shown boxes keeps growing, so the second box of a test is shown()[1] even
    // when another wizard raised it.
    ui::ScriptedPrompts script;
    // Midnight at the start of the seeded days. Samples are labelled with the end of their
    // interval, so the first quarter hour of a profile starting here has the time start_ + 900 /
    // 86400.0, which is 00:15.
    const double start_ = oledate::DateSerial(2024, 3, 4);

    // Logical channel `chan` of R100 seeded with quarter hours from the
    // fixture's day and downloaded live by a wizard of its own.
    clsLoadshapeRef downloaded(Metering& m, int chan, int intervals) {
        m.Seed(100, chan, start_, intervals, [](int) { return 0; });
        auto* w = loggedIn();
        // Logical channels count from 1 and the wizard's channel boxes from 0, hence chan - 1:
        // logical channel 2 is box 1. The profile returned stays usable after the wizard is
        // unloaded, which the refresh tests rely on.
        const clsLoadshapeRef p = zentratest::Download(w, "R100", chan - 1);
        ui::Unload(w);
        return p;
    }

    // Fills in the login step and clicks Next without checking the outcome, so it serves failing
    // logins too. A caller that expects a failure must queue the answer to its message box first,
    // and one that needs a connection checks the step or Connected itself. The caller unloads the
    // wizard.
    frmDLZentra* loggedIn(const std::string& user = "ann", const std::string& password = ZentraSecret) {
        auto* w = ui::Load<frmDLZentra>();
        w->SetStep(0);
        w->txtUserName->setText(QString::fromStdString(user));
        w->txtPassword->setText(QString::fromStdString(password));
        w->cmdNext->click();
        return w;
    }

    // The first two channels of the meters listed, downloaded over their own
    // ranges by the wizard's last steps.
    static void DownloadTwoChannels(frmDLZentra* w, const char* meters, bool refreshable) {
        // Expects a wizard standing on step 1, fresh from the login. The first Next opens the
        // supplied list, the second checks the list and opens the dates, and the last one starts
        // the download, so the boxes and the list must be filled between the first two clicks.
        w->cmdNext->click();
        w->chkChannel[0]->setChecked(true);
        w->chkChannel[1]->setChecked(true);
        w->txtSourceList->setPlainText(meters);
        w->cmdNext->click();
        // Method 0 sets no dates of its own: StartDate and EndDate both read 0 under it, so each
        // channel is fetched over the range it has data for.
        w->fraDownloadDates->setDateRangeMethod(0);
        w->fraDownloadDates->setIsRefreshable(refreshable);
        w->cmdNext->click();
    }
};

}  // namespace

TEST_F(Zentra, AFreshInstallationsDefaultsAndCaptions) {
    auto* w = ui::Load<frmDLZentra>();
    EXPECT_TRUE(w->txtUserName->text().isEmpty());
    EXPECT_TRUE(w->txtPassword->text().isEmpty());
    EXPECT_EQ(w->Connection().DSN, "Zentrabase");
    EXPECT_EQ(w->Connection().DBMain, "Zentrabase_main");
    EXPECT_EQ(w->Connection().DBID, "Zentrabase_id");
    EXPECT_EQ(w->MissingDataFlag(), 1979715554);
    EXPECT_EQ(w->MissingDataPercent(), 50);
    EXPECT_TRUE(w->MissingDataAlert());
    EXPECT_EQ(w->SelectionMethod(), 0);
    EXPECT_EQ(w->ListType(), 2);
    EXPECT_EQ(w->cboListType->currentText(), "Meter Numbers");
    // The total-only box is locked in its ticked state while the list holds meter numbers, type 2;
    // switching to type 0 further down unlocks it.
    EXPECT_FALSE(w->chkTotalOnly->isEnabled());
    EXPECT_TRUE(w->chkTotalOnly->isChecked());
    EXPECT_EQ(w->fraDownloadDates->DateRangeMethod(), 0);
    EXPECT_FALSE(w->fraDownloadDates->chkIsRefreshable->isChecked());
    w->SetStep(0);
    EXPECT_EQ(w->Caption(), "Zentra Profile Download Wizard - Step 1 of 4");
    EXPECT_EQ(w->cmdNext->text(), "Next >");
    EXPECT_FALSE(w->cmdBack->isEnabled());
    EXPECT_FALSE(w->cmdOptions->isHidden());
    w->SetStep(3);
    EXPECT_EQ(w->Caption(), "Zentra Profile Download Wizard - Step 4 of 4");
    EXPECT_EQ(w->cmdNext->text(), "Download");
    EXPECT_EQ(w->CurrentPage(), 4);
    // Steps and pages are numbered apart. Step 2 shows page 2 for the supplied list or page 3 for
    // the tree, and step 3 shows page 4 either way, so changing the selection method here must
    // leave the page alone until the wizard goes back to step 2.
    w->setSelectionMethod(1);
    EXPECT_EQ(w->CurrentPage(), 4);
    w->SetStep(2);
    EXPECT_EQ(w->CurrentPage(), 3) << "the tree replaces the supplied list";
    w->setListType(0);
    EXPECT_TRUE(w->chkTotalOnly->isEnabled());
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "SelectionMethod"), "1");
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "DateRangeDays"), "") << "never written";
}

TEST_F(Zentra, TheDateChecks) {
    auto* w = ui::Load<frmDLZentra>();
    // The dates step is opened directly, without a login, because the checks run on the picked
    // dates before anything is fetched.
    w->SetStep(3);
    DateRangeFrame& d = *w->fraDownloadDates;
    d.setDateRangeMethod(0);
    EXPECT_EQ(w->StartDate(), 0);
    EXPECT_EQ(w->EndDate(), 0);
    d.setDateRangeMethod(4);
    d.setPickerStart(oledate::DateSerial(2008, 1, 1));
    d.setPickerEnd(oledate::DateSerial(2009, 8, 1));
    // Nineteen months is long enough to raise the question. Answering No must leave the wizard on
    // the dates step with nothing started.
    script.answerMsgBox(ui::mb::No);
    w->cmdNext->click();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Are you sure that you want to download that much data?");
    EXPECT_EQ(w->CurrentStep(), 3);
    // The range is now longer still, yet only one more box may appear: the check for future dates
    // comes before the question about the amount of data, so that question is not asked again.
    d.setPickerEnd(modDate::Today() + 1);
    script.answerMsgBox(ui::mb::OK);
    w->cmdNext->click();
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].text, "The specified starting and/or ending date(s) are in the future.");
    // Both dates lie in the past and only their order is wrong, so neither of the two earlier
    // checks can answer in place of this one.
    d.setPickerStart(oledate::DateSerial(2009, 8, 1));
    d.setPickerEnd(oledate::DateSerial(2009, 7, 1));
    script.answerMsgBox(ui::mb::OK);
    w->cmdNext->click();
    EXPECT_EQ(script.shown()[2].text, "Make sure that the selected start date is BEFORE the end date");
    EXPECT_FALSE(d.IsRefreshable()) << "a fixed range cannot be kept live";
    ui::Unload(w);
}

TEST_F(Zentra, ALoginConnectsOnceAndThePasswordIsNeverStored) {
    Metering m;
    auto* w = loggedIn();
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(w->CurrentStep(), 1);
    EXPECT_TRUE(w->Connected());
    EXPECT_TRUE(w->cmdOptions->isHidden());
    EXPECT_EQ(zentra::Session().password, ZentraSecret);
    // Going back does not drop the connection. With the same user name, Next must pass without a
    // second login and without a box, for which no answer is queued.
    w->cmdBack->click();
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 1) << "connected: Next passes at once";
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "Username"), "ann");
    // Searches the raw bytes of the settings file rather than one key, so the password is found
    // under whatever name it might be written. This works because the password is a string that
    // would not turn up there by chance.
    EXPECT_EQ(dltest::settingsFileBytes().find(ZentraSecret), std::string::npos);
    // The next wizard of the session offers this session's password.
    auto* again = ui::Load<frmDLZentra>();
    EXPECT_EQ(again->txtPassword->text().toStdString(), ZentraSecret);
    ui::Unload(again);
}

TEST_F(Zentra, ANewUserNameIsANewLogin) {
    Metering m;
    auto* w = loggedIn();
    ASSERT_TRUE(w->Connected());
    w->cmdBack->click();
    // The data source saved here does not exist. A wizard that read its settings again at the new
    // login would fail and stay on step 0, so reaching step 1 as bob shows that it kept the
    // connection settings it was loaded with.
    modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant("NoSuchSource"));
    w->txtUserName->setText("bob");
    // The options changed meanwhile are not read again, but the login is.
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 1);
    EXPECT_EQ(zentra::Session().user, "bob");
    ui::Unload(w);
}

TEST_F(Zentra, AnUnknownDataSourceCannotConnectAndAnEmptyDatabaseIsNoZentraDatabase) {
    odbcfixture::UsePrivateDataSources();
    // Settings must be saved before loggedIn, since the wizard takes its connection settings when
    // it loads and does not look at them again on Next.
    modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant("NoSuchSource"));
    script.answerMsgBox(ui::mb::OK);
    auto* w = loggedIn();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Unable to connect to Zentra Database.");
    EXPECT_EQ(script.shown()[0].title, "Error");
    // The box must tell the user about the failure without repeating the password just typed.
    EXPECT_EQ(script.shown()[0].text.find(ZentraSecret), std::string::npos);
    EXPECT_EQ(w->CurrentStep(), 0);
    EXPECT_FALSE(w->Connected());
    ui::Unload(w);

    const std::string empty = testing_home::makeTempDir("zempty") + "/empty.db";
    // This database opens without trouble but holds one unrelated table, so the connection
    // succeeds and the check of its contents is what turns the login down. The second message
    // therefore differs from the first, while the wizard stays on step 0 in both cases.
    dao::Database::OpenSqlite(empty)->Execute("create table t (a integer)");
    modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant(odbcfixture::Dsn));
    modRegistry::SaveRegSetting("", zentra::Section, "DBMain", Variant(empty));
    modRegistry::SaveRegSetting("", zentra::Section, "DBID", Variant(empty));
    script.answerMsgBox(ui::mb::OK);
    auto* old = loggedIn();
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].text, zentra::TooOldText);
    EXPECT_EQ(old->CurrentStep(), 0);
    ui::Unload(old);
}

TEST_F(Zentra, TheCustomerListAndTheTree) {
    Metering m;
    auto* w = loggedIn();
    // The selection method is set before Next leaves step 1, because it decides whether step 2
    // opens with the customers and their tree or with the supplied list.
    w->setSelectionMethod(1);
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentStep(), 2);
    ASSERT_EQ(w->CurrentPage(), 3);
    ui::ListView& list = *w->lvwCustomers;
    ASSERT_EQ(list.ItemCount(), 2);
    const int acme = list.FindKey("CUSTOMERC1");
    ASSERT_GT(acme, 0);
    EXPECT_EQ(list.ItemText(acme), "Acme");
    EXPECT_EQ(list.SubItem(acme, 1), "C1");
    EXPECT_EQ(list.ItemText(list.FindKey("CUSTOMERC2")), "") << "a Null name";
    emit list.ItemClick(acme);
    ui::TreeView& t = *w->tvwProfiles;
    // The expected tree for one customer. Keys join the kind of node to its id, and a channel's
    // key adds its position counted from 0, while its text counts from 1: CHANNELR100|1 reads
    // Channel #2. The figure in brackets is not the channel count, as R200 (3) has a single
    // channel below it.
    struct Node {
        const char *key, *parent, *image, *text;
    } nodes[] = {
        {"CUSTOMERC1", "", "CUSTOMER", "Acme"},
        {"ACCOUNTA1", "CUSTOMERC1", "ACCOUNT", "A1"},
        {"RECORDERR100", "ACCOUNTA1", "RECORDER", "R100 (3)"},
        {"CHANNELR100|0", "RECORDERR100", "CHANNEL", "Channel #1: Main(kWh)"},
        {"CHANNELR100|1", "RECORDERR100", "CHANNEL", "Channel #2: Reactive(kVARh)"},
        {"RECORDERR200", "ACCOUNTA1", "RECORDER", "R200 (3)"},
        {"CHANNELR200|0", "RECORDERR200", "CHANNEL", "Channel #1: Sub(kWh)"},
    };
    // Comparing the number of keys as well as looking up each expected one rules out extra nodes,
    // such as those of the other customer.
    EXPECT_EQ(t.Keys().size(), std::size(nodes));
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.key);
        ASSERT_TRUE(t.Exists(n.key));
        EXPECT_EQ(t.ParentKey(n.key), n.parent);
        EXPECT_EQ(t.Image(n.key), n.image);
        EXPECT_EQ(t.Text(n.key), n.text);
    }
    // Nothing ticked: the check says so.
    script.answerMsgBox(ui::mb::OK);
    w->cmdNext->click();
    EXPECT_EQ(script.shown().back().text, "Select at least one channel that you would like to download.");
    t.setChecked("RECORDERR100", true);
    // Setting the tick from code is followed by the signal a user's click would send. The wizard
    // answers it by passing the recorder's tick on to its channels, which makes two selected
    // channels from one ticked node.
    emit t.NodeCheck("RECORDERR100");
    EXPECT_TRUE(t.Checked("CHANNELR100|1"));
    EXPECT_EQ(w->SelectedChannelCount(), 2);
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentPage(), 4);
    ASSERT_EQ(w->SelectedChannels().size(), 2u);
    EXPECT_EQ(w->SelectedChannels()[1]->RecorderID, "R100");
    EXPECT_EQ(w->SelectedChannels()[1]->Channel, 1);
    // The same customer again keeps the ticks; another one drops them.
    emit list.ItemClick(acme);
    EXPECT_TRUE(t.Checked("CHANNELR100|1"));
    emit list.ItemClick(list.FindKey("CUSTOMERC2"));
    EXPECT_TRUE(t.Exists("RECORDERV400"));
    EXPECT_EQ(t.Image("RECORDERV400"), "VIRTUALRECORDER");
    // Returning to the first customer builds its nodes anew, so the channel exists again but its
    // tick is gone.
    emit list.ItemClick(acme);
    EXPECT_FALSE(t.Checked("CHANNELR100|1"));
    ui::Unload(w);
}

TEST_F(Zentra, TheListChecks) {
    Metering m;
    auto* w = loggedIn();
    w->cmdNext->click();  // supplied list
    ASSERT_EQ(w->CurrentPage(), 2);
    // Three answers for the three refusals that follow: no channel ticked, an empty list, and a
    // list holding nothing but line ends. The last two have different messages, so a list of blank
    // lines does not count as empty.
    for (int i = 0; i < 3; ++i) script.answerMsgBox(ui::mb::OK);
    w->cmdNext->click();
    EXPECT_EQ(script.shown().back().text, "Select at least one channel that you would like to download.");
    w->chkChannel[0]->setChecked(true);
    w->chkChannel[1]->setChecked(true);
    w->cmdNext->click();
    EXPECT_EQ(script.shown().back().text, "The list appears to be empty.");
    w->txtSourceList->setPlainText("\r\n\r\n");
    w->cmdNext->click();
    EXPECT_EQ(script.shown().back().text, "No valid data could be found for the item(s) in your list.");

    // Meters: a virtual one adds nothing and no line; an unknown 10-character
    // number with a leading 0 is tried again without it.
    w->txtSourceList->setPlainText("R200\r\nV400\r\n0123456789\r\n   \r\n");
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentPage(), 4);
    ASSERT_EQ(w->SelectedChannels().size(), 2u);
    EXPECT_EQ(w->SelectedChannels()[1]->RecorderID, "R200");
    EXPECT_EQ(w->SelectedChannels()[1]->Channel, 1) << "box 2 whatever the meter's channel count";
    EXPECT_EQ(w->ErrorText(), "123456789 -- Invalid Meter number.\r\n -- Invalid Meter number.\r\n");

    // Accounts: a box beyond a meter's channels adds nothing for it.
    w->cmdBack->click();
    // By account the boxes are held against the channels a meter really has: R100 gives two and
    // R200 one, three in all, although the meter list above gave R200 two. The error text starts
    // afresh with each check, so only A9 is left in it.
    w->setListType(1);
    w->txtSourceList->setPlainText("A1\nA9");
    w->cmdNext->click();
    ASSERT_EQ(w->SelectedChannels().size(), 3u);
    EXPECT_EQ(w->ErrorText(), "A9 -- Invalid Account number.\r\n");

    // Customers: every account's meters.
    w->cmdBack->click();
    // Here the virtual recorder V400 does count, unlike in the list of meter numbers, and it makes
    // the second channel.
    w->setListType(0);
    w->txtSourceList->setPlainText("C2");
    w->cmdNext->click();
    ASSERT_EQ(w->SelectedChannels().size(), 2u) << "R300's one channel and V400's";
    EXPECT_EQ(w->SelectedChannels()[0]->RecorderID, "R300");
    // A cancelled wizard shows no error list, whatever it collected.
    w->txtSourceList->setPlainText("C2\nC9");
    w->cmdBack->click();
    w->cmdNext->click();
    ASSERT_FALSE(w->ErrorText().empty());
    w->Cancel();
    // The recorder of information windows must exist before Unload, because unloading is when a
    // wizard shows the errors it collected. After Cancel it has to stay silent although the text
    // is not empty.
    zentratest::InfoWindows info;
    ui::Unload(w);
    EXPECT_TRUE(info.shown.empty());
}

// ---------------------------------------------------------------- samples

namespace {

// Days of `perDay` intervals: value i + 100 * day, status from `statusOf`.
zentra::DaySource Days(int days, int perDay, std::function<int32_t(int day, int i)> statusOf) {
    // The day counter sits behind a shared pointer because the lambda is stored and may be copied;
    // copies then go on from the same day instead of starting over. It also lets the lambda, whose
    // captures are constant, advance the count.
    auto day = std::make_shared<int>(0);
    return [=](std::vector<double>& v, std::vector<int32_t>& s, zentra::DayFill& c) {
        // False ends the source. The day is counted only after it has been filled, so Days(2, 96,
        // ...) delivers days 0 and 1 and then stops.
        if (*day >= days) return false;
        // Writes no further than v reaches. The statuses go to the same indices, so s must have at
        // least as much room as the part of v that is filled.
        for (int i = 0; i < perDay && i < static_cast<int>(v.size()); ++i) {
            v[static_cast<size_t>(i)] = i + 100.0 * *day;
            s[static_cast<size_t>(i)] = statusOf(*day, i);
        }
        // The counts give what the day claims to hold, even if v had less room, so a source can be
        // made to disagree with the profile's interval.
        c.valueCount = c.statusCount = perDay;
        ++*day;
        return true;
    };
}

}  // namespace

TEST_F(Zentra, TwoDaysOfQuarterHoursFillTheirSamplesWithTheStatusesMapped) {
    clsLoadshape p;
    p.SampleRate(900);
    const double start = oledate::DateSerial(2024, 3, 4);
    p.StartTime(start + 900 / 86400.0);
    const zentra::FillResult r = zentra::FillProfile(p, start, start, start + 1, zentra::DefaultMissingDataFlag,
                                                     Days(2, 96, [](int d, int i) {
                                                         // The results match a bit test against the default
                                                         // flag. 64 is bit 6 and 2 is bit 1, and both are set
                                                         // in the flag, so those samples are missing;
                                                         // 134217728 is bit 27, which is not set, so that
                                                         // sample keeps its value. In 1 << 27 | 2 the one
                                                         // matching bit is enough.
                                                         if (d == 0 && i == 3) return 64;          // missing
                                                         if (d == 0 && i == 4) return 134217728;   // preliminary
                                                         if (d == 1 && i == 5) return 1 << 27 | 2;  // bit 1
                                                         return 0;
                                                     }));
    EXPECT_EQ(p.NumPoints(true, true), 192);
    EXPECT_EQ(r.missing, 2);
    EXPECT_EQ(r.valid, 190);
    // Samples count from 1 and a day of quarter hours has 86400 / 900 = 96 of them, so interval i
    // of day d is sample 96 * d + i + 1. Day 1, interval 5 is sample 102, and the last one is
    // sample 192 with the value 95 + 100 = 195.
    EXPECT_EQ(p.Data(1), 0);
    EXPECT_EQ(p.Data(4), M);
    EXPECT_EQ(p.Data(5), 4) << "preliminary data counts as valid";
    EXPECT_EQ(p.Data(97), 100);
    EXPECT_EQ(p.Data(102), M);
    EXPECT_EQ(p.Data(192), 195);

    clsLoadshape q;
    q.SampleRate(900);
    q.StartTime(start + 900 / 86400.0);
    // The second day lies outside the window: all of it missing.
    const zentra::FillResult clipped =
        zentra::FillProfile(q, start, start, start, zentra::DefaultMissingDataFlag, Days(2, 96, [](int, int) { return 0; }));
    EXPECT_EQ(clipped.missing, 96);
    EXPECT_EQ(q.Data(97), M);

    clsLoadshape odd;
    // Seven seconds do not divide a day evenly, 86400 / 7 being about 12342.9, and the source
    // delivers 96 values. The mismatch must be refused with an error instead of being stretched
    // over the profile.
    odd.SampleRate(7);
    odd.StartTime(start + 7 / 86400.0);
    try {
        zentra::FillProfile(odd, start, start, start, 0, Days(1, 96, [](int, int) { return 0; }));
        FAIL() << "a day of another length";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 60005);
    }
}

TEST_F(Zentra, DaysPastTheSampleLimitAreRefusedBeforeTheProfileGrowsPastIt) {
    // One-second samples: a day of 86,400 each, so day 58 would pass 5,000,000.
    clsLoadshape p;
    p.SampleRate(1);
    p.Title1 = "Plant";
    const double start = oledate::DateSerial(2024, 3, 4);
    p.StartTime(start + 1 / 86400.0);
    try {
        // The source could deliver 1000 days, so only the limit can end this. After 57 days the
        // profile has 4,924,800 samples; the 58th would make 5,011,200.
        zentra::FillProfile(p, start, start, start + 1000, 0, Days(1000, 86400, [](int, int) { return 0; }));
        FAIL() << "not refused";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), dlbounds::ErrTooManySamples);
        // rfind with position 0 matches only at the beginning, so this checks how the message
        // starts and leaves its ending free. The end date is the start plus 58 days, the first day
        // count that does not fit.
        EXPECT_EQ(e.Description().rfind("The profile of Plant would span 2024-03-04 to 2024-05-01 at an interval of 1 second: ", 0),
                  0u)
            << e.Description();
    }
    EXPECT_LE(p.NumPoints(true, true), dlbounds::MaxSamples);
}

TEST_F(Zentra, TheOptionsAreStoredAtOnceUnlessCancelled) {
    auto* w = ui::Load<frmDLZentra>();
    // The handler is registered before the click because the dialog is modal: the click does not
    // return until the dialog closes, so the fields have to be filled from within.
    uitest::whenModal([](QWidget* d) {
        auto* o = dynamic_cast<frmOptionsZentra*>(d);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->DSN(), "Zentrabase");
        // The dialog shows the flag as 32 binary digits, highest bit first, while the settings
        // keep the same number in decimal, 1979715554. Pressing OK without touching the field must
        // give that number back unchanged.
        EXPECT_EQ(o->txtMissingDataFlag->text().toStdString(), "01110110000000000000111111100010");
        o->txtDSN->setText("Other");
        o->updnMissingDataPercent->setValue(20);
        o->cmdOK->click();
    });
    w->cmdOptions->click();
    EXPECT_EQ(w->Connection().DSN, "Other");
    EXPECT_EQ(w->MissingDataPercent(), 20);
    // Read while the wizard is still open, so the value was stored by OK and not by unloading.
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "DSN"), "Other");
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "MissingDataPercent"), "20");
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "MissingDataFlag"), "1979715554");
    uitest::whenModal([](QWidget* d) {
        auto* o = dynamic_cast<frmOptionsZentra*>(d);
        ASSERT_TRUE(o);
        o->txtDSN->setText("Third");
        o->cmdCancel->click();
    });
    w->cmdOptions->click();
    EXPECT_EQ(w->Connection().DSN, "Other");
    EXPECT_EQ(modRegistry::GetRegSetting("", zentra::Section, "DSN"), "Other");
    ui::Unload(w);
}

TEST_F(Zentra, TwoDaysOfQuarterHoursAreDownloadedWithTheirStatusesMapped) {
    Metering m;
    const double start = oledate::DateSerial(2024, 3, 4);
    // The seeded values run k + 0.5 with k from 0, so sample n should read n - 0.5: sample 5 is
    // 4.5 and sample 192 is 191.5. The statuses at k = 3 and k = 100 make samples 4 and 101
    // missing, while the one at k = 4 leaves its value standing.
    m.Seed(100, 1, start, 192, [](int k) { return k == 3 ? 64 : k == 4 ? 134217728 : k == 100 ? 2 : 0; });
    auto* w = loggedIn();
    zentratest::Download(w, "R100");
    EXPECT_EQ(w->ErrorText(), "");
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(true, true), 192);
    EXPECT_EQ(p->StartTime(), start + 900 / 86400.0);
    EXPECT_EQ(p->Data(1), 0.5);
    EXPECT_EQ(p->Data(4), M);
    EXPECT_EQ(p->Data(5), 4.5) << "preliminary data counts as valid";
    EXPECT_EQ(p->Data(101), M);
    EXPECT_EQ(p->Data(192), 191.5);
    EXPECT_EQ(p->Title1, "R100");
    EXPECT_EQ(p->Title2, "Ch #1 (kWh)");
    EXPECT_EQ(p->Customer, "Acme (C1)");
    EXPECT_EQ(p->AccountNumber, "A1");
    EXPECT_EQ(p->MeterNumber, "R100");
    EXPECT_EQ(p->SampleRate(), 900);
    // Labelled with the recorder's clock (GMT without daylight time), not the
    // computer's: a zone of the machine that keeps that clock.
    ASSERT_TRUE(p->TimeZone());
    EXPECT_NE(p->TimeZone()->StandardName, modTimeZone::GetCurrentTimeZone()->StandardName);
    EXPECT_FALSE(p->TimeZone()->StandardName.empty());
    EXPECT_EQ(p->TimeZone()->Bias(2024), 0);
    EXPECT_FALSE(p->TimeZone()->ObserveDST(2024));
    EXPECT_FALSE(p->ObserveDST());
    EXPECT_EQ(p->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    // The source keeps what a later refresh needs to find the channel again, its logical number
    // and its unit, but not the name of the user who downloaded it.
    auto s = std::dynamic_pointer_cast<clsSourceZentra>(p->Source());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsRefreshable);
    EXPECT_EQ(s->LogicalChannel, 1);
    EXPECT_EQ(s->Uom, 1);
    EXPECT_TRUE(s->Username.empty());
    ui::Unload(w);
}


TEST_F(Zentra, HalfTheIntervalsMissingPassesAndOneMoreGetsTheNote) {
    Metering m;
    const double start = oledate::DateSerial(2024, 3, 4);
    // The limit is 50 percent and only passing it brings the note. R100 misses 48 of 96 intervals,
    // exactly half, and R200 misses k = 0 to 48, which is 49 of 96 or about 51 percent.
    m.Seed(100, 1, start, 96, [](int k) { return k < 48 ? 64 : 0; });
    m.Seed(200, 1, start, 96, [](int k) { return k <= 48 ? 64 : 0; });
    auto* w = loggedIn();
    zentratest::Download(w, "R100\nR200");
    EXPECT_EQ(w->Loadshapes().Count(), 2) << "a profile with the note is still delivered";
    EXPECT_EQ(w->ErrorText(), "Account:A1 Meter: R200 Channel: 1 -- Exceeds 50% missing data\r\n");
    // Placed before Unload, since the collected errors are shown at that moment.
    zentratest::InfoWindows info;
    ui::Unload(w);
    EXPECT_EQ(info.shown, std::vector<std::string>{"Zentra Download Errors! (19): The following errors occurred:\r\n\r\n"
                                                   "Account:A1 Meter: R200 Channel: 1 -- Exceeds 50% missing data\r\n"});
}

TEST_F(Zentra, ARefreshFetchesTheLastDayAgainAndTheDaysAfterIt) {
    Metering m;
    const double start = start_;
    const clsLoadshapeRef p = downloaded(m, 1, 192);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->NumPoints(true, true), 192);
    // The last day is rewritten with other values and a third day arrives.
    m.f.Db().Execute("delete from intervaldata where gmt >= ?", {Variant::Date(start + 1)});
    // Seeding starts over at k = 0 on the second day, so sample 97 changes from 96.5 to 0.5 if the
    // last day is really fetched again. One old day and two new ones make 96 + 192 = 288 samples.
    m.Seed(100, 1, start + 1, 192, [](int) { return 0; });
    m.f.Db().Execute("update chans set firstdata = ? where recid = 100", {Variant::Date(start + 900 / 86400.0)});

    const zentratest::Refreshed r = zentratest::Refresh(p);
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(p->NumPoints(true, true), 288);
    EXPECT_EQ(p->Data(1), 0.5) << "the days before stay";
    EXPECT_EQ(p->Data(97), 0.5) << "the last day again, from the new rows";
    EXPECT_EQ(p->Data(288), 191.5);
}

TEST_F(Zentra, ARefreshWhoseChannelChangedSaysSoAndChangesNothing) {
    Metering m;
    const double start = start_;
    const clsLoadshapeRef p = downloaded(m, 1, 192);
    ASSERT_TRUE(p);
    // Logical channel 1 now measures another unit, and more data arrived.
    m.Seed(100, 1, start + 2, 96, [](int) { return 0; });
    // The last data time moves past the end of the profile, so there is something new to fetch and
    // the refresh cannot end early for want of data. The changed unit alone has to stop it.
    m.f.Db().Execute("update chans set uom = 2, firstdata = ?, lastdata = ? where recid = 100 and logchan = 1",
                     {Variant::Date(start), Variant::Date(start + 3 - 900 / 86400.0)});
    // The unit is kept in two tables, the ID database's channels and the store's copy of them, and
    // both are changed so that they agree with each other and differ only from the unit in the
    // profile's source.
    m.f.Db().Execute("update recorderchan set uom = 2 where rid = 100 and logicalchan = 1");
    const zentratest::Refreshed r = zentratest::Refresh(p);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.errors, std::string("Account:A1 Meter: R100 Channel: 1 -- ") + zentra::ChannelChangedText + "\r\n");
    EXPECT_EQ(p->NumPoints(true, true), 192);
    // The old samples must survive a refused refresh: mixing values of two units in one profile
    // would be worse than leaving it as it was.
    EXPECT_EQ(p->Data(192), 191.5);
}

TEST_F(Zentra, ARefreshFollowsTheLogicalChannelWhereverItStandsNow) {
    Metering m;
    const double start = start_;
    const clsLoadshapeRef p = downloaded(m, 2, 96);
    ASSERT_TRUE(p);
    auto s = std::dynamic_pointer_cast<clsSourceZentra>(p->Source());
    ASSERT_EQ(s->LogicalChannel, 2);
    // Channel 1 goes: logical channel 2 now stands first.
    m.f.Db().Execute("delete from chans where recid = 100 and logchan = 1");
    m.f.Db().Execute("delete from recorderchan where rid = 100 and logicalchan = 1");
    m.Seed(100, 2, start + 1, 96, [](int) { return 0; });
    m.f.Db().Execute("update chans set firstdata = ? where recid = 100", {Variant::Date(start + 900 / 86400.0)});
    EXPECT_EQ(zentratest::Refresh(p).errors, "");
    // The source follows the logical channel and corrects its position, which counts from 0: with
    // channel 1 gone, logical channel 2 is now at position 0. A refresh that trusted the old
    // position would have missed it.
    EXPECT_EQ(s->Channel, 0);
    EXPECT_EQ(p->NumPoints(true, true), 192);
}

TEST_F(Zentra, ImportListReadsOneItemALine) {
    const std::string path = testing_home::makeTempDir("zlist") + "/meters.csv";
    // Written in binary so that the mixed line ends reach the file as they stand. The import turns
    // them into plain newlines, keeps the blank line and ends the last item with a newline
    // although the file does not.
    std::ofstream(path, std::ios::binary) << "R100\r\nR200\n\nR300";
    auto* w = ui::Load<frmDLZentra>();
    script.answerFiles({path});
    w->cmdImportList->click();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].request.title, "Import File");
    EXPECT_TRUE(script.shown()[0].request.fileMustExist);
    EXPECT_EQ(w->txtSourceList->toPlainText().toStdString(), "R100\nR200\n\nR300\n");
    script.cancelFileDialog();
    w->cmdImportList->click();
    EXPECT_EQ(w->txtSourceList->toPlainText().toStdString(), "R100\nR200\n\nR300\n") << "cancelled: nothing changes";
    ui::Unload(w);
}

// The autumn day of a recorder on New York's clock: 25 hours, both passes of
// the repeated hour kept in a profile on the recorder's clock.
TEST_F(Zentra, BothPassesOfTheRepeatedHourAreKeptAndTheSumIsTheStoredSum) {
    Metering m;
    auto* w = loggedIn();
    zentratest::ExpectBothPassesOfTheAutumnHour(m, w, 1.0);
    ui::Unload(w);
}

// A profile of standard time cannot hold the hour twice: it is averaged, and
// the note says so.
TEST_F(Zentra, AStandardTimeProfileAveragesTheRepeatedHourAndSaysSo) {
    Metering m;
    m.UseDaylightZone(100);
    // Midnight of 2 November on New York's daylight clock, which is four hours behind GMT. The
    // seeded values therefore start at the first quarter hour of the day before the clocks go
    // back.
    const double gmt = oledate::DateSerial(2024, 11, 2) + 4 / 24.0;
    m.SeedHours(100, 1, gmt, 73, [](int k) { return 1.0 + k; });
    const double day = oledate::DateSerial(2024, 11, 2);
    auto p = std::make_shared<clsLoadshape>();
    auto s = std::make_shared<clsSourceZentra>();
    s->RecorderID = "R100";
    p->Source(s);
    p->SampleRate(900);
    p->StartTime(day + 900 / 86400.0);
    p->TimeZone(modTimeZone::GetCurrentTimeZone());
    // Without daylight time the profile has one place for each clock time, so the two passes of
    // the repeated hour have to share their samples.
    p->ObserveDST(false);
    // The profile already holds 2 November as zeros. The request covers that day and the next, so
    // it has to overwrite the old samples as well as add 96 new ones.
    for (int32_t i = 1; i <= 96; ++i) p->Data(i, DemandFlag::Raw, false, 0.0);
    zentra::Database d;
    zentra::ConnectionSettings c;
    c.DSN = odbcfixture::Dsn;
    c.DBMain = c.DBID = zentratest::FileOf(m.f.ConnectString());
    ASSERT_EQ(d.Connect(c, "ann", ZentraSecret).result, zentra::ConnectResult::Connected);
    std::string errors;
    zentra::DownloadOptions o;
    ASSERT_TRUE(d.RequestData(*p, *s, day, day + 1, o, errors)) << errors;
    // The account is blank in the note because the source was given nothing but a recorder id.
    EXPECT_EQ(errors, "Account: Meter: R100 Channel: 1 -- " + zentra::AveragedHourText(day + 1) + "\r\n");
    EXPECT_EQ(p->NumPoints(true, true), 192);
    // Sample 96 + 5 is the quarter hour from 01:00 to 01:15 on 3 November. Its first pass is k =
    // 100 with the value 101, its second comes four quarter hours later at k = 104 with 105, and
    // the profile gets their mean, 103.
    EXPECT_EQ(p->Data(96 + 5), (101.0 + 105.0) / 2);
}

TEST_F(Zentra, ARangeWithoutRowsSaysSoAndMakesNoProfile) {
    Metering m;
    m.Seed(100, 1, start_, 96, [](int) { return 0; });
    auto* w = loggedIn();
    // The channel has data, but none ten days after the seeded day, so the miss shows only when
    // the rows are read. The text differs from that of a channel without any data times, and the
    // account is known by then.
    const clsLoadshapeRef p = zentratest::DownloadRange(w, "R100", start_ + 10, start_ + 11);
    EXPECT_FALSE(p);
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_EQ(w->ErrorText(), "Account:A1 Meter: R100 Channel: 1 -- No data exists for this channel.\r\n");
    ui::Unload(w);
}

TEST_F(Zentra, AChannelWithoutDataNamesItsMeter) {
    Metering m;
    m.f.Db().Execute("update chans set firstdata = NULL, lastdata = NULL where recid = 300");
    auto* w = loggedIn();
    zentratest::Download(w, "R300");
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_EQ(w->ErrorText(), "Account: Meter: R300 Channel: 1 -- No data available\r\n");
    ui::Unload(w);
}

// Both channels of a meter come from one fetch of its days, each profile with
// its own channel's values.
TEST_F(Zentra, TheChannelsOfOneMeterAreReadWithOneFetch) {
    Metering m;
    m.Seed(100, 1, start_, 192, [](int) { return 0; });
    m.Seed(100, 2, start_, 96, [](int k) { return k == 7 ? 64 : 0; });
    // A row holds several intervals, and only the first value of each is raised. That is why
    // sample 1 of the second channel reads 1000.5 while sample 2 is still 1.5; values mixed up
    // between the channels would show at once.
    m.f.Db().Execute("update intervaldata set value1 = value1 + 1000 where logicalchan = 2");
    m.Seed(200, 1, start_, 96, [](int) { return 0; });
    std::vector<std::string> fetched;
    zentra::SetFetchHookForTests([&fetched](const std::string& recorder) { fetched.push_back(recorder); });
    auto* w = loggedIn();
    DownloadTwoChannels(w, "R100\nR200", true);
    // The hook refers to a local vector, so it has to be removed before the test ends or a later
    // download would write to a vector that is gone.
    zentra::SetFetchHookForTests({});
    // One entry per meter and in list order: two fetches serve the three profiles that are
    // delivered.
    EXPECT_EQ(fetched, (std::vector<std::string>{"R100", "R200"}));
    // R200 has one channel: its second is not found before any fetch.
    EXPECT_EQ(w->ErrorText(), "Account: Meter: R200 Channel: 2 -- Not Found\r\n");
    ASSERT_EQ(w->Loadshapes().Count(), 3);
    const clsLoadshapeRef one = w->Loadshapes().Item(1), two = w->Loadshapes().Item(2);
    EXPECT_EQ(one->Title2, "Ch #1 (kWh)");
    EXPECT_EQ(one->NumPoints(true, true), 192);
    EXPECT_EQ(one->Data(1), 0.5);
    EXPECT_EQ(one->Data(192), 191.5);
    EXPECT_EQ(two->Title2, "Ch #2 (kVARh)");
    EXPECT_EQ(two->NumPoints(true, true), 96);
    EXPECT_EQ(two->Data(1), 1000.5);
    EXPECT_EQ(two->Data(2), 1.5);
    EXPECT_EQ(two->Data(8), M);
    EXPECT_EQ(w->Loadshapes().Item(3)->MeterNumber, "R200");
    ui::Unload(w);
}

// The channels of a meter look up its account and customer once, and each
// channel says what the lookup found: a missing account or customer is
// named on every channel's line.
TEST_F(Zentra, EachChannelOfAMeterSaysItsMissingAccountOrCustomer) {
    // Each lookup that fails leaves two lines for each of the two channels, and the account stays
    // blank in them. The texts are compared whole, so the order of the lines counts too.
    const struct {
        const char* remove;
        std::string lines;
    } cases[] = {
        {"delete from Account where aid = 10",
         "Account: Meter: R100 Channel: 1 -- Missing account information\r\n"
         "Account: Meter: R100 Channel: 1 -- Object variable or With block variable not set\r\n"
         "Account: Meter: R100 Channel: 2 -- Missing account information\r\n"
         "Account: Meter: R100 Channel: 2 -- Object variable or With block variable not set\r\n"},
        {"delete from Customer where cid = 1",
         "Account: Meter: R100 Channel: 1 -- Missing customer information\r\n"
         "Account: Meter: R100 Channel: 1 -- Object variable or With block variable not set\r\n"
         "Account: Meter: R100 Channel: 2 -- Missing customer information\r\n"
         "Account: Meter: R100 Channel: 2 -- Object variable or With block variable not set\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remove);
        // A new metering database for each case, so the row deleted in the first is back for the
        // second.
        Metering m;
        m.Seed(100, 1, start_, 96, [](int) { return 0; });
        m.Seed(100, 2, start_, 96, [](int) { return 0; });
        m.f.Db().Execute(c.remove);
        auto* w = loggedIn();
        DownloadTwoChannels(w, "R100", false);
        EXPECT_EQ(w->ErrorText(), c.lines);
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
    }
}

// A channel's download reads its own rows only, however many its meter's
// other channels hold.
TEST_F(Zentra, AChannelsDownloadReadsNoRowOfAnotherChannel) {
    std::vector<long long> fetched;
    for (const int otherIntervals : {0, 960}) {
        SCOPED_TRACE(otherIntervals);
        Metering m;
        m.Seed(100, 2, start_, 192, [](int) { return 0; });
        // 960 quarter hours are ten days, starting two days before the range, so the other channel
        // has rows before, within and after the days asked for.
        if (otherIntervals > 0) m.Seed(100, 1, start_ - 2, otherIntervals, [](int) { return 0; });
        auto* w = loggedIn();
        // Reset after the login, so that the rows it reads do not enter the count; the count is
        // taken as soon as the download returns.
        dao::ResetRowCounts();
        // The last argument is the box, counted from 0, so 1 picks logical channel 2. The end date
        // is included: start_ to start_ + 1 gives two days, 192 samples.
        const clsLoadshapeRef p = zentratest::DownloadRange(w, "R100", start_, start_ + 1, 1);
        fetched.push_back(dao::RowsFetched());
        EXPECT_EQ(w->ErrorText(), "");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Title2, "Ch #2 (kVARh)");
        EXPECT_EQ(p->NumPoints(true, true), 192);
        EXPECT_EQ(p->Data(1), 0.5);
        EXPECT_EQ(p->Data(192), 191.5);
        ui::Unload(w);
    }
    // Equal counts mean the other channel's 960 intervals cost the download not a single row.
    EXPECT_EQ(fetched[0], fetched[1]);
}

TEST_F(Zentra, ADownloadReadsItsRangeWithAsManyStatementsHoweverLong) {
    Metering m;
    // The helper is given a way to log in rather than a finished wizard, so it can open one at the
    // moment it needs it, after preparing the database.
    zentratest::ExpectADownloadReadsItsRangeAtOnce(m, [this] { return loggedIn(); });
}

TEST_F(Zentra, AMetersLookupsRunOnceForAllItsChannels) {
    Metering m;
    zentratest::ExpectAMetersLookupsRunOnceForAllItsChannels(m, [this] { return loggedIn(); });
}

TEST_F(Zentra, MetersOfOneAccountLookItUpOnceACall) {
    Metering m;
    zentratest::ExpectMetersOfOneAccountLookItUpOnceACall(m);
}

TEST_F(Zentra, TheWizardsMetersShareOneDownload) {
    Metering m;
    zentratest::ExpectTheWizardsMetersShareOneDownload(m, [this] { return loggedIn(); });
}

TEST_F(Zentra, AMissingAccountIsSaidForItsMetersChannelsOnly) {
    Metering m;
    zentratest::ExpectAMissingAccountIsSaidForItsMetersChannelsOnly(m);
}

TEST_F(Zentra, ALoginAndADownloadConnectOnce) {
    Metering m;
    // The login has to run inside the helper: a wizard handed over already logged in would have
    // connected before the helper could start counting.
    zentratest::ExpectALoginAndDownloadConnectOnce(m, [this] { return loggedIn(); });
}
