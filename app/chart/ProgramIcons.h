#pragma once
// The program's own pictures: the small SVGs shipped in its data folder
// (icons/<KEY>.svg), the same files the main window's toolbars show. Views
// take their toolbar images from here, never from the desktop's icon theme
// or the style's stock images, so every key looks the same on every desktop.
#include <QIcon>
#include <QString>
#include <initializer_list>
#include <string>

class QObject;
namespace ui {
class ImageList;
}

namespace programicons {

// The shipped SVG file of that name; empty when there is none.
QString IconFile(const std::string& name);
// The picture of a key; a null icon when the program ships none.
QIcon KeyIcon(const std::string& key);
// A new image list (owned by parent) with the picture of each key under that key.
ui::ImageList* ImageList(QObject* parent, std::initializer_list<const char*> keys);

}  // namespace programicons
