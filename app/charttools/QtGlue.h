#pragma once
// The conversions the chart tools' widgets share: a stored colour (0xBBGGRR)
// to Qt's, and Qt's mouse buttons and modifiers to the event codes the forms
// take (1 left, 2 right, 4 middle; 1 shift, 2 control, 4 alt).
#include <QColor>
#include <Qt>

namespace charttools {

inline QColor qcolor(long c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

inline int buttonOf(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

inline int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

}  // namespace charttools
