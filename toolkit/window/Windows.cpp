// Library windows and dialogs: a Qt widget with a data block and a window
// procedure. The Qt events the library's windows handle become messages to
// the procedure; what it leaves to the default processing goes on to Qt.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/WindowState.h"

namespace {

// Kept for the process (never destroyed), so nothing that runs at unload
// meets a map already torn down.
std::unordered_map<QWidget*, wl::WindowState*>& Registry() {
    // Built at the first call, so it can be used whatever the order in which other static objects
    // are initialised. An entry is removed by DestroyWindow, or by the destroyed handler that
    // Register connects.
    static auto* r = new std::unordered_map<QWidget*, wl::WindowState*>;
    return *r;
}
// Class name to procedure, compared with case. The first registration of a name stays until
// wl_unregister_class removes it.
std::map<std::string, WL_WNDPROC>& Classes() {
    static auto* c = new std::map<std::string, WL_WNDPROC>;
    return *c;
}

// One slot of the hook table; message 0 marks it free, which is why 0 can never be hooked.
struct Hook {
    uint32_t message;
    WL_HOOK hook;
};
// Hooks run in slot order. A removed hook leaves a hole that the next one added fills, so this is
// not always the order of registration.
Hook g_hooks[5] = {};
int g_hookCount = 0;

// The seven palette-coloured objects, made together at the first request; a null first slot means
// none exist.
HGDIOBJ g_stock[7] = {};
// The create notice of a dialog is posted and read after CreateDialogWindow has returned, so its
// data needs a place that outlives the call. It holds the values of the dialog created last.
WL_CREATESTRUCT g_lastDialogCreate{};

// The Qt event being turned into a message: when the message reaches the
// default processing, Qt's own handling of the event runs after it.
struct EventDispatch {
    // Window and message together identify the event's own message, so that other messages sent
    // while it is handled do not count as its default processing.
    HWND window;
    uint32_t message;
    bool defaulted;
    EventDispatch* outer;
};
// The innermost event being handled; the records live on the stack of SendFromEvent and are linked
// through outer.
EventDispatch* g_event = nullptr;

// Sends the message and tells whether it reached SystemDefault, which sets the flag in the record.
// True means the procedure left the event to the default processing, so Qt may handle it too. The
// previous record must be put back before returning, since this one ends with the call.
bool SendFromEvent(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    EventDispatch d{w, message, false, g_event};
    g_event = &d;
    wl::Dispatch(w, message, wParam, lParam);
    g_event = d.outer;
    return d.defaulted;
}

LPARAM MakeLong(int lo, int hi) {
    // The casts to 16 bits keep a negative low half from spreading its sign over the high half: lo
    // -1 and hi 2 give 0x0002FFFF.
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// The mouse message's key state: MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8.
WPARAM KeyState(const QMouseEvent* m) {
    // Qt reports the buttons as they are after the event: a press includes the button just
    // pressed, a release no longer includes the one let go.
    WPARAM k = 0;
    if (m->buttons() & Qt::LeftButton) k |= 0x1;
    if (m->buttons() & Qt::RightButton) k |= 0x2;
    if (m->modifiers() & Qt::ShiftModifier) k |= 0x4;
    if (m->modifiers() & Qt::ControlModifier) k |= 0x8;
    return k;
}

// The widget that had the focus last, as Qt's focus changes report it: a
// window taking the focus learns from it which window lost it (Qt's focus-in
// event does not say).
QPointer<QWidget>& FocusNow() {
    static QPointer<QWidget> now;
    return now;
}

// Called for each registered window but connects once. It waits for the application object, and
// takes the present focus as the start value because earlier changes were not seen.
void FollowFocus() {
    static bool following = false;
    if (following || !qApp) return;
    following = true;
    FocusNow() = QApplication::focusWidget();
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { FocusNow() = now; });
}

// A window's own scroll bars (WS_HSCROLL, WS_VSCROLL) along its right and bottom edges.
const char* const kHBar = "wl_hbar";
const char* const kVBar = "wl_vbar";

// With both bars the corner stays free. For a window of 200 x 100 and an extent of 16, the
// horizontal bar gets 184 x 16 at (0, 84) and the vertical one 16 x 84 at (184, 0). Only direct
// children are searched, so the bars of a child window are not taken for this window's.
void PlaceOwnBars(QWidget* w) {
    auto* h = w->findChild<QScrollBar*>(QLatin1String(kHBar), Qt::FindDirectChildrenOnly);
    auto* v = w->findChild<QScrollBar*>(QLatin1String(kVBar), Qt::FindDirectChildrenOnly);
    if (!h && !v) return;
    int extent = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
    int width = std::max(0, w->width() - (v ? extent : 0));
    int height = std::max(0, w->height() - (h ? extent : 0));
    if (h) h->setGeometry(0, height, width, extent);
    if (v) v->setGeometry(width, 0, extent, height);
}

void AddOwnBars(HWND w, uint32_t style) {
    for (bool vertical : {false, true}) {
        if (!(style & (vertical ? WS_VSCROLL : WS_HSCROLL))) continue;
        auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, w);
        bar->setObjectName(QLatin1String(vertical ? kVBar : kHBar));
        // Using a bar must not take the focus from the window, which would send it WM_KILLFOCUS.
        bar->setFocusPolicy(Qt::NoFocus);
        uint32_t message = vertical ? WM_VSCROLL : WM_HSCROLL;
        // The bar can outlive the window's state, since DestroyWindow removes the state at once
        // but leaves the deletion of the widgets to Qt. The position travels in the high 16 bits
        // beside the code.
        auto send = [w, message](int code, int pos) {
            if (wl::State(w)) wl::Dispatch(w, message, static_cast<WPARAM>(MakeLong(code, pos)), 0);
        };
        // Both directions use the same codes, because the system gives left and right the numbers
        // of up and down.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, send](int action) {
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: send(SB_LINEUP, 0); break;
            case QAbstractSlider::SliderSingleStepAdd: send(SB_LINEDOWN, 0); break;
            case QAbstractSlider::SliderPageStepSub: send(SB_PAGEUP, 0); break;
            case QAbstractSlider::SliderPageStepAdd: send(SB_PAGEDOWN, 0); break;
            case QAbstractSlider::SliderToMinimum: send(SB_TOP, 0); break;
            case QAbstractSlider::SliderToMaximum: send(SB_BOTTOM, 0); break;
            // While this signal runs, sliderPosition() already holds the new position and value()
            // still the old one.
            case QAbstractSlider::SliderMove: send(SB_THUMBTRACK, bar->sliderPosition()); break;
            default: break;
            }
        });
        // The end of a drag is reported apart from its movements, so a procedure may ignore the
        // tracking messages and act on the final position only.
        QObject::connect(bar, &QAbstractSlider::sliderReleased, bar,
                         [bar, send]() { send(SB_THUMBPOSITION, bar->sliderPosition()); });
        bar->show();
    }
    PlaceOwnBars(w);
}

