// The program's run in this process: ending it from the menu, a second start
// that brings the window forward, a damaged settings store, the update check
// at start-up; and the built program asked for its help and version.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextEdit>
#include <QTimer>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/core/modRegistry.h"
#include "app/core/modVersion.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/Startup.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmInfoBox.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/ShellServices.h"
#include "app/chart/modChart.h"
#include "platform/chart/Chart.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/Modal.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/inet/Inet.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace {


// Each test runs the program in a settings folder of its own.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        const char* h = std::getenv("KESTRABEL_HOME");
        savedHome = h ? h : "";
        home = testing_home::makeTempDir("startup");
        setenv("KESTRABEL_HOME", home.c_str(), 1);
        shelltest::freshDocument();
    }
    void TearDown() override {
        setenv("KESTRABEL_HOME", savedHome.c_str(), 1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shelltest::freshDocument();
    }
    // Runs the program; atReady runs once start-up is over and the event loop
    // turns. The program's exit code, 99 when it was still running after 20 s.
    int run(std::function<void(frmMDI&)> atReady, const std::vector<std::string>& args = {}) {
        bool done = false;
        modMain::StartOptions options;
        options.prompts = &prompts;
        options.observer = [&](const std::string& step) {
            if (step != "ready") return;
            QTimer::singleShot(0, [&] {
                done = true;
                auto* mdi = dynamic_cast<frmMDI*>(ui::FindForm("frmMDI"));
                EXPECT_NE(mdi, nullptr);
                if (mdi) atReady(*mdi);
            });
        };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        const int rc = modMain::Run(args, options);
        EXPECT_TRUE(done);
        return rc;
    }
    static void exitFromMenu(frmMDI& mdi) { mdi.findChild<QAction*>("mnuFileExit")->trigger(); }

    ui::ScriptedPrompts prompts;
    std::string savedHome, home;
};

TEST_F(Startup, FileExitEndsTheProgramAndFreesTheInstanceSocket) {
    QPointer<frmMDI> seen;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  seen = &mdi;
                  exitFromMenu(mdi);
              }),
              0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(ui::FindForm("frmMDI"), nullptr);
    // The next start finds no instance running: it can take the socket.
    singleinstance::Server next([](const std::string&) { return std::string("DONE"); });
    EXPECT_TRUE(next.Listen());
    // The settings were saved on the way out, as with the close box.
    EXPECT_FALSE(modRegistry::GetRegSetting("", "WindowSettings", "frmMDI").empty());
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
}

// The start removes what saves killed midway left in the folders the program
// saves to, and nothing a running writer (another copy of the program) is at,
// nothing of another pattern, and nothing outside those folders.
TEST_F(Startup, TheStartRemovesTheTemporariesOfKilledSavesOnly) {
    namespace fs = std::filesystem;
    const testsupport::DeadAndLiveProcesses writers;  // the live one another copy still saving
    const pid_t dead = writers.dead, live = writers.live;
    const std::string data = home + "/data", recent = home + "/recent", docs = home + "/docs",
                      elsewhere = home + "/elsewhere";
    for (const auto& d : {data, recent, docs, elsewhere}) fs::create_directories(d);
    auto temp = [](const std::string& folder, const std::string& name, pid_t pid, int n) {
        return folder + "/." + name + "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
    };
    auto recentFiles = std::make_shared<Collection>();
    recentFiles->Add(Variant(recent + "/study.gtl"));
    modRegistry::SaveRegSection("", "RecentFiles", recentFiles);
    modRegistry::SaveRegSetting("", "Settings", "CurrentFile", Variant(docs + "/report.gtl"));
    struct Case {
        std::string path;
        bool stays;
    };
    const std::vector<Case> cases = {
        {temp(home, "Settings.db", dead, 0), false},   // the settings folder
        {temp(data, "Units.txt", dead, 3), false},     // its data folder
        {temp(recent, "study.gtl", dead, 1), false},   // a recent file's folder
        {temp(docs, "report.gtl", dead, 9), false},    // the last document's folder
        {temp(recent, "out.v2.csv", dead, 7), false},  // any name of the pattern there
        {temp(recent, "study.gtl", live, 2), true},    // its writer still runs
        {temp(recent, "study.gtl", ::getpid(), 4), true},  // this process's own
        {recent + "/.study.gtl.backup.tmp", true},     // not the pattern
        {recent + "/study.gtl." + std::to_string(dead) + ".5.tmp", true},
        {temp(elsewhere, "study.gtl", dead, 6), true},  // a folder the program does not save to
    };
    for (const Case& c : cases) std::ofstream(c.path) << "x";
    const std::string link = temp(recent, "link.gtl", dead, 8);
    fs::create_symlink(recent + "/target", link);
    bool keptAtReady = true;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  keptAtReady = fs::exists(cases.front().path);
                  exitFromMenu(mdi);
              }),
              0);
    EXPECT_FALSE(keptAtReady);  // gone before the user can do a thing
    for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
    EXPECT_TRUE(fs::is_symlink(link));  // a link is not ours
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
}

