// The metering-database wizard on the PostgreSQL test cluster: a download, a
// refused login told apart and asked for at most three times in a refresh,
// and a server connection that dies partway through a download and a refresh.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <fstream>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/download/frmDLZentra.h"
#include "app/download/frmLogin.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/ZentraFixture.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/model/testing/MissingMark.h"

namespace {

// Drives the wizard form through its own widgets against metering data on the PostgreSQL cluster,
// and checks the resulting profiles, error text and shown messages. SetUp clears the session's
// login and builds the data; a test then seeds samples, logs in, downloads and sometimes
// refreshes. Modal handlers and scripted answers are queued before the call that opens the dialog,
// because that call returns only when the dialog is done. The session and the fetch hook outlive a
// single test, so TearDown resets both. The later tests hand the fixture to shared checks in
// zentratest.
constexpr const char* Role = "kbzentra_ann";
// The semicolon, braces and space all matter in an ODBC connection string: unquoted, the value
// would end at the semicolon, and inside braces a closing brace must be doubled. A login with this
// password therefore also tests the quoting.
constexpr const char* RolePassword = "z;p}w {q";

void RequirePasswordForRole() { odbcfixture::RequirePasswordForRole(Role, RolePassword, true); }

// The server's count of refused logins of a role, from its log.
int RefusedLogins(const std::string& role) {
    // Reads the whole log on each call, so the result is a running total and callers compare two
    // counts. A log that can't be opened counts as 0.
    std::ifstream log(testsupport::PgSocketDir() + "/server.log");
    const std::string refused = "password authentication failed for user \"" + role + "\"";
    int n = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(refused) != std::string::npos) ++n;
    return n;
}

// Ends every session on the database but the fixture's own, as a server
// restart would for the wizard.
void TerminateBackends(const std::string& database, int32_t keep) {
    // Connects to the postgres database, so this admin session is not among those it ends. `keep`
    // is the backend pid of the fixture's own connection, which tests still use afterwards to seed
    // and update.
    dao::Database admin(testsupport::PgConnectString("postgres"));
    // The count makes the server call pg_terminate_backend for each matching row and still return
    // one value for Scalar.
    admin.Scalar("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = ? AND pid <> "
                 "pg_backend_pid() AND pid <> ?",
                 {Variant(database), Variant(keep)});
}

class ZentraPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves m_ null and the test body unrun, but TearDown still runs, so it must
        // cope with a null m_.
        if (testsupport::PgSocketDir().empty()) GTEST_SKIP() << "no test cluster (run through ctest)";
        viewtest::freshDocument();
        iotest::installUnits();
        zentra::Session() = {};
        m_ = std::make_unique<zentratest::Metering>(testsupport::Backend::Postgres);
        database_ = zentratest::FileOf(m_->f.ConnectString());
    }
    void TearDown() override {
        // A hook left in place would end backends during the next test's fetches.
        zentra::SetFetchHookForTests({});
        zentra::Session() = {};
        m_.reset();
    }
    // Fills in the login step and presses Next without opening the form modally. It doesn't check
    // that the login worked, and the caller unloads the form.
    frmDLZentra* loggedIn() {
        auto* w = ui::Load<frmDLZentra>();
        w->SetStep(0);
        w->txtUserName->setText("postgres");
        w->txtPassword->setText("unused");
        w->cmdNext->click();
        return w;
    }
    ui::ScriptedPrompts script;
    std::unique_ptr<zentratest::Metering> m_;
    std::string database_;
    // An OLE date counts whole days, so start_ + 1 is the same time on 5 March.
    const double start_ = oledate::DateSerial(2024, 3, 4);
};

}  // namespace

TEST_F(ZentraPostgres, TwoDaysOfQuarterHoursWithTheirStatusesMapped) {
    // The status function gets a zero-based k while Data counts from 1, and sample k holds k +
    // 0.5. So k = 3 with status 64 becomes the missing mark in Data(4), k = 4 keeps its 4.5 in
    // Data(5), and k = 191 gives 191.5 in Data(192).
    m_->Seed(100, 1, start_, 192, [](int k) { return k == 3 ? 64 : k == 4 ? 134217728 : 0; });
    auto* w = loggedIn();
    ASSERT_EQ(w->CurrentStep(), 1);
    zentratest::Download(w, "R100");
    EXPECT_EQ(w->ErrorText(), "");
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(true, true), 192);
    EXPECT_EQ(p->Data(4), M);
    EXPECT_EQ(p->Data(5), 4.5);
    EXPECT_EQ(p->Data(192), 191.5);
    ui::Unload(w);
}

