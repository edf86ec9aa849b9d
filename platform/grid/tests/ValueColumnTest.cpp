// Cells held as numbers: texts made only when read, everything that reads
// texts (copy, save, merging, drawing) sees them, and AutoSize of long
// columns finds the widest text without measuring every cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/grid/ValueTexts.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/xlsx/Workbook.h"

using grid::FlexGrid;

namespace {

// About five significant digits with thousands separators, as the views write
// numbers: the length follows both the integer digits and the decimals.
std::string fiveDigits(double v) {
    if (v == 1e308) return {};
    int k = v == 0 ? 0 : static_cast<int>(std::nearbyint(std::log10(std::fabs(v))));
    int decimals = std::max(0, std::min(5, 4 - k));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
    std::string s(buf), out;
    size_t dot = s.find('.');
    size_t intLen = dot == std::string::npos ? s.size() : dot;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i > 0 && i < intLen && (intLen - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return v < 0 ? "(" + out + ")" : out;
}

struct CountingTexts : grid::ValueTexts {
    mutable int made = 0;
    std::string prefix;
    explicit CountingTexts(std::string p = {}) : prefix(std::move(p)) {}
    std::string Text(double v) const override {
        ++made;
        if (v == -1) throw std::runtime_error("no text");
        return prefix + fiveDigits(v);
    }
};

std::vector<double> spread(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        double magnitude = std::pow(10.0, i % 11 - 4);
        v.push_back((i % 3 == 0 ? -1 : 1) * magnitude * (1 + (i * 7919 % 1000) / 111.0));
    }
    v[17] = 1e308;
    v[99] = 9.99996;  // rounds up to a longer text
    return v;
}

// The width AutoSize gave before it sampled: every text shaped.
int widestShaped(FlexGrid& g, int col) {
    QFont bold = g.font();
    bold.setBold(true);
    QFontMetrics fm(g.font()), fmBold(bold);
    int w = 0;
    for (int r = 0; r < g.Rows(); ++r) {
        g.Select(r, col);
        const QString t = QString::fromStdString(g.TextMatrix(r, col));
        w = std::max(w, (g.CellFontBold() ? fmBold : fm).horizontalAdvance(t));
    }
    return w + 8;
}

}  // namespace

TEST(ValueColumn, TextsAreMadeWhenReadAndOnce) {
    FlexGrid g;
    g.setRows(1001);
    g.setCols(3);
    auto texts = std::make_shared<CountingTexts>();
    std::vector<double> v = spread(1000);
    v.push_back(5);  // past the last row: left out
    g.setValueColumn(1, 1, v, texts);
    EXPECT_EQ(texts->made, 0);
    EXPECT_EQ(g.TextMatrix(5, 1), fiveDigits(v[4]));
    EXPECT_EQ(g.TextView(5, 1), fiveDigits(v[4]));
    EXPECT_EQ(texts->made, 1);
    EXPECT_EQ(g.TextMatrix(18, 1), "");  // the missing value
    EXPECT_EQ(g.TextMatrix(0, 1), "");   // above the column: untouched

    // Drawing makes only the texts shown.
    g.resize(300, 200);
    g.show();
    QApplication::processEvents();
    (void)g.grab();
    EXPECT_GT(texts->made, 2);
    EXPECT_LT(texts->made, 50);

    // A value that cannot be written shows as an empty cell.
    g.setValueColumn(7, 2, {-1}, texts);
    EXPECT_EQ(g.TextMatrix(7, 2), "");
    // Written texts and clearing replace values.
    g.setTextMatrix(10, 1, "typed");
    EXPECT_EQ(g.TextMatrix(10, 1), "typed");
    g.Select(11, 1, 20, 1);
    g.Clear(grid::clearwhere::Selection, grid::clearwhat::Text);
    EXPECT_EQ(g.TextMatrix(12, 1), "");
    EXPECT_EQ(g.TextMatrix(21, 1), fiveDigits(v[20]));

    EXPECT_EQ(testsupport::ErrorNumberOf([&] { g.setValueColumn(1001, 1, {1}, texts); }), 381);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { g.setValueColumn(1, 1, {1}, nullptr); }), 380);
}

TEST(ValueColumn, SavedAndMergedTextsAreTheFullTexts) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    auto texts = std::make_shared<CountingTexts>();
    g.setValueColumn(1, 1, {1234.5, 1234.5, -2}, texts);
    g.setValueColumn(1, 2, {1234.5, 7, 7}, texts);
    xlsx::Sheet s = grid::SheetFromGrid(g);
    EXPECT_EQ(s.at(0, 0).kind, xlsx::Kind::Text);  // "1,234.5" reads as text in the plain-number sense
    EXPECT_EQ(s.at(0, 0).text, "1,234.5");
    EXPECT_EQ(s.at(2, 0).text, "(2.0000)");
    EXPECT_EQ(s.at(1, 1).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(1, 1).number, 7);
    g.setMergeCells(grid::merge::Free);
    g.setMergeCol(1, true);
    int r1, c1, r2, c2;
    g.GetMergedRange(1, 1, r1, c1, r2, c2);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 2);
}

