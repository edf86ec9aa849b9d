// Keys, focus areas and Tab, scrolling, the mouse and the drag's timer.
#include <QLineEdit>

#include "appkit/tests/GridTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using gridtest::GridFixture;

// These tests drive a grid as a user would, with keys, scroll messages, mouse messages and timer
// ticks, and then read the results from the grid's own state. A test describes a table, makes its
// window, sends input with Char or wl_send_message, and compares the view's anchor, end, top row
// and focus area with expected values. Where the grid has to tell its owner something, the
// fixture's owner records the notifications and its custom function can answer them. Order matters
// within a test, because each message starts from the state the previous one left.
class GridInput : public GridFixture {
protected:
    // Packs a mouse position as the messages expect it, x in the low 16 bits and y in the high 16.
    // The masks stop a negative x from spilling into y. Point(5, 20) gives 20 * 65536 + 5.
    static LPARAM Point(int x, int y) {
        return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
    }
    ui::ScriptedPrompts prompts;
};

// The keyboard table: each key code with what it does from cell (1, 1) of a 6 x 5 grid.
struct KeyCase {
    int code;
    bool shift;
    // The selection runs from anchor to end. A plain arrow moves both together, while with shift
    // the anchor stays at (1, 1) and just the end moves.
    int anchorRow, anchorCol, endRow, endCol;
};

TEST_F(GridInput, KeyboardTable) {
    const KeyCase cases[] = {
        {37, false, 1, 0, 1, 0}, {38, false, 0, 1, 0, 1}, {39, false, 1, 2, 1, 2}, {40, false, 2, 1, 2, 1},
        {37, true, 1, 1, 1, 0},  {40, true, 1, 1, 2, 1},  {33, false, 0, 1, 0, 1}, {34, false, 5, 1, 5, 1},
        {35, false, 1, 4, 1, 4}, {36, false, 1, 0, 1, 0}, {35, true, 1, 1, 1, 4},  {13, false, 1, 2, 1, 2},
        {1, false, 0, 0, 5, 4},
    };
    al_table_desc d = Desc(6, 5);
    // Four visible rows set the page size, so Page Down (34) from row 1 is expected on row 5,
    // which is also the last row. Page Up (33) has a single row above it and stops at row 0.
    d.drows = 4;
    HWND w = Make(d);
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "key " << k.code << (k.shift ? " shift" : ""));
        wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(1, 1));
        // Copies the ViewWords base of the view into prev, so the previous and current positions
        // agree before the key arrives and no earlier case shows through.
        G(w).view.prev = static_cast<al::ViewWords&>(G(w).view);
        Char(w, k.code, k.shift);
        EXPECT_EQ(G(w).view.anchor_row, k.anchorRow);
        EXPECT_EQ(G(w).view.anchor_col, k.anchorCol);
        EXPECT_EQ(G(w).view.end_row, k.endRow);
        EXPECT_EQ(G(w).view.end_col, k.endCol);
    }
    // The same keys arrive as key presses (virtual-key codes).
    wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(1, 1));
    G(w).view.prev = static_cast<al::ViewWords&>(G(w).view);
    wl_send_message(w, WM_KEYDOWN, 40, 0);
    EXPECT_EQ(G(w).view.anchor_row, 2);
    // Enter down the column with style 0x10.
    HWND down = Make(Desc(3, 2, AL_TS_ENTER_DOWN));
    // Row 2 is the last of three, so Enter has no row below it and goes on at the top of the next
    // column, (0, 1).
    wl_send_message(down, AL_TM_SET_CURRENT, 0, Cell(2, 0));
    G(down).view.prev = static_cast<al::ViewWords&>(G(down).view);
    Char(down, 13);
    EXPECT_EQ(G(down).view.anchor_row, 0);
    EXPECT_EQ(G(down).view.anchor_col, 1);
}

