// A report's fit to a number of pages: the same factor, bands, blocks and
// line heights as measuring every line at every factor, and a Cancel in the
// progress window stops it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <functional>
#include <string>
#include <vector>

#include "appkit/ReportInternal.h"
#include "appkit/tests/PrintTestSupport.h"

namespace {

using printtest::Dialogs;

using printtest::Ended;

// The fit as the loop reads when every line is measured at every factor.
void MeasuredAtEveryFactor(al_report& report, al_print_job& job, al::ReportWork& w) {
    const QPaintDevice* device = tk_printer_dc_painter(job.printer_dc)->device();
    // The layout under test is run first just for its setup. The scale, breaks and page counts it
    // leaves are all worked out again below.
    al::ReportLayout(report, job, w);  // the frame, the fonts and the copy
    al_report& c = w.copy;
    // Drops the fonts made for the factor the layout ended at, so that measuring starts again from
    // none.
    c.fonts.clear();
    c.fonts_device = nullptr;
    const int32_t* t = w.text_rect;
    const int32_t textWidth = t[2] - t[0];
    // The factor is multiplied up as 1, 0.9, 0.81 and so on. The test compares it for exact
    // equality, and a power function could differ in the last bits.
    for (double f = 1.0;; f *= 0.9) {
        w.scale = f;
        // Fewer units a point mean more points across the same paper. With 600 units an inch, a
        // right edge at 4800 is 576 points at factor 1 (8.33 units each) and 711 at 0.81 (6.75
        // units each).
        c.units_per_point = f * job.units_per_point_x;
        c.right_points = static_cast<int32_t>(t[2] / c.units_per_point);
        c.centre_points = static_cast<int32_t>((textWidth / 2 + t[0]) / c.units_per_point);
        c.left_points = static_cast<int32_t>(t[0] / c.units_per_point);
        c.max_x = 0;
        // A null painter measures without drawing. This fills in the line heights and max_x, on
        // which everything below depends.
        al::ReportLines(c, device, nullptr, 0, static_cast<int32_t>(c.lines.size()) - 1, t[0], 0, t[2], 0xFFFF);
        // Once the widest line is known, the right and centre positions move from the paper's edge
        // to the text's edge, so this must follow the measuring.
        c.right_points = static_cast<int32_t>(c.max_x / c.units_per_point);
        c.centre_points = static_cast<int32_t>((c.max_x / 2 + t[0]) / c.units_per_point);
        // Rounds up to whole pages: with a text width of 1000, a max_x of 1000 takes one page and
        // 1001 takes two. The outer maximum gives an empty report one page.
        w.pages_across = std::max(1, (c.max_x + textWidth - 1) / std::max(1, textWidth));
        const int32_t h = t[3] - t[1];
        w.breaks.assign(1, 0);
        int32_t s = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // A line that exactly fills the page stays on it. With a height of 100 and lines of
            // 40, the sums run 40, 80, 120, so the third line opens a new band and breaks gets
            // index 2.
            if (s + c.lines[i].height > h) {
                w.breaks.push_back(static_cast<int32_t>(i));
                s = 0;
            }
            s += c.lines[i].height;
        }
        // The line count closes the list, so band i runs from breaks[i] up to but not including
        // breaks[i + 1], and there is one band fewer than entries.
        w.breaks.push_back(static_cast<int32_t>(c.lines.size()));
        w.pages_down = static_cast<int32_t>(w.breaks.size()) - 1;
        // Another round needs all three: fitting is on, a limit is exceeded, and the factor is
        // above 0.1. As 0.9 to the 21st is about 0.109 and to the 22nd about 0.098, the loop ends
        // at the 22nd power at the latest.
        if (!(f > 0.1 && w.settings.report_fit &&
              (w.pages_across > w.settings.report_maxcols || w.pages_down > w.settings.report_maxrows)))
            break;
    }
    job.page_count = w.pages_across * w.pages_down;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Document {
    const char* name;
    std::function<void(al_report*)> write;
};

const Document kDocuments[] = {
    {"many short lines",
     [](al_report* r) {
         const int32_t stops[] = {0, 0xC000 | 200};
         al_report_tabs(r, 2, stops);
         for (int i = 0; i < 400; ++i) al_report_printf(r, "\tMeter %d\t%d.5 kWh\n", i, i * 3);
     }},
    {"few wide lines",
     [](al_report* r) {
         for (int i = 0; i < 12; ++i) {
             al_report_font(r, 1, 8 + 2 * (i % 4), i % 2, 0, 3);
             al_report_printf(r, "%d %s\n", i, Repeat(i == 5 ? "WWW " : "il ", 60 + 7 * i).c_str());
         }
     }},
    {"sizes, rules and centred and right tabs",
     [](al_report* r) {
         al_report_tabs(r, -1, nullptr);
         for (int i = 0; i < 150; ++i) {
             al_report_font(r, 1, i % 3 == 0 ? 20 : 9, 3, i % 5 == 0, 3);
             al_report_printf(r, "Site %d\tcentre %d\tright %s\n", i, i, Repeat("8", i % 40).c_str());
             if (i % 25 == 0) al_report_rule(r);
         }
     }},
    {"right tabs that stay at the edge while the text shrinks",
     [](al_report* r) {
         al_report_tabs(r, -1, nullptr);
         al_report_printf(r, "%s\n", Repeat("W", 100).c_str());
         for (int i = 0; i < 30; ++i) {
             al_report_font(r, 1, i % 2 ? 8 : 16, 3, 3, 3);
             // Two tabs reach the default right stop, so every third line hangs on the right edge
             // while the others start at the left.
             al_report_printf(r, i % 3 ? "%d %s\n" : "\t\t%d %s\n", i, Repeat("w", 10 + i).c_str());
         }
     }},
    {"more fonts than the engine keeps",
     [](al_report* r) {
         // Fifteen fonts are made by the second line; the third line's tallest
         // font is the engine's first one from then on.
         al_report_font(r, 1, 20, 0, 0, 0);
         al_report_write(r, "Title\n", -1);
         al_report_write(r, "mixed", -1);
         // Sizes 6 to 12 come round twice, the second time with another style flag, which makes 14
         // different fonts besides the title's.
         for (int k = 0; k < 14; ++k) {
             al_report_font(r, 1, 6 + k % 7, k % 2, k / 7, 0);
             al_report_printf(r, " %d", k);
         }
         al_report_write(r, "\n", -1);
         for (int i = 0; i < 90; ++i) {
             al_report_font(r, 1, 30, 0, 0, 0);
             al_report_printf(r, "Line %d %s\n", i, Repeat("kWh ", 10 + i % 50).c_str());
         }
     }},
};

class ReportFit : public printtest::Scheduler {
protected:
    static al_print_job Job() {
        al_print_job job{};
        job.version = 4;
        // The caller owns this context and deletes it when its layouts are finished. It is set
        // before the metrics call, which works from the job.
        job.printer_dc = tk_printer_create_ic(al_current_printer());
        EXPECT_NE(job.printer_dc, nullptr);
        al_print_metrics(&job);
        return job;
    }
};

TEST_F(ReportFit, TheSameFactorBandsBlocksAndHeightsAsMeasuringEveryLineAtEveryFactor) {
    struct Fit {
        int16_t fit, cols, rows;
    };
    // The first entry has fitting off, so its limits must have no effect. The others vary which of
    // the two limits binds.
    const Fit fits[] = {{0, 1, 1}, {1, 1, 1}, {1, 2, 1}, {1, 1, 3}, {1, 3, 2}, {1, 1, 40}, {1, 9, 9}};
    for (const Document& d : kDocuments) {
        al_report* r = Ended(d.write);
        for (const Fit& fit : fits) {
            const std::string what = std::string(d.name) + " fit " + std::to_string(fit.fit) + " " +
                                      std::to_string(fit.cols) + "x" + std::to_string(fit.rows);
            al_print_job job = Job();
            // The copy shares the printer context, so both layouts measure on the same device and
            // it is deleted once.
            al_print_job expectedJob = job;
            al::ReportWork work, expected;
            work.settings = *al_get_print_settings(0);
            work.settings.report_fit = fit.fit;
            work.settings.report_maxcols = fit.cols;
            work.settings.report_maxrows = fit.rows;
            expected.settings = work.settings;
            // The same fixed text goes into both, so the clock can't make the two layouts differ.
            work.date_text = expected.date_text = "1-Jan-26  1:00 AM";
            al::ReportLayout(*r, job, work);
            MeasuredAtEveryFactor(*r, expectedJob, expected);
            EXPECT_EQ(work.scale, expected.scale) << what;
            EXPECT_EQ(job.page_count, expectedJob.page_count) << what;
            EXPECT_EQ(work.pages_across, expected.pages_across) << what;
            EXPECT_EQ(work.pages_down, expected.pages_down) << what;
            EXPECT_EQ(work.breaks, expected.breaks) << what;
            EXPECT_EQ(work.copy.max_x, expected.copy.max_x) << what;
            EXPECT_EQ(work.copy.right_points, expected.copy.right_points) << what;
            EXPECT_EQ(work.copy.centre_points, expected.copy.centre_points) << what;
            EXPECT_EQ(work.copy.left_points, expected.copy.left_points) << what;
            // Must stop the test on failure, because the loop below indexes both lists by one
            // size.
            ASSERT_EQ(work.copy.lines.size(), expected.copy.lines.size()) << what;
            for (size_t i = 0; i < work.copy.lines.size(); ++i)
                ASSERT_EQ(work.copy.lines[i].height, expected.copy.lines[i].height) << what << " line " << i;
            al::ReportFinish(work);
            al::ReportFinish(expected);
            tk_printer_dc_delete(job.printer_dc);
        }
        al_report_free(r);
    }
}

// Clicks Cancel in the progress window once it is there (each time events
// are handled until then).
void CancelWhenPrinting(const QString& title) {
    // The queued call returns at once and runs when events are next handled. Calling directly
    // would recurse without letting the window appear.
    QMetaObject::invokeMethod(
        qApp,
        [title] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowTitle() == title && w->isVisible()) return Dialogs::Click(w, 259);
            CancelWhenPrinting(title);
        },
        Qt::QueuedConnection);
}