// Many fills with their own makers: the unused ones are dropped, the used
// ones keep writing their cells.
TEST(ValueColumn, ManyFillsKeepTheirOwnTexts) {
    FlexGrid g;
    g.setRows(301);
    g.setCols(2);
    auto prefix = [](int k) { return k % 3 == 0 ? std::string("x ") : std::to_string(k).append(" "); };
    for (int k = 0; k < 300; ++k) {
        g.setValueColumn(1 + k, 1, {static_cast<double>(k)},
                         std::make_shared<CountingTexts>(std::to_string(k).append(" ")));
        // Every third fill is overwritten at once by the next one.
        if (k % 3 == 0) g.setValueColumn(1 + k, 1, {static_cast<double>(k)}, std::make_shared<CountingTexts>("x "));
    }
    for (int k = 0; k < 300; ++k)
        EXPECT_EQ(g.TextMatrix(1 + k, 1), prefix(k).append(fiveDigits(k))) << k;
}

// Long columns of values, of texts, and with a bold cell: the width is the
// one shaping every text gives.
TEST(ValueColumn, AutoSizeOfLongColumnsFitsTheWidestText) {
    FlexGrid g;
    g.setRows(3001);
    g.setCols(6);
    auto texts = std::make_shared<CountingTexts>();
    g.setValueColumn(1, 1, spread(3000), texts);
    texts->made = 0;
    g.AutoSize(1);
    EXPECT_LT(texts->made, 200);  // of 3000
    EXPECT_EQ(g.ColWidth(1) / 15, widestShaped(g, 1));
    // Within one binary magnitude the widest text is the smallest value's
    // (a decimal more below 10^3.5) or the largest's (a digit more from 10^3).
    for (auto [lo, hi] : {std::pair(2100.0, 4000.0), std::pair(600.0, 1000.4)}) {
        std::vector<double> v;
        for (int i = 0; i < 3000; ++i) v.push_back(hi - (hi - lo) * (i * 7919 % 3000) / 2999.0);
        g.setValueColumn(1, 5, v, texts);
        g.AutoSize(5);
        EXPECT_EQ(g.ColWidth(5) / 15, widestShaped(g, 5)) << lo;
    }

    // Texts whose widest is not the longest.
    g.setRedraw(false);
    for (int r = 1; r <= 3000; ++r) g.setTextMatrix(r, 2, std::string(static_cast<size_t>(10 + r % 7), 'i'));
    g.setTextMatrix(1234, 2, "WWWWWWWW");
    g.setTextMatrix(2345, 3, "Überschrift über allem");
    for (int r = 1; r <= 3000; ++r)
        if (r != 2345) g.setTextMatrix(r, 3, "short");
    g.setRedraw(true);
    g.AutoSize(2, 3);
    EXPECT_EQ(g.ColWidth(2) / 15, widestShaped(g, 2));
    EXPECT_EQ(g.ColWidth(3) / 15, widestShaped(g, 3));

    // A bold value is measured bold.
    std::vector<double> same(3000, 88888.0);
    g.setValueColumn(1, 4, same, texts);
    g.Select(2000, 4);
    g.setCellFontBold(true);
    g.AutoSize(4);
    EXPECT_EQ(g.ColWidth(4) / 15, widestShaped(g, 4));
    QFont bold = g.font();
    bold.setBold(true);
    EXPECT_EQ(g.ColWidth(4) / 15, QFontMetrics(bold).horizontalAdvance("88,888") + 8);
}

TEST(ValueColumn, BoldAndItalicComeOffABlockWhateverItsSize) {
    FlexGrid g;
    g.setRows(2001);
    g.setCols(3);
    for (int r : {5, 500, 1500}) {
        g.Select(r, 1);
        g.setCellFontBold(true);
        g.setCellFontItalic(true);
    }
    g.Select(400, 1, 2000, 2);  // the block is larger than the formats: cleared through them
    g.setCellFontBold(false);
    g.Select(5, 1, 500, 1);  // the block is smaller: cleared cell by cell
    g.setCellFontItalic(false);
    auto at = [&](int r) {
        g.Select(r, 1);
        return std::pair(g.CellFontBold(), g.CellFontItalic());
    };
    EXPECT_EQ(at(5), std::pair(true, false));
    EXPECT_EQ(at(500), std::pair(false, false));
    EXPECT_EQ(at(1500), std::pair(false, true));
}
