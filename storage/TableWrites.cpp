// A table's writes: insert (one row, or a parameter array of bulk rows),
// change and delete, each by statements built from the definition with bound
// values and touching exactly the row read.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "storage/TableInternal.h"

using namespace sl;

int SL_TABLE::insert(uint32_t code) {
    if (!s_ || !EnsureSelect(*s_) || !Ready(*s_)) return 0;
    State& s = *s_;
    const int init = code & 0xff;
    const unsigned short columns = get_numcols();
    for (unsigned short i = 0; i < columns; ++i) {
        const Column& c = s.def->columns[i];
        for (int k = 0; k < c.repeat; ++k) {
            if (init == 0 || init == 4) {
                std::memset(s.area(s.work, i, k), 0, static_cast<size_t>(c.bufLength));
                *s.ind(s.work, i, k) = init == 0 ? SQL_NULL_DATA : SQL_COLUMN_IGNORE;
            } else if (init == 1) {
                // An array starts from zeros, with or without a value.
                if (c.kind & SL_ARRAY) std::memset(s.area(s.work, i), 0, static_cast<size_t>(c.bufLength));
                *s.ind(s.work, i, k) = c.cType == SQL_C_CHAR && !(c.kind & SL_ARRAY) ? SQL_NTS : c.bufLength;
            }
        }
        if (!s.longWork.empty() && (init == 0 || init == 4)) {
            if (IsLong(c)) s.longWork[i].assign(Unit(c), 0);
            else s.longWork[i].clear();
        }
        if (init == 0 || init == 1 || init == 4) s.changed[i] = true;
        if (init == 2) s.changed[i] = false;
    }
    s.editMode = SL_EDIT_INSERT;
    s.editCode = code;
    return 1;
}

int SL_TABLE::change(uint32_t code) {
    if (!s_ || !s_->open || !Ready(*s_)) return 0;
    if ((code & 0xff) == 2) std::fill(s_->changed.begin(), s_->changed.end(), false);
    s_->editMode = SL_EDIT_CHANGE;
    s_->editCode = code;
    return 1;
}

