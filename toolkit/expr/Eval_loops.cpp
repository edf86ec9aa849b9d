// The cell loops the whole evaluator shares: status-word unions, the search for
// missing cells, copies that watch for values that are not finite, and the
// loop over all cells, each compiled for any x86-64 and for wide vectors.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

// The block loops write each cell from the same cell of their inputs, at times
// in place: no cell depends on another, so they may run on vectors.
#if defined(__clang__)
#define TK_CELLWISE _Pragma("clang loop vectorize(assume_safety)")
// Instrumented builds (the fuzz targets) cannot vectorise every such loop; the
// hint is about speed only, so that is not worth a warning.
#pragma clang diagnostic ignored "-Wpass-failed"
#elif defined(__GNUC__)
#define TK_CELLWISE _Pragma("GCC ivdep")
#else
#define TK_CELLWISE
#endif

namespace tkexpr {
namespace {

// The union of n status words (defined with the copies below).
uint32_t UnionOf(const uint32_t* s, int32_t n);

// Calls f(k) for each cell k < n whose status word has a missing bit, passing
// over sixteen or eight cells at a time where none has (missing cells are few).
template <class F>
void ForMissing(const uint32_t* s, int32_t n, uint32_t miss, F f) {
    // Most blocks have none: one pass over all words (on vectors) tells.
    if ((UnionOf(s, n) & miss) == 0) return;
    int32_t k = 0;
    const uint64_t pair = (static_cast<uint64_t>(miss) << 32) | miss;
    // Two status words at a time, each read on its own (a block copy would be a slow string move).
    auto two = [s](int32_t at) {
        uint64_t w;
        std::memcpy(&w, s + at, sizeof w);
        return w;
    };
    for (; k + 8 <= n; k += 8) {
        if (k + 16 <= n &&
            ((two(k) | two(k + 2) | two(k + 4) | two(k + 6) | two(k + 8) | two(k + 10) | two(k + 12) | two(k + 14)) &
             pair) == 0) {  // sixteen at once first
            k += 8;
            continue;
        }
        if (((two(k) | two(k + 2) | two(k + 4) | two(k + 6)) & pair) == 0) continue;
        for (int32_t j = k; j < k + 8; ++j)
            if (s[j] & miss) f(j);
    }
    for (; k < n; ++k)
        if (s[k] & miss) f(k);
}

// Gathers whether any of the values it is shown is not finite: its exponent
// bits are all set, so adding one to them carries into the top bit (integer
// steps, so a loop that shows it every cell runs on vectors).
template <class Real>
struct NotFinite {
    using Bits = std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>;
    static constexpr int kMantissa = std::numeric_limits<Real>::digits - 1;
    static constexpr Bits kExponent = ((Bits(1) << (sizeof(Bits) * 8 - 1 - kMantissa)) - 1) << kMantissa;
    static constexpr Bits kCarry = Bits(1) << kMantissa, kTop = Bits(1) << (sizeof(Bits) * 8 - 1);
    Bits bits = 0;
    void See(Real v) { bits |= (std::bit_cast<Bits>(v) & kExponent) + kCarry; }
    bool Any() const { return (bits & kTop) != 0; }
};

// The hottest cell loops are compiled twice: for any x86-64 and for processors
// with 256-bit integer and float vectors, picked when the program runs. AVX2 alone
// brings no fused multiply-add, so each cell's arithmetic and bits stay the same.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TK_WIDE_TARGET [[gnu::target("avx2")]]
inline bool WideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#else
#define TK_WIDE_TARGET
inline bool WideVectors() { return false; }
#endif

// Copies n values, answering whether any is not finite.
template <class Real>
[[gnu::always_inline]] inline bool CopyAnyNotFiniteCells(const Real* from, Real* to, int32_t n) {
    NotFinite<Real> f;
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
        to[k] = from[k];
        f.See(from[k]);
    }
    return f.Any();
}
template <class Real>
[[gnu::noinline]] bool CopyAnyNotFinitePlain(const Real* from, Real* to, int32_t n) {
    return CopyAnyNotFiniteCells(from, to, n);
}
template <class Real>
[[gnu::noinline]] TK_WIDE_TARGET bool CopyAnyNotFiniteWide(const Real* from, Real* to, int32_t n) {
    return CopyAnyNotFiniteCells(from, to, n);
}
template <class Real>
bool CopyAnyNotFinite(const Real* from, Real* to, int32_t n) {
    return WideVectors() ? CopyAnyNotFiniteWide(from, to, n) : CopyAnyNotFinitePlain(from, to, n);
}

// After a pass that met a value that is not finite: each such value becomes 0
// and its status word takes the missing bit `m1`.
template <class Real>
void MissNotFinite(Real* ov, uint32_t* os, int32_t n, uint32_t m1) {
    for (int32_t k = 0; k < n; ++k)
        if (!(std::fabs(ov[k]) <= std::numeric_limits<Real>::max())) {
            ov[k] = 0;
            os[k] |= m1;
        }
}

// Copies n status words when `to` is not null; answers their union.
[[gnu::always_inline]] inline uint32_t CopyUnionCells(const uint32_t* from, uint32_t* to, int32_t n) {
    uint32_t any = 0;
    if (to) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
            to[k] = from[k];
            any |= from[k];
        }
    } else {
        for (int32_t k = 0; k < n; ++k) any |= from[k];
    }
    return any;
}
[[gnu::noinline]] inline uint32_t CopyUnionPlain(const uint32_t* from, uint32_t* to, int32_t n) {
    return CopyUnionCells(from, to, n);
}
[[gnu::noinline]] TK_WIDE_TARGET inline uint32_t CopyUnionWide(const uint32_t* from, uint32_t* to, int32_t n) {
    return CopyUnionCells(from, to, n);
}
inline uint32_t CopyUnion(const uint32_t* from, uint32_t* to, int32_t n) {
    return WideVectors() ? CopyUnionWide(from, to, n) : CopyUnionPlain(from, to, n);
}
uint32_t UnionOf(const uint32_t* s, int32_t n) { return CopyUnion(s, nullptr, n); }

// The union of every operand's n status words into `any`; false as soon as it
// holds a missing bit (the general run then takes the period).
bool UnionWithoutMissing(const std::vector<const uint32_t*>& operands, int32_t n, uint32_t miss, uint32_t& any) {
    any = 0;
    for (const uint32_t* s : operands) {
        any |= UnionOf(s, n);
        if ((any & miss) != 0) return false;
    }
    return true;
}

// Runs cell(k) for every k < n, a loop compiled twice like those above. The
// cell's captures go by value, so the loop keeps its pointers in registers.
template <class Cell>
[[gnu::noinline]] void EachCellPlain(int32_t n, Cell cell) {
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k);
}
template <class Cell>
[[gnu::noinline]] TK_WIDE_TARGET void EachCellWide(int32_t n, Cell cell) {
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k);
}
template <class Cell>
void EachCell(int32_t n, Cell cell) {
    if (WideVectors()) EachCellWide(n, cell);
    else EachCellPlain(n, cell);
}

}  // namespace
}  // namespace tkexpr
