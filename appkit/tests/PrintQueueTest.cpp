// Printable kinds, printing now and the print queue against the test scheduler.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <string>
#include <vector>

#include "appkit/alprint.h"
#include "appkit/tests/PrintTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// A kind whose queued job is one number; the number 2 fails to print, and a
// modify stores the number plus 10.
std::vector<int32_t> g_printed;
// NumberJob's answer to a modify once the replacement is written. Zero makes the modify fail after
// the new job is already in the queue, so the queue itself has to discard it. SetUp puts it back
// to 1.
int32_t g_modify_success = 1;

// Answers nonzero for success in every mode. A queued job's data is the raw four bytes of one
// int32_t, the same form that Queue writes, so both must change together.
int32_t NumberJob(HWND, int32_t mode, al_print_job* job) {
    int32_t number = 0;
    switch (mode) {
    case AL_PRINT_NOW:
    case AL_PRINT_NOW_FLAGGED: {
        if (!al_print_start_doc(job, "Numbers")) return 0;
        QPainter* p = tk_printer_dc_painter(job->printer_dc);
        p->setFont(QFont("DejaVu Sans", 12));
        // Mode and device go into the text so that a test can tell from the printed page which
        // path the job took.
        p->drawText(QPointF(job->offset_x + 100, job->offset_y + 300),
                    QString("Printed now in mode %1 on %2").arg(mode).arg(job->device));
        return al_print_end_doc(job);
    }
    case AL_PRINT_QUEUED:
        // A short read and the number 2 both fail before g_printed is touched, so that list holds
        // only jobs that succeeded, in printing order.
        if (!al_queue_read(&number, 4, job->queue) || number == 2) return 0;
        g_printed.push_back(number);
        return 1;
    case AL_PRINT_MODIFY: {
        if (!al_queue_read(&number, 4, job->queue)) return 0;
        // The text is built from number + 10 before number itself is raised, so text and data
        // agree: a stored 3 becomes "number 13" with 13 as its data.
        if (!al_queue_add_job(nullptr, job, ("number " + std::to_string(number + 10)).c_str())) return 0;
        number += 10;
        const int32_t ok = al_queue_write(&number, 4, job->queue);
        // Called even when the write failed, with the write's result, so the job opened above is
        // closed either way.
        al_queue_end_job(job->queue, ok);
        return ok && g_modify_success;
    }
    default: return 0;
    }
}

// Answers 7 so that its call can be told from an ordinary 0 or 1.
int32_t OtherJob(HWND, int32_t, al_print_job*) { return 7; }

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not the
// calling test.
void Register(AL_PRINT_FUNCTION f) {
    const al_print_class kind{0, "NumberKind", "Numbers", f};
    ASSERT_EQ(al_print_register_class(&kind), 1);
}

// Adds one finished job. The order is fixed: add opens the job, write supplies its data, and end
// with 1 keeps it.
void Queue(al_print_queue* q, int32_t number) {
    al_print_job job{};
    job.version = 4;
    job.queue = q;
    job.name = "NumberKind";
    ASSERT_EQ(al_queue_add_job(nullptr, &job, ("number " + std::to_string(number)).c_str()), 1);
    ASSERT_EQ(al_queue_write(&number, 4, q), 1);
    ASSERT_EQ(al_queue_end_job(q, 1), 1);
}

// Each entry is the class's display name and the job's own text, as in "Numbers: number 1", so one
// comparison checks both order and content.
std::vector<std::string> Texts(al_print_queue* q) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < al_queue_count(q); ++i) out.push_back(al_queue_job_text(q, i));
    return out;
}

class PrintQueue : public printtest::Scheduler {
protected:
    void SetUp() override {
        printtest::Scheduler::SetUp();
        // Registering before every test undoes the replacement by OtherJob, whatever order the
        // tests run in.
        Register(NumberJob);
        g_printed.clear();
        g_modify_success = 1;
    }
};

TEST_F(PrintQueue, ASecondRegistrationReplacesTheFunction) {
    Register(OtherJob);
    al_print_job job{};
    job.version = 4;
    job.name = "NumberKind";
    EXPECT_EQ(al_print_now(nullptr, &job), 7);
    job.name = "Unknown";
    EXPECT_EQ(al_print_now(nullptr, &job), 0);
}

