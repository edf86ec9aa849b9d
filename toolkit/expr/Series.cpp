// Interval conversion of a series buffer.
#include "toolkit/expr/Series.h"

#include <algorithm>

#include "toolkit/expr/ExprCodes.h"

namespace tkexpr {
namespace {

// Sums (or averages) of whole groups of R cells, none of them missing: the
// additions of the general loop in its order, with R known when compiled.
template <int R, class Real>
void WholeGroups(const Real* cv, const uint8_t* cf, int32_t groups, bool divides, Real* nv, uint8_t* nf,
                 uint32_t* ns) {
    for (int32_t g = 0; g < groups; ++g) {
        const size_t at = static_cast<size_t>(g) * R;
        Real sum = 0;
        for (int i = 0; i < R; ++i) sum += cv[at + static_cast<size_t>(i)];
        if (sum != 0 && divides) sum = sum / static_cast<Real>(R);
        nv[g] = sum;
        nf[g] = cf[at + R - 1];
        ns[g] = 0;
    }
}

// WholeGroups for the common ratios; false for any other.
template <class Real>
bool WholeGroupsOf(int32_t ratio, const Real* cv, const uint8_t* cf, int32_t groups, bool divides, Real* nv,
                   uint8_t* nf, uint32_t* ns) {
    switch (ratio) {
        case 2: WholeGroups<2>(cv, cf, groups, divides, nv, nf, ns); return true;
        case 3: WholeGroups<3>(cv, cf, groups, divides, nv, nf, ns); return true;
        case 4: WholeGroups<4>(cv, cf, groups, divides, nv, nf, ns); return true;
        case 6: WholeGroups<6>(cv, cf, groups, divides, nv, nf, ns); return true;
        case 12: WholeGroups<12>(cv, cf, groups, divides, nv, nf, ns); return true;
        default: return false;
    }
}

// Sums and averages (method m) of groups of `ratio` cells read in place, into nv, nf and ns.
template <class Real>
void SumGroups(const Real* cv, const uint32_t* cs, const uint8_t* cf, int32_t groups, int32_t ratio, int32_t m,
               bool strict, uint32_t mask1, uint32_t missingBits, Real* nv, uint8_t* nf, uint32_t* ns) {
    const bool divides = m == op::CvtAvg || m == op::CvtAvgI || m == op::CvtAvgZ;
    const uint32_t skip = m == op::CvtAvgZ ? 0u : missingBits;
    const size_t cells = static_cast<size_t>(groups) * static_cast<size_t>(ratio);
    uint32_t any = 0;
    for (size_t k = 0; k < cells; ++k) any |= cs[k];
    const bool whole = (any & skip) == 0 && WholeGroupsOf(ratio, cv, cf, groups, divides, nv, nf, ns);
    for (int32_t g = 0; g < groups && !whole; ++g) {
        const size_t at = static_cast<size_t>(g) * static_cast<size_t>(ratio);
        Real sum = 0;
        int32_t taken = 0;
        uint32_t st = 0;
        if ((any & skip) == 0) {
            for (int32_t i = 0; i < ratio; ++i) sum += cv[at + static_cast<size_t>(i)];
            taken = ratio;
        } else {
            for (int32_t i = 0; i < ratio; ++i) {
                if (cs[at + static_cast<size_t>(i)] & skip) {
                    if (strict) {
                        sum = 0;
                        st = mask1;
                        break;
                    }
                    continue;
                }
                sum += cv[at + static_cast<size_t>(i)];
                ++taken;
            }
        }
        if (st == 0 && taken != 0 && sum != 0 && divides) sum = sum / static_cast<Real>(taken);
        nv[g] = sum;
        nf[g] = cf[at + static_cast<size_t>(ratio) - 1];
        ns[g] = st;
    }
}

}  // namespace

template <class Real>
int32_t Series<Real>::Convert(int32_t block, int32_t method, int32_t from, int32_t to, uint32_t mask1,
                              uint32_t mask2) {
    if (from == 0 || to == 0) return err::ZeroLength;
    if (from < 0 || to < 0) return err::BadConversion;
    const bool lengthen = to > from;
    const int32_t big = lengthen ? to : from, small = lengthen ? from : to;
    if (big % small != 0) return err::BadConversion;
    if (small > 3600 || big > 3600) return err::BadConversion;
    if (3600 % big != 0 && 3600 % small != 0) return err::BadConversion;
    const int32_t ratio = big / small;
    // The methods without I (and RPT and DIV) give a missing group for one missing value.
    const bool strict = method >= op::CvtMin && method <= op::CvtSum;
    int32_t m = method;
    // A method of the other direction takes its counterpart: lengthening sums for DIV and
    // averages for RPT; shortening divides the sums and repeats the rest.
    if (lengthen && m == op::CvtDiv) m = op::CvtSum;
    else if (lengthen && m == op::CvtRpt) m = op::CvtAvg;
    else if (!lengthen && (m == op::CvtSum || m == op::CvtSumI)) m = op::CvtDiv;
    else if (!lengthen && (m == op::CvtMax || m == op::CvtMaxI || m == op::CvtMin || m == op::CvtMinI ||
                           m == op::CvtAvg || m == op::CvtAvgI || m == op::CvtAvgZ))
        m = op::CvtRpt;
    const uint32_t missingBits = mask1 | mask2;

    Buffer<Real>& nv = convertValue;
    Buffer<uint8_t>& nf = convertFlag;
    Buffer<uint32_t>& ns = convertStatus;
    const int32_t groups = std::max(block / big, 0);
    // One copy a group, or one a short interval where a long one is cut up.
    const bool cuts = m == op::CvtRpt || m == op::CvtDiv;
    const int32_t copies = cuts ? ratio : 1;
    nv.resize(static_cast<size_t>(groups) * static_cast<size_t>(copies));
    nf.resize(nv.size());
    ns.resize(nv.size());
    cursor = 0;
    // Reads that stay inside the cells go straight to them; more would wrap
    // round to the start offset as ReadNext does.
    const bool inside = static_cast<int64_t>(groups) * (cuts ? 1 : ratio) <= Count();
    auto read = [&](Real& v, uint32_t& s, uint8_t& f) {
        if (inside) {
            v = value[static_cast<size_t>(cursor)];
            s = status[static_cast<size_t>(cursor)];
            f = flag[static_cast<size_t>(cursor)];
            ++cursor;
            return true;
        }
        v = 0;
        s = 0;
        f = 0;
        if (!ReadNext(v, s, f, false)) return false;
        return true;
    };
    // Sums and averages over cells read in place: the same steps as below without
    // the general read; with no cell to pass over, without a test per cell.
    if (inside && (m == op::CvtAvg || m == op::CvtSum || m == op::CvtAvgI || m == op::CvtSumI || m == op::CvtAvgZ)) {
        SumGroups(value.data(), status.data(), flag.data(), groups, ratio, m, strict, mask1, missingBits, nv.data(),
                  nf.data(), ns.data());
        value.swap(nv);
        flag.swap(nf);
        status.swap(ns);
        cursor = 0;
        return 0;
    }
    size_t w = 0;
    for (int32_t g = 0; g < groups; ++g) {
        Real value = 0;
        uint32_t st = 0;
        uint8_t fl = 0;
        switch (m) {
            case op::CvtMin: case op::CvtMax: case op::CvtMinI: case op::CvtMaxI: {
                bool settled = false, first = true;
                for (int32_t i = 0; i < ratio; ++i) {
                    Real v;
                    uint32_t s;
                    read(v, s, fl);
                    if (settled) continue;
                    if (s & missingBits) {
                        if (strict) {
                            value = 0;
                            st |= mask1;
                            settled = true;
                        }
                        continue;
                    }
                    bool lower = m == op::CvtMin || m == op::CvtMinI;
                    if (first || (lower ? v < value : v > value)) {
                        value = v;
                        st = s;
                        first = false;
                    }
                }
                break;
            }
            case op::CvtRpt: {
                uint32_t s;
                read(value, s, fl);
                st = s;
                break;
            }
            case op::CvtDiv: {
                uint32_t s;
                read(value, s, fl);
                value = value / static_cast<Real>(ratio);
                st = s;
                break;
            }
            case op::CvtAvg: case op::CvtSum: case op::CvtAvgI: case op::CvtSumI: case op::CvtAvgZ: {
                int32_t n = 0;
                bool settled = false;
                for (int32_t i = 0; i < ratio; ++i) {
                    Real v;
                    uint32_t s;
                    read(v, s, fl);
                    if (settled) continue;
                    if ((s & missingBits) && m != op::CvtAvgZ) {
                        if (strict) {
                            value = 0;
                            st = mask1;
                            settled = true;
                        }
                        continue;
                    }
                    value += v;
                    ++n;
                }
                if (!settled && n != 0 && value != 0 && (m == op::CvtAvg || m == op::CvtAvgI || m == op::CvtAvgZ))
                    value = value / static_cast<Real>(n);
                break;
            }
            default:
                cursor = 0;
                return err::Failed;
        }
        for (int32_t c = 0; c < copies; ++c, ++w) {
            nv[w] = value;
            nf[w] = fl;
            ns[w] = st;
        }
    }
    value.swap(nv);
    flag.swap(nf);
    status.swap(ns);
    cursor = 0;
    return 0;
}

template struct Series<float>;
template struct Series<double>;

}  // namespace tkexpr
