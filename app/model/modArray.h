#pragma once
// Statistics over arrays that skip MISSING_VALUE, filling, inserting,
// dimension tests and row/column extraction.
//
// A one-dimensional series is a std::vector<double> read as 1-based (element
// i is v[i - 1]); an empty vector is an unsized array. Array1D and Array2D
// carry explicit bounds where a result's bounds are not 1-based.
#include <cstdint>
#include <vector>

#include "app/model/Missing.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

// One dimension with an explicit lower bound.
template <class T>
struct Array1D {
    long lbound = 1;
    std::vector<T> data;

    Array1D() = default;
    Array1D(long lower, long upper, T init = T())
        : lbound(lower), data(upper >= lower ? static_cast<size_t>(upper - lower + 1) : 0, init) {}
    long LBound() const { return lbound; }
    long UBound() const { return lbound + static_cast<long>(data.size()) - 1; }
    long Count() const { return static_cast<long>(data.size()); }
    bool IsEmpty() const { return data.empty(); }
    // Error 9 outside the bounds.
    T& operator()(long i) { return data[check(i)]; }
    const T& operator()(long i) const { return data[check(i)]; }

private:
    size_t check(long i) const {
        if (i < lbound || i > UBound()) throw RuntimeError(vberr::SubscriptRange);
        return static_cast<size_t>(i - lbound);
    }
};

// Two dimensions (first index the row, second the column), row-major.
template <class T>
class Array2D {
public:
    Array2D() = default;
    Array2D(long lower1, long upper1, long lower2, long upper2, T init = T()) {
        Resize(lower1, upper1, lower2, upper2, init);
    }
    void Resize(long lower1, long upper1, long lower2, long upper2, T init = T()) {
        lb1_ = lower1;
        lb2_ = lower2;
        n1_ = upper1 >= lower1 ? upper1 - lower1 + 1 : 0;
        n2_ = upper2 >= lower2 ? upper2 - lower2 + 1 : 0;
        if (n1_ == 0 || n2_ == 0) n1_ = n2_ = 0;
        data_.assign(static_cast<size_t>(n1_ * n2_), init);
    }
    bool IsEmpty() const { return data_.empty(); }
    // dim 1 or 2; error 9 for another dimension.
    long LBound(int dim) const { return dim == 1 ? lb1_ : dim == 2 ? lb2_ : bad(); }
    long UBound(int dim) const {
        return dim == 1 ? lb1_ + n1_ - 1 : dim == 2 ? lb2_ + n2_ - 1 : bad();
    }
    long Count(int dim) const { return dim == 1 ? n1_ : dim == 2 ? n2_ : bad(); }
    // Error 9 outside the bounds.
    T& operator()(long i, long j) { return data_[check(i, j)]; }
    const T& operator()(long i, long j) const { return data_[check(i, j)]; }
    std::vector<T>& Data() { return data_; }
    const std::vector<T>& Data() const { return data_; }

private:
    static long bad() { throw RuntimeError(vberr::SubscriptRange); }
    size_t check(long i, long j) const {
        if (i < lb1_ || i >= lb1_ + n1_ || j < lb2_ || j >= lb2_ + n2_)
            throw RuntimeError(vberr::SubscriptRange);
        return static_cast<size_t>((i - lb1_) * n2_ + (j - lb2_));
    }
    long lb1_ = 0, lb2_ = 0, n1_ = 0, n2_ = 0;
    std::vector<T> data_;
};

// 1-based element access of a plain series.
inline double& At1(std::vector<double>& v, long i) { return v[static_cast<size_t>(i - 1)]; }
inline double At1(const std::vector<double>& v, long i) { return v[static_cast<size_t>(i - 1)]; }

namespace modArray {

// Sum of the present elements; MISSING_VALUE when none is present, 0 for an unsized array.
double ArraySum(const std::vector<double>& Values);
// Mean of the present elements; MISSING_VALUE when none is present, 0 for an unsized array.
double ArrayMean(const std::vector<double>& Values);
// Largest present element; -1e308 when none.
double ArrayMax(const std::vector<double>& Values);
// Smallest present element; MISSING_VALUE when none.
double ArrayMin(const std::vector<double>& Values);
// Error 9 for an unsized array.
int32_t CountMissing(const std::vector<double>& Values);

// Same bounds; missing elements stay missing.
std::vector<double> MultiplyArray(const std::vector<double>& Values, double Factor);
Array2D<double> MultiplyArray(const Array2D<double>& Values, double Factor);
// Every element missing when Divisor is 0.
std::vector<double> DivideArray(const std::vector<double>& Values, double Divisor);
Array2D<double> DivideArray(const Array2D<double>& Values, double Divisor);

void FillDoubleArray(std::vector<double>& Values, double Value);
void FillDoubleArray(Array2D<double>& Values, double Value);
void FillIntegerArray(std::vector<int16_t>& Values, int16_t Value);
void FillIntegerArray(Array2D<int16_t>& Values, int16_t Value);

// Inserts Item at Index (counted from lbound) without growing the array: the
// last element is lost. Error 9 for an unsized array or an index outside it.
template <class T>
void InsertArrayItem(std::vector<T>& Values, long Index, const T& Item, long lbound = 1) {
    long ub = lbound + static_cast<long>(Values.size()) - 1;
    if (Values.empty() || Index < lbound || Index > ub) throw RuntimeError(vberr::SubscriptRange);
    for (long i = ub - 1; i >= Index; --i)
        Values[static_cast<size_t>(i + 1 - lbound)] = Values[static_cast<size_t>(i - lbound)];
    Values[static_cast<size_t>(Index - lbound)] = Item;
}

// Unsized: an array without bounds. Not an array: false.
bool IsArrayEmpty(const Variant& Values);
template <class T>
bool IsArrayEmpty(const std::vector<T>& Values) { return Values.empty(); }
template <class T>
bool IsArrayEmpty(const Array2D<T>& Values) { return Values.IsEmpty(); }

// 0 for an unsized array and for a value that is not an array.
int32_t ArrayDimensions(const Variant& Values);
template <class T>
int32_t ArrayDimensions(const std::vector<T>& Values) { return Values.empty() ? 0 : 1; }
template <class T>
int32_t ArrayDimensions(const Array2D<T>& Values) { return Values.IsEmpty() ? 0 : 2; }

// Dimension 1: row Index over the bounds of the second index; Dimension 2:
// column Index over the bounds of the first. Any other Dimension gives an
// unsized result (a one-dimensional result cannot be a copy of the table).
Array1D<double> ExtractDoubleVector(const Array2D<double>& Values, long Index, int32_t Dimension);
inline Array1D<double> ExtractDateVector(const Array2D<double>& Values, long Index, int32_t Dimension) {
    return ExtractDoubleVector(Values, Index, Dimension);
}

}  // namespace modArray
