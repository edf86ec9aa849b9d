// A program with its own regional settings and prompts loads libmarlix3.so at
// run time: messages and numbers made inside the library follow both, because
// the program and the library share one instance of each platform service.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "platform/oleaut/Locale.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace {

template <typename Fn>
Fn Symbol(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

TEST(LibraryLoad, MessagesAndNumbersFollowTheProgram) {
    Locale::SetCurrent("de_DE");
    ui::ScriptedPrompts prompts;
    void* lib = dlopen(KB_MARLIX3_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    auto messageBox = Symbol<int32_t (*)(void*, const char*, const char*, ...)>(lib, "tk_message_box");
    auto textToDouble =
        Symbol<int32_t (*)(const char*, double*, const char**, int32_t*, uint32_t)>(lib, "tk_text_to_double");
    auto formatDate = Symbol<int32_t (*)(char*, int32_t, double, int32_t, uint32_t)>(lib, "tk_format_date");
    auto versions = Symbol<int32_t (*)(char*)>(lib, "tk_get_library_versions");
    ASSERT_TRUE(messageBox && textToDouble && formatDate && versions);

    prompts.answerMsgBox(ui::mb::OK);
    EXPECT_EQ(messageBox(nullptr, "Zentra", "Kanal %d fehlt", 7), ui::mb::OK);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Kanal 7 fehlt");
    EXPECT_EQ(prompts.last().title, "Zentra");

    double v = 0;
    EXPECT_EQ(textToDouble("1.234,5", &v, nullptr, nullptr, 0), 0x0002 | 0x0008);
    EXPECT_EQ(v, 1234.5);
    char text[64];
    ASSERT_GT(formatDate(text, sizeof text, 38362.5, 0x1 | 0x2 | 0x4, 0), 0);
    EXPECT_STREQ(text, "10.01.2005 12:00");

    char list[1024];
    versions(list);
    EXPECT_EQ(std::string(list).rfind("marlix 5.24", 0), 0u);
    Locale::SetCurrent("en_US");
    EXPECT_EQ(textToDouble("1,234.5", &v, nullptr, nullptr, 0), 0x0002 | 0x0008);
    dlclose(lib);
}

}  // namespace
