#pragma once
// A thin database layer over the ODBC driver manager (unixODBC): open a
// database by connect string, run statements whose values all go in through
// bound parameters, read record sets, and group statements in transactions.
// The embedded default is a SQLite file through the SQLite ODBC driver.
//
// Values cross as Variants: integers come back as 32-bit integers when they
// fit (else 64-bit), floating columns as doubles, timestamps as dates, text as
// UTF-8 text and SQL NULL as Null. A bound date is sent as a timestamp.
//
// Failures raise dao::Error, a RuntimeError numbered 3146 ("ODBC call failed")
// whose description carries the driver's diagnostics.
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace dao {

// The driver name Debian registers for the SQLite 3 ODBC driver.
inline constexpr const char* SqliteDriver = "SQLite3";

class Error : public RuntimeError {
public:
    static constexpr long OdbcCallFailed = 3146;
    Error(std::string description, std::string sqlState = {});
    // The first diagnostic's five-character SQLSTATE ("23000" a constraint ...).
    const std::string& SqlState() const noexcept { return sqlState_; }

private:
    std::string sqlState_;
};

// A date or date-time as drivers hand them back in text ("2005-04-03",
// "2005-04-03 01:00[:00[.000]]", a "T" between, a zone offset passed over),
// every field in range; fractions of a second are dropped. False for
// anything else.
bool ReadStoredDate(const std::string& text, double& out);

// The rows a SELECT returned, held in memory, with a cursor that starts on the
// first row. IsEOF and IsBOF are both true for an empty set. The rows are
// kept compactly (numbers and dates as they are); a field's Variant is made
// when it is asked for, and the reference Field gives stays valid until the
// cursor moves.
class Recordset {
public:
    Recordset() = default;
    Recordset(std::vector<std::string> names, std::vector<std::vector<Variant>> rows);

    bool IsEOF() const { return pos_ >= rowCount_; }
    bool IsBOF() const { return rowCount_ == 0; }
    void MoveFirst() { pos_ = 0; }
    void MoveNext() {
        if (pos_ < rowCount_) ++pos_;
    }
    long RecordCount() const { return static_cast<long>(rowCount_); }
    int FieldCount() const { return static_cast<int>(names_.size()); }
    const std::string& FieldName(int index) const { return names_.at(static_cast<size_t>(index)); }
    // The current row's value of a column, found by name without regard to
    // letter case. Error 3265 (item not found) for an unknown name, 3021 (no
    // current record) at EOF.
    const Variant& Field(const std::string& name) const;
    const Variant& Field(int index) const;
    // The index of a column found as Field finds it (error 3265 for an
    // unknown name), for readers that take many rows by index.
    int FieldIndex(const std::string& name) const { return static_cast<int>(column(name)); }
    // Hands the rows over (to a reader that keeps them), leaving none here.
    std::vector<std::vector<Variant>> ReleaseRows();
    // The current row's value of a column where it was read as a number (an
    // integer, a double, a date's day number), without making its Variant;
    // false for any other value (NULL, text), which Field gives, for an
    // unknown index and at EOF.
    bool Number(int index, double& out) const;

    // One value as kept: a number or date itself, anything else (text) aside.
    struct Cell {
        enum Type : uint8_t { Null, Int32, Int64, Real, Date, Other } type = Null;
        union {
            int64_t i = 0;
            double d;
            size_t other;
        };
    };

    // The cells of many rows, in blocks of a power of two rows, so that
    // growing never copies or touches what was read; a block holds its
    // cells' 8-byte payloads, then their type bytes.
    class Cells {
    public:
        Cells() = default;
        Cells(const Cells& other);
        Cells& operator=(const Cells& other);
        Cells(Cells&&) noexcept = default;
        Cells& operator=(Cells&&) noexcept = default;
        // Starts over with rows of `columns` cells.
        void Reset(size_t columns);
        // Adds a row whose cells are all to be set; its payloads and types.
        void Add(unsigned char*& payloads, unsigned char*& types);
        Cell Get(size_t row, size_t column) const {
            const unsigned char* b = blocks_[row >> shift_].get();
            const size_t at = (row & mask_) * columns_ + column;
            Cell x;
            x.type = static_cast<Cell::Type>(b[typesAt_ + at]);
            std::memcpy(&x.i, b + 8 * at, 8);
            return x;
        }

    private:
        size_t columns_ = 0, rows_ = 0, shift_ = 0, mask_ = 0, typesAt_ = 0;
        std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    };

private:
    friend class RowsBuilder;
    size_t column(const std::string& name) const;
    Variant Make(const Cell& x) const;
    const Variant& Value(size_t column) const;
    std::vector<std::string> names_;
    Cells cells_;  // row after row
    std::vector<Variant> others_;
    size_t rowCount_ = 0, pos_ = 0;
    // The current row's values made so far, and the row (+ 1) each was made for.
    mutable std::vector<Variant> current_;
    mutable std::vector<size_t> made_;
};

class Database;

// The rows of a SELECT read one at a time as the cursor moves forward: only
// the current row is held, so a long result costs no more memory than one
// row. It starts on the first row; IsEOF after the last (at once for an
// empty set). The database must outlive it, and no other statement of its
// connection may change what it reads while it is open.
class ForwardCursor {
public:
    ForwardCursor();
    ~ForwardCursor();
    ForwardCursor(ForwardCursor&&) noexcept;
    ForwardCursor& operator=(ForwardCursor&&) noexcept;

    bool IsEOF() const;
    void MoveNext();
    // Of a text of several statements (Database::OpenForwardResults): moves
    // to the next statement's rows, on its first; false, the cursor at EOF,
    // when none is left. A statement of the text that failed raises its
    // error here; the rows of the result left are passed over.
    bool NextResult();
    int FieldCount() const;
    const std::string& FieldName(int index) const;
    // As Recordset's: without regard to letter case; error 3265 for an unknown
    // name or index, 3021 at EOF.
    int FieldIndex(const std::string& name) const;
    const Variant& Field(int index) const;
    const Variant& Field(const std::string& name) const;
    // As Recordset's: a number read as one, without making its Variant.
    bool Number(int index, double& out) const;

    struct Impl;

private:
    friend class Database;
    friend class Statement;
    explicit ForwardCursor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Since the last reset: the most rows one result has held in memory at once
// (a whole read holds all of its rows, a ForwardCursor one), the rows
// fetched by every read and the statements run (each run of a prepared one
// counts); the measures of a reader's memory and work that tests and
// benchmarks check.
long long PeakRowsHeld();
long long RowsFetched();
long long StatementsRun();
// The connections asked of a driver (each a login at a server), refused ones too.
long long ConnectionsOpened();
void ResetRowCounts();

// A statement prepared once and run many times with new parameter values.
// For an INSERT made with Database::PrepareInsert, ExecuteReturningId gives
// the key of the new row.
class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    long long Execute(const std::vector<Variant>& params = {});
    long long Execute(std::initializer_list<Variant> params) { return Execute(std::vector<Variant>(params)); }
    Recordset Open(const std::vector<Variant>& params = {});
    Recordset Open(std::initializer_list<Variant> params) { return Open(std::vector<Variant>(params)); }
    int64_t ExecuteReturningId(const std::vector<Variant>& params);
    // A SELECT's rows read forward (see ForwardCursor), the statement kept
    // prepared for the next run: a walk that reads rows of one shape again
    // and again has them parsed and planned once. The statement must outlive
    // the cursor; while a cursor of it is open (Reading) it cannot run.
    // With `fewRows` (no more than a streamed connection's fetch) the rows
    // come in the server's one answer, not through a cursor.
    ForwardCursor OpenForward(const std::vector<Variant>& params = {}, bool fewRows = false);
    bool Reading() const;

    struct Impl;

private:
    friend class Database;
    explicit Statement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The NOT NULL columns of PostgreSQL's tables, as one connection's
// catalogue answers (see sql::NotNullColumn): one question answers for every
// table the connection sees, kept for those; a table not among them is
// asked again.
// A NOT NULL question for the translator over `ask`: a question that fails
// (no catalogue, a lost connection) answers that NULL may be.
std::function<bool(std::string_view table, std::string_view column)> NullableWhenUnknown(
    std::function<bool(std::string_view table, std::string_view column)> ask);

class NotNullColumns {
public:
    // `dbc` is the connection's ODBC handle (SQLHDBC); names as the server spells them.
    bool Ask(void* dbc, std::string_view table, std::string_view column);
    // The one question, for a caller that sends it among its own selects
    // (Database::NotNullQuestion); rows of (table, column), a table without
    // NOT NULL columns once with a NULL column.
    static const char* Question();
    // Whether the connection has had an answer.
    bool Answered() const { return !known_.empty(); }
    // NOT NULL by the answers kept, asking nothing: a table not among them
    // answers that NULL may be.
    bool Known(std::string_view table, std::string_view column) const;
    // Keeps an answer to Question, read to the end of the cursor's result.
    void Take(ForwardCursor& rows);

private:
    void Keep(std::map<std::string, std::set<std::string>, std::less<>> answer);
    std::map<std::string, std::set<std::string>, std::less<>> known_;
};

// How selects on a connection read their doubles exactly: not at all (not
// SQLite, or one without what the bits need), by SQL arithmetic, or by our
// SQLite extension's function (see platform/sql/DoubleBits.h).
enum class ExactReadForm { None, Formula, Function };

class Database {
public:
    // Connects with a full ODBC connect string ("Driver=...;Database=..."), or
    // takes the connection a KeptConnection holds for the same string.
    explicit Database(const std::string& connectString);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The connect string that opens (and creates when missing) a SQLite file.
    static std::string SqliteConnectString(const std::string& path);
    // Opens a SQLite file through the SQLite ODBC driver.
    static std::unique_ptr<Database> OpenSqlite(const std::string& path);

    // Runs a statement; `?` marks take the parameters in order. Returns the
    // number of rows changed (-1 when the driver does not say).
    long long Execute(const std::string& sql, const std::vector<Variant>& params = {});
    long long Execute(const std::string& sql, std::initializer_list<Variant> params) {
        return Execute(sql, std::vector<Variant>(params));
    }
    // Runs a query and returns all its rows.
    Recordset OpenRecordset(const std::string& sql, const std::vector<Variant>& params = {});
    Recordset OpenRecordset(const std::string& sql, std::initializer_list<Variant> params) {
        return OpenRecordset(sql, std::vector<Variant>(params));
    }
    // Runs a query and reads its rows one at a time (see ForwardCursor);
    // `fewRows` as for Statement::OpenForward.
    ForwardCursor OpenForward(const std::string& sql, const std::vector<Variant>& params = {}, bool fewRows = false);
    // Runs a text of selects one after another (`;` between), each of no
    // more rows than a streamed connection's fetch, sent as one query (one
    // round trip): the first one's rows read forward, then, through
    // NextResult, the next one's. Without parameters: they would make the
    // driver prepare the text, which a server takes one statement at a time.
    ForwardCursor OpenForwardResults(const std::string& sql);
    // Runs any statement: the rows it returns (none for one that returns no
    // columns) and, when asked, the number of rows it changed.
    // With `manyRows` (rows a caller may change: many, maybe) a streamed
    // connection reads them through its cursor a fetch at a time, not whole
    // into the driver before they are copied.
    Recordset Run(const std::string& sql, const std::vector<Variant>& params, long long* rowsAffected,
                  bool manyRows = false);
    // The first column of the first row of a query; Empty when it has no row.
    Variant Scalar(const std::string& sql, const std::vector<Variant>& params = {});
    std::unique_ptr<Statement> Prepare(const std::string& sql);
    // Prepares an INSERT into a table whose key the database numbers.
    std::unique_ptr<Statement> PrepareInsert(const std::string& insertSql, const std::string& idColumn = "ID");
    // Whether the server is SQLite (whose driver hands back no rows from
    // INSERT ... RETURNING).
    bool IsSqlite();
    // Runs an INSERT into a table whose key the database numbers and returns
    // the key of the new row (the SQLite driver hands back no rows from
    // INSERT ... RETURNING, so SQLite asks for the connection's last row id;
    // other servers get RETURNING <idColumn>).
    int64_t InsertReturningId(const std::string& insertSql, const std::vector<Variant>& params,
                              const std::string& idColumn = "ID");

    // Manual-commit mode until CommitTrans or Rollback; no nesting.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }
    // The server's product name as the driver reports it ("SQLite", "PostgreSQL").
    std::string DbmsName() const;
    // The database the connection works in as the driver knows it from its
    // login, without asking the server; empty where the driver does not say.
    std::string DatabaseName() const;
    // How the connection's selects read their doubles; asked once a connection.
    ExactReadForm ExactReads();
    // Whether a table of that name exists.
    bool TableExists(const std::string& table);
    // Whether the table's column is declared NOT NULL, both named as the
    // server spells them; the catalogue is asked once a connection for every
    // table it sees, again for a table not among them.
    // False on SQLite, which sorts NULL lowest without being told.
    bool NotNullColumn(std::string_view table, std::string_view column);
    // The same by what the connection already knows, asking nothing (see
    // NotNullColumns::Known).
    bool NotNullColumnKnown(std::string_view table, std::string_view column) const;
    // NotNullColumn's question where this connection has not had an answer
    // yet (PostgreSQL), for a caller to send as one select of a text of
    // several (OpenForwardResults) that reads on, round trips being dear; ""
    // where there is nothing to ask. Its result then goes to TakeNotNullAnswer.
    std::string NotNullQuestion();
    // Keeps the answer to NotNullQuestion, the cursor's current result (read
    // to its end), as NotNullColumn keeps the one it asks itself.
    void TakeNotNullAnswer(ForwardCursor& rows);
    // The tables and views as the driver's catalogue spells their names.
    std::vector<std::string> TableNames();
    struct Column {
        std::string name;
        int sqlType = 0;  // the ODBC SQL type (SQL_INTEGER ...)
    };
    // The columns of a table in order, as the catalogue lists them; the table
    // spelled as TableNames gives it.
    std::vector<Column> Columns(const std::string& table);

    struct Handles;

private:
    friend class KeptConnection;
    ForwardCursor OpenForward(const std::string& sql, const std::vector<Variant>& params, bool fewRows, bool results);
    // Shared with open cursors, which keep the connection until they close.
    std::shared_ptr<Handles> h_;
    int sqlite_ = -1;  // whether the server is SQLite; -1 not asked yet
    bool inTransaction_ = false;
};

// A connection opened now (a login check, say) and held for the next
// Database opened with the same connect string, which takes it instead of
// logging in again; closed with this when none took it. Throws Error as
// Database does.
class KeptConnection {
public:
    explicit KeptConnection(const std::string& connectString);
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;
    // Whether a Database has taken it.
    bool Taken() const;
};

// The rows a streamed read fetches from the server at a time.
constexpr int kStreamedFetchRows = 4096;

// The connect string for a connection whose reads run long: on psqlODBC the
// driver's declare/fetch mode (`Fetch` rows at a time through a server
// cursor) replaces reading a whole result into memory before its first row;
// any other driver's string comes back as given. A DSN's driver is looked up
// in the ODBC data sources.
std::string StreamedReadsConnectString(const std::string& connectString, int fetchRows = kStreamedFetchRows);

// The connect string for a connection of short lookups: on psqlODBC each
// statement goes to the server as one query with its parameters written in
// by the driver (escaped as literals), where a server-side plan would cost a
// second round trip to deallocate it; any other driver's string comes back
// as given.
std::string OneTripStatementsConnectString(const std::string& connectString);

// Our SQLite extension that computes doubles' bits, beside this library (its
// full path), which SQLite connections have the driver load; "" where it is
// not there (a build that links this library into the program).
std::string SqliteBitsExtension();
// For tests: the extension connections opened after this load in place of
// the one found ("" none); gives back the one before.
std::string UseSqliteBitsExtension(std::string path);
// The connect string that has the SQLite driver load `extension` after any
// extensions the string or its data source name; "" where the path cannot be
// put in it safely (the driver knows no quoting, and ',' separates names).
std::string WithSqliteExtension(const std::string& connectString, const std::string& extension);

// Rolls back on scope exit unless Commit was called.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.BeginTrans(); }
    ~Transaction();
    void Commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace dao