namespace {

// The columns an INSERT sends: all but ignored ones and the one the database numbers.
std::vector<unsigned short> InsertColumns(SL_TABLE::State& s, char* row) {
    std::vector<unsigned short> cols;
    for (unsigned short i = 0; i < s.def->columns.size(); ++i) {
        if (i == s.def->autoIncrement) continue;
        if (*s.ind(row, i) == SQL_COLUMN_IGNORE) continue;
        cols.push_back(i);
    }
    return cols;
}

std::string Names(SL_TABLE::State& s, const std::vector<unsigned short>& cols, const char* suffix, const char* sep,
                  std::vector<std::pair<unsigned short, int>>* params) {
    std::string out;
    for (unsigned short i : cols) {
        const Column& c = s.def->columns[i];
        const std::vector<std::string> names =
            c.subNames.empty() ? std::vector<std::string>{c.name} : c.subNames;
        for (size_t k = 0; k < names.size(); ++k) {
            if (!out.empty()) out += sep;
            out += Quote(s.conn(), names[k]) + suffix;
            if (params) params->push_back({i, static_cast<int>(k)});
        }
    }
    return out;
}

SQLSMALLINT ParamSqlType(const Column& c) {
    // psqlODBC sends SQL_LONGVARBINARY as a large object; VARBINARY is bytea.
    if (c.kind & SL_ARRAY) return SQL_VARBINARY;
    switch (c.cType) {
    case SQL_C_DOUBLE: return SQL_DOUBLE;  // undescribed SQL_FLOAT binds as double
    case SQL_C_FLOAT: return SQL_REAL;
    case SQL_C_SLONG:
    case SQL_C_ULONG: return SQL_INTEGER;
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return SQL_SMALLINT;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return SQL_SMALLINT;
    case SQL_C_TYPE_DATE: return SQL_TYPE_DATE;
    case SQL_C_TYPE_TIME: return SQL_TYPE_TIME;
    case SQL_C_TYPE_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    case SQL_C_BINARY: return SQL_VARBINARY;
    case SQL_C_WCHAR:
        return c.sqlType == SQL_WLONGVARCHAR || c.sqlType == SQL_LONGVARCHAR ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    default: return c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_WLONGVARCHAR ? SQL_LONGVARCHAR : SQL_VARCHAR;
    }
}

// `longs`: the texts kept outside the row the area belongs to.
bool BindParam(SL_STATEMENT& st, unsigned short n, unsigned short i, const Column& c, char* area, SQLLEN* ind,
               LongValues* longs) {
    if (longs && Outside(c, *longs, i)) {
        static char empty[2] = {0, 0};
        std::vector<char>& v = (*longs)[i];
        if (IsBinary(c)) {
            // Its length is the value's own, whatever the row says.
            if (*ind != SQL_NULL_DATA) *ind = static_cast<SQLLEN>(v.size());
            return st.bind_param(n, SQL_PARAM_INPUT, c.cType, ParamSqlType(c), v.size(), 0, v.data(),
                                 static_cast<long>(v.size()), ind);
        }
        const size_t unit = Unit(c);
        char* text = v.size() >= unit ? v.data() : empty;
        const SQLULEN length = std::max<SQLULEN>(TextBytes(text, std::max(v.size(), unit), unit) / unit, 1);
        return st.bind_param(n, SQL_PARAM_INPUT, c.cType, ParamSqlType(c), length, 0, text,
                             static_cast<long>(std::max(v.size(), unit)), ind);
    }
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    ParamSize(c, size, digits);
    const short type = (c.kind & SL_ARRAY) ? static_cast<short>(SQL_C_BINARY) : c.cType;
    return st.bind_param(n, SQL_PARAM_INPUT, type, ParamSqlType(c), size, digits, area, c.bufLength, ind);
}

// Prepares a writing statement once per text.
SL_STATEMENT* Writer(SL_TABLE::State& s, const std::string& sql) {
    if (!s.writer) s.writer = std::make_unique<SL_STATEMENT>(s.conn(), 0, 1, 0);
    if (s.writerText != sql) {
        s.writerText.clear();
        s.writer->unbind_params();
        if (!s.writer->prepare_no_fmt(sql.c_str())) return nullptr;
        s.writerText = sql;
    } else {
        s.writer->unbind_params();
    }
    return s.writer.get();
}

// Sends `count` rows of the row layout from `rows`; `longs` holds each row's long texts.
int SendInsert(SL_TABLE::State& s, char* rows, uint32_t count, LongValues* longs) {
    bool outside = !s.longCols.empty();
    for (uint32_t r = 0; longs && !outside && r < count; ++r)
        for (unsigned short i : s.wholeCols) outside = outside || !longs[r][i].empty();
    if (outside && count > 1) {
        // Long texts are bound from their own storage: one row per execution.
        for (uint32_t r = 0; r < count; ++r)
            if (!SendInsert(s, rows + s.def->rowLength * r, 1, longs + r)) return 0;
        return 1;
    }
    const std::vector<unsigned short> cols = InsertColumns(s, rows);
    std::vector<std::pair<unsigned short, int>> params;
    const std::string names = Names(s, cols, "", ",", &params);
    std::string marks;
    for (size_t k = 0; k < params.size(); ++k) marks += k ? ",?" : "?";
    // Every column in table order: no name list, which drivers would resolve for every row.
    size_t resultCols = 0;
    for (const Column& c : s.def->columns) resultCols += static_cast<size_t>(c.repeat);
    bool inOrder = params.size() == resultCols;
    for (size_t k = 0; inOrder && k < params.size(); ++k) {
        const Column& c = s.def->columns[params[k].first];
        const unsigned short rc = c.subCols.empty() ? c.resultCol : c.subCols[static_cast<size_t>(params[k].second)];
        inOrder = rc == k + 1;
    }
    const std::string sql = "insert into " + s.def->tableName + (inOrder ? "" : " (" + names + ")") + " values (" +
                            marks + ")";
    SL_STATEMENT* st = Writer(s, sql);
    if (!st) return 0;
    SQLHSTMT h = st->get_hstmt();
    // A parameter array: one execution sends every waiting row.
    SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(s.def->rowLength), 0);
    SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0);
    unsigned short n = 1;
    for (const auto& [i, k] : params)
        if (!BindParam(*st, n++, i, s.def->columns[i], s.area(rows, i, k), s.ind(rows, i, k), longs)) return 0;
    const int ok = st->execute();
    SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    return ok;
}

