// The flex grid's sizes: column widths and row heights in twips, hidden rows
// and columns, and AutoSize fitting columns to their texts.
#include "platform/grid/FlexGridInternal.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <cstring>
#include <deque>

#include "platform/oleaut/RuntimeError.h"

namespace grid {

namespace {
// AutoSize shapes at most this many texts of a column exactly; the others are
// ranked by their summed character advances.
constexpr size_t ExactMeasures = 16;
}  // namespace

// ------------------------------------------------------------------ pixels

int FlexGrid::defaultRowHeightPx() const { return std::max(16, fontMetrics().height() + 4); }

// The rowHeight map has entries just for rows given their own height. A missing row follows the
// default, which is worked out from the font at each call, so such rows follow a font change.
int FlexGrid::rowHeightPx(int row) const {
    auto it = d_->rowHeight.find(row);
    return it == d_->rowHeight.end() ? defaultRowHeightPx() : it->second;
}

// A negative stored width stands for the default. The column indexes the vector unchecked here, so
// callers check it first or loop within the column count.
int FlexGrid::colWidthPx(int col) const {
    int w = d_->colWidth[static_cast<size_t>(col)];
    return w < 0 ? DefaultColWidthPx : w;
}

// Hidden fixed rows add nothing, so the sum is the height the headings really take up.
int FlexGrid::fixedRowsHeight() const {
    int h = 0;
    for (int r = 0; r < d_->fixedRows; ++r)
        if (!d_->rowHidden[static_cast<size_t>(r)]) h += rowHeightPx(r);
    return h;
}

int FlexGrid::fixedColsWidth() const {
    int w = 0;
    for (int c = 0; c < d_->fixedCols; ++c)
        if (!d_->colHidden[static_cast<size_t>(c)]) w += colWidthPx(c);
    return w;
}

// ------------------------------------------------------------------ sizes

double FlexGrid::ColWidth(int col) const {
    checkCol(col);
    return static_cast<double>(colWidthPx(col)) * TwipsPerPixel;
}

// Any negative width is stored as -1, which colWidthPx reads as the default. At 15 twips per
// pixel, 1200 twips are stored as 80.
void FlexGrid::setColWidth(int col, double twips) {
    checkCol(col);
    int px = twips < 0 ? -1 : pxFromTwips(twips);
    d_->colWidth[static_cast<size_t>(col)] = px;
    // Header sections start at the first non-fixed column, so with one fixed column, column 3 is
    // section 2. The width is read back through colWidthPx because px may be the -1 marker, which
    // is no section size.
    if (col >= d_->fixedCols) hHeader_->resizeSection(col - d_->fixedCols, colWidthPx(col));
    headersChanged();
}

double FlexGrid::RowHeight(int row) const {
    checkRow(row);
    return static_cast<double>(rowHeightPx(row)) * TwipsPerPixel;
}

void FlexGrid::setRowHeight(int row, double twips) {
    checkRow(row);
    // A negative height drops the row's entry, so rowHeightPx finds none and gives the default
    // again.
    if (twips < 0)
        d_->rowHeight.erase(row);
    else
        d_->rowHeight[row] = pxFromTwips(twips);
    if (row >= d_->fixedRows) vHeader_->resizeSection(row - d_->fixedRows, rowHeightPx(row));
    else headersChanged();
}

// Measures every column first and sets the widths at the end, so that equal can give them all the
// largest. A negative col2 means col1 alone, and a reversed pair is swapped before the bounds
// checks.
void FlexGrid::AutoSize(int col1, int col2, bool equal, double extraSpace) {
    if (col2 < 0) col2 = col1;
    if (col1 > col2) std::swap(col1, col2);
    checkCol(col1);
    checkCol(col2);
    GridData& d = *d_;
    QFont bold = font();
    bold.setBold(true);
    QFontMetrics fm(font()), fmBold(bold);
    // The advance table is kept in the grid's data together with the font it was measured in, and
    // is rebuilt when the font differs. Control characters get -1, which makes estimate refuse any
    // text holding one.
    if (!d.advancesValid || d.advanceFont != font()) {
        QFontMetricsF f(font());
        for (int ch = 0; ch < 128; ++ch)
            d.advances[static_cast<size_t>(ch)] =
                ch < 32 || ch == 127 ? -1.0f : static_cast<float>(f.horizontalAdvance(QChar(ch)));
        d.advanceFont = font();
        d.advancesValid = true;
    }
    auto exact = [](const QFontMetrics& m, std::string_view t) {
        return m.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    };
    // The summed advances of a plain ASCII text; -1 when it needs shaping.
    auto estimate = [&d](std::string_view t) {
        float w = 0;
        for (char ch : t) {
            auto u = static_cast<unsigned char>(ch);
            // A byte of 128 or more is part of a multi-byte UTF-8 character, so no table entry can
            // stand for its width.
            if (u >= 128 || d.advances[u] < 0) return -1.0f;
            w += d.advances[u];
        }
        return w;
    };
    // Bold cells of the columns, found from the formats rather than cell by cell.
    const int n = col2 - col1 + 1;
    // A column without bold cells keeps an empty inner vector, which the row loop tests before
    // indexing.
    std::vector<std::vector<char>> boldRows(static_cast<size_t>(n));
    for (const auto& [key, f] : d.formats) {
        if (!(f.flags & CellFormat::Bold)) continue;
        // A format's key holds the row in its upper 32 bits and the column in its lower 32. Rows
        // at or past the row count are skipped, as they would index beyond the flags.
        int r = static_cast<int>(key >> 32), c = static_cast<int>(key & 0xFFFFFFFFu);
        if (c < col1 || c > col2 || r >= d.rows) continue;
        auto& b = boldRows[static_cast<size_t>(c - col1)];
        if (b.empty()) b.resize(static_cast<size_t>(d.rows), 0);
        b[static_cast<size_t>(r)] = 1;
    }
    int extra = pxFromTwips(extraSpace);
    std::vector<int> widths;
    struct Candidate {
        float estimate;
        std::string_view text;
    };
    std::vector<Candidate> candidates;
    // Candidates hold views into these strings. A deque leaves its elements in place on push_back;
    // a growing vector would move them and leave the views dangling.
    std::deque<std::string> made;
    std::vector<std::pair<uint32_t, std::vector<double>>> values;
    std::vector<double> samples;
    for (int c = col1; c <= col2; ++c) {
        int w = 0;
        candidates.clear();
        made.clear();
        values.clear();
        const auto& isBold = boldRows[static_cast<size_t>(c - col1)];
        auto& column = d.cells[static_cast<size_t>(c)];
        // Texts the table cannot rank are shaped at once and go straight into the width; the
        // others wait for the ranking below.
        auto consider = [&](std::string_view t) {
            float e = estimate(t);
            if (e < 0)
                w = std::max(w, exact(fm, t));
            else
                candidates.push_back({e, t});
        };
        // Walks all rows, fixed and hidden ones included, so headings count towards the width too.
        for (int r = 0; r < d.rows; ++r) {
            CellText& cell = column[static_cast<size_t>(r)];
            if (cell.empty()) continue;
            // A label merged across columns spans them: it widens none of them.
            if (d.mergeMode != merge::Never && d.mergeRow[static_cast<size_t>(r)] &&
                (hMerged(r, c) || (c > 0 && hMerged(r, c - 1))))
                continue;
            // The advance table belongs to the regular font, so bold texts are shaped one by one.
            // The text comes from d.text because the view of a cell holding a value is empty.
            if (!isBold.empty() && isBold[static_cast<size_t>(r)]) {
                w = std::max(w, exact(fmBold, d.text(r, c)));
            } else if (cell.hasValue()) {
                // Values are grouped by their maker's index, since the choice of samples is up to
                // each maker.
                auto it = std::find_if(values.begin(), values.end(),
                                       [&](const auto& v) { return v.first == cell.maker(); });
                if (it == values.end()) {
                    values.emplace_back(cell.maker(), std::vector<double>());
                    it = std::prev(values.end());
                }
                it->second.push_back(cell.value());
            } else {
                consider(cell.view());
            }
        }
        for (const auto& [maker, v] : values) {
            samples.clear();
            const ValueTexts& texts = *d.makers[maker];
            texts.WidthSamples(v, samples);
            for (double x : samples) {
                // A value whose text cannot be made is left out, and the rest of the column is
                // still measured.
                try {
                    made.push_back(texts.Text(x));
                } catch (const std::exception&) {
                    continue;
                }
                consider(made.back());
            }
        }
        // Kerning and rounding keep summed advances close to the shaped width:
        // shaping the few widest by that rank finds the widest text.
        if (candidates.size() > ExactMeasures) {
            // Puts the 16 largest estimates in front, in no particular order, without sorting the
            // rest. Of 1000 candidates, 16 are shaped and 984 dropped.
            std::nth_element(candidates.begin(), candidates.begin() + ExactMeasures - 1, candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.estimate > b.estimate; });
            candidates.resize(ExactMeasures);
        }
        for (const Candidate& k : candidates) w = std::max(w, exact(fm, k.text));
        // The text margin counts on both sides. A column with nothing to measure has w at 0 and
        // gets the padding and the extra space alone.
        widths.push_back(w + 2 * TextMargin + 2 + extra);
    }
    if (equal) {
        // There is at least one width, because col1 is not above col2 after the swap.
        int m = *std::max_element(widths.begin(), widths.end());
        std::fill(widths.begin(), widths.end(), m);
    }
    for (int c = col1; c <= col2; ++c) setColWidth(c, static_cast<double>(widths[static_cast<size_t>(c - col1)]) * TwipsPerPixel);
}

