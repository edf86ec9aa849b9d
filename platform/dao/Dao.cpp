#include "platform/dao/Dao.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dao/OdbcDiagnostics.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/sql/DoubleBits.h"

namespace dao {

namespace {

int RefuseLoadingExtensions(void*, int action, const char*, const char* function, const char*, const char*) {
    return action == SQLITE_FUNCTION && function && sqlite3_stricmp(function, "load_extension") == 0 ? SQLITE_DENY
                                                                                                      : SQLITE_OK;
}

int GuardConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_set_authorizer(db, RefuseLoadingExtensions, nullptr);
    return SQLITE_OK;
}

// SQL's load_extension() runs on no SQLite connection of the process, whoever
// opens it. The SQLite driver turns it on for every connection (LoadExt or
// not), and only our module's init turned it off, where the module loaded;
// the driver opens its database inside SQLDriverConnect and gives no handle
// to it, but SQLite runs this on each connection it opens.
struct SqlLoadsNoExtensions {
    SqlLoadsNoExtensions() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&GuardConnection)); }
} const kSqlLoadsNoExtensions;

}  // namespace

struct Database::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    // How selects read their doubles as bits SQLite computes; not asked yet
    // while unset.
    std::optional<ExactReadForm> exactReals;
    NotNullColumns notNull;
    // psqlODBC reading through declare/fetch: only forward cursors stream,
    // any other statement is sent as one query (one round trip, not two).
    bool streamedReads = false;
    ~Handles() {
        if (connected) SQLDisconnect(dbc);
        if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// A value read into a cell; text and other kinds go aside into `others`.
void PutCell(Recordset::Cell& x, Variant v, std::vector<Variant>& others) {
    switch (v.Type()) {
    case vtNull: x.type = Recordset::Cell::Null; break;
    case vtLong: x.type = Recordset::Cell::Int32; x.i = v.ToInt32(); break;
    case vtLongLong: x.type = Recordset::Cell::Int64; x.i = v.ToInt64(); break;
    case vtDouble: x.type = Recordset::Cell::Real; x.d = v.ToDouble(); break;
    case vtDate: x.type = Recordset::Cell::Date; x.d = v.ToDate(); break;
    default:
        x.type = Recordset::Cell::Other;
        x.other = others.size();
        others.push_back(std::move(v));
        break;
    }
}

Variant MakeValue(const Recordset::Cell& x, const std::vector<Variant>& others) {
    switch (x.type) {
    case Recordset::Cell::Null: return Variant::Null();
    case Recordset::Cell::Int32: return Variant(static_cast<int32_t>(x.i));
    case Recordset::Cell::Int64: return Variant(x.i);
    case Recordset::Cell::Real: return Variant(x.d);
    case Recordset::Cell::Date: return Variant::Date(x.d);
    case Recordset::Cell::Other: break;
    }
    return others[x.other];
}

// An integer's cell: 32 bits where it fits them, as drivers hand such values over.
Recordset::Cell IntegerCell(int64_t i) {
    Recordset::Cell x;
    x.type = i >= INT32_MIN && i <= INT32_MAX ? Recordset::Cell::Int32 : Recordset::Cell::Int64;
    x.i = i;
    return x;
}

// A double's or a date's cell.
Recordset::Cell NumberCell(Recordset::Cell::Type type, double d) {
    Recordset::Cell x;
    x.type = type;
    x.d = d;
    return x;
}

bool NumberOf(const Recordset::Cell& x, double& out) {
    switch (x.type) {
    case Recordset::Cell::Int32:
    case Recordset::Cell::Int64: out = static_cast<double>(x.i); return true;
    case Recordset::Cell::Real:
    case Recordset::Cell::Date: out = x.d; return true;
    default: return false;
    }
}

// Where the values of a cursor's row go as cells.
struct CellSink {
    std::vector<Recordset::Cell>& cells;
    std::vector<Variant>& others;
    void Begin() { others.clear(); }
    void Null(size_t c) { cells[c] = Recordset::Cell{}; }
    void Integer(size_t c, int64_t i) { cells[c] = IntegerCell(i); }
    void Real(size_t c, double d) { cells[c] = NumberCell(Recordset::Cell::Real, d); }
    void Date(size_t c, double d) { cells[c] = NumberCell(Recordset::Cell::Date, d); }
    void Value(size_t c, Variant v) { PutCell(cells[c], std::move(v), others); }
};

// ---- Recordset::Cells

namespace {
// A block's size to aim for: large enough that allocating is rare, small
// enough that a short result does not take much more than it needs.
constexpr size_t kBlockBytes = size_t{1} << 18;
}  // namespace

void Recordset::Cells::Reset(size_t columns) {
    blocks_.clear();
    columns_ = columns;
    rows_ = 0;
    const size_t fit = kBlockBytes / (9 * std::max<size_t>(columns, 1));
    shift_ = 0;
    while ((size_t{2} << shift_) <= fit) ++shift_;
    mask_ = (size_t{1} << shift_) - 1;
    typesAt_ = 8 * columns_ << shift_;
}

void Recordset::Cells::Add(unsigned char*& payloads, unsigned char*& types) {
    const size_t block = rows_ >> shift_;
    // Left unset: every cell of the row is written before it is read.
    if (block == blocks_.size()) blocks_.emplace_back(new unsigned char[9 * columns_ << shift_]);
    const size_t at = (rows_ & mask_) * columns_;
    payloads = blocks_[block].get() + 8 * at;
    types = blocks_[block].get() + typesAt_ + at;
    ++rows_;
}

Recordset::Cells::Cells(const Cells& other)
    : columns_(other.columns_),
      rows_(other.rows_),
      shift_(other.shift_),
      mask_(other.mask_),
      typesAt_(other.typesAt_) {
    const size_t bytes = 9 * columns_ << shift_;
    blocks_.reserve(other.blocks_.size());
    for (const auto& b : other.blocks_) {
        blocks_.emplace_back(new unsigned char[bytes]);
        std::memcpy(blocks_.back().get(), b.get(), bytes);
    }
}

Recordset::Cells& Recordset::Cells::operator=(const Cells& other) {
    if (this != &other) *this = Cells(other);
    return *this;
}

// Builds a record set's compact rows as they are read (see Recordset::Cell).
class RowsBuilder {
public:
    explicit RowsBuilder(size_t columns) { rs_.cells_.Reset(columns); }
    size_t Rows() const { return rs_.rowCount_; }
    void Begin() { rs_.cells_.Add(payloads_, types_); }
    void End() { ++rs_.rowCount_; }
    void Null(size_t c) { Put(c, Recordset::Cell{}); }
    void Integer(size_t c, int64_t i) { Put(c, IntegerCell(i)); }
    void Real(size_t c, double d) { Put(c, NumberCell(Recordset::Cell::Real, d)); }
    void Date(size_t c, double d) { Put(c, NumberCell(Recordset::Cell::Date, d)); }
    void Value(size_t c, Variant v) {
        Recordset::Cell x;
        PutCell(x, std::move(v), rs_.others_);
        Put(c, x);
    }
    Recordset Take(std::vector<std::string> names) {
        rs_.names_ = std::move(names);
        return std::move(rs_);
    }

private:
    void Put(size_t c, const Recordset::Cell& x) {
        types_[c] = x.type;
        std::memcpy(payloads_ + 8 * c, &x.i, 8);
    }
    Recordset rs_;
    unsigned char* payloads_ = nullptr;
    unsigned char* types_ = nullptr;
};

namespace {

constexpr long ItemNotFound = 3265;
constexpr long NoCurrentRecord = 3021;
constexpr long InvalidOperation = 3219;

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// What this process has done against its databases, for tests and benchmarks.
struct Counters {
    std::atomic<long long> statements{0}, connects{0}, peakRows{0}, fetchedRows{0};
};

Counters& Counts() {
    static Counters counts;
    return counts;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The diagnostics of a handle as one text, and the first SQLSTATE.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string& state) {
    std::string text;
    for (const DiagRecord& r : ReadDiagnostics(type, handle)) {
        if (state.empty()) state = r.state;
        if (!text.empty()) text += "\n";
        text += r.state + ": " + r.message;
    }
    return text;
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    std::string state;
    std::string diag = handle ? Diagnostics(type, handle, state) : std::string();
    throw Error(diag.empty() ? what : what + ": " + diag, state);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (!Ok(rc)) Fail(type, handle, what);
}

enum class Kind { Integer, Real, Timestamp, Date, Text };

// How a select prepared on SQLite reads its doubles exactly: the driver
// gives them as text of 15 digits, so the select run is one around the
// statement's own that puts their bits, packed in one text, before its
// columns (see ExactSelect).
struct ExactRead {
    bool on = false;
    std::vector<std::string> names;  // the statement's own columns
    std::vector<Kind> kinds;
    std::string packed;              // the current row's packed text
};

// A result read a row array at a time into bound columns, as fast clients
// read: results whose columns all have a bounded form (numbers and dates; an
// exact select's doubles by their packed bits). Others, with text of any
// length, are read a value at a time.
struct Block {
    static constexpr SQLULEN kRows = 256;
    static constexpr SQLLEN kDateText = 64;  // a date's text as drivers give it, and room to spare
    struct Column {
        std::vector<int64_t> i;
        std::vector<double> d;
        std::vector<char> text;
        std::vector<SQLLEN> ind;
    };
    bool on = false;
    SQLULEN fetched = 0, at = 0;
    std::vector<SQLUSMALLINT> status;
    std::vector<Column> columns;
    Column packed;  // an exact select's packed bits
    SQLLEN packedWidth = 0;
};

// Owns a statement handle.
struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ExactRead exact;
    std::string direct;  // the text of a statement run once without preparing it
    Block block;
    explicit Stmt(SQLHDBC dbc) {
        Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc, "allocating a statement");
    }
    ~Stmt() {
        if (h) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

// Bound parameter buffers; they must live until the statement ran.
struct ParamBuffer {
    SQLLEN ind = 0;
    int64_t i = 0;
    double d = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    std::string text;
};

void BindParams(SQLHSTMT h, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs) {
    bufs.resize(params.size());
    for (size_t k = 0; k < params.size(); ++k) {
        const Variant& v = params[k];
        ParamBuffer& b = bufs[k];
        const auto n = static_cast<SQLUSMALLINT>(k + 1);
        SQLRETURN rc;
        switch (v.Type()) {
        case vtEmpty:
        case vtNull:
            b.ind = SQL_NULL_DATA;
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
            break;
        case vtBoolean:
        case vtByte:
        case vtInteger:
        case vtLong:
        case vtLongLong:
            b.i = v.Type() == vtBoolean ? (v.ToBool() ? 1 : 0) : v.ToInt64();
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.i, 0, nullptr);
            break;
        case vtSingle:
        case vtDouble:
        case vtCurrency:
        case vtDecimal:
            b.d = v.ToDouble();
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
            break;
        case vtDate: {
            const oledate::Parts p = oledate::Split(v.ToDate());
            b.ts.year = static_cast<SQLSMALLINT>(p.year);
            b.ts.month = static_cast<SQLUSMALLINT>(p.month);
            b.ts.day = static_cast<SQLUSMALLINT>(p.day);
            b.ts.hour = static_cast<SQLUSMALLINT>(p.hour);
            b.ts.minute = static_cast<SQLUSMALLINT>(p.minute);
            b.ts.second = static_cast<SQLUSMALLINT>(p.second);
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &b.ts,
                                  sizeof b.ts, nullptr);
            break;
        }
        default:
            b.text = v.ToString();
            b.ind = static_cast<SQLLEN>(b.text.size());
            rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  b.text.empty() ? 1 : b.text.size(), 0, b.text.data(),
                                  static_cast<SQLLEN>(b.text.size()), &b.ind);
            break;
        }
        Check(rc, SQL_HANDLE_STMT, h, "binding a parameter");
    }
}

