#pragma once
// Shared pens and brushes, and the shared 216-colour palette.
//
// Drawing code asks for a pen or brush by its description: equal descriptions
// share one Qt object, counted by users and deleted with its last release. A
// handle is the Qt object itself (a painter takes *pen), a pattern brush's
// bitmap is a QPixmap, and the palette is a colour table (216 QRgb, the
// 6 x 6 x 6 cube) that a QImage can take as it is.
#include <QEvent>
#include <QList>
#include <QRgb>
#include <cstdint>

#include "toolkit/runtime/tk.h"
#include "toolkit/window/Handles.h"

class QBrush;
class QPen;
class QPixmap;

typedef QPen* TK_HPEN;
typedef QBrush* TK_HBRUSH;
typedef const QPixmap* TK_HBITMAP;

// Colours are 0x00BBGGRR; 0x02 in the top byte marks a palette-relative colour.
struct TK_LOGPEN {
    uint32_t style;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame
    int32_t widthX;  // 0: one pixel at any scale
    int32_t widthY;  // not used
    uint32_t colour;
};
struct TK_LOGBRUSH {
    uint32_t style;   // 0 solid, 1 none, 2 hatched, 3 pattern (hatch holds the bitmap)
    uint32_t colour;
    uintptr_t hatch;  // 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross
};
struct TK_PALETTE {
    uint16_t version = 0x300;
    QList<QRgb> colours;  // entry 36 r + 6 g + b has the levels 51 r, 51 g, 51 b
};
typedef TK_PALETTE* TK_HPALETTE;

TK_API TK_HPEN tk_pen_get(const TK_LOGPEN* pen);
TK_API TK_HPEN tk_pen_make(uint32_t style, int32_t width, uint32_t colour);
TK_API int32_t tk_pen_release(TK_HPEN pen);
TK_API TK_HPEN tk_pen_add_user(TK_HPEN pen);
TK_API TK_HBRUSH tk_brush_get(const TK_LOGBRUSH* brush);
TK_API TK_HBRUSH tk_brush_solid(uint32_t colour);
TK_API TK_HBRUSH tk_brush_pattern(TK_HBITMAP bitmap);
TK_API int32_t tk_brush_release(TK_HBRUSH brush);
TK_API TK_HBRUSH tk_brush_add_user(TK_HBRUSH brush);
TK_API TK_HPALETTE tk_palette_acquire(HWND window);
TK_API int32_t tk_palette_release(HWND window, TK_HPALETTE palette);
TK_API int32_t tk_palette_broadcast(uint32_t message, uintptr_t first, intptr_t second);
TK_API int32_t tk_palette_color_count(void);
TK_API uint32_t tk_palette_color(int32_t index);
TK_API int32_t tk_palette_index(uint32_t colour);

// The library's load starts the cache (the first start makes its tables; later
// ones only count); its unload releases it: the last release deletes every
// cached pen and brush, and the palette while users still hold it.
void tk_gdi_cache_start();
void tk_gdi_cache_release();

namespace tk {

// The stock black pen and brush: never cached, never deleted.
TK_HPEN StockBlackPen();
TK_HBRUSH StockBlackBrush();
// Cached objects now (tests).
int32_t CachedPens();
int32_t CachedBrushes();
int32_t PaletteUsers();

// What a palette broadcast sends each window: the library's window procedure
// takes the message and parameters and sets its answer.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, uintptr_t first, intptr_t second);
    static QEvent::Type EventType();
    uint32_t message;
    uintptr_t first;
    intptr_t second;
    intptr_t answer = 0;
};

}  // namespace tk
