// A table's cursor: the selects it prepares (all rows, by keys, by a
// condition, none), the rowsets it fetches with the values read again whole,
// and the moves through them.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sql/Dialect.h"
#include "platform/sql/DoubleBits.h"
#include "storage/TableInternal.h"
#include "toolkit/runtime/tk.h"

using namespace sl;

namespace {

bool Valid(unsigned short status) {
    return status != SQL_ROW_DELETED && status != SQL_ROW_NOROW && status != SQL_ROW_ERROR;
}

// Reads a text or binary whole in as many pieces as it takes, as the C type
// `type`; a text ends in a zero of the type's width. False on a driver error.
bool ReadLong(SL_STATEMENT& st, unsigned short col, short type, std::vector<char>& v, SQLLEN& indicator) {
    SQLHSTMT h = st.get_hstmt();
    const size_t unit = type == SQL_C_WCHAR ? 2 : 1;
    const size_t end = Terminator(type);
    v.resize(std::max<size_t>(v.capacity(), 4096));
    size_t have = 0;
    indicator = 0;
    for (;;) {
        SQLLEN ind = 0;
        const size_t room = (v.size() - have) / unit * unit;
        const SQLRETURN rc = SQLGetData(h, col, type, v.data() + have, static_cast<SQLLEN>(room), &ind);
        if (rc == SQL_NO_DATA) break;
        if (rc == SQL_ERROR) {
            st.check_result(rc, 0);
            v.assign(end, 0);
            return false;
        }
        if (ind == SQL_NULL_DATA) {
            indicator = SQL_NULL_DATA;
            break;
        }
        if (ind != SQL_NO_TOTAL && static_cast<size_t>(ind) + end <= room) {
            have += static_cast<size_t>(ind);
            break;
        }
        // Cut: the driver filled what it could, a text on a character boundary
        // and ended with a zero, a binary to the last byte.
        const size_t got = end ? TextBytes(v.data() + have, room, unit) : room;
        have += got;
        const size_t rest = ind == SQL_NO_TOTAL ? 0 : static_cast<size_t>(ind) - std::min<size_t>(ind, got);
        v.resize(have + std::max(rest, room) + end);
    }
    v.resize(have + end);
    std::fill(v.end() - static_cast<long>(end), v.end(), 0);
    if (indicator != SQL_NULL_DATA) indicator = static_cast<SQLLEN>(have);
    return true;
}

// Whether the driver cut a bound value.
bool Cut(const Column& c, SQLLEN ind) {
    return ind == SQL_NO_TOTAL || (ind >= 0 && ind > c.bufLength - static_cast<long>(Terminator(c.cType)));
}

// Whether the connection's SQLite runs the functions the bits of a double are
// computed with (an SQLite built without its math functions does not); asked
// once a connection, as it connects.
bool MathFunctions(SL_CONNECT* c) { return c->body()->mathFunctions == 1; }

// One result column of the bits select at each of its three levels: the
// outer one as it stands, and the bits of its double for the packed text.
struct Levels {
    std::string inner, middle, outer, bits;
};

// How a result column is read: as it stands; as its double, only in the
// packed text; or as it stands (a text) with the bits of a REAL it holds.
enum class ReadAs { Value, Bits, RealText };

// The levels of result column rc, selected by `source` (a quoted name) and
// named `alias` (quoted) in the outer select.
Levels ColumnLevels(unsigned short rc, const std::string& source, const std::string& alias, ReadAs read) {
    const std::string n = std::to_string(rc);
    const std::string c = "\"c" + n + "\"";
    if (read == ReadAs::Value) return {source + " as " + c, c, c + " as " + alias, {}};
    if (read == ReadAs::Bits) {
        sql::DoubleBitsLevels b = sql::SqliteDoubleBits(source, n);
        return {std::move(b.inner), std::move(b.middle), {}, std::move(b.outer)};
    }
    // The value itself for the text, and its double only where it is a REAL.
    const std::string v = "\"v" + n + "\"";
    sql::DoubleBitsLevels b = sql::SqliteDoubleBits("case when typeof(" + source + ") = 'real' then " + source + " end",
                                                    n, sql::BitsOfValue::Real);
    return {source + " as " + v + ", " + b.inner, v + ", " + b.middle, v + " as " + alias, std::move(b.outer)};
}

// Any name as a quoted SQLite identifier (a statement's column may be named
// "count(*)" or hold a quote).
std::string QuotedAlias(const std::string& name) {
    std::string out = "\"";
    for (char ch : name) out += ch == '"' ? std::string(2, '"') : std::string(1, ch);
    return out + "\"";
}

ReadAs ReadOf(SL_CONNECT* conn, const Column& c) {
    return ReadsBits(conn, c) ? ReadAs::Bits : ReadsRealText(conn, c) ? ReadAs::RealText : ReadAs::Value;
}

// On SQLite with double columns (or texts of REALs), the select of every
// result column in order, the doubles' bits packed in one text after them,
// and the identity, from `from` (the table, its condition and order); sets
// the state's packed columns and result columns. Empty where "*" is selected
// instead. With `numbered` result columns the source's columns are named
// "q1", "q2" ... (a statement's, numbered as a subquery).
std::string BitsSelect(SL_TABLE::State& s, const char* ident, const std::string& from, unsigned short numbered = 0) {
    Resolved& d = *s.def;
    s.clearPacked();
    if (!PacksValues(s)) return {};
    std::vector<Levels> list(numbered);
    std::vector<SL_TABLE::State::PackedValue> of(numbered);  // the table's column of each result column
    bool plain = true;
    auto place = [&](unsigned short i, int k, unsigned short rc, const std::string& name, ReadAs read) {
        if (!rc || (numbered && rc > numbered)) return;  // not one of the statement's columns
        // SQLite reads a quoted name in any case, as it reads a plain one.
        std::string source = "\"" + name + "\"", alias = source;
        if (numbered) {
            source = "\"q" + std::to_string(rc) + "\"";
            alias = QuotedAlias(name);
        } else {
            // A name given with its table ("account.aid") is not one to select by.
            plain = plain && sql::IsQualifiedName(name) && name.find_first_of(".\"[") == std::string::npos;
        }
        if (list.size() < rc) {
            list.resize(rc);
            of.resize(rc);
        }
        list[rc - 1] = ColumnLevels(rc, source, alias, read);
        of[rc - 1] = {i, k, read == ReadAs::RealText};
    };
    for (unsigned short i = 0; i < d.columns.size(); ++i) {
        const Column& c = d.columns[i];
        const ReadAs read = ReadOf(s.conn(), c);
        if (c.subCols.empty()) {
            place(i, 0, c.resultCol, c.name, read);
        } else {
            for (size_t k = 0; k < c.subCols.size() && k < c.subNames.size(); ++k)
                place(i, static_cast<int>(k), c.subCols[k], c.subNames[k], read);
        }
    }
    if (!plain || list.empty()) return {};
    Levels all;
    std::vector<std::string> bits;
    std::vector<SL_TABLE::State::PackedValue> packed;
    std::vector<unsigned short> map(list.size() + 2, 0);
    unsigned short next = 1;
    for (size_t r = 0; r < list.size(); ++r) {
        Levels& e = list[r];
        if (e.inner.empty()) {
            if (!numbered) return {};  // a result column no column stands for
            const std::string q = "\"q" + std::to_string(r + 1) + "\"";
            e = ColumnLevels(static_cast<unsigned short>(r + 1), q, q, ReadAs::Value);
        }
        const char* comma = all.inner.empty() ? "" : ", ";
        all.inner += comma + e.inner;
        all.middle += comma + e.middle;
        if (!e.bits.empty()) {
            bits.push_back(e.bits);
            packed.push_back(of[r]);
        }
        if (!e.outer.empty()) {
            all.outer += (all.outer.empty() ? "" : ", ") + e.outer;
            map[r + 1] = next++;
        }
    }
    if (bits.empty()) return {};
    all.outer += (all.outer.empty() ? "" : ", ") + sql::SqlitePackedBits(bits) + " as \"p\"";
    const unsigned short packedCol = next++;
    if (ident) {
        all.inner += std::string(", ") + ident + " as \"i\"";
        all.middle += ", \"i\"";
        all.outer += ", \"i\"";
    }
    map[list.size() + 1] = next;  // the identity's, which follows the table's last
    s.resultMap = std::move(map);
    s.packed = std::move(packed);
    s.packedCol = packedCol;
    // Each level computes a value once that the next uses several times; the
    // rows keep the order of the innermost level, which has the order by.
    return "select " + all.outer + " from (select " + all.middle + " from (select " + all.inner + from +
           sql::kSqliteKeepNested + ")" + sql::kSqliteKeepNested + ")";
}

// The result columns of a query text as the connection prepares it (in its
// dialect); 0 where it does not prepare or is not a query. Nothing runs, and
// nothing is reported.
unsigned short QueryColumns(SL_CONNECT* c, SL_STATEMENT& st, const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n(");
    if (at == std::string::npos) return 0;
    const std::string word = text.substr(at, 6);
    if (strncasecmp(word.c_str(), "select", 6) && strncasecmp(word.c_str(), "with", 4) &&
        strncasecmp(word.c_str(), "values", 6))
        return 0;
    sql::Translation t = sql::Translate(text, c->body()->dialect, c->body()->databaseName);
    SQLHSTMT h = st.get_hstmt();
    SQLSMALLINT n = 0;
    if (!t.ok || !h || !SQL_SUCCEEDED(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(t.text.data()), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLNumResultCols(h, &n)) || n <= 0)
        return 0;
    return static_cast<unsigned short>(n);
}

// On SQLite, the caller's statement run as a subquery with its columns
// numbered, read as the bits select reads a table: the statement keeps its
// columns, conditions and order (the innermost level reads its rows in
// turn). Empty where the statement is not a query that prepares so, or has
// other columns than the table reads.
std::string StatementBitsSelect(SL_TABLE::State& s, unsigned short& columns) {
    columns = 0;
    if (!PacksValues(s)) return {};
    const std::string text = s.text.substr(0, sql::StatementEnd(s.text));
    SL_STATEMENT& st = *s.select;
    const unsigned short n = QueryColumns(s.conn(), st, text);
    if (!n) return {};
    // Numbered inside the innermost level, so that the select still starts as one.
    std::string names;
    for (unsigned short rc = 1; rc <= n; ++rc) names += (rc > 1 ? ", \"q" : "\"q") + std::to_string(rc) + "\"";
    const std::string from = " from (" + sql::NumberedSelect(text, "kb_statement", names) + ")";
    const std::string sql = BitsSelect(s, nullptr, from, n);
    columns = n;
    if (!sql.empty() && QueryColumns(s.conn(), st, sql)) return sql;
    s.clearPacked();
    return {};
}

}  // namespace

// A REAL as the shortest text of 15 to 17 digits that reads back as it
// (SQLite's own text has 15), an integral one with ".0" as SQLite writes it;
// its length. `out` takes kRealTextBytes (an integral text has 18 at most).
static size_t RealText(double d, char* out) {
    char* end = out;
    for (int digits = 15; digits <= 17; ++digits) {
        end = std::to_chars(out, out + kRealTextBytes - 1, d, std::chars_format::general, digits).ptr;
        double back = 0;
        std::from_chars(out, end, back);
        if (back == d) break;
    }
    if (std::find_if(out, end, [](char ch) { return ch == '.' || ch == 'e' || ch == 'n'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    *end = 0;
    return static_cast<size_t>(end - out);
}

// Unpacks the doubles' bits of each fetched row into their own 8 bytes; a
// REAL read as text gets its exact text in place of the driver's. Columns
// the select does not have read as NULL.
static void Unpack(SL_TABLE::State& s, size_t rows) {
    for (size_t r = 0; r < rows && !s.absent.empty(); ++r)
        for (unsigned short i : s.absent)
            for (int k = 0; k < s.def->columns[i].repeat; ++k)
                *s.ind(s.rowset.data() + s.stride() * r, i, k) = SQL_NULL_DATA;
    if (s.packed.empty()) return;
    const size_t stride = s.stride(), at = s.def->rowLength;
    bool unread = false;
    for (size_t r = 0; r < rows; ++r) {
        char* row = s.rowset.data() + stride * r;
        SQLLEN length = 0;
        std::memcpy(&length, row + at, sizeof length);
        const char* text = row + at + sizeof(SQLLEN);
        const size_t room = s.packedBytes() - sizeof(SQLLEN) - 1;
        const size_t have = length > 0 ? std::min(static_cast<size_t>(length), room) : 0;
        for (size_t n = 0; n < s.packed.size(); ++n) {
            const SL_TABLE::State::PackedValue& v = s.packed[n];
            uint64_t b = sql::kNullBits;
            if (!sql::UnpackBits(text, have, n, b)) unread = true;
            const bool null = b == sql::kNullBits;
            if (v.text) {
                // Not a REAL, or an infinity ("Inf"): the text as the driver read it.
                double d;
                std::memcpy(&d, &b, 8);
                if (null || !std::isfinite(d)) continue;
                *s.ind(row, v.column, v.k) = static_cast<SQLLEN>(RealText(d, s.area(row, v.column, v.k)));
                continue;
            }
            if (!null) std::memcpy(s.area(row, v.column, v.k), &b, 8);
            *s.ind(row, v.column, v.k) = null ? SQL_NULL_DATA : 8;
        }
    }
    if (unread)
        sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                          "The doubles of '%s' came back in a form that does not read; they read as NULL.",
                          s.def->tableName.empty() ? s.text.c_str() : s.def->tableName.c_str());
}

bool sl::ReadsBits(SL_CONNECT* c, const Column& col) {
    return c->body()->dialect == sql::Dialect::Sqlite && col.cType == SQL_C_DOUBLE && !(col.kind & SL_ARRAY) &&
           col.bufLength == 8;
}

bool sl::ReadsRealText(SL_CONNECT* c, const Column& col) {
    return c->body()->dialect == sql::Dialect::Sqlite && col.cType == SQL_C_CHAR && !(col.kind & SL_ARRAY) &&
           !IsLong(col) && col.bufLength >= static_cast<long>(kRealTextBytes) && IsRealType(col.sqlType);
}

bool sl::PacksValues(SL_TABLE::State& s) {
    if (s.conn()->body()->dialect != sql::Dialect::Sqlite || !s.def->hasLayout || !MathFunctions(s.conn()))
        return false;
    for (const Column& c : s.def->columns)
        if (ReadsBits(s.conn(), c) || ReadsRealText(s.conn(), c)) return true;
    return false;
}

bool sl::MayReadInexactly(SL_CONNECT* c, const Column& col, bool bitsRead) {
    const bool real = IsRealType(col.sqlType);
    const bool sqlite = c->body()->dialect == sql::Dialect::Sqlite;
    switch (col.cType) {
    case SQL_C_DOUBLE: return sqlite && !(bitsRead && ReadsBits(c, col));
    case SQL_C_CHAR:
    case SQL_C_WCHAR: return sqlite && real;
    case SQL_C_FLOAT: return col.sqlType != SQL_REAL || sqlite;
    default: return IsWholeType(col.cType) && real;
    }
}

std::string sl::EqualsTerm(SL_CONNECT* c, const Column& col, const std::string& name, int& marks) {
    const std::string q = Quote(c, name);
    if (c->body()->dialect == sql::Dialect::Sqlite && col.cType == SQL_C_TYPE_TIMESTAMP) {
        marks = 3;
        return "(" + q + " >= date(?) and " + q + " < date(?, '+1 day') and julianday(" + q + ") = julianday(?))";
    }
    marks = 1;
    return q + " = ?";
}

// Reads the row identity of the one row fetched (the last result column, so
// after any long value).
static void ReadIdentity(SL_TABLE::State& s) {
    s.identFetched.clear();
    if (s.ident == Resolved::Identity::None || s.select->get_rows_fetched() != 1) return;
    char text[64] = {0};
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLGetData(s.select->get_hstmt(), s.result(s.identCol), SQL_C_CHAR, text, sizeof text, &ind)) &&
        ind > 0 && static_cast<size_t>(ind) < sizeof text)
        s.identFetched.assign(text, static_cast<size_t>(ind));
}

// Fetches a rowset; long texts of its rows come with it, and bound values the
// driver cut are read again whole.
static int FetchRows(SL_TABLE::State& s, unsigned short orientation) {
    SL_STATEMENT& st = *s.select;
    s.firstRowset = false;
    if (!st.fetch(orientation)) return 0;
    Unpack(s, std::max<size_t>(st.get_rows_fetched(), 1));
    if (!s.keepsOutside()) {
        ReadIdentity(s);
        return 1;
    }
    const size_t rows = std::max<size_t>(st.get_rows_fetched(), 1);
    const size_t rowLength = s.stride();
    if (s.longFetched.size() < rows) s.longFetched.resize(rows);
    std::vector<unsigned short> read;
    for (size_t r = 0; r < rows; ++r) {
        LongValues& values = s.longFetched[r];
        values.resize(s.def->columns.size());
        char* row = s.rowset.data() + rowLength * r;
        read.clear();
        for (unsigned short i : s.longCols)
            if (!s.isAbsent(i)) read.push_back(i);
        for (unsigned short i : s.wholeCols) {
            if (s.isAbsent(i)) continue;
            values[i].clear();
            if (Cut(s.def->columns[i], *s.ind(row, i))) read.push_back(i);
        }
        if (read.empty()) continue;
        std::sort(read.begin(), read.end(), [&](unsigned short a, unsigned short b) {
            return s.def->columns[a].resultCol < s.def->columns[b].resultCol;
        });
        SQLULEN rowset = 1;
        SQLGetStmtAttr(st.get_hstmt(), SQL_ATTR_ROW_ARRAY_SIZE, &rowset, 0, nullptr);
        bool placed = rowset <= 1 || SQL_SUCCEEDED(SQLSetPos(st.get_hstmt(), static_cast<SQLSETPOSIROW>(r + 1),
                                                             SQL_POSITION, SQL_LOCK_NO_CHANGE));
        for (unsigned short i : read) {
            const Column& c = s.def->columns[i];
            SQLLEN ind = 0;
            if (placed && ReadLong(st, s.result(c.resultCol), c.cType, values[i], ind)) {
                *s.ind(row, i) = ind;
                continue;
            }
            placed = false;
            if (IsLong(c)) {
                *s.ind(row, i) = SQL_NULL_DATA;
            } else {
                // Kept as cut, but never quietly.
                values[i].clear();
                sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                                  "The value of column '%s' is longer than %ld bytes and could not be read whole.",
                                  c.name.c_str(), c.bufLength);
            }
        }
    }
    ReadIdentity(s);
    return 1;
}

