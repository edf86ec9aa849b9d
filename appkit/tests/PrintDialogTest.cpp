// The print dialogs, printing with progress and cancel, request code 3 and
// the preview, driven headless against the test scheduler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPrinter>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appkit/PrintPages.h"
#include "appkit/ReportInternal.h"
#include "appkit/alreport.h"
#include "appkit/TablePrint.h"
#include "appkit/tests/BoxAnswers.h"
#include "appkit/tests/GridTestSupport.h"
#include "appkit/tests/PrintTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace {

using printtest::Dialogs;

// A frame window that offers help on every topic and notes what it was asked.
std::vector<std::pair<WPARAM, LPARAM>> g_help;
// Answers message 1036 with 1 and logs both parameters; the rest goes to the default procedure. In
// the tests the log begins with an entry whose wParam is 0, the dialog asking whether help exists,
// and a click on Help adds one with wParam 1 and the same topic.
LRESULT HelpFrame(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == 1036) {
        g_help.push_back({wParam, lParam});
        return 1;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

// The owner of a request with code 3: names the next grid, or none.
std::vector<HWND> g_next;
// Counts the final request too, the one answered with 0.
int g_asked = 0;
// The number is handed over in the job's next_message. It lies above WM_USER, so it cannot be
// taken for a system message.
constexpr uint32_t kNext = WM_USER + 40;
// The job arrives in lParam. The first grid waiting in g_next is written into it and removed from
// the list, and 1 is answered; an empty list answers 0, which ends the run. The list is used up on
// the way, so a test fills it before each run.
LRESULT NextWindowOwner(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kNext) {
        ++g_asked;
        if (g_next.empty()) return 0;
        reinterpret_cast<al_print_job*>(lParam)->window = g_next.front();
        g_next.erase(g_next.begin());
        return 1;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

// Fixture for the print dialogs on top of the grid and test scheduler support. The tests register
// a handler for a dialog title first and then make the blocking call; the handler runs while that
// dialog is open and has to close it, or the call would not return.
class PrintDialogs : public printtest::GridScheduler {
protected:
    void SetUp() override {
        printtest::GridScheduler::SetUp();
        // These logs live outside the fixture and would otherwise carry entries from one test into
        // the next.
        g_help.clear();
        g_next.clear();
        g_asked = 0;
    }
    // Makes a popup window with the given procedure, to stand as owner of a dialog. A created
    // window is noted in made along with the test's other windows.
    HWND Frame(WL_WNDPROC proc) {
        WL_WINDOW_DESC d{};
        d.style = WS_POPUP;
        d.width = 300;
        d.height = 200;
        d.wnd_proc = proc;
        HWND w = wl_create_window(&d);
        if (w) made.push_back(w);
        return w;
    }
    // A request with nothing set but its version and window. The zeroed rest means no title, so
    // the dialog falls back to the window's caption.
    static al_print_job Job(HWND window) {
        al_print_job job{};
        job.version = 4;
        job.window = window;
        return job;
    }
};

// A library modal window whose creation notice raises a message box, then
// ends with 7 at the next command.
std::string g_boxAnswer;
LRESULT BoxOnCreation(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WL_CREATE_NOTICE) {
        // The message box runs its own loop here, before the creation of the window below it has
        // finished. Its answer is kept as text for the test to compare.
        g_boxAnswer = std::to_string(tk_message_box(w, "Kestrabel", "Raised under the dialog"));
        // Posted and not sent, so that the command is handled later, by the modal loop, and not
        // inside the creation notice.
        wl_post_message(w, WM_COMMAND, 1, 0);
        return 0;
    }
    if (message == WM_COMMAND) {
        wl_end_dialog(w, 7);
        return 0;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

using boxtest::AnswerTheBox;

// With the desktop's own prompts and a main window, a box raised under a
// library modal window takes a click and Enter, and the modal loop goes on.
TEST_F(PrintDialogs, ABoxRaisedUnderALibraryModalWindowTakesClicksAndKeys) {
    struct Case {
        const char* what;
        bool fitTo;  // the Print Table dialog's own box, else a box from a creation notice
        bool enter;
    };
    const Case cases[] = {
        {"a box from the creation notice, clicked", false, false},
        {"a box from the creation notice, Enter", false, true},
        {"the 'Fit to' box of Print Table, clicked", true, false},
        {"the 'Fit to' box of Print Table, Enter", true, true},
    };
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    boxtest::Desktop desktop(&main);
    HWND grid = Grid(3, 2, "Meter readings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fitTo) {
            WL_WINDOW_DESC d{};
            d.style = WS_POPUP | WS_CAPTION;
            d.wl_flags = WL_MODAL;
            d.title = "Library dialog";
            d.width = 200;
            d.height = 100;
            d.parent = &main;
            d.wnd_proc = BoxOnCreation;
            g_boxAnswer.clear();
            // Set up before the call below, which does not return until the window has ended.
            AnswerTheBox(c.enter, "Library dialog");
            // With WL_MODAL the call returns the code the window ended with, 7, in place of a
            // window handle.
            EXPECT_EQ(reinterpret_cast<intptr_t>(wl_create_window(&d)), 7);
            EXPECT_EQ(g_boxAnswer, std::to_string(ui::mb::OK));
        } else {
            // Taken beforehand so that the comparison at the end shows one single opening,
            // although the first OK was refused.
            int dialogs = Dialogs::Opened("Print Table");
            bool stayed = false;
            Dialogs::On("Print Table", [&](HWND d) {
                // Turns 'Fit to' on, since its size fields are disabled until then. The 0 entered
                // next makes OK raise the box.
                Dialogs::Click(d, 306);
                Dialogs::SetText(d, 318, "0");
                AnswerTheBox(c.enter, "Print Table");
                Dialogs::Click(d, 1);
                // Noted between the refused OK and Cancel: the dialog must have survived the box.
                stayed = wl_is_window(d) != 0;
                Dialogs::Click(d, 2);  // Cancel
            });
            al_print_job job = Job(grid);
            EXPECT_EQ(al_print_now(nullptr, &job), 0);
            EXPECT_TRUE(stayed);
            EXPECT_EQ(Dialogs::Opened("Print Table"), dialogs + 1);
        }
    }
}

TEST_F(PrintDialogs, ThePrintTableDialogShowsTheRequestAndKeepsItsChoicesOnlyOnSuccess) {
    ui::ScriptedPrompts prompts;
    HWND grid = Grid(3, 2, "Meter readings");
    // Two different sizes, so that fields 318 and 316 cannot be mixed up without the test
    // noticing.
    al_get_print_settings(0)->table_maxcols = 2;
    al_get_print_settings(0)->table_maxrows = 3;
    // The scheduler's count of finished jobs before anything is printed; the last check compares
    // against it.
    const int before = Completed("Beta");
    Dialogs::On("Print Table", [&](HWND d) {
        EXPECT_EQ(Dialogs::Text(d, 311), "Beta");
        EXPECT_EQ(Dialogs::Text(d, 301), "Meter readings");  // no title: the window's caption
        EXPECT_EQ(Dialogs::Text(d, 318), "2");
        EXPECT_EQ(Dialogs::Text(d, 316), "3");
        EXPECT_FALSE(Dialogs::Enabled(d, 318));  // fit is off
        EXPECT_FALSE(Dialogs::Enabled(d, 316));
        EXPECT_TRUE(Dialogs::Shown(d, 305));     // P&review...
        EXPECT_FALSE(Dialogs::Shown(d, 1002));   // no frame offers help
        EXPECT_FALSE(Dialogs::Shown(d, 314));    // Print Later stays hidden
        Dialogs::Click(d, 306);
        EXPECT_TRUE(Dialogs::Enabled(d, 318));
        EXPECT_TRUE(Dialogs::Enabled(d, 316));
        // Sizes that are not positive are refused and the dialog stays.
        Dialogs::SetText(d, 318, "0");
        Dialogs::Click(d, 1);
        // A wrong count ends the handler here, before the first prompt is read.
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0].text,
                  "'Fit to' sizes must be positive numbers.  Please correct this before continuing.");
        EXPECT_TRUE(wl_is_window(d));
        Dialogs::SetText(d, 318, "x");  // no number: the value stays 0
        Dialogs::Click(d, 1);
        EXPECT_EQ(prompts.shown().size(), 2u);
        // A valid size that is then cancelled: it must not reach the settings block, where 2 has
        // to remain.
        Dialogs::SetText(d, 318, "4");
        Dialogs::Click(d, 2);  // Cancel
    });
    al_print_job job = Job(grid);
    EXPECT_EQ(al_print_now(nullptr, &job), 0);
    EXPECT_EQ(al_get_print_settings(0)->table_fit, 0);  // cancelled: the settings stay
    EXPECT_EQ(al_get_print_settings(0)->table_maxcols, 2);

    Dialogs::On("Print Table", [&](HWND d) {
        EXPECT_EQ(Dialogs::Text(d, 318), "2");  // the block as it was, not the cancelled choice
        Dialogs::Click(d, 306);
        Dialogs::SetText(d, 318, "1");
        Dialogs::SetText(d, 316, "5");
        Dialogs::SetText(d, 301, "Readings in May");
        Dialogs::Click(d, 1);
    });
    // A new request, so nothing left in the cancelled one is carried over.
    job = Job(grid);
    EXPECT_EQ(al_print_now(nullptr, &job), 1);
    EXPECT_EQ(al_get_print_settings(0)->table_fit, 1);
    EXPECT_EQ(al_get_print_settings(0)->table_maxcols, 1);
    EXPECT_EQ(al_get_print_settings(0)->table_maxrows, 5);
    const std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Readings in May"), std::string::npos) << text;
    // Jobs finish in the scheduler some time after the call has returned, so the test waits for
    // the count.
    EXPECT_TRUE(uitest::spinUntil([&] { return Completed("Beta") == before + 1; }));  // the cancelled one printed nothing
}

