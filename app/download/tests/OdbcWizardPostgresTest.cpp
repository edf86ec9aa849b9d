// The ODBC download wizard on the PostgreSQL test cluster: the login branches
// with a password role, and a download and a refresh whose server connection
// is ended part way.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/download/frmDLODBC.h"
#include "app/download/frmLogin.h"
#include "app/download/tests/OdbcWizardFixture.h"
#include "app/download/tests/OdbcWizardSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using odbcfixture::Role;
using odbcfixture::RolePassword;
using odbcwizard::Jan;

// Gives each test its own database on the cluster, filled by FillWizardTables, and settings that
// point the wizard at it. Tests drive the real form, then change the server side through admin()
// connections, so a test can add rows, lock a role or cut the wizard off between two steps.
class OdbcWizardPostgresTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, which matters because db_
    // is still null at that point. The settings come last, as they need the new database's name,
    // and they must be in place before a test loads the wizard.
    void SetUp() override {
        if (testsupport::PgSocketDir().empty()) GTEST_SKIP() << "no test cluster (run through ctest)";
        Locale::SetCurrent("en_US");
        viewtest::freshDocument();
        iotest::installUnits();
        db_ = std::make_unique<odbcfixture::PgDatabase>("dlodbcwiz", odbcwizard::FillWizardTables);
        odbcwizard::PointSettingsAt(odbcfixture::PgDsn, db_->Name());
    }
    // Each call opens a connection of its own, apart from the wizard's, so it still works after
    // the wizard's session has been ended. Used as a temporary it lives until the end of the
    // statement, long enough to be passed as *admin() into a helper.
    std::unique_ptr<dao::Database> admin() {
        return std::make_unique<dao::Database>(testsupport::PgConnectString(db_->Name()));
    }
    // GRANT ON ALL TABLES reaches the tables that exist when it runs, not later ones, so this has
    // to follow the filling of the database in SetUp.
    void AllowRole() {
        odbcfixture::RequirePasswordForRole();
        admin()->Execute(std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ") + Role);
    }
    // Ends every other session on the database, as a server restart or an
    // administrator would.
    void EndTheWizardsSession() {
        // The datname test spares sessions on other databases of the cluster, and the pid test
        // spares the one running this statement. Counting the function's result makes the server
        // call it for each session found.
        admin()->Scalar("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = ? AND pid <> "
                        "pg_backend_pid()",
                        {Variant(db_->Name())});
    }
    // The wizard, still loaded, after a download of channel 11 by the superuser.
    frmDLODBC* DownloadedBy() {
        // The steps are checked with EXPECT because gtest's ASSERT macros need a function
        // returning void. The caller has to unload the wizard.
        frmDLODBC* w = ui::Load<frmDLODBC>();
        EXPECT_TRUE(odbcwizard::ToTreeStep(w, "", "postgres", ""));
        EXPECT_TRUE(odbcwizard::ToDateStep(w, {11}));
        w->cmdNext->click();
        return w;
    }
    // A profile of channel 11 as a download of the superuser left it.
    clsLoadshapeRef Downloaded() {
        // The reference is taken before the unload, so the profile outlives the wizard that made
        // it.
        frmDLODBC* w = DownloadedBy();
        EXPECT_EQ(w->Loadshapes().Count(), 1);
        clsLoadshapeRef p = w->Loadshapes().Item(1);
        ui::Unload(w);
        return p;
    }
    std::unique_ptr<odbcfixture::PgDatabase> db_;
    // Stands in for message boxes and beeps: it records what was shown and hands out the answers a
    // test has queued.
    ui::ScriptedPrompts prompts_;
};

// One modal run goes through the three outcomes of the login step: no password gives a beep and no
// box, a wrong one gives an error box and stays on step 0, the right one reaches step 1. The
// handler is registered before ShowDownload, which does not return until the wizard is closed,
// here by Cancel.
TEST_F(OdbcWizardPostgresTest, TheShownWizardTellsARefusedLoginAndLogsInWithTheRightPassword) {
    AllowRole();
    frmDLODBC* w = ui::Load<frmDLODBC>();
    uitest::whenModal([&](QWidget*) {
        w->txtUserName->setText(Role);
        w->cmdNext->click();  // no password: a beep, the password box
        EXPECT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::Beep), 1);
        EXPECT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
        w->txtPassword->setText("wrong");
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 0);
        EXPECT_EQ(prompts_.last().text, "Invalid username and/or password.");
        EXPECT_EQ(prompts_.last().title, "Error");
        w->txtPassword->setText(RolePassword);
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 1);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
}

