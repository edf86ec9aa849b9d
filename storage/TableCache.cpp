// Table cache files: a resolved definition stored at a descriptor's position,
// so that tables can be laid out again without the probe select. A record is
// outside bytes when read: every count and length is checked against what the
// file holds and against the row layout before anything is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/Internal.h"
#include "storage/TableDef.h"
#include "storage/sltable.h"
#include "platform/storage/FileMode.h"

namespace {

using Resolved = SL_TABLECACHE::Resolved;
using Column = Resolved::Column;

constexpr uint16_t kFormatTag = 2;
constexpr size_t kLayoutSize = 32;
// Longest group pattern: the table code formats sub-column names into 256 bytes.
constexpr size_t kMaxPattern = 255;

template <class T>
bool Fits16(T v) {
    return std::in_range<uint16_t>(v);
}

// Width of the fixed-size C types; 0 for texts and binaries; -1 for types a
// row cannot hold.
long TypeWidth(short c) {
    if (const long w = sl::FixedWidth(c)) return w;
    return c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY ? 0 : -1;
}

}  // namespace

namespace sl {

bool SubName(const std::string& pattern, int k, std::string& out) {
    out.clear();
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i < pattern.size() && pattern[i] == '%') {
            out += '%';
            continue;
        }
        const bool zero = i < pattern.size() && pattern[i] == '0';
        if (zero) ++i;
        int width = 0, digits = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && digits < 2; ++i, ++digits)
            width = width * 10 + (pattern[i] - '0');
        if (i >= pattern.size() || pattern[i] != 'd' || ++conversions > 1) return false;
        char text[32];
        std::snprintf(text, sizeof text, zero ? "%0*d" : "%*d", width, k);
        out += text;
    }
    return conversions == 1;
}

}  // namespace sl

