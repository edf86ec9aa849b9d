// File > Exit while a download wizard fetches from a server that never
// answers: the window can be reached, the download is cancelled, nothing of
// it is stored, and the program ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/core/modRegistry.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DailyFetch.h"
#include "app/download/frmDLPGE.h"
#include "app/download/frmWizardPicker.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

using namespace shelltest;

namespace {

// What the test sees, kept past the forms' end.
struct Seen {
    int requestsSent = 0;
    bool modalWhileDownloading = true;
    bool openWhileDownloading = true;
    bool exitWhileDownloading = false;
    bool exitTriggered = false;
    bool wizardCancelled = false;
    long wizardDelivered = -1;
    long profilesAtUnload = -1;
    bool quitRequested = false;
    bool byCloseBox = false;  // the window's close box instead of File > Exit
};
Seen seen;
QPointer<frmMDI> mainWin;

// The PG&E wizard as the user runs it; once its second day's request is out
// (to a server that never answers) the user picks File > Exit, when the main
// window can be reached at all.
class ExitingWizard : public frmDLPGE {
public:
    ~ExitingWizard() override {
        seen.wizardCancelled = Cancelled();
        seen.wizardDelivered = Loadshapes().Count();
    }
    void StateChanged(int state) override {
        frmDLPGE::StateChanged(state);
        if (state != inet::state::RequestSent || ++seen.requestsSent != 2) return;
        QAction* open = mainWin->findChild<QAction*>("mnuFileOpen");
        QAction* exit = mainWin->findChild<QAction*>("mnuFileExit");
        seen.modalWhileDownloading = QApplication::activeModalWidget() != nullptr;
        seen.openWhileDownloading = open && open->isEnabled();
        seen.exitWhileDownloading = exit && exit->isEnabled();
        // A modal wizard keeps the user from the menu: then only Cancel ends this.
        if (seen.modalWhileDownloading || !seen.exitWhileDownloading) {
            cmdCancel->click();
            return;
        }
        QTimer::singleShot(0, exit, [exit] {
            seen.exitTriggered = true;
            if (seen.byCloseBox)
                mainWin->close();
            else
                exit->trigger();
        });
    }
};

// The main window noting what the document holds as it unloads.
class WatchedMDI : public frmMDI {
protected:
    void Form_Unload(bool& cancel) override {
        seen.profilesAtUnload = modMain::Document().Profiles.Count();
        frmMDI::Form_Unload(cancel);
    }
};

std::string dayFile() {
    std::string s = "Date,Class,Kind,values\r\n20050110,A1,DLP";
    for (int h = 0; h < 48; ++h) s.append(",").append(std::to_string(h));
    return s + "\r\n";
}

// Ends the test program with a word should the run below never return.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(m_);
              if (cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
              std::fprintf(stderr, "The program did not end after Exit during a download\n");
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

TEST(ExitDuringDownload, ExitCancelsTheDownloadStoresNothingAndEndsTheProgram) {
    for (bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox ? "close box" : "File > Exit");
        freshStore();
        freshDocument();
        seen = Seen{};
        seen.byCloseBox = byCloseBox;
        ui::ScriptedPrompts prompts;
        prompts.answerMsgBox(ui::mb::Yes);  // "Are you sure you want to quit?"
        testhttp::LocalHttpServer server([](const std::string& target) {
            if (target == "/profiles/20050110.dlp") return testhttp::Reply{200, dayFile()};
            testhttp::Reply r;
            r.hang = true;
            return r;
        });
        modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(server.base()));
        const inet::Timeouts before = inet::SetTimeouts({60000, 60000});  // only a cancel ends the wait
        formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<ExitingWizard>(); });
        const bool hadPicker = formreg::Dialogs().Find("frmWizardPicker") != nullptr;
        if (!hadPicker) formreg::Dialogs().Register("frmWizardPicker", [] { return ui::Load<frmWizardPicker>(); });
        mainWin = ui::Load<WatchedMDI>();
        modMain::AddProfiles(makeProfiles(2));
        modMain::Document().Changed = false;
        // As the program's start-up does: the main window's end ends the program.
        QObject::connect(mainWin.data(), &QObject::destroyed, qApp, [] {
            seen.quitRequested = true;
            QCoreApplication::quit();
        });
        uitest::whenModal([](QWidget* w) {
            auto* picker = dynamic_cast<frmWizardPicker*>(w);
            if (!picker) {
                ADD_FAILURE() << "the first modal window is a " << w->metaObject()->className();
                return;
            }
            // Other wizards are listed once the program's start-up has registered them.
            const auto pge = picker->listWizards->findItems("Pacific Gas & Electric", Qt::MatchExactly);
            ASSERT_EQ(pge.size(), 1);
            picker->listWizards->setCurrentItem(pge.front());
            picker->cmdOK->click();
        });
        uitest::whenModal([](QWidget* w) {
            auto* pge = dynamic_cast<ExitingWizard*>(w);
            if (!pge) {
                ADD_FAILURE() << "the second modal window is a " << w->metaObject()->className();
                return;
            }
            const double d10 = oledate::DateSerial(2005, 1, 10), d12 = oledate::DateSerial(2005, 1, 12);
            pge->cmdNext->click();
            pge->CheckClasses({"A1"});
            pge->cmdNext->click();
            pge->fraDownloadDates->setDateRangeMethod(4);
            pge->fraDownloadDates->setPickerStart(d10);
            pge->fraDownloadDates->setPickerEnd(d12);
            pge->cmdNext->click();
        });
        {
            Watchdog watchdog;
            QTimer::singleShot(0, mainWin.data(), [] {
                mainWin->findChild<QAction*>("mnuFileDownload")->trigger();
                if (!seen.exitTriggered)
                    QCoreApplication::quit();  // Exit never reached: nothing else ends the
                                               // run
            });
            QCoreApplication::exec();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        inet::SetTimeouts(before);
        formreg::DownloadWizards().Unregister("frmDLPGE");
        if (!hadPicker) formreg::Dialogs().Unregister("frmWizardPicker");

        EXPECT_FALSE(seen.modalWhileDownloading);
        EXPECT_FALSE(seen.openWhileDownloading);  // held while the download runs
        EXPECT_TRUE(seen.exitWhileDownloading);
        EXPECT_TRUE(seen.exitTriggered);
        EXPECT_EQ(server.targets().size(), 2u);  // day 12 never asked for
        EXPECT_TRUE(seen.wizardCancelled);
        EXPECT_EQ(seen.wizardDelivered, 1);   // day 10 came, and was not stored:
        EXPECT_EQ(seen.profilesAtUnload, 2);  // the document holds what it held
        EXPECT_TRUE(seen.quitRequested);
        EXPECT_TRUE(mainWin.isNull());
        if (mainWin) {
            modMain::Document().Changed = false;
            modMain::Document().Profiles.Clear();
            ui::Unload(mainWin.data());
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        freshDocument();
    }
}

