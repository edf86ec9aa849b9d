// The block-wise evaluator of expression sets, one template for float and double sets.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/ExprInternal.h"
#include "toolkit/expr/Series.h"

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

constexpr double kSecond = 1.0 / 86400;
constexpr double kHourDay = 1.0 / 24;

enum EntryType : int32_t { tNumber = 0, tMarker = 1, tBoolean = 2, tDateLit = 3, tNew = 5, tInterval = 6 };
enum VKind : uint8_t { vNull, vReal, vBool, vError, vDate };

template <class Real>
struct StackEntry {
    Real r = 0;
    double d = 0;
    bool b = false;
    VKind vk = vNull;
    int32_t type = tNew;
    int16_t series = -1;
    int32_t slot = -1;
    int32_t len = -1;
    uint32_t status = 0;
};

// Calendar position of an interval.
struct Moment {
    double ts;        // interval time after the autumn shift
    double dateTime;  // one second earlier for interval ends
    double day;       // calendar day
    double tod;       // time of day
};

// Whole part toward zero; dates lie far inside the 64-bit range, where the
// conversion is exact and cheaper than trunc (a zero may lose its sign).
inline double IntPart(double x) {
    if (std::fabs(x) < 4.5e15) return static_cast<double>(static_cast<int64_t>(x));
    return std::trunc(x);
}

// What a time window's cells depend on when the day's start is a whole day.
struct WindowKey {
    int exponent;
    int32_t B, L, positions;
    uint64_t t1, t2;
    bool beginStamped, used;
    bool operator==(const WindowKey&) const = default;
};

// The union of n status words (defined with the wide loops below).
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

template <class Real>
struct WindowCells {
    WindowKey key{};
    std::vector<Real> value;
};

// An operand of the fused form: a binding's cells (v), a register (reg) or a number (r).
template <class Real>
struct FusedOperand {
    const Real* v = nullptr;
    Real r = 0;
    int reg = -1;
};

// One operator of the fused form; reg -1 writes the expression's result.
template <class Real>
struct FusedStep {
    int16_t code = 0;
    FusedOperand<Real> a, b;
    int reg = -1;
    bool guard = false;
};

// What an expression's run depends on only through the set's texts, bindings,
// lengths and period length: made once per revision of the set.
template <class Real>
struct Plan {
    uint64_t revision = 0;  // the set's revision it was made at; 0: not made
    bool peak = false;      // uses SUMPEAK (totals after the run)
    bool chunk = false;     // the whole period as one block
    bool fused = false;     // in the fused form: the fields below
    int32_t n = 0, L = 0;
    std::vector<FusedStep<Real>> steps;  // empty: a lone reference, lone.v
    FusedOperand<Real> lone;
    size_t regs = 0;
    std::vector<const uint32_t*> refStatus;  // the references' status words
    // A sum or average of references and numbers: its aggregate code (else -1)
    // and its operands in order, numbers spread over the period's cells.
    int16_t sum = -1;
    std::vector<const Real*> terms;
    std::vector<std::vector<Real>> spread;
    // IF(x <op> y, then, else) of references and numbers: the comparison's code
    // (else -1); terms then, else, x, y; the status words of then and else
    // (null for a number).
    int16_t pick = -1;
    const uint32_t* pickStatus[2] = {nullptr, nullptr};
    // A reference's look-back by a number, x[d]: the depth d (else -1), the
    // reference's cells in terms, its history binding's cells.
    int32_t depth = -1;
    const Real* histValues = nullptr;
    const uint32_t* histStatus = nullptr;
    int32_t histCount = 0;
    // CVTILEN of a reference to a longer length by a sum or average: the new
    // length (else 0), the cells a group and whether the sums are divided.
    int32_t target = 0, ratio = 0;
    bool divides = false;
    // SUMPEAK(x, day test, window) of a reference x: its cells in terms.
    bool peakOfRef = false;
    bool shaped = false;  // one of the shapes above, not + - * /
};

