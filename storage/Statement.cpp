// Statements: execution, column descriptions, bound buffers and fetches.
#include <atomic>
#include <cctype>
#include <cstring>

#include <strings.h>

#include "storage/Internal.h"
#include "toolkit/runtime/tk.h"

// Carries one ODBC statement from text to rows: the text is formatted, translated for the
// connection's dialect and prepared or executed, then columns are described, bound and fetched,
// and rows can be written through the cursor. The state lives in a Body that initialize creates
// and reset deletes, while the handle is allocated when first needed. check_result turns ODBC
// codes into 1 or 0 and records the error in the environment. A new text drops the cached column
// descriptions. The driver holds the addresses of the row status array and the fetched count, so
// after the array moves they must be registered again.
static_assert(sizeof(long) == sizeof(SQLLEN), "indicators are SQLLEN");

struct SL_STATEMENT::Body {
    unsigned short odbcVer = 0;
    SL_CONNECT* connect = nullptr;
    SQLHSTMT h = SQL_NULL_HSTMT;
    unsigned short numCols = 0;
    bool colInfoRead = false;
    std::vector<SL_STMT_COLINFO> info;
    // Lower-case names to 1-based columns; 0 marks an ambiguous plain name.
    std::unordered_map<std::string, unsigned short> index;
    // names holds the plain name, or the qualified one where two columns share a plain name; entry
    // 0 is column 1.
    std::vector<std::string> names, qualNames, tableNames;
    unsigned short maxQual = 0;
    unsigned long rowset = 1;
    SQLULEN rowsFetched = 0;
    std::vector<SQLUSMALLINT> rowStatus;
    // requested is what the caller asked for, effective what alloc_hstmt made of it; effective
    // stays 0 until a handle is allocated.
    unsigned long requested = 0, effective = 0;
    unsigned long bindType = 0;
    // Holds the formatted text. Pointers into it go stale when a later format enlarges the buffer,
    // and their text changes when it is reused.
    std::vector<char> sql;
    bool writes = false;  // the prepared text is no select
};

namespace {

// Null gives an empty string. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string Lower(const char* s) {
    std::string out(s ? s : "");
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Anything but a select may change rows (a conservative reading: a text
// that merely starts otherwise counts as a write).
bool Writes(const std::string& sql) {
    // Leading blanks and opening parentheses are skipped, so "(select 1)" counts as a read, while
    // a text starting with "with" counts as a write.
    size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    return sql.size() - i < 6 || strncasecmp(sql.c_str() + i, "select", 6) != 0;
}

}  // namespace

SL_STATEMENT::SL_STATEMENT() : b_(nullptr) {}
SL_STATEMENT::SL_STATEMENT(SL_CONNECT* connect, unsigned long options, unsigned long rowset, unsigned long bindType)
    : b_(nullptr) {
    initialize(connect, options, rowset, bindType);
}
SL_STATEMENT::~SL_STATEMENT() {
    if (b_) reset();
}

// Answers 0 if the statement is already initialized. The connection is used at once and kept
// without ownership, so it must be non-null and outlive the statement. No handle is allocated yet.
int SL_STATEMENT::initialize(SL_CONNECT* connect, unsigned long options, unsigned long rowset,
                             unsigned long bindType) {
    if (b_) return 0;
    b_ = new Body;
    b_->connect = connect;
    b_->odbcVer = connect->get_odbcver();
    b_->requested = options;
    // A rowset of 0 becomes 1, so the status array has at least one entry.
    b_->rowset = rowset ? rowset : 1;
    b_->bindType = bindType;
    b_->rowStatus.assign(b_->rowset, SQL_ROW_NOROW);
    return 1;
}

// Can be called repeatedly; without a Body there is nothing to do and the answer is still 1.
// Afterwards initialize may be called again.
int SL_STATEMENT::reset() {
    if (!b_) return 1;
    // Freeing reports a failure but does not clear the error of the last real operation.
    if (b_->h) {
        const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, b_->h);
        if (rc == SQL_ERROR) check_result(rc, 0);
    }
    // Cleared before end(1), which then drops the column descriptions and returns without touching
    // the freed handle.
    b_->h = SQL_NULL_HSTMT;
    end(1);
    delete b_;
    b_ = nullptr;
    return 1;
}

