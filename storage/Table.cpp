#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/oleaut/Variant.h"
#include "storage/Internal.h"
#include "storage/TableDef.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

// ---- column headers ---------------------------------------------------------

SL_COLINFOHEADER::SL_COLINFOHEADER(unsigned short, unsigned short count)
    : count_(count), records_(count ? new SL_COLINFO[count]() : nullptr) {}
SL_COLINFOHEADER::SL_COLINFOHEADER(unsigned short reserved, unsigned short count, void* module)
    : SL_COLINFOHEADER(reserved, count) {
    module_ = module;
}
SL_COLINFOHEADER::~SL_COLINFOHEADER() {
    delete[] records_;
    delete[] pool_;
}
SL_COLINFO* SL_COLINFOHEADER::colinfo(unsigned short i) { return i < count_ ? &records_[i] : nullptr; }

namespace {

constexpr uint32_t kPoolBase = 0x10000;  // any nonzero base serves
constexpr size_t kRecordSize = 36;

}  // namespace

namespace sl {

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

}  // namespace sl

using sl::Get16;
using sl::Get32;
using sl::Put16;
using sl::Put32;
using sl::ReadAll;
using sl::WriteAll;

SL_COLINFOHEADER* SL_COLINFOHEADER::get_local_copy(unsigned short n) const {
    auto* copy = new SL_COLINFOHEADER(0, n);
    const unsigned short shared = std::min(n, count_);
    if (pool_ || !shared) {
        std::copy(records_, records_ + shared, copy->records_);
    } else {
        // The texts of each record, loaded from the module or taken as they
        // stand; a missing one stays null.
        auto load = [&](const char* ref, std::string& out) -> bool {
            if (!module_) {
                if (!ref) return false;
                out = ref;
                return true;
            }
            const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref));
            char text[256] = {0};
            if (id) tk_load_string(module_, id, text, sizeof text);
            out = text;
            return !out.empty();
        };
        std::string pool;
        std::vector<std::array<long, 3>> at(shared, {-1, -1, -1});
        for (unsigned short i = 0; i < shared; ++i) {
            const SL_COLINFO& r = records_[i];
            const char* refs[3] = {r.name, r.description, r.display_name};
            for (int k = 0; k < 3; ++k) {
                std::string t;
                // A resource name that loads empty still names the column.
                if (load(refs[k], t) || (k == 0 && module_ && refs[k])) {
                    at[i][static_cast<size_t>(k)] = static_cast<long>(pool.size());
                    pool.append(t).push_back('\0');
                }
            }
        }
        if (!pool.empty()) {
            copy->pool_ = new char[pool.size()];
            std::memcpy(copy->pool_, pool.data(), pool.size());
        }
        for (unsigned short i = 0; i < shared; ++i) {
            SL_COLINFO& c = copy->records_[i];
            c = records_[i];
            auto ref = [&](int k) -> const char* {
                const long o = at[i][static_cast<size_t>(k)];
                return o < 0 ? nullptr : copy->pool_ + o;
            };
            c.name = ref(0);
            c.description = ref(1);
            c.display_name = ref(2) ? ref(2) : c.name;
        }
    }
    for (unsigned short i = 0; i < shared; ++i) {
        copy->records_[i].c_type = normalize_c_type(copy->records_[i].c_type);
        copy->records_[i].sql_type = normalize_sql_type(copy->records_[i].sql_type);
    }
    return copy;
}

int SL_COLINFOHEADER::write(int file) {
    if (module_) {
        const std::unique_ptr<SL_COLINFOHEADER> local(get_local_copy(count_));
        return local->write(file);
    }
    std::string pool, records;
    auto add = [&](const char* text) -> uint32_t {
        if (!text) return 0;
        const uint32_t ref = kPoolBase + static_cast<uint32_t>(pool.size());
        pool.append(text, std::strlen(text) + 1);
        return ref;
    };
    for (unsigned short i = 0; i < count_; ++i) {
        const SL_COLINFO& r = records_[i];
        const uint32_t name = add(r.name);
        const uint32_t description = add(r.description);
        const uint32_t display = r.display_name ? add(r.display_name) : name;
        Put16(records, r.kind);
        Put16(records, static_cast<uint16_t>(normalize_c_type(r.c_type)));
        Put16(records, r.long_length);
        Put16(records, static_cast<uint16_t>(r.size_code));
        Put16(records, static_cast<uint16_t>(r.column_size));
        Put16(records, static_cast<uint16_t>(r.digits));
        Put16(records, static_cast<uint16_t>(normalize_sql_type(r.sql_type)));
        records.append(6, '\0');
        Put32(records, name);
        Put32(records, description);
        Put32(records, display);
        Put16(records, r.repeat);
        records.append(2, '\0');
    }
    if (pool.size() > 0xffff) return 0;
    std::string head;
    Put16(head, 0);
    Put16(head, count_);
    Put16(head, pool.empty() ? 0 : count_);
    Put16(head, static_cast<uint16_t>(pool.size()));
    Put32(head, pool.empty() ? 0 : kPoolBase);
    return WriteAll(file, head.data(), head.size()) && WriteAll(file, pool.data(), pool.size()) &&
                   WriteAll(file, records.data(), records.size())
               ? 1
               : 0;
}

int SL_COLINFOHEADER::read(int file) {
    delete[] records_;
    delete[] pool_;
    records_ = nullptr;
    pool_ = nullptr;
    module_ = nullptr;
    count_ = 0;
    unsigned char head[12];
    if (!ReadAll(file, head, 4) || Get16(head) != 0) return 0;
    const uint16_t count = Get16(head + 2);
    if (!ReadAll(file, head + 4, 8)) return 0;
    const uint16_t pooled = Get16(head + 4);
    const uint16_t poolSize = Get16(head + 6);
    const uint32_t base = Get32(head + 8);
    if (base) {
        pool_ = new char[poolSize + 1u];
        pool_[poolSize] = 0;  // a text never runs past the pool
        if (!ReadAll(file, pool_, poolSize)) return 0;
    }
    records_ = count ? new SL_COLINFO[count]() : nullptr;
    count_ = count;
    // A reference outside the pool reads as a missing text.
    auto text = [&](uint32_t ref, unsigned short i) -> const char* {
        if (!ref || !pool_ || i >= pooled || ref < base || ref - base >= poolSize) return nullptr;
        return pool_ + (ref - base);
    };
    for (unsigned short i = 0; i < count; ++i) {
        unsigned char r[kRecordSize];
        if (!ReadAll(file, r, sizeof r)) return 0;
        SL_COLINFO& c = records_[i];
        c.kind = Get16(r);
        c.c_type = static_cast<int16_t>(Get16(r + 2));
        c.long_length = Get16(r + 4);
        c.size_code = static_cast<int16_t>(Get16(r + 6));
        c.column_size = static_cast<int16_t>(Get16(r + 8));
        c.digits = static_cast<int16_t>(Get16(r + 10));
        c.sql_type = static_cast<int16_t>(Get16(r + 12));
        c.name = text(Get32(r + 20), i);
        c.description = text(Get32(r + 24), i);
        c.display_name = text(Get32(r + 28), i);
        c.repeat = Get16(r + 32);
    }
    return 1;
}

