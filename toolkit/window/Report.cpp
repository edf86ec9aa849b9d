// The report bridge: the engine library and its functions, report handles with
// their ODBC connections, and the start of a report.
#include "toolkit/window/Report.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/PrintTarget.h"
#include "toolkit/runtime/Internal.h"
#include "toolkit/window/InstallSettings.h"
#include "toolkit/window/Printers.h"
#include "toolkit/window/ReportEngine.h"
#include "toolkit/window/ReportOdbc.h"
#include "toolkit/window/SqlRewrite.h"

namespace {

// The log-on in Prepare and the log-off in tk_report_close both pass this name, so the two calls
// name the same driver.
constexpr const char* kDriverDll = "p2sodbc.dll";
constexpr TK_HKEY kCurrentUser = 0x80000001u;

// One database connection of a report. It starts either with a handle given by the caller (dbc) or
// with a connect string (hasConnect); Fill connects from the string only when there is no handle,
// then reads the log-on details once into logOn. That is why opening a report costs no database
// work.
struct Connection {
    std::string connect;
    bool hasConnect = false;
    void* dbc = nullptr;
    bool own = false;  // connected here, so disconnected at close
    // Set once logOn has been read from dbc; tk_report_set_connection clears it so that a new
    // handle is read afresh.
    bool filled = false;
    // Set when connecting from the string failed, so that later tables and queries fail at once
    // instead of trying to connect again.
    bool unusable = false;
    tk::report::LogOnInfo logOn{};
};

// The loaded engine library with its function table. Both are assigned together after a complete
// load, so a non-null library means that f is filled.
struct Engine {
    void* library = nullptr;
    tk::report::EngineFunctions f{};
    int uses = 0;
};

Engine g_engine;
bool g_optionsSet = false;
uint32_t g_options = 0;
// One answer serves the whole process: the first connection filled decides, and Fill and NameOf
// then treat the later ones as the same kind of database.
int g_oracle = -1;  // unknown until the first connection is filled
// The user's own registry value, kept from the first tk_report_init until tk_report_end writes it
// back; empty means nothing is saved.
std::string g_savedStarEqual;

// With bit 0 of the options, the engine is opened explicitly after loading and connections are
// logged on before the first job; the closing calls test the same bit so that they mirror this.
bool LoggedOnOption() { return g_optionsSet && (g_options & 1); }

// Reads one text value of the install settings. A missing key or value gives an empty string,
// which callers must expect. One byte of the buffer is held back, so the text always ends in a
// zero.
std::string InstallValue(const char* name) {
    tk::EnsureInstallSettings();
    std::string out;
    if (TK_HKEY key = tk_reg_open_machine_app("install")) {
        char buffer[4096] = {};
        if (tk_reg_string(key, 0x40, name, buffer, sizeof buffer - 1)) out = buffer;
        tk_reg_close(key);
    }
    return out;
}

// The address is copied bytewise because dlsym returns an object pointer while the slot holds a
// function pointer. The slot must therefore be exactly one pointer wide.
bool Lookup(void* library, const char* name, void* slot) {
    void* f = dlsym(library, name);
    memcpy(slot, &f, sizeof f);
    return f != nullptr;
}

// Raises the use count; the first use loads the engine from its set path.
bool LoadEngine() {
    // Only the call that moves the count from 0 to 1 goes on to load; a failure below sets the
    // count back to 0, so the next report tries again.
    if (g_engine.uses++ > 0) return true;
    std::string path = InstallValue("reportengine");
    // Only an absolute path is loaded, so dlopen never searches the library directories for a bare
    // name. RTLD_NOW makes unresolved symbols fail here and not in the middle of a report.
    void* library = !path.empty() && path[0] == '/' ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    tk::report::EngineFunctions f{};
#define L(name) Lookup(library, #name, &f.name)
    // The chain stops at the first function not found. The table being filled is a local one, so a
    // partial table never reaches g_engine.
    bool ok = library && L(PEOpenEngine) && L(PECloseEngine) && L(PEOpenPrintJob) && L(PEGetNTables) &&
              L(PESetNthTableLogOnInfo) && L(PEGetNthTableLocation) && L(PESetNthTableLocation) &&
              L(PEGetSelectionFormula) && L(PESetSelectionFormula) && L(PEGetSQLQuery) && L(PESetSQLQuery) &&
              L(PEGetHandleString) && L(PEGetNFormulas) && L(PESetFormula) && L(PEGetFormula) &&
              L(PEGetNSections) && L(PEGetSectionCode) && L(PEGetNSubreportsInSection) &&
              L(PEGetNthSubreportInSection) && L(PEGetSubreportInfo) && L(PEOpenSubreport) &&
              L(PELogOnSQLServerWithPrivateInfo) && L(PELogOffServer) && L(PEOutputToWindow) &&
              L(PEOutputToPrinter) && L(PESelectPrinter) && L(PEStartPrintJob) && L(PEGetWindowHandle) &&
              L(PEClosePrintJob) && L(PEGetErrorCode);
#undef L
    if (!ok) {
        if (library) dlclose(library);
        g_engine.uses = 0;
        return false;
    }
    g_engine.library = library;
    g_engine.f = f;
    if (LoggedOnOption()) g_engine.f.PEOpenEngine();
    return true;
}

// Copies into a fixed field, cutting the text to fit and always ending it with a zero: "abcdef"
// into 4 bytes becomes "abc". The size must be at least 1, or size - 1 wraps round.
void CopyText(char* out, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// Returns the position of the first match whatever its case, or npos. The casts to unsigned char
// are needed because toupper is undefined for negative char values.
size_t FindNoCase(const std::string& text, const char* pattern) {
    auto it = std::search(text.begin(), text.end(), pattern, pattern + strlen(pattern),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); });
    return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}