TEST_F(ZentraPostgres, ARefusedLoginIsToldApartAndARefreshAsksAtMostThreeTimes) {
    RequirePasswordForRole();
    m_->Seed(100, 1, start_, 96, [](int) { return 0; });
    // On the login step: a wrong password is a refused login.
    auto* w = ui::Load<frmDLZentra>();
    script.answerMsgBox(ui::mb::OK);
    // Runs while ShowDownload is blocking. The same form is refused, then accepted, and Cancel at
    // the end lets ShowDownload return.
    uitest::whenModal([](QWidget* d) {
        auto* f = dynamic_cast<frmDLZentra*>(d);
        f->txtUserName->setText(Role);
        f->txtPassword->setText("wrong");
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 0);
        f->txtPassword->setText(RolePassword);
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 1);
        f->cmdCancel->click();
    });
    w->ShowDownload();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Invalid username and/or password.");
    ui::Unload(w);
    // Searches for the literal password, so this proves only that it was not written to the
    // settings as plain text.
    EXPECT_EQ(dltest::settingsFileBytes().find(RolePassword), std::string::npos);

    // A refresh in a later session: no password known, the prompt at most three times.
    zentra::Session() = {};
    auto p = std::make_shared<clsLoadshape>();
    auto s = std::make_shared<clsSourceZentra>();
    s->RecorderID = "R100";
    s->Username = Role;
    p->Source(s);
    {
        // Fills the profile through a direct connection, so the refresh has 96 values to lose. The
        // password goes only to Connect, not into the source, and the block closes the connection
        // before the refresh starts.
        zentra::Database d;
        zentra::ConnectionSettings c;
        c.DSN = odbcfixture::PgDsn;
        c.DBMain = c.DBID = database_;
        ASSERT_EQ(d.Connect(c, Role, RolePassword).result, zentra::ConnectResult::Connected);
        std::string errors;
        ASSERT_TRUE(d.RequestData(*p, *s, 0, 0, {}, errors)) << errors;
    }
    ASSERT_EQ(p->NumPoints(true, true), 96);
    zentra::Session() = {};
    int asked = 0;
    // One handler is queued for each prompt expected; asked reaches 3 only if every one of them
    // was used.
    for (int i = 0; i < 3; ++i)
        uitest::whenModal([&asked](QWidget* d) {
            auto* login = dynamic_cast<frmLogin*>(d);
            ASSERT_TRUE(login);
            ++asked;
            login->txtPassword->setText("still wrong");
            login->cmdOK->click();
        });
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    EXPECT_FALSE(zentratest::Refresh(p).result);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(p->NumPoints(true, true), 96);
}

TEST_F(ZentraPostgres, ABackendEndedPartwayLeavesTheProfilesAsTheyWereAndSaysSo) {
    m_->Seed(100, 1, start_, 96, [](int) { return 0; });
    m_->Seed(200, 1, start_, 96, [](int) { return 0; });
    const std::string db = database_;
    const int32_t keep = m_->f.Db().Scalar("SELECT pg_backend_pid()").ToInt32();
    // Ends the sessions only when R200 is fetched, so R100 has already arrived whole. The pid and
    // name are captured by value.
    zentra::SetFetchHookForTests([db, keep](const std::string& recorder) {
        if (recorder == "R200") TerminateBackends(db, keep);
    });
    auto* w = loggedIn();
    zentratest::Download(w, "R100\nR200");
    ASSERT_EQ(w->Loadshapes().Count(), 1) << "the first meter's profile arrived";
    EXPECT_EQ(w->Loadshapes().Item(1)->MeterNumber, "R100");
    // rfind from position 0 is a prefix test: the meter must be named first, while the text after
    // it is left open.
    EXPECT_EQ(w->ErrorText().rfind("Account:A1 Meter: R200 Channel: 1 -- ", 0), 0u) << w->ErrorText();
    const clsLoadshapeRef p = w->Loadshapes().Item(1);
    ui::Unload(w);

    // A refresh whose connection dies before the days arrive keeps the profile.
    m_->Seed(100, 1, start_ + 1, 96, [](int) { return 0; });
    // 900 / 86400.0 is a quarter hour as a fraction of a day, so firstdata becomes 00:15 on 4
    // March, on the first of the two seeded days.
    m_->f.Db().Execute("update chans set firstdata = ? where recid = 100", {Variant::Date(start_ + 900 / 86400.0)});
    zentra::SetFetchHookForTests([db, keep](const std::string&) { TerminateBackends(db, keep); });
    const zentratest::Refreshed r = zentratest::Refresh(p);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.errors.rfind("Account:A1 Meter: R100 Channel: 1 -- ", 0), 0u) << r.errors;
    EXPECT_EQ(p->NumPoints(true, true), 96);
    EXPECT_EQ(p->Data(96), 95.5);
}

