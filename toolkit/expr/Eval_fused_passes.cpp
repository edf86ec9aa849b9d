// The passes of the fused form: an operator, a scaled sum, a sum or average,
// an IF's pick or a group's sum over all cells of a period, each compiled
// for any x86-64 and for wide vectors.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <cmath>
#include <limits>

namespace tkexpr {
namespace {

// One arithmetic operator over all cells of the fused form. A result that is
// not finite stays so through + - * and a dividend, so the last operator's
// check finds the cell bad (0 and missing), as the operator-by-operator run
// marks it; only a divisor could turn it finite (x / inf), so a result that
// is one becomes NaN first (`guard`).
template <class Real, class Op>
[[gnu::always_inline]] inline void FusedPassCells(const Real* a, Real ar, const Real* b, Real br, Real* out,
                                                  int32_t n, bool guard, Op op) {
    const Real nan = std::numeric_limits<Real>::quiet_NaN(), top = std::numeric_limits<Real>::max();
    auto keep = [&](Real v) { return std::fabs(v) <= top ? v : nan; };
    if (guard) {
        if (a && b) {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = keep(op(a[k], b[k]));
        } else if (a) {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = keep(op(a[k], br));
        } else {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = keep(op(ar, b[k]));
        }
    } else if (a && b) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = op(a[k], b[k]);
    } else if (a) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = op(a[k], br);
    } else {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = op(ar, b[k]);
    }
}

// What FusedWrite found among the cells it wrote.
enum : uint8_t { kSawNotFinite = 1, kSawMissing = 2 };

// The status words of a fused pass: each cell's s0 | s1, in a loop of its
// own; kSawMissing when one has a bit of `miss`, kSawNotFinite as the values' pass saw.
[[gnu::always_inline]] inline uint8_t JoinStatusWords(const uint32_t* s0, const uint32_t* s1, uint32_t miss, int32_t n,
                                                      uint32_t* os, bool notFinite) {
    uint32_t seen = 0;
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
        const uint32_t w = s0[k] | s1[k];
        os[k] = w;
        seen |= w;
    }
    return static_cast<uint8_t>((notFinite ? kSawNotFinite : 0) | ((seen & miss) != 0 ? kSawMissing : 0));
}

// The last operator of the fused form, written straight to the result; the
// status words are the union s0 | s1. Values and status words go in loops of
// their own (each runs on full vectors); the caller then mends the few cells
// that are missing (0) or not finite (0 and the missing bit). Answers
// kSawNotFinite when a value is not finite, kSawMissing when a status word
// has a bit of `miss`.
template <class Real, class Op>
[[gnu::always_inline]] inline uint8_t FusedWriteCells(const Real* a, Real ar, const Real* b, Real br,
                                                      const uint32_t* s0, const uint32_t* s1, uint32_t miss,
                                                      int32_t n, Real* ov, uint32_t* os, Op op) {
    NotFinite<Real> f;
    auto cell = [&](int32_t k, Real v) {
        ov[k] = v;
        f.See(v);
    };
    if (a && b) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, op(a[k], b[k]));
    } else if (a) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, op(a[k], br));
    } else {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, op(ar, b[k]));
    }
    return JoinStatusWords(s0, s1, miss, n, os, f.Any());
}

// The loops above are compiled twice (see WideVectors).

template <class Real, class Op>
[[gnu::noinline]] void FusedPassPlain(const Real* a, Real ar, const Real* b, Real br, Real* out, int32_t n, bool guard,
                                      Op op) {
    FusedPassCells(a, ar, b, br, out, n, guard, op);
}
template <class Real, class Op>
[[gnu::noinline]] TK_WIDE_TARGET void FusedPassWide(const Real* a, Real ar, const Real* b, Real br, Real* out,
                                                    int32_t n, bool guard, Op op) {
    FusedPassCells(a, ar, b, br, out, n, guard, op);
}
template <class Real, class Op>
void FusedPass(const Real* a, Real ar, const Real* b, Real br, Real* out, int32_t n, bool guard, Op op) {
    if (WideVectors()) FusedPassWide(a, ar, b, br, out, n, guard, op);
    else FusedPassPlain(a, ar, b, br, out, n, guard, op);
}

