#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/runtime/Secrets.h"
#include "toolkit/runtime/tk.h"

namespace {

struct Seen {
    std::string text, caption;
    int32_t style = 0;
    int calls = 0;
};
Seen g_seen;

int32_t Callback(void*, const char* text, const char* caption, int32_t style) {
    g_seen.text = text;
    g_seen.caption = caption ? caption : "";
    g_seen.style = style;
    ++g_seen.calls;
    return 42;
}

struct Routing {
    int32_t saved = tk_get_message_routing();
    ~Routing() { tk_set_message_routing(saved, nullptr); }
};

TEST(Messages, RoutingFlagsPickBoxCallbackBothOrNeither) {
    Routing keep;
    ui::ScriptedPrompts prompts;
    TK_MESSAGE_CALLBACK record{1, Callback};
    g_seen = {};

    tk_set_message_routing(1, nullptr);
    prompts.answerMsgBox(ui::mb::OK);
    EXPECT_EQ(tk_message_box(nullptr, "Caption", "value %d", 5), ui::mb::OK);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "value 5");
    EXPECT_EQ(prompts.last().title, "Caption");

    tk_set_message_routing(2, &record);
    EXPECT_EQ(tk_message_box(nullptr, "C", "x"), 42);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(g_seen.style, 0x2000);  // task-modal

    tk_set_message_routing(3, &record);
    prompts.answerMsgBox(ui::mb::OK);
    EXPECT_EQ(tk_message_box(nullptr, "C", "both"), ui::mb::OK);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_EQ(g_seen.text, "both");

    tk_set_message_routing(0, nullptr);
    EXPECT_EQ(tk_message_box(nullptr, "C", "dropped"), 0);
    EXPECT_EQ(g_seen.calls, 2);

    // A record with flags lacking 2 changes the flags but keeps the earlier callback.
    TK_MESSAGE_CALLBACK other{1, nullptr};
    tk_set_message_routing(1, &other);
    tk_set_message_routing(2, nullptr);
    tk_error_box(nullptr, nullptr, 42);
    EXPECT_EQ(g_seen.calls, 3);
    EXPECT_EQ(g_seen.text, "42");
    EXPECT_EQ(g_seen.caption, "ERROR");

    tk_message_value(nullptr, "v", reinterpret_cast<const char*>(2), "text");
    EXPECT_EQ(g_seen.text, "text");
    tk_message_value(nullptr, "v", reinterpret_cast<const char*>(3), 1.5);
    EXPECT_EQ(g_seen.text, "1.500000");
    tk_message_box_style(nullptr, 4, "q", "Sure?");
    EXPECT_EQ(g_seen.style, 4);
}

TEST(Messages, ResourceMessagesLoadTextAndCaption) {
    Routing keep;
    static int anchor;
    static const TK_RESOURCE table[] = {
        {TK_RT_STRING, 7, nullptr, "Row %d of %_r", -1},
        {TK_RT_STRING, 8, nullptr, "the table", -1},
        {TK_RT_STRING, 9, nullptr, "Grid", -1},
    };
    tk_add_module_resources(&anchor, table, 3);
    TK_MESSAGE_CALLBACK record{1, Callback};
    tk_set_message_routing(2, &record);
    tk_message_box_res(nullptr, &anchor, reinterpret_cast<const char*>(9), 7, 3, 8u);
    EXPECT_EQ(g_seen.text, "Row 3 of the table");
    EXPECT_EQ(g_seen.caption, "Grid");
    tk_error_box_res(nullptr, &anchor, 7, 4, 8u);
    EXPECT_EQ(g_seen.caption, "ERROR");
    tk_message_box_res_style(nullptr, &anchor, 48, "Own", reinterpret_cast<const char*>(7), 1, 8u);
    EXPECT_EQ(g_seen.text, "Row 1 of the table");
    EXPECT_EQ(g_seen.style, 48);
}

