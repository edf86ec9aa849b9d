#pragma once
// Checked wrappers over the toolkit's formatter, scanner and messages for C++
// callers. The formatter's 'l', 'D', 'U' and 'O' take 32-bit values, so a 64-bit
// integer passed where the format expects one would shift every later argument:
// these wrappers refuse such arguments at compile time. A 64-bit time for the
// "TT" date source goes through tk::Time64.
#include <cstdint>
#include <type_traits>

#include "toolkit/runtime/tk.h"

namespace tk {

struct Time64 {
    int64_t value;
};

template <typename T>
inline constexpr bool kFormatArg =
    (std::is_integral_v<T> && sizeof(T) <= 4) || (std::is_enum_v<T> && sizeof(T) <= 4) ||
    std::is_floating_point_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T> || std::is_same_v<T, Time64>;

template <typename T>
inline constexpr bool kScanArg = std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>> &&
                                 (sizeof(std::remove_pointer_t<T>) <= 4 || std::is_same_v<std::remove_pointer_t<T>, double>);

template <typename T>
inline auto Pass(T v) {
    if constexpr (std::is_same_v<T, Time64>) return v.value;
    else if constexpr (std::is_same_v<T, float>) return static_cast<double>(v);
    else if constexpr (std::is_enum_v<T>) return static_cast<int32_t>(v);
    else return v;
}

template <typename... A>
int32_t Snprintf(char* buffer, int32_t size, const char* format, A... args) {
    static_assert((kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return tk_snprintf(buffer, size, format, Pass(args)...);
}

template <typename... A>
int32_t SnprintfRes(TK_MODULE module, char* buffer, int32_t size, const char* format, A... args) {
    static_assert((kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return tk_snprintf_res(module, buffer, size, format, Pass(args)...);
}

template <typename... A>
int32_t Sscanf(const char* text, const char* format, A... destinations) {
    static_assert((kScanArg<A> && ...), "scanner destinations: pointers to 16/32-bit integers, floats, doubles or chars");
    return tk_sscanf(text, format, destinations...);
}

template <typename... A>
int32_t MessageBox(void* owner, const char* caption, const char* format, A... args) {
    static_assert((kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return tk_message_box(owner, caption, format, Pass(args)...);
}

template <typename... A>
int32_t ErrorBox(void* owner, const char* format, A... args) {
    static_assert((kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return tk_error_box(owner, format, Pass(args)...);
}

template <typename... A>
int32_t DebugFile(const char* format, A... args) {
    static_assert((kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    return tk_debug_file(format, Pass(args)...);
}

}  // namespace tk
