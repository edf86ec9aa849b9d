// Interval conversion of a series buffer.
#include "toolkit/expr/Series.h"

namespace tkexpr {

template <class Real>
int32_t Series<Real>::Convert(int32_t block, int32_t method, int32_t from, int32_t to, uint32_t mask1,
                              uint32_t mask2) {
    if (from == 0 || to == 0) return 6207;
    if (from < 0 || to < 0) return 6206;
    const bool lengthen = to > from;
    const int32_t big = lengthen ? to : from, small = lengthen ? from : to;
    if (big % small != 0) return 6206;
    if (small > 3600 || big > 3600) return 6206;
    if (3600 % big != 0 && 3600 % small != 0) return 6206;
    const int32_t ratio = big / small;
    const bool strict = method >= 37 && method <= 42;
    int32_t m = method;
    if (lengthen && m == 40) m = 42;
    else if (lengthen && m == 39) m = 41;
    else if (!lengthen && (m == 42 || m == 47)) m = 40;
    else if (!lengthen && (m == 38 || m == 45 || m == 37 || m == 44 || m == 41 || m == 46 || m == 54)) m = 39;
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
            case 37: case 38: case 44: case 45: {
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
                    bool lower = m == 37 || m == 44;
                    if (first || (lower ? v < value : v > value)) {
                        value = v;
                        st = s;
                        first = false;
                    }
                }
                break;
            }
            case 39: {
                uint32_t s;
                read(value, s, fl);
                st = s;
                copies = ratio;
                break;
            }
            case 40: {
                uint32_t s;
                read(value, s, fl);
                value = value / static_cast<Real>(ratio);
                st = s;
                copies = ratio;
                break;
            }
            case 41: case 42: case 46: case 47: case 54: {
                int32_t n = 0;
                bool settled = false;
                for (int32_t i = 0; i < ratio; ++i) {
                    Real v;
                    uint32_t s;
                    read(v, s, fl);
                    if (settled) continue;
                    if ((s & missingBits) && m != 54) {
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
                if (!settled && n != 0 && value != 0 && (m == 41 || m == 46 || m == 54))
                    value = value / static_cast<Real>(n);
                break;
            }
            default:
                cursor = 0;
                return 6209;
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
