#pragma once
// What the table's sources share: the table's state, the kinds of column the
// cursor, value and write code agree on, and the steps one source asks of
// another. Table.cpp holds the table's life (initialize, open, close, create);
// TableHeader.cpp the column headers; TableResolve.cpp the definition resolved
// by a probe or by the table's first select; TableCursor.cpp the selects and
// the moves through their rows; TableValues.cpp get and set; TableWrites.cpp
// insert, change and delete.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/Dialect.h"
#include "storage/Internal.h"
#include "storage/TableDef.h"
#include "storage/sltable.h"

namespace sl {

using Resolved = SL_TABLECACHE::Resolved;
using Column = Resolved::Column;

// The select a table has prepared. A prepared select runs again while its
// mode (and a find's key columns) stay; a condition is prepared anew each time.
enum class SelectMode {
    None,   // nothing prepared
    Keys,   // rows by key values, bound as parameters
    All,    // every row, or the rows of the table's own query text
    Empty,  // no rows: the columns alone
    Where,  // rows by the caller's condition
};

// Names the back end reserves are quoted; everything else goes as written.
inline std::string Quote(SL_CONNECT* c, const std::string& name) { return sql::QuoteName(name, c->body()->dialect); }

// Resolves a definition into its cache by a probe select that returns no rows;
// a query's probe kept for the first open (SL_DEF_KEEPPROBE) sets *keptProbe.
// With mayDefer a PostgreSQL table gets its described columns only (deferred):
// the result of its first select lays it out.
bool Resolve(SL_TABLECACHE* cache, SL_TABLEDEF* def, bool* keptProbe = nullptr, bool mayDefer = false);

// Lays out a deferred definition from the result of a select that reads the
// table (`select *`, executed), or by a probe without one; kept for the call
// as a probed one. False when the table is missing or does not match.
bool LayOutDeferred(Resolved& d, SL_STATEMENT* result);

// Whether the table (not a view, nor a SQLite table without rowid, nor a
// PostgreSQL partitioned one or one with inheriting children, whose ctid
// repeats across the tables its select reads) has a row identity; asked of
// the catalog once per definition.
Resolved::Identity LookUpIdentity(Resolved& d);

inline const char* IdentityName(Resolved::Identity i) {
    return i == Resolved::Identity::Rowid ? "rowid" : i == Resolved::Identity::Ctid ? "ctid" : nullptr;
}

// One value per column: a long text, or a text or binary longer than its
// column's buffer; empty when the value is in the row.
using LongValues = std::vector<std::vector<char>>;

inline bool IsText(const Column& c) {
    return (c.cType == SQL_C_CHAR || c.cType == SQL_C_WCHAR) && c.subCols.empty() && !(c.kind & SL_ARRAY);
}

inline bool IsBinary(const Column& c) { return c.cType == SQL_C_BINARY && c.subCols.empty() && !(c.kind & SL_ARRAY); }

// Long texts are never bound: they are read whole with SQLGetData.
inline bool IsLong(const Column& c) {
    return IsText(c) && (c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_WLONGVARCHAR);
}

// Whether the column's width is the driver's rather than one the caller gave.
inline bool DriverWidth(const Column& c) {
    return IsBinary(c) ? c.sizeCode <= 0 : c.sizeCode == -1 || c.sizeCode == -3;
}

// Bound texts, and binaries as wide as the driver says: a value longer than
// the buffer is read again whole. Drivers report 255 for a text or binary of
// no declared length (PostgreSQL's varchar and bytea, any SQLite text or
// blob), which says nothing about the values. A width the caller gave is
// the binary's own.
inline bool ReadsWhole(const Column& c) {
    return c.bufLength > 0 && ((IsText(c) && !IsLong(c)) || (IsBinary(c) && DriverWidth(c)));
}

// Whether a value kept outside the row stands for the column.
inline bool Outside(const Column& c, const LongValues& values, unsigned short i) {
    return IsLong(c) || (!values.empty() && !values[i].empty());
}

inline size_t Unit(const Column& c) { return c.cType == SQL_C_WCHAR ? 2 : 1; }

// Whether the C type is one of the integer types.
inline bool IsWholeType(short cType) {
    switch (cType) {
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT: return true;
    default: return false;
    }
}

// A plain column of a number type, whose value copies as its bytes.
inline bool SameNumber(const Column& c) {
    return (c.cType == SQL_C_FLOAT || c.cType == SQL_C_DOUBLE || IsWholeType(c.cType)) && c.subCols.empty() &&
           !(c.kind & SL_ARRAY) && c.bufLength == FixedWidth(c.cType);
}

// The column size and decimal digits a value of the column is bound with: a
// timestamp to the millisecond (the SQLite driver sends a column size of 16
// as "yyyy-mm-dd hh:mm:00.000").
inline void ParamSize(const Column& c, SQLULEN& size, SQLSMALLINT& digits) {
    size = c.width > 0 ? static_cast<SQLULEN>(c.width) : 1;
    digits = 0;
    if (c.cType == SQL_C_TYPE_TIMESTAMP) size = 23, digits = 3;
}

// "name = ?" for one value of the column, bound as ParamSize binds it; sets
// `marks` to the parameters of that one value it takes. On SQLite a timestamp
// is an instant: it matches to the millisecond whatever text form the row
// holds it in ("2004-01-05 10:30:15", "...15.000", "...T10:30:15"), within its
// day's text range so that an index still narrows the rows.
std::string EqualsTerm(SL_CONNECT* c, const Column& col, const std::string& name, int& marks);

// Whether a double column is selected as the bits of its value (SQLite,
// whose driver hands REALs over as text of 15 digits).
bool ReadsBits(SL_CONNECT* c, const Column& col);

// Whether the SQL type may hold a fraction.
inline bool IsRealType(short sqlType) {
    return sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE || sqlType == SQL_REAL || sqlType == SQL_NUMERIC ||
           sqlType == SQL_DECIMAL;
}

// Room for the exact text of any double, as RealText writes it
// ("-2.2250738585072014e-308") and its ending zero.
constexpr size_t kRealTextBytes = 25;

// Whether a text column is selected with the bits of a REAL it holds, read
// then as the exact text of that double (SQLite, whose driver hands REALs
// over as text of 15 digits); its buffer takes any such text.
bool ReadsRealText(SL_CONNECT* c, const Column& col);

// Whether the column's C type may not carry its stored value exactly (a text
// of a SQLite REAL, a float of a double, an integer of a fraction): such a
// value is written back only when the caller changed it.
bool MayReadInexactly(SL_CONNECT* c, const Column& col, bool bitsRead);

// Bytes of the zero that ends a text of the C type; none for any other.
inline size_t Terminator(short cType) { return cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0; }

// Bytes of a text before its terminator, within `n` bytes.
inline size_t TextBytes(const char* p, size_t n, size_t unit) {
    if (unit == 1) return strnlen(p, n);
    size_t k = 0;
    while (k + 1 < n && (p[k] || p[k + 1])) k += 2;
    return k;
}

// Copies a text into a buffer of the column's buffer length, cut on a
// character boundary and ended with a zero.
inline void CutInto(const Column& c, const char* text, size_t len, void* buffer) {
    const size_t unit = Unit(c);
    size_t n = std::min(len, static_cast<size_t>(c.bufLength) - unit) / unit * unit;
    if (unit == 1) {
        while (n < len && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    } else if (n < len && n >= 2) {
        char16_t last;
        std::memcpy(&last, text + n - 2, 2);
        if (last >= 0xD800 && last < 0xDC00) n -= 2;  // half a pair
    }
    std::memcpy(buffer, text, n);
    std::memset(static_cast<char*>(buffer) + n, 0, unit);
}

}  // namespace sl

struct SL_TABLE::State {
    // A cache of the table's own when the definition names none; declared
    // first, so that it goes last.
    std::unique_ptr<SL_TABLECACHE> ownCache;
    SL_TABLECACHE* cache = nullptr;
    sl::Resolved* def = nullptr;
    unsigned short number = 0;
    uint32_t defFlags = 0;
    uint32_t openFlags = 0;
    bool open = false;
    // The open table's buffers are laid out (not yet while its definition waits
    // for the first select: deferred).
    bool laid = false;
    // The select prepared without a layout: its result lays the table out.
    bool describeOnRun = false;
    std::function<void()> layoutHook;
    std::shared_ptr<SL_STATEMENT> select;
    bool takeProbe = false;
    bool firstRowset = false;  // the rowset in hand starts the result
    bool bitsRead = false;     // the select reads doubles as their bits
    // Doubles read as their bits come packed in one text a row (column
    // `packedCol`, after the rowset row's own bytes), so that the driver
    // handles one column for them all: the columns in the text's order, and
    // each result column of the table's select as the packed select numbers
    // it (empty: as the table's).
    struct PackedValue {
        unsigned short column;
        int k;
        bool text;  // the column is a text, of a REAL's double where the bits are not NULL
    };
    std::vector<PackedValue> packed;
    std::vector<unsigned short> resultMap;
    unsigned short packedCol = 0;
    // Columns of the definition that a statement text of fewer columns does
    // not select: never bound, they read as NULL.
    std::vector<unsigned short> absent;
    size_t boundStride = 0;  // the rowset's row length as bound
    std::string text;
    sl::SelectMode mode = sl::SelectMode::None;
    std::vector<unsigned short> lastKeys;
    // The values of a bound condition (wfind_bound), kept while its select lives.
    struct WhereValue {
        short cType;
        std::vector<char> bytes;
        SQLLEN ind;
    };
    std::vector<WhereValue> whereValues;
    std::vector<char> work, rowset, keyValues, readRow;
    std::vector<bool> changed;
    std::string order;
    bool available = false;
    uint32_t rowsetSize = 1;
    uint32_t current = 0;
    SL_ORIGINEDITMODE editMode = SL_EDIT_NONE;
    uint32_t editCode = 0;
    // Bulk insert: rows waiting in a parameter array.
    std::vector<char> bulk;
    uint32_t bulkRows = 0;
    std::unique_ptr<SL_STATEMENT> writer;
    std::string writerText;
    // Long texts live outside the row buffer, read with SQLGetData after each
    // fetch (which then moves one row at a time), and so do texts and binaries
    // longer than their buffer: the rowset's rows, the work row, the row read
    // and the bulk rows waiting.
    std::vector<unsigned short> longCols;   // in result column order
    std::vector<unsigned short> wholeCols;  // bound values read again whole
    std::vector<sl::LongValues> longFetched;
    sl::LongValues longWork, longRead;
    std::vector<sl::LongValues> longBulk;
    std::vector<SL_INDEXPAIR> fieldMap;
    SL_INDEXPAIR plainField{0, 0};
    // The row identity read with each row of a keyless table opened for
    // writing, so that a write touches exactly the row read.
    sl::Resolved::Identity ident = sl::Resolved::Identity::None;
    unsigned short identCol = 0;  // its result column
    std::string identFetched, identRead;
    SQLLEN identInd = SQL_NTS;

