/*
 * Supplies the owner's side of a grid, so that a test can decide what the grid is told and see
 * what it asked. Every notification goes to one callback, which records it, offers it to the
 * test's own handler and otherwise answers from the owner's tables. The callback finds the owner
 * through a single global pointer, so the fixture must set it before a grid is made and keep it
 * until the last one is closed. Text reads come back through the grid's messages, not from the
 * owner's tables.
 */
#pragma once
// An owner for grids under test: answers cells, labels and headers from its
// own tables, records every notification, and pins text metrics.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "appkit/GridInternal.h"
#include "toolkit/window/WindowInternal.h"

namespace gridtest {

// The text is copied, while extra and lparam are raw values that may be pointers and are only as
// good as what they point to.
struct Seen {
    int code, row, col;
    std::string text;
    int state;
    intptr_t extra, lparam;
    int rows;
};

struct Owner {
    std::map<std::pair<int, int>, std::string> cells;  // answered for code 0
    std::map<int, std::string> labels;                 // code 3
    std::map<std::pair<int, int>, std::string> heads;  // code 4: (line, col)
    int answerRows = -1;        // rows answered for code 0 (-1: every row)
    bool refuseCommits = false; // code 2 answered with none
    int rowMarkBoxes = 0;       // code 3 state out
    int colMarkBoxes = 0;       // code 4 state out
    std::function<intptr_t(al_table_notify*)> custom;  // asked first; -1: not handled
    std::vector<Seen> seen;
    // A deque, because adding at the end never moves the strings already in it. The pointers
    // handed to the grid stay valid until the owner goes.
    std::deque<std::string> answers;

    const char* Keep(const std::string& s) {
        answers.push_back(s);
        return answers.back().c_str();
    }
    std::vector<Seen> Codes(int code) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.code == code) out.push_back(s);
        return out;
    }
};

inline Owner*& CurrentOwner() {
    static Owner* o = nullptr;
    return o;
}

inline intptr_t Callback(HWND, al_table_notify* n) {
    Owner& o = *CurrentOwner();
    // Recorded before any answer is given, so state shows what the grid sent and not the value
    // written back for codes 3 and 4.
    o.seen.push_back({n->code, n->row, n->col, n->text ? n->text : "", n->state, n->extra, n->lparam, n->rows});
    if (o.custom) {
        intptr_t r = o.custom(n);
        // Since -1 means "not handled", a custom handler cannot answer a comparison with "less":
        // its -1 falls through to the string comparison below.
        if (r != -1) return r;
    }
    switch (n->code) {
    case 0: {
        // A 0 instead of a text tells the grid that the row does not exist.
        if (o.answerRows >= 0 && n->row >= o.answerRows) return 0;
        auto it = o.cells.find({n->row, n->col});
        if (it != o.cells.end()) return reinterpret_cast<intptr_t>(o.Keep(it->second));
        char text[32];
        snprintf(text, sizeof text, "r%dc%d", n->row, n->col);
        return reinterpret_cast<intptr_t>(o.Keep(text));
    }
    case 2:
        if (o.refuseCommits) return 0;
        return reinterpret_cast<intptr_t>(o.Keep(n->text));
    case 3: {
        n->state = o.rowMarkBoxes;
        auto it = o.labels.find(n->row);
        return it == o.labels.end() ? 0 : reinterpret_cast<intptr_t>(o.Keep(it->second));
    }
    case 4: {
        n->state = o.colMarkBoxes;
        auto it = o.heads.find({n->row, n->col});
        return it == o.heads.end() ? 0 : reinterpret_cast<intptr_t>(o.Keep(it->second));
    }
    case 15: return reinterpret_cast<intptr_t>(o.Keep(""));
    case 16: {
        std::string a = reinterpret_cast<const char*>(n->lparam), b = reinterpret_cast<const char*>(n->extra);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    default: return 0;
    }
}

// A grid of rows x cols, 8 characters a column, one header line, 4 rows and 3 columns in view.
inline al_table_desc GridDesc(int rows, int cols, uint32_t style = 0) {
    al_table_desc d{};
    d.version = 1;
    d.window_style = WS_POPUP | WS_CAPTION;
    d.style = style;
    d.rows = rows;
    d.cols = cols;
    d.drows = 4;
    d.dcols = 3;
    d.char_width = 8;
    d.header_lines = 1;
    d.callback = Callback;
    return d;
}

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed metrics of 6 by 13 pixels, on which the expected widths and heights in the tests
        // are built.
        wl::PinTextMetrics(6, 13);
        CurrentOwner() = &owner;
        al::SetShiftForTests(0);
    }
    void TearDown() override {
        al::SetShiftForTests(-1);
        // The windows close while CurrentOwner() is still set, because closing sends code 9 and
        // the callback uses the pointer unchecked. A test may have closed some windows itself.
        for (HWND w : made)
            if (wl_is_window(w)) wl_close_window(w);
        made.clear();
        wl::PinTextMetrics(0, 0);
        CurrentOwner() = nullptr;
    }
    al_table_desc Desc(int rows, int cols, uint32_t style = 0) { return GridDesc(rows, cols, style); }
    HWND Make(const al_table_desc& d) {
        HWND w = al_table_create(&d);
        if (w) made.push_back(w);
        return w;
    }
    al::Grid& G(HWND w) { return *al::GridOf(w); }
    // A key code as WM_CHAR, with Shift held or not.
    void Char(HWND w, int code, bool shift = false) {
        al::SetShiftForTests(shift ? 1 : 0);
        wl_send_message(w, WM_CHAR, static_cast<WPARAM>(code), 0);
        al::SetShiftForTests(0);
    }
    static LPARAM Cell(int row, int col) {
        // Row in the low word, column in the high word: Cell(3, 2) is 0x00020003.
        return static_cast<LPARAM>((static_cast<uint32_t>(row) & 0xFFFF) | (static_cast<uint32_t>(col) << 16));
    }
    std::string Text(HWND w, int row, int col) {
        // Zeroed, so a cell outside the table, for which nothing is written, reads as an empty
        // string.
        char buf[256] = {0};
        al_table_cell c{};
        c.what = 2;
        c.row = row;
        c.col = col;
        c.text = buf;
        wl_send_message(w, AL_TM_GET_CELL, 0, reinterpret_cast<LPARAM>(&c));
        return buf;
    }
    Owner owner;
    std::vector<HWND> made;
};

}  // namespace gridtest