// "k1 = ? and k2 = ?" over the keys, NULLs as IS NULL. Without keys: the row
// identity read with the row (a parameter of column SL_NOCOLUMN), else every
// column, doubles by the value read (exactly as stored).
std::string WhereRead(SL_TABLE::State& s, std::vector<std::pair<unsigned short, int>>& params) {
    if (!s.def->keyCount && !s.identRead.empty()) {
        params.push_back({SL_NOCOLUMN, 0});
        return s.ident == Resolved::Identity::Rowid ? "rowid = cast(? as integer)" : "ctid = cast(? as tid)";
    }
    std::vector<unsigned short> cols;
    for (unsigned short i = 0; i < s.def->keyCount; ++i) cols.push_back(i);
    if (cols.empty())
        for (unsigned short i = 0; i < s.def->columns.size(); ++i) cols.push_back(i);
    std::string out;
    for (unsigned short i : cols) {
        const Column& c = s.def->columns[i];
        const std::vector<std::string> names = c.subNames.empty() ? std::vector<std::string>{c.name} : c.subNames;
        for (size_t k = 0; k < names.size(); ++k) {
            if (!out.empty()) out += " and ";
            if (*s.ind(s.readRow, i, static_cast<int>(k)) == SQL_NULL_DATA) {
                out += Quote(s.conn(), names[k]) + " is null";
            } else {
                int marks = 1;
                out += EqualsTerm(s.conn(), c, names[k], marks);
                for (int m = 0; m < marks; ++m) params.push_back({i, static_cast<int>(k)});
            }
        }
    }
    return out;
}

// Binds the parameters of the row read that pick the row to write.
bool BindWhere(SL_TABLE::State& s, SL_STATEMENT& st, unsigned short& n,
               const std::vector<std::pair<unsigned short, int>>& params) {
    for (const auto& [i, k] : params) {
        if (i == SL_NOCOLUMN) {
            s.identInd = SQL_NTS;
            if (!st.bind_param(n++, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, s.identRead.size(), 0,
                               s.identRead.data(), static_cast<long>(s.identRead.size() + 1), &s.identInd))
                return false;
        } else if (!BindParam(st, n++, i, s.def->columns[i], s.area(s.readRow, i, k), s.ind(s.readRow, i, k),
                              &s.longRead)) {
            return false;
        }
    }
    return true;
}

// Whether the write picks its row by values (keys, or all columns) rather
// than by the row identity, which names one row by itself.
bool ByValues(const std::vector<std::pair<unsigned short, int>>& params) {
    return params.empty() || params[0].first != SL_NOCOLUMN;
}

// The condition of a write by values, made to touch nothing unless exactly
// one row has them: a described key need not be unique, and a keyless row is
// told apart only by its values (a view may have twins). The parameters of
// the row's values are bound twice.
std::string OneRowOnly(SL_TABLE::State& s, const std::string& where,
                       std::vector<std::pair<unsigned short, int>>& params) {
    if (where.empty() || !ByValues(params)) return where;
    const size_t n = params.size();
    for (size_t k = 0; k < n; ++k) params.push_back(params[k]);
    return where + " and (select count(*) from " + s.def->tableName + " where " + where + ") = 1";
}

