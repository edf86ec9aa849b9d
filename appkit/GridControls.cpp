// The grid's edit line and record-form list box as subclassed controls: Qt's
// input reaches their procedures as messages, and what a procedure passes on
// is the control's own handling. Also what all grids share: the key state,
// the colours and the colour-change hook, and the class registration.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <unordered_set>

#include "appkit/Library.h"
#include "appkit/alctl.h"
#include "appkit/alprint.h"
#include "toolkit/window/DeviceContext.h"

namespace al {

namespace {

// Turns Qt events on a grid's edit line and list box into window messages, runs them through
// al_table_edit_proc or al_table_list_proc, and hands back what those pass on. A Subclass filter
// sends each message with a record in g_translating. OwnHandling marks that record when the
// message comes back for the same control, and the filter then lets Qt deliver the original event.
// A message from elsewhere is acted out with a synthetic event instead. The two key overrides
// serve both tests and KeyScope, and GridMade and GridGone must be paired because the colour hook
// lives from the first grid to the last.
int g_shiftForTests = -1, g_controlForTests = -1;

// ---- a control's own handling ------------------------------------------------------------

// The message a Qt event became while its procedure runs: passing it on
// leaves the event to Qt.
struct Translated {
    HWND control;
    uint32_t message;
    bool passed;
};
// Points into the stack frame of the innermost running Send, and is null while no Qt event is
// being translated.
Translated* g_translating = nullptr;
constexpr uint32_t kDlgcWantArrows = 0x01, kDlgcHasSetSel = 0x08, kDlgcWantChars = 0x80;

struct KeyPair {
    int vk, qt;
};
const KeyPair kKeys[] = {
    {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},      {13, Qt::Key_Return}, {27, Qt::Key_Escape},
    {32, Qt::Key_Space},    {33, Qt::Key_PageUp},  {34, Qt::Key_PageDown}, {35, Qt::Key_End},
    {36, Qt::Key_Home},     {37, Qt::Key_Left},    {38, Qt::Key_Up},     {39, Qt::Key_Right},
    {40, Qt::Key_Down},     {46, Qt::Key_Delete},  {113, Qt::Key_F2},
};

// Letters and digits have the same codes in Qt as in the messages, so they pass straight through.
// A key in neither group nor the table gives 0, and its message is still sent with that 0.
int VirtualKey(int qt) {
    // Keypad Enter and Return both become 13, so the procedures need one case for the two.
    if (qt == Qt::Key_Enter) return 13;
    // Qt reports Shift+Tab as a key of its own. It becomes 9 here, and eventFilter puts the Shift
    // back through KeyScope.
    if (qt == Qt::Key_Backtab) return 9;
    if ((qt >= Qt::Key_0 && qt <= Qt::Key_9) || (qt >= Qt::Key_A && qt <= Qt::Key_Z)) return qt;
    for (const KeyPair& k : kKeys)
        if (k.qt == qt) return k.vk;
    return 0;
}

// The way back is not exact: 13 gives Key_Return and 9 gives Key_Tab, whichever Qt key they came
// from.
int QtKey(int vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    for (const KeyPair& k : kKeys)
        if (k.vk == vk) return k.qt;
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers Modifiers() {
    Qt::KeyboardModifiers m;
    if (ShiftDown()) m |= Qt::ShiftModifier;
    if (ControlDown()) m |= Qt::ControlModifier;
    return m;
}

// What the control itself does with a message: left to Qt when it came from
// a Qt event, else the matching event handed to the control alone (no
// filters, no parent hearing of it).
LRESULT OwnHandling(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Both control and message must match. When the edit procedure hands an arrow key to the list,
    // the control differs, so the list gets a fresh event and the edit line gets nothing.
    if (g_translating && g_translating->control == control && g_translating->message == message) {
        g_translating->passed = true;
        return 0;
    }
    auto* edit = qobject_cast<QLineEdit*>(control);
    // QWidget::event is protected but QObject::event is public, so the call goes through the base
    // pointer. Calling event() directly also skips the Subclass filter, which would otherwise run
    // the procedure again.
    QObject* own = control;
    LRESULT r = 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        QKeyEvent e(message == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease, QtKey(static_cast<int>(wParam)),
                    Modifiers());
        own->event(&e);
        break;
    }
    case WM_CHAR:
        // Control characters below 32 have no text to insert. Editing keys such as Backspace reach
        // the control through WM_KEYDOWN.
        if (wParam >= 32) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(char16_t(wParam))));
            own->event(&e);
        }
        break;
    case EM_SETSEL:
        if (edit) {
            int length = static_cast<int>(edit->text().size());
            int from = std::clamp(static_cast<int>(wParam), 0, length);
            // A negative or too large end means the end of the text. With 5 characters, wParam 0
            // and lParam -1 give from 0 and to 5, which selects everything.
            int to = lParam < 0 || lParam > length ? length : static_cast<int>(lParam);
            edit->setSelection(from, to - from);
        }
        break;
    case WM_GETDLGCODE:
        r = kDlgcWantChars | kDlgcWantArrows | (edit ? kDlgcHasSetSel : 0);
        break;
    default: break;
    }
    return r;
}

