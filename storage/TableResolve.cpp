// Resolving a table definition: a probe select that returns no rows names
// and types the columns, the described fields are matched to them, and each
// column is laid out in the row.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/TableInternal.h"

SL_TABLECACHE::SL_TABLECACHE() = default;
SL_TABLECACHE::~SL_TABLECACHE() = default;
SL_TABLECACHE::Resolved* SL_TABLECACHE::ensure() {
    if (!r_) r_ = std::make_unique<Resolved>();
    return r_.get();
}
void SL_TABLECACHE::reset() {
    if (!r_) return;
    SL_CONNECT* c = r_->connect;
    *r_ = Resolved{};
    r_->connect = c;
}
int SL_TABLECACHE::set_connect(SL_CONNECT* connect) {
    ensure()->connect = connect;
    return 1;
}
int SL_TABLECACHE::is_dirty() { return ensure()->dirty ? 1 : 0; }
int SL_TABLECACHE::get_resolutions() const { return resolutions_; }

namespace sl {

namespace {

void DefaultType(Column& col, SL_CONNECT* c) {
    switch (col.sqlType) {
    case SQL_INTEGER: col.cType = SQL_C_SLONG, col.sizeCode = -2; break;
    case SQL_SMALLINT: col.cType = SQL_C_SSHORT, col.sizeCode = -2; break;
    case SQL_BIGINT: col.cType = SQL_C_CHAR, col.sizeCode = 21; break;
    case SQL_FLOAT:
    case SQL_REAL:
        // Drivers report "double precision" as SQL_FLOAT: a float would lose digits.
        col.cType = col.driverSize >= 53 || col.sqlType == SQL_FLOAT || c->get_db_type() == SL_DB_SQLSERVER
                        ? SQL_C_DOUBLE
                        : SQL_C_FLOAT;
        if (col.sqlType == SQL_REAL) col.cType = SQL_C_FLOAT;
        col.sizeCode = -2;
        break;
    case SQL_DOUBLE: col.cType = SQL_C_DOUBLE, col.sizeCode = -2; break;
    case SQL_TYPE_DATE: col.cType = SQL_C_TYPE_DATE, col.sizeCode = -2; break;
    case SQL_TYPE_TIME: col.cType = SQL_C_TYPE_TIME, col.sizeCode = -2; break;
    case SQL_TYPE_TIMESTAMP: col.cType = SQL_C_TYPE_TIMESTAMP, col.sizeCode = -2; break;
    case SQL_TINYINT: col.cType = SQL_C_TINYINT, col.sizeCode = -2; break;
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: col.cType = SQL_C_CHAR, col.sizeCode = -3; break;
    default: col.cType = SQL_C_CHAR, col.sizeCode = static_cast<short>(std::min<unsigned long>(col.driverSize, 32000));
    }
}

// The SQLite driver reports a column declared NUMERIC or DECIMAL as a double,
// which cannot hold every such value (NUMERIC(19,0) holds 2^63 - 1). Its
// declared type says what it is: a number kept whole, as its text.
void DeclaredNumeric(SL_STATEMENT& probe, Column& col) {
    if (col.sqlType != SQL_DOUBLE && col.sqlType != SQL_FLOAT) return;
    char type[64] = {0};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(probe.get_hstmt(), col.resultCol, SQL_DESC_TYPE_NAME, type, sizeof type - 1,
                                       &length, nullptr)))
        return;
    const bool numeric = !strncasecmp(type, "numeric", 7), decimal = !strncasecmp(type, "decimal", 7);
    if (!numeric && !decimal) return;
    col.sqlType = numeric ? SQL_NUMERIC : SQL_DECIMAL;
    // Its precision, with a sign and a point, when declared; at least the
    // exact text of any REAL it may hold (SQLite keeps a fraction as one).
    const char* open = std::strchr(type, '(');
    const long precision = open ? std::strtol(open + 1, nullptr, 10) : 0;
    col.driverSize = std::max<unsigned long>(precision > 0 && precision < 1000 ? precision + 2 : 0, kRealTextBytes - 1);
}

