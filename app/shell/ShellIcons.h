#pragma once
// The pictures of the main window's toolbar keys and pane icons: the
// program's own small SVG icons shipped in its data folder (icons/<KEY>.svg).
#include <QIcon>
#include <string>

namespace shellicons {
QIcon KeyIcon(const std::string& key);
// The program's own icon.
QIcon ProgramIcon();
}
