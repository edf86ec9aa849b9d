#pragma once
// Test helper: runs an action on the next modal window once it is shown, so a
// test can drive a dialog that blocks the call that opened it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace uitest {

inline void whenModal(std::function<void(QWidget*)> action, int triesLeft = 200) {
    QTimer::singleShot(10, [action = std::move(action), triesLeft]() mutable {
        if (QWidget* w = QApplication::activeModalWidget()) {
            action(w);
        } else if (triesLeft > 0) {
            whenModal(std::move(action), triesLeft - 1);
        }
    });
}

}  // namespace uitest