bool Layout(Column& col, size_t& row, SL_ENVIRON* env) {
    const short c = col.cType;
    long width = FixedWidth(c), buf = width;
    if (col.kind & SL_ARRAY) {
        // Elements of one fixed width, stored back to back in one binary value.
        if (!width) {
            sl::ReportMessage(env, SL_ERR_GENERAL, "C Type %d not supported.  Cannot continue.", c);
            return false;
        }
        width = buf = width * col.elements;
    } else if (c == SQL_C_CHAR || c == SQL_C_WCHAR) {
        width = col.sizeCode != -1 && col.sizeCode != -3
                    ? col.sizeCode
                    : static_cast<long>(std::min<unsigned long>(col.driverSize, 65535));
        if (width <= 0) width = 255;
        buf = c == SQL_C_WCHAR ? 2 * (width + 1) : width + 1;
        if ((col.sqlType == SQL_LONGVARCHAR || col.sqlType == SQL_LONGVARBINARY || col.sqlType == SQL_WLONGVARCHAR) &&
            col.longLength)
            buf = col.longLength;
    } else if (c == SQL_C_BINARY) {
        // Only a positive size code is a width: -1, -3 and 0 take the driver's
        // column size, and -2 too, as a binary has no fixed size.
        // A driver that gives no size (bytea) gets the room of a text.
        width = col.sizeCode > 0 ? col.sizeCode : static_cast<long>(std::min<unsigned long>(col.driverSize, 65535));
        if (width <= 0) width = 255;
        buf = width;
    } else if (!width) {
        sl::ReportMessage(env, SL_ERR_GENERAL, "C Type %d not supported.  Cannot continue.", c);
        return false;
    }
    col.width = width;
    col.bufLength = buf;
    row = sl::PlaceColumn(col, row);
    return true;
}

// The connection's table-definition lock for a scope.
struct TabledefLock {
    explicit TabledefLock(SL_CONNECT* c) : c(c) { c->lock_tabledefs(); }
    ~TabledefLock() { c->unlock_tabledefs(); }
    TabledefLock(const TabledefLock&) = delete;
    TabledefLock& operator=(const TabledefLock&) = delete;
    SL_CONNECT* c;
};

// A table definition's key within a call: the table, the flags and every
// described column, so two record classes of one table keep their own.
std::string CallKey(const SL_TABLEDEF& def) {
    std::string key = std::to_string(def.flags) + '|' + (def.name ? def.name : "");
    SL_COLINFOHEADER* h = def.header;
    if (!h) return key;
    if (h->get_module()) return std::string();  // texts loaded from resources: not kept
    for (unsigned short i = 0; i < h->get_count(); ++i) {
        const SL_COLINFO& c = *h->colinfo(i);
        key += '|' + std::string(c.name ? c.name : "") + ':' + (c.display_name ? c.display_name : "") + ':' +
               std::to_string(c.kind) + ':' + std::to_string(c.c_type) + ':' + std::to_string(c.size_code) + ':' +
               std::to_string(c.long_length) + ':' + std::to_string(c.column_size) + ':' + std::to_string(c.digits) +
               ':' + std::to_string(c.sql_type) + ':' + std::to_string(c.repeat);
    }
    return key;
}

}  // namespace