// A connect string for a message: the password's value is not shown.
std::string WithoutPassword(const std::string& connect) {
    // "DSN=a;PWD=xyz;UID=b" has the key at 6 and the next semicolon at 13, so the result is
    // "DSN=a;PWD=****;UID=b". Without a closing semicolon, everything after the key is masked.
    size_t at = FindNoCase(connect, "PWD=");
    if (at == std::string::npos) return connect;
    size_t end = connect.find(';', at);
    return connect.substr(0, at + 4) + "****" + (end == std::string::npos ? "" : connect.substr(end));
}

// Makes a connection ready for use: connects if it has only a string, then reads server, database
// and user back from ODBC, so the details match what was really connected. Returns false when
// there is neither a handle nor a string, or when connecting failed. Repeated calls are cheap, so
// callers call it before each use.
bool Fill(Connection& c) {
    if (c.filled) return true;
    if (c.unusable) return false;
    if (!c.dbc) {
        if (!c.hasConnect) return false;
        void* dbc = tk::report::OdbcConnect(c.connect);
        if (!dbc) {
            c.unusable = true;
            return false;
        }
        c.dbc = dbc;
        // Marks the handle as ours; tk_report_close disconnects only handles marked this way.
        c.own = true;
    }
    using tk::report::OdbcGetInfo, tk::report::OdbcInfo;
    c.logOn = tk::report::LogOnInfo{};
    c.logOn.size = sizeof(tk::report::LogOnInfo);
    CopyText(c.logOn.server, sizeof c.logOn.server, OdbcGetInfo(c.dbc, OdbcInfo::DataSourceName));
    // The database line below tests g_oracle as a plain truth value, so it must be settled to 0 or
    // 1 first; -1 would count as Oracle.
    if (g_oracle < 0) g_oracle = OdbcGetInfo(c.dbc, OdbcInfo::DbmsName, 32).find("Oracle") != std::string::npos ? 1 : 0;
    CopyText(c.logOn.database, sizeof c.logOn.database,
             OdbcGetInfo(c.dbc, g_oracle ? OdbcInfo::ServerName : OdbcInfo::DatabaseName));
    CopyText(c.logOn.user, sizeof c.logOn.user, OdbcGetInfo(c.dbc, OdbcInfo::UserName));
    // A handle given by the caller has no connect string, so its password field stays empty.
    size_t pwd = c.hasConnect ? FindNoCase(c.connect, "PWD=") : std::string::npos;
    if (pwd != std::string::npos) {
        // In "DSN=a;PWD=xyz;UID=b" the key is at 6, so 3 characters are taken from 10, giving
        // "XYZ" after the upper-casing. When no semicolon follows, the count becomes very large
        // and substr stops at the end of the string.
        std::string password = c.connect.substr(pwd + 4, c.connect.find(';', pwd + 4) - (pwd + 4));
        for (char& ch : password) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        CopyText(c.logOn.password, sizeof c.logOn.password, password);
    }
    c.filled = true;
    return true;
}

