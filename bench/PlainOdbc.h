#pragma once
// Plain C ODBC loops, the baselines every database benchmark compares with:
// a read is one SQLExecDirect, columns bound with SQLBindCol over a row array
// (SQL_ATTR_ROW_ARRAY_SIZE) and SQLFetch until the end; a write is one
// prepared insert run with parameter arrays (SQL_ATTR_PARAMSET_SIZE), which
// SQLite's driver runs in process; PostgreSQL's driver sends an array a
// round trip a row, so there the insert is one of many rows (VALUES (...),
// (...) ...), an array's worth in one round trip, as a fast client writes.
//
// Doubles are read in the exact form the program reads them. The SQLite
// driver hands SQL_C_DOUBLE over through 15-digit text, so on SQLite the read
// runs the select the program's database layer runs there: SQLite computes
// each double's 64 bits, packed as hex text in one column before the others
// (platform/sql DoubleBits), which the loop binds as characters and unpacks.
// PostgreSQL's driver gives the value exactly, bound as SQL_C_DOUBLE.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sql/DoubleBits.h"

namespace plainodbc {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

inline void Must(SQLRETURN rc, const char* what) {
    if (!Ok(rc)) throw std::runtime_error(std::string("plain ODBC: ") + what);
}

// As Must, with the driver's message of the statement's failure.
inline void MustStatement(SQLRETURN rc, SQLHSTMT h, const char* what) {
    if (Ok(rc)) return;
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &len);
    throw std::runtime_error(std::string("plain ODBC: ") + what + ": " + reinterpret_cast<char*>(state) + " " +
                             reinterpret_cast<char*>(text));
}

// One connection of its own, so that the baseline shares no state with the program.
struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool sqlite = false;
    explicit Connection(const std::string& connect) {
        Must(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "environment");
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        Must(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "connection");
        SQLSMALLINT outLen = 0;
        Must(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())), SQL_NTS,
                              nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT),
             "connecting");
        SQLCHAR name[64] = {};
        SQLSMALLINT len = 0;
        SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &len);
        sqlite = std::strcmp(reinterpret_cast<char*>(name), "SQLite") == 0;
    }
    ~Connection() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void Run(const std::string& sql) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
        SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

enum class Kind { Integer, Double, Timestamp };
struct Column {
    std::string name;
    Kind kind;
};

// The columns of table intervaldata in order.
inline std::vector<Column> IntervalDataColumns() {
    std::vector<Column> c{{"rid", Kind::Integer},
                          {"logicalchan", Kind::Integer},
                          {"gmt", Kind::Timestamp},
                          {"localtime", Kind::Timestamp},
                          {"numint", Kind::Integer}};
    for (int i = 1; i <= 24; ++i) {
        c.push_back({"value" + std::to_string(i), Kind::Double});
        c.push_back({"status" + std::to_string(i), Kind::Integer});
    }
    return c;
}

// What a read saw: its rows and values, and a sum of them all (a timestamp
// counts its day of month), the same whichever side read them.
struct Totals {
    int64_t rows = 0, values = 0;
    double sum = 0;
};

inline std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The text the read runs for the select `from`, whose result columns are
// `columns` (names in lower case): the select itself, or on SQLite one
// around it with the doubles' bits packed first, then the other columns.
inline std::string SelectText(bool sqlite, const std::string& from, const std::vector<Column>& columns) {
    bool doubles = false;
    for (const Column& c : columns) doubles = doubles || c.kind == Kind::Double;
    if (!sqlite || !doubles) return from;
    std::string own;
    for (const Column& c : columns) own += (own.empty() ? "" : ", ") + Quoted(c.name);
    std::string outer;
    std::vector<sql::DoubleBitsLevels> levels;
    for (size_t k = 0; k < columns.size(); ++k) {
        const std::string q = Quoted(columns[k].name);
        if (columns[k].kind != Kind::Double) {
            outer += ", " + q;
            continue;
        }
        std::string tag("#");
        tag += std::to_string(k + 1);
        levels.push_back(sql::SqliteDoubleBits(q, tag));
    }
    return sql::SqliteSelectWithPackedBits(from, own, levels, outer);
}

