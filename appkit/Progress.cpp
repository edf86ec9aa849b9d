// The progress window: a message line, a bar with its percentage and a Cancel
// button whose request is confirmed before the caller hears of it. The caller
// works on the same thread, so every call dispatches the pending messages.
#include <QAbstractButton>
#include <QPainter>

#include <algorithm>
#include <string>

#include "appkit/ControlsInternal.h"
#include "appkit/al.h"
#include "toolkit/window/WindowInternal.h"
#include "toolkit/window/WindowState.h"

namespace {

// Runs a small window that reports on work done on the same thread. Creation hangs a heap record
// on the window, and later messages read and change that record until WM_DESTROY frees it. Set and
// step send a value through the window procedure, flush the queue so that painting and a click on
// Cancel get handled, then let Answer turn a noted request into a question and a result. The
// window has to be ended with al_progress_close, since WM_CLOSE is ignored.
enum : int32_t { kLine = 256, kBar = 257, kPercent = 258, kCancel = 259 };
constexpr uint32_t kStyle = 0x80C00080u;  // popup, caption, modal frame
using alc::SS_CENTER, alc::SS_RIGHT;

// Made in Create and deleted on WM_DESTROY. bar tells whether the bar and its percentage are
// shown; cancel is raised by WM_COMMAND and lowered by Answer when the user decides to go on.
struct Progress {
    uint32_t percent = 0;
    bool bar = false;
    int32_t cancel = 0;
    int32_t flags = 0;
};

using alc::DialogItem, alc::EnableItem, alc::ShowItem;

// Stacks the controls downwards in dialog units while width and height grow, converts the total to
// pixels, resizes the window, then aligns the controls across it. No pointer into info is kept, so
// the caller's struct may be a local.
void Create(HWND w, const al_progress_info& info) {
    auto* p = new Progress;
    // Attached before the AL_PM_SET near the end, which finds the record through the window.
    alc::SetRecord(w, p);
    w->hide();
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Button);
    HFONT bold = wl_default_bold_font(), regular = wl_default_font();
    wl::SetFont(w, bold);
    if (HWND c = DialogItem(w, kCancel)) wl::SetFont(c, bold);
    if (HWND c = DialogItem(w, kLine)) wl::SetFont(c, bold);
    if (info.title) w->setWindowTitle(QString::fromUtf8(info.title));

    // Dialog units from here to the sizing.
    int32_t width = 140, height = 10;
    if (info.text) {
        ShowItem(w, kLine, true);
        wl::SetText(DialogItem(w, kLine), QString::fromUtf8(info.text));
        int32_t tw = 0, th = 0;
        wl_control_size(WL_PL_DLG_UNITS, WL_STATIC, SS_CENTER, info.text, regular, &tw, &th);
        if (tw > 140) width = tw + 4;
        wl_place_dlg_item(w, kLine, 0, height, width, th, 0, WL_PL_DLG_UNITS);
        // With text 8 units high, height goes from 10 to 28; the bar then sits at 33 and height
        // becomes 46.
        height += th + 10;
    } else {
        ShowItem(w, kLine, false);
    }
    if (!(info.flags & AL_PROGRESS_NOBAR)) {
        wl_place_dlg_item(w, kBar, -1, height + 5, -1, -1, 0, WL_PL_DLG_UNITS);
        wl_place_dlg_item(w, kPercent, -1, height + 5, -1, -1, 0, WL_PL_DLG_UNITS);
        p->bar = true;
        width = std::max(width, 160);
        height += 18;
        wl::SetText(DialogItem(w, kPercent), QStringLiteral("0%"));
        ShowItem(w, kPercent, true);
    } else {
        ShowItem(w, kPercent, false);
    }
    ShowItem(w, kBar, false);  // only its rectangle is used
    if (info.flags & AL_PROGRESS_CANCEL) {
        height += 4;
        wl_place_dlg_item(w, kCancel, -1, height, -1, -1, 0, WL_PL_DLG_UNITS);
        ShowItem(w, kCancel, true);
        EnableItem(w, kCancel, true);
        int32_t bw = 0, bh = 0;
        wl_control_size(WL_PL_DLG_UNITS, WL_BUTTON, 0, "Cancel", regular, &bw, &bh);
        if (width < 2 * bw) width = 2 * bw + 4;
        height += bh;
    } else {
        ShowItem(w, kCancel, false);
    }
    wl_dialog_units_to_pixels(regular, nullptr, nullptr, &width, &height);
    int32_t frame[2] = {0, 0};
    wl_frame_size(kStyle, 0, frame);
    wl::MoveWindow(w, w->x(), w->y(), width + frame[0], height + frame[1], false);
    constexpr uint16_t centre = WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE;
    // The first placement set the vertical positions; these percentages refer to the window's
    // final width and so have to wait for the resize above.
    wl_place_dlg_item(w, kBar, 50, -1, -1, -1, 0, centre);
    wl_place_dlg_item(w, kCancel, 50, -1, -1, -1, 0, centre);
    wl_place_dlg_item(w, kPercent, 98, -1, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_RIGHT);
    wl_place_dlg_item(w, kLine, 0, -1, 100, -1, 0, WL_PL_PERCENT);
    if (HWND owner = w->parentWidget())
        wl_place_window(w, owner, 50, 50, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE);
    p->cancel = 0;
    p->flags = info.flags & 0xFFFF;
    p->percent = 1;  // so that the first set to 0 takes
    wl_send_message(w, AL_PM_SET, 0, 0);
    w->show();
    w->setFocus();
    w->update();
}