TEST_F(PrintDialogs, ATitleWithLineBreaksPrintsOnTwoLines) {
    HWND grid = Grid(2, 2, "Caption");
    Dialogs::On("Print Table", [](HWND d) {
        EXPECT_EQ(Dialogs::Text(d, 301), "Meter\nreadings");
        Dialogs::Click(d, 1);
    });
    al_print_job job = Job(grid);
    job.title = "Meter\nreadings";
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    const std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Meter"), std::string::npos) << text;
    // The words must not share a line in the printed text, which they would if the break had
    // become a space.
    EXPECT_EQ(text.find("Meter readings"), std::string::npos) << text;
}

TEST_F(PrintDialogs, SetupFromThePrintDialogChangesThePrinterItPrintsOn) {
    HWND grid = Grid(2, 2, "On Alpha");
    Dialogs::On("Print Table", [&](HWND d) {
        EXPECT_EQ(Dialogs::Text(d, 311), "Beta");
        // The Print Setup dialog opens and closes within this click, through the handler
        // registered further down. By the next line the printer name must already have changed.
        Dialogs::Click(d, 313);  // &Setup...
        EXPECT_EQ(Dialogs::Text(d, 311), "Alpha");
        Dialogs::Click(d, 1);
    });
    Dialogs::On("Print Setup", [](HWND d) {
        auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(d, 104));
        // Row 0 is Alpha, the first queue in the list.
        list->setCurrentRow(0);
        Dialogs::Click(d, 201);
    });
    const int before = Completed("Alpha");
    al_print_job job = Job(grid);
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    // The request itself carries the printer chosen on the way, not the Beta it started with.
    EXPECT_STREQ(job.device, "Alpha");
    const std::string text = PrintedText("Alpha");
    EXPECT_NE(text.find("On Alpha"), std::string::npos) << text;
    EXPECT_EQ(Completed("Alpha"), before + 1);
}

