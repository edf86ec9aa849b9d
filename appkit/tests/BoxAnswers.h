#pragma once
// A box answered as the user answers it: a click on OK or Enter, sent as input
// events (which a modal loop's rules see), under the desktop's own prompts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWidget>

#include "platform/testing/Modal.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtPrompts.h"

namespace boxtest {

// The next box shown is answered; it must be owned by the window titled
// `owner`. A box the input did not close is closed by the modal watch, and
// the test fails.
inline void AnswerTheBox(bool enter, const char* owner) {
    uitest::whenModal([enter, owner](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->parentWidget(), nullptr);
        EXPECT_EQ(box->parentWidget()->windowTitle().toStdString(), owner);
        if (enter) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &key);
            return;
        }
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        const QPointF at = QRectF(ok->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(ok, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(ok, &release);
    });
}

// The desktop's own prompts over a main window, for the life of the object.
struct Desktop {
    ui::QtPrompts prompts;
    explicit Desktop(QWidget* main) {
        ui::setMainWindow(main);
        ui::setPrompts(&prompts);
    }
    ~Desktop() {
        ui::setPrompts(nullptr);
        ui::setMainWindow(nullptr);
    }
};

}  // namespace boxtest