// ---- resolved definitions ---------------------------------------------------

namespace {

using sl::FixedWidth;

// Names the back end reserves are quoted; everything else goes as written.
std::string Quote(SL_CONNECT* c, const std::string& name) {
    if (c->body()->dialect == sql::Dialect::Postgres)
        for (const char* w : {"desc", "offset", "localtime", "order", "user", "limit", "end", "default"})
            if (name == w) return "\"" + name + "\"";
    return name;
}

}  // namespace

SL_TABLECACHE::SL_TABLECACHE() = default;
SL_TABLECACHE::~SL_TABLECACHE() { delete r_; }
SL_TABLECACHE::Resolved* SL_TABLECACHE::ensure() {
    if (!r_) r_ = new Resolved;
    return r_;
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

namespace {

using Resolved = SL_TABLECACHE::Resolved;
using Column = Resolved::Column;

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
        width = col.sizeCode != -1 && col.sizeCode != -3 ? col.sizeCode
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

bool Resolve(SL_TABLECACHE* cache, SL_TABLEDEF* def, bool* keptProbe = nullptr) {
    SL_CONNECT* conn = def->connect;
    if (!conn) return false;
    const TabledefLock lock(conn);
    Resolved* r = cache->ensure();
    if (r->resolved) return true;
    *r = Resolved{};
    r->flags = def->flags;
    r->connect = conn;
    const bool query = def->flags & SL_DEF_QUERY;
    (query ? r->query : r->tableName) = def->name ? def->name : "";
    SL_ENVIRON* env = conn->get_environ();
    ++cache->resolutions_;
    auto probe = std::make_unique<SL_STATEMENT>(conn, 0, 1, 0);
    bool ok;
    if (query) {
        ok = probe->execute_no_fmt(r->query.c_str());
        if (!ok) return false;
    } else {
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 0);
        const std::string sql = "select * from " + r->tableName + " where 0 = 1";
        ok = probe->execute_no_fmt(sql.c_str());
        env->report_error(SL_ERR_TABLE_NOT_FOUND, 1);
        if (!ok && env->get_error() != SL_ERR_TABLE_NOT_FOUND) return false;
        if (!ok) probe.reset();
    }
    // Described fields; texts given as resource ids are loaded first.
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
        if (ci.kind & SL_KEY) ++r->keyCount;
        r->columns.push_back(std::move(col));
    }
    if (probe) {
        const unsigned short results = probe->get_numcols();
        std::vector<bool> used(results + 1u, false);
        for (unsigned short i = 0; i < described; ++i) {
            Column& col = r->columns[i];
            const std::vector<std::string> names = col.subNames.empty() ? std::vector<std::string>{col.name} : col.subNames;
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
            if (!col.described) DefaultType(col, conn);
            if (!Layout(col, row, env)) return false;
            if (col.autoUnique) r->autoIncrement = static_cast<unsigned short>(i);
            if (i + 1 == described) r->describedRowLength = row;
        }
        r->rowLength = sl::AlignRow(row);
        r->hasLayout = true;
        if (query && (def->flags & SL_DEF_KEEPPROBE)) {
            r->probe = std::move(probe);
            if (keptProbe) *keptProbe = true;
        }
    }
    r->resolved = true;
    return true;
}

}  // namespace

// ---- tables -----------------------------------------------------------------

namespace {

// One value per column: a long text, or a text or binary longer than its
// column's buffer; empty when the value is in the row.
using LongValues = std::vector<std::vector<char>>;

bool IsText(const Column& c) {
    return (c.cType == SQL_C_CHAR || c.cType == SQL_C_WCHAR) && c.subCols.empty() && !(c.kind & SL_ARRAY);
}

bool IsBinary(const Column& c) { return c.cType == SQL_C_BINARY && c.subCols.empty() && !(c.kind & SL_ARRAY); }

// Long texts are never bound: they are read whole with SQLGetData.
bool IsLong(const Column& c) {
    return IsText(c) && (c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_WLONGVARCHAR);
}

// Whether the column's width is the driver's rather than one the caller gave.
bool DriverWidth(const Column& c) { return IsBinary(c) ? c.sizeCode <= 0 : c.sizeCode == -1 || c.sizeCode == -3; }

// Bound texts, and binaries as wide as the driver says: a value longer than
// the buffer is read again whole. Drivers report 255 for a text or binary of
// no declared length (PostgreSQL's varchar and bytea, any SQLite text or
// blob), which says nothing about the values. A width the caller gave is
// the binary's own.
bool ReadsWhole(const Column& c) {
    return c.bufLength > 0 && ((IsText(c) && !IsLong(c)) || (IsBinary(c) && DriverWidth(c)));
}

size_t Unit(const Column& c) { return c.cType == SQL_C_WCHAR ? 2 : 1; }

// A plain column of a number type, whose value copies as its bytes.
bool SameNumber(const Column& c) {
    switch (c.cType) {
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT: return c.subCols.empty() && !(c.kind & SL_ARRAY) && c.bufLength == FixedWidth(c.cType);
    default: return false;
    }
}

// Bytes of the zero that ends a text of the C type; none for any other.
size_t Terminator(short cType) { return cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0; }

// Bytes of a text before its terminator, within `n` bytes.
size_t TextBytes(const char* p, size_t n, size_t unit) {
    if (unit == 1) return strnlen(p, n);
    size_t k = 0;
    while (k + 1 < n && (p[k] || p[k + 1])) k += 2;
    return k;
}

// Copies a text into a buffer of the column's buffer length, cut on a
// character boundary and ended with a zero.
void CutInto(const Column& c, const char* text, size_t len, void* buffer) {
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

}  // namespace

struct SL_TABLE::State {
    SL_TABLECACHE* cache = nullptr;
    bool privateCache = false;
    Resolved* def = nullptr;
    unsigned short number = 0;
    uint32_t defFlags = 0;
    uint32_t openFlags = 0;
    bool open = false;
    std::shared_ptr<SL_STATEMENT> select;
    bool takeProbe = false;
    bool firstRowset = false;  // the rowset in hand starts the result
    std::string text;
    int mode = 0;
    std::vector<unsigned short> lastKeys;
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
    std::vector<LongValues> longFetched;
    LongValues longWork, longRead;
    std::vector<LongValues> longBulk;
    std::vector<SL_INDEXPAIR> fieldMap;
    SL_INDEXPAIR plainField{0, 0};
    // The row identity read with each row of a keyless table opened for
    // writing, so that a write touches exactly the row read.
    Resolved::Identity ident = Resolved::Identity::None;
    unsigned short identCol = 0;  // its result column
    std::string identFetched, identRead;
    SQLLEN identInd = SQL_NTS;