SQLRETURN PrepareText(SQLHSTMT h, const std::string& sql) {
    return SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
}

void PrepareHandle(SQLHSTMT h, const std::string& sql) {
    Check(PrepareText(h, sql), SQL_HANDLE_STMT, h, "preparing a statement");
}

// Runs a prepared statement with new values, or the text `direct` where it is
// given; the buffers must outlive the run.
void ExecutePrepared(SQLHSTMT h, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs,
                     const std::string* direct = nullptr) {
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    BindParams(h, params, bufs);
    Counts().statements.fetch_add(1, std::memory_order_relaxed);
    const SQLRETURN rc =
        direct ? SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(direct->c_str())), SQL_NTS)
               : SQLExecute(h);
    if (rc != SQL_NO_DATA) Check(rc, SQL_HANDLE_STMT, h, "running a statement");
}

// Runs a statement readied by ReadyOnce (or prepared) with its values.
void ExecuteOnce(Stmt& st, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs) {
    ExecutePrepared(st.h, params, bufs, st.direct.empty() ? nullptr : &st.direct);
}

long long RowCount(SQLHSTMT h) {
    SQLLEN count = -1;
    if (!Ok(SQLRowCount(h, &count))) count = -1;
    return count;
}

Kind KindOf(SQLSMALLINT type) {
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
        return Kind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return Kind::Real;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Kind::Timestamp;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Kind::Date;
    default:
        return Kind::Text;
    }
}

Variant ReadText(SQLHSTMT h, SQLUSMALLINT col) {
    std::string out;
    char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(h, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) break;
        Check(rc, SQL_HANDLE_STMT, h, "reading a column");
        if (ind == SQL_NULL_DATA) return Variant::Null();
        if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))) {
            out.append(buf, sizeof buf - 1);  // truncated: more follows
            continue;
        }
        out.append(buf, static_cast<size_t>(ind));
        break;
    }
    return Variant(std::move(out));
}

