// The block-wise evaluator of expression sets, one template for float and double sets:
// the general run over blocks of cells, and the calendar helpers.
//
// The evaluator is one translation unit, so that its templates inline across
// its hot loops as one. Its parts are sources of their own, included here alone
// and in this order, each standing on those before it:
//   Eval_loops.cpp         cell loops every part shares
//   Eval_state.cpp         stack entries, buffers, plans, the Evaluator class
//   Eval_aggregates.cpp    SUM, AVG, MIN, MAX and their kin
//   Eval_fused_passes.cpp  the fused form's passes over a whole period
//   Eval_fused_plans.cpp   whether an expression has a fused form, and its plan
//   Eval_fused_runs.cpp    running those plans
//   Eval_operands.cpp      references, calendar tests, look-backs, CVTILEN
//   Eval_operators.cpp     operators and one-cell functions
// The build lists them as parts of this file, never to compile alone; each
// refuses to be included anywhere else.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/ExprInternal.h"
#include "toolkit/expr/Series.h"

#define TKEXPR_EVAL_PARTS
// clang-format off
#include "toolkit/expr/Eval_loops.cpp"
#include "toolkit/expr/Eval_state.cpp"
#include "toolkit/expr/Eval_aggregates.cpp"
#include "toolkit/expr/Eval_fused_passes.cpp"
#include "toolkit/expr/Eval_fused_plans.cpp"
#include "toolkit/expr/Eval_fused_runs.cpp"
#include "toolkit/expr/Eval_operands.cpp"
#include "toolkit/expr/Eval_operators.cpp"
// clang-format on
#undef TKEXPR_EVAL_PARTS

