// Font heights, dialog units, default control sizes and placement.
#include <gtest/gtest.h>

#include <QWidget>

#include "toolkit/window/WindowState.h"
#include "toolkit/window/tests/WlTestSupport.h"

namespace {

using wltest::PinnedMetrics;

// Compares font heights, unit conversions, control sizes and window placements with worked pixel
// values, mostly held in tables. The font tests set the resolution of a device context by hand,
// and must do so before making a font, because the height is worked out at creation. Dialog units
// and control sizes depend on the text metrics, so these are pinned, either by the PinnedMetrics
// fixture or row by row. Placement is checked on real windows by reading back their geometry.
struct HeightRow {
    const char* face;
    uint32_t points;
    int32_t dpi;
    int32_t pixels;
};

TEST(FontHandles, HeightFollowsTheContextsResolutionAndRoundsHalfUp) {
    // The expected height is points x dpi / 72, rounded to the nearest pixel: 7 x 108 / 72 = 10.5
    // gives 11.
    const HeightRow rows[] = {
        {"Arial", 10, 96, 13},   // 13.33 rounds down
        {"Arial", 9, 96, 12},    // 12.0
        {"Arial", 8, 96, 11},    // 10.67 rounds up
        {"Arial", 12, 120, 20},  // 20.0
        {"Arial", 3, 120, 5},    // 5.0
        {"Arial", 33, 96, 44},   // 44.0
        {"Arial", 15, 96, 20},   // 20.0
        {"Arial", 11, 96, 15},   // 14.67
        {"Arial", 7, 108, 11},   // 10.5: the half rounds up
    };
    for (const HeightRow& r : rows) {
        HDC dc = wl::CreateDC(nullptr);
        // Has to come before wl_font_create, which reads the resolution from the context it is
        // given.
        dc->logPixelsY = r.dpi;
        WL_FONT f = wl_font_create(r.face, r.points, 0x21, dc);
        ASSERT_NE(f, nullptr);
        // By the GDI convention a negative height is the character height and a positive one the
        // cell height. The Qt font carries the same number of pixels without the sign.
        EXPECT_EQ(wl_font_hfont(f)->height, -r.pixels) << r.points << " pt at " << r.dpi;
        EXPECT_EQ(wl_font_hfont(f)->font.pixelSize(), r.pixels);
        EXPECT_TRUE(wl_font_hfont(f)->font.bold());
        // The handle keeps the size in points as requested, not the pixel result, so it can be
        // scaled again later for another resolution.
        EXPECT_EQ(f->points, r.points);
        EXPECT_EQ(f->style, 0x21);
        EXPECT_STREQ(f->face, r.face);
        EXPECT_EQ(wl_font_destroy(f), 1);
        wl::DeleteDC(dc);
    }
}

TEST(FontHandles, ScaledAndWrappedFonts) {
    HDC dc = wl::CreateDC(nullptr);
    dc->logPixelsY = 96;
    WL_FONT f = wl_font_create("symbol", 10, 0, dc);
    EXPECT_TRUE(wl_font_hfont(f)->symbol);
    dc->logPixelsY = 600;  // a printer
    // Scaling starts from the stored 10 points and the context's present 600 dpi, not from the 13
    // pixels that f was given at 96 dpi.
    WL_FONT big = wl_font_scale(f, dc, 0.5f);
    EXPECT_EQ(wl_font_hfont(big)->height, -42);  // 10 x 0.5 x 600 / 72 = 41.67
    HFONT plain = wl_create_font("symbol", 0x20, 10.0f, 0, 0, 0);
    EXPECT_FALSE(plain->symbol);  // only font handles take the symbol set
    // The wrapper holds the caller's HFONT itself, not a copy, and reports 0 points.
    WL_FONT wrapped = wl_font_wrap(plain, 0);
    EXPECT_EQ(wl_font_hfont(wrapped), plain);
    EXPECT_EQ(wrapped->points, 0u);
    wl_font_destroy(wrapped);  // leaves the object to its owner
    EXPECT_EQ(plain->height, 13);  // a cell height: 96 x 10 / 72 truncated
    wl_delete_font(plain);
    // Selecting returns the font that was selected before. A new context has none, so the first
    // call gives null and the second gives f's font.
    HFONT before = wl_font_select(dc, f);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(wl_font_select(dc, big), wl_font_hfont(f));
    wl_font_destroy(big);
    wl_font_destroy(f);
    wl::DeleteDC(dc);
}

TEST(FontHandles, APreviewFontIsScaledFromThePrintersPageToThePreviewsHeight) {
    HDC printer = wl::CreateDC(nullptr);
    printer->logPixelsY = 600;
    printer->physicalPageHeight = 6600;  // 11 inches
    QWidget preview;
    preview.resize(300, 440);
    WL_FONT f = wl_font_create("Arial", 10, 0, printer);
    EXPECT_EQ(wl_font_hfont(f)->height, -83);  // 83.33
    // The scale is the preview's height over the page height, 440 / 6600. The preview's width of
    // 300 plays no part.
    WL_FONT small = wl_font_for_preview(f, printer, &preview);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(wl_font_hfont(small)->height, -6);  // 10 x (440 / 6600) x 600 / 72 = 5.56
    printer->physicalPageHeight = 0;
    EXPECT_EQ(wl_font_for_preview(f, printer, &preview), nullptr);  // no page size: no font
    wl_font_destroy(small);
    wl_font_destroy(f);
    wl::DeleteDC(printer);
}

TEST_F(PinnedMetrics, DialogUnitsLeaveMinusOneAndMinusTwo) {
    // With a 6 x 13 font a horizontal unit is 6/4 pixels and a vertical one 13/8, so 4 gives 6 and
    // 8 gives 13. The -1 and -2 are markers, not lengths, and must come back unchanged.
    int32_t x = 4, y = 8, w = -1, h = -2;
    wl_dialog_units_to_pixels(nullptr, &x, &y, &w, &h);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 13);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -2);
    x = -1, w = 40, h = 14;
    // A null pointer leaves that coordinate out, and -1 is kept in a position just as in a size.
    wl_dialog_units_to_pixels(nullptr, &x, nullptr, &w, &h);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 23);  // 22.75
}