template <class Real>
struct Work {
    // The cells of the last few time windows.
    std::vector<WindowCells<Real>> windows;
    size_t nextWindow = 0;
    std::vector<Series<Real>> temps;
    // The aggregate's running cells.
    Buffer<Real> aggValue;
    Buffer<uint32_t> aggStatus;
    Buffer<int32_t> aggTaken;
    Buffer<uint8_t> aggSettled;
    std::vector<StackEntry<Real>> stack, args;
    std::vector<Series<Real>> hist;
    // Scalar operands spread over a block's cells, each kept with what it
    // holds (the value's bits, the status word): the few scalars of a set are
    // spread once, not again each day. Taken in turn, so the three operands of
    // one operator never take each other's place.
    struct Spread {
        Buffer<Real> value;
        Buffer<uint32_t> status;
        uint64_t bits = 0;
        uint32_t word = 0;
    };
    static constexpr size_t kSpreads = 8;
    Spread spreads[kSpreads];
    size_t nextSpread = 0;
    // The fused form's registers, status words and operand lists.
    std::vector<Buffer<Real>> regs;
    Buffer<uint32_t> fusedStatus;
    std::vector<const Entry*> fusedRefs;
    std::vector<uint8_t> fusedGuard;  // per item: its result is a divisor
    Buffer<Real> peakCells;           // SUMPEAK's shares of the on and off sums
    // Per expression: what the last runs found out about it, while the set stays as it was.
    std::vector<Plan<Real>> plans;
};

template <class Real>
Work<Real>& WorkOf(Set& set) {
    auto& slot = set.work[sizeof(Real) == 4 ? 0 : 1];
    if (!slot) slot = std::make_shared<Work<Real>>();
    return *static_cast<Work<Real>*>(slot.get());
}

template <class Real>
class Evaluator {
public:
    using SE = StackEntry<Real>;
    Evaluator(Set& set, Context& ctx)
        : set_(set), ctx_(ctx), work_(WorkOf<Real>(set)), temps_(work_.temps), stack_(work_.stack),
          args_(work_.args), hist_(work_.hist) {}
    int32_t Run();

private:
    bool Missing(uint32_t s) const { return (s & missingBits_) != 0; }
    int16_t NewTemp() {
        if (used_ == temps_.size()) temps_.emplace_back();
        temps_[used_].Reset();
        return static_cast<int16_t>(used_++);
    }
    void Load(SE& e) {
        if (e.series < 0) return;
        Real x = 0;
        uint32_t st = 0;
        uint8_t fl = 0;
        if (temps_[e.series].ReadNext(x, st, fl, false)) Assign(e, x, st);
    }
    // An entry takes a cell's value as its type reads it.
    static void Assign(SE& e, Real x, uint32_t st) {
        e.status = st;
        switch (e.type) {
            case tNumber: e.r = x, e.vk = vReal; break;
            case tBoolean:
                if (x == Real(-1)) e.vk = vError;
                else e.vk = vBool, e.b = x != 0;
                break;
            case tDateLit: case tInterval: e.d = static_cast<double>(x), e.vk = vDate; break;
            default: break;
        }
    }
    // An operand's cells when it is read from its first cell on, as Load reads them.
    struct Cells {
        const Real* v = nullptr;
        const uint32_t* s = nullptr;
    };
    // Whether each operand series (each a different one) holds `positions`
    // cells and would be read from its first cell without wrapping.
    bool Aligned(const SE* e, int n, int32_t positions, Cells* c) const {
        for (int i = 0; i < n; ++i) {
            c[i] = Cells{};
            if (e[i].series < 0) continue;
            for (int j = 0; j < i; ++j)
                if (e[j].series == e[i].series) return false;
            const Series<Real>& s = temps_[e[i].series];
            const int32_t start = s.cursor >= s.Count() ? s.startOffset : s.cursor;
            if (start != 0 || s.Count() < positions) return false;
            c[i] = Cells{s.value.data(), s.status.data()};
        }
        return true;
    }
    // Load of cell p of an aligned operand.
    static void LoadCell(SE& e, const Cells& c, int32_t p) {
        if (c.v) Assign(e, c.v[p], c.s[p]);
    }
    // Where Load would leave the cursors after reading `positions` aligned cells.
    void Advance(const SE* e, int n, int32_t positions) {
        for (int i = 0; i < n; ++i)
            if (e[i].series >= 0) temps_[e[i].series].cursor = positions;
    }
    // Writes cell p of a series that already holds it (StoreAt without the append).
    static void Put(Series<Real>& s, int32_t p, Real v, uint32_t st) {
        s.value[p] = v;
        s.flag[p] = 0;
        s.status[p] = st;
    }
    static bool ValidBool(const SE& e) { return e.type == tBoolean && e.vk == vBool; }
    static bool Truth(const SE& e, bool& out) {
        switch (e.vk) {
            case vBool: out = e.b; return true;
            case vReal: out = e.r != 0; return true;
            case vDate: out = e.d != 0; return true;
            default: return false;
        }
    }
    // The expression's length as its run found it; a new one makes the plans stale.
    void SetLength(Entry& x, int32_t L) {
        if (x.ilen == L) return;
        x.ilen = L;
        set_.Changed();
    }
    void Fail(int32_t code) {
        code_ = code;
        running_ = false;
    }
    // Length rule over entries, the last one last.
    static int32_t LengthRule(const SE* e, int n) {
        if (n <= 0) return -1;
        int32_t t = e[n - 1].len;
        if (n == 1) return t;
        if (t != -1) {
            for (int i = n - 2; i >= 0; --i)
                if (e[i].len != -1 && e[i].len != t) return 0;
            return t;
        }
        return e[0].len;
    }
    inline Moment At(double start, int32_t span, int32_t t, int32_t len) const;
    double Frac(double x) const { return x - IntPart(x); }
    // The hour daylight saving skips, on the spring change day itself.
    bool SkippedHour(const Moment& m) const {
        if (!set_.changeDay) return false;
        if (IntPart(m.dateTime) != springDay_) return false;
        double f = Frac(m.dateTime);
        return f >= 2 * kHourDay + delta_ && f < 3 * kHourDay + delta_;
    }
    [[gnu::always_inline]] static bool Tolerant(int code, double x, double y) {
        if ((x < 1 && y > 1) || (x > 1 && y < 1)) return false;
        if (x == 0) x = 1;
        if (y == 0) y = 1;
        bool near = std::fabs(x - y) < 0.00001;
        switch (code) {
            case op::Ge: return near || x >= y;
            case op::Le: return near || x <= y;
            case op::Gt: return x > y;
            case op::Lt: return x < y;
            case op::Ne: return x != y;
            default: return near;
        }
    }
    Real Finite(Real v, uint32_t& st) const {
        if (std::isfinite(v)) return v;
        st |= set_.mask1;
        return 0;
    }
    uint16_t DayMask(double day, bool holidayTest) {
        if (day != cachedDay_ || holidayTest != cachedHoliday_) {
            cachedDay_ = day;
            cachedHoliday_ = holidayTest;
            cachedMask_ = DayTypeMask(set_, day, holidayTest);
        }
        return cachedMask_;
    }