// After a write by values that touched nothing: says so when more than one
// row holds the values read.
void ReportTwins(SL_TABLE::State& s, const std::string& where,
                 const std::vector<std::pair<unsigned short, int>>& params, const char* what) {
    if (where.empty() || !ByValues(params)) return;
    SL_STATEMENT count(s.conn(), 0, 1, 0);
    const std::string sql = "select count(*) from " + s.def->tableName + " where " + where;
    const std::vector<std::pair<unsigned short, int>> own(params.begin(), params.begin() + params.size() / 2);
    unsigned short n = 1;
    SQLINTEGER rows = 0;
    SQLLEN ind = 0;
    if (!count.prepare_no_fmt(sql.c_str()) || !BindWhere(s, count, n, own) || !count.execute() ||
        !SQL_SUCCEEDED(SQLFetch(count.get_hstmt())) ||
        !SQL_SUCCEEDED(SQLGetData(count.get_hstmt(), 1, SQL_C_SLONG, &rows, 0, &ind)) || rows <= 1)
        return;
    sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                      "The %s of a row of '%s' was refused: %ld rows hold the %s of the row read.", what,
                      s.def->tableName.c_str(), static_cast<long>(rows), s.def->keyCount ? "key" : "values");
}

// Whether a column that may not have read exactly still holds what was read:
// it is then not written back.
bool Untouched(SL_TABLE::State& s, unsigned short i) {
    const Column& c = s.def->columns[i];
    if (!c.subCols.empty() || (c.kind & SL_ARRAY) || IsLong(c) || (!s.longWork.empty() && !s.longWork[i].empty()) ||
        !MayReadInexactly(s.conn(), c, s.bitsRead))
        return false;
    const bool nullNow = *s.ind(s.work, i) == SQL_NULL_DATA, nullRead = *s.ind(s.readRow, i) == SQL_NULL_DATA;
    if (nullNow || nullRead) return nullNow && nullRead;
    const size_t n = static_cast<size_t>(c.bufLength);
    if (IsText(c)) {
        const size_t unit = Unit(c);
        const size_t a = TextBytes(s.area(s.work, i), n, unit), b = TextBytes(s.area(s.readRow, i), n, unit);
        return a == b && !std::memcmp(s.area(s.work, i), s.area(s.readRow, i), a);
    }
    return !std::memcmp(s.area(s.work, i), s.area(s.readRow, i), n);
}

// Rows a write touched. A write by ctid returns the row's new ctid (an update
// moves the row), which then identifies the row read.
long Touched(SL_TABLE::State& s, SL_STATEMENT& st, bool returning) {
    if (!returning) return static_cast<long>(st.get_numrows());
    SQLHSTMT h = st.get_hstmt();
    long rows = 0;
    char text[64] = {0};
    SQLLEN ind = 0;
    while (SQL_SUCCEEDED(SQLFetch(h)))
        if (rows++ == 0 && SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind)) && ind > 0 &&
            static_cast<size_t>(ind) < sizeof text)
            s.identRead.assign(text, static_cast<size_t>(ind));
    SQLFreeStmt(h, SQL_CLOSE);
    return rows;
}

}  // namespace

