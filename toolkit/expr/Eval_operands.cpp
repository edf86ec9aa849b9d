// The operands beyond a block's own arithmetic: references to inputs and
// lines, the calendar's day tests and time comparisons, look-backs (x[d]) and
// the change of length (CVTILEN).
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <algorithm>
#include <cmath>

namespace tkexpr {
namespace {

// Pushes one stack entry for each operand or operation it completes, with block-wide cells in
// temps_ and single values in the entry itself. B_ and F_ are the block's start and extent in
// seconds, so cell k of length L lies at B_ + k * L, and At turns that offset into a day and a
// time of day. A dry run pushes types and lengths but computes no cells. Blocks must run in order
// from B_ = 0, because look-backs build their history in the first block and extend it in later
// ones.
template <class Real>
inline Moment Evaluator<Real>::At(double start, int32_t span, int32_t t, int32_t len) const {
    Moment m;
    m.ts = start + t / 86400.0;
    if (set_.changeDay) {
        double last = set_.beginStamped ? start + span / 86400.0 : start + (span - len) / 86400.0;
        // Only a period that straddles oct_ is corrected, and only its moments after oct_. The
        // step back can carry a cell over midnight into the previous day, so days need not rise
        // from cell to cell here; DayTest relies on knowing this.
        if (set_.start <= oct_ && last > oct_ && m.ts > oct_) m.ts -= kHourDay;
    }
    // A cell stamped at its end belongs to the day it closes: a stamp of exactly midnight yields
    // the previous day. The time of day below still comes from the unshifted stamp, so that same
    // cell has tod 0.
    m.dateTime = set_.beginStamped ? m.ts : m.ts - kSecond;
    m.day = IntPart(m.dateTime);
    m.tod = m.ts - IntPart(m.ts);
    return m;
}

// Copies the block's part of a bound input into a new temp, so later operators can overwrite the
// cells without touching the binding. An input without values or status is no error: it reads as 0
// with the missing bit in every cell.
template <class Real>
void Evaluator<Real>::Reference(int32_t slot) {
    Entry* e = set_.Slot(slot);
    if (!e) return Fail(err::UnknownInput);
    const int32_t L = e->ilen;
    // An unknown length passes only in a dry run that collects names; it is then pushed as it
    // stands, without cells.
    if (L <= 0 && !(ctx_.dry && ctx_.names)) return Fail(L == 0 ? err::ZeroLength : err::UnknownLength);
    // Hours are the blocks: a length that does not fit them whole would leave holes.
    if (L > 0 && (L > 3600 || 3600 % L != 0)) return Fail(err::BadConversion);
    SE r;
    r.type = tNumber;
    r.slot = slot;
    r.len = L;
    r.vk = vReal;
    if (ctx_.dry || L <= 0) {
        stack_.push_back(r);
        return;
    }
    // With L = 900, a block of F_ = 3600 at B_ = 7200 takes n = 4 cells starting at cell q = 8 of
    // the binding.
    const int32_t n = F_ / L, q = B_ / L;
    const Binding& bd = e->primary;
    const bool bound = bd.values && bd.status;
    if (bound && (bd.vt & 0xFF) != kVt) return Fail(err::WrongType);
    // The sum is taken in 64 bits so that a large offset cannot overflow and slip past the check.
    if (bound && n > 0 && static_cast<int64_t>(q) + n > bd.length) return Fail(err::TooLong);
    r.series = NewTemp();
    Series<Real>& s = temps_[r.series];
    uint32_t lastGood = 0;
    const Real* values = static_cast<const Real*>(bd.values);
    s.value.resize(n);
    s.status.resize(n);
    s.flag.resize(static_cast<size_t>(n));
    std::fill_n(s.flag.data(), n, uint8_t(0));
    // Each hour starts afresh: count the intervals of the hour instead of dividing.
    // A missing cell takes the status of the hour's last good one, marked missing.
    const int32_t perHour = 3600 / L;  // L divides the hour (checked above)
    // The block may begin inside an hour; phase is how many of that hour's cells lie before it.
    int32_t phase = (B_ / L) % perHour;
    const uint32_t miss = missingBits_, m1 = set_.mask1;
    Real* sv = s.value.data();
    uint32_t* ss = s.status.data();
    if (!bound) {
        std::fill(sv, sv + n, Real(0));
        std::fill(ss, ss + n, m1);
        stack_.push_back(r);
        return;
    }
    // Every cell as it stands first, over the whole block (plain copies); then
    // the (few) missing ones.
    const Real* from = values + q;
    const uint32_t* fromStatus = bd.status + q;
    std::copy(from, from + n, sv);
    if ((CopyUnion(fromStatus, ss, n) & miss) != 0) ForMissing(fromStatus, n, miss, [&](int32_t k) {
        // This can be negative: with perHour = 4, phase = 2 and k = 1 the hour starts at cell -2.
        // The search must therefore read fromStatus, which has those earlier cells, and not ss,
        // which begins at the block. It stays inside the binding because phase is at most q.
        const int32_t hourStart = k - (phase + k) % perHour;
        int32_t j = k - 1;
        while (j >= hourStart && (fromStatus[j] & miss) != 0) --j;
        // With no good cell earlier in the hour nothing is carried over, and the status is the
        // missing bit alone.
        lastGood = j >= hourStart ? fromStatus[j] : 0;
        sv[k] = 0;
        ss[k] = lastGood | m1;
    });
    stack_.push_back(r);
}

// Makes a boolean series from the calendar: 1 where the cell's day matches the item's mask, 0
// where it does not, -1 where DayMask gives no day type. The operands on the stack only settle the
// length; they stay there and the result goes on top.
template <class Real>
void Evaluator<Real>::DayTest(const TK_EXPR_ITEM& it) {
    const int n = std::min<int>(4, static_cast<int>(stack_.size()));
    int32_t L = LengthRule(stack_.data() + stack_.size() - n, n);
    if (L == 0) return Fail(err::ZeroLength);
    if (L == -1) L = E_;
    SE r;
    r.type = tBoolean;
    r.len = L;
    if (ctx_.dry || L <= 0) {
        r.vk = vBool;
        r.b = true;
        stack_.push_back(r);
        return;
    }
    const uint16_t m = static_cast<uint16_t>(it.value.code);
    const bool u = it.literal != 0;
    const bool holidayTest = (m & day::Holiday) || u;
    r.series = NewTemp();
    Series<Real>& out = temps_[r.series];
    const int32_t cellCount = std::max(F_ / L, 0);
    out.value.resize(static_cast<size_t>(cellCount));
    out.status.assign(static_cast<size_t>(cellCount), 0);
    out.flag.assign(static_cast<size_t>(cellCount), 0);
    auto valueOf = [&](double day) {
        uint16_t T = DayMask(day, holidayTest);
        if (T == 0) return Real(-1);
        bool b = (T & m) != 0;
        // With u set, a day marked Holiday matches only if the mask asks for Holiday as well;
        // sharing some other bit with the mask is not enough.
        if (u && (T & day::Holiday)) b = b && (m & day::Holiday);
        return b ? Real(1) : Real(0);
    };
    auto dayOf = [&](int32_t k) { return At(set_.start, set_.span, B_ + k * L, L).day; };
    Real* ov = out.value.data();
    if (set_.changeDay) {
        for (int32_t k = 0; k < cellCount; ++k) ov[k] = valueOf(dayOf(k));
    } else {
        // Away from the change days a cell's day never falls as the cells go on:
        // each run of one day is found by halving and filled at once.
        for (int32_t k = 0; k < cellCount;) {
            const double day = dayOf(k);
            int32_t lo = k, hi = cellCount;  // dayOf(lo) == day; cells from hi on are later
            // If the last cell still has this day, the run reaches the end and the halving below
            // is skipped.
            if (dayOf(cellCount - 1) == day) lo = cellCount - 1;
            // Take 48 hourly cells, stamped at their beginning from midnight: mid = 24 is the next
            // day, so hi = 24, then lo climbs through 12, 18, 21 and 22 to 23. Cells 0 to 23 are
            // filled with a single valueOf call and the next run starts at 24.
            while (hi - lo > 1) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (dayOf(mid) == day) lo = mid;
                else hi = mid;
            }
            std::fill(ov + k, ov + lo + 1, valueOf(day));
            k = lo + 1;
        }
    }
    stack_.push_back(r);
}

// Compares two operands of which either may be the interval itself, meaning its day or its time of
// day as the entry's b says. The result takes over an operand's temp if there is one; otherwise a
// single comparison gives a constant.
template <class Real>
void Evaluator<Real>::TimeCompare(int16_t code, SE& a, SE& b) {
    int32_t L = LengthRule(args_.data(), 2);
    if (L == 0) return Fail(err::ZeroLength);
    if (L == -1) L = E_;
    SE r;
    r.type = tBoolean;
    r.len = L;
    r.series = a.series >= 0 ? a.series : b.series;
    r.status = a.status | b.status;
    if (ctx_.dry || L <= 0) {
        r.series = -1;
        r.vk = vBool;
        stack_.push_back(r);
        return;
    }
    const int32_t n = r.series >= 0 ? F_ / L : 1;
    for (int32_t k = 0; k < n; ++k) {
        Moment mo{};
        // The moment is worked out once per cell and only when an operand needs it; val reads it
        // and the entries, not the temp being overwritten.
        if (a.type == tInterval || b.type == tInterval) mo = At(set_.start, set_.span, B_ + k * L, L);
        auto val = [&](const SE& e) {
            if (e.type == tInterval) return e.b ? mo.day : mo.tod;
            if (e.vk == vDate) return e.d;
            return e.vk == vReal ? static_cast<double>(e.r) : 0.0;
        };
        bool res = Tolerant(code, val(a), val(b));
        if (r.series >= 0) {
            temps_[r.series].StoreAt(k, res ? 1 : 0, r.status, 0);
        } else {
            r.vk = vBool;
            r.b = res;
        }
    }
    stack_.push_back(r);
}

// Looks back a fixed number of cells in an input's history, which grows by each block's cells. The
// subscript is args_[0] and the reference args_[1]; a dry run only records the deepest look-back
// for each input name.
template <class Real>
void Evaluator<Real>::Subscript(int32_t index) {
    SE b = args_[0], a = args_[1];
    if (a.slot < 0) return Fail(err::UnknownInput);
    Entry* base = set_.Slot(a.slot);
    if (!base) return Fail(err::UnknownInput);
    int32_t L = a.len;
    if (L == 0) return Fail(err::ZeroLength);
    if (L == -1) L = E_;
    double bv = b.vk == vReal ? static_cast<double>(b.r) : 0.0;
    // Sign and fraction are dropped, so 2, -2 and 2.9 all look back two cells; the cap keeps the
    // cast within range.
    const int32_t depth = static_cast<int32_t>(std::min(std::fabs(std::trunc(bv)), 1e6));
    SE r;
    r.type = tNumber;
    r.len = L;
    r.slot = a.slot;
    r.vk = vReal;
    if (ctx_.dry) {
        auto [it, inserted] = ctx_.nameMap.emplace(base->name, depth);
        if (!inserted) it->second = std::max(it->second, depth);
        stack_.push_back(r);
        return;
    }
    if (L <= 0) return Fail(err::UnknownLength);
    Series<Real>* h = nullptr;
    // Subscripts of the same input share one history. Only the one that created it appends, or
    // every cell would enter twice and shift all later positions.
    for (size_t i = 0; i < histUsed_; ++i)
        if (hist_[i].owner == index || hist_[i].slot == a.slot) {
            h = &hist_[i];
            break;
        }
    if (!h) {
        // A history begun in a later block would lack the cells of the blocks before it, so
        // positions counted from the period's start would be wrong.
        if (B_ != 0) return Fail(err::NoData);
        if (histUsed_ == hist_.size()) hist_.emplace_back();
        h = &hist_[histUsed_++];
        h->Reset();
        h->owner = index;
        h->slot = a.slot;
        const Binding& hb = base->history;
        const int32_t count = hb.values && hb.status ? std::min(hb.history, hb.length) : 0;
        const Real* values = static_cast<const Real*>(hb.values);
        const double start = set_.start - static_cast<double>(count) * L / 86400.0;
        if (count > 0) {
            h->value.assign(values, values + count);
            h->status.assign(hb.status, hb.status + count);
            h->flag.assign(static_cast<size_t>(count), 0);
            if (set_.changeDay)
                for (int32_t j = 0; j < count; ++j)
                    h->flag[static_cast<size_t>(j)] = SkippedHour(At(start, count * L, j * L, L)) ? 1 : 0;
        }
        // The cells before the period come first, so the period's cell 0 stands at position count
        // of the history.
        h->startOffset = count;
    }
    const bool feeds = h->owner == index;
    r.series = b.series >= 0 ? b.series : a.series;
    const int32_t n = r.series >= 0 ? F_ / L : 1;
    SE both[2] = {b, a};
    Cells cells[2];
    const bool direct = r.series >= 0 && Aligned(both, 2, n, cells);
    // With a single-valued subscript, r.series is the reference's own temp. Its cells must be in
    // the history before the output is written, as writing would destroy them.
    if (direct && feeds && !set_.changeDay && b.series < 0) {
        // The block's cells join the history first, then each looks back:
        // a look-back never reaches past its own cell, so the order is the same.
        const Real* av = cells[1].v;
        const uint32_t* as = cells[1].s;
        const int32_t before = h->Count();
        h->value.resize(static_cast<size_t>(before + n));
        h->status.resize(static_cast<size_t>(before + n));
        h->flag.resize(static_cast<size_t>(before + n), 0);
        const uint32_t miss = missingBits_, m1 = set_.mask1;
        // Taken after the resizes, which may move the buffers.
        Real* hv = h->value.data();
        uint32_t* hs = h->status.data();
        EachCell(n, [=](int32_t k) {
            const Real v = av[k];
            hv[before + k] = (as[k] & miss) != 0 ? Real(0) : v;
        });
        EachCell(n, [=](int32_t k) { hs[before + k] = (as[k] & miss) != 0 ? m1 : as[k]; });
        Series<Real>& out = temps_[r.series];
        Real* ov = out.value.data();
        uint32_t* os = out.status.data();
        const int64_t count = h->Count();
        // Cell k looks back to base + k: the cells before `lo` and from `hi` on fall outside the history.
        const int64_t base = static_cast<int64_t>(B_ / L) + h->startOffset - depth;
        // With two history cells, depth 3 and n = 4 in the first block, base is -1 and lo is 1:
        // cell 0 has nothing to look at, and cell 1 reads history cell 0. The history then counts
        // 6, so hi = 4.
        const int32_t lo = static_cast<int32_t>(std::clamp<int64_t>(-base, 0, n));
        const int32_t hi = static_cast<int32_t>(std::clamp<int64_t>(count - base, lo, n));
        auto outside = [&](int32_t from, int32_t to) {
            for (int32_t k = from; k < to; ++k) {
                ov[k] = 0;
                os[k] = hs[before + k] | m1;
            }
        };
        outside(0, lo);
        if (hi > lo) {
            const Real* lv = hv + (base + lo);
            const uint32_t* ls = hs + (base + lo);
            Real* dv = ov + lo;
            uint32_t* ds = os + lo;
            EachCell(hi - lo, [=](int32_t k) {
                const Real v = lv[k];
                dv[k] = (ls[k] & miss) != 0 ? Real(0) : v;
            });
            EachCell(hi - lo, [=](int32_t k) { ds[k] = ls[k] | ((ls[k] & miss) != 0 ? m1 : 0u); });
        }
        outside(hi, n);
        std::fill(out.flag.begin(), out.flag.begin() + n, uint8_t(0));
        Advance(both, 2, n);
        stack_.push_back(r);
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (direct) {
            LoadCell(b, cells[0], k);
            LoadCell(a, cells[1], k);
        } else {
            Load(b);
            Load(a);
        }
        uint32_t posStatus = 0;
        bool skipped = false;
        if (feeds) {
            if (Missing(a.status)) a.r = 0, a.status = set_.mask1;
            skipped = set_.changeDay && SkippedHour(At(set_.start, set_.span, B_ + k * L, L));
            // Appending comes before the look-back, so that a depth of 0 finds the cell itself. A
            // skipped hour is appended too, with its flag set, which keeps positions in step with
            // the period.
            h->Append(a.r, a.status, skipped ? 1 : 0);
            posStatus = a.status;
        }
        Real v = 0, x = 0;
        uint8_t fl = 0;
        uint32_t st = 0;
        if (skipped || !h->LookBack(B_ / L + k, depth, x, fl, st, set_.changeDay != 0)) {
            st = posStatus | set_.mask1;
        } else if (Missing(st)) {
            st |= set_.mask1;
        } else {
            v = x;
        }
        if (direct) Put(temps_[r.series], k, v, st);
        else if (r.series >= 0) temps_[r.series].StoreAt(k, v, st, 0);
        else r.r = v, r.status = st;
    }
    if (direct) Advance(both, 2, n);
    stack_.push_back(r);
}

// Changes a series to the length given in minutes by the second argument, in place in its temp. A
// single value keeps its value and status and only gets the new length.
template <class Real>
void Evaluator<Real>::Convert(int16_t code) {
    SE a = args_[0], n = args_[1];
    int32_t La = a.len;
    if (La == 0) return Fail(err::ZeroLength);
    if (La == -1) La = E_;
    SE r;
    r.type = tNumber;
    r.slot = a.slot;
    r.vk = vReal;
    if (!ctx_.dry) {
        Load(a);
        Load(n);
    }
    double nv = n.vk == vReal ? static_cast<double>(n.r) : 0.0;
    double target = std::trunc(nv) * 60;
    // Written as a negation so that NaN fails too; what remains fits the 32-bit length. For
    // example, 15.7 minutes becomes 15 and then 900 seconds.
    if (!(std::fabs(target) < 1e9)) target = 0;
    if (target == 0) {
        if (!ctx_.dry) return Fail(err::UnknownLength);
        // In a dry run the minutes may not be known yet, so the length is left as unknown instead
        // of failing.
        target = -1;
    }
    r.len = static_cast<int32_t>(target);
    if (ctx_.dry) {
        stack_.push_back(r);
        return;
    }
    // In a chunked run the new length must divide the hour: 900 passes, while 7200 leaves a
    // remainder of 3600. This stops the run through bail_ without reporting an error by Fail.
    if (chunk_ && 3600 % r.len != 0) {
        bail_ = true;
        running_ = false;
        return;
    }
    r.series = a.series >= 0 ? a.series : n.series;
    if (r.series >= 0) {
        int32_t c = temps_[r.series].Convert(F_, code, La, r.len, set_.mask1, set_.mask2);
        if (c) return Fail(c);
    } else {
        r.r = a.r;
        r.status = a.status;
    }
    stack_.push_back(r);
}

}  // namespace
}  // namespace tkexpr
