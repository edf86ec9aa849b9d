#pragma once
// Driving the chart editor's lists of codes as a user would.
#include <gtest/gtest.h>

#include <QComboBox>

namespace charttest {

// Chooses the item that stands for `code`; fails the test when there is none.
inline void ChooseCode(QComboBox* box, int code) {
    const int i = box->findData(code);
    ASSERT_GE(i, 0) << code;
    box->setCurrentIndex(i);
}

}  // namespace charttest
