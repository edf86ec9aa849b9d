// Library windows: right-button, focus, own scroll-bar and timer messages,
// the text extent over a device context and unregistering a class.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <vector>

#include "toolkit/window/WindowState.h"
#include "toolkit/window/tests/WlTestSupport.h"

namespace {

// One message exactly as the procedure received it. The defaulted comparison covers all four
// fields, so comparing two lists checks the number, order and content of the messages at once.
struct Got {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Got&) const = default;
};
// Filled by Proc for whatever window it serves. Each table row empties it just before its action,
// so a row sees only the messages it caused itself.
std::vector<Got> g_got;

// Keeps creation, painting and sizing traffic out of the list, because the tests compare the whole
// list. A message has to be added here before a test can expect it, or rely on its absence.
bool Watched(uint32_t m) {
    return m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_LBUTTONDOWN || m == WM_SETFOCUS ||
           m == WM_KILLFOCUS || m == WM_HSCROLL || m == WM_VSCROLL || m == WM_TIMER;
}

// Records before handing on, so messages that the default processing sends in turn are listed
// after the one that caused them.
LRESULT Proc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (Watched(m)) g_got.push_back({w, m, wp, lp});
    return wl_default_window_proc(w, m, wp, lp);
}

// Does the same as Proc but records nothing. After a class is registered again with it, an empty
// list shows that the old procedure is no longer called.
LRESULT OtherProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return wl_default_window_proc(w, m, wp, lp); }

// Packs a point as a mouse message does, x in the low word and y in the high word: (5, 7) gives 5
// + 7 * 65536 = 458757. A negative x would spill into the half that belongs to y.
LPARAM Point(int x, int y) { return static_cast<LPARAM>(x | (y << 16)); }

class WindowMessages : public wltest::PinnedMetrics {
protected:
    void SetUp() override {
        PinnedMetrics::SetUp();
        g_got.clear();
    }
    // Makes a 200 x 150 window that runs Proc; with a parent, the position counts from that
    // parent. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value, so a failed creation still returns null to the test.
    HWND Make(uint32_t style, HWND parent = nullptr) {
        WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 200, 150);
        d.style = style;
        d.parent = parent;
        if (parent) d.reference = WL_REF_PARENT;
        d.wnd_proc = Proc;
        HWND w = wl_create_window(&d);
        EXPECT_TRUE(w);
        return w;
    }
};

TEST_F(WindowMessages, RightButtonPressAndReleaseCarryTheKeyStateAndPoint) {
    HWND w = Make(0);
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        Qt::KeyboardModifiers keys;
        std::vector<Got> expected;
    };
    // The expected wParam is built from the held buttons and keys: left 1, right 2, shift 4,
    // control 8, all together 0xF. On a release Qt no longer counts the released button as held,
    // hence 0, or 1 while the left one stays down. The left press differs: it carries 0 although
    // its button is held.
    const Case cases[] = {
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {}, {{w, WM_RBUTTONDOWN, 2, Point(5, 7)}}},
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton | Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
         {{w, WM_RBUTTONDOWN, 0xF, Point(5, 7)}}},
        // No double-click class style: the second press is a press.
        {QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, {}, {{w, WM_RBUTTONDOWN, 2, Point(5, 7)}}},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {}, {{w, WM_RBUTTONUP, 0, Point(5, 7)}}},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {}, {{w, WM_RBUTTONUP, 1, Point(5, 7)}}},
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {}, {{w, WM_LBUTTONDOWN, 0, Point(5, 7)}}},
        {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {}, {}},
    };
    for (const Case& c : cases) {
        g_got.clear();
        QMouseEvent e(c.type, QPointF(5, 7), w->mapToGlobal(QPointF(5, 7)), c.button, c.held, c.keys);
        // sendEvent delivers at once and leaves the event with the caller, so it can live on the
        // stack and the list is complete on the next line.
        QCoreApplication::sendEvent(w, &e);
        EXPECT_EQ(g_got, c.expected) << int(c.type) << " " << int(c.button);
    }
    wl_close_window(w);
}