    SL_CONNECT* conn() const { return def->connect; }
    bool isAbsent(unsigned short i) const { return std::find(absent.begin(), absent.end(), i) != absent.end(); }
    // No packed text: the select reads every column as the table numbers it.
    void clearPacked() {
        packed.clear();
        resultMap.clear();
        packedCol = 0;
    }
    // The result column the select reads a table's result column as.
    unsigned short result(unsigned short rc) const { return rc < resultMap.size() ? resultMap[rc] : rc; }
    // A rowset row: the table's row, then the packed text's length and bytes.
    size_t packedBytes() const { return packed.empty() ? 0 : sizeof(SQLLEN) + sl::AlignRow(16 * packed.size() + 1); }
    size_t stride() const { return def->rowLength + packedBytes(); }
    char* area(char* row, unsigned short i, int k = 0) {
        const sl::Column& c = def->columns[i];
        return row + c.offset + static_cast<size_t>(c.bufLength) * k;
    }
    SQLLEN* ind(char* row, unsigned short i, int k = 0) {
        return reinterpret_cast<SQLLEN*>(row + def->columns[i].indOffset) + k;
    }
    char* area(std::vector<char>& row, unsigned short i, int k = 0) { return area(row.data(), i, k); }
    SQLLEN* ind(std::vector<char>& row, unsigned short i, int k = 0) { return ind(row.data(), i, k); }
    // A scrollable cursor fetches one row at a time: the SQLite driver steps
    // FETCH_PRIOR back from the last row of a block, and a block before the
    // first would overlap it. Long texts are read from the one current row.
    bool scrollable() const {
        const uint32_t f = openFlags;
        return (f & (SL_STMT_SCROLLABLE | SL_STMT_STATIC | SL_STMT_DYNAMIC)) ||
               (!(f & SL_STMT_EXACT) && ((f & SL_STMT_UPDATABLE) || conn()->preserves_cursors()));
    }
    // Whether values longer than their buffer can be read again from any row of a block.
    bool blockable() const {
        return longCols.empty() &&
               (wholeCols.empty() || (conn()->body()->getDataExtensions & (SQL_GD_BLOCK | SQL_GD_BOUND)) ==
                                        (SQL_GD_BLOCK | SQL_GD_BOUND));
    }
    unsigned long selectRowset() const { return blockable() && !scrollable() ? rowsetSize : 1; }
    bool keepsOutside() const { return !longCols.empty() || !wholeCols.empty(); }
};

namespace sl {

// Makes the definition's layout and the open table's buffers ready, by a
// probe where nothing has read the table yet; false when an open table still
// has none.
bool Ready(SL_TABLE::State& s);

// Whether the table is open and has column i; checked by every row member
// (inline: they run once per value).
inline bool OpenColumn(SL_TABLE::State* s, unsigned short i) {
    return s && s->def && s->open && (s->laid || Ready(*s)) && i < s->def->columns.size();
}

// The open table's buffers for its layout.
void LayBuffers(SL_TABLE::State& s);

// Whether the table's selects read values through the packed text (SQLite,
// with a column ReadsBits or ReadsRealText takes).
bool PacksValues(SL_TABLE::State& s);

// Ends the cursor, prepares the select of a mode when it changed, binds the
// result. A taken probe keeps its open result and its prepared text. Without
// a layout yet, the select is prepared with the values bound as given, and
// Execute lays the table out from its result.
int Prepare(SL_TABLE::State& s, SelectMode mode, const std::string& where, const std::vector<unsigned short>& keys,
            bool takenProbe = false);
// Runs the prepared select (see Prepare).
bool Execute(SL_TABLE::State& s);
// Fetches the first rowset and makes its first valid row current.
int Start(SL_TABLE::State& s);
// The select statement of an open table, made when first needed (SL_OPEN_ONDEMAND).
bool EnsureSelect(SL_TABLE::State& s);

}  // namespace sl