namespace {

// The described fields as the first columns of r; texts given as resource ids
// are loaded first.
bool DescribedColumns(Resolved* r, SL_TABLEDEF* def, SL_ENVIRON* env) {
    SL_COLINFOHEADER* h = def->header;
    std::unique_ptr<SL_COLINFOHEADER> loaded;
    if (h && h->get_module()) {
        loaded.reset(h->get_local_copy(h->get_count()));
        h = loaded.get();
    }
    const unsigned short described = h ? h->get_count() : 0;
    r->describedCount = described;
    for (unsigned short i = 0; i < described; ++i) {
        const SL_COLINFO& ci = *h->colinfo(i);
        Column col;
        col.kind = ci.kind;
        col.cType = normalize_c_type(ci.c_type);
        col.sizeCode = ci.size_code;
        col.longLength = ci.long_length;
        col.columnSize = ci.column_size;
        col.digits = ci.digits;
        col.createSqlType = normalize_sql_type(ci.sql_type);
        col.name = ci.name ? ci.name : "";
        col.uiName = ci.display_name ? ci.display_name : col.name;
        col.described = true;
        if (ci.kind & SL_GROUP) {
            col.repeat = ci.repeat ? ci.repeat : 1;
            // The caller's pattern is a value, never a format of its own.
            for (int k = 1; k <= col.repeat; ++k) {
                std::string n;
                if (!sl::SubName(col.name, k, n)) {
                    sl::ReportMessage(env, SL_ERR_COLUMN_NOT_FOUND,
                                      "The group name '%s' (id = %d) must hold one %%d.  Cannot continue.",
                                      col.name.c_str(), i + 1);
                    return false;
                }
                col.subNames.push_back(n);
            }
        } else if (ci.kind & SL_ARRAY) {
            col.elements = ci.repeat ? ci.repeat : 1;
        }
        // A C type the row cannot hold is refused before anything is asked.
        const bool text = col.cType == SQL_C_CHAR || col.cType == SQL_C_WCHAR || col.cType == SQL_C_BINARY;
        if (!FixedWidth(col.cType) && ((ci.kind & SL_ARRAY) || !text)) {
            sl::ReportMessage(env, SL_ERR_GENERAL, "C Type %d not supported.  Cannot continue.", col.cType);
            return false;
        }
        if (ci.kind & SL_KEY) ++r->keyCount;
        r->columns.push_back(std::move(col));
    }
    return true;
}

// Matches the described columns to the columns of a result that reads the
// table (or runs the query) and lays out the row.
bool LayOut(Resolved* r, SL_STATEMENT* probe) {
    SL_CONNECT* conn = r->connect;
    SL_ENVIRON* env = conn->get_environ();
    const bool query = r->flags & SL_DEF_QUERY;
    const unsigned short described = r->describedCount;
    const unsigned short results = probe->get_numcols();
    // Two columns of one name, one of them without a table, cannot be
    // told apart by name: the columns do not describe.
    if (results && !probe->get_colname(1)) {
        sl::ReportMessage(env, SL_ERR_GENERAL,
                          "The columns of '%s' cannot be told apart: two have one name and one has no table.  "
                          "Cannot continue.",
                          (query ? r->query : r->tableName).c_str());
        return false;
    }
    std::vector<bool> used(results + 1u, false);
    for (unsigned short i = 0; i < described; ++i) {
        Column& col = r->columns[i];
        const std::vector<std::string> names =
            col.subNames.empty() ? std::vector<std::string>{col.name} : col.subNames;
        for (const std::string& n : names) {
            const unsigned short rc = probe->get_colindex(n.c_str());
            if (!rc) {
                sl::ReportMessage(env, SL_ERR_COLUMN_NOT_FOUND,
                                  "Cannot locate column (id = %d, name = '%s') in table '%s'.  Cannot continue.",
                                  i + 1, n.c_str(), r->tableName.c_str());
                return false;
            }
            used[rc] = true;
            col.subCols.push_back(rc);
        }
        col.resultCol = col.subCols[0];
        if (col.subNames.empty()) col.subCols.clear();
        col.qualName = probe->get_qualname(col.resultCol);
        col.tableName = probe->get_tabname(col.resultCol);
    }
    for (unsigned short rc = 1; rc <= results; ++rc) {
        if (used[rc]) continue;
        Column col;
        col.name = col.uiName = probe->get_colname(rc);
        col.resultCol = rc;
        col.qualName = probe->get_qualname(rc);
        col.tableName = probe->get_tabname(rc);
        r->columns.push_back(std::move(col));
    }
    r->maxColName = probe->get_maxcolname();
    size_t row = 0;
    for (size_t i = 0; i < r->columns.size(); ++i) {
        Column& col = r->columns[i];
        SL_STMT_COLINFO info{};
        probe->get_colinfo(col.resultCol, &info);
        col.sqlType = info.sql_type;
        col.driverSize = info.column_size;
        col.nullable = info.nullable != SQL_NO_NULLS;
        col.autoUnique = info.auto_unique != 0;
        // A NUMERIC's column size is its precision: its text also takes a
        // sign and a point, as the driver's display size says.
        if (!col.described && (col.sqlType == SQL_NUMERIC || col.sqlType == SQL_DECIMAL)) {
            SQLLEN display = 0;
            SQLColAttribute(probe->get_hstmt(), col.resultCol, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr,
                            &display);
            col.driverSize = std::max<unsigned long>({col.driverSize, col.driverSize + 2,
                                                      static_cast<unsigned long>(std::max<SQLLEN>(display, 0))});
        }
        if (!col.described && conn->body()->dialect == sql::Dialect::Sqlite) DeclaredNumeric(*probe, col);
        if (!col.described) DefaultType(col, conn);
        if (!Layout(col, row, env)) return false;
        if (col.autoUnique) r->autoIncrement = static_cast<unsigned short>(i);
        if (i + 1 == described) r->describedRowLength = row;
    }
    r->rowLength = sl::AlignRow(row);
    r->hasLayout = true;
    return true;
}

}  // namespace