TEST_F(WindowMessages, FocusMessagesNameTheOtherWindow) {
    HWND top = Make(WS_VISIBLE);
    HWND a = Make(WS_CHILD | WS_VISIBLE, top);
    HWND b = Make(WS_CHILD | WS_VISIBLE, top);
    auto* edit = new QLineEdit(top);
    edit->show();
    top->activateWindow();
    // Activation may need the event queue to run. Without an active window Qt would move no real
    // focus, and no row below could produce its messages.
    QCoreApplication::processEvents();
    ASSERT_TRUE(top->isActiveWindow());
    // Gives the first row a window that can lose the focus.
    a->setFocus();
    struct Step {
        QWidget* focus;  // null: the focus goes nowhere
        std::vector<Got> expected;
    };
    // The rows build on each other: each starts from the focus the row before left behind. The
    // loser hears first and is told who gains, then the gainer is told who lost. The line edit is
    // a plain Qt widget, so its own side is not recorded, yet its pointer still appears as the
    // other window.
    const Step steps[] = {
        {b, {{a, WM_KILLFOCUS, WPARAM(b), 0}, {b, WM_SETFOCUS, WPARAM(a), 0}}},
        {edit, {{b, WM_KILLFOCUS, WPARAM(edit), 0}}},
        {a, {{a, WM_SETFOCUS, WPARAM(edit), 0}}},
        {nullptr, {{a, WM_KILLFOCUS, 0, 0}}},
        {b, {{b, WM_SETFOCUS, 0, 0}}},
    };
    for (const Step& s : steps) {
        g_got.clear();
        if (s.focus) s.focus->setFocus();
        else QApplication::focusWidget()->clearFocus();
        EXPECT_EQ(g_got, s.expected) << (s.focus ? s.focus->metaObject()->className() : "none");
    }
    wl_close_window(top);
}

TEST_F(WindowMessages, OwnScrollBarsSendTheirActionsWithTheThumbInTheHighWord) {
    HWND w = Make(WS_HSCROLL | WS_VSCROLL);
    auto* h = w->findChild<QScrollBar*>(QStringLiteral("wl_hbar"));
    auto* v = w->findChild<QScrollBar*>(QStringLiteral("wl_vbar"));
    ASSERT_TRUE(h && v);
    // QRect::right() is left + width - 1, so a bar flush with the window's edge ends at width() -
    // 1. The same holds for bottom(), and the horizontal bar stops one pixel before the vertical
    // one, leaving no overlap.
    EXPECT_EQ(v->geometry().right(), w->width() - 1);
    EXPECT_EQ(h->geometry().bottom(), w->height() - 1);
    EXPECT_EQ(h->geometry().right(), v->geometry().left() - 1);
    struct Case {
        QScrollBar* bar;
        QAbstractSlider::SliderAction action;  // SliderMove: drag the thumb to 23, then let go
        std::vector<Got> expected;
    };
    const Case cases[] = {
        {v, QAbstractSlider::SliderSingleStepSub, {{w, WM_VSCROLL, SB_LINEUP, 0}}},
        {v, QAbstractSlider::SliderSingleStepAdd, {{w, WM_VSCROLL, SB_LINEDOWN, 0}}},
        {h, QAbstractSlider::SliderPageStepSub, {{w, WM_HSCROLL, SB_PAGEUP, 0}}},
        {h, QAbstractSlider::SliderPageStepAdd, {{w, WM_HSCROLL, SB_PAGEDOWN, 0}}},
        {v, QAbstractSlider::SliderMove,
         {{w, WM_VSCROLL, SB_THUMBTRACK | (23u << 16), 0}, {w, WM_VSCROLL, SB_THUMBPOSITION | (23u << 16), 0}}},
        {h, QAbstractSlider::SliderMove,
         {{w, WM_HSCROLL, SB_THUMBTRACK | (23u << 16), 0}, {w, WM_HSCROLL, SB_THUMBPOSITION | (23u << 16), 0}}},
    };
    for (const Case& c : cases) {
        // Starting at 10 in 0 to 50 leaves room to move either way. This comes before the list is
        // emptied, so nothing the reset sends can count towards the row.
        c.bar->setRange(0, 50);
        c.bar->setValue(10);
        g_got.clear();
        if (c.action == QAbstractSlider::SliderMove) {
            // Plays a whole drag: moving the held thumb must give the tracking message and letting
            // go the final position, both with 23 in the high word.
            c.bar->setSliderDown(true);
            c.bar->setSliderPosition(23);
            c.bar->setSliderDown(false);
        } else {
            c.bar->triggerAction(c.action);
        }
        EXPECT_EQ(g_got, c.expected) << int(c.action);
    }
    // Bars only where the style asks for them.
    HWND plain = Make(WS_VSCROLL);
    EXPECT_FALSE(plain->findChild<QScrollBar*>(QStringLiteral("wl_hbar")));
    EXPECT_TRUE(plain->findChild<QScrollBar*>(QStringLiteral("wl_vbar")));
    wl_close_window(plain);
    wl_close_window(w);
}