TEST_F(GridInput, EscapeDiscardsTypingAndF2TogglesIt) {
    HWND w = Make(Desc(2, 2));
    auto* e = qobject_cast<QLineEdit*>(G(w).edit);
    ASSERT_NE(e, nullptr);
    Char(w, 113);
    EXPECT_EQ(G(w).typing, 1);
    e->setText(QStringLiteral("draft"));
    // QLineEdit::setText clears the modified flag, so it is set again by hand to make the text
    // count as typed by the user.
    e->setModified(true);
    Char(w, 27);
    EXPECT_EQ(G(w).typing, 0);
    EXPECT_EQ(e->text().toStdString(), "r0c0");
    // F2 ends typing by committing the line.
    Char(w, 113);
    e->setText(QStringLiteral("kept"));
    e->setModified(true);
    Char(w, 113);
    EXPECT_EQ(G(w).typing, 0);
    EXPECT_EQ(Text(w, 0, 0), "kept");
}

TEST_F(GridInput, TabWalksTheFocusAreas) {
    owner.colMarkBoxes = 1;
    owner.rowMarkBoxes = 1;
    al_table_desc d = Desc(4, 3, AL_TS_COL_MARKS | AL_TS_ROW_MARKS);
    d.row_label_chars = 3;
    // The bar separates two buttons, which is why area 3 appears twice in both walks below.
    d.button_texts = "OK|Cancel";
    d.nid_base = 100;
    HWND w = Make(d);
    al::Grid& g = G(w);
    EXPECT_FALSE(g.tab_single);
    EXPECT_FALSE(g.tab_area_on[4]);
    wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(2, 1));
    g.view.prev = static_cast<al::ViewWords&>(g.view);
    // Shift+Tab: cells, column headers, row labels, buttons one by one, back to the cells.
    std::vector<int> areas, focus;
    for (int i = 0; i < 5; ++i) {
        Char(w, 9, true);
        areas.push_back(g.view.focus_area);
        focus.push_back(g.button_focus);
    }
    EXPECT_EQ(areas, (std::vector<int>{1, 2, 3, 3, 0}));
    EXPECT_EQ(focus[2], 0);
    EXPECT_EQ(focus[3], 1);
    // Walking through the other areas leaves the cursor on the cell set at the start, (2, 1).
    EXPECT_EQ(g.view.cursor_col, 1);
    EXPECT_EQ(g.view.cursor_row, 2);
    // Tab: the buttons from the last, then row labels, column headers, cells.
    areas.clear();
    for (int i = 0; i < 5; ++i) {
        Char(w, 9);
        areas.push_back(g.view.focus_area);
    }
    EXPECT_EQ(areas, (std::vector<int>{3, 3, 2, 1, 0}));
    // Space in the column headers toggles the mark under the column cursor; arrows wrap the cursor.
    Char(w, 9, true);
    ASSERT_EQ(g.view.focus_area, 1);
    Char(w, 32);
    EXPECT_EQ(wl_send_message(w, AL_TM_COL_MARK, 1, 0), 0x08);
    EXPECT_EQ(owner.Codes(8).back().state, 1);
    // The cursor starts in column 1 of three, so two Right keys take it to 2 and then round to 0.
    Char(w, 39);
    Char(w, 39);
    EXPECT_EQ(g.view.cursor_col, 0);
    // Row labels: Up from row 0 wraps to the last row.
    Char(w, 9, true);
    g.view.cursor_row = 0;
    Char(w, 38);
    EXPECT_EQ(g.view.cursor_row, 3);
}

