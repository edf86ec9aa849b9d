// The grid's descriptor, storage, loading from the owner, the owners'
// messages and the cell-access record.
#include <cstring>

#include "appkit/tests/GridTestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using gridtest::GridFixture;
using gridtest::Seen;

using GridCore = GridFixture;

// Registration is proved from outside: the window is made from the class name alone, and the
// version list must name the library. Ordinals 30 and 31 are compared by address, so each number
// must lead to that very function.
TEST_F(GridCore, LibraryLoadRegistersTheClassAndItsVersion) {
    // A window of the class can be made by name: the class exists from the library's load.
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP;
    d.class_name = "DOVRENTABLE";
    d.width = d.height = 50;
    d.wl_flags = 0;
    // Without a grid record the procedure leaves everything to the default processing.
    HWND w = wl_create_window(&d);
    ASSERT_NE(w, nullptr);
    wl_close_window(w);
    char versions[4096] = {0};
    tk_get_library_versions(versions);
    EXPECT_NE(std::string(versions).find("dovren"), std::string::npos) << versions;
    EXPECT_EQ(al_ordinal(31), reinterpret_cast<void*>(&al_table_create));
    EXPECT_EQ(al_ordinal(30), reinterpret_cast<void*>(&al_table_window_proc));
}

// Each block takes one rule of the descriptor. The same d is changed from block to block, so a
// field stays set until the next Desc() call starts over.
TEST_F(GridCore, DescriptorRules) {
    // Window style 0: a visible pop-up with a caption.
    al_table_desc d = Desc(3, 2);
    d.window_style = 0;
    HWND w = Make(d);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(G(w).window_style, WS_POPUP | WS_CAPTION);
    // A given style loses WS_VISIBLE for creation and remembers it.
    d.window_style = WS_POPUP | WS_VISIBLE;
    HWND v = Make(d);
    EXPECT_TRUE(G(v).show_at_create);
    EXPECT_EQ(G(v).window_style & WS_VISIBLE, 0u);
    // Record form keeps 0x0001, 0x0008, 0x0010, 0x0200, 0x8000 of the low bits and one row.
    d = Desc(7, 4, 0xFFFFu | AL_TS_GROW);
    // This replaces the style passed to Desc. Of 0x0010FFFF the low half shrinks to 0x8219, while
    // 0x00100000 lies above the low 16 bits and survives, which gives 0x00108219. The 7 rows asked
    // for become 1, and so do the 4 rows in view.
    d.style = 0x0000FFFFu | 0x00100000u;
    HWND r = Make(d);
    EXPECT_EQ(G(r).style, (0x0001u | 0x0008u | 0x0010u | 0x0200u | 0x8000u | 0x00100000u));
    EXPECT_EQ(G(r).rows, 1);
    EXPECT_EQ(G(r).view.drows, 1);
    // Version 0 ignores label_pixels; wl_flags 0x10 sets style 0x10000 (MDI child; no frame here, so refused).
    d = Desc(3, 2);
    d.version = 0;
    d.label_pixels = 99;
    HWND z = Make(d);
    EXPECT_EQ(G(z).label_pixels, 0);
    // Sized to fit: 4 rows and 3 columns of 9 characters at 6 pixels, plus the scroll bars they need.
    d = Desc(10, 5);
    HWND s = Make(d);
    const al::View& vw = G(s).view;
    // Integer arithmetic: the pinned text height of 13 gives 91 / 5 = 18 pixels.
    EXPECT_EQ(vw.row_height, 13 * 7 / 5);
    EXPECT_EQ(vw.cells_left, 4);
    // Each column is one character wider than char_width: (8 + 1) * 6 = 54 pixels, so three
    // columns in view take 162 and cells_right is 4 + 162 = 166.
    EXPECT_EQ(vw.cells_right - vw.cells_left, 3 * 9 * 6);
    EXPECT_EQ(vw.drows, 4);
    EXPECT_EQ(vw.dcols, 3);
    // Only 4 of the 10 rows are in view, so the width of the vertical scroll bar is added to the
    // 166 pixels.
    EXPECT_EQ(G(s).client_width, vw.cells_right + G(s).vscroll_width);
    // The notifications of creation: 10 first, then headers, then cells.
    ASSERT_FALSE(owner.seen.empty());
}