// Digits and capital letters have the same numbers in Qt as in the system's key codes. Qt's
// special keys lie far above one byte, so those named below need their code given: both Enter keys
// become 13, and Tab with or without Shift becomes 9.
int VirtualKey(const QKeyEvent* k) {
    int key = k->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Space: return 32;
    default: return key & 0xFF;
    }
}

// Qt events to messages; true when the event was consumed.
template <class Base>
bool Translate(Base* self, QEvent* e) {
    HWND w = self;
    switch (e->type()) {
    // The procedure draws through a device context around this painter, valid only during the
    // message. The painter has to end before returning false, because Qt's own painting then
    // follows on the same widget.
    case QEvent::Paint: {
        QPainter painter(self);
        HDC dc = wl::CreateDC(self, &painter);
        bool defaulted = SendFromEvent(w, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        wl::DeleteDC(dc);
        painter.end();
        return !defaulted;
    }
    // Ignoring the event keeps Qt from closing the widget by itself. Whether the window goes is up
    // to the procedure, or to SystemDefault when the procedure passes WM_CLOSE on.
    case QEvent::Close:
        SendFromEvent(w, WM_CLOSE, 0, 0);
        e->ignore();
        return true;
    case QEvent::KeyPress: {
        // Keys go to the focus window only: one a child with the focus left
        // unhandled goes on to Qt (a dialog's Enter and Escape), not to the procedure.
        if (QWidget* f = self->window()->focusWidget(); f && f != self && self->isAncestorOf(f)) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        bool alt = k->modifiers() & Qt::AltModifier;
        // The low word is a repeat count of 1; bit 0x20000000 tells that Alt is down.
        LPARAM l = 1 | (alt ? 0x20000000 : 0);
        bool defaulted = SendFromEvent(w, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(k), l);
        // A character message follows only when the key-down was left to the default processing
        // and the key has text. Its own answer then decides whether Qt sees the key, which is how
        // an unhandled Escape reaches QDialog and ends in LibDialog::reject.
        if (defaulted && !k->text().isEmpty())
            defaulted = SendFromEvent(w, alt ? WM_SYSCHAR : WM_CHAR, k->text().at(0).unicode(), l);
        return !defaulted;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = m->position().toPoint();
        // Moves are kept out of both button tests because Qt reports no button for them; without
        // that, the test for the left button would drop every move.
        if (e->type() != QEvent::MouseMove && m->button() == Qt::RightButton) {
            // Without a double-click class style the second press is a press.
            uint32_t msg = e->type() == QEvent::MouseButtonRelease ? uint32_t{WM_RBUTTONUP} : uint32_t{WM_RBUTTONDOWN};
            return !SendFromEvent(w, msg, KeyState(m), MakeLong(p.x(), p.y()));
        }
        // Other buttons have no message here and go to Qt.
        if (e->type() != QEvent::MouseMove && m->button() != Qt::LeftButton) return false;
        uint32_t msg = e->type() == QEvent::MouseButtonPress      ? WM_LBUTTONDOWN
                       : e->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                       : e->type() == QEvent::MouseButtonRelease  ? WM_LBUTTONUP
                                                                  : WM_MOUSEMOVE;
        return !SendFromEvent(w, msg, 0, MakeLong(p.x(), p.y()));
    }
    case QEvent::Resize:
        // The bars are moved first, so that a procedure handling WM_SIZE finds them in their new
        // places. Qt gets the event in any case.
        PlaceOwnBars(self);
        SendFromEvent(w, WM_SIZE, 0, MakeLong(self->width(), self->height()));
        return false;
    case QEvent::Move:
        SendFromEvent(w, WM_MOVE, 0, MakeLong(self->x(), self->y()));
        return false;
    // The window that lost the focus is null when it is unknown or has been deleted, as the
    // QPointer clears itself.
    case QEvent::FocusIn: {
        // Qt's focus-changed report comes after this event: FocusNow() still names the loser.
        QWidget* lost = FocusNow() == self ? nullptr : FocusNow().data();
        SendFromEvent(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(lost), 0);
        return false;
    }
    case QEvent::FocusOut: {
        // Qt has already moved the focus when the loser hears of it.
        QWidget* gaining = QApplication::focusWidget() == self ? nullptr : QApplication::focusWidget();
        SendFromEvent(w, WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
        return false;
    }
    // Finds the caller's id for Qt's timer id; a timer not in the map belongs to the widget itself
    // and goes to Qt. The loop must end right after sending, because the procedure may stop or set
    // timers and so change the map being walked.
    case QEvent::Timer: {
        int qtId = static_cast<QTimerEvent*>(e)->timerId();
        wl::WindowState* s = wl::State(w);
        for (const auto& [id, running] : s->timers)
            if (running == qtId) {
                SendFromEvent(w, WM_TIMER, id, 0);
                return true;
            }
        return false;
    }
    case QEvent::ApplicationPaletteChange:
        SendFromEvent(w, WM_SYSCOLORCHANGE, 0, 0);
        return false;
    default:
        // A palette broadcast from the shared GDI cache asks the procedure.
        if (e->type() == tk::WindowMessageEvent::EventType()) {
            auto* m = static_cast<tk::WindowMessageEvent*>(e);
            // This event is answered while its sender waits, so the procedure's result is stored
            // in it for the sender to read.
            m->answer = wl::Dispatch(w, m->message, m->first, m->second);
            return true;
        }
        if (e->type() == wl::PostedMessage::Kind()) {
            auto* p = static_cast<wl::PostedMessage*>(e);
            // Stored before the procedure runs, so that a message loop ended by this very message
            // already finds its wParam.
            wl::LastRetrieved() = p->wParam;
            wl::Dispatch(w, p->message, p->wParam, p->lParam);
            return true;
        }
        return false;
    }
}

// Puts the translation in front of a Qt class's event handling. Events that arrive before Register
// or after DestroyWindow find no state and get Qt's handling alone.
template <class Base>
class LibWindow : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override {
        if (wl::State(this) && Translate<Base>(this, e)) return true;
        return Base::event(e);
    }
};

// QDialog would hide itself on reject. Here the procedure gets command 2 instead, and the dialog
// stays open until something such as wl_end_dialog ends it.
class LibDialog : public LibWindow<QDialog> {
public:
    using LibWindow<QDialog>::LibWindow;

protected:
    // Escape and the close box ask the procedure, as the dialog manager's IDCANCEL.
    void reject() override { wl::Dispatch(this, WM_COMMAND, 2, 0); }
};

// Makes the state and enters it in the registry, which owns it from here on. The procedure stays
// null; until the caller sets one, Dispatch uses the class procedure for a dialog or a window.
wl::WindowState* Register(HWND w, const WL_WINDOW_DESC& d, bool dialog, const std::string& className) {
    auto* s = new wl::WindowState;
    s->window = w;
    s->dialog = dialog;
    s->className = className;
    s->module = d.module;
    s->style = d.style;
    s->exStyle = d.ex_style;
    if (d.resource) {
        // A value below 0x10000 is an integer id in the pointer's place, as in the system's
        // resource calls, and must not be read as text.
        if (reinterpret_cast<uintptr_t>(d.resource) < 0x10000) s->resourceId = reinterpret_cast<intptr_t>(d.resource);
        else s->resource = d.resource;
    }
    // The data block, zeroed, with the library flags at word 4.
    int32_t size = d.data_size > 0 ? d.data_size : 80;
    s->data.assign(static_cast<size_t>(size), 0);
    s->hasData = true;
    // A block of fewer than 8 bytes has no room for the flags, and Flags() then answers 0 for the
    // window.
    if (size >= 8) memcpy(s->data.data() + 4, &d.wl_flags, 4);
    Registry()[w] = s;
    FollowFocus();
    // Covers widgets that Qt deletes without DestroyWindow, for example along with their parent.
    // After DestroyWindow the entry is gone and the handler does nothing, so the state is deleted
    // once. The widget is already being destroyed here, so its pointer serves as a key only.
    QObject::connect(w, &QObject::destroyed, [w]() {
        auto it = Registry().find(w);
        if (it == Registry().end()) return;
        delete it->second;
        Registry().erase(it);
    });
    return s;
}

// The position and size are passed separately because the callers give those the window really
// got, not those asked for in the descriptor.
WL_CREATESTRUCT CreateStruct(const WL_WINDOW_DESC& d, int x, int y, int w, int h, const char* cls) {
    WL_CREATESTRUCT c{};
    c.create_param = d.create_param;
    c.module = d.module;
    c.menu_or_id = d.menu_or_id;
    c.parent = d.parent;
    c.x = x, c.y = y, c.width = w, c.height = h;
    c.style = d.style;
    c.title = d.title;
    c.class_name = cls;
    c.ex_style = d.ex_style;
    return c;
}

// Acts on the disabled bit only; the visible bit is left to the callers, which show the window
// once it is complete.
void ApplyStyle(HWND w, uint32_t style) {
    w->setEnabled(!(style & WS_DISABLED));
}

// The dialog manager's part: a dialog laid out by its template.
HWND BuildDialog(const WL_WINDOW_DESC& d, const wl::Template& t, HFONT& font, bool& ownFont) {
    auto* dlg = new LibDialog(d.parent);
    dlg->setModal(false);
    ownFont = false;
    font = nullptr;
    if (t.setFont) {
        // The usual dialog font is the shared default, which must not be deleted with one dialog.
        // A font made for another face or size is reported as owned, and DestroyWindow deletes it.
        if (strcasecmp(t.face.c_str(), "MS Sans Serif") == 0 && t.points == 8.0f) {
            font = wl_default_font();
        } else {
            font = wl_create_font(t.face.c_str(), 0x20, t.points, 0, 0, 0);
            ownFont = true;
        }
        dlg->setFont(font->font);
    }
    int32_t x = t.x, y = t.y, w = t.width, h = t.height;
    // Dialog units depend on the font, so it has to be chosen before the conversion; null is
    // passed when the template sets none.
    wl_dialog_units_to_pixels(font, &x, &y, &w, &h);
    dlg->move(x, y);
    dlg->resize(w, h);
    dlg->setWindowTitle(QString::fromUtf8(t.title.c_str()));
    return dlg;
}

void CreateTemplateItems(HWND dlg, const wl::Template& t, HFONT font) {
    for (const wl::TemplateItem& it : t.items) {
        // Copies, because the conversion writes the pixels back into its arguments and the
        // template is const.
        int32_t x = it.x, y = it.y, w = it.width, h = it.height;
        wl_dialog_units_to_pixels(font, &x, &y, &w, &h);
        wl::CreateControlWidget(dlg, it.kind, it.className, it.style, it.exStyle, it.text.c_str(), it.id, x, y, w, h,
                                font);
    }
}

// An in-memory template from a CONTROL list: 64 x 64 dialog units, default
// sizes in dialog units, the default font with the font option.
wl::Template ListTemplate(const WL_WINDOW_DESC& d, const wl::Template& list) {
    wl::Template t;
    bool font = list.options & 2;
    // The two styles differ in bit 0x40 alone, set with the font option.
    t.style = font ? 0x80C800C0u : 0x80C80080u;
    t.width = t.height = 64;
    t.title = d.title ? d.title : "";
    t.setFont = font;
    t.points = 8;
    t.face = "MS Sans Serif";
    for (const wl::TemplateItem& r : list.items) {
        wl::TemplateItem it = r;
        it.style = r.style | WS_CHILD;
        int32_t cw = 0, ch = 0;
        // Measuring is needed only when a size is -2. Both sizes are measured at once, and the
        // lines below take just those that asked for it.
        if (r.width == -2 || r.height == -2)
            wl_control_size(WL_PL_DLG_UNITS, r.kind, it.style, r.text.c_str(), font ? wl_default_font() : nullptr,
                            &cw, &ch);
        // A width of -2 becomes the measured one, another negative value 20, and 0 or more is
        // kept: -1 gives 20, 35 stays 35. Heights follow the same rule with 10.
        it.width = r.width == -2 ? cw : r.width < 0 ? 20 : r.width;
        it.height = r.height == -2 ? ch : r.height < 0 ? 10 : r.height;
        t.items.push_back(it);
    }
    return t;
}

// Brings the three sources, a template resource, a CONTROL list or no resource at all, into one
// Template, so that the building below is the same for each. A resource that cannot be found
// returns null before a widget exists.
HWND CreateDialogWindow(const WL_WINDOW_DESC& d) {
    wl::Template t;
    bool items = false;
    bool fromTemplate = d.wl_flags & WL_TEMPLATE;
    if (fromTemplate) {
        const WL_DIALOG_TEMPLATE* res = wl::FindDialogTemplate(d.module, d.resource);
        if (!res) return nullptr;
        t = wl::FromDialogTemplate(*res);
    } else if (d.resource) {
        wl::Template list;
        if (!wl::ReadControlList(d.parent, d.module, d.resource, list)) return nullptr;
        t = ListTemplate(d, list);
        // Only a list with entries needs the placing message posted below; a template's controls
        // already have their final places.
        items = !t.items.empty();
    } else {
        t = ListTemplate(d, wl::Template{});
    }
    HFONT font = nullptr;
    bool ownFont = false;
    HWND dlg = BuildDialog(d, t, font, ownFont);
    // The dialog is registered before its controls are made, so it already has its state when they
    // are added to it.
    wl::WindowState* s = Register(dlg, d, true, "WLDIALOG");
    if (ownFont) s->ownFont = font;
    CreateTemplateItems(dlg, t, font);
    // The set-up of the dialog class at its creation.
    if (!fromTemplate) {
        s->style = d.style;
        // A list's dialog takes its size from the descriptor, replacing the provisional 64 x 64
        // units. A template brings its own size, so the other branch passes -1 for width and
        // height.
        wl_place_window(dlg, d.reference, d.x, d.y, d.width, d.height, 1, d.place_flags);
    } else {
        wl_place_window(dlg, d.reference, d.x, d.y, -1, -1, 1, d.place_flags);
    }
    ApplyStyle(dlg, s->style);
    wl_keep_on_screen(dlg);
    if (d.title) dlg->setWindowTitle(QString::fromUtf8(d.title));
    s->create = CreateStruct(d, dlg->x(), dlg->y(), dlg->width(), dlg->height(), "WLDIALOG");
    g_lastDialogCreate = s->create;
    // Set only now, so messages during the building went to wl_dialog_class_proc and the caller's
    // procedure does not see a half-built dialog.
    s->proc = d.wnd_proc;
    // These are posted, not sent, so they arrive once events are processed after the creation. Qt
    // keeps their order: the controls are placed before the procedure gets the create notice, and
    // the focus message comes last.
    if (!fromTemplate && d.resource && items) wl_post_message(dlg, WL_PLACE_CONTROLS, 0, 0);
    wl_post_message(dlg, WL_CREATE_NOTICE, 0, reinterpret_cast<LPARAM>(&g_lastDialogCreate));
    wl_post_message(dlg, WM_SETFOCUS, 0, 0);
    return dlg;
}

HWND CreatePlainWindow(const WL_WINDOW_DESC& d, const std::string& className, WL_WNDPROC classProc) {
    // Working copies: the placement calculation turns them into final pixel values. If it fails,
    // nothing has been created yet.
    int32_t x = d.x, y = d.y, w = d.width, h = d.height;
    HWND ref = (d.wl_flags & WL_MDI_CLIENT) ? WL_REF_PARENT : d.reference;
    if (!wl_calc_new_placement(d.style, d.parent, ref, &x, &y, &w, &h, d.place_flags)) return nullptr;
    // An MDI child can be made only inside a QMdiArea; with any other parent the creation fails.
    QMdiArea* mdi = (d.wl_flags & WL_MDI_CHILD) ? qobject_cast<QMdiArea*>(d.parent) : nullptr;
    if ((d.wl_flags & WL_MDI_CHILD) && !mdi) return nullptr;
    QWidget* win;
    if (d.wl_flags & WL_MDI_CLIENT) {
        // The client area is a bare Qt widget without state or procedure. It returns before
        // Register, and ClassName() finds its class in the property set here.
        auto* area = new QMdiArea(d.parent);
        area->setProperty("wl_class", QStringLiteral("MDIClient"));
        area->setGeometry(x, y, std::max(0, w), std::max(0, h));
        if (d.style & WS_VISIBLE) area->show();
        // The mark needs the word at 8 to lie inside the frame's data block, hence the test for 12
        // bytes.
        if (wl::WindowState* ps = wl::State(d.parent); ps && (wl::Flags(d.parent) & WL_MDI_FRAME) && ps->data.size() >= 12)
            ps->data[8] = 1;  // the frame has a client (the pointer itself does not fit a 32-bit word)
        return area;
    }
    if (mdi) {
        // Made without a parent because addSubWindow wraps it in a frame of its own; the position
        // and size are then given to that frame.
        win = new LibWindow<QWidget>;
    } else if ((d.style & WS_CHILD) && d.parent) {
        win = new LibWindow<QWidget>(d.parent);
    } else {
        // With Qt::Window the widget is a top-level window even when it has a parent, which still
        // owns it.
        win = new LibWindow<QWidget>(d.parent, Qt::Window);
    }
    wl::WindowState* s = Register(win, d, false, className);
    s->proc = classProc;
    if (mdi) {
        QMdiSubWindow* sub = mdi->addSubWindow(win);
        sub->setGeometry(x, y, std::max(0, w), std::max(0, h));
    } else {
        wl::MoveWindow(win, x, y, std::max(0, w), std::max(0, h), false);
    }
    AddOwnBars(win, d.style);
    if (d.title) win->setWindowTitle(QString::fromUtf8(d.title));
    ApplyStyle(win, d.style);
    // The window class's set-up.
    if (d.resource) {
        if (d.wl_flags & WL_TEMPLATE) {
            const WL_DIALOG_TEMPLATE* t = wl::FindDialogTemplate(d.module, d.resource);
            if (t) {
                // The template's controls are added first, then the window is sized to hold them:
                // the template's size in pixels plus the frame's. With a width of 300 and a frame
                // of 8 the window becomes 308 wide. A percent placement is applied again
                // afterwards for the position.
                wl_add_dialog_controls(win, 3, d.resource, nullptr, nullptr, nullptr, 0, 0, 0);
                int32_t tw = t->width, th = t->height;
                wl::Template tt = wl::FromDialogTemplate(*t);
                wl_dialog_units_to_pixels(tt.setFont ? wl_default_font() : nullptr, nullptr, nullptr, &tw, &th);
                int32_t frame[2];
                wl_frame_size(d.style, d.ex_style, frame);
                wl_place_window(win, d.reference, -1, -1, tw + frame[0], th + frame[1], 1, WL_PL_SIZE_ONLY);
                if (d.place_flags & WL_PL_PERCENT) wl_place_window(win, d.reference, d.x, d.y, -1, -1, 1, d.place_flags);
            }
        } else {
            wl_create_controls(win, d.resource);
        }
    }
    s->create = CreateStruct(d, win->x(), win->y(), win->width(), win->height(), className.c_str());
    // The caller's procedure replaces the class's only after the set-up and just before the create
    // message, so that message is the first the creation itself sends to it.
    if (d.wnd_proc) s->proc = d.wnd_proc;
    int32_t metrics = 0, notice = 0;
    wl_get_switches(&metrics, &notice);
    // The procedure cannot stop the creation through its answer.
    wl::Dispatch(win, (notice || (d.wl_flags & WL_NOTICE)) ? WL_CREATE_NOTICE : WM_CREATE, 0,
                 reinterpret_cast<LPARAM>(&s->create));
    // The procedure may have destroyed the window while handling the create message, so the state
    // is looked up again; null is returned if it is gone, and s must not be used past this point.
    if (wl::State(win) && (d.style & WS_VISIBLE)) win->show();
    return wl::State(win) ? win : nullptr;
}

LRESULT SystemDefault(HWND w, uint32_t message, WPARAM, LPARAM) {
    // The mark is made before anything else because the close below can destroy the window.
    // Comparing window and message keeps a different message, sent by the procedure during the
    // event, from counting.
    if (g_event && g_event->window == w && g_event->message == message) g_event->defaulted = true;
    wl::WindowState* s = wl::State(w);
    if (message == WM_CLOSE && s) {
        // A dialog is not closed here but asked through command 2, the same message Escape gives,
        // so its procedure has one place to decide.
        if (s->dialog) wl::Dispatch(w, WM_COMMAND, 2, 0);
        else wl_close_window(w);
    }
    return 0;
}

QColor SystemColour(QPalette::ColorRole role) {
    // Without an application object there is no palette to ask, so light grey stands in.
    return QApplication::instance() ? QApplication::palette().color(role) : QColor(Qt::lightGray);
}

}  // namespace

