// The spin box driven through its button's messages.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <QPainter>

#include "appkit/al.h"
#include "appkit/alctl.h"
#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/DeviceContext.h"
#include "toolkit/window/WindowState.h"

namespace {

// Drives a spin box by calling its button procedure directly with mouse and tick messages, so
// holding the button needs no waiting. SetUp makes a dialog with a line edit, and Make() attaches
// a button to that edit. A step then shows as new text in the edit or, with flag 2, as a kNotify
// message to the dialog, whose procedure adds it to g_notified. The drawing test counts dark
// pixels instead, and has to put back the hook it removes.
constexpr uint32_t kNotify = WM_USER + 77;
// The edit and direction of each notification, in order of arrival. It is global because the
// dialog's procedure captures nothing, and SetUp empties it for each test.
std::vector<std::pair<HWND, int>> g_notified;

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_notified.clear();
        WL_WINDOW_DESC d{};
        d.style = WS_POPUP | WS_VISIBLE;
        d.width = 200, d.height = 100;
        d.wnd_proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == kNotify) {
                auto* n = reinterpret_cast<al_spin_notify*>(lp);
                g_notified.push_back({n->edit, n->direction});
                return 0;
            }
            return wl_default_window_proc(w, m, wp, lp);
        };
        dialog = wl_create_window(&d);
        ASSERT_NE(dialog, nullptr);
        edit = new QLineEdit(dialog);
        edit->setGeometry(10, 10, 60, 23);
    }
    void TearDown() override { wl_close_window(dialog); }
    HWND Make(int flags, int minimum, int maximum) {
        // The record takes the maximum before the minimum, the reverse of this function's
        // parameters. The range counts only with flag 1.
        al_spin_desc d{edit, flags, maximum, minimum, kNotify};
        return al_spin_create(&d);
    }
    // Packs a mouse position with x fixed at 5 in the low word and y in the high one: At(18) is
    // 0x00120005.
    static LPARAM At(int y) { return static_cast<LPARAM>(5 | (y << 16)); }
    // One click on the upper half (y 2) or the lower half (y 18) of a button 20 pixels high. The
    // release matters: without it the button would still count as held.
    void Press(HWND b, bool up) {
        al_spin_proc(b, WM_LBUTTONDOWN, 0, At(up ? 2 : 18));
        al_spin_proc(b, WM_LBUTTONUP, 0, At(up ? 2 : 18));
    }
    HWND dialog = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(SpinTest, StepsClampAndSkipTextThatIsNoNumber) {
    struct Case {
        const char* text;
        int flags;
        bool up;
        const char* after;
    };
    const Case cases[] = {
        {"9", 1, true, "9"},        // held at the maximum
        {"9", 0, true, "10"},       // no range kept
        {"0", 1, false, "0"},       // held at the minimum
        {"5", 1, false, "4"},
        {"", 1, false, ""},         // not a number: nothing changes
        {"-", 0, true, "-"},        // a minus alone is not a number
        {"-7", 0, true, "-6"},
        {"12abc", 0, true, "13"},   // digits up to the first other character
        {"x12", 0, true, "x12"},
        {"-20", 1, true, "0"},      // below the range: one step, then clamped
    };
    for (const Case& c : cases) {
        // The flags are given at creation, so each case needs its own button on the shared edit.
        // It is deleted before the next one is made.
        HWND b = Make(c.flags, 0, 9);
        ASSERT_NE(b, nullptr);
        edit->setText(c.text);
        Press(b, c.up);
        EXPECT_EQ(edit->text().toStdString(), c.after) << c.text;
        delete b;
    }
}

// A window that is no spin box's button is told to the user and left alone.
TEST_F(SpinTest, AWindowThatIsNoSpinButtonIsToldAndLeftAlone) {
    ui::ScriptedPrompts prompts;
    // The answer must be queued before the call that shows the message box.
    prompts.answerMsgBox(1);
    edit->setText("5");
    EXPECT_EQ(al_spin_proc(edit, WM_LBUTTONDOWN, 0, At(2)), 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    char expected[64];
    // The cast keeps only the low 32 bits of the handle, printed as capital hex without leading
    // zeros: 0x7F0012AB34 appears as 12AB34.
    snprintf(expected, sizeof expected, "unable to find hspin %X in hash table",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(static_cast<HWND>(edit))));
    EXPECT_EQ(prompts.last().text, expected);
    EXPECT_EQ(prompts.last().title, "spinbox");
    EXPECT_EQ(edit->text(), "5");
}

TEST_F(SpinTest, TheButtonSitsAtTheEditsTopRight) {
    HWND b = Make(0, 0, 9);
    // The edit's right edge is 10 + 60 = 70, where the button starts. Creating the button also
    // cuts the edit's height from 23 to 19.
    EXPECT_EQ(b->geometry(), QRect(70, 10, 13, 20));
    EXPECT_EQ(edit->height(), 19);
    EXPECT_EQ(wl::ControlId(b), 1492);
}

