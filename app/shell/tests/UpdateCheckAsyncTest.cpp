// The update check beside a live window: the menu returns at once with a busy
// pointer, a manual check that fails says why, and "Download Update" ends the
// program only when the page went to the browser.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/inet/Inet.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/Modal.h"
#include "platform/testing/SpinUntil.h"

namespace {

using uitest::spinUntil;

class UpdateCheckLive : public ::testing::Test {
protected:
    void SetUp() override {
        inet::AllowPlainHttpOnLoopback(true);
        modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
        savedTimeout = frmSoftwareUpdate::TimeoutSeconds;
    }
    void TearDown() override {
        frmSoftwareUpdate::TimeoutSeconds = savedTimeout;
        inet::AllowPlainHttpOnLoopback(false);
        modRegistry::DeleteRegSetting("", "Settings", "SkipVersion");
    }
    long savedTimeout = 0;
    ui::ScriptedPrompts prompts;
};

TEST_F(UpdateCheckLive, TheHelpMenuCheckReturnsAtOnceWithABusyPointer) {
    shelltest::freshStore();
    shelltest::freshDocument();
    // The server takes the request and never answers; the check times out.
    testhttp::LocalHttpServer silent([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    frmSoftwareUpdate::TimeoutSeconds = 1;
    QPointer<frmMDI> mdi = ui::Load<frmMDI>();
    appSettings().UpdateAddress = silent.base() + "/kestrabel/kestrabel.inf";
    prompts.answerMsgBox(ui::mb::No);

    mdi->findChild<QAction*>("mnuHelpSub(3)")->trigger();
    // Back in the event loop while the server is silent.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_TRUE(prompts.shown().empty());

    ASSERT_TRUE(spinUntil([&] { return !prompts.shown().empty(); }));
    EXPECT_EQ(prompts.last().text,
              "Unable to contact version control server. Would you like to stop checking for updates?");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(appSettings().AutoUpdate);
    ASSERT_TRUE(mdi);
    modMain::Document().Profiles.Clear();
    ui::Unload(mdi.data());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shelltest::freshDocument();
}

TEST_F(UpdateCheckLive, TheProgramsEndCancelsAWaitingCheckAndEndsItsThread) {
    // The server takes the request and never answers; the time limit is an
    // hour away, so only cancelling ends the check before the program does.
    testhttp::LocalHttpServer silent([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    frmSoftwareUpdate::TimeoutSeconds = 3600;
    struct Case {
        const char* how;
        bool mainWindowUnloads;  // else the application quits
    };
    const Case cases[] = {{"the main window unloads", true}, {"the application quits", false}};
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        shelltest::freshStore();
        shelltest::freshDocument();
        prompts.clear();
        QPointer<frmMDI> mdi = ui::Load<frmMDI>();
        appSettings().UpdateAddress = silent.base() + "/kestrabel/kestrabel.inf";
        // Asked for from the Help menu: a failure would be told.
        mdi->findChild<QAction*>("mnuHelpSub(3)")->trigger();
        ASSERT_EQ(silent.waitForRequests(++requests), requests);
        ASSERT_EQ(frmSoftwareUpdate::TransfersRunning(), 1);
        if (c.mainWindowUnloads) {
            modMain::Document().Profiles.Clear();
            ui::Unload(mdi.data());
        } else {
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QApplication::exec();
        }
        // Nothing has turned the event loop since: the thread ended in the call.
        ASSERT_EQ(frmSoftwareUpdate::TransfersRunning(), 0);
        ASSERT_TRUE(spinUntil([] { return ui::FindForm("frmSoftwareUpdate") == nullptr; }));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(prompts.shown().empty()) << prompts.texts().front();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (mdi) {
            modMain::Document().Profiles.Clear();
            ui::Unload(mdi.data());
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        shelltest::freshDocument();
    }
}

TEST_F(UpdateCheckLive, AManualCheckThatFailsSaysWhy) {
    struct Case {
        std::string address;
        bool loopbackHttp;
        std::string said;
    };
    const Case cases[] = {
        {"not an address", true, "Unable to check for updates: URL is malformed."},
        {"http://127.0.0.1:9/kestrabel/kestrabel.inf", false,
         "Unable to check for updates: Protocol not supported for this method."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        inet::AllowPlainHttpOnLoopback(c.loopbackHttp);
        prompts.clear();
        EXPECT_FALSE(frmSoftwareUpdate::Run(c.address, false, true));
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{c.said});
        EXPECT_EQ(prompts.last().style, ui::mb::OKOnly | ui::mb::Exclamation);
        // At start-up nothing is said.
        prompts.clear();
        EXPECT_FALSE(frmSoftwareUpdate::Run(c.address, false, false));
        EXPECT_TRUE(prompts.shown().empty());
    }
}

TEST_F(UpdateCheckLive, DownloadEndsTheProgramOnlyWhenThePageWasOpened) {
    std::string info;
    testhttp::LocalHttpServer server([&](const std::string&) { return testhttp::Reply{200, info}; });
    struct Case {
        const char* download;
        bool opener;  // a browser opener on the PATH
        bool result;
        bool messaged;
    };
    const Case cases[] = {
        {"https://example.invalid/kestrabel/setup", true, true, false},
        {"https://example.invalid/kestrabel/setup", false, false, true},
        {"http://example.invalid/kestrabel/setup", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.download) + (c.opener ? " with an opener" : " without an opener"));
        prompts.clear();
        info = std::string("9.0\r\n5/17/2012\r\n") + c.download + "\r\n";
        shelltest::StandIns opener(c.opener ? std::vector<std::string>{"xdg-open"} : std::vector<std::string>{});
        uitest::whenModal([](QWidget* w) { static_cast<frmSoftwareUpdate*>(w)->cmdDownload->click(); });
        const bool result = frmSoftwareUpdate::Run(server.base() + "/kestrabel/kestrabel.inf", false, true);
        EXPECT_EQ(result, c.result);
        if (c.messaged) {
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{std::string("The download page could not be opened. "
                                                                             "The new version is at: ") +
                                                                 c.download});
        } else {
            EXPECT_TRUE(prompts.shown().empty());
            EXPECT_EQ(opener.started(), std::string("xdg-open ") + c.download);
        }
    }
}

TEST_F(UpdateCheckLive, AnOfferWaitsForADialogOpenedMeanwhile) {
    std::string info = "9.0\r\n5/17/2012\r\nhttps://example.invalid/kestrabel/setup\r\n";
    testhttp::LocalHttpServer server([&](const std::string&) { return testhttp::Reply{200, info}; });
    bool over = false;
    frmSoftwareUpdate::Start(server.base() + "/kestrabel/kestrabel.inf", false, false, [&](bool) { over = true; });

    // The user opens a dialog before the answer is in.
    auto* dialog = ui::Load<ui::Form>();
    dialog->setObjectName("frmDialog");
    bool offeredMeanwhile = false;
    // Answers an offer that comes too early, so the test goes on to say so.
    QTimer early;
    QObject::connect(&early, &QTimer::timeout, [&] {
        auto* f = static_cast<frmSoftwareUpdate*>(ui::FindForm("frmSoftwareUpdate"));
        if (f && f->isVisible()) {
            offeredMeanwhile = true;
            f->cmdRemind->click();
        }
    });
    early.start(10);
    uitest::whenModal([&](QWidget*) {
        EXPECT_TRUE(spinUntil([&] { return !server.targets().empty(); }));
        // Time for the answer to come in (from this machine), and to be held back.
        QEventLoop wait;
        QTimer::singleShot(500, &wait, &QEventLoop::quit);
        wait.exec();
        early.stop();
        offeredMeanwhile = offeredMeanwhile || over;
        uitest::whenModal([](QWidget* w) {
            if (auto* f = qobject_cast<frmSoftwareUpdate*>(w)) f->cmdRemind->click();
        });
        dialog->Hide();
    });
    dialog->Show(1);
    ui::Unload(dialog);
    EXPECT_FALSE(offeredMeanwhile);
    // Once the dialog is closed the offer comes.
    EXPECT_TRUE(spinUntil([&] { return over; }));
}

}  // namespace
