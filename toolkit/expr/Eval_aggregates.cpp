// The aggregates (SUM, AVG, MIN, MAX and their kin): over aligned series in
// whole passes, else operand by operand and cell by cell.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <algorithm>
#include <cmath>

namespace tkexpr {
namespace {

// One operand of an aggregate over all cells, without branches: a settled cell
// (a strict aggregate met a missing operand) takes no more operands. Kind 0
// sums, 1 keeps the lowest, 2 the highest; a scalar operand has no arrays.
template <int kKind, bool kSeries, class Real>
[[gnu::always_inline]] inline void AggregatePassCells(const Real* __restrict cv, const uint32_t* __restrict cs, Real r, uint32_t rs, int32_t n,
                   uint32_t strictBit, uint32_t anyBit, uint32_t miss, uint32_t m1, Real* __restrict V,
                   uint32_t* __restrict S, int32_t* __restrict T, uint8_t* __restrict D) {
    if (kKind == 0 && !strictBit) {
        // Sums that pass over missing operands: nothing settles.
        for (int32_t k = 0; k < n; ++k) {
            Real x;
            uint32_t es;
            if constexpr (kSeries) x = cv[k], es = cs[k];
            else x = r, es = rs;
            const uint32_t take = ((es & miss) == 0) | anyBit;
            V[k] += take ? x : Real(0);
            S[k] |= es & (0u - take);
            T[k] += static_cast<int32_t>(take);
        }
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        Real x;
        uint32_t es;
        if constexpr (kSeries) x = cv[k], es = cs[k];
        else x = r, es = rs;
        const uint32_t open = D[k] == 0, missing = (es & miss) != 0;
        const uint32_t settle = open & strictBit & missing;
        const uint32_t take = open & (settle ^ 1u) & ((missing ^ 1u) | anyBit);
        const Real v = V[k];
        Real next;
        if constexpr (kKind == 0) next = v + x;
        else if constexpr (kKind == 1) next = ((T[k] == 0) | (x <= v)) ? x : v;
        else next = ((T[k] == 0) | (x >= v)) ? x : v;
        const Real kept = take ? next : v;
        V[k] = settle ? Real(0) : kept;
        S[k] |= ((es | m1) & (0u - settle)) | (es & (0u - take));
        D[k] = static_cast<uint8_t>(D[k] | settle);
        T[k] += static_cast<int32_t>(take);
    }
}

// The pass above compiled twice, like the loops of WideVectors.
template <int kKind, bool kSeries, class Real>
[[gnu::noinline]] void AggregatePassPlain(const Real* cv, const uint32_t* cs, Real r, uint32_t rs, int32_t n,
                                          uint32_t strictBit, uint32_t anyBit, uint32_t miss, uint32_t m1, Real* V,
                                          uint32_t* S, int32_t* T, uint8_t* D) {
    AggregatePassCells<kKind, kSeries>(cv, cs, r, rs, n, strictBit, anyBit, miss, m1, V, S, T, D);
}
template <int kKind, bool kSeries, class Real>
[[gnu::noinline]] TK_WIDE_TARGET void AggregatePassWide(const Real* cv, const uint32_t* cs, Real r, uint32_t rs,
                                                        int32_t n, uint32_t strictBit, uint32_t anyBit, uint32_t miss,
                                                        uint32_t m1, Real* V, uint32_t* S, int32_t* T, uint8_t* D) {
    AggregatePassCells<kKind, kSeries>(cv, cs, r, rs, n, strictBit, anyBit, miss, m1, V, S, T, D);
}
template <int kKind, bool kSeries, class Real>
void AggregatePass(const Real* cv, const uint32_t* cs, Real r, uint32_t rs, int32_t n, uint32_t strictBit,
                   uint32_t anyBit, uint32_t miss, uint32_t m1, Real* V, uint32_t* S, int32_t* T, uint8_t* D) {
    if (WideVectors())
        AggregatePassWide<kKind, kSeries>(cv, cs, r, rs, n, strictBit, anyBit, miss, m1, V, S, T, D);
    else
        AggregatePassPlain<kKind, kSeries>(cv, cs, r, rs, n, strictBit, anyBit, miss, m1, V, S, T, D);
}

// The aggregate over aligned number operands, one operand after another over
// all cells (the operands' order per cell is kept), then written to `out`,
// which may be one of them.
template <class Real>
bool Evaluator<Real>::AggregateCells(const AggInfo& f, Series<Real>& out, int32_t n) {
    for (const SE& e : args_)
        if (e.type != tNumber || (e.series < 0 && e.vk != vReal)) return false;
    // The row's flags as locals: the cell loops below need not read them again.
    const bool strict = f.strict, lowest = f.lowest, highest = f.highest;
    const bool perOperand = f.perOperand, perTaken = f.perTaken;
    const uint32_t m1 = set_.mask1, miss = missingBits_;
    Work<Real>& w = work_;
    const Real count = static_cast<Real>(static_cast<int>(args_.size()));
    const uint32_t kept = strict ? ~0u : ~m1;
    Real* ov = out.value.data();
    uint32_t* os = out.status.data();
    const uint32_t operandStatus = lowest || highest ? 0 : OperandStatus(n);
    if (!lowest && !highest && (operandStatus & miss) == 0) {
        // Every operand of every cell is taken and nothing settles: the sums in
        // operand order and the joined status words, each in a loop of its own.
        // Without a status bit anywhere the status words need no joining.
        const bool joined = operandStatus != 0;
        w.aggValue.resize(static_cast<size_t>(n));
        w.aggStatus.resize(static_cast<size_t>(n));
        Real* V = w.aggValue.data();
        uint32_t* S = w.aggStatus.data();
        for (size_t i = 0; i < args_.size(); ++i) {
            const Real *cv = cells_[i].v, r = args_[i].r;
            const uint32_t *cs = cells_[i].s, rs = args_[i].status;
            if (i == 0 && cv) {
                EachCell(n, [=](int32_t k) { V[k] = Real(0) + cv[k]; });
                if (joined) TK_CELLWISE for (int32_t k = 0; k < n; ++k) S[k] = cs[k];
            } else if (i == 0) {
                std::fill(V, V + n, Real(0) + r);
                if (joined) std::fill(S, S + n, rs);
            } else if (cv) {
                EachCell(n, [=](int32_t k) { V[k] += cv[k]; });
                if (joined) EachCell(n, [=](int32_t k) { S[k] |= cs[k]; });
            } else {
                EachCell(n, [=](int32_t k) { V[k] += r; });
                if (joined) TK_CELLWISE for (int32_t k = 0; k < n; ++k) S[k] |= rs;
            }
        }
        if (!joined) std::fill(S, S + n, 0u);
        // Each count of divisions its own loop, without a test per cell.
        auto finish = [&](auto divisions) {
            EachCell(n, [=](int32_t k) {
                Real v = V[k];
                if constexpr (decltype(divisions)::value >= 1) v = v / count;
                if constexpr (decltype(divisions)::value >= 2) v = v / count;
                const bool bad = !(std::fabs(v) <= std::numeric_limits<Real>::max());
                ov[k] = bad ? Real(0) : v;
                os[k] = (S[k] & kept) | (bad ? m1 : 0u);
            });
        };
        if (perOperand && perTaken) finish(std::integral_constant<int, 2>{});
        else if (perOperand || perTaken) finish(std::integral_constant<int, 1>{});
        else finish(std::integral_constant<int, 0>{});
        std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
        return true;
    }
    w.aggValue.assign(static_cast<size_t>(n), Real(0));
    w.aggStatus.assign(static_cast<size_t>(n), 0u);
    w.aggTaken.assign(static_cast<size_t>(n), 0);
    w.aggSettled.assign(static_cast<size_t>(n), 0);
    Real* V = w.aggValue.data();
    uint32_t* S = w.aggStatus.data();
    int32_t* T = w.aggTaken.data();
    uint8_t* D = w.aggSettled.data();
    const uint32_t strictBit = strict ? 1u : 0u, anyBit = f.takesMissing ? 1u : 0u;
    for (size_t i = 0; i < args_.size(); ++i) {
        const Cells& c = cells_[i];
        const SE& e = args_[i];
        auto run = [&](auto kind) {
            if (c.v) AggregatePass<decltype(kind)::value, true>(c.v, c.s, e.r, e.status, n, strictBit, anyBit, miss, m1, V, S, T, D);
            else AggregatePass<decltype(kind)::value, false>(c.v, c.s, e.r, e.status, n, strictBit, anyBit, miss, m1, V, S, T, D);
        };
        if (lowest) run(std::integral_constant<int, 1>{});
        else if (highest) run(std::integral_constant<int, 2>{});
        else run(std::integral_constant<int, 0>{});
    }
    // Without branches: an open cell's value and status are worked out and
    // picked; one that is not finite gives 0 and the missing bit.
    EachCell(n, [=](int32_t k) {
        const bool open = D[k] == 0, taken = T[k] != 0;
        Real v = V[k];
        uint32_t st = S[k];
        Real w = perOperand ? v / count : v;
        uint32_t sw = st & kept;
        if (perTaken) {
            w = taken ? w / static_cast<Real>(T[k]) : Real(0);
            sw = taken ? sw : m1;
        }
        v = open ? w : v;
        st = open ? sw : st;
        const bool bad = !(std::fabs(v) <= std::numeric_limits<Real>::max());
        ov[k] = bad ? Real(0) : v;
        os[k] = st | (bad ? m1 : 0u);
    });
    std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
    return true;
}

template <class Real>
void Evaluator<Real>::Aggregate(int16_t code) {
    int marker = -1;
    for (int i = static_cast<int>(stack_.size()) - 1; i >= 0; --i)
        if (stack_[i].type == tMarker) {
            marker = i;
            break;
        }
    args_.assign(stack_.begin() + (marker + 1), stack_.end());
    stack_.resize(marker < 0 ? 0 : marker);
    const int n = static_cast<int>(args_.size());
    int32_t L = LengthRule(args_.data(), n);
    if (L == 0) return Fail(err::ZeroLength);
    if (L == -1) L = E_;
    SE r;
    r.type = tNumber;
    r.len = L;
    r.vk = vReal;
    for (const SE& e : args_)
        if (e.series >= 0) {
            r.series = e.series;
            break;
        }
    if (ctx_.dry || n == 0) {
        r.series = ctx_.dry ? -1 : r.series;
        if (n == 0) r.series = -1;
        stack_.push_back(r);
        return;
    }
    if (L <= 0) return Fail(err::UnknownLength);
    const int32_t positions = r.series >= 0 ? F_ / L : 1;
    const AggInfo& f = AggregateInfo(code);
    const bool strict = f.strict, takesMissing = f.takesMissing, lowest = f.lowest, highest = f.highest;
    const bool perOperand = f.perOperand, perTaken = f.perTaken;
    cells_.resize(static_cast<size_t>(n));
    const bool direct = r.series >= 0 && Aligned(args_.data(), n, positions, cells_.data());
    if (direct && AggregateCells(f, temps_[r.series], positions)) {
        Advance(args_.data(), n, positions);
        stack_.push_back(r);
        return;
    }
    for (int32_t k = 0; k < positions; ++k) {
        if (direct)
            for (int i = 0; i < n; ++i) LoadCell(args_[static_cast<size_t>(i)], cells_[static_cast<size_t>(i)], k);
        else
            for (SE& e : args_) Load(e);
        Real v = 0;
        uint32_t st = 0;
        int taken = 0;
        bool settled = false;
        for (const SE& e : args_) {
            const Real x = e.vk == vReal ? e.r : 0;
            const bool miss = Missing(e.status);
            if (strict && miss) {
                v = 0;
                st |= e.status | set_.mask1;
                settled = true;
                break;
            }
            if (miss && !takesMissing) continue;
            st |= e.status;
            if (lowest) v = taken == 0 || x <= v ? x : v;
            else if (highest) v = taken == 0 || x >= v ? x : v;
            else v += x;
            ++taken;
        }
        if (!settled) {
            if (!strict) st &= ~set_.mask1;
            if (perOperand) v = v / static_cast<Real>(n);
            if (perTaken) {
                if (taken) v = v / static_cast<Real>(taken);
                else v = 0, st = set_.mask1;
            }
        }
        v = Finite(v, st);
        if (direct) Put(temps_[r.series], k, v, st);
        else if (r.series >= 0) temps_[r.series].StoreAt(k, v, st, 0);
        else r.r = v, r.status = st;
    }
    if (direct) Advance(args_.data(), n, positions);
    stack_.push_back(r);
}

}  // namespace
}  // namespace tkexpr