TEST_F(GridInput, TabStaysInTheCellsWithoutOtherAreasAndLeavesWithTabStop) {
    HWND w = Make(Desc(2, 2));
    EXPECT_TRUE(G(w).tab_single);
    Char(w, 9);
    EXPECT_EQ(G(w).view.focus_area, 0);
    al_table_desc d = Desc(2, 2);
    // WS_TABSTOP is what switches on entry 4 of tab_area_on, the step that lets Tab leave the
    // grid; the table above, made without it, has that entry off.
    d.window_style = WS_POPUP | WS_TABSTOP;
    HWND t = Make(d);
    EXPECT_TRUE(G(t).tab_area_on[4]);
    Char(t, 9);
    EXPECT_EQ(G(t).view.focus_area, 0);  // left the grid, the area back at the cells
}

TEST_F(GridInput, ScrollingByLinesAndPagesStopsAtTheLastPage) {
    al_table_desc d = Desc(20, 10);
    HWND w = Make(d);
    al::Grid& g = G(w);
    ASSERT_EQ(g.view.drows, 4);
    wl_send_message(w, WM_VSCROLL, 1, 0);
    EXPECT_EQ(g.view.top_row, 1);
    // From row 1, pages of four rows give 5, 9 and 13, and the next stops at 16, where the last
    // four of the 20 rows fill the view. The remaining pages change nothing.
    for (int i = 0; i < 10; ++i) wl_send_message(w, WM_VSCROLL, 3, 0);
    EXPECT_EQ(g.view.top_row, 20 - 4);
    EXPECT_EQ(g.vbar_max, 16);
    wl_send_message(w, WM_VSCROLL, 2, 0);
    EXPECT_EQ(g.view.top_row, 12);
    // Code 4 is a thumb position, with the target row in the high word.
    wl_send_message(w, WM_VSCROLL, 4 | (3 << 16), 0);
    EXPECT_EQ(g.view.top_row, 3);
    wl_send_message(w, WM_HSCROLL, 3, 0);
    EXPECT_EQ(g.view.left_col, 3);
    // Three columns are visible, so the steps run 4, 5, 6, 7 and the fifth is held at 7.
    for (int i = 0; i < 5; ++i) wl_send_message(w, WM_HSCROLL, 1, 0);
    EXPECT_EQ(g.view.left_col, 10 - 3);
    wl_send_message(w, WM_HSCROLL, 0, 0);
    EXPECT_EQ(g.view.left_col, 6);
}

TEST_F(GridInput, DragBelowTheCellsScrollsOneRowATickUntilTheLastRow) {
    HWND w = Make(Desc(12, 3));
    al::Grid& g = G(w);
    // A reference, not a copy, so each check reads the view as the last message left it.
    const al::View& v = g.view;
    int x = v.cells_left + 5;
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(x, v.cells_top + v.row_height + 3));
    EXPECT_EQ(v.anchor_row, 1);
    EXPECT_TRUE(al::Mouse().cell_drag);
    // The pointer goes below the cells and stays there; each tick scrolls one row.
    wl_send_message(w, WM_MOUSEMOVE, 1, Point(x, v.cells_bottom + 10));
    EXPECT_EQ(v.top_row, 1);
    std::vector<int> tops;
    for (int i = 0; i < 12; ++i) {
        // The move already scrolled to row 1, so the ticks continue with 2 and reach 8 on the
        // seventh. The other five find the last row in view and leave the top alone.
        wl_send_message(w, WM_TIMER, 1, 0);
        tops.push_back(v.top_row);
    }
    EXPECT_EQ(tops.front(), 2);
    EXPECT_EQ(tops.back(), 12 - 4);
    EXPECT_EQ(v.end_row, 11);
    // The anchor stays on the pressed row even after that row has scrolled out of view.
    EXPECT_EQ(v.anchor_row, 1);
    wl_send_message(w, WM_LBUTTONUP, 0, Point(x, v.cells_bottom + 10));
    EXPECT_FALSE(al::Mouse().cell_drag);
    wl_send_message(w, WM_TIMER, 1, 0);  // no drag: nothing
    EXPECT_EQ(v.top_row, 8);
}