// Reads "YYYY-MM-DD", optionally followed by " HH:MM[:SS[.fff]]" (or a "T"
// between), and a zone offset or "Z" the drivers add, which is passed over
// as the drivers' own conversion does. Every field must be in range.
bool ParseStoredDate(std::string_view s, double& out) {
    size_t i = 0;
    auto number = [&](int digits, int& v) {
        v = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    auto take = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    while (i < s.size() && s[i] == ' ') ++i;
    oledate::Parts p;
    if (!number(4, p.year) || !take('-') || !number(2, p.month) || !take('-') || !number(2, p.day)) return false;
    if (take(' ') || take('T')) {
        if (!number(2, p.hour) || !take(':') || !number(2, p.minute)) return false;
        if (take(':')) {
            if (!number(2, p.second)) return false;
            if (take('.')) {
                const size_t from = i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
                if (i == from) return false;
            }
        }
        if (take('Z')) {
        } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
            int zone = 0;
            if (!number(2, zone)) return false;
            if ((take(':') || (i < s.size() && s[i] >= '0' && s[i] <= '9')) && !number(2, zone)) return false;
        }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return false;
    if (p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > oledate::DaysInMonth(p.year, p.month) ||
        p.hour > 23 || p.minute > 59 || p.second > 59)
        return false;
    out = oledate::Join(p);
    return true;
}

Variant ReadValue(SQLHSTMT h, SQLUSMALLINT col, Kind kind) {
    SQLLEN ind = 0;
    switch (kind) {
    case Kind::Integer: {
        int64_t i = 0;
        Check(SQLGetData(h, col, SQL_C_SBIGINT, &i, 0, &ind), SQL_HANDLE_STMT, h, "reading a column");
        if (ind == SQL_NULL_DATA) return Variant::Null();
        return Variant::Whole(i);
    }
    case Kind::Real: {
        double d = 0;
        Check(SQLGetData(h, col, SQL_C_DOUBLE, &d, 0, &ind), SQL_HANDLE_STMT, h, "reading a column");
        if (ind == SQL_NULL_DATA) return Variant::Null();
        return Variant(d);
    }
    case Kind::Timestamp:
    case Kind::Date: {
        // Fetched as text and read here: a driver's own conversion of a
        // damaged stored text ('1998-05') has been seen to read past it.
        const Variant text = ReadText(h, col);
        if (text.IsNull()) return text;
        double date = 0;
        if (!ParseStoredDate(text.ToString(), date))
            throw Error("reading a column: '" + text.ToString() + "' is not a valid date", "22007");
        return Variant::Date(date);
    }
    case Kind::Text:
        return ReadText(h, col);
    }
    return Variant();
}

void NoteRowsHeld(long long n) {
    std::atomic<long long>& peak = Counts().peakRows;
    long long seen = peak.load(std::memory_order_relaxed);
    while (n > seen && !peak.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

// A result column's concise SQL type from the fields a driver knows from the
// result alone. The PostgreSQL driver answers SQLDescribeCol's type (and the
// table name, nullability ...) from the catalogue, a query a table and
// connection; SQL_DESC_TYPE it answers from the result. There a date, time
// and timestamp are all SQL_DATETIME and it has no interval code, so their
// text's length tells them apart: a date 10 characters, a time 8 and its
// fraction, a timestamp 16 and more.
SQLSMALLINT ColumnType(SQLHSTMT h, SQLUSMALLINT c) {
    auto field = [&](SQLUSMALLINT which) {
        SQLLEN v = 0;
        Check(SQLColAttribute(h, c, which, nullptr, 0, nullptr, &v), SQL_HANDLE_STMT, h, "describing a column");
        return v;
    };
    const SQLLEN type = field(SQL_DESC_TYPE);
    if (type != SQL_DATETIME) return static_cast<SQLSMALLINT>(type);
    SQLLEN code = 0;
    if (Ok(SQLColAttribute(h, c, SQL_DESC_DATETIME_INTERVAL_CODE, nullptr, 0, nullptr, &code))) {
        if (code == SQL_CODE_DATE) return SQL_TYPE_DATE;
        if (code == SQL_CODE_TIME) return SQL_TYPE_TIME;
        if (code == SQL_CODE_TIMESTAMP) return SQL_TYPE_TIMESTAMP;
    }
    const SQLLEN length = field(SQL_DESC_LENGTH);
    if (length == 10 && field(SQL_DESC_PRECISION) == 0) return SQL_TYPE_DATE;
    return length < 16 ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
}

// The names and value kinds of a result's columns, as the driver describes them.
void DescribeColumns(SQLHSTMT h, std::vector<std::string>& names, std::vector<Kind>& kinds) {
    SQLSMALLINT cols = 0;
    Check(SQLNumResultCols(h, &cols), SQL_HANDLE_STMT, h, "counting columns");
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLen = 0;
        Check(SQLColAttribute(h, c, SQL_DESC_NAME, name, sizeof name, &nameLen, nullptr), SQL_HANDLE_STMT, h,
              "describing a column");
        names.emplace_back(reinterpret_cast<char*>(name));
        kinds.push_back(KindOf(ColumnType(h, c)));
    }
}

// The names and value kinds of the statement's own columns.
void DescribeColumns(const Stmt& st, std::vector<std::string>& names, std::vector<Kind>& kinds) {
    if (!st.exact.on) return DescribeColumns(st.h, names, kinds);
    names = st.exact.names;
    kinds = st.exact.kinds;
}

// Whether an exact select reads a column's doubles by their bits: a double
// column's, and a REAL that a column the driver names text holds (SQLite
// names a computed column so whatever it computes: the value's own type
// decides).
bool HasBits(Kind k) { return k == Kind::Real || k == Kind::Text; }

// Whether the text is a plain select (not one of the statements that may
// start with WITH and change rows).
bool IsSelect(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n(");
    if (i == std::string::npos || sql.size() - i < 7) return false;
    for (const char c : std::string("select"))
        if (AsciiLower(sql[i++]) != c) return false;
    const unsigned char next = static_cast<unsigned char>(sql[i]);
    return !(std::isalnum(next) || next == '_' || next >= 0x80);
}

// The select run in place of a SQLite select with double columns: their bits
// (see platform/sql DoubleBits) packed in one text first, then the
// statement's own columns in its order, a double's own value only where it
// has no bits (NULL, or a text a double column holds), to be read as the
// driver reads it. The statement's columns are named by their place: the
// driver does not give every name as SQLite knows it (it cuts "max(v * 1.0)"
// at the point, and a quoted name SQLite does not know reads as a text).
std::string ExactSelect(const std::string& sql, const ExactRead& plan, sql::BitsBy by) {
    std::string outer, own;
    std::vector<sql::DoubleBitsLevels> levels;
    for (size_t c = 0; c < plan.names.size(); ++c) {
        const std::string q = "\"#q" + std::to_string(c + 1) + "\"";
        own += (own.empty() ? "" : ", ") + q;
        if (!HasBits(plan.kinds[c])) {
            outer += ", " + q;
            continue;
        }
        std::string tag("#");
        tag += std::to_string(c + 1);
        // Only a number has bits: text and blobs order above every number
        // (infinity too), NULL compares to nothing. The unary + drops the
        // column's affinity, which would turn the bound into text. Of a
        // text column only a REAL has bits; its integers and texts read as
        // the driver reads them.
        if (plan.kinds[c] == Kind::Text)
            levels.push_back(sql::SqliteDoubleBits("case when typeof(" + q + ") = 'real' then " + q + " end", tag,
                                                   sql::BitsOfValue::Real, by));
        else
            levels.push_back(sql::SqliteDoubleBits("case when +" + q + " <= 9e999 then " + q + " end", tag,
                                                   sql::BitsOfValue::Number, by));
        outer += ", case when \"c" + tag + "\" is null then " + q + " end as " + q;
    }
    if (levels.empty()) return {};
    return sql::SqliteSelectWithPackedBits(sql::NumberedSelect(sql, "#kb", own), own, levels, outer);
}

// Whether a select runs on the connection and, with `row`, returns a row.
bool Answers(SQLHDBC dbc, const char* select, bool row) {
    Stmt probe(dbc);
    return Ok(SQLExecDirect(probe.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS)) &&
           (!row || Ok(SQLFetch(probe.h)));
}

// How selects on the connection read their doubles exactly (SQLite: by our
// extension's function where the driver loaded it and it answers right, else
// by the formula where SQLite has its math functions); asked once a connection.
ExactReadForm ExactReals(Database::Handles& c) {
    if (c.exactReals) return *c.exactReals;
    c.exactReals = ExactReadForm::None;
    SQLCHAR name[64] = {};
    SQLSMALLINT len = 0;
    if (Ok(SQLGetInfo(c.dbc, SQL_DBMS_NAME, name, sizeof name, &len)) &&
        std::string(reinterpret_cast<char*>(name)) == "SQLite") {
        if (Answers(c.dbc, sql::kSqliteBitsFunctionProbe, true))
            c.exactReals = ExactReadForm::Function;
        else if (Answers(c.dbc, sql::kSqliteMathProbe, false))
            c.exactReals = ExactReadForm::Formula;
    }
    return *c.exactReals;
}

// Prepares a statement; a select on SQLite with double columns as ExactSelect
// makes it, or as given where that does not prepare.
void PrepareHandle(Stmt& st, Database::Handles& c, const std::string& sql) {
    PrepareHandle(st.h, sql);
    st.exact = ExactRead{};
    const ExactReadForm form = IsSelect(sql) ? ExactReals(c) : ExactReadForm::None;
    if (form == ExactReadForm::None) return;
    ExactRead plan;
    DescribeColumns(st.h, plan.names, plan.kinds);
    const std::string exact =
        ExactSelect(sql, plan, form == ExactReadForm::Function ? sql::BitsBy::Function : sql::BitsBy::Formula);
    if (exact.empty()) return;
    if (!Ok(PrepareText(st.h, exact))) {
        PrepareHandle(st.h, sql);
        return;
    }
    plan.on = true;
    st.exact = std::move(plan);
}

// Readies a statement that runs once with `params`: one without values, and
// not a select that reads its doubles exactly, runs directly, which spares
// drivers that describe a prepared statement at the server (PostgreSQL's) a
// round trip and reads the result as a plain client's direct run does. With
// values it is prepared, so that the server types them from where they stand
// (run directly, PostgreSQL's driver would name each bound type).
void ReadyOnce(Stmt& st, Database::Handles& c, const std::string& sql, const std::vector<Variant>& params) {
    if (!params.empty() || (IsSelect(sql) && ExactReals(c) != ExactReadForm::None)) return PrepareHandle(st, c, sql);
    st.exact = ExactRead{};
    st.direct = sql;
}

size_t BitsColumns(const std::vector<Kind>& kinds) {
    return static_cast<size_t>(std::count_if(kinds.begin(), kinds.end(), HasBits));
}

// The packed bits of the current row (the first column of an exact select).
void ReadPacked(Stmt& st) {
    std::string& text = st.exact.packed;
    const size_t reals = BitsColumns(st.exact.kinds);
    text.resize(16 * reals + 1);
    SQLLEN ind = 0;
    Check(SQLGetData(st.h, 1, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()), &ind), SQL_HANDLE_STMT, st.h,
          "reading a column");
    if (ind != static_cast<SQLLEN>(16 * reals)) throw Error("reading a column: a double's bits did not come back", "HY000");
}

// Lets go of a result's bound columns and row array, so that the statement
// runs again as prepared.
void EndBlock(Stmt& st) {
    Block& b = st.block;
    if (!b.on) return;
    b.on = false;
    SQLFreeStmt(st.h, SQL_UNBIND);
    SQLSetStmtAttr(st.h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(st.h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(st.h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

// Ends the statement's result.
void CloseResult(Stmt& st) {
    EndBlock(st);
    SQLFreeStmt(st.h, SQL_CLOSE);
}

// Binds the result's columns over a row array when they all have a bounded
// form; otherwise (or where the driver refuses) the rows are read a value at
// a time.
void BeginBlock(Stmt& st, const std::vector<Kind>& kinds) {
    EndBlock(st);
    if (kinds.empty()) return;
    for (const Kind k : kinds)
        if (k == Kind::Text) return;
    Block& b = st.block;
    const SQLHSTMT h = st.h;
    const SQLULEN n = Block::kRows;
    b.fetched = b.at = 0;
    b.status.assign(n, SQL_ROW_NOROW);
    b.columns.resize(kinds.size());
    b.on = true;  // from here on EndBlock undoes what was set
    bool ok = Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
              Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(n), 0)) &&
              Ok(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &b.fetched, 0)) &&
              Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, b.status.data(), 0));
    SQLUSMALLINT number = 1;
    if (ok && st.exact.on) {
        b.packedWidth = static_cast<SQLLEN>(16 * BitsColumns(kinds) + 1);
        b.packed.text.resize(static_cast<size_t>(b.packedWidth) * n);
        b.packed.ind.resize(n);
        ok = Ok(SQLBindCol(h, number++, SQL_C_CHAR, b.packed.text.data(), b.packedWidth, b.packed.ind.data()));
    }
    for (size_t c = 0; ok && c < kinds.size(); ++c) {
        Block::Column& col = b.columns[c];
        col.ind.resize(n);
        switch (kinds[c]) {
        case Kind::Integer:
            col.i.resize(n);
            ok = Ok(SQLBindCol(h, number++, SQL_C_SBIGINT, col.i.data(), 8, col.ind.data()));
            break;
        case Kind::Real:
            col.d.resize(n);
            ok = Ok(SQLBindCol(h, number++, SQL_C_DOUBLE, col.d.data(), 8, col.ind.data()));
            break;
        default:  // dates, read from their text as a value at a time reads them
            col.text.resize(static_cast<size_t>(Block::kDateText) * n);
            ok = Ok(SQLBindCol(h, number++, SQL_C_CHAR, col.text.data(), Block::kDateText, col.ind.data()));
            break;
        }
    }
    if (!ok) EndBlock(st);
}

// Value k of packed bits as column c's double; false for a NULL, which the
// column's own read gives.
template <class Sink>
bool PackedReal(const char* packed, size_t length, size_t k, size_t c, Sink& row) {
    uint64_t bits = 0;
    if (!sql::UnpackBits(packed, length, k, bits))
        throw Error("reading a column: a double's bits did not read", "HY000");
    if (bits == sql::kNullBits) return false;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    row.Real(c, d);
    return true;
}

// The current row of the row array into the sink.
template <class Sink>
void ReadBlockRow(Stmt& st, const std::vector<Kind>& kinds, Sink& row) {
    const Block& b = st.block;
    const size_t at = b.at;
    const char* packed = nullptr;
    if (st.exact.on) {
        if (b.packed.ind[at] != b.packedWidth - 1)
            throw Error("reading a column: a double's bits did not come back", "HY000");
        packed = b.packed.text.data() + static_cast<size_t>(b.packedWidth) * at;
    }
    size_t k = 0;
    for (size_t c = 0; c < kinds.size(); ++c) {
        const Block::Column& col = b.columns[c];
        if (packed && HasBits(kinds[c]) && PackedReal(packed, static_cast<size_t>(b.packedWidth - 1), k++, c, row))
            continue;
        const SQLLEN ind = col.ind[at];
        if (ind == SQL_NULL_DATA) {
            row.Null(c);
            continue;
        }
        switch (kinds[c]) {
        case Kind::Integer:
            row.Integer(c, col.i[at]);
            break;
        case Kind::Real:
            row.Real(c, col.d[at]);
            break;
        default: {
            const size_t length = static_cast<size_t>(ind < 0 || ind >= Block::kDateText ? Block::kDateText - 1 : ind);
            // A view: a date's text is longer than a short string keeps in place.
            const std::string_view text(col.text.data() + static_cast<size_t>(Block::kDateText) * at, length);
            double date = 0;
            if (!ParseStoredDate(text, date))
                throw Error("reading a column: '" + std::string(text) + "' is not a valid date", "22007");
            row.Date(c, date);
            break;
        }
        }
    }
}

// Moves to the next row and reads it into the sink; false after the last.
template <class Sink>
bool FetchRow(Stmt& st, const std::vector<Kind>& kinds, Sink& row) {
    const SQLHSTMT h = st.h;
    if (st.block.on) {
        Block& b = st.block;
        if (++b.at >= b.fetched) {
            const SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) return false;
            Check(rc, SQL_HANDLE_STMT, h, "fetching a row");
            b.at = 0;
            if (b.fetched == 0) return false;
        }
        if (b.status[b.at] == SQL_ROW_ERROR) Fail(SQL_HANDLE_STMT, h, "fetching a row");
        Counts().fetchedRows.fetch_add(1, std::memory_order_relaxed);
        row.Begin();
        ReadBlockRow(st, kinds, row);
        return true;
    }
    const SQLRETURN rc = SQLFetch(h);
    if (rc == SQL_NO_DATA) return false;
    Check(rc, SQL_HANDLE_STMT, h, "fetching a row");
    Counts().fetchedRows.fetch_add(1, std::memory_order_relaxed);
    row.Begin();
    if (!st.exact.on) {
        for (size_t c = 0; c < kinds.size(); ++c) row.Value(c, ReadValue(h, static_cast<SQLUSMALLINT>(c + 1), kinds[c]));
        return true;
    }
    ReadPacked(st);
    const std::string& text = st.exact.packed;
    size_t k = 0;
    for (size_t c = 0; c < kinds.size(); ++c) {
        if (HasBits(kinds[c]) && PackedReal(text.data(), text.size() - 1, k++, c, row)) continue;
        row.Value(c, ReadValue(h, static_cast<SQLUSMALLINT>(c + 2), kinds[c]));
    }
    return true;
}

