// The printer list against the test schedulers
// (platform/testing/PrintSchedulers.h): two file-device queues, Alpha and
// Beta (the default), and a second scheduler without queues.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/PrintSchedulers.h"
#include "platform/testing/SpinUntil.h"
#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/InstallSettings.h"
#include "toolkit/window/Report.h"
#include "toolkit/window/Printers.h"
#include "platform/testing/TestPaths.h"

namespace {

// As a child process without an application (before the test main makes one):
// the queues are listed, but none opens and no context is made, where a
// QPrinter would end the process.
const int kWithoutApplication = [] {
    if (!getenv("KB_PRINTERS_CHILD")) return 0;
    TK_PRINTER* r = tk_printer_count() == 3 ? tk_printer_get(-1, 1) : nullptr;
    bool ok = r && !r->devMode && !r->printer && tk_printer_create_dc(r) == nullptr &&
              tk_printer_set_orientation(r, TK_DMORIENT_LANDSCAPE) == 0;
    _Exit(ok ? 0 : 1);
}();

using testsupport::PrintSchedulers;
std::string Output(const std::string& command) { return PrintSchedulers::Output(command); }

// Points libcups at a scheduler; it keeps the server it first used, so it is
// told again each time.
void UseScheduler(const std::string& socket) {
    setenv("CUPS_SERVER", socket.c_str(), 1);
    static void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (cups)
        if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(cups, "cupsSetServer"))) set(socket.c_str());
    tk_printer_list_free();
}

class Printers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        started_ = testsupport::PrintSchedulers::Ready();
        full_ = testsupport::PrintSchedulers::Full();
        empty_ = testsupport::PrintSchedulers::Empty();
        // A scratch folder of the suite's own.
        char pattern[] = "/tmp/kb-printers-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    static void TearDownTestSuite() {
        // The suites after this one see no scheduler, as when they run alone.
        testsupport::PrintSchedulers::Use("");
        tk_printer_list_free();
        std::filesystem::remove_all(root_);
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the test scheduler did not start";
        // The pair serves the whole run: each test starts from its queues as made.
        ASSERT_TRUE(testsupport::PrintSchedulers::Reset()) << "the test scheduler could not be reset";
        UseScheduler(full_ + "/cups.sock");
    }
    void TearDown() override { tk_printer_list_free(); }

    static std::string Lpstat(const std::string& args) { return PrintSchedulers::Lpstat(args); }

    static inline std::string root_, full_, empty_;
    static inline bool started_ = false;
};

}  // namespace

TEST_F(Printers, TwoQueuesAndThePdfPrinterTheDefaultCurrentFoundInAnyCase) {
    EXPECT_EQ(tk_printer_count(), 3);
    int32_t current = tk_printer_current();
    ASSERT_GE(current, 0);
    TK_PRINTER* beta = tk_printer_get(-1, 1);
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->device, "Beta");
    EXPECT_EQ(beta->flags & 1u, 1u);
    EXPECT_EQ(tk_printer_get(current, 1), beta);
    EXPECT_STREQ(beta->driver, "Kestrabel Test File Printer");

    EXPECT_EQ(tk_printer_find("aLPHA", 1), tk_printer_get(1 - current, 1));
    EXPECT_EQ(tk_printer_find("Gamma", 1), nullptr);
    ASSERT_NE(tk_printer_get(2, 1), nullptr);
    EXPECT_STREQ(tk_printer_get(2, 1)->device, "Print to PDF");  // after the queues
    EXPECT_EQ(tk_printer_find("print to pdf", 1), tk_printer_get(2, 1));
    EXPECT_EQ(tk_printer_get(3, 1), nullptr);
    EXPECT_EQ(tk_printer_select(3), 0);
    EXPECT_EQ(tk_printer_select(1 - current), 1);
    EXPECT_STREQ(tk_printer_get(-1, 1)->device, "Alpha");
}

