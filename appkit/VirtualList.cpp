// The virtual list (class DOVRENVLIST): a list box whose rows are fixed-length
// records of a toolkit file, read when they come into view.
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/VListRecords.h"
#include "appkit/al.h"
#include "toolkit/window/WindowInternal.h"
#include "toolkit/window/WindowState.h"

namespace {

// Stands for no row: in current when nothing is chosen, in top while no source is set.
constexpr int32_t kNone = 0xFFFF;
// These bits share the style word with the window's own style bits; al_vlist_create masks them out
// before making the window.
enum : uint32_t { kNotify = 0x1, kMultiple = 0x8, kKeepHeight = 0x100 };
enum : int32_t { kDisplayOnly = 0x1, kOwnFont = 0x2 };

struct VList {
    HWND hwnd = nullptr;
    int32_t options = 0;
    uint32_t style = 0;
    int32_t rows = 0, visible = 0;
    int32_t current = kNone;
    TK_FILE file = -1;
    al::VListSource source;
    al::VListCache cache;
    int32_t top = kNone;
    HFONT font = nullptr;
    int32_t rowHeight = 13, charWidth = 6;
    bool focused = false;
    int32_t id = 0;
    // Sixteen rows to a word, in its low half with the first row at the highest bit: row 17 is bit
    // 0x4000 of word 1. AL_VL_SETSELBITS and AL_VL_GETSELBITS copy this layout as it stands.
    std::vector<uint32_t> selection;
    // Must equal the number of set bits among the rows; Select adjusts it and Recount rebuilds it.
    int32_t selected = 0;
    bool dragging = false;
    QScrollBar* bar = nullptr;
    QTimer* timer = nullptr;
    int lastY = 0;