int SL_STATEMENT::check_result(short rc, int selective) {
    SL_ENVIRON* env = b_->connect->get_environ();
    if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) {
        const unsigned long mask = SL_STMT_UPDATABLE | SL_STMT_SCROLLABLE;
        // True when the updatable or scrollable option in use differs from the one requested.
        // Asking for updatable alone does this, since alloc_hstmt adds scrollable.
        const int sel = selective && (b_->effective & mask) != (b_->requested & mask);
        sl::ReportDiagnostics(env, b_->connect->get_userdata(), SQL_HANDLE_STMT, b_->h, rc, sel);
    } else {
        env->set_error(SL_ERR_NONE);
    }
    // SQL_NO_DATA passes as 1 and clears the error, so callers to whom it means "no row" have to
    // test for it first.
    return rc == SQL_ERROR ? 0 : 1;
}

// Integer attributes travel as values cast to pointers, but status and fetched are real addresses
// the driver writes to on later fetches. They must stay valid until replaced or until the handle
// is freed.
static int ApplyRowset(SL_STATEMENT& s, SQLHSTMT h, unsigned long rowset, unsigned long bindType,
                       SQLUSMALLINT* status, SQLULEN* fetched) {
    return s.check_result(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0), 0) &&
           s.check_result(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(bindType), 0), 0) &&
           s.check_result(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), 0) &&
           s.check_result(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0), 0);
}

// Does nothing when a handle exists, so callers can invoke it before each use.
int SL_STATEMENT::alloc_hstmt() {
    if (!b_) return 0;
    if (b_->h) return 1;
    // The failure is reported through the connection, because there is no statement handle to read
    // diagnostics from.
    if (!b_->connect->no_err(SQLAllocHandle(SQL_HANDLE_STMT, b_->connect->get_hdbc(), &b_->h)) || !b_->h) {
        b_->h = SQL_NULL_HSTMT;
        return 0;
    }
    unsigned long eff = b_->requested;
    // Without SL_STMT_EXACT the options may be widened: updatable gains scrollable because
    // positioned writes need such a cursor, and so does any statement on a connection that
    // preserves cursors.
    if (!(eff & SL_STMT_EXACT)) {
        if ((eff & SL_STMT_UPDATABLE) && !(eff & SL_STMT_SCROLLABLE)) eff |= SL_STMT_SCROLLABLE;
        if (b_->connect->preserves_cursors()) eff |= SL_STMT_SCROLLABLE;
    }
    b_->effective = eff;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    if (eff & SL_STMT_UPDATABLE)
        concurrency = (eff & SL_STMT_LOCK) ? SQL_CONCUR_LOCK : is_oracle8() ? SQL_CONCUR_ROWVER : SQL_CONCUR_VALUES;
    SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY;
    // The first match wins: static goes before dynamic, and dynamic before scrollable, which means
    // a keyset cursor.
    if (eff & SL_STMT_STATIC) cursor = SQL_CURSOR_STATIC;
    else if (eff & SL_STMT_DYNAMIC) cursor = SQL_CURSOR_DYNAMIC;
    else if (eff & SL_STMT_SCROLLABLE) cursor = SQL_CURSOR_KEYSET_DRIVEN;
    // Drivers answer an unsupported cursor with 01S02 and take the nearest.
    if (!check_result(SQLSetStmtAttr(b_->h, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency), 0), 0) ||
        !check_result(SQLSetStmtAttr(b_->h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0), 0) ||
        !ApplyRowset(*this, b_->h, b_->rowset, b_->bindType, b_->rowStatus.data(), &b_->rowsFetched)) {
        // A handle left half set up would be taken as ready by the next call, which returns early
        // when one exists.
        SQLFreeHandle(SQL_HANDLE_STMT, b_->h);
        b_->h = SQL_NULL_HSTMT;
        return 0;
    }
    return 1;
}