namespace wl {

WPARAM& LastRetrieved() {
    // One value for the whole process, returned by reference so that the event code can write it
    // and a loop can read it.
    static WPARAM last = 0;
    return last;
}

QEvent::Type PostedMessage::Kind() {
    // The type number is requested from Qt once; all later events must carry the same number for
    // Translate to recognise them.
    static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

WindowState* State(HWND window) {
    if (!window) return nullptr;
    auto it = Registry().find(window);
    return it == Registry().end() ? nullptr : it->second;
}

// The flags live in the data block at offset 4, so this answers 0 for a window without state and
// after the block has been released.
int32_t Flags(HWND window) { return wl_get_long(window, 4); }

// An integer id comes back in the form of a pointer and may only be passed on as a key, not read.
// A name points into the state and lasts no longer than it does.
const char* ResourceKey(const WindowState& s) {
    return s.resourceId ? reinterpret_cast<const char*>(s.resourceId) : s.resource.empty() ? nullptr : s.resource.c_str();
}

// Tests for the state only, not wl_is_window. DestroyWindow depends on this: it marks the window
// destroyed first and still has to deliver WM_DESTROY and WM_NCDESTROY.
LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowState* s = State(window);
    if (!s) return 0;
    WL_WNDPROC proc = s->proc ? s->proc : (s->dialog ? wl_dialog_class_proc : wl_window_class_proc);
    return proc(window, message, wParam, lParam);
}

std::string ClassName(HWND window) {
    if (WindowState* s = State(window)) return s->className;
    return window ? window->property("wl_class").toString().toStdString() : std::string();
}

int32_t DataBlockSize(HWND window) {
    WindowState* s = State(window);
    return s && s->hasData ? static_cast<int32_t>(s->data.size()) : 0;
}

void ReleaseFilters(HWND window);

void DestroyWindow(HWND window) {
    if (!wl_is_window(window)) return;
    // Marked before the first message, so a procedure that closes the window again while handling
    // WM_DESTROY returns at once instead of starting a second destruction.
    window->setProperty("wl_destroyed", true);
    WindowState* s = State(window);
    if (s) Dispatch(window, WM_DESTROY, 0, 0);
    // Children go with their parent: library windows get their messages,
    // filtered controls lose their filters.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    // The list holds every descendant, not just direct children. Destroying a child also marks the
    // library windows below it, and these are skipped when the loop reaches them.
    for (QWidget* c : children) {
        if (c->property("wl_destroyed").toBool()) continue;
        if (State(c)) DestroyWindow(c);
        else ReleaseFilters(c);
    }
    ReleaseFilters(window);
    if (s) {
        // The last message, sent after the children's and while the state still exists. Loops
        // running for the window are then told to end.
        Dispatch(window, WM_NCDESTROY, 0, 0);
        for (QEventLoop* loop : s->loops) loop->exit(0);
        if (s->ownFont) wl_delete_font(s->ownFont);
        // The entry goes before the state is deleted, so that neither State() nor the destroyed
        // handler can reach freed memory.
        Registry().erase(window);
        delete s;
    }
    window->hide();
    // Deletion is deferred because this often runs inside one of the window's own events, such as
    // a close. For an MDI child the surrounding frame is deleted and takes the child with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) sub->deleteLater();
    else window->deleteLater();
}

void DeleteStockObjects() {
    // Clearing the slots makes the next request build the objects again from the current palette.
    // Pointers handed out earlier for these seven are invalid afterwards.
    for (HGDIOBJ& o : g_stock) {
        delete o;
        o = nullptr;
    }
}

}  // namespace wl