    SL_CONNECT* conn() const { return def->connect; }
    char* area(char* row, unsigned short i, int k = 0) {
        const Column& c = def->columns[i];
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

// Whether the table is open and has column i; checked by every row member
// (inline: they run once per value).
static inline bool OpenColumn(const SL_TABLE::State* s, unsigned short i) {
    return s && s->def && s->open && i < s->def->columns.size();
}

SL_TABLE::SL_TABLE() = default;
SL_TABLE::SL_TABLE(SL_TABLEDEF* def) { initialize(def); }
SL_TABLE::~SL_TABLE() {
    if (!s_) return;
    close();
    // Only this table would have taken the probe: its open result goes with it.
    if (s_->takeProbe && s_->def) s_->def->probe.reset();
    if (s_->privateCache) delete s_->cache;
    delete s_;
}

void SL_TABLE::initialize(SL_TABLEDEF* def) {
    if (s_) {
        close();
        if (s_->takeProbe && s_->def) s_->def->probe.reset();
        if (s_->privateCache) delete s_->cache;
        delete s_;
    }
    s_ = new State;
    s_->cache = def->cache;
    if (!s_->cache) {
        s_->cache = new SL_TABLECACHE;
        s_->privateCache = true;
    }
    s_->number = def->table_number;
    s_->defFlags = def->flags;
    if (def->flags & SL_DEF_QUERY) s_->text = def->name ? def->name : "";
    Resolved* r = s_->cache->resolved();
    if (!r || !r->resolved) {
        bool kept = false;
        if (!Resolve(s_->cache, def, &kept)) return;
        s_->takeProbe = kept;
    }
    s_->def = s_->cache->resolved();
}

unsigned short SL_TABLE::get_numcols() const {
    return s_ && s_->def ? static_cast<unsigned short>(s_->def->columns.size()) : 0;
}
unsigned short SL_TABLE::get_numfields() const {
    if (!s_ || !s_->def) return 0;
    size_t n = 0;
    for (const Column& c : s_->def->columns) n += (c.kind & SL_ARRAY) ? c.elements : 1;
    return static_cast<unsigned short>(n);
}
const SL_INDEXPAIR* SL_TABLE::get_colfromfield(unsigned short field) {
    const unsigned short fields = get_numfields();
    if (field >= fields) return nullptr;
    if (fields == get_numcols()) {
        s_->plainField = {field, 0};
        return &s_->plainField;
    }
    if (s_->fieldMap.size() != fields) {
        s_->fieldMap.clear();
        for (unsigned short i = 0; i < get_numcols(); ++i) {
            const Column& c = s_->def->columns[i];
            const uint16_t n = (c.kind & SL_ARRAY) ? c.elements : 1;
            for (uint16_t k = 0; k < n; ++k) s_->fieldMap.push_back({i, k});
        }
    }
    return &s_->fieldMap[field];
}
unsigned short SL_TABLE::get_keycount() const { return s_ && s_->def ? s_->def->keyCount : 0; }
const char* SL_TABLE::get_colname(unsigned short i) const {
    return i < get_numcols() ? s_->def->columns[i].name.c_str() : nullptr;
}
const char* SL_TABLE::get_uicolname(unsigned short i) const {
    return i < get_numcols() ? s_->def->columns[i].uiName.c_str() : nullptr;
}
short SL_TABLE::get_coltype(unsigned short i) const { return i < get_numcols() ? s_->def->columns[i].cType : 0; }
unsigned short SL_TABLE::get_size(unsigned short i) const {
    return i < get_numcols() ? static_cast<unsigned short>(s_->def->columns[i].bufLength * s_->def->columns[i].repeat)
                             : 0;
}
const char* SL_TABLE::get_qualname(unsigned short i) const {
    return i < get_numcols() && !s_->def->columns[i].qualName.empty() ? s_->def->columns[i].qualName.c_str() : nullptr;
}
const char* SL_TABLE::get_tabname(unsigned short i) const {
    return i < get_numcols() && !s_->def->columns[i].tableName.empty() ? s_->def->columns[i].tableName.c_str()
                                                                        : nullptr;
}
unsigned short SL_TABLE::get_maxcolname() const { return s_ && s_->def ? s_->def->maxColName : 0; }
uint32_t SL_TABLE::get_bindlength() const { return s_ && s_->def ? static_cast<uint32_t>(s_->def->rowLength) : 0; }
SL_ORIGINEDITMODE SL_TABLE::get_editmode() const { return s_ ? s_->editMode : SL_EDIT_NONE; }
int SL_TABLE::can_get() const { return s_ && s_->available ? 1 : 0; }

int SL_TABLE::create() {
    if (!s_ || !s_->def || (s_->defFlags & SL_DEF_QUERY)) return 0;
    Resolved& d = *s_->def;
    SL_CONNECT* c = d.connect;
    std::string sql = "create table " + d.tableName + " (\n";
    std::string keys;
    for (unsigned short i = 0; i < d.describedCount; ++i) {
        const Column& col = d.columns[i];
        const char* t;
        if (col.kind & SL_ARRAY) {
            // Dates have no element size here: such an array makes no table.
            const long element = col.cType == SQL_C_FLOAT || col.cType == SQL_C_DOUBLE || col.cType == SQL_C_UTINYINT ||
                                         col.cType == SQL_C_STINYINT || col.cType == SQL_C_TINYINT ||
                                         col.cType == SQL_C_ULONG || col.cType == SQL_C_SLONG ||
                                         col.cType == SQL_C_USHORT || col.cType == SQL_C_SSHORT
                                     ? FixedWidth(col.cType)
                                     : 0;
            if (!element) return 0;
            t = c->get_typename(SQL_LONGVARBINARY, static_cast<short>(std::min<long>(element * col.elements, 0x7fff)), 0);
        } else {
            t = c->get_typename(col.createSqlType, col.columnSize, col.digits);
        }
        if (!t) return 0;
        const std::string type = t;
        const std::vector<std::string> names = col.subNames.empty() ? std::vector<std::string>{col.name} : col.subNames;
        for (const std::string& n : names) sql += Quote(c, n) + " " + type + ",\n";
        if (i < d.keyCount) {
            if (!keys.empty()) keys += ',';
            keys += Quote(c, col.name);
        }
    }
    if (!keys.empty())
        sql += " primary key(" + keys + ")";
    else if (sql.size() >= 2)
        sql.erase(sql.size() - 2, 1);  // no key clause: drop the last ","
    sql += ")";
    SL_STATEMENT s(c, 0, 1, 0);
    // The definition has no layout yet; the next open resolves it again.
    return s.execute_no_fmt(sql.c_str());
}

int SL_TABLE::set_rowsetsize(uint32_t rows) {
    if (!s_) return 0;
    s_->rowsetSize = rows ? rows : 1;
    return 1;
}

static int Prepare(SL_TABLE::State& s, int mode, const std::string& where, const std::vector<unsigned short>& keys,
                   bool takenProbe);
static int Start(SL_TABLE::State& s);

namespace {

// Whether the table (not a view, nor a SQLite table without rowid, nor a
// PostgreSQL partitioned one, whose ctid repeats across partitions) has a
// row identity; asked of the catalog once per definition.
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
                          : "select count(*) from pg_class where oid = to_regclass(?) and relkind = 'r'";
    SL_STATEMENT st(d.connect, 0, 1, 0);
    SQLHSTMT h = st.get_hstmt();
    SQLLEN ind = SQL_NTS, countInd = 0;
    SQLINTEGER count = 0;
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

const char* IdentityName(Resolved::Identity i) {
    return i == Resolved::Identity::Rowid ? "rowid" : i == Resolved::Identity::Ctid ? "ctid" : nullptr;
}

}  // namespace

int SL_TABLE::open(uint32_t flags, const char* text) {
    if (!s_ || !s_->def || s_->open || !s_->conn() || !s_->conn()->is_connected()) return 0;
    if (!s_->def->resolved) return 0;
    if (!s_->def->hasLayout) {
        // Resolved while the table was missing (or since created): resolve again.
        SL_TABLEDEF def(s_->number);
        def.flags = s_->def->flags;
        def.connect = s_->def->connect;
        def.name = s_->def->tableName.c_str();
        const std::string name = s_->def->tableName;
        def.name = name.c_str();
        std::vector<SL_COLINFO> infos;
        std::unique_ptr<SL_COLINFOHEADER> header;
        if (s_->def->describedCount) {
            header = std::make_unique<SL_COLINFOHEADER>(0, s_->def->describedCount);
            for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
                const Column& c = s_->def->columns[i];
                *header->colinfo(i) = SL_COLINFO{c.kind, c.cType, c.longLength, c.sizeCode, c.columnSize, c.digits,
                                                 c.createSqlType, nullptr, nullptr, nullptr,
                                                 static_cast<uint16_t>((c.kind & SL_ARRAY) ? c.elements
                                                                       : c.subNames.empty() ? 0
                                                                                            : c.repeat)};
            }
        }
        std::vector<std::string> names, uiNames;
        for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
            names.push_back(s_->def->columns[i].name);
            uiNames.push_back(s_->def->columns[i].uiName);
        }
        for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
            header->colinfo(i)->name = names[i].c_str();
            header->colinfo(i)->display_name = uiNames[i].c_str();
        }
        def.header = header.get();
        s_->cache->reset();
        if (!Resolve(s_->cache, &def) || !s_->cache->resolved()->hasLayout) return 0;
        s_->def = s_->cache->resolved();
        s_->fieldMap.clear();
    }
    if (text) s_->text = text;
    if (!s_->text.empty()) flags |= SL_OPEN_OWNTEXT;
    s_->openFlags = flags;
    // A keyless table opened for writing reads the row identity with every row
    // (one row per fetch, as an updatable cursor fetches).
    s_->ident = Resolved::Identity::None;
    s_->identFetched.clear();
    s_->identRead.clear();
    if ((flags & SL_STMT_UPDATABLE) && !(flags & SL_OPEN_OWNTEXT) && s_->scrollable()) {
        s_->ident = LookUpIdentity(*s_->def);
        s_->identCol = 0;
        for (const Column& c : s_->def->columns) {
            s_->identCol = std::max(s_->identCol, c.resultCol);
            for (unsigned short sub : c.subCols) s_->identCol = std::max(s_->identCol, sub);
        }
        ++s_->identCol;
    }
    // The resolving table's first open reads the probe's result, unless it
    // asks for another kind of cursor than the probe has.
    std::shared_ptr<SL_STATEMENT> probe;
    if (s_->takeProbe) {
        s_->takeProbe = false;
        if (!text && !(flags & (SL_STMT_UPDATABLE | SL_STMT_SCROLLABLE))) probe = std::move(s_->def->probe);
        s_->def->probe.reset();
    }
    s_->longCols.clear();
    s_->wholeCols.clear();
    for (unsigned short i = 0; i < s_->def->columns.size(); ++i) {
        if (IsLong(s_->def->columns[i])) s_->longCols.push_back(i);
        if (ReadsWhole(s_->def->columns[i])) s_->wholeCols.push_back(i);
    }
    std::sort(s_->longCols.begin(), s_->longCols.end(), [&](unsigned short a, unsigned short b) {
        return s_->def->columns[a].resultCol < s_->def->columns[b].resultCol;
    });
    s_->longWork.assign(s_->keepsOutside() ? s_->def->columns.size() : 0, {});
    s_->longRead = s_->longWork;
    s_->longFetched.clear();
    s_->longBulk.clear();
    const size_t row = s_->def->rowLength;
    s_->work.assign(row, 0);
    s_->readRow.assign(row, 0);
    s_->keyValues.assign(row, 0);
    s_->rowset.assign(row * s_->rowsetSize, 0);
    s_->changed.assign(s_->def->columns.size(), false);
    s_->order.clear();
    s_->editMode = SL_EDIT_NONE;
    s_->mode = 0;
    s_->current = 0;
    s_->bulkRows = 0;
    s_->available = false;
    const bool tookProbe = probe != nullptr;
    if (probe) {
        s_->select = std::move(probe);
        s_->select->set_rowset(s_->selectRowset(), row);
    } else if (!(flags & SL_OPEN_ONDEMAND)) {
        s_->select = std::make_unique<SL_STATEMENT>(s_->conn(), flags & 0xffff, s_->selectRowset(), row);
    }
    s_->open = true;
    if (flags & SL_OPEN_OWNTEXT) {
        // A taken probe has run its query: its rows are read as they stand.
        if (tookProbe) return (Prepare(*s_, 2, {}, {}, true) && Start(*s_)) || true;
        return all() || true;
    }
    return 1;
}

