#pragma once
// The finds every entity class positions its table record with, and the
// printf-into-string the SQL texts are built with. Values reach the database
// as bound parameters, never pasted into the text: a find takes a list of
// typed values, and a condition marks the place of each with '?'.
#include <sqltypes.h>

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "storage/sltable.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

// Formats with the toolkit formatter into `text`, replacing its contents, or
// after them when appending; the text ends exactly as long as it is. Returns
// the length of the formatted part.
std::int32_t StringVPrintf(std::string& text, const char* format, va_list args, bool append);
std::int32_t StringPrintfUnchecked(std::string& text, const char* format, ...);

template <typename... A>
std::int32_t StringPrintf(std::string& text, const char* format, A... args) {
    static_assert((tk::kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return StringPrintfUnchecked(text, format, tk::Pass(args)...);
}

// One value of a find: a whole number, a double, a text, a date or a
// timestamp (an OLE date is taken as a timestamp).
class FindValue {
public:
    enum class Kind { Integer, Double, Text, Date, Timestamp };

    template <typename T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) <= 4, int> = 0>
    FindValue(T v) : kind_(Kind::Integer), integer_(static_cast<std::int32_t>(v)) {}
    FindValue(double v) : kind_(Kind::Double), double_(v) {}
    FindValue(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
    FindValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FindValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
    FindValue(const DATE_STRUCT& d) : kind_(Kind::Date) { timestamp_ = {d.year, d.month, d.day, 0, 0, 0, 0}; }
    FindValue(const TIMESTAMP_STRUCT& t) : kind_(Kind::Timestamp), timestamp_(t) {}
    static FindValue OleDate(double date);

    Kind kind() const { return kind_; }
    std::int32_t integer() const { return integer_; }
    double number() const { return double_; }
    const std::string& text() const { return text_; }
    const TIMESTAMP_STRUCT& timestamp() const { return timestamp_; }

private:
    Kind kind_;
    std::int32_t integer_ = 0;
    double double_ = 0;
    std::string text_;
    TIMESTAMP_STRUCT timestamp_{};
};

struct ColumnValue {
    unsigned short column;
    FindValue value;
};

// The rows whose key columns, in key order, equal the values (one a key
// column); stands on the first. Nonzero when a row was found. A value that
// does not suit its column (a text for a number, a double) finds nothing.
int TableFindByKey(SL_TABLE& table, std::span<const FindValue> keys);
inline int TableFindByKey(SL_TABLE& table, std::initializer_list<FindValue> keys) {
    return TableFindByKey(table, std::span<const FindValue>(keys.begin(), keys.size()));
}

// The rows whose listed columns equal their values.
int TableFindByColumns(SL_TABLE& table, std::span<const ColumnValue> columns);
inline int TableFindByColumns(SL_TABLE& table, std::initializer_list<ColumnValue> columns) {
    return TableFindByColumns(table, std::span<const ColumnValue>(columns.begin(), columns.size()));
}

// The rows that meet the condition (a WHERE text, possibly with ORDER BY),
// each '?' taking the next value. The text is used as it stands.
int TableFindWhere(SL_TABLE& table, const char* condition, std::span<const FindValue> values);
inline int TableFindWhere(SL_TABLE& table, const char* condition, std::initializer_list<FindValue> values = {}) {
    return TableFindWhere(table, condition, std::span<const FindValue>(values.begin(), values.size()));
}

}  // namespace tessor
