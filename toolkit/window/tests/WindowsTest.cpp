// Library windows: the data block, creation notices, dialogs from CONTROL
// lists and templates, hooks, the modal loop's rules and the stock objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

#include <vector>

#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/Gdi.h"
#include "toolkit/window/WindowState.h"
#include "toolkit/window/tests/WlTestSupport.h"

namespace {

using wltest::PinnedMetrics;

// One recorded message. There is no comparison here: the tests compare the message numbers through
// Messages() and look at single parameters where they matter.
struct Seen {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by the recording procedures and in order of arrival across all windows, so a test can
// also check which message came first.
std::vector<Seen> g_seen;
// Button positions copied while the preview dialog exists. It is modal and has ended by the time
// wl_create_window returns, so the test could not ask for them afterwards.
QRect g_okAtNotice, g_prevAtNotice, g_nextAtNotice;
intptr_t g_noticeParam = 0;

// Lets through the creation and placing messages, commands and left clicks, and everything from
// WM_USER + 100 up, which is the range the tests use for messages of their own.
bool Recorded(uint32_t message) {
    return message == WM_CREATE || message == WL_CREATE_NOTICE || message == WL_PLACE_CONTROLS ||
           message == WM_COMMAND || message == WM_LBUTTONDOWN || message >= WM_USER + 100;
}

// Records, then answers two messages itself: WM_CREATE with -1, and WM_USER + 101 by closing the
// window from inside its own procedure, which is how a test ends the modal loop. Both creation
// messages carry a WL_CREATESTRUCT in lParam, from which the caller's create_param is kept.
LRESULT RecordingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (Recorded(m)) g_seen.push_back({w, m, wp, lp});
    if (m == WL_CREATE_NOTICE || m == WM_CREATE)
        g_noticeParam = reinterpret_cast<const WL_CREATESTRUCT*>(lp)->create_param;
    if (m == WM_CREATE) return -1;  // cannot stop a plain window's creation
    if (m == WM_USER + 101) {
        wl_close_window(w);
        return 0;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

// The preview dialog's owner: looks at its buttons when the notice comes, then ends it.
LRESULT PreviewProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (Recorded(m)) g_seen.push_back({w, m, wp, lp});
    if (m == WL_CREATE_NOTICE) {
        g_okAtNotice = wl_get_dlg_item(w, 100)->geometry();
        g_prevAtNotice = wl_get_dlg_item(w, 101)->geometry();
        g_nextAtNotice = wl_get_dlg_item(w, 102)->geometry();
        // Ending the dialog within the notice makes 7 the value that wl_create_window returns.
        wl_end_dialog(w, 7);
        return 0;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

class Windows : public PinnedMetrics {
protected:
    void SetUp() override {
        PinnedMetrics::SetUp();
        g_seen.clear();
    }
};

// The numbers of the messages one window received, oldest first. The handle is only compared, so
// asking about a window that has already been closed is fine.
std::vector<uint32_t> Messages(HWND w) {
    std::vector<uint32_t> out;
    for (const Seen& s : g_seen)
        if (s.window == w) out.push_back(s.message);
    return out;
}

TEST_F(Windows, DataBlockOf80BytesWithTheFlagsAtWord4) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    d.wl_flags = WL_DIALOG_KEYS;
    d.wnd_proc = RecordingProc;
    d.create_param = 4711;
    HWND w = wl_create_window(&d);
    ASSERT_NE(w, nullptr);  // its WM_CREATE answered -1
    EXPECT_EQ(wl::DataBlockSize(w), 80);
    EXPECT_EQ(wl_get_long(w, 4), WL_DIALOG_KEYS);
    EXPECT_EQ(wl_get_long(w, 16), 0);
    // Setting returns the old value, here the 0 of a fresh block. Offset 76 is the last that fits:
    // four bytes from there end exactly at 80, while a read from 77 would need byte 80.
    EXPECT_EQ(wl_set_long(w, 76, 0x12345678), 0);
    EXPECT_EQ(wl_get_long(w, 76), 0x12345678);
    // The low half of the value lies first in memory, so the word at 78 is the upper half of
    // 0x12345678.
    EXPECT_EQ(wl_get_word(w, 78), 0x1234);
    EXPECT_EQ(wl_get_long(w, 77), 0);  // past the block
    // Without WL_NOTICE the procedure gets WM_CREATE. The second window below has the flag and
    // gets WL_CREATE_NOTICE in its place, not both.
    EXPECT_EQ(Messages(w), std::vector<uint32_t>{WM_CREATE});
    EXPECT_EQ(g_noticeParam, 4711);
    wl_close_window(w);
    EXPECT_FALSE(wl_is_window(w));
    EXPECT_EQ(wl_get_long(w, 4), 0);

    d.data_size = 120;
    d.wl_flags = WL_NOTICE;
    w = wl_create_window(&d);
    EXPECT_EQ(wl::DataBlockSize(w), 120);
    EXPECT_EQ(Messages(w), std::vector<uint32_t>{WL_CREATE_NOTICE});
    wl_close_window(w);
}

// A library window that holds the shared palette hears its broadcasts through
// its procedure, and its answer is the broadcast's.
LRESULT PaletteProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    // Answers 1 for WM_USER + 100 alone. Other broadcasts go on to the default processing, so the
    // test can tell the two answers apart.
    if (m == WM_USER + 100) {
        g_seen.push_back({w, m, wp, lp});
        return 1;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

TEST_F(Windows, APaletteBroadcastReachesTheProcedure) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    d.wnd_proc = PaletteProc;
    HWND top = wl_create_window(&d);
    d.parent = top;
    d.style = WS_CHILD;
    HWND child = wl_create_window(&d);
    ASSERT_TRUE(top && child);
    // Only the child takes the palette, although its parent runs the same procedure; holding it is
    // what makes a window hear the broadcast.
    TK_HPALETTE palette = tk_palette_acquire(child);
    ASSERT_NE(palette, nullptr);
    g_seen.clear();
    EXPECT_EQ(tk_palette_broadcast(WM_USER + 100, 5, 6), 1);
    ASSERT_EQ(Messages(child), std::vector<uint32_t>{WM_USER + 100});
    EXPECT_EQ(g_seen.back().wParam, 5u);
    EXPECT_EQ(tk_palette_broadcast(WM_USER + 102, 0, 0), 0);  // the default procedure answers 0
    // Given back while the child still exists, before the top window is closed.
    tk_palette_release(child, palette);
    wl_close_window(top);
}

TEST_F(Windows, DescriptorsThatAreRefused) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    d.reserved = 1;
    EXPECT_EQ(wl_create_window(&d), nullptr);
    // Back to 0, so that the second refusal can come only from the class name together with
    // WL_MODELESS.
    d.reserved = 0;
    d.class_name = "SomeClass";
    d.wl_flags = WL_MODELESS;
    EXPECT_EQ(wl_create_window(&d), nullptr);  // a modeless dialog of a caller's class
}

TEST_F(Windows, APreviewDialogPlacesItsButtonsBeforeTheCreationNotice) {
    wltest::AddList("CTLS_PREVIEW", wltest::ControlList()
                                        .options(2)
                                        .control(1, 100, 0x10010001, "&OK", 50, 92, 40, -2, 0x0211)
                                        .control(1, 101, 0x08010000, "&Prev", 40, 92, 40, -2, 0x0211)
                                        .control(1, 102, 0x00010000, "&Next", 80, 92, 40, -2, 0x0211)
                                        .end());
    WL_WINDOW_DESC d{};
    d.title = "Preview";
    d.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    d.wl_flags = WL_MODAL;
    d.reference = WL_REF_SCREEN;
    d.x = 10, d.y = 10, d.width = 200, d.height = 120;
    d.place_flags = WL_PL_DLG_UNITS | WL_PL_DEFAULT_FONT;
    d.module = wltest::TestModule();
    d.wnd_proc = PreviewProc;
    d.resource = "CTLS_PREVIEW";
    // For a modal dialog the call returns only after the dialog has ended, and the returned handle
    // is really its end value, hence the cast to a number.
    intptr_t result = reinterpret_cast<intptr_t>(wl_create_window(&d));
    EXPECT_EQ(result, 7);  // the end value of the modal dialog
    ASSERT_GE(g_seen.size(), 2u);
    // Placing has to come before the notice, or the positions that PreviewProc copies would still
    // be those of the template.
    EXPECT_EQ(g_seen[0].message, WL_PLACE_CONTROLS);
    EXPECT_EQ(g_seen[1].message, WL_CREATE_NOTICE);
    // Laid out by the template at x = 50 units (75 px), y = 92 units (150 px),
    // 40 x 14 units (60 x 23 px); then centred on those points.
    EXPECT_EQ(g_okAtNotice, QRect(75 - 29, 150 - 10, 60, 23));
    // The same sum for the other two: 40 and 80 units across are 60 and 120 px, moved left by the
    // same 29. A unit is 6/4 px across and 13/8 px down in the pinned font, so 92 units down are
    // 149.5, rounded to 150.
    EXPECT_EQ(g_prevAtNotice, QRect(60 - 29, 140, 60, 23));
    EXPECT_EQ(g_nextAtNotice, QRect(120 - 29, 140, 60, 23));
}

TEST_F(Windows, AModelessDialogKeepsItsTemplateLayoutUntilTheQueueRuns) {
    wltest::AddList("CTLS_ABOUT", wltest::ControlList()
                                      .options(2)
                                      .control(1, 1, 0x10010001, "&OK", 50, 98, 15, -2, 0x0421)
                                      .control(1, 261, 0x00010000, "&Info...", 2, 98, 15, -2, 0x0420)
                                      .control(1, 262, 0x00010000, "&Contact...", 98, 98, 15, -2, 0x0422)
                                      .end());
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP | WS_CAPTION;
    d.wl_flags = WL_MODELESS;
    d.reference = WL_REF_SCREEN;
    d.x = 0, d.y = 0, d.width = 301, d.height = 201;
    d.module = wltest::TestModule();
    d.wnd_proc = RecordingProc;
    d.resource = "CTLS_ABOUT";
    // A modeless dialog returns at once, with its controls made but not yet placed by their own
    // rules. That is why the positions are checked twice, before and after the queue runs.
    HWND dlg = wl_create_window(&d);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->size(), QSize(301, 201));
    HWND ok = wl_get_dlg_item(dlg, 1);
    ASSERT_NE(ok, nullptr);
    // The template: 50 x 98 units; 15 units wide, the push button's default
    // height (14 units).
    EXPECT_EQ(ok->geometry(), QRect(75, 159, 23, 23));
    EXPECT_TRUE(ok->isHidden() == false);
    EXPECT_TRUE(wl_get_dlg_item(dlg, 261)->isHidden());  // no WS_VISIBLE
    // Button 1 is the one whose style has bit 0 set, the mark of a default button; the other two
    // have it clear.
    EXPECT_EQ(wl_default_button_id(dlg), 1);
    // Runs the queued placing. From here the numbers mean percent: 50 * 3.02 = 151 across, 98 *
    // 2.02 = 197.96, cut to 197, down, and a width of 15 * 3.02 = 45.3, cut to 45. The height
    // stays at the default 23.
    wl_flush_messages();
    // Percent of the 301 x 201 client area (factors 3.02 and 2.02), bottom-aligned.
    EXPECT_EQ(ok->geometry(), QRect(151 - 21, 197 - 22, 45, 23));
    EXPECT_EQ(Messages(dlg), (std::vector<uint32_t>{WL_PLACE_CONTROLS, WL_CREATE_NOTICE}));
    wl_close_window(dlg);
    EXPECT_FALSE(wl_is_window(dlg));
}

TEST_F(Windows, AMissingControlListIsReported) {
    // Has to be in place before the call, so that the message box is recorded here and its text
    // can be checked.
    ui::ScriptedPrompts prompts;
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    HWND w = wl_create_window(&d);
    EXPECT_EQ(wl_create_controls(w, "NO_SUCH_LIST"), 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Cannot find CONTROL resource NO_SUCH_LIST\n");
    wl_close_window(w);
}

TEST_F(Windows, ControlIdsAreMappedAndTheMissingOneTakesTheLastReplacement) {
    wltest::AddList("MAPPED", wltest::ControlList()
                                  .control(1, 10, WS_VISIBLE, "a", 0, 0, 10, 10, 0)
                                  .control(1, 11, WS_VISIBLE, "b", 0, 20, 10, 10, 0)
                                  .control(1, 12, WS_VISIBLE, "c", 0, 40, 10, 10, 0)
                                  .end());
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 100, 100);
    HWND w = wl_create_window(&d);
    // The lists run in parallel and the count of 2 leaves out the closing 0. Control 10 becomes
    // 500 and 12 becomes 502. Control 11 is not listed, so it takes the replacement that stands
    // beside the closing 0, which is 599.
    const uint16_t ids[] = {10, 12, 0};
    const uint16_t replacements[] = {500, 502, 599};
    EXPECT_EQ(wl_create_controls_mapped(w, "MAPPED", ids, replacements, 2), 3);
    EXPECT_EQ(wl::Text(wl_get_dlg_item(w, 500)), "a");
    EXPECT_EQ(wl::Text(wl_get_dlg_item(w, 599)), "b");
    EXPECT_EQ(wl::Text(wl_get_dlg_item(w, 502)), "c");
    wl_close_window(w);
}

// Shows both ways to name a control's class: by number (0x82 a static text, 0x81 an edit field)
// or, with the number 0, by name as for the button. Positions and sizes are in dialog units, and
// -2 asks for the default height.
const WL_DIALOG_ITEM kProgressItems[] = {
    {WS_VISIBLE | 0x1, 0, 0, 4, 180, 8, 256, 0x82, nullptr, " "},
    {WS_VISIBLE, 0, 10, 20, 40, 12, 257, 0x81, nullptr, "edit"},
    {WS_VISIBLE, 0, 10, 40, 40, -2, 258, 0, "button", "&Cancel"},
};
const WL_DIALOG_TEMPLATE kProgress = {
    WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 190, 60, "WLDIALOG", "Progress", 8, "MS Sans Serif", 3,
    kProgressItems};
// One template under two entries, once by name and once by the number 111 with no name, so that
// both ways of looking it up lead to the same dialog.
const TK_RESOURCE kTemplateResource[] = {
    {TK_RT_DIALOG, 0, "PROGRESS", reinterpret_cast<const char*>(&kProgress), sizeof kProgress},
    {TK_RT_DIALOG, 111, nullptr, reinterpret_cast<const char*>(&kProgress), sizeof kProgress},
};

TEST_F(Windows, DialogTemplatesAsResourcesByNameAndId) {
    // The static makes this run once per process. Repeating the test in the same run would
    // otherwise add the same resources again.
    static const bool added = (tk_add_module_resources(wltest::TestModule(), kTemplateResource, 2), true);
    (void)added;
    // A modeless dialog from the template keeps the template's size.
    WL_WINDOW_DESC d{};
    d.wl_flags = WL_MODELESS | WL_TEMPLATE;
    d.reference = WL_REF_SCREEN;
    // The size of 999 x 999 is there to be ignored; had it been used, the check of the dialog's
    // size would fail.
    d.x = 5, d.y = 6, d.width = 999, d.height = 999;
    d.module = wltest::TestModule();
    // A numbered resource is asked for by putting the number where the name's pointer would be, so
    // this must not be read as text.
    d.resource = reinterpret_cast<const char*>(intptr_t(111));
    HWND dlg = wl_create_window(&d);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->size(), QSize(285, 98));  // 190 x 60 units of the default font
    EXPECT_EQ(dlg->windowTitle(), "Progress");
    ASSERT_NE(wl_get_dlg_item(dlg, 257), nullptr);
    // From 10, 20, 40 x 12 units: 10 * 6/4 = 15, 20 * 13/8 = 32.5, rounded to 33, then 60 and
    // 19.5, rounded to 20.
    EXPECT_EQ(wl_get_dlg_item(dlg, 257)->geometry(), QRect(15, 33, 60, 20));
    wl_close_window(dlg);