template <class Real, class Op>
[[gnu::noinline]] uint8_t FusedWritePlain(const Real* a, Real ar, const Real* b, Real br, const uint32_t* s0,
                                          const uint32_t* s1, uint32_t miss, int32_t n, Real* ov, uint32_t* os, Op op) {
    return FusedWriteCells(a, ar, b, br, s0, s1, miss, n, ov, os, op);
}
template <class Real, class Op>
[[gnu::noinline]] TK_WIDE_TARGET uint8_t FusedWriteWide(const Real* a, Real ar, const Real* b, Real br,
                                                        const uint32_t* s0, const uint32_t* s1, uint32_t miss,
                                                        int32_t n, Real* ov, uint32_t* os, Op op) {
    return FusedWriteCells(a, ar, b, br, s0, s1, miss, n, ov, os, op);
}
template <class Real, class Op>
uint8_t FusedWrite(const Real* a, Real ar, const Real* b, Real br, const uint32_t* s0, const uint32_t* s1,
                   uint32_t miss, int32_t n, Real* ov, uint32_t* os, Op op) {
    return WideVectors() ? FusedWriteWide(a, ar, b, br, s0, s1, miss, n, ov, os, op)
                         : FusedWritePlain(a, ar, b, br, s0, s1, miss, n, ov, os, op);
}

// x + y * c and the like in one pass: a binding scaled by a number (y * c,
// y / c or c * y, c / y) added to or taken from another binding. The same
// operations in the same order as the two passes of the general fused form,
// without the register between them; the status words as FusedWriteCells.
template <class Real, bool kScaledFirst, bool kNumberFirst, class Scale, class Join>
[[gnu::always_inline]] inline uint8_t FusedLinearCells(const Real* x, const Real* y, Real c, const uint32_t* s0,
                                                       const uint32_t* s1, uint32_t miss, int32_t n, Real* ov,
                                                       uint32_t* os, Scale scale, Join join) {
    NotFinite<Real> f;
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
        const Real r = kNumberFirst ? scale(c, y[k]) : scale(y[k], c);
        const Real v = kScaledFirst ? join(r, x[k]) : join(x[k], r);
        ov[k] = v;
        f.See(v);
    }
    return JoinStatusWords(s0, s1, miss, n, os, f.Any());
}
template <class Real, bool kScaledFirst, bool kNumberFirst, class Scale, class Join>
[[gnu::noinline]] uint8_t FusedLinearPlain(const Real* x, const Real* y, Real c, const uint32_t* s0,
                                           const uint32_t* s1, uint32_t miss, int32_t n, Real* ov, uint32_t* os,
                                           Scale scale, Join join) {
    return FusedLinearCells<Real, kScaledFirst, kNumberFirst>(x, y, c, s0, s1, miss, n, ov, os, scale, join);
}
template <class Real, bool kScaledFirst, bool kNumberFirst, class Scale, class Join>
[[gnu::noinline]] TK_WIDE_TARGET uint8_t FusedLinearWide(const Real* x, const Real* y, Real c, const uint32_t* s0,
                                                         const uint32_t* s1, uint32_t miss, int32_t n, Real* ov,
                                                         uint32_t* os, Scale scale, Join join) {
    return FusedLinearCells<Real, kScaledFirst, kNumberFirst>(x, y, c, s0, s1, miss, n, ov, os, scale, join);
}

template <class Real, class Fn>
void WithOperator(int16_t code, Fn fn) {
    switch (code) {
        case op::Add: fn([](Real p, Real q) { return p + q; }); break;
        case op::Sub: fn([](Real p, Real q) { return p - q; }); break;
        case op::Mul: fn([](Real p, Real q) { return p * q; }); break;
        default: fn([](Real p, Real q) { return p / q; }); break;
    }
}

