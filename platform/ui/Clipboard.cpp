/*
 * Thin wrappers that pass text and images between the program and Qt's application clipboard,
 * converting std::string to QString and back as UTF-8. They keep no state of their own and need a
 * running QApplication.
 */
#include "platform/ui/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

namespace ui::clipboard {

void Clear() { QApplication::clipboard()->clear(); }

void SetText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string GetText() { return QApplication::clipboard()->text().toStdString(); }

void SetImage(const QImage& image) { QApplication::clipboard()->setImage(image); }

QImage GetImage() { return QApplication::clipboard()->image(); }

bool HoldsText() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    // The data pointer can be null, which counts as holding nothing.
    return m && m->hasText();
}

bool HoldsImage() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    return m && m->hasImage();
}

}  // namespace ui::clipboard