TEST(Messages, LibraryListStartsWithThisLibraryAndGrows) {
    char list[1024];
    tk_get_library_versions(list);
    EXPECT_EQ(std::string(list).rfind("marlix 5.24", 0), 0u);
    static int dovren, sulkan, none;
    static const TK_RESOURCE d[] = {{TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: dovren 4.55i $Id: marlix 5.12i ", -1}};
    static const TK_RESOURCE s[] = {{TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: sulkan.dll 4.43 ", -1}};
    tk_add_module_resources(&dovren, d, 1);
    tk_add_module_resources(&sulkan, s, 1);
    EXPECT_EQ(tk_register_library(&dovren), 1);
    EXPECT_EQ(tk_register_library(&sulkan), 1);
    EXPECT_EQ(tk_register_library(&none), 0);
    tk_get_library_versions(list);
    EXPECT_EQ(std::string(list), "marlix 5.24, dovren 4.55i, sulkan 4.43");
}

// An unloaded library's entry and resources go; the rest of the list stays as it was.
TEST(Messages, UnregisteringALibraryTakesItsEntryAndResourcesAway) {
    char list[1024];
    tk_get_library_versions(list);
    const std::string before = list;
    static int alpha, beta;
    static const TK_RESOURCE a[] = {{TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: alpha.so 1.0 ", -1},
                                    {TK_RT_STRING, 11, nullptr, "alpha text", -1}};
    static const TK_RESOURCE b[] = {{TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: beta 2.0 ", -1},
                                    {TK_RT_STRING, 11, nullptr, "beta text", -1}};
    auto listed = [&] {
        tk_get_library_versions(list);
        return std::string(list);
    };
    auto text = [](TK_MODULE m) {
        char out[32] = {0};
        tk_load_string(m, 11, out, sizeof out);
        return std::string(out);
    };
    tk_add_module_resources(&alpha, a, 2);
    tk_add_module_resources(&beta, b, 2);
    ASSERT_EQ(tk_register_library(&alpha), 1);
    ASSERT_EQ(tk_register_library(&beta), 1);
    EXPECT_EQ(listed(), before + ", alpha 1.0, beta 2.0");

    EXPECT_EQ(tk_unregister_library(&alpha), 1);
    EXPECT_EQ(listed(), before + ", beta 2.0");
    EXPECT_EQ(tk_unregister_library(&alpha), 0);
    EXPECT_EQ(tk_unregister_library(nullptr), 0);
    EXPECT_EQ(listed(), before + ", beta 2.0");

    EXPECT_EQ(text(&alpha), "alpha text");
    EXPECT_EQ(tk_remove_module_resources(&alpha), 1);
    EXPECT_EQ(text(&alpha), "");
    EXPECT_EQ(tk_load_resource(&alpha, "LIBVERSIONS", TK_RT_RCDATA), nullptr);
    EXPECT_EQ(tk_remove_module_resources(&alpha), 0);
    EXPECT_EQ(text(&beta), "beta text");

    // Loaded again: one entry, and its resources are the new ones.
    static const TK_RESOURCE again[] = {{TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: alpha 1.1 ", -1},
                                        {TK_RT_STRING, 11, nullptr, "alpha again", -1}};
    tk_add_module_resources(&alpha, again, 2);
    ASSERT_EQ(tk_register_library(&alpha), 1);
    EXPECT_EQ(listed(), before + ", beta 2.0, alpha 1.1");
    EXPECT_EQ(text(&alpha), "alpha again");

    for (TK_MODULE m : {static_cast<TK_MODULE>(&alpha), static_cast<TK_MODULE>(&beta)}) {
        EXPECT_EQ(tk_unregister_library(m), 1);
        EXPECT_EQ(tk_remove_module_resources(m), 1);
    }
    EXPECT_EQ(listed(), before);
}

TEST(Messages, UnpackHelpers) {
    const char src[] = "abc\0def";
    char out[16];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(tk_unpack_string(out, 10, src), src + 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(tk_unpack_string(out, 0, src), src + 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(tk_unpack_string(out, 2, src), src + 3);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(tk_unpack_string(out, -1, src), src);
    EXPECT_EQ(tk_unpack_bytes(out, 3, src + 4), src + 7);
    EXPECT_EQ(std::string(out, 3), "def");
    EXPECT_EQ(tk_unpack_bytes(out, 0, src), src);
}

TEST(Messages, DebugLogLinesEndInCrLfAndHidePasswords) {
    std::string path = testing_home::makeTempDir("dbg") + "/log.txt";
    setenv("TKDEBUGFILE", path.c_str(), 1);
    {
        std::ofstream old(path);
        old << "left over\n";
    }
    EXPECT_GT(tk_debug_file("first %d", 1), 0);
    tk_debug_file("DSN=x;UID=u;PWD=secret;DATABASE=d");
    tk_debug_file("Password=hunter2");
    tk_debug_file("PWD={open sesame};pwd = x y;see postgresql://ann:s3cr3t@db/x");
    tk_trace_alloc(1, 0, 0x1A2B, "grid", 12, 1);
    tk_trace_alloc(1, 0, 0x1A2B, "grid", 12, 0);  // disabled: nothing
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), std::string("first 1\r\n") + "DSN=x;UID=u;PWD=*****;DATABASE=d\r\n" + "Password=*****\r\n" +
                             "PWD=*****;pwd = *****;see postgresql://ann:*****@db/x\r\n" +
                             ":l:grid              12 A NEW                 0     1A2B\r\n");
    unsetenv("TKDEBUGFILE");
}

TEST(Messages, SecretsAreMaskedWholeInEveryForm) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"PWD={open sesame};UID=u", "PWD=*****;UID=u"},
        {"PWD={a}}b;c};UID=u", "PWD=*****;UID=u"},
        {"pwd = x y;DSN=d", "pwd = *****;DSN=d"},
        {"Password='it''s';x=1", "Password=*****;x=1"},
        {"password='a\\'b' rest", "password=***** rest"},
        {"Password=\"a;b\" then", "Password=***** then"},
        {"PWD=a\tb'c", "PWD=*****"},
        {"host=h sslpassword=k3y\nnext line", "host=h sslpassword=*****\nnext line"},
        {"postgresql://ann:s3cr3t@db.example:5432/x", "postgresql://ann:*****@db.example:5432/x"},
        {"see http://example.org/a:b@c", "see http://example.org/a:b@c"},
        {"mypwd=shown;PWDX=shown", "mypwd=shown;PWDX=shown"},
        {"PWD=", "PWD="},
        {"no secrets", "no secrets"},
        // Other forms: a colon, the Energy1st query key, JSON, a percent-encoded "=".
        {"password: x", "password: *****"},
        {"passwd=x", "passwd=*****"},
        {"{\"user\":\"ann\",\"password\":\"x\"}", "{\"user\":\"ann\",\"password\":*****}"},
        {"q=UID%3Dann%3BPWD%3Dx", "q=UID%3Dann%3BPWD%3D*****"},
        {"Password: none here; pwd%3dy", "Password: *****; pwd%3d*****"},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::MaskSecrets(c.in), c.out) << c.in;
}

TEST(Messages, TheDebugLogNeverFollowsALinkNorFallsBackToASharedFolder) {
    const std::string dir = testing_home::makeTempDir("dbglink");
    const std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep";
    const std::string link = dir + "/log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ui::ScriptedPrompts prompts;
    // A fresh process each: the log stays open once opened.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TKDEBUGFILE", link.c_str(), 1);
            std::_Exit(tk_debug_file("x") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // Without a home there is no debug log, and none in the shared folder.
    EXPECT_EXIT(
        {
            unsetenv("TKDEBUGFILE");
            unsetenv("XDG_STATE_HOME");
            unsetenv("HOME");
            std::_Exit(tk_debug_file("x") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(Messages, CheckAllocPassesValuesAndEndsOnNull) {
    int x = 0;
    EXPECT_EQ(tk_check_alloc(&x), &x);
    EXPECT_DEATH(
        {
            tk_set_message_routing(0, nullptr);
            tk_check_alloc(nullptr);
        },
        "Memory Allocation Error.  Closing Application.");
    EXPECT_DEATH(
        {
            tk_set_message_routing(0, nullptr);
            tk_assert(0, "broken %s", "invariant");
        },
        "broken invariant");
}

// Shows the box it is asked for on the error stream, where a death test sees it.
struct BoxToStderr : ui::ScriptedPrompts {
    int MsgBox(const std::string& prompt, int, const std::string& title) override {
        fprintf(stderr, "box [%s] %s\n", title.c_str(), prompt.c_str());
        return ui::mb::OK;
    }
};

// With routing flag 1 the fatal end shows its text the way the system's fatal
// application exit does, under "Application Error".
TEST(Messages, AFatalEndShowsItsTextAsAnApplicationError) {
    EXPECT_DEATH(
        {
            BoxToStderr prompts;
            tk_set_message_routing(1, nullptr);
            tk_check_alloc(nullptr);
        },
        "box \\[Application Error\\] Memory Allocation Error\\.  Closing Application\\.");
}

TEST(Messages, ModuleDirectoryOfTheLibrary) {
    std::string dir = tk_module_dir(tk_library_module());
    EXPECT_NE(dir.find("toolkit/runtime"), std::string::npos);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string self(exe, n);
    EXPECT_EQ(std::string(tk_module_dir(nullptr)), self.substr(0, self.rfind('/')));
}

TEST(Messages, OrdinalsAnswerTheirFunctions) {
    EXPECT_EQ(tk_ordinal(591), reinterpret_cast<void*>(&tk_snprintf));
    EXPECT_EQ(tk_ordinal(93), reinterpret_cast<void*>(&tk_sscanf));
    EXPECT_EQ(tk_ordinal(46), reinterpret_cast<void*>(&tk_hash_create));
    EXPECT_EQ(tk_ordinal(628), reinterpret_cast<void*>(&tk_unit_set_suffix));
    EXPECT_EQ(tk_ordinal(1), nullptr);
    EXPECT_EQ(tk_ordinal(100000), nullptr);
}

}  // namespace
