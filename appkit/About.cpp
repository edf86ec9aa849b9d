// The start-up title window and the about box: a bitmap beside pages of
// marked-up text from the application's resources; the about box pages with
// buttons and lists the installed libraries in its "Information" dialog.
#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/TitleMarkup.h"
#include "appkit/al.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/WindowInternal.h"
#include "toolkit/window/WindowState.h"

namespace alc {

// The library's inline pictures of the title markup (bitmaps 117 and 118).
const char kPicture117[] =
    "/* XPM */\n"
    "static const char* picture[] = {\n"
    "\"12 12 2 1\",\n"
    "\". c None\",\n"
    "\"# c #1F6FB4\",\n"
    "\"....####....\",\n"
    "\"..########..\",\n"
    "\".##########.\",\n"
    "\".##########.\",\n"
    "\"############\",\n"
    "\"############\",\n"
    "\"############\",\n"
    "\"############\",\n"
    "\".##########.\",\n"
    "\".##########.\",\n"
    "\"..########..\",\n"
    "\"....####....\",\n"
    "};\n";
// An XPM text: "12 12 2 1" means 12 columns, 12 rows, two colours and one character per pixel, so
// a row must keep exactly 12 characters. The colour None leaves those pixels transparent.
const char kPicture118[] =
    "/* XPM */\n"
    "static const char* picture[] = {\n"
    "\"12 12 2 1\",\n"
    "\". c None\",\n"
    "\"# c #B4501F\",\n"
    "\"############\",\n"
    "\"############\",\n"
    "\"##........##\",\n"
    "\"##........##\",\n"
    "\"##..####..##\",\n"
    "\"##..####..##\",\n"
    "\"##..####..##\",\n"
    "\"##..####..##\",\n"
    "\"##........##\",\n"
    "\"##........##\",\n"
    "\"############\",\n"
    "\"############\",\n"
    "};\n";
}  // namespace alc

