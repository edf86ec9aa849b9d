#pragma once
// The program keeps its texts as UTF-8 std::string; Qt's controls take QString.
#include <QString>
#include <string>

namespace ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

}  // namespace ui
