#pragma once
// What the files of the ODBC layer share among themselves: the connection's
// and a statement's handles, a result's row array, the sinks rows are read
// into, and the helpers more than one of them calls. Not for use outside it.

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/Dao.h"

namespace dao {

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

constexpr long ItemNotFound = 3265;
constexpr long NoCurrentRecord = 3021;
constexpr long InvalidOperation = 3219;

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// What this process has done against its databases, for tests and benchmarks.
struct Counters {
    std::atomic<long long> statements{0}, connects{0}, peakRows{0}, fetchedRows{0};
    std::atomic<unsigned long> writes{0};  // never reset: readers compare it
};

// Counts a statement that may change rows, or a transaction's end.
void CountWrite();

// Defined out of line: a static inside an inline function is a unique symbol,
// which would keep this library, and every library it binds to, loaded after dlclose.
Counters& Counts();

// Throws the handle's diagnostics after `what`.
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what);
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what);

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
    bool writes = true;  // no plain select: each run counts as a write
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

// ---- cells

void PutCell(Recordset::Cell& x, Variant v, std::vector<Variant>& others);
Variant MakeValue(const Recordset::Cell& x, const std::vector<Variant>& others);
Recordset::Cell IntegerCell(int64_t i);
Recordset::Cell NumberCell(Recordset::Cell::Type type, double d);
bool NumberOf(const Recordset::Cell& x, double& out);
size_t ColumnOf(const std::vector<std::string>& names, const std::string& name);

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

// ---- statements

// Runs a prepared statement with new values, or the text `direct` where it is
// given; the buffers must outlive the run.
void ExecutePrepared(Stmt& st, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs,
                     const std::string* direct = nullptr);
void ExecuteOnce(Stmt& st, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs);
void ReadyOnce(Stmt& st, Database::Handles& c, const std::string& sql, const std::vector<Variant>& params);
ExactReadForm ExactReals(Database::Handles& c);
void SetDeclareFetch(SQLHDBC dbc, bool on);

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

struct Statement::Impl {
    // A statement may outlive its Database: it keeps the connection it runs on.
    std::shared_ptr<Database::Handles> connection;
    std::shared_ptr<Stmt> main;  // shared with a cursor reading its rows
    std::unique_ptr<Stmt> lastId;  // SQLite: asks for the connection's last row id
    bool returning = false;        // other servers: the INSERT itself returns the key
    std::vector<ParamBuffer> bufs;
    explicit Impl(std::shared_ptr<Database::Handles> c) : connection(std::move(c)), main(std::make_shared<Stmt>(connection->dbc)) {}
};

// ---- results

// Whether an exact select reads a column's doubles by their bits: a double
// column's, and a REAL that a column the driver names text holds (SQLite
// names a computed column so whatever it computes: the value's own type
// decides).
inline bool HasBits(Kind k) { return k == Kind::Real || k == Kind::Text; }

Variant ReadText(SQLHSTMT h, SQLUSMALLINT col);
void NoteRowsHeld(long long n);
void DescribeColumns(SQLHSTMT h, std::vector<std::string>& names, std::vector<Kind>& kinds);
void DescribeColumns(const Stmt& st, std::vector<std::string>& names, std::vector<Kind>& kinds);
void BeginBlock(Stmt& st, const std::vector<Kind>& kinds);
void EndBlock(Stmt& st);
void CloseResult(Stmt& st);
// Moves to the next row and reads it into the sink (a CellSink or a
// RowsBuilder); false after the last.
template <class Sink>
bool FetchRow(Stmt& st, const std::vector<Kind>& kinds, Sink& row);

}  // namespace dao
