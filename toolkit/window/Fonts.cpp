// Font handles that remember their size and style, the default fonts, text
// metrics, dialog units and default control sizes.
#include <QApplication>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/ui/Fonts.h"
#include "toolkit/runtime/Internal.h"
#include "toolkit/window/WindowInternal.h"

namespace {

// Turns point sizes and styles into font objects, and measures text with them so that dialog units
// and control sizes can be worked out in pixels. A point size becomes a pixel height through the
// context's resolution or the screen's; MakeCharHeightFont builds the object, and NewHandle wraps
// it with the face, points and style that a later rescale needs. On the measuring side, CharSize
// feeds wl_dialog_units_to_pixels, which wl_control_size uses in turn. While a pinned width above
// 0 is set, text measures come from the pinned numbers and not from the font.
int g_pinWidth = 0;
int g_pinHeight = 0;
int32_t g_screenDpi = -1;
int32_t g_screenDpiX = -1;
// Made at first use, deleted at unload: plain pointers, so the library's
// load and unload steps never meet a C++ object not yet (or no longer) built.
HFONT g_defaultFont = nullptr;
HFONT g_defaultBold = nullptr;

QString Face(const char* face) {
    return QString::fromStdString(ui::MapFontFamily(face ? std::string(face, strnlen(face, 31)) : std::string()));
}

// A font whose character (em) height is the given number of pixels.
HFONT MakeCharHeightFont(const char* face, int h, int style) {
    auto* f = static_cast<WL_FONT_OBJECT*>(tk_check_alloc(new (std::nothrow) WL_FONT_OBJECT));
    f->font = QFont(Face(face));
    f->font.setPixelSize(std::max(1, h));
    // The low four bits are bold, italic, underline and strikeout, the high nibble a family: 0x23
    // is bold italic with a sans serif hint.
    f->font.setBold(style & 1);
    f->font.setItalic(style & 2);
    f->font.setUnderline(style & 4);
    f->font.setStrikeOut(style & 8);
    f->font.setStyleHint((style & 0xF0) == 0x20 ? QFont::SansSerif : QFont::AnyStyle);
    // Negative marks a character height; wl_create_font overwrites it with a positive cell height.
    f->height = -h;
    f->symbol = face && strcasecmp(face, "symbol") == 0;
    return f;
}

WL_FONT NewHandle(const char* face, uint32_t points, int32_t style, HFONT object) {
    auto* w = static_cast<WL_FONT>(tk_check_alloc(new (std::nothrow) WL_FONT_DATA{}));
    w->points = points;
    w->style = style;
    if (face) {
        strncpy(w->face, face, 31);
        w->face[31] = 0;
    }
    w->owns = 1;
    w->font = object;
    return w;
}

// Rounds half up: the float product's integer part, plus one from .5 on.
int RoundHeight(float h) {
    float whole = std::floor(h);
    return static_cast<int>(whole) + (h - whole >= 0.5f ? 1 : 0);
}

QFont QtFont(HFONT font) {
    if (font) return font->font;
    return QApplication::instance() ? QApplication::font() : QFont();
}

}  // namespace

