// Whether an expression has a fused form, and its plan: the operands and steps
// that run it over the whole period without the general run.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <algorithm>

namespace tkexpr {
namespace {

constexpr int kFusedDepth = 64;

inline bool Overlap(const void* a, size_t an, const void* b, size_t bn) {
    const char* x = static_cast<const char*>(a);
    const char* y = static_cast<const char*>(b);
    return x < y + bn && y < x + an;
}

// An expression of references, numbers and + - * / run over the whole period
// in one pass an operator, without the general run's operand records and
// copies: the status of a cell is the union of its references' (a missing
// one's as Reference gives it), values are read from the bindings as they
// stand (a missing cell's result is 0 whatever they hold). Answers false for
// anything else; the general run then takes the block. The plan holds the
// binding addresses, so it lives only as long as the set's revision.
template <class Real>
bool Evaluator<Real>::PlanFused(const Entry& x, Plan<Real>& p) {
    if (set_.changeDay || set_.mask1 == 0 || B_ != 0) return false;
    std::vector<const Entry*>& refs = work_.fusedRefs;
    refs.clear();
    int32_t L = -1;
    int depth = 0, deepest = 0;
    size_t root = x.items.size();  // the last operator, whose result is the expression's
    std::vector<uint8_t>& guard = work_.fusedGuard;
    guard.assign(x.items.size(), 0);
    size_t producer[kFusedDepth];  // the item that pushed each stack entry
    p.sum = p.pick = -1;
    p.depth = -1;
    p.target = 0;
    p.peakOfRef = false;
    p.shaped = false;
    const bool pick = PickTerms(x, p, L) || LookTerms(x, p, L) || ConvertTerms(x, p, L) || PeakTerms(x, p, L);
    const bool sum = pick || SumTerms(x, p, L);
    if (sum) depth = 1;
    for (size_t i = 0; i < x.items.size() && !sum; ++i) {
        const TK_EXPR_ITEM& it = x.items[i];
        deepest = std::max(deepest, depth);
        if (deepest >= kFusedDepth) return false;
        if (it.kind == kNumber) {
            producer[depth] = i;
            ++depth;
        } else if (it.kind == kRef) {
            if (!WholeDayOperand(it.value.code, L)) return false;
            producer[depth] = i;
            ++depth;
        } else if (it.kind == kOperator) {
            const Kernel kernel = OperatorInfo(it.value.code).kernel;
            if (kernel == Kernel::None || kernel == Kernel::Structural) continue;
            if (it.value.code < op::Add || it.value.code > op::Div || depth < 2) return false;
            if (it.value.code == op::Div) guard[producer[depth - 1]] = 1;
            --depth;
            producer[depth - 1] = i;
            root = i;
        } else {
            return false;
        }
    }
    if (depth != 1 || refs.empty() || L > 3600 || 3600 % L != 0) return false;
    const int32_t n = F_ / L;
    if (n <= 0) return false;
    const Binding& out = x.primary;
    const int32_t outCells = p.target > 0 ? F_ / p.target : n;
    if (!out.values || !out.status || (out.vt & 0xFF) != kVt || outCells > out.length) return false;
    const size_t bytes = static_cast<size_t>(n) * sizeof(Real), words = static_cast<size_t>(n) * sizeof(uint32_t);
    for (const Entry* e : refs) {
        const Binding& bd = e->primary;
        if (n > bd.length) return false;
        // The result is written while its operands are still read.
        if (Overlap(bd.values, bytes, out.values, bytes) || Overlap(bd.status, words, out.status, words) ||
            Overlap(bd.values, bytes, out.status, words) || Overlap(bd.status, words, out.values, bytes))
            return false;
    }

    p.steps.clear();
    p.refStatus.clear();
    for (const Entry* e : refs) p.refStatus.push_back(e->primary.status);
    p.n = n;
    p.L = L;
    if (sum) {
        // Numbers spread over the cells, once for the plan's life.
        p.spread.clear();
        p.spread.reserve(p.terms.size());
        size_t t = 0;
        for (const TK_EXPR_ITEM& it : x.items) {
            if (it.kind == kNumber && p.depth < 0 && p.target == 0) {  // nor a depth nor a length is an operand
                p.spread.emplace_back(static_cast<size_t>(n), static_cast<Real>(it.value.number));
                p.terms[t] = p.spread.back().data();
            }
            t += it.kind == kNumber || it.kind == kRef;
        }
        if (!pick) p.sum = x.items.back().value.code;
        p.shaped = true;
        // The look-back reads the history too, while its result is written.
        const Binding& out = x.primary;
        return p.depth < 0 || p.histCount == 0 ||
               !(Overlap(p.histValues, static_cast<size_t>(p.histCount) * sizeof(Real), out.values, bytes) ||
                 Overlap(p.histStatus, static_cast<size_t>(p.histCount) * sizeof(uint32_t), out.status, words));
    }
    // The operators in order, on a stack of operands; numbers alone are worked out here.

    FusedOperand<Real> stack[kFusedDepth];
    int top = 0;
    size_t regsUsed = 0;
    p.regs = 0;
    for (size_t i = 0; i < x.items.size(); ++i) {
        const TK_EXPR_ITEM& it = x.items[i];
        if (it.kind == kNumber) {
            stack[top++] = FusedOperand<Real>{nullptr, static_cast<Real>(it.value.number), -1};
            continue;
        }
        if (it.kind == kRef) {
            stack[top++] = FusedOperand<Real>{static_cast<const Real*>(set_.Slot(it.value.code)->primary.values), 0, -1};
            continue;
        }
        const int16_t code = it.value.code;
        if (code < op::Add || code > op::Div) continue;  // the structural codes
        const FusedOperand<Real> b = stack[--top], a = stack[--top];
        if (i == root) {
            p.steps.push_back(FusedStep<Real>{code, a, b, -1, false});
            ++top;
            break;
        }
        FusedOperand<Real> r;
        if (!a.v && a.reg < 0 && !b.v && b.reg < 0) {
            Real v = 0;
            WithOperator<Real>(code, [&](auto f) { v = f(a.r, b.r); });
            r.r = std::fabs(v) <= std::numeric_limits<Real>::max() ? v : std::numeric_limits<Real>::quiet_NaN();
            stack[top++] = r;
            continue;
        }
        r.reg = a.reg >= 0 ? a.reg : b.reg;
        if (r.reg < 0) {
            r.reg = static_cast<int>(regsUsed++);
            p.regs = std::max(p.regs, regsUsed);
        }
        p.steps.push_back(FusedStep<Real>{code, a, b, r.reg, guard[i] != 0});
        // Registers live in stack order: b's, the topmost, is free again.
        if (a.reg >= 0 && b.reg >= 0 && static_cast<size_t>(b.reg) + 1 == regsUsed) --regsUsed;
        stack[top++] = r;
    }
    p.lone = stack[0];
    return true;
}

// A referenced input or line whose cells a whole-day pass can read: bound at
// this width with status words, of length L when L is set (L takes its length).
// It joins work_.fusedRefs once. Null when it cannot be read so.
template <class Real>
const Entry* Evaluator<Real>::WholeDayOperand(int32_t slot, int32_t& L) {
    const Entry* e = set_.Slot(slot);
    if (!e || e->ilen <= 0 || (L != -1 && e->ilen != L)) return nullptr;
    L = e->ilen;
    const Binding& bd = e->primary;
    if (!bd.values || !bd.status || (bd.vt & 0xFF) != kVt) return nullptr;
    std::vector<const Entry*>& refs = work_.fusedRefs;
    if (std::find(refs.begin(), refs.end(), e) == refs.end()) refs.push_back(e);
    return e;
}

// Whether the expression is IF(x <op> y, then, else) with references and numbers
// for x, y, then and else, a reference among x and y, every reference of one
// length: the references join work_.fusedRefs, the operands p.terms in the
// order then, else, x, y (numbers as null, spread once the period is known).
template <class Real>
bool Evaluator<Real>::PickTerms(const Entry& x, Plan<Real>& p, int32_t& L) {
    const auto& items = x.items;
    if (items.size() != 6 || items[4].kind != kOperator || items[5].kind != kOperator ||
        items[5].value.code != op::If || OperatorInfo(items[4].value.code).kernel != Kernel::Compare)
        return false;
    p.terms.clear();
    for (size_t i = 0; i < 4; ++i) {
        const TK_EXPR_ITEM& it = items[i];
        if (it.kind == kNumber) {
            p.terms.push_back(nullptr);
            if (i < 2) p.pickStatus[i] = nullptr;
            continue;
        }
        const Entry* e = it.kind == kRef ? WholeDayOperand(it.value.code, L) : nullptr;
        if (!e) return false;
        p.terms.push_back(static_cast<const Real*>(e->primary.values));
        if (i < 2) p.pickStatus[i] = e->primary.status;
    }
    if (!p.terms[2] && !p.terms[3]) return false;
    p.pick = items[4].value.code;
    return true;
}

// Whether the expression is a reference looked back by a number, x[d]: the
// reference joins work_.fusedRefs, its cells p.terms; p.depth and its history
// binding's cells as the general run reads them.
template <class Real>
bool Evaluator<Real>::LookTerms(const Entry& x, Plan<Real>& p, int32_t& L) {
    const auto& items = x.items;
    if (items.size() != 3 || items[0].kind != kNumber || items[1].kind != kRef || items[2].kind != kOperator ||
        items[2].value.code != op::Subscript)
        return false;
    const Entry* e = WholeDayOperand(items[1].value.code, L);
    if (!e) return false;
    const Binding& hb = e->history;
    if (hb.values && hb.status && (hb.vt & 0xFF) != kVt) return false;
    p.terms.assign(1, static_cast<const Real*>(e->primary.values));
    const double bv = static_cast<double>(static_cast<Real>(items[0].value.number));
    p.depth = static_cast<int32_t>(std::min(std::fabs(std::trunc(bv)), 1e6));
    p.histCount = hb.values && hb.status ? std::max(std::min(hb.history, hb.length), 0) : 0;
    p.histValues = static_cast<const Real*>(hb.values);
    p.histStatus = hb.status;
    return true;
}

// Whether the expression is CVTILEN(minutes, method, x) of a reference x to a
// longer length that divides the hour and the period, by SUM, SUMI, AVG, AVGI
// or AVGZ, in groups of 2, 3, 4, 6 or 12 cells: the reference joins
// work_.fusedRefs, its cells p.terms.
template <class Real>
bool Evaluator<Real>::ConvertTerms(const Entry& x, Plan<Real>& p, int32_t& L) {
    const auto& items = x.items;
    if (items.size() != 3 || items[0].kind != kRef || items[1].kind != kNumber || items[2].kind != kOperator)
        return false;
    const int16_t code = items[2].value.code;
    if (code != op::CvtAvg && code != op::CvtSum && code != op::CvtAvgI && code != op::CvtSumI && code != op::CvtAvgZ)
        return false;
    const Entry* e = WholeDayOperand(items[0].value.code, L);
    if (!e) return false;
    const double minutes = std::trunc(static_cast<double>(static_cast<Real>(items[1].value.number)));
    if (!(minutes > 0 && minutes <= 60)) return false;
    const int32_t target = static_cast<int32_t>(minutes * 60), ratio = target / L;
    if (target <= L || target % L != 0 || 3600 % target != 0 || set_.span % target != 0) return false;
    if (ratio != 2 && ratio != 3 && ratio != 4 && ratio != 6 && ratio != 12) return false;
    p.terms.assign(1, static_cast<const Real*>(e->primary.values));
    p.target = target;
    p.ratio = ratio;
    p.divides = code == op::CvtAvg || code == op::CvtAvgI || code == op::CvtAvgZ;
    return true;
}

// Whether the expression is SUMPEAK(x, day test, #t1#, #t2#) of a reference x:
// the reference joins work_.fusedRefs, its cells p.terms.
template <class Real>
bool Evaluator<Real>::PeakTerms(const Entry& x, Plan<Real>& p, int32_t& L) {
    const auto& items = x.items;
    if (items.size() != 6 || items[0].kind != kRef || items[1].kind != kLiteral || items[2].kind != kLiteral ||
        items[3].kind != kOperator || items[3].value.code != op::Window || items[4].kind != kDayTest ||
        items[5].kind != kOperator || items[5].value.code != op::SumPeak)
        return false;
    const Entry* e = WholeDayOperand(items[0].value.code, L);
    if (!e) return false;
    p.terms.assign(1, static_cast<const Real*>(e->primary.values));
    p.peakOfRef = true;
    return true;
}

// Whether the expression is a sum or average of references and numbers alone
// (SUM, SUMI, AVG, AVGI, AVGZ), of one length: the references join work_.fusedRefs,
// the operands p.terms (numbers as null, spread once the period is known).
template <class Real>
bool Evaluator<Real>::SumTerms(const Entry& x, Plan<Real>& p, int32_t& L) {
    const auto& items = x.items;
    if (items.size() < 3 || items.front().kind != kAggregate || items.front().value.code != agg::Marker ||
        items.back().kind != kAggregate)
        return false;
    const int16_t code = items.back().value.code;
    if (code != agg::Sum && code != agg::SumI && code != agg::Avg && code != agg::AvgI && code != agg::AvgZ)
        return false;
    p.terms.clear();
    for (size_t i = 1; i + 1 < items.size(); ++i) {
        const TK_EXPR_ITEM& it = items[i];
        if (it.kind == kNumber) {
            p.terms.push_back(nullptr);
            continue;
        }
        const Entry* e = it.kind == kRef ? WholeDayOperand(it.value.code, L) : nullptr;
        if (!e) return false;
        p.terms.push_back(static_cast<const Real*>(e->primary.values));
    }
    // The general run's length is the last operand's, or the first's when that one is a number.
    return !work_.fusedRefs.empty() && (p.terms.front() || p.terms.back());
}

}  // namespace
}  // namespace tkexpr
