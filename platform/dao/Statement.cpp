// Statements and record sets: values bound and run, a select made to read its doubles exactly,
// rows held as cells, prepared statements, the catalogue.
#include "platform/dao/Dao.h"
#include "platform/dao/DaoInternal.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/dao/OdbcDiagnostics.h"
#include "platform/dao/Writes.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/sql/DoubleBits.h"

namespace dao {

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

namespace {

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

}  // namespace

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    std::string state;
    std::string diag = handle ? Diagnostics(type, handle, state) : std::string();
    throw Error(diag.empty() ? what : what + ": " + diag, state);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (!Ok(rc)) Fail(type, handle, what);
}

namespace {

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

}  // namespace

// Runs a prepared statement with new values, or the text `direct` where it is
// given; the buffers must outlive the run.
void ExecutePrepared(Stmt& st, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs,
                     const std::string* direct) {
    const SQLHSTMT h = st.h;
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    BindParams(h, params, bufs);
    Counts().statements.fetch_add(1, std::memory_order_relaxed);
    const SQLRETURN rc =
        direct ? SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(direct->c_str())), SQL_NTS)
               : SQLExecute(h);
    // Counted once it ran, failed or not: a reader that kept rows before it reads them again.
    if (st.writes) CountWrite();
    if (rc != SQL_NO_DATA) Check(rc, SQL_HANDLE_STMT, h, "running a statement");
}

// Runs a statement readied by ReadyOnce (or prepared) with its values.
void ExecuteOnce(Stmt& st, const std::vector<Variant>& params, std::vector<ParamBuffer>& bufs) {
    ExecutePrepared(st, params, bufs, st.direct.empty() ? nullptr : &st.direct);
}

namespace {

long long RowCount(SQLHSTMT h) {
    SQLLEN count = -1;
    if (!Ok(SQLRowCount(h, &count))) count = -1;
    return count;
}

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

}  // namespace

// Prepares a statement; a select on SQLite with double columns as ExactSelect
// makes it, or as given where that does not prepare.
void PrepareHandle(Stmt& st, Database::Handles& c, const std::string& sql) {
    PrepareHandle(st.h, sql);
    st.exact = ExactRead{};
    st.writes = !IsSelect(sql);
    const ExactReadForm form = st.writes ? ExactReadForm::None : ExactReals(c);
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
    st.writes = !IsSelect(sql);
    st.direct = sql;
}

namespace {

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

}  // namespace

size_t ColumnOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name)) return i;
    throw RuntimeError(ItemNotFound, "Item not found in this collection: " + name);
}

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

Counters& Counts() {
    static Counters counts;
    return counts;
}

long long PeakRowsHeld() { return Counts().peakRows.load(std::memory_order_relaxed); }

long long RowsFetched() { return Counts().fetchedRows.load(std::memory_order_relaxed); }

long long StatementsRun() { return Counts().statements.load(std::memory_order_relaxed); }

void CountWrite() { Counts().writes.fetch_add(1, std::memory_order_relaxed); }

unsigned long WritesSent() { return Counts().writes.load(std::memory_order_relaxed); }

long long ConnectionsOpened() { return Counts().connects.load(std::memory_order_relaxed); }

void ResetRowCounts() {
    Counts().connects.store(0, std::memory_order_relaxed);
    Counts().peakRows.store(0, std::memory_order_relaxed);
    Counts().fetchedRows.store(0, std::memory_order_relaxed);
    Counts().statements.store(0, std::memory_order_relaxed);
}