// ---- windows ----------------------------------------------------------------------------

HWND wl_create_window(const WL_WINDOW_DESC* desc) {
    // Without a class name the flags choose between a dialog and a plain window of the library's
    // class; with one, the class must have been registered. The descriptor is copied so that
    // defaults can be filled in.
    if (!desc || desc->reserved != 0) return nullptr;
    WL_WINDOW_DESC d = *desc;
    if (d.data_size == 0) d.data_size = 80;
    if (!d.class_name) {
        if (d.wl_flags & (WL_MODELESS | WL_MODAL)) {
            // Repeating this for every dialog has no effect after the first time, because a
            // registered name is kept as it is.
            wl_register_class("WLDIALOG", wl_dialog_class_proc, d.module);
            HWND dlg = CreateDialogWindow(d);
            if (!dlg) return nullptr;
            if (!(d.wl_flags & WL_MODAL)) {
                if (d.style & WS_VISIBLE) dlg->show();
                return dlg;
            }
            // DialogBox: shown, run until ended, the end value returned.
            QPointer<QWidget> guard(dlg);
            dlg->show();
            // Returns when the dialog has ended. The procedure may also have destroyed it by then,
            // so the state is looked up afresh; without one the result is 0.
            wl_modal_loop(dlg, d.wl_flags);
            wl::WindowState* s = wl::State(dlg);
            intptr_t result = s ? s->endValue : 0;
            if (guard && s) wl::DestroyWindow(dlg);
            // For a modal dialog the return value is the end value in the form of a window handle
            // and must not be used as a window.
            return reinterpret_cast<HWND>(result);
        }
        wl_register_class("TK_WC-12345678", wl_window_class_proc, d.module);
        return CreatePlainWindow(d, "TK_WC-12345678", wl_window_class_proc);
    }
    if (d.wl_flags & WL_MODELESS) return nullptr;
    auto it = Classes().find(d.class_name);
    WL_WNDPROC classProc = it != Classes().end() ? it->second : wl_default_window_proc;
    // Only an MDI client may name an unregistered class, since it is built as a QMdiArea and never
    // uses the procedure.
    if (!(d.wl_flags & WL_MDI_CLIENT) && it == Classes().end()) return nullptr;
    return CreatePlainWindow(d, d.class_name, classProc);
}