TEST_F(PrintDialogs, HelpIsOfferedWhenTheFrameHasItAndTheReportDialogIsTheReportsOwn) {
    HWND frame = Frame(HelpFrame);
    // No window to print, so the request data below is handed straight to the function that runs
    // the dialog.
    al_print_job job = Job(nullptr);
    std::strcpy(job.device, "Beta");
    std::strcpy(job.port, "here");
    std::string title;
    al_print_settings settings{};
    // Tables and reports keep separate fit values in the same block. The 7 shown in the dialog
    // proves that the report's own are read.
    al_get_print_settings(0)->report_fit = 1;
    al_get_print_settings(0)->report_maxcols = 7;
    al::PrintRequestData d{&title, &settings, nullptr, &job, AL_PRINT_NOW, true};
    Dialogs::On("Print Report", [](HWND w) {
        EXPECT_TRUE(Dialogs::Shown(w, 1002));
        // The port is set in the job, so the printer reads as device "on" port.
        EXPECT_EQ(Dialogs::Text(w, 311), "Beta on here");
        EXPECT_EQ(Dialogs::Text(w, 318), "7");  // the report four
        EXPECT_TRUE(Dialogs::Enabled(w, 318));
        Dialogs::Click(w, 1002);
        Dialogs::Click(w, 2);
    });
    // Cancel ends the request with 0.
    EXPECT_EQ(al::RunPrintRequest(frame, d, [] { return true; }), 0);
    // The question on opening and the click on Help, both on topic 303.
    EXPECT_EQ(g_help, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 303}, {1, 303}}));
}

TEST_F(PrintDialogs, RequestCodeThreeAsksOnceAndPrintsEachWindowTheOwnerNames) {
    HWND owner = Frame(NextWindowOwner);
    HWND first = Grid(2, 2, "First");
    HWND second = Grid(2, 2, "Second");
    struct Case {
        std::vector<HWND> windows;
        int printed;
    };
    // A run of two windows, and a run whose owner has none to offer.
    const Case cases[] = {{{first, second}, 2}, {{}, 0}};
    for (const Case& c : cases) {
        const int before = Completed("Beta"), dialogs = Dialogs::Opened("Print Table");
        g_next = c.windows;
        g_asked = 0;
        Dialogs::On("Print Table", [](HWND d) {
            EXPECT_FALSE(Dialogs::Shown(d, 305));  // no preview for a run of windows
            EXPECT_EQ(Dialogs::Text(d, 301), "");  // no title: an empty one
            Dialogs::Click(d, 1);
        });
        // The job has no window of its own. The class name says what is printed, and next_message
        // says how to ask the owner for the next window.
        al_print_job job{};
        job.version = 4;
        job.flags = 1;
        job.name = "DOVRENTABLE";
        job.next_message = kNext;
        EXPECT_EQ(al_print_now(owner, &job), 1);
        // Each window takes one request and the final refusal one more: 2 + 1 = 3 for two windows,
        // 0 + 1 = 1 for none.
        EXPECT_EQ(g_asked, c.printed + 1);
        EXPECT_EQ(Dialogs::Opened("Print Table"), dialogs + 1);  // asked once for the whole run
        if (c.printed) {
            const std::string text = PrintedText("Beta");
            EXPECT_NE(text.find("r1c1"), std::string::npos) << text;
        }
        // Every named window is a print job of its own, so the completed count rises by 2 or stays
        // as it was.
        EXPECT_TRUE(uitest::spinUntil([&] { return Completed("Beta") == before + c.printed; }))
            << Completed("Beta") << " " << before;
    }
}

// A kind of three pages printed through the library's page loop; its first
// page clicks Cancel in the progress window.
int g_pages = 0;
bool g_cancel_on_first = false;
// Extra work for a test to do while the first page is being drawn; unset, nothing is called.
std::function<void()> g_on_first_page;
std::string g_document;
// Answers print requests for this kind and turns down the other modes. The page loop gets three
// callbacks: one sets the page count to 3, one draws the current page, and the last has nothing to
// do. The result says whether the loop got through.
int32_t ThreePages(HWND, int32_t mode, al_print_job* job) {
    if (mode != AL_PRINT_NOW) return 0;
    // Reset for each run, so the count shows how many pages this document drew.
    g_pages = 0;
    const bool printed = al::PrintPages(
        *job, "Three\r\npages", [job] { job->page_count = 3; },
        [job] {
            QPainter* p = al::PagePainter(*job);
            // The document name is read back from the printer behind the painter, where the
            // spooler name can be seen.
            g_document = dynamic_cast<QPrinter*>(p->device())->docName().toStdString();
            p->setFont(QFont("DejaVu Sans", 40));
            // The job's offsets are added so that the text is placed relative to them.
            p->drawText(QPointF(job->offset_x + 400, job->offset_y + 800),
                        QString("Page text %1").arg(job->current_page + 1));
            ++g_pages;
            if (g_on_first_page && job->current_page == 0) g_on_first_page();
            if (g_cancel_on_first && job->current_page == 0) {
                // The progress window is found by its title among the visible top-level windows;
                // 259 is its Cancel button.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->windowTitle() == QStringLiteral("Printing Pages") && w->isVisible())
                        Dialogs::Click(w, 259);
            }
        },
        [] {});
    return printed ? 1 : 0;
}

