// The evaluator's state: its stack entries, the working buffers and plans a
// set keeps between runs, and the Evaluator class whose members the other
// Eval_*.cpp parts define.
// A part of Eval.cpp, included there alone and in its place (see Eval.cpp).
#ifndef TKEXPR_EVAL_PARTS
#error "a part of Eval.cpp: included there alone"
#endif
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/ExprInternal.h"
#include "toolkit/expr/Series.h"

namespace tkexpr {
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

}  // namespace
}  // namespace tkexpr
