// Character-set edit filters: diverted keys reach the notify window with bit
// 0x08000000; ordinary keys reach the edit.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include <vector>

#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/WindowState.h"
#include "toolkit/window/tests/WlTestSupport.h"

namespace {

using wltest::PinnedMetrics;

// Sends key presses straight to child controls and checks which of them a character-set filter
// diverts to the notify window. NotifyProc is the recording end: it appends diverted messages to
// g_keys, which SetUp empties for each test and which tests clear again between presses. Controls
// come from a list resource or are made one by one, and a filter has to be attached before Press
// for a key to be diverted. The tests that provoke library errors keep a ScriptedPrompts alive to
// take the message boxes.
struct Key {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Key> g_keys;

// Keys a child leaves unhandled reach its parent too (without the filter's bit).
LRESULT NotifyProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // Testing the bit keeps keys that merely bubbled up from a child out of g_keys, so an empty
    // vector means that nothing was diverted.
    if ((m == WM_CHAR || m == WM_SYSCHAR) && (lp & WL_FILTERED)) {
        g_keys.push_back({m, wp, lp});
        return 0x55;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

void Press(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers synchronously, so the event can live on the stack and g_keys is up to
    // date as soon as Press returns. No event loop has to run.
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

class EditFilters : public PinnedMetrics {
protected:
    void SetUp() override {
        PinnedMetrics::SetUp();
        // The vector is global and outlives the fixture, so keys from an earlier test would
        // otherwise be counted.
        g_keys.clear();
    }
    HWND Notify() {
        WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 200, 100);
        d.wnd_proc = NotifyProc;
        return wl_create_window(&d);
    }
    static HWND Edit(HWND parent, uint16_t id) {
        WL_CONTROL_DESC c{};
        c.kind = WL_EDIT;
        c.id = id;
        c.style = WS_VISIBLE | WS_TABSTOP;
        c.text = "";
        c.x = 0, c.y = 0, c.width = 50, c.height = 20;
        return wl_create_control(parent, &c);
    }
};

TEST_F(EditFilters, EnterEscapeTabAndAltFReachTheNotifyWindow) {
    // The list must be registered before either window is created, since both name it as their
    // resource. 300 is the id by which the edits are looked up.
    wltest::AddList("FILTERED", wltest::ControlList()
                                    .options(3)
                                    .control(2, 300, WS_VISIBLE | WS_TABSTOP, "", 0, 0, 40, -2, 0x0200)
                                    .end());
    WL_WINDOW_DESC d{};
    d.wl_flags = WL_MODELESS;
    d.reference = WL_REF_SCREEN;
    d.width = 200, d.height = 100;
    d.module = wltest::TestModule();
    d.wnd_proc = NotifyProc;
    d.resource = "FILTERED";
    HWND dlg = wl_create_window(&d);
    ASSERT_NE(dlg, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(wl_get_dlg_item(dlg, 300));
    ASSERT_NE(edit, nullptr);  // the dialog's template item
    // A window of the same list gets its filter through the list's option.
    WL_WINDOW_DESC p = wltest::PlainWindow(0, 0, 200, 100);
    p.wnd_proc = NotifyProc;
    p.resource = "FILTERED";
    HWND window = wl_create_window(&p);
    auto* filtered = qobject_cast<QLineEdit*>(wl_get_dlg_item(window, 300));
    ASSERT_NE(filtered, nullptr);

    // With Alt the message becomes WM_SYSCHAR and the letter arrives in lower case: "Z" is 90 but
    // 122 is expected. The set is tested with the high bit added, 122 | 0x80 = 250, while wParam
    // keeps the plain 122.
    struct Row {
        int key;
        QString text;
        Qt::KeyboardModifiers mods;
        uint32_t message;
        WPARAM wParam;
    } rows[] = {
        {Qt::Key_Return, "\r", Qt::NoModifier, WM_CHAR, 13},
        {Qt::Key_Escape, "\x1b", Qt::NoModifier, WM_CHAR, 27},
        {Qt::Key_Tab, "\t", Qt::NoModifier, WM_CHAR, 9},
        {Qt::Key_F, "f", Qt::AltModifier, WM_SYSCHAR, 102},  // tested as 230
        {Qt::Key_Z, "Z", Qt::AltModifier, WM_SYSCHAR, 122},  // tested as 250, the last of the range
    };
    for (const Row& r : rows) {
        g_keys.clear();
        Press(filtered, r.key, r.text, r.mods);
        // Asserted rather than expected, because the next lines index g_keys[0].
        ASSERT_EQ(g_keys.size(), 1u) << r.wParam;
        EXPECT_EQ(g_keys[0].message, r.message);
        EXPECT_EQ(g_keys[0].wParam, r.wParam);
        EXPECT_EQ(g_keys[0].lParam & WL_FILTERED, WL_FILTERED);
        EXPECT_EQ(wl_filter_last_sender(), filtered);
    }
    g_keys.clear();
    Press(filtered, Qt::Key_A, "a");
    Press(filtered, Qt::Key_Exclam, "!", Qt::AltModifier);  // 33 | 0x80 = 161: below the range
    EXPECT_TRUE(g_keys.empty());
    // The exact text also proves that none of the diverted keys above was typed into the edit as
    // well.
    EXPECT_EQ(filtered->text(), "a!");
    wl_close_window(window);
    wl_close_window(dlg);
}

TEST_F(EditFilters, RangesAndTheReversedRange) {
    ui::ScriptedPrompts prompts;
    // Equal bounds are a valid range of one character. SC_END closes the argument list.
    CHARSET one = wl_make_charset(SC_RANGE, 65, 65, SC_END);
    std::vector<int> in;
    // The set is a bitmap of 256 characters, eight to a byte, low bit first: 65 is byte 8, bit 1.
    for (int c = 0; c < 256; ++c)
        if (one->bits[c / 8] & (1 << (c & 7))) in.push_back(c);
    EXPECT_EQ(in, std::vector<int>{65});
    EXPECT_EQ(one->owned, 0);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);

    // A reversed pair is reported once and not filled in as a range. Both bounds still become
    // single members, and parsing goes on with 70.
    CHARSET reversed = wl_make_charset(SC_RANGE, 90, 65, 70, SC_END);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text,
              "make_char_set: First argument\nof SC_RANGE (5A) Must be smaller than second\nargument (41).");
    in.clear();
    for (int c = 0; c < 256; ++c)
        if (reversed->bits[c / 8] & (1 << (c & 7))) in.push_back(c);
    EXPECT_EQ(in, (std::vector<int>{65, 70, 90}));

    // 300 is 0x12C, above the last code of 255. It is reported and skipped, and the 66 after it is
    // still added.
    CHARSET big = wl_make_charset(300, 66, SC_END);
    EXPECT_EQ(prompts.last().text, "char_in_set: Character 12C too large");
    EXPECT_TRUE(big->bits[66 / 8] & (1 << (66 & 7)));
    for (CHARSET s : {one, reversed, big}) EXPECT_EQ(wl_destroy_charset(s), 1);
    EXPECT_EQ(wl_destroy_charset(one), 0);  // already freed
    // rfind from position 0 is a prefix test. The text after the parenthesis is not compared.
    EXPECT_EQ(prompts.last().text.rfind("wl_destroy_charset: Bad handle (", 0), 0u);
}

TEST_F(EditFilters, CtrlDigitIsDivertedOnlyWhenTheSetHoldsItsCode) {
    HWND notify = Notify();
    HWND withCode = Edit(notify, 1);
    HWND without = Edit(notify, 2);
    // A Ctrl+digit is looked up as 128 plus the digit, so Ctrl+5 is 133, but it is delivered as
    // the character itself, '5' = 53.
    EXPECT_EQ(wl_filter_window(withCode, notify, 133, SC_END), 1);  // Ctrl+5
    EXPECT_EQ(wl_filter_window(without, notify, 134, SC_END), 1);   // Ctrl+6 only
    EXPECT_EQ(wl_filter_window(nullptr, notify, 133, SC_END), 0);
    Press(withCode, Qt::Key_5, "5", Qt::ControlModifier);
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0].message, static_cast<uint32_t>(WM_CHAR));
    EXPECT_EQ(g_keys[0].wParam, 53u);
    EXPECT_EQ(g_keys[0].lParam & WL_FILTERED, WL_FILTERED);
    g_keys.clear();
    Press(without, Qt::Key_5, "5", Qt::ControlModifier);
    Press(withCode, Qt::Key_5, "5");  // without Ctrl
    EXPECT_TRUE(g_keys.empty());
    wl_close_window(notify);
}