// Allocates the handle on demand; null means there is no Body or the allocation failed.
void* SL_STATEMENT::get_hstmt() {
    alloc_hstmt();
    return b_ ? b_->h : nullptr;
}
SL_CONNECT* SL_STATEMENT::get_connect() const { return b_ ? b_->connect : nullptr; }
unsigned long SL_STATEMENT::get_options() const { return b_ ? b_->effective : 0; }

// A text written into this buffer and passed back as a format is used as it stands, because
// format() recognizes the address. Any earlier text in it is lost.
char* SL_STATEMENT::get_sqlbuffer() {
    if (b_->sql.empty()) b_->sql.assign(10240, 0);
    b_->sql[0] = 0;
    return b_->sql.data();
}

// Formats into the statement's buffer, made larger until the text fits.
static const char* FormatInto(std::vector<char>& sql, TK_MODULE module, const char* fmt, va_list args) {
    if (sql.empty()) sql.assign(10240, 0);
    for (;;) {
        // A va_list cannot be read twice, so each attempt formats from a fresh copy.
        va_list copy;
        va_copy(copy, args);
        const int32_t n = tk_vsnprintf_res(module, sql.data(), static_cast<int32_t>(sql.size()), fmt, copy);
        va_end(copy);
        if (n < 0) return nullptr;
        // n is taken as the length needed without the terminator, so n equal to the size is still
        // too small. With 10240 bytes and n = 12000 the buffer grows to 24000 and the text is
        // formatted again.
        if (static_cast<size_t>(n) < sql.size()) break;
        sql.assign(static_cast<size_t>(n) * 2, 0);
    }
    return sql.data();
}

const char* SL_STATEMENT::format(const char* fmt, va_list args) {
    if (!fmt) return nullptr;
    // The buffer cannot be formatted into itself, and a text without '%' needs no formatting. Both
    // come back uncopied, so the result may be the caller's own pointer.
    if ((!b_->sql.empty() && fmt == b_->sql.data()) || !std::strchr(fmt, '%')) return fmt;
    return FormatInto(b_->sql, nullptr, fmt, args);
}

namespace {

// The one point where SQL text reaches the driver: the connection's dialect
// rewrites it first, or refuses it with a message.
bool Translate(SL_CONNECT* c, const char* sql, std::string& out) {
    SL_CONNECT::Body& cb = *c->body();
    sql::NotNullColumn notNull;
    // Other dialects leave notNull empty. The lambda holds cb by reference and is used only within
    // this call.
    if (cb.dialect == sql::Dialect::Postgres)
        notNull = dao::NullableWhenUnknown(
            [&cb](std::string_view table, std::string_view column) { return cb.notNull.Ask(cb.hdbc, table, column); });
    sql::Translation t = sql::Translate(sql, cb.dialect, cb.databaseName, notNull);
    if (!t.ok) {
        sl::ReportMessage(c->get_environ(), SL_ERR_ODBC, "%s", t.error.c_str());
        return false;
    }
    out = std::move(t.text);
    // Four blanks replace four characters, so the length stays the same: "emp AS e" becomes "emp",
    // four blanks and "e". Each replacement removes a match, so the loop ends.
    if (is_oracle8()) {
        for (size_t at; (at = out.find(" AS ")) != std::string::npos || (at = out.find(" as ")) != std::string::npos;)
            out.replace(at, 4, "    ");
    }
    return true;
}

// A new statement text makes a new result.
void ForgetColumns(SL_STATEMENT::Body& b) {
    // The vectors may keep old entries; with colInfoRead false, read_colinfo refills them before
    // anyone reads them.
    b.numCols = 0;
    b.colInfoRead = false;
    b.index.clear();
}

}  // namespace

