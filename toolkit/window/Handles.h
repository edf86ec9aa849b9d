#pragma once
// The window handle of the toolkit's Qt part: a library window, dialog or
// control is a QWidget, so its handle is the widget itself (null: none).
class QWidget;
using HWND = QWidget*;