    // Takes the k topmost entries into args_ (source order); false when too few.
    bool Take(int k) {
        if (static_cast<int>(stack_.size()) < k) return false;
        args_.assign(stack_.end() - k, stack_.end());
        stack_.resize(stack_.size() - k);
        return true;
    }
    void Item(const TK_EXPR_ITEM& it, int32_t index);
    void Reference(int32_t slot);
    void Operator(int16_t code, int32_t index);
    void Aggregate(int16_t code);
    void DayTest(const TK_EXPR_ITEM& it);
    void TimeCompare(int16_t code, SE& a, SE& b);
    void Subscript(int32_t index);
    void Convert(int16_t code);
    void BlockEnd(Entry& x);
    bool Arithmetic(int16_t code, const SE& a, const SE& b, int16_t result, int32_t n);
    bool Cellwise(int16_t code, const SE* ops, Series<Real>& out, int32_t n, const Cells* cells);
    bool AggregateCells(const AggInfo& f, Series<Real>& out, int32_t n);
    // The union of the status words of the operands in args_ (cells in cells_)
    // over the first n cells.
    uint32_t OperandStatus(int32_t n) const {
        uint32_t any = 0;
        for (size_t i = 0; i < args_.size(); ++i) any |= cells_[i].v ? UnionOf(cells_[i].s, n) : args_[i].status;
        return any;
    }
    void RunBlock(Entry& x);
    // The binding type of this width.
    static constexpr int kVt = sizeof(Real) == 4 ? TK_VT_R4 : TK_VT_R8;
    bool PlanFused(const Entry& x, Plan<Real>& p);
    const Entry* WholeDayOperand(int32_t slot, int32_t& L);
    bool SumTerms(const Entry& x, Plan<Real>& p, int32_t& L);
    bool PickTerms(const Entry& x, Plan<Real>& p, int32_t& L);
    bool LookTerms(const Entry& x, Plan<Real>& p, int32_t& L);
    bool ConvertTerms(const Entry& x, Plan<Real>& p, int32_t& L);
    bool PeakTerms(const Entry& x, Plan<Real>& p, int32_t& L);
    bool RunPeak(Entry& x, const Plan<Real>& p);
    bool RunShape(Entry& x, const Plan<Real>& p);
    bool RunConvert(Entry& x, const Plan<Real>& p);
    bool RunLook(Entry& x, const Plan<Real>& p);
    bool RunPick(Entry& x, const Plan<Real>& p);
    void RunFused(Entry& x, const Plan<Real>& p);
    bool RunSum(Entry& x, const Plan<Real>& p);
    void FusedDone(Entry& x, int32_t L);
    Plan<Real>& PlanOf(int32_t xi, const Entry& x, int32_t span);
    bool Chunkable(const Entry& x, int32_t span) const;
    void Totals(Entry& x);

