#pragma once
// The ODBC storage library: one shared ODBC environment, counted connections
// opened from connect strings, statements, and value conversions between ODBC
// C types and Variants. Members return 1 for success and 0 for failure and
// never throw; ODBC diagnostics go to the environment (error code, native
// code, text, log callbacks and, when its switches allow, message boxes).
#include <cstdarg>
#include <cstdint>

class Variant;

// ODBC C type codes the conversions know, and the library's own Variant code.
enum : short {
    SL_C_CHAR = 1, SL_C_LONG = 4, SL_C_SHORT = 5, SL_C_FLOAT = 7, SL_C_DOUBLE = 8,
    SL_C_DATE = 9, SL_C_TIME = 10, SL_C_TIMESTAMP = 11,
    SL_C_TYPE_DATE = 91, SL_C_TYPE_TIME = 92, SL_C_TYPE_TIMESTAMP = 93,
    SL_C_BINARY = -2, SL_C_TINYINT = -6, SL_C_WCHAR = -8, SL_C_SSHORT = -15, SL_C_SLONG = -16,
    SL_C_USHORT = -17, SL_C_ULONG = -18, SL_C_STINYINT = -26, SL_C_UTINYINT = -28,
    SL_C_RAW = -1, SL_C_VARIANT = -9999,
};

// Converts one value; `isNull` is in/out. 1 converted, 0 not supported (the
// destination is then untouched). Lengths are in bytes; -1 or 0 for "unknown".
int convert_value(void* dest, short destType, long destLength, const void* src, short srcType, long srcLength,
                  int* isNull);
short normalize_c_type(short type);
short normalize_sql_type(short type);
void sl_initialize();

enum SL_ERROR : int32_t {
    SL_ERR_NONE = 0,
    SL_ERR_ODBC = 1,
    SL_ERR_TABLE_NOT_FOUND = 2,
    SL_ERR_GENERAL = 3,
    SL_ERR_COLUMN_NOT_FOUND = 4,
    SL_ERR_NO_CTYPE = 8,
    SL_ERR_OPTION_CHANGED = 9,
};
enum SL_LOGTYPE : int32_t { SL_LOG_INFO = 0, SL_LOG_WARNING = 1, SL_LOG_ERROR = 2 };
enum SL_DB_TYPE : int32_t { SL_DB_OTHER = 0, SL_DB_SQLSERVER = 1, SL_DB_JET = 2 };

using SL_LOGCALLBACK = void (*)(SL_LOGTYPE, SL_ERROR, const char* state, long native, const char* text);
using SL_LOGCALLBACK1 = void (*)(void* user, SL_LOGTYPE, SL_ERROR, const char* state, long native, const char* text);
using SL_LOGCALLBACK2 = void (*)(void* user, void* objectUser, SL_LOGTYPE, SL_ERROR, const char* state, long native,
                                 const char* text);

// The progress window a connect shows while the environment's display_info
// switch is on. The application installs it; without one nothing is shown.
struct SL_PROGRESS_HOOKS {
    void* (*open)(void* owner, const char* title, const char* text);
    void (*close)(void* window);
};
void sl_set_progress_hooks(const SL_PROGRESS_HOOKS* hooks);

// Statements this process sent to servers, for tests and benchmarks that count
// them: every execution, and of those the library's own probes (a table's
// definition and row identity, asked once per table cache); and the writes:
// statements other than selects, positioned and bulk writes, commits and
// rollbacks (a reader that keeps rows compares them to know they may be old).
struct SL_STATEMENT_COUNTS {
    unsigned long executed;
    unsigned long probes;
    unsigned long writes;
};
SL_STATEMENT_COUNTS sl_statement_counts();

class SL_CONNECT;
class SL_STATEMENT;

class SL_PCONNECTLIST {
public:
    SL_PCONNECTLIST() = default;
    ~SL_PCONNECTLIST();
    SL_PCONNECTLIST(const SL_PCONNECTLIST&) = delete;
    SL_PCONNECTLIST& operator=(const SL_PCONNECTLIST&) = delete;
    SL_CONNECT*& operator[](unsigned short i);
    unsigned short get_length() const { return length_; }
    unsigned short get_capacity() const { return capacity_; }
    void reset();

private:
    SL_CONNECT** items_ = nullptr;
    unsigned short length_ = 0;
    unsigned short capacity_ = 0;
};