Recordset FetchAll(Stmt& st) {
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    DescribeColumns(st, names, kinds);
    RowsBuilder rows(kinds.size());
    if (!kinds.empty()) {
        BeginBlock(st, kinds);
        while (FetchRow(st, kinds, rows)) rows.End();
    }
    CloseResult(st);
    NoteRowsHeld(static_cast<long long>(rows.Rows()));
    return rows.Take(std::move(names));
}

Variant FirstValue(const Recordset& rs) {
    if (rs.IsEOF() || rs.FieldCount() == 0) return Variant();
    return rs.Field(0);
}

int64_t KeyOf(const Variant& id) {
    if (id.IsEmpty() || id.IsNull()) throw Error("the new row's key did not come back", "HY000");
    return id.ToInt64();
}

}  // namespace

Error::Error(std::string description, std::string sqlState)
    : RuntimeError(OdbcCallFailed, std::move(description)), sqlState_(std::move(sqlState)) {}

// ---- Recordset

bool ReadStoredDate(const std::string& text, double& out) { return ParseStoredDate(text, out); }

Recordset::Recordset(std::vector<std::string> names, std::vector<std::vector<Variant>> rows) {
    RowsBuilder built(names.size());
    for (std::vector<Variant>& row : rows) {
        built.Begin();
        for (size_t c = 0; c < names.size(); ++c)
            if (c < row.size())
                built.Value(c, std::move(row[c]));
            else
                built.Null(c);
        built.End();
    }
    *this = built.Take(std::move(names));
}