    Set& set_;
    Context& ctx_;
    uint32_t missingBits_ = 0;
    Work<Real>& work_;
    std::vector<Series<Real>>& temps_;
    size_t used_ = 0;
    std::vector<SE>& stack_;
    std::vector<SE>& args_;
    std::vector<Series<Real>>& hist_;
    size_t histUsed_ = 0;  // hist_ keeps its series (and their memory) between runs
    std::vector<Cells> cells_;
    bool chunk_ = false;  // the whole period as one block
    bool bail_ = false;   // the period must be evaluated hour by hour after all
    Real on_ = 0, off_ = 0;
    int32_t firstPass_ = -1;
    bool merge_ = false;
    int32_t B_ = 0, F_ = 0, E_ = -1;
    int32_t code_ = 0;
    bool running_ = true;
    double delta_ = 0;
    double springDay_ = 0, autumnDay_ = 0;
    double oct_ = 0;
    double cachedDay_ = -1e300;
    bool cachedHoliday_ = false;
    uint16_t cachedMask_ = 0;
};

template <class Real>
inline Moment Evaluator<Real>::At(double start, int32_t span, int32_t t, int32_t len) const {
    Moment m;
    m.ts = start + t / 86400.0;
    if (set_.changeDay) {
        double last = set_.beginStamped ? start + span / 86400.0 : start + (span - len) / 86400.0;
        if (set_.start <= oct_ && last > oct_ && m.ts > oct_) m.ts -= kHourDay;
    }
    m.dateTime = set_.beginStamped ? m.ts : m.ts - kSecond;
    m.day = IntPart(m.dateTime);
    m.tod = m.ts - IntPart(m.ts);
    return m;
}

template <class Real>
void Evaluator<Real>::Reference(int32_t slot) {
    Entry* e = set_.Slot(slot);
    if (!e) return Fail(err::UnknownInput);
    const int32_t L = e->ilen;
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
    const int32_t n = F_ / L, q = B_ / L;
    const Binding& bd = e->primary;
    const bool bound = bd.values && bd.status;
    if (bound && (bd.vt & 0xFF) != kVt) return Fail(err::WrongType);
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
        const int32_t hourStart = k - (phase + k) % perHour;
        int32_t j = k - 1;
        while (j >= hourStart && (fromStatus[j] & miss) != 0) --j;
        lastGood = j >= hourStart ? fromStatus[j] : 0;
        sv[k] = 0;
        ss[k] = lastGood | m1;
    });
    stack_.push_back(r);
}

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
            if (dayOf(cellCount - 1) == day) lo = cellCount - 1;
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
    for (size_t i = 0; i < histUsed_; ++i)
        if (hist_[i].owner == index || hist_[i].slot == a.slot) {
            h = &hist_[i];
            break;
        }
    if (!h) {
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
        h->startOffset = count;
    }
    const bool feeds = h->owner == index;
    r.series = b.series >= 0 ? b.series : a.series;
    const int32_t n = r.series >= 0 ? F_ / L : 1;
    SE both[2] = {b, a};
    Cells cells[2];
    const bool direct = r.series >= 0 && Aligned(both, 2, n, cells);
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
    if (!(std::fabs(target) < 1e9)) target = 0;
    if (target == 0) {
        if (!ctx_.dry) return Fail(err::UnknownLength);
        target = -1;
    }
    r.len = static_cast<int32_t>(target);
    if (ctx_.dry) {
        stack_.push_back(r);
        return;
    }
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

constexpr int kFusedDepth = 64;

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