TEST_F(ReportFit, ACancelDuringTheFitStopsItAndNothingIsPrinted) {
    al_report* r = Ended([](al_report* r) {
        // So many lines on one page force the fit through many factors, which gives the queued
        // click time to arrive during it.
        for (int i = 0; i < 3000; ++i) al_report_printf(r, "Meter %d\t%d.5 kWh\n", i, i * 3);
    });
    HWND w = printtest::ReportWindow(r, "Long");
    ASSERT_NE(w, nullptr);
    al_get_print_settings(0)->report_fit = 1;  // one page: many factors
    Dialogs::On("Print Report", [](HWND dialog) {
        // Queued before OK is clicked, so it is already waiting when printing starts handling
        // events.
        CancelWhenPrinting(QStringLiteral("Printing Report"));
        Dialogs::Click(dialog, 1);
    });
    Dialogs::On("Cancel Requested", [](HWND box) { Dialogs::Click(box, 1); });
    const int jobsBefore = Jobs("Beta");
    // Points TMPDIR at an empty folder before printing, so any spool file left behind by the
    // cancelled job shows up below.
    const TempFolder spool;
    al_print_job job{};
    job.version = 4;
    job.window = w;
    EXPECT_EQ(al_print_now(nullptr, &job), 0);
    EXPECT_EQ(al_print_cancelled(&job), 1);
    EXPECT_EQ(job.page_count, 0);  // stopped before any page was laid out
    EXPECT_EQ(Jobs("Beta"), jobsBefore);
    EXPECT_TRUE(spool.Empty());
    wl_close_window(w);
    al_report_free(r);
}

}  // namespace
