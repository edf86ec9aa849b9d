// Font names and records of the forms mapped to Qt fonts.
#pragma once
#include "platform/ui/Prompts.h"

class QFont;

namespace ui {
// The fonts the forms name ("MS Sans Serif", "Tahoma", "Arial") become the
// desktop's sans-serif at the same size; other names are kept.
QFont ToQFont(const FontSpec& wanted);
FontSpec FromQFont(const QFont& font);
// The family a font name maps to.
std::string MapFontFamily(const std::string& name);
}  // namespace ui
