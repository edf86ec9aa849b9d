// Placement of windows relative to a parent, another window or the screen, in
// pixels, dialog units or percent, with alignment.
#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "toolkit/window/WindowInternal.h"

namespace {

// Works out where a window goes and moves it there. A calculation picks the reference rectangle in
// screen pixels, converts the caller's numbers to pixels in place, aligns them, and shifts them
// from the reference's origin to the screen's or, for a child, to the parent's client area. For an
// existing window, -1 is filled from its present rectangle before alignment, which needs the final
// size. A separate entry pulls a window back onto the screen.
bool IsParentRef(HWND reference) { return reference == WL_REF_PARENT; }

// Right and bottom are the last pixels here, so a 1920 pixel wide screen gives 1919, and ToPixels
// adds the one back.
WL_RECT ScreenRect() { return WL_RECT{0, 0, wl::ScreenWidth() - 1, wl::ScreenHeight() - 1}; }

// The reference rectangle; false when the reference is unusable.
bool ReferenceRect(HWND window, HWND parent, HWND reference, bool outer, WL_RECT& r) {
    if (IsParentRef(reference)) {
        if (!parent) {
            r = ScreenRect();
            return true;
        }
        r = outer ? wl::WindowRectOnScreen(parent) : wl::ClientRectOnScreen(parent);
        return true;
    }
    if (!reference) {
        r = ScreenRect();
        return true;
    }
    // A window can't be placed relative to itself, and a handle that is no longer a window is
    // refused too.
    if (reference == window || !wl_is_window(reference)) return false;
    r = outer ? wl::WindowRectOnScreen(reference) : wl::ClientRectOnScreen(reference);
    return true;
}

}  // namespace

namespace wl {

// Values that must pass through percent scaling untouched: -1 for positions and sizes, -2 for
// sizes only. A position of -2 is scaled like any other number.
static bool Keep(int32_t v, bool size) { return v == -1 || (size && v == -2); }

void ToPixels(const WL_RECT& r, int32_t* x, int32_t* y, int32_t* w, int32_t* h, uint16_t flags, HFONT font) {
    if (flags & WL_PL_PERCENT) {
        float fx = static_cast<float>(r.right - r.left + 1) / 100.0f;
        float fy = static_cast<float>(r.bottom - r.top + 1) / 100.0f;
        // The cast cuts toward zero. On a 1920 pixel wide screen fx is 19.2, so 50 percent becomes
        // 960.
        if (!Keep(*x, false)) *x = static_cast<int32_t>(static_cast<float>(*x) * fx);
        if (!Keep(*w, true)) *w = static_cast<int32_t>(static_cast<float>(*w) * fx);
        if (!Keep(*y, false)) *y = static_cast<int32_t>(static_cast<float>(*y) * fy);
        if (!Keep(*h, true)) *h = static_cast<int32_t>(static_cast<float>(*h) * fy);
    } else if (flags & WL_PL_DLG_UNITS) {
        wl_dialog_units_to_pixels(font, x, y, w, h);
    }
}

// The given point becomes the centre or the far edge of the window; bits 0-1 choose for x, bits
// 4-5 for y. With x 500 and w 100, centring gives 451 and right alignment 401, so that pixel 500
// is the last one covered. Sizes must already be in pixels.
void Align(int32_t* x, int32_t* y, int32_t w, int32_t h, uint16_t flags) {
    switch (flags & 0x3) {
    case 1: *x -= w / 2 - 1; break;
    case 2: *x -= w - 1; break;
    default: break;
    }
    switch (flags & 0x30) {
    case 0x10: *y -= h / 2 - 1; break;
    case 0x20: *y -= h - 1; break;
    default: break;
    }
}

int ScreenWidth() {
    // Without an application object or a screen, the size falls back to 800 x 600.
    QScreen* s = QApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().width() : 800;
}

int ScreenHeight() {
    QScreen* s = QApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().height() : 600;
}

WL_RECT ClientRectOnScreen(HWND window) {
    if (!window) return WL_RECT{};
    QPoint p = window->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel, so right minus left is the width.
    return WL_RECT{p.x(), p.y(), p.x() + window->width(), p.y() + window->height()};
}

WL_RECT WindowRectOnScreen(HWND window) {
    if (!window) return WL_RECT{};
    if (window->isWindow()) {
        QRect f = window->frameGeometry();
        // Built from width and height because QRect's own right() and bottom() name the last
        // pixel, one less than the edge wanted here.
        return WL_RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
    }
    return ClientRectOnScreen(window);
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
    if (!window) return false;
    if (window->isWindow()) {
        // Callers give the outer size, but resize() sets the size without the frame. With a frame
        // 8 pixels wide in total, a width of 400 resizes to 392. A size smaller than the frame
        // becomes 0.
        QSize frame = window->frameGeometry().size() - window->size();
        window->move(x, y);
        window->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
    } else {
        // For a child, x and y count from the parent's client area, which is what
        // wl_calc_placement yields for it.
        window->setGeometry(x, y, std::max(0, width), std::max(0, height));
    }
    if (repaint) window->update();
    return true;
}

bool IsChild(HWND window) { return window && !window->isWindow(); }

}  // namespace wl

