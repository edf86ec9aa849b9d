/*
 * Drives real grid widgets through their calls and through mouse and key events, then checks the
 * state, the signals, the model and the headers. Most tests start from fill, whose "row,column"
 * texts show where a cell came from. The grid's own row and column numbers include the fixed ones,
 * while the model and header sections count from the first non-fixed one, so the expected numbers
 * differ by the fixed count. Sizes are in twips, 15 to a pixel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <string>
#include <vector>

#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"

using grid::FlexGrid;

namespace {

const auto errorOf = testsupport::ErrorNumberOf;

// A grid of rows x cols with cell (r, c) holding "r,c".
void fill(FlexGrid& g, int rows, int cols, int fixedRows = 1, int fixedCols = 1) {
    // Drawing stays off while the cells are written. The shape is set before the fixed counts,
    // because more fixed rows than rows is an error.
    g.setRedraw(false);
    g.setRows(rows);
    g.setCols(cols);
    g.setFixedRows(fixedRows);
    g.setFixedCols(fixedCols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.setTextMatrix(r, c, std::to_string(r) + "," + std::to_string(c));
    g.setRedraw(true);
}

// Records the grid's selection signals in order, as short texts. The connected lambdas hold this,
// so the object must stay where it is while the grid can still signal.
struct Events {
    std::vector<std::string> log;
    bool cancelNext = false;
    explicit Events(FlexGrid& g) {
        QObject::connect(&g, &FlexGrid::BeforeRowColChange, [this](int r0, int c0, int r1, int c1, bool& cancel) {
            log.push_back("before " + std::to_string(r0) + "," + std::to_string(c0) + "->" + std::to_string(r1) +
                          "," + std::to_string(c1));
            // The flag is passed by reference, so writing it here is what tells the grid to drop
            // the move.
            cancel = cancelNext;
        });
        QObject::connect(&g, &FlexGrid::AfterRowColChange, [this](int r0, int c0, int r1, int c1) {
            log.push_back("after " + std::to_string(r0) + "," + std::to_string(c0) + "->" + std::to_string(r1) +
                          "," + std::to_string(c1));
        });
        QObject::connect(&g, &FlexGrid::SelChange, [this] { log.push_back("sel"); });
    }
};

// The model has no fixed cells, so their counts are taken off first. The point is in viewport
// coordinates and holds for non-fixed cells only.
QPoint cellCenter(FlexGrid& g, int row, int col) {
    QRect r = g.visualRect(g.model()->index(row - g.FixedRows(), col - g.FixedCols()));
    return r.center();
}

// sendEvent delivers at once, so the grid has handled both press and release when this returns.
// The release carries no held button, as in a real click.
void click(QWidget* target, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, mods);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton, mods);
    QApplication::sendEvent(target, &release);
}

void key(QWidget* target, int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &e);
}

}  // namespace

TEST(FlexGrid, ShapeAndTextsWithBoundsChecks) {
    FlexGrid g;
    EXPECT_EQ(g.Rows(), 50);
    EXPECT_EQ(g.Cols(), 10);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.FixedCols(), 1);
    fill(g, 5, 4);
    EXPECT_EQ(g.TextMatrix(4, 3), "4,3");
    // Five rows are numbered 0 to 4, so row 5 is the first bad one. A bad index gives 381, while a
    // bad fixed count below gives 380.
    EXPECT_EQ(errorOf([&] { g.TextMatrix(5, 0); }), 381);
    EXPECT_EQ(errorOf([&] { g.setTextMatrix(0, 4, "x"); }), 381);
    EXPECT_EQ(errorOf([&] { g.setFixedRows(6); }), 380);
    // Shrinking and then growing shows that cut rows do not come back with their old texts.
    g.setRows(3);
    g.setCols(2);
    EXPECT_EQ(g.TextMatrix(2, 1), "2,1");
    g.setRows(6);
    EXPECT_EQ(g.TextMatrix(5, 1), "");  // new rows are empty
    // The model leaves out the fixed row and column: 6 - 1 rows and 2 - 1 columns.
    EXPECT_EQ(g.model()->rowCount(), 5);
    EXPECT_EQ(g.model()->columnCount(), 1);
    // Text is the current cell's.
    g.setRow(2);
    g.setCol(1);
    g.setText("here");
    EXPECT_EQ(g.TextMatrix(2, 1), "here");
    EXPECT_EQ(g.Text(), "here");
    std::string longText(100, 'q');
    g.setTextMatrix(0, 0, longText);
    EXPECT_EQ(g.TextMatrix(0, 0), longText);
}

TEST(FlexGrid, CurrentCellSelectionAndEvents) {
    FlexGrid g;
    fill(g, 10, 5);
    // The start cell is selected before the recorder connects, so the log holds nothing of this
    // move.
    g.Select(1, 1);
    Events ev(g);
    g.setRow(3);
    EXPECT_EQ(ev.log, (std::vector<std::string>{"before 1,1->3,1", "after 1,1->3,1", "sel"}));
    ev.log.clear();
    // RowSel and ColSel move just the far end of the block, so each reports a selection change and
    // no cell move.
    g.setRowSel(6);
    g.setColSel(3);
    EXPECT_EQ(ev.log, (std::vector<std::string>{"sel", "sel"}));  // the current cell stays
    int r1, c1, r2, c2;
    g.GetSelection(r1, c1, r2, c2);
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{3, 1, 6, 3}));
    // Setting Row makes the selection one cell again; selecting upwards is normalised.
    g.setRow(8);
    EXPECT_EQ(g.RowSel(), 8);
    EXPECT_EQ(g.ColSel(), 1);
    // The current cell stays at row 8 and the far end goes up to 2; GetSelection still gives the
    // smaller row first.
    g.setRowSel(2);
    g.GetSelection(r1, c1, r2, c2);
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{2, 1, 8, 1}));
    // A cancelled move keeps everything.
    ev.log.clear();
    ev.cancelNext = true;
    g.setRow(4);
    EXPECT_EQ(g.Row(), 8);
    EXPECT_EQ(g.RowSel(), 2);
    // A refused move stops after the "before" signal: neither "after" nor "sel" follows.
    EXPECT_EQ(ev.log, (std::vector<std::string>{"before 8,1->4,1"}));
    ev.cancelNext = false;
    ev.log.clear();
    // The block ran from row 8 to row 2, so setting the same row still reports a selection change,
    // though the current cell does not move.
    g.setRow(8);  // no move, no event
    EXPECT_EQ(ev.log, (std::vector<std::string>{"sel"}));
    EXPECT_EQ(errorOf([&] { g.setRow(10); }), 381);
}

TEST(FlexGrid, CellFormatsApplyToTheSelectedBlock) {
    FlexGrid g;
    fill(g, 10, 4);
    g.Select(2, 1, 4, 2);
    g.setCellFontBold(true);
    g.setCellForeColor(0x0000FF);
    // The loop goes one row above, one row below and one column right of the block, so a format
    // that spills over is caught.
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 3; ++c) {
            g.Select(r, c);
            bool inside = r >= 2 && r <= 4 && c <= 2;
            EXPECT_EQ(g.CellFontBold(), inside) << r << "," << c;
            // A cell without its own colour reads as 0.
            EXPECT_EQ(g.CellForeColor(), inside ? 0x0000FFu : 0u);
            EXPECT_FALSE(g.CellFontItalic());
        }
    g.Select(3, 1);
    g.setCellFontItalic(true);
    g.setCellAlignment(grid::align::CenterCenter);
    EXPECT_TRUE(g.CellFontItalic());
    EXPECT_EQ(g.CellAlignment(), grid::align::CenterCenter);
    // The alignment was set at (3,1) alone, so its neighbour is still general and takes on the
    // column's alignment once that is set.
    g.Select(3, 2);
    EXPECT_EQ(g.CellAlignment(), grid::align::General);
    g.setColAlignment(2, grid::align::RightCenter);
    EXPECT_EQ(g.CellAlignment(), grid::align::RightCenter);
    // Clearing the formatting of the scrollable part keeps the texts.
    g.Clear(grid::clearwhere::Scrollable, grid::clearwhat::Formatting);
    g.Select(3, 1);
    EXPECT_FALSE(g.CellFontBold());
    EXPECT_FALSE(g.CellFontItalic());
    EXPECT_EQ(g.Text(), "3,1");
    g.Clear(grid::clearwhere::Scrollable, grid::clearwhat::Text);
    EXPECT_EQ(g.Text(), "");
    // The heading keeps its text because the scrollable part excludes the fixed row; the Clear
    // without arguments below empties it as well.
    EXPECT_EQ(g.TextMatrix(0, 1), "0,1");
    g.Clear();
    EXPECT_EQ(g.TextMatrix(0, 1), "");
}

TEST(FlexGrid, SizesInTwipsAndHiddenRowsAndColumns) {
    FlexGrid g;
    fill(g, 10, 4);
    g.setColWidth(0, 2400);
    g.setColWidth(1, 1200);
    EXPECT_DOUBLE_EQ(g.ColWidth(0), 2400);
    EXPECT_DOUBLE_EQ(g.ColWidth(1), 1200);
    // Section 0 is column 1, and 1200 / 15 is 80 pixels. Column 0 is fixed, so its 2400 twips show
    // up as the vertical header's width.
    EXPECT_EQ(g.horizontalHeader()->sectionSize(0), 80);
    EXPECT_EQ(g.verticalHeader()->width(), 160);  // the fixed column
    g.setRowHeight(3, 600);
    EXPECT_DOUBLE_EQ(g.RowHeight(3), 600);
    // Row 3 is section 2, and 600 / 15 is 40 pixels.
    EXPECT_EQ(g.verticalHeader()->sectionSize(2), 40);
    // A negative width brings back the default, 64 pixels or 960 twips.
    g.setColWidth(1, -1);
    EXPECT_DOUBLE_EQ(g.ColWidth(1), 960);

    g.setRowHidden(2, true);
    g.setColHidden(3, true);
    EXPECT_TRUE(g.RowHidden(2));
    EXPECT_TRUE(g.ColHidden(3));
    // Grid row 2 is section 1 and grid column 3 is section 2, each shifted by one fixed line.
    EXPECT_TRUE(g.verticalHeader()->isSectionHidden(1));
    EXPECT_TRUE(g.horizontalHeader()->isSectionHidden(2));
    // Hidden state survives a change of shape.
    g.setRows(12);
    EXPECT_TRUE(g.verticalHeader()->isSectionHidden(1));
    EXPECT_DOUBLE_EQ(g.RowHeight(3), 600);
    // A hidden fixed row takes the headings away.
    g.resize(400, 300);
    // A child widget counts as visible only when its parents are shown, so the checks below need
    // this call.
    g.show();
    EXPECT_TRUE(g.horizontalHeader()->isVisible());
    // Row 0 is the only fixed row, so hiding it leaves no heading to show.
    g.setRowHidden(0, true);
    EXPECT_FALSE(g.horizontalHeader()->isVisible());
    g.setRowHidden(0, false);
    EXPECT_TRUE(g.horizontalHeader()->isVisible());
}

TEST(FlexGrid, AutoSizeFitsTheWidestText) {
    FlexGrid g;
    fill(g, 5, 3);
    g.setTextMatrix(3, 1, "a considerably longer text than the others");
    double before = g.ColWidth(1);
    g.AutoSize(1);
    EXPECT_GT(g.ColWidth(1), before);
    QFontMetrics fm(g.font());
    // AutoSize adds margins to the text, so the column may be wider than the text but not
    // narrower.
    EXPECT_GE(g.ColWidth(1) / 15, fm.horizontalAdvance("a considerably longer text than the others"));
    // Column 2 has short texts only, so it can match column 1 just by taking over the larger
    // width.
    g.AutoSize(1, 2, true);
    EXPECT_DOUBLE_EQ(g.ColWidth(2), g.ColWidth(1));
}

TEST(FlexGrid, AutoSizeLeavesLabelsMergedAcrossColumnsOut) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(4);
    g.setFixedRows(2);
    g.setFixedCols(1);
    g.setMergeCells(grid::merge::RestrictAll);
    // Only row 0 is merged; the "Min." row below it is measured as usual.
    g.setMergeRow(0, true);
    const std::string wide = "A: a profile label far wider than its values";
    const std::string single = "B: another label as wide, over one column";
    const char* sub[] = {"", "Min.", "Max.", "Avg."};
    for (int c = 1; c < 4; ++c) {
        // Columns 1 and 2 get the same label and join, while column 3 has a label of its own.
        g.setTextMatrix(0, c, c < 3 ? wide : single);
        g.setTextMatrix(1, c, sub[c]);
        g.setTextMatrix(2, c, "12.5");
        g.setTextMatrix(3, c, "7.25");
    }
    g.AutoSize(1, 3);
    QFontMetrics fm(g.font());
    const double labelTwips = fm.horizontalAdvance(QString::fromStdString(wide)) * 15.0;
    // The two joined columns fit their own texts, not the label.
    EXPECT_LT(g.ColWidth(1), labelTwips / 2);
    // Half the label's width is a generous limit for texts like "12.5", yet one that a column
    // fitted to the label would exceed.
    EXPECT_LT(g.ColWidth(2), labelTwips / 2);
    EXPECT_GE(g.ColWidth(1) / 15, fm.horizontalAdvance("Min."));
    // A label over one column still widens it.
    EXPECT_GE(g.ColWidth(3) / 15, fm.horizontalAdvance(QString::fromStdString(single)));
    // Without merging every label counts.
    g.setMergeCells(grid::merge::Never);
    // The same columns are measured again, so the larger width can come only from merging being
    // off.
    g.AutoSize(1, 2);
    EXPECT_GE(g.ColWidth(1), labelTwips);
}

TEST(FlexGrid, RedrawOffSendsNoCellSignalsUntilTurnedOn) {
    FlexGrid g;
    fill(g, 100, 3);
    int changes = 0;
    QObject::connect(g.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    g.setTextMatrix(5, 1, "x");
    // With drawing on, one write sends one signal.
    EXPECT_EQ(changes, 1);
    g.setRedraw(false);
    for (int r = 1; r < 100; ++r) g.setTextMatrix(r, 2, "y");
    EXPECT_EQ(changes, 1);
    g.setRedraw(true);
    // The 99 writes made while drawing was off are reported together by a single signal, taking
    // the count from 1 to 2.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(g.Redraw());
}

TEST(FlexGrid, MergeRestrictAllJoinsHeadingsUnderJoinedOnes) {
    FlexGrid g;
    g.setRows(4);
    g.setCols(5);
    g.setFixedRows(2);
    g.setFixedCols(1);
    const char* top[] = {"", "2004", "2004", "2005", "2005"};
    const char* sub[] = {"", "kW", "kW", "kW", "kWh"};
    for (int c = 0; c < 5; ++c) {
        g.setTextMatrix(0, c, top[c]);
        g.setTextMatrix(1, c, sub[c]);
    }
    int r1, c1, r2, c2;
    g.GetMergedRange(0, 1, r1, c1, r2, c2);
    // With merging off, a cell's range is the cell itself, although column 2 has the same text.
    EXPECT_EQ(c2, 1);  // merging is off
    g.setMergeCells(grid::merge::RestrictAll);
    g.setMergeRow(0, true);
    g.setMergeRow(1, true);
    // Asked from the second cell of the pair, the range still starts at column 1.
    g.GetMergedRange(0, 2, r1, c1, r2, c2);
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{0, 1, 0, 2}));
    // "kW" in columns 2 and 3 stands under different years: not joined.
    g.GetMergedRange(1, 2, r1, c1, r2, c2);
    // Columns 1 and 2 both read "kW" and both stand under 2004, so they join.
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 1, 1, 2}));
    g.GetMergedRange(1, 3, r1, c1, r2, c2);
    EXPECT_EQ((std::vector<int>{c1, c2}), (std::vector<int>{3, 3}));
    // Free merging ignores the row above.
    g.setMergeCells(grid::merge::Free);
    g.GetMergedRange(1, 3, r1, c1, r2, c2);
    // Columns 1 to 3 all read "kW" and join across the years; column 4 reads "kWh" and ends the
    // run.
    EXPECT_EQ((std::vector<int>{c1, c2}), (std::vector<int>{1, 3}));
    // The fixed column never joins the scrollable ones.
    g.GetMergedRange(0, 0, r1, c1, r2, c2);
    EXPECT_EQ(c2, 0);
}

TEST(FlexGrid, MouseSelectsCellsAndHeadingsSelectColumns) {
    FlexGrid g;
    fill(g, 20, 5);
    g.resize(500, 300);
    g.show();
    std::vector<std::vector<double>> downs;
    QObject::connect(&g, &FlexGrid::MouseDown, [&](int b, int s, double x, double y) {
        downs.push_back({double(b), double(s), x, y});
    });
    click(g.viewport(), cellCenter(g, 4, 2));
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.MouseRow(), 4);
    EXPECT_EQ(g.MouseCol(), 2);
    ASSERT_EQ(downs.size(), 1u);
    // The left button is reported as 1 and the right button, further down, as 2.
    EXPECT_EQ(downs[0][0], 1);
    // MouseDown gives its position in twips from the grid's own corner. The viewport starts to the
    // right of the fixed column, so the point is mapped to the grid before it is multiplied by 15.
    QPoint inGrid = g.viewport()->mapTo(&g, cellCenter(g, 4, 2));
    EXPECT_DOUBLE_EQ(downs[0][2], inGrid.x() * 15.0);

    // A shift click keeps the current cell at row 4 and moves the far end of the block to (6,3).
    click(g.viewport(), cellCenter(g, 6, 3), Qt::ShiftModifier);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.RowSel(), 6);
    EXPECT_EQ(g.ColSel(), 3);

    // A click on a column heading selects the column without scrolling.
    QWidget* hv = g.horizontalHeader()->viewport();
    // Section 1 is grid column 2, and 10 pixels past its left edge lies inside the heading, away
    // from the border.
    QPoint head(g.horizontalHeader()->sectionViewportPosition(1) + 10, 5);
    int top = g.TopRow();
    click(hv, head);
    EXPECT_EQ(g.TopRow(), top);
    EXPECT_EQ(g.MouseRow(), 0);
    EXPECT_EQ(g.MouseCol(), 2);
    int r1, c1, r2, c2;
    g.GetSelection(r1, c1, r2, c2);
    // The whole column means rows 1 to 19 of 20; the fixed row is not part of it.
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 2, 19, 2}));
    // A right click reports the button but leaves the selection.
    click(g.viewport(), cellCenter(g, 2, 1), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(downs.back()[0], 2);
    EXPECT_EQ(g.Col(), 2);
    // By-row mode selects whole rows.
    g.setSelectionMode(grid::selmode::ByRow);
    click(g.viewport(), cellCenter(g, 5, 2));
    g.GetSelection(r1, c1, r2, c2);
    // The click fell on column 2, but the block covers all non-fixed columns, 1 to 4.
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{5, 1, 5, 4}));
}

TEST(FlexGrid, KeysMoveTheCellAndCharactersRaiseKeyPress) {
    FlexGrid g;
    fill(g, 20, 5);
    g.resize(400, 200);
    g.show();
    g.Select(1, 1);
    g.setRowHidden(2, true);
    key(&g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 3);  // the hidden row is passed over
    // With Shift held, the current cell stays at row 3 and only the far end moves on to 4.
    key(&g, Qt::Key_Down, {}, Qt::ShiftModifier);
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.RowSel(), 4);
    // Control and End go to the last cell, (19,4) in a grid of 20 by 5.
    key(&g, Qt::Key_End, {}, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 19);
    EXPECT_EQ(g.Col(), 4);
    EXPECT_GE(g.BottomRow(), 19);  // scrolled into view
    std::vector<int> keys;
    QObject::connect(&g, &FlexGrid::KeyPress, [&](int& k) { keys.push_back(k); });
    key(&g, Qt::Key_5, "5");
    key(&g, Qt::Key_Return, "\r");
    key(&g, Qt::Key_Escape);
    key(&g, Qt::Key_Backspace);
    // The handler gets character codes: 13 for Return, 27 for Escape and 8 for Backspace. The last
    // two are sent without any text, so their codes must come from the key.
    EXPECT_EQ(keys, (std::vector<int>{'5', 13, 27, 8}));
}

TEST(FlexGrid, PictureShowsHeadingsAndCells) {
    FlexGrid g;
    fill(g, 4, 3);
    g.resize(600, 400);
    g.show();
    QImage img = g.Picture();
    ASSERT_FALSE(img.isNull());
    // Header lengths add up all sections, not just those in view, so the picture must cover the
    // whole grid, fixed parts included.
    int w = g.verticalHeader()->width() + g.horizontalHeader()->length();
    int h = g.horizontalHeader()->height() + g.verticalHeader()->length();
    EXPECT_EQ(img.size(), QSize(w, h));
    g.setPictureType(1);
    // Picture type 1 gives an image with one bit per pixel.
    EXPECT_EQ(g.Picture().format(), QImage::Format_Mono);
    // With drawing off the picture is still drawn, and drawing stays off.
    g.setRedraw(false);
    EXPECT_FALSE(g.Picture().isNull());
    EXPECT_FALSE(g.Redraw());
}

TEST(FlexGrid, TenYearsOfQuarterHoursFillScrollAndRead) {
    // Ten years with two leap days have 3652 days, and 3652 times 96 quarter hours is 350592.
    const int n = 350592;
    FlexGrid g;
    g.resize(400, 300);
    g.show();
    // Drawing is off for the 700,000 or so writes, which would otherwise signal one by one.
    g.setRedraw(false);
    g.setCols(2);
    g.setRows(n + 1);
    g.setFixedRows(1);
    g.setFixedCols(1);
    g.setTextMatrix(0, 0, "Interval Ending");
    g.setTextMatrix(0, 1, "kW");
    for (int i = 1; i <= n; ++i) {
        g.setTextMatrix(i, 0, "Mon Jan 5, 2004 1:05PM");
        g.setTextMatrix(i, 1, std::to_string(i));
    }
    g.setRedraw(true);
    EXPECT_EQ(g.model()->rowCount(), n);
    g.setTopRow(n);
    // The last row cannot scroll to the top, since the view stops once it is at the bottom. Rows
    // are at least 16 pixels high, so a 300-pixel window shows far fewer than the 50 allowed
    // below.
    EXPECT_EQ(g.BottomRow(), n);
    EXPECT_GT(g.TopRow(), n - 50);
    g.Select(n - 999, 1, n, 1);
    int r1, c1, r2, c2;
    g.GetSelection(r1, c1, r2, c2);
    long long sum = 0;
    for (int r = r1; r <= r2; ++r) sum += std::stoll(g.TextMatrix(r, 1));
    // Row i holds the number i, so the block sums 1000 consecutive numbers: 1000 * 700185 / 2 =
    // 350092500.
    EXPECT_EQ(sum, 1000LL * (n - 999 + n) / 2);
    g.setTopRow(1);
    EXPECT_EQ(g.TopRow(), 1);
}