Variant Recordset::Make(const Cell& x) const { return MakeValue(x, others_); }

bool Recordset::Number(int index, double& out) const {
    if (index < 0 || static_cast<size_t>(index) >= names_.size() || IsEOF()) return false;
    return NumberOf(cells_.Get(pos_, static_cast<size_t>(index)), out);
}

const Variant& Recordset::Value(size_t column) const {
    if (made_.size() != names_.size()) {
        current_.assign(names_.size(), Variant());
        made_.assign(names_.size(), 0);
    }
    if (made_[column] != pos_ + 1) {
        current_[column] = Make(cells_.Get(pos_, column));
        made_[column] = pos_ + 1;
    }
    return current_[column];
}

std::vector<std::vector<Variant>> Recordset::ReleaseRows() {
    std::vector<std::vector<Variant>> rows(rowCount_);
    for (size_t r = 0; r < rowCount_; ++r) {
        rows[r].reserve(names_.size());
        for (size_t c = 0; c < names_.size(); ++c) rows[r].push_back(Make(cells_.Get(r, c)));
    }
    cells_.Reset(names_.size());
    others_.clear();
    made_.clear();
    current_.clear();
    rowCount_ = pos_ = 0;
    return rows;
}

namespace {

bool Ascii(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Column names compare as textcase::EqualsNoCase compares them; ASCII names
// (nearly all) without making folded copies, as readers look names up per row.
bool SameName(const std::string& a, const std::string& b) {
    if (!Ascii(a) || !Ascii(b)) return textcase::EqualsNoCase(a, b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

size_t ColumnOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name)) return i;
    throw RuntimeError(ItemNotFound, "Item not found in this collection: " + name);
}

}  // namespace

size_t Recordset::column(const std::string& name) const { return ColumnOf(names_, name); }

const Variant& Recordset::Field(const std::string& name) const {
    const size_t c = column(name);
    if (IsEOF()) throw RuntimeError(NoCurrentRecord, "No current record.");
    return Value(c);
}

const Variant& Recordset::Field(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= names_.size())
        throw RuntimeError(ItemNotFound, "Item not found in this collection.");
    if (IsEOF()) throw RuntimeError(NoCurrentRecord, "No current record.");
    return Value(static_cast<size_t>(index));
}

// ---- ForwardCursor

long long PeakRowsHeld() { return Counts().peakRows.load(std::memory_order_relaxed); }

long long RowsFetched() { return Counts().fetchedRows.load(std::memory_order_relaxed); }

long long StatementsRun() { return Counts().statements.load(std::memory_order_relaxed); }

long long ConnectionsOpened() { return Counts().connects.load(std::memory_order_relaxed); }

void ResetRowCounts() {
    Counts().connects.store(0, std::memory_order_relaxed);
    Counts().peakRows.store(0, std::memory_order_relaxed);
    Counts().fetchedRows.store(0, std::memory_order_relaxed);
    Counts().statements.store(0, std::memory_order_relaxed);
}