// The profile was downloaded by the superuser; its source is then rewritten to the password role
// without a password. The form holds that same user with the password, so the refresh can log in
// without a message box and stores the password in the source.
TEST_F(OdbcWizardPostgresTest, ARefreshTakesTheFormsPasswordForTheFormsUserWithoutAsking) {
    AllowRole();
    clsLoadshapeRef p = Downloaded();
    auto s = std::dynamic_pointer_cast<clsSourceODBC>(p->Source());
    s->Username = Role;
    s->Password.clear();  // as read back from a file
    // The 192 rows held end at 3 January 00:00, so these four follow on directly and a successful
    // refresh holds 196.
    odbcwizard::AddRows(*admin(), 11, Jan(3, 0, 15), 4, [](int) { return 9.0; }, [](int) { return 0; });
    frmDLODBC* w = ui::Load<frmDLODBC>();
    w->txtUserName->setText(Role);
    w->txtPassword->setText(RolePassword);
    ProfileSet set{p};
    w->RefreshData(set, 0, 0);
    EXPECT_TRUE(w->RefreshResult()) << w->ErrorText();
    EXPECT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
    EXPECT_EQ(s->Password, RolePassword);  // kept for the rest of the session
    EXPECT_EQ(p->NumPoints(), 196);
    ui::Unload(w);
}

// Every source gets a stale password, so the first login is refused and the asking starts. Three
// wrong answers give three boxes, and the closing list of profiles is the fourth. A second refresh
// with the right password then shows that the same profile can still be brought up to date.
TEST_F(OdbcWizardPostgresTest, ARefreshAsksForARefusedLoginAtMostThreeTimesAndSaysWhichProfilesItLeft) {
    AllowRole();
    frmDLODBC* down = ui::Load<frmDLODBC>();
    ASSERT_TRUE(odbcwizard::ToTreeStep(down, "", "postgres", ""));
    ASSERT_TRUE(odbcwizard::ToDateStep(down, {11, 12, 21}));
    down->cmdNext->click();
    ProfileSet set = down->Loadshapes();
    ui::Unload(down);
    ASSERT_EQ(set.Count(), 3);
    std::vector<long> points;
    std::string names;
    for (const clsLoadshapeRef& p : set) {
        auto s = std::dynamic_pointer_cast<clsSourceODBC>(p->Source());
        s->Username = Role;
        s->Password = "stale";
        points.push_back(p->NumPoints());
        // Built in the order of the set, since the closing box is compared with this text as a
        // whole.
        names += "\n" + p->Title1 + " (" + p->Title2 + ")";
    }
    // New rows wait on the server, so a refresh that got through despite the refusals would show
    // as four more points.
    odbcwizard::AddRows(*admin(), 11, Jan(3, 0, 15), 4, [](int) { return 9.0; }, [](int) { return 0; });
    frmDLODBC* w = ui::Load<frmDLODBC>();
    // One round queues the OK for the error box and a handler for the login form that follows it.
    // Should the refresh ask fewer than three times, an answer stays queued and the pendingAnswers
    // check fails.
    for (int i = 0; i < 3; ++i) {
        prompts_.answerMsgBox(ui::mb::OK);
        uitest::whenModal([](QWidget* f) {
            auto* login = static_cast<frmLogin*>(f);
            EXPECT_EQ(login->Caption(), "Login - ODBC Connection");
            login->txtPassword->setText("still wrong");
            login->cmdOK->click();
        });
    }
    w->RefreshData(set, 0, 0);
    EXPECT_FALSE(w->RefreshResult());
    // Three asks for the first profile; the others are not asked again, but
    // the end of the refresh names all three.
    ASSERT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 4);
    EXPECT_EQ(prompts_.last().text,
              "These profiles were not refreshed, as the database accepted no login for them:" + names);
    EXPECT_EQ(prompts_.last().title, "Error");
    EXPECT_EQ(prompts_.pendingAnswers(), 0u);
    // Items of a ProfileSet count from 1, the vector from 0.
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(set.Item(i)->NumPoints(), points[static_cast<size_t>(i - 1)]);
    // The right answer logs in and refreshes, without a word of profiles left.
    prompts_.clear();
    // The clear before this drops the four boxes already recorded, so the count of 1 further down
    // is this refresh's own box for the stale login.
    prompts_.answerMsgBox(ui::mb::OK);
    uitest::whenModal([](QWidget* f) {
        auto* login = static_cast<frmLogin*>(f);
        login->txtPassword->setText(RolePassword);
        login->cmdOK->click();
    });
    clsLoadshapeRef eleven;
    size_t at = 0;
    // Channel 11 is looked up by its ID rather than by position, because it is the one that was
    // given new rows; its index also finds its old point count.
    for (long i = 1; i <= 3; ++i)
        if (std::dynamic_pointer_cast<clsSourceODBC>(set.Item(i)->Source())->ChannelID == 11) {
            eleven = set.Item(i);
            at = static_cast<size_t>(i - 1);
        }
    ASSERT_TRUE(eleven);
    ProfileSet one{eleven};
    frmDLODBC* again = ui::Load<frmDLODBC>();
    again->RefreshData(one, 0, 0);
    EXPECT_TRUE(again->RefreshResult()) << again->ErrorText();
    EXPECT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<clsSourceODBC>(eleven->Source())->Password, RolePassword);
    EXPECT_EQ(eleven->NumPoints(), points[at] + 4);
    ui::Unload(again);
    ui::Unload(w);
}

