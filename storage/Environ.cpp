// The library's one ODBC environment, its load and unload, and the error texts of its handles.
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "platform/dao/OdbcDiagnostics.h"
#include "storage/Internal.h"
#include "toolkit/runtime/tk.h"

namespace {

// Built on first use, so the lock is ready even for an environment constructed during another
// file's static initialisation. It guards g_henv and g_environs, which must change together.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}
SQLHENV g_henv = SQL_NULL_HENV;
// Counts the live SL_ENVIRON objects sharing g_henv. The step from 0 to 1 allocates the handle;
// the step back to 0 frees it and restores SQL_NULL_HENV, so a later environment allocates afresh.
// Touch both only under LibraryLock.
int32_t g_environs = 0;

// Bounds the text gathered for one message box, in characters; ReportDiagnostics shows what it has
// and starts again when the next record would reach it.
constexpr size_t kErrorTextLimit = 1024;

// The library joins the toolkit's list of loaded libraries when it is loaded and
// leaves it, with every resource it added, when it is unloaded.
// This library first, then the toolkit libraries it was built against.
const TK_RESOURCE kVersion[] = {
    {TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: sulkan 4.43 $Id: marlix 5.11 $Id: dovren 4.55 ", -1}};

TK_MODULE Self() { return tk_module_of(kVersion); }

// The resources are added before the library is registered, and LibraryUnload undoes the two steps
// in reverse, so the library is not listed without its resources.
__attribute__((constructor)) void LibraryLoad() {
    tk_add_module_resources(Self(), kVersion, 1);
    tk_register_library(Self());
}

__attribute__((destructor)) void LibraryUnload() {
    tk_unregister_library(Self());
    tk_remove_module_resources(Self());
}

}  // namespace

void sl_initialize() {}

SL_PCONNECTLIST::~SL_PCONNECTLIST() { reset(); }

// Returns a reference so the caller can assign the slot; merely reading an index past the end
// therefore also grows the list and raises length_. Capacity goes up in multiples of 48: index 0
// gives 48 slots, index 48 gives 96. Growth may move the array, which ends the life of references
// taken earlier.
SL_CONNECT*& SL_PCONNECTLIST::operator[](unsigned short i) {
    if (i >= capacity_) {
        const unsigned newCapacity = (i / 48u + 1u) * 48u;
        auto** items = static_cast<SL_CONNECT**>(tk_check_alloc(std::realloc(items_, newCapacity * sizeof(SL_CONNECT*))));
        // realloc leaves the added slots uninitialised, and a null entry is what marks a slot as
        // free.
        for (unsigned k = capacity_; k < newCapacity; ++k) items[k] = nullptr;
        items_ = items;
        capacity_ = static_cast<unsigned short>(newCapacity);
    }
    if (i >= length_) length_ = static_cast<unsigned short>(i + 1);
    return items_[i];
}

// Frees the array of pointers only; the connections it names are not deleted here.
void SL_PCONNECTLIST::reset() {
    std::free(items_);
    items_ = nullptr;
    length_ = capacity_ = 0;
}

SL_ENVIRON::SL_ENVIRON() { initialize(nullptr); }
SL_ENVIRON::SL_ENVIRON(void* owner) { initialize(owner); }

void SL_ENVIRON::initialize(void* owner) {
    b_ = new Body;
    b_->owner = owner;
    {
        // The lock spans the count and the set-up, so a second environment created at the same
        // moment waits until g_henv is allocated before copying it.
        std::lock_guard<std::mutex> guard(LibraryLock());
        if (g_environs++ == 0) {
            // Pooling is a process-wide ODBC setting, given with a null handle, and must be made
            // before the environment that is to use it is allocated.
            SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                          SQL_IS_UINTEGER);
            SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_henv);
            // ODBC requires the version to be declared before a connection handle is allocated
            // from the environment.
            SQLSetEnvAttr(g_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        }
        b_->henv = g_henv;
    }
    SQLGetEnvAttr(b_->henv, SQL_ATTR_ODBC_VERSION, &b_->odbcVersion, 0, nullptr);
}

SL_ENVIRON::~SL_ENVIRON() {
    if (!b_) return;
    // Connections go before the handle, since ODBC refuses to free an environment that still has
    // connection handles. The loop ends early once no connection is registered.
    for (unsigned short i = 0; i < b_->list.get_length() && b_->registered; ++i)
        if (SL_CONNECT* c = b_->list[i]) delete c;
    {
        std::lock_guard<std::mutex> guard(LibraryLock());
        if (--g_environs == 0) {
            SQLFreeHandle(SQL_HANDLE_ENV, g_henv);
            g_henv = SQL_NULL_HENV;
        }
    }
    delete b_;
}

void* SL_ENVIRON::get_hwnd() const { return b_->owner; }
void* SL_ENVIRON::get_henv() const { return b_->henv; }
SL_ERROR SL_ENVIRON::get_error() const { return b_->error; }
long SL_ENVIRON::get_native_error() const { return b_->native; }
void SL_ENVIRON::set_error(SL_ERROR code) { b_->error = code; }
// Codes outside 0 to 10 are ignored. ReportDiagnostics looks up the switch by the code of the
// first record.
void SL_ENVIRON::report_error(SL_ERROR code, int on) {
    if (code >= 0 && code <= 10) b_->reportSwitch[code] = on;
}
// The pointer is into errorText, which the next ReportDiagnostics call may clear and rebuild; copy
// the text to keep it.
const char* SL_ENVIRON::get_error_text() const { return b_->errorText.c_str(); }
void SL_ENVIRON::display_warnings(int value) { b_->displayWarnings = value; }
void SL_ENVIRON::display_errors(int on) { b_->displayErrors = on; }
void SL_ENVIRON::display_info(int on) { b_->displayInfo = on; }
void SL_ENVIRON::set_debug(int value) { b_->debug = value; }
int SL_ENVIRON::get_debug() const { return b_->debug; }
void SL_ENVIRON::set_log_callback(SL_LOGCALLBACK callback) { b_->log0 = callback; }
void SL_ENVIRON::set_log_callback(void* user, SL_LOGCALLBACK1 callback) {
    b_->log1 = callback;
    b_->user1 = user;
}
// The three callback forms can be set side by side and are called in turn, but this one shares
// user1 with the one-pointer form: the later registration decides what both receive.
void SL_ENVIRON::set_log_callback(void* user, void* user2, SL_LOGCALLBACK2 callback) {
    b_->log2 = callback;
    b_->user1 = user;
    b_->user2 = user2;
}
void SL_ENVIRON::set_driver_completion(unsigned short mode) { b_->driverCompletion = mode; }
unsigned short SL_ENVIRON::get_driver_completion() const { return b_->driverCompletion; }
void SL_ENVIRON::selectively_report_optionchanged(int on) { b_->selectiveOptionChanged = on; }
const SL_PCONNECTLIST& SL_ENVIRON::connections() const { return b_->list; }

unsigned short SL_ENVIRON::remember_connect(SL_CONNECT* connection) {
    SL_PCONNECTLIST& list = b_->list;
    unsigned short slot = list.get_length();
    // If the registered count equals the length there is no gap, and the connection is appended
    // without a search.
    if (b_->registered != list.get_length()) {
        bool found = false;
        // The search for a gap starts at the hint and wraps round: with length 5, hint 3 and slot
        // 1 free it looks at 3, 4, 0, 1.
        for (unsigned short i = b_->hint; i < list.get_length() && !found; ++i)
            if (!list[i]) slot = i, found = true;
        for (unsigned short i = 0; i < b_->hint && !found; ++i)
            if (!list[i]) slot = i, found = true;
    }
    list[slot] = connection;
    ++b_->registered;
    // The assignment above has made the length at least 1, so the remainder is defined.
    b_->hint = static_cast<unsigned short>((b_->hint + 1) % list.get_length());
    return slot;
}

// The slot is emptied rather than removed, so the other connections keep their numbers. An empty
// or out-of-range slot changes nothing, which keeps the registered count right if a slot is
// forgotten twice.
void SL_ENVIRON::forget_connect(unsigned short slot) {
    if (slot < b_->list.get_length() && b_->list[slot]) {
        b_->list[slot] = nullptr;
        --b_->registered;
    }
}

int SL_ENVIRON::no_err(short rc) {
    if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO)
        sl::ReportDiagnostics(this, b_->user2, SQL_HANDLE_ENV, b_->henv, rc, 0);
    else
        b_->error = SL_ERR_NONE;
    return rc == SQL_ERROR ? 0 : 1;
}

