// File > Exit while a download wizard fetches from a server that never
// answers: the window can be reached, the download is cancelled, nothing of
// it is stored, and the program ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
#include "platform/ui/ScriptedPrompts.h"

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
    freshStore();
    freshDocument();
    seen = Seen{};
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
    uitest::whenModal([](QWidget* w) { static_cast<frmWizardPicker*>(w)->cmdOK->click(); });
    uitest::whenModal([](QWidget* w) {
        auto* pge = static_cast<ExitingWizard*>(w);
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
            if (!seen.exitTriggered) QCoreApplication::quit();  // Exit never reached: nothing else ends the run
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