TEST_F(PrintQueue, ThreeJobsWhoseSecondFailsLeaveTheSecondAndThird) {
    ui::ScriptedPrompts prompts;
    al_print_queue* q = al_queue_create(0);
    ASSERT_NE(q, nullptr);
    for (int32_t n : {1, 2, 3}) Queue(q, n);
    EXPECT_EQ(Texts(q), (std::vector<std::string>{"Numbers: number 1", "Numbers: number 2", "Numbers: number 3"}));

    // Printing stops at the first failure: job 1 prints and leaves the queue, job 2 answers 0 and
    // stays, and job 3 is not tried, which is why g_printed holds just 1.
    EXPECT_EQ(al_queue_print(nullptr, q, 1), 0);
    EXPECT_EQ(g_printed, std::vector<int32_t>{1});
    EXPECT_EQ(Texts(q), (std::vector<std::string>{"Numbers: number 2", "Numbers: number 3"}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Printing Aborted");
    EXPECT_EQ(prompts.shown()[0].title, "Print Queue");

    // Once the failing job is mended the rest prints and the queue is empty.
    ASSERT_EQ(al_queue_modify(nullptr, q, 0), 1);
    g_printed.clear();
    EXPECT_EQ(al_queue_print(nullptr, q, 1), 1);
    // The modify turned 2 into 12 and kept its place ahead of 3.
    EXPECT_EQ(g_printed, (std::vector<int32_t>{12, 3}));
    EXPECT_EQ(al_queue_count(q), 0);
    Queue(q, 4);
    EXPECT_EQ(al_queue_print(nullptr, q, 1), 1);
    EXPECT_EQ(g_printed, (std::vector<int32_t>{12, 3, 4}));
    EXPECT_EQ(al_queue_destroy(q), 1);
}

TEST_F(PrintQueue, ModifyReplacesAJobAndAFailedModifyKeepsIt) {
    al_print_queue* q = al_queue_create(0);
    ASSERT_NE(q, nullptr);
    for (int32_t n : {1, 3, 5}) Queue(q, n);
    // Positions count from 0, so this changes the 3 into 13, between its old neighbours.
    EXPECT_EQ(al_queue_modify(nullptr, q, 1), 1);
    EXPECT_EQ(Texts(q), (std::vector<std::string>{"Numbers: number 1", "Numbers: number 13", "Numbers: number 5"}));
    g_modify_success = 0;
    // NumberJob adds and writes a 15 here but then answers 0, so the old 5 must survive and no
    // fourth entry may remain.
    EXPECT_EQ(al_queue_modify(nullptr, q, 2), 0);
    // Position 3 is one past the last of three jobs and fails too.
    EXPECT_EQ(al_queue_modify(nullptr, q, 3), 0);
    EXPECT_EQ(Texts(q), (std::vector<std::string>{"Numbers: number 1", "Numbers: number 13", "Numbers: number 5"}));
    // A job added after a modify is appended again.
    Queue(q, 7);
    EXPECT_EQ(al_queue_count(q), 4);
    EXPECT_EQ(al_queue_print(nullptr, q, 1), 1);
    // Checks the stored data as well as the texts: 5 rather than 15 shows that the failed modify
    // left the bytes alone.
    EXPECT_EQ(g_printed, (std::vector<int32_t>{1, 13, 5, 7}));
    al_queue_destroy(q);
}

TEST_F(PrintQueue, AFailedJobIsDroppedAndTheFolderNamed) {
    ui::ScriptedPrompts prompts;
    al_print_queue* q = al_queue_create(0);
    ASSERT_NE(q, nullptr);
    Queue(q, 1);
    al_print_job job{};
    job.version = 4;
    job.queue = q;
    job.name = "NumberKind";
    ASSERT_EQ(al_queue_add_job(nullptr, &job, "partial"), 1);
    // A job counts as soon as it is added, before it is ended.
    EXPECT_EQ(al_queue_count(q), 2);
    // The 0 reports the job as failed, while the returned 1 says that closing it worked. The job
    // is dropped and the earlier one stays.
    EXPECT_EQ(al_queue_end_job(q, 0), 1);
    EXPECT_EQ(Texts(q), std::vector<std::string>{"Numbers: number 1"});
    ASSERT_EQ(prompts.shown().size(), 1u);
    const std::string folder = std::filesystem::path(std::filesystem::temp_directory_path()).string();
    EXPECT_EQ(prompts.shown()[0].text, "Disk full.  Clear space on " + folder + " and try again.");
    EXPECT_EQ(al_queue_disk_full(q), 0);  // there is space again
    al_queue_destroy(q);
}

TEST_F(PrintQueue, PrintingNowReachesTheCurrentQueueOrThePdfPrinterWithoutOne) {
    al_print_job old{};
    old.version = 0;
    old.name = "NumberKind";
    old.flags = 1;
    EXPECT_EQ(al_print_now(nullptr, &old), 1);
    // The caller's older structure must come back with its version unchanged. Its flags of 1 lead
    // to mode 3 below, where the job without flags gets mode 0.
    EXPECT_EQ(old.version, 0);
    const std::string text = PrintedText("Beta");
    EXPECT_NE(text.find("Printed now in mode 3 on Beta"), std::string::npos) << text;

    // Without a queue: the PDF printer, into the file the user names.
    TempFolder folder;
    ui::ScriptedPrompts prompts;
    Use(empty_);
    const std::string pdf = folder.Path() + "/numbers.pdf";
    // The answer has to be in place before printing, because al_print_now asks for the file name
    // during the call.
    prompts.answerFiles({pdf});
    al_print_job job{};
    job.version = 4;
    job.name = "NumberKind";
    EXPECT_EQ(al_print_now(nullptr, &job), 1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Save Print Output As");
    // The 2>&1 puts pdftotext's own errors into the string, so a failed conversion shows in the
    // test message.
    const std::string printed = printtest::Output("pdftotext -layout '" + pdf + "' - 2>&1");
    EXPECT_NE(printed.find("Printed now in mode 0 on Print to PDF"), std::string::npos) << printed;
}

TEST_F(PrintQueue, TheMetricsComeFromThePagesLayout) {
    // Letter landscape, the initial orientation.
    al_print_job job{};
    job.version = 4;
    TK_PRINTER* p = al_current_printer();
    ASSERT_NE(p, nullptr);
    job.printer_dc = tk_printer_create_dc(p);
    ASSERT_NE(job.printer_dc, nullptr);
    ASSERT_EQ(al_print_metrics(&job), 1);
    // The cast gives null if the painter draws on something other than a QPrinter, so it is
    // checked before the resolution is read.
    QPrinter* printer = dynamic_cast<QPrinter*>(tk_printer_dc_painter(job.printer_dc)->device());
    ASSERT_NE(printer, nullptr);
    const double dpi = printer->resolution();
    // Device units are inches times resolution: at 600 dpi the 11 by 8.5 inch sheet is 6600 by
    // 5100, give or take 2.
    EXPECT_NEAR(job.phys_width, dpi * 11.0, 2);
    EXPECT_NEAR(job.phys_height, dpi * 8.5, 2);
    // 11 and 8.5 inches at 25.4 mm each are 279.4 and 215.9 mm.
    EXPECT_NEAR(job.phys_width_mm, 279.4, 1.0);
    EXPECT_NEAR(job.phys_height_mm, 215.9, 1.0);
    EXPECT_GT(job.res_x, 0);
    EXPECT_LE(job.res_x + job.offset_x, job.phys_width);  // the printable area
    // A point is 1/72 inch, so 600 dpi gives about 8.33 units per point. One percent of slack is
    // allowed.
    EXPECT_NEAR(job.units_per_point_x, dpi / 72.0, dpi / 72.0 * 0.01);
    EXPECT_NEAR(job.units_per_point_y, dpi / 72.0, dpi / 72.0 * 0.01);
    // The test created this device context and must delete it. The printer from al_current_printer
    // is not freed here.
    tk_printer_dc_delete(job.printer_dc);
}

}  // namespace