int32_t wl_register_class(const char* name, WL_WNDPROC proc, TK_MODULE) {
    if (!name || !proc) return 0;
    // A name already present keeps its first procedure, and the call still answers 1.
    Classes().emplace(name, proc);
    return 1;
}

int32_t wl_unregister_class(const char* name, TK_MODULE) {
    if (!name) return 0;
    auto it = Classes().find(name);
    if (it == Classes().end()) return 0;
    // A class stays registered while a live window still uses it; the call then answers 0.
    for (const auto& [widget, state] : Registry())
        if (state->className == name && wl_is_window(widget)) return 0;
    Classes().erase(it);
    return 1;
}

LRESULT wl_dialog_class_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    return SystemDefault(window, message, wParam, lParam);
}

LRESULT wl_window_class_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return SystemDefault(window, message, wParam, lParam);
}

LRESULT wl_default_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    wl::WindowState* s = wl::State(window);
    int32_t f = wl::Flags(window);
    // The stock objects carry palette colours, so they are dropped here and built again at the
    // next request.
    if (message == WM_SYSCOLORCHANGE) wl::DeleteStockObjects();
    if (message == WL_PLACE_CONTROLS) {
        // A template's controls were placed when they were created, so only windows with a CONTROL
        // list are laid out here. This message returns before the hooks and never reaches them.
        if (s && !(f & WL_TEMPLATE) && wl::ResourceKey(*s)) wl_place_controls(window, wl::ResourceKey(*s));
        return 0;
    }
    // A hook that takes the message keeps it from SystemDefault. The event then does not count as
    // defaulted, and for events that can be consumed Qt's own handling is skipped too.
    if (LRESULT hooked = 0; wl::RunMessageHooks(window, message, wParam, lParam, hooked)) return hooked;
    LRESULT r = SystemDefault(window, message, wParam, lParam);
    // The block lives until this last message, so a procedure can still read it in WM_DESTROY. The
    // message is tested first for a reason: after WM_CLOSE the state may already be deleted, and s
    // must not be touched.
    if (message == WM_NCDESTROY && s) {
        s->data.clear();
        s->hasData = false;
    }
    return r;
}