namespace {

using sl::SubName;

using sl::Get16;
using sl::Get32;
using sl::Put16;
using sl::Put32;
using sl::WriteAll;

bool IsGroup(const Column& c) { return c.kind & SL_GROUP; }
bool IsArray(const Column& c) { return c.kind & SL_ARRAY; }
// Fields of a column: an array has one per element.
size_t FieldsOf(const Column& c) { return IsArray(c) ? c.elements : 1; }
// The repeat count of a column record: a group's values or an array's elements.
uint16_t RepeatOf(const Column& c) {
    return IsGroup(c) ? static_cast<uint16_t>(c.repeat) : IsArray(c) ? c.elements : 0;
}

// Whether the record format holds the definition: 16-bit sizes and counts,
// kinds the reader takes, group patterns that read back, a header pool within
// 64 KiB.
bool Storable(const Resolved& r, size_t& longest, size_t& fields) {
    if (!r.resolved || !r.hasLayout || (r.flags & SL_DEF_QUERY) || r.tableName.empty() ||
        !Fits16(r.tableName.size() + 1) || r.columns.empty() || !Fits16(r.columns.size()) ||
        r.describedCount > r.columns.size() || !Fits16(r.rowLength) || !Fits16(r.describedRowLength))
        return false;
    size_t pool = 0;
    longest = 0;
    fields = 0;
    std::string name;
    for (size_t i = 0; i < r.columns.size(); ++i) {
        const Column& c = r.columns[i];
        const uint16_t kinds = i < r.describedCount ? SL_FIELD | SL_KEY | SL_GROUP | SL_ARRAY : SL_FIELD;
        if ((c.kind & ~kinds) || (IsGroup(c) && IsArray(c)) || (IsArray(c) && (!c.elements || c.repeat != 1)))
            return false;
        fields += FieldsOf(c);
        if (!Fits16(c.offset) || !Fits16(c.width) || !Fits16(c.bufLength) || c.repeat < 1 ||
            !Fits16(c.repeat) || c.name.empty() || c.resultCol < 1)
            return false;
        if (IsGroup(c) ? c.subCols.size() != static_cast<size_t>(c.repeat) || c.name.size() > kMaxPattern ||
                             !SubName(c.name, 1, name)
                       : !c.subCols.empty())
            return false;
        // The slots hold undescribed names; qualified names are not stored.
        if (i >= r.describedCount) longest = std::max(longest, c.name.size());
        pool += c.name.size() + 1 + (c.uiName != c.name ? c.uiName.size() + 1 : 0);
    }
    // The longest name the driver reported is kept too (for get_maxcolname).
    if (longest && r.maxColName < 0xffff) longest = std::max<size_t>(longest, r.maxColName);
    return Fits16(pool) && longest < 0xffff && Fits16(fields);
}

// Reads from the descriptor as the data arrives: a length read from the file
// never allocates more than the bytes actually there (plus one chunk).
struct Input {
    int fd;
    bool bytes(void* data, size_t n) { return sl::ReadAll(fd, data, n); }
    bool text(size_t n, std::string& out) {
        out.clear();
        char chunk[4096];
        while (n) {
            const size_t k = std::min(n, sizeof chunk);
            if (!bytes(chunk, k)) return false;
            out.append(chunk, k);
            n -= k;
        }
        return true;
    }
    bool u16(uint16_t& v) {
        unsigned char b[2];
        if (!bytes(b, 2)) return false;
        v = Get16(b);
        return true;
    }
    bool u32(uint32_t& v) {
        unsigned char b[4];
        if (!bytes(b, 4)) return false;
        v = Get32(b);
        return true;
    }
};

// A stored name: the text up to its terminator, which must lie in the field.
bool NameIn(const std::string& field, std::string& out) {
    const size_t end = field.find('\0');
    if (end == std::string::npos || end == 0) return false;
    out = field.substr(0, end);
    return true;
}

// Checks one column's value area against its C type and places it in the row
// as the table code does.
bool CheckColumn(Column& c, size_t& row) {
    const long fixed = TypeWidth(c.cType);
    if (fixed < 0) return false;
    if (IsArray(c)) {
        // Elements of one fixed width, back to back in one binary value.
        const long whole = fixed * c.elements;
        if (!fixed || c.width != whole || c.bufLength != whole) return false;
    } else if (fixed > 0 && (c.width != fixed || c.bufLength != fixed)) {
        return false;
    }
    // Texts are cut to their buffer (one character at least); a group's
    // indicators claim its width.
    if ((c.cType == SQL_C_CHAR || c.cType == SQL_C_WCHAR) &&
        (c.bufLength < (c.cType == SQL_C_WCHAR ? 2 : 1) || (IsGroup(c) && c.width > c.bufLength)))
        return false;
    if (c.cType == SQL_C_BINARY && c.width > c.bufLength) return false;
    const size_t stored = c.offset;
    row = sl::PlaceColumn(c, row);
    return c.offset == stored;
}

bool ReadRecord(Input& in, Resolved& r, size_t start, uint32_t end) {
    uint16_t longest, secondLength, describedAtResolution, described, columns, results, keys, fields, rowLength,
        describedRowLength;
    uint32_t nameLength;
    if (!in.u32(nameLength) || !in.u16(longest) || !in.u16(secondLength) || !in.u16(describedAtResolution) ||
        !in.u16(described) || !in.u16(columns) || !in.u16(results) || !in.u16(keys) || !in.u16(fields) ||
        !in.u16(rowLength) || !in.u16(describedRowLength))
        return false;
    (void)secondLength;  // second names fill (described - described at resolution) slots: none
    // Arrays bring a field map: at least one field per column.
    if (describedAtResolution != described || described > columns || columns == 0 || fields < columns ||
        keys > described)
        return false;
    std::string field;
    // The name goes into the table's statements: a name that is not one is refused.
    if (!in.text(nameLength & 0xffff, field) || !NameIn(field, r.tableName) ||
        r.tableName.size() + 1 != (nameLength & 0xffff) || !sql::IsQualifiedName(r.tableName))
        return false;
    std::vector<std::string> extra;
    if (columns > described && !longest) return false;
    for (unsigned short i = described; i < columns; ++i) {
        std::string name;
        if (!in.text(static_cast<size_t>(longest) + 1, field) || !NameIn(field, name)) return false;
        extra.push_back(std::move(name));
    }
    // The field map: each column's fields in order, {column, 0}, {column, 1}
    // ... Kept as each column's field count, checked against the columns below.
    std::vector<uint16_t> fieldCounts;
    if (fields != columns) {
        for (unsigned short f = 0; f < fields; ++f) {
            uint16_t column, sub;
            if (!in.u16(column) || !in.u16(sub)) return false;
            if (sub == 0 && column == fieldCounts.size() && column < columns)
                fieldCounts.push_back(1);
            else if (sub != 0 && column + 1u == fieldCounts.size() && sub == fieldCounts.back())
                ++fieldCounts.back();
            else
                return false;
        }
        if (fieldCounts.size() != columns) return false;
    }
    SL_COLINFOHEADER header(0, 0);
    if (!header.read(in.fd) || header.get_count() != columns) return false;

    r.columns.resize(columns);
    r.describedCount = described;
    size_t row = 0;
    unsigned short keyCount = 0;
    for (unsigned short i = 0; i < columns; ++i) {
        const SL_COLINFO& ci = *header.colinfo(i);
        Column& c = r.columns[i];
        c.described = i < described;
        c.kind = ci.kind;
        c.cType = ci.c_type;
        c.longLength = ci.long_length;
        c.sizeCode = ci.size_code;
        c.columnSize = ci.column_size;
        c.digits = ci.digits;
        c.createSqlType = ci.sql_type;
        if (c.described) {
            if ((c.kind & ~(SL_FIELD | SL_KEY | SL_GROUP | SL_ARRAY)) || (IsGroup(c) && IsArray(c)) || !ci.name ||
                !*ci.name)
                return false;
            c.name = ci.name;
            c.uiName = ci.display_name ? ci.display_name : ci.name;
            if (c.kind & SL_KEY) ++keyCount;
        } else {
            if (c.kind & ~SL_FIELD) return false;
            c.name = c.uiName = extra[i - described];
        }
        c.repeat = 1;
        if (IsGroup(c)) {
            if (!ci.repeat || c.name.size() > kMaxPattern) return false;
            c.repeat = ci.repeat;
        } else if (IsArray(c)) {
            if (!ci.repeat) return false;
            c.elements = ci.repeat;
        }
        if (FieldsOf(c) != (fieldCounts.empty() ? 1u : fieldCounts[i])) return false;
        unsigned char l[kLayoutSize];
        if (!in.bytes(l, sizeof l)) return false;
        c.sqlType = static_cast<short>(Get16(l));
        c.resultCol = Get16(l + 2);
        c.offset = Get16(l + 4);
        c.width = Get16(l + 6);
        c.bufLength = Get16(l + 8);
        c.nullable = Get32(l + 16) != 0;
        c.autoUnique = Get32(l + 20) != 0;
        if (c.resultCol < 1 || c.resultCol > results) return false;
        if (IsGroup(c)) {
            c.subCols.resize(static_cast<size_t>(c.repeat));
            for (unsigned short& sub : c.subCols)
                if (!in.u16(sub) || sub < 1 || sub > results) return false;
            if (c.subCols[0] != c.resultCol) return false;
            // Expanded once the file has shown it holds every sub-column.
            std::string sub;
            for (int k = 1; k <= c.repeat; ++k) {
                if (!SubName(c.name, k, sub)) return false;
                c.subNames.push_back(sub);
            }
        }
        if (!CheckColumn(c, row)) return false;
        if (c.autoUnique) r.autoIncrement = i;
        if (i + 1 == described) r.describedRowLength = row;
    }
    r.rowLength = sl::AlignRow(row);
    r.keyCount = keyCount;
    if (keyCount != keys || r.rowLength != rowLength || r.describedRowLength != describedRowLength) return false;
    r.maxColName = longest;
    const off_t at = ::lseek(in.fd, 0, SEEK_CUR);
    return at >= 0 && static_cast<size_t>(at) == end && end > start;
}

}  // namespace