// The session is ended between channels 11 and 12: the first has arrived complete with 192 points,
// the second fails while its rows are asked for, and the third already fails at its information
// query. What arrived stays in the list, and the error text is shown once, when the wizard
// unloads.
TEST_F(OdbcWizardPostgresTest, ADownloadWhoseServerSessionEndsKeepsWhatArrivedAndSaysWhatDidNot) {
    odbcwizard::RecordedInfoBoxes boxes;
    frmDLODBC* w = ui::Load<frmDLODBC>();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w, "", "postgres", ""));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11, 12, 21}));
    // The hook runs before a statement is sent. Matching both the table and the channel lets the
    // information query of channel 12 through, which is why the error can still name Adams (HVAC).
    w->Connection().setBeforeStatement([this](const std::string& sql) {
        if (sql.find("IntervalData") != std::string::npos && sql.find("ChannelID=12") != std::string::npos)
            EndTheWizardsSession();
    });
    w->cmdNext->click();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 192);
    EXPECT_NE(w->ErrorText().find("Adams (HVAC) [RequestData] -- "), std::string::npos) << w->ErrorText();
    // The channels after it cannot reach the server either, and say so.
    EXPECT_NE(w->ErrorText().find("[RequestInfo] -- Invalid start time."), std::string::npos) << w->ErrorText();
    ui::Unload(w);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Adams (HVAC) [RequestData]"), std::string::npos);
}

// The server has a further day of 96 rows and a changed reading, 77 in place of 59.5 at 06:00 on 2
// January, so a partly applied refresh would be visible. The session ends just before the interval
// rows are asked for. Comparing the vectors covers the number of points as well as their values.
TEST_F(OdbcWizardPostgresTest, ARefreshWhoseServerSessionEndsLeavesTheProfileListAsItWas) {
    clsLoadshapeRef p = Downloaded();
    ASSERT_EQ(p->NumPoints(), 192);
    std::vector<double> before;
    p->CopyYVectorOut(before, DemandFlag::Raw, true);
    odbcwizard::AddRows(*admin(), 11, Jan(3, 0, 15), 96, [](int) { return 9.0; }, [](int) { return 0; });
    admin()->Execute("UPDATE IntervalData SET Value = 77 WHERE ChannelID = 11 AND Timestamp = '2009-01-02 06:00:00'");
    odbcwizard::RecordedInfoBoxes boxes;
    frmDLODBC* w = ui::Load<frmDLODBC>();
    w->txtUserName->setText("postgres");
    w->Connection().setBeforeStatement([this](const std::string& sql) {
        if (sql.find("IntervalData") != std::string::npos) EndTheWizardsSession();
    });
    ProfileSet set{p};
    w->RefreshData(set, 0, 0);
    EXPECT_FALSE(w->RefreshResult());
    std::vector<double> after;
    p->CopyYVectorOut(after, DemandFlag::Raw, true);
    EXPECT_EQ(after, before);
    ui::Unload(w);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Adams (Lighting) [RequestData] -- "), std::string::npos) << boxes.shown[0];
}

// The day has 3 rows before 01:00, 8 in the repeated hour and 89 from 02:00, 100 in all. Holding
// them takes a computer clock that also repeats 01:00 on that day.
TEST_F(OdbcWizardPostgresTest, TheRepeatedAutumnHourOfALocalClockChannelKeepsBothPasses) {
    odbcwizard::FillAutumnDay(*admin());
    frmDLODBC* w = DownloadedBy();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    ASSERT_TRUE(p->ObserveDST());
    odbcwizard::ExpectBothPasses(*p, *admin());
    EXPECT_EQ(w->ErrorText(), odbcwizard::MaySwapNote());
    ui::Unload(w);
}

