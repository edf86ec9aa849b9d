// The flex grid's formats: the column and heading alignments, and the bold,
// italic, colour and alignment formats of single cells.
#include "platform/grid/FlexGridInternal.h"

#include <functional>

#include "platform/oleaut/RuntimeError.h"

namespace grid {

// The code comes back just as it was set; qtAlign turns it into Qt flags only when a cell is
// painted.
int FlexGrid::ColAlignment(int col) const {
    checkCol(col);
    return d_->colAlign[static_cast<size_t>(col)];
}
void FlexGrid::setColAlignment(int col, int a) {
    checkCol(col);
    // The code is stored without a range check, because qtAlign treats one it does not know as
    // general alignment.
    d_->colAlign[static_cast<size_t>(col)] = a;
    repaintAll();
}
int FlexGrid::FixedAlignment(int col) const {
    checkCol(col);
    return d_->fixedAlign[static_cast<size_t>(col)];
}
// Sets the alignment paintCell uses for a column's heading cells that have no alignment format of
// their own.
void FlexGrid::setFixedAlignment(int col, int a) {
    checkCol(col);
    d_->fixedAlign[static_cast<size_t>(col)] = a;
    repaintAll();
}

// Calls f once for each cell of the selected block, column by column, and repaints once at the end
// rather than per cell. The block holds at least the current cell, so f runs even when nothing
// more is selected.
void FlexGrid::applyFormat(const std::function<void(int, int)>& f) {
    int r1, c1, r2, c2;
    GetSelection(r1, c1, r2, c2);
    for (int c = c1; c <= c2; ++c)
        for (int r = r1; r <= r2; ++r) f(r, c);
    repaintAll();
}

// Takes a flag off the selected block: through the formats when they are
// fewer than the block's cells.
void FlexGrid::clearFlag(uint8_t flag) {
    // Without formats there is no flag to take off, so the repaint is skipped too.
    if (d_->formats.empty()) return;
    int r1, c1, r2, c2;
    GetSelection(r1, c1, r2, c2);
    // Picks the shorter walk. With 10 formats and a block of 1000 by 5 cells, the 10 formats are
    // walked instead of 5000 cells; with 10 formats and a block of 2 by 3, the 6 cells are looked
    // up.
    if (d_->formats.size() >= static_cast<size_t>(r2 - r1 + 1) * static_cast<size_t>(c2 - c1 + 1)) {
        applyFormat([&](int r, int c) {
            auto it = d_->formats.find(cellKey(r, c));
            if (it == d_->formats.end()) return;
            it->second.flags &= static_cast<uint8_t>(~flag);
            if (it->second.flags == 0) d_->formats.erase(it);
        });
        return;
    }
    for (auto it = d_->formats.begin(); it != d_->formats.end();) {
        // Undoes cellKey: the row is in the upper 32 bits, the column in the lower 32.
        int r = static_cast<int>(it->first >> 32), c = static_cast<int>(it->first & 0xFFFFFFFFu);
        if (r >= r1 && r <= r2 && c >= c1 && c <= c2) {
            it->second.flags &= static_cast<uint8_t>(~flag);
            if (it->second.flags == 0) {
                // erase returns the next entry, so the loop must not step again; the erased
                // iterator is no longer valid.
                it = d_->formats.erase(it);
                continue;
            }
        }
        ++it;
    }
    repaintAll();
}

namespace {
// Sets or clears one flag of one cell, leaving its other flags alone. An entry whose last flag
// goes is erased, so the map holds only cells that have some format.
void setFlag(std::unordered_map<uint64_t, CellFormat>& formats, int r, int c, uint8_t flag, bool on,
             const std::function<void(CellFormat&)>& set = {}) {
    uint64_t k = cellKey(r, c);
    // Clearing looks the cell up with find, since operator[] would create an entry for a cell that
    // has none.
    if (!on) {
        auto it = formats.find(k);
        if (it == formats.end()) return;
        it->second.flags &= static_cast<uint8_t>(~flag);
        if (it->second.flags == 0) formats.erase(it);
        return;
    }
    CellFormat& f = formats[k];
    f.flags |= flag;
    // The value that belongs to the flag, such as a colour, is written together with it.
    if (set) set(f);
}
}  // namespace

int FlexGrid::CellAlignment() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    // The flag decides, not the value, because align holds a default even where only bold or a
    // colour was set.
    if (f && (f->flags & CellFormat::Align)) return f->align;
    return d_->row < d_->fixedRows ? FixedAlignment(d_->col) : ColAlignment(d_->col);
}

void FlexGrid::setCellAlignment(int a) {
    applyFormat([&](int r, int c) {
        // The code is narrowed to 8 bits to fit CellFormat::align.
        setFlag(d_->formats, r, c, CellFormat::Align, true, [a](CellFormat& f) { f.align = static_cast<int8_t>(a); });
    });
}

bool FlexGrid::CellFontBold() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return f && (f->flags & CellFormat::Bold);
}

void FlexGrid::setCellFontBold(bool bold) {
    // Clearing goes through clearFlag, which need not visit each cell of a large block.
    if (!bold) {
        clearFlag(CellFormat::Bold);
        return;
    }
    applyFormat([&](int r, int c) { setFlag(d_->formats, r, c, CellFormat::Bold, bold); });
}

bool FlexGrid::CellFontItalic() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return f && (f->flags & CellFormat::Italic);
}

void FlexGrid::setCellFontItalic(bool italic) {
    if (!italic) {
        clearFlag(CellFormat::Italic);
        return;
    }
    applyFormat([&](int r, int c) { setFlag(d_->formats, r, c, CellFormat::Italic, italic); });
}

uint32_t FlexGrid::CellForeColor() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    // Zero stands for no colour of its own, in step with the setter, which takes the flag off for
    // zero.
    return (f && (f->flags & CellFormat::Fore)) ? f->fore : 0;
}

void FlexGrid::setCellForeColor(uint32_t color) {
    applyFormat([&](int r, int c) {
        // Colour 0 removes the flag and gives the cell its palette colour back, so 0 cannot be
        // stored as a colour.
        setFlag(d_->formats, r, c, CellFormat::Fore, color != 0, [color](CellFormat& f) { f.fore = color; });
    });
}

uint32_t FlexGrid::CellBackColor() const {
    const CellFormat* f = d_->format(d_->row, d_->col);
    return (f && (f->flags & CellFormat::Back)) ? f->back : 0;
}

void FlexGrid::setCellBackColor(uint32_t color) {
    applyFormat([&](int r, int c) {
        setFlag(d_->formats, r, c, CellFormat::Back, color != 0, [color](CellFormat& f) { f.back = color; });
    });
}

}  // namespace grid