int32_t wl_close_window(HWND window) {
    int32_t f = wl::Flags(window);
    // A modal dialog is only ended, with result 0. The wl_create_window call that runs its loop
    // still needs the state for the end value and destroys the dialog itself.
    if (f & WL_MODAL) return wl_end_dialog(window, 0);
    if (!wl_is_window(window)) return 0;
    wl::DestroyWindow(window);
    return 1;
}

int32_t wl_get_long(HWND window, int32_t index) {
    if (index < 0) {
        if (!wl_is_window(window)) return 0;
        // Negative indexes follow the system's numbering: -16 is the style, -20 the extended style
        // and -12 the control id.
        if (index == -16) return static_cast<int32_t>(wl::Style(window));
        if (index == -20) {
            wl::WindowState* s = wl::State(window);
            return static_cast<int32_t>(s ? s->exStyle : window->property("wl_exstyle").toUInt());
        }
        if (index == -12) return wl::ControlId(window);
        return 0;
    }
    wl::WindowState* s = wl::State(window);
    // All four bytes must lie inside the block: with 80 bytes, 76 is the last valid index. The
    // value is copied bytewise because an index need not be a multiple of 4.
    if (!s || !s->hasData || static_cast<size_t>(index) + 4 > s->data.size()) return 0;
    int32_t v;
    memcpy(&v, s->data.data() + index, 4);
    return v;
}