// The name that goes into table locations and SQL: the user for Oracle, otherwise the database.
// The pointer leads into the connection's logOn, so it is meaningful only after Fill succeeded and
// until the connection is filled again.
const char* NameOf(const Connection& c) { return g_oracle == 1 ? c.logOn.user : c.logOn.database; }

// Fetches the text behind an engine handle. The buffer has one byte more than the reported length
// for the ending zero, and a negative length counts as 0. The result ends at the first zero byte.
std::string HandleText(tk::report::TextHandle handle, int16_t length, bool* ok) {
    std::vector<char> buffer(static_cast<size_t>(std::max<int16_t>(length, 0)) + 1, 0);
    *ok = g_engine.f.PEGetHandleString(handle, buffer.data(), static_cast<int16_t>(buffer.size())) != 0;
    return buffer.data();
}

}  // namespace

// Its types are this file's own, as is the handle, which no other file
// defines: in a unity batch gcc takes this file for a header and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
// What a TK_REPORT handle points to. Bit 0 of flags says that the caller supplies the ODBC
// handles. The three bools record how far Prepare has got, so that later starts do not repeat its
// work and close knows whether to log off.
struct TK_REPORT_DATA {
    uint32_t flags = 0;
    bool engineLoaded = false;
    bool loggedOn = false;
    bool prepared = false;
    std::vector<Connection> connections;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The state of one tk_report_start call, shared by the main job and its subreports. The qualifiers
// run parallel to the report's connections, one for each, and ChooseConnection uses them to pick
// an index.
struct Start {
    TK_REPORT report;
    const TK_REPORT_JOB* job;
    std::vector<std::string> qualifiers;

    Connection* For(std::string_view text, char delimiter) {
        // The result is used as an index without a check, so ChooseConnection must return a number
        // below the count of connections.
        int c = tk::report::ChooseConnection(job->flags, qualifiers, text, delimiter);
        Connection& conn = report->connections[static_cast<size_t>(c)];
        return Fill(conn) ? &conn : nullptr;
    }