    bool Multiple() const { return (style & kMultiple) != 0; }
    // The highest top that still fills the window: 20 rows with 7 visible give 13, and a list that
    // fits gives 0.
    int32_t MaxTop() const { return std::max(0, rows - visible); }
    bool IsSelected(int32_t r) const {
        size_t w = size_t(r) / 16;
        return w < selection.size() && (selection[w] & (0x8000u >> (r % 16)));
    }
    void Select(int32_t r, bool on) {
        size_t w = size_t(r) / 16;
        if (w >= selection.size()) return;
        uint32_t bit = 0x8000u >> (r % 16);
        // A row already in the wanted state returns here, so the count changes only when a bit
        // does.
        if (((selection[w] & bit) != 0) == on) return;
        selection[w] ^= bit;
        selected += on ? 1 : -1;
    }
    void Recount() {
        selected = 0;
        for (int32_t r = 0; r < rows; ++r) selected += IsSelected(r);
    }
};

VList* Of(HWND w) { return alc::RecordOf<VList>(w); }

// Sends WM_COMMAND with the id in the low word and the code in the high word: 1 for a changed row
// or selection, 2 for a double click, 4 and 5 for focus gained and lost. Without kNotify or a
// parent nothing is sent.
void Notify(VList& v, int code) {
    if (!(v.style & kNotify)) return;
    if (HWND parent = v.hwnd->parentWidget())
        wl_send_message(parent, WM_COMMAND, static_cast<WPARAM>((v.id & 0xFFFF) | (code << 16)),
                        reinterpret_cast<LPARAM>(v.hwnd));
}

// Every scroll ends here, so that top, the cached records and the bar agree before the repaint.
// Callers may pass a top out of range, as it is clamped. Without a source it does nothing.
void SetTop(VList& v, int32_t top) {
    if (v.file < 0 && !v.source.read) return;
    top = std::clamp(top, 0, v.MaxTop());
    v.top = top;
    v.cache.Load(v.source, top, v.visible);
    if (v.bar) {
        // setRange and setValue would otherwise emit valueChanged, which comes back as WM_VSCROLL
        // and enters SetTop again.
        QSignalBlocker block(v.bar);
        v.bar->setRange(0, v.MaxTop());
        v.bar->setValue(top);
    }
    v.hwnd->update();
}

// Derives the row height from the font and the visible count from the height, so it must run after
// either changes. SetTop has to follow once a source is set, since the cache window depends on
// visible.
void Measure(VList& v) {
    int32_t w = 6, h = 13;
    wl_text_metrics(v.font ? v.font : wl_default_font(), &w, &h);
    v.charWidth = std::max(1, w);
    v.rowHeight = std::max(1, h);
    int client = v.hwnd->height();
    v.visible = std::max(1, client / v.rowHeight);
    if (!(v.style & kKeepHeight)) {
        // Trims the window to whole rows: a height of 100 with 13-pixel rows shows 7 and becomes
        // 91, or 93 with a border. The resize returns as WM_SIZE, where 93 / 13 is 7 again and the
        // height stays.
        int want = v.visible * v.rowHeight + ((v.style & WS_BORDER) ? 2 : 0);
        if (want != v.hwnd->height()) v.hwnd->resize(v.hwnd->width(), want);
    }
    if (v.bar) v.bar->setGeometry(v.hwnd->width() - 16, 0, 16, v.hwnd->height());
}

// Clamps the row and scrolls just far enough to show it: with top 0 and 7 visible, row 9 gives top
// 3. Notification is the caller's choice, so that LB_SETCURSEL stays silent and Click can send a
// single message for several changes.
void MakeCurrent(VList& v, int32_t row, bool notify) {
    if (v.rows <= 0) return;
    row = std::clamp(row, 0, v.rows - 1);
    bool changed = row != v.current;
    v.current = row;
    int32_t top = v.top == kNone ? 0 : v.top;
    if (row < top) top = row;
    if (row >= top + v.visible) top = row - v.visible + 1;
    SetTop(v, top);
    if (changed && notify) Notify(v, 1);
}

void Key(VList& v, int key) {
    if ((v.options & kDisplayOnly) || v.rows <= 0) return;
    // With no current row, -1 lets the down key land on row 0.
    int32_t cur = v.current == kNone ? -1 : v.current;
    // One row less than a window, so that a row of the old page stays in view.
    int32_t page = std::max(1, v.visible - 1);
    switch (key) {
    case 38: case 37: MakeCurrent(v, std::max(0, cur - 1), true); break;  // up, left
    case 40: case 39: MakeCurrent(v, cur + 1, true); break;               // down, right
    case 33: MakeCurrent(v, std::max(0, cur - page), true); break;        // page up
    case 34: {                                                            // page down
        int32_t next = std::max(0, cur) + page;
        // Goes straight to the last row when less than a page would remain. With 20 rows and a
        // page of 6, row 8 leads to 14, and as only 5 rows follow, to 19.
        if (v.rows - 1 - next < page) next = v.rows - 1;
        MakeCurrent(v, next, true);
        break;
    }
    case 32:
        if (v.Multiple() && cur >= 0) {
            v.Select(cur, !v.IsSelected(cur));
            v.hwnd->update();
            Notify(v, 1);
        }
        break;
    default: break;
    }
}

// Turns a height in the window into a row. In a multiple list a press toggles the row, while a
// drag only moves the current row; otherwise each mouse move would flip the selection again.
void Click(VList& v, int y, bool drag) {
    if ((v.options & kDisplayOnly) || v.rows <= 0 || v.top == kNone) return;
    int32_t row = y / v.rowHeight + v.top;
    if (row < 0 || row >= v.rows) return;
    if (v.Multiple() && !drag) v.Select(row, !v.IsSelected(row));
    // Compared before MakeCurrent overwrites current. A toggle on the current row must also
    // notify, although the row did not change.
    bool changed = row != v.current;
    MakeCurrent(v, row, false);
    if (changed || (v.Multiple() && !drag)) Notify(v, 1);
    v.hwnd->update();
}

// Draws from the cache alone and reads no file. Rows past the held count, after a failed read or
// at the list's end, stay background.
void PaintList(VList& v, HDC dc) {
    if (!dc || !dc->painter) return;
    QPainter& g = *dc->painter;
    const QPalette& pal = v.hwnd->palette();
    g.fillRect(v.hwnd->rect(), pal.base());
    if (v.top == kNone) return;
    g.setFont(v.font ? v.font->font : v.hwnd->font());
    int width = v.hwnd->width() - (v.bar && v.bar->isVisible() ? v.bar->width() : 0);
    for (int32_t i = 0; i < v.cache.held(); ++i) {
        int32_t row = v.top + i;
        std::string text;
        v.cache.Text(row, text);
        QRect r(0, i * v.rowHeight, width, v.rowHeight);
        // In a multiple list the highlight follows the selection bits, and the current row shows
        // only through the dotted frame when focused.
        bool lit = v.Multiple() ? v.IsSelected(row) : (row == v.current && !(v.options & kDisplayOnly));
        g.fillRect(r, lit ? pal.highlight() : pal.base());
        g.setPen(lit ? pal.highlightedText().color() : pal.text().color());
        g.drawText(r.adjusted(v.charWidth / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(text));
        if (v.focused && row == v.current) {
            g.setPen(QPen(pal.text().color(), 1, Qt::DotLine));
            // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it
            // is shrunk to stay within the row.
            g.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

// Qt's mouse and keys as the procedure's messages.
class Input : public QObject {
public:
    using QObject::QObject;
    // Mouse and key events end here with true, so the widget's own handlers do not see them. Focus
    // and resize events return false because Qt must still process them.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = static_cast<HWND>(o);
        auto point = [](QMouseEvent* m) {
            QPoint p = m->position().toPoint();
            // x goes in the low word and y in the high word. The procedure reads y back as
            // int16_t, so a drag above the window survives: -5 travels as 0xFFFB.
            return static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
        };
        switch (e->type()) {
        case QEvent::KeyPress:
            al_vlist_proc(w, WM_KEYDOWN, static_cast<WPARAM>(VirtualKey(static_cast<QKeyEvent*>(e))), 0);
            return true;
        case QEvent::MouseButtonPress:
            al_vlist_proc(w, WM_LBUTTONDOWN, 0, point(static_cast<QMouseEvent*>(e)));
            return true;
        case QEvent::MouseButtonDblClick:
            al_vlist_proc(w, WM_LBUTTONDBLCLK, 0, point(static_cast<QMouseEvent*>(e)));
            return true;
        case QEvent::MouseMove:
            al_vlist_proc(w, WM_MOUSEMOVE, 0, point(static_cast<QMouseEvent*>(e)));
            return true;
        case QEvent::MouseButtonRelease:
            al_vlist_proc(w, WM_LBUTTONUP, 0, point(static_cast<QMouseEvent*>(e)));
            return true;
        case QEvent::FocusIn: al_vlist_proc(w, WM_SETFOCUS, 0, 0); return false;
        case QEvent::FocusOut: al_vlist_proc(w, 0x0008, 0, 0); return false;
        case QEvent::Resize: al_vlist_proc(w, WM_SIZE, 0, 0); return false;
        default: return false;
        }
    }
    static int VirtualKey(QKeyEvent* k) {
        switch (k->key()) {
        case Qt::Key_Up: return 38;
        case Qt::Key_Down: return 40;
        case Qt::Key_Left: return 37;
        case Qt::Key_Right: return 39;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_Space: return 32;
        default: return 0;
        }
    }
};

void CreateList(HWND w, intptr_t param) {
    auto* v = reinterpret_cast<VList*>(param);
    if (!v) return;
    // From here on Of finds the record, which must hold before the event filter and the signals
    // can call the procedure.
    alc::SetRecord(w, v);
    v->hwnd = w;
    w->setFocusPolicy(Qt::StrongFocus);
    if (v->options & kOwnFont) v->font = wl_create_font("MS Sans Serif", 0, 8, 1, 0, 0);
    v->bar = new QScrollBar(Qt::Vertical, w);
    v->bar->setRange(0, 0);
    // Reports the user's moves of the bar, since SetTop blocks the signal for its own. With w as
    // context the connection ends with the window.
    QObject::connect(v->bar, &QScrollBar::valueChanged, w, [w](int value) {
        al_vlist_proc(w, WM_VSCROLL, static_cast<WPARAM>(5 | (value << 16)), 0);
    });
    v->timer = new QTimer(w);
    QObject::connect(v->timer, &QTimer::timeout, w, [w]() { al_vlist_proc(w, WM_TIMER, 1, 0); });
    w->installEventFilter(new Input(w));
    Measure(*v);
}

}  // namespace

LRESULT al_vlist_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        // Creation can be announced by either message; the check on Of keeps a second one from
        // setting the list up twice.
        if (cs && !Of(w)) CreateList(w, cs->create_param);
        return 0;
    }
    VList* p = Of(w);
    if (!p) return wl_default_window_proc(w, message, wParam, lParam);
    VList& v = *p;
    auto index = static_cast<int32_t>(static_cast<intptr_t>(wParam));
    switch (message) {
    case LB_RESETCONTENT:
        v.file = -1;
        v.source = {};
        v.cache.Clear();
        v.rows = 0;
        // With top at kNone, painting stops after the background, and WM_SIZE and WM_SETFONT no
        // longer reload rows.
        v.current = kNone;
        v.top = kNone;
        std::fill(v.selection.begin(), v.selection.end(), 0u);
        v.selected = 0;
        w->update();
        return 0;
    case LB_SETSEL: {
        if (!v.Multiple()) return -1;
        auto row = static_cast<int32_t>(lParam);
        // Row -1 addresses all rows.
        if (row == -1) {
            for (int32_t r = 0; r < v.rows; ++r) v.Select(r, wParam != 0);
        } else {
            if (row < 0 || row >= v.rows) return -1;
            v.Select(row, wParam != 0);
        }
        w->update();
        return 1;
    }
    case LB_SETCURSEL:
        // Clearing the choice answers -1 too, the same value as a row out of range.
        if (index == -1) {
            v.current = kNone;
            w->update();
            return -1;
        }
        if (index < 0 || index >= v.rows) return -1;
        MakeCurrent(v, index, false);
        return index;
    case LB_GETSEL:
        if (index < 0 || index >= v.rows) return -1;
        return v.Multiple() ? v.IsSelected(index) : index == v.current;
    case LB_GETCURSEL: return v.current == kNone ? -1 : v.current;
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        if (index < 0 || index >= v.rows) return -1;
        std::string text;
        if (!v.cache.Text(index, text)) {
            // A row out of view is read on its own.
            al::VListCache one;
            // A separate cache of one row leaves the visible window's records in place.
            if (!one.Load(v.source, index, 1) || !one.Text(index, text)) return -1;
        }
        // The caller's buffer must take the text and its NUL, at most the record length plus one
        // byte. The answer leaves out the NUL.
        if (message == LB_GETTEXT && lParam) memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case LB_GETCOUNT: return v.rows;
    case LB_GETTOPINDEX: return v.top == kNone ? 0 : v.top;
    case LB_GETSELCOUNT: return v.Multiple() ? v.selected : -1;
    case LB_GETSELITEMS: {
        if (!v.Multiple()) return -1;
        auto* out = reinterpret_cast<int32_t*>(lParam);
        int32_t n = 0;
        // wParam is the room in the caller's array; rows are written in ascending order until it
        // is full.
        for (int32_t r = 0; r < v.rows && n < index; ++r)
            if (v.IsSelected(r)) out[n++] = r;
        return n;
    }
    case LB_SETTOPINDEX:
        if (index < 0 || index >= v.rows) return -1;
        SetTop(v, index);
        return 0;
    case AL_VL_SETSELBITS:
        // The caller's array must have as many words as selection, a number that AL_VL_GETSELBITS
        // answers even when lParam is 0. The copy goes past Select, so the count has to be
        // rebuilt.
        if (lParam) memcpy(v.selection.data(), reinterpret_cast<const uint32_t*>(lParam), v.selection.size() * 4);
        v.Recount();
        w->update();
        return 0;
    case AL_VL_GETSELBITS:
        if (lParam) memcpy(reinterpret_cast<uint32_t*>(lParam), v.selection.data(), v.selection.size() * 4);
        return static_cast<LRESULT>(v.selection.size());
    case WM_SETFONT:
        v.font = reinterpret_cast<HFONT>(wParam);
        if (lParam) {
            Measure(v);
            if (v.top != kNone) SetTop(v, v.top);
        }
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(v.font);
    case WM_GETDLGCODE: return 0x1 | 0x80;  // arrows and characters
    case WM_SIZE:
        Measure(v);
        if (v.top != kNone) SetTop(v, v.top);
        return 0;
    case WM_KEYDOWN: Key(v, static_cast<int>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (message == WM_LBUTTONDBLCLK) {
            // The first press has already made the row current, so only the notification is left.
            Notify(v, 2);
            return 0;
        }
        w->setFocus();
        v.dragging = true;
        Click(v, static_cast<int16_t>((lParam >> 16) & 0xFFFF), false);
        return 0;
    case WM_MOUSEMOVE: {
        if (!v.dragging) return 0;
        v.lastY = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        int edge = v.rowHeight / 4;
        bool nearEdge = v.lastY < edge || v.lastY > v.visible * v.rowHeight - edge;
        // Started only when idle: restarting on every move would put off the tick as long as the
        // mouse moves. With 13-pixel rows and 7 visible, heights below 3 or above 88 count as near
        // the edge.
        if (nearEdge && !v.timer->isActive()) v.timer->start(60);
        if (!nearEdge) v.timer->stop();
        // Held within the visible rows, 0 to 90 in that case; scrolling beyond them is left to the
        // timer.
        Click(v, std::clamp(v.lastY, 0, v.visible * v.rowHeight - 1), true);
        return 0;
    }
    case WM_TIMER:
        if (!v.dragging) return 0;
        // Each tick makes the row just outside the window current, which scrolls by one. The timer
        // runs only near an edge, so a height that is not at the top means the bottom.
        if (v.lastY < v.rowHeight / 4 && v.top > 0) MakeCurrent(v, v.top - 1, true);
        else if (v.lastY >= v.rowHeight / 4 && v.top != kNone) MakeCurrent(v, v.top + v.visible, true);
        return 0;
    case WM_LBUTTONUP:
        v.dragging = false;
        v.timer->stop();
        return 0;
    case WM_VSCROLL: {
        // Scrolling moves only the view; the current row stays and may go out of sight. SetTop
        // clamps whatever the cases produce.
        int32_t top = v.top == kNone ? 0 : v.top, page = std::max(1, v.visible - 1);
        switch (wParam & 0xFFFF) {
        case 0: --top; break;
        case 1: ++top; break;
        case 2: top -= page; break;
        case 3: top += page; break;
        case 4:
        case 5: top = static_cast<int32_t>((wParam >> 16) & 0xFFFF); break;
        default: return 0;
        }
        SetTop(v, top);
        return 0;
    }
    case WM_SETFOCUS:
        v.focused = true;
        w->update();
        Notify(v, 4);
        return 0;
    case 0x0008:  // WM_KILLFOCUS
        v.focused = false;
        w->update();
        Notify(v, 5);
        return 0;
    case WM_PAINT: PaintList(v, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_DESTROY:
        // The record is detached before it is deleted, so messages arriving during the teardown
        // find none and go to the default procedure.
        alc::SetRecord<VList>(w, nullptr);
        if (v.options & kOwnFont) wl_delete_font(v.font);
        delete &v;
        return wl_default_window_proc(w, message, wParam, lParam);
    default: return wl_default_window_proc(w, message, wParam, lParam);
    }
}

HWND al_vlist_create(HWND parent, uint32_t style, int32_t options, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint16_t placeFlags) {
    // Travels in create_param to CreateList, which ties it to the window; WM_DESTROY deletes it.
    auto* v = new VList;
    v->options = options;
    v->style = style;
    v->id = id;
    WL_WINDOW_DESC d{};
    d.style = WS_CHILD | (style & ~kNotify & ~kMultiple & ~kKeepHeight);
    d.class_name = "DOVRENVLIST";
    d.reference = WL_REF_PARENT;
    d.x = x, d.y = y, d.width = width, d.height = height;
    d.place_flags = placeFlags;
    d.parent = parent;
    d.menu_or_id = id;
    d.module = al_library_module();
    d.create_param = reinterpret_cast<intptr_t>(v);
    HWND w = wl_create_window(&d);
    if (!w) {
        delete v;
        return nullptr;
    }
    w->setProperty("wl_id", id);
    return w;
}

// Replaces the source and forgets the selection and current row. The file must stay open while the
// list uses it, because scrolling and LB_GETTEXT read from it later.
int32_t al_vlist_set_source(HWND w, TK_FILE file, int32_t base, int32_t stride, int32_t length, int32_t rows) {
    VList* v = Of(w);
    if (!v) return 0;
    v->file = file;
    TK_FILE f = file;  // kept by value: the caller owns the file
    v->source.read = [f](int64_t position, char* buffer, int32_t count) {
        // A seek that lands elsewhere or an incomplete read counts as failure, which ends the
        // cached window at that row.
        return tk_file_seek(f, position, 0) == position && tk_file_read_all(buffer, count, f) == 1;
    };
    v->source.base = base;
    v->source.stride = stride;
    v->source.length = length;
    v->source.rows = std::max(0, rows);
    v->rows = v->source.rows;
    // One word more than the full groups of sixteen, to cover the remainder: 20 rows take 2 words.
    v->selection.assign(size_t(v->rows) / 16 + 1, 0u);
    v->selected = 0;
    v->current = kNone;
    // Load compares only record lengths, so without this it could keep rows of the previous
    // source.
    v->cache.Clear();
    v->top = 0;
    SetTop(*v, 0);
    return 1;
}

int32_t al_vlist_destroy(HWND w) { return wl_close_window(w); }

namespace alc {

// Ties the class name that al_vlist_create asks for to al_vlist_proc.
void RegisterVirtualList(TK_MODULE module) { wl_register_class("DOVRENVLIST", al_vlist_proc, module); }

}  // namespace alc