int32_t wl_set_long(HWND window, int32_t index, int32_t value) {
    if (index < 0) {
        // Read before any change, since the old value is the answer. Of the negative indexes only
        // the style, -16, can be set; the others just report their value.
        int32_t before = wl_get_long(window, index);
        if (!wl_is_window(window)) return 0;
        if (index == -16) {
            if (wl::WindowState* s = wl::State(window)) s->style = static_cast<uint32_t>(value);
            else window->setProperty("wl_style", static_cast<uint32_t>(value));
            // The disabled bit takes effect at once, while the other bits are merely stored.
            window->setEnabled(!(static_cast<uint32_t>(value) & WS_DISABLED));
        }
        return before;
    }
    wl::WindowState* s = wl::State(window);
    if (!s || !s->hasData || static_cast<size_t>(index) + 4 > s->data.size()) return 0;
    int32_t before;
    memcpy(&before, s->data.data() + index, 4);
    memcpy(s->data.data() + index, &value, 4);
    return before;
}

int32_t wl_get_word(HWND window, int32_t index) {
    // The answer is always without sign: stored bytes FF FF read as 65535, not -1. A negative
    // index gives the low 16 bits of the long value.
    if (index < 0) return static_cast<uint16_t>(wl_get_long(window, index));
    wl::WindowState* s = wl::State(window);
    if (!s || !s->hasData || static_cast<size_t>(index) + 2 > s->data.size()) return 0;
    uint16_t v;
    memcpy(&v, s->data.data() + index, 2);
    return v;
}

int32_t wl_set_word(HWND window, int32_t index, int32_t value) {
    // A negative index sets the full 32-bit value; only indexes into the data block are cut to 16
    // bits, where 65537 is stored as 1.
    if (index < 0) return wl_set_long(window, index, value);
    wl::WindowState* s = wl::State(window);
    if (!s || !s->hasData || static_cast<size_t>(index) + 2 > s->data.size()) return 0;
    uint16_t before, v = static_cast<uint16_t>(value);
    memcpy(&before, s->data.data() + index, 2);
    memcpy(s->data.data() + index, &v, 2);
    return before;
}

void* wl_data_block(HWND window) {
    wl::WindowState* s = wl::State(window);
    // The pointer leads into the state's own storage, so it must not be kept beyond WM_NCDESTROY
    // or freed by the caller.
    return s && s->hasData ? s->data.data() : nullptr;
}

HWND wl_get_frame_parent(HWND window) {
    if (!window) return nullptr;
    for (QWidget* p = window->parentWidget(); p; p = p->parentWidget()) {
        // Skips what Qt puts between an MDI child and its frame: the sub-window, the area's
        // viewport (recognised by its parent) and the area itself. The first parent that is none
        // of these is the answer.
        bool mdiPart = qobject_cast<QMdiSubWindow*>(p) || qobject_cast<QMdiArea*>(p) ||
                       (p->parentWidget() && qobject_cast<QMdiArea*>(p->parentWidget()));
        if (!mdiPart) return p;
    }
    return nullptr;
}