TEST_F(GridCore, CreationNotifiesTenThenHeadersLabelsAndCells) {
    owner.labels[0] = "L0";
    al_table_desc d = Desc(2, 2);
    d.row_label_chars = 4;
    Make(d);
    ASSERT_GE(owner.seen.size(), 3u);
    EXPECT_EQ(owner.seen[0].code, 10);
    EXPECT_EQ(owner.seen[1].code, 4);
    // Runs of the same code are folded into one entry, so the number of headers, labels and cells
    // does not matter. A code that came back after another one would add a further entry and fail
    // the comparison, which is how the phases are shown not to mix.
    std::vector<int> order;
    for (const Seen& s : owner.seen)
        if (order.empty() || order.back() != s.code) order.push_back(s.code);
    EXPECT_EQ(order, (std::vector<int>{10, 4, 3, 0}));
}

// A fixed row gives each column exactly its number of characters and stores no terminators: 3 + 5
// = 8 bytes. A full text therefore ends at the column's width and not at a zero byte.
TEST_F(GridCore, FixedRowsCutAtTheColumnAndKeepExactTextsWhole) {
    int chars[] = {3, 5};
    owner.cells[{0, 0}] = "abcdef";  // cut to 3
    owner.cells[{0, 1}] = "12345";   // exactly 5: no terminator, reads whole
    owner.cells[{1, 0}] = "  x";
    al_table_desc d = Desc(2, 2);
    d.col_chars = chars;
    HWND w = Make(d);
    EXPECT_EQ(G(w).row_bytes, 8);
    EXPECT_EQ(Text(w, 0, 0), "abc");
    EXPECT_EQ(Text(w, 0, 1), "12345");
    EXPECT_EQ(Text(w, 1, 0), "  x");
    EXPECT_EQ(Text(w, 5, 0), "");  // outside: empty
    // The column table: offsets and positions are running sums.
    EXPECT_EQ(G(w).view.columns[1].text_offset, 3);
    // A column's width is its characters plus one, times 6 pixels: (3 + 1) * 6 = 24 for the first
    // and (5 + 1) * 6 = 36 for the second. The entry at index 2, one past the last column, holds
    // the end position 24 + 36 = 60.
    EXPECT_EQ(G(w).view.columns[1].x, 4 * 6);
    EXPECT_EQ(G(w).view.columns[2].x, 4 * 6 + 6 * 6);
}

TEST_F(GridCore, PackedRowsReadBackEachTextAndStopAtTheRow) {
    // In a packed row each text starts right after the terminator of the one before. Column 0 is
    // "ab" in bytes 0 to 2, column 1 is the lone zero in byte 3, column 2 is "c" in bytes 4 and 5,
    // and column 3 is the zero in byte 6. The array is static so that the lambda can use it
    // without a capture and the pointer it returns stays valid.
    static const char row[8] = {'a', 'b', 0, 0, 'c', 0, 0, 0};
    owner.custom = [](al_table_notify* n) -> intptr_t {
        if (n->code == 0) return reinterpret_cast<intptr_t>(row);
        return -1;
    };
    al_table_desc d = Desc(1, 4, AL_TS_PACKED);
    d.row_bytes = 8;
    HWND w = Make(d);
    EXPECT_EQ(owner.Codes(0).size(), 1u);  // only column 0 is asked
    EXPECT_EQ(Text(w, 0, 0), "ab");
    EXPECT_EQ(Text(w, 0, 1), "");
    EXPECT_EQ(Text(w, 0, 2), "c");
    EXPECT_EQ(Text(w, 0, 3), "");
}

// With no zero byte in the row, only row_bytes can end the scan. Column 0 takes all 4 bytes, and
// columns 1 and 2 then start at the end of the row and read as empty rather than running on into
// other memory.
TEST_F(GridCore, PackedScanStopsAtRowBytes) {
    static const char row[4] = {'a', 'b', 'c', 'd'};  // no terminator anywhere
    owner.custom = [](al_table_notify* n) -> intptr_t {
        return n->code == 0 ? reinterpret_cast<intptr_t>(row) : -1;
    };
    al_table_desc d = Desc(1, 3, AL_TS_PACKED);
    d.row_bytes = 4;
    HWND w = Make(d);
    EXPECT_EQ(Text(w, 0, 0), "abcd");
    EXPECT_EQ(Text(w, 0, 1), "");
    EXPECT_EQ(Text(w, 0, 2), "");
}