// Copies the current rowset row into the work row and normalises NULLs.
static void CopyOut(SL_TABLE::State& s) {
    const size_t row = s.def->rowLength;
    std::memcpy(s.work.data(), s.rowset.data() + s.stride() * s.current, row);
    for (unsigned short i = 0; i < s.def->columns.size(); ++i) {
        const Column& c = s.def->columns[i];
        for (int k = 0; k < c.repeat; ++k) {
            const SQLLEN ind = *s.ind(s.work, i, k);
            if (ind == SQL_NULL_DATA) {
                std::memset(s.area(s.work, i, k), 0, static_cast<size_t>(c.bufLength));
            } else if (((c.kind & SL_ARRAY) || IsBinary(c)) && ind >= 0 && ind < c.bufLength) {
                // A shorter stored array reads with its missing elements zero,
                // a shorter binary without another row's bytes after it.
                std::memset(s.area(s.work, i) + ind, 0, static_cast<size_t>(c.bufLength - ind));
            }
        }
    }
    s.readRow = s.work;
    s.identRead = s.identFetched;
    if (s.keepsOutside()) {
        s.longWork = s.longFetched[s.current];
        s.longRead = s.longWork;
    }
}

// Makes the next valid row in the direction current. Without `mayFetch` only
// the rowset in hand is searched.
static int Move(SL_TABLE::State& s, bool skip, int direction, bool mayFetch = true) {
    SL_STATEMENT& st = *s.select;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const long fetched = static_cast<long>(st.get_rows_fetched());
        long i = static_cast<long>(s.current) + (skip ? direction : 0);
        if (direction < 0) i = std::min(i, fetched - 1);
        for (; i >= 0 && i < fetched; i += direction) {
            if (Valid(st.get_rowstatus(static_cast<unsigned short>(i)))) {
                s.current = static_cast<uint32_t>(i);
                CopyOut(s);
                s.available = true;
                return 1;
            }
        }
        if (!mayFetch || !FetchRows(s, direction > 0 ? SQL_FETCH_NEXT : SQL_FETCH_PRIOR)) break;
        s.current = direction > 0 ? 0 : static_cast<uint32_t>(st.get_rows_fetched() - 1);
        skip = false;
    }
    s.available = false;
    return 0;
}

