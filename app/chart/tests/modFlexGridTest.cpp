#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <iterator>
#include <string>
#include <vector>

#include "app/chart/modFlexGrid.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"

using grid::FlexGrid;

namespace {

class FlexGridHelpers : public ::testing::Test {
protected:
    void SetUp() override { Locale::SetCurrent("en_US"); }
};

// A grid of rows x cols whose cell (r, c) holds "r,c", one fixed row and column.
void fill(FlexGrid& g, int rows, int cols) {
    g.setRows(rows);
    g.setCols(cols);
    g.setFixedRows(1);
    g.setFixedCols(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.setTextMatrix(r, c, std::to_string(r) + "," + std::to_string(c));
}

bool boldAt(FlexGrid& g, int r, int c) {
    int row = g.Row(), col = g.Col();
    g.Select(r, c);
    bool b = g.CellFontBold();
    g.Select(row, col);
    return b;
}

std::vector<int> boldRows(FlexGrid& g, int col) {
    std::vector<int> out;
    for (int r = 0; r < g.Rows(); ++r)
        if (boldAt(g, r, col)) out.push_back(r);
    return out;
}

}  // namespace

TEST_F(FlexGridHelpers, FillColumnNumberBoldsOnlyTheFirstLargest) {
    FlexGrid g;
    g.setRows(6);
    g.setCols(2);
    // An earlier fill left row 5 bold.
    g.Select(5, 1);
    g.setCellFontBold(true);
    g.Select(1, 1);
    modFlexGrid::FillColumnNumber(g, {3, 7, 7}, true);
    EXPECT_EQ(g.TextMatrix(1, 1), modFormatting::FormatNumberText(Variant(3.0)));
    EXPECT_EQ(g.TextMatrix(2, 1), "7.000");
    EXPECT_EQ(g.TextMatrix(3, 1), "7.000");
    EXPECT_EQ(boldRows(g, 1), std::vector<int>{2});
    // The current cell and drawing are as before.
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 1);
    EXPECT_TRUE(g.Redraw());
}

TEST_F(FlexGridHelpers, FillersWriteTheirFormattersTextAndMissingAsEmpty) {
    FlexGrid g;
    g.setRows(5);
    g.setCols(4);
    g.setRedraw(false);
    std::vector<double> v = {1234.5, 1e308, 0.05, -2};
    g.Select(0, 1);
    modFlexGrid::FillColumnNumber(g, v, false, 2, -2, -1, -1);
    g.Select(0, 2);
    modFlexGrid::FillColumnCurrency(g, v, false);
    g.Select(0, 3);
    modFlexGrid::FillColumnPercent(g, v, false);
    EXPECT_FALSE(g.Redraw());  // left off when it was off
    for (int k = 0; k < 4; ++k) {
        Variant x(v[static_cast<size_t>(k)]);
        EXPECT_EQ(g.TextMatrix(k, 1), modFormatting::FormatNumberText(x, 2, -2, -1, -1));
        EXPECT_EQ(g.TextMatrix(k, 2), modFormatting::FormatCurrencyText(x));
        EXPECT_EQ(g.TextMatrix(k, 3), modFormatting::FormatPercentText(x));
    }
    EXPECT_EQ(g.TextMatrix(0, 1), "1,234.50");
    EXPECT_EQ(g.TextMatrix(3, 1), "(2.00)");
    EXPECT_EQ(g.TextMatrix(1, 1), "");
    EXPECT_EQ(g.TextMatrix(2, 3), "5.00%");
}

TEST_F(FlexGridHelpers, OnlyMissingValuesEmptyArraysAndShortGrids) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(2);
    g.Select(1, 1);
    g.setTextMatrix(1, 1, "old");
    modFlexGrid::FillColumnNumber(g, {}, true);  // never dimensioned: nothing changes
    EXPECT_EQ(g.TextMatrix(1, 1), "old");
    modFlexGrid::FillColumnNumber(g, {1e308, 1e308}, true);
    EXPECT_EQ(g.TextMatrix(1, 1), "");
    EXPECT_EQ(g.TextMatrix(2, 1), "");
    EXPECT_TRUE(boldRows(g, 1).empty());
    // Values past the last row are dropped; the largest is still marked.
    modFlexGrid::FillColumnNumber(g, {1, 2, 3, 9, 4}, true);
    EXPECT_EQ(g.TextMatrix(3, 1), "3.0000");
    EXPECT_TRUE(boldRows(g, 1).empty());  // row 4 (the 9) does not exist
}

