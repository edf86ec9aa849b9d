#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/Registry.h"
#include "toolkit/runtime/tk.h"

namespace {

constexpr int32_t kRegUser = 0x10, kRegWrite = 0x20, kRegRead = 0x40;

void SetString(const std::string& path, const std::string& name, const std::string& value) {
    reg::HKey k{};
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, &k), reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::SetValue(k, name, reg::REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1)),
              reg::ERROR_SUCCESS);
    reg::CloseKey(k);
}

std::string Read(TK_HKEY key, const char* name) {
    char buf[256] = {};
    if (!tk_reg_string(key, kRegRead, name, buf, sizeof buf)) return "(none)";
    return buf;
}

TEST(RegistryContexts, FallBackToTheDefaultContext) {
    SetString("Software\\Corvane\\context\\default", "which", "default");
    SetString("Software\\Corvane\\context\\night", "which", "night");
    SetString("Software\\Corvane\\App1", "defaultcontext", "night");
    SetString("Software\\Corvane\\App2", "defaultcontext", "gone");
    char chosen[256] = {};
    TK_HKEY k = tk_reg_open_context(kRegUser | 1, "App1", chosen);
    ASSERT_NE(k, 0u);
    EXPECT_STREQ(chosen, "night");
    EXPECT_EQ(Read(k, "which"), "night");
    tk_reg_close(k);

    k = tk_reg_open_context(kRegUser | 1, "NoSuchApp", chosen);
    ASSERT_NE(k, 0u);
    EXPECT_STREQ(chosen, "default");
    EXPECT_EQ(Read(k, "which"), "default");
    tk_reg_close(k);

    k = tk_reg_open_context(kRegUser | 1, "App2", nullptr);  // names a missing context
    ASSERT_NE(k, 0u);
    EXPECT_EQ(Read(k, "which"), "default");
    tk_reg_close(k);
    EXPECT_EQ(tk_reg_open_context(kRegUser | 1 | 4, "App2", nullptr), 0u);
    EXPECT_EQ(tk_reg_open_context(kRegUser | 2, "gone", nullptr) != 0, true);
    EXPECT_EQ(tk_reg_open_context(kRegUser | 2 | 4, "gone", nullptr), 0u);
    EXPECT_EQ(tk_reg_open_context(kRegUser, "App1", nullptr), 0u);  // neither name flag
}

TEST(RegistryContexts, PathsAndTypedValues) {
    TK_HKEY app = tk_reg_open_app(kRegUser | kRegWrite, "Printing");
    ASSERT_NE(app, 0u);
    TK_HKEY deep = tk_reg_open_path(app, kRegUser | kRegWrite, "a\\b\\");
    ASSERT_NE(deep, 0u);
    uint32_t dw = 0x01020304;
    EXPECT_EQ(tk_reg_dword(deep, kRegWrite, "dw", &dw), 1);
    float f = 1.5f;
    EXPECT_EQ(tk_reg_float(deep, kRegWrite, "f", &f), 1);
    EXPECT_EQ(Read(deep, "f"), "1.500000");
    char text[] = "%KB_TEST_VAR%\\x";
    EXPECT_EQ(tk_reg_string(deep, kRegWrite | 0x80, "e", text, sizeof text), 1);
    EXPECT_EQ(tk_reg_dword(deep, 0, "dw", &dw), 0);  // neither read nor write
    tk_reg_close(deep);

    TK_HKEY again = tk_reg_open_path(app, kRegUser, "a\\b");
    ASSERT_NE(again, 0u);
    uint32_t back = 0;
    EXPECT_EQ(tk_reg_dword(again, kRegRead, "dw", &back), 1);
    EXPECT_EQ(back, 0x01020304u);
    float g = 0;
    EXPECT_EQ(tk_reg_float(again, kRegRead, "f", &g), 1);
    EXPECT_EQ(g, 1.5f);
    setenv("KB_TEST_VAR", "abc", 1);
    char expanded[64] = {};
    EXPECT_EQ(tk_reg_string(again, kRegRead | 0x80, "e", expanded, sizeof expanded), 1);
    EXPECT_STREQ(expanded, "abc\\x");
    unsetenv("KB_TEST_VAR");
    tk_reg_close(again);
    EXPECT_EQ(tk_reg_open_path(app, kRegUser, "a\\missing\\c"), 0u);
    tk_reg_close(app);
    EXPECT_EQ(tk_reg_open_root(0), 0u);
}

TEST(Rounding, Rows) {
    EXPECT_EQ(tk_round_double(1234.5, 0), 1235);
    EXPECT_EQ(tk_round_double(-1234.5, 0), -1235);
    EXPECT_EQ(tk_round_double(1234.5, 2), 1200);
    EXPECT_DOUBLE_EQ(tk_round_double(1.23456, -2), 1.23);
    EXPECT_EQ(tk_round_int(14, 1), 10);
    EXPECT_EQ(tk_round_int(15, 1), 20);
    EXPECT_EQ(tk_round_int(999999999, 6), 1000000000);
    EXPECT_EQ(tk_round_short(149, 2), 100);
    EXPECT_EQ(tk_round_long(-15, 1), -20);
    EXPECT_FLOAT_EQ(tk_round_float(2.5f, 0), 3.0f);
}

}  // namespace