// Runs FusedLinear for a two-step plan of that form; false for any other plan.
template <class Real, class Plan>
bool FusedLinear(const Plan& p, const uint32_t* s0, const uint32_t* s1, uint32_t miss, int32_t n, Real* ov,
                 uint32_t* os, uint8_t& saw) {
    if (p.steps.size() != 2 || p.regs != 1) return false;
    const auto &inner = p.steps[0], &outer = p.steps[1];
    if (inner.reg != 0 || inner.guard || (inner.code != op::Mul && inner.code != op::Div)) return false;
    if (outer.reg >= 0 || (outer.code != op::Add && outer.code != op::Sub)) return false;
    const bool numberFirst = !inner.a.v && inner.a.reg < 0 && inner.b.v;
    if (!numberFirst && !(inner.a.v && !inner.b.v && inner.b.reg < 0)) return false;
    const bool scaledFirst = outer.a.reg == 0 && outer.b.v;
    if (!scaledFirst && !(outer.b.reg == 0 && outer.a.v)) return false;
    const Real* x = scaledFirst ? outer.b.v : outer.a.v;
    const Real* y = numberFirst ? inner.b.v : inner.a.v;
    const Real c = numberFirst ? inner.a.r : inner.b.r;
    auto run = [&](auto scale, auto join, auto scaledFirstTag, auto numberFirstTag) {
        constexpr bool kS = decltype(scaledFirstTag)::value, kN = decltype(numberFirstTag)::value;
        saw = WideVectors() ? FusedLinearWide<Real, kS, kN>(x, y, c, s0, s1, miss, n, ov, os, scale, join)
                            : FusedLinearPlain<Real, kS, kN>(x, y, c, s0, s1, miss, n, ov, os, scale, join);
    };
    auto order = [&](auto scale, auto join) {
        using T = std::true_type;
        using F = std::false_type;
        if (scaledFirst && numberFirst) run(scale, join, T{}, T{});
        else if (scaledFirst) run(scale, join, T{}, F{});
        else if (numberFirst) run(scale, join, F{}, T{});
        else run(scale, join, F{}, F{});
    };
    auto joined = [&](auto scale) {
        if (outer.code == op::Add) order(scale, [](Real a, Real b) { return a + b; });
        else order(scale, [](Real a, Real b) { return a - b; });
    };
    if (inner.code == op::Mul) joined([](Real a, Real b) { return a * b; });
    else joined([](Real a, Real b) { return a / b; });
    return true;
}

// The cells of a sum of operands t[0..count): ((0 + t0) + t1) + ..., divided by
// `count` kDivisions times, written to out; the first two operands in one pass,
// each further one in a pass of its own. Answers whether a result is not finite.
template <int kDivisions, class Real>
[[gnu::always_inline]] inline bool SumCells(const Real* const* t, int32_t terms, Real count, int32_t n, Real* out) {
    auto finish = [&](Real v) {
        if constexpr (kDivisions >= 1) v = v / count;
        if constexpr (kDivisions >= 2) v = v / count;
        return v;
    };
    NotFinite<Real> f;
    const Real* a = t[0];
    if (terms == 1) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
            const Real v = finish(Real(0) + a[k]);
            out[k] = v;
            f.See(v);
        }
        return f.Any();
    }
    const Real* b = t[1];
    if (terms == 2) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
            const Real v = finish((Real(0) + a[k]) + b[k]);
            out[k] = v;
            f.See(v);
        }
        return f.Any();
    }
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] = (Real(0) + a[k]) + b[k];
    for (int32_t i = 2; i + 1 < terms; ++i) {
        const Real* c = t[i];
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) out[k] += c[k];
    }
    const Real* z = t[terms - 1];
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
        const Real v = finish(out[k] + z[k]);
        out[k] = v;
        f.See(v);
    }
    return f.Any();
}
template <int kDivisions, class Real>
[[gnu::noinline]] bool SumPlain(const Real* const* t, int32_t terms, Real count, int32_t n, Real* out) {
    return SumCells<kDivisions>(t, terms, count, n, out);
}
template <int kDivisions, class Real>
[[gnu::noinline]] TK_WIDE_TARGET bool SumWide(const Real* const* t, int32_t terms, Real count, int32_t n, Real* out) {
    return SumCells<kDivisions>(t, terms, count, n, out);
}
template <class Real>
bool SumPass(const Real* const* t, int32_t terms, int divisions, Real count, int32_t n, Real* out) {
    auto run = [&](auto d) {
        constexpr int kD = decltype(d)::value;
        return WideVectors() ? SumWide<kD>(t, terms, count, n, out) : SumPlain<kD>(t, terms, count, n, out);
    };
    if (divisions == 2) return run(std::integral_constant<int, 2>{});
    if (divisions == 1) return run(std::integral_constant<int, 1>{});
    return run(std::integral_constant<int, 0>{});
}