    // As child controls of a plain window: offsets added, edits grow with flag 2.
    WL_WINDOW_DESC p = wltest::PlainWindow(0, 0, 400, 200);
    HWND w = wl_create_window(&p);
    // Maps only the static text, 256 to 300.
    const uint16_t ids[] = {256, 0};
    const uint16_t replacements[] = {300, 0};
    EXPECT_EQ(wl_add_dialog_controls(w, 3, "PROGRESS", nullptr, ids, replacements, 1, 100, 50), 1);
    // The edit field's id 257 has no entry of its own in the map, so the field is found by its
    // type among the children and not by id.
    HWND edit = nullptr;
    for (QObject* o : w->children())
        if (auto* e = qobject_cast<QLineEdit*>(o)) edit = e;
    ASSERT_NE(edit, nullptr);
    // The template position plus the offsets 100 and 50, then grown for flag 2: one pixel to the
    // left and one up, two wider and three higher than the plain 60 x 20.
    EXPECT_EQ(edit->geometry(), QRect(15 + 100 - 1, 33 + 50 - 1, 62, 23));
    EXPECT_NE(wl_get_dlg_item(w, 300), nullptr);  // mapped
    EXPECT_EQ(wl_get_dlg_item(w, 256), nullptr);
    EXPECT_EQ(wl_add_dialog_controls(w, 1, "NOT_THERE", nullptr, nullptr, nullptr, 0, 0, 0), 0);
    wl_close_window(w);
}

