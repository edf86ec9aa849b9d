#pragma once
// A series of interval values with a status word and a flag per value, read with
// a cursor; converted in place between interval lengths.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tkexpr {

// Growing a buffer leaves the new cells unset: the evaluator writes every cell
// of a block before it reads it, so zero-filling them first is wasted work.
template <class T>
struct NoFill : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoFill<U>;
    };
    NoFill() = default;
    template <class U>
    NoFill(const NoFill<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using Buffer = std::vector<T, NoFill<T>>;

template <class Real>
struct Series {
    Buffer<Real> value;
    Buffer<uint8_t> flag;  // 1: the hour daylight saving skips
    Buffer<uint32_t> status;
    // The conversion's output, kept so that converting reuses its memory.
    Buffer<Real> convertValue;
    Buffer<uint8_t> convertFlag;
    Buffer<uint32_t> convertStatus;
    int32_t cursor = 0;
    int32_t startOffset = 0;
    int32_t owner = 0;
    int32_t slot = -1;

    int32_t Count() const { return static_cast<int32_t>(value.size()); }
    void Reset() {
        startOffset = 0;
        owner = 0;
        slot = -1;
        value.clear();
        flag.clear();
        status.clear();
        cursor = 0;
    }
    int32_t Append(Real v, uint32_t s, uint8_t f) {
        value.push_back(v);
        flag.push_back(f);
        status.push_back(s);
        return Count();
    }
    bool StoreAt(int32_t pos, Real v, uint32_t s, uint8_t f) {
        if (pos >= 0 && pos < Count()) {
            value[pos] = v;
            flag[pos] = f;
            status[pos] = s;
        } else {
            Append(v, s, f);
        }
        return true;
    }
    bool ReadNext(Real& v, uint32_t& s, uint8_t& f, bool skip) {
        const int32_t n = Count();
        if (n == 0) return false;
        for (int32_t guard = 0;; ++guard) {
            if (cursor >= n) cursor = startOffset;
            if (cursor < 0 || cursor >= n) return false;
            if (skip && flag[cursor] && guard <= n) {
                ++cursor;
                continue;
            }
            break;
        }
        if (!skip) f = flag[cursor];
        v = value[cursor];
        s = status[cursor];
        ++cursor;
        return true;
    }
    bool LookBack(int32_t p, int32_t depth, Real& v, uint8_t& f, uint32_t& s, bool skip) const {
        if (Count() == 0) return false;
        int64_t n = static_cast<int64_t>(p) + startOffset;
        if (!skip) n -= depth;  // nothing to pass over: one step
        for (int32_t i = 0; skip && i < depth; ++i) {
            if (--n < 0) return false;
            while (skip && n < Count() && flag[n])
                if (--n < 0) return false;
        }
        if (n < 0 || n >= Count()) return false;
        v = value[n];
        f = flag[n];
        s = status[n];
        return true;
    }
    // Converts the cells of one block of `block` seconds from length `from` to `to`.
    int32_t Convert(int32_t block, int32_t method, int32_t from, int32_t to, uint32_t mask1, uint32_t mask2);
};

}  // namespace tkexpr