HGDIOBJ wl_get_stock_object(int32_t index) {
    static WL_STOCK_DATA system[] = {
        {WL_STOCK_DATA::Brush, QColor(255, 255, 255)}, {WL_STOCK_DATA::Brush, QColor(192, 192, 192)},
        {WL_STOCK_DATA::Brush, QColor(128, 128, 128)}, {WL_STOCK_DATA::Brush, QColor(64, 64, 64)},
        {WL_STOCK_DATA::Brush, QColor(0, 0, 0)},       {WL_STOCK_DATA::Brush, QColor(), true},
        {WL_STOCK_DATA::Pen, QColor(255, 255, 255)},   {WL_STOCK_DATA::Pen, QColor(0, 0, 0)},
        {WL_STOCK_DATA::Pen, QColor(), true},
    };
    // Indexes 0 to 8 have fixed colours and live as long as the process; DeleteStockObjects does
    // not touch them.
    if (index >= 0 && index < 9) return &system[index];
    if (index < 4096 || index > 4102) return nullptr;
    // The first slot stands for all seven, so they must be created and deleted together. Index
    // 4098, for example, is slot 2, the pen in the palette's light colour.
    if (!g_stock[0]) {
        const struct {
            WL_STOCK_DATA::Kind kind;
            QPalette::ColorRole role;
        } kObjects[] = {
            {WL_STOCK_DATA::Brush, QPalette::Button}, {WL_STOCK_DATA::Pen, QPalette::Button},
            {WL_STOCK_DATA::Pen, QPalette::Light},    {WL_STOCK_DATA::Pen, QPalette::Dark},
            {WL_STOCK_DATA::Brush, QPalette::Base},   {WL_STOCK_DATA::Pen, QPalette::Base},
            {WL_STOCK_DATA::Brush, QPalette::Highlight},
        };
        for (int i = 0; i < 7; ++i)
            g_stock[i] = static_cast<HGDIOBJ>(
                tk_check_alloc(new (std::nothrow) WL_STOCK_DATA{kObjects[i].kind, SystemColour(kObjects[i].role)}));
    }
    return g_stock[index - 4096];
}

// ---- hooks -----------------------------------------------------------------------------------

bool wl::RunMessageHooks(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (g_hookCount == 0) return false;
    for (const Hook& h : g_hooks) {
        if (h.message == 0 || h.message != message) continue;
        // A hook that leaves this at 0 has taken the message and its answer is final; setting it
        // to nonzero passes the message to the next matching hook.
        int32_t passOn = 0;
        LRESULT r = h.hook(window, message, wParam, lParam, &passOn);
        if (!passOn) {
            result = r;
            return true;
        }
    }
    return false;
}

int32_t wl_add_message_hook(uint32_t message, WL_HOOK hook) {
    // Fails when all five slots are taken. The same pair may be added twice; it then runs twice
    // and needs two removals.
    if (g_hookCount >= 5 || message == 0 || !hook) return 0;
    for (Hook& h : g_hooks)
        if (h.message == 0) {
            h = Hook{message, hook};
            ++g_hookCount;
            return 1;
        }
    return 0;
}

int32_t wl_remove_message_hook(uint32_t message, WL_HOOK hook) {
    // Clears the first matching slot and leaves the others where they are. The test against 0
    // keeps free slots from matching.
    for (Hook& h : g_hooks)
        if (h.message == message && h.hook == hook && message != 0) {
            h = Hook{};
            --g_hookCount;
            return 1;
        }
    return 0;
}

// ---- sending and posting --------------------------------------------------------------------

LRESULT wl_send_message(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Refuses a window already being destroyed, which Dispatch alone would not.
    if (!wl_is_window(window)) return 0;
    return wl::Dispatch(window, message, wParam, lParam);
}

int32_t wl_post_message(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!wl_is_window(window)) return 0;
    // Qt owns the event from here on, and drops it if the widget is deleted before delivery.
    QCoreApplication::postEvent(window, new wl::PostedMessage(message, wParam, lParam));
    return 1;
}

// ---- timers ---------------------------------------------------------------------------------

int32_t wl_set_timer(HWND window, uint32_t id, uint32_t milliseconds) {
    wl::WindowState* s = wl::State(window);
    if (!s || !wl_is_window(window)) return 0;
    // Intervals below 10 are raised to 10, so 0 does not become a timer that fires without pause;
    // the upper limit is the largest value Qt's int can hold.
    int interval = static_cast<int>(std::clamp<uint32_t>(milliseconds, 10, 0x7FFFFFFF));
    // Setting an id again replaces its timer; without this the old one would go on running with no
    // entry to stop it by.
    if (auto it = s->timers.find(id); it != s->timers.end()) window->killTimer(it->second);
    int qtId = window->startTimer(interval);
    // Qt answers 0 when no timer could be started. The old timer has been stopped by then, so its
    // entry must go as well.
    if (qtId == 0) {
        s->timers.erase(id);
        return 0;
    }
    s->timers[id] = qtId;
    return 1;
}

int32_t wl_kill_timer(HWND window, uint32_t id) {
    wl::WindowState* s = wl::State(window);
    if (!s) return 0;
    auto it = s->timers.find(id);
    if (it == s->timers.end()) return 0;
    window->killTimer(it->second);
    s->timers.erase(it);
    return 1;
}

namespace wl {
bool FireTimer(HWND window, uint32_t id) {
    WindowState* s = State(window);
    if (!s) return false;
    auto it = s->timers.find(id);
    if (it == s->timers.end()) return false;
    // Carries the running timer's Qt id, so it takes the same way through Translate to WM_TIMER as
    // a real one; the timer itself runs on unchanged.
    QTimerEvent e(it->second);
    QCoreApplication::sendEvent(window, &e);
    return true;
}
}  // namespace wl

int32_t wl_end_dialog(HWND dialog, intptr_t result) {
    wl::WindowState* s = wl::State(dialog);
    if (!s || !s->dialog) return 0;
    // Only hides the dialog and ends its loops. The state has to survive, because wl_create_window
    // reads the end value after the loop and then destroys the dialog.
    s->ended = true;
    s->endValue = result;
    dialog->hide();
    for (QEventLoop* loop : s->loops) loop->exit(0);
    return 1;
}

int32_t wl_is_window(HWND window) {
    if (!window || !QApplication::instance()) return 0;
    // The pointer is compared with Qt's list of existing widgets before it is followed, so a stale
    // pointer to a deleted widget is not read. Controls count as windows too, while a window
    // marked by DestroyWindow no longer does, even before Qt deletes it.
    if (!QApplication::allWidgets().contains(window)) return 0;
    return window->property("wl_destroyed").toBool() ? 0 : 1;
}