bool Resolve(SL_TABLECACHE* cache, SL_TABLEDEF* def, bool* keptProbe, bool mayDefer) {
    SL_CONNECT* conn = def->connect;
    if (!conn) return false;
    const TabledefLock lock(conn);
    Resolved* r = cache->ensure();
    if (r->resolved) return true;
    // Within a client's call a table's definition is probed once.
    const std::string callKey = conn->in_call() && !(def->flags & SL_DEF_QUERY) ? CallKey(*def) : std::string();
    if (!callKey.empty()) {
        const auto& kept = conn->body()->callDefinitions;
        if (const auto found = kept.find(callKey); found != kept.end()) {
            *r = *found->second;
            return true;
        }
    }
    *r = Resolved{};
    r->flags = def->flags;
    r->connect = conn;
    const bool query = def->flags & SL_DEF_QUERY;
    (query ? r->query : r->tableName) = def->name ? def->name : "";
    SL_ENVIRON* env = conn->get_environ();
    // The name goes into every statement of the table as it stands.
    if (!query && !sql::IsQualifiedName(r->tableName)) {
        sl::ReportMessage(env, SL_ERR_GENERAL,
                          "The table name '%s' is not a name (identifiers joined by points).  Cannot continue.",
                          r->tableName.c_str());
        return false;
    }
    if (!DescribedColumns(r, def, env)) return false;
    // On PostgreSQL a table's first select describes it: no probe before it.
    ++cache->resolutions_;
    if (mayDefer && !query && conn->body()->dialect == sql::Dialect::Postgres) {
        r->deferred = true;
        r->callKey = callKey;
        r->resolved = true;
        return true;
    }
    auto probe = std::make_unique<SL_STATEMENT>(conn, 0, 1, 0);
    sl::CountProbe();
    if (query) {
        if (!probe->execute_no_fmt(r->query.c_str())) return false;
    } else {
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 0);
        const std::string sql = "select * from " + r->tableName + " where 0 = 1";
        const bool ok = probe->execute_no_fmt(sql.c_str());
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 1);
        if (!ok && env->get_error() != SL_ERR_TABLE_NOT_FOUND) return false;
        if (!ok) probe.reset();
    }
    if (probe) {
        if (!LayOut(r, probe.get())) return false;
        if (query && (def->flags & SL_DEF_KEEPPROBE)) {
            r->probe = std::move(probe);
            if (keptProbe) *keptProbe = true;
        }
    }
    r->resolved = true;
    // A table not found is not kept: the client may make it within the call.
    if (!callKey.empty() && r->hasLayout) conn->body()->callDefinitions[callKey] = std::make_shared<const Resolved>(*r);
    return true;
}

bool LayOutDeferred(Resolved& d, SL_STATEMENT* result) {
    SL_CONNECT* conn = d.connect;
    const TabledefLock lock(conn);
    if (!d.deferred) return d.hasLayout;
    std::unique_ptr<SL_STATEMENT> probe;
    if (!result) {
        // Needed before any select: probed as any other table.
        SL_ENVIRON* env = conn->get_environ();
        probe = std::make_unique<SL_STATEMENT>(conn, 0, 1, 0);
        sl::CountProbe();
        const std::string sql = "select * from " + d.tableName + " where 0 = 1";
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 0);
        const bool ok = probe->execute_no_fmt(sql.c_str());
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 1);
        if (!ok) return false;
        result = probe.get();
    }
    // Laid out on a copy; a table that does not match its description leaves
    // the definition unusable, as a probe at its making would.
    Resolved laid = d;
    if (!LayOut(&laid, result)) {
        d.deferred = false;
        d.resolved = false;
        return false;
    }
    laid.deferred = false;
    d = std::move(laid);
    if (!d.callKey.empty() && conn->in_call())
        conn->body()->callDefinitions[d.callKey] = std::make_shared<const Resolved>(d);
    return true;
}

Resolved::Identity LookUpIdentity(Resolved& d) {
    using Identity = Resolved::Identity;
    if (d.identity != Identity::Unknown) return d.identity;
    // Tables of one cache may open on several threads: one asks.
    const TabledefLock lock(d.connect);
    if (d.identity != Identity::Unknown) return d.identity;
    d.identity = Identity::None;
    const sql::Dialect dialect = d.connect->body()->dialect;
    if (d.keyCount || (d.flags & SL_DEF_QUERY) || d.tableName.empty() ||
        (dialect != sql::Dialect::Sqlite && dialect != sql::Dialect::Postgres))
        return d.identity;
    const char* name = dialect == sql::Dialect::Sqlite ? "rowid" : "ctid";
    for (const Column& c : d.columns)
        if (!strcasecmp(c.name.c_str(), name)) return d.identity;  // a column hides it
    const char* sql = dialect == sql::Dialect::Sqlite
                          ? "select count(*) from sqlite_master where type = 'table' and lower(name) = lower(?) and "
                            "lower(sql) not like '%without%rowid%'"
                          : "select count(*) from pg_class where oid = to_regclass(?) and relkind = 'r' and not relhassubclass";
    SL_STATEMENT st(d.connect, 0, 1, 0);
    SQLHSTMT h = st.get_hstmt();
    SQLLEN ind = SQL_NTS, countInd = 0;
    SQLINTEGER count = 0;
    sl::CountStatement();
    sl::CountProbe();
    if (!h ||
        !SQL_SUCCEEDED(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, d.tableName.size(), 0,
                                        const_cast<char*>(d.tableName.c_str()), 0, &ind)) ||
        !SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(h)) || !SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SLONG, &count, 0, &countInd)))
        return d.identity;
    SQLFreeStmt(h, SQL_CLOSE);
    if (count == 1) d.identity = dialect == sql::Dialect::Sqlite ? Identity::Rowid : Identity::Ctid;
    return d.identity;
}

}  // namespace sl