int SL_TABLECACHE::write(int file) {
    Resolved& r = *ensure();
    const off_t at = ::lseek(file, 0, SEEK_CUR);
    if (at < 0 || at > std::numeric_limits<uint32_t>::max() - 16) return 0;
    const uint32_t start = static_cast<uint32_t>(at);
    size_t longest = 0, fields = 0;
    const bool stored = Storable(r, longest, fields);
    std::string head;
    Put16(head, kFormatTag);
    Put32(head, 0);  // the end, once the record is whole
    Put32(head, stored ? 1 : 0);
    std::string layouts;
    std::unique_ptr<SL_COLINFOHEADER> header;
    if (stored) {
        const auto columns = static_cast<uint16_t>(r.columns.size());
        size_t results = 0;
        uint16_t keys = 0;
        for (const Column& c : r.columns) {
            results += IsGroup(c) ? static_cast<size_t>(c.repeat) : 1;
            for (unsigned short rc : c.subCols) results = std::max<size_t>(results, rc);
            results = std::max<size_t>(results, c.resultCol);
        }
        for (unsigned short i = 0; i < r.describedCount; ++i)
            if (r.columns[i].kind & SL_KEY) ++keys;
        if (!Fits16(results)) return 0;
        Put32(head, static_cast<uint32_t>(r.tableName.size() + 1));
        Put16(head, static_cast<uint16_t>(longest));
        Put16(head, 0);
        Put16(head, r.describedCount);
        Put16(head, r.describedCount);
        Put16(head, columns);
        Put16(head, static_cast<uint16_t>(results));
        Put16(head, keys);
        Put16(head, static_cast<uint16_t>(fields));
        Put16(head, static_cast<uint16_t>(r.rowLength));
        Put16(head, static_cast<uint16_t>(r.describedRowLength));
        head.append(r.tableName.c_str(), r.tableName.size() + 1);
        for (size_t i = r.describedCount; longest && i < columns; ++i) {
            std::string slot = r.columns[i].name;
            slot.resize(longest + 1, '\0');
            head += slot;
        }
        if (fields != columns)
            for (unsigned short i = 0; i < columns; ++i)
                for (size_t k = 0; k < FieldsOf(r.columns[i]); ++k) {
                    Put16(head, i);
                    Put16(head, static_cast<uint16_t>(k));
                }
        header = std::make_unique<SL_COLINFOHEADER>(0, columns);
        for (unsigned short i = 0; i < columns; ++i) {
            const Column& c = r.columns[i];
            *header->colinfo(i) = SL_COLINFO{c.kind,
                                             c.cType,
                                             c.longLength,
                                             c.sizeCode,
                                             c.columnSize,
                                             c.digits,
                                             c.createSqlType,
                                             c.name.c_str(),
                                             nullptr,
                                             c.uiName != c.name ? c.uiName.c_str() : nullptr,
                                             RepeatOf(c)};
            Put16(layouts, static_cast<uint16_t>(c.sqlType));
            Put16(layouts, c.resultCol);
            Put16(layouts, static_cast<uint16_t>(c.offset));
            Put16(layouts, static_cast<uint16_t>(c.width));
            Put16(layouts, static_cast<uint16_t>(c.bufLength));
            Put16(layouts, 0);
            Put32(layouts, 0);  // the three pointer words mean nothing in a file
            Put32(layouts, c.nullable ? 1 : 0);
            Put32(layouts, c.autoUnique ? 1 : 0);
            Put32(layouts, 0);
            Put32(layouts, 0);
            if (IsGroup(c))
                for (unsigned short rc : c.subCols) Put16(layouts, rc);
        }
    }
    if (!WriteAll(file, head.data(), head.size())) return 0;
    if (header && (!header->write(file) || !WriteAll(file, layouts.data(), layouts.size()))) return 0;
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    if (end < 0 || end > std::numeric_limits<uint32_t>::max()) return 0;
    std::string patch;
    Put32(patch, static_cast<uint32_t>(end));
    if (::lseek(file, start + 2, SEEK_SET) < 0 || !WriteAll(file, patch.data(), patch.size()) ||
        ::lseek(file, end, SEEK_SET) != end)
        return 0;
    r.dirty = false;
    return 1;
}