// Stores the new value before it flushes, because a paint handled in that flush reads p.percent. A
// repeated value returns early without repainting.
void SetPercent(HWND w, Progress& p, uint32_t value) {
    if (value > 100) value = 100;  // compared unsigned: a negative value shows 100 as well
    if (value == p.percent) return;
    p.percent = value;
    if (p.bar) {
        if (HWND bar = DialogItem(w, kBar)) w->update(bar->geometry().adjusted(-1, -1, 1, 1));
    }
    wl_flush_window_messages(w);
    if (p.bar) wl::SetText(DialogItem(w, kPercent), QStringLiteral("%1%").arg(value));
}

// Grows the window for a longer message but never shrinks it, working in pixels. The text is
// measured as a button and as a static: the larger width counts and the heights add up, so 310 and
// 300 wide, 24 and 16 high need 330 by 70 plus the frame.
void ChangeText(HWND w, const char* text) {
    ShowItem(w, kLine, true);
    wl::SetText(DialogItem(w, kLine), QString::fromUtf8(text ? text : ""));
    int32_t bw = 0, bh = 0, sw = 0, sh = 0;
    wl_control_size(0, WL_BUTTON, 0, text, wl_default_font(), &bw, &bh);
    wl_control_size(0, WL_STATIC, SS_CENTER, text, wl_default_font(), &sw, &sh);
    int32_t frame[2] = {0, 0};
    wl_frame_size(kStyle, 0, frame);
    int32_t needW = std::max(bw, sw) + 20 + frame[0], needH = bh + sh + 30 + frame[1];
    QSize outer = w->frameGeometry().size();
    if (needW <= outer.width() && needH <= outer.height()) return;
    wl::MoveWindow(w, w->x(), w->y(), std::max(needW, outer.width()), std::max(needH, outer.height()), false);
    wl_place_window(w, WL_REF_SCREEN, 50, 50, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE);
    // The line and the button still have the old window's placement here. In a width of 400 an
    // 80-pixel button goes to x 160.
    if (HWND line = DialogItem(w, kLine)) line->setGeometry(0, 10, w->width(), sh);
    if (HWND b = DialogItem(w, kCancel)) b->move((w->width() - b->width()) / 2, w->height() - 10 - b->height());
    w->update();
}

void Paint(HWND w, const Progress& p, HDC dc) {
    HWND bar = DialogItem(w, kBar);
    if (!p.bar || !bar || !dc || !dc->painter) return;
    QPainter& g = *dc->painter;
    QRect r = bar->geometry();
    int left = r.left(), right = r.right();
    int width = right - left + 1;
    int fill = left + static_cast<int>(static_cast<int64_t>(width) * p.percent / 100);
    if (p.percent > 0) {
        // With left 20 and width 200, 50 percent fills to column 120. At 100 the sum is 220, one
        // past the right edge at 219, hence the step back.
        if (p.percent == 100) --fill;
        g.fillRect(QRect(QPoint(left, r.top()), QPoint(fill, r.bottom())), QColor(0, 0, 255));
    }
    // A sunken frame one pixel outside the rectangle.
    g.setPen(QColor(128, 128, 128));
    g.drawLine(left - 1, r.bottom() + 1, left - 1, r.top() - 1);
    g.drawLine(left - 1, r.top() - 1, right + 1, r.top() - 1);
    g.setPen(QColor(255, 255, 255));
    g.drawLine(right + 1, r.top() - 1, right + 1, r.bottom() + 1);
    g.drawLine(right + 1, r.bottom() + 1, left - 1, r.bottom() + 1);
}

// The cancel answer after a set, step or poll.
int32_t Answer(HWND w) {
    Progress* p = alc::RecordOf<Progress>(w);
    if (!p || !p->cancel) return 0;
    intptr_t answer = alc::RunModal(w, alc::kDlgConfirm, "Cancel Requested", kStyle, al_progress_confirm_proc);
    // Fetched again, as the modal loop dispatches messages and the window may have been destroyed
    // meanwhile.
    p = alc::RecordOf<Progress>(w);
    // Answer 2 means carry on: Cancel can be pressed again and the caller gets 0. Otherwise cancel
    // stays raised, so the next set, step or poll asks once more.
    if (answer == 2 && p) {
        EnableItem(w, kCancel, true);
        p->cancel = 0;
        return 0;
    }
    return 1;  // Yes, or no confirmation window at all
}

}  // namespace