// ---- hooks ----------------------------------------------------------------------

std::vector<int> g_hookCalls;
// Passes the message on, so its 11 must never come out as an answer. The 1 it notes shows that it
// ran all the same.
LRESULT HookA(HWND, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    g_hookCalls.push_back(1);
    *passOn = 1;
    return 11;
}
// Stops the processing, so its 22 is the final answer and the default processing is not reached.
LRESULT HookB(HWND, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    g_hookCalls.push_back(2);
    *passOn = 0;
    return 22;
}
// Only fills places in the hook table; the test never sends the messages it is added for.
LRESULT HookC(HWND, uint32_t, WPARAM, LPARAM, int32_t*) { return 33; }

TEST_F(Windows, FiveHooksAndASixthRefused) {
    // Two hooks share this number, which shows that they run in the order they were added.
    const uint32_t m = WM_USER + 150;
    EXPECT_EQ(wl_add_message_hook(m, HookA), 1);
    EXPECT_EQ(wl_add_message_hook(m, HookB), 1);
    EXPECT_EQ(wl_add_message_hook(m + 1, HookC), 1);
    EXPECT_EQ(wl_add_message_hook(m + 2, HookC), 1);
    EXPECT_EQ(wl_add_message_hook(m + 3, HookC), 1);
    EXPECT_EQ(wl_add_message_hook(m + 4, HookC), 0);  // the sixth
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    HWND w = wl_create_window(&d);
    g_hookCalls.clear();
    // A passes on, B ends the processing with its answer.
    EXPECT_EQ(wl_default_window_proc(w, m, 0, 0), 22);
    EXPECT_EQ(g_hookCalls, (std::vector<int>{1, 2}));
    // HookC is in the table, but under other numbers, so this pair matches no entry.
    EXPECT_EQ(wl_remove_message_hook(m, HookC), 0);  // both number and callback
    EXPECT_EQ(wl_remove_message_hook(m, HookB), 1);
    g_hookCalls.clear();
    // A passes on to the default processing, which answers 0.
    EXPECT_EQ(wl_default_window_proc(w, m, 0, 0), 0);
    EXPECT_EQ(g_hookCalls, std::vector<int>{1});
    EXPECT_EQ(wl_add_message_hook(m + 4, HookC), 1);  // a free entry again
    // The hook table outlives the test, so every entry has to go or later tests would find it
    // full. Each inner loop removes until the answer is 0, which also copes with a pair that is
    // already gone.
    for (uint32_t k : {m, m + 1, m + 2, m + 3, m + 4})
        while (wl_remove_message_hook(k, k == m ? HookA : HookC)) {
        }
    EXPECT_EQ(wl_add_message_hook(m, HookA), 1);
    EXPECT_EQ(wl_remove_message_hook(m, HookA), 1);
    wl_close_window(w);
}

