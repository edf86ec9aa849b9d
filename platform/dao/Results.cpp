// Reading a statement's result: its columns described, values read one at a time or a row
// array at a time, into the sink a record set or a cursor gives.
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

#include "platform/oleaut/OleDate.h"
#include "platform/sql/DoubleBits.h"

namespace dao {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

void NoteRowsHeld(long long n) {
    std::atomic<long long>& peak = Counts().peakRows;
    long long seen = peak.load(std::memory_order_relaxed);
    while (n > seen && !peak.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

template bool FetchRow(Stmt&, const std::vector<Kind>&, CellSink&);
template bool FetchRow(Stmt&, const std::vector<Kind>&, RowsBuilder&);

bool ReadStoredDate(const std::string& text, double& out) { return ParseStoredDate(text, out); }

}  // namespace dao