TEST_F(Printers, TheDeviceModeHoldsTheQueuesDefaults) {
    TK_PRINTER* r = tk_printer_find("Alpha", 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->devMode, nullptr);
    EXPECT_EQ(r->devModeSize, sizeof(TK_DEVMODE));
    EXPECT_EQ(r->devMode->orientation, TK_DMORIENT_PORTRAIT);
    EXPECT_EQ(r->devMode->paperSize, 1);  // the PPD's default, US Letter
    EXPECT_EQ(r->devMode->copies, 1);
    EXPECT_EQ(r->devMode->duplex, 1);
}

TEST_F(Printers, OrientationIsSetOnceAndCopiesKeepTheirOwnSettings) {
    TK_PRINTER* list = tk_printer_find("Alpha", 1);
    TK_PRINTER* copy = tk_printer_copy(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags & 1u, 0u);
    EXPECT_NE(copy->devMode, list->devMode);
    EXPECT_EQ(copy->device, list->device);

    EXPECT_EQ(tk_printer_set_orientation(copy, 0), 0);
    EXPECT_EQ(tk_printer_set_orientation(copy, TK_DMORIENT_LANDSCAPE), 1);
    EXPECT_EQ(copy->devMode->orientation, TK_DMORIENT_LANDSCAPE);
    EXPECT_EQ(copy->devMode->paperSize, 1);  // the other settings are the queue's
    // Already so: nothing is merged, so the block stays as it was marked.
    copy->devMode->fields = TK_DM_ORIENTATION;
    EXPECT_EQ(tk_printer_set_orientation(copy, TK_DMORIENT_LANDSCAPE), 1);
    EXPECT_EQ(copy->devMode->fields, TK_DM_ORIENTATION);
    EXPECT_EQ(list->devMode->orientation, TK_DMORIENT_PORTRAIT);

    EXPECT_EQ(tk_printer_free(list), 0);  // a list record stays
    EXPECT_EQ(tk_printer_free(copy), 1);
    EXPECT_STREQ(tk_printer_find("alpha", 1)->device, "Alpha");

    TK_PRINTER* second = tk_printer_find("alpha", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->flags & 1u, 0u);
    EXPECT_EQ(tk_printer_free(second), 1);
}

// The settings dialog opens for the record's own queue, starts on the
// record's settings, offers what the queue offers, and what it gives back is
// the record's; Cancel leaves the record as it was.
TEST_F(Printers, ThePropertiesPromptIsTheRecordsQueueAndItsAnswerIsKept) {
    ui::ScriptedPrompts prompts;
    ui::setPrompts(&prompts);
    struct Case {
        const char* device;
        bool ok;
        bool landscape;
        const char* paper;
        int copies, duplex;
        int16_t paperCode;
    };
    const Case cases[] = {
        {"Alpha", true, true, "A4", 2, 2, 9},
        {"Alpha", false, true, "A4", 3, 3, 1},
        {"Beta", true, false, "Letter", 1, 3, 1},
    };
    for (const Case& c : cases) {
        TK_PRINTER* r = tk_printer_find(c.device, 0);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->devMode, nullptr);
        const TK_DEVMODE before = *r->devMode;
        if (c.ok)
            prompts.answerPrinterSettings([&](ui::PrinterSettingsRequest& s) {
                s.landscape = c.landscape;
                s.paper = c.paper;
                s.copies = c.copies;
                s.duplex = c.duplex;
            });
        else
            prompts.cancelPrinterSettings();
        EXPECT_EQ(tk_printer_properties(nullptr, r, 1), c.ok ? 1 : 2) << c.device;
        const ui::PrinterSettingsRequest& asked = prompts.last().printerSettings;
        EXPECT_EQ(asked.title, std::string("Properties of ") + c.device);
        EXPECT_EQ(asked.printerName, c.device);
        // The queue's defaults: portrait letter, one copy, one-sided.
        EXPECT_FALSE(asked.landscape);
        EXPECT_EQ(asked.paper, "Letter");
        EXPECT_EQ(asked.copies, 1);
        EXPECT_EQ(asked.duplex, 1);
        std::vector<std::string> papers;
        for (const auto& paper : asked.papers) papers.push_back(paper.key);
        std::sort(papers.begin(), papers.end());
        EXPECT_EQ(papers, (std::vector<std::string>{"A4", "Letter"}));
        EXPECT_EQ(asked.duplexModes, (std::vector<int>{1, 2, 3}));
        const TK_DEVMODE& dm = *r->devMode;
        if (!c.ok) {
            EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0) << c.device;
        } else {
            EXPECT_EQ(dm.orientation, c.landscape ? TK_DMORIENT_LANDSCAPE : TK_DMORIENT_PORTRAIT) << c.device;
            EXPECT_EQ(dm.paperSize, c.paperCode) << c.device;
            EXPECT_EQ(dm.copies, c.copies) << c.device;
            EXPECT_EQ(dm.duplex, c.duplex) << c.device;
            EXPECT_EQ(dm.fields & (TK_DM_ORIENTATION | TK_DM_PAPERSIZE | TK_DM_COPIES | TK_DM_DUPLEX),
                      TK_DM_ORIENTATION | TK_DM_PAPERSIZE | TK_DM_COPIES | TK_DM_DUPLEX);
            // Applied again without prompting, the settings stay.
            EXPECT_EQ(tk_printer_properties(nullptr, r, 0), 1);
            EXPECT_EQ(dm.paperSize, c.paperCode);
            EXPECT_EQ(dm.copies, c.copies);
        }
        tk_printer_free(r);
    }
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
    TK_PRINTER none{};
    EXPECT_EQ(tk_printer_properties(nullptr, &none, 1), 0);
    ui::setPrompts(nullptr);
}

