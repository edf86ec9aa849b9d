// The report window: its scroll bars and scrolling, the context menu on the
// right button, and help requests passed to the frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "appkit/Library.h"
#include "appkit/ReportInternal.h"
#include "appkit/tests/ReportTestSupport.h"
#include "platform/ui/Clipboard.h"

namespace {

// Sends scroll, mouse and help messages to a report window and compares the report's own fields
// with its scroll bars, the clipboard or the reply. Window() prints the lines, ends the report and
// only then puts it in a window. The fixture keeps both the reports and the windows, so that
// TearDown can close the windows before it frees the reports they show.
class ReportWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // A chooser stays set after its test and may refer to that test's local variables, so it
        // is taken out first.
        al::SetMenuChooserForTests(nullptr);
        // Reverse order of creation closes a child before its frame. Windows already gone are
        // skipped.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (wl_is_window(*it)) wl_close_window(*it);
        for (al_report* r : reports) al_report_free(r);
    }
    // count lines "line n", each ended by a line feed (so the last line is empty).
    HWND Window(int count, HWND parent = nullptr) {
        al_report* r = al_report_open(0);
        for (int i = 0; i < count; ++i) al_report_printf(r, "line %d\n", i);
        EXPECT_EQ(al_report_end(r), 1);
        // Recorded before the window is made, so the report is freed even if there is no window.
        reports.push_back(r);
        HWND w = reporttest::MakeWindow(r, "Report", parent);
        if (w) made.push_back(w);
        return w;
    }
    // Finds the bar by its object name among the window's children; the result is null if there is
    // none.
    static QScrollBar* Bar(HWND w, bool vertical) {
        return w->findChild<QScrollBar*>(QLatin1String(vertical ? "wl_vbar" : "wl_hbar"));
    }
    // Packs a scroll message's wParam: the code in the low 16 bits, the position in the high 16.
    // Code 4 with position 7 gives 0x00070004.
    static WPARAM Code(int code, int pos = 0) {
        return static_cast<WPARAM>((static_cast<uint32_t>(code) & 0xFFFF) | (static_cast<uint32_t>(pos) << 16));
    }
    std::vector<HWND> made;
    std::vector<al_report*> reports;
};

TEST_F(ReportWindow, TheRangesAreSetOnceAndThePositionsFollow) {
    HWND w = Window(20);
    ASSERT_NE(w, nullptr);
    al_report* r = al::ReportOf(w);
    EXPECT_EQ(r->line_count, 21);
    QScrollBar* v = Bar(w, true);
    QScrollBar* h = Bar(w, false);
    ASSERT_TRUE(v && h);
    // The vertical range ends one line before the empty last line; the
    // horizontal one covers a client width in steps of 16, whatever the report's width.
    EXPECT_EQ(v->maximum(), 19);
    // The division drops the remainder: a client 385 wide would give 24 steps.
    EXPECT_EQ(h->maximum(), (w->width() - v->width()) / 16);
    EXPECT_EQ(r->x_step, 16);
    wl_send_message(w, WM_VSCROLL, Code(SB_THUMBPOSITION, 7), 0);
    // Three steps of 16 pixels, which is the x_offset of 48 checked at the end.
    wl_send_message(w, WM_HSCROLL, Code(SB_THUMBTRACK, 3), 0);
    EXPECT_EQ(v->value(), 7);
    EXPECT_EQ(h->value(), 3);
    // A new size sets the positions again, not the ranges.
    const int hmax = h->maximum();
    // Twice the width, so a range worked out again would differ clearly from hmax.
    w->resize(800, 300);
    EXPECT_EQ(h->maximum(), hmax);
    EXPECT_EQ(v->value(), 7);
    EXPECT_EQ(r->x_offset, 48);
}