struct ForwardCursor::Impl {
    std::shared_ptr<Database::Handles> connection;  // outlives the statement
    // Its own, or a kept statement's, which a cursor left before its end closes.
    std::shared_ptr<Stmt> st;
    std::vector<ParamBuffer> bufs;
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    // The current row as cells, and the Variants made of them so far.
    std::vector<Recordset::Cell> cells;
    std::vector<Variant> others;
    std::vector<Variant> made;
    std::vector<char> isMade;
    bool eof = true;
    // A text of several statements: at a result's end the next is looked
    // for at once (so that the statement closes after the last), and held
    // for NextResult with a failure of its statement.
    bool results = false, more = false;
    std::exception_ptr failed;
    explicit Impl(std::shared_ptr<Database::Handles> c);
    Impl(std::shared_ptr<Database::Handles> c, std::shared_ptr<Stmt> kept)
        : connection(std::move(c)), st(std::move(kept)) {}
    ~Impl() {
        if ((!eof || more) && st) CloseResult(*st);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    void Next() {
        std::fill(isMade.begin(), isMade.end(), 0);
        CellSink sink{cells, others};
        eof = kinds.empty() || !FetchRow(*st, kinds, sink);
        if (!eof) return;
        if (!results) return CloseResult(*st);
        EndBlock(*st);
        const SQLRETURN rc = SQLMoreResults(st->h);
        more = rc != SQL_NO_DATA;
        if (Ok(rc)) return;
        if (more) {
            try {
                Fail(SQL_HANDLE_STMT, st->h, "reading the next result");
            } catch (const Error&) {
                failed = std::current_exception();
            }
        }
        CloseResult(*st);
    }
    // The next result of a text of several statements, on its first row.
    bool NextResult() {
        while (!eof) Next();
        if (failed) {
            more = false;
            std::rethrow_exception(std::exchange(failed, nullptr));
        }
        if (!more) return false;
        more = false;
        names.clear();
        kinds.clear();
        Start();
        return true;
    }
    const Variant& Value(size_t c) {
        if (!isMade[c]) {
            made[c] = MakeValue(cells[c], others);
            isMade[c] = 1;
        }
        return made[c];
    }
    // The rows of the statement just run, from its first on.
    void Start() {
        DescribeColumns(*st, names, kinds);
        BeginBlock(*st, kinds);
        cells.resize(kinds.size());
        made.resize(kinds.size());
        isMade.assign(kinds.size(), 0);
        Next();
        if (!kinds.empty()) NoteRowsHeld(1);
    }
};

ForwardCursor::ForwardCursor() = default;
ForwardCursor::ForwardCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ForwardCursor::~ForwardCursor() = default;
ForwardCursor::ForwardCursor(ForwardCursor&&) noexcept = default;
ForwardCursor& ForwardCursor::operator=(ForwardCursor&&) noexcept = default;

bool ForwardCursor::IsEOF() const { return !impl_ || impl_->eof; }

bool ForwardCursor::NextResult() { return impl_ && impl_->NextResult(); }

void ForwardCursor::MoveNext() {
    if (!IsEOF()) impl_->Next();
}

int ForwardCursor::FieldCount() const { return impl_ ? static_cast<int>(impl_->names.size()) : 0; }

const std::string& ForwardCursor::FieldName(int index) const {
    if (index < 0 || index >= FieldCount()) throw RuntimeError(ItemNotFound, "Item not found in this collection.");
    return impl_->names[static_cast<size_t>(index)];
}

int ForwardCursor::FieldIndex(const std::string& name) const {
    if (!impl_) throw RuntimeError(ItemNotFound, "Item not found in this collection: " + name);
    return static_cast<int>(ColumnOf(impl_->names, name));
}

const Variant& ForwardCursor::Field(int index) const {
    if (index < 0 || index >= FieldCount()) throw RuntimeError(ItemNotFound, "Item not found in this collection.");
    if (IsEOF()) throw RuntimeError(NoCurrentRecord, "No current record.");
    return impl_->Value(static_cast<size_t>(index));
}

bool ForwardCursor::Number(int index, double& out) const {
    if (index < 0 || index >= FieldCount() || IsEOF()) return false;
    return NumberOf(impl_->cells[static_cast<size_t>(index)], out);
}

const Variant& ForwardCursor::Field(const std::string& name) const { return Field(FieldIndex(name)); }

// ---- Database

ForwardCursor::Impl::Impl(std::shared_ptr<Database::Handles> c)
    : connection(std::move(c)), st(std::make_shared<Stmt>(connection->dbc)) {}

namespace {

// The connections KeptConnections hold, by connect string; each entry keyed
// by its holder as well, which removes it unless a Database took it.
struct Kept {
    const KeptConnection* holder;
    std::string connectString;
    std::shared_ptr<Database::Handles> handles;
};
// The kept connections, reached under their lock.
struct KeptList {
    std::mutex lock;
    std::vector<Kept> entries;
    // Takes out the first entry that matches; null where none does. The
    // caller holds the lock.
    template <class Match>
    std::shared_ptr<Database::Handles> Take(Match match) {
        const auto k = std::find_if(entries.begin(), entries.end(), match);
        if (k == entries.end()) return nullptr;
        std::shared_ptr<Database::Handles> h = std::move(k->handles);
        entries.erase(k);
        return h;
    }
};
KeptList& KeptConnections() {
    static KeptList kept;
    return kept;
}

// psqlODBC's own connection attribute for its declare/fetch mode, read when
// a statement runs: a statement that began as a cursor goes on as one.
constexpr SQLINTEGER kPsqlOdbcDeclareFetch = 65539;

void SetDeclareFetch(SQLHDBC dbc, bool on) {
    SQLSetConnectAttr(dbc, kPsqlOdbcDeclareFetch, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(on ? 1 : 0)), 0);
}

bool NamesPsqlOdbc(std::string driver);
std::string WithBitsExtension(const std::string& connectString);

// A psqlODBC connection opened for streamed reads: declare/fetch is kept for
// the forward cursors, which turn it on while their statement starts.
void KeepDeclareFetchForCursors(Database::Handles& h) {
    SQLCHAR name[128] = "";
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetInfo(h.dbc, SQL_DRIVER_NAME, name, sizeof name, &length)) ||
        !NamesPsqlOdbc(reinterpret_cast<const char*>(name)))
        return;
    SQLINTEGER on = 0;
    if (!Ok(SQLGetConnectAttr(h.dbc, kPsqlOdbcDeclareFetch, &on, 0, nullptr)) || on != 1) return;
    SetDeclareFetch(h.dbc, false);
    h.streamedReads = true;
}

// Runs a forward cursor's statement with declare/fetch on, where the
// connection streams and more rows may come than one fetch brings.
class StreamedStart {
public:
    StreamedStart(Database::Handles& h, bool fewRows) : h_(h), on_(h.streamedReads && !fewRows) {
        if (on_) SetDeclareFetch(h_.dbc, true);
    }
    ~StreamedStart() {
        if (on_) SetDeclareFetch(h_.dbc, false);
    }
    StreamedStart(const StreamedStart&) = delete;
    StreamedStart& operator=(const StreamedStart&) = delete;

private:
    Database::Handles& h_;
    bool on_;
};

std::shared_ptr<Database::Handles> TakeKept(const std::string& connectString) {
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    return kept.Take([&](const Kept& k) { return k.connectString == connectString; });
}

}  // namespace

KeptConnection::KeptConnection(const std::string& connectString) {
    const Database db(connectString);
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    kept.entries.push_back({this, connectString, db.h_});
}

KeptConnection::~KeptConnection() {
    KeptList& kept = KeptConnections();
    std::shared_ptr<Database::Handles> closing;  // disconnects outside the lock
    std::lock_guard<std::mutex> lock(kept.lock);
    closing = kept.Take([this](const Kept& k) { return k.holder == this; });
}

bool KeptConnection::Taken() const {
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    return std::none_of(kept.entries.begin(), kept.entries.end(), [this](const Kept& k) { return k.holder == this; });
}

Database::Database(const std::string& connectString) : h_(TakeKept(connectString)) {
    if (h_) return;
    h_ = std::make_shared<Handles>();
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) throw Error("allocating the environment");
    Check(SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, h_->env, "choosing ODBC 3");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc), SQL_HANDLE_ENV, h_->env, "allocating a connection");
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    Counts().connects.fetch_add(1, std::memory_order_relaxed);
    auto connect = [&](const std::string& text) {
        return SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    };
    // The extension is only a faster way: without it the connection is as before.
    const std::string withBits = WithBitsExtension(connectString);
    if (withBits.empty() || !Ok(connect(withBits)))
        Check(connect(connectString), SQL_HANDLE_DBC, h_->dbc, "connecting");
    h_->connected = true;
    KeepDeclareFetchForCursors(*h_);
}