    // Points a job's tables at the connections, rewrites its SQL and sets its
    // formulas; false with the failure text (or none).
    bool PrepareJob(int16_t jobNo, const TK_REPORT_SELECTION& entry, bool subreport, const char*& failure) {
        // The order matters: tables are logged on and relocated first, then the selection formula
        // is read, the query rewritten, the formulas set, and the selection formula put back last.
        // A failure returns at once and leaves the earlier changes in the job, which the caller
        // then closes or abandons.
        const tk::report::EngineFunctions& f = g_engine.f;
        int16_t tables = f.PEGetNTables(jobNo);
        if (tables <= 0) {
            failure = "Cannot get the number of tables while printing report for customer";
            return false;
        }
        bool allLoggedOn = false;
        // With flag 0x08, or with a single connection, one call for table 0 with a last argument
        // of 1 covers all tables. If it works, the loop below skips the log-on for each table but
        // still rewrites the locations.
        if ((job->flags & 0x08) || report->connections.size() == 1) {
            Connection& c0 = report->connections[0];
            allLoggedOn = Fill(c0) && f.PESetNthTableLogOnInfo(jobNo, 0, &c0.logOn, 1) != 0;
            // The tables are then logged on one by one; the text stays for a later failure without one.
            if (!allLoggedOn) failure = "Failure logging on for all tables.";
        }
        for (int16_t t = 0; t < tables; ++t) {
            tk::report::TableLocation location{};
            location.size = sizeof(tk::report::TableLocation);
            // A table whose location cannot be read, or has no dot and so no qualifier to replace,
            // is left as it is and does not fail the job.
            if (!f.PEGetNthTableLocation(jobNo, t, &location)) continue;
            // strnlen bounds the read in case the engine filled the whole field without an ending
            // zero.
            std::string old(location.location, strnlen(location.location, sizeof location.location));
            if (old.find('.') == std::string::npos) continue;
            Connection* c = For(old, '.');
            if (!c || (!allLoggedOn && !f.PESetNthTableLogOnInfo(jobNo, t, &c->logOn, 0))) {
                failure = "Failure logging on to table";
                return false;
            }
            CopyText(location.location, sizeof location.location, tk::report::NewTableLocation(old, NameOf(*c)));
            if (!f.PESetNthTableLocation(jobNo, t, &location)) {
                failure = "Cannot set the location";
                return false;
            }
        }
        tk::report::TextHandle handle = nullptr;
        int16_t length = 0;
        // Read before the query is touched and written back at the end, so that the job keeps the
        // selection formula it had on entry.
        bool ok = f.PEGetSelectionFormula(jobNo, &handle, &length) != 0;
        std::string selection = ok ? HandleText(handle, length, &ok) : std::string();
        if (!ok) return false;

        if (!f.PEGetSQLQuery(jobNo, &handle, &length)) {
            failure = "Cannot get the query";
            return false;
        }
        std::string query = HandleText(handle, length, &ok);
        if (!ok) {
            failure = "Cannot get the query string";
            return false;
        }
        if (!query.empty()) {
            // Flag 0x40 turns this off for subreports only; a main job always passes true.
            bool apply = !(subreport && (job->flags & 0x40));
            tk::report::Rewrite w = tk::report::RewriteQuery(query, entry.condition ? entry.condition : "", apply,
                                     [&](std::string_view text, char delimiter, std::string* name) {
                                         // Returning false tells the rewriter that no usable
                                         // connection stands behind the qualifier; the name is
                                         // written only on success.
                                         Connection* c = For(text, delimiter);
                                         if (c) *name = NameOf(*c);
                                         return c != nullptr;
                                     });
            if (!w.ok) {
                failure = w.failure;
                return false;
            }
            if (!f.PESetSQLQuery(jobNo, w.sql.c_str())) {
                failure = "Cannot set the query";
                return false;
            }
        }
        // A job with fewer formulas than the entry supplies gets none of them, and that is not a
        // failure. This lets entry 0 be shared with subreports that lack the formulas.
        if (entry.formulaCount > 0 && f.PEGetNFormulas(jobNo) >= entry.formulaCount) {
            for (int32_t i = 0; i < entry.formulaCount; ++i)
                if (!f.PESetFormula(jobNo, entry.formulaNames[i], entry.formulaTexts[i])) {
                    failure = "Cannot set formula";
                    return false;
                }
        }
        f.PESetSelectionFormula(jobNo, selection.c_str());
        return true;
    }
};

// The first start loads the engine and, with option bit 0, logs every
// connection on; false when the start cannot go on (a message was shown
// where one is due).
bool Prepare(TK_REPORT report, const TK_REPORT_JOB* job) {
    if (report->prepared) return true;
    // Remembered separately from prepared: if a log-on below fails, the next start comes back here
    // and must not raise the engine's use count a second time.
    if (!report->engineLoaded) {
        if (!LoadEngine()) return false;
        report->engineLoaded = true;
    }
    // Without the option nothing is connected here; connections are then filled on demand when a
    // table or query first needs them.
    if (LoggedOnOption()) {
        for (size_t i = 0; i < report->connections.size(); ++i) {
            Connection& c = report->connections[i];
            if (!Fill(c) || !g_engine.f.PELogOnSQLServerWithPrivateInfo(kDriverDll, c.dbc)) {
                tk_message_box_style(job->owner, 0, "Report Error", "Couldn't make connection %d on  %s",
                                     static_cast<int32_t>(i), WithoutPassword(c.connect).c_str());
                return false;
            }
        }
        report->loggedOn = true;
    }
    report->prepared = true;
    return true;
}

}  // namespace