TEST_F(PrintDialogs, ACancelConfirmedInTheProgressWindowStopsAtTheNextPageAndIsReported) {
    // The job names its kind by the same string, "ThreePages", so the kind has to be registered
    // before printing.
    const al_print_class kind{0, "ThreePages", "Pages", ThreePages};
    ASSERT_EQ(al_print_register_class(&kind), 1);
    struct Case {
        bool cancel;
        int answer;  // the confirmation: 1 Yes, 2 No
        int32_t result, pages, cancelled;
    };
    // Cancel confirmed with Yes: result 0, one page drawn, reported as cancelled. Cancel taken
    // back with No: result 1 and all three pages, the same as when nothing is clicked.
    const Case cases[] = {{true, 1, 0, 1, 1}, {true, 2, 1, 3, 0}, {false, 0, 1, 3, 0}};
    // Watches the temporary folder: after each case no spool file may be left behind, whether
    // printed or cancelled.
    const TempFolder spool;
    for (const Case& c : cases) {
        const int jobsBefore = Jobs("Beta");
        g_cancel_on_first = c.cancel;
        // The confirmation opens only in the cases that click Cancel, so its handler is registered
        // only for those.
        if (c.cancel) {
            Dialogs::On("Cancel Requested", [a = c.answer](HWND w) {
                EXPECT_EQ(Dialogs::Text(w, 0xFFFF), "Are you sure you want to cancel?");
                Dialogs::Click(w, a);
            });
        }
        al_print_job job{};
        job.version = 4;
        job.name = "ThreePages";
        EXPECT_EQ(al_print_now(nullptr, &job), c.result) << c.cancel << c.answer;
        EXPECT_EQ(g_pages, c.pages) << c.cancel << c.answer;
        // The title holds a carriage return and a line feed, and each of the two became a dash.
        EXPECT_EQ(g_document, "Three--pages");  // the spooler's name: one line
        EXPECT_EQ(al_print_cancelled(&job), c.cancelled);
        for (QWidget* w : QApplication::topLevelWidgets())  // the progress window is gone
            EXPECT_FALSE(w->windowTitle() == QStringLiteral("Printing Pages") && w->isVisible());
        // A cancelled document never reaches the queue, not even its first page.
        EXPECT_EQ(Jobs("Beta"), jobsBefore + (c.cancelled ? 0 : 1)) << c.cancel << c.answer;
        EXPECT_TRUE(spool.Empty()) << c.cancel << c.answer;
    }
}

TEST_F(PrintDialogs, AQueueThatRefusesTheDocumentFailsThePrint) {
    const al_print_class kind{0, "ThreePages", "Pages", ThreePages};
    ASSERT_EQ(al_print_register_class(&kind), 1);
    const std::string ppd = std::string(KB_SOURCE_DIR) + "/toolkit/window/tests/fixtures/file-printer.ppd";
    // CUPS_SERVER points the command at the test's own scheduler socket, so the machine's printers
    // are left alone.
    const std::string admin = "CUPS_SERVER=" + full_ + "/cups.sock lpadmin ";
    ASSERT_EQ(std::system((admin + "-p Gamma -v file://" + full_ + "/out/Gamma.pdf -P " + ppd + " -E 2>/dev/null").c_str()), 0);
    // The list of printers is kept once read. Freeing it makes the next lookup read it again, with
    // Gamma in it.
    tk_printer_list_free();
    al::SetCurrentPrinter(tk_printer_find("Gamma", 0));
    ASSERT_STREQ(al_current_printer()->device, "Gamma");
    // The queue goes while its pages are drawn.
    g_cancel_on_first = false;
    // Removes the queue during the first page, after printing has started on a printer that was
    // still there.
    g_on_first_page = [&] { ASSERT_EQ(std::system((admin + "-x Gamma").c_str()), 0); };
    const TempFolder spool;
    al_print_job job{};
    job.version = 4;
    job.name = "ThreePages";
    EXPECT_EQ(al_print_now(nullptr, &job), 0);
    // The function refers to variables of this test and must not outlive it.
    g_on_first_page = nullptr;
    // All three pages were drawn: the lost queue does not stop the page loop but makes the print
    // as a whole fail.
    EXPECT_EQ(g_pages, 3);
    // A refused document is not a cancelled one; callers can tell the two failures apart by this.
    EXPECT_EQ(al_print_cancelled(&job), 0);
    EXPECT_TRUE(spool.Empty());
}

TEST_F(PrintDialogs, PrintedCellsTakeTheAlignmentOfTheirColumn) {
    // Column 0 left, 1 centred, 2 right; a short and a long text in each.
    owner.custom = [](al_table_notify* n) -> intptr_t {
        // The column number doubles as the alignment value: 0, 1 and 2.
        if (n->code == 0) n->align = n->col;
        return -1;
    };
    for (int c = 0; c < 3; ++c) {
        // Gives texts such as "a1" and "aaaaa2", whose words are unique in the printed page and
        // can be searched for.
        owner.cells[{0, c}] = std::string(1, char('a' + c)) + "1";
        owner.cells[{1, c}] = std::string(5, char('a' + c)) + "2";
    }
    HWND grid = Grid(2, 3, "Aligned");
    AnswerOk("Print Table");
    al_print_job job = Job(grid);
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    PrintedText("Beta");
    // Word boxes: the two texts of a column share their left edge, right edge or middle.
    const std::string box = printtest::Output("pdftotext -bbox " + full_ + "/out/Beta.pdf - 2>&1");
    // Finds the word between its tags, steps back to the start of its element and reads both edges
    // from there. The 6 skips the attribute's name, equals sign and opening quote.
    auto edges = [&](const std::string& word) {
        const size_t at = box.find(">" + word + "<");
        EXPECT_NE(at, std::string::npos) << word << box;
        const size_t open = box.rfind("<word", at);
        double xmin = 0, xmax = 0;
        std::sscanf(box.c_str() + box.find("xMin=\"", open) + 6, "%lf", &xmin);
        std::sscanf(box.c_str() + box.find("xMax=\"", open) + 6, "%lf", &xmax);
        return std::pair<double, double>{xmin, xmax};
    };
    const auto a1 = edges("a1"), a2 = edges("aaaaa2");
    const auto b1 = edges("b1"), b2 = edges("bbbbb2");
    const auto c1 = edges("c1"), c2 = edges("ccccc2");
    EXPECT_NEAR(a1.first, a2.first, 1.0);
    // Centred texts share the midpoint of their edges. The short one must also start well to the
    // right of the long one, so two texts at the same place would not pass.
    EXPECT_NEAR((b1.first + b1.second) / 2, (b2.first + b2.second) / 2, 1.0);
    EXPECT_GT(b1.first, b2.first + 10);
    EXPECT_NEAR(c1.second, c2.second, 1.0);
    EXPECT_GT(c1.first, c2.first + 10);
}

}  // namespace