// ---- the modal loop --------------------------------------------------------------

void PostClick(QWidget* w) {
    // Posted and not sent, so the click waits in the queue until the modal loop or a flush takes
    // it out and applies its rules. Qt owns a posted event and deletes it, which is why it comes
    // from new.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

TEST_F(Windows, TheModalLoopDropsAClickElsewhereAndPassesAMenuCommand) {
    WL_WINDOW_DESC o = wltest::PlainWindow(0, 0, 100, 100);
    o.style = WS_VISIBLE;
    o.wnd_proc = RecordingProc;
    HWND other = wl_create_window(&o);
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP | WS_VISIBLE;
    d.wl_flags = WL_MODELESS;
    d.reference = WL_REF_SCREEN;
    d.x = 200, d.y = 0, d.width = 100, d.height = 100;
    d.module = wltest::TestModule();
    d.wnd_proc = RecordingProc;
    HWND dlg = wl_create_window(&d);
    ASSERT_TRUE(other && dlg);
    // Delivers what the creation of the two windows left in the queue, so that the list starts
    // with the messages posted below.
    wl_flush_messages();
    g_seen.clear();
    // Its address serves as the lParam that marks a command as coming from a control; a menu
    // command has 0 there.
    QPushButton* button = new QPushButton(other);
    // Everything is queued before the loop starts, because the call does not return until the
    // dialog is closed. The message that closes it must therefore be the last one posted.
    PostClick(other);                                                       // dropped
    wl_post_message(other, WM_COMMAND, 5, 0);                               // a menu command: passes
    wl_post_message(other, WM_COMMAND, 6, reinterpret_cast<LPARAM>(button));  // a control's: dropped
    wl_post_message(other, WM_COMMAND, 7 | (1 << 16), 0);                   // an accelerator's: dropped
    PostClick(dlg);                                                         // the modal window's own
    wl_post_message(dlg, WM_USER + 101, 66, 0);                             // closes it
    EXPECT_EQ(wl_modal_loop(dlg, WL_MODELESS), 66u);  // the last message's wParam
    EXPECT_FALSE(wl_is_window(dlg));
    ASSERT_EQ(Messages(other), (std::vector<uint32_t>{WM_COMMAND}));
    for (const Seen& s : g_seen) {
        if (s.window == other) {
            EXPECT_EQ(s.wParam, 5u);
        }
    }
    // The dialog's own click gets through, so the loop drops clicks by their target and not clicks
    // as such.
    EXPECT_EQ(Messages(dlg), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_USER + 101}));
    // Flushing through a window's filter applies the same rules.
    WL_WINDOW_DESC again = d;
    // The first dialog closed itself inside the loop, so the filter needs a new one, made from the
    // same descriptor.
    HWND second = wl_create_window(&again);
    wl_flush_messages();
    g_seen.clear();
    PostClick(other);
    wl_post_message(other, WM_COMMAND, 8, 0);
    EXPECT_EQ(wl_flush_window_messages(second), 0);
    EXPECT_EQ(Messages(other), (std::vector<uint32_t>{WM_COMMAND}));
    wl_close_window(second);
    // Without the loop the same click reaches the window.
    g_seen.clear();
    // The counter-check: with no modal dialog in the way the same click arrives, so it was the
    // filter that held it back before.
    PostClick(other);
    wl_flush_messages();
    EXPECT_EQ(Messages(other), std::vector<uint32_t>{WM_LBUTTONDOWN});
    wl_close_window(other);
}

