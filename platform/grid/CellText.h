#pragma once
// Compact storage of one cell's text: 24 bytes, texts up to 23 bytes (a date
// and time, a formatted number) kept inline, longer ones on the heap. An
// empty cell allocates nothing. A cell can instead hold a number and the index
// of what makes its text, for grids that write their texts only when read.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace grid {

class CellText {
public:
    CellText() noexcept { setEmpty(); }
    explicit CellText(std::string_view s) { setEmpty(); assign(s); }
    CellText(const CellText& o) {
        if (o.isHeap()) {
            setEmpty();
            assign(o.view());
        } else {
            std::memcpy(b_, o.b_, sizeof b_);
        }
    }
    CellText(CellText&& o) noexcept {
        std::memcpy(b_, o.b_, sizeof b_);
        o.setEmpty();
    }
    CellText& operator=(const CellText& o) {
        if (this == &o) return *this;
        if (o.isHeap()) {
            assign(o.view());
        } else {
            release();
            std::memcpy(b_, o.b_, sizeof b_);
        }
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

    // The text; empty while the cell holds a number.
    std::string_view view() const noexcept {
        if (isHeap()) {
            char* p;
            uint32_t n;
            std::memcpy(&p, b_, sizeof p);
            std::memcpy(&n, b_ + 8, sizeof n);
            return {p, n};
        }
        if (hasValue()) return {};
        return {b_, static_cast<size_t>(Inline - static_cast<unsigned char>(b_[Inline]))};
    }
    bool empty() const noexcept { return static_cast<unsigned char>(b_[Inline]) == Inline; }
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

    // A number whose text is made later by maker number `maker`.
    void setValue(double value, uint32_t maker) noexcept {
        release();
        std::memcpy(b_, &value, sizeof value);
        std::memcpy(b_ + 8, &maker, sizeof maker);
        b_[Inline] = static_cast<char>(ValueTag);
    }
    bool hasValue() const noexcept { return static_cast<unsigned char>(b_[Inline]) == ValueTag; }
    double value() const noexcept {
        double v;
        std::memcpy(&v, b_, sizeof v);
        return v;
    }
    uint32_t maker() const noexcept {
        uint32_t m;
        std::memcpy(&m, b_ + 8, sizeof m);
        return m;
    }
    void setMaker(uint32_t maker) noexcept { std::memcpy(b_ + 8, &maker, sizeof maker); }

private:
    static constexpr size_t Inline = 23;
    static constexpr unsigned char HeapTag = 0xFF, ValueTag = 0xFE;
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