class SL_ENVIRON {
public:
    SL_ENVIRON();
    explicit SL_ENVIRON(void* owner);
    ~SL_ENVIRON();
    SL_ENVIRON(const SL_ENVIRON&) = delete;
    SL_ENVIRON& operator=(const SL_ENVIRON&) = delete;

    void initialize(void* owner);
    void* get_hwnd() const;
    void* get_henv() const;
    SL_ERROR get_error() const;
    long get_native_error() const;
    void set_error(SL_ERROR code);
    void report_error(SL_ERROR code, int on);
    const char* get_error_text() const;
    void display_warnings(int value);
    void display_errors(int on);
    void display_info(int on);
    void set_debug(int value);
    int get_debug() const;
    void set_log_callback(SL_LOGCALLBACK callback);
    void set_log_callback(void* user, SL_LOGCALLBACK1 callback);
    void set_log_callback(void* user, void* user2, SL_LOGCALLBACK2 callback);
    void set_driver_completion(unsigned short mode);
    unsigned short get_driver_completion() const;
    void selectively_report_optionchanged(int on);
    unsigned short remember_connect(SL_CONNECT* connection);
    void forget_connect(unsigned short slot);
    int no_err(short rc);
    const SL_PCONNECTLIST& connections() const;

    struct Body;
    Body* body() const { return b_; }

private:
    Body* b_ = nullptr;
};

// An ODBC connect string as key=value pairs. Values may be braced
// ("PWD={a;b=c}"), as ODBC allows.
class SL_CONSTR {
public:
    SL_CONSTR();
    ~SL_CONSTR();
    SL_CONSTR(const SL_CONSTR&) = delete;
    SL_CONSTR& operator=(const SL_CONSTR&) = delete;

    int set_string(const char* text);
    const char* get_value(const char* key) const;
    int set_value(const char* key, const char* value);
    const char* get_string();
    const char* get_short_name();
    int get_count() const;

    struct Body;

private:
    Body* b_;
};

// The connect string with every password value replaced by "*****".
void sl_mask_passwords(const char* connectString, char* out, long size);

class SL_CONNECT {
public:
    explicit SL_CONNECT(SL_ENVIRON* environ);
    ~SL_CONNECT();
    SL_CONNECT(const SL_CONNECT&) = delete;
    SL_CONNECT& operator=(const SL_CONNECT&) = delete;

    int set_string(const char* text);
    int set_string(SL_CONSTR* constr);
    const char* get_string() const;
    int get_string(SL_CONSTR* constr) const;
    int connect(void* owner);
    int connect(void* owner, const char* text);
    int connect(const char* text);
    int connect();
    int disconnect();
    int is_connected() const;
    int is_valid() const;
    void* get_hdbc() const;
    unsigned short get_odbcver() const;
    int uses_curslib() const;
    SL_ENVIRON* get_environ() const;
    SL_DB_TYPE get_db_type() const;
    const char* get_database_name() const;
    const char* get_user_name() const;
    // The server's product name ("SQLite", "PostgreSQL"), read at every connect.
    const char* get_dbms_name() const;
    int transact(unsigned short code);
    // Whether writes wait for a commit (transact(2) until transact(1)): what
    // another connection reads may then miss this one's writes.
    bool commits_by_hand() const;
    int get_last_autoincrement(unsigned long* out);
    const char* get_typename(short sqlType, short precision, short scale);
    void set_driver_completion(unsigned short mode);
    void set_userdata(void* data);
    void* get_userdata() const;
    // A number a caller keeps for this login (the schema's version, say),
    // forgotten when the connection disconnects or logs in again; kept only
    // while connected. get_kept_number answers 0 when none is kept.
    int get_kept_number(const char* key, long* value) const;
    void keep_number(const char* key, long value);
    // One call of a client (a download, say) within which the database's
    // tables are taken as they stood at its start: each table's definition is
    // probed once, and numbers kept with keep_call_number hold, until the last
    // begin_call's end_call. Outside a call nothing of it is kept.
    void begin_call();
    void end_call();
    int in_call() const;
    int get_call_number(const char* key, long* value) const;
    void keep_call_number(const char* key, long value);
    int no_err(short rc);
    int get_table_rowsetsize() const;
    void set_table_rowsetsize(int size);
    int get_rowset_fetch() const;
    int preserves_cursors() const;
    void lock_tabledefs();
    void unlock_tabledefs();
    int write(int file);
    int read(int file);

