// Printing a document at once: the progress window with its Cancel button,
// the abort procedure polled between pages, and the document that replaces
// the job's measuring context while it prints.
#include <QPrintEngine>
#include <QPrinter>
#include <cstdio>
#include <string>

#include "appkit/PrintPages.h"
#include "appkit/alctl.h"
#include "toolkit/window/DeviceContext.h"

namespace {

// One print with progress at a time (the dialogs and the preview are modal).
HWND g_progress = nullptr;
int32_t g_cancelled = 0;
TK_PRINTER_DC g_context = nullptr;  // the job's measuring context while a document prints

QPrinter* PrinterOf(TK_PRINTER_DC dc) {
    QPainter* p = tk_printer_dc_painter(dc);
    return p ? dynamic_cast<QPrinter*>(p->device()) : nullptr;
}

}  // namespace

HWND al_print_begin(al_print_job* job) {
    g_cancelled = 0;
    if (!job) return nullptr;
    const std::string caption = "Printing " + al::KindDescription(*job);
    al_progress_info info{0, job->window, AL_PROGRESS_CANCEL | AL_PROGRESS_NOBAR, caption.c_str(), job->title};
    HWND w = al_progress_open(&info);
    if (!w) return nullptr;
    if (!job->printer_dc) {  // nothing to install the abort procedure on
        al_progress_close(w);
        return nullptr;
    }
    g_progress = w;
    return w;
}

int32_t al_print_abort_proc(TK_PRINTER_DC, int32_t) {
    wl_flush_messages();
    if (!g_cancelled && g_progress && wl_is_window(g_progress) && al_progress_poll(g_progress)) g_cancelled = 1;
    return g_cancelled ? 0 : 1;
}

int32_t al_print_cancelled(al_print_job*) { return g_cancelled; }

int32_t al_print_end(al_print_job* job) {
    if (g_cancelled && job) tk_printer_dc_abort(job->printer_dc);
    if (g_progress) al_progress_close(g_progress);
    g_progress = nullptr;
    return 1;
}

int32_t al_print_start_doc(al_print_job* job, const char* name) {
    if (!job || g_context) return 0;
    TK_PRINTER* printer = al_current_printer();
    TK_PRINTER_DC doc = printer ? tk_printer_create_dc(printer) : nullptr;
    if (!doc) return 0;
    if (QPrinter* p = PrinterOf(doc))
        p->printEngine()->setProperty(QPrintEngine::PPK_DocumentName, QString::fromUtf8(name ? name : ""));
    g_context = job->printer_dc;
    job->printer_dc = doc;
    return 1;
}

int32_t al_print_end_doc(al_print_job* job) {
    if (!job || !g_context) return 0;
    const int32_t sent = tk_printer_dc_delete(job->printer_dc);
    job->printer_dc = g_context;
    g_context = nullptr;
    return sent;
}

namespace al {

bool PrintCancelRequested() { return g_progress && al_print_abort_proc(nullptr, 0) == 0; }

QPainter* PagePainter(const al_print_job& job) {
    if (job.page_dc) return static_cast<HDC>(job.page_dc)->painter;
    return tk_printer_dc_painter(job.printer_dc);
}

void BeginPage(QPainter& p, const al_print_job& job, const QFont& footerFont, const int32_t (&footer)[4]) {
    p.save();
    // The preview's page window is the physical page, scaled; a printer's
    // coordinates count from the corner of the physical page.
    if (job.page_dc) p.scale(job.preview_scale_x, job.preview_scale_y);
    else p.translate(-job.offset_x, -job.offset_y);
    p.setPen(Qt::black);
    if (job.page_count > 1) {
        char text[64];
        snprintf(text, sizeof text, "Page %d of %d", job.current_page + 1, job.page_count);
        p.setFont(footerFont);
        p.drawText(RectOf(footer), Qt::AlignCenter, QString::fromLatin1(text));
    }
}

bool PrintPages(al_print_job& job, const std::string& title, const std::function<void()>& layout,
                const std::function<void()>& page, const std::function<void()>& finish) {
    const char* before = job.title;
    job.title = title.c_str();
    if (!al_print_begin(&job)) {
        job.title = before;
        return false;
    }
    // The spooler's document name is the title on one line.
    std::string name = title;
    for (char& c : name)
        if (c == '\r' || c == '\n') c = '-';
    const bool started = al_print_start_doc(&job, name.c_str()) == 1;
    bool ok = started;
    if (ok) {
        job.page_dc = nullptr;
        layout();
        ok = !al_print_cancelled(&job);  // a layout may stop at a cancel
        for (job.current_page = 0; ok && job.current_page < job.page_count; ++job.current_page) {
            page();
            ok = al_print_abort_proc(job.printer_dc, 0) == 1;
            if (ok && job.current_page < job.page_count - 1) ok = tk_printer_dc_new_page(job.printer_dc) == 1;
        }
        finish();
    }
    al_print_end(&job);
    // A failed or cancelled document is ended too: its context must go.
    if (started && al_print_end_doc(&job) != 1) ok = false;
    job.title = before;
    return ok && !al_print_cancelled(&job);
}

}  // namespace al
