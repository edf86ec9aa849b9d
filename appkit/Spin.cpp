// The spin box: an arrow button beside an edit that steps its integer value,
// repeating while held; a range may be kept, or each step handed to the caller.
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

#include "appkit/SlotTable.h"
#include "appkit/alctl.h"
#include "toolkit/window/DeviceContext.h"
#include "toolkit/window/WindowState.h"

namespace {

// Steps the integer in an edit from a two-halved button and repeats while the button is held.
// ButtonFilter turns Qt's mouse events into messages for al_spin_proc, which keeps the pressed
// half in the record's state, calls Step and restarts a single-shot timer that sends the next
// message. Painting goes through the parent's WM_DRAWITEM hooks to al_spin_draw, which reads the
// same state. Records are found by button in one shared table, so a button must be added there
// before input or painting can reach its record.
enum State { kReleased = 0, kUp = 1, kDown = 2, kUpOff = 3, kDownOff = 4 };
constexpr int kTimer = 1630;

// Made by al_spin_create and deleted when its button is destroyed. The timer and the filter are
// children of the button, which Qt deletes with it, so deleting the record must not delete them.
// Flag 1 keeps the range, flag 2 hands each step to the parent.
struct Spin {
    HWND edit = nullptr;
    int32_t flags = 0;
    HWND button = nullptr;
    int state = kReleased;
    int32_t minimum = 0, maximum = 0;
    uint32_t message = 0;
    QTimer* timer = nullptr;
    QObject* filter = nullptr;
};

alc::SlotTable<Spin>& Spins() {
    static alc::SlotTable<Spin> t;
    return t;
}

// An optional minus that a digit must follow, then digits up to the first other character.
bool ReadInteger(const std::string& text, long long& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long long v = 0;
    // Digits stop counting once v has reached 100000000000, so v stays below 1000000000000 and
    // cannot overflow; "12ab" gives 12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 100000000000LL) v = v * 10 + (text[i] - '0');
    value = negative ? -v : v;
    return true;
}

void Step(Spin& s, int direction) {
    // Flag 2 wins over flag 1: the parent gets the direction and the edit's text is left alone.
    // The notice lives on the stack, so its pointer holds only during the send.
    if (s.flags & 2) {
        al_spin_notify n{s.edit, direction};
        if (HWND parent = s.button->parentWidget())
            wl_send_message(parent, s.message, reinterpret_cast<WPARAM>(s.edit), reinterpret_cast<LPARAM>(&n));
        return;
    }
    long long v = 0;
    if (!ReadInteger(wl::Text(s.edit).left(20).toStdString(), v)) return;
    v += direction == kUp ? 1 : -1;
    // The limits apply after the step: with a range of 0 to 10, 10 stepped up stays 10, and 500
    // stepped down becomes 10.
    if (s.flags & 1) {
        if (v > s.maximum) v = s.maximum;
        if (v < s.minimum) v = s.minimum;
    }
    wl::SetText(s.edit, QString::number(v));
}

bool OnPressedHalf(const Spin& s, int y) {
    bool upper = y <= s.button->height() / 2;
    return (s.state == kUp || s.state == kUpOff) ? upper : !upper;
}

// Qt's input on the button as the messages of its procedure.
class ButtonFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* b = static_cast<HWND>(o);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (e->type() != QEvent::MouseMove && m->button() != Qt::LeftButton) return false;
            uint32_t msg = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE
                           : e->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP
                                                                      : WM_LBUTTONDOWN;
            QPoint p = m->position().toPoint();
            // Each coordinate takes 16 bits. al_spin_proc extends the sign of y again, so a drag
            // to 3 pixels above the button still arrives as -3.
            al_spin_proc(b, msg, 0, static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)));
            return true;
        }
        case QEvent::Paint: {
            // Owner-drawn: the owner's WM_DRAWITEM hooks draw it (al_spin_draw_hook).
            Spin* s = Spins().Find(b);
            // Without a record the event is not consumed, and the button paints itself as a plain
            // push button.
            if (!s) return false;
            QPainter g(b);
            HDC dc = wl::CreateDC(b, &g);
            WL_DRAWITEM item{ODT_BUTTON, 1492, 0, ODA_DRAWENTIRE,
                             (s->state == kUp || s->state == kDown) ? ODS_SELECTED : 0u, b, dc,
                             WL_RECT{0, 0, b->width(), b->height()}, 0};
            LRESULT answer = 0;
            wl::RunMessageHooks(b->parentWidget(), WM_DRAWITEM, item.ctl_id, reinterpret_cast<LPARAM>(&item), answer);
            wl::DeleteDC(dc);
            return true;
        }
        default: return false;
        }
    }
};

// The draw hook is in place while a spin box exists.
void SpinMade() {
    // Runs after the record is added, so a count of 1 means the first box; SpinGone likewise runs
    // after the removal. Calling either earlier would shift the count by one.
    if (Spins().Count() == 1) wl_add_message_hook(WM_DRAWITEM, al_spin_draw_hook);
}
void SpinGone() {
    if (Spins().Count() == 0) wl_remove_message_hook(WM_DRAWITEM, al_spin_draw_hook);
}

}  // namespace