// A null text, as a failed format returns, gives 0. Translation comes before the allocation, so a
// refused text costs no handle.
int SL_STATEMENT::_prepare(const char* sql) {
    if (!b_ || !sql) return 0;
    std::string text;
    if (!Translate(b_->connect, sql, text)) return 0;
    if (!alloc_hstmt()) return 0;
    ForgetColumns(*b_);
    // Judged on the translated text and kept, because execute() can run later and repeatedly
    // without seeing the text.
    b_->writes = Writes(text);
    return check_result(SQLPrepare(b_->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), 0);
}

int SL_STATEMENT::prepare_no_fmt(const char* sql) { return _prepare(sql); }

int SL_STATEMENT::prepare(const char* fmt, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, fmt);
    const char* sql = format(fmt, args);
    va_end(args);
    return _prepare(sql);
}

namespace {
// These totals cover the whole process, across connections and threads. Relaxed order is enough
// because no other data depends on them.
std::atomic<unsigned long> g_executed{0};
std::atomic<unsigned long> g_probes{0};
std::atomic<unsigned long> g_writes{0};
}  // namespace

void sl::CountStatement() { g_executed.fetch_add(1, std::memory_order_relaxed); }
void sl::CountProbe() { g_probes.fetch_add(1, std::memory_order_relaxed); }
void sl::CountWrite() { g_writes.fetch_add(1, std::memory_order_relaxed); }

// The three numbers are loaded one after another, so with other threads running they need not
// belong to one moment.
SL_STATEMENT_COUNTS sl_statement_counts() {
    return {g_executed.load(std::memory_order_relaxed), g_probes.load(std::memory_order_relaxed),
            g_writes.load(std::memory_order_relaxed)};
}

// Needs a handle with a prepared text; it does not allocate one itself.
int SL_STATEMENT::execute() {
    if (!b_ || !b_->h) return 0;
    // Counted before the call, so a statement that fails is counted as well.
    sl::CountStatement();
    if (b_->writes) sl::CountWrite();
    const SQLRETURN rc = SQLExecute(b_->h);
    // A searched UPDATE or DELETE touching no row answers SQL_NO_DATA.
    if (!check_result(rc == SQL_NO_DATA ? SQL_SUCCESS : rc, 1)) return 0;
    // Statuses from an earlier result must not pass for rows of this one; until a fetch fills
    // them, they read as no row.
    std::fill(b_->rowStatus.begin(), b_->rowStatus.end(), SQL_ROW_NOROW);
    return 1;
}

int SL_STATEMENT::execute_no_fmt(const char* sql) { return _prepare(sql) && execute(); }

int SL_STATEMENT::execute(const char* fmt, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, fmt);
    const char* sql = format(fmt, args);
    va_end(args);
    return execute_no_fmt(sql);
}

// Sends the text in one step without a prepare, so the write test is made on the spot instead of
// being stored for execute().
int SL_STATEMENT::execute_direct(const char* fmt, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, fmt);
    const char* sql = format(fmt, args);
    va_end(args);
    std::string text;
    if (!sql || !Translate(b_->connect, sql, text) || !alloc_hstmt()) return 0;
    ForgetColumns(*b_);
    sl::CountStatement();
    if (Writes(text)) sl::CountWrite();
    const SQLRETURN rc = SQLExecDirect(b_->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (!check_result(rc == SQL_NO_DATA ? SQL_SUCCESS : rc, 1)) return 0;
    std::fill(b_->rowStatus.begin(), b_->rowStatus.end(), SQL_ROW_NOROW);
    return 1;
}

