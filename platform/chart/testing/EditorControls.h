#pragma once
// Driving the chart editor's lists of codes and fields as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace charttest {

// Chooses the item that stands for `code`; fails the test when there is none.
inline void ChooseCode(QComboBox* box, int code) {
    const int i = box->findData(code);
    ASSERT_GE(i, 0) << code;
    box->setCurrentIndex(i);
}

// Enter in a field, as a user presses it there.
inline void PressEnter(QWidget* field) {
    field->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &release);
}

}  // namespace charttest