namespace {

// What a preview window shows: its page as an image, Prev and Next.
struct PreviewState {
    bool prev_shown, prev_enabled, next_shown, next_enabled;
    QImage page;
};

// The page is the first child that is a button neither by its library class name nor by its Qt
// type. Null if the frame has no such child.
HWND PageWindowOf(HWND frame) {
    for (QWidget* c : frame->findChildren<QWidget*>())
        if (wl::ClassName(c) != "Button" && wl::ClassName(c) != "BUTTON" && !qobject_cast<QAbstractButton*>(c))
            return c;
    return nullptr;
}

// Brings the preview up to date and records what it shows. It must be called again after each page
// change, because the state is a copy of one moment.
PreviewState Look(HWND frame) {
    HWND page = PageWindowOf(frame);
    EXPECT_NE(page, nullptr);
    PreviewState s{};
    // EXPECT does not leave the function, so a missing page returns an empty state here.
    if (!page) return s;
    page->repaint();     // the first paint lays out and tells the frame
    // What the paint tells the frame travels as messages, so the buttons are read once these have
    // been handled.
    wl_flush_messages();
    s.prev_shown = Dialogs::Shown(frame, 101);
    s.prev_enabled = Dialogs::Enabled(frame, 101);
    s.next_shown = Dialogs::Shown(frame, 102);
    s.next_enabled = Dialogs::Enabled(frame, 102);
    s.page = page->grab().toImage();
    return s;
}

// Counts pixels in the darker half of the grey range, below 128 of 255, as a sign that text or
// lines were drawn.
int DarkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

class Preview : public PrintDialogs {};

TEST_F(Preview, PrevAndNextPageThroughTheTableAndAOnePagePreviewShowsNeither) {
    // Thirty columns are too wide for one sheet, so the table needs several pages.
    HWND wide = Grid(3, 30, "Wide table");
    const int before = Completed("Beta");
    std::vector<QImage> pages;
    int count = 0;
    // 305 opens the preview from within the dialog, and Cancel afterwards makes sure that nothing
    // is printed.
    Dialogs::On("Print Table", [](HWND d) { Dialogs::Click(d, 305); Dialogs::Click(d, 2); });
    Dialogs::On("Print Preview", [&](HWND f) {
        PreviewState s = Look(f);
        EXPECT_TRUE(s.prev_shown);
        EXPECT_FALSE(s.prev_enabled);
        EXPECT_TRUE(s.next_shown);
        EXPECT_TRUE(s.next_enabled);
        pages.push_back(s.page);
        // Next to the last page, then Prev once.
        for (count = 1; Dialogs::Enabled(f, 102) && count < 10; ++count) {
            Dialogs::Click(f, 102);
            pages.push_back(Look(f).page);
        }
        EXPECT_FALSE(Dialogs::Enabled(f, 102));
        EXPECT_TRUE(Dialogs::Enabled(f, 101));
        Dialogs::Click(f, 101);
        EXPECT_TRUE(Dialogs::Enabled(f, 102));
        // Going back must give the same picture, pixel for pixel, as on the way forward.
        EXPECT_EQ(Look(f).page, pages[pages.size() - 2]);
        Dialogs::Click(f, 100);  // OK
    });
    al_print_job job = Job(wide);
    EXPECT_EQ(al_print_now(nullptr, &job), 0);  // previewed, then cancelled
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(count, job.page_count);
    EXPECT_NE(pages[0], pages[1]);
    for (const QImage& page : pages) EXPECT_GT(DarkPixels(page), 50);
    // Saving an image does not create its folder, so that is done first.
    std::filesystem::create_directories(KB_TEST_OUTPUT);
    pages[0].save(QString::fromUtf8(KB_TEST_OUTPUT) + "/preview_table_page1.png");

    HWND small = Grid(2, 2, "Small table");
    Dialogs::On("Print Table", [](HWND d) { Dialogs::Click(d, 305); Dialogs::Click(d, 2); });
    Dialogs::On("Print Preview", [](HWND f) {
        PreviewState s = Look(f);
        EXPECT_FALSE(s.prev_shown);
        EXPECT_FALSE(s.next_shown);
        EXPECT_GT(DarkPixels(s.page), 50);
        Dialogs::Click(f, 100);
    });
    job = Job(small);
    EXPECT_EQ(al_print_now(nullptr, &job), 0);
    wl_flush_messages();
    EXPECT_EQ(Completed("Beta"), before);  // a preview prints nothing
}

TEST_F(Preview, AReportPreviewsThroughItsOwnPagesWithoutAPrinterContextOfItsCaller) {
    // A report window previewed straight away: the preview takes a context itself.
    al_report* r = al_report_open(0);
    // 150 lines are more than one page holds, so Next has something to show.
    for (int i = 0; i < 150; ++i) al_report_printf(r, "Line %d of the report\n", i);
    al_report_end(r);
    HWND w = printtest::ReportWindow(r, "Report");
    ASSERT_NE(w, nullptr);
    made.push_back(w);
    // The job keeps a pointer to this, so it has to live until the preview has returned.
    al::ReportWork work;
    work.title = "Previewed";
    work.settings = *al_get_print_settings(0);
    al_print_job job = Job(w);
    job.work = &work;
    Dialogs::On("Print Preview", [](HWND f) {
        PreviewState s = Look(f);
        EXPECT_TRUE(s.next_shown);
        EXPECT_GT(DarkPixels(s.page), 50);
        Dialogs::Click(f, 102);
        EXPECT_TRUE(Dialogs::Enabled(f, 101));
        Dialogs::Click(f, 100);
    });
    EXPECT_EQ(al_print_preview(nullptr, &job), 1);
    EXPECT_GT(job.page_count, 1);
    EXPECT_EQ(job.printer_dc, nullptr);  // its own context is gone again
    EXPECT_TRUE(work.breaks.empty());    // and the layout freed (mode 6)
    // The window goes first, as it still shows the report that is freed next.
    wl_close_window(w);
    al_report_free(r);
}

}  // namespace

namespace {

class PrintSetup : public PrintDialogs {};

// Returns the texts of a dialog's list in row order. A missing list is recorded as a failure and
// gives an empty result.
std::vector<std::string> Lines(HWND dialog, int id) {
    std::vector<std::string> out;
    auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(dialog, id));
    EXPECT_NE(list, nullptr);
    if (!list) return out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Makes the given rows the whole selection. A single row also becomes the current one; with
// several rows the current row is left as the list has it.
void Select(HWND dialog, int id, const std::vector<int>& rows) {
    auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(dialog, id));
    ASSERT_NE(list, nullptr);
    list->clearSelection();
    for (int r : rows) list->item(r)->setSelected(true);
    if (rows.size() == 1) list->setCurrentRow(rows[0]);
}