TEST_F(Windows, StockObjectsFollowASystemColourChange) {
    HGDIOBJ face = wl_get_stock_object(4096);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->kind, WL_STOCK_DATA::Brush);
    // The numbers from 4096 up cover brushes and pens, and 4103 lies past the last of them, so it
    // answers null.
    EXPECT_EQ(wl_get_stock_object(4099)->kind, WL_STOCK_DATA::Pen);
    EXPECT_EQ(wl_get_stock_object(4103), nullptr);
    EXPECT_EQ(wl_get_stock_object(4096), face);  // made once
    // The palette belongs to the whole application, so it is kept to be put back for the tests
    // that follow.
    QPalette before = QApplication::palette();
    QPalette red = before;
    red.setColor(QPalette::Button, QColor(200, 10, 10));
    QApplication::setPalette(red);
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    HWND w = wl_create_window(&d);
    wl_default_window_proc(w, WM_SYSCOLORCHANGE, 0, 0);
    // Fetched anew, because the colour change may replace the object; the pointer taken before it
    // is not used again.
    HGDIOBJ now = wl_get_stock_object(4096);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->colour, QColor(200, 10, 10));
    QApplication::setPalette(before);
    // Sent a second time after the palette is back, so that the stock objects do not keep the red
    // for later tests.
    wl_default_window_proc(w, WM_SYSCOLORCHANGE, 0, 0);
    wl_close_window(w);
}

