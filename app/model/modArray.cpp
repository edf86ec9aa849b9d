/*
 * Computes sums, means, extremes and scaled copies of numeric arrays while passing over elements
 * equal to MISSING_VALUE, and also fills arrays, tests their dimensions and extracts rows or
 * columns. The scaling functions copy their input and change the copy through one shared helper.
 * Two-dimensional arrays are handled through their flat storage, so their bounds stay as they
 * were.
 */
#include "app/model/modArray.h"

#include <algorithm>

namespace modArray {

double ArraySum(const std::vector<double>& Values) {
    if (Values.empty()) return 0;
    double sum = 0;
    bool any = false;
    for (double v : Values) {
        if (v == MISSING_VALUE) continue;
        sum += v;
        any = true;
    }
    // The flag tells a true sum of zero from a series with no present element.
    return any ? sum : MISSING_VALUE;
}

double ArrayMean(const std::vector<double>& Values) {
    if (Values.empty()) return 0;
    double sum = 0;
    long n = 0;
    for (double v : Values) {
        if (v == MISSING_VALUE) continue;
        sum += v;
        ++n;
    }
    return n > 0 ? sum / static_cast<double>(n) : MISSING_VALUE;
}

double ArrayMax(const std::vector<double>& Values) {
    // Starting at the negative sentinel lets the first present value win, and it is what an empty
    // or wholly missing series returns.
    double m = NEG_MISSING_VALUE;
    for (double v : Values)
        if (v != MISSING_VALUE && v > m) m = v;
    return m;
}

double ArrayMin(const std::vector<double>& Values) {
    double m = MISSING_VALUE;
    for (double v : Values)
        if (v != MISSING_VALUE && v < m) m = v;
    return m;
}

int32_t CountMissing(const std::vector<double>& Values) {
    if (Values.empty()) throw RuntimeError(vberr::SubscriptRange);
    int32_t n = 0;
    for (double v : Values)
        if (v == MISSING_VALUE) ++n;
    return n;
}

namespace {
// Works in place on a flat sequence of doubles. Missing elements are skipped, since scaling would
// turn the marker into an ordinary number.
template <class C>
void scale(C& data, double factor, bool divide) {
    for (double& v : data) {
        if (v == MISSING_VALUE) continue;
        if (divide)
            v = factor == 0 ? MISSING_VALUE : v / factor;
        else
            v = v * factor;
    }
}
}  // namespace

std::vector<double> MultiplyArray(const std::vector<double>& Values, double Factor) {
    std::vector<double> r = Values;
    scale(r, Factor, false);
    return r;
}

Array2D<double> MultiplyArray(const Array2D<double>& Values, double Factor) {
    Array2D<double> r = Values;
    scale(r.Data(), Factor, false);
    return r;
}

std::vector<double> DivideArray(const std::vector<double>& Values, double Divisor) {
    std::vector<double> r = Values;
    // A zero divisor makes the whole result missing without calling scale; the size is unchanged.
    if (Divisor == 0)
        std::fill(r.begin(), r.end(), MISSING_VALUE);
    else
        scale(r, Divisor, true);
    return r;
}

Array2D<double> DivideArray(const Array2D<double>& Values, double Divisor) {
    Array2D<double> r = Values;
    if (Divisor == 0)
        std::fill(r.Data().begin(), r.Data().end(), MISSING_VALUE);
    else
        scale(r.Data(), Divisor, true);
    return r;
}

void FillDoubleArray(std::vector<double>& Values, double Value) {
    std::fill(Values.begin(), Values.end(), Value);
}
void FillDoubleArray(Array2D<double>& Values, double Value) {
    std::fill(Values.Data().begin(), Values.Data().end(), Value);
}
void FillIntegerArray(std::vector<int16_t>& Values, int16_t Value) {
    std::fill(Values.begin(), Values.end(), Value);
}
void FillIntegerArray(Array2D<int16_t>& Values, int16_t Value) {
    std::fill(Values.Data().begin(), Values.Data().end(), Value);
}

bool IsArrayEmpty(const Variant& Values) {
    if (!Values.IsArray()) return false;
    // A Variant can be marked as an array yet hold no array, so the reference is tested before its
    // dimensions are read.
    const SafeArrayRef& a = Values.RawArray();
    return !a || a->Dims() == 0;
}

int32_t ArrayDimensions(const Variant& Values) {
    if (!Values.IsArray()) return 0;
    const SafeArrayRef& a = Values.RawArray();
    return a ? a->Dims() : 0;
}

// The result takes the bounds of the index that varies. From a table of 1..12 by 1..3, Dimension 2
// with Index 3 gives the third column as elements 1..12. An Index outside the table raises error 9
// at the first element read, but an empty table returns before that.
Array1D<double> ExtractDoubleVector(const Array2D<double>& Values, long Index, int32_t Dimension) {
    Array1D<double> r;
    if (Values.IsEmpty()) return r;
    if (Dimension == 1) {
        r = Array1D<double>(Values.LBound(2), Values.UBound(2));
        for (long j = Values.LBound(2); j <= Values.UBound(2); ++j) r(j) = Values(Index, j);
    } else if (Dimension == 2) {
        r = Array1D<double>(Values.LBound(1), Values.UBound(1));
        for (long i = Values.LBound(1); i <= Values.UBound(1); ++i) r(i) = Values(i, Index);
    }
    return r;
}

}  // namespace modArray