int SL_TABLE::update() {
    if (!s_ || !s_->open || !Ready(*s_)) return 0;
    State& s = *s_;
    const SL_ORIGINEDITMODE mode = s.editMode;
    s.editMode = SL_EDIT_NONE;
    if (mode == SL_EDIT_INSERT) {
        if (s.def->autoIncrement != SL_NOCOLUMN) *s.ind(s.work, s.def->autoIncrement) = SQL_COLUMN_IGNORE;
        if (s.editCode & SL_EDIT_BULK) {
            const size_t row = s.def->rowLength;
            if (s.bulk.size() < row * s.rowsetSize) s.bulk.assign(row * s.rowsetSize, 0);
            std::memcpy(s.bulk.data() + row * s.bulkRows, s.work.data(), row);
            if (s.keepsOutside()) {
                s.longBulk.resize(s.rowsetSize);
                s.longBulk[s.bulkRows] = s.longWork;
            }
            if (++s.bulkRows < s.rowsetSize) return 1;
            return flush_bulk_insert();
        }
        return SendInsert(s, s.work.data(), 1, &s.longWork);
    }
    // A row is changed only through a table opened for it.
    if (mode != SL_EDIT_CHANGE || !s.available || !(s.openFlags & SL_STMT_UPDATABLE)) return 0;
    std::vector<unsigned short> cols;
    for (unsigned short i = 0; i < s.changed.size(); ++i)
        if (s.changed[i] && i != s.def->autoIncrement && !Untouched(s, i)) cols.push_back(i);
    if (cols.empty()) return 1;
    std::vector<std::pair<unsigned short, int>> setParams, whereParams;
    const std::string sets = Names(s, cols, " = ?", ", ", &setParams);
    const std::string read = WhereRead(s, whereParams);
    const bool returning = !ByValues(whereParams) && s.ident == Resolved::Identity::Ctid;
    const std::string where = OneRowOnly(s, read, whereParams);
    const std::string sql = "update " + s.def->tableName + " set " + sets + (where.empty() ? "" : " where " + where) +
                            (returning ? " returning ctid" : "");
    SL_STATEMENT* st = Writer(s, sql);
    if (!st) return 0;
    unsigned short n = 1;
    for (const auto& [i, k] : setParams)
        if (!BindParam(*st, n++, i, s.def->columns[i], s.area(s.work, i, k), s.ind(s.work, i, k), &s.longWork))
            return 0;
    if (!BindWhere(s, *st, n, whereParams)) return 0;
    // Exactly the row read: none means it is gone or was changed, more that
    // the row was not told apart from others (reported, not hidden).
    if (!st->execute()) return 0;
    const long touched = Touched(s, *st, returning);
    if (touched != 1) {
        if (touched > 1)
            sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                              "The change of a row of '%s' changed %ld rows: the row read is not told apart from "
                              "others.",
                              s.def->tableName.c_str(), touched);
        else
            ReportTwins(s, read, whereParams, "change");
        return 0;
    }
    // The row as written is now the row read.
    for (unsigned short i : cols) {
        const Column& c = s.def->columns[i];
        std::memcpy(s.area(s.readRow, i), s.area(s.work, i), static_cast<size_t>(c.bufLength) * c.repeat);
        std::memcpy(s.ind(s.readRow, i), s.ind(s.work, i), sizeof(SQLLEN) * c.repeat);
        if (!s.longWork.empty()) s.longRead[i] = s.longWork[i];
    }
    return 1;
}

int SL_TABLE::del() {
    if (!s_ || !EnsureSelect(*s_) || !Ready(*s_) || !s_->available || !(s_->openFlags & SL_STMT_UPDATABLE)) return 0;
    State& s = *s_;
    std::vector<std::pair<unsigned short, int>> params;
    const std::string read = WhereRead(s, params);
    const std::string where = OneRowOnly(s, read, params);
    const std::string sql = "delete from " + s.def->tableName + (where.empty() ? "" : " where " + where);
    SL_STATEMENT* st = Writer(s, sql);
    if (!st) return 0;
    unsigned short n = 1;
    if (!BindWhere(s, *st, n, params) || !st->execute()) return 0;
    const long touched = Touched(s, *st, false);
    if (touched > 1)
        sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                          "The delete of a row of '%s' deleted %ld rows: the row read is not told apart from others.",
                          s.def->tableName.c_str(), touched);
    else if (touched == 0)
        ReportTwins(s, read, params, "delete");
    return touched == 1 ? 1 : 0;
}

int SL_TABLE::flush_bulk_insert() {
    if (!s_ || !s_->bulkRows) return 1;
    const uint32_t n = s_->bulkRows;
    s_->bulkRows = 0;
    return SendInsert(*s_, s_->bulk.data(), n, s_->longBulk.empty() ? nullptr : s_->longBulk.data());
}