// Runs the parts in order, each translated on its own, and stops at the first failure; parts
// already run are not undone here. The answer is that of the last part run, and a blank text gives
// 0.
int SL_STATEMENT::_executem(const char* sql) {
    if (!b_ || !sql || !alloc_hstmt()) return 0;
    const std::string text(sql);
    int result = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        // Cut at the next ";" outside quotes.
        size_t j = i;
        // Holds the character that closes the current quote, or 0 outside one. A doubled quote
        // closes and reopens at once, so the semicolon in 'it''s; ok' does not cut the text.
        char quote = 0;
        for (; j < text.size(); ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"' || c == '[') {
                quote = c == '[' ? ']' : c;
            } else if (c == ';') {
                break;
            }
        }
        std::string part;
        if (!Translate(b_->connect, text.substr(i, j - i).c_str(), part)) return 0;
        // The previous part may have left a cursor open, and ODBC refuses to execute on a handle
        // with an open cursor.
        SQLFreeStmt(b_->h, SQL_CLOSE);
        ForgetColumns(*b_);
        sl::CountStatement();
        if (Writes(part)) sl::CountWrite();
        const SQLRETURN rc = SQLExecDirect(b_->h, reinterpret_cast<SQLCHAR*>(part.data()), SQL_NTS);
        result = check_result(rc == SQL_NO_DATA ? SQL_SUCCESS : rc, 1);
        if (!result) break;
        // Steps over the semicolon; after the last part i lies past the end and the loop stops.
        i = j + 1;
    }
    return result;
}

int SL_STATEMENT::executem(const char* fmt, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, fmt);
    const char* sql = format(fmt, args);
    va_end(args);
    return _executem(sql);
}

const char* SL_STATEMENT::format_res(SL_HINSTANCE module, int stringId, va_list args) {
    std::vector<char> fmt(256);
    for (;;) {
        const int32_t n = tk_load_string(module, static_cast<uint32_t>(stringId), fmt.data(),
                                         static_cast<int32_t>(fmt.size()));
        if (n <= 0) {
            sl::ReportMessage(b_->connect->get_environ(), SL_ERR_GENERAL, "No statement text %d in the string table.",
                              stringId);
            return nullptr;
        }
        // Loaded whole: a statement cut short could still run, and do something else.
        if (static_cast<size_t>(n) + 1 < fmt.size()) break;
        // A text that exactly fills the buffer may have been cut: 255 characters in 256 bytes lead
        // to another load with 512.
        fmt.assign(fmt.size() * 2, 0);
    }
    // The format sits in its own local buffer, so writing into the statement's buffer cannot
    // overwrite it.
    return FormatInto(b_->sql, module, fmt.data(), args);
}

int SL_STATEMENT::prepare(SL_HINSTANCE module, int stringId, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, stringId);
    const char* sql = format_res(module, stringId, args);
    va_end(args);
    return _prepare(sql);
}

int SL_STATEMENT::execute(SL_HINSTANCE module, int stringId, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, stringId);
    const char* sql = format_res(module, stringId, args);
    va_end(args);
    return sql ? execute_no_fmt(sql) : 0;
}

int SL_STATEMENT::executem(SL_HINSTANCE module, int stringId, ...) {
    if (!b_) return 0;
    va_list args;
    va_start(args, stringId);
    const char* sql = format_res(module, stringId, args);
    va_end(args);
    return _executem(sql);
}

// 0 doubles as "not asked yet", so a statement without result columns asks the driver again on
// each call.
unsigned short SL_STATEMENT::get_numcols() {
    if (!b_ || !b_->h) return 0;
    if (!b_->numCols) {
        SQLSMALLINT n = 0;
        if (!check_result(SQLNumResultCols(b_->h, &n), 0)) return 0;
        b_->numCols = static_cast<unsigned short>(n);
    }
    return b_->numCols;
}

// ODBC gives -1 when the count is not available; that becomes 0, so 0 does not prove that no row
// was touched.
unsigned long SL_STATEMENT::get_numrows() {
    if (!b_ || !b_->h) return 0;
    SQLLEN n = 0;
    if (!check_result(SQLRowCount(b_->h, &n), 0) || n < 0) return 0;
    return static_cast<unsigned long>(n);
}

