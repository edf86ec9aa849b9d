// A file a second start hands over while a download or a refresh runs (the
// commands held) is opened once the work is over; when the program closes
// first, the user is told it was not opened. Nothing is dropped unsaid.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/download/frmWizardPicker.h"
#include "app/shell/Startup.h"
#include "app/shell/frmMDI.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace shelltest;

namespace handoffwork {

QPointer<frmMDI> mainWin;
std::string handed;       // the file the second start hands over
long profilesMeanwhile = -1;  // the document's profiles just after the hand-off
std::string answer;       // what the second start was answered

void handOver() {
    answer = modMain::HandleRequest("OPEN " + handed);
    QApplication::processEvents();
    profilesMeanwhile = modMain::Document().Profiles.Count();
}

// A refresh during which the file is handed over; with exitMeanwhile the
// user also chooses File > Exit and agrees to quit.
class HandingRefresh : public IdleDownloadWizard {
public:
    void RefreshData(const ProfileSet&, double, double) override {
        handOver();
        if (exitMeanwhile) mainWin->findChild<QAction*>("mnuFileExit")->trigger();
    }
    static inline bool exitMeanwhile = false;
};

// A one-page download wizard during whose download the file is handed over.
class HandingDownload : public DLWizard {
public:
    HandingDownload() : DLWizard("frmDLPGE", "PG&E", "clsSourcePGE", "Download Wizard") { AddPage(new QWidget(this)); }
    void RefreshData(const ProfileSet&, double, double) override {}

protected:
    bool StepValid(int) override { return true; }
    void RunDownload() override {
        handOver();
        Results().Add(makeProfile("Downloaded"));
    }
    std::vector<int> PageList() const override { return {0}; }
};

class HandOffDuringWork : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
        profilesMeanwhile = -1;
        answer.clear();
        HandingRefresh::exitMeanwhile = false;
        handed = testing_home::makeTempDir("handed") + "/data.tst";
        std::ofstream(handed) << "x";
        formreg::ImportWizards().Register("frmIOCMEP", [] { return ui::Load<TestImportWizard>(); });
        hadPicker = formreg::Dialogs().Find("frmWizardPicker") != nullptr;
        if (!hadPicker) formreg::Dialogs().Register("frmWizardPicker", [] { return ui::Load<frmWizardPicker>(); });
        mainWin = ui::Load<frmMDI>();
        mainWin->show();
        modMain::AddProfiles(makeProfiles(1));
        modMain::Document().Changed = false;
    }
    void TearDown() override {
        closeQuietly(mainWin);
        formreg::DownloadWizards().Clear();
        formreg::ImportWizards().Clear();
        if (!hadPicker) formreg::Dialogs().Unregister("frmWizardPicker");
        freshDocument();
    }
    // The handed file was opened after the work: its two profiles joined the
    // one there and the downloaded ones, and it is a recent file.
    void expectOpenedAfterTheWork(long before) {
        EXPECT_EQ(answer, "DONE");
        EXPECT_EQ(profilesMeanwhile, 1);
        QApplication::processEvents();
        EXPECT_EQ(modMain::Document().Profiles.Count(), before + 2);
        ASSERT_GE(mainWin->RecentFileList()->Count(), 1);
        EXPECT_EQ(mainWin->RecentFileList()->Item(1).ToString(), handed);
        // As any open over data: the user is asked whether to keep it.
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Do you want to clear out the existing data first?"});
    }
    bool hadPicker = false;
    ui::ScriptedPrompts prompts;
};

TEST_F(HandOffDuringWork, AFileHandedOverDuringARefreshOpensWhenItEnds) {
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<HandingRefresh>(); });
    prompts.answerMsgBox(ui::mb::No);  // the data there stays
    mainWin->RefreshAll();
    expectOpenedAfterTheWork(1);
}

TEST_F(HandOffDuringWork, AFileHandedOverDuringADownloadOpensWhenItEnds) {
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<HandingDownload>(); });
    uitest::whenModal([](QWidget* w) {
        auto* picker = dynamic_cast<frmWizardPicker*>(w);
        ASSERT_TRUE(picker) << w->metaObject()->className();
        picker->listWizards->setCurrentItem(picker->listWizards->findItems("PG&E", Qt::MatchExactly).front());
        picker->cmdOK->click();
    });
    uitest::whenModal([](QWidget* w) {
        auto* wizard = dynamic_cast<HandingDownload*>(w);
        ASSERT_TRUE(wizard) << w->metaObject()->className();
        wizard->cmdNext->click();  // the only page: Download
    });
    prompts.answerMsgBox(ui::mb::No);  // the data there stays
    QApplication::setActiveWindow(mainWin.data());
    QTest::keyClick(mainWin.data(), Qt::Key_D, Qt::ControlModifier);
    expectOpenedAfterTheWork(2);
}

TEST_F(HandOffDuringWork, ExitAgreedDuringTheWorkSaysTheFileWasNotOpened) {
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<HandingRefresh>(); });
    HandingRefresh::exitMeanwhile = true;
    prompts.answerMsgBox(ui::mb::Yes);  // "Are you sure you want to quit?"
    mainWin->RefreshAll();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(mainWin);
    ASSERT_EQ(prompts.texts().size(), 2u);
    EXPECT_NE(prompts.texts().back().find("\"" + handed + "\""), std::string::npos) << prompts.texts().back();
    EXPECT_NE(prompts.texts().back().find("not opened"), std::string::npos) << prompts.texts().back();
}

}  // namespace handoffwork