    struct Body;
    Body* body() const { return b_; }

private:
    int do_disconnect();
    Body* b_;
};

int is_oracle8();

enum : unsigned long {
    SL_STMT_UPDATABLE = 1,
    SL_STMT_SCROLLABLE = 2,
    SL_STMT_LOCK = 4,
    SL_STMT_EXACT = 8,
    SL_STMT_STATIC = 0x10,
    SL_STMT_DYNAMIC = 0x20,
};

// A module (tk_module_of) whose string table holds statement texts; its own
// pointer type, so that a text pointer never passes for one.
struct sl_module_tag;
using SL_HINSTANCE = sl_module_tag*;

struct SL_STMT_COLINFO {
    short sql_type;
    unsigned long column_size;
    short decimal_digits;
    short nullable;
    short auto_unique;
};

class SL_STATEMENT {
public:
    SL_STATEMENT();
    SL_STATEMENT(SL_CONNECT* connect, unsigned long options, unsigned long rowset, unsigned long bindType);
    ~SL_STATEMENT();
    SL_STATEMENT(const SL_STATEMENT&) = delete;
    SL_STATEMENT& operator=(const SL_STATEMENT&) = delete;

    int initialize(SL_CONNECT* connect, unsigned long options, unsigned long rowset, unsigned long bindType);
    int reset();
    void* get_hstmt();
    SL_CONNECT* get_connect() const;
    char* get_sqlbuffer();
    int prepare(const char* format, ...);
    int prepare_no_fmt(const char* sql);
    int execute();
    int execute(const char* format, ...);
    int execute_no_fmt(const char* sql);
    int execute_direct(const char* format, ...);
    int executem(const char* format, ...);
    // The same with the format taken from the module's string table; "%_r"
    // takes further strings of that table.
    int prepare(SL_HINSTANCE module, int stringId, ...);
    int execute(SL_HINSTANCE module, int stringId, ...);
    int executem(SL_HINSTANCE module, int stringId, ...);
    unsigned short get_numcols();
    unsigned long get_numrows();
    int get_colinfo(unsigned short col, SL_STMT_COLINFO* out);
    unsigned short get_colindex(const char* name);
    const char* get_colname(unsigned short col);
    const char* get_qualname(unsigned short col);
    const char* get_tabname(unsigned short col);
    unsigned short get_maxcolname();
    int bind_col(unsigned short col, short cType, void* buffer, long length, long* indicator);
    int get_data(unsigned short col, short cType, void* buffer, long length, long* indicator);
    int bind_param(unsigned short param, short ioType, short cType, short sqlType, unsigned long columnSize,
                   short digits, void* buffer, long length, long* indicator);
    int fetch(unsigned short orientation);
    unsigned short get_rowstatus(unsigned short row) const;
    int set_rowstatus(unsigned short row, unsigned short status);
    unsigned long get_rows_fetched() const;
    int set_rowset(unsigned long rowset, unsigned long bindType);
    int update(unsigned short row);
    int del(unsigned short row);
    int insert(unsigned short row);
    int bulk_add(unsigned long rows);
    int get_cursorname(char* buffer);
    int end(int dropColumns);
    int unbind_cols();
    int unbind_params();
    int uses_curslib() const;
    unsigned long get_options() const;
    int check_result(short rc, int selective);

    struct Body;

private:
    int _prepare(const char* sql);
    int _executem(const char* sql);
    int alloc_hstmt();
    int read_colinfo();
    const char* format(const char* fmt, va_list args);
    const char* format_res(SL_HINSTANCE module, int stringId, va_list args);
    Body* b_;
};
