// Character-set edit filters: chosen keystrokes are taken from an input
// window and handed to a notify window, with lParam bit 0x08000000 set.
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <cstdarg>
#include <unordered_set>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/WindowState.h"

namespace wl {
// Diverts chosen keystrokes from a window to a notify window, using the set of character codes
// that each filter carries. Attach puts a Qt event filter on the window and a record at the head
// of one global list; key presses reach Steal through FilterObject, and messages handed to
// steal_wnd_func reach it through the list. Steal tests the key against the set, remembers the
// sender and sends the message on. Records end with the window's destroyed signal or WM_DESTROY,
// and a set marked as owned goes with its record.
void ReleaseFilters(HWND window);
}

namespace {

struct StealInfo {
    QObject* filter;  // stands for the window's previous procedure
    CHARSET set;
    HWND notify;
};
struct Node {
    HWND window;
    StealInfo* info;
    Node* next;
};

// Plain pointers: the load steps reset and build them before any C++ object
// of this library is constructed.
Node* g_head = nullptr;
HWND g_lastSender = nullptr;
CHARSET g_defaultSet = nullptr;

// Made on the first call and never deleted, so the set exists however early or late in loading and
// unloading a caller needs it.
std::unordered_set<CHARSET>& LiveSets() {
    static auto* s = new std::unordered_set<CHARSET>;
    return *s;
}

bool Valid(CHARSET set) { return set && LiveSets().count(set); }

void Add(CHARSET set, int32_t c) {
    if (c < 0 || c > 255) {
        tk_error_box(nullptr, "char_in_set: Character %X too large", c);
        return;
    }
    set->bits[c / 8] |= static_cast<uint8_t>(1u << (c & 7));
}

bool Has(CHARSET set, int32_t c) {
    if (c < 0 || c > 255) {
        tk_error_box(nullptr, "char_in_set: Character %X too large", c);
        return false;
    }
    return set->bits[c / 8] & (1u << (c & 7));
}

CHARSET MakeCharSet(int32_t first, va_list ap) {
    auto* set = static_cast<CHARSET>(tk_check_alloc(new (std::nothrow) WL_CHARSET_DATA{}));
    LiveSets().insert(set);
    int32_t c = first;
    while (c != SC_END) {
        if (c == SC_RANGE) {
            int32_t lo = va_arg(ap, int32_t);
            int32_t hi = va_arg(ap, int32_t);
            if (lo > hi) {
                tk_error_box(nullptr, "make_char_set: %s (%X) %s (%X).", "First argument\nof SC_RANGE", lo,
                             "Must be smaller than second\nargument", hi);
                // lo and hi are then taken as two single characters.
                Add(set, lo);
                // hi goes round the loop as the next code, which adds it before reading on:
                // SC_RANGE, 'z', 'a' adds just those two.
                c = hi;
                continue;
            }
            for (int32_t k = lo; k <= hi; ++k) Add(set, k);
        } else {
            Add(set, c);
        }
        c = va_arg(ap, int32_t);
    }
    return set;
}

// The filter's decision for one message; diverted keys go to the notify window.
LRESULT Steal(const StealInfo& info, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, bool ctrl,
              bool& diverted) {
    diverted = false;
    if (message != WM_KEYDOWN && message != WM_CHAR && message != WM_SYSCHAR) return 0;
    if (!Valid(info.set)) {
        tk_error_box(window, "steal_wnd_func: Bad CHARSET handle (%X)",
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.set)));
        return 0;
    }
    uint32_t out = message;
    if (message == WM_KEYDOWN) {
        int32_t key = static_cast<int32_t>(wParam);
        // Ctrl with a digit is tested as 128 to 137: Ctrl+5 is 53 + 80 = 133. The set is asked
        // about that code, but the notify window still gets 53 in wParam.
        if (key >= '0' && key <= '9' && ctrl) diverted = Has(info.set, key + 0x50);
        else if (key >= 37 && key <= 40) diverted = Has(info.set, key);
        out = WM_CHAR;
    } else {
        // An Alt character is tested with its top bit set, apart from the plain one: Alt+x is 120
        // | 128 = 248.
        int32_t c = static_cast<int32_t>(wParam) | (message == WM_SYSCHAR ? 0x80 : 0);
        diverted = Has(info.set, c);
    }
    if (!diverted) return 0;
    // Stored before the send, so the notify window can ask wl_filter_last_sender while it handles
    // the message.
    g_lastSender = window;
    return wl_send_message(info.notify, out, wParam, lParam | WL_FILTERED);
}

int VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return key >= Qt::Key_0 && key <= Qt::Key_9 ? key : 0;
    }
}

int CharOf(const QKeyEvent* k) {
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    default: break;
    }
    if (k->text().isEmpty()) return -1;
    QChar c = k->text().at(0);
    // Lower case first makes Alt+X and Alt+x the same code once Steal sets the top bit.
    if (k->modifiers() & Qt::AltModifier) c = c.toLower();
    return c.unicode() < 256 ? c.unicode() : -1;
}

class FilterObject : public QObject {
public:
    explicit FilterObject(QObject* parent) : QObject(parent) {}
    StealInfo* info = nullptr;

protected:
    bool eventFilter(QObject* object, QEvent* e) override {
        if (!info || e->type() != QEvent::KeyPress) return false;
        auto* w = static_cast<QWidget*>(object);
        auto* k = static_cast<QKeyEvent*>(e);
        bool ctrl = k->modifiers() & Qt::ControlModifier;
        bool alt = k->modifiers() & Qt::AltModifier;
        bool diverted = false;
        // One press can be offered twice, as a key down and then as a character. A diverted key
        // down ends it here, so the notify window doesn't get the same key again.
        if (int vk = VirtualKeyOf(k->key())) {
            Steal(*info, w, WM_KEYDOWN, static_cast<WPARAM>(vk), 1, ctrl, diverted);
            if (diverted) return true;
        }
        int c = CharOf(k);
        if (c < 0) return false;
        Steal(*info, w, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), alt ? 0x20000001 : 1, ctrl, diverted);
        return diverted;
    }
};

