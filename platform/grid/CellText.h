#pragma once
// Compact storage of one cell's text: 24 bytes, texts up to 23 bytes (a date
// and time, a formatted number) kept inline, longer ones on the heap. An
// empty cell allocates nothing.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace grid {

class CellText {
public:
    CellText() noexcept { setEmpty(); }
    explicit CellText(std::string_view s) { setEmpty(); assign(s); }
    CellText(const CellText& o) { setEmpty(); assign(o.view()); }
    CellText(CellText&& o) noexcept {
        std::memcpy(b_, o.b_, sizeof b_);
        o.setEmpty();
    }
    CellText& operator=(const CellText& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    CellText& operator=(CellText&& o) noexcept {
        if (this != &o) {
            release();
            std::memcpy(b_, o.b_, sizeof b_);
            o.setEmpty();
        }
        return *this;
    }
    ~CellText() { release(); }

    std::string_view view() const noexcept {
        if (isHeap()) {
            char* p;
            uint32_t n;
            std::memcpy(&p, b_, sizeof p);
            std::memcpy(&n, b_ + 8, sizeof n);
            return {p, n};
        }
        return {b_, static_cast<size_t>(Inline - static_cast<unsigned char>(b_[Inline]))};
    }
    bool empty() const noexcept { return !isHeap() && static_cast<unsigned char>(b_[Inline]) == Inline; }
    void clear() noexcept {
        release();
        setEmpty();
    }
    void assign(std::string_view s) {
        if (s.size() <= Inline) {
            release();
            std::memcpy(b_, s.data(), s.size());
            b_[Inline] = static_cast<char>(Inline - s.size());
            return;
        }
        char* p = new char[s.size()];
        std::memcpy(p, s.data(), s.size());
        release();
        uint32_t n = static_cast<uint32_t>(s.size());
        std::memcpy(b_, &p, sizeof p);
        std::memcpy(b_ + 8, &n, sizeof n);
        b_[Inline] = static_cast<char>(HeapTag);
    }

private:
    static constexpr size_t Inline = 23;
    static constexpr unsigned char HeapTag = 0xFF;
    bool isHeap() const noexcept { return static_cast<unsigned char>(b_[Inline]) == HeapTag; }
    void setEmpty() noexcept { b_[Inline] = static_cast<char>(Inline); }
    void release() noexcept {
        if (isHeap()) {
            char* p;
            std::memcpy(&p, b_, sizeof p);
            delete[] p;
        }
    }
    alignas(8) char b_[24];
};

static_assert(sizeof(CellText) == 24);

}  // namespace grid
