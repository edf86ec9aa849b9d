#pragma once
// A device context of the window library: a paint device, the painter that
// draws on it while one is active, its vertical resolution and the font
// selected into it.
#include "toolkit/window/wl.h"

class QPaintDevice;
class QPainter;

struct WL_DC_DATA {
    QPaintDevice* device = nullptr;
    QPainter* painter = nullptr;
    int32_t logPixelsY = 96;
    int32_t physicalPageHeight = 0;  // printers: the page height in device units
    HFONT selected = nullptr;
};

namespace wl {
// A context over a device (its own resolution), or the screen's when null.
HDC CreateDC(QPaintDevice* device, QPainter* painter = nullptr);
void DeleteDC(HDC dc);
// The screen's vertical and horizontal resolutions (cached at first use).
int32_t ScreenLogPixelsY();
int32_t ScreenLogPixelsX();
}  // namespace wl
