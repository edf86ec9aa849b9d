// Report documents: the stream's escapes, the line engine's tabs and fonts,
// copying without escapes, the window, and the printed pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "appkit/ReportInternal.h"
#include "appkit/tests/PrintTestSupport.h"
#include "appkit/tests/ReportTestSupport.h"
#include "platform/testing/ChildProcess.h"
#include "platform/ui/Clipboard.h"
#include "platform/testing/TestPaths.h"

namespace {

// As a child process, before the test main makes its application: a 10-point
// "Hello world" measured at the logical resolution the job names, written as
// "points x, points y, pixels x, pixels y, dpi x, dpi y".
const int kMeasureChild = [] {
    // This initialiser runs in every start of the test program, before main. Without the variable
    // it returns at once and the tests run as usual.
    const char* dpi = getenv("KB_REPORT_DPI_CHILD");
    if (!dpi) return 0;
    // Qt reads these when the application object is made, so they must be set before it. Scaling
    // is off so that the font resolution alone decides the pixels.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("QT_FONT_DPI", dpi, 1);
    // QApplication keeps references to argc and argv, so they must outlive it, which static
    // storage ensures.
    static int argc = 1;
    static char name[] = "measure";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    al_report* r = al_report_open(0);
    int32_t size[2] = {0, 0};
    const bool ok = r && al_report_font(r, 1, 10, 0, 0, 0) == 1 && al_report_text_extent(r, "Hello world", size) == 1;
    // The same font is measured directly through Qt, which gives the parent pixel figures to check
    // the report's points against.
    QFont font("Arial");
    font.setPointSize(10);
    const QFontMetrics fm(font);
    const QScreen* screen = QGuiApplication::primaryScreen();
    printf("%d %d %d %d %d %d\n", size[0], size[1], fm.horizontalAdvance(QStringLiteral("Hello world")), fm.height(),
           static_cast<int>(std::lround(screen->logicalDotsPerInchX())),
           static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
    // _Exit below does not promise to flush stdio, so without this the line could be lost. _Exit
    // also keeps the child from going on into the test main.
    fflush(stdout);
    if (r) al_report_free(r);
    _Exit(ok ? 0 : 1);
}();

std::string Int(int32_t v) {
    std::string s;
    // Lowest byte first: 300 becomes 2C 01 00 00. The unsigned cast makes the shifts well defined
    // for negative values, and -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return s;
}
// An escape starts with this byte, followed by one for its kind: FF for a font change, FE for tab
// stops and FD for a rule.
const std::string kFF = "\xFF";

using printtest::Ended;

// Pixels to points is an integer division, not a rounding: these pixel
// counts are ones fonts give, with remainders on both sides of one half.
TEST(Report, TheTextExtentTruncatesToWholePoints) {
    struct Case {
        int32_t pixels, dpi, points;
    };
    // Each answer is pixels * 72 / dpi with the fraction dropped: 18 at 96 is 13.5 and gives 13,
    // and 133 at 120 is 79.8 and gives 79. A resolution of 0 answers 0 instead of dividing by it.
    const Case cases[] = {{64, 96, 48}, {18, 96, 13}, {99, 144, 49}, {28, 144, 14}, {1, 96, 0},
                          {0, 96, 0},   {95, 72, 95}, {133, 120, 79}, {5, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(al::ExtentPoints(c.pixels, c.dpi), c.points) << c.pixels << " at " << c.dpi;
}

// The extent is in points at any screen resolution: measured in a process of
// its own at 96 and at 144 dots per inch.
TEST(Report, TheTextExtentIsInPointsAtAnyResolution) {
    struct Measured {
        int points[2] = {0, 0}, pixels[2] = {0, 0}, dpi[2] = {0, 0};
    };
    auto measure = [](const char* dpi) {
        Measured m;
        const std::string out = std::string(KB_TEST_OUTPUT) + "/report-extent-" + dpi + ".txt";
        std::filesystem::create_directories(KB_TEST_OUTPUT);
        // The child must have ended before its file is read, and its exit code is 0 only if each
        // report call succeeded.
        EXPECT_EQ(testsupport::WaitChild(testsupport::SpawnSelf("KB_REPORT_DPI_CHILD", dpi, out)), 0) << dpi;
        // The figures are the last line; Qt may have warned before it.
        std::ifstream in(out);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        std::istringstream figures(last);
        figures >> m.points[0] >> m.points[1] >> m.pixels[0] >> m.pixels[1] >> m.dpi[0] >> m.dpi[1];
        return m;
    };
    const Measured low = measure("96"), high = measure("144");
    ASSERT_EQ(low.dpi[0], 96);
    ASSERT_EQ(low.dpi[1], 96);
    ASSERT_EQ(high.dpi[0], 144);
    ASSERT_EQ(high.dpi[1], 144);
    // The pixels grow with the resolution, and each answer is the pixels the
    // same font measured at that resolution converted to points. How many
    // points a hinted font gives at each resolution is the font's affair.
    EXPECT_GT(high.pixels[0], low.pixels[0] * 5 / 4);
    // The resolution grows by half, but hinting can move the font's size a little, so the test
    // asks for no more than a quarter.
    EXPECT_GT(high.pixels[1], low.pixels[1] * 5 / 4);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_GT(low.points[axis], 0) << axis;
        // The multiplication comes first. In integers 72 / 96 alone would be 0.
        EXPECT_EQ(low.points[axis], low.pixels[axis] * 72 / 96) << axis;
        EXPECT_EQ(high.points[axis], high.pixels[axis] * 72 / 144) << axis;
    }
    std::cout << "extent at 96: " << low.points[0] << " x " << low.points[1] << " points (" << low.pixels[0] << " x "
              << low.pixels[1] << " pixels); at 144: " << high.points[0] << " x " << high.points[1] << " points ("
              << high.pixels[0] << " x " << high.pixels[1] << " pixels)\n";
}

TEST(Report, TheStreamHoldsItsEscapesByteForByte) {
    al_report* r = Ended([](al_report* r) {
        // The result is the number of bytes taken, with -1 meaning up to the terminator: 4 + 1 + 3
        // + 1 = 9.
        EXPECT_EQ(al_report_write(r, "Name\tkWh\n", -1), 9);
        EXPECT_EQ(al_report_font(r, 0, 255, 2, 1, 3), 1);
        const int32_t stops[] = {100, 0xC000 | 300};
        EXPECT_EQ(al_report_tabs(r, 2, stops), 1);
        EXPECT_EQ(al_report_tabs(r, -1, nullptr), 1);
        int32_t many[65] = {};
        EXPECT_EQ(al_report_tabs(r, 65, many), 0);  // nothing written
        EXPECT_EQ(al_report_rule(r), 1);
        EXPECT_EQ(al_report_printf(r, "%d lines", 3), 7);
        // Two of the three tab calls were accepted, and the refused one with 65 stops does not
        // count.
        EXPECT_EQ(r->tab_set_count, 2);
    });
    // Bit 0 tells an absolute size from a relative one, three two-bit style fields start at bits
    // 1, 3 and 5, and the size starts at bit 7. Here that is 0 + 4 + 8 + 96 + 32640 = 32748.
    const uint32_t change = 0 | (2 << 1) | (1 << 3) | (3 << 5) | (255u << 7);
    // A rule is written as a change to size 4, the rule escape with a newline, and a change back
    // to the size in force, with 3 keeping each style.
    const uint32_t toFour = 1 | (3 << 1) | (3 << 3) | (3 << 5) | (4 << 7);
    const uint32_t back = 1 | (3 << 1) | (3 << 3) | (3 << 5) | (9 << 7);  // 255 added: one point smaller
    const std::string expected = "Name\tkWh\n" + kFF + "\xFF" + Int(static_cast<int32_t>(change)) + kFF + "\xFE" +
                                 Int(2) + Int(100) + Int(0xC000 | 300) + kFF + "\xFE" + Int(-1) + kFF + "\xFF" +
                                 Int(toFour) + kFF + "\xFD" + "\n" + kFF + "\xFF" + Int(back) + "3 lines";
    EXPECT_EQ(r->text, expected);
    // At this point the newlines are counted, the one after kWh and the rule's. The unfinished
    // last line is added when the lines are built, which is why the window test below finds 3 for
    // a similar text.
    EXPECT_EQ(r->line_count, 2);
    EXPECT_EQ(r->font_state, (9u << 3) | 2u);  // bold kept through the rule, italic off
    EXPECT_EQ(al_report_write(r, "late", -1), 0);  // writing has ended
    EXPECT_EQ(al_report_end(r), 0);
    // An escape goes together with its data bytes, but the rule's newline is plain text and
    // remains as an empty line.
    EXPECT_EQ(al::ReportPlainText(r->text), "Name\tkWh\n\n3 lines");
    al_report_free(r);
}

TEST(Report, FormattedTextHasNoLengthLimit) {
    // Long enough to overrun a fixed formatting buffer of ordinary size, and the closing bar shows
    // that the end was not cut off.
    const std::string longText(2000, 'k');
    al_report* r = Ended([&](al_report* r) { EXPECT_EQ(al_report_printf(r, "%s|", longText.c_str()), 2001); });
    EXPECT_EQ(r->text, longText + "|");
    al_report_free(r);
}

TEST(Report, FontChangesFollowTheirWord) {
    struct Case {
        uint32_t state, change, expected;
    };
    // A state holds three style bits with the size above them, so 80 is size 10 without styles.
    // Adding 255 gives 265, whose low eight bits are 9, and 9 << 3 is 72.
    const Case cases[] = {
        {80, 255u << 7, 72},                            // relative 255: one point smaller
        {80, 1 | (14u << 7), 14u << 3},                 // absolute
        {80 | 7, (2 << 1) | (0 << 3) | (3 << 5), 80 | 4},  // 2 and 0 switch off, 3 keeps
        {80, (1 << 1) | (1 << 3) | (1 << 5), 80 | 7},
    };
    for (const Case& c : cases) EXPECT_EQ(al::ApplyFontChange(c.state, c.change), c.expected) << c.change;
}

class Engine : public ::testing::Test {
protected:
    Engine() : image(10, 10, QImage::Format_RGB32) {
        // 3780 dots a metre is 96.01 an inch. The image is there for its metrics alone, so ten
        // pixels square will do.
        image.setDotsPerMeterX(3780);  // 96 per inch
        image.setDotsPerMeterY(3780);
    }
    int Width(const std::string& text, int points = 10) {
        QFont f("Arial");
        // The size is in pixels because End measures at one unit a point. The default of 10 is the
        // size a report starts with.
        f.setPixelSize(points);
        return QFontMetrics(f, &image).horizontalAdvance(QString::fromLatin1(text.c_str()));
    }
    // Measures line 0 of a report at one unit a point and answers where it ended.
    int32_t End(al_report* r) {
        // The lines must be built first, since ReportLines works on them by index. The null
        // painter below means nothing is drawn.
        al::BuildLines(*r);
        r->units_per_point = 1;
        // These are where the default right and centre tabs go, hence the 400 expected for a
        // report that uses them.
        r->right_points = 400;
        r->centre_points = 200;
        r->max_x = 0;
        al::ReportLines(*r, &image, nullptr, 0, 0, 0, 0, 0, 0xFFFF);
        return r->max_x;
    }
    QImage image;
};

TEST_F(Engine, TabsMoveToStopsWithTheirAlignment) {
    // The top bits carry the alignment: none for left, 0x8000 for centred and 0xC000 for right.
    // The rest is the position in points.
    const int32_t stops[] = {100, 0x8000 | 200, 0xC000 | 300};
    struct Case {
        const char* what;
        std::string line;
        int32_t count;
        int expected;
    };
    // A centred word ends half its width past the stop, and a right-aligned one ends on the stop
    // whatever its width. Tab n goes to stop n, however short the text before it is.
    const Case cases[] = {
        {"no tab set: tabs only split", "ab\tcd", 0, Width("ab") + Width("cd")},
        {"a left stop", "a\tword", 1, 100 + Width("word")},
        {"a centred stop", "a\tb\tword", 2, 200 + Width("word") / 2},
        {"a right stop ends there", "a\tb\tc\tword", 3, 300},
        {"a tab past the last stop is ignored", "a\tb\tc\tw\tmore", 3, 300},
        {"default stops: centre and right", "left\tmid\tright\tx", -1, 400},
    };
    for (const Case& c : cases) {
        al_report* r = Ended([&](al_report* r) {
            // A count of 0 writes no tab escape at all, which differs from -1, the request for the
            // default stops.
            if (c.count) al_report_tabs(r, c.count, c.count > 0 ? stops : nullptr);
            al_report_write(r, c.line.c_str(), -1);
        });
        EXPECT_EQ(End(r), c.expected) << c.what;
        al_report_free(r);
    }
}

TEST_F(Engine, AFontChangeAtALinesStartSetsItsHeight) {
    al_report* r = Ended([](al_report* r) {
        al_report_font(r, 1, 30, 3, 3, 3);
        al_report_write(r, "big\n", -1);
        al_report_font(r, 1, 6, 3, 3, 3);  // smaller, but first on its line
        al_report_write(r, "small ", -1);
        al_report_font(r, 1, 20, 3, 3, 3);
        al_report_write(r, "and taller\n", -1);
        al_report_font(r, 1, 8, 3, 3, 3);
        al_report_write(r, "\n", -1);
    });
    al::BuildLines(*r);
    ASSERT_EQ(r->lines.size(), 4u);
    EXPECT_EQ(r->line_count, 4);
    EXPECT_EQ((r->lines[0].tallest >> 3) & 0xFF, 30u);
    // The line before ends in size 30, but this one changes to 6 before any text, so 30 does not
    // count and the later 20 is its tallest.
    EXPECT_EQ((r->lines[1].tallest >> 3) & 0xFF, 20u);
    EXPECT_EQ((r->lines[2].tallest >> 3) & 0xFF, 8u);  // smaller than the line before
    // The text ends in a newline, so there is an empty fourth line. It has no font change of its
    // own and starts with the size carried over.
    EXPECT_EQ((r->lines[3].start >> 3) & 0xFF, 8u);
    al_report_free(r);
}

TEST(Report, TheDateTextOfAPrintedReport) {
    struct Case {
        int year, month, day, hour, minute;
        const char* text;
    };
    // The day is not padded, while the minutes and the two-digit year are. September takes four
    // letters, midnight is written as 0 rather than 12, and noon counts as PM.
    const Case cases[] = {
        {2026, 9, 5, 13, 7, "5-Sept-26  1:07 PM"},
        {2026, 1, 14, 0, 5, "14-Jan-26  0:05 AM"},
        {2009, 12, 31, 12, 30, "31-Dec-09  12:30 PM"},
        {2030, 5, 1, 11, 59, "1-May-30  11:59 AM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(al::ReportDateText(c.year, c.month, c.day, c.hour, c.minute), c.text) << c.text;
}

class ReportPrint : public printtest::Scheduler {
protected:
    void TearDown() override {
        for (HWND w : made)
            if (wl_is_window(w)) wl_close_window(w);
        made.clear();
        printtest::Scheduler::TearDown();
    }
    HWND Window(al_report* r, const char* title) {
        HWND w = reporttest::MakeWindow(r, title);
        if (w) made.push_back(w);
        return w;
    }
    al_report* Lines(int count) {
        return Ended([count](al_report* r) {
            // The leading tab goes to a left stop at 0, and the second right-aligns the reading at
            // 200 points.
            const int32_t stops[] = {0, 0xC000 | 200};
            al_report_tabs(r, 2, stops);
            for (int i = 0; i < count; ++i) al_report_printf(r, "\tMeter %d\t%d.5 kWh\n", i, i * 3);
        });
    }
    std::vector<HWND> made;
};

TEST_F(ReportPrint, TheWindowCopiesItsTextWithoutEscapes) {
    al_report* r = Ended([](al_report* r) {
        al_report_font(r, 0, 2, 3, 1, 3);
        al_report_write(r, "Total\t12\n", -1);
        al_report_rule(r);
        al_report_write(r, "end", -1);
    });
    HWND w = Window(r, "Copy");
    ASSERT_NE(w, nullptr);
    // The window refers to the caller's report and not to a copy, so the report must outlive it.
    EXPECT_EQ(al::ReportOf(w), r);
    EXPECT_EQ(r->line_count, 3);  // the rule's line of its own, and the last
    wl_send_message(w, WM_COMMAND, 40002, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "Total\t12\n\nend");
    wl_close_window(w);
    al_report_free(r);
}

TEST_F(ReportPrint, FitShrinksByTenthsWhileAboveATenth) {
    al_report* r = Lines(3000);
    HWND w = Window(r, "Long");
    ASSERT_NE(w, nullptr);
    struct Case {
        int16_t fit;
        double scale;
        bool several;
    };
    // 3000 lines do not fit one page even at the smallest factor. At 0.9 to the 21st, about 0.109,
    // the fit still goes on, and the next step, about 0.098, is the last, with several pages left.
    const Case cases[] = {{1, std::pow(0.9, 22), true}, {0, 1.0, true}};
    for (const Case& c : cases) {
        al_print_job job{};
        job.version = 4;
        job.window = w;
        job.printer_dc = tk_printer_create_ic(al_current_printer());
        ASSERT_NE(job.printer_dc, nullptr);
        al_print_metrics(&job);
        al::ReportWork work;
        work.settings = *al_get_print_settings(0);
        work.settings.report_fit = c.fit;
        al::ReportLayout(*r, job, work);
        // Repeated multiplication and std::pow can differ in the last bits, so this comparison
        // allows a tolerance.
        EXPECT_NEAR(work.scale, c.scale, 1e-9) << c.fit;
        EXPECT_EQ(job.page_count > 1, c.several);
        EXPECT_EQ(job.page_count, work.pages_across * work.pages_down);
        EXPECT_EQ(work.breaks.front(), 0);
        // The breaks run from 0 to the line count, so no line at either end is left out of the
        // bands.
        EXPECT_EQ(work.breaks.back(), r->line_count);
        // The work is finished while the printer context it was laid out on still exists.
        al::ReportFinish(work);
        tk_printer_dc_delete(job.printer_dc);
    }
}

TEST_F(ReportPrint, PrintedReportsReadBackWithTheDateAndPageNumbersOnlyAboveOnePage) {
    al_report* one = Lines(3);
    HWND w = Window(one, "Daily usage");
    // One answer for each of the two prints below. An answer left unused would fail the test in
    // TearDown.
    AnswerOk("Print Report");
    AnswerOk("Print Report");
    al_print_job job{};
    job.version = 4;
    job.window = w;
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    // Waits for the queue and then reads its last output, so the first report has to be read
    // before the second is printed.
    std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Daily usage"), std::string::npos) << text;
    EXPECT_NE(text.find("Meter 2"), std::string::npos) << text;
    EXPECT_NE(text.find("6.5 kWh"), std::string::npos) << text;
    EXPECT_TRUE(text.find(" PM") != std::string::npos || text.find(" AM") != std::string::npos) << text;
    EXPECT_EQ(text.find("Page "), std::string::npos) << text;

    al_report* many = Lines(120);
    HWND w2 = Window(many, "Monthly usage");
    // Starts from an empty job, so that nothing the first print stored, such as its page count,
    // carries over.
    job = al_print_job{};
    job.version = 4;
    job.window = w2;
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    ASSERT_GT(job.page_count, 1);
    text = PrintedText("Beta");
    EXPECT_NE(text.find("Page 1 of " + std::to_string(job.page_count)), std::string::npos) << text;
    // This is the last line written, so finding it shows that the text was carried through to the
    // last band.
    EXPECT_NE(text.find("Meter 119"), std::string::npos) << text;
    // The windows go before the reports they show, which the test owns and frees itself.
    wl_close_window(w);
    wl_close_window(w2);
    al_report_free(one);
    al_report_free(many);
}

}  // namespace