TEST_F(Printers, APagePrintedToAQueueReadsBack) {
    TK_PRINTER* r = tk_printer_find("Alpha", 0);
    ASSERT_EQ(tk_printer_set_orientation(r, TK_DMORIENT_LANDSCAPE), 1);
    TK_PRINTER_DC dc = tk_printer_create_dc(r);
    ASSERT_NE(dc, nullptr);
    QPainter* painter = tk_printer_dc_painter(dc);
    painter->setFont(QFont("DejaVu Sans", 24));
    painter->drawText(QPointF(200, 400), "Kestrabel interval report");
    EXPECT_EQ(tk_printer_dc_new_page(dc), 1);
    painter->drawText(QPointF(200, 400), "Second page");
    EXPECT_EQ(tk_printer_dc_delete(dc), 1);
    tk_printer_free(r);

    // The job is done when the queue has no job left that is not completed.
    const std::string out = full_ + "/out/Alpha.pdf";
    ASSERT_EQ(PrintSchedulers::Finish("Alpha"), "");
    std::string text = Output("pdftotext -layout " + out + " - 2>&1");
    EXPECT_NE(text.find("Kestrabel interval report"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
    EXPECT_EQ(PrintSchedulers::PdfInfo(out, "Pages"), "2");
    EXPECT_EQ(PrintSchedulers::PdfInfo(out, "Page size"), "792 x 612 pts (letter)");  // the queue's letter, landscape
}

// Run as root, the scheduler hands a job to its filter as its own user, who
// must still reach the scheduler's files when they were asked for below a
// folder only root may enter.
TEST_F(Printers, AQueueOfASchedulerAskedForInAPrivateFolderPrints) {
    const std::string folder = root_ + "/private/scheduler";
    std::filesystem::create_directories(root_ + "/private");
    std::filesystem::permissions(root_ + "/private", std::filesystem::perms::owner_all);
    ASSERT_TRUE(PrintSchedulers::Start(folder));
    UseScheduler(folder + "/cups.sock");
    TK_PRINTER* r = tk_printer_find("Alpha", 0);
    ASSERT_NE(r, nullptr);
    TK_PRINTER_DC dc = tk_printer_create_dc(r);
    ASSERT_NE(dc, nullptr);
    tk_printer_dc_painter(dc)->drawText(QPointF(200, 400), "Private folder");
    EXPECT_EQ(tk_printer_dc_delete(dc), 1);
    tk_printer_free(r);
    EXPECT_EQ(PrintSchedulers::Finish("Alpha", folder), "");
    EXPECT_EQ(PrintSchedulers::PdfInfo(folder + "/out/Alpha.pdf", "Pages"), "1");
    PrintSchedulers::Stop(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A scheduler without queues, or none at all: the PDF printer alone, current.
TEST_F(Printers, WithoutAQueueThePdfPrinterIsTheOnlyOneAndCurrent) {
    for (const std::string& socket : {empty_ + "/cups.sock", root_ + "/no-scheduler/cups.sock"}) {
        SCOPED_TRACE(socket);
        UseScheduler(socket);
        EXPECT_EQ(tk_printer_count(), 1);
        EXPECT_EQ(tk_printer_current(), 0);
        ASSERT_NE(tk_printer_get(-1, 1), nullptr);
        EXPECT_STREQ(tk_printer_get(-1, 1)->device, "Print to PDF");
        EXPECT_EQ(tk_printer_find("Alpha", 1), nullptr);
    }
    // Its own settings dialog offers every paper the block carries and no
    // two-sided printing; what it gives back is the record's.
    ui::ScriptedPrompts prompts;
    prompts.answerPrinterSettings([](ui::PrinterSettingsRequest& s) {
        s.landscape = true;
        s.paper = "A5";
    });
    TK_PRINTER* r = tk_printer_get(-1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tk_printer_properties(nullptr, r, 1), 1);
    const ui::PrinterSettingsRequest& asked = prompts.last().printerSettings;
    EXPECT_EQ(asked.papers.size(), 9u);
    EXPECT_TRUE(asked.duplexModes.empty());
    EXPECT_EQ(r->devMode->orientation, TK_DMORIENT_LANDSCAPE);
    EXPECT_EQ(r->devMode->paperSize, 11);
    tk_printer_free(r);
}

// With no scheduler at all the PDF printer asks for its file when the
// document starts and writes the pages there once it ends; a cancel prints
// nothing, and a file that cannot be written is told.
TEST_F(Printers, ThePdfPrinterAsksForItsFileAndWritesThePagesThere) {
    UseScheduler(root_ + "/no-scheduler/cups.sock");
    const std::string dir = root_ + "/pdf";
    std::filesystem::create_directory(dir);
    ui::ScriptedPrompts prompts;
    ui::setPrompts(&prompts);
    struct Case {
        const char* name;
        std::string file;  // "" cancels the file dialog
        bool printed;
        const char* message;
    };
    const Case cases[] = {
        {"answered", dir + "/chart.pdf", true, ""},
        {"cancelled", "", false, ""},
        {"no such folder", dir + "/missing/chart.pdf", false, "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        if (c.file.empty()) prompts.cancelFileDialog();
        else prompts.answerFiles({c.file});
        TK_PRINTER* r = tk_printer_get(-1, 0);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->devMode, nullptr);
        TK_PRINTER_DC dc = tk_printer_create_dc(r);
        tk_printer_free(r);
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), 1);
        const ui::FileDialogRequest& asked = prompts.shown().front().request;
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.title, "Save Print Output As");
        EXPECT_EQ(asked.filter, "PDF Document (*.pdf)|*.pdf");
        EXPECT_EQ(dc != nullptr, c.printed);
        if (dc) {
            tk_printer_dc_painter(dc)->drawText(QPointF(200, 400), "Kestrabel interval report");
            EXPECT_EQ(tk_printer_dc_new_page(dc), 1);
            tk_printer_dc_painter(dc)->drawText(QPointF(200, 400), "Second page");
            EXPECT_FALSE(std::filesystem::exists(c.file));  // only a whole document takes its place
            EXPECT_EQ(tk_printer_dc_delete(dc), 1);
            EXPECT_EQ(PrintSchedulers::PdfInfo(c.file, "Pages"), "2");
            const std::string text = Output("pdftotext -layout '" + c.file + "' - 2>&1");
            EXPECT_NE(text.find("Second page"), std::string::npos) << text;
        }
        const std::string said = prompts.count(ui::ScriptedPrompts::Kind::MsgBox) ? prompts.last().text : "";
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(said.empty(), std::string(c.message).empty()) << said;
    }
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    ui::setPrompts(nullptr);
}

TEST_F(Printers, ThePdfTargetIsStoredOnlyForThePdfWriter) {
    TK_PRINTER other{};
    other.device = "Beta";
    EXPECT_EQ(tk_printer_set_pdf_file(&other, "/tmp/x.pdf"), 1);
    TK_HKEY key = tk_reg_open_path(0x80000001u, 0x10, "Software\\Adobe\\Acrobat PDFWriter");
    EXPECT_EQ(key, 0u);
    TK_PRINTER writer{};
    writer.device = "acrobat pdfwriter";
    EXPECT_EQ(tk_printer_set_pdf_file(&writer, "/tmp/report.pdf"), 1);
    key = tk_reg_open_path(0x80000001u, 0x10, "Software\\Adobe\\Acrobat PDFWriter");
    ASSERT_NE(key, 0u);
    char value[64] = {};
    EXPECT_EQ(tk_reg_string(key, 0x40, "PDFFilename", value, sizeof value), 1);
    EXPECT_STREQ(value, "/tmp/report.pdf");
    tk_reg_close(key);
}

TEST_F(Printers, WithoutAnApplicationNoQueueOpensAndTheProcessGoesOn) {
    EXPECT_EQ(testsupport::WaitChild(testsupport::SpawnSelf("KB_PRINTERS_CHILD", "1")), 0);
}

TEST_F(Printers, AReportChoosesItsPrinterAndTheOrientationOfItsFormula) {
    std::ofstream(root_ + "/install.ini") << "[install]\nreportengine=" << KB_RECORDING_ENGINE << "\n";
    tk::MountInstallSettings(root_ + "/install.ini");
    void* engine = dlopen(KB_RECORDING_ENGINE, RTLD_NOW);
    ASSERT_NE(engine, nullptr);
    auto set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(engine, "EngineSet"));
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(engine, "EngineCalls"));
    reinterpret_cast<void (*)()>(dlsym(engine, "EngineReset"))();
    set("tables", "T");
    set("formula:orientation", "'LandScape'\r\n// the report's own choice");

    const std::string db = "DRIVER=SQLite3;Database=" + root_ + "/r.db";
    const char* connects[] = {db.c_str()};
    TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    TK_REPORT_JOB job{1, 0, 1, nullptr, "", "/abs/r.rpt", nullptr, {}, "alpha", ""};
    ASSERT_EQ(tk_report_start(report, &job, nullptr, nullptr), 1) << calls();
    job.printer = "";  // none named: the current printer
    ASSERT_EQ(tk_report_start(report, &job, nullptr, nullptr), 1) << calls();
    std::string log = calls();
    EXPECT_NE(log.find("PESelectPrinter 1 Alpha driver=Kestrabel Test File Printer port= orientation=2\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("PESelectPrinter 1 Beta driver=Kestrabel Test File Printer port= orientation=2\n"),
              std::string::npos) << log;
    EXPECT_LT(log.find("PESelectPrinter 1 Alpha"), log.find("PEStartPrintJob"));
    // The list's own records keep the queue's orientation: the report changed its copy.
    EXPECT_EQ(tk_printer_find("Alpha", 1)->devMode->orientation, TK_DMORIENT_PORTRAIT);
    tk_report_close(report);
    tk_report_end();
    dlclose(engine);
}

TEST(PrinterOrdinals, AnsweredThroughTheLibrary) {
    EXPECT_EQ(tk_ordinal(547), reinterpret_cast<void*>(&tk_printer_find));
    EXPECT_EQ(tk_ordinal(556), reinterpret_cast<void*>(&tk_printer_copy));
    EXPECT_EQ(tk_ordinal(578), reinterpret_cast<void*>(&tk_printer_set_pdf_file));
}
