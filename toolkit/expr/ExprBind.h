/*
 * Wraps the caller's arrays in a temporary variant for the binding calls, and copies the names an
 * expression refers to into strings. A bound set keeps the raw span pointers, so both arrays must
 * outlive the evaluations that use them.
 */
#pragma once
// C++ conveniences over the expression-set calls: spans for bindings, strings for names.
#include <span>
#include <string>
#include <vector>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/tk_expr.h"

namespace tkx {

// A 4-byte Real needs option bit 0 on in the set and an 8-byte Real needs it off; otherwise the
// call answers WrongType.
template <class Real>
int32_t Bind(TK_EXPRSET set, int32_t which, int32_t index, std::span<Real> values, std::span<uint32_t> status) {
    if (values.size() != status.size()) return tkexpr::err::WrongType;
    TK_SAFEARRAY a{1, 0, sizeof(Real), 0, values.data(), static_cast<uint32_t>(values.size()), 0};
    TK_VARIANT v{};
    v.vt = TK_VT_ARRAY | (sizeof(Real) == 4 ? TK_VT_R4 : TK_VT_R8);
    v.parray = &a;
    return tk_expr_bind_data(set, which, v, status.data(), index);
}

template <class Real>
int32_t BindHistory(TK_EXPRSET set, int32_t which, int32_t index, std::span<Real> values,
                    std::span<uint32_t> status) {
    if (values.size() != status.size()) return tkexpr::err::WrongType;
    TK_SAFEARRAY a{1, 0, sizeof(Real), 0, values.data(), static_cast<uint32_t>(values.size()), 0};
    TK_VARIANT v{};
    v.vt = TK_VT_ARRAY | (sizeof(Real) == 4 ? TK_VT_R4 : TK_VT_R8);
    v.parray = &a;
    // The whole span counts as history.
    return tk_expr_bind_data_ex(set, which, index, static_cast<int32_t>(values.size()), v, status.data());
}

inline std::vector<std::string> Names(TK_EXPRSET set, int32_t index) {
    std::vector<std::string> out;
    int32_t n = tk_expr_name_count(set, index);
    if (n <= 0) return out;
    // Each name gets 2047 characters and a terminator; longer ones are cut.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(2048));
    std::vector<char*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    if (!tk_expr_get_names(set, index, pointers.data(), 2048)) return out;
    for (auto& b : buffers) out.emplace_back(b.data());
    return out;
}

}  // namespace tkx