TEST_F(FlexGridHelpers, FillColumnDateFormatsAndDurations) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(3);
    g.Select(1, 1);
    double d = oledate::DateSerial(2004, 1, 5) + oledate::TimeSerial(13, 5, 0);
    modFlexGrid::FillColumnDate(g, {d, 0.0}, "YYYY-MM-DD HH:NN");
    EXPECT_EQ(g.TextMatrix(1, 1), "2004-01-05 13:05");
    EXPECT_EQ(g.TextMatrix(2, 1), "");  // the zero date counts as missing
    g.Select(1, 2);
    modFlexGrid::FillColumnDate(g, {1.5}, "  daterange ");
    EXPECT_EQ(g.TextMatrix(1, 2), modDate::DurationText(0, 1.5));
    EXPECT_NE(g.TextMatrix(1, 2).find("1 day"), std::string::npos);
    EXPECT_EQ(g.Row(), 1);
}

// A gap in days, as the comparison view writes peak-time differences: days
// and the time of day of a negative gap both count away from zero.
TEST_F(FlexGridHelpers, ANegativeGapReadsAsItsSizeWithASign) {
    const double hour = 1.0 / 24;
    const struct {
        double gap;
        const char* text;
    } cases[] = {
        {-1.5, "-1 day, 12hr:00min:00sec"},
        {-(25 + 0.5 * hour), "-25 days, 00hr:30min:00sec"},
        {-(19 + 23.5 * hour), "-19 days, 23hr:30min:00sec"},
        {0.25 * hour, "00hr:15min:00sec"},
        {0, "00hr:00min:00sec"},
        {3 + hour, "3 days, 01hr:00min:00sec"},
        {-0.25 * hour, "-00hr:15min:00sec"},
        {-2, "-2 days"},
    };
    FlexGrid g;
    g.setRows(static_cast<int>(std::size(cases)) + 1);
    g.setCols(2);
    g.Select(1, 1);
    std::vector<double> gaps;
    for (const auto& c : cases) gaps.push_back(c.gap);
    modFlexGrid::FillColumnDate(g, gaps, "DateRange");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(g.TextMatrix(static_cast<int>(i) + 1, 1), cases[i].text) << cases[i].gap;
}

TEST_F(FlexGridHelpers, ClearCellsToTheEndWithZeroEnds) {
    FlexGrid g;
    fill(g, 6, 4);
    g.Select(2, 1, 5, 3);
    g.setCellFontBold(true);
    g.setCellFontItalic(true);
    g.Select(1, 1);
    int32_t endRow = 0, endCol = 0;
    modFlexGrid::ClearCells(g, true, true, 3, 2, endRow, endCol);
    EXPECT_EQ(endRow, 5);
    EXPECT_EQ(endCol, 3);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            bool cleared = r >= 3 && c >= 2;
            EXPECT_EQ(g.TextMatrix(r, c).empty(), cleared) << r << "," << c;
            bool formatted = r >= 2 && c >= 1 && !cleared;
            EXPECT_EQ(boldAt(g, r, c), formatted) << r << "," << c;
        }
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 1);
    // Formats only, with literal ends.
    modFlexGrid::ClearCells(g, false, true, 2, 1, 2, 1);
    EXPECT_FALSE(boldAt(g, 2, 1));
    EXPECT_EQ(g.TextMatrix(2, 1), "2,1");
    // A block past the last row fails, to the caller; the grid is drawn again
    // and its current cell is back where it was.
    g.Select(2, 2);
    EXPECT_THROW(modFlexGrid::ClearCells(g, true, false, 1, 1, 9, 1), RuntimeError);
    EXPECT_TRUE(g.Redraw());
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 2);
}