int sl::Start(SL_TABLE::State& s) {
    s.current = 0;
    if (!FetchRows(s, SQL_FETCH_NEXT)) {
        s.available = false;
        return 0;
    }
    s.firstRowset = true;
    return Move(s, false, 1);
}

// A key value as given into the key row, as the column holds it: a text cut
// on a character boundary to its buffer, never inside a character.
static void PlaceKey(SL_TABLE::State& s, unsigned short i, const SL_TABLE::State::WhereValue& v) {
    const Column& c = s.def->columns[i];
    char* a = s.area(s.keyValues, i);
    SQLLEN* ind = s.ind(s.keyValues, i);
    switch (c.cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
        std::memset(a, 0, static_cast<size_t>(c.bufLength));
        CutInto(c, v.bytes.data(), TextBytes(v.bytes.data(), v.bytes.size(), Unit(c)), a);
        *ind = SQL_NTS;
        break;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
        std::memcpy(a, v.bytes.data(), std::min(v.bytes.size(), static_cast<size_t>(c.bufLength)));
        *ind = c.bufLength;
        break;
    default: {
        int k = 0;
        std::memcpy(&k, v.bytes.data(), std::min(v.bytes.size(), sizeof k));
        int isNull = 0;
        convert_value(a, c.cType, c.bufLength, &k, SQL_C_SLONG, 4, &isNull);
        *ind = c.bufLength;
    }
    }
}