LRESULT al_spin_draw_hook(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, int32_t* passOn) {
    const auto* item = reinterpret_cast<const WL_DRAWITEM*>(lParam);
    // Other owner-drawn buttons can raise the same message, so a button missing from the table is
    // passed on.
    if (message != WM_DRAWITEM || !item || item->ctl_type != ODT_BUTTON || !Spins().Find(item->item)) {
        *passOn = 1;
        return 0;
    }
    *passOn = 0;
    return al_spin_draw(window, message, wParam, lParam);
}

LRESULT al_spin_draw(HWND, uint32_t, WPARAM, LPARAM lParam) {
    const auto* item = reinterpret_cast<const WL_DRAWITEM*>(lParam);
    Spin* s = item ? Spins().Find(item->item) : nullptr;
    if (!s || !item->dc || !item->dc->painter) return 0;
    QPainter& g = *item->dc->painter;
    HWND b = item->item;
    const QRect r(item->rect.left, item->rect.top, item->rect.right - item->rect.left,
                  item->rect.bottom - item->rect.top);
    g.fillRect(r, b->palette().button());
    int h = r.height() / 2, w = r.width();
    if (s->state == kUp) g.fillRect(r.left(), r.top(), w, h, b->palette().mid());
    if (s->state == kDown) g.fillRect(r.left(), r.top() + h, w, r.height() - h, b->palette().mid());
    g.setPen(b->palette().buttonText().color());
    g.setBrush(b->palette().buttonText());
    // The points are relative to the item's corner, hence the translation below. A button 13 by 20
    // has h = 10, so the upper arrow has its tip at (6, 2) and its base from (2, 8) to (10, 8).
    const QPoint up[3] = {{w / 2, 2}, {2, h - 2}, {w - 3, h - 2}};
    const QPoint down[3] = {{2, h + 2}, {w - 3, h + 2}, {w / 2, r.height() - 3}};
    g.save();
    g.translate(r.topLeft());
    g.drawPolygon(up, 3);
    g.drawPolygon(down, 3);
    g.restore();
    return 0;
}

HWND al_spin_create(const al_spin_desc* d) {
    if (!d || !d->edit || !d->edit->parentWidget()) return nullptr;
    HWND parent = d->edit->parentWidget();
    auto* b = new QPushButton(parent);
    b->setProperty("wl_id", 1492);
    b->setFocusPolicy(Qt::NoFocus);
    QRect e = d->edit->geometry();
    // QRect::right() is left + width - 1, so the added 1 sets the button flush against the edit.
    b->setGeometry(e.right() + 1, e.top(), 13, 20);
    d->edit->resize(e.width(), 19);
    auto* s = new Spin;
    s->edit = d->edit;
    s->flags = d->flags;
    s->button = b;
    s->maximum = d->maximum;
    s->minimum = d->minimum;
    s->message = d->message;
    // The table has 73 slots. A failure here comes before the timer and the destroyed handler
    // exist, so the record and the button are deleted by hand.
    if (!Spins().Add(b, s)) {
        tk_message_box(parent, "spinbox", "unable to add hspin %X in hash table",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)));
        delete s;
        delete b;
        return nullptr;
    }
    s->timer = new QTimer(b);
    s->timer->setSingleShot(true);
    QObject::connect(s->timer, &QTimer::timeout, b, [b]() { al_spin_proc(b, 0x0113, kTimer, 0); });
    s->filter = new ButtonFilter(b);
    b->installEventFilter(s->filter);
    SpinMade();
    // By the time destroyed is emitted the widget part of b is gone, so b serves as a table key
    // alone. SpinGone must follow Remove to see the final count.
    QObject::connect(b, &QObject::destroyed, [b]() {
        if (Spin* r = Spins().Find(b)) {
            Spins().Remove(b);
            delete r;
            SpinGone();
        }
    });
    if (parent->isVisible()) b->show();
    return b;
}

LRESULT al_spin_proc(HWND b, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Spin* s = Spins().Find(b);
    if (!s) {
        if (b) tk_message_box(b, "spinbox", "unable to find hspin %X in hash table",
                              static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)));
        return 0;
    }
    int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press on a disabled edit leaves the state released, so the moves and the release that
        // follow are ignored too.
        if (!s->edit->isEnabled()) return 0;
        s->edit->setFocus();
        s->state = y <= b->height() / 2 ? kUp : kDown;
        Step(*s, s->state);
        s->timer->start(400);
        b->update();
        return 0;
    case WM_MOUSEMOVE:
        if (s->state == kReleased) return 0;
        if (OnPressedHalf(*s, y)) {
            // Each Off state is its pressed state plus 2: leaving the half turns kUp (1) into
            // kUpOff (3), and coming back subtracts 2 again.
            if (s->state == kUpOff || s->state == kDownOff) s->state -= 2;
        } else if (s->state == kUp || s->state == kDown) {
            s->state += 2;
        }
        b->update();
        return 0;
    case 0x0113:  // WM_TIMER
        if (wParam != static_cast<WPARAM>(kTimer) || s->state == kReleased) return 0;
        if (s->state == kUp || s->state == kDown) {
            Step(*s, s->state);
            s->timer->start(1);  // fast repetition once held
        } else {
            // Off the pressed half the timer goes on without stepping, so stepping resumes when
            // the pointer returns.
            s->timer->start(1);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->state == kReleased) return 0;
        s->state = kReleased;
        b->update();
        s->timer->stop();
        return 0;
    default: return 0;
    }
}
