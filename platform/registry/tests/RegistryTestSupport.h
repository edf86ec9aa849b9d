/*
 * Gives registry tests helpers for value data and a fixture that runs each test against its own
 * store. SetUp points KESTRABEL_HOME at a new directory before the test body runs. Create and Open
 * remember each handle they return, and TearDown closes them before it puts the variable back.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/testing/TestHome.h"

namespace regtest {

inline std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// REG_SZ data: the text and its terminating NUL.
inline std::vector<std::uint8_t> Sz(std::string_view s) {
    auto b = Bytes(s);
    b.push_back(0);
    return b;
}

// Each test works in a store of its own below the process's temporary home.
class FreshStore : public ::testing::Test {
protected:
    void SetUp() override {
        const char* h = std::getenv("KESTRABEL_HOME");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        saved_ = h ? h : "";
        home_ = testing_home::makeTempDir("reg");
        setenv("KESTRABEL_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        // A test must not close these handles itself, or they would be closed twice.
        for (auto k : open_) reg::CloseKey(k);
        setenv("KESTRABEL_HOME", saved_.c_str(), 1);
    }
    reg::HKey Create(std::string_view path) {
        reg::HKey k{};
        // EXPECT rather than ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, &k), reg::ERROR_SUCCESS) << path;
        open_.push_back(k);
        return k;
    }
    reg::HKey Open(reg::HKey hive, std::string_view path, reg::Access access = reg::KEY_READ) {
        reg::HKey k{};
        EXPECT_EQ(reg::OpenKey(hive, path, access, &k), reg::ERROR_SUCCESS) << path;
        open_.push_back(k);
        return k;
    }
    static void SetSz(reg::HKey k, std::string_view name, std::string_view text) {
        auto d = Sz(text);
        // The size counts the terminating NUL, so "abc" is stored as 4 bytes.
        ASSERT_EQ(reg::SetValue(k, name, reg::REG_SZ, d.data(), static_cast<std::uint32_t>(d.size())),
                  reg::ERROR_SUCCESS);
    }
    static std::vector<std::string> SubKeys(reg::HKey k) {
        std::vector<std::string> out;
        std::string name;
        reg::Status st;
        for (std::uint32_t i = 0; (st = reg::EnumKey(k, i, &name)) == reg::ERROR_SUCCESS; ++i) out.push_back(name);
        // Tells the normal end of the list from an error that stopped the loop early.
        EXPECT_EQ(st, reg::ERROR_NO_MORE_ITEMS);
        return out;
    }
    static std::vector<std::string> ValueNames(reg::HKey k) {
        std::vector<std::string> out;
        std::string name;
        reg::Status st;
        for (std::uint32_t i = 0; (st = reg::EnumValue(k, i, &name, nullptr, nullptr)) == reg::ERROR_SUCCESS; ++i)
            out.push_back(name);
        EXPECT_EQ(st, reg::ERROR_NO_MORE_ITEMS);
        return out;
    }

    std::string home_;
    std::string saved_;
    std::vector<reg::HKey> open_;
};

}  // namespace regtest
