// Running the plans of the fused form over a period whose cells allow it; each
// answers false when the general run must take the period after all.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <algorithm>
#include <cmath>

namespace tkexpr {
namespace {

// Runs an expression's fused form over the bindings' present cells.
template <class Real>
void Evaluator<Real>::RunFused(Entry& x, const Plan<Real>& p) {
    const int32_t n = p.n, L = p.L;
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    Real* ov = static_cast<Real*>(x.primary.values);
    uint32_t* os = x.primary.status;

    // Status words of up to two references are read where they stand; more are joined first.
    const uint32_t* s0 = p.refStatus.front();
    const uint32_t* s1 = p.refStatus.back();
    if (p.refStatus.size() > 2) {
        Buffer<uint32_t>& S = work_.fusedStatus;
        S.resize(static_cast<size_t>(n));
        uint32_t* st = S.data();
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) st[k] = s0[k];
        for (size_t i = 1; i < p.refStatus.size(); ++i) {
            const uint32_t* si = p.refStatus[i];
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) st[k] |= si[k];
        }
        s0 = s1 = st;
    }

    uint8_t saw = 0;
    // x + y * c and the like need no register.
    const bool linear = FusedLinear(p, s0, s1, miss, n, ov, os, saw);
    std::vector<Buffer<Real>>& regs = work_.regs;
    if (!linear && regs.size() < p.regs) regs.resize(p.regs);
    for (size_t r = 0; r < p.regs && !linear; ++r) regs[r].resize(static_cast<size_t>(n));
    auto cells = [&](const FusedOperand<Real>& o) {
        return o.reg >= 0 ? regs[static_cast<size_t>(o.reg)].data() : o.v;
    };
    for (const FusedStep<Real>& st : p.steps) {
        if (linear) break;
        const Real *a = cells(st.a), *b = cells(st.b);
        if (st.reg < 0) {
            WithOperator<Real>(st.code, [&](auto f) {
                saw = FusedWrite(a, st.a.r, b, st.b.r, s0, s1, miss, n, ov, os, f);
            });
        } else {
            Real* o = regs[static_cast<size_t>(st.reg)].data();
            WithOperator<Real>(st.code, [&](auto f) { FusedPass(a, st.a.r, b, st.b.r, o, n, st.guard, f); });
        }
    }
    if (p.steps.empty())  // a lone reference
        saw = FusedWrite(p.lone.v, Real(0), static_cast<const Real*>(nullptr), Real(0), s0, s1, miss, n, ov, os,
                         [](Real v, Real) { return v; });
    // A missing cell gives 0 and the status of its references: their own or,
    // for a missing one, its hour's last good one, marked missing.
    const int32_t perHour = 3600 / L;
    if (saw & kSawMissing) ForMissing(os, n, miss, [&](int32_t k) {
        uint32_t loaded = 0;
        for (const uint32_t* s : p.refStatus) {
            if ((s[k] & miss) == 0) {
                loaded |= s[k];
                continue;
            }
            const int32_t hourStart = k - k % perHour;
            int32_t j = k - 1;
            while (j >= hourStart && (s[j] & miss) != 0) --j;
            loaded |= (j >= hourStart ? s[j] : 0u) | m1;
        }
        ov[k] = 0;
        os[k] = loaded;
    });
    // A present cell (missing ones are 0 now) that is not finite gives 0 and the missing bit.
    if (saw & kSawNotFinite)
        for (int32_t k = 0; k < n; ++k)
            if (!(std::fabs(ov[k]) <= std::numeric_limits<Real>::max()) && (os[k] & miss) == 0) {
                ov[k] = 0;
                os[k] |= m1;
            }
    FusedDone(x, L);
}

// Runs a plan of one of the shapes beside the arithmetic one; false when the
// general run must take the period after all.
template <class Real>
[[gnu::noinline]] bool Evaluator<Real>::RunShape(Entry& x, const Plan<Real>& p) {
    if (p.sum >= 0) return RunSum(x, p);
    if (p.pick >= 0) return RunPick(x, p);
    if (p.depth >= 0) return RunLook(x, p);
    if (p.target > 0) return RunConvert(x, p);
    return RunPeak(x, p);
}