TEST_F(PrintSetup, TheListNamesEachPrinterAndOkMakesTheChosenOneCurrent) {
    ui::ScriptedPrompts prompts;
    ASSERT_STREQ(al_current_printer()->device, "Beta");  // the default
    al_print_job job{};
    job.version = 4;
    // Gives the job a context on the current printer before any dialog opens, so the loop can
    // check that the job follows each change.
    ASSERT_TRUE(al::BeginJobContext(job, nullptr));
    EXPECT_STREQ(job.device, "Beta");
    struct Case {
        const char* what;
        int row;
        int button;  // 201 OK, 2 Cancel, 104 a double click
        const char* current;
        const char* saved;
    };
    // The cases build on each other: the second leaves Alpha current, so the double click on Beta
    // in the third is a visible change.
    const Case cases[] = {
        {"Cancel keeps the printer", 0, 2, "Beta", ""},
        {"OK takes the chosen one", 0, 201, "Alpha", "Alpha"},
        {"a double click acts as OK", 1, 104, "Beta", "Beta"},
    };
    for (const Case& c : cases) {
        Dialogs::On("Print Setup", [&](HWND d) {
            // Queues without a location: their names alone; the PDF printer last.
            EXPECT_EQ(Lines(d, 104), (std::vector<std::string>{"Alpha", "Beta", "Print to PDF"}));
            auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(d, 104));
            EXPECT_EQ(list->item(list->currentRow())->text().toStdString(), al_current_printer()->device);
            EXPECT_FALSE(Dialogs::Shown(d, 1001));
            Select(d, 104, {c.row});
            // WM_COMMAND carries the control's id in the low word and the notice in the high word,
            // where 2 is a list box's double click.
            if (c.button == 104) wl_send_message(d, WM_COMMAND, 104 | (2 << 16), 0);
            else Dialogs::Click(d, c.button);
            EXPECT_FALSE(wl_is_window(d) && !d->isHidden()) << c.what;
        });
        // The result is 1 after Cancel as well, so it does not tell whether the printer changed.
        EXPECT_EQ(al_print_setup(nullptr, &job), 1);
        EXPECT_STREQ(al_current_printer()->device, c.current) << c.what;
        EXPECT_STREQ(al_get_print_settings(0)->device, c.saved) << c.what;
        EXPECT_STREQ(job.device, c.current) << c.what;  // the job measures the current printer
    }
    EXPECT_TRUE(prompts.shown().empty());
    // Releases the context taken at the start.
    al::EndJobContext(job);
}

// A queue with a location is listed on it, as a printer on its port; one
// without is listed by its name alone, in Print Setup and in the print dialog.
TEST_F(PrintSetup, AQueueIsListedOnItsLocationOrByItsNameAlone) {
    ui::ScriptedPrompts prompts;
    const std::string ppd = std::string(KB_SOURCE_DIR) + "/toolkit/window/tests/fixtures/file-printer.ppd";
    ASSERT_EQ(std::system(("CUPS_SERVER=" + full_ + "/cups.sock lpadmin -p Gamma -L 'Room 12' -v file://" + full_ +
                           "/out/Gamma.pdf -P " + ppd + " -E 2>/dev/null")
                              .c_str()),
              0);
    tk_printer_list_free();
    // The current printer is held apart from the list, so both are dropped to be looked up afresh.
    al_current_printer_free();
    std::vector<std::string> lines;
    Dialogs::On("Print Setup", [&](HWND d) {
        lines = Lines(d, 104);
        Dialogs::Click(d, 2);
    });
    // Both the owner and the job may be null: the dialog then just sets the current printer.
    al_print_setup(nullptr, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Alpha", "Beta", "Gamma on Room 12", "Print to PDF"}));
    // The print dialog names the printer it prints on the same way.
    for (const char* device : {"Beta", "Gamma"}) {
        al::SetCurrentPrinter(tk_printer_find(device, 0));
        std::string shown;
        Dialogs::On("Print Table", [&](HWND d) {
            shown = Dialogs::Text(d, 311);
            Dialogs::Click(d, 2);
        });
        al_print_job job = Job(Grid(2, 2));
        al_print_now(nullptr, &job);
        // Beta has no location and shows its bare name; Gamma was created with one and shows it
        // after "on".
        EXPECT_EQ(shown, std::string(device) == "Beta" ? "Beta" : "Gamma on Room 12");
    }
    al_current_printer_free();
}

// "&Setup..." opens the chosen printer's own dialog, not the default's; after
// OK the landscape flag follows the orientation chosen there, after Cancel in
// either dialog it stays.
TEST_F(PrintSetup, ThePrintersOwnSettingsDialogDecidesTheOrientation) {
    ui::ScriptedPrompts prompts;
    struct Case {
        const char* what;
        int row;
        bool answered;    // OK in the printer's own dialog
        bool landscape;   // chosen there
        int button;       // then 201 OK or 2 Cancel in Print Setup
        int32_t flagBefore, flagAfter;
        const char* device;
    };
    const Case cases[] = {
        {"Alpha, landscape, OK", 0, true, true, 201, 0, 1, "Alpha"},
        {"Alpha, portrait, OK", 0, true, false, 201, 1, 0, "Alpha"},
        {"Beta, landscape, OK", 1, true, true, 201, 0, 1, "Beta"},
        {"own dialog cancelled", 0, false, true, 201, 0, 0, "Alpha"},
        {"Print Setup cancelled", 0, true, true, 2, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly found printer and a reset settings block, so an
        // orientation chosen in one cannot colour the next.
        al_current_printer_free();
        *al_get_print_settings(0) = al_print_settings{0, 1, 1, 0, 0, 1, 1, 0, {0}, c.flagBefore};
        Dialogs::On("Print Setup", [&](HWND d) {
            // The row is chosen before Setup is clicked, since the printer's own dialog opens for
            // the row selected at that moment.
            Select(d, 104, {c.row});
            if (c.answered)
                prompts.answerPrinterSettings([&](ui::PrinterSettingsRequest& s) { s.landscape = c.landscape; });
            else
                prompts.cancelPrinterSettings();
            Dialogs::Click(d, 103);  // &Setup...
            Dialogs::Click(d, c.button);
        });
        al_print_setup(nullptr, nullptr);
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::PrinterSettings), 1) << c.what;
        const std::string chosen = c.row == 0 ? "Alpha" : "Beta";
        EXPECT_EQ(prompts.last().printerSettings.printerName, chosen) << c.what;
        EXPECT_EQ(prompts.last().title, "Properties of " + chosen) << c.what;
        // Landscape chosen over 0 gives 1 and portrait chosen over 1 gives 0, while a Cancel in
        // either dialog leaves the earlier value.
        EXPECT_EQ(al_get_print_settings(0)->landscape, c.flagAfter) << c.what;
        EXPECT_STREQ(al_get_print_settings(0)->device, c.device) << c.what;
        // The prompts count from the last clear, and each case expects exactly one.
        prompts.clear();
    }
}

