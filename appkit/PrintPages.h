#pragma once
// What the library's own print handlers share: the page frame, the loop that
// prints a document at once, and the request with its print dialog.
#include <QPainter>
#include <functional>
#include <string>

#include "appkit/alprint.h"

namespace al {

inline QRect RectOf(const int32_t (&r)[4]) { return QRect(r[0], r[1], r[2] - r[0], r[3] - r[1]); }

// Where a page is drawn: the preview's page when the job has one, else the
// printer's context.
QPainter* PagePainter(const al_print_job& job);

// Starts drawing a page: saved state, coordinates from the physical page's
// corner (a preview scales the page to its window), black pen; then "Page %d
// of %d" centred in the footer when there is more than one page. The caller
// restores the painter.
void BeginPage(QPainter& p, const al_print_job& job, const QFont& footerFont, const int32_t (&footer)[4]);

// While a document prints with progress: whether the user confirmed a cancel
// (the progress window is polled). False when nothing prints.
bool PrintCancelRequested();

// Prints at once under the job's progress window: the layout, every page with
// the abort procedure polled after each, and the release; false when the
// document could not be started, a page failed, the queue refused it or the
// user cancelled (during the layout too: the layout then leaves no pages).
bool PrintPages(al_print_job& job, const std::string& title, const std::function<void()>& layout,
                const std::function<void()>& page, const std::function<void()>& finish);

// The description of the job's kind ("" when it is not registered).
std::string KindDescription(const al_print_job& job);
// The print function of the job's kind (null when it is not registered).
AL_PRINT_FUNCTION KindFunction(const al_print_job& job);

// What a print request of the library's own kinds shares with its dialog.
struct PrintRequestData {
    std::string* title;
    al_print_settings* settings;  // the request's copy
    void* work;                   // the kind's work record, for the preview
    al_print_job* job;
    int32_t code = 0;
    bool report = false;  // the report four of the settings, "Print Report"
    int32_t cancelled = 0;
};

// Requests 0 and 3 of a table or report handler: the dialog, then one print
// (0) or one for each window the owner names (3); settings kept on success.
int32_t RunPrintRequest(HWND owner, PrintRequestData& d, const std::function<bool()>& printOnce);

// Makes the library's print dialogs known (once).
void AddPrintResources();
// Makes a printer current in place of the one before (which is freed).
void SetCurrentPrinter(TK_PRINTER* printer);
// Gives the job a measuring context of the current printer with its names and
// metrics; false (after the message) when there is no printer.
bool BeginJobContext(al_print_job& job, HWND owner);
void EndJobContext(al_print_job& job);
// Removes a job from the queue (its bytes stay in the file until it empties).
void QueueRemove(al_print_queue* q, int32_t index);

}  // namespace al
