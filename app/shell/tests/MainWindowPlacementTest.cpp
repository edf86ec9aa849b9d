// The main window's stored place: one off the screen or larger than it is
// brought back onto the available screen, and the bad value is not kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include "app/core/modRegistry.h"
#include "app/shell/frmMDI.h"
#include "app/shell/modForm.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/Twips.h"

using namespace shelltest;

namespace {

// The available screen in twips.
QRectF availableTwips() {
    // The available geometry leaves out panels and docks and may start away from 0,0, so the
    // origin is converted along with the size.
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    return {ui::TwipsFromPixels(r.x()), ui::TwipsFromPixels(r.y()), ui::TwipsFromPixels(r.width()),
            ui::TwipsFromPixels(r.height())};
}

// The size is tested first because QRectF::contains normalises a negative width or height, so a
// record such as -100 by -100 could otherwise count as inside.
bool insideScreen(const modForm::Placement& p) {
    const QRectF screen = availableTwips();
    return p.Width > 0 && p.Height > 0 && screen.contains(QRectF(p.Left, p.Top, p.Width, p.Height));
}

std::string stored() { return modRegistry::GetRegSetting("", "WindowSettings", "frmMDI", ""); }

class MainWindowPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        freshStore();
        freshDocument();
    }
    void TearDown() override {
        // The tests unload their own window and the QPointer is then null, so this acts only when
        // a test left early.
        if (mdi) {
            ui::Unload(mdi.data());
            // The window is destroyed by a deferred delete, and no event loop runs here to deliver
            // it.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        freshDocument();
    }
    ui::ScriptedPrompts prompts;
    QPointer<frmMDI> mdi;
};

TEST_F(MainWindowPlacement, APlaceOffTheScreenIsBroughtBackAndNotKept) {
    struct Case {
        const char* record;
        int state;
    };
    // The last field is the window state, 0 for normal and 2 for maximised. The others are twips,
    // 15 to the pixel at the usual 96 dpi, and 1e300 is far beyond what an int can hold.
    const Case cases[] = {
        {"99999,99999,999999,999999,0", ui::winstate::Normal},
        {"-5000,-5000,-100,-100,0", ui::winstate::Normal},
        {"-99999,300,9000,7125,0", ui::winstate::Normal},
        {"1e300,-1e300,1e300,1e300,0", ui::winstate::Normal},
        {"99999,99999,999999,999999,2", ui::winstate::Maximized},
        {"-5000,-5000,-100,-100,2", ui::winstate::Maximized},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        modRegistry::SaveRegSetting("", "WindowSettings", "frmMDI", Variant(c.record));
        mdi = ui::Load<frmMDI>();
        mdi->show();
        if (c.state == ui::winstate::Maximized) {
            // Showing keeps it maximised; restored, it lands on the screen.
            mdi->setWindowState(ui::winstate::Maximized);
            EXPECT_EQ(mdi->WindowState(), ui::winstate::Maximized);
            EXPECT_TRUE(screen.contains(mdi->normalGeometry())) << mdi->normalGeometry().x();
        } else {
            EXPECT_EQ(mdi->WindowState(), ui::winstate::Normal);
            // The frame geometry includes the title bar and borders, so these must fit on the
            // screen too.
            EXPECT_TRUE(screen.contains(mdi->frameGeometry()))
                << mdi->frameGeometry().x() << "," << mdi->frameGeometry().y() << " "
                << mdi->frameGeometry().width() << "x" << mdi->frameGeometry().height();
        }
        ui::Unload(mdi.data());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        modForm::Placement p;
        // Read after the unload, so the check covers whatever loading and closing wrote. The
        // ASSERT keeps an unparsed placement from being judged below.
        ASSERT_TRUE(modForm::ParsePlacement(stored(), p)) << stored();
        EXPECT_TRUE(insideScreen(p)) << stored();
        EXPECT_EQ(p.WindowState, c.state);
    }
}

TEST_F(MainWindowPlacement, APlaceOnTheScreenStaysAsStored) {
    // The zero size of the second record is accepted because it is stored as maximised. At 15
    // twips to the pixel the third is a 640 by 480 window at the corner.
    for (const char* record : {"600,450,9000,7125,2", "-1,-1,0,0,2", "0,0,9600,7200,0"}) {
        SCOPED_TRACE(record);
        modRegistry::SaveRegSetting("", "WindowSettings", "frmMDI", Variant(record));
        mdi = ui::Load<frmMDI>();
        // Compared before the unload, so that only a change made by loading can show.
        EXPECT_EQ(stored(), record);
        ui::Unload(mdi.data());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
