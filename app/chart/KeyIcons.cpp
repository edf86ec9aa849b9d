/*
 * Turns toolbar keys into SVG pictures from the program's data folder and puts them on toolbar
 * buttons and on plain picture buttons. A key becomes a file path, then an icon; an empty path or
 * a null icon tells the caller to leave its button alone.
 */
#include "app/chart/KeyIcons.h"

#include <QAbstractButton>
#include <QFile>

#include "app/core/modAppPaths.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Toolbar.h"

namespace keyicons {

QString IconFile(const std::string& name) {
    const std::string folder = modAppPaths::ProgramDataFolder();
    if (folder.empty() || name.empty()) return {};
    const QString path = QString::fromStdString(folder + "/icons/" + name + ".svg");
    return QFile::exists(path) ? path : QString();
}

QIcon KeyIcon(const std::string& key) {
    const QString file = IconFile(key);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

void ShowKeyImages(ui::Toolbar& bar) {
    ui::ImageList* images = bar.GetImageList();
    if (!images) {
        images = new ui::ImageList(&bar);
        bar.setImageList(images);
    }
    for (int i = 1; i <= bar.ButtonCount(); ++i) {
        const std::string key = bar.ButtonKey(i);
        if (key.empty() || bar.ButtonStyle(i) == ui::tbstyle::Separator ||
            bar.ButtonStyle(i) == ui::tbstyle::Placeholder)
            continue;
        // Buttons that share a key load its file once. A key that failed is not remembered and is
        // looked up again for the next button.
        if (!images->HasKey(key)) {
            const QIcon icon = KeyIcon(key);
            if (icon.isNull()) continue;
            images->Add(key, icon);
        }
        bar.setButtonImage(i, key);
    }
}

void ShowPicture(QAbstractButton& button, const std::string& key) {
    const QIcon icon = KeyIcon(key);
    if (icon.isNull()) return;
    // Without its caption the button has no words of its own, so an unnamed one takes its tooltip
    // as the name.
    if (button.accessibleName().isEmpty()) button.setAccessibleName(button.toolTip());
    button.setIcon(icon);
    button.setIconSize(QSize(16, 16));
    button.setText({});
}

}  // namespace keyicons