// Reads every row of the select `from` (result columns `columns`), a row
// array at a time.
inline Totals Read(Connection& c, const std::string& from, const std::vector<Column>& columns,
                   SQLULEN arraySize = 1024) {
    size_t doubles = 0;
    for (const Column& col : columns) doubles += col.kind == Kind::Double;
    const bool packed = c.sqlite && doubles > 0;
    const size_t width = 16 * doubles + 1;  // the packed text and its terminator
    // Column-wise arrays: one of each kind a result column, its indicators beside.
    struct Bound {
        Kind kind;
        std::vector<int64_t> i;
        std::vector<double> d;
        std::vector<SQL_TIMESTAMP_STRUCT> ts;
        std::vector<SQLLEN> ind;
    };
    std::vector<Bound> bound;
    std::vector<char> text(packed ? width * arraySize : 0);
    std::vector<SQLLEN> textInd(packed ? arraySize : 0);
    SQLHSTMT h = SQL_NULL_HSTMT;
    Must(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &h), "statement");
    SQLULEN fetched = 0;
    SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    const std::string sql = SelectText(c.sqlite, from, columns);
    Must(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), "select");
    SQLUSMALLINT n = 1;
    if (packed)
        SQLBindCol(h, n++, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(width), textInd.data());
    bound.reserve(columns.size());
    for (const Column& col : columns) {
        if (packed && col.kind == Kind::Double) continue;
        Bound& b = bound.emplace_back();
        b.kind = col.kind;
        b.ind.resize(arraySize);
        switch (col.kind) {
        case Kind::Integer:
            b.i.resize(arraySize);
            SQLBindCol(h, n++, SQL_C_SBIGINT, b.i.data(), 8, b.ind.data());
            break;
        case Kind::Double:
            b.d.resize(arraySize);
            SQLBindCol(h, n++, SQL_C_DOUBLE, b.d.data(), 8, b.ind.data());
            break;
        case Kind::Timestamp:
            b.ts.resize(arraySize);
            SQLBindCol(h, n++, SQL_C_TYPE_TIMESTAMP, b.ts.data(), sizeof(SQL_TIMESTAMP_STRUCT), b.ind.data());
            break;
        }
    }
    Totals t;
    for (SQLRETURN rc; Ok(rc = SQLFetch(h));) {
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (const Bound& b : bound) {
                if (b.ind[r] == SQL_NULL_DATA) continue;
                ++t.values;
                switch (b.kind) {
                case Kind::Integer: t.sum += static_cast<double>(b.i[r]); break;
                case Kind::Double: t.sum += b.d[r]; break;
                case Kind::Timestamp: t.sum += b.ts[r].day; break;
                }
            }
            if (!packed) continue;
            const char* row = text.data() + width * r;
            for (size_t k = 0; k < doubles; ++k) {
                uint64_t bits = 0;
                if (!sql::UnpackBits(row, 16 * doubles, k, bits))
                    throw std::runtime_error("plain ODBC: a double's bits did not read");
                if (bits == sql::kNullBits) continue;
                double d;
                std::memcpy(&d, &bits, sizeof d);
                t.sum += d;
                ++t.values;
            }
        }
        t.rows += static_cast<int64_t>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return t;
}

