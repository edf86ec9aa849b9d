#pragma once
// A form's stored settings as one table: each row a key of one registry
// section, the place the value lives, its default and its range. Loading,
// saving and resetting walk the same rows, so a key is named once and its
// default stands in one place. A stored text that does not read as the row's
// kind gives the default; numbers are clamped to the range.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "platform/oleaut/Variant.h"

namespace settingstable {

// A logical text: "True"/"False" or a number (0 false); anything else the default.
bool ParseBool(const std::string& text, bool defaultValue);
// A whole number (rounded half to even) clamped to min..max; anything else the default.
int32_t ParseInt(const std::string& text, int32_t defaultValue, int32_t minValue, int32_t maxValue);

enum class Kind { Bool, Int, Text };

struct Row {
    std::string key;
    Kind kind = Kind::Text;
    Variant defaultValue;
    int32_t min = INT32_MIN, max = INT32_MAX;
    // Allowed values of an Int row; empty: the whole range.
    std::vector<int32_t> allowed;
    std::function<Variant()> get;
    std::function<void(const Variant&)> set;
    // False for a row the form reads in a step of its own (it is still saved and reset).
    bool loadWithTable = true;
};

class Table {
public:
    explicit Table(std::string section) : section_(std::move(section)) {}

    // Rows over a member of a struct reached through `target`; the default is
    // the member's value in a default-made struct.
    template <class T>
    Table& Bool(std::string key, T& (*target)(), bool T::*member) {
        return add(memberRow(std::move(key), Kind::Bool, target, member, INT32_MIN, INT32_MAX));
    }
    template <class T>
    Table& Int(std::string key, T& (*target)(), int32_t T::*member, int32_t min, int32_t max) {
        return add(memberRow(std::move(key), Kind::Int, target, member, min, max));
    }
    template <class T>
    Table& Text(std::string key, T& (*target)(), std::string T::*member) {
        return add(memberRow(std::move(key), Kind::Text, target, member, INT32_MIN, INT32_MAX));
    }
    // Rows over a getter and a setter: a control's value, or one with side effects.
    Table& Bool(std::string key, bool defaultValue, std::function<bool()> get, std::function<void(bool)> set);
    Table& Int(std::string key, int32_t defaultValue, int32_t min, int32_t max, std::function<int32_t()> get,
               std::function<void(int32_t)> set);
    Table& Text(std::string key, std::string defaultValue, std::function<std::string()> get,
                std::function<void(const std::string&)> set);
    // Any other row.
    Table& add(Row row);
    // Limits the last row added to these values.
    Table& OneOf(std::vector<int32_t> allowed);
    // The form reads the last row added in a step of its own.
    Table& LoadsApart();

    const std::string& Section() const { return section_; }
    const std::vector<Row>& Rows() const { return rows_; }
    const Row* Find(const std::string& key) const;
    std::vector<std::string> Keys() const;

    // The stored value of a row, read and checked; the default when it does not read.
    Variant Read(const Row& row) const;
    // Each row that loads with the table, in order. Each row is its own step:
    // one failing row leaves the others loading.
    void Load() const;
    void Save() const;
    void Reset() const;

private:
    template <class T, class M>
    static Row memberRow(std::string key, Kind kind, T& (*target)(), M T::*member, int32_t min, int32_t max) {
        static const T pristine{};
        Row r;
        r.key = std::move(key);
        r.kind = kind;
        r.defaultValue = Variant(pristine.*member);
        r.min = min;
        r.max = max;
        r.get = [target, member] { return Variant(target().*member); };
        r.set = [target, member, kind](const Variant& v) {
            if constexpr (std::is_same_v<M, bool>) {
                (void)kind;
                target().*member = v.ToBool();
            } else if constexpr (std::is_same_v<M, int32_t>) {
                target().*member = v.ToInt32();
            } else {
                target().*member = v.ToString();
            }
        };
        return r;
    }

    std::string section_;
    std::vector<Row> rows_;
};

}  // namespace settingstable
