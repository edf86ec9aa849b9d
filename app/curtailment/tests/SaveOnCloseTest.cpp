// Writing a changed calendar list as its view closes: each way through the
// questions, with a writer that fails on the files it is told to.
#include <gtest/gtest.h>

#include <set>

#include "app/curtailment/SaveOnClose.h"
#include "platform/ui/ScriptedPrompts.h"

using curtailment::WriteOnClose;

TEST(SaveOnCloseTest, EachAnswerLeadsWhereItSays) {
    struct Case {
        const char* name;
        std::set<std::string> failing;  // the writer fails on these files (the first write on "once")
        std::vector<int> answers;
        std::vector<std::string> files;  // the save dialog's answers; "" cancels
        bool closes;
        std::string path;  // the file the list went to
        int messages;
    } cases[] = {
        {"written", {}, {}, {}, true, "a.txt", 0},
        {"retried", {"once"}, {ui::mb::Retry}, {}, true, "a.txt", 1},
        {"kept open", {"a.txt"}, {ui::mb::Cancel, ui::mb::Cancel}, {}, false, "a.txt", 2},
        {"not saved", {"a.txt"}, {ui::mb::Cancel, ui::mb::No}, {}, true, "a.txt", 2},
        {"elsewhere", {"a.txt"}, {ui::mb::Cancel, ui::mb::Yes}, {"b.txt"}, true, "b.txt", 2},
        // The other file fails too: the question names it, and the user gives up.
        {"elsewhere fails",
         {"a.txt", "b.txt"},
         {ui::mb::Cancel, ui::mb::Yes, ui::mb::Cancel, ui::mb::Cancel},
         {"b.txt"},
         false,
         "a.txt",
         4},
        // A cancelled dialog asks again about the same file.
        {"dialog cancelled",
         {"a.txt"},
         {ui::mb::Cancel, ui::mb::Yes, ui::mb::Cancel, ui::mb::No},
         {""},
         true,
         "a.txt",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedPrompts prompts;
        size_t dialog = 0;
        for (int a : c.answers) {
            prompts.answerMsgBox(a);
            if (a == ui::mb::Yes && dialog < c.files.size()) {
                if (c.files[dialog].empty())
                    prompts.cancelFileDialog();
                else
                    prompts.answerFiles({c.files[dialog]});
                ++dialog;
            }
        }
        int writes = 0;
        std::string path = "a.txt";
        const bool closes = WriteOnClose({"season", "seasons", "Time of Use"}, path, [&](const std::string& p) {
            ++writes;
            if (c.failing.count("once")) return writes > 1;
            return c.failing.count(p) == 0;
        });
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), c.messages);
        EXPECT_EQ(prompts.pendingAnswers(), 0u);
        for (const auto& shown : prompts.shown()) {
            if (shown.kind != ui::ScriptedPrompts::Kind::MsgBox) continue;
            EXPECT_EQ(shown.title, "Time of Use");
            if ((shown.style & 0x70) == ui::mb::Question) {
                EXPECT_EQ(shown.style & 7, ui::mb::YesNoCancel);
            }
        }
        if (std::string(c.name) == "elsewhere fails") {
            EXPECT_NE(prompts.shown()[3].text.find("\"b.txt\" could not be written"), std::string::npos);
        }
    }
}
