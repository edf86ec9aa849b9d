#pragma once
// Shared by the window library's sources and its tests only.
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include "toolkit/window/DeviceContext.h"
#include "toolkit/window/wl.h"

struct WL_FONT_OBJECT {
    QFont font;
    int32_t height = 0;  // negative: character height; positive: cell height (pixels)
    bool symbol = false;
};

struct WL_STOCK_DATA {
    enum Kind { Pen = 1, Brush = 2 } kind;
    QColor colour;
    bool empty = false;  // the null pen or brush
};

namespace wl {

// Text measuring follows the fonts installed; tests pin every character to
// one width and every line to one height (0, 0 unpins).
void PinTextMetrics(int averageWidth, int lineHeight);
// DrawText's calculated rectangle (mnemonic '&' not counted); an empty text is "g".
QSize TextExtent(HFONT font, const QString& text);
// Average character width and height used for dialog units.
void CharSize(HFONT font, int& averageWidth, int& height);
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// The bold default font stands for the regular one in some measurements.
HFONT BoldForRegular(HFONT font);
// The font a control or window was given with WM_SETFONT (null: none).
HFONT WindowFont(HWND window);
// Screen and window rectangles (right and bottom exclusive, as the system's).
WL_RECT ClientRectOnScreen(HWND window);
WL_RECT WindowRectOnScreen(HWND window);
// Placement values to pixels: percent of r (0x400) or dialog units of the font
// (0x200); -1, and -2 for sizes, are never converted.
void ToPixels(const WL_RECT& r, int32_t* x, int32_t* y, int32_t* w, int32_t* h, uint16_t flags, HFONT font);
// The alignment bits: x and y name the centre or the far edge.
void Align(int32_t* x, int32_t* y, int32_t w, int32_t h, uint16_t flags);
int ScreenWidth();
int ScreenHeight();
// The system's MoveWindow: outer rectangle, parent's client coordinates.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
// The window's class as the library knows it ("WLDIALOG", "Static", ...).
std::string ClassName(HWND window);
bool IsChild(HWND window);
// The system's EnumChildWindows (every descendant) and EnumWindows (the
// top-level windows): the callback sees each until it answers 0.
void EnumChildWindows(HWND parent, WL_ENUMPROC proc, LPARAM data);
void EnumWindows(WL_ENUMPROC proc, LPARAM data);
// The message hooks of the message (wl_add_message_hook), as the default
// window procedure runs them; also for owner drawing asked by controls that are
// Qt widgets. True when a hook took the message (result: its answer).
bool RunMessageHooks(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Load and unload steps of the window library; Unload() is the library's
// unload sequence (run when the library leaves the process).
void Unload();
void ResetFilterState();
void MakeDefaultCharset();
void DeleteStockObjects();
void DeleteDefaultFonts();
bool DefaultFontsExist();
// Bytes of a window's data block (0: none).
int32_t DataBlockSize(HWND window);

}  // namespace wl