// IF(x <op> y, then, else) over a period none of whose operand cells is
// missing (else false: the general run takes it): each cell then's or else's
// value and status word as the comparison of x and y picks; a value that is
// not finite gives 0 and the missing bit.
template <class Real>
bool Evaluator<Real>::RunPick(Entry& x, const Plan<Real>& p) {
    const int32_t n = p.n;
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    uint32_t any = 0;
    if (!UnionWithoutMissing(p.refStatus, n, miss, any)) return false;
    Real* ov = static_cast<Real*>(x.primary.values);
    uint32_t* os = x.primary.status;
    const Real* const* t = p.terms.data();
    // Without a status bit anywhere every picked word is 0.
    const uint32_t* ts = any ? p.pickStatus[0] : nullptr;
    const uint32_t* es = any ? p.pickStatus[1] : nullptr;
    if (!ts && !es) std::fill(os, os + n, 0u);
    bool bad = false;
    switch (p.pick) {
        case op::Ge: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a >= b; }); break;
        case op::Le: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a <= b; }); break;
        case op::Gt: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a > b; }); break;
        case op::Lt: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a < b; }); break;
        case op::Ne: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a != b; }); break;
        default: bad = PickPass(t, ts, es, n, ov, os, [](Real a, Real b) { return a == b; }); break;
    }
    if (bad) MissNotFinite(ov, os, n, m1);
    FusedDone(x, p.L);
    return true;
}

// x[d] over a period none of whose cells, nor of its history's, is missing
// (else false: the general run takes it): each cell the one d before it, in
// the history and then in the period; one before the history gives 0 and its
// own status word with the missing bit; a value that is not finite gives 0
// and the missing bit.
template <class Real>
bool Evaluator<Real>::RunLook(Entry& x, const Plan<Real>& p) {
    const int32_t n = p.n, d = p.depth, count = p.histCount;
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    const Real* av = p.terms[0];
    const uint32_t* as = p.refStatus[0];
    if (((UnionOf(as, n) | (count > 0 ? UnionOf(p.histStatus, count) : 0u)) & miss) != 0) return false;
    Real* ov = static_cast<Real*>(x.primary.values);
    uint32_t* os = x.primary.status;
    // Cells [0, lo) look back before the history, [lo, mid) into it, [mid, n) into the period.
    const int32_t lo = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(d) - count, 0, n));
    const int32_t mid = std::max(lo, std::min(d, n));
    std::fill(ov, ov + lo, Real(0));
    TK_CELLWISE for (int32_t k = 0; k < lo; ++k) os[k] = as[k] | m1;
    bool bad = false;
    if (mid > lo) {
        const int64_t from = static_cast<int64_t>(count) + lo - d;
        bad = CopyAnyNotFinite(p.histValues + from, ov + lo, mid - lo);
        CopyUnion(p.histStatus + from, os + lo, mid - lo);
    }
    if (n > mid) {
        bad = CopyAnyNotFinite(av + (mid - d), ov + mid, n - mid) || bad;
        CopyUnion(as + (mid - d), os + mid, n - mid);
    }
    if (bad) MissNotFinite(ov, os, n, m1);
    FusedDone(x, p.L);
    return true;
}

// CVTILEN to a longer length over a period none of whose cells is missing (else
// false: the general run takes it): each group's cells added in order to 0, a
// sum that is not 0 divided for the averages, with status 0; a value that is
// not finite gives 0 and the missing bit.
template <class Real>
bool Evaluator<Real>::RunConvert(Entry& x, const Plan<Real>& p) {
    const int32_t groups = p.n / p.ratio;
    if ((UnionOf(p.refStatus[0], groups * p.ratio) & missingBits_) != 0) return false;
    Real* ov = static_cast<Real*>(x.primary.values);
    uint32_t* os = x.primary.status;
    std::fill(os, os + groups, 0u);
    if (GroupSums(p.terms[0], groups, p.ratio, p.divides, ov)) MissNotFinite(ov, os, groups, set_.mask1);
    FusedDone(x, p.target);
    return true;
}