TEST_F(Windows, FindWindowComparesTitles) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    d.title = "Report Window";
    HWND w = wl_create_window(&d);
    // Bit 0 of the flags accepts a title that merely begins with the text, and bit 1 ignores case.
    // Thus 1 finds "Report" but not "report", 3 finds both, and 2 still needs the full length.
    // "Report Windows" is longer than the title and fails even with both bits.
    struct Row {
        int32_t flags;
        const char* title;
        bool found;
    } rows[] = {
        {0, "Report Window", true}, {0, "Report", false},        {1, "Report", true},
        {1, "report", false},       {3, "report", true},          {2, "REPORT WINDOW", true},
        {2, "REPORT", false},       {3, "Report Windows", false},
    };
    for (const Row& r : rows) EXPECT_EQ(wl_find_window(r.flags, r.title) == w, r.found) << r.flags << r.title;
    wl_close_window(w);
    // A closed window must no longer be found by its old title.
    EXPECT_EQ(wl_find_window(0, "Report Window"), nullptr);
}

TEST_F(Windows, TextOver255CharactersIsCutNotFatal) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 50, 50);
    HWND w = wl_create_window(&d);
    std::string longText(300, 'x');
    EXPECT_EQ(wl_wnd_printf(w, "%s", longText.c_str()), 1);
    EXPECT_EQ(w->windowTitle().size(), 255);
    EXPECT_EQ(wl_wnd_printf(w, "%d items", 12), 1);
    EXPECT_EQ(w->windowTitle(), "12 items");
    int32_t n = 0;
    // Reads from the window's own text: "12 items" gives 12, and the answer is the number of
    // values read.
    EXPECT_EQ(wl_wnd_scanf(w, "%d", &n), 1);
    EXPECT_EQ(n, 12);
    wl_close_window(w);
}

}  // namespace

