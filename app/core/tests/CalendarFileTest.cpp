/*
 * Checks how modCalendarFile::ReadLines turns a text file into comma-separated fields for a
 * callback, and what it does with lines the callback turns down. The tests write real files into a
 * temporary folder and put a ScriptedPrompts in place before reading; it records the message boxes
 * and file dialogs and supplies the scripted answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/modCalendarFile.h"
#include "app/core/modFile.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using Fields = std::vector<std::string>;

// Binary mode keeps the \r\n bytes exactly as given. The stream is a temporary, so it is flushed
// and closed at the end of its statement, before a caller opens the path.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = testing_home::makeTempDir("cal") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(CalendarFileTest, LinesBecomeFieldsAndBadLinesAreReportedOnce) {
    ui::ScriptedPrompts prompts;
    std::string path = WriteFile("cal.txt",
                                 "a, b\r\n"     // 1
                                 "\r\n"         // 2: blank, skipped
                                 " \t \r\n"     // 3: blank, skipped
                                 "false\r\n"    // 4: bad
                                 "c,,d\r\n"     // 5
                                 "raise\r\n"    // 6: bad
                                 ",\r\n"        // 7
                                 "last");       // 8: no line break
    std::vector<Fields> seen;
    // The callback can turn a line down in two ways, by returning false or by throwing a
    // RuntimeError; both must count as a bad line and let the reading go on.
    modCalendarFile::ReadLines(path, "test", "Open Test File", [&](const Fields& fields) {
        seen.push_back(fields);
        if (fields[0] == "raise") throw RuntimeError(vberr::TypeMismatch);
        return fields[0] != "false";
    });
    EXPECT_EQ(seen, (std::vector<Fields>{{"a", " b"}, {"false"}, {"c", "", "d"}, {"raise"}, {"", ""}, {"last"}}));
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("The test file, \"" + path + "\", holds lines that can not be read: lines 4 and 6."),
              std::string::npos)
        << prompts.last().text;
}

TEST(CalendarFileTest, OtherFailuresPassThroughAndTheFileIsClosed) {
    ui::ScriptedPrompts prompts;
    std::string path = WriteFile("cal.txt", "one\r\ntwo\r\n");
    // A std::logic_error is no bad line: it must leave ReadLines unchanged and without a message.
    EXPECT_THROW(modCalendarFile::ReadLines(path, "test", "Open Test File",
                                            [](const Fields&) -> bool { throw std::logic_error("stop"); }),
                 std::logic_error);
    EXPECT_TRUE(prompts.shown().empty());
    // No opener is left holding the file.
    modFile::FileNumberGuard file(
        modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessReadWrite, modFile::LockReadWrite));
    EXPECT_GT(file.Number(), 0);
}

TEST(CalendarFileTest, MissingFileIsLocatedFirst) {
    ui::ScriptedPrompts prompts;
    std::string chosen = WriteFile("chosen.txt", "x\r\n");
    std::string path = testing_home::makeTempDir("cal") + "/missing.txt";
    prompts.answerFiles({chosen});
    int lines = 0;
    // The count is above zero after the increment, so this callback accepts whatever line it gets.
    modCalendarFile::ReadLines(path, "test", "Open Test File", [&](const Fields&) { return ++lines > 0; });
    // ReadLines writes the file the user picked back into the path argument, so the caller ends up
    // with the new location.
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(lines, 1);
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[1].request.title, "Open Test File");
}
