#pragma once
// The process-wide printer list: the system's print queues (CUPS, through
// QPrinterInfo) and, last, the PDF printer "Print to PDF", which asks for a
// file when a document starts and writes the pages there; a current selection
// starts at the system's default queue, or the first entry without one. A record carries the queue's name, its driver (make and model) and
// location, and its device mode: our own block of the settings a QPrinter takes
// (orientation, paper, copies, duplex, colour), read from the queue's defaults
// on the record's first use. A printer device context is a QPrinter with a
// QPainter begun on it, writing to a private spool file; deleting it hands the
// file to the queue as one job.
#include <cstdint>

#include "toolkit/runtime/tk.h"
#include "toolkit/window/Handles.h"

class QPainter;

// dmFields bits, as the system's device mode names them.
enum : uint32_t {
    TK_DM_ORIENTATION = 0x00000001,
    TK_DM_PAPERSIZE = 0x00000002,
    TK_DM_COPIES = 0x00000100,
    TK_DM_COLOR = 0x00000800,
    TK_DM_DUPLEX = 0x00001000,
};
enum { TK_DMORIENT_PORTRAIT = 1, TK_DMORIENT_LANDSCAPE = 2 };
// Paper sizes: 1 letter, 3 tabloid, 4 ledger, 5 legal, 7 executive, 8 A3, 9 A4,
// 11 A5, 13 B5 (JIS); 0 another size. Duplex: 1 one-sided, 2 long edge, 3 short
// edge. Colour: 1 monochrome, 2 colour.
struct TK_DEVMODE {
    uint32_t size;    // sizeof(TK_DEVMODE)
    uint32_t fields;  // which settings the block carries
    int16_t orientation;
    int16_t paperSize;
    int16_t copies;
    int16_t duplex;
    int16_t color;
    int16_t reserved;
};

struct TK_PRINTER {
    uint32_t reserved;
    uint32_t flags;  // bit 0: the record belongs to the list; copies have it cleared
    const char* device;
    const char* driver;
    const char* port;
    uint32_t devModeSize;  // 0 until fetched
    TK_DEVMODE* devMode;   // owned by the record
    void* printer;         // the open queue, kept by the list's record; null: none
};

typedef struct TK_PRINTER_DC_DATA* TK_PRINTER_DC;

TK_API int32_t tk_printer_count(void);
TK_API int32_t tk_printer_current(void);
TK_API int32_t tk_printer_select(int32_t index);
TK_API TK_PRINTER* tk_printer_get(int32_t index, int32_t listRecord);
TK_API TK_PRINTER* tk_printer_find(const char* device, int32_t listRecord);
TK_API TK_PRINTER* tk_printer_copy(const TK_PRINTER* record);
TK_API int32_t tk_printer_free(TK_PRINTER* record);
// With prompt the queue's own settings dialog (orientation, paper, copies,
// two-sided, as the queue offers them) is shown for the record's queue: 1 OK,
// and the record's settings are what was chosen; 2 cancelled. Without, the
// settings are checked against the queue: 1.
TK_API int32_t tk_printer_properties(HWND owner, TK_PRINTER* record, int32_t prompt);
TK_API TK_PRINTER_DC tk_printer_create_dc(const TK_PRINTER* record);
// An information context (CreateIC): the printer's pages and metrics for
// measuring and previewing; deleting it sends nothing.
TK_API TK_PRINTER_DC tk_printer_create_ic(const TK_PRINTER* record);
TK_API int32_t tk_printer_set_orientation(TK_PRINTER* record, int32_t orientation);
TK_API int32_t tk_printer_set_pdf_file(const TK_PRINTER* record, const char* file);

// The printer device context (not exported by ordinal): its painter, a new
// page, and the end of the document, which sends the job (1 when the queue
// took it; 0 when it refused it or the document was aborted). Abort marks the
// document so that its end sends nothing; the spool file goes either way.
TK_API QPainter* tk_printer_dc_painter(TK_PRINTER_DC dc);
TK_API int32_t tk_printer_dc_new_page(TK_PRINTER_DC dc);
TK_API int32_t tk_printer_dc_abort(TK_PRINTER_DC dc);
TK_API int32_t tk_printer_dc_delete(TK_PRINTER_DC dc);

// The library's unload frees the list: each record's settings and open queue,
// then the list; the next call builds it again.
void tk_printer_list_free();