// Reading a cell is what drives the loading here, so the order of the Text() calls is part of the
// test: each one moves next_fetch_row on, and the expected numbers build on the call before.
TEST_F(GridCore, RowsOnDemandGrowThirtyTwoToSixtyFourAndEndAtForty) {
    owner.answerRows = 40;
    al_table_desc d = Desc(0, 2, AL_TS_ON_DEMAND | AL_TS_GROW);
    d.drows = 10;
    HWND w = Make(d);
    al::Grid& g = G(w);
    // The descriptor asks for 0 rows; a growing grid starts with 32 all the same.
    EXPECT_EQ(g.rows, 32);
    // Only the rows in view are asked for (the edit line shows the current cell).
    EXPECT_EQ(owner.Codes(0).back().row, 10);
    EXPECT_EQ(g.next_fetch_row, 11);
    // Row 25 in view: rows 11..35 are wanted, past 32, so the grid grows to 64.
    EXPECT_EQ(Text(w, 25, 0), "r25c0");
    EXPECT_EQ(g.rows, 64);
    // Row 25 plus the 10 rows in view gives 35 as the last row wanted, so the next fetch starts at
    // 36.
    EXPECT_EQ(g.next_fetch_row, 36);
    EXPECT_EQ(owner.Codes(0).back().rows, 64);
    EXPECT_EQ(g.data_end, 0);
    // Row 36: row 40 gets no answer, so the rows end before it.
    EXPECT_EQ(Text(w, 36, 1), "r36c1");
    // The owner answers 0 for row 40, which cuts the 64 rows back to 40 and sets data_end. Row 39
    // is still readable and row 40 is outside.
    EXPECT_EQ(g.rows, 40);
    EXPECT_EQ(g.data_end, 1);
    EXPECT_EQ(Text(w, 39, 0), "r39c0");
    EXPECT_EQ(Text(w, 40, 0), "");
    // Reload without a range: back to 32 rows, data_end cleared, nothing loaded now.
    size_t asked = owner.Codes(0).size();
    wl_send_message(w, AL_TM_RELOAD, 0, 0);
    EXPECT_EQ(g.rows, 32);
    EXPECT_EQ(g.data_end, 0);
    EXPECT_EQ(g.next_fetch_row, 0);
    EXPECT_EQ(owner.Codes(0).size(), asked);
}

TEST_F(GridCore, RowsOnDemandWithoutGrowthLoadUpToTheLastRow) {
    al_table_desc d = Desc(20, 1, AL_TS_ON_DEMAND);
    d.drows = 10;
    HWND w = Make(d);
    // Row 15 plus 10 rows in view would reach row 25, but the grid has 20 rows and may not grow.
    // The fetch is cut at row 19, which leaves next_fetch_row at 20.
    EXPECT_EQ(Text(w, 15, 0), "r15c0");
    EXPECT_EQ(Text(w, 19, 0), "r19c0");  // the range passed the last row, yet its rows were loaded
    EXPECT_EQ(G(w).next_fetch_row, 20);
}

// The owner hands the keys over as c, a, b. The grid asks for each comparison with code 16, which
// the test callback answers by plain string order, so the rows must end up as a, b, c.
TEST_F(GridCore, SortedLoadOutOfOrderSortsTheRows) {
    owner.cells[{0, 0}] = "c";
    owner.cells[{1, 0}] = "a";
    owner.cells[{2, 0}] = "b";
    HWND w = Make(Desc(3, 1, AL_TS_SORTED));
    EXPECT_EQ(Text(w, 0, 0), "a");
    EXPECT_EQ(Text(w, 1, 0), "b");
    EXPECT_EQ(Text(w, 2, 0), "c");
}

// Row marks share bytes with the flags of cells, so each change must touch its own bit only: 0x01
// is the cell's check, 0x02 read-only and 0x08 the mark.
TEST_F(GridCore, RowMarksAndCellFlagsOfOneByteAreIndependent) {
    owner.rowMarkBoxes = 1;
    al_table_desc d = Desc(3, 3, AL_TS_ROW_MARKS | AL_TS_CHECKS);
    d.row_label_chars = 3;
    HWND w = Make(d);
    al::Grid& g = G(w);
    // Cell (0, 1) is byte 1, which also holds row 1's mark.
    al_table_cell c{};
    c.what = 1;
    c.row = 0;
    c.col = 1;
    c.state = 1;
    wl_send_message(w, AL_TM_SET_CELL, 0, reinterpret_cast<LPARAM>(&c));
    // A null range stands for the whole table.
    wl_send_message(w, AL_TM_SET_READONLY, 0, 0);  // everything read-only (flag 0x02)
    // The high word of LPARAM carries the new mark, here 1. The plain 0 sent further down clears
    // it again.
    wl_send_message(w, AL_TM_MARK_ROW, 1, static_cast<LPARAM>(1u << 16));
    EXPECT_EQ(wl_send_message(w, AL_TM_ROW_MARK, 1, 0), 0x08);
    // The mask 0x03 leaves the mark bit out, so the same value is expected with the mark set and
    // after it is cleared.
    EXPECT_EQ(*g.CellFlags(0, 1) & 0x03, 0x03);
    wl_send_message(w, AL_TM_MARK_ROW, 1, 0);
    EXPECT_EQ(wl_send_message(w, AL_TM_ROW_MARK, 1, 0), 0);
    EXPECT_EQ(*g.CellFlags(0, 1) & 0x03, 0x03);
}