LRESULT al_progress_window_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        // Either creation message may bring the parameter; the record test keeps Create from
        // running twice.
        if (cs && cs->create_param && !alc::RecordOf<Progress>(w))
            Create(w, *reinterpret_cast<const al_progress_info*>(cs->create_param));
        return 0;
    }
    Progress* p = alc::RecordOf<Progress>(w);
    if (!p) return wl_default_window_proc(w, message, wParam, lParam);
    switch (message) {
    case AL_PM_STEP:
        // Unsigned addition wraps, so a step of -10 from 50 gives 40, while -60 wraps to a huge
        // value and shows 100.
        SetPercent(w, *p, p->percent + static_cast<uint32_t>(wParam));
        return 0;
    case AL_PM_SET:
        SetPercent(w, *p, static_cast<uint32_t>(wParam));
        return 0;
    case AL_PM_TEXT:
        ChangeText(w, reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_PAINT:
        Paint(w, *p, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == kCancel || (wParam & 0xFFFF) == 2) {
            // Only notes the request; the button stays disabled until Answer has asked and the
            // user goes on.
            EnableItem(w, kCancel, false);
            p->cancel = 1;
        }
        return 0;
    case WM_CLOSE:
        return 0;  // only al_progress_close ends it
    case WM_DESTROY:
        // Cleared before the delete so that a later message can't reach the freed record.
        alc::SetRecord<Progress>(w, nullptr);
        delete p;
        return wl_default_window_proc(w, message, wParam, lParam);
    default:
        return wl_default_window_proc(w, message, wParam, lParam);
    }
}

// Ends the dialog with command 1 or 2, which becomes the answer that Answer tests. WM_CLOSE is
// swallowed, so closing the window doesn't count as a reply.
LRESULT al_progress_confirm_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WL_CREATE_NOTICE:
        w->setWindowTitle(QStringLiteral("Cancel Requested"));
        break;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == 1 || (wParam & 0xFFFF) == 2) wl_end_dialog(w, static_cast<intptr_t>(wParam & 0xFFFF));
        return 0;
    case WM_CLOSE:
        return 0;
    default:
        break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

HWND al_progress_open(const al_progress_info* info) {
    if (!info) return nullptr;
    WL_WINDOW_DESC d{};
    d.title = info->title;
    d.style = kStyle;
    d.wl_flags = WL_TEMPLATE;
    d.reference = info->owner;
    d.width = 180, d.height = 40;
    d.place_flags = WL_PL_DLG_UNITS;
    d.parent = info->owner;
    d.module = al_library_module();
    d.wnd_proc = al_progress_window_proc;
    d.resource = reinterpret_cast<const char*>(intptr_t(alc::kDlgProgress));
    d.create_param = reinterpret_cast<intptr_t>(info);
    HWND w = wl_create_window(&d);
    if (w) wl_flush_window_messages(w);
    return w;
}

HWND al_progress_open_args(HWND owner, int32_t flags, const char* title) {
    al_progress_info info{0, owner, flags, title, nullptr};
    return al_progress_open(&info);
}

void al_progress_close(HWND w) {
    if (!wl_is_window(w)) return;
    HWND owner = w->parentWidget();
    // Read before hide, which would take the activation away.
    bool active = w->isActiveWindow();
    w->hide();
    if (owner) {
        owner->setEnabled(true);
        if (active) owner->activateWindow();
    }
    wl_close_window(w);
    wl_flush_window_messages(owner);
}

int32_t al_progress_set(HWND w, int32_t percent) {
    wl_send_message(w, AL_PM_SET, static_cast<WPARAM>(static_cast<uint32_t>(percent)), 0);
    wl_flush_window_messages(w);
    return Answer(w);
}

int32_t al_progress_step(HWND w, int32_t amount) {
    wl_send_message(w, AL_PM_STEP, static_cast<WPARAM>(static_cast<uint32_t>(amount)), 0);
    wl_flush_window_messages(w);
    return Answer(w);
}

// For stretches of work without a new percentage: pending paints and clicks are handled and a
// cancel is still noticed.
int32_t al_progress_poll(HWND w) {
    wl_flush_window_messages(w);
    return Answer(w);
}

// Does not ask about a cancel; a pending request waits for the next set, step or poll.
int32_t al_progress_set_text(HWND w, const char* text) {
    wl_send_message(w, AL_PM_TEXT, 0, reinterpret_cast<LPARAM>(text));
    return 0;
}