// Qt's input on a subclassed control as its procedure's messages.
class Subclass : public QObject {
public:
    Subclass(HWND control, WL_WNDPROC proc) : control_(control), proc_(proc) {}

protected:
    // Returning true swallows the event and false lets Qt deliver it, which is why the results of
    // Send are negated.
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            // While the procedures run, ShiftDown and ControlDown answer from this event and not
            // from the keyboard's state at that moment. Backtab counts as Shift held.
            KeyScope keys(k->modifiers() & Qt::ShiftModifier || k->key() == Qt::Key_Backtab,
                          k->modifiers() & Qt::ControlModifier);
            bool press = e->type() == QEvent::KeyPress;
            // A key press the procedure keeps ends here, so no WM_CHAR follows it. A key release
            // sends just the one message.
            if (!Send(press ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(VirtualKey(k->key())), 1)) return true;
            if (!press || k->text().isEmpty()) return false;
            return !Send(WM_CHAR, k->text().at(0).unicode(), 1);
        }
        case QEvent::FocusIn: {
            // Qt may already name this control as the focus widget. It is then reported as null,
            // so the procedure is not told that focus moves between the control and itself.
            QWidget* lost = QApplication::focusWidget() == control_ ? nullptr : QApplication::focusWidget();
            Send(WM_SETFOCUS, reinterpret_cast<WPARAM>(lost), 0);
            return false;
        }
        case QEvent::FocusOut: {
            QWidget* gaining = QApplication::focusWidget() == control_ ? nullptr : QApplication::focusWidget();
            Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            QPoint p = m->position().toPoint();
            if (o != control_) p = static_cast<QWidget*>(o)->mapTo(control_, p);  // the list's viewport
            // x goes in the low 16 bits and y in the high 16: the point (10, 3) becomes 3 * 65536
            // + 10 = 196618.
            LPARAM at = static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
            bool press = e->type() == QEvent::MouseButtonPress;
            if (m->button() == Qt::RightButton && press) return !Send(WM_RBUTTONDOWN, 2, at);
            if (m->button() == Qt::LeftButton && !press) return !Send(WM_LBUTTONUP, 0, at);
            return false;
        }
        case QEvent::Paint: {
            // The list's empty background, before Qt draws the items over it.
            auto* view = qobject_cast<QAbstractItemView*>(control_);
            // The filter sits on the list and on its viewport, so a paint of the list's own frame
            // is let through here. The edit line is no item view and leaves here too.
            if (!view || o != view->viewport()) return false;
            // This painter ends when the case returns, before Qt's own painting starts; Qt allows
            // one active painter on a widget at a time.
            QPainter painter(view->viewport());
            HDC dc = wl::CreateDC(view->viewport(), &painter);
            Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            wl::DeleteDC(dc);
            return false;
        }
        default: return false;
        }
    }