TEST_F(FlexGridHelpers, CopyGridTextSkipsHiddenColumnsAndAddsHeadings) {
    FlexGrid g;
    fill(g, 6, 5);
    g.setColHidden(3, true);
    g.setRowHidden(4, true);  // hidden rows are copied all the same
    g.Select(3, 2, 4, 3);
    modFlexGrid::CopyGridText(g, false);
    EXPECT_EQ(ui::clipboard::GetText(), "3,2\r\n4,2\r\n");
    modFlexGrid::CopyGridText(g, true);
    EXPECT_EQ(ui::clipboard::GetText(), "0,0\t0,2\r\n3,0\t3,2\r\n4,0\t4,2\r\n");
    g.setColHidden(3, false);
    g.Select(4, 3, 3, 1);  // the block is taken in ascending order
    modFlexGrid::CopyGridText(g, false);
    EXPECT_EQ(ui::clipboard::GetText(), "3,1\t3,2\t3,3\r\n4,1\t4,2\t4,3\r\n");
}

TEST_F(FlexGridHelpers, CopyGridPictureLeavesNothingHiddenAndRestoresTheView) {
    FlexGrid g;
    fill(g, 40, 6);
    g.resize(400, 300);
    g.show();
    g.setTopRow(5);
    g.setHighLight(grid::highlight::WithFocus);
    g.Select(10, 2, 12, 3);
    ui::clipboard::Clear();
    modFlexGrid::CopyGridPicture(g, false);
    QImage img = ui::clipboard::GetImage();
    ASSERT_FALSE(img.isNull());
    double w = g.ColWidth(2) + g.ColWidth(3), h = g.RowHeight(10) + g.RowHeight(11) + g.RowHeight(12);
    EXPECT_EQ(img.width(), static_cast<int>(w / 15));
    EXPECT_EQ(img.height(), static_cast<int>(h / 15));
    for (int r = 0; r < g.Rows(); ++r) EXPECT_FALSE(g.RowHidden(r)) << r;
    for (int c = 0; c < g.Cols(); ++c) EXPECT_FALSE(g.ColHidden(c)) << c;
    EXPECT_EQ(g.TopRow(), 5);
    EXPECT_EQ(g.HighLight(), grid::highlight::WithFocus);
    EXPECT_TRUE(g.Redraw());
    // With the headings the picture is taller and wider by them.
    modFlexGrid::CopyGridPicture(g, true);
    QImage withHeads = ui::clipboard::GetImage();
    EXPECT_EQ(withHeads.width(), img.width() + static_cast<int>(g.ColWidth(0) / 15));
    EXPECT_EQ(withHeads.height(), img.height() + static_cast<int>(g.RowHeight(0) / 15));
}

// A view hides the columns of invisible profiles; copying a picture must not
// show them afterwards, and a column hidden inside the block stays out of it.
TEST_F(FlexGridHelpers, CopyGridPictureKeepsWhatWasHiddenBefore) {
    FlexGrid g;
    fill(g, 40, 6);
    g.resize(400, 300);
    g.show();
    g.setRowHidden(7, true);   // outside the block
    g.setRowHidden(11, true);  // inside it
    g.setColHidden(3, true);   // inside it
    g.setColHidden(5, true);   // outside it
    g.setColHidden(0, true);   // a fixed column
    g.setTopRow(5);
    g.Select(10, 2, 12, 4);
    ui::clipboard::Clear();
    modFlexGrid::CopyGridPicture(g, true);
    QImage img = ui::clipboard::GetImage();
    ASSERT_FALSE(img.isNull());
    double w = g.ColWidth(2) + g.ColWidth(4), h = g.RowHeight(0) + g.RowHeight(10) + g.RowHeight(12);
    EXPECT_EQ(img.width(), static_cast<int>(w / 15));
    EXPECT_EQ(img.height(), static_cast<int>(h / 15));
    for (int r = 0; r < g.Rows(); ++r) EXPECT_EQ(g.RowHidden(r), r == 7 || r == 11) << r;
    for (int c = 0; c < g.Cols(); ++c) EXPECT_EQ(g.ColHidden(c), c == 0 || c == 3 || c == 5) << c;
    EXPECT_EQ(g.TopRow(), 5);
    EXPECT_TRUE(g.Redraw());
    EXPECT_FALSE(g.verticalHeader()->isVisible());  // the only fixed column is still hidden
}