long long Database::Execute(const std::string& sql, const std::vector<Variant>& params) {
    Stmt st(h_->dbc);
    st.writes = !IsSelect(sql);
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

int64_t Database::InsertReturningId(const std::string& insertSql, const std::vector<Variant>& params,
                                    const std::string& idColumn) {
    return PrepareInsert(insertSql, idColumn)->ExecuteReturningId(params);
}

// ---- Statement

Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;

long long Statement::Execute(const std::vector<Variant>& params) {
    ExecutePrepared(*impl_->main, params, impl_->bufs);
    const long long n = RowCount(impl_->main->h);
    SQLFreeStmt(impl_->main->h, SQL_CLOSE);
    return n;
}

bool Statement::Reading() const { return impl_->main.use_count() > 1; }

Recordset Statement::Open(const std::vector<Variant>& params) {
    ExecutePrepared(*impl_->main, params, impl_->bufs);
    return FetchAll(*impl_->main);
}

int64_t Statement::ExecuteReturningId(const std::vector<Variant>& params) {
    if (impl_->returning) return KeyOf(FirstValue(Open(params)));
    if (!impl_->lastId) throw Error("the statement was not prepared as an INSERT that returns its key", "HY010");
    Execute(params);
    std::vector<ParamBuffer> none;
    ExecutePrepared(*impl_->lastId, {}, none);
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
        impl->lastId->writes = false;
        PrepareHandle(impl->lastId->h, "SELECT last_insert_rowid()");
    } else {
        PrepareHandle(impl->main->h, insertSql + " RETURNING " + idColumn);
        impl->returning = true;
    }
    return std::unique_ptr<Statement>(new Statement(std::move(impl)));
}

const char* NotNullColumns::Question() {
    // Names as text: a result described with columns of type name has
    // psqlODBC ask the server for their length, a round trip more.
    return "select c.relname::text, a.attname::text from pg_catalog.pg_class c join pg_catalog.pg_namespace n on "
           "n.oid = c.relnamespace left join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not "
           "a.attisdropped and a.attnotnull where c.relkind in ('r', 'p') and "
           "pg_catalog.pg_table_is_visible(c.oid) and n.nspname not in ('pg_catalog', 'information_schema')";
}

void NotNullColumns::Keep(std::map<std::string, std::set<std::string>, std::less<>> answer) {
    for (auto& [name, columns] : answer) known_[name] = std::move(columns);
}

bool NotNullColumns::Ask(void* dbc, std::string_view table, std::string_view column) {
    if (known_.find(table) == known_.end()) {
        // One question answers for every table the connection sees, so the
        // tables a read goes on to name cost no round trip each. The
        // catalogue's answer stands for the connection: the program never
        // lets a column take NULL that did not. A table not in it is asked
        // again: another connection may make it.
        Stmt st(static_cast<SQLHDBC>(dbc));
        Check(SQLExecDirect(st.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(Question())), SQL_NTS),
              SQL_HANDLE_STMT, st.h, "reading the catalogue");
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
        Keep(std::move(answer));  // a table not in it is asked again once it is made
    }
    return Known(table, column);
}

bool NotNullColumns::Known(std::string_view table, std::string_view column) const {
    const auto known = known_.find(table);
    return known != known_.end() && known->second.count(std::string(column)) > 0;
}

void NotNullColumns::Take(ForwardCursor& rows) {
    // The whole answer first: one that fails half read keeps nothing.
    std::map<std::string, std::set<std::string>, std::less<>> answer;
    if (rows.FieldCount() != 2) throw RuntimeError(InvalidOperation, "The result is no NOT NULL answer.");
    for (; !rows.IsEOF(); rows.MoveNext()) {
        const Variant& name = rows.Field(0);
        if (name.IsNull()) continue;
        std::set<std::string>& columns = answer[name.ToString()];
        const Variant& attribute = rows.Field(1);
        if (!attribute.IsNull() && !attribute.ToString().empty()) columns.insert(attribute.ToString());
    }
    Keep(std::move(answer));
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

bool Database::NotNullColumnKnown(std::string_view table, std::string_view column) const {
    // SQLite's connection is never answered.
    return h_->notNull.Known(table, column);
}

std::string Database::NotNullQuestion() {
    return IsSqlite() || h_->notNull.Answered() ? std::string() : std::string(NotNullColumns::Question());
}

void Database::TakeNotNullAnswer(ForwardCursor& rows) { h_->notNull.Take(rows); }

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

}  // namespace dao
