// Interval conversion of a series buffer.
#include "toolkit/expr/Series.h"

#include "toolkit/expr/ExprCodes.h"

namespace tkexpr {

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
    nv.clear();
    nf.clear();
    ns.clear();
    cursor = 0;
    auto read = [&](Real& v, uint32_t& s, uint8_t& f) {
        v = 0;
        s = 0;
        f = 0;
        if (!ReadNext(v, s, f, false)) return false;
        return true;
    };
    const int32_t groups = block / big;
    for (int32_t g = 0; g < groups; ++g) {
        Real value = 0;
        uint32_t st = 0;
        int32_t copies = 1;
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
                copies = ratio;
                break;
            }
            case op::CvtDiv: {
                uint32_t s;
                read(value, s, fl);
                value = value / static_cast<Real>(ratio);
                st = s;
                copies = ratio;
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
        for (int32_t c = 0; c < copies; ++c) {
            nv.push_back(value);
            nf.push_back(fl);
            ns.push_back(st);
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