TEST_F(ZentraPostgres, AMissingPasswordOnTheLoginStepBeepsAndARefreshRetriesWithTheSessionsPassword) {
    RequirePasswordForRole();
    m_->Seed(100, 1, start_, 96, [](int) { return 0; });
    auto* w = ui::Load<frmDLZentra>();
    uitest::whenModal([](QWidget* d) {
        auto* f = dynamic_cast<frmDLZentra*>(d);
        f->txtUserName->setText(Role);
        f->txtPassword->clear();
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 0);
        f->txtPassword->setText(RolePassword);
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 1);
        zentratest::Download(f, "R100");
    });
    w->ShowDownload();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, ui::ScriptedPrompts::Kind::Beep);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshapeRef p = w->Loadshapes().Item(1);
    ui::Unload(w);
    // The descriptor names no user and no password: this session's login
    // serves without a prompt.
    m_->Seed(100, 1, start_ + 1, 96, [](int) { return 0; });
    m_->f.Db().Execute("update chans set firstdata = ? where recid = 100", {Variant::Date(start_ + 900 / 86400.0)});
    // The session is not cleared before this refresh, unlike in the refused-login test. The second
    // day joins the first, 96 + 96 = 192.
    const zentratest::Refreshed r = zentratest::Refresh(p);
    EXPECT_TRUE(r.result) << r.errors;
    // The one entry is still the beep from the login step.
    EXPECT_EQ(script.shown().size(), 1u) << "no prompt, no message";
    EXPECT_EQ(p->NumPoints(true, true), 192);
}

TEST_F(ZentraPostgres, OneWrongPasswordIsOneRefusedLoginAtTheServer) {
    // A role of this test alone, so the server's count is its own.
    constexpr const char* once = "kbzentra_once";
    odbcfixture::RequirePasswordForRole(once, RolePassword, true);
    // Taken after the role is set up, since the log may already hold refusals.
    const int before = RefusedLogins(once);
    auto* w = ui::Load<frmDLZentra>();
    script.answerMsgBox(ui::mb::OK);
    uitest::whenModal([once](QWidget* d) {
        auto* f = dynamic_cast<frmDLZentra*>(d);
        f->txtUserName->setText(once);
        f->txtPassword->setText("wrong");
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep(), 0);
        f->cmdCancel->click();
    });
    w->ShowDownload();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Invalid username and/or password.");
    ui::Unload(w);
    // A difference of 2 would mean that one click sent the wrong password twice.
    EXPECT_EQ(RefusedLogins(once) - before, 1);
}

TEST_F(ZentraPostgres, BothPassesOfTheRepeatedHourAreKeptAndTheSumIsTheStoredSum) {
    auto* w = loggedIn();
    // This check gets a form already logged in, and the test unloads it.
    zentratest::ExpectBothPassesOfTheAutumnHour(*m_, w, 0.25);
    ui::Unload(w);
}

TEST_F(ZentraPostgres, AServerLostBeforeTheLookupsNamesTheMeterAndSaysTheConnectionWasLost) {
    m_->Seed(100, 1, start_, 96, [](int) { return 0; });
    const int32_t keep = m_->f.Db().Scalar("SELECT pg_backend_pid()").ToInt32();
    auto* w = loggedIn();
    // Walks the remaining steps by hand, so that the connection can be cut between choosing the
    // dates and the last Next.
    w->cmdNext->click();
    w->chkChannel[0]->setChecked(true);
    w->txtSourceList->setPlainText("R100");
    w->cmdNext->click();
    w->fraDownloadDates->setDateRangeMethod(0);
    TerminateBackends(database_, keep);
    w->cmdNext->click();
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    // The account is empty because the connection went before it was looked up; the test that cuts
    // at the fetch gets "Account:A1".
    EXPECT_EQ(w->ErrorText(), std::string("Account: Meter: R100 Channel: 1 -- ") + zentra::ConnectionLostText + "\r\n");
    ui::Unload(w);
}

TEST_F(ZentraPostgres, ADownloadReadsItsRangeWithAsManyStatementsHoweverLong) {
    // Passes loggedIn as a callable, so the check decides when a wizard is opened and logged in.
    zentratest::ExpectADownloadReadsItsRangeAtOnce(*m_, [this] { return loggedIn(); });
}

TEST_F(ZentraPostgres, AMetersLookupsRunOnceForAllItsChannels) {
    zentratest::ExpectAMetersLookupsRunOnceForAllItsChannels(*m_, [this] { return loggedIn(); });
}

TEST_F(ZentraPostgres, MetersOfOneAccountLookItUpOnceACall) {
    zentratest::ExpectMetersOfOneAccountLookItUpOnceACall(*m_);
}

TEST_F(ZentraPostgres, TheWizardsMetersShareOneDownload) {
    zentratest::ExpectTheWizardsMetersShareOneDownload(*m_, [this] { return loggedIn(); });
}

TEST_F(ZentraPostgres, AMissingAccountIsSaidForItsMetersChannelsOnly) {
    zentratest::ExpectAMissingAccountIsSaidForItsMetersChannelsOnly(*m_);
}

TEST_F(ZentraPostgres, ALoginAndADownloadConnectOnce) {
    // With the callable, the check can run the login itself instead of receiving a form whose
    // login is already over.
    zentratest::ExpectALoginAndDownloadConnectOnce(*m_, [this] { return loggedIn(); });
}
