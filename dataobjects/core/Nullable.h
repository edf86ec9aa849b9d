#pragma once
// A value with a null flag, as the store's rows, planning records and the
// calculation engine's settings keep them. A null value still holds its type's
// default (-1 for ids, 0 for numbers and dates), which readers of the old
// records relied on.
#include <cstdint>

namespace tessor {

// What a null of its type holds unless told otherwise.
template <class T>
inline constexpr T kNullDefault{};
template <>
inline constexpr std::int32_t kNullDefault<std::int32_t> = -1;

template <class T, class Tag = void>
struct Nullable {
    T value = kNullDefault<T>;
    bool null = true;

    constexpr Nullable() = default;
    constexpr explicit Nullable(T v) : value(v), null(false) {}
    // Also as {value, null}; a bare value never turns into one unasked.
    constexpr Nullable(T v, bool isNull) : value(v), null(isNull) {}
    static constexpr Nullable Null(T defaultValue) { return Nullable(defaultValue, true); }

    constexpr bool IsNull() const { return null; }
    constexpr void Set(T v) {
        value = v;
        null = false;
    }
    constexpr void SetNull(T defaultValue) {
        value = defaultValue;
        null = true;
    }

    // Arithmetic that leaves a null alone.
    Nullable& Add(T v) {
        if (!null) value += v;
        return *this;
    }
    Nullable& Multiply(T v) {
        if (!null) value *= v;
        return *this;
    }
    // A zero divisor leaves the value as it is rather than making it infinite.
    Nullable& Divide(int v) {
        if (!null && v != 0) value /= v;
        return *this;
    }
};

using NullableLong = Nullable<std::int32_t>;
using NullableDouble = Nullable<double>;
// An OLE date; a type of its own so that it is read and written as a date.
struct DateTag;
using NullableDate = Nullable<double, DateTag>;
using NullableChar = Nullable<char>;
using NullableBool = Nullable<bool>;

// Null, holding the default a null of its kind carries.
inline constexpr NullableLong NullLong(std::int32_t v = -1) { return NullableLong::Null(v); }
inline constexpr NullableDouble NullDouble(double v = 0) { return NullableDouble::Null(v); }
inline constexpr NullableDate NullDate(double v = 0) { return NullableDate::Null(v); }
inline constexpr NullableChar NullChar(char v = static_cast<char>(-1)) { return NullableChar::Null(v); }
inline constexpr NullableBool NullBool(bool v = false) { return NullableBool::Null(v); }

// Whether a row or channel state lets the entry take part: null or not negative.
inline constexpr bool TakesPart(const NullableLong& state) { return state.null || state.value >= 0; }

}  // namespace tessor

// The store's code names them from its own namespace.
namespace intervals {
using tessor::Nullable;
using tessor::NullableBool;
using tessor::NullableChar;
using tessor::NullableDate;
using tessor::NullableDouble;
using tessor::NullableLong;
using tessor::NullBool;
using tessor::NullChar;
using tessor::NullDate;
using tessor::NullDouble;
using tessor::NullLong;
using tessor::TakesPart;
}  // namespace intervals
