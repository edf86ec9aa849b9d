#include "dataobjects/core/Query.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <vector>

#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

std::int32_t StringVPrintf(std::string& text, const char* format, va_list args, bool append) {
    const size_t offset = append ? text.size() : 0;
    size_t size = std::max<size_t>(text.capacity(), 256);
    size = std::max(size, offset + 1);
    for (;;) {
        text.resize(size);
        va_list copy;
        va_copy(copy, args);
        const std::int32_t room = static_cast<std::int32_t>(size - offset);
        const std::int32_t n = tk_vsnprintf(text.data() + offset, room, format, copy);
        va_end(copy);
        if (n < 0) {
            text.resize(offset);
            return 0;
        }
        const size_t length = static_cast<size_t>(n);
        // The formatter needs room for its terminator as well.
        if (offset + length < size) {
            text.resize(offset + length);
            return n;
        }
        size = 2 * (offset + length);
    }
}

std::int32_t StringPrintfUnchecked(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::int32_t n = StringVPrintf(text, format, args, false);
    va_end(args);
    return n;
}

FindValue FindValue::OleDate(double date) {
    TK_TIMESTAMP_STRUCT t{};
    tk_date_to_timestamp(date, &t);
    TIMESTAMP_STRUCT ts{t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
    return FindValue(ts);
}

namespace {

// What vfind reads for one value: an int for a number column, a pointer for
// a text or a date.
struct Slot {
    bool pointer;
    int integer;
    const void* address;
};

// Values a find passes at most.
constexpr size_t kMaxValues = 6;

// vfind takes its values as variable arguments; these pass each in the very
// type vfind reads for its column, so no argument ever holds another type.
// One value per key column:
template <class... A>
int ForwardKeys(SL_TABLE& t, const Slot* s, const Slot* end, A... a) {
    if (s == end) return t.find(-1, a...);
    if constexpr (sizeof...(A) < kMaxValues) {
        if (s->pointer) return ForwardKeys(t, s + 1, end, a..., s->address);
        return ForwardKeys(t, s + 1, end, a..., s->integer);
    } else {
        return 0;
    }
}

// The first value, then (column index, value) pairs ended by SL_NOCOLUMN:
template <class... A>
int ForwardPairs(SL_TABLE& t, short first, const Slot* s, const Slot* end, const unsigned short* columns, A... a) {
    if (s == end) return t.find(first, a..., int(SL_NOCOLUMN));
    if constexpr (sizeof...(A) < 2 * kMaxValues - 1) {
        if (s->pointer) return ForwardPairs(t, first, s + 1, end, columns + 1, a..., int(*columns), s->address);
        return ForwardPairs(t, first, s + 1, end, columns + 1, a..., int(*columns), s->integer);
    } else {
        return 0;
    }
}

bool IsIntegerType(short c) {
    switch (c) {
    case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_LONG: case SQL_C_SSHORT: case SQL_C_USHORT: case SQL_C_SHORT:
    case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_TINYINT: case SQL_C_BIT:
        return true;
    default: return false;
    }
}

// The value as the column's find reads it; false when it does not suit the column.
// Dates are converted into `date` or `stamp`, which must outlive the find.
bool SlotFor(SL_TABLE& t, unsigned short column, const FindValue& v, DATE_STRUCT& date, TIMESTAMP_STRUCT& stamp,
             Slot& out) {
    // The column's type, 0 past the columns (a described one's needs no layout yet).
    const short type = normalize_c_type(t.get_coltype(column));
    if (!type) return false;
    const bool isDate = v.kind() == FindValue::Kind::Date || v.kind() == FindValue::Kind::Timestamp;
    if (IsIntegerType(type)) {
        if (v.kind() != FindValue::Kind::Integer) return false;
        out = {false, v.integer(), nullptr};
        return true;
    }
    switch (type) {
    case SQL_C_CHAR:
        if (v.kind() != FindValue::Kind::Text) return false;
        out = {true, 0, v.text().c_str()};
        return true;
    case SQL_C_TYPE_DATE:
        if (!isDate) return false;
        date = {v.timestamp().year, v.timestamp().month, v.timestamp().day};
        out = {true, 0, &date};
        return true;
    case SQL_C_TYPE_TIMESTAMP:
        if (!isDate) return false;
        stamp = v.timestamp();
        out = {true, 0, &stamp};
        return true;
    default: return false;  // doubles, binaries, wide texts: no key of the schema
    }
}

}  // namespace

int TableFindByKey(SL_TABLE& table, std::span<const FindValue> keys) {
    const unsigned short count = table.get_keycount();
    if (keys.size() != count || count == 0 || count > kMaxValues) return 0;
    std::array<Slot, kMaxValues> slots{};
    std::array<DATE_STRUCT, kMaxValues> dates{};
    std::array<TIMESTAMP_STRUCT, kMaxValues> stamps{};
    for (unsigned short i = 0; i < count; ++i)
        if (!SlotFor(table, i, keys[i], dates[i], stamps[i], slots[i])) return 0;
    return ForwardKeys(table, slots.data(), slots.data() + count);
}

int TableFindByColumns(SL_TABLE& table, std::span<const ColumnValue> columns) {
    if (columns.empty() || columns.size() > kMaxValues) return 0;
    std::array<Slot, kMaxValues> slots{};
    std::array<DATE_STRUCT, kMaxValues> dates{};
    std::array<TIMESTAMP_STRUCT, kMaxValues> stamps{};
    std::array<unsigned short, kMaxValues> indices{};
    for (size_t k = 0; k < columns.size(); ++k) {
        if (!SlotFor(table, columns[k].column, columns[k].value, dates[k], stamps[k], slots[k])) return 0;
        indices[k] = columns[k].column;
    }
    // The first value goes without its index (it is vfind's first argument).
    Slot first = slots[0];
    const Slot* rest = slots.data() + 1;
    const Slot* end = slots.data() + columns.size();
    const short c0 = static_cast<short>(indices[0]);
    if (first.pointer)
        return ForwardPairs(table, c0, rest, end, indices.data() + 1, first.address);
    return ForwardPairs(table, c0, rest, end, indices.data() + 1, first.integer);
}

int TableFindWhere(SL_TABLE& table, const char* condition, std::span<const FindValue> values) {
    std::vector<SL_PARAM> params;
    std::vector<std::int32_t> integers(values.size());
    std::vector<double> doubles(values.size());
    std::vector<DATE_STRUCT> dates(values.size());
    std::vector<TIMESTAMP_STRUCT> stamps(values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        const FindValue& v = values[k];
        switch (v.kind()) {
        case FindValue::Kind::Integer:
            integers[k] = v.integer();
            params.push_back({SL_C_SLONG, &integers[k]});
            break;
        case FindValue::Kind::Double:
            doubles[k] = v.number();
            params.push_back({SL_C_DOUBLE, &doubles[k]});
            break;
        case FindValue::Kind::Text: params.push_back({SL_C_CHAR, v.text().c_str()}); break;
        case FindValue::Kind::Date:
            dates[k] = {v.timestamp().year, v.timestamp().month, v.timestamp().day};
            params.push_back({SL_C_TYPE_DATE, &dates[k]});
            break;
        case FindValue::Kind::Timestamp:
            stamps[k] = v.timestamp();
            params.push_back({SL_C_TYPE_TIMESTAMP, &stamps[k]});
            break;
        }
    }
    return table.wfind_bound(condition, static_cast<unsigned short>(params.size()), params.data());
}

}  // namespace tessor