TEST_F(GridInput, RowLabelDragSelectsWholeRows) {
    al_table_desc d = Desc(6, 3);
    d.row_label_chars = 3;
    HWND w = Make(d);
    const al::View& v = G(w).view;
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(v.label_margin + 2, v.cells_top + 3));
    EXPECT_EQ(v.anchor_row, 0);
    // A press on a label selects across to the last column, 2 of three, and the drag then changes
    // just the end row.
    EXPECT_EQ(v.end_col, 2);
    wl_send_message(w, WM_MOUSEMOVE, 1, Point(v.label_margin + 2, v.cells_top + 2 * v.row_height + 3));
    EXPECT_EQ(v.end_row, 2);
    EXPECT_EQ(v.end_col, 2);
    wl_send_message(w, WM_LBUTTONUP, 0, 0);
}

TEST_F(GridInput, ACheckBoxReleasedOutsideStaysAndInsideToggles) {
    HWND w = Make(Desc(3, 2, AL_TS_CHECKS));
    al::Grid& g = G(w);
    const al::View& v = g.view;
    int boxX = v.cells_left + v.columns[0].width + 10;  // in the gap after column 0
    int y = v.cells_top + v.row_height / 2;
    // Drops the notifications sent while the grid was made, so the code 2 checks count only what
    // the clicks cause.
    owner.seen.clear();
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(boxX, y));
    EXPECT_EQ(g.press_active, 1);
    wl_send_message(w, WM_MOUSEMOVE, 1, Point(boxX, y + 5 * v.row_height));
    EXPECT_EQ(g.press_state, 0);  // shown released
    wl_send_message(w, WM_LBUTTONUP, 0, Point(boxX, y + 5 * v.row_height));
    EXPECT_TRUE(owner.Codes(2).empty());
    EXPECT_EQ(*g.CellFlags(0, 0) & 1, 0);
    owner.custom = [](al_table_notify* n) -> intptr_t { return n->code == 2 ? reinterpret_cast<intptr_t>("") : -1; };
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(boxX, y));
    wl_send_message(w, WM_LBUTTONUP, 0, Point(boxX, y));
    ASSERT_EQ(owner.Codes(2).size(), 1u);
    // The notification carries the new state, 1, and bit 0 of the cell's flags ends up matching
    // it.
    EXPECT_EQ(owner.Codes(2)[0].state, 1);
    EXPECT_EQ(*g.CellFlags(0, 0) & 1, 1);
}

TEST_F(GridInput, DoubleClickAsksCodeNineteenWithTheCharacter) {
    HWND w = Make(Desc(2, 2));
    const al::View& v = G(w).view;
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(v.cells_left + 3, v.cells_top + 3));
    wl_send_message(w, WM_LBUTTONUP, 0, Point(v.cells_left + 3, v.cells_top + 3));
    wl_send_message(w, WM_LBUTTONDBLCLK, 0, Point(v.cells_left + v.cell_margin_x + 3 * 6 + 1, v.cells_top + 3));
    auto n = owner.Codes(19);
    // The press, release and double click together give one code 19, sent last and carrying the
    // cell's text.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, "r0c0");
    EXPECT_EQ(owner.seen.back().code, 19);
}

TEST_F(GridInput, CloseAsksTheOwnerAndAPopupClosesAtOnce) {
    al_table_desc d = Desc(2, 2);
    d.window_style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    HWND w = Make(d);
    // Answering 1 to code 18 keeps the window open. Once the custom answer is removed, the same
    // message destroys it.
    owner.custom = [](al_table_notify* n) -> intptr_t { return n->code == 18 ? 1 : -1; };
    wl_send_message(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wl_is_window(w));
    owner.custom = nullptr;
    wl_send_message(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(wl_is_window(w));
    HWND p = Make(Desc(2, 2, AL_TS_POPUP));
    wl_send_message(p, WM_CLOSE, 0, 0);
    EXPECT_FALSE(wl_is_window(p));
}

}  // namespace