// A queue that lists no page sizes (a raw queue, without a driver) keeps the
// orientation chosen in its own dialog, and Print Setup the landscape flag.
TEST_F(PrintSetup, AQueueWithoutPageSizesKeepsTheOrientationChosen) {
    ui::ScriptedPrompts prompts;
    ASSERT_EQ(std::system(("CUPS_SERVER=" + full_ + "/cups.sock lpadmin -p Delta -v file://" + full_ +
                           "/out/Delta.prn -E 2>/dev/null")
                              .c_str()),
              0);
    tk_printer_list_free();
    al_current_printer_free();
    *al_get_print_settings(0) = al_print_settings{0, 1, 1, 0, 0, 1, 1, 0, {0}, 0};
    ui::PrinterSettingsRequest asked;
    Dialogs::On("Print Setup", [&](HWND d) {
        ASSERT_EQ(Lines(d, 104), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Print to PDF"}));
        // Row 2 is Delta, which sorts in after Beta.
        Select(d, 104, {2});
        prompts.answerPrinterSettings([&](ui::PrinterSettingsRequest& s) {
            // Copied out before the change, so the test can look at what the dialog was offered
            // after it has closed.
            asked = s;
            s.landscape = true;
        });
        Dialogs::Click(d, 103);  // &Setup...
        Dialogs::Click(d, 201);
    });
    al_print_setup(nullptr, nullptr);
    EXPECT_TRUE(asked.papers.empty());
    EXPECT_EQ(al_get_print_settings(0)->landscape, 1);
    EXPECT_STREQ(al_get_print_settings(0)->device, "Delta");
    // The orientation is kept in the printer's own device mode as well as in the settings block.
    EXPECT_EQ(al_current_printer()->devMode->orientation, TK_DMORIENT_LANDSCAPE);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0) << ::testing::PrintToString(prompts.texts());
    al_current_printer_free();
}

// From the print queue: Setup, Alpha, its own dialog in landscape on A4; a
// table then prints on Alpha in landscape A4.
TEST_F(PrintSetup, ATablePrintsAsThePrintersOwnDialogWasLeft) {
    ui::ScriptedPrompts prompts;
    *al_get_print_settings(0) = al_print_settings{0, 1, 1, 0, 0, 1, 1, 0, {0}, 0};
    ASSERT_STREQ(al_current_printer()->device, "Beta");
    // An empty queue is enough here: its dialog serves just as the way to Setup.
    al_print_queue* q = al_queue_create(0);
    ASSERT_NE(q, nullptr);
    Dialogs::On("Print Queue", [](HWND d) {
        Dialogs::Click(d, 207);  // &Setup...
        Dialogs::Click(d, 2);
    });
    // Runs nested in the queue dialog's handler, during its click on 207.
    Dialogs::On("Print Setup", [&](HWND d) {
        Select(d, 104, {0});
        prompts.answerPrinterSettings([](ui::PrinterSettingsRequest& s) {
            s.landscape = true;
            s.paper = "A4";
        });
        Dialogs::Click(d, 103);  // &Setup...
        Dialogs::Click(d, 201);
    });
    EXPECT_EQ(al_queue_print(nullptr, q, 0), 1);
    al_queue_destroy(q);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::PrinterSettings), 1);
    EXPECT_EQ(prompts.last().printerSettings.printerName, "Alpha");
    EXPECT_EQ(al_get_print_settings(0)->landscape, 1);
    EXPECT_STREQ(al_get_print_settings(0)->device, "Alpha");

    HWND grid = Grid(2, 2, "Landscape on Alpha");
    AnswerOk("Print Table");
    al_print_job job = Job(grid);
    ASSERT_EQ(al_print_now(nullptr, &job), 1);
    EXPECT_STREQ(job.device, "Alpha");
    const std::string text = PrintedText("Alpha");
    EXPECT_NE(text.find("Landscape on Alpha"), std::string::npos) << text;
    // The sheet size is read from the finished PDF, so it shows what was really printed and not
    // merely what was requested.
    const std::string info = printtest::Output("pdfinfo " + full_ + "/out/Alpha.pdf 2>&1");
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the 10 characters of the label and the spaces after it; the value runs to the end of
    // the line. Upright A4 is 595 x 842 points, so landscape swaps the two.
    const size_t from = info.find_first_not_of(' ', at + 10);
    EXPECT_EQ(info.substr(from, info.find('\n', from) - from), "842 x 595 pts (A4)") << info;
}

TEST_F(PrintSetup, HelpGoesToTheFrame) {
    HWND frame = Frame(HelpFrame);
    Dialogs::On("Print Setup", [](HWND d) {
        EXPECT_TRUE(Dialogs::Shown(d, 1001));
        Dialogs::Click(d, 1001);
        Dialogs::Click(d, 2);
    });
    al_print_setup(frame, nullptr);
    // Topic 301 belongs to Print Setup: first the question whether help exists, then the click.
    EXPECT_EQ(g_help, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 301}, {1, 301}}));
}