TEST_F(ReportWindow, VerticalScrollingStaysBeforeTheLastLine) {
    HWND w = Window(40);
    al_report* r = al::ReportOf(w);
    const int32_t h = r->lines[0].height;  // one font: every line as high
    ASSERT_GT(h, 0);
    const int32_t page = w->height() / h;  // the first line whose heights pass the client height
    struct Case {
        int from, code, pos, to;
    };
    const Case cases[] = {
        {0, SB_LINEUP, 0, 0},        {0, SB_LINEDOWN, 0, 1},          {38, SB_LINEDOWN, 0, 39},
        {39, SB_LINEDOWN, 0, 39},    {5, SB_THUMBPOSITION, 39, 39},   {5, SB_THUMBTRACK, 40, 5},
        {0, SB_PAGEDOWN, 0, page},   {30, SB_PAGEDOWN, 0, 39},        {39, SB_PAGEUP, 0, 39 - page},
        {3, SB_PAGEUP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " code " << c.code);
        r->first_line = c.from;
        wl_send_message(w, WM_VSCROLL, Code(c.code, c.pos), 0);
        EXPECT_EQ(r->first_line, c.to);
        // Setting first_line directly does not move the bar, which may still show an earlier
        // case's position. It can be compared only where the message changed the line.
        if (c.to != c.from) {
            EXPECT_EQ(Bar(w, true)->value(), c.to);  // the bar follows a change
        }
    }
}

TEST_F(ReportWindow, HorizontalScrollingStaysWithinItsOffsets) {
    HWND w = Window(3);
    al_report* r = al::ReportOf(w);
    struct Case {
        int from, code, pos, to;
    };
    // A page is the whole window width, with the vertical bar's width included.
    const int page = w->width();
    // Offsets end at 8192: a line step from 8190 would reach 8206 and is cut. A thumb position
    // counts steps of 16, so 100 gives 1600, while 600 would give 9600 and is ignored, leaving 16.
    const Case cases[] = {
        {0, SB_LINEUP, 0, 0},           {0, SB_LINEDOWN, 0, 16},        {8190, SB_LINEDOWN, 0, 8192},
        {100, SB_PAGEUP, 0, 0},         {0, SB_PAGEDOWN, 0, page},      {8000, SB_PAGEDOWN, 0, 8192},
        {0, SB_THUMBPOSITION, 100, 1600}, {16, SB_THUMBTRACK, 600, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " code " << c.code);
        r->x_offset = c.from;
        wl_send_message(w, WM_HSCROLL, Code(c.code, c.pos), 0);
        EXPECT_EQ(r->x_offset, c.to);
    }
}

TEST_F(ReportWindow, TheRightButtonBringsTheMenuWhoseCopyCopiesTheText) {
    HWND w = Window(2);
    std::vector<std::string> items;
    // The chooser takes the place of the user: it is handed the menu and returns the action
    // picked, or null for none. This one also notes the items in menu order.
    al::SetMenuChooserForTests([&items](QMenu& m) -> QAction* {
        QAction* copy = nullptr;
        for (QAction* a : m.actions()) {
            items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
            if (a->data().toInt() == 40002) copy = a;
        }
        return copy;
    });
    ui::clipboard::SetText("before");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), w->mapToGlobal(QPointF(30, 30)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent returns after the press has been handled, so the results can be checked at once.
    QCoreApplication::sendEvent(w, &press);
    EXPECT_EQ(items, (std::vector<std::string>{"&Copy\tCtrl+C", "-", "P&rint"}));
    EXPECT_EQ(ui::clipboard::GetText(), "line 0\nline 1\n");
    // Nothing chosen: nothing happens.
    al::SetMenuChooserForTests([](QMenu&) -> QAction* { return nullptr; });
    ui::clipboard::SetText("kept");
    QCoreApplication::sendEvent(w, &press);
    EXPECT_EQ(ui::clipboard::GetText(), "kept");
}

// Answers 1036 with wParam plus one, so the 42 for 41 shows that the message reached this
// procedure and that its result came back through the report window.
LRESULT FrameProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == 1036) return static_cast<LRESULT>(wParam) + 1;
    return wl_default_window_proc(w, message, wParam, lParam);
}

TEST_F(ReportWindow, HelpRequestsGoToTheFrame) {
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP;
    d.width = d.height = 500;
    d.wnd_proc = FrameProc;
    HWND frame = wl_create_window(&d);
    ASSERT_NE(frame, nullptr);
    made.push_back(frame);
    HWND w = Window(2, frame);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wl_send_message(w, 1036, 41, 0), 42);
}

}  // namespace