struct SizeRow {
    int pinWidth, pinHeight;
    int32_t kind;
    uint32_t style;
    const char* text;
    int32_t pixelsW, pixelsH, unitsW, unitsH;
};

// Widths are the padding in units, turned into pixels, plus the text without its ampersand. For
// "&OK" that is 5 x 6 / 4 = 7.5, rounded to 8, plus 2 x 6 = 12, so 20 pixels. Back in units, 20 x
// 4 / 6 = 13.33 gives 13.
TEST(ControlSizes, EachKindWithAPinnedFont) {
    // Pinned 6 x 13: 32 dialog units are 48 by 52 pixels.
    const SizeRow rows[] = {
        {6, 13, WL_BUTTON, 0x1, "&OK", 20, 23, 13, 14},      // push: 5 x 14 units plus the text
        {6, 13, WL_BUTTON, 0x0, "", 14, 23, 9, 14},          // an empty text is "g"
        {6, 13, WL_BUTTON, 0x2, "Check", 47, 16, 31, 10},    // check box: 11 x 10
        {6, 13, WL_BUTTON, 0x9, "R", 23, 16, 15, 10},        // radio button
        {6, 13, WL_BUTTON, 0x7, "G", 12, 20, 8, 12},         // any other style: 4 x 12
        {6, 13, WL_EDIT, 0, "", 12, 20, 8, 12},
        {6, 13, WL_STATIC, 0, "Hi", 12, 13, 8, 8},           // taller than 8: the text's pixels
        {5, 8, WL_STATIC, 0, "Hi", 11, 8, 9, 8},             // 8 or less: 8 units high, one unit wider
        {6, 13, WL_COMBOBOX, 0, "Abc", 42, 20, 28, 12},
        {6, 13, WL_LINE, 0, "abcd", 24, 1, 16, 1},
    };
    for (const SizeRow& r : rows) {
        // Must precede both size calls, since each row's expected values hold only for its own
        // font size.
        wl::PinTextMetrics(r.pinWidth, r.pinHeight);
        int32_t w = 0, h = 0;
        wl_control_size(0, r.kind, r.style, r.text, nullptr, &w, &h);
        EXPECT_EQ(w, r.pixelsW) << r.kind << " " << r.text;
        EXPECT_EQ(h, r.pixelsH) << r.kind << " " << r.text;
        wl_control_size(WL_PL_DLG_UNITS, r.kind, r.style, r.text, nullptr, &w, &h);
        EXPECT_EQ(w, r.unitsW) << r.kind << " " << r.text;
        EXPECT_EQ(h, r.unitsH) << r.kind << " " << r.text;
    }
    // The pinned size outlasts this test, which has no fixture, so it is reset here. The loop uses
    // EXPECT only, as a failing ASSERT would leave the function before this line.
    wl::PinTextMetrics(0, 0);
}