namespace {

// Makes a 10 x 10 control that is always visible, whatever style is passed. The position stays 0,
// 0, so the controls lie on top of each other; the tests here ask only about ids, styles and
// focus.
HWND Control(HWND parent, int32_t kind, uint16_t id, uint32_t style) {
    WL_CONTROL_DESC c{};
    c.kind = kind;
    c.id = id;
    c.style = style | WS_VISIBLE;
    c.text = "c";
    c.width = c.height = 10;
    return wl_create_control(parent, &c);
}

TEST_F(Windows, CheckedButtonDefaultButtonAndFocusOrder) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 200, 200);
    d.style = WS_VISIBLE;
    HWND w = wl_create_window(&d);
    // Three buttons with consecutive ids, as the search for the checked one takes a first and a
    // last id.
    for (uint16_t id : {10, 11, 12}) Control(w, WL_BUTTON, id, 0x4);
    EXPECT_EQ(wl_get_checked_button(w, 10, 12), -1);
    qobject_cast<QAbstractButton*>(wl_get_dlg_item(w, 11))->setChecked(true);
    EXPECT_EQ(wl_get_checked_button(w, 10, 12), 11);
    // Button 11 is checked but lies outside the range 12 to 12, so the answer is -1 again.
    EXPECT_EQ(wl_get_checked_button(w, 12, 12), -1);
    EXPECT_EQ(wl_default_button_id(w), -1);  // radio buttons' style 4 has no bit 0
    Control(w, WL_BUTTON, 20, 0x1);
    EXPECT_EQ(wl_default_button_id(w), 20);

    WL_WINDOW_DESC f = wltest::PlainWindow(0, 0, 200, 200);
    f.style = WS_VISIBLE;
    HWND form = wl_create_window(&f);
    // Of the five controls only this edit field and button 32 can take the focus. The others each
    // break one condition: being a static text, having no tab stop, or being disabled.
    HWND edit = Control(form, WL_EDIT, 30, WS_TABSTOP);
    Control(form, WL_STATIC, 31, WS_TABSTOP);                // static: never
    HWND button = Control(form, WL_BUTTON, 32, WS_TABSTOP);
    Control(form, WL_BUTTON, 33, 0);                         // no tab stop
    Control(form, WL_BUTTON, 34, WS_TABSTOP | WS_DISABLED);  // disabled
    // The search starts beside the reference and wraps around. Forward from button 32 it passes 33
    // and 34 and comes back to the edit field; backward from the edit field it wraps to 34 and 33
    // and ends at 32. A null reference starts at the first control going forward, at the last
    // going back.
    struct Row {
        HWND reference;
        int32_t forward;
        HWND focus;
    } rows[] = {
        {nullptr, 1, edit}, {edit, 1, button}, {button, 1, edit},
        {nullptr, 0, button}, {button, 0, edit}, {edit, 0, button},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(wl_move_focus(form, r.reference, r.forward), 1);
        EXPECT_EQ(form->focusWidget(), r.focus) << wl::ControlId(r.reference) << " " << r.forward;
    }
    wl_close_window(form);
    wl_close_window(w);
}

}  // namespace

namespace {

// The device named by the device context during the last WM_PAINT, kept for the test to compare.
QPaintDevice* g_paintedOn = nullptr;
// WM_PAINT brings the device context in wParam. Answering 0 without the default processing leaves
// the green square as the procedure's own last word on those pixels.
LRESULT PaintingProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        HDC dc = reinterpret_cast<HDC>(wp);
        g_paintedOn = dc->device;
        dc->painter->fillRect(QRect(0, 0, 10, 10), QColor(0, 200, 0));
        return 0;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

TEST_F(Windows, PaintingGetsADeviceContextOverThePainter) {
    WL_WINDOW_DESC d = wltest::PlainWindow(0, 0, 40, 40);
    d.wnd_proc = PaintingProc;
    HWND w = wl_create_window(&d);
    // Renders the window into a picture at once, so WM_PAINT runs within this call although the
    // window was never shown.
    QImage image = w->grab().toImage();
    // Even though the drawing ends up in a picture, the device context must name the window
    // itself.
    EXPECT_EQ(g_paintedOn, w);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 200, 0));
    wl_close_window(w);
}