TEST_F(EditFilters, DestroyingAFilteredEditFreesAnOwnedSetButNotASharedOne) {
    ui::ScriptedPrompts prompts;
    HWND notify = Notify();
    HWND edit = Edit(notify, 1);
    CHARSET owned = wl_make_charset(13, SC_END);
    // The flag hands the set to the filter, which then frees it when its edit is destroyed.
    // Without it the caller keeps that duty.
    owned->owned = 1;
    CHARSET shared = wl_make_charset(13, SC_END);
    // The null window ends the variable list of windows.
    wl_filter_windows(notify, owned, edit, static_cast<HWND>(nullptr));
    HWND second = Edit(notify, 2);
    wl_filter_windows(notify, shared, second, static_cast<HWND>(nullptr));
    wl::DestroyWindow(edit);
    wl::DestroyWindow(second);
    // A return of 0 shows that the handle is no longer known. That failure raises a message box,
    // so prompts must still be in scope.
    EXPECT_EQ(wl_destroy_charset(owned), 0);  // freed with its filter
    EXPECT_EQ(wl_destroy_charset(shared), 1);
    // The library's default set outlives every filter that used it.
    HWND third = Edit(notify, 3);
    wl_filter_windows(notify, wl_default_charset(), third, static_cast<HWND>(nullptr));
    wl::DestroyWindow(third);
    HWND fourth = Edit(notify, 4);
    // The ids end with 0, as the windows above end with null. A diverted Return shows that the
    // default set still works after the third edit is gone.
    wl_filter_dlg_items(notify, wl_default_charset(), 4, 0);
    Press(fourth, Qt::Key_Return, "\r");
    EXPECT_EQ(g_keys.size(), 1u);
    wl_close_window(notify);
}