// Forces the engine's UseStarEqualForSqlSrv setting to "Yes" for the current user, keeping the old
// value, and stores the options. Returns 1 only for the first call that stores them. Later calls
// return 0 and leave the options alone, though the registry part runs again.
int32_t tk_report_init(uint32_t options) {
    TK_HKEY crystal = tk_reg_open_path(kCurrentUser, 0x20 | 0x10, "Software\\seagate software\\crystal Reports");
    if (crystal) {
        TK_HKEY db = tk_reg_open_path(crystal, 0x20 | 0x10, "DatabaseOptions");
        tk_reg_close(crystal);
        // The registry branch exists but its DatabaseOptions key could not be opened: init gives
        // up before storing the options, so a later call can still set them.
        if (!db) return 0;
        char value[10] = {};
        if (!tk_reg_string(db, 0x40, "UseStarEqualForSqlSrv", value, sizeof value - 1) || !value[0])
            strcpy(value, "Yes");
        // A later init must not save the "Yes" it forced itself, or the end
        // would never give the user's own setting back.
        if (g_savedStarEqual.empty()) g_savedStarEqual = value;
        char yes[] = "Yes";
        // The size counts the ending zero, 4 for "Yes", just as the restoring write in
        // tk_report_end uses size() + 1.
        tk_reg_string(db, 0x20, "UseStarEqualForSqlSrv", yes, sizeof yes);
        tk_reg_close(db);
    }
    if (g_optionsSet) return 0;
    g_optionsSet = true;
    g_options = options;
    return 1;
}

int32_t tk_report_end(void) {
    if (!g_engine.library) return 1;
    if (TK_HKEY db = tk_reg_open_path(kCurrentUser, 0x20 | 0x10,
                                      "Software\\seagate software\\crystal Reports\\DatabaseOptions")) {
        if (!g_savedStarEqual.empty())
            tk_reg_string(db, 0x20, "UseStarEqualForSqlSrv", g_savedStarEqual.data(),
                          static_cast<uint32_t>(g_savedStarEqual.size() + 1));
        tk_reg_close(db);
    }
    g_savedStarEqual.clear();
    // The engine must be closed before dlclose, since the call runs code inside the library.
    if (LoggedOnOption()) g_engine.f.PECloseEngine();
    dlclose(g_engine.library);
    // Clears the function table and sets the use count back to 0, so the next LoadEngine loads the
    // library again.
    g_engine = Engine{};
    return 1;
}

// Only records what the descriptor holds; connecting and loading wait for the first start. Returns
// null without a descriptor or with a count below 1. The caller releases the handle with
// tk_report_close.
TK_REPORT tk_report_open(const TK_REPORT_DESC* desc) {
    if (!desc || desc->count < 1) return nullptr;
    auto* r = new TK_REPORT_DATA;
    r->flags = desc->flags;
    r->connections.resize(static_cast<size_t>(desc->count));
    for (int32_t i = 0; i < desc->count; ++i) {
        Connection& c = r->connections[static_cast<size_t>(i)];
        // A caller's handle leaves own false, so it stays open when the report is closed.
        if ((desc->flags & 1) && desc->connections) c.dbc = desc->connections[i];
        else if (desc->connectStrings && desc->connectStrings[i]) {
            c.connect = desc->connectStrings[i];
            c.hasConnect = true;
        }
    }
    return r;
}