namespace tkexpr {

namespace {
constexpr double kLastWholeDay = 2958465;  // 31 December 9999
}  // namespace

int WeekdayOf(int year, int month, int day) {
    int a = (14 - month) / 12;
    int y = year - a;
    int m = month + 12 * a - 2;
    return ((day + y + y / 4 - y / 100 + y / 400 + 31 * m / 12) % 7 + 7) % 7;
}

uint16_t DayTypeMask(const Set& set, double date, bool holidayTest) {
    int w = -1;
    // A whole day of the calendar's range: day 1 (31 December 1899) was a Sunday,
    // so the weekday follows from the day number without splitting the date.
    if (date >= 1 && date <= kLastWholeDay && date == std::floor(date)) {
        w = static_cast<int>((static_cast<int64_t>(date) + 6) % 7);
    } else {
        struct tm t {};
        if (!tk_date_to_tm(date, &t)) return 0;
        w = WeekdayOf(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    if (w < 0 || w > 6) return 0;
    uint16_t mask = static_cast<uint16_t>(1u << w);
    if (holidayTest && !set.holidays.empty() && set.holidays.count(date)) mask |= day::Holiday;
    return mask;
}

// The moment at 02:00 of the day daylight saving ends (month 10) or starts (any
// other month), on the days rule set 0 gives for that year.
double DstBoundary(int year, int month) {
    TK_DATE_STRUCT d{};
    if (!tk_dst_change_date(static_cast<uint32_t>(year), month == 10 ? 3 : 2, &d, 0)) return 0;
    TK_TIMESTAMP_STRUCT ts{d.year, d.month, d.day, 2, 0, 0, 0};
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

namespace {

template <class Real>
void Evaluator<Real>::Item(const TK_EXPR_ITEM& it, int32_t index) {
    SE e;
    switch (it.kind) {
        case kNumber:
            e.type = tNumber;
            e.vk = vReal;
            e.r = static_cast<Real>(it.value.number);
            stack_.push_back(e);
            break;
        case kLiteral:
            e.type = tDateLit;
            e.vk = vDate;
            e.d = it.value.number;
            stack_.push_back(e);
            break;
        case kRef:
            Reference(it.value.code);
            break;
        case kAggregate:
            if (it.value.code == agg::Marker || it.value.code == op::SumicList) {
                e.type = tMarker;
                stack_.push_back(e);
            } else {
                Aggregate(it.value.code);
            }
            break;
        case kTime: case kDate:
            e.type = tInterval;
            e.vk = vBool;
            e.b = it.kind == kDate;
            if (!ctx_.dry) e.series = NewTemp();
            stack_.push_back(e);
            break;
        case kBirthday:
            break;
        case kDayTest:
            DayTest(it);
            break;
        case kOperator:
            Operator(it.value.code, index);
            break;
        default:
            break;
    }
}

template <class Real>
void Evaluator<Real>::BlockEnd(Entry& x) {
    if (stack_.size() != 1) {
        // Binding faults stay visible; everything else is a failed expression.
        if (code_ != err::TooLong && code_ != err::NullData && code_ != err::WrongType) code_ = err::Failed;
        running_ = false;
        return;
    }
    SE& R = stack_.back();
    int32_t L = R.len;
    if (L == -1) L = E_, R.len = E_;
    if (!running_ || ctx_.dry || L <= 0) return;
    SetLength(x, L);
    const Binding& bd = x.primary;
    if (!bd.values || !bd.status) return Fail(err::NullData);
    if ((bd.vt & 0xFF) != kVt) return Fail(err::WrongType);
    int32_t Q = B_ / L;
    const int32_t n = F_ / L;
    if (n > 0 && static_cast<int64_t>(Q) + n > bd.length) return Fail(err::TooLong);
    if (R.series >= 0) temps_[R.series].cursor = 0;
    Real* values = static_cast<Real*>(bd.values);
    if (!set_.changeDay && R.series >= 0 && temps_[R.series].Count() >= n && R.type == tNumber) {
        const Series<Real>& s = temps_[R.series];
        const uint32_t miss = missingBits_, m1 = set_.mask1;
        const Real* sv = s.value.data();
        const uint32_t* ss = s.status.data();
        Real* ov = values + Q;
        uint32_t* os = bd.status + Q;
        // Plain copies first; then a missing cell gives 0, a present one that
        // is not finite 0 and the missing bit.
        // A value made 0 for not being finite needs no second visit.
        const uint32_t seen = CopyUnion(ss, os, n);
        if (CopyAnyNotFinite(sv, ov, n))
            for (int32_t k = 0; k < n; ++k)
                if (!(std::fabs(ov[k]) <= std::numeric_limits<Real>::max())) {
                    ov[k] = 0;
                    if ((os[k] & miss) == 0) os[k] |= m1;
                }
        if ((seen & miss) != 0) ForMissing(os, n, miss, [&](int32_t k) { ov[k] = 0; });
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (R.series >= 0) Load(R);
        if (set_.changeDay) {
            Moment mo = At(set_.start, set_.span, B_ + k * L, L);
            const double f = Frac(mo.dateTime);
            if (SkippedHour(mo)) R.status |= set_.mask1;
            if (IntPart(mo.dateTime) == autumnDay_ && (set_.options & 0x10)) {
                if (f >= kHourDay + delta_ && f < 2 * kHourDay + delta_) {
                    if (k == 0) {
                        if (firstPass_ == -1) firstPass_ = Q;
                        else Q = firstPass_, merge_ = true;
                    }
                } else {
                    merge_ = false;
                }
            }
        }
        const int64_t pos = static_cast<int64_t>(Q) + k;
        if (pos < 0 || pos >= bd.length) return Fail(err::TooLong);
        uint32_t st = R.status;
        Real v = Missing(st) ? Real(0) : R.r;
        v = Finite(v, st);
        if (merge_) {
            v = (v + values[pos]) / 2;
            st |= bd.status[pos];
        }
        values[pos] = v;
        bd.status[pos] = st;
    }
}

template <class Real>
void Evaluator<Real>::Totals(Entry& x) {
    const Binding& bd = x.primary;
    if (!bd.values || !bd.status || x.ilen <= 0) return;
    Real* values = static_cast<Real*>(bd.values);
    const int32_t n = std::min(set_.span / x.ilen, bd.length);
    const Real on = on_, off = off_;
    EachCell(n, [=](int32_t i) { values[i] = values[i] == 1 ? on : off; });
    ForMissing(bd.status, std::max(n, 0), missingBits_, [&](int32_t i) { values[i] = 0; });
}

template <class Real>
void Evaluator<Real>::RunBlock(Entry& x) {
    stack_.clear();
    used_ = 0;
    for (size_t i = 0; i < x.items.size() && running_; ++i) Item(x.items[i], static_cast<int32_t>(i));
    BlockEnd(x);
    used_ = 0;
}

// The plan of expression xi, made anew when the set changed since the last one.
template <class Real>
Plan<Real>& Evaluator<Real>::PlanOf(int32_t xi, const Entry& x, int32_t span) {
    std::vector<Plan<Real>>& plans = work_.plans;
    if (plans.size() <= static_cast<size_t>(xi)) plans.resize(static_cast<size_t>(xi) + 1);
    Plan<Real>& p = plans[static_cast<size_t>(xi)];
    if (p.revision == set_.revision) return p;
    p.revision = set_.revision;
    p.peak = false;
    for (const auto& it : x.items) p.peak |= it.kind == kOperator && it.value.code == op::SumPeak;
    p.chunk = Chunkable(x, span);
    B_ = 0;
    F_ = span;
    p.fused = p.chunk && PlanFused(x, p);
    return p;
}

// Whether an hour-by-hour run and one block over the whole period give the same
// results: no daylight-saving day, and every length met divides the hour (so
// each hour holds whole intervals), with bindings long enough for the period.
template <class Real>
bool Evaluator<Real>::Chunkable(const Entry& x, int32_t span) const {
    if (set_.changeDay || span <= 3600 || E_ <= 0 || 3600 % E_ != 0) return false;
    int32_t shortest = E_;
    for (const auto& it : x.items) {
        if (it.kind == kBirthday) return false;
        if (it.kind != kRef) continue;
        const Entry* e = set_.Slot(it.value.code);
        if (!e || e->ilen <= 0 || 3600 % e->ilen != 0) return false;
        shortest = std::min(shortest, e->ilen);
        if (e->primary.values && e->primary.status && e->primary.length < span / e->ilen) return false;
    }
    const Binding& r = x.primary;
    return r.values && r.status && r.length >= span / shortest;
}

template <class Real>
int32_t Evaluator<Real>::Run() {
    missingBits_ = set_.mask1 | set_.mask2;
    delta_ = set_.beginStamped ? 0 : kSecond;
    if (set_.changeDay) {  // the change moments matter on change days only
        struct tm t {};
        int year = tk_date_to_tm(set_.start, &t) ? t.tm_year + 1900 : 1900;
        oct_ = DstBoundary(year, 10);
        springDay_ = IntPart(DstBoundary(year, 4));
        autumnDay_ = IntPart(oct_);
    }
    const int32_t count = static_cast<int32_t>(set_.exprs.size());
    const int32_t first = ctx_.index < 0 ? 0 : ctx_.index;
    const int32_t last = ctx_.index < 0 ? count - 1 : std::min(ctx_.index, count - 1);
    int32_t result = 0;
    for (int32_t xi = first; xi <= last; ++xi) {
        Entry& x = *set_.exprs[xi];
        x.evalError = 0;
        on_ = off_ = 0;
        histUsed_ = 0;
        code_ = 0;
        running_ = true;
        // Each expression merges its own repeated autumn hour.
        firstPass_ = -1;
        merge_ = false;
        E_ = x.ilen;
        if (E_ < 1) {
            if (!ctx_.dry) {
                ctx_.error = err::NoDefaultLength;
                set_.lastError = err::NoDefaultLength;
                x.evalError = err::NoDefaultLength;
                ctx_.anyFailed = true;
                result = 0;
                continue;
            }
            E_ = -1;
        }
        const int32_t span = ctx_.dry ? std::max(set_.span, 1) : set_.span;
        bool peak = false, fused = false;
        if (ctx_.dry) {
            for (const auto& it : x.items) peak |= it.kind == kOperator && it.value.code == op::SumPeak;
            chunk_ = false;
        } else {
            const Plan<Real>& p = PlanOf(xi, x, span);
            peak = p.peak;
            chunk_ = p.chunk;
            fused = p.fused;
        }
        bail_ = false;
        if (chunk_) {
            B_ = 0;
            F_ = span;
            const Plan<Real>& plan = work_.plans[static_cast<size_t>(xi)];
            if (fused && plan.shaped) {
                if (!RunShape(x, plan)) RunBlock(x);
            } else if (fused) {
                RunFused(x, plan);
            } else {
                RunBlock(x);
            }
            if (bail_) {
                chunk_ = false;
                code_ = 0;
                running_ = true;
                on_ = off_ = 0;
                histUsed_ = 0;
            }
        }
        if (!chunk_) {
            for (B_ = 0; B_ < span && running_; B_ += 3600) {
                F_ = std::min(3600, span - B_);
                RunBlock(x);
                if (ctx_.dry) break;
            }
        }
        if (peak && !ctx_.dry && code_ == 0) Totals(x);
        histUsed_ = 0;
        x.evalError = code_;
        if (code_) {
            ctx_.error = code_;
            ctx_.anyFailed = true;
        }
        result = code_;
    }
    ctx_.resultLength = stack_.empty() ? -1 : stack_.back().len;
    return result;
}

}  // namespace

int32_t Run(Set& set, Context& ctx) {
    if (set.options & 1) {
        Evaluator<float> e(set, ctx);
        return e.Run();
    }
    Evaluator<double> e(set, ctx);
    return e.Run();
}

}  // namespace tkexpr