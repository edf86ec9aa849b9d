// A grid laid out on printer pages and printed to the test scheduler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appkit/TablePrint.h"
#include "appkit/tests/GridTestSupport.h"
#include "appkit/tests/PrintTestSupport.h"

namespace {

// Lays grids out on printer pages and checks the font size and the cuts, then prints two tables
// and reads them back as text. Layout() measures and divides the pages without printing, leaving
// its results in the job and the returned TableWork. Its caller must then call TableFinish and
// delete the printer context, which stays open. The last test goes through al_print_now instead.
class TablePrint : public printtest::GridScheduler {
protected:
    // A layout on the queue Alpha (whose pages are never drawn).
    al::TableWork Layout(HWND grid, int16_t fit, int16_t maxcols, int16_t maxrows, al_print_job& job) {
        // Set in the shared settings before they are copied, so that the copy names the same
        // queue. The fit options below go into the copy alone.
        std::strcpy(al_get_print_settings(0)->device, "Alpha");
        al::TableWork w;
        w.title = "Layout";
        w.settings = *al_get_print_settings(0);
        w.settings.table_fit = fit;
        w.settings.table_maxcols = maxcols;
        w.settings.table_maxrows = maxrows;
        // Callers may pass an uninitialized job; it is cleared here.
        job = al_print_job{};
        job.version = 4;
        job.window = grid;
        job.printer_dc = tk_printer_create_ic(al_current_printer());
        EXPECT_NE(job.printer_dc, nullptr);
        // The order counts: the window and printer context are in the job before it is measured,
        // and the layout uses the measured job.
        al_print_metrics(&job);
        al::TableLayout(*al::GridOf(grid), job, w);
        return w;
    }
};

TEST_F(TablePrint, FitShrinksTheFontToTwoPointsAtMostAndOnlyWhenAsked) {
    // Zero points means no exact size is expected, just one above 1 and below 10.
    struct Case {
        const char* what;
        int rows, cols;
        int16_t fit, maxcols, maxrows;
        int points;
        bool several_pages;
    };
    const Case cases[] = {
        {"a large table fit to 1 x 1 ends at 2 points on several pages", 3000, 40, 1, 1, 1, 2, true},
        {"fit off keeps 10 points", 3000, 40, 0, 1, 1, 10, true},
        {"a small table fits at 10 points", 5, 3, 1, 1, 1, 10, false},
        {"a table a little too long shrinks below 10 points", 60, 3, 1, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        HWND grid = Grid(c.rows, c.cols);
        ASSERT_NE(grid, nullptr);
        al_print_job job;
        al::TableWork w = Layout(grid, c.fit, c.maxcols, c.maxrows, job);
        if (c.points) {
            EXPECT_EQ(w.points, c.points) << c.what;
        } else {
            EXPECT_LT(w.points, 10) << c.what;
        }
        EXPECT_GT(w.points, 1) << c.what;
        EXPECT_EQ(job.page_count > 1, c.several_pages) << c.what;
        EXPECT_EQ(job.page_count, w.pages_across * w.pages_down) << c.what;
        EXPECT_GE(w.rows_per_page, 1);
        al::TableFinish(w);
        tk_printer_dc_delete(job.printer_dc);
    }
}

TEST_F(TablePrint, WideTablesAreCutIntoBandsOfWholeColumns) {
    HWND grid = Grid(3, 30);
    al_print_job job;
    // With fit off, the limit of one page across does not hold, so the table can spread over
    // several bands.
    al::TableWork w = Layout(grid, 0, 1, 1, job);
    ASSERT_GT(w.pages_across, 1);
    // Band b holds the columns from breaks[b] up to, but not including, breaks[b + 1]. Breaks of
    // 0, 12, 24 and 30 would mean three bands, the last with columns 24 to 29.
    ASSERT_EQ(w.breaks.size(), static_cast<size_t>(w.pages_across) + 1);
    EXPECT_EQ(w.breaks.front(), 0);
    EXPECT_EQ(w.breaks.back(), 30);
    const al::View& v = w.page;
    for (int b = 0; b < w.pages_across; ++b) {
        ASSERT_LT(w.breaks[b], w.breaks[b + 1]);
        // For the last band this reads columns[30], so the view needs an entry after the last
        // column, whose x is the table's right edge.
        const int width = v.columns[w.breaks[b + 1]].x - v.columns[w.breaks[b]].x;
        EXPECT_LE(v.cells_left + width, v.cells_right) << "band " << b;  // whole columns that fit
        if (b + 1 < w.pages_across) {  // the next column would not have fitted
            EXPECT_GT(v.cells_left + width + v.columns[w.breaks[b + 1]].width, v.cells_right);
        }
    }
    // Three rows need one page down, so there are as many pages as bands.
    EXPECT_EQ(job.page_count, w.pages_across);
    al::TableFinish(w);
    tk_printer_dc_delete(job.printer_dc);
}

TEST_F(TablePrint, PrintedTablesReadBackWithPageNumbersOnlyAboveOnePage) {
    HWND small = Grid(3, 2, "Small table");
    // One answer for each of the two prints below.
    AnswerOk("Print Table");
    AnswerOk("Print Table");
    al_print_job job{};
    job.version = 4;
    job.window = small;
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Small table"), std::string::npos) << text;
    EXPECT_NE(text.find("r2c1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page "), std::string::npos) << text;

    // Two bands wide: page 2 is the right half of the first rows.
    HWND wide = Grid(3, 30, "Wide table");
    job = al_print_job{};
    job.version = 4;
    job.window = wide;
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    ASSERT_GT(job.page_count, 1);
    const std::string pdf = full_ + "/out/Beta.pdf";
    text = PrintedText("Beta");
    // Reads page 2 alone; the tool's error output is included so that a failed check shows it.
    const std::string second = printtest::Output("pdftotext -layout -f 2 -l 2 " + pdf + " - 2>&1");
    EXPECT_NE(second.find("Page 2 of " + std::to_string(job.page_count)), std::string::npos) << second;
    EXPECT_EQ(second.find("r0c0 "), std::string::npos) << second;
    EXPECT_NE(text.find("Page 1 of " + std::to_string(job.page_count)), std::string::npos) << text;
    // The last row's last column, so the print reached the table's end.
    EXPECT_NE(text.find("r2c29"), std::string::npos) << text;
}

}  // namespace