private:
    // True when the procedure passed the message on to the control.
    bool Send(uint32_t message, WPARAM wParam, LPARAM lParam) {
        // Messages can nest, since a procedure may cause another Qt event. The outer record is
        // therefore saved and put back. After proc_ returns, just locals and the global are used,
        // not members, because the procedure may have closed the grid.
        Translated t{control_, message, false};
        Translated* outer = g_translating;
        g_translating = &t;
        proc_(control_, message, wParam, lParam);
        g_translating = outer;
        return t.passed;
    }
    HWND control_;
    WL_WNDPROC proc_;
};

// ---- what grids share ------------------------------------------------------------------------

std::unordered_set<HWND>& Live() {
    // Allocated once and not freed, so a grid that goes away during program exit still finds the
    // set.
    static auto* s = new std::unordered_set<HWND>;
    return *s;
}

Colours g_colours;

// Works because the edit line and the list are direct children of the grid window. The procedures
// still compare the result's edit or list with their own window.
Grid* GridOfControl(HWND control) { return control ? GridOf(control->parentWidget()) : nullptr; }

// The focus going to a window of the grid (itself, its edit line, list or buttons).
bool Inside(const Grid& g, HWND window) { return window && (window == g.hwnd || g.hwnd->isAncestorOf(window)); }

}  // namespace

void SetShiftForTests(int state) { g_shiftForTests = state; }
void SetControlForTests(int state) { g_controlForTests = state; }

bool ShiftDown() {
    // -1 means no override, so Qt is asked; 0 and 1 are fixed answers.
    if (g_shiftForTests >= 0) return g_shiftForTests != 0;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool ControlDown() {
    if (g_controlForTests >= 0) return g_controlForTests != 0;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

// Saves the previous overrides, which the destructor restores, so scopes can nest and a test's
// setting survives a key event inside it.
KeyScope::KeyScope(bool shift, bool control) : shift_(g_shiftForTests), control_(g_controlForTests) {
    g_shiftForTests = shift ? 1 : 0;
    g_controlForTests = control ? 1 : 0;
}

KeyScope::~KeyScope() {
    g_shiftForTests = shift_;
    g_controlForTests = control_;
}

const Colours& TableColours() { return g_colours; }

void LoadTableColours() {
    QPalette p = QApplication::palette();
    // The values are matched by position, so their order must follow the fields of Colours.
    g_colours = {p.color(QPalette::Button),     p.color(QPalette::Base),
                 p.color(QPalette::Light),      p.color(QPalette::Dark),
                 p.color(QPalette::ButtonText), p.color(QPalette::Text),
                 p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Highlight)};
}

// The first grid installs the hook and reads the palette; later ones share both.
void GridMade(HWND grid) {
    if (Live().empty()) {
        wl_add_message_hook(WM_SYSCOLORCHANGE, al_table_syscolor_hook);
        LoadTableColours();
    }
    Live().insert(grid);
}

void GridGone(HWND grid) {
    // An unknown window, or one already removed, erases nothing and returns, so a repeated call
    // cannot take the hook or the font away twice.
    if (!Live().erase(grid) || !Live().empty()) return;
    wl_remove_message_hook(WM_SYSCOLORCHANGE, al_table_syscolor_hook);
    ReleaseGridFont();
}

int32_t LiveGrids() { return static_cast<int32_t>(Live().size()); }

void SubclassEdit(Grid& g) {
    if (!g.edit) return;
    auto* s = new Subclass(g.edit, al_table_edit_proc);
    g.edit->installEventFilter(s);
    // The filter has no Qt parent, so helpers keeps the pointer needed to delete it.
    g.helpers.push_back(s);
}

void SubclassList(Grid& g) {
    auto* l = qobject_cast<QListWidget*>(g.list);
    if (!l) return;
    auto* s = new Subclass(g.list, al_table_list_proc);
    l->installEventFilter(s);
    // Mouse and paint events arrive at the viewport, keys and focus at the list itself, so both
    // need the filter.
    l->viewport()->installEventFilter(s);
    g.helpers.push_back(s);
}

// A key typed into the edit line while the current cell is out of view.
static void BringCurrentCellIntoView(Grid& g) {
    // With top_row 10 and drows 5, rows 10 to 14 count as in view and nothing scrolls.
    if (g.view.anchor_row >= g.view.top_row && g.view.anchor_row < g.view.top_row + g.view.drows) return;
    g.ScrollIntoView(g.view.anchor_row, g.view.anchor_col);
    g.repaint_all = true;
    g.Invalidate();
}

// Focus leaving the grid's edit line or the grid itself: a pop-up grid closes
// when the focus leaves the grid and its controls.
bool ClosesOnFocusLoss(Grid& g, HWND gaining) {
    if (g.closing || !(g.style & AL_TS_POPUP) || Inside(g, gaining)) return false;
    // Set before closing, because closing moves the focus again and the next WM_KILLFOCUS must
    // neither commit nor close a second time.
    g.closing = 1;
    wl_close_window(g.hwnd);
    return true;
}

}  // namespace al