// A kind whose queued job is one number; printing notes it, modifying adds 10.
std::vector<int32_t> g_numbers;
// Serves jobs from the queue. The stored number is read back first, whatever the mode, and a
// failed read ends with 0. Modifying writes a new job to the same queue in place of the old one,
// so 2 becomes 12.
int32_t QueuedNumber(HWND, int32_t mode, al_print_job* job) {
    int32_t n = 0;
    if (!al_queue_read(&n, 4, job->queue)) return 0;
    if (mode == AL_PRINT_QUEUED) {
        g_numbers.push_back(n);
        return 1;
    }
    if (mode != AL_PRINT_MODIFY) return 0;
    n += 10;
    if (!al_queue_add_job(nullptr, job, ("number " + std::to_string(n)).c_str())) return 0;
    const int32_t ok = al_queue_write(&n, 4, job->queue);
    // Closing the job with the result of the write tells the queue whether its data is complete.
    al_queue_end_job(job->queue, ok);
    return ok;
}

// Starts each test with a queue of three finished jobs holding 1, 2 and 3. A job is added, then
// written, then ended, in that order.
class PrintQueueDialog : public PrintDialogs {
protected:
    void SetUp() override {
        // The base comes first, as it resets the shared state before the kind is registered and
        // the queue filled.
        PrintDialogs::SetUp();
        const al_print_class kind{0, "QueuedNumber", "Numbers", QueuedNumber};
        ASSERT_EQ(al_print_register_class(&kind), 1);
        g_numbers.clear();
        q = al_queue_create(0);
        ASSERT_NE(q, nullptr);
        for (int32_t n : {1, 2, 3}) {
            al_print_job job{};
            job.version = 4;
            job.queue = q;
            job.name = "QueuedNumber";
            ASSERT_EQ(al_queue_add_job(nullptr, &job, ("number " + std::to_string(n)).c_str()), 1);
            ASSERT_EQ(al_queue_write(&n, 4, q), 1);
            ASSERT_EQ(al_queue_end_job(q, 1), 1);
        }
    }
    void TearDown() override {
        // The queue is released before the base takes its own setup down.
        al_queue_destroy(q);
        PrintDialogs::TearDown();
    }
    al_print_queue* q = nullptr;
};

TEST_F(PrintQueueDialog, SelectionEnablesModifyAndDeleteWhichAskFirst) {
    ui::ScriptedPrompts prompts;
    Dialogs::On("Print Queue", [&](HWND d) {
        // A line is the kind's title, a colon and the text given when the job was added.
        EXPECT_EQ(Lines(d, 203),
                  (std::vector<std::string>{"Numbers: number 1", "Numbers: number 2", "Numbers: number 3"}));
        EXPECT_FALSE(Dialogs::Enabled(d, 205));
        EXPECT_FALSE(Dialogs::Enabled(d, 206));
        EXPECT_FALSE(Dialogs::Shown(d, 3));
        Select(d, 203, {0, 2});
        EXPECT_FALSE(Dialogs::Enabled(d, 205));  // Modify: exactly one
        EXPECT_TRUE(Dialogs::Enabled(d, 206));
        // Message box answers: 7 is No and leaves the three jobs, 6 is Yes and deletes the two
        // selected.
        prompts.answerMsgBox(7);  // No
        Dialogs::Click(d, 206);
        EXPECT_EQ(Lines(d, 203).size(), 3u);
        prompts.answerMsgBox(6);  // Yes
        Dialogs::Click(d, 206);
        EXPECT_EQ(Lines(d, 203), std::vector<std::string>{"Numbers: number 2"});
        Select(d, 203, {0});
        EXPECT_TRUE(Dialogs::Enabled(d, 205));
        // Calls the kind with the modify mode: 2 + 10 = 12. The double click below adds another 10
        // and gives 22.
        Dialogs::Click(d, 205);  // Modify
        EXPECT_EQ(Lines(d, 203), std::vector<std::string>{"Numbers: number 12"});
        wl_send_message(d, WM_COMMAND, 203 | (2 << 16), 0);  // a double click modifies too
        EXPECT_EQ(Lines(d, 203), std::vector<std::string>{"Numbers: number 22"});
        Dialogs::Click(d, 2);  // Close
    });
    EXPECT_EQ(al_queue_print(nullptr, q, 0), 1);
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[1].text, "Are you sure?");
    EXPECT_EQ(prompts.shown()[1].title, "Delete Items in Queue");
    EXPECT_TRUE(g_numbers.empty());  // closed without printing
    // Closing the dialog keeps what is left in the queue, here the modified job.
    EXPECT_EQ(al_queue_count(q), 1);
}

TEST_F(PrintQueueDialog, PrintPrintsEveryJobAndCloses) {
    Dialogs::On("Print Queue", [](HWND d) {
        Dialogs::Click(d, 1);
        EXPECT_FALSE(wl_is_window(d) && !d->isHidden());
    });
    EXPECT_EQ(al_queue_print(nullptr, q, 0), 1);
    // The jobs were printed in the order in which they were added.
    EXPECT_EQ(g_numbers, (std::vector<int32_t>{1, 2, 3}));
    // Printed jobs leave the queue.
    EXPECT_EQ(al_queue_count(q), 0);
}

TEST_F(PrintQueueDialog, SetupAndHelpFromTheQueue) {
    HWND frame = Frame(HelpFrame);
    Dialogs::On("Print Queue", [](HWND d) {
        EXPECT_TRUE(Dialogs::Shown(d, 3));
        Dialogs::Click(d, 3);
        Dialogs::Click(d, 207);  // &Setup...
        Dialogs::Click(d, 2);
    });
    Dialogs::On("Print Setup", [](HWND d) { Dialogs::Click(d, 2); });
    EXPECT_EQ(al_queue_print(frame, q, 0), 1);
    // The Setup button opened the dialog once, over the queue's own.
    EXPECT_EQ(Dialogs::Opened("Print Setup"), 1);
    // The setup dialog over the queue's asks through it.
    EXPECT_EQ(g_help, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 302}, {1, 302}, {0, 301}}));
}

}  // namespace
