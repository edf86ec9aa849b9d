#pragma once
// The system clipboard with the members the program uses.
#include <string>

class QImage;

namespace ui::clipboard {
void Clear();
void SetText(const std::string& text);
std::string GetText();
void SetImage(const QImage& image);
QImage GetImage();
// True when the clipboard holds text ("holds text" of the paste commands).
bool HoldsText();
bool HoldsImage();
}  // namespace ui::clipboard
