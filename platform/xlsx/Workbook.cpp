// The worksheet held whole, and the cell names and text escapes its reader and writer share.
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/WorkbookInternal.h"

#include <algorithm>
#include <vector>

namespace xlsx {

// Keeps a worksheet as one row-major vector and supplies the UTF-8, cell-name and escape helpers
// for its texts. utf8Length steps through a text with utf8Sequence, cellName builds on
// appendColumn, and escapeAt leaves its digits to hex4. Both Sheet::at overloads find a cell at
// row * cols + col, so rows, cols and the vector must change together, as resize does.
size_t utf8Sequence(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;
        return 4;
    }
    // ASCII bytes end here too, so a caller tests for them first, as utf8Length does.
    return 0;
}

size_t utf8Length(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++chars) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t len = utf8Sequence(p + i, s.size() - i);
        i += len > 0 ? len : 1;
    }
    return chars;
}

// "B3" for row 2, column 1 (from 0), as the user finds the cell in Excel.
void appendColumn(std::string& out, int col) {
    char letters[4];
    int n = 0;
    // Letters have no zero digit, hence c - 1. Column 27 starts as c = 28, gives B, then c = 1
    // gives A; reversed, that is "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
}

std::string cellName(int row, int col) {
    std::string name;
    appendColumn(name, col);
    return name + std::to_string(row + 1);
}

namespace {

int hex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

// The character of an _xHHHH_ escape at `i`, or -1.
int escapeAt(const std::string& s, size_t i) {
    // The length test guards the indexing below it, so an `i` past the end gives -1.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    return hex4(s.data() + i + 2);
}

const Cell& Sheet::at(int row, int col) const {
    static const Cell empty;
    if (row < 0 || col < 0 || row >= rows || col >= cols) return empty;
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}

Cell& Sheet::at(int row, int col) {
    // Growing may move the cells, so references taken earlier no longer hold.
    if (row >= rows || col >= cols) resize(std::max(rows, row + 1), std::max(cols, col + 1));
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}

void Sheet::resize(int newRows, int newCols) {
    // With the width unchanged every kept cell keeps its index.
    if (newCols == cols) {
        cells.resize(static_cast<size_t>(newRows) * static_cast<size_t>(newCols));
        rows = newRows;
        return;
    }
    // A new width shifts indexes: row 1, column 0 goes from 2 to 3 when two columns become three.
    std::vector<Cell> next(static_cast<size_t>(newRows) * static_cast<size_t>(newCols));
    for (int r = 0; r < std::min(rows, newRows); ++r)
        for (int c = 0; c < std::min(cols, newCols); ++c)
            next[static_cast<size_t>(r) * newCols + c] = std::move(cells[static_cast<size_t>(r) * cols + c]);
    cells = std::move(next);
    rows = newRows;
    cols = newCols;
}

}  // namespace xlsx
