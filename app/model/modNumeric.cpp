/*
 * Stateless number helpers: comparisons, clamps and range fitting, the building, condensing,
 * refining and scaling of series, and conversion between numbers and text. The series functions
 * return new arrays and leave their input alone, while FitRange and SwapLong write their results
 * back through references. MISSING_VALUE marks a gap in a series, and aggregation, interpolation
 * and normalising keep such gaps out of their arithmetic. Both forms of aggregation pass each run
 * of samples through a Run and read the finished cell from it.
 */
#include "app/model/modNumeric.h"

#include <cmath>

#include "app/core/modFormatting.h"

namespace modNumeric {

// The test is strict: a difference equal to Tolerance fails, and a Tolerance of 0 rejects even
// identical values.
bool ApproxEqual(double A, double B, double Tolerance) { return std::fabs(A - B) < Tolerance; }

// Inclusive governs both ends together: 5 lies between 5 and 10 only when it is set. With Low
// above High nothing passes.
bool BetweenDouble(double Value, double Low, double High, bool Inclusive) {
    return Inclusive ? (Low <= Value && Value <= High) : (Low < Value && Value < High);
}
bool BetweenSingle(float Value, float Low, float High, bool Inclusive) {
    return Inclusive ? (Low <= Value && Value <= High) : (Low < Value && Value < High);
}
bool BetweenLong(int32_t Value, int32_t Low, int32_t High, bool Inclusive) {
    return Inclusive ? (Low <= Value && Value <= High) : (Low < Value && Value < High);
}
bool BetweenValue(const Variant& Value, const Variant& Low, const Variant& High, bool Inclusive) {
    return BetweenDouble(Value.ToDouble(), Low.ToDouble(), High.ToDouble(), Inclusive);
}

namespace {
template <class T>
T clamp(T v, T lo, T hi) {
    // A NaN fails both tests and comes back unchanged.
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return v;
}
}  // namespace

double ClampDouble(double Value, double Min, double Max) { return clamp(Value, Min, Max); }
float ClampSingle(float Value, float Min, float Max) { return clamp(Value, Min, Max); }
int16_t ClampInteger(int16_t Value, int16_t Min, int16_t Max) { return clamp(Value, Min, Max); }
int32_t ClampLong(int32_t Value, int32_t Min, int32_t Max) { return clamp(Value, Min, Max); }

Variant ClampValue(const Variant& Value, const Variant& Min, const Variant& Max) {
    double v = Value.ToDouble();
    if (v <= Min.ToDouble()) return Min;
    if (v >= Max.ToDouble()) return Max;
    return Value;
}

// At most one of the two shifts runs: the first already caps EndValue at MaxValue, so the second
// then finds nothing to do. Within 0 to 100, -10 to 20 becomes 0 to 30, 90 to 120 becomes 70 to
// 100, and the too long -10 to 140 is cut to 0 to 100.
void FitRange(double& StartValue, double& EndValue, double MinValue, double MaxValue) {
    if (StartValue < MinValue) {
        // The length needs the old StartValue, so the new end is worked out before StartValue is
        // overwritten.
        double end = MinValue + (EndValue - StartValue);
        EndValue = end > MaxValue ? MaxValue : end;
        StartValue = MinValue;
    }
    if (EndValue > MaxValue) {
        double start = MaxValue - (EndValue - StartValue);
        // A range longer than the limits would start below MinValue, so it is cut there and fills
        // the limits exactly.
        StartValue = start >= MinValue ? start : MinValue;
        EndValue = MaxValue;
    }
}

// In this group A is returned on a tie. For the float pair it is also returned when either
// argument is NaN, as the comparison is then false.
float MaxSingle(float A, float B) { return B > A ? B : A; }
float MinSingle(float A, float B) { return B < A ? B : A; }
int16_t MaxInteger(int16_t A, int16_t B) { return B > A ? B : A; }
int16_t MinInteger(int16_t A, int16_t B) { return B < A ? B : A; }
int32_t MaxLong(int32_t A, int32_t B) { return B > A ? B : A; }
int32_t MinLong(int32_t A, int32_t B) { return B < A ? B : A; }
void SwapLong(int32_t& A, int32_t& B) {
    int32_t t = A;
    A = B;
    B = t;
}

std::vector<double> RepeatValue(double Value, int32_t Count) {
    // Tested before the cast to size_t, where a negative Count would turn into a huge size.
    if (Count < 1) throw RuntimeError(vberr::SubscriptRange);
    return std::vector<double>(static_cast<size_t>(Count), Value);
}

std::vector<double> LinearSequence(double Start, double Step, int32_t Count) {
    if (Count < 1) throw RuntimeError(vberr::SubscriptRange);
    std::vector<double> r(static_cast<size_t>(Count));
    double x = Start;
    for (size_t i = 0; i < r.size(); ++i) {
        r[i] = x;
        x += Step;
    }
    return r;
}

std::vector<double> SubArray(const std::vector<double>& Values, int32_t First, int32_t Last) {
    long n = static_cast<long>(Values.size());
    if (First < 1 || First > n || Last > n || Last < First) throw RuntimeError(vberr::SubscriptRange);
    // The end iterator is exclusive, so Last needs no adjustment: First 2 and Last 4 copy v[1] to
    // v[3], three values.
    return std::vector<double>(Values.begin() + (First - 1), Values.begin() + Last);
}

namespace {
// One aggregated cell over the present samples of a run.
struct Run {
    // The extremes start at the opposite sentinels so that the first present sample replaces both.
    // This relies on real samples lying between NEG_MISSING_VALUE and MISSING_VALUE.
    double mn = MISSING_VALUE, mx = NEG_MISSING_VALUE, sum = 0;
    long count = 0;
    void add(double v) {
        if (v == MISSING_VALUE) return;
        if (v < mn) mn = v;
        if (v > mx) mx = v;
        sum += v;
        ++count;
    }
    // A run without present samples gives MISSING_VALUE for every method. The average divides by
    // the present samples only, so 2, missing, 4 gives 3. The sum looks at count because 0 is a
    // valid total.
    double result(int32_t method) const {
        switch (method) {
        case agMinimum: return mn != MISSING_VALUE ? mn : MISSING_VALUE;
        case agMaximum: return mx != NEG_MISSING_VALUE ? mx : MISSING_VALUE;
        case agAverage: return count > 0 ? sum / static_cast<double>(count) : MISSING_VALUE;
        case agSum: return count > 0 ? sum : MISSING_VALUE;
        default: return MISSING_VALUE;
        }
    }
};
}  // namespace

std::vector<double> AggregateArray(const std::vector<double>& Values, int32_t Factor, int32_t Method) {
    if (Factor <= 1 || Method == agNone) return Values;
    // Integer division counts the full runs only: 10 values with Factor 4 give 2 cells, and the
    // last two values are not used. Fewer values than Factor give an empty series.
    size_t cells = Values.size() / static_cast<size_t>(Factor);
    std::vector<double> r(cells, MISSING_VALUE);
    for (size_t k = 0; k < cells; ++k) {
        Run run;
        for (size_t s = k * Factor; s < (k + 1) * Factor; ++s) run.add(Values[s]);
        r[k] = run.result(Method);
    }
    return r;
}

Array2D<double> AggregateArray(const Array2D<double>& Values, int32_t Factor, int32_t Method,
                               int32_t Dimension) {
    // The empty table is returned here, before its bounds are asked for below.
    if (Factor <= 1 || Method == agNone || Values.IsEmpty()) return Values;
    if (Dimension == 1) {
        long cells = Values.Count(1) / Factor;
        Array2D<double> r;
        if (cells < 1) return r;
        r.Resize(1, cells, Values.LBound(2), Values.UBound(2), MISSING_VALUE);
        long lb1 = Values.LBound(1);
        for (long j = Values.LBound(2); j <= Values.UBound(2); ++j)
            for (long k = 1; k <= cells; ++k) {
                Run run;
                // s is an offset from the lower bound, not an index. With Factor 4 the cell k = 2
                // takes offsets 4 to 7, which are rows 5 to 8 when the first index starts at 1.
                for (long s = (k - 1) * Factor; s < k * Factor; ++s) run.add(Values(lb1 + s, j));
                r(k, j) = run.result(Method);
            }
        return r;
    }
    if (Dimension == 2) {
        long cells = Values.Count(2) / Factor;
        Array2D<double> r;
        if (cells < 1) return r;
        r.Resize(Values.LBound(1), Values.UBound(1), 1, cells, MISSING_VALUE);
        long lb2 = Values.LBound(2);
        for (long i = Values.LBound(1); i <= Values.UBound(1); ++i)
            for (long k = 1; k <= cells; ++k) {
                Run run;
                for (long s = (k - 1) * Factor; s < k * Factor; ++s) run.add(Values(i, lb2 + s));
                r(i, k) = run.result(Method);
            }
        return r;
    }
    // A Dimension other than 1 or 2 leaves the table as it is.
    return Values;
}

std::vector<double> InterpolateArray(const std::vector<double>& Values, int32_t Factor) {
    if (Factor == 1) return Values;
    if (Factor < 1 || Values.empty()) return {};
    size_t n = Values.size();
    std::vector<double> r;
    // The empty series has been turned away above, so n - 1 cannot wrap around.
    r.reserve((n - 1) * static_cast<size_t>(Factor) + 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        double a = Values[i], b = Values[i + 1];
        r.push_back(a);
        bool gap = a == MISSING_VALUE || b == MISSING_VALUE;
        // For 10 and 20 with Factor 4 the step is 2.5, giving 10, 12.5, 15 and 17.5. The 20 is
        // added as the start of the next pair or, for the final value, after the loop.
        double step = gap ? 0 : (b - a) / Factor;
        for (int32_t m = 1; m < Factor; ++m) r.push_back(gap ? MISSING_VALUE : a + m * step);
    }
    r.push_back(Values[n - 1]);
    return r;
}

namespace {
std::vector<double> divideBy(const std::vector<double>& Values, double divisor) {
    std::vector<double> r = Values;
    // NEG_MISSING_VALUE is what the search for the largest value leaves when no sample is present.
    // That and a zero divisor make the whole result missing instead of dividing.
    bool none = divisor == NEG_MISSING_VALUE || divisor == 0;
    for (double& v : r) v = (none || v == MISSING_VALUE) ? MISSING_VALUE : v / divisor;
    return r;
}
}  // namespace

std::vector<double> NormalizeArray(const std::vector<double>& Values) {
    // The maximum becomes 1 when it is positive: 2, missing, 4 turns into 0.5, missing, 1.
    double mx = NEG_MISSING_VALUE;
    for (double v : Values)
        if (v != MISSING_VALUE && v > mx) mx = v;
    return divideBy(Values, mx);
}

std::vector<double> NormalizeArray(const std::vector<double>& Values, double Divisor) {
    if (Divisor == 1) return Values;
    return divideBy(Values, Divisor);
}

std::string OrdinalText(double Value, int32_t NumDigits, int32_t IncludeLeadingDigit, int32_t UseParens,
                        int32_t GroupDigits) {
    // The suffix is chosen from the formatted text, not from Value, so it follows the digits shown
    // after rounding.
    std::string text = modFormatting::FormatNumberText(Variant(Value), NumDigits, IncludeLeadingDigit,
                                                       UseParens, GroupDigits, MISSING_VALUE, "");
    auto byLast = [](char c) {
        switch (c) {
        case '1': return "st";
        case '2': return "nd";
        case '3': return "rd";
        default: return "th";
        }
    };
    const char* suffix;
    if (text.size() < 2) {
        suffix = text.empty() ? "th" : byLast(text.back());
    } else {
        // The teens are exceptions to the last-digit rule, also within larger numbers: 112 ends in
        // "12" and gets "th", while 122 gets "nd".
        std::string last2 = text.substr(text.size() - 2);
        suffix = (last2 == "11" || last2 == "12" || last2 == "13") ? "th" : byLast(text.back());
    }
    return text + suffix;
}

double TextToNumber(const std::string& Text, bool BlankIsMissing) {
    size_t b = Text.find_first_not_of(' ');
    // Only spaces are trimmed, not tabs or line ends. The last non-space must exist once a first
    // one was found.
    std::string t = b == std::string::npos ? std::string() : Text.substr(b, Text.find_last_not_of(' ') - b + 1);
    if (BlankIsMissing && t.empty()) return MISSING_VALUE;
    if (t == ".") return MISSING_VALUE;
    double d = 0;
    try {
        // A refusal and an exception from the parser, such as for an overflow, both end as 0, so
        // callers cannot tell unreadable text from a real zero.
        if (!ParseNumber(t, d)) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    return d;
}

}  // namespace modNumeric
