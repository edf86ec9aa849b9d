/*
 * Turns the static column declarations of a record class into the column descriptions the storage
 * library binds by. The constructor settles the database version first when the class depends on
 * it, then Declare filters the columns by that version and initializes the table. OpenWith later
 * opens it and has the derived class take its pointers into the row. The version is kept on the
 * connection, so records made on one connection share a single successful read.
 */
#include "dataobjects/core/TableRecord.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <string>

#include "storage/sulkan3.h"

namespace tessor {

namespace {

// The ODBC type codes and size settings that Declare copies into one column description.
struct TypeValues {
    short cType, sqlType, sizeCode, columnSize;
    unsigned short longLength;
};

TypeValues ValuesOf(ColumnType t) {
    switch (t) {
    case ColumnType::Long: return {SQL_C_SLONG, SQL_INTEGER, -2, 0, 0};
    case ColumnType::ULong: return {SQL_C_ULONG, SQL_INTEGER, -2, 0, 0};
    case ColumnType::Short: return {SQL_C_SSHORT, SQL_SMALLINT, -2, 0, 0};
    case ColumnType::Tiny: return {SQL_C_STINYINT, SQL_TINYINT, -2, 0, 0};
    case ColumnType::UTiny: return {SQL_C_UTINYINT, SQL_TINYINT, -2, 0, 0};
    case ColumnType::Double: return {SQL_C_DOUBLE, SQL_DOUBLE, -2, 0, 0};
    case ColumnType::Date: return {SQL_C_DATE, SQL_DATE, -2, 0, 0};
    case ColumnType::Timestamp: return {SQL_C_TIMESTAMP, SQL_TIMESTAMP, -2, 0, 0};
    case ColumnType::Text: return {SQL_C_CHAR, SQL_CHAR, -3, -2, 0};
    case ColumnType::Text1: return {SQL_C_CHAR, SQL_CHAR, 1, -2, 0};
    case ColumnType::Memo: return {SQL_C_CHAR, SQL_CHAR, -3, -2, 2048};
    case ColumnType::Binary255: return {SQL_C_BINARY, SQL_BINARY, 255, -2, 0};
    }
    return {SQL_C_CHAR, SQL_CHAR, -3, -2, 0};
}

}  // namespace

const RecordClass* FindRecordClass(std::string_view name) {
    for (const RecordClass* c : RecordClasses())
        if (name == c->name) return c;
    return nullptr;
}

// Each step that fails gives -1, so a caller needs only one test for an unknown version.
std::int32_t ReadDatabaseVersion(SL_CONNECT* connection) {
    if (!connection) return -1;
    SL_STATEMENT st;
    if (!st.initialize(connection, 0, 1, 0)) return -1;
    if (!st.execute_no_fmt("select version from DB_VERSION")) return -1;
    const unsigned short col = st.get_colindex("Version");
    // The column is looked up before the fetch; index 0 counts as not found.
    if (!col || !st.fetch(SQL_FETCH_NEXT)) return -1;
    SQLUINTEGER v = 0;
    long ind = 0;
    // A NULL leaves v at its initial 0, so the indicator is tested to keep it from passing as
    // version 0.
    if (!st.get_data(col, SQL_C_ULONG, &v, -2, &ind) || ind == SQL_NULL_DATA) return -1;
    // A version past the signed range would read as -1 or below.
    if (v > static_cast<SQLUINTEGER>(std::numeric_limits<std::int32_t>::max())) return -1;
    return static_cast<std::int32_t>(v);
}

std::int32_t DatabaseVersion(SL_CONNECT* connection) {
    static constexpr const char* kKey = "tessor.DB_VERSION";
    if (!connection) return -1;
    long kept = -1;
    if (connection->get_kept_number(kKey, &kept)) return static_cast<std::int32_t>(kept);
    const std::int32_t version = ReadDatabaseVersion(connection);
    // Only a version that was read is kept; keeping -1 would make one failed read last as long as
    // the connection's kept numbers.
    if (version >= 0) connection->keep_number(kKey, version);
    return version;
}

TableRecord::TableRecord(const RecordClass& cls, SL_CONNECT* connection, SL_TABLECACHE* cache, const char* statement)
    : class_(&cls) {
    std::int32_t version = -1;
    if (cls.byVersion) {
        version = DatabaseVersion(connection);
        version_ = version;
        // Leaves header_ null and the table uninitialized, so DeclaredCount gives 0.
        if (version < 0) return;
    }
    // A statement runs once to learn its columns: the first open reads that result.
    Declare(connection, cache, version, statement ? statement : cls.table,
            statement ? std::uint32_t(SL_DEF_QUERY | SL_DEF_KEEPPROBE) : 0u);
}

TableRecord::~TableRecord() = default;

void TableRecord::Declare(SL_CONNECT* connection, SL_TABLECACHE* cache, std::int32_t version, const char* name,
                          std::uint32_t defFlags) {
    // A derived constructor that calls Declare itself gets the version filter by passing a version
    // of 0 or more, even when its class is not marked byVersion.
    const bool byVersion = class_->byVersion || version >= 0;
    unsigned short count = 0;
    for (const ColumnDecl& c : class_->columns)
        if (!byVersion || RecordClass::Declares(c, version)) ++count;
    // The header is sized by the count above, so both loops must apply the same filter. With
    // aboveVersion 90 and belowVersion 0, a column is counted and filled at version 91 and skipped
    // in both loops at 90.
    header_ = std::make_unique<SL_COLINFOHEADER>(0, count);
    const bool oracle = is_oracle8() != 0;
    unsigned short i = 0;
    for (const ColumnDecl& c : class_->columns) {
        if (byVersion && !RecordClass::Declares(c, version)) continue;
        SL_COLINFO& ci = *header_->colinfo(i++);
        const TypeValues t = ValuesOf(c.type);
        ci.kind = c.key ? SL_KEY : SL_FIELD;
        ci.c_type = t.cType;
        ci.sql_type = t.sqlType;
        ci.size_code = t.sizeCode;
        ci.column_size = t.columnSize;
        ci.long_length = t.longLength;
        ci.digits = 0;
        ci.repeat = 0;
        ci.name = oracle && c.oracleName ? c.oracleName : c.name;
        ci.description = nullptr;
        ci.display_name = nullptr;
    }
    SL_TABLEDEF def(1);
    def.flags = defFlags;
    def.cache = cache;
    def.connect = connection;
    // The definition gets a plain pointer; the record itself owns the header through header_.
    def.header = header_.get();
    def.name = name;
    initialize(&def);
}

int TableRecord::OpenWith(std::uint32_t flags, const char* text) {
    // The views go with the row: taken when it is laid out (at open, or at the first select).
    set_layout_hook([this] { TakeViews(); });
    return open(flags, text) ? 1 : 0;
}

int TableRecord::Open(std::uint32_t flags) { return OpenWith(flags, nullptr); }

}  // namespace tessor
