// The about box draws its texts whole and its picture at the screen's pixel
// density. The 2x case runs this executable again with QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include <cstdlib>

#include "app/shell/frmAbout.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// What the box must hold at any scale: every text as tall as its font needs,
// nothing on top of anything else, all inside the box, and a picture with a
// pixel for every device pixel.
void checkAboutBox() {
    ui::ScriptedPrompts prompts;
    auto* about = ui::Load<frmAbout>();
    const QRect box = about->rect();
    std::vector<QWidget*> parts = {about->imgAbout, about->lblProductName, about->lblVersion,
                                   about->lblLegalCopyright, about->lblLegalTrademarks, about->lblComments,
                                   about->findChild<QFrame*>("line1"), about->lblDisclaimer,
                                   about->cmdOK, about->cmdSysInfo};
    for (QLabel* l : {about->lblProductName, about->lblVersion, about->lblLegalCopyright, about->lblLegalTrademarks,
                      about->lblComments, about->lblDisclaimer}) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_GE(l->height(), l->heightForWidth(l->width()));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i]->objectName().toStdString());
        EXPECT_TRUE(box.contains(parts[i]->geometry()));
        for (size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i]->height() > 0 && parts[j]->height() > 0) {
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << parts[j]->objectName().toStdString();
            }
        }
    }
    const QPixmap picture = about->imgAbout->pixmap();
    const qreal ratio = about->devicePixelRatioF();
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(), about->imgAbout->contentsRect().size() * ratio);
    ui::Unload(about);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AboutBox, TextsAreWholeAndThePictureSharp) {
    if (std::getenv("KB_ABOUT_SCALED")) {
        // The child: the check at the scale it was started with.
        ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
        checkAboutBox();
        return;
    }
    EXPECT_EQ(qApp->devicePixelRatio(), 1.0);
    checkAboutBox();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KB_ABOUT_SCALED", "1");
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AboutBox.TextsAreWholeAndThePictureSharp"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

}  // namespace
