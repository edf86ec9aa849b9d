#pragma once
// CONTROL lists built as the resource compiler lays them out, and a fixture
// that pins text metrics (every character 6 pixels wide, lines 13 high).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <deque>
#include <string>

#include "toolkit/window/WindowInternal.h"

namespace wltest {

class ControlList {
public:
    ControlList& options(uint32_t bits) {
        u16(500);
        u32(bits);
        return *this;
    }
    ControlList& control(int kind, uint16_t id, uint32_t style, const std::string& text, int16_t x, int16_t y,
                         int16_t w, int16_t h, uint16_t flags) {
        u16(static_cast<uint16_t>(kind));
        u16(id);
        u32(style);
        bytes_ += text;
        bytes_.push_back('\0');
        bytes_.push_back('\0');  // the byte the reader skips
        for (int16_t v : {x, y, w, h}) u16(static_cast<uint16_t>(v));
        u16(flags);
        return *this;
    }
    std::string end() {
        u16(0xFFFF);
        return bytes_;
    }

private:
    void u16(uint16_t v) {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    std::string bytes_;
};

inline TK_MODULE TestModule() { return tk_module_of(reinterpret_cast<const void*>(&TestModule)); }

// Adds a CONTROL list to the test module; the bytes live for the process.
inline void AddList(const char* name, const std::string& bytes) {
    static std::deque<std::string> keep;
    static std::deque<TK_RESOURCE> entries;
    keep.push_back(bytes);
    entries.push_back(TK_RESOURCE{TK_RT_RCDATA, 0, name, keep.back().data(), static_cast<int32_t>(keep.back().size())});
    tk_add_module_resources(TestModule(), &entries.back(), 1);
}

class PinnedMetrics : public ::testing::Test {
protected:
    void SetUp() override { wl::PinTextMetrics(6, 13); }
    void TearDown() override {
        wl::PinTextMetrics(0, 0);
        wl_flush_messages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

inline WL_WINDOW_DESC PlainWindow(int x, int y, int w, int h) {
    WL_WINDOW_DESC d{};
    d.reference = WL_REF_SCREEN;
    d.x = x, d.y = y, d.width = w, d.height = h;
    d.module = TestModule();
    return d;
}

}  // namespace wltest