TEST_F(OdbcWizardPostgresTest, ARepeatedHourTheComputersClockDoesNotRepeatLosesNoReadingUnsaid) {
    // Berlin set its clocks back a week earlier, so 3 November has 24 hours there and 96 samples
    // for the 100 rows. The zone is set before the wizard loads and put back when the test ends.
    odbcwizard::ScopedZone berlin("Europe/Berlin");
    odbcwizard::FillAutumnDay(*admin());
    frmDLODBC* w = DownloadedBy();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    odbcwizard::ExpectOnePassKeptAndTheOtherNamed(*w->Loadshapes().Item(1), w->ErrorText(), *admin());
    ui::Unload(w);
}

// The interval ending at 12:00 is the 48th quarter hour of the day, and Data counts from 1. The
// sample keeps its place, so the profile still has 192 points.
TEST_F(OdbcWizardPostgresTest, ANullValueIsAMissingSampleNamedInTheNote) {
    admin()->Execute("UPDATE IntervalData SET Value = NULL WHERE ChannelID = 11 AND Timestamp = '2009-01-01 12:00:00'");
    frmDLODBC* w = ui::Load<frmDLODBC>();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w, "", "postgres", ""));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    w->cmdNext->click();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(), 192);
    EXPECT_EQ(p->Data(48), MISSING_VALUE);
    EXPECT_EQ(w->ErrorText(),
              "Adams (Lighting) [RequestData] -- Customer Adams, channel 11: 1 row without a value, read as missing.\r\n");
    ui::Unload(w);
}

// With 1 January as start and end, the range must still reach 2 January 00:00, the end stamp of
// that day's 96th interval.
TEST_F(OdbcWizardPostgresTest, ADateRangeTakesTheIntervalEndingAtMidnightAfterItsEndDay) {
    frmDLODBC* w = ui::Load<frmDLODBC>();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w, "", "postgres", ""));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    odbcwizard::ExpectEndDaysLastInterval(w);
    ui::Unload(w);
}

TEST_F(OdbcWizardPostgresTest, TheDefaultSqlModeSaysOnceThatTheDatabaseMayNeedTheOtherMode) {
    // Replaces the mode 1 that SetUp stored, and has to do so before the wizard loads. In mode 0
    // the dates go out as #...#, which PostgreSQL refuses, so both channels fail while the hint
    // appears once.
    odbcwizard::PointSettingsAt(odbcfixture::PgDsn, db_->Name(), 0);
    frmDLODBC* w = ui::Load<frmDLODBC>();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w, "", "postgres", ""));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11, 12}));
    w->cmdNext->click();
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    const std::string text = w->ErrorText();
    odbcwizard::ExpectModeHintOnce(text);
    EXPECT_NE(text.find("Adams (HVAC) [RequestData] -- "), std::string::npos) << text;
    ui::Unload(w);
}

// The server's refusals of a role's logins so far, from its log.
int RefusedLogins(const std::string& role) {
    // Reads the whole log anew at each call, so a count taken before an action can be compared
    // with one taken after it. A log that cannot be opened gives an empty text and a count of 0.
    std::stringstream log;
    log << std::ifstream(testsupport::PgSocketDir() + "/server.log").rdbuf();
    // The closing quote belongs to the pattern, so a longer role name that begins with this one
    // does not match.
    const std::string line = "password authentication failed for user \"" + role + "\"";
    int n = 0;
    for (size_t at = log.str().find(line); at != std::string::npos; at = log.str().find(line, at + 1)) ++n;
    return n;
}

// Counts refusals in the server's own log, because a second attempt with the same wrong password
// would not show in the wizard. One wrong password must add exactly one line, and the right one
// none.
TEST_F(OdbcWizardPostgresTest, OneLoginAttemptAtTheServerPerPasswordTyped) {
    // A role of this test alone, so no other test's refusals count.
    const std::string role = "kbdl_once_" + std::to_string(::getpid());
    odbcfixture::RequirePasswordForRole(role, "right");
    admin()->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    // The process ID in the role's name can come round again in a log that is kept, so the checks
    // use the difference from this count and not a fixed number.
    const int before = RefusedLogins(role);
    frmDLODBC* w = ui::Load<frmDLODBC>();
    uitest::whenModal([&](QWidget*) {
        w->txtUserName->setText(QString::fromStdString(role));
        w->txtPassword->setText("wrong");
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 0);
        EXPECT_EQ(RefusedLogins(role), before + 1);
        w->txtPassword->setText("right");
        w->cmdNext->click();
        EXPECT_EQ(w->CurrentStep(), 1);
        EXPECT_EQ(RefusedLogins(role), before + 1);
        w->cmdCancel->click();
    });
    w->ShowDownload();
    ui::Unload(w);
}

}  // namespace
