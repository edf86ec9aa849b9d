#pragma once
// Print services of the application toolkit library: the print settings, the
// current printer, printable window kinds, the print job record and the print
// queue. Plain functions with C linkage; pointer fields are full width.
#include <cstddef>
#include <cstdint>

#include "appkit/PrintSettingsFile.h"
#include "toolkit/window/Printers.h"
#include "toolkit/window/wl.h"

// The print job record. A caller may pass an older version, which ends at the
// member named in its comment; it is copied into a current record first.
struct al_print_job {
    int32_t version;  // 0-4
    uint32_t flags;   // bit 0: print function mode 3; with no window, name names the kind
    HWND window;
    struct al_print_queue* queue;
    const char* title;
    void* work;  // the print handler's layout, for the page calls (modes 4-6)
    uint32_t next_message;  // mode 3: asked of the owner before each window
    unsigned char caller[92];
    TK_PRINTER_DC printer_dc;
    HWND page_window;
    void* page_dc;
    int32_t page_count, current_page;
    const char* name;  // end of version 0
    int32_t phys_width, phys_height;
    float phys_width_mm, phys_height_mm;
    int32_t res_x, res_y, size_x_mm, size_y_mm;
    int32_t preview_width, preview_height;  // end of version 1
    int32_t offset_x, offset_y;
    float preview_scale_x, preview_scale_y;
    float units_per_point_x, units_per_point_y;  // end of version 2
    float preview_mm_x, preview_mm_y;
    float preview_ratio_x, preview_ratio_y;  // end of version 3
    char driver[128], device[128], port[128];
};

// Print function modes.
enum : int32_t {
    AL_PRINT_NOW = 0, AL_PRINT_QUEUED = 1, AL_PRINT_MODIFY = 2, AL_PRINT_NOW_FLAGGED = 3,
    AL_PREVIEW_PAINT = 4, AL_PREVIEW_PREPARE = 5, AL_PREVIEW_END = 6,
};
typedef int32_t (*AL_PRINT_FUNCTION)(HWND owner, int32_t mode, al_print_job* job);

// What al_print_register_class reads: its second, third and fourth members.
struct al_print_class {
    intptr_t reserved;
    const char* class_name;
    const char* description;
    AL_PRINT_FUNCTION function;
};

TK_API int32_t al_print_settings_registry(int32_t flags, const char* application);
TK_API int32_t al_print_settings_write(TK_MODULE module, TK_FILE file);
TK_API int32_t al_print_settings_read(TK_MODULE module, TK_FILE file);
TK_API al_print_settings* al_get_print_settings(int32_t unused);
// The current printer, chosen on first need (null: none). The library owns it.
TK_API TK_PRINTER* al_current_printer(void);
// Frees the current printer (the library's unload does it too).
TK_API void al_current_printer_free(void);

TK_API int32_t al_print_register_class(const al_print_class* kind);
TK_API int32_t al_print_is_printable(HWND window);
TK_API int32_t al_print_now(HWND owner, al_print_job* job);
// Fills the job's metrics from its printer device context.
TK_API int32_t al_print_metrics(al_print_job* job);

TK_API struct al_print_queue* al_queue_create(int32_t unused);
TK_API int32_t al_queue_destroy(struct al_print_queue* queue);
TK_API int32_t al_queue_add_job(HWND owner, al_print_job* job, const char* text);
TK_API int32_t al_queue_write(const void* data, int32_t length, struct al_print_queue* queue);
TK_API int32_t al_queue_read(void* buffer, int32_t length, struct al_print_queue* queue);
TK_API int32_t al_queue_end_job(struct al_print_queue* queue, int32_t success);
TK_API int32_t al_queue_disk_full(struct al_print_queue* queue);
TK_API int32_t al_queue_count(struct al_print_queue* queue);
TK_API TK_FILE al_queue_file(struct al_print_queue* queue);
TK_API int32_t al_queue_print(HWND owner, struct al_print_queue* queue, int32_t flags);
// The text of a queued job (null past the end).
TK_API const char* al_queue_job_text(struct al_print_queue* queue, int32_t index);
// The grid's print handler: mode 0 asks with the "Print Table" dialog and
// prints the job's window (a grid) at once; mode 3 asks once and prints each
// window the owner names in answer to next_message; 5, 4 and 6 lay out, draw
// and free its pages; a table job cannot be printed back from a queue (1 and
// 2 answer 0).
TK_API int32_t al_table_print(HWND owner, int32_t mode, al_print_job* job);

// Printing a document with progress: begin opens the progress window with
// Cancel over the job's window (null when there is no printer context to
// watch); the abort procedure, polled between pages, answers 0 once the user
// confirmed a cancel; cancelled answers 1 after that until the next begin; end
// aborts a cancelled document and closes the window.
TK_API HWND al_print_begin(al_print_job* job);
TK_API int32_t al_print_abort_proc(TK_PRINTER_DC dc, int32_t code);
TK_API int32_t al_print_cancelled(al_print_job* job);
TK_API int32_t al_print_end(al_print_job* job);
// The document on the job's printer: the print functions get a context that
// measures only; starting a document gives the job one that prints (1), and
// ending it sends the pages (1 when they were sent).
TK_API int32_t al_print_start_doc(al_print_job* job, const char* name);
TK_API int32_t al_print_end_doc(al_print_job* job);

// The print preview over owner: the job's print function lays out (mode 5),
// paints the current page (4) and ends (6); answers 1.
TK_API int32_t al_print_preview(HWND owner, al_print_job* job);
TK_API LRESULT al_preview_frame_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_preview_page_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The "Print Setup" dialog: the current printer and its orientation.
TK_API int32_t al_print_setup(HWND owner, al_print_job* job);
TK_API LRESULT al_print_setup_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_queue_dialog_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The "Print Table" and "Print Report" dialogs.
TK_API LRESULT al_table_print_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
TK_API LRESULT al_report_print_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The function of one of the print exports by ordinal, or null.
TK_API void* al_print_ordinal(int32_t ordinal);

// Modifies a queued job through its print function (mode 2), as the queue
// dialog's Modify does: 1 when it succeeded, else the job is as it was.
TK_API int32_t al_queue_modify(HWND owner, struct al_print_queue* queue, int32_t index);