// Binds values as they were given, each as its own type says.
static bool BindValues(SL_STATEMENT& st, std::vector<SL_TABLE::State::WhereValue>& values) {
    unsigned short p = 1;
    for (SL_TABLE::State::WhereValue& v : values) {
        SQLSMALLINT sqlType = SQL_VARCHAR, digits = 0;
        SQLULEN size = 0;
        switch (v.cType) {
        case SQL_C_SLONG: sqlType = SQL_INTEGER; break;
        case SQL_C_SSHORT: sqlType = SQL_SMALLINT; break;
        case SQL_C_DOUBLE: sqlType = SQL_DOUBLE; break;
        case SQL_C_TYPE_DATE: sqlType = SQL_TYPE_DATE; size = 10; break;
        case SQL_C_TYPE_TIMESTAMP: sqlType = SQL_TYPE_TIMESTAMP; size = 23; digits = 3; break;
        default: size = std::max<SQLULEN>(v.bytes.size() - 1, 1); break;
        }
        if (!st.bind_param(p++, SQL_PARAM_INPUT, v.cType, sqlType, size, digits, v.bytes.data(),
                           static_cast<long>(v.bytes.size()), &v.ind))
            return false;
    }
    return true;
}

// The select of a table not laid out yet: every column, the values bound as
// given; its result lays the table out (Execute).
static int PrepareUndescribed(SL_TABLE::State& s, SelectMode mode, const std::string& where,
                              const std::vector<unsigned short>& keys) {
    SL_STATEMENT& st = *s.select;
    st.unbind_cols();
    st.unbind_params();
    std::string sql = "select * from " + s.def->tableName;
    if (mode == SelectMode::Empty) sql += " where 0 = 1";
    if ((mode == SelectMode::Keys || mode == SelectMode::Where) && !where.empty()) sql += " where " + where;
    if (mode != SelectMode::Empty && !s.order.empty()) sql += " order by " + s.order;
    s.mode = SelectMode::None;
    s.absent.clear();
    s.clearPacked();
    s.bitsRead = false;
    if (!st.prepare_no_fmt(sql.c_str())) return 0;
    if ((mode == SelectMode::Keys || mode == SelectMode::Where) && !BindValues(st, s.whereValues)) return 0;
    s.mode = mode;
    s.lastKeys = keys;
    s.describeOnRun = true;
    return 1;
}