TEST_F(WindowMessages, TimersReachTheProcedureUntilKilled) {
    HWND w = Make(0);
    // A widget the library did not make; setting a timer on it must be refused.
    QWidget foreign;
    struct Step {
        enum { Set, Kill, Fire } what;
        HWND window;
        uint32_t id;
        int32_t result;
        std::vector<Got> expected;
    };
    // The rows share one window and depend on their order, since each works on the timers left by
    // those before it.
    const Step steps[] = {
        {Step::Set, w, 7, 1, {}},
        {Step::Set, w, 9, 1, {}},
        {Step::Fire, w, 7, 1, {{w, WM_TIMER, 7, 0}}},
        {Step::Fire, w, 9, 1, {{w, WM_TIMER, 9, 0}}},
        {Step::Set, w, 9, 1, {}},  // restarted under a new Qt timer
        {Step::Fire, w, 9, 1, {{w, WM_TIMER, 9, 0}}},
        {Step::Kill, w, 7, 1, {}},  // after it, 7's Qt timer means nothing to the window
        {Step::Fire, w, 7, 0, {}},
        {Step::Kill, w, 7, 0, {}},
        {Step::Set, &foreign, 1, 0, {}},
        {Step::Set, nullptr, 1, 0, {}},
        {Step::Kill, nullptr, 1, 0, {}},
    };
    int stale = 0;  // 7's Qt timer, once killed
    for (const Step& s : steps) {
        g_got.clear();
        int32_t r = 0;
        if (s.what == Step::Set) {
            r = wl_set_timer(s.window, s.id, 50);
        } else if (s.what == Step::Kill) {
            // Counted before the kill: 7 and 9 make two, and once 7 is gone only 9 remains. The
            // count is taken from w even in the row that passes a null window.
            EXPECT_EQ(wl::State(w)->timers.size(), s.result ? 2u : 1u);  // a restart leaves no second timer
            // Has to be read before the kill, which ends the link between id 7 and its Qt timer.
            if (s.result) stale = wl::State(w)->timers[s.id];
            r = wl_kill_timer(s.window, s.id);
        } else {
            // Fires directly, without waiting for the 50 ms to pass, so the outcome does not hang
            // on timing.
            r = wl::FireTimer(s.window, s.id) ? 1 : 0;
        }
        EXPECT_EQ(r, s.result) << int(s.what) << " " << s.id;
        EXPECT_EQ(g_got, s.expected) << int(s.what) << " " << s.id;
    }
    ASSERT_NE(stale, 0);
    g_got.clear();
    // Stands for a Qt timer event that arrives after its timer was killed: the window must not
    // turn it into a WM_TIMER.
    QTimerEvent old(stale);
    QCoreApplication::sendEvent(w, &old);
    EXPECT_TRUE(g_got.empty());
    wl_close_window(w);
    EXPECT_EQ(wl_set_timer(w, 1, 50), 0);
}