int SL_TABLECACHE::read(int file, SL_CONNECT* connect) {
    reset();
    Resolved& r = *ensure();
    r.dirty = false;
    r.connect = connect;
    const off_t at = ::lseek(file, 0, SEEK_CUR);
    Input in{file};
    uint16_t tag = 0;
    uint32_t end = 0, resolved = 0;
    auto fail = [&] {
        reset();
        r.connect = connect;
        return 0;
    };
    if (at < 0 || !in.u16(tag) || !in.u32(end)) return fail();
    const auto start = static_cast<size_t>(at);
    if (tag != kFormatTag) {
        // Another format: skipped whole; the definition is resolved again.
        if (end < start + 6 || ::lseek(file, end, SEEK_SET) != static_cast<off_t>(end)) return fail();
        r.dirty = true;
        return 1;
    }
    if (!in.u32(resolved) || resolved > 1) return fail();
    if (!resolved) return end == start + 10 ? 1 : fail();
    if (!ReadRecord(in, r, start, end)) return fail();
    r.hasLayout = true;
    r.resolved = true;
    return 1;
}

int SL_TABLECACHE::write_file(const char* path) {
    if (!path || !*path) return 0;
    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = dir + "/.sltcXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return 0;
    bool ok = write(fd) && ::fsync(fd) == 0;
    // The file keeps its permissions; a new one gets the usual ones.
    ok = ok && ::fchmod(fd, filemode::ForReplacement(target)) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.c_str(), path) != 0) {
        ::unlink(name.c_str());
        return 0;
    }
    return 1;
}

int SL_TABLECACHE::read_file(const char* path, SL_CONNECT* connect) {
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        reset();
        return 0;
    }
    const int ok = read(fd, connect);
    ::close(fd);
    return ok;
}