struct PlaceRow {
    uint16_t flags;
    int32_t x, y, w, h;
    QRect expected;
};

TEST_F(PinnedMetrics, PlacementRowsOnA300By200Dialog) {
    // The anchor point is part of the item. Right and bottom alignment give 100 - 40 + 1 = 61 and
    // 100 - 10 + 1 = 91. Centring subtracts half the size less one: in dialog units 50 becomes 75
    // and the width 60, so x is 75 - (30 - 1) = 46.
    const PlaceRow rows[] = {
        // Percent, centred, bottom: factors 3.01 and 2.01; the item spans
        // columns 129-173 and ends on row 196 with its height kept.
        {0x0421, 50, 98, 15, -1, QRect(129, 177, 45, 20)},
        {0x0400, 10, 10, 50, 50, QRect(30, 20, 150, 100)},
        {0x0400, 100, 100, -1, -1, QRect(301, 201, 30, 20)},  // 100 % is the last column plus one
        {0x0000, 5, 6, 40, -1, QRect(5, 6, 40, 20)},
        {0x0022, 100, 100, 40, 10, QRect(61, 91, 40, 10)},
        {0x0211, 50, 92, 40, -1, QRect(46, 141, 60, 20)},  // dialog units, centred both ways
        {0x1211, 50, 92, 40, -1, QRect(46, 141, 60, 20)},  // of the default font
        {0x0000, -1, -1, -1, -1, QRect(7, 9, 30, 20)},     // -1 keeps everything
        {0x0001, 20, -1, -2, -1, QRect(20, 9, -2, 20)},    // -2 is never converted
    };
    WL_WINDOW_DESC d = wltest::PlainWindow(10, 20, 300, 200);
    HWND dlg = wl_create_window(&d);
    ASSERT_NE(dlg, nullptr);
    // The percent factors 3.01 and 2.01 are (300 + 1) / 100 and (200 + 1) / 100, so the table
    // holds for exactly this size.
    ASSERT_EQ(dlg->size(), QSize(300, 200));
    for (const PlaceRow& r : rows) {
        WL_CONTROL_DESC c{};
        c.kind = WL_BUTTON;
        c.id = 7;
        c.style = WS_VISIBLE;
        c.text = "x";
        // Each row gets a fresh button at this position and size, because -1 in a row means the
        // value the item already has.
        c.x = 7, c.y = 9, c.width = 30, c.height = 20;
        HWND item = wl_create_control(dlg, &c);
        ASSERT_NE(item, nullptr);
        // wl_create_control adds WS_CHILD to the caller's descriptor, which was filled in without
        // it.
        EXPECT_EQ(c.style & WS_CHILD, WS_CHILD);
        // The -2 row is calculated but not applied to the button, and just its width is compared,
        // to see that the marker comes back as it was.
        if (r.expected.width() == -2) {
            int32_t x = r.x, y = r.y, w = r.w, h = r.h;
            ASSERT_EQ(wl_calc_placement(item, dlg, &x, &y, &w, &h, r.flags), 1);
            EXPECT_EQ(w, -2);
        } else {
            EXPECT_EQ(wl_place_dlg_item(dlg, 7, r.x, r.y, r.w, r.h, 1, r.flags), 1);
            // For a child widget, geometry is relative to the parent's client area, so the
            // dialog's own position of 10, 20 does not enter.
            EXPECT_EQ(item->geometry(), r.expected) << "flags " << std::hex << r.flags;
        }
        wl::DestroyWindow(item);
    }
    wl_close_window(dlg);
}