Database::~Database() {
    if (inTransaction_) {
        SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
}

namespace {

struct ConnectPair {
    std::string key, text;  // `text` is the whole "key=value" as written
};

// A connect string's "key=value" pairs; a value in braces may hold ';' and
// "}}" stands for '}'.
std::vector<ConnectPair> ConnectPairs(std::string_view s) {
    std::vector<ConnectPair> out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        while (i < s.size() && s[i] != ';' && s[i] != '=') ++i;
        std::string key(s.substr(start, i - start));
        if (i < s.size() && s[i] == '=') {
            ++i;
            if (i < s.size() && s[i] == '{') {
                for (++i; i < s.size(); ++i) {
                    if (s[i] != '}') continue;
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            while (i < s.size() && s[i] != ';') ++i;
        }
        std::string text(s.substr(start, i - start));
        if (i < s.size()) ++i;  // the ';'
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        if (!text.empty()) out.push_back({textcase::Lower(key), std::move(text)});
    }
    return out;
}

std::string ValueOf(const ConnectPair& p) {
    std::string v = p.text.substr(p.text.find('=') + 1);
    if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
    return v;
}

bool NamesPsqlOdbc(std::string driver) {
    driver = textcase::Lower(driver);
    return driver.find("postgres") != std::string::npos || driver.find("psqlodbc") != std::string::npos;
}

// A setting of the data source a connect string names ("" where none).
std::string DataSourceSetting(const std::vector<ConnectPair>& pairs, const char* key) {
    std::string value;
    for (const ConnectPair& p : pairs) {
        if (p.key != "dsn") continue;
        char found[512] = "";
        SQLGetPrivateProfileString(ValueOf(p).c_str(), key, "", found, sizeof found, "odbc.ini");
        value = found;
    }
    return value;
}

// The driver a connect string names, or its data source's.
std::string DriverOf(const std::vector<ConnectPair>& pairs) {
    std::string driver;
    for (const ConnectPair& p : pairs)
        if (p.key == "driver") driver = ValueOf(p);
    return driver.empty() ? DataSourceSetting(pairs, "Driver") : driver;
}

// The connect string with psqlODBC settings of ours in place of the
// driver's or the data source's own (and their short names); any other
// driver's string comes back as given.
std::string WithPsqlOdbcSettings(const std::string& connectString,
                                 std::initializer_list<std::pair<const char*, const char*>> names,
                                 const std::string& settings) {
    const std::vector<ConnectPair> pairs = ConnectPairs(connectString);
    if (!NamesPsqlOdbc(DriverOf(pairs))) return connectString;
    std::string out;
    for (const ConnectPair& p : pairs) {
        bool ours = false;
        for (const auto& [name, shortName] : names) ours = ours || p.key == name || p.key == shortName;
        if (!ours) out += p.text + ";";
    }
    return out + settings;
}

// The extension's path as SqliteBitsExtension gives it, unless a test chose another.
struct BitsExtension {
    std::mutex lock;
    std::optional<std::string> path;
    // The path in use; with the lock held.
    const std::string& Path() {
        if (!path) path = SqliteBitsExtension();
        return *path;
    }
};
BitsExtension& TheBitsExtension() {
    static BitsExtension e;
    return e;
}

// The connect string that loads our extension too where it names SQLite's
// driver (or a data source of it); "" for any other, or where it cannot.
std::string WithBitsExtension(const std::string& connectString) {
    if (textcase::Lower(DriverOf(ConnectPairs(connectString))).find("sqlite3") == std::string::npos) return {};
    BitsExtension& e = TheBitsExtension();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(e.lock);
        path = e.Path();
    }
    return WithSqliteExtension(connectString, path);
}

}  // namespace

std::string SqliteBitsExtension() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&SqliteBitsExtension), &info) || !info.dli_fname) return {};
    char full[PATH_MAX];
    if (!realpath(info.dli_fname, full)) return {};
    std::string path(full);
    path.erase(path.rfind('/') + 1);
    path += "libkb_double_bits.so";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string UseSqliteBitsExtension(std::string path) {
    BitsExtension& e = TheBitsExtension();
    std::lock_guard<std::mutex> lock(e.lock);
    std::string before = e.Path();
    e.path = std::move(path);
    return before;
}

std::string WithSqliteExtension(const std::string& connectString, const std::string& extension) {
    // The driver reads a value up to the next ';', without quoting, and
    // splits LoadExt's at each ','; its buffer for the value is 512 bytes.
    constexpr size_t kDriverValueBytes = 500;
    auto plain = [](const std::string& v) {
        return std::all_of(v.begin(), v.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7f && ch != ';' && ch != ',' && ch != '{' && ch != '}';
        });
    };
    if (extension.empty() || extension.front() != '/' || !plain(extension)) return {};
    const std::vector<ConnectPair> pairs = ConnectPairs(connectString);
    // The driver takes the first LoadExt of the string, else its data source's.
    std::string theirs;
    bool named = false;
    for (const ConnectPair& p : pairs) {
        if (p.key != "loadext") continue;
        if (p.text.find_first_of("{}") != std::string::npos) return {};
        theirs = p.text.substr(p.text.find('=') + 1);
        named = true;
        break;
    }
    if (!named) theirs = DataSourceSetting(pairs, "LoadExt");
    if (theirs.find(';') != std::string::npos) return {};
    const std::string value = theirs.empty() ? extension : theirs + "," + extension;
    if (value.size() > kDriverValueBytes) return {};
    return "LoadExt=" + value + ";" + connectString;
}

std::string StreamedReadsConnectString(const std::string& connectString, int fetchRows) {
    return WithPsqlOdbcSettings(connectString, {{"usedeclarefetch", "b6"}, {"fetch", "a7"}},
                                "UseDeclareFetch=1;Fetch=" + std::to_string(fetchRows) + ";");
}

std::string OneTripStatementsConnectString(const std::string& connectString) {
    return WithPsqlOdbcSettings(connectString, {{"useserversideprepare", "c8"}}, "UseServerSidePrepare=0;");
}

std::string Database::SqliteConnectString(const std::string& path) {
    // The driver reads its connect string up to the next ';' and knows no
    // quoting, so a path holding one cannot be named.
    if (path.find(';') != std::string::npos)
        throw Error("the database path may not contain ';': " + path, "HY024");
    // The driver's own busy time-out, so a second connection waits for a writer.
    return std::string("Driver=") + SqliteDriver + ";Database=" + path + ";Timeout=5000;";
}

std::unique_ptr<Database> Database::OpenSqlite(const std::string& path) {
    return std::make_unique<Database>(SqliteConnectString(path));
}

long long Database::Execute(const std::string& sql, const std::vector<Variant>& params) {
    Stmt st(h_->dbc);
    if (params.empty())
        st.direct = sql;
    else
        PrepareHandle(st.h, sql);
    std::vector<ParamBuffer> bufs;
    ExecuteOnce(st, params, bufs);
    return RowCount(st.h);
}

Recordset Database::OpenRecordset(const std::string& sql, const std::vector<Variant>& params) {
    return Run(sql, params, nullptr);
}

ForwardCursor Database::OpenForward(const std::string& sql, const std::vector<Variant>& params, bool fewRows) {
    return OpenForward(sql, params, fewRows, false);
}

ForwardCursor Database::OpenForwardResults(const std::string& sql) { return OpenForward(sql, {}, true, true); }

ForwardCursor Database::OpenForward(const std::string& sql, const std::vector<Variant>& params, bool fewRows,
                                    bool results) {
    auto impl = std::make_unique<ForwardCursor::Impl>(h_);
    impl->results = results;
    ReadyOnce(*impl->st, *h_, sql, params);
    {
        const StreamedStart streamed(*h_, fewRows);
        ExecuteOnce(*impl->st, params, impl->bufs);
    }
    impl->Start();
    return ForwardCursor(std::move(impl));
}

Recordset Database::Run(const std::string& sql, const std::vector<Variant>& params, long long* rowsAffected,
                        bool manyRows) {
    Stmt st(h_->dbc);
    ReadyOnce(st, *h_, sql, params);
    std::vector<ParamBuffer> bufs;
    {
        const StreamedStart streamed(*h_, !manyRows);
        ExecuteOnce(st, params, bufs);
    }
    if (rowsAffected) *rowsAffected = RowCount(st.h);
    return FetchAll(st);
}

Variant Database::Scalar(const std::string& sql, const std::vector<Variant>& params) {
    return FirstValue(OpenRecordset(sql, params));
}

ExactReadForm Database::ExactReads() { return ExactReals(*h_); }

bool Database::IsSqlite() {
    if (sqlite_ < 0) sqlite_ = DbmsName() == "SQLite" ? 1 : 0;
    return sqlite_ == 1;
}

int64_t Database::InsertReturningId(const std::string& insertSql, const std::vector<Variant>& params,
                                    const std::string& idColumn) {
    return PrepareInsert(insertSql, idColumn)->ExecuteReturningId(params);
}

// ---- Statement

struct Statement::Impl {
    // A statement may outlive its Database: it keeps the connection it runs on.
    std::shared_ptr<Database::Handles> connection;
    std::shared_ptr<Stmt> main;  // shared with a cursor reading its rows
    std::unique_ptr<Stmt> lastId;  // SQLite: asks for the connection's last row id
    bool returning = false;        // other servers: the INSERT itself returns the key
    std::vector<ParamBuffer> bufs;
    explicit Impl(std::shared_ptr<Database::Handles> c) : connection(std::move(c)), main(std::make_shared<Stmt>(connection->dbc)) {}
};

Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;

