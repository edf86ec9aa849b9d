#pragma once
// The resolved definition a table cache holds, shared by the table code and
// the cache files.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "storage/Internal.h"
#include "storage/sltable.h"

struct SL_TABLECACHE::Resolved {
    struct Column {
        uint16_t kind = SL_FIELD;
        short cType = SQL_C_CHAR;
        short sizeCode = -3;
        uint16_t longLength = 0;
        short columnSize = 0, digits = 0, createSqlType = 0;
        std::string name, uiName, qualName, tableName;
        int repeat = 1;  // values in the column (groups)
        uint16_t elements = 0;  // of an array, all in one binary value
        short sqlType = 0;
        unsigned long driverSize = 0;
        unsigned short resultCol = 0;
        std::vector<unsigned short> subCols;
        size_t offset = 0, indOffset = 0;
        long width = 0, bufLength = 0;  // one value
        bool nullable = true, autoUnique = false, described = false;
        std::vector<std::string> subNames;
    };
    uint32_t flags = 0;
    bool resolved = false;
    bool dirty = true;
    bool hasLayout = false;
    // Described columns only: the first select of the table lays it out
    // (callKey: where the call keeps it then).
    bool deferred = false;
    std::string callKey;
    std::string tableName, query;
    unsigned short describedCount = 0, keyCount = 0;
    size_t rowLength = 0, describedRowLength = 0;
    unsigned short autoIncrement = SL_NOCOLUMN;
    unsigned short maxColName = 0;  // the probe's longest qualified column name
    // A row identity the back end offers for writes to a table without keys
    // ("rowid", "ctid"): looked up once, at the first updatable open.
    enum class Identity { Unknown, None, Rowid, Ctid };
    Identity identity = Identity::Unknown;
    std::vector<Column> columns;
    SL_CONNECT* connect = nullptr;
    // A query's open result, kept for the first open (SL_DEF_KEEPPROBE).
    std::shared_ptr<SL_STATEMENT> probe;
};

namespace sl {

// The row layout: each column's value areas, then its SQLLEN indicators, both
// starting on an 8-byte boundary, so that typed views of a row are aligned.
constexpr size_t kRowAlign = 8;
inline size_t AlignRow(size_t n) { return (n + kRowAlign - 1) & ~(kRowAlign - 1); }

// Places a column after `row` bytes of the row; returns where the next begins.
inline size_t PlaceColumn(SL_TABLECACHE::Resolved::Column& c, size_t row) {
    c.offset = AlignRow(row);
    c.indOffset = AlignRow(c.offset + static_cast<size_t>(c.bufLength) * static_cast<size_t>(c.repeat));
    return c.indOffset + sizeof(SQLLEN) * static_cast<size_t>(c.repeat);
}

// Width of the fixed-size C types; 0 for any other.
inline long FixedWidth(short cType) {
    switch (cType) {
    case SQL_C_FLOAT: return 4;
    case SQL_C_DOUBLE: return 8;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME: return 6;
    case SQL_C_TYPE_TIMESTAMP: return 16;
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: return 1;
    case SQL_C_ULONG:
    case SQL_C_SLONG: return 4;
    case SQL_C_USHORT:
    case SQL_C_SSHORT: return 2;
    default: return 0;
    }
}

// A group's sub-column name: the pattern holds one integer conversion ("%d",
// "%02d") and nothing else but "%%". Anything else is refused, never formatted.
bool SubName(const std::string& pattern, int k, std::string& out);

// Whole reads and writes of a file descriptor, and the little-endian fields of
// the header and cache records.
bool WriteAll(int fd, const void* data, size_t n);
bool ReadAll(int fd, void* data, size_t n);
void Put16(std::string& out, uint16_t v);
void Put32(std::string& out, uint32_t v);
uint16_t Get16(const unsigned char* p);
uint32_t Get32(const unsigned char* p);

}  // namespace sl