TEST_F(EditFilters, FilterChildrenSkipsStaticControls) {
    HWND notify = Notify();
    WL_CONTROL_DESC c{};
    c.style = WS_VISIBLE;
    c.text = "t";
    c.width = c.height = 10;
    c.kind = WL_STATIC, c.id = 1;
    HWND label = wl_create_control(notify, &c);
    c.kind = WL_BUTTON, c.id = 2;
    HWND button = wl_create_control(notify, &c);
    c.kind = WL_LISTBOX, c.id = 3;
    HWND list = wl_create_control(notify, &c);
    WL_WINDOW_DESC inner = wltest::PlainWindow(0, 0, 50, 50);
    inner.style = WS_CHILD | WS_VISIBLE;
    inner.parent = notify;
    HWND child = wl_create_window(&inner);
    // The edit sits one level deeper, so the filter call has to descend into child windows and not
    // stop at direct children.
    HWND nested = Edit(child, 4);
    // The result is a success flag, not a count: three of the controls below divert keys, yet 1 is
    // returned.
    EXPECT_EQ(wl_filter_children(notify, wl_default_charset()), 1);
    struct Row {
        HWND window;
        bool diverted;
    } rows[] = {{label, false}, {button, true}, {list, true}, {nested, true}};
    // The label is sent Return too. It may pass the key on to its parent, but without the filter's
    // bit NotifyProc does not record it.
    for (const Row& r : rows) {
        g_keys.clear();
        Press(r.window, Qt::Key_Return, "\r");
        EXPECT_EQ(g_keys.size(), r.diverted ? 1u : 0u) << wl::ClassName(r.window);
    }
    wl_close_window(notify);
}

}  // namespace