// SUMPEAK(x, day test, window) over a period none of whose cells of x is
// missing (else false: the general run takes it). The window and the day test
// are made by the general run, after an entry for x that holds no cells; then
// each cell's value is added to the on or the off sum, in order, and the
// result's cells are 1 or 0 with x's status words, as Totals expects them.
template <class Real>
bool Evaluator<Real>::RunPeak(Entry& x, const Plan<Real>& p) {
    const int32_t n = p.n, L = p.L;
    const Real* xv = p.terms[0];
    const uint32_t* xs = p.refStatus[0];
    if ((UnionOf(xs, n) & missingBits_) != 0) return false;
    stack_.clear();
    used_ = 0;
    SE ref;
    ref.type = tNumber;
    ref.slot = x.items[0].value.code;
    ref.len = L;
    ref.vk = vReal;
    stack_.push_back(ref);
    // The items as Item runs them (not called here, so that it stays inlined in RunBlock).
    for (size_t i = 1; i < 3; ++i) {
        SE t;
        t.type = tDateLit;
        t.vk = vDate;
        t.d = x.items[i].value.number;
        stack_.push_back(t);
    }
    Operator(x.items[3].value.code, 3);
    if (running_) DayTest(x.items[4]);
    auto made = [&](const SE& e) {
        return e.type == tBoolean && e.len == L && e.series >= 0 && temps_[e.series].Count() >= n;
    };
    if (!running_ || stack_.size() != 3 || !made(stack_[1]) || !made(stack_[2])) {
        stack_.clear();
        used_ = 0;
        code_ = 0;
        running_ = true;
        return false;
    }
    // A cell of a boolean is true unless 0 or -1 (invalid).
    const Real* c0 = temps_[stack_[2].series].value.data();
    const Real* c1 = temps_[stack_[1].series].value.data();
    Real* ov = static_cast<Real*>(x.primary.values);
    // Each cell's share of the two sums first (on vectors), then the sums in cell order.
    work_.peakCells.resize(static_cast<size_t>(n) * 2);
    Real* onX = work_.peakCells.data();
    Real* offX = onX + n;
    EachCell(n, [=](int32_t k) {
        const Real a = c0[k], b = c1[k], v = xv[k];
        const bool in = (a != Real(0)) & (a != Real(-1)) & (b != Real(0)) & (b != Real(-1));
        onX[k] = in ? v : Real(0);
        offX[k] = in ? Real(0) : v;
        ov[k] = in ? Real(1) : Real(0);
    });
    Real onSum = on_, offSum = off_;
    for (int32_t k = 0; k < n; ++k) {
        onSum += onX[k];
        offSum += offX[k];
    }
    on_ = onSum;
    off_ = offSum;
    CopyUnion(xs, x.primary.status, n);
    FusedDone(x, L);
    return true;
}

// What the general run leaves behind after a fused one: the length, one result entry.
template <class Real>
void Evaluator<Real>::FusedDone(Entry& x, int32_t L) {
    SetLength(x, L);
    stack_.clear();
    SE res;
    res.type = tNumber;
    res.vk = vReal;
    res.len = L;
    stack_.push_back(res);
    used_ = 0;
}

// A sum or average over a period none of whose operand cells is missing (else
// false: the general run takes it): each cell the operands added in order to 0,
// divided as the aggregate's row says, with the union of their status words;
// a result that is not finite gives 0 and the missing bit.
template <class Real>
bool Evaluator<Real>::RunSum(Entry& x, const Plan<Real>& p) {
    const int32_t n = p.n;
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    uint32_t any = 0;
    if (!UnionWithoutMissing(p.refStatus, n, miss, any)) return false;
    Real* ov = static_cast<Real*>(x.primary.values);
    uint32_t* os = x.primary.status;
    if (any == 0) {
        std::fill(os, os + n, 0u);
    } else {
        const uint32_t* s0 = p.refStatus.front();
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) os[k] = s0[k];
        for (size_t i = 1; i < p.refStatus.size(); ++i) {
            const uint32_t* si = p.refStatus[i];
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) os[k] |= si[k];
        }
    }
    const AggInfo& f = AggregateInfo(p.sum);
    const int divisions = (f.perOperand ? 1 : 0) + (f.perTaken ? 1 : 0);
    const Real count = static_cast<Real>(static_cast<int>(p.terms.size()));
    if (SumPass(p.terms.data(), static_cast<int32_t>(p.terms.size()), divisions, count, n, ov))
        MissNotFinite(ov, os, n, m1);
    FusedDone(x, p.L);
    return true;
}

}  // namespace
}  // namespace tkexpr