// Describes the columns once per statement text. On a failure colInfoRead stays false, so the next
// call starts over.
int SL_STATEMENT::read_colinfo() {
    if (!b_ || !b_->h) return 0;
    if (b_->colInfoRead) return 1;
    const unsigned short n = get_numcols();
    Body& b = *b_;
    b.index.clear();
    b.info.assign(n, SL_STMT_COLINFO{});
    b.names.assign(n, {});
    b.qualNames.assign(n, {});
    b.tableNames.assign(n, {});
    b.maxQual = 0;
    std::unordered_map<std::string, unsigned short> plainFirst;  // plain name -> first column
    for (unsigned short c = 1; c <= n; ++c) {
        SQLCHAR name[129] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!check_result(SQLDescribeCol(b.h, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable), 0))
            return 0;
        char table[129] = {};
        SQLSMALLINT tableLen = 0;
        SQLLEN autoUnique = 0;
        // The answers to these two calls are not checked: a driver that does not supply them
        // leaves the table name empty and the flag 0.
        SQLColAttribute(b.h, c, SQL_DESC_TABLE_NAME, table, sizeof table, &tableLen, nullptr);
        SQLColAttribute(b.h, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
        SL_STMT_COLINFO& info = b.info[c - 1];
        info.sql_type = normalize_sql_type(type);
        info.column_size = static_cast<unsigned long>(size);
        info.decimal_digits = digits;
        info.nullable = nullable;
        info.auto_unique = static_cast<short>(autoUnique);
        const std::string plain = Lower(reinterpret_cast<char*>(name));
        const std::string tab = Lower(table);
        const std::string qual = tab.empty() ? plain : tab + "." + plain;
        b.tableNames[c - 1] = tab;
        b.qualNames[c - 1] = qual;
        // The longest qualified name, with one character always counted for the dot: "orders" and
        // "id" give 6 + 1 + 2 = 9.
        b.maxQual = std::max<unsigned short>(b.maxQual, static_cast<unsigned short>(tab.size() + 1 + plain.size()));
        if (!tab.empty()) b.index[qual] = c;
        auto first = plainFirst.find(plain);
        if (first != plainFirst.end()) {
            // Two equal names can be told apart only by their tables; if either has none, the
            // whole description fails.
            if (tab.empty() || b.tableNames[first->second - 1].empty()) return 0;
            // With "id" from orders and from items, "orders.id" and "items.id" keep their columns
            // while plain "id" answers 0. The first column was stored under its plain name, so it
            // is renamed here too.
            b.index[plain] = 0;  // ambiguous
            b.names[first->second - 1] = b.qualNames[first->second - 1];
            b.names[c - 1] = qual;
        } else {
            plainFirst.emplace(plain, c);
            // An entry already present under this text, such as an earlier qualified name, keeps
            // its column.
            if (!b.index.count(plain)) b.index[plain] = c;
            b.names[c - 1] = plain;
        }
    }
    b.colInfoRead = true;
    return 1;
}

int SL_STATEMENT::get_colinfo(unsigned short col, SL_STMT_COLINFO* out) {
    if (!read_colinfo() || col < 1 || col > b_->numCols) return 0;
    *out = b_->info[col - 1];
    return 1;
}

// Case does not matter. 0 stands for an unknown name, an ambiguous plain name or a failed
// description.
unsigned short SL_STATEMENT::get_colindex(const char* name) {
    if (!name || !read_colinfo()) return 0;
    auto it = b_->index.find(Lower(name));
    return it == b_->index.end() ? 0 : it->second;
}

// Columns count from 1. The pointer belongs to the statement and is good only until the
// descriptions are dropped or read again.
const char* SL_STATEMENT::get_colname(unsigned short col) {
    return read_colinfo() && col >= 1 && col <= b_->numCols ? b_->names[col - 1].c_str() : nullptr;
}
const char* SL_STATEMENT::get_qualname(unsigned short col) {
    return read_colinfo() && col >= 1 && col <= b_->numCols ? b_->qualNames[col - 1].c_str() : nullptr;
}
const char* SL_STATEMENT::get_tabname(unsigned short col) {
    return read_colinfo() && col >= 1 && col <= b_->numCols ? b_->tableNames[col - 1].c_str() : nullptr;
}
unsigned short SL_STATEMENT::get_maxcolname() { return read_colinfo() ? b_->maxQual : 0; }