bool FlexGrid::RowHidden(int row) const {
    checkRow(row);
    return d_->rowHidden[static_cast<size_t>(row)] != 0;
}

void FlexGrid::setRowHidden(int row, bool hidden) {
    checkRow(row);
    char& h = d_->rowHidden[static_cast<size_t>(row)];
    if ((h != 0) == hidden) return;
    h = hidden ? 1 : 0;
    // Fixed rows have no header section to hide, so a change to one goes through headersChanged
    // instead.
    if (row >= d_->fixedRows)
        vHeader_->setSectionHidden(row - d_->fixedRows, hidden);
    else
        headersChanged();
}

bool FlexGrid::ColHidden(int col) const {
    checkCol(col);
    return d_->colHidden[static_cast<size_t>(col)] != 0;
}

void FlexGrid::setColHidden(int col, bool hidden) {
    checkCol(col);
    char& h = d_->colHidden[static_cast<size_t>(col)];
    if ((h != 0) == hidden) return;
    h = hidden ? 1 : 0;
    if (col >= d_->fixedCols)
        hHeader_->setSectionHidden(col - d_->fixedCols, hidden);
    else
        headersChanged();
}

// ------------------------------------------------------------------ which values AutoSize measures

void ValueTexts::WidthSamples(const std::vector<double>& values, std::vector<double>& samples) const {
    // Keyed by sign and exponent: a binary magnitude holds at most one power
    // of ten or one half power, so its extremes have the most integer digits
    // and the most decimals a magnitude-driven format gives.
    std::vector<int> slot(4096, -1);
    std::vector<std::pair<double, double>> range;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The shift leaves the sign bit and 11 exponent bits, a number from 0 to 4095 that fits
        // the table. 5.0 and 7.5 both land in slot 1025, and -5.0 in 3073.
        int& i = slot[static_cast<size_t>(bits >> 52)];
        if (i < 0) {
            // The slot stores a position in range, so the last loop visits just the magnitudes
            // that occur. The values 4.5, 7.25 and 6 share one entry and give the samples 4.5 and
            // 7.25.
            i = static_cast<int>(range.size());
            range.emplace_back(v, v);
        } else {
            auto& [lo, hi] = range[static_cast<size_t>(i)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    for (const auto& [lo, hi] : range) {
        samples.push_back(lo);
        // A magnitude with a single distinct value is sampled once.
        if (hi != lo) samples.push_back(hi);
    }
}

}  // namespace grid