long long Statement::Execute(const std::vector<Variant>& params) {
    ExecutePrepared(impl_->main->h, params, impl_->bufs);
    const long long n = RowCount(impl_->main->h);
    SQLFreeStmt(impl_->main->h, SQL_CLOSE);
    return n;
}

ForwardCursor Statement::OpenForward(const std::vector<Variant>& params, bool fewRows) {
    if (Reading()) throw RuntimeError(InvalidOperation, "The statement's rows are being read.");
    auto impl = std::make_unique<ForwardCursor::Impl>(impl_->connection, impl_->main);
    {
        const StreamedStart streamed(*impl_->connection, fewRows);
        ExecutePrepared(impl->st->h, params, impl->bufs);
    }
    impl->Start();
    return ForwardCursor(std::move(impl));
}

bool Statement::Reading() const { return impl_->main.use_count() > 1; }

Recordset Statement::Open(const std::vector<Variant>& params) {
    ExecutePrepared(impl_->main->h, params, impl_->bufs);
    return FetchAll(*impl_->main);
}

int64_t Statement::ExecuteReturningId(const std::vector<Variant>& params) {
    if (impl_->returning) return KeyOf(FirstValue(Open(params)));
    if (!impl_->lastId) throw Error("the statement was not prepared as an INSERT that returns its key", "HY010");
    Execute(params);
    std::vector<ParamBuffer> none;
    ExecutePrepared(impl_->lastId->h, {}, none);
    return KeyOf(FirstValue(FetchAll(*impl_->lastId)));
}

std::unique_ptr<Statement> Database::Prepare(const std::string& sql) {
    auto impl = std::make_unique<Statement::Impl>(h_);
    PrepareHandle(*impl->main, *h_, sql);
    return std::unique_ptr<Statement>(new Statement(std::move(impl)));
}

std::unique_ptr<Statement> Database::PrepareInsert(const std::string& insertSql, const std::string& idColumn) {
    auto impl = std::make_unique<Statement::Impl>(h_);
    if (IsSqlite()) {
        PrepareHandle(impl->main->h, insertSql);
        impl->lastId = std::make_unique<Stmt>(h_->dbc);
        PrepareHandle(impl->lastId->h, "SELECT last_insert_rowid()");
    } else {
        PrepareHandle(impl->main->h, insertSql + " RETURNING " + idColumn);
        impl->returning = true;
    }
    return std::unique_ptr<Statement>(new Statement(std::move(impl)));
}

void Database::BeginTrans() {
    if (inTransaction_) throw Error("a transaction is already open", "25000");
    Check(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, h_->dbc, "beginning a transaction");
    inTransaction_ = true;
}

void Database::CommitTrans() {
    if (!inTransaction_) throw Error("no transaction is open", "25000");
    Check(SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_COMMIT), SQL_HANDLE_DBC, h_->dbc, "committing");
    inTransaction_ = false;
    Check(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, h_->dbc, "ending a transaction");
}

void Database::Rollback() {
    if (!inTransaction_) throw Error("no transaction is open", "25000");
    inTransaction_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(rc, SQL_HANDLE_DBC, h_->dbc, "rolling back");
}

std::string Database::DbmsName() const {
    SQLCHAR name[256] = {};
    SQLSMALLINT len = 0;
    Check(SQLGetInfo(h_->dbc, SQL_DBMS_NAME, name, sizeof name, &len), SQL_HANDLE_DBC, h_->dbc,
          "asking the server's name");
    return reinterpret_cast<char*>(name);
}

std::string Database::DatabaseName() const {
    SQLCHAR name[256] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetInfo(h_->dbc, SQL_DATABASE_NAME, name, sizeof name, &len)) || len <= 0 ||
        len >= static_cast<SQLSMALLINT>(sizeof name))
        return {};
    return reinterpret_cast<char*>(name);
}

bool NotNullColumns::Ask(void* dbc, std::string_view table, std::string_view column) {
    auto known = known_.find(table);
    if (known == known_.end()) {
        // One question answers for every table the connection sees, so the
        // tables a read goes on to name cost no round trip each. The
        // catalogue's answer stands for the connection: the program never
        // lets a column take NULL that did not. A table not in it is asked
        // again: another connection may make it.
        static const char* const kQuery =
            "select c.relname, a.attname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = "
            "c.relnamespace left join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not "
            "a.attisdropped and a.attnotnull where c.relkind in ('r', 'p') and "
            "pg_catalog.pg_table_is_visible(c.oid) and n.nspname not in ('pg_catalog', 'information_schema')";
        Stmt st(static_cast<SQLHDBC>(dbc));
        Check(SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS), SQL_HANDLE_STMT,
              st.h, "reading the catalogue");
        std::map<std::string, std::set<std::string>, std::less<>> answer;
        for (;;) {
            const SQLRETURN rc = SQLFetch(st.h);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, st.h, "reading the catalogue");
            const Variant name = ReadText(st.h, 1), attribute = ReadText(st.h, 2);
            if (name.IsNull()) continue;
            std::set<std::string>& columns = answer[name.ToString()];
            if (!attribute.IsNull() && !attribute.ToString().empty()) columns.insert(attribute.ToString());
        }
        for (auto& [name, columns] : answer) known_[name] = std::move(columns);
        known = known_.find(table);
        if (known == known_.end()) return false;  // asked again once it is made
    }
    return known->second.count(std::string(column)) > 0;
}

std::function<bool(std::string_view, std::string_view)> NullableWhenUnknown(
    std::function<bool(std::string_view, std::string_view)> ask) {
    return [ask = std::move(ask)](std::string_view table, std::string_view column) {
        try {
            return ask(table, column);
        } catch (const std::exception&) {
            return false;  // unknown: NULL may be
        }
    };
}

bool Database::NotNullColumn(std::string_view table, std::string_view column) {
    return !IsSqlite() && h_->notNull.Ask(h_->dbc, table, column);
}

bool Database::TableExists(const std::string& table) {
    Stmt st(h_->dbc);
    Check(SQLTables(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())),
                    SQL_NTS, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS),
          SQL_HANDLE_STMT, st.h, "listing tables");
    const SQLRETURN rc = SQLFetch(st.h);
    if (rc == SQL_NO_DATA) return false;
    Check(rc, SQL_HANDLE_STMT, st.h, "listing tables");
    return true;
}

std::vector<std::string> Database::TableNames() {
    Stmt st(h_->dbc);
    Check(SQLTables(st.h, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE,VIEW")),
                    SQL_NTS),
          SQL_HANDLE_STMT, st.h, "listing tables");
    Recordset rs = FetchAll(st);
    std::vector<std::string> names;
    for (; !rs.IsEOF(); rs.MoveNext()) names.push_back(rs.Field(2).ToString());
    return names;
}

std::vector<Database::Column> Database::Columns(const std::string& table) {
    Stmt st(h_->dbc);
    Check(SQLColumns(st.h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())),
                     SQL_NTS, nullptr, 0),
          SQL_HANDLE_STMT, st.h, "listing columns");
    Recordset rs = FetchAll(st);
    std::vector<Column> columns;
    // The name is a pattern to the driver ("_" matches any character).
    for (; !rs.IsEOF(); rs.MoveNext())
        if (rs.Field(2).ToString() == table) columns.push_back({rs.Field(3).ToString(), rs.Field(4).ToInt32()});
    return columns;
}

// ---- Transaction

Transaction::~Transaction() {
    if (!done_ && db_.InTransaction()) {
        try {
            db_.Rollback();
        } catch (...) {
            // a failing rollback leaves nothing to do; the driver drops the work
        }
    }
}

void Transaction::Commit() {
    db_.CommitTrans();
    done_ = true;
}

}  // namespace dao
