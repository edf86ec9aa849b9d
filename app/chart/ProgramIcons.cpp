/*
 * Looks up SVG pictures by key in the program's data folder and gathers them into new image lists,
 * a missing file passing through as an empty path and then a null icon.
 */
#include "app/chart/ProgramIcons.h"

#include <QFile>

#include "app/core/modAppPaths.h"
#include "platform/ui/ImageList.h"

namespace programicons {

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

ui::ImageList* ImageList(QObject* parent, std::initializer_list<const char*> keys) {
    auto* list = new ui::ImageList(parent);
    // A key without a file is still handed to Add.
    for (const char* key : keys) list->Add(key, KeyIcon(key));
    return list;
}

}  // namespace programicons