// Replaces the ODBC handle of one connection, allowed only for reports opened with flag bit 0 and
// for an index from 0 to count - 1. Returns 0 otherwise.
int32_t tk_report_set_connection(TK_REPORT report, int32_t index, TK_SQLHDBC connection) {
    if (!report || !(report->flags & 1) || index < 0 || index >= static_cast<int32_t>(report->connections.size()))
        return 0;
    Connection& c = report->connections[static_cast<size_t>(index)];
    c.dbc = connection;
    c.filled = false;
    return 1;
}

int32_t tk_report_start(TK_REPORT report, const TK_REPORT_JOB* job, const TK_REPORT_SELECTION* sets,
                        TK_REPORT_OUTPUT* output) {
    if (!report || !job || !Prepare(report, job)) return 0;
    const tk::report::EngineFunctions& f = g_engine.f;
    // The qualifiers are added next, with an empty string where the job gives none, so that
    // position i always belongs to connection i.
    Start s{report, job, {}};
    for (size_t i = 0; i < report->connections.size(); ++i)
        s.qualifiers.push_back(job->qualifiers && job->qualifiers[i] ? job->qualifiers[i] : "");
    // Stands in when the caller passes no sets: no condition and a formula count of 0, so
    // PrepareJob sets no formulas.
    const TK_REPORT_SELECTION none{};
    auto entry = [&](int32_t i) -> const TK_REPORT_SELECTION& {
        // Subreports beyond the entries given take entry 0.
        return !sets ? none : (i < job->selectionCount ? sets[i] : sets[0]);
    };

    std::string path = job->fileName ? job->fileName : "";
    // With flag 0x80, a name that is not absolute is taken from the install value "reports":
    // "daily.rpt" with "/srv/reports" gives "/srv/reports/daily.rpt".
    if ((job->flags & 0x80) && (path.empty() || path[0] != '/')) path = InstallValue("reports") + "/" + path;

    const char* failure = nullptr;
    int16_t jobNo = f.PEOpenPrintJob(path.c_str());
    bool ok = jobNo > 0;
    if (!ok) failure = "Cannot open job";
    // PrepareJob may return false without a text, for instance when the selection formula cannot
    // be read; the general text then fills in, so the error box never formats a null pointer.
    if (ok && !(ok = s.PrepareJob(jobNo, entry(0), false, failure)) && !failure) failure = "Cannot set report";
    if (ok) {
        // Entry 0 belongs to the main job, so subreports count from 1 in the order of the
        // sections. With three entries, the first two subreports take 1 and 2, and a third falls
        // back to entry 0.
        int32_t next = 1;
        bool stop = false;
        int16_t sections = f.PEGetNSections(jobNo);
        for (int16_t i = 0; i < sections && !stop; ++i) {
            int16_t code = f.PEGetSectionCode(jobNo, i);
            int16_t count = f.PEGetNSubreportsInSection(jobNo, code);
            for (int16_t k = 0; k < count && !stop; ++k) {
                uint32_t handle = f.PEGetNthSubreportInSection(jobNo, code, k);
                tk::report::SubreportInfo info{};
                info.size = sizeof(tk::report::SubreportInfo);
                const char* ignored = nullptr;
                int16_t sub = f.PEGetSubreportInfo(jobNo, handle, &info) ? f.PEOpenSubreport(jobNo, info.name) : 0;
                // A subreport that cannot be opened or prepared ends the walk through the
                // sections, but ok is untouched, so the report itself still goes on.
                stop = sub <= 0 || !s.PrepareJob(sub, entry(job->selectionCount > 1 ? next++ : 0), true, ignored);
            }
        }
        if (job->flags & 0x02) {
            constexpr int32_t kDefault = tk::report::kUseDefault;
            ok = f.PEOutputToWindow(jobNo, job->title ? job->title : "", kDefault, kDefault, kDefault, kDefault, 0,
                                    nullptr) != 0;
            if (!ok) failure = "Cannot output to window";
        } else {
            ok = f.PEOutputToPrinter(jobNo, 1) != 0;
            if (!ok) failure = "Cannot output to printer";
        }
    }
    if (ok) {
        // The job's printer name counts only when extended is set; otherwise the record for index
        // -1 is taken. Either way the record is ours to change and free. With no record, the job
        // starts without a printer being selected.
        TK_PRINTER* printer = job->extended && job->printer && job->printer[0] ? tk_printer_find(job->printer, 0)
                                                                               : tk_printer_get(-1, 0);
        // The PDF printer is ours, not the engine's: as a missing printer, nothing is selected.
        if (printer && ui::IsPdfPrinter(printer->device)) {
            tk_printer_free(printer);
            printer = nullptr;
        }
        if (printer) {
            tk::report::TextHandle handle = nullptr;
            int16_t length = 0;
            bool read = f.PEGetFormula(jobNo, "orientation", &handle, &length) != 0;
            std::string text = read ? HandleText(handle, length, &read) : std::string();
            // Only the first line of the formula counts, and the single quotes are part of its
            // text. So 'Landscape' followed by a line break matches, whatever its case, while
            // other texts leave the printer's orientation alone.
            text = text.substr(0, text.find_first_of("\r\n"));
            if (read && strcasecmp(text.c_str(), "'landscape'") == 0)
                tk_printer_set_orientation(printer, TK_DMORIENT_LANDSCAPE);
            else if (read && strcasecmp(text.c_str(), "'portrait'") == 0)
                tk_printer_set_orientation(printer, TK_DMORIENT_PORTRAIT);
            bool select = true;
            if (job->extended && job->pdfFile && job->pdfFile[0]) select = tk_printer_set_pdf_file(printer, job->pdfFile);
            // The strings and the device mode belong to the record, so it is freed only after this
            // call.
            if (select) f.PESelectPrinter(jobNo, printer->driver, printer->device, printer->port, printer->devMode);
            tk_printer_free(printer);
        }
        ok = f.PEStartPrintJob(jobNo, 1) != 0;
        if (!ok) failure = "Cannot start print job";
    }
    if (ok) {
        // The window is asked for through the job number, so this must come before the job is
        // closed.
        if ((job->flags & 0x02) && output) output->window = f.PEGetWindowHandle(jobNo);
        f.PEClosePrintJob(jobNo);
        return 1;
    }
    // The error code is read through the job number too, so the box comes before the close below.
    tk_error_box(job->owner, "Error %d starting report '%s'.  \n%s", static_cast<int32_t>(f.PEGetErrorCode(jobNo)),
                 path.c_str(), failure);
    // An opened job is closed on failure too, so the engine does not keep it.
    if (jobNo > 0) f.PEClosePrintJob(jobNo);
    return 0;
}