// The newest filter goes to the head, where ReleaseOne and steal_wnd_func find it first. The
// filter object is a child of the window, and its connection to destroyed clears the window's
// records.
void Attach(HWND window, HWND notify, CHARSET set) {
    auto* filter = new FilterObject(window);
    auto* info = new StealInfo{filter, set, notify};
    filter->info = info;
    g_head = new Node{window, info, g_head};
    window->installEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, filter, [window]() { wl::ReleaseFilters(window); });
}

// free_steal_info: unlinks the window's newest record, frees an owned set.
bool ReleaseOne(HWND window) {
    Node** at = &g_head;
    while (*at && (*at)->window != window) at = &(*at)->next;
    if (!*at) return false;
    Node* node = *at;
    *at = node->next;
    StealInfo* info = node->info;
    // Just an owned set goes with the record; a shared one may still serve other windows.
    if (Valid(info->set) && info->set->owned == 1) wl_destroy_charset(info->set);
    // Cleared before the record is deleted: the filter object lives on until deleteLater takes
    // effect, and a null info makes it let events through.
    static_cast<FilterObject*>(info->filter)->info = nullptr;
    window->removeEventFilter(info->filter);
    info->filter->deleteLater();
    delete info;
    delete node;
    return true;
}

}  // namespace

namespace wl {

void ReleaseFilters(HWND window) {
    while (ReleaseOne(window)) {
    }
    if (g_lastSender == window) g_lastSender = nullptr;
}

void ResetFilterState() {
    g_head = nullptr;
    g_lastSender = nullptr;
}

void MakeDefaultCharset() {
    // Besides Enter, Escape and Tab, 176 to 250 are the Alt codes of characters 48 to 122: Alt+0
    // is 176, Alt+a 225 and Alt+z 250.
    g_defaultSet = wl_make_charset(13, 27, 9, SC_RANGE, 176, 250, SC_END);
}

}  // namespace wl

CHARSET wl_make_charset(int32_t first, ...) {
    va_list ap;
    va_start(ap, first);
    CHARSET set = MakeCharSet(first, ap);
    va_end(ap);
    return set;
}

int32_t wl_destroy_charset(CHARSET set) {
    if (!Valid(set)) {
        tk_error_box(nullptr, "wl_destroy_charset: Bad handle (%X)",
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set)));
        return 0;
    }
    LiveSets().erase(set);
    delete set;
    return 1;
}

int32_t wl_filter_window(HWND window, HWND notify, ...) {
    if (!wl_is_window(window)) return 0;
    va_list ap;
    va_start(ap, notify);
    int32_t first = va_arg(ap, int32_t);
    CHARSET set = MakeCharSet(first, ap);
    va_end(ap);
    // The caller never gets this set's handle, so the record must own it; ReleaseOne destroys it.
    set->owned = 1;
    Attach(window, notify, set);
    return 1;
}

int32_t wl_filter_windows(HWND notify, CHARSET set, ...) {
    va_list ap;
    va_start(ap, set);
    // A null handle ends the list and must be there; handles that aren't windows are passed over.
    // The set stays the caller's and must outlive the filters, since Steal shows an error box for
    // one it no longer finds.
    while (HWND w = va_arg(ap, HWND))
        if (wl_is_window(w)) Attach(w, notify, set);
    va_end(ap);
    return 1;
}

int32_t wl_filter_dlg_items(HWND dialog, CHARSET set, ...) {
    va_list ap;
    va_start(ap, set);
    while (int32_t id = va_arg(ap, int32_t))
        if (HWND w = wl_get_dlg_item(dialog, id)) Attach(w, dialog, set);
    va_end(ap);
    return 1;
}

namespace {
struct ChildFilter {
    HWND notify;
    CHARSET set;
};
}  // namespace

int32_t wl_filter_child_proc(HWND window, LPARAM data) {
    const auto* f = reinterpret_cast<const ChildFilter*>(data);
    const bool control = window->property("wl_id").isValid();
    // Controls, known by their wl_id property, are filtered unless their class is Static; other
    // children need a window state.
    if ((control && wl::ClassName(window) != "Static") || (!control && wl::State(window)))
        Attach(window, f->notify, f->set);
    return 1;
}

int32_t wl_filter_children(HWND window, CHARSET set) {
    if (!wl_is_window(window)) return 1;
    ChildFilter filter{window, set};
    wl::EnumChildWindows(window, wl_filter_child_proc, reinterpret_cast<LPARAM>(&filter));
    return 1;
}

LRESULT steal_wnd_func(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    for (Node* n = g_head; n; n = n->next) {
        if (n->window != window) continue;
        if (message == WM_DESTROY) {
            // This frees the record n points to, so the loop must not go on from it.
            ReleaseOne(window);
            return wl_send_message(window, message, wParam, lParam);
        }
        bool diverted = false;
        // Ctrl is passed as false, so digit key downs are never diverted on this path.
        LRESULT r = Steal(*n->info, window, message, wParam, lParam, false, diverted);
        return diverted ? r : wl_send_message(window, message, wParam, lParam);
    }
    return 0;
}

HWND wl_filter_last_sender(void) { return g_lastSender; }

CHARSET wl_default_charset(void) { return g_defaultSet; }