int SL_TABLE::close() {
    if (!s_) return 0;
    const int was = s_->open;
    if (s_->open && s_->bulkRows) flush_bulk_insert();  // pending bulk rows are sent, not dropped
    s_->select.reset();
    s_->writer.reset();
    s_->writerText.clear();
    s_->work.clear();
    s_->rowset.clear();
    s_->keyValues.clear();
    s_->bulk.clear();
    s_->longFetched.clear();
    s_->longWork.clear();
    s_->longRead.clear();
    s_->longBulk.clear();
    s_->order.clear();
    s_->open = false;
    s_->available = false;
    s_->mode = 0;
    return was;
}

int SL_TABLE::close_statements() {
    if (!s_) return 0;
    if (s_->select && s_->mode) {
        s_->select->end(0);
        s_->select->unbind_cols();
        s_->select->unbind_params();
        s_->mode = 0;
    }
    if (s_->openFlags & SL_OPEN_ONDEMAND) {
        s_->select.reset();
        s_->writer.reset();
        s_->writerText.clear();
    }
    return 1;
}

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

}  // namespace

// Reads the row identity of the one row fetched (the last result column, so
// after any long value).
static void ReadIdentity(SL_TABLE::State& s) {
    s.identFetched.clear();
    if (s.ident == Resolved::Identity::None || s.select->get_rows_fetched() != 1) return;
    char text[64] = {0};
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLGetData(s.select->get_hstmt(), s.identCol, SQL_C_CHAR, text, sizeof text, &ind)) && ind > 0 &&
        static_cast<size_t>(ind) < sizeof text)
        s.identFetched.assign(text, static_cast<size_t>(ind));
}