// Logs off first, then disconnects, then frees the handle; null counts as closed. Close a
// logged-on report before calling tk_report_end, because the log-off goes through the function
// table that tk_report_end clears.
int32_t tk_report_close(TK_REPORT report) {
    if (!report) return 1;
    if (report->loggedOn && LoggedOnOption())
        for (Connection& c : report->connections) g_engine.f.PELogOffServer(kDriverDll, &c.logOn);
    for (Connection& c : report->connections)
        if (c.own) tk::report::OdbcDisconnect(c.dbc);
    delete report;
    return 1;
}

namespace {

// Maps export numbers to the functions above; a number that is not listed gives null.
void* reportOrdinal(int32_t ordinal) {
    switch (ordinal) {
    case 239: return reinterpret_cast<void*>(&tk_report_open);
    case 240: return reinterpret_cast<void*>(&tk_report_close);
    case 250: return reinterpret_cast<void*>(&tk_report_start);
    case 251: return reinterpret_cast<void*>(&tk_report_init);
    case 252: return reinterpret_cast<void*>(&tk_report_end);
    case 257: return reinterpret_cast<void*>(&tk_report_set_connection);
    default: return nullptr;
    }
}

// The comma expression makes the registration run while the library's static objects are
// initialised, before a caller can ask for an ordinal.
const bool kReportOrdinalsRegistered = (tk::AddWindowOrdinals(&reportOrdinal), true);

}  // namespace