TEST_F(SpinTest, HoldingStepsOnEachTickOnlyOnThePressedHalf) {
    // Minimum and maximum are both 0, yet the value may rise, because flag 1 is not set.
    HWND b = Make(0, 0, 0);
    edit->setText("1");
    // The press itself makes the first step, from 1 to 2; the two ticks after it add one each.
    al_spin_proc(b, WM_LBUTTONDOWN, 0, At(2));
    EXPECT_EQ(edit->text(), "2");
    al_spin_proc(b, 0x0113, 1630, 0);
    al_spin_proc(b, 0x0113, 1630, 0);
    EXPECT_EQ(edit->text(), "4");
    // Leaving the pressed half only pauses the stepping: coming back resumes it without a new
    // press. A release ends it, so a late tick changes nothing.
    al_spin_proc(b, WM_MOUSEMOVE, 0, At(18));  // off the upper half
    al_spin_proc(b, 0x0113, 1630, 0);
    EXPECT_EQ(edit->text(), "4");
    al_spin_proc(b, WM_MOUSEMOVE, 0, At(3));  // back on it
    al_spin_proc(b, 0x0113, 1630, 0);
    EXPECT_EQ(edit->text(), "5");
    al_spin_proc(b, WM_LBUTTONUP, 0, At(3));
    al_spin_proc(b, 0x0113, 1630, 0);
    EXPECT_EQ(edit->text(), "5");
}

// The row at half the button's height belongs to the upper half.
TEST_F(SpinTest, TheMiddleRowStepsUp) {
    HWND b = Make(0, 0, 0);
    edit->setText("1");
    al_spin_proc(b, WM_LBUTTONDOWN, 0, At(10));
    EXPECT_EQ(edit->text(), "2");
    al_spin_proc(b, WM_MOUSEMOVE, 0, At(10));  // still on the pressed half
    al_spin_proc(b, 0x0113, 1630, 0);
    EXPECT_EQ(edit->text(), "3");
    al_spin_proc(b, WM_LBUTTONUP, 0, At(10));
    // Half of the height of 20 is 10, so row 11 is the first that steps down, here from 3 to 2.
    al_spin_proc(b, WM_LBUTTONDOWN, 0, At(11));
    EXPECT_EQ(edit->text(), "2");
    al_spin_proc(b, WM_LBUTTONUP, 0, At(11));
}

TEST_F(SpinTest, WithFlag2TheCallerIsToldInsteadOfTheEditChanged) {
    HWND b = Make(2, 0, 9);
    edit->setText("3");
    Press(b, true);
    Press(b, false);
    EXPECT_EQ(edit->text(), "3");
    ASSERT_EQ(g_notified.size(), 2u);
    // Direction 1 is up and 2 is down.
    EXPECT_EQ(g_notified[0], std::make_pair(static_cast<HWND>(edit), 1));
    EXPECT_EQ(g_notified[1], std::make_pair(static_cast<HWND>(edit), 2));
}

TEST_F(SpinTest, ADisabledEditIgnoresTheButton) {
    HWND b = Make(0, 0, 9);
    edit->setText("3");
    // Disabled after the button was made: what counts is the edit's state at the time of the
    // press.
    edit->setEnabled(false);
    Press(b, true);
    EXPECT_EQ(edit->text(), "3");
}

// Counts the pixels with a gray value below 64 of 255, as a measure of how much of the arrows was
// drawn.
int Dark(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 64;
    return n;
}

// The button is painted by the owner's WM_DRAWITEM hook 27, which draws
// through 107; without the hook nothing draws the arrows.
TEST_F(SpinTest, TheButtonIsDrawnThroughTheDrawItemHook) {
    HWND b = Make(0, 0, 9);
    ASSERT_NE(b, nullptr);
    auto hook = reinterpret_cast<WL_HOOK>(al_ordinal(27));
    auto draw = reinterpret_cast<WL_WNDPROC>(al_ordinal(107));
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(draw, nullptr);
    // grab() paints the button into a pixmap, which runs the drawing hook.
    const int arrows = Dark(b->grab().toImage());
    EXPECT_GT(arrows, 20);
    ASSERT_EQ(wl_remove_message_hook(WM_DRAWITEM, hook), 1);
    // Not an ASSERT, so a failure here still reaches the line that puts the hook back for later
    // buttons.
    EXPECT_EQ(Dark(b->grab().toImage()), 0);
    ASSERT_EQ(wl_add_message_hook(WM_DRAWITEM, hook), 1);
    // 107 draws a drawing record's button; 27 passes items that are not a spin box on.
    QImage image(b->size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, which would spoil the count of dark ones.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read, and the DC on top of it is
        // deleted first.
        QPainter g(&image);
        HDC dc = wl::CreateDC(&image, &g);
        WL_DRAWITEM item{ODT_BUTTON, 1492, 0, ODA_DRAWENTIRE, 0, b, dc, WL_RECT{0, 0, b->width(), b->height()}, 0};
        EXPECT_EQ(draw(dialog, WM_DRAWITEM, 1492, reinterpret_cast<LPARAM>(&item)), 0);
        // The same record, now naming the edit: the hook must leave it undrawn and set passOn.
        item.item = edit;
        int32_t passOn = 0;
        EXPECT_EQ(hook(dialog, WM_DRAWITEM, 1492, reinterpret_cast<LPARAM>(&item), &passOn), 0);
        EXPECT_EQ(passOn, 1);
        wl::DeleteDC(dc);
    }
    EXPECT_GT(Dark(image), 20);
}

}  // namespace