// Fetches a rowset; long texts of its rows come with it, and bound values the
// driver cut are read again whole.
static int FetchRows(SL_TABLE::State& s, unsigned short orientation) {
    SL_STATEMENT& st = *s.select;
    s.firstRowset = false;
    if (!st.fetch(orientation)) return 0;
    if (!s.keepsOutside()) {
        ReadIdentity(s);
        return 1;
    }
    const size_t rows = std::max<size_t>(st.get_rows_fetched(), 1);
    const size_t rowLength = s.def->rowLength;
    if (s.longFetched.size() < rows) s.longFetched.resize(rows);
    std::vector<unsigned short> read;
    for (size_t r = 0; r < rows; ++r) {
        LongValues& values = s.longFetched[r];
        values.resize(s.def->columns.size());
        char* row = s.rowset.data() + rowLength * r;
        read = s.longCols;
        for (unsigned short i : s.wholeCols) {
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
            if (placed && ReadLong(st, c.resultCol, c.cType, values[i], ind)) {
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
    std::memcpy(s.work.data(), s.rowset.data() + row * s.current, row);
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

static int Start(SL_TABLE::State& s) {
    s.current = 0;
    if (!FetchRows(s, SQL_FETCH_NEXT)) {
        s.available = false;
        return 0;
    }
    s.firstRowset = true;
    return Move(s, false, 1);
}

// Ends the cursor, prepares the select of a mode when it changed, binds the
// result. A taken probe keeps its open result and its prepared text.
static int Prepare(SL_TABLE::State& s, int mode, const std::string& where, const std::vector<unsigned short>& keys,
                   bool takenProbe) {
    SL_STATEMENT& st = *s.select;
    if (!takenProbe) st.end(0);
    if (mode == s.mode && mode != 4 && (mode != 1 || keys == s.lastKeys)) return 1;
    st.unbind_cols();
    st.unbind_params();
    Resolved& d = *s.def;
    std::string sql;
    if (mode == 2 && (s.openFlags & SL_OPEN_OWNTEXT)) {
        sql = s.text;
    } else {
        const char* ident = IdentityName(s.ident);
        sql = std::string("select *") + (ident ? std::string(", ") + ident : "") + " from " + d.tableName;
        if (mode == 3) sql += " where 0 = 1";
        if ((mode == 1 || mode == 4) && !where.empty()) sql += " where " + where;
        if (mode != 3 && !s.order.empty()) sql += " order by " + s.order;
    }
    s.mode = 0;
    if (!takenProbe && !st.prepare_no_fmt(sql.c_str())) return 0;
    // Multi-row reads fetch a block of rows per driver call (see selectRowset).
    const bool multi = mode == 2 || mode == 4 || (mode == 1 && keys.size() < d.keyCount);
    if (multi && s.rowsetSize == 1 && s.blockable() && !s.scrollable() &&
        !(s.defFlags & SL_DEF_NOBLOCK) &&
        s.conn()->get_rowset_fetch() && s.conn()->get_table_rowsetsize() > 1) {
        s.rowsetSize = static_cast<uint32_t>(s.conn()->get_table_rowsetsize());
        s.defFlags |= SL_DEF_BLOCK;
        s.rowset.assign(d.rowLength * s.rowsetSize, 0);
        if (!st.set_rowset(s.rowsetSize, d.rowLength)) return 0;
    }
    for (unsigned short i = 0; i < d.columns.size(); ++i) {
        const Column& c = d.columns[i];
        if (!c.bufLength || IsLong(c)) continue;
        if (c.subCols.empty()) {
            const short type = (c.kind & SL_ARRAY) ? static_cast<short>(SQL_C_BINARY) : c.cType;
            if (!st.bind_col(c.resultCol, type, s.area(s.rowset, i), c.bufLength, s.ind(s.rowset, i))) return 0;
        } else {
            for (int k = 0; k < c.repeat; ++k)
                if (!st.bind_col(c.subCols[k], c.cType, s.area(s.rowset, i, k), c.bufLength, s.ind(s.rowset, i, k)))
                    return 0;
        }
    }
    if (mode == 1) {
        unsigned short p = 1;
        for (unsigned short i : keys) {
            const Column& c = d.columns[i];
            if (!st.bind_param(p++, SQL_PARAM_INPUT, c.cType, c.sqlType, c.width > 0 ? c.width : 1, c.digits,
                               s.area(s.keyValues, i), c.bufLength, s.ind(s.keyValues, i)))
                return 0;
        }
    }
    s.mode = mode;
    s.lastKeys = keys;
    return 1;
}

static int Prepare(SL_TABLE::State& s, int mode, const std::string& where, const std::vector<unsigned short>& keys) {
    return Prepare(s, mode, where, keys, false);
}

static bool EnsureSelect(SL_TABLE::State& s) {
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
    if (!Prepare(*s_, 2, {}, {}) || !s_->select->execute()) {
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
        if (!Prepare(s, 3, {}, {}) || !s.select->execute()) return 0;
        FetchRows(s, SQL_FETCH_NEXT);
        return 1;
    }
    std::vector<unsigned short> keys;
    if (first == -1) {
        for (unsigned short i = 0; i < d.keyCount; ++i) keys.push_back(i);
    } else {
        keys.push_back(static_cast<unsigned short>(first));
    }
    std::vector<unsigned short> read;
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
        char* a = s.area(s.keyValues, i);
        SQLLEN* ind = s.ind(s.keyValues, i);
        switch (c.cType) {
        case SQL_C_CHAR:
        case SQL_C_WCHAR: {
            // Cut on a character boundary, never inside one.
            const char* t = va_arg(values, const char*);
            static const char none[2] = {0, 0};
            if (!t) t = none;
            std::memset(a, 0, static_cast<size_t>(c.bufLength));
            CutInto(c, t, TextBytes(t, SIZE_MAX, Unit(c)), a);
            *ind = SQL_NTS;
            break;
        }
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP:
            std::memcpy(a, va_arg(values, const void*), static_cast<size_t>(c.bufLength));
            *ind = c.bufLength;
            break;
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE:
        case SQL_C_BINARY:
            // Not taken as keys (no value to read): a find by such a column
            // would match rows by a value nobody gave.
            s.available = false;
            return 0;
        default: {
            const int v = va_arg(values, int);
            int isNull = 0;
            convert_value(a, c.cType, c.bufLength, &v, SQL_C_SLONG, 4, &isNull);
            *ind = c.bufLength;
        }
        }
        read.push_back(i);
    }
    std::sort(keys.begin(), keys.end());
    std::string where;
    for (unsigned short i : keys) {
        if (!where.empty()) where += " and ";
        where += Quote(s.conn(), d.columns[i].name) + " = ?";
    }
    if (!Prepare(s, keys.empty() ? 2 : 1, where, keys) || !s.select->execute()) {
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
    if (!Prepare(*s_, 4, buf.data(), {}) || !s_->select->execute()) {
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
        if (columns[k] < get_numcols())
        {
            if (!s_->order.empty()) s_->order += ',';
            s_->order += Quote(s_->conn(), s_->def->columns[columns[k]].name);
        }
    return 1;
}

int SL_TABLE::next() { return s_ && s_->select && s_->mode ? Move(*s_, true, 1) : 0; }
int SL_TABLE::previous() {
    if (!s_ || !s_->select || !s_->mode) return 0;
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
    if (!s_ || !s_->select || !s_->mode) return 0;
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
    if (!s_ || !s_->select || !s_->mode) return 0;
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

namespace {

VarType ElementType(short c) {
    switch (c) {
    case SQL_C_FLOAT: return vtSingle;
    case SQL_C_DOUBLE: return vtDouble;
    case SQL_C_SLONG: return vtLong;
    case SQL_C_ULONG: return vtUI4;
    case SQL_C_SSHORT: return vtInteger;
    case SQL_C_USHORT: return vtUI2;
    case SQL_C_UTINYINT: return vtByte;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: return vtI1;
    default: return vtDate;
    }
}

// An array's elements as a Variant array from index 0.
int ArrayToVariant(const Column& c, const char* area, Variant* out) {
    const long w = FixedWidth(c.cType);
    SafeArrayRef a = SafeArray::Create1D(ElementType(c.cType), 0, static_cast<long>(c.elements) - 1);
    for (long k = 0; k < c.elements; ++k) {
        int isNull = 0;
        if (!convert_value(&a->At(k), SL_C_VARIANT, -1, area + k * w, c.cType, w, &isNull)) return 0;
    }
    *out = Variant(std::move(a));
    return 1;
}

// A one-dimensional Variant array of at most the column's elements; the rest
// become zero. Nothing is written when an element does not convert.
int VariantToArray(const Column& c, const Variant& v, char* area) {
    const SafeArrayRef& a = v.RawArray();
    if (!v.IsArray() || !a || a->Dims() != 1 || a->Count() > c.elements) return 0;
    const long w = FixedWidth(c.cType);
    std::vector<char> values(static_cast<size_t>(c.bufLength), 0);
    for (long k = 0; k < a->Count(); ++k) {
        const Variant& e = a->Data()[static_cast<size_t>(k)];
        int isNull = 0;
        if (!e.IsEmpty() && !convert_value(values.data() + k * w, c.cType, w, &e, SL_C_VARIANT, -1, &isNull))
            return 0;
    }
    std::memcpy(area, values.data(), values.size());
    return 1;
}

// The whole text of a value of the given type (-1: the column's own, as raw
// as its buffer), as UTF-8; false when it does not convert.
bool TextOf(const Column& c, short type, const void* value, std::string& text, int& isNull) {
    const bool raw = type == -1;
    if (raw) type = c.cType;
    if (type == SL_C_CHAR) {
        const char* p = static_cast<const char*>(value);
        text.assign(p, raw ? strnlen(p, static_cast<size_t>(c.bufLength)) : std::strlen(p));
        return true;
    }
    if (type == SL_C_VARIANT) {
        const Variant* v = static_cast<const Variant*>(value);
        if (v->Type() == vtByRef) v = v->RawRef();
        if (v && v->IsString()) {
            text = v->RawString();
            return true;
        }
    }
    size_t room = 64;
    long length = -1;
    if (type == SL_C_WCHAR) {
        const size_t most = raw ? static_cast<size_t>(c.bufLength) : SIZE_MAX;
        const size_t n = TextBytes(static_cast<const char*>(value), most, 2);
        room = 3 * n / 2 + 1;
        length = static_cast<long>(n);
    }
    std::vector<char> out(room, 0);
    if (length == 0) {
        text.clear();
        return true;
    }
    if (!convert_value(out.data(), SL_C_CHAR, static_cast<long>(room), value, type, length, &isNull)) return false;
    text.assign(out.data(), strnlen(out.data(), room));
    return true;
}

// A text kept outside the row, in the column's C type, ended with a zero.
void StoreText(const Column& c, const std::string& text, std::vector<char>& v) {
    if (c.cType != SQL_C_WCHAR) {
        v.assign(text.begin(), text.end());
        v.push_back(0);
        return;
    }
    const Variant from(text);
    int isNull = 0;
    v.assign((text.size() + 1) * 2, 0);
    convert_value(v.data(), SL_C_WCHAR, static_cast<long>(v.size()), &from, SL_C_VARIANT, -1, &isNull);
    v.resize(TextBytes(v.data(), v.size(), 2) + 2);
}

// Whether a value kept outside the row stands for the column.
bool Outside(const Column& c, const LongValues& values, unsigned short i) {
    return IsLong(c) || (!values.empty() && !values[i].empty());
}

// A binary value as a Variant: its bytes in an array from index 0.
Variant BytesToVariant(const char* bytes, size_t n) {
    SafeArrayRef a = SafeArray::Create1D(vtByte, 0, static_cast<long>(n) - 1);
    for (size_t k = 0; k < n; ++k) a->Data()[k] = Variant(static_cast<uint8_t>(bytes[k]));
    return Variant(std::move(a));
}

// The bytes of a Variant for a binary column: a one-dimensional array of
// values that convert to bytes, or Null.
bool VariantToBytes(const void* value, std::vector<char>& bytes, int& isNull) {
    const Variant* v = static_cast<const Variant*>(value);
    if (v->Type() == vtByRef) v = v->RawRef();
    if (!v) return false;
    isNull = v->IsNull() ? 1 : 0;
    bytes.clear();
    if (isNull) return true;
    const SafeArrayRef& a = v->RawArray();
    if (!v->IsArray() || !a || a->Dims() != 1) return false;
    bytes.resize(static_cast<size_t>(a->Count()));
    for (size_t k = 0; k < bytes.size(); ++k) {
        int none = 0;
        const Variant& e = a->Data()[k];
        if (!e.IsEmpty() && !convert_value(&bytes[k], SL_C_UTINYINT, 1, &e, SL_C_VARIANT, -1, &none)) return false;
    }
    return true;
}

}  // namespace

int SL_TABLE::get(unsigned short i, short type, void* buffer) {
    if (!OpenColumn(s_, i)) return 0;
    State& s = *s_;
    const Column& c = s.def->columns[i];
    const bool null = *s.ind(s.work, i) == SQL_NULL_DATA;
    if (c.kind & SL_ARRAY) {
        if (type == -1) {
            std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength));
        } else if (type == SL_C_VARIANT) {
            if (null) *static_cast<Variant*>(buffer) = Variant::Null();
            else if (!ArrayToVariant(c, s.area(s.work, i), static_cast<Variant*>(buffer))) return 0;
        } else {
            return 0;
        }
        return null ? 0 : 1;
    }
    // A binary longer than its buffer reads whole as a Variant, into a
    // caller's buffer as far as the column's size promises.
    const bool outside = Outside(c, s.longWork, i);
    if (IsBinary(c) && (type == SL_C_VARIANT || (type == -1 && outside))) {
        const char* bytes = outside ? s.longWork[i].data() : s.area(s.work, i);
        const SQLLEN ind = *s.ind(s.work, i);
        const size_t n = outside ? s.longWork[i].size()
                                 : static_cast<size_t>(ind >= 0 ? std::min<SQLLEN>(ind, c.bufLength) : c.bufLength);
        if (type == -1)
            std::memcpy(buffer, bytes, static_cast<size_t>(c.bufLength));
        else
            *static_cast<Variant*>(buffer) = null ? Variant::Null() : BytesToVariant(bytes, n);
        return null ? 0 : 1;
    }
    // A long text reads whole; a text longer than its buffer reads whole as a
    // Variant, into a caller's buffer as far as the column's size promises.
    if (IsLong(c) || (type == SL_C_VARIANT && outside)) {
        static const char none[2] = {0, 0};
        const std::vector<char>& v = s.longWork[i];
        const size_t unit = Unit(c);
        const char* text = v.size() >= unit ? v.data() : none;
        const size_t len = null ? 0 : TextBytes(text, std::max(v.size(), unit), unit);
        int isNull = null ? 1 : 0;
        if (type == -1) {
            CutInto(c, text, len, buffer);
        } else if (!convert_value(buffer, type, -1, text, c.cType, static_cast<long>(len), &isNull)) {
            return 0;
        }
        return null ? 0 : 1;
    }
    if (type == -1) {
        std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength) * c.repeat);
        return null ? 0 : 1;
    }
    // A number in its own type is its bytes: no conversion to run.
    if (type == c.cType && SameNumber(c)) {
        std::memcpy(buffer, s.area(s.work, i), static_cast<size_t>(c.bufLength));
        return null ? 0 : 1;
    }
    int isNull = null ? 1 : 0;
    // Drivers report how long the text is; it need not be terminated.
    SQLLEN len = *s.ind(s.work, i);
    const long srcLen = c.cType == SQL_C_CHAR && len >= 0 ? std::min<long>(len, c.bufLength) : c.bufLength;
    if (!convert_value(buffer, type, -1, s.area(s.work, i), c.cType, srcLen, &isNull)) return 0;
    return null ? 0 : 1;
}

int SL_TABLE::get(const std::string& name, short type, void* buffer) {
    return get(get_colindex(name.c_str()), type, buffer);
}

int SL_TABLE::get_pointer(unsigned short i, char** pointer) {
    if (!OpenColumn(s_, i)) return 0;
    const Column& c = s_->def->columns[i];
    if (Outside(c, s_->longWork, i)) {
        // Room for at least the buffer length, as a bound value area has.
        std::vector<char>& v = s_->longWork[i];
        if (v.size() < static_cast<size_t>(c.bufLength)) v.resize(static_cast<size_t>(c.bufLength), 0);
        *pointer = v.data();
    } else {
        *pointer = s_->area(s_->work, i);
    }
    return *s_->ind(s_->work, i) == SQL_NULL_DATA ? 0 : 1;
}

int SL_TABLE::get(unsigned short i, short type, char** pointer) {
    if (!OpenColumn(s_, i)) return 0;
    const Resolved& d = *s_->def;
    const Column& c = d.columns[i];
    // Only a text shows the same whatever C type the library chose for it.
    if (c.cType != SQL_C_CHAR && d.columns.size() > d.describedCount && !c.described) {
        *pointer = nullptr;
        sl::ReportMessage(s_->conn()->get_environ(), SL_ERR_NO_CTYPE, "%s",
                          sl::LibraryString(sl::kNoCTypeString).c_str());
        return 0;
    }
    (void)type;  // the type only names the caller's view
    return get_pointer(i, pointer);
}

int SL_TABLE::get(const std::string& name, short type, char** pointer) {
    return get(get_colindex(name.c_str()), type, pointer);
}

namespace {

// A typed view of a value area: the column must hold that very C type.
template <class T>
int TypedPointer(SL_TABLE& t, unsigned short i, short type, T** pointer) {
    char* p = nullptr;
    *pointer = nullptr;
    if (i >= t.get_numcols()) return 0;
    if (normalize_c_type(t.get_coltype(i)) != type) {
        const int r = t.get(i, type, &p);  // reports an undescribed column
        (void)r;
        return 0;
    }
    const int r = t.get(i, type, &p);
    *pointer = reinterpret_cast<T*>(p);
    return r;
}

}  // namespace

int SL_TABLE::get(unsigned short i, uint16_t** p) { return TypedPointer(*this, i, SQL_C_USHORT, p); }
int SL_TABLE::get(unsigned short i, uint32_t** p) { return TypedPointer(*this, i, SQL_C_ULONG, p); }
int SL_TABLE::get(unsigned short i, int16_t** p) { return TypedPointer(*this, i, SQL_C_SSHORT, p); }
int SL_TABLE::get(unsigned short i, int32_t** p) { return TypedPointer(*this, i, SQL_C_SLONG, p); }
int SL_TABLE::get(unsigned short i, float** p) { return TypedPointer(*this, i, SQL_C_FLOAT, p); }
int SL_TABLE::get(unsigned short i, tagDATE_STRUCT** p) { return TypedPointer(*this, i, SQL_C_TYPE_DATE, p); }
int SL_TABLE::get(unsigned short i, tagTIME_STRUCT** p) { return TypedPointer(*this, i, SQL_C_TYPE_TIME, p); }
int SL_TABLE::get(unsigned short i, tagTIMESTAMP_STRUCT** p) {
    return TypedPointer(*this, i, SQL_C_TYPE_TIMESTAMP, p);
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

int SL_TABLE::set(unsigned short i, SL_TABLE* source, unsigned short sourceColumn) {
    if (!source || !source->s_ || sourceColumn >= source->get_numcols() || !source->s_->open ||
        i >= get_numcols() || !s_->open)
        return 0;
    if (source->is_null(sourceColumn)) return set_null(i);
    State& from = *source->s_;
    const Column& sc = from.def->columns[sourceColumn];
    const Column& c = s_->def->columns[i];
    // A plain value in the row goes over in its own C type; anything kept
    // outside the row, an array or a group of another shape through a Variant.
    const bool plain = sc.subCols.empty() && !(sc.kind & SL_ARRAY) && !Outside(sc, from.longWork, sourceColumn) &&
                       sc.cType != SQL_C_BINARY && c.subCols.empty();
    if (plain) return set(i, sc.cType, from.area(from.work, sourceColumn));
    if (!sc.subCols.empty() || !c.subCols.empty()) {
        if (sc.subCols.empty() != c.subCols.empty() || sc.cType != c.cType || sc.bufLength != c.bufLength ||
            sc.repeat != c.repeat)
            return 0;
        return set(i, -1, from.area(from.work, sourceColumn));
    }
    Variant v;
    if (!source->get(sourceColumn, SL_C_VARIANT, &v) && !v.IsNull()) return 0;
    return set(i, SL_C_VARIANT, &v);
}

int SL_TABLE::set_null(const std::string& name) { return set_null(get_colindex(name.c_str())); }

int SL_TABLE::set(unsigned short i, short type, const void* value) {
    if (!OpenColumn(s_, i)) return 0;
    State& s = *s_;
    const Column& c = s.def->columns[i];
    char* a = s.area(s.work, i);
    SQLLEN* ind = s.ind(s.work, i);
    if (c.kind & SL_ARRAY) {
        int isNull = 0;
        if (value && value != a) {
            if (type == -1) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (type == SL_C_VARIANT) {
                const Variant* v = static_cast<const Variant*>(value);
                if (v->Type() == vtByRef) v = v->RawRef();
                if (!v) return 0;
                if (v->IsNull()) isNull = 1;
                else if (!VariantToArray(c, *v, a)) return 0;
            } else {
                return 0;
            }
        }
        *ind = isNull ? SQL_NULL_DATA : c.bufLength;
    } else if (IsLong(c)) {
        std::vector<char>& v = s.longWork[i];
        int isNull = 0;
        if (value && value != v.data()) {
            std::string text;
            if (!TextOf(c, type, value, text, isNull)) return 0;
            if (!isNull) StoreText(c, text, v);
        }
        if (v.size() < Unit(c)) v.assign(Unit(c), 0);
        *ind = isNull ? SQL_NULL_DATA : SQL_NTS;
    } else if (c.subCols.size()) {
        if (value && value != a) std::memcpy(a, value, static_cast<size_t>(c.bufLength) * c.repeat);
        for (int k = 0; k < c.repeat; ++k) ind[k] = c.width;
    } else {
        int isNull = 0;
        // A text or binary longer than its buffer, kept whole outside the row.
        std::vector<char>* whole = ReadsWhole(c) && !s.longWork.empty() ? &s.longWork[i] : nullptr;
        const bool text = IsText(c);
        const long room = c.bufLength - static_cast<long>(Terminator(c.cType));
        long length = c.bufLength;  // of a binary
        if (value && value != a && !(whole && !whole->empty() && value == whole->data())) {
            if (whole) whole->clear();
            std::vector<char> bytes;
            if (type == -1) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (IsBinary(c) && type == SL_C_VARIANT) {
                if (!VariantToBytes(value, bytes, isNull)) return 0;
                length = std::min(static_cast<long>(bytes.size()), c.bufLength);
                std::memset(a, 0, static_cast<size_t>(c.bufLength));
                if (length) std::memcpy(a, bytes.data(), static_cast<size_t>(length));
                // Only a width the caller gave cuts a binary.
                if (whole && bytes.size() > static_cast<size_t>(c.bufLength)) *whole = std::move(bytes);
            } else if (type == c.cType && SameNumber(c)) {
                std::memcpy(a, value, static_cast<size_t>(c.bufLength));
            } else if (!convert_value(a, c.cType, room, value, type, -1, &isNull)) {
                return 0;
            }
            if (text && !isNull) std::memset(a + room, 0, Unit(c));
            // Only a width the caller gave cuts a text; the driver's may be
            // no more than a default.
            if (whole && text && !isNull && type != -1 && DriverWidth(c) &&
                TextBytes(a, static_cast<size_t>(c.bufLength), Unit(c)) >= static_cast<size_t>(room)) {
                std::string all;
                int none = 0;
                std::vector<char> v;
                if (TextOf(c, type, value, all, none) && !none) StoreText(c, all, v);
                if (v.size() > static_cast<size_t>(c.bufLength)) *whole = std::move(v);
            }
        }
        if (isNull) {
            *ind = SQL_NULL_DATA;
            if (whole) whole->clear();
        } else if (text) {
            *ind = SQL_NTS;
        } else {
            *ind = whole && !whole->empty() ? static_cast<SQLLEN>(whole->size()) : length;
        }
    }
    s.changed[i] = true;
    return 1;
}

int SL_TABLE::set(const std::string& name, short type, const void* value) {
    return set(get_colindex(name.c_str()), type, value);
}

int SL_TABLE::set_null(unsigned short i) {
    if (!OpenColumn(s_, i)) return 0;
    if (!s_->longWork.empty() && !IsLong(s_->def->columns[i])) s_->longWork[i].clear();
    for (int k = 0; k < s_->def->columns[i].repeat; ++k) *s_->ind(s_->work, i, k) = SQL_NULL_DATA;
    // Writes send the changed columns only: a NULL set is one.
    s_->changed[i] = true;
    return 1;
}

int SL_TABLE::is_null(unsigned short i) {
    if (!OpenColumn(s_, i)) return 0;
    return *s_->ind(s_->work, i) == SQL_NULL_DATA ? 1 : 0;
}

unsigned short SL_TABLE::get_colindex(const char* name) {
    if (!s_ || !s_->def || !name) return SL_NOCOLUMN;
    for (unsigned short i = 0; i < get_numcols(); ++i) {
        const Column& c = s_->def->columns[i];
        if (!strcasecmp(c.name.c_str(), name) || (!c.qualName.empty() && !strcasecmp(c.qualName.c_str(), name)))
            return i;
    }
    return SL_NOCOLUMN;
}

int SL_TABLE::insert(uint32_t code) {
    if (!s_ || !EnsureSelect(*s_)) return 0;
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
    if (!s_ || !s_->open) return 0;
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
    SQLULEN size = c.width > 0 ? static_cast<SQLULEN>(c.width) : 1;
    if (c.cType == SQL_C_TYPE_TIMESTAMP) size = 23;
    const SQLSMALLINT digits = c.cType == SQL_C_TYPE_TIMESTAMP ? 3 : 0;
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
// column, floats by the value read.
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
                out += Quote(s.conn(), names[k]) + " = ?";
                params.push_back({i, static_cast<int>(k)});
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

// A keyless row without an identity is told apart by all its values: only
// when exactly one row has them may it be written (a view may have twins).
bool OneRowMatches(SL_TABLE::State& s, const std::string& where,
                   const std::vector<std::pair<unsigned short, int>>& params, const char* what) {
    if (s.def->keyCount || (!params.empty() && params[0].first == SL_NOCOLUMN)) return true;
    SL_STATEMENT count(s.conn(), 0, 1, 0);
    const std::string sql = "select count(*) from " + s.def->tableName + (where.empty() ? "" : " where " + where);
    unsigned short n = 1;
    SQLINTEGER rows = 0;
    SQLLEN ind = 0;
    if (!count.prepare_no_fmt(sql.c_str()) || !BindWhere(s, count, n, params) || !count.execute() ||
        !SQL_SUCCEEDED(SQLFetch(count.get_hstmt())) ||
        !SQL_SUCCEEDED(SQLGetData(count.get_hstmt(), 1, SQL_C_SLONG, &rows, 0, &ind)))
        return false;
    if (rows > 1)
        sl::ReportMessage(s.conn()->get_environ(), SL_ERR_GENERAL,
                          "The %s of a row of '%s' was refused: %ld rows hold the same values and the table "
                          "offers no row identity.",
                          what, s.def->tableName.c_str(), static_cast<long>(rows));
    return rows == 1;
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
    if (!s_ || !s_->open) return 0;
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
        if (s.changed[i] && i != s.def->autoIncrement) cols.push_back(i);
    if (cols.empty()) return 1;
    std::vector<std::pair<unsigned short, int>> setParams, whereParams;
    const std::string sets = Names(s, cols, " = ?", ", ", &setParams);
    const std::string where = WhereRead(s, whereParams);
    const bool returning = !whereParams.empty() && whereParams[0].first == SL_NOCOLUMN &&
                           s.ident == Resolved::Identity::Ctid;
    if (!OneRowMatches(s, where, whereParams, "change")) return 0;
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
    if (!s_ || !EnsureSelect(*s_) || !s_->available || !(s_->openFlags & SL_STMT_UPDATABLE)) return 0;
    State& s = *s_;
    std::vector<std::pair<unsigned short, int>> params;
    const std::string where = WhereRead(s, params);
    if (!OneRowMatches(s, where, params, "delete")) return 0;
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
    return touched == 1 ? 1 : 0;
}

int SL_TABLE::flush_bulk_insert() {
    if (!s_ || !s_->bulkRows) return 1;
    const uint32_t n = s_->bulkRows;
    s_->bulkRows = 0;
    return SendInsert(*s_, s_->bulk.data(), n, s_->longBulk.empty() ? nullptr : s_->longBulk.data());
}

int SL_TABLE::copy_row(SL_TABLE* source) {
    if (!s_ || !source || source == this || !source->s_ || source->s_->def != s_->def || !s_->open ||
        !source->s_->open)
        return 0;
    s_->work = source->s_->work;
    s_->longWork = source->s_->longWork;
    return 1;
}