// Values met again are written from the cell that holds their text; every
// cell must still hold exactly its formatter's text, also where the lookup
// table's slots are taken over by other values, and 0 and -0 stay apart.
TEST_F(FlexGridHelpers, FillersGiveTheFormattersTextForRepeatedValues) {
    std::vector<double> v = {0.0, -0.0, 1.5, 1.5, 1e308, 2.25, 1.5, -0.0, 0.0, -1e308, 3162.0, 3163.0, 3162.0};
    for (int i = 0; i < 20000; ++i) v.push_back((i % 7919) * 0.37 - 400);
    FlexGrid g;
    g.setRows(static_cast<int>(v.size()) + 1);
    g.setCols(4);
    g.Select(1, 1);
    modFlexGrid::FillColumnNumber(g, v, true, -1, -2, -1, -1);
    g.Select(1, 2);
    modFlexGrid::FillColumnCurrency(g, v, false, 2);
    g.Select(1, 3);
    modFlexGrid::FillColumnPercent(g, v, false);
    for (size_t k = 0; k < v.size(); ++k) {
        Variant x(v[k]);
        int r = static_cast<int>(k) + 1;
        ASSERT_EQ(g.TextMatrix(r, 1), modFormatting::FormatNumberText(x, -1, -2, -1, -1)) << k;
        ASSERT_EQ(g.TextMatrix(r, 2), modFormatting::FormatCurrencyText(x, 2)) << k;
        ASSERT_EQ(g.TextMatrix(r, 3), modFormatting::FormatPercentText(x)) << k;
    }
    // The first of the largest values (3163) is the only bold cell.
    EXPECT_EQ(boldRows(g, 1), std::vector<int>{12});
}

TEST_F(FlexGridHelpers, TenYearsOfQuarterHoursFillScrollAndCopyABlock) {
    const int n = 350592;
    FlexGrid g;
    g.resize(400, 300);
    g.show();
    g.setRows(n + 1);
    g.setCols(2);
    g.setTextMatrix(0, 1, "kW");
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = (i % 96) * 0.5;
    values[200000] = 1000;
    g.Select(1, 1);
    modFlexGrid::FillColumnNumber(g, values, true, 2);
    EXPECT_EQ(g.TextMatrix(n, 1), modFormatting::FormatNumberText(Variant(values.back()), 2));
    EXPECT_TRUE(boldAt(g, 200001, 1));
    EXPECT_FALSE(boldAt(g, 200002, 1));

    g.setTopRow(n);
    EXPECT_EQ(g.BottomRow(), n);
    g.Select(n - 999, 1, n, 1);
    modFlexGrid::CopyGridText(g, true);
    std::string text = ui::clipboard::GetText();
    size_t lines = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 1001u);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "\tkW");  // the heading line
    std::string lastLine = "\t" + g.TextMatrix(n, 1) + "\r\n";
    EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);

    // The same block as a picture: every other row is hidden meanwhile and shown again.
    modFlexGrid::CopyGridPicture(g, false);
    EXPECT_FALSE(ui::clipboard::GetImage().isNull());
    EXPECT_FALSE(g.RowHidden(1));
    EXPECT_EQ(g.BottomRow(), n);
}

// Dates are held as values and fitted from a sample of them: whatever the
// format, the column must come out as wide as its widest text, including the
// one rare date that has it.
TEST_F(FlexGridHelpers, FillColumnDateFitsTheWidestTextOfALongColumn) {
    std::vector<double> v;
    const double start = oledate::DateSerial(2004, 5, 1);
    for (int i = 0; i < 12000; ++i) v.push_back(start + i * (61.0 / 1440 + 7.0 / 86400));
    v.push_back(0.0);
    v.push_back(oledate::DateSerial(2009, 9, 23) + oledate::TimeSerial(22, 59, 58));  // a Wednesday in September
    v.push_back(oledate::TimeSerial(10, 10, 10));                                      // a time alone
    v.push_back(oledate::DateSerial(2004, 3, 1));                                      // a date alone, the 61st day
    for (const char* format : {"", "dddd, mmmm d, yyyy", "ww y", "h:n:s AMPM", "c", "Long Date", "DateRange"}) {
        FlexGrid held, written;
        for (FlexGrid* g : {&held, &written}) {
            g->setRows(static_cast<int>(v.size()) + 1);
            g->setCols(2);
            g->Select(1, 1);
        }
        modFlexGrid::FillColumnDate(held, v, format);
        for (int r = 1; r < held.Rows(); ++r) written.setTextMatrix(r, 1, held.TextMatrix(r, 1));
        modFlexGrid::FillColumnDate(held, v, format);  // unread again
        held.AutoSize(1);
        written.AutoSize(1);
        EXPECT_EQ(held.ColWidth(1), written.ColWidth(1)) << format;
    }
}
