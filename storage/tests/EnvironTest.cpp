#include <string>

#include <gtest/gtest.h>

#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace {

TEST(EnvironTest, SharesOneOdbcEnvironment) {
    auto* first = new SL_ENVIRON;
    SL_ENVIRON second;
    ASSERT_NE(first->get_henv(), nullptr);
    EXPECT_EQ(first->get_henv(), second.get_henv());
    delete first;
    // Still usable: a connection handle can be made on it.
    second.display_errors(0);
    SL_CONNECT c(&second);
    EXPECT_EQ(c.connect("Driver=NoSuchDriver;"), 0);
    EXPECT_EQ(second.get_error(), SL_ERR_ODBC);
}

TEST(EnvironTest, SlotsAreReusedFromTheHint) {
    SL_ENVIRON env;
    auto fake = [](uintptr_t n) { return reinterpret_cast<SL_CONNECT*>(n * 16); };
    EXPECT_EQ(env.remember_connect(fake(1)), 0);
    EXPECT_EQ(env.remember_connect(fake(2)), 1);
    EXPECT_EQ(env.remember_connect(fake(3)), 2);
    env.forget_connect(1);
    EXPECT_EQ(env.remember_connect(fake(4)), 1);
    EXPECT_EQ(env.connections().get_length(), 3);
    for (unsigned short s = 0; s < 3; ++s) env.forget_connect(s);
}

TEST(EnvironTest, ListGrowsByFortyEight) {
    SL_PCONNECTLIST list;
    list[47] = nullptr;
    EXPECT_EQ(list.get_capacity(), 48);
    list[48] = nullptr;
    EXPECT_EQ(list.get_capacity(), 96);
    EXPECT_EQ(list.get_length(), 49);
}

TEST(EnvironTest, ReportSwitchesOutsideTheRangeAreIgnored) {
    SL_ENVIRON env;
    env.report_error(static_cast<SL_ERROR>(11), 0);
    env.report_error(static_cast<SL_ERROR>(-1), 0);
    env.set_error(SL_ERR_GENERAL);
    EXPECT_EQ(env.get_error(), SL_ERR_GENERAL);
}

TEST(EnvironTest, LibraryIsListedWhenLoaded) {
    std::string list(8192, '\0');
    tk_get_library_versions(list.data());
    EXPECT_NE(list.find("sulkan 4.43"), std::string::npos) << list.c_str();
}

int g_opened = 0, g_closed = 0;
std::string g_title;

TEST(EnvironTest, ConnectShowsTheProgressWindowOnlyWhenAsked) {
    const SL_PROGRESS_HOOKS hooks{[](void*, const char* title, const char*) -> void* {
                                      ++g_opened;
                                      g_title = title;
                                      return &g_opened;
                                  },
                                  [](void* w) {
                                      if (w == &g_opened) ++g_closed;
                                  }};
    sl_set_progress_hooks(&hooks);
    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT c(&env);
    EXPECT_EQ(c.connect("Driver=NoSuchDriver;"), 0);
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(g_closed, 1);
    EXPECT_EQ(g_title, "Connecting");
    env.display_info(0);
    EXPECT_EQ(c.connect("Driver=NoSuchDriver;"), 0);
    EXPECT_EQ(g_opened, 1);
    sl_set_progress_hooks(nullptr);
}

}  // namespace