TEST_F(GridCore, AtMostOneRowMarkNotifiesTheOldRowFirst) {
    owner.rowMarkBoxes = 1;
    al_table_desc d = Desc(8, 2, AL_TS_ROW_MARK_ONE);
    d.row_label_chars = 3;
    HWND w = Make(d);
    wl_send_message(w, AL_TM_MARK_ROW, 2, static_cast<LPARAM>(1u << 16));
    // Drops the code 7 sent for the first mark, so that the two counted below come from the second
    // mark alone: row 2 losing its mark, then row 5 gaining one.
    owner.seen.clear();
    wl_send_message(w, AL_TM_MARK_ROW, 5, static_cast<LPARAM>(1u << 16));
    auto sevens = owner.Codes(7);
    ASSERT_EQ(sevens.size(), 2u);
    EXPECT_EQ(sevens[0].row, 2);
    EXPECT_EQ(sevens[0].state, 0);
    EXPECT_EQ(sevens[1].row, 5);
    EXPECT_EQ(sevens[1].state, 1);
    EXPECT_EQ(wl_send_message(w, AL_TM_ROW_MARK, 2, 0), 0);
}

// A mark asked for outside the table is reported with the column and the row, and nothing changes.
TEST_F(GridCore, AMarkOutsideTheTableIsReportedAndChangesNothing) {
    struct Case {
        uint32_t style, message;
        WPARAM index;
        const char* text;
    };
    // The message text names the column first and the row second, with -1 for the one that was not
    // given. Row 99 lies outside 12 rows and gives "-1, 99"; column 9 lies outside 4 columns and
    // gives "9, -1".
    const Case cases[] = {
        {AL_TS_ROW_MARKS, AL_TM_MARK_ROW, 99, "Values out of range in do_check: -1, 99."},
        {AL_TS_COL_MARKS, AL_TM_MARK_COL, 9, "Values out of range in do_check: 9, -1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew in each round, so the count of one message box holds for each case by itself.
        ui::ScriptedPrompts prompts;
        HWND w = Make(Desc(12, 4, c.style));
        // A copy and not a reference: it has to keep the flags as they were before the message.
        const std::vector<uint8_t> before = G(w).cell_flags;
        wl_send_message(w, c.message, c.index, static_cast<LPARAM>(1u << 16));
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
        EXPECT_EQ(prompts.last().text, c.text);
        EXPECT_EQ(G(w).cell_flags, before);
    }
}

// Every message 1280-1321 and the cell-access record, each with what it must do.
TEST_F(GridCore, EveryOwnerMessage) {
    ui::ScriptedPrompts prompts;
    owner.colMarkBoxes = 1;
    owner.rowMarkBoxes = 1;
    owner.heads[{0, 0}] = "  Head";
    owner.labels[1] = "one";
    struct Case {
        const char* name;
        std::function<void(HWND, al::Grid&)> run;
    };
    // Counts the notifications of one code from a remembered position on, so that a case need not
    // clear the record.
    auto seenSince = [this](size_t from, int code) {
        int n = 0;
        for (size_t i = from; i < owner.seen.size(); ++i)
            if (owner.seen[i].code == code) ++n;
        return n;
    };
    std::vector<Case> cases = {
        {"1280 hands out the range and returns modified", [&](HWND w, al::Grid& g) {
             g.modified = 1;
             // The fields run first column, first row, last column, last row. This range is
             // columns 0 to 1 of row 0, two cells, hence two notifications of code 1.
             al_table_range r{0, 0, 1, 0};
             size_t from = owner.seen.size();
             EXPECT_EQ(wl_send_message(w, 1280, 0, reinterpret_cast<LPARAM>(&r)), 1);
             EXPECT_EQ(seenSince(from, 1), 2);
             EXPECT_EQ(g.modified, 1);
             // Without a range the message returns the modified flag and clears it; with a range,
             // as above, the flag stays.
             EXPECT_EQ(wl_send_message(w, 1280, 0, 0), 1);
             EXPECT_EQ(g.modified, 0);
         }},
        {"1281 reloads a range", [&](HWND w, al::Grid&) {
             owner.cells[{1, 1}] = "new";
             al_table_range r{1, 1, 1, 1};
             wl_send_message(w, 1281, 0, reinterpret_cast<LPARAM>(&r));
             EXPECT_EQ(Text(w, 1, 1), "new");
         }},
        {"1282 revalidates a cell", [&](HWND w, al::Grid& g) {
             owner.custom = [](al_table_notify* n) -> intptr_t {
                 return n->code == 2 ? reinterpret_cast<intptr_t>("checked") : -1;
             };
             // Cleared first, so that the 1 expected below can only come from the changed text.
             g.modified = 0;
             wl_send_message(w, 1282, 0, Cell(2, 1));
             // The special answer has to go before the next case, or later commits would also turn
             // into "checked".
             owner.custom = nullptr;
             EXPECT_EQ(Text(w, 2, 1), "checked");
             EXPECT_EQ(g.modified, 1);
         }},
        {"1283 sets and clears read-only", [&](HWND w, al::Grid& g) {
             // Column 0 of rows 0 to 1: row 1 is inside the range and row 2 is the first one
             // outside. The same range with WPARAM 1 lifts the flag again.
             al_table_range r{0, 0, 0, 1};
             wl_send_message(w, 1283, 0, reinterpret_cast<LPARAM>(&r));
             EXPECT_TRUE(*g.CellFlags(1, 0) & 0x02);
             EXPECT_FALSE(*g.CellFlags(2, 0) & 0x02);
             wl_send_message(w, 1283, 1, reinterpret_cast<LPARAM>(&r));
             EXPECT_FALSE(*g.CellFlags(1, 0) & 0x02);
         }},
        {"1284 and 1285 current cell", [&](HWND w, al::Grid&) {
             wl_send_message(w, 1284, 0, Cell(3, 2));
             EXPECT_EQ(wl_send_message(w, 1285, 0, 0), Cell(3, 2));
         }},
        {"1286 replaces the user values", [&](HWND w, al::Grid& g) {
             wl_send_message(w, 1286, 11, 22);
             EXPECT_EQ(g.wparam, 11);
             EXPECT_EQ(g.lparam, 22);
         }},
        {"1287 notifies any code", [&](HWND w, al::Grid&) {
             // WPARAM arrives as the code and LPARAM as extra. The result is the owner's own
             // answer, and the callback returns 0 for codes it does not know.
             EXPECT_EQ(wl_send_message(w, 1287, 42, 0x1234), 0);
             EXPECT_EQ(owner.seen.back().code, 42);
             EXPECT_EQ(owner.seen.back().extra, 0x1234);
         }},
        {"1288 with both 0 changes nothing", [&](HWND w, al::Grid& g) {
             int32_t cw = g.client_width, ch = g.client_height;
             wl_send_message(w, 1288, 0, 0);
             EXPECT_EQ(g.client_width, cw);
             EXPECT_EQ(g.client_height, ch);
         }},
        {"1290 and 1291 row marks", [&](HWND w, al::Grid&) {
             wl_send_message(w, 1290, 2, static_cast<LPARAM>(1u << 16));
             EXPECT_EQ(wl_send_message(w, 1291, 2, 0), 0x08);
             EXPECT_EQ(owner.seen.back().code, 7);
         }},
        {"1292 and 1293 column marks", [&](HWND w, al::Grid&) {
             wl_send_message(w, 1292, 1, static_cast<LPARAM>(1u << 16));
             EXPECT_EQ(wl_send_message(w, 1293, 1, 0), 0x08);
             EXPECT_EQ(owner.seen.back().code, 8);
             wl_send_message(w, 1292, 1, 0);
             EXPECT_EQ(wl_send_message(w, 1293, 1, 0), 0);
         }},
        {"1294 greys the texts", [&](HWND w, al::Grid& g) {
             // WPARAM works the other way round from the field: 1 switches enabled off and 0
             // switches it on.
             wl_send_message(w, 1294, 1, 0);
             EXPECT_EQ(g.enabled, 0);
             wl_send_message(w, 1294, 0, 0);
             EXPECT_EQ(g.enabled, 1);
         }},
        {"1297 widens a column to a text", [&](HWND w, al::Grid& g) {
             wl_send_message(w, 1297, 1, reinterpret_cast<LPARAM>("0123456789"));
             // Ten characters and a margin of two, at 6 pixels each, give 72.
             EXPECT_EQ(g.view.columns[1].width, 10 * 6 + 2 * 6);
         }},
        {"1301 selects all", [&](HWND w, al::Grid& g) {
             wl_send_message(w, 1301, 0, 0);
             EXPECT_EQ(g.view.anchor_row, 0);
             EXPECT_EQ(g.view.end_row, g.rows - 1);
             EXPECT_EQ(g.view.end_col, g.cols - 1);
         }},
        {"1302 sorts by the key column", [&](HWND w, al::Grid&) {
             al_table_cell c{};
             c.what = 2;
             c.col = 0;
             // All six rows get a new key, so none of the loaded texts takes part in the sort. The
             // table then holds a to f in order.
             const char* keys[] = {"d", "b", "a", "c", "e", "f"};
             for (int r = 0; r < 6; ++r) {
                 c.row = r;
                 c.text = const_cast<char*>(keys[r]);
                 wl_send_message(w, 1317, 0, reinterpret_cast<LPARAM>(&c));
             }
             wl_send_message(w, 1302, 0, 0);
             EXPECT_EQ(Text(w, 0, 0) + Text(w, 1, 0) + Text(w, 2, 0) + Text(w, 3, 0), "abcd");
         }},
        {"1303 new dimensions", [&](HWND w, al::Grid& g) {
             std::string kept = Text(w, 0, 1);
             // Cell() packs the new size the way it packs a position: 8 rows in the low word, 4
             // columns in the high word. The second message goes back to 6 by 3, the size the
             // following cases count from.
             wl_send_message(w, 1303, 0, Cell(8, 4));
             EXPECT_EQ(g.rows, 8);
             EXPECT_EQ(g.cols, 4);
             EXPECT_EQ(Text(w, 0, 1), kept);
             EXPECT_EQ(Text(w, 7, 3), "");  // reset with code 15
             wl_send_message(w, 1303, 0, Cell(6, 3));
             EXPECT_EQ(g.cols, 3);
         }},
        {"1304 and 1306 insert and delete a row", [&](HWND w, al::Grid& g) {
             std::string second = Text(w, 1, 0);
             // The new row goes in at row 1, so the old row 1 moves to row 2. Deleting row 1
             // brings it back and restores the 6 rows.
             wl_send_message(w, 1304, 0, 1);
             EXPECT_EQ(g.rows, 7);
             EXPECT_EQ(Text(w, 2, 0), second);
             wl_send_message(w, 1306, 0, 1);
             EXPECT_EQ(g.rows, 6);
             EXPECT_EQ(Text(w, 1, 0), second);
             EXPECT_EQ(g.modified, 1);
         }},
        {"1308 resets a cell", [&](HWND w, al::Grid& g) {
             owner.custom = [](al_table_notify* n) -> intptr_t {
                 if (n->code != 15) return -1;
                 n->align = 2;
                 return reinterpret_cast<intptr_t>("reset");
             };
             wl_send_message(w, 1308, 0, Cell(4, 2));
             EXPECT_EQ(Text(w, 4, 2), "reset");
             // The alignment sits in bits 4 and 5 of the cell's flags: 2 is stored as 0x20, and
             // shifting by 4 gives 2 again.
             EXPECT_EQ((*g.CellFlags(4, 2) >> 4) & 3, 2);
             // With WPARAM 1 the owner is still asked and still answers "reset", but the text of
             // the cell must stay as it was.
             wl_send_message(w, 1308, 1, Cell(4, 1));  // alignment only
             owner.custom = nullptr;
             EXPECT_NE(Text(w, 4, 1), "reset");
         }},
        {"1309 size query", [&](HWND w, al::Grid& g) {
             // The 1 is the grid's own result, since the callback answers code 17 with 0. The
             // owner is told the number of rows in the row field.
             EXPECT_EQ(wl_send_message(w, 1309, 0, 0), 1);
             EXPECT_EQ(owner.seen.back().code, 17);
             EXPECT_EQ(owner.seen.back().row, g.rows);
         }},
        {"1311 finds or adds a key", [&](HWND w, al::Grid& g) {
             int32_t before = g.rows;
             // The keys are a to f, so "b" is found in row 1. WPARAM 1 adds a missing key at its
             // sorted place: "bb" belongs between "b" and "c", in row 2, and the selection moves
             // there.
             EXPECT_EQ(wl_send_message(w, 1311, 0, reinterpret_cast<LPARAM>("b")), 1);
             EXPECT_EQ(g.rows, before);
             EXPECT_EQ(wl_send_message(w, 1311, 1, reinterpret_cast<LPARAM>("bb")), 2);
             // This leaves the grid with 7 rows for the cases that follow.
             EXPECT_EQ(g.rows, before + 1);
             EXPECT_EQ(Text(w, 2, 0), "bb");
             EXPECT_EQ(g.view.anchor_row, 2);
         }},
        {"1312 modified", [&](HWND w, al::Grid& g) {
             // WPARAM 0 only reads the flag, so two reads both give 1. WPARAM 1 reads and then
             // clears, so the second such read gives 0.
             g.modified = 1;
             EXPECT_EQ(wl_send_message(w, 1312, 0, 0), 1);
             EXPECT_EQ(wl_send_message(w, 1312, 0, 0), 1);
             EXPECT_EQ(wl_send_message(w, 1312, 1, 0), 1);
             EXPECT_EQ(wl_send_message(w, 1312, 1, 0), 0);
         }},
        {"1313 enable mask", [&](HWND w, al::Grid&) {
             // Rows, insert/delete, fill down, cut; the clipboard holds text from the copies above.
             EXPECT_EQ(wl_send_message(w, 1313, 0, 0) & ~0x04, 0x30 | 0xCA | 0x01);
         }},
        {"1314 copies with labels", [&](HWND w, al::Grid&) {
             wl_send_message(w, 1284, 0, Cell(1, 0));
             wl_send_message(w, 1314, 0, 0);
             // The header line starts with a tab because the label column has no header of its
             // own. The owner gives "  Head", and the two leading spaces are not part of the
             // header's text. Lines are parted by a carriage return and a line feed.
             EXPECT_EQ(ui::clipboard::GetText(), "\tHead\r\none\t" + Text(w, 1, 0));
         }},
        {"1315 column width in characters and pixels", [&](HWND w, al::Grid& g) {
             wl_send_message(w, 1315, 0, static_cast<LPARAM>(4));
             // A high word of 0 means characters, with the usual extra one: (4 + 1) * 6 = 30. A
             // high word of 2, as below, means pixels, and 77 is taken as it is.
             EXPECT_EQ(g.view.columns[0].width, 5 * 6);
             wl_send_message(w, 1315, 0, static_cast<LPARAM>(77 | (2u << 16)));
             EXPECT_EQ(g.view.columns[0].width, 77);
             // The index g.cols is one past the last column. The column table has an entry there
             // that marks the end, and its width must stay 0.
             wl_send_message(w, 1315, g.cols, static_cast<LPARAM>(5));  // ignored
             EXPECT_EQ(g.view.columns[g.cols].width, 0);
         }},
        {"1316 reloads headers", [&](HWND w, al::Grid& g) {
             owner.heads[{0, 2}] = "  Third";
             wl_send_message(w, 1316, 0, 0);
             EXPECT_EQ(g.HeaderText(0, 2), "Third");
         }},
        {"1317 and 1318 cell access", [&](HWND w, al::Grid&) {
             char buf[64] = {0};
             al_table_cell c{};
             // The bits of what choose the parts of the record that are moved: 1 is the state, 2
             // the text and 4 the alignment. Fields that are not chosen are left alone.
             c.what = 2;
             c.row = -1;  // the header line
             c.col = 1;
             c.text = const_cast<char*>("Hdr");
             wl_send_message(w, 1317, 0, reinterpret_cast<LPARAM>(&c));
             c.text = buf;
             c.what = 2;
             wl_send_message(w, 1318, 0, reinterpret_cast<LPARAM>(&c));
             EXPECT_STREQ(buf, "Hdr");
             EXPECT_EQ(c.length, 3);
             c.row = 2;
             c.col = -1;  // a row label
             c.text = const_cast<char*>("lab");
             wl_send_message(w, 1317, 0, reinterpret_cast<LPARAM>(&c));
             c.what = 8;
             wl_send_message(w, 1318, 0, reinterpret_cast<LPARAM>(&c));
             EXPECT_EQ(c.length, 3);
             c.what = 1;
             c.state = 1;
             wl_send_message(w, 1317, 0, reinterpret_cast<LPARAM>(&c));  // mark without notification
             // Overwritten before the read, so that the 1 can only come from the grid. The
             // alignment below is treated the same way.
             c.state = 0;
             wl_send_message(w, 1318, 0, reinterpret_cast<LPARAM>(&c));
             EXPECT_EQ(c.state, 1);
             c.row = 3;
             c.col = 2;
             c.what = 4;
             c.align = 1;
             wl_send_message(w, 1317, 0, reinterpret_cast<LPARAM>(&c));
             c.align = 0;
             wl_send_message(w, 1318, 0, reinterpret_cast<LPARAM>(&c));
             EXPECT_EQ(c.align, 1);
         }},
        {"1319 reloads row labels", [&](HWND w, al::Grid& g) {
             owner.labels[3] = "three";
             // Column 0 of row 3 alone, so only that label is asked for again.
             al_table_range r{0, 3, 0, 3};
             wl_send_message(w, 1319, 0, reinterpret_cast<LPARAM>(&r));
             EXPECT_EQ(g.RowLabel(3), "three");
         }},
        {"1320 fills down", [&](HWND w, al::Grid& g) {
             wl_send_message(w, 1284, 0, Cell(0, 2));
             // Stretches the selection from the current cell (0, 2) down to row 2 without any key
             // or mouse input. The fill then copies the top text over rows 1 and 2.
             g.view.end_row = 2;
             std::string top = Text(w, 0, 2);
             wl_send_message(w, 1320, 0, 0);
             EXPECT_EQ(Text(w, 2, 2), top);
         }},
        {"1321 scroll bars", [&](HWND w, al::Grid& g) {
             EXPECT_EQ(wl_send_message(w, 1321, 0, 0), reinterpret_cast<LRESULT>(g.hbar));
             EXPECT_EQ(wl_send_message(w, 1321, 1, 0), reinterpret_cast<LRESULT>(g.vbar));
             EXPECT_EQ(wl_send_message(w, 1321, 2, 0), 0);
             // Rules out that the comparison for bar 1 held only because both sides were null.
             EXPECT_NE(g.vbar, nullptr);
         }},
    };
    // One window carries all these styles together, because every case runs on it.
    al_table_desc d = Desc(6, 3, AL_TS_ROW_MARKS | AL_TS_COL_MARKS | AL_TS_ROW_EDIT | AL_TS_FILL_DOWN | AL_TS_CUT |
                                     AL_TS_SORTED);
    d.row_label_chars = 6;
    HWND w = Make(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(w, G(w));
    }
}

// For a comparison the lparam field carries the first text in place of the owner's user value, and
// extra carries the second. The grid's own 77 must be there again afterwards.
TEST_F(GridCore, CompareSeesTheFirstTextInLparamAndLeavesTheGridsOwn) {
    HWND w = Make(Desc(3, 1, AL_TS_SORTED));
    wl_send_message(w, AL_TM_SET_USER, 5, 77);
    // Creation sends notifications as well; without this, cmp[0] need not come from the search.
    owner.seen.clear();
    wl_send_message(w, AL_TM_FIND_KEY, 0, reinterpret_cast<LPARAM>("r1c0"));
    auto cmp = owner.Codes(16);
    ASSERT_FALSE(cmp.empty());
    EXPECT_NE(cmp[0].lparam, 77);
    EXPECT_STREQ(reinterpret_cast<const char*>(cmp[0].lparam), "r1c0");
    EXPECT_EQ(G(w).lparam, 77);
}

// The owner is a member of the fixture and outlives the window, so its record can still be read
// after the close. TearDown skips the window because it no longer exists.
TEST_F(GridCore, DestroyNotifiesNineLast) {
    HWND w = Make(Desc(2, 2));
    wl_close_window(w);
    ASSERT_FALSE(owner.seen.empty());
    EXPECT_EQ(owner.seen.back().code, 9);
}

TEST_F(GridCore, WithoutACallbackNothingIsLoadedAndCommitsAreRefused) {
    al_table_desc d = Desc(2, 2);
    // Desc() always sets a callback, so it is taken out here. With nobody to answer code 0 the
    // cell stays empty instead of reading "r0c0".
    d.callback = nullptr;
    HWND w = Make(d);
    EXPECT_EQ(Text(w, 0, 0), "");
    EXPECT_TRUE(G(w).tab_single);
}

TEST_F(GridCore, ResetRebuildsWithNewDimensions) {
    HWND w = Make(Desc(3, 2));
    al_table_reset_desc r{};
    r.drows = 2;
    r.dcols = 2;
    r.rows = 5;
    r.cols = 3;
    r.char_width = 4;
    EXPECT_EQ(al_table_reset(w, &r), 1);
    EXPECT_EQ(G(w).rows, 5);
    EXPECT_EQ(G(w).cols, 3);
    // Cell (4, 2) lies outside the old 3 by 2 table, so its text must have been asked for after
    // the reset. No callback is set in r, so the one given at creation is still in use.
    EXPECT_EQ(Text(w, 4, 2), "r4c2");
}

}  // namespace
