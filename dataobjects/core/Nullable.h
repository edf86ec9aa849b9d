#pragma once
// A value with a null flag, as the store's rows and planning records keep
// them. A null value still holds its type's default (-1 for ids, 0 for
// numbers and dates), which readers of the old records relied on.
#include <cstdint>

namespace intervals {

template <class T, class Tag = void>
struct Nullable {
    T value{};
    bool null = true;

    constexpr Nullable() = default;
    constexpr explicit Nullable(T v, bool isNull = false) : value(v), null(isNull) {}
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
};

using NullableLong = Nullable<int32_t>;
using NullableDouble = Nullable<double>;
// An OLE date; a type of its own so that it is read and written as a date.
struct DateTag;
using NullableDate = Nullable<double, DateTag>;
using NullableChar = Nullable<char>;
using NullableBool = Nullable<bool>;

// Null, holding the default a null of its kind carries.
inline constexpr NullableLong NullLong(int32_t v = -1) { return NullableLong::Null(v); }
inline constexpr NullableDouble NullDouble(double v = 0) { return NullableDouble::Null(v); }
inline constexpr NullableDate NullDate(double v = 0) { return NullableDate::Null(v); }
inline constexpr NullableChar NullChar(char v = static_cast<char>(-1)) { return NullableChar::Null(v); }
inline constexpr NullableBool NullBool(bool v = false) { return NullableBool::Null(v); }

// Whether a row or channel state lets the entry take part: null or not negative.
inline constexpr bool TakesPart(const NullableLong& state) { return state.null || state.value >= 0; }

}  // namespace intervals
