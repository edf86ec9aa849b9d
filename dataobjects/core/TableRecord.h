#pragma once
// Table records: one class per table of the metering schema (Records.h), each
// an SL_TABLE that declares its table's columns in a fixed order (keys
// first) and whose Open hands out pointer views on chosen columns of the
// current row. Column positions are the indices the entity classes use with
// SL_TABLE::get and set.
//
// The declarations are also the schema: RecordClasses() lists every class with
// its table and columns, and the test schema (dataobjects/core/testing,
// library tessor_testing) is generated from them:
//   #include "dataobjects/core/testing/Schema.h"
//   tessor::testing::CreateSchema(connection, 135);            // an SL_CONNECT*
//   tessor::testing::CreateSchema(connectString, 91, options); // its own connection
// creates every table as the records declare it at that database version
// (text varchar(255), memo text, tiny smallint, timestamp timestamp, keys as
// the primary key), db_version with the version, and the rows the options
// ask for (configuration and uniqueid rows; see Schema.h).
#include <sqltypes.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "storage/sltable.h"

namespace tessor {

// The type labels of a declaration; each stands for a C type, an SQL type and
// a size code of the storage library.
enum class ColumnType : std::uint8_t { Long, ULong, Short, Tiny, UTiny, Double, Date, Timestamp, Text, Text1, Memo, Binary255 };

struct ColumnDecl {
    const char* name;
    ColumnType type;
    bool key;
    const char* oracleName;     // the name on Oracle databases, when it differs
    std::int32_t aboveVersion;  // declared only on databases above this version (-1: always)
    std::int32_t belowVersion;  // declared only on databases below this version (0: always)
};

class TableRecord;

struct RecordClass {
    const char* name;   // "ConfigurationRecord"
    const char* table;  // as the database names it; null for a select
    std::span<const ColumnDecl> columns;
    bool byVersion;  // reads the database version first: its columns depend on it
    // A record of the class on the connection (SystemRightQuery: user 0, no limit).
    std::unique_ptr<TableRecord> (*create)(SL_CONNECT* connection);

    // Whether a database of the version has the column (version -1: unknown).
    static bool Declares(const ColumnDecl& c, std::int32_t version) {
        return (c.aboveVersion < 0 || version > c.aboveVersion) && (c.belowVersion == 0 || version < c.belowVersion);
    }
};

// Every record class, in name order.
std::span<const RecordClass* const> RecordClasses();
const RecordClass* FindRecordClass(std::string_view name);

// The schema version in DB_VERSION, or -1 when the table is missing, empty or
// its value is no unsigned 32-bit number.
std::int32_t ReadDatabaseVersion(SL_CONNECT* connection);
// The same, read once a login: the records that declare their columns by
// version ask it each time they are made. A version that does not read is
// asked again the next time.
std::int32_t DatabaseVersion(SL_CONNECT* connection);

class TableRecord : public SL_TABLE {
public:
    virtual ~TableRecord();
    TableRecord(const TableRecord&) = delete;
    TableRecord& operator=(const TableRecord&) = delete;

    // Opens the table with the caller's flags and takes the views: 1, or 0
    // when the table did not open (views left as they were).
    int Open(std::uint32_t flags);

    const RecordClass& Class() const { return *class_; }
    // The database version read at construction (classes by version only), else -1.
    std::int32_t Version() const { return version_; }
    // Columns declared on this database; 0 when the version could not be read.
    unsigned short DeclaredCount() const { return header_ ? header_->get_count() : 0; }

protected:
    // Declares the class's columns and binds the table to `name` (the table,
    // or a select with SL_DEF_QUERY). A class by version reads it first and
    // stays without a definition when it cannot.
    TableRecord(const RecordClass& cls, SL_CONNECT* connection, SL_TABLECACHE* cache, const char* statement = nullptr);
    // Only the class: the derived constructor binds with Declare.
    explicit TableRecord(const RecordClass& cls) : class_(&cls) {}
    void Declare(SL_CONNECT* connection, SL_TABLECACHE* cache, std::int32_t version, const char* name,
                 std::uint32_t defFlags);
    void SetVersion(std::int32_t v) { version_ = v; }

    int OpenWith(std::uint32_t flags, const char* text);
    virtual void TakeViews() {}
    // The address of the column's value in the work row, read as T: a view of
    // another width than the column's reads its first bytes (the low half of
    // a 32-bit value, the date part of a timestamp).
    template <class T>
    void View(unsigned short column, T*& view) {
        char* p = nullptr;
        get(column, &p);
        view = reinterpret_cast<T*>(p);
    }

private:
    const RecordClass* class_;
    std::int32_t version_ = -1;
    std::unique_ptr<SL_COLINFOHEADER> header_;
};

}  // namespace tessor
