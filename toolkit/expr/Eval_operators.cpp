// The operators and the one-cell functions (arithmetic, comparisons, logic, IF,
// SQRT, PF, time windows, SUMPEAK): the general cell-by-cell loop and the
// faster loops over aligned operands that give the same results.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <algorithm>
#include <cmath>

namespace tkexpr {
namespace {

template <class Real>
void Evaluator<Real>::Operator(int16_t code, int32_t index) {
    const OpInfo& info = OperatorInfo(code);
    const Kernel kernel = info.kernel;
    // The (*) aggregates, the tree's own codes and unknown codes take and push nothing.
    if (kernel == Kernel::None || kernel == Kernel::Structural) return;
    const int n = info.arity;
    if (!Take(n)) return Fail(err::Failed);
    if (kernel == Kernel::Subscript) return Subscript(index);
    if (kernel == Kernel::Convert) return Convert(code);
    if (kernel == Kernel::Compare &&
        (args_[0].type == tDateLit || args_[0].type == tInterval || args_[1].type == tDateLit ||
         args_[1].type == tInterval))
        return TimeCompare(code, args_[0], args_[1]);

    SE ops[3];
    for (int i = 0; i < n; ++i) ops[i] = args_[info.order[i]];

    int32_t L;
    const bool lengthOp = kernel == Kernel::Length;
    if (n == 1) {
        L = ops[0].len;
        if (L == 0) return Fail(lengthOp ? err::UnknownLength : err::ZeroLength);
    } else {
        L = LengthRule(ops, n);
        if (L == 0) return Fail(err::ZeroLength);
    }
    if (L == -1) L = E_;
    SE r;
    r.len = L;
    r.type = info.result == Result::Boolean ? tBoolean : tNumber;
    r.vk = r.type == tBoolean ? vBool : vReal;
    for (int i = 0; i < n; ++i)
        if (ops[i].series >= 0) {
            r.series = ops[i].series;
            break;
        }
    const bool window = kernel == Kernel::Window;
    if (window && r.series < 0 && !ctx_.dry && L > 0) r.series = NewTemp();
    if (ctx_.dry) {
        r.series = -1;
        stack_.push_back(r);
        return;
    }
    if (L <= 0) return Fail(err::UnknownLength);
    const int32_t positions = r.series >= 0 ? F_ / L : 1;
    const uint32_t m1 = set_.mask1;
    if (code <= op::Div && r.series >= 0 && Arithmetic(code, ops[0], ops[1], r.series, positions)) {
        stack_.push_back(r);
        return;
    }
    Real prevV = 0;
    uint32_t prevS = 0;
    // Operands read cell by cell from the first, the result written in place
    // (the usual case) go straight to the arrays; ISMISSING appends instead.
    Cells cells[3];
    const bool direct = !lengthOp && !window && kernel != Kernel::IsMissing && r.series >= 0 &&
                        Aligned(ops, n, positions, cells);
    Series<Real>* out = r.series >= 0 ? &temps_[r.series] : nullptr;
    if (direct && Cellwise(code, ops, *out, positions, cells)) {
        Advance(ops, n, positions);
        stack_.push_back(r);
        return;
    }
    // The time window fills a new series cell after cell: its cells are made at once.
    const bool fresh = window && out && out->Count() == 0;
    if (fresh) {
        out->value.resize(static_cast<size_t>(positions));
        out->status.resize(static_cast<size_t>(positions));
        out->flag.assign(static_cast<size_t>(positions), 0);
        if (!set_.changeDay) {
            // Away from the change days an interval's time of day is its offset from
            // the start, as At gives it, with the tests written out for each stamping.
            const double t2 = ops[0].vk == vDate ? ops[0].d : 0, t1 = ops[1].vk == vDate ? ops[1].d : 0;
            const double start = set_.start;
            Real* ov = out->value.data();
            uint32_t* os = out->status.data();
            std::fill(os, os + positions, 0u);
            // From a whole-day start the times of day do not depend on the day
            // while the interval times stay in the start's binary exponent range
            // (start + t rounds t to that range's step alone), so the cells of
            // an earlier day with the same window, cells and range are reused.
            WindowKey key{};
            const double last = start + (B_ + (positions - 1) * L) / 86400.0;
            if (positions > 0 && start >= 1 && start < 4.5e15 && IntPart(start) == start &&
                std::ilogb(start) == std::ilogb(last)) {
                key = WindowKey{std::ilogb(start), B_, L, positions, std::bit_cast<uint64_t>(t1),
                                std::bit_cast<uint64_t>(t2), set_.beginStamped != 0, true};
                for (const WindowCells<Real>& c : work_.windows)
                    if (c.key == key) {
                        std::copy(c.value.begin(), c.value.end(), ov);
                        stack_.push_back(r);
                        return;
                    }
            }
            auto fill = [&](auto inside) {
                for (int32_t p = 0; p < positions; ++p) {
                    const double ts = start + (B_ + p * L) / 86400.0;
                    ov[p] = inside(ts - IntPart(ts)) ? Real(1) : Real(0);
                }
            };
            if (set_.beginStamped)
                fill([&](double d) { return Tolerant(op::Ge, d, t1) && Tolerant(op::Le, d, t2) && !Tolerant(op::Eq, d, t2); });
            else
                fill([&](double d) { return Tolerant(op::Ge, d, t1) && !Tolerant(op::Eq, d, t1) && Tolerant(op::Le, d, t2); });
            if (key.used) {
                auto& windows = work_.windows;
                if (windows.size() < 4) windows.emplace_back();
                WindowCells<Real>& c = windows[work_.nextWindow++ % windows.size()];
                c.key = key;
                c.value.assign(ov, ov + positions);
            }
            stack_.push_back(r);
            return;
        }
    }
    const bool loads = !direct && !lengthOp && !window, put = direct || fresh;
    for (int32_t p = 0; p < positions; ++p) {
        if (direct)
            for (int i = 0; i < n; ++i) LoadCell(ops[i], cells[i], p);
        else if (loads)
            for (int i = 0; i < n; ++i) Load(ops[i]);
        Real v = 0;
        uint32_t st = 0;
        bool append = false;
        switch (kernel) {
            case Kernel::Arithmetic: {
                const SE& a = ops[0];
                const SE& b = ops[1];
                st = a.status | b.status;
                if (Missing(a.status) || Missing(b.status)) {
                    st |= m1;
                } else {
                    Real x = a.r, y = b.r;
                    v = code == op::Add ? x + y : code == op::Sub ? x - y : code == op::Mul ? x * y
                      : code == op::Div ? x / y : static_cast<Real>(std::pow(x, y));
                    v = Finite(v, st);
                }
                break;
            }
            case Kernel::Sqrt:
                st = ops[0].status;
                if (!Missing(st)) v = Finite(static_cast<Real>(std::sqrt(ops[0].r)), st);
                break;
            case Kernel::Length:
                if (ops[0].len == -1) v = 0, st = m1;
                else v = code == op::Ilen ? static_cast<Real>(ops[0].len) / Real(60) : static_cast<Real>(ops[0].len);
                break;
            case Kernel::IsMissing: {
                bool miss = Missing(ops[0].status);
                v = miss ? 1 : 0;
                st = ops[0].status | (miss ? m1 : 0);
                append = true;
                break;
            }
            case Kernel::Not: {
                st = ops[0].status;
                if (ValidBool(ops[0])) v = ops[0].b ? 0 : 1;
                else st |= set_.mask2;
                break;
            }
            case Kernel::Logic:
                if (ValidBool(ops[0]) && ValidBool(ops[1])) {
                    bool x = code == op::And ? ops[0].b && ops[1].b : ops[0].b || ops[1].b;
                    v = x ? 1 : 0;
                    st = ops[0].status | ops[1].status;
                } else {
                    v = prevV, st = prevS;
                }
                break;
            case Kernel::Compare: {
                const SE& a = ops[0];
                const SE& b = ops[1];
                st = a.status | b.status;
                bool res = false;
                if (a.vk == vReal && b.vk == vReal) {
                    Real x = a.r, y = b.r;
                    res = code == op::Ge ? x >= y : code == op::Le ? x <= y : code == op::Gt ? x > y
                        : code == op::Lt ? x < y : code == op::Ne ? x != y : x == y;
                }
                v = res ? 1 : 0;
                break;
            }
            case Kernel::If: {
                const SE& c = ops[2];
                if (!ValidBool(c)) v = 0, st = m1;
                else if (c.b) v = ops[0].r, st = ops[0].status;
                else v = ops[1].r, st = ops[1].status;
                break;
            }
            case Kernel::Pf: {
                const Real a = ops[1].r, b = ops[0].r;
                st = ops[0].status | ops[1].status;
                v = Finite(a / static_cast<Real>(std::sqrt(std::pow(a, 2) + std::pow(b, 2))), st);
                break;
            }
            case Kernel::Window: {
                Moment mo = At(set_.start, set_.span, B_ + p * L, L);
                const double t2 = ops[0].vk == vDate ? ops[0].d : 0, t1 = ops[1].vk == vDate ? ops[1].d : 0;
                const double d = mo.tod;
                bool f = set_.beginStamped
                             ? Tolerant(op::Ge, d, t1) && Tolerant(op::Le, d, t2) && !Tolerant(op::Eq, d, t2)
                             : Tolerant(op::Ge, d, t1) && !Tolerant(op::Eq, d, t1) && Tolerant(op::Le, d, t2);
                v = f ? 1 : 0;
                st = 0;
                break;
            }
            case Kernel::SumPeak: {
                bool c = false, w = false;
                if (!Truth(ops[0], c)) c = false;
                if (!Truth(ops[1], w)) w = false;
                const SE& a = ops[2];
                Real x = Missing(a.status) ? Real(0) : a.r;
                if (c && w) on_ += x, v = 1;
                else off_ += x, v = 0;
                st = a.status;
                break;
            }
            default:  // the kernels with routines of their own, handled above
                break;
        }
        prevV = v;
        prevS = st;
        if (put) {
            Put(*out, p, v, st);
        } else if (r.series >= 0) {
            if (append) temps_[r.series].Append(v, st, 0);
            else temps_[r.series].StoreAt(p, v, st, 0);
        } else {
            if (r.type == tBoolean) r.b = v != 0, r.vk = vBool;
            else r.r = v;
            r.status = st;
        }
    }
    if (direct) Advance(ops, n, positions);
    if (lengthOp) r.len = L;
    stack_.push_back(r);
}

// Comparisons of numbers, IF and SUMPEAK over aligned operands, cell by cell
// without the per-cell operand records; the same results as the general loop.
// A scalar operand is spread over a scratch series first, so every loop reads
// arrays alone.
template <class Real>
bool Evaluator<Real>::Cellwise(int16_t code, const SE* ops, Series<Real>& out, int32_t n, const Cells* cells) {
    auto number = [](const SE& e) { return e.type == tNumber && (e.series >= 0 || e.vk == vReal); };
    Real* ov = out.value.data();
    uint32_t* os = out.status.data();
    Cells c[3];
    // n by value: a count whose address is taken could be any status word the loops write.
    auto spread = [&, n](int i, Real v, uint32_t st) {
        if (cells[i].v) {
            c[i] = cells[i];
            return;
        }
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        const size_t size = static_cast<size_t>(n);
        typename Work<Real>::Spread* held = nullptr;
        for (auto& x : work_.spreads)
            if (x.value.size() == size && x.bits == bits && x.word == st) held = &x;
        if (!held) {
            held = &work_.spreads[work_.nextSpread];
            work_.nextSpread = (work_.nextSpread + 1) % Work<Real>::kSpreads;
            held->value.assign(size, v);
            held->status.assign(size, st);
            held->bits = bits;
            held->word = st;
        }
        c[i] = Cells{held->value.data(), held->status.data()};
    };
    const Kernel kernel = OperatorInfo(code).kernel;
    if (kernel == Kernel::Compare) {
        if (!number(ops[0]) || !number(ops[1])) return false;
        spread(0, ops[0].r, ops[0].status);
        spread(1, ops[1].r, ops[1].status);
        const Real *x = c[0].v, *y = c[1].v;
        auto compare = [&](auto test) {
            EachCell(n, [=](int32_t k) { ov[k] = test(x[k], y[k]) ? Real(1) : Real(0); });
        };
        switch (code) {
            case op::Ge: compare([](Real p, Real q) { return p >= q; }); break;
            case op::Le: compare([](Real p, Real q) { return p <= q; }); break;
            case op::Gt: compare([](Real p, Real q) { return p > q; }); break;
            case op::Lt: compare([](Real p, Real q) { return p < q; }); break;
            case op::Ne: compare([](Real p, Real q) { return p != q; }); break;
            default: compare([](Real p, Real q) { return p == q; }); break;
        }
        const uint32_t *s0 = c[0].s, *s1 = c[1].s;
        EachCell(n, [=](int32_t k) { os[k] = s0[k] | s1[k]; });
        std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
        return true;
    }
    if (kernel == Kernel::SumPeak) {
        // ops: condition, window, value. The on and off sums run cell after
        // cell, in the order (and so with the rounding) of the general loop.
        auto truthy = [](const SE& e) { return e.type == tBoolean || e.type == tNumber; };
        if (!truthy(ops[0]) || !truthy(ops[1]) || !number(ops[2])) return false;
        // A cell of a boolean is true unless 0 or -1 (invalid), of a number
        // unless 0; a scalar is spread as 1 or 0 by its own truth.
        bool boolean[2];
        for (int i = 0; i < 2; ++i) {
            bool t = false;
            if (!cells[i].v && !Truth(ops[i], t)) t = false;
            spread(i, t ? Real(1) : Real(0), 0);
            boolean[i] = ops[i].type == tBoolean;
        }
        spread(2, ops[2].r, ops[2].status);
        const Real *c0 = c[0].v, *c1 = c[1].v, *xv = c[2].v;
        const uint32_t* xs = c[2].s;
        const bool b0 = boolean[0], b1 = boolean[1];
        const uint32_t miss = missingBits_;
        // Which cells are on first (on vectors, unless the result overwrites the
        // values); then the sums, where adding 0 to the other one leaves it as it
        // is (neither sum is ever -0).
        auto on = [=](int32_t k) {
            const Real p = c0[k], q = c1[k];
            return ((p != Real(0)) & !(b0 & (p == Real(-1)))) & ((q != Real(0)) & !(b1 & (q == Real(-1))));
        };
        const bool apart = ov != xv;
        if (apart) EachCell(n, [=](int32_t k) { ov[k] = on(k) ? Real(1) : Real(0); });
        Real onSum = on_, offSum = off_;
        for (int32_t k = 0; k < n; ++k) {
            const Real v = xv[k];
            const Real x = (xs[k] & miss) != 0 ? Real(0) : v;
            const bool in = apart ? ov[k] != Real(0) : on(k);
            onSum += in ? x : Real(0);
            offSum += in ? Real(0) : x;
            if (!apart) ov[k] = in ? Real(1) : Real(0);
        }
        on_ = onSum;
        off_ = offSum;
        TK_CELLWISE for (int32_t k = 0; k < n; ++k) os[k] = xs[k];
        std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
        return true;
    }
    if (kernel == Kernel::If) {
        // ops: then, else, condition; an invalid condition gives 0, missing.
        const SE& cond = ops[2];
        if (!number(ops[0]) || !number(ops[1]) || cond.type != tBoolean) return false;
        const uint32_t m1 = set_.mask1;
        spread(0, ops[0].r, ops[0].status);
        spread(1, ops[1].r, ops[1].status);
        // A scalar condition: -1 when invalid, else 1 or 0, as a cell holds it.
        spread(2, cond.vk != vBool ? Real(-1) : cond.b ? Real(1) : Real(0), 0);
        const Real *tv = c[0].v, *ev = c[1].v, *cv = c[2].v;
        const uint32_t *tsv = c[0].s, *esv = c[1].s;
        // Selects without branches (the condition changes from cell to cell),
        // values and status words in loops of their own so each runs on vectors.
        EachCell(n, [=](int32_t k) {
            const Real cx = cv[k], t = tv[k], e = ev[k];
            const Real picked = cx != Real(0) ? t : e;
            ov[k] = cx != Real(-1) ? picked : Real(0);
        });
        EachCell(n, [=](int32_t k) {
            const Real cx = cv[k];
            const uint32_t t = tsv[k], e = esv[k];
            const uint32_t picked = cx != Real(0) ? t : e;
            os[k] = cx != Real(-1) ? picked : m1;
        });
        std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
        return true;
    }
    return false;
}

// The four arithmetic operators over whole series at once, when every operand
// series would be read from its first cell without wrapping (the usual case).
template <class Real>
bool Evaluator<Real>::Arithmetic(int16_t code, const SE& a, const SE& b, int16_t result, int32_t n) {
    auto first = [&](const SE& e) {
        if (e.series < 0) return e.vk == vReal;
        const Series<Real>& s = temps_[e.series];
        const int32_t start = s.cursor >= s.Count() ? s.startOffset : s.cursor;
        return e.type == tNumber && start == 0 && s.Count() >= n;
    };
    if (!first(a) || !first(b)) return false;
    // The result is one of the operands' series, whose flags are already clear.
    Series<Real>& out = temps_[result];
    if (out.Count() < n || (result != a.series && result != b.series)) return false;
    const Real* av = a.series >= 0 ? temps_[a.series].value.data() : nullptr;
    const uint32_t* as = a.series >= 0 ? temps_[a.series].status.data() : nullptr;
    const Real* bv = b.series >= 0 ? temps_[b.series].value.data() : nullptr;
    const uint32_t* bs = b.series >= 0 ? temps_[b.series].status.data() : nullptr;
    Real* ov = out.value.data();
    uint32_t* os = out.status.data();
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    // Without branches, so the loops run on vectors: a missing operand or a
    // result that is not finite gives 0 and the first missing bit.
    auto cell = [&](int32_t k, Real x, Real y, uint32_t st, auto op) {
        const Real v = op(x, y);
        const bool bad = ((st & miss) != 0) | !(std::fabs(v) <= std::numeric_limits<Real>::max());
        ov[k] = bad ? Real(0) : v;
        os[k] = st | (bad ? m1 : 0u);
    };
    const Real ar = a.r, br = b.r;
    const uint32_t ast = a.status, bst = b.status;
    auto loop = [&](auto op) {
        if (av && bv) {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, av[k], bv[k], as[k] | bs[k], op);
        } else if (av) {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, av[k], br, as[k] | bst, op);
        } else if (bv) {
            TK_CELLWISE for (int32_t k = 0; k < n; ++k) cell(k, ar, bv[k], ast | bs[k], op);
        } else {
            for (int32_t k = 0; k < n; ++k) cell(k, ar, br, ast | bst, op);
        }
    };
    switch (code) {
        case op::Add: loop([](Real x, Real y) { return x + y; }); break;
        case op::Sub: loop([](Real x, Real y) { return x - y; }); break;
        case op::Mul: loop([](Real x, Real y) { return x * y; }); break;
        default: loop([](Real x, Real y) { return x / y; }); break;
    }
    if (a.series >= 0) temps_[a.series].cursor = n;
    if (b.series >= 0) temps_[b.series].cursor = n;
    return true;
}

}  // namespace
}  // namespace tkexpr