// The cells of IF(x <op> y, then, else), t = {then, else, x, y}: values in one
// loop, then (where then's or else's words are given, else 0) the picked status
// words in another, each on vectors. Answers whether a value is not finite.
template <class Real, class Cmp>
[[gnu::always_inline]] inline bool PickCells(const Real* const* t, const uint32_t* ts, const uint32_t* es, int32_t n,
                                             Real* ov, uint32_t* os, Cmp cmp) {
    const Real *tv = t[0], *ev = t[1], *xv = t[2], *yv = t[3];
    NotFinite<Real> f;
    TK_CELLWISE for (int32_t k = 0; k < n; ++k) {
        const Real v = cmp(xv[k], yv[k]) ? tv[k] : ev[k];
        ov[k] = v;
        f.See(v);
    }
    if (ts && es) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) os[k] = cmp(xv[k], yv[k]) ? ts[k] : es[k];
    } else if (ts || es) {
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) os[k] = cmp(xv[k], yv[k]) ? (ts ? ts[k] : 0u) : (es ? es[k] : 0u);
    }
    return f.Any();
}
template <class Real, class Cmp>
[[gnu::noinline]] bool PickPlain(const Real* const* t, const uint32_t* ts, const uint32_t* es, int32_t n, Real* ov,
                                 uint32_t* os, Cmp cmp) {
    return PickCells(t, ts, es, n, ov, os, cmp);
}
template <class Real, class Cmp>
[[gnu::noinline]] TK_WIDE_TARGET bool PickWide(const Real* const* t, const uint32_t* ts, const uint32_t* es, int32_t n,
                                               Real* ov, uint32_t* os, Cmp cmp) {
    return PickCells(t, ts, es, n, ov, os, cmp);
}
template <class Real, class Cmp>
bool PickPass(const Real* const* t, const uint32_t* ts, const uint32_t* es, int32_t n, Real* ov, uint32_t* os,
              Cmp cmp) {
    return WideVectors() ? PickWide(t, ts, es, n, ov, os, cmp) : PickPlain(t, ts, es, n, ov, os, cmp);
}

// Sums of groups of R cells, in order from 0, a sum that is not 0 divided by R
// when `divides`, as the conversion of whole groups gives them. Answers whether
// a sum is not finite.
template <int R, class Real>
bool GroupSumsOf(const Real* cv, int32_t groups, bool divides, Real* out) {
    NotFinite<Real> f;
    for (int32_t g = 0; g < groups; ++g) {
        const Real* c = cv + static_cast<size_t>(g) * R;
        Real sum = 0;
        for (int i = 0; i < R; ++i) sum += c[i];
        if (sum != 0 && divides) sum = sum / static_cast<Real>(R);
        out[g] = sum;
        f.See(sum);
    }
    return f.Any();
}
template <class Real>
bool GroupSums(const Real* cv, int32_t groups, int32_t ratio, bool divides, Real* out) {
    switch (ratio) {
        case 2: return GroupSumsOf<2>(cv, groups, divides, out);
        case 3: return GroupSumsOf<3>(cv, groups, divides, out);
        case 4: return GroupSumsOf<4>(cv, groups, divides, out);
        case 6: return GroupSumsOf<6>(cv, groups, divides, out);
        default: return GroupSumsOf<12>(cv, groups, divides, out);
    }
}

}  // namespace
}  // namespace tkexpr