void wl_screen_rect(WL_RECT* rect) {
    if (rect) *rect = WL_RECT{0, 0, wl::ScreenWidth() - 1, wl::ScreenHeight() - 1};
}

void wl_client_rect_on_screen(HWND window, WL_RECT* rect) {
    if (rect) *rect = wl::ClientRectOnScreen(window);
}

int32_t wl_calc_placement(HWND window, HWND reference, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                          uint16_t flags) {
    bool exists = wl_is_window(window);
    // The parent is found through the window, so a parent reference needs an existing window.
    if (!exists && IsParentRef(reference)) return 0;
    HWND parent = exists ? window->parentWidget() : nullptr;
    WL_RECT r;
    if (!ReferenceRect(window, parent, reference, flags & WL_PL_OUTER, r)) return 0;
    // The font matters only for dialog units. The default-font flag wins over a child's own font;
    // a top-level window without the flag passes null.
    HFONT font = nullptr;
    if (flags & WL_PL_DEFAULT_FONT) font = wl_default_font();
    else if (wl::IsChild(window)) font = wl::WindowFont(window);
    wl::ToPixels(r, x, y, width, height, flags, font);
    if (exists) {
        WL_RECT w = wl::WindowRectOnScreen(window);
        // Kept positions are made relative to the reference, because its origin is added back
        // below: a window at 300 with the reference at 100 gives 200 here.
        if (*x == -1) *x = w.left - r.left;
        if (*y == -1) *y = w.top - r.top;
        if (*width == -1) *width = w.right - w.left;
        if (*height == -1) *height = w.bottom - w.top;
    }
    wl::Align(x, y, *width, *height, flags);
    // A child is positioned in its parent's client area, so the parent's origin is taken off. With
    // the reference at 250, the parent at 200 and x 10, the result is 60.
    if (wl::IsChild(window) && parent) {
        WL_RECT pc = wl::ClientRectOnScreen(parent);
        *x += r.left - pc.left;
        *y += r.top - pc.top;
    } else {
        *x += r.left;
        *y += r.top;
    }
    if (exists && wl::ClassName(window).compare(0, 38, "WLDIALOG") == 0) {
        // A dialog reaching past the right or bottom edge is pulled back: x 1700 with width 400 on
        // a 1920 pixel wide screen becomes 1520.
        if (*x + *width > wl::ScreenWidth()) *x = wl::ScreenWidth() - *width;
        if (*y + *height > wl::ScreenHeight()) *y = wl::ScreenHeight() - *height;
    }
    return 1;
}

int32_t wl_place_window(HWND window, HWND reference, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t repaint, uint16_t flags) {
    wl_calc_placement(window, reference, &x, &y, &width, &height, flags);
    return wl::MoveWindow(window, x, y, width, height, repaint != 0) ? 1 : 0;
}

int32_t wl_place_dlg_item(HWND dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t repaint, uint16_t flags) {
    return wl_place_window(wl_get_dlg_item(dialog, id), dialog, x, y, width, height, repaint, flags);
}

int32_t wl_calc_new_placement(uint32_t style, HWND parent, HWND reference, int32_t* x, int32_t* y, int32_t* width,
                              int32_t* height, uint16_t flags) {
    WL_RECT r;
    if (!ReferenceRect(nullptr, parent, reference, flags & WL_PL_OUTER, r)) return 0;
    wl::ToPixels(r, x, y, width, height, flags, (flags & WL_PL_DEFAULT_FONT) ? wl_default_font() : nullptr);
    wl::Align(x, y, *width, *height, flags);
    // No window exists yet to ask, so the style tells whether the result is in parent or screen
    // coordinates.
    if ((style & WS_CHILD) && parent) {
        WL_RECT pc = wl::ClientRectOnScreen(parent);
        *x += r.left - pc.left;
        *y += r.top - pc.top;
    } else {
        *x += r.left;
        *y += r.top;
    }
    return 1;
}

int32_t wl_keep_on_screen(HWND window) {
    if (!wl_is_window(window)) return 0;
    // Both rectangles with exclusive right and bottom edges, so a window that
    // ends at the screen's edge stays where it is.
    WL_RECT s{0, 0, wl::ScreenWidth(), wl::ScreenHeight()};
    WL_RECT w = wl::WindowRectOnScreen(window);
    int left = w.left, top = w.top;
    if (w.left < 0) {
        left = 0;
    } else if (int d = w.right - s.right; d > 0) {
        // The overhang is taken off the left edge, but never beyond 0, so a window too wide for
        // the screen keeps its left side visible. From left 1700 and right 2100 on a 1920 pixel
        // wide screen, d is 180 and left becomes 1520.
        left = d < w.left ? w.left - d : 0;
    }
    if (w.top < 0) {
        top = 0;
    } else if (int d = w.bottom - s.bottom; d > 0) {
        top = d < w.top ? w.top - d : 0;
    }
    // 0 also means that the window already fitted and was not moved.
    if (left == w.left && top == w.top) return 0;
    if (window->isWindow()) {
        window->move(left, top);
    } else {
        // A child's move() takes parent coordinates, while left and top are on the screen.
        QPoint p = window->parentWidget()->mapFromGlobal(QPoint(left, top));
        window->move(p);
    }
    return 1;
}