bool sl::Execute(SL_TABLE::State& s) {
    if (!s.describeOnRun) return s.select->execute();
    s.describeOnRun = false;
    const SelectMode mode = s.mode;
    s.mode = SelectMode::None;
    // A missing table fails it as any select: reported, never taken for no rows.
    if (!s.select->execute()) return false;
    if (!LayOutDeferred(*s.def, s.select.get()) || !Ready(s)) {
        s.select->end(0);
        return false;
    }
    // Bound as any select of the table, its result kept: a key find's values
    // go where its next run reads them.
    const std::vector<unsigned short> keys = s.lastKeys;
    if (mode == SelectMode::Keys) {
        for (size_t n = 0; n < keys.size() && n < s.whereValues.size(); ++n) PlaceKey(s, keys[n], s.whereValues[n]);
        s.whereValues.clear();
    }
    if (!Prepare(s, mode, {}, keys, true)) {
        s.select->end(0);
        return false;
    }
    return true;
}

int sl::Prepare(SL_TABLE::State& s, SelectMode mode, const std::string& where, const std::vector<unsigned short>& keys,
                bool takenProbe) {
    SL_STATEMENT& st = *s.select;
    if (!takenProbe) st.end(0);
    // A table not laid out yet is laid out by this select's result, or, laid
    // out by another table of its cache, takes its buffers first.
    if (!s.laid && !takenProbe && !s.def->deferred && !Ready(s)) return 0;
    if (!s.laid && !takenProbe) return PrepareUndescribed(s, mode, where, keys);
    if (mode == s.mode && mode != SelectMode::Where && (mode != SelectMode::Keys || keys == s.lastKeys)) return 1;
    st.unbind_cols();
    st.unbind_params();
    Resolved& d = *s.def;
    std::string sql;
    bool bits = false;  // doubles come in the packed text, unpacked into their own 8 bytes
    s.absent.clear();
    unsigned short statementColumns = 0;  // of a statement text: 0 until known
    if (mode == SelectMode::All && (s.openFlags & SL_OPEN_OWNTEXT)) {
        sql = takenProbe ? std::string() : StatementBitsSelect(s, statementColumns);
        bits = !sql.empty();
        s.bitsRead = bits;
        if (!bits) {
            sql = s.text;
            s.clearPacked();
        }
    } else {
        const char* ident = IdentityName(s.ident);
        std::string from = " from " + d.tableName;
        if (mode == SelectMode::Empty) from += " where 0 = 1";
        if ((mode == SelectMode::Keys || mode == SelectMode::Where) && !where.empty()) from += " where " + where;
        if (mode != SelectMode::Empty && !s.order.empty()) from += " order by " + s.order;
        sql = BitsSelect(s, ident, from);
        bits = !sql.empty();
        s.bitsRead = bits;
        if (!bits) sql = std::string("select *") + (ident ? std::string(", ") + ident : "") + from;
    }
    s.mode = SelectMode::None;
    if (!takenProbe && !st.prepare_no_fmt(sql.c_str())) return 0;
    if (mode == SelectMode::All && (s.openFlags & SL_OPEN_OWNTEXT) && !takenProbe) {
        if (!bits) {
            SQLSMALLINT n = 0;
            if (SQL_SUCCEEDED(SQLNumResultCols(st.get_hstmt(), &n)) && n > 0)
                statementColumns = static_cast<unsigned short>(n);
        }
        // A statement of fewer columns than the definition: the rest are not bound.
        for (unsigned short i = 0; statementColumns && i < d.columns.size(); ++i) {
            const Column& c = d.columns[i];
            bool beyond = c.resultCol > statementColumns;
            for (unsigned short rc : c.subCols) beyond = beyond || rc > statementColumns;
            if (beyond) s.absent.push_back(i);
        }
    }
    // Multi-row reads fetch a block of rows per driver call (see selectRowset).
    const bool multi = mode == SelectMode::All || mode == SelectMode::Where ||
                       (mode == SelectMode::Keys && keys.size() < d.keyCount);
    if (multi && s.rowsetSize == 1 && s.blockable() && !s.scrollable() &&
        !(s.defFlags & SL_DEF_NOBLOCK) &&
        s.conn()->get_rowset_fetch() && s.conn()->get_table_rowsetsize() > 1) {
        s.rowsetSize = static_cast<uint32_t>(s.conn()->get_table_rowsetsize());
        s.defFlags |= SL_DEF_BLOCK;
        s.rowset.assign(s.stride() * s.rowsetSize, 0);
        if (!st.set_rowset(s.rowsetSize, s.stride())) return 0;
        s.boundStride = s.stride();
    }
    if (s.boundStride != s.stride()) {
        // The packed text changed the rowset row's length.
        SQLULEN rows = 1;
        SQLGetStmtAttr(st.get_hstmt(), SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr);
        s.rowset.assign(s.stride() * std::max<size_t>({s.rowsetSize, rows, 1}), 0);
        if (!st.set_rowset(static_cast<unsigned long>(rows), s.stride())) return 0;
        s.boundStride = s.stride();
    }
    if (s.packedCol) {
        char* at = s.rowset.data() + d.rowLength;
        const SQLLEN bytes = static_cast<SQLLEN>(s.packedBytes() - sizeof(SQLLEN));
        if (!st.bind_col(s.packedCol, SQL_C_CHAR, at + sizeof(SQLLEN), bytes, reinterpret_cast<SQLLEN*>(at))) return 0;
    }
    for (unsigned short i = 0; i < d.columns.size(); ++i) {
        const Column& c = d.columns[i];
        if (!c.bufLength || IsLong(c) || s.isAbsent(i)) continue;
        if (bits && ReadsBits(s.conn(), c)) continue;  // in the packed text
        const short type = (c.kind & SL_ARRAY) ? static_cast<short>(SQL_C_BINARY) : c.cType;
        if (c.subCols.empty()) {
            if (!st.bind_col(s.result(c.resultCol), type, s.area(s.rowset, i), c.bufLength, s.ind(s.rowset, i)))
                return 0;
        } else {
            for (int k = 0; k < c.repeat; ++k)
                if (!st.bind_col(s.result(c.subCols[k]), type, s.area(s.rowset, i, k), c.bufLength,
                                 s.ind(s.rowset, i, k)))
                    return 0;
        }
    }
    if (mode == SelectMode::Where && !BindValues(st, s.whereValues)) return 0;
    if (mode == SelectMode::Keys) {
        unsigned short p = 1;
        for (unsigned short i : keys) {
            const Column& c = d.columns[i];
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            ParamSize(c, size, digits);
            int marks = 1;
            EqualsTerm(s.conn(), c, c.name, marks);
            for (int m = 0; m < marks; ++m)
                if (!st.bind_param(p++, SQL_PARAM_INPUT, c.cType, c.sqlType, size, digits, s.area(s.keyValues, i),
                                   c.bufLength, s.ind(s.keyValues, i)))
                    return 0;
        }
    }
    s.mode = mode;
    s.lastKeys = keys;
    return 1;
}