namespace wl {

void PinTextMetrics(int averageWidth, int lineHeight) {
    g_pinWidth = averageWidth;
    g_pinHeight = lineHeight;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    // Adding half the divisor before dividing rounds to nearest: 7 * 5 / 4 is (35 + 2) / 4 = 9,
    // and -7 gives -9. The product is 64-bit, so two 32-bit factors can't overflow it.
    int64_t half = (c > 0 ? c : -c) / 2;
    // Rounds half away from zero, as the system's MulDiv.
    bool negative = (p < 0) != (c < 0);
    int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return static_cast<int32_t>(negative ? -q : q);
}

QSize TextExtent(HFONT font, const QString& text) {
    // Empty text is measured as one letter, so a blank label still gets a line's height.
    QString t = text.isEmpty() ? QStringLiteral("g") : text;
    if (g_pinWidth > 0) {
        int widest = 0;
        const QStringList lines = t.split(u'\n');
        for (const QString& line : lines) {
            int n = 0;
            for (int i = 0; i < line.size(); ++i) {
                // The mark is skipped and the character after it counted: "&File" counts 4, "a&&b"
                // 3. A last '&' counts as itself.
                if (line[i] == u'&' && i + 1 < line.size()) ++i;  // "&&" draws one '&'
                ++n;
            }
            widest = std::max(widest, n);
        }
        return QSize(widest * g_pinWidth, static_cast<int>(lines.size()) * g_pinHeight);
    }
    QFontMetrics m(QtFont(font));
    return m.boundingRect(QRect(), Qt::TextShowMnemonic, t).size();
}

void CharSize(HFONT font, int& averageWidth, int& height) {
    int32_t metrics = 0, notice = 0;
    wl_get_switches(&metrics, &notice);
    if (metrics) {
        wl_text_metrics(BoldForRegular(font), &averageWidth, &height);
        return;
    }
    QSize e = TextExtent(font, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the mean width of the 52 letters up: 312 pixels give 6, 313 give 7.
    averageWidth = (e.width() + 51) / 52;
    height = e.height();
}

HFONT BoldForRegular(HFONT font) {
    // The null test matters before the default font is made, when g_defaultFont is null too.
    return font && font == g_defaultFont ? wl_default_bold_font() : font;
}

namespace {
// One axis of the screen's logical resolution, cached at first use.
int32_t ScreenLogPixels(int32_t& cached, qreal (QScreen::*axis)() const) {
    if (cached < 0) {
        QScreen* s = QApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
        if (!s) return 96;  // no screen yet: not cached
        cached = static_cast<int32_t>(std::lround((s->*axis)()));
    }
    return cached;
}
}  // namespace

int32_t ScreenLogPixelsY() { return ScreenLogPixels(g_screenDpi, &QScreen::logicalDotsPerInchY); }

int32_t ScreenLogPixelsX() { return ScreenLogPixels(g_screenDpiX, &QScreen::logicalDotsPerInchX); }

HDC CreateDC(QPaintDevice* device, QPainter* painter) {
    auto* dc = static_cast<HDC>(tk_check_alloc(new (std::nothrow) WL_DC_DATA{}));
    // Device and painter are only pointed to; DeleteDC frees the context alone, so both must
    // outlast its use.
    dc->device = device;
    dc->painter = painter;
    dc->logPixelsY = device ? device->logicalDpiY() : ScreenLogPixelsY();
    return dc;
}

void DeleteDC(HDC dc) { delete dc; }

void DeleteDefaultFonts() {
    wl_delete_font(g_defaultFont);
    wl_delete_font(g_defaultBold);
    g_defaultFont = g_defaultBold = nullptr;
}

bool DefaultFontsExist() { return g_defaultFont && g_defaultBold; }

}  // namespace wl

// ---- font handles ---------------------------------------------------------------------

WL_FONT wl_font_create(const char* face, uint32_t points, int32_t style, HDC dc) {
    int32_t r = dc ? dc->logPixelsY : wl::ScreenLogPixelsY();
    // 8 points at 96 per inch are 10.67 pixels, which RoundHeight makes 11.
    float h = static_cast<float>(points) * 1.0f * static_cast<float>(r) / 72.0f;
    return NewHandle(face, points, style, MakeCharHeightFont(face, RoundHeight(h), style));
}

WL_FONT wl_font_scale(WL_FONT font, HDC dc, float factor) {
    if (!font) return nullptr;
    int32_t r = dc ? dc->logPixelsY : wl::ScreenLogPixelsY();
    // Works from the stored points, and the new handle keeps them, so factors don't build up:
    // scaling by 0.5 twice in a row gives half the size, not a quarter.
    float h = static_cast<float>(font->points) * factor * static_cast<float>(r) / 72.0f;
    return NewHandle(font->face, font->points, font->style, MakeCharHeightFont(font->face, RoundHeight(h), font->style));
}

WL_FONT wl_font_for_preview(WL_FONT font, HDC printer, HWND preview) {
    if (!font || !printer || !preview || printer->physicalPageHeight <= 0) return nullptr;
    // Scales the printer's units to the preview's: 12 points at 600 per inch are 100 units; for a
    // page 6600 high shown 660 high the factor is 0.1 and the font 10 pixels.
    float factor = static_cast<float>(preview->height()) / static_cast<float>(printer->physicalPageHeight);
    return wl_font_scale(font, printer, factor);
}

WL_FONT wl_font_wrap(HFONT object, int32_t owns) {
    WL_FONT w = NewHandle(nullptr, 0, 0, object);
    // With owns 0, wl_font_destroy frees the handle and leaves the object to its owner.
    w->owns = owns;
    return w;
}

HFONT wl_font_select(HDC dc, WL_FONT font) {
    if (!dc || !font) return nullptr;
    HFONT before = dc->selected;
    // The context keeps a plain pointer, so the font must stay alive while selected;
    // wl_get_text_extent measures with it.
    dc->selected = font->font;
    if (dc->painter && font->font) dc->painter->setFont(font->font->font);
    return before;
}

HFONT wl_font_hfont(WL_FONT font) { return font ? font->font : nullptr; }

int32_t wl_font_destroy(WL_FONT font) {
    if (!font) return 1;
    if (font->owns) wl_delete_font(font->font);
    delete font;
    return 1;
}

HFONT wl_create_font(const char* face, uint8_t pitchAndFamily, float points, int32_t bold, uint8_t italic,
                     uint8_t underline) {
    static int32_t desktopDpi = -1;
    if (desktopDpi < 0 && QApplication::instance() && QGuiApplication::primaryScreen())
        desktopDpi = wl::ScreenLogPixelsY();
    int32_t r = desktopDpi > 0 ? desktopDpi : 96;
    // Cut, not rounded: 8 points at 96 per inch are 10.67 and become 10.
    int h = static_cast<int>(static_cast<float>(r) * points / 72.0f);
    int style = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (pitchAndFamily & 0xF0);
    // A positive height is the cell (character plus internal leading): find
    // the character height that gives it.
    HFONT f = MakeCharHeightFont(face, std::max(1, h), style);
    f->symbol = false;  // only font handles pick the symbol set
    QFont probe = f->font;
    probe.setPixelSize(100);
    int cell100 = QFontMetrics(probe).height();
    // If the 100-pixel probe has a cell of 118, a cell of 10 needs 10 * 100 / 118 = 8.47, so 8
    // pixels.
    if (cell100 > 0) f->font.setPixelSize(std::max(1, static_cast<int>(std::lround(h * 100.0 / cell100))));
    f->height = h;
    return f;
}

int32_t wl_delete_font(HFONT font) {
    delete font;
    return font ? 1 : 0;
}

HFONT wl_default_font(void) {
    if (!g_defaultFont) {
        // Both are made together, so a non-null regular font means the bold one was made too;
        // wl_default_bold_font relies on it.
        g_defaultFont = wl_create_font("MS Sans Serif", 32, 8.0f, 0, 0, 0);
        g_defaultBold = wl_create_font("MS Sans Serif", 32, 8.0f, 1, 0, 0);
        tk::NoteLoadStep("first use 7");
    }
    return g_defaultFont;
}

HFONT wl_default_bold_font(void) {
    wl_default_font();
    return g_defaultBold;
}

// ---- metrics ------------------------------------------------------------------------------

int32_t wl_get_text_extent(HDC dc, const char* text, int32_t length, WL_SIZE* size) {
    if (!dc || !size || (!text && length != 0)) return 0;
    QString t = QString::fromUtf8(text, length < 0 ? static_cast<qsizetype>(strlen(text)) : length);
    // Measured as drawn, so every '&' doubles to stand for itself.
    QSize e = wl::TextExtent(dc->selected, QString(t).replace(u'&', QStringLiteral("&&")));
    size->cx = t.isEmpty() ? 0 : e.width();
    size->cy = e.height();
    return 1;
}

int32_t wl_text_metrics(HFONT font, int32_t* averageWidth, int32_t* height) {
    int w, h;
    if (g_pinWidth > 0) {
        w = g_pinWidth;
        h = g_pinHeight;
    } else {
        QFontMetrics m(QtFont(font));
        w = m.averageCharWidth();
        h = m.height();
    }
    if (averageWidth) *averageWidth = w;
    if (height) *height = h;
    return 1;
}

void wl_dialog_units_to_pixels(HFONT font, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    int aw = 0, ch = 0;
    wl::CharSize(font, aw, ch);
    // A unit is a quarter of the average width across and an eighth of the height down: with 6 by
    // 13 pixels, 10 across is 15 and 10 down is 16. -1, and for sizes -2, are markers and pass
    // unchanged.
    if (x && *x != -1) *x = wl::MulDiv(*x, aw, 4);
    if (y && *y != -1) *y = wl::MulDiv(*y, ch, 8);
    if (width && *width != -1 && *width != -2) *width = wl::MulDiv(*width, aw, 4);
    if (height && *height != -1 && *height != -2) *height = wl::MulDiv(*height, ch, 8);
}

void wl_control_size(int32_t flags, int32_t kind, uint32_t style, const char* text, HFONT font, int32_t* width,
                     int32_t* height) {
    font = wl::BoldForRegular(font);
    QSize t = wl::TextExtent(font, QString::fromUtf8(text ? text : ""));
    int tw = t.width(), th = t.height();
    // ew is the room beside the text and eh the full height, both in dialog units; while ew is -1,
    // w and h stand as they are.
    int ew = -1, eh = -1, w = tw, h = th;
    int low = static_cast<int>(style & 0xFF);
    switch (kind) {
    case WL_BUTTON:
        if (low == 0 || low == 1) ew = 5, eh = 14;
        else if (low == 2 || low == 3 || low == 4 || low == 9) ew = 11, eh = 10;
        else ew = 4, eh = 12;
        break;
    case WL_EDIT: ew = 4, eh = 12; break;
    case WL_STATIC:
    case WL_RECT_KIND:
        if ((style & 3) == 3) {
            int icon = QApplication::instance() ? QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize) : 32;
            w = h = icon;
        } else if (th <= 8) {
            ew = 1, eh = 8;
        }
        break;
    case WL_LINE: h = 1; break;
    case WL_COMBOBOX: ew = 16, eh = 12; break;
    default: break;  // list boxes, scroll bars: the text's width; callers give their sizes
    }
    // Converting 32 units at once keeps the fraction of a pixel in each: at 6 by 13, bx is 48 and
    // by 52, so a height of 14 units is 14 * 52 / 32 = 22.75, rounded to 23 pixels.
    int32_t bx = 32, by = 32;
    wl_dialog_units_to_pixels(font, nullptr, nullptr, &bx, &by);
    if (ew >= 0) {
        w = wl::MulDiv(ew, bx, 32) + tw;
        h = wl::MulDiv(eh, by, 32);
    }
    if (flags & WL_PL_DLG_UNITS) {
        w = wl::MulDiv(w, 32, bx);
        h = wl::MulDiv(h, 32, by);
    }
    if (width) *width = w;
    if (height) *height = h;
}

void wl_frame_size(uint32_t style, uint32_t, int32_t* size) {
    if (!size) return;
    QStyle* s = QApplication::instance() ? QApplication::style() : nullptr;
    int thick = s ? s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
    int dialog = s ? s->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1 : 3;
    int caption = s ? s->pixelMetric(QStyle::PM_TitleBarHeight) : 19;
    int w = 0, h = 0;
    // Sizes count both sides. WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a captioned
    // window without a thick frame fails the dialog test and takes the 2-pixel border.
    if (style & WS_THICKFRAME) w = h = 2 * thick;
    else if ((style & WS_DLGFRAME) && !(style & WS_BORDER)) w = h = 2 * dialog;
    else if (style & WS_BORDER) w = h = 2;
    // Without an application, a thick frame with a caption is 2 * 4 = 8 wide and 8 + 18 = 26 high.
    if ((style & WS_CAPTION) == WS_CAPTION) h += caption - 1;
    size[0] = w;
    size[1] = h;
}