LRESULT DocumentProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return wl_default_window_proc(w, m, wp, lp); }

TEST_F(Windows, MdiChildrenLiveInTheClientAndFindTheirFrame) {
    WL_WINDOW_DESC f = wltest::PlainWindow(0, 0, 400, 300);
    f.wl_flags = WL_MDI_FRAME;
    HWND frame = wl_create_window(&f);
    WL_WINDOW_DESC c = wltest::PlainWindow(0, 0, 100, 100);
    c.reference = WL_REF_PARENT;
    c.class_name = "MDICLIENT";
    c.wl_flags = WL_MDI_CLIENT;
    c.style = WS_CHILD | WS_VISIBLE;
    c.parent = frame;
    // The 100 x 100 now means percent, and a full 100 gives one pixel more than the frame's client
    // area: 401 x 301 for 400 x 300.
    c.place_flags = WL_PL_PERCENT;
    HWND client = wl_create_window(&c);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->geometry(), QRect(0, 0, 401, 301));
    // Has to come before the document window is made: an MDI child of a class that nobody
    // registered is refused, as the end of the test shows.
    EXPECT_EQ(wl_register_class("Document", DocumentProc, wltest::TestModule()), 1);
    WL_WINDOW_DESC m = wltest::PlainWindow(10, 10, 120, 80);
    m.class_name = "Document";
    m.wl_flags = WL_MDI_CHILD;
    m.parent = client;
    m.title = "Readings";
    HWND child = wl_create_window(&m);
    ASSERT_NE(child, nullptr);
    // The child's direct parent is the client window, so the search has to go one level further up
    // to reach the frame.
    EXPECT_EQ(wl_get_frame_parent(child), frame);
    EXPECT_EQ(wl_get_long(child, 4), WL_MDI_CHILD);
    EXPECT_EQ(wl_close_window(child), 1);
    EXPECT_FALSE(wl_is_window(child));
    m.class_name = "NotRegistered";
    EXPECT_EQ(wl_create_window(&m), nullptr);
    wl_close_window(frame);
}

}  // namespace

namespace {

// Posts an Escape key when the dialog is created and leaves the key itself to the default
// processing. That must turn it into a WM_COMMAND, whose id then decides the end value.
LRESULT EscapeProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WL_CREATE_NOTICE) {
        // Posted, so that the key is handled by the dialog's modal loop after the notice has
        // returned, and not in the middle of creation.
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
        return 0;
    }
    if (m == WM_COMMAND) {
        // The low word is the command's id. Adding 40 makes the result 2 + 40 = 42, which proves
        // that the command went through this procedure; a dialog ended elsewhere would not give
        // that number.
        wl_end_dialog(w, static_cast<intptr_t>(wp & 0xFFFF) + 40);
        return 0;
    }
    return wl_default_window_proc(w, m, wp, lp);
}

TEST_F(Windows, EscapeLeftToTheDefaultProcessingCancelsAModalDialog) {
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP | WS_CAPTION;
    d.wl_flags = WL_MODAL;
    d.reference = WL_REF_SCREEN;
    d.width = 100, d.height = 60;
    d.module = wltest::TestModule();
    d.wnd_proc = EscapeProc;
    // The dialog manager's IDCANCEL (2) reaches the procedure.
    EXPECT_EQ(reinterpret_cast<intptr_t>(wl_create_window(&d)), 42);
}

TEST_F(Windows, ALibraryDialogPastTheRightEdgeEndsAtTheEdge) {
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP;
    d.wl_flags = WL_MODELESS;
    d.reference = WL_REF_SCREEN;
    // Starting 50 px before the right edge with a width of 200, the dialog would stick out by 150.
    // It must be moved left by that much, to the screen width minus 200, with y unchanged.
    d.x = wl::ScreenWidth() - 50, d.y = 10, d.width = 200, d.height = 60;
    d.module = wltest::TestModule();
    HWND dlg = wl_create_window(&d);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->x(), wl::ScreenWidth() - 200);
    EXPECT_EQ(dlg->y(), 10);
    // A plain window is left where it was put.
    WL_WINDOW_DESC p = wltest::PlainWindow(wl::ScreenWidth() - 50, 10, 200, 60);
    HWND w = wl_create_window(&p);
    EXPECT_EQ(w->x(), wl::ScreenWidth() - 50);
    wl_close_window(w);
    wl_close_window(dlg);
}

}  // namespace