bool sl::EnsureSelect(SL_TABLE::State& s) {
    if (!s.open) return false;
    if (!s.select)
        s.select = std::make_unique<SL_STATEMENT>(s.conn(), s.openFlags & 0xffff, s.selectRowset(), s.def->rowLength);
    return true;
}

// Whether the select's cursor moves back (the driver may have given another kind than asked).
static bool Scrollable(SL_STATEMENT& st) {
    SQLULEN type = SQL_CURSOR_FORWARD_ONLY;
    SQLGetStmtAttr(st.get_hstmt(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    return type != SQL_CURSOR_FORWARD_ONLY;
}

int SL_TABLE::all() {
    if (!s_ || !EnsureSelect(*s_)) return 0;
    if (!Prepare(*s_, SelectMode::All, {}, {}) || !Execute(*s_)) {
        s_->available = false;
        return 0;
    }
    return Start(*s_);
}

int SL_TABLE::find(int first, ...) {
    va_list args;
    va_start(args, first);
    const int r = vfind(static_cast<short>(first), args);
    va_end(args);
    return r;
}

int SL_TABLE::vfind(short first, va_list values) {
    if (!s_ || !EnsureSelect(*s_) || (s_->openFlags & SL_OPEN_OWNTEXT)) return 0;
    State& s = *s_;
    Resolved& d = *s.def;
    if (first == -2) {
        s.available = false;
        if (!Prepare(s, SelectMode::Empty, {}, {}) || !Execute(s)) return 0;
        FetchRows(s, SQL_FETCH_NEXT);
        return 1;
    }
    std::vector<unsigned short> keys;
    if (first == -1) {
        for (unsigned short i = 0; i < d.keyCount; ++i) keys.push_back(i);
    } else {
        keys.push_back(static_cast<unsigned short>(first));
    }
    // Each value as given; placed in the key row once the table is laid out.
    std::vector<State::WhereValue> given(d.describedCount);
    bool asGiven = true;  // each value binds as it was given
    for (size_t n = 0;; ++n) {
        unsigned short i;
        if (first == -1) {
            if (n >= keys.size()) break;
            i = keys[n];
        } else if (n == 0) {
            i = keys[0];
        } else {
            const int next = va_arg(values, int);
            if ((next & 0xffff) == 0xffff) break;
            i = static_cast<unsigned short>(next);
            keys.push_back(i);
        }
        if (i >= d.describedCount) return 0;
        const Column& c = d.columns[i];
        State::WhereValue& v = given[i];
        v.cType = c.cType;
        switch (c.cType) {
        case SQL_C_CHAR:
        case SQL_C_WCHAR: {
            const char* t = va_arg(values, const char*);
            static const char none[2] = {0, 0};
            if (!t) t = none;
            const size_t unit = Unit(c);
            v.bytes.assign(t, t + TextBytes(t, SIZE_MAX, unit));
            v.bytes.insert(v.bytes.end(), unit, 0);
            v.ind = SQL_NTS;
            asGiven = asGiven && c.cType == SQL_C_CHAR;
            break;
        }
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP: {
            const char* p = static_cast<const char*>(va_arg(values, const void*));
            v.bytes.assign(p, p + FixedWidth(c.cType));
            v.ind = FixedWidth(c.cType);
            asGiven = asGiven && c.cType != SQL_C_TYPE_TIME;
            break;
        }
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE:
        case SQL_C_BINARY:
            // Not taken as keys (no value to read): a find by such a column
            // would match rows by a value nobody gave.
            s.available = false;
            return 0;
        default: {
            const int k = va_arg(values, int);
            v.cType = SQL_C_SLONG;
            v.bytes.assign(reinterpret_cast<const char*>(&k), reinterpret_cast<const char*>(&k) + sizeof k);
            v.ind = sizeof k;
        }
        }
    }
    std::sort(keys.begin(), keys.end());
    // Values of a type not bound as given wait for the layout (a probe).
    if (!asGiven && !Ready(s)) return 0;
    if (s.laid) {
        for (unsigned short i : keys) PlaceKey(s, i, given[i]);
    } else {
        s.whereValues.clear();
        for (unsigned short i : keys) s.whereValues.push_back(given[i]);
    }
    std::string where;
    for (unsigned short i : keys) {
        if (!where.empty()) where += " and ";
        int marks = 1;
        where += EqualsTerm(s.conn(), d.columns[i], d.columns[i].name, marks);
    }
    if (!Prepare(s, keys.empty() ? SelectMode::All : SelectMode::Keys, where, keys) || !Execute(s)) {
        s.available = false;
        return 0;
    }
    return Start(s);
}

int SL_TABLE::wfind(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = vwfind(format, args);
    va_end(args);
    return r;
}

int SL_TABLE::vwfind(const char* format, va_list args) {
    if (!s_ || !EnsureSelect(*s_) || (s_->openFlags & SL_OPEN_OWNTEXT)) return 0;
    std::vector<char> buf(std::max<size_t>(2048, 2 * std::strlen(format)));
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = tk_vsnprintf(buf.data(), static_cast<int32_t>(buf.size()), format, copy);
        va_end(copy);
        if (n < 0) return 0;
        if (static_cast<size_t>(n) < buf.size()) break;
        buf.assign(static_cast<size_t>(n) + 1, 0);
    }
    s_->whereValues.clear();
    if (!Prepare(*s_, SelectMode::Where, buf.data(), {}) || !Execute(*s_)) {
        s_->available = false;
        return 0;
    }
    return Start(*s_);
}

int SL_TABLE::wfind_bound(const char* condition, unsigned short count, const SL_PARAM* values) {
    if (!s_ || !condition || (count && !values) || !EnsureSelect(*s_) || (s_->openFlags & SL_OPEN_OWNTEXT)) return 0;
    std::vector<State::WhereValue> bound;
    for (unsigned short k = 0; k < count; ++k) {
        const SL_PARAM& v = values[k];
        const short type = normalize_c_type(v.c_type);
        size_t n = 0;
        switch (type) {
        case SQL_C_SLONG: n = 4; break;
        case SQL_C_SSHORT: n = 2; break;
        case SQL_C_DOUBLE: n = 8; break;
        case SQL_C_TYPE_DATE: n = sizeof(SQL_DATE_STRUCT); break;
        case SQL_C_TYPE_TIMESTAMP: n = sizeof(SQL_TIMESTAMP_STRUCT); break;
        case SQL_C_CHAR: n = v.value ? std::strlen(static_cast<const char*>(v.value)) + 1 : 0; break;
        default: return 0;
        }
        if (!v.value) return 0;
        const char* p = static_cast<const char*>(v.value);
        bound.push_back({type, std::vector<char>(p, p + n), type == SQL_C_CHAR ? SQLLEN(SQL_NTS) : SQLLEN(n)});
    }
    s_->whereValues = std::move(bound);
    if (!Prepare(*s_, SelectMode::Where, condition, {}) || !Execute(*s_)) {
        s_->available = false;
        return 0;
    }
    return Start(*s_);
}

int SL_TABLE::vorder(unsigned short count, const unsigned short* columns) {
    if (!s_ || (s_->openFlags & SL_OPEN_OWNTEXT)) return 0;
    if (!s_->select) return 1;
    s_->order.clear();
    for (unsigned short k = 0; k < count; ++k)
        if (columns[k] < s_->def->describedCount || columns[k] < get_numcols())
        {
            if (!s_->order.empty()) s_->order += ',';
            s_->order += Quote(s_->conn(), s_->def->columns[columns[k]].name);
        }
    return 1;
}

int SL_TABLE::next() { return s_ && s_->select && s_->mode != SelectMode::None ? Move(*s_, true, 1) : 0; }
int SL_TABLE::previous() {
    if (!s_ || !s_->select || s_->mode == SelectMode::None) return 0;
    State& s = *s_;
    if (Scrollable(*s.select)) return Move(s, true, -1);
    // Forward-only: only rows still in the rowset are behind the cursor.
    const uint32_t current = s.current;
    const bool available = s.available;
    if (Move(s, true, -1, false)) return 1;
    s.current = current;
    s.available = available;
    if (s.firstRowset) return 0;  // nothing before the first row
    sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                      "Cannot move to the previous row of '%s': its cursor moves forward only (open the table "
                      "with SL_STMT_SCROLLABLE).",
                      s.def->tableName.empty() ? s.text.c_str() : s.def->tableName.c_str());
    return 0;
}