using al::Grid;

// Cases that return without OwnHandling keep the message from the edit line; a break lets the line
// act on it. Moving between cells belongs to the grid, and changing the text belongs to the line.
LRESULT al_table_edit_proc(HWND edit, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Grid* gp = al::GridOfControl(edit);
    if (!gp || gp->edit != edit) return al::OwnHandling(edit, message, wParam, lParam);
    Grid& g = *gp;
    HWND grid = g.hwnd;
    const bool ctrl = al::ControlDown();
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case 13:
        case 113:
            g.Commit(true);
            wl_send_message(grid, WM_CHAR, wParam, 0);
            return 0;
        case 27:
            // typing must be cleared first: LoadEditor replaces the text just while it is 0, and
            // that is what throws away the typed characters.
            g.typing = 0;
            g.LoadEditor();
            return 0;
        case 9:
            g.typing = 0;
            wl_send_message(grid, WM_CHAR, 9, 0);
            return 0;
        case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40:
            // While the user is typing, these keys move the caret in the line. Otherwise they move
            // the selection, through the list of a record form or through the grid.
            if (g.typing) break;
            if (g.list) return al::OwnHandling(g.list, message, wParam, lParam);
            wl_send_message(grid, WM_CHAR, wParam, 0);
            return 0;
        // Without Ctrl these four are plain letters and fall through to the line. With it the key
        // press is swallowed, so the matching control character does not follow.
        case 'A': if (ctrl) return wl_send_message(grid, AL_TM_SELECT_ALL, 0, 0); break;
        case 'C': if (ctrl) return wl_send_message(grid, WM_COPY, 0, 0); break;
        case 'V': if (ctrl) return wl_send_message(grid, WM_PASTE, 0, 0); break;
        case 'X': if (ctrl) return wl_send_message(grid, WM_CUT, 0, 0); break;
        default: break;
        }
        al::BringCurrentCellIntoView(g);
        break;
    case WM_KEYUP:
        if (wParam == 13) return 0;
        // The release goes where the press went, so the list sees both halves of the key.
        if (wParam >= 33 && wParam <= 40 && !g.typing && g.list)
            return al::OwnHandling(g.list, message, wParam, lParam);
        break;
    case WM_CHAR:
        switch (wParam) {
        case 1:
        case 13:
        case 27: return 0;
        case 3: return wl_send_message(grid, WM_COPY, 0, 0);
        case 22: return wl_send_message(grid, WM_PASTE, 0, 0);
        case 24: return wl_send_message(grid, WM_CUT, 0, 0);
        // Tab from the keyboard is already taken at WM_KEYDOWN; this serves a WM_CHAR sent by
        // itself.
        case 9:
            g.typing = 0;
            wl_send_message(grid, WM_CHAR, 9, 0);
            return 0;
        case '+':  // the grid's, not the cell's
            wl_send_message(grid, WM_CHAR, wParam, 0);
            return 0;
        default: break;
        }
        al::BringCurrentCellIntoView(g);
        break;
    case WM_LBUTTONUP:
        // A click into the line starts typing, so from now on the arrow keys move the caret and
        // not the selection.
        if (g.rows > 0) g.typing = 1;
        g.Invalidate();
        break;
    case EM_SETSEL: g.Invalidate(); break;
    case WM_CUT:
    case WM_COPY:
    // Clipboard messages act on the grid's selected cells, not on the text marked in the line.
    case WM_PASTE: return wl_send_message(grid, message, wParam, lParam);
    case WM_SETFOCUS: g.Invalidate(); break;
    case WM_KILLFOCUS: {
        auto gaining = reinterpret_cast<HWND>(wParam);
        if (g.closing) break;
        if (g.CellEditable()) {
            g.typing = 0;
            // Commit gives 1 when there was nothing to store and 3 after storing, and both reload
            // the line. On 0, a refusal, the typed text stays.
            if (g.Commit(true)) g.LoadEditor();
        }
        if (al::ClosesOnFocusLoss(g, gaining)) return 0;
        wl_send_message(grid, WM_KILLFOCUS, wParam, 0);
        break;
    }
    case WM_SYSCHAR:
        if (g.owner) wl_send_message(g.owner, WM_SYSCHAR, wParam, lParam);
        if (g.style & AL_TS_POPUP) {
            g.closing = 1;
            wl_close_window(grid);
        }
        return 0;
    default: break;
    }
    return al::OwnHandling(edit, message, wParam, lParam);
}