// The driver keeps both addresses and writes to them on later fetches, so they must stay valid
// until the column is unbound or bound again.
int SL_STATEMENT::bind_col(unsigned short col, short cType, void* buffer, long length, long* indicator) {
    if (!b_ || !b_->h) return 0;
    return check_result(SQLBindCol(b_->h, col, normalize_c_type(cType), buffer, length, indicator), 0);
}

int SL_STATEMENT::get_data(unsigned short col, short cType, void* buffer, long length, long* indicator) {
    if (!b_ || !b_->h) return 0;
    cType = normalize_c_type(cType);
    // -2 asks for the fixed size of the C type, for example 8 for a double and 16 for a timestamp;
    // types without a size listed here are refused.
    if (length == -2) {
        switch (cType) {
        case SQL_C_FLOAT: length = 4; break;
        case SQL_C_DOUBLE: length = 8; break;
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME: length = 6; break;
        case SQL_C_TYPE_TIMESTAMP: length = 16; break;
        case SQL_C_UTINYINT:
        case SQL_C_STINYINT:
        case SQL_C_TINYINT: length = 1; break;
        case SQL_C_ULONG:
        case SQL_C_SLONG: length = 4; break;
        case SQL_C_USHORT:
        case SQL_C_SSHORT: length = 2; break;
        default: return 0;
        }
    } else if (length == -1) {
        // -1 is for character data only: the buffer size comes in through *indicator, which
        // SQLGetData then overwrites with the length of the data.
        if (cType != SQL_C_CHAR || !indicator) return 0;
        length = *indicator;
    }
    return check_result(SQLGetData(b_->h, col, cType, buffer, length, indicator), 0);
}

// Input values are read when the statement executes, not now, so buffer and indicator must still
// be valid then.
int SL_STATEMENT::bind_param(unsigned short param, short ioType, short cType, short sqlType,
                             unsigned long columnSize, short digits, void* buffer, long length, long* indicator) {
    if (!b_ || !b_->h) return 0;
    return check_result(SQLBindParameter(b_->h, param, ioType, normalize_c_type(cType), normalize_sql_type(sqlType),
                                         columnSize, digits, buffer, length, indicator),
                        0);
}

int SL_STATEMENT::fetch(unsigned short orientation) {
    if (!b_ || !b_->h) return 0;
    const SQLRETURN rc = SQLFetchScroll(b_->h, orientation, 0);
    // The end of the rows is not an error, so it returns before check_result and leaves the
    // recorded error as it was.
    if (rc == SQL_NO_DATA) return 0;
    return check_result(rc, 0) && b_->rowsFetched > 0;
}

// Rows count from 0 here; one beyond the array reads as no row.
unsigned short SL_STATEMENT::get_rowstatus(unsigned short row) const {
    return b_ && row < b_->rowStatus.size() ? b_->rowStatus[row] : SQL_ROW_NOROW;
}
int SL_STATEMENT::set_rowstatus(unsigned short row, unsigned short status) {
    if (!b_ || row >= b_->rowStatus.size()) return 0;
    b_->rowStatus[row] = status;
    return 1;
}
unsigned long SL_STATEMENT::get_rows_fetched() const { return b_ ? static_cast<unsigned long>(b_->rowsFetched) : 0; }

int SL_STATEMENT::set_rowset(unsigned long rowset, unsigned long bindType) {
    if (!b_ || !b_->h || !rowset) return 0;
    // The array grows but does not shrink. Growing may move it, so ApplyRowset has to give the
    // driver the new address before the next fetch.
    if (rowset > b_->rowStatus.size()) b_->rowStatus.resize(rowset, SQL_ROW_NOROW);
    b_->rowset = rowset;
    b_->bindType = bindType;
    return ApplyRowset(*this, b_->h, rowset, bindType, b_->rowStatus.data(), &b_->rowsFetched);
}