int SL_TABLE::first() {
    if (!s_ || !s_->select || s_->mode == SelectMode::None) return 0;
    State& s = *s_;
    if (Scrollable(*s.select)) {
        s.current = 0;
        if (FetchRows(s, SQL_FETCH_FIRST)) return Move(s, false, 1);
        s.available = false;
        return 0;
    }
    // Forward-only: start over by running the select again.
    s.select->end(0);
    if (!s.select->execute()) {
        s.available = false;
        return 0;
    }
    return Start(s);
}

int SL_TABLE::last() {
    if (!s_ || !s_->select || s_->mode == SelectMode::None) return 0;
    State& s = *s_;
    if (Scrollable(*s.select)) {
        if (!FetchRows(s, SQL_FETCH_LAST)) {
            s.available = false;
            return 0;
        }
        s.current = s.rowsetSize - 1;
        return Move(s, false, -1);
    }
    // Forward-only: read on to the end and keep the last row read. A cursor
    // already past its end starts over.
    if (!s.available && !first()) return 0;
    std::vector<char> row;
    LongValues longs;
    uint32_t current = 0;
    do {
        row = s.work;
        longs = s.longWork;
        current = s.current;
    } while (Move(s, true, 1));
    s.work = row;
    s.readRow = row;
    s.longWork = longs;
    s.longRead = longs;
    s.current = current;
    s.available = true;
    return 1;
}

unsigned short SL_TABLE::get_rowstatus() {
    if (!s_ || !s_->select) return 0;
    return s_->select->get_rowstatus(static_cast<unsigned short>(s_->current));
}

int SL_TABLE::set_currentrow(unsigned short row) {
    // Past the rowset there is no row to make current.
    if (!s_ || !s_->open || row >= s_->rowsetSize) return 0;
    s_->current = row;
    return 1;
}