TEST_F(PinnedMetrics, UnusableReferencesAndNewWindows) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 100, 100);
    HWND w = wl_create_window(&d);
    int32_t x = 1, y = 1, cx = 1, cy = 1;
    // A window cannot serve as its own reference, and without an item there is no parent to
    // measure from. Both calls report 0.
    EXPECT_EQ(wl_calc_placement(w, w, &x, &y, &cx, &cy, 0), 0);  // itself
    EXPECT_EQ(wl_calc_placement(nullptr, WL_REF_PARENT, &x, &y, &cx, &cy, 0), 0);
    // A window to be made, centred on the screen in percent.
    x = 50, y = 50, cx = 50, cy = 50;
    ASSERT_EQ(wl_calc_new_placement(0, nullptr, WL_REF_SCREEN, &x, &y, &cx, &cy, 0x0411), 1);
    int sw = wl::ScreenWidth(), sh = wl::ScreenHeight();
    // The cast truncates as the library does. On a screen 1000 wide, 50 percent gives a width of
    // 500 and a left edge of 500 - (250 - 1) = 251.
    EXPECT_EQ(cx, static_cast<int>(50 * ((sw + 0.0f) / 100.0f)));
    EXPECT_EQ(x, static_cast<int>(50 * ((sw + 0.0f) / 100.0f)) - (cx / 2 - 1));
    EXPECT_EQ(cy, static_cast<int>(50 * ((sh + 0.0f) / 100.0f)));
    wl_close_window(w);
}

TEST_F(PinnedMetrics, KeepOnScreenMovesOnlyWindowsThatLeaveIt) {
    WL_WINDOW_DESC d = wltest::PlainWindow(-10, 5, 100, 50);
    HWND w = wl_create_window(&d);
    EXPECT_EQ(wl_keep_on_screen(w), 1);
    EXPECT_EQ(w->pos(), QPoint(0, 5));
    EXPECT_EQ(wl_keep_on_screen(w), 0);
    // The window now reaches 60 pixels past the right edge and has to be pulled back by that much.
    wl::MoveWindow(w, wl::ScreenWidth() - 40, 5, 100, 50, false);
    EXPECT_EQ(wl_keep_on_screen(w), 1);
    // Ends at the screen's edge, and stays there.
    EXPECT_EQ(w->x() + 100, wl::ScreenWidth());
    // Ending flush with the edge counts as on screen, so a second call moves nothing and returns
    // 0.
    EXPECT_EQ(wl_keep_on_screen(w), 0);
    wl_close_window(w);
}

TEST(FrameSize, BordersAndCaption) {
    int32_t thick[2], dialog[2], border[2], captioned[2], none[2];
    wl_frame_size(WS_THICKFRAME, 0, thick);
    wl_frame_size(WS_DLGFRAME, 0, dialog);
    wl_frame_size(WS_BORDER, 0, border);
    wl_frame_size(WS_BORDER | WS_CAPTION, 0, captioned);
    wl_frame_size(0, 0, none);
    EXPECT_EQ(border[0], 2);
    EXPECT_EQ(border[1], 2);
    // Element 0 is the horizontal extent and element 1 the vertical, so a caption adds to element
    // 1 alone.
    EXPECT_GT(captioned[1], border[1]);
    EXPECT_EQ(captioned[0], border[0]);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    // No fixed size is expected for thick and dialog frames, just the same extent on both axes.
    EXPECT_EQ(thick[0], thick[1]);
    EXPECT_EQ(dialog[0], dialog[1]);
}

}  // namespace
