#pragma once
// The pictures of the download wizards and of their tree nodes: a rounded
// badge in a colour with a few letters, drawn, so no picture file is needed.
#include <QColor>
#include <QIcon>
#include <string>

namespace dlicons {
QIcon Badge(const std::string& letters, const QColor& colour, int size = 16);
}