// Inserts intervaldata rows of 24 intervals (status 0, local time as GMT): a
// prepared insert run with parameter arrays of `arraySize` rows, in one
// transaction. Row r of the channel begins at `firstGmt` (a midnight) + r
// quarter days and holds value(r * 24 + i) in slot i.
template <class Value>
void InsertIntervalRows(Connection& c, int32_t rid, int32_t logicalchan, double firstGmt, int32_t rows, Value value,
                        SQLULEN arraySize = 256) {
    constexpr int kSlots = 24;
    struct Row {
        SQLINTEGER rid, chan, numint;
        SQL_TIMESTAMP_STRUCT gmt;
        double v[kSlots];
        SQLINTEGER status[kSlots];
        SQLLEN ind, tsInd;
    };
    std::vector<Row> batch(arraySize);
    // One insert of `rows` rows of values; the rows' parameters in the
    // statement bound to batch[0], batch[1] ... (on SQLite one row bound to
    // the array's first, the array moving by a Row).
    auto prepare = [&](SQLULEN rows) {
        std::string sql = "insert into intervaldata (rid, logicalchan, gmt, \"localtime\", numint";
        for (int i = 1; i <= kSlots; ++i) sql += ", value" + std::to_string(i) + ", status" + std::to_string(i);
        sql += ") values ";
        for (SQLULEN r = 0; r < rows; ++r) {
            sql += r ? ", (?, ?, ?, ?, ?" : "(?, ?, ?, ?, ?";
            for (int i = 0; i < 2 * kSlots; ++i) sql += ", ?";
            sql += ")";
        }
        SQLHSTMT h = SQL_NULL_HSTMT;
        Must(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &h), "statement");
        Must(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), "preparing the insert");
        if (c.sqlite) SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
        SQLUSMALLINT p = 1;
        for (SQLULEN r = 0; r < rows; ++r) {
            Row& f = batch[r];
            SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &f.rid, 4, &f.ind);
            SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &f.chan, 4, &f.ind);
            SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &f.gmt,
                             sizeof f.gmt, &f.tsInd);
            SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &f.gmt,
                             sizeof f.gmt, &f.tsInd);
            SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &f.numint, 4, &f.ind);
            for (int i = 0; i < kSlots; ++i) {
                SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f.v[i], 8, &f.ind);
                SQLBindParameter(h, p++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &f.status[i], 4, &f.ind);
            }
        }
        return h;
    };
    SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    // PostgreSQL's driver loses its place in a description of more than
    // about 8,000 parameters (the message passes 32 KB): 53 a row.
    if (!c.sqlite) arraySize = std::min<SQLULEN>(arraySize, 100);
    SQLHSTMT h = prepare(c.sqlite ? 1 : arraySize);
    // The day number of the first row's date (days since 1899-12-30), its
    // civil date found by the days-from-civil walk.
    const int64_t firstDay = static_cast<int64_t>(firstGmt);
    for (int32_t from = 0; from < rows;) {
        const SQLULEN n = std::min<SQLULEN>(arraySize, static_cast<SQLULEN>(rows - from));
        for (SQLULEN k = 0; k < n; ++k, ++from) {
            Row& row = batch[k];
            row.rid = rid;
            row.chan = logicalchan;
            row.numint = kSlots;
            row.ind = 0;
            row.tsInd = sizeof row.gmt;
            // Civil date of day z (days since 1970-01-01), after H. Hinnant.
            const int64_t z = firstDay + from / 4 - 25569 + 719468;
            const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
            const int64_t doe = z - era * 146097;
            const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
            const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            const int64_t mp = (5 * doy + 2) / 153;
            const int64_t month = mp < 10 ? mp + 3 : mp - 9;
            row.gmt = {static_cast<SQLSMALLINT>(yoe + era * 400 + (month <= 2)),
                       static_cast<SQLUSMALLINT>(month),
                       static_cast<SQLUSMALLINT>(doy - (153 * mp + 2) / 5 + 1),
                       static_cast<SQLUSMALLINT>(from % 4 * 6),
                       0,
                       0,
                       0};
            for (int i = 0; i < kSlots; ++i) {
                row.v[i] = value(from * kSlots + i);
                row.status[i] = 0;
            }
        }
        if (c.sqlite) SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
        if (c.sqlite || n == arraySize) {
            MustStatement(SQLExecute(h), h, "inserting rows");
        } else {  // the last, shorter array
            SQLHSTMT rest = prepare(n);
            MustStatement(SQLExecute(rest), rest, "inserting rows");
            SQLFreeHandle(SQL_HANDLE_STMT, rest);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    Must(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT), "committing");
    SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

}  // namespace plainodbc
