/*
 * Lets a test read back what a schedule did to an array: Ones starts each element at 1, so after
 * the multiplication an element equals its factor.
 */
#pragma once
// Helpers of the channel-factor tests: dates, a caller's array of ones, and
// the factors an array was multiplied by as runs "first-last:factor".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/oleaut/Variant.h"
#include "toolkit/runtime/tk.h"

namespace factortest {

inline double Date(int y, int mo, int d, int h, int mi, int s = 0) {
    const TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                                 static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s), 0};
    double v = 0;
    tk_timestamp_to_date(&ts, &v);
    return v;
}

inline Variant Ones(long n = 96) {
    SafeArrayRef a = SafeArray::Create1D(vtDouble, 0, n - 1);
    for (Variant& v : a->Data()) v = Variant(1.0);
    return Variant(a);
}

inline std::string Runs(const Variant& array) {
    std::string out;
    const std::vector<Variant>& d = array.RawArray()->Data();
    size_t from = 0;
    // The index goes one past the end so that the same branch closes the last run; the size test
    // stands first and keeps d[i] from being read there. Values 2, 2, 3 give "0-1:2 2-2:3", and an
    // empty array gives an empty text.
    for (size_t i = 1; i <= d.size(); ++i)
        if (i == d.size() || d[i].ToDouble() != d[from].ToDouble()) {
            if (!out.empty()) out += " ";
            char text[48];
            std::snprintf(text, sizeof text, "%zu-%zu:%g", from, i - 1, d[from].ToDouble());
            out += text;
            from = i;
        }
    return out;
}

}  // namespace factortest
