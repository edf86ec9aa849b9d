/*
 * Declares the binary contract with the report engine: fixed-size records that each begin with
 * their own byte size, and a table of function pointers to be filled at run time. Opening a path
 * or a subreport yields a 16-bit job number, and most of the other calls take that number to say
 * which report they act on. Texts come back in two steps, first a handle with its length, then a
 * copy into the caller's buffer.
 */
#pragma once
// The report engine's published C interface, as the report bridge calls it: the
// records it passes (in the engine's packed layouts) and each function's type.
// The bridge looks every function up by name in the engine library.
#include <cstdint>

namespace tk::report {

#pragma pack(push, 1)
// Texts sit in the record itself, so each must fit its array, terminator included: at most 127
// characters here.
struct LogOnInfo {
    uint16_t size;  // 514
    char server[128];
    char database[128];
    char user[128];
    char password[128];
};
struct TableLocation {
    uint16_t size;  // 258
    char location[256];
};
struct SubreportInfo {
    uint16_t size;  // 130
    char name[128];
};
#pragma pack(pop)
// 2 + 4 * 128 = 514, 2 + 256 = 258 and 2 + 128 = 130; changing an array length stops the build
// here.
static_assert(sizeof(LogOnInfo) == 514 && sizeof(TableLocation) == 258 && sizeof(SubreportInfo) == 130);

using TextHandle = void*;  // a text the engine keeps; read with PEGetHandleString

// The pointers have no initial values, so the table must be zeroed or filled before one is tested
// or called.
struct EngineFunctions {
    int32_t (*PEOpenEngine)();
    void (*PECloseEngine)();
    int16_t (*PEOpenPrintJob)(const char* path);
    int16_t (*PEGetNTables)(int16_t job);
    int32_t (*PESetNthTableLogOnInfo)(int16_t job, int16_t table, LogOnInfo* info, int32_t propagate);
    int32_t (*PEGetNthTableLocation)(int16_t job, int16_t table, TableLocation* location);
    int32_t (*PESetNthTableLocation)(int16_t job, int16_t table, TableLocation* location);
    int32_t (*PEGetSelectionFormula)(int16_t job, TextHandle* text, int16_t* length);
    int32_t (*PESetSelectionFormula)(int16_t job, const char* text);
    int32_t (*PEGetSQLQuery)(int16_t job, TextHandle* text, int16_t* length);
    int32_t (*PESetSQLQuery)(int16_t job, const char* text);
    int32_t (*PEGetHandleString)(TextHandle text, char* buffer, int16_t length);
    int16_t (*PEGetNFormulas)(int16_t job);
    int32_t (*PESetFormula)(int16_t job, const char* name, const char* text);
    int32_t (*PEGetFormula)(int16_t job, const char* name, TextHandle* text, int16_t* length);
    int16_t (*PEGetNSections)(int16_t job);
    int16_t (*PEGetSectionCode)(int16_t job, int16_t index);
    int16_t (*PEGetNSubreportsInSection)(int16_t job, int16_t section);
    // The value returned goes to PEGetSubreportInfo, whose record carries the name that
    // PEOpenSubreport takes.
    uint32_t (*PEGetNthSubreportInSection)(int16_t job, int16_t section, int16_t index);
    int32_t (*PEGetSubreportInfo)(int16_t job, uint32_t subreport, SubreportInfo* info);
    int16_t (*PEOpenSubreport)(int16_t parentJob, const char* name);
    int32_t (*PELogOnSQLServerWithPrivateInfo)(const char* dll, void* privateInfo);
    int32_t (*PELogOffServer)(const char* dll, LogOnInfo* info);
    int32_t (*PEOutputToWindow)(int16_t job, const char* title, int32_t left, int32_t top, int32_t width,
                                int32_t height, uint32_t style, void* parent);
    int32_t (*PEOutputToPrinter)(int16_t job, int16_t copies);
    int32_t (*PESelectPrinter)(int16_t job, const char* driver, const char* device, const char* port, void* devMode);
    int32_t (*PEStartPrintJob)(int16_t job, int32_t wait);
    void* (*PEGetWindowHandle)(int16_t job);
    void (*PEClosePrintJob)(int16_t job);
    int16_t (*PEGetErrorCode)(int16_t job);
};

// The cast is needed because 0x80000000 is above INT32_MAX, while the window position and size
// parameters are signed.
constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000);  // CW_USEDEFAULT

}  // namespace tk::report
