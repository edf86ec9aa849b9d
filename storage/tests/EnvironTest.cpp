/*
 * Checks the environment that connections are made on: the ODBC handle it shares, the slots that
 * remember connections, and the way a failure travels from connect to the message display and the
 * log callbacks. No database is needed, as the connects name a driver that is not there and are
 * meant to fail. The hooks and the message routing are set outside the environment, so a test that
 * changes them puts them back. Their lambdas capture nothing and report through file-level
 * variables.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace {

TEST(EnvironTest, SharesOneOdbcEnvironment) {
    // On the heap so that it can go while second lives on, which shows the shared handle is not
    // freed with its first user.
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
    // Makes addresses such as 16 and 32 that point at no object: they may be stored and compared
    // but never followed.
    auto fake = [](uintptr_t n) { return reinterpret_cast<SL_CONNECT*>(n * 16); };
    EXPECT_EQ(env.remember_connect(fake(1)), 0);
    EXPECT_EQ(env.remember_connect(fake(2)), 1);
    EXPECT_EQ(env.remember_connect(fake(3)), 2);
    env.forget_connect(1);
    EXPECT_EQ(env.remember_connect(fake(4)), 1);
    EXPECT_EQ(env.connections().get_length(), 3);
    // Empties the slots before env is destroyed, so its destructor meets none of the made-up
    // pointers.
    for (unsigned short s = 0; s < 3; ++s) env.forget_connect(s);
}

TEST(EnvironTest, ListGrowsByFortyEight) {
    SL_PCONNECTLIST list;
    // Writing past the end grows the list. Index 47 is the last to fit in 48 places and 48 takes
    // it to 96, while the length is the highest index written plus one.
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
                                      // The counter's address serves as the window, so the close
                                      // hook can tell that it got back what was handed out.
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

// Keeps copies of the texts a message callback was given, as the test reads them after the call is
// over.
struct Shown {
    std::string caption, text;
    int32_t style;
};
std::vector<Shown> g_shown;
int g_plainCalls = 0, g_userCalls = 0;

TEST(EnvironTest, AnOdbcFailureIsShownWithAnExclamationAndReachesEachCallbackOnce) {
    const int32_t routing = tk_get_message_routing();
    const TK_MESSAGE_CALLBACK record{1, [](void*, const char* text, const char* caption, int32_t style) {
                                         g_shown.push_back({caption, text, style});
                                         return 1;
                                     }};
    tk_set_message_routing(2, &record);
    g_shown.clear();
    SL_ENVIRON env;
    env.display_info(0);
    // The connect string is logged first, as information.
    env.set_log_callback([](SL_LOGTYPE kind, SL_ERROR, const char*, long, const char*) {
        if (kind == SL_LOG_ERROR) ++g_plainCalls;
    });
    // This callback is set beside the plain one and does not replace it; both counts are checked
    // below.
    env.set_log_callback(&g_userCalls, [](void* user, SL_LOGTYPE kind, SL_ERROR, const char*, long, const char*) {
        if (kind == SL_LOG_ERROR) ++*static_cast<int*>(user);
    });
    SL_CONNECT c(&env);
    EXPECT_EQ(c.connect("Driver=NoSuchDriver;"), 0);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // recorder in place.
    tk_set_message_routing(routing, nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "SQL_ERROR results");
    EXPECT_EQ(g_shown[0].text, env.get_error_text());
    EXPECT_EQ(g_shown[0].text.rfind("SQL Error State:", 0), 0u);
    EXPECT_EQ(g_shown[0].style & 0xF0, 0x30) << "an exclamation icon";
    EXPECT_EQ(g_shown[0].style & 0x0F, 0) << "an OK button";
    // The display gets the records joined by newlines and the callbacks get one call for each: two
    // records make one newline, one message and two calls.
    const int records = static_cast<int>(std::count(g_shown[0].text.begin(), g_shown[0].text.end(), '\n')) + 1;
    EXPECT_EQ(g_plainCalls, records);
    EXPECT_EQ(g_userCalls, records);
}

}  // namespace