TEST_F(Startup, ASecondStartBringsTheWindowForwardAsItWas) {
    bool maximisedBefore = false;
    Qt::WindowStates after;
    std::string reply;
    bool sent = false;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  maximisedBefore = mdi.windowState() & Qt::WindowMaximized;
                  mdi.showMinimized();
                  std::atomic<bool> over{false};
                  std::thread second([&] {
                      sent = singleinstance::Send("ACTIVATE", reply);
                      over = true;
                  });
                  QDeadlineTimer deadline(20000);
                  while (!over && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                  second.join();
                  after = mdi.windowState();
                  exitFromMenu(mdi);
              }),
              0);
    EXPECT_TRUE(sent);
    EXPECT_EQ(reply, "DONE");
    ASSERT_TRUE(maximisedBefore) << "a first start opens maximised";
    EXPECT_FALSE(after & Qt::WindowMinimized);
    EXPECT_TRUE(after & Qt::WindowMaximized);
}

TEST_F(Startup, ADamagedSettingsStoreIsReplacedAndTheUserToldOnce) {
    {
        std::ofstream out(reg::StorePath(), std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
    }
    EXPECT_EQ(run([](frmMDI& mdi) { exitFromMenu(mdi); }), 0);
    ASSERT_EQ(prompts.shown().size(), 1u) << prompts.texts().back();
    EXPECT_NE(prompts.last().text.find("moved aside"), std::string::npos) << prompts.last().text;
    // The new store took the settings of this run.
    reg::CloseStore();
    EXPECT_FALSE(modRegistry::GetRegSetting("", "WindowSettings", "frmMDI").empty());
}

TEST_F(Startup, SettingsAFullDiskRefusesAreToldOnce) {
    reg::RearmFailedWriteNotice();
    bool first = true, second = true;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  // A file-size limit stands in for the full disk.
                  rlimit old{};
                  getrlimit(RLIMIT_FSIZE, &old);
                  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
                  rlimit small = old;
                  small.rlim_cur = 256 * 1024;
                  setrlimit(RLIMIT_FSIZE, &small);
                  const Variant big(std::string(1024 * 1024, 'x'));
                  first = modRegistry::SaveRegSetting("", "TextWizard", "Setup1", big);
                  second = modRegistry::SaveRegSetting("", "TextWizard", "Setup2", big);
                  setrlimit(RLIMIT_FSIZE, &old);
                  std::signal(SIGXFSZ, previous);
                  exitFromMenu(mdi);
              }),
              0);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    ASSERT_EQ(prompts.shown().size(), 1u) << prompts.texts().back();
    EXPECT_NE(prompts.last().text.find("Settings could not be saved"), std::string::npos) << prompts.last().text;
    EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Exclamation);
}

TEST_F(Startup, TheUpdateCheckAtStartUpDoesNotHoldTheWindow) {
    // A server that takes the request and never answers.
    testhttp::LocalHttpServer silent([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    inet::AllowPlainHttpOnLoopback(true);
    modRegistry::SaveRegSetting("", "Settings", "AutoUpdate", Variant("True"));
    modRegistry::SaveRegSetting("", "Settings", "UpdateAddress", Variant(silent.base() + "/kestrabel/kestrabel.inf"));
    // Far away: only cancelling can end the check before the program does.
    const long savedTimeout = frmSoftwareUpdate::TimeoutSeconds;
    frmSoftwareUpdate::TimeoutSeconds = 3600;
    bool shown = false;
    size_t asked = 99, sent = 0;
    int runningAtExit = 0;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  shown = mdi.isVisible();
                  asked = prompts.shown().size();
                  sent = silent.waitForRequests(1);
                  runningAtExit = frmSoftwareUpdate::TransfersRunning();
                  exitFromMenu(mdi);
              }),
              0);
    // The program has ended: a transfer still running would go on into the
    // static destruction after main.
    const int runningAfter = frmSoftwareUpdate::TransfersRunning();
    frmSoftwareUpdate::TimeoutSeconds = savedTimeout;
    inet::AllowPlainHttpOnLoopback(false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(asked, 0u) << "nothing is said while the check waits";
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(runningAtExit, 1);
    EXPECT_EQ(runningAfter, 0) << "the check is cancelled and its thread ended before the program ends";
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
}

