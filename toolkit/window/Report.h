#pragma once
// Reports printed through an outside report engine against the application's
// ODBC databases: a report handle holds the connections; a start opens the
// report in the engine, points its tables (and its subreports') at the
// handle's databases, rewrites its SQL, sets formulas, chooses the printer
// and prints or previews.
//
// The engine library is loaded only from the absolute path in the install
// setting "reportengine" (HKEY_LOCAL_MACHINE Software\Corvane\install); while
// it is empty or not absolute a start fails without a message, as a missing
// engine does.
#include <cstdint>

#include "toolkit/runtime/tk.h"
#include "toolkit/window/Handles.h"

typedef void* TK_SQLHDBC;  // an ODBC connection handle

struct TK_REPORT_DESC {
    int32_t unused;
    uint32_t flags;  // bit 0: the connections are the caller's ODBC handles
    int32_t count;
    const char* const* connectStrings;
    const TK_SQLHDBC* connections;
};

struct TK_REPORT_JOB {
    int32_t extended;  // non-zero: printer and pdfFile are present
    uint32_t flags;    // 0x02 preview, 0x04/0x08 connection 0, 0x10/0x20 by qualifier,
                       // 0x40 condition on the main report only, 0x80 name in the reports folder
    int32_t selectionCount;
    HWND owner;
    const char* title;
    const char* fileName;
    const char* const* qualifiers;  // one per connection
    int32_t unused[4];
    const char* printer;
    const char* pdfFile;
};

struct TK_REPORT_SELECTION {
    const char* condition;
    int32_t formulaCount;
    const char* const* formulaNames;
    const char* const* formulaTexts;
    int32_t unused[4];
};

struct TK_REPORT_OUTPUT {
    int32_t unused;
    void* window;  // the preview window (flag 0x02)
};

typedef struct TK_REPORT_DATA* TK_REPORT;

TK_API int32_t tk_report_init(uint32_t options);
TK_API int32_t tk_report_end(void);
TK_API TK_REPORT tk_report_open(const TK_REPORT_DESC* desc);
TK_API int32_t tk_report_set_connection(TK_REPORT report, int32_t index, TK_SQLHDBC connection);
TK_API int32_t tk_report_start(TK_REPORT report, const TK_REPORT_JOB* job, const TK_REPORT_SELECTION* sets,
                               TK_REPORT_OUTPUT* output);
TK_API int32_t tk_report_close(TK_REPORT report);
