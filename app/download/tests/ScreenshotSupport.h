#pragma once
// Saves a form's picture as test-artefacts/<name>.png, checking it is not blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>

#include "platform/ui/Forms.h"
#include "platform/testing/TestPaths.h"

namespace dlshots {

// A form already shown (a modal wizard, say).
inline void Grab(QWidget* f, const std::string& name) {
    QApplication::processEvents();
    QImage shot = f->grab().toImage();
    ASSERT_FALSE(shot.isNull()) << name;
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << name;  // not a blank window
    QDir().mkpath(KB_TEST_OUTPUT);
    const QString path = QString(KB_TEST_OUTPUT) + "/app_" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(shot.save(path, "PNG")) << name;
}

inline void Save(ui::Form* f, const std::string& name) {
    f->Show();
    Grab(f, name);
    f->Hide();
}

}  // namespace dlshots