TEST_F(Startup, TheSeriesSummaryOfTheRunningProgramShowsTheDocumentsFigures) {
    // The real start-up installs the services: none are left from the test set-up.
    shellservices::Uninstall();
    std::string shown, title;
    EXPECT_EQ(run([&](frmMDI& mdi) {
                  auto p = shelltest::makeProfile("Office");  // 24 hourly kW values 10 … 33
                  modMain::AddProfiles(ProfileSet{p});
                  chart::Chart c;
                  c.SetName("chtRaw");
                  chart::Axis& x = c.ChartArea().Axes(1);
                  x.SetAnnotationMethod(chart::annotation::TimeLabels);
                  c.ChartArea().Axes(2).Title().SetText("kW");
                  chart::ChartGroup& g = c.ChartGroups(1);
                  g.Data().SetNumSeries(1);
                  g.SeriesLabels().RemoveAll();
                  g.SeriesLabels().Add(p->Key + ": Office");
                  std::vector<double> xs, ys;
                  for (int i = 0; i < 24; ++i) {
                      xs.push_back(3600.0 * (i + 1));
                      ys.push_back(10.0 + i);
                  }
                  g.Data().CopyYVectorIn(1, ys);
                  g.Data().CopyXVectorIn(1, xs);
                  x.SetMin(0);
                  x.SetMax(3600.0 * 25);
                  c.ChartArea().Axes(2).SetMin(0);
                  c.ChartArea().Axes(2).SetMax(100);
                  uitest::whenModal([&](QWidget* w) {
                      if (auto* box = qobject_cast<frmInfoBox*>(w)) {
                          shown = box->rtbInfo->toPlainText().toStdString();
                          title = box->windowTitle().toStdString();
                      }
                      w->close();
                  });
                  int32_t group = 1, series = 1, point = 1;
                  modChart::ShowSeriesSummary(&c, group, series, point);
                  modMain::Document().Changed = false;
                  modMain::Document().Profiles.Clear();
                  exitFromMenu(mdi);
              }),
              0);
    EXPECT_EQ(title, "Series Summary...");
    EXPECT_NE(shown.find("Number of Points: 24"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Minimum Value: 10.000kW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Maximum Value: 33.00kW"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Average Value: 21.500kW"), std::string::npos) << shown;
    EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
    shellservices::Install();
    ui::setPrompts(&ui::headlessPrompts());
}

// The built program, on a console without a display, beside a running instance.
TEST(StartupConsole, HelpAndVersionNeedNoDisplayAndLeaveTheRunningInstanceAlone) {
    const std::string home = testing_home::makeTempDir("console");
    const std::string savedHome = std::getenv("KESTRABEL_HOME");
    setenv("KESTRABEL_HOME", home.c_str(), 1);
    QLocalServer running;
    ASSERT_TRUE(running.listen(QString::fromStdString(singleinstance::ServerName())));
    setenv("KESTRABEL_HOME", savedHome.c_str(), 1);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("KESTRABEL_HOME", QString::fromStdString(home));
    struct Case {
        const char* arg;
        std::string start;  // what the output begins with
    };
    const Case cases[] = {
        {"--version", "Kestrabel " + modVersion::GetVersionText() + "\n"},
        {"--help", "Usage: kestrabel [FILE]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(KB_KESTRABEL_BINARY, {c.arg});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput().toStdString().rfind(c.start, 0), 0u);
    }
    // Nobody knocked at the running instance, and no settings store was made.
    EXPECT_FALSE(running.waitForNewConnection(0));
    EXPECT_FALSE(std::filesystem::exists(home + "/registry.sqlite"));
}

}  // namespace