namespace {

// The ids tie three places together: the button lists below, WM_COMMAND in al_title_proc, and
// kList, which must equal the id 260 of the list item in the Information template in Controls.cpp.
enum : int32_t { kOk = 1, kPrevious = 256, kNext = 257, kList = 260, kInfo = 261, kContact = 262 };
constexpr int kTitleTimer = 1;

// One window's whole state. Collect allocates it, CreateTitle attaches it to the window as its
// record, and WM_DESTROY deletes it. The flags bits are tested throughout: 0x2 no timer, 0x4
// footer, 0x8 inserts, 0x10 Info button, 0x20 Contact button, 0x40 bitmap given as a QPixmap, 0x80
// title given as text, 0x100 sunken frame, 0x200 no gap under the title.
struct Title {
    int32_t flags = 0;
    bool about = false;
    HWND owner = nullptr;
    QPixmap bitmap;
    std::string title, footer;
    std::vector<std::string> pages;
    std::vector<QPixmap> icons;
    std::vector<std::string> inserts;
    std::string contactText;
    int32_t contactId = 0;
    int page = 0;
    std::string libraries;
    int textLeft = 0, textWidth = 0, topMargin = 0;
    QTimer* timer = nullptr;
    TK_HPALETTE palette = nullptr;
};

QFont ArialFont(int points, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// A negative size means the data ends at its first zero byte; otherwise exactly that many bytes
// are copied, embedded zeros included. A null name or a resource that is not found gives an empty
// string.
std::string ResourceText(TK_MODULE module, const char* name) {
    void* r = name ? tk_load_resource(module, name, TK_RT_RCDATA) : nullptr;
    const char* p = r ? static_cast<const char*>(tk_lock_resource(r)) : nullptr;
    if (!p) return {};
    int32_t size = static_cast<const TK_RESOURCE*>(r)->size;
    std::string text = size < 0 ? std::string(p) : std::string(p, static_cast<size_t>(size));
    tk_free_resource(r);
    return text;
}

// The picture format is detected from the bytes themselves, so the same path serves the XPM texts
// above. Empty or unreadable data leaves a null pixmap, whose width and height are 0.
QPixmap ResourcePixmap(TK_MODULE module, const char* name) {
    std::string bytes = ResourceText(module, name);
    QPixmap p;
    p.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    return p;
}

// The number travels in the name pointer, the usual form for a resource known by id. Ids 117 and
// 118 are entered in the table in Controls.cpp.
QPixmap LibraryPicture(int id) {
    QPixmap p = ResourcePixmap(al_library_module(), reinterpret_cast<const char*>(intptr_t(id)));
    return p;
}

// Lays out (and with a painter draws) one text in the column; answers its height.
int DrawMarkup(QPainter* g, const std::string& text, const QRect& column, al::MarkupContext& ctx, bool blackWindow) {
    // Layout and PaintTitle both come through here, the first with a null painter, so measured and
    // drawn heights follow the same wrapping. A change to the drawing alone would break that
    // match.
    std::vector<al::MarkupRun> runs = al::ParseMarkup(text, ctx);
    int x = column.left(), y = column.top(), lineHeight = 0, indent = column.left();
    // An empty line has no height of its own, so it takes the fallback, the current font's height;
    // two breaks in a row therefore leave a blank line. The x position goes back to the column's
    // left edge, not to the indent.
    auto newLine = [&](int fallback) {
        y += lineHeight ? lineHeight : fallback;
        lineHeight = 0;
        x = column.left();
    };
    // A continue inside the switch goes on to the next run; only Text leaves it by break and
    // reaches the word loop below.
    for (const al::MarkupRun& r : runs) {
        QFont font = ArialFont(r.points, r.bold);
        QFontMetrics m(font);
        int h = m.height();
        switch (r.kind) {
        case al::MarkupRun::Break: newLine(h); continue;
        case al::MarkupRun::SetIndent: indent = x; continue;
        case al::MarkupRun::GoIndent: x = indent; continue;
        case al::MarkupRun::Picture:
        case al::MarkupRun::PictureRight: {
            QPixmap p = LibraryPicture(r.picture);
            // A right-hand picture is set against the column's edge and does not move x, so text
            // goes on from where it was. Both kinds raise the line height, which keeps the next
            // line below the picture.
            int px = r.kind == al::MarkupRun::Picture ? x : column.right() - p.width();
            if (g && !p.isNull()) g->drawPixmap(px, y, p);
            if (r.kind == al::MarkupRun::Picture) x += p.width();
            lineHeight = std::max(lineHeight, p.height());
            continue;
        }
        case al::MarkupRun::Text: break;
        }
        // The kWindowText value stands for no fixed colour: it becomes white on a black window and
        // black on others. Other values are used as RGB as they are.
        QColor colour = r.colour == al::kWindowText ? (blackWindow ? QColor(Qt::white) : QColor(Qt::black))
                                                    : QColor::fromRgb(r.colour);
        if (g) {
            g->setFont(font);
            g->setPen(colour);
        }
        QString t = QString::fromUtf8(r.text);
        // A word takes its trailing spaces with it, and leading spaces form a piece of their own,
        // so end always moves past start and the loop finishes. "a  bc" is split into "a  " and
        // "bc".
        int start = 0;
        while (start < t.size()) {
            int end = start;
            while (end < t.size() && t[end] != QLatin1Char(' ')) ++end;
            while (end < t.size() && t[end] == QLatin1Char(' ')) ++end;
            QString word = t.mid(start, end - start);
            int w = m.horizontalAdvance(word);
            // right() is the last pixel inside the column, hence the + 1. The test on x keeps a
            // word wider than the column from wrapping again when it already stands at the left
            // edge; it is drawn there and runs over.
            if (x + w > column.right() + 1 && x > column.left()) newLine(h);
            // drawText takes the baseline, so the ascent is added to the line's top. A raise of 1
            // lifts the text by half the font height, 7 pixels for a height of 15, without making
            // the line taller.
            if (g) g->drawText(x, y + m.ascent() - r.raise * h / 2, word);
            x += w;
            lineHeight = std::max(lineHeight, h);
            start = end;
        }
    }
    // Adds the last line, which no break has closed. After a closing break x is back at the left
    // and lineHeight is 0, so nothing is counted twice.
    if (x > column.left() || lineHeight) y += lineHeight;
    return y - column.top();
}

bool BlackWindow(HWND w) { return w->palette().color(QPalette::Window) == QColor(Qt::black); }

void ShowPage(HWND w, Title& t, int page) {
    // Clamping lets callers pass page + 1 or page - 1 unchecked. With no pages the upper bound is
    // max(0, -1) = 0, and PaintTitle tests the page against the size before it reads one.
    t.page = std::clamp(page, 0, std::max(0, static_cast<int>(t.pages.size()) - 1));
    if (t.about) {
        // The one-page button list holds neither Previous nor Next, so both lookups are tested for
        // null.
        if (HWND p = wl_get_dlg_item(w, kPrevious)) p->setEnabled(t.page > 0);
        if (HWND n = wl_get_dlg_item(w, kNext)) n->setEnabled(t.page + 1 < static_cast<int>(t.pages.size()));
    }
    w->update();
}

void NextTitlePage(HWND w, Title& t) {
    // On the last page, or with no pages at all, the step closes the window. Closing can lead to
    // WM_DESTROY, which deletes t, so nothing may touch t after the call.
    if (t.page + 1 >= static_cast<int>(t.pages.size())) {
        wl_close_window(w);
        return;
    }
    ShowPage(w, t, t.page + 1);
    // Restarting gives a page reached by click or key its full two seconds; otherwise a click at
    // 1.9 s would leave it only 0.1 s.
    if (t.timer && t.timer->isActive()) t.timer->start(2000);
}

// Sizes the window to the bitmap, the title, the tallest page and the footer.
void Layout(HWND w, Title& t) {
    QFontMetrics regular11(ArialFont(11, false)), regular8(ArialFont(8, false));
    // The text starts at 1.37 bitmap widths and the window is 1.5 bitmap widths plus the text
    // wide. A 100-pixel bitmap puts the text at 137 and leaves 13 pixels to its right.
    t.textLeft = static_cast<int>(1.37 * t.bitmap.width());
    t.textWidth = 38 * regular11.horizontalAdvance(QLatin1Char('w'));
    t.topMargin = regular8.height() + ((t.flags & 0x100) ? 4 : 0);
    // The height of 100000 is only a filler, as DrawMarkup reads the column's top, left and right
    // but not its bottom.
    QRect column(t.textLeft, 0, t.textWidth, 100000);
    al::MarkupContext ctx{!t.about, t.libraries, t.inserts, 0};
    int text = DrawMarkup(nullptr, t.title, column, ctx, false);
    // PaintTitle adds the same gap under the same flag; the two must change together or the page
    // text no longer fits the measured height.
    if (!(t.flags & 0x200)) text += regular11.height();
    int tallest = 0;
    for (const std::string& p : t.pages) {
        // Each page is measured with its own copy of the context as the title left it, so what
        // parsing one page changes in it cannot reach the next.
        al::MarkupContext c = ctx;
        tallest = std::max(tallest, DrawMarkup(nullptr, p, column, c, false));
    }
    text += tallest + (t.footer.empty() ? 0 : DrawMarkup(nullptr, t.footer, column, ctx, false));
    int32_t frame[2] = {0, 0};
    wl_frame_size(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, frame);
    int width = t.textWidth + static_cast<int>(1.5 * t.bitmap.width()) + frame[0];
    int height = std::max(t.bitmap.height(), text) + frame[1] + 2 * t.topMargin;
    if (t.about) {
        // 16 goes in as vertical dialog units and comes back as pixels: the extra strip for the
        // buttons, which scales with the default font.
        int32_t bw = 0, bh = 16;
        wl_dialog_units_to_pixels(wl_default_font(), nullptr, nullptr, &bw, &bh);
        height += bh;
    }
    wl::MoveWindow(w, w->x(), w->y(), width, height, false);
}

void PaintTitle(HWND w, Title& t, HDC dc) {
    if (!dc || !dc->painter) return;
    QPainter& g = *dc->painter;
    bool black = BlackWindow(w);
    g.fillRect(w->rect(), w->palette().window());
    int top = t.topMargin;
    // Dark lines at the top and left with light ones at the bottom and right make the frame look
    // sunken. Layout has already put 4 more pixels into topMargin for it.
    if (t.flags & 0x100) {
        QRect r = w->rect().adjusted(4, 4, -5, -5);
        g.setPen(w->palette().dark().color());
        g.drawLine(r.topLeft(), r.topRight());
        g.drawLine(r.topLeft(), r.bottomLeft());
        g.setPen(w->palette().light().color());
        g.drawLine(r.bottomLeft(), r.bottomRight());
        g.drawLine(r.topRight(), r.bottomRight());
    }
    if (!t.bitmap.isNull()) g.drawPixmap(0, top, t.bitmap);
    // Halfway between the bitmap and the text: with a 100-pixel bitmap and text at 137 the first
    // line is at 118 and its twin at 120.
    int lineX = t.bitmap.width() + (t.textLeft - t.bitmap.width()) / 2;
    g.setPen(w->palette().dark().color());
    g.drawLine(lineX, top, lineX, w->height() - top);
    g.drawLine(lineX + 2, top, lineX + 2, w->height() - top);
    QRect column(t.textLeft, top, t.textWidth, w->height());
    al::MarkupContext ctx{!t.about, t.libraries, t.inserts, 0};
    int y = top + DrawMarkup(&g, t.title, column, ctx, black);
    if (!(t.flags & 0x200)) y += QFontMetrics(ArialFont(11, false)).height();
    if (t.page < static_cast<int>(t.pages.size()))
        y += DrawMarkup(&g, t.pages[static_cast<size_t>(t.page)], column.adjusted(0, y - top, 0, 0), ctx, black);
    if (!t.footer.empty()) {
        // The footer is measured first, since it is set from the bottom up, and on a copy so that
        // the drawing starts from the same context. The about box keeps 30 pixels free below it
        // for the buttons.
        al::MarkupContext c = ctx;
        int h = DrawMarkup(nullptr, t.footer, column, c, black);
        int bottom = w->height() - top - (t.about ? 30 : 0);
        DrawMarkup(&g, t.footer, QRect(t.textLeft, bottom - h, t.textWidth, h), ctx, black);
    }
    if (t.about) {
        int x = t.textLeft, y0 = w->height() - top - 30;
        for (const QPixmap& icon : t.icons) {
            g.drawPixmap(x, y0 - icon.height(), icon);
            x += icon.width() + 10;
        }
    }
}

void CreateTitle(HWND w, Title* t) {
    // The order matters: the record lets al_title_proc find the Title, the library list must be
    // filled before Layout puts it into the markup context, and the window needs its final size
    // before it is centred.
    alc::SetRecord(w, t);
    char list[4096] = {0};
    tk_get_library_versions(list);
    t->libraries = list;
    Layout(w, *t);
    w->setAutoFillBackground(true);
    if (t->about) {
        if (HWND info = wl_get_dlg_item(w, kInfo)) info->setVisible((t->flags & 0x10) != 0);
        if (HWND contact = wl_get_dlg_item(w, kContact)) {
            bool on = (t->flags & 0x20) != 0;
            contact->setVisible(on);
            contact->setEnabled(on);
            if (on) {
                wl::SetText(contact, QString::fromUtf8(t->contactText));
                int32_t cw = 0, ch = 0;
                wl_control_size(0, WL_BUTTON, 0, t->contactText.c_str(), wl::WindowFont(contact), &cw, &ch);
                // The button is widened for a long contact text but not narrowed for a short one.
                if (cw > contact->width()) contact->resize(cw, contact->height());
            }
        }
    }
    t->palette = tk_palette_acquire(w);
    wl_place_window(w, WL_REF_SCREEN, 50, 50, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE);
    ShowPage(w, *t, 0);
    // Only the start-up window runs a timer; with 0x2 set it waits for a click or key. The timer
    // is a child of the window and so goes with it, and its tick calls the window procedure
    // directly as WM_TIMER.
    if (!t->about && !(t->flags & 0x2)) {
        t->timer = new QTimer(w);
        QObject::connect(t->timer, &QTimer::timeout, w, [w]() { al_title_proc(w, WM_TIMER, kTitleTimer, 0); });
        t->timer->start(2000);
    }
}

// The CONTROL lists of the about box, built as the resource compiler lays them out.
class ControlList {
public:
    ControlList& options(uint32_t bits) {
        u16(500);
        u32(bits);
        return *this;
    }
    // Writes class, id, style, the text with two zero bytes, four 16-bit numbers and the flags,
    // without padding. "&OK" takes 2 + 2 + 4 + 5 + 8 + 2 = 23 bytes. One byte more or less would
    // shift whatever follows.
    ControlList& button(uint16_t id, uint32_t style, const char* text, int16_t x, uint16_t flags) {
        u16(WL_BUTTON);
        u16(id);
        u32(style);
        bytes_ += text;
        bytes_.append(2, '\0');
        for (int16_t v : {x, int16_t(98), int16_t(15), int16_t(-2)}) u16(static_cast<uint16_t>(v));
        u16(flags);
        return *this;
    }
    std::string end() {
        u16(0xFFFF);
        return bytes_;
    }

private:
    // Low byte first whatever the machine: 500 is written as F4 01, and -2, cast to 16 bits, as FE
    // FF.
    void u16(uint32_t v) {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    std::string bytes_;
};

constexpr uint32_t kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr uint16_t kBottom = WL_PL_PERCENT | WL_PL_BOTTOM;

// The strings are static because al_title_about registers pointers into their bytes, which must
// stay valid after the call. Previous starts disabled, as the box opens on its first page.
const std::string& AboutList(bool more) {
    static const std::string one = ControlList()
                                       .options(2)
                                       .button(kOk, kButton | BS_DEFPUSHBUTTON, "&OK", 50, kBottom | WL_PL_HCENTRE)
                                       .button(kInfo, kButton, "&Info...", 2, kBottom)
                                       .button(kContact, kButton, "&Contact...", 98, kBottom | WL_PL_RIGHT)
                                       .end();
    static const std::string several =
        ControlList()
            .options(2)
            .button(kOk, kButton | BS_DEFPUSHBUTTON, "&OK", 50, kBottom | WL_PL_HCENTRE)
            .button(kInfo, kButton, "&Info...", 2, kBottom)
            .button(kContact, kButton, "&Contact...", 98, kBottom | WL_PL_RIGHT)
            .button(kNext, kButton, "&Next", 70, kBottom | WL_PL_HCENTRE)
            .button(kPrevious, kButton | WS_DISABLED, "&Previous", 30, kBottom | WL_PL_HCENTRE)
            .end();
    return more ? several : one;
}

// The optional arguments must come in this order: footer name, page names, icon names, insert
// array, contact id and contact text, each present only if its flag or count asks for it. At most
// 8 pages and 8 icons are read, so callers must keep within that.
Title* Collect(int32_t flags, TK_MODULE module, const char* bitmap, const char* title, int32_t pages,
               int32_t icons, va_list ap) {
    auto* t = new Title;
    t->flags = flags;
    if (flags & 0x40) {
        // With 0x40 the pointer is a QPixmap, not a name. It is copied, so the caller keeps its
        // own.
        if (bitmap) t->bitmap = *reinterpret_cast<const QPixmap*>(bitmap);
    } else {
        t->bitmap = ResourcePixmap(module, bitmap);
    }
    t->title = (flags & 0x80) ? std::string(title ? title : "") : ResourceText(module, title);
    if (flags & 0x4) t->footer = ResourceText(module, va_arg(ap, const char*));
    for (int32_t i = 0; i < std::min(pages, 8); ++i) t->pages.push_back(ResourceText(module, va_arg(ap, const char*)));
    for (int32_t i = 0; i < std::min(icons, 8); ++i) t->icons.push_back(ResourcePixmap(module, va_arg(ap, const char*)));
    if (flags & 0x8) {
        // The array ends with a null pointer; a null array counts as empty.
        for (const char* const* s = va_arg(ap, const char* const*); s && *s; ++s) t->inserts.emplace_back(*s);
    }
    if (flags & 0x20) {
        t->contactId = va_arg(ap, int32_t);
        const char* text = va_arg(ap, const char*);
        t->contactText = text ? text : "";
    }
    return t;
}

}  // namespace

LRESULT al_title_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Either creation message may bring the Title. The record test makes sure CreateTitle runs
    // just once, as a second run would start another timer and acquire the palette again.
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        if (cs && cs->create_param && !alc::RecordOf<Title>(w)) CreateTitle(w, reinterpret_cast<Title*>(cs->create_param));
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    Title* t = alc::RecordOf<Title>(w);
    // Messages that arrive before the record is set, or after WM_DESTROY has cleared it, get the
    // default handling.
    if (!t) return wl_default_window_proc(w, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: PaintTitle(w, *t, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_TIMER:
    case WM_LBUTTONDOWN:
    case WM_SYSKEYDOWN:
        if (t->about) break;
        NextTitlePage(w, *t);
        return 0;
    case WM_KEYDOWN:
        if (t->about || wParam != 13) break;
        NextTitlePage(w, *t);
        return 0;
    case WM_COMMAND:
        if (!t->about) break;
        switch (wParam & 0xFFFF) {
        // Command 2, the standard cancel id, closes the box with the same result as OK.
        case kOk: case 2: wl_end_dialog(w, kOk); return 0;
        case kNext: ShowPage(w, *t, t->page + 1); return 0;
        case kPrevious: ShowPage(w, *t, t->page - 1); return 0;
        case kContact:
            // Posted rather than sent, so the owner handles it later from its own queue and the
            // about box stays open. Without an owner the button does nothing.
            if (t->owner) wl_post_message(t->owner, WM_COMMAND, static_cast<WPARAM>(t->contactId), 0);
            return 0;
        case kInfo:
            alc::RunModal(w, alc::kDlgLibraryInfo, "Information", WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                          al_library_info_proc);
            return 0;
        default: return 0;
        }
    case WM_DESTROY:
        if (t->palette) tk_palette_release(w, t->palette);
        // The record is cleared before the delete, so a later message finds null instead of a
        // freed Title. The default procedure still sees WM_DESTROY.
        alc::SetRecord<Title>(w, nullptr);
        delete t;
        break;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

LRESULT al_library_info_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WL_CREATE_NOTICE: {
        auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(w, kList));
        char text[4096] = {0};
        tk_get_library_versions(text);
        if (list) {
            // The versions come as one comma-separated string; "A 1, B 2" becomes the rows "A 1"
            // and "B 2", and blank parts are dropped.
            for (const QString& part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!part.trimmed().isEmpty()) list->addItem(part.trimmed());
        }
        break;
    }
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == 1 || (wParam & 0xFFFF) == 2) wl_end_dialog(w, 1);
        return 0;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

intptr_t al_title_about(HWND owner, int32_t flags, TK_MODULE module, const char* bitmap, const char* title,
                        int32_t pages, int32_t icons, ...) {
    va_list ap;
    va_start(ap, icons);
    Title* t = Collect(flags, module, bitmap, title, pages, icons, ap);
    va_end(ap);
    // Must be set before the window exists, since CreateTitle and Layout, run during creation,
    // already depend on it.
    t->about = true;
    t->owner = owner;
    static const std::string* lists[2] = {nullptr, nullptr};
    static TK_RESOURCE entries[2];
    // Registered on the first call only. The sizes are given explicitly because the lists contain
    // zero bytes, at which a size of -1 would cut them off.
    if (!lists[0]) {
        lists[0] = &AboutList(false);
        lists[1] = &AboutList(true);
        entries[0] = {TK_RT_RCDATA, 0, "CTLS_ABOUT", lists[0]->data(), static_cast<int32_t>(lists[0]->size())};
        entries[1] = {TK_RT_RCDATA, 0, "CTLS_ABOUT_MORE", lists[1]->data(), static_cast<int32_t>(lists[1]->size())};
        tk_add_module_resources(al_library_module(), entries, 2);
    }
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    d.wl_flags = WL_MODAL;
    d.reference = WL_REF_SCREEN;
    // A provisional size; Layout replaces it during creation. The same holds in al_title_entry.
    d.width = 300, d.height = 200;
    d.parent = owner;
    d.module = al_library_module();
    d.wnd_proc = al_title_proc;
    d.resource = t->pages.size() > 1 ? "CTLS_ABOUT_MORE" : "CTLS_ABOUT";
    d.create_param = reinterpret_cast<intptr_t>(t);
    return reinterpret_cast<intptr_t>(wl_create_window(&d));
}

intptr_t al_title_entry(int32_t flags, TK_MODULE module, const char* bitmap, const char* title, int32_t pages, ...) {
    va_list ap;
    va_start(ap, pages);
    Title* t = Collect(flags, module, bitmap, title, pages, 0, ap);
    va_end(ap);
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP | WS_BORDER | WS_VISIBLE;
    d.reference = WL_REF_SCREEN;
    d.width = 300, d.height = 200;
    d.module = al_library_module();
    d.wnd_proc = al_title_proc;
    d.create_param = reinterpret_cast<intptr_t>(t);
    HWND w = wl_create_window(&d);
    if (!w) {
        delete t;
        return 0;
    }
    // Changing a window flag hides a Qt widget that is already visible, so show() has to follow.
    // The function then stays in the message loop and returns the loop's result.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->show();
    return static_cast<intptr_t>(wl_message_loop(w));
}