static int SetPos(SL_STATEMENT& s, SL_STATEMENT::Body* b, SQLHSTMT h, unsigned short row, SQLUSMALLINT op,
                  unsigned long requested) {
    // Positioned writes need a scrollable cursor; drivers crash or refuse on forward-only ones.
    if (!(requested & SL_STMT_UPDATABLE) || !h ||
        !(b->effective & (SL_STMT_SCROLLABLE | SL_STMT_STATIC | SL_STMT_DYNAMIC)))
        return 0;
    // Refreshing or moving to a row changes no data, so neither counts as a write.
    if (op != SQL_REFRESH && op != SQL_POSITION) sl::CountWrite();
    // ODBC counts rows from 1 and takes 0 as the whole rowset; without the + 1, deleting row 0
    // would delete every row of the rowset.
    return s.check_result(SQLSetPos(h, static_cast<SQLSETPOSIROW>(row + 1), op, SQL_LOCK_NO_CHANGE), 0);
}

int SL_STATEMENT::update(unsigned short row) {
    return b_ ? SetPos(*this, b_, b_->h, row, SQL_UPDATE, b_->requested) : 0;
}
int SL_STATEMENT::del(unsigned short row) { return b_ ? SetPos(*this, b_, b_->h, row, SQL_DELETE, b_->requested) : 0; }
int SL_STATEMENT::insert(unsigned short row) { return b_ ? SetPos(*this, b_, b_->h, row, SQL_ADD, b_->requested) : 0; }

// Inserts the first rows of the bound buffers. With a rowset of 32 and 5 rows the array size is
// set to 5 for the insert and then back to 32.
int SL_STATEMENT::bulk_add(unsigned long rows) {
    if (!b_ || !b_->h) return 0;
    const bool shrink = rows < b_->rowset;
    if (shrink && !check_result(SQLSetStmtAttr(b_->h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), 0))
        return 0;
    sl::CountWrite();
    const int result = check_result(SQLBulkOperations(b_->h, SQL_ADD), 0);
    // The size is restored even when the insert failed, since later fetches rely on it. A failed
    // restore gives 0 although rows may have been added.
    if (shrink &&
        !check_result(SQLSetStmtAttr(b_->h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(b_->rowset), 0), 0))
        return 0;
    return result;
}

// The buffer must hold at least 20 bytes, terminator included.
int SL_STATEMENT::get_cursorname(char* buffer) {
    if (!b_ || !b_->h) return 0;
    SQLSMALLINT len = 0;
    return check_result(SQLGetCursorName(b_->h, reinterpret_cast<SQLCHAR*>(buffer), 20, &len), 0);
}

// Closes the cursor but keeps the prepared text and the bindings, so the statement can be executed
// again. Without a handle it still drops the column descriptions when asked, but answers 0.
int SL_STATEMENT::end(int dropColumns) {
    if (!b_) return 0;
    if (dropColumns && b_->colInfoRead) {
        b_->info.clear();
        b_->index.clear();
        b_->names.clear();
        b_->qualNames.clear();
        b_->tableNames.clear();
        b_->colInfoRead = false;
    }
    if (dropColumns) b_->numCols = 0;
    if (!b_->h) return 0;
    if (!check_result(SQLFreeStmt(b_->h, SQL_CLOSE), 0)) return 0;
    return ApplyRowset(*this, b_->h, b_->rowset, b_->bindType, b_->rowStatus.data(), &b_->rowsFetched);
}

// Removes the column bindings without closing the cursor, which lets SL_RESULTS read on over the
// same handle.
int SL_STATEMENT::unbind_cols() { return b_ && b_->h ? check_result(SQLFreeStmt(b_->h, SQL_UNBIND), 0) : 0; }
int SL_STATEMENT::unbind_params() { return b_ && b_->h ? check_result(SQLFreeStmt(b_->h, SQL_RESET_PARAMS), 0) : 0; }
int SL_STATEMENT::uses_curslib() const { return b_ ? b_->connect->uses_curslib() : 0; }