LRESULT al_table_list_proc(HWND list, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Grid* g = al::GridOfControl(list);
    if (g && g->list == list) {
        switch (message) {
        case WM_ERASEBKGND:
            if (auto dc = reinterpret_cast<HDC>(wParam); dc && dc->painter) {
                dc->painter->fillRect(list->rect(), al::TableColours().face);
                return 1;
            }
            return 0;
        case WM_KEYDOWN:
            // SelectListRange leaves the list's current row at the anchor. With anchor 2 and end
            // 5, the key would start from 2, so the current row is first set to 5. NoUpdate leaves
            // the selection as it is.
            if ((wParam == 40 || wParam == 34) && al::ShiftDown())
                if (auto* l = qobject_cast<QListWidget*>(list); l && g->view.end_col < l->count())
                    l->setCurrentRow(std::max(0, g->view.end_col), QItemSelectionModel::NoUpdate);
            break;
        case WM_RBUTTONDOWN: {
            HWND grid = g->hwnd;
            wl_send_message(grid, WM_RBUTTONDOWN, wParam, lParam);
            // The grid's handling may have closed the window and the list with it, so the list is
            // checked before it is used again.
            if (!wl_is_window(list)) return 0;
            break;
        }
        default: break;
        }
    }
    return al::OwnHandling(list, message, wParam, lParam);
}

LRESULT al_table_syscolor_hook(HWND, uint32_t message, WPARAM, LPARAM, int32_t* passOn) {
    if (message == WM_SYSCOLORCHANGE) {
        al::LoadTableColours();
        if (passOn) *passOn = 1;
    }
    return 0;
}

int32_t al_table_register(TK_MODULE module) {
    // The same class name must be used in al_table_unregister.
    return wl_register_class("DOVRENTABLE", al_table_window_proc, module);
}

int32_t al_table_unregister(TK_MODULE module) { return wl_unregister_class("DOVRENTABLE", module); }