// The program itself, started as a process: the first day's request goes to a
// server that never answers, File > Exit is picked, and the process ends of
// itself (the wait below is a watchdog, not a measure).
TEST(ExitDuringDownload, TheProgramEndsWhenExitIsPickedDuringADownload) {
    testhttp::LocalHttpServer silent([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    const std::string home = testing_home::makeTempDir("exit-download");
    const std::string log = home + "/log.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRABEL_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KESTRABEL_TEST_LOG", QString::fromStdString(log));
    env.insert("KESTRABEL_TEST_EXIT_DURING_DOWNLOAD", QString::fromStdString(silent.base()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(home));
    program.start(KB_TESTHOST_BINARY, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    auto logText = [&] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The host says when it picked Exit, or that a modal window kept it from the
    // menu.
    bool said = false;
    for (int i = 0; i < 1200 && !said && program.state() != QProcess::NotRunning; ++i) {
        const std::string text = logText();
        said = text.find("exit\n") != std::string::npos || text.find("blocked\n") != std::string::npos;
        if (!said) QThread::msleep(50);
    }
    EXPECT_NE(logText().find("exit\n"), std::string::npos) << logText();
    EXPECT_TRUE(program.waitForFinished(60000)) << logText();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(silent.targets().size(),
              1u);  // the first day only; the rest never asked for
}