namespace sl {

SL_ERROR ErrorOfState(const char* state, const char* message) {
    if (!std::strcmp(state, "S0002") || !std::strcmp(state, "42S02") || !std::strcmp(state, "42P01"))
        return SL_ERR_TABLE_NOT_FOUND;
    // Some drivers, SQLite's among them, report a missing table under the general state, so the
    // message decides. This test must precede the next one, which takes every remaining HY000 as a
    // general error.
    if (!std::strcmp(state, "HY000") && message && std::strstr(message, "no such table")) return SL_ERR_TABLE_NOT_FOUND;
    if (!std::strcmp(state, "S1000") || !std::strcmp(state, "HY000")) return SL_ERR_GENERAL;
    if (!std::strcmp(state, "01S02")) return SL_ERR_OPTION_CHANGED;
    return SL_ERR_ODBC;
}

void ReportDiagnostics(SL_ENVIRON* env, void* objectUser, SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                       int selective) {
    SL_ENVIRON::Body& b = *env->body();
    // Leaves before anything is cleared: a warning that is not displayed keeps the error code,
    // native code and text of the earlier report.
    if (rc == SQL_SUCCESS_WITH_INFO && b.displayWarnings == 0) return;
    b.errorText.clear();
    bool reported = true;
    SL_ERROR code = SL_ERR_NONE;
    const char* title = rc == SQL_SUCCESS_WITH_INFO ? "SQL_SUCCESS_WITH_INFO results" : "SQL_ERROR results";
    const char* titleMore = rc == SQL_SUCCESS_WITH_INFO ? "SQL_SUCCESS_WITH_INFO results continued"
                                                        : "SQL_ERROR results continued";
    // An OK button with the information or the exclamation icon.
    const int32_t style = rc == SQL_SUCCESS_WITH_INFO ? 0x40 : 0x30;
    bool continued = false;
    auto show = [&] {
        if (reported && b.displayErrors)
            tk_message_box_style(b.owner, style, continued ? titleMore : title, "%s", b.errorText.c_str());
        continued = true;
    };
    const SL_LOGTYPE kind = rc == SQL_SUCCESS_WITH_INFO ? SL_LOG_WARNING : SL_LOG_ERROR;
    const std::vector<dao::DiagRecord> records = dao::ReadDiagnostics(handleType, handle);
    for (size_t rec = 1; rec <= records.size(); ++rec) {
        const char* st = records[rec - 1].state.c_str();
        const char* msg = records[rec - 1].message.c_str();
        const long native = records[rec - 1].native;
        char line[700];
        std::snprintf(line, sizeof line, "SQL Error State:%s, Native Error Code: %lX, ODBC Error: %s", st,
                      static_cast<unsigned long>(native), msg);
        // The added 1 is the newline. A line holds at most 699 characters, so one that starts a
        // new text always fits under the limit. After a split, errorText holds only the last part.
        if (!b.errorText.empty() && b.errorText.size() + std::strlen(line) + 1 >= kErrorTextLimit) {
            show();
            b.errorText = line;
        } else {
            if (!b.errorText.empty()) b.errorText += '\n';
            b.errorText += line;
        }
        // The first record alone sets the stored error and decides whether this whole set of
        // diagnostics is reported; later records add only text and callback calls.
        if (rec == 1) {
            b.native = native;
            code = ErrorOfState(st, msg);
            b.error = code;
            if (selective && code == SL_ERR_OPTION_CHANGED && b.selectiveOptionChanged)
                reported = false;
            else
                reported = b.reportSwitch[code] != 0;
        }
        // Callbacks run once per record and do not depend on displayErrors, which governs only the
        // box.
        if (reported) {
            if (b.log0) b.log0(kind, code, st, native, msg);
            if (b.log1) b.log1(b.user1, kind, code, st, native, msg);
            if (b.log2) b.log2(b.user1, objectUser, kind, code, st, native, msg);
        }
    }
    show();
}

// Sets the error code but not errorText or the native code, which still describe the last ODBC
// diagnostics. The per-code report switches are not consulted.
void ReportMessage(SL_ENVIRON* env, SL_ERROR code, const char* format, ...) {
    SL_ENVIRON::Body& b = *env->body();
    char text[512];
    va_list args;
    va_start(args, format);
    tk_vsnprintf(text, sizeof text, format, args);
    va_end(args);
    b.error = code;
    if (b.log1) b.log1(b.user1, SL_LOG_ERROR, code, "", 0, text);
    if (b.log0) b.log0(SL_LOG_ERROR, code, "", 1, text);
    if (b.displayErrors) tk_error_box(b.owner, "%s", text);
}

// Only logs: the stored error stays as it was and no box appears. The state is passed as null
// here, so callbacks must accept that.
void LogInformation(SL_ENVIRON* env, SL_LOGTYPE kind, SL_ERROR code, const char* text) {
    SL_ENVIRON::Body& b = *env->body();
    if (b.log0) b.log0(kind, code, nullptr, 0, text);
    if (b.log1) b.log1(b.user1, kind, code, nullptr, 0, text);
}

}  // namespace sl