TEST_F(WindowMessages, TextExtentMeasuresEveryCharacterAsItStands) {
    HDC dc = wl::CreateDC(nullptr);
    dc->selected = wl_default_font();
    struct Case {
        const char* text;
        int32_t length;
        int32_t result, cx, cy;
    };
    // The pinned font is 6 pixels wide and 13 high, so "abc" is 18 x 13. A length of -1 measures
    // up to the terminator and 2 just two characters. An ampersand counts as a character, not as a
    // mnemonic mark. The accented text is five bytes but three characters, hence 18. Null text
    // passes only with length 0.
    const Case cases[] = {
        {"abc", -1, 1, 18, 13},
        {"abcdef", 2, 1, 12, 13},
        {"", -1, 1, 0, 13},
        {nullptr, 0, 1, 0, 13},
        {"a&b", -1, 1, 18, 13},
        {"&&", -1, 1, 12, 13},
        {"\xC3\xA9t\xC3\xA9", -1, 1, 18, 13},
        {nullptr, 3, 0, -1, -1},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the failing row can show the size was left untouched.
        WL_SIZE size{-1, -1};
        EXPECT_EQ(wl_get_text_extent(dc, c.text, c.length, &size), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(size.cx, c.cx) << (c.text ? c.text : "null");
        EXPECT_EQ(size.cy, c.cy) << (c.text ? c.text : "null");
    }
    WL_SIZE size{};
    EXPECT_EQ(wl_get_text_extent(nullptr, "abc", -1, &size), 0);
    EXPECT_EQ(wl_get_text_extent(dc, "abc", -1, nullptr), 0);
    wl::DeleteDC(dc);
}

TEST_F(WindowMessages, AClassUnregistersOnlyWhenKnownAndWithoutWindows) {
    ASSERT_EQ(wl_register_class("WLTEST_GONE", Proc, wltest::TestModule()), 1);
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    d.class_name = "WLTEST_GONE";
    HWND w = wl_create_window(&d);
    ASSERT_TRUE(w);
    struct Step {
        const char* name;
        int32_t result;
    };
    // The first name is refused because a window of the class still lives, the others because no
    // such class is known.
    const Step whileAlive[] = {{"WLTEST_GONE", 0}, {"WLTEST_NEVER", 0}, {nullptr, 0}};
    for (const Step& s : whileAlive)
        EXPECT_EQ(wl_unregister_class(s.name, wltest::TestModule()), s.result) << (s.name ? s.name : "null");
    wl_close_window(w);
    EXPECT_EQ(wl_unregister_class("WLTEST_GONE", wltest::TestModule()), 1);
    EXPECT_EQ(wl_unregister_class("WLTEST_GONE", wltest::TestModule()), 0);
    // The same descriptor worked above, so the missing class alone makes it fail now.
    EXPECT_FALSE(wl_create_window(&d));
    // Registered again, the class takes its new procedure.
    ASSERT_EQ(wl_register_class("WLTEST_GONE", OtherProc, wltest::TestModule()), 1);
    HWND again = wl_create_window(&d);
    ASSERT_TRUE(again);
    g_got.clear();
    // WM_TIMER is one of the watched messages, so Proc would have recorded it had the class kept
    // its old procedure.
    wl_send_message(again, WM_TIMER, 3, 0);
    EXPECT_TRUE(g_got.empty());
    wl_close_window(again);
    EXPECT_EQ(wl_unregister_class("WLTEST_GONE", wltest::TestModule()), 1);
}

}  // namespace
