// The command wrapper: what each kind of failure shows and logs, the cancel
// code that ends a command quietly, and steps that only log.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/modCommand.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Gathers both outputs of the wrapper, the prompts shown and the lines logged, so a test can check
// that they agree.
class Command : public ::testing::Test {
protected:
    void SetUp() override {
        modCommand::SetLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    // The sink holds a pointer to this fixture and has to go before the fixture does, or a later
    // log line would be written into a destroyed vector.
    void TearDown() override { modCommand::SetLogSink(nullptr); }
    ui::ScriptedPrompts prompts;
    std::vector<std::string> logged;
};

struct FailureCase {
    const char* name;
    std::function<void()> body;
    const char* shown;  // "" for nothing
};

TEST_F(Command, EachFailureShowsTheStandardBoxAndIsLogged) {
    // A RuntimeError without its own text gets the standard text of its number, such as 13 with
    // "Type mismatch". Exceptions without a number are given one: a standard exception becomes 5
    // with its own message, bad_alloc becomes 7, and a thrown value that is no exception becomes 5
    // with the standard text.
    const FailureCase cases[] = {
        {"numbered", [] { throw RuntimeError(53, "File not found"); }, "Error #53:File not found"},
        {"standard text", [] { throw RuntimeError(vberr::TypeMismatch); }, "Error #13:Type mismatch"},
        {"library", [] { throw std::runtime_error("disk on fire"); }, "Error #5:disk on fire"},
        {"memory", [] { throw std::bad_alloc(); }, "Error #7:Out of memory"},
        {"anything", [] { throw 42; }, "Error #5:Invalid procedure call or argument"},
        {"cancel", [] { throw RuntimeError(vberr::DialogCancel); }, ""},
    };
    for (const FailureCase& c : cases) {
        // Both records grow across cases, so without clearing them the counts of one below would
        // fail from the second case on.
        prompts.clear();
        logged.clear();
        // Cancel returns false as well, so a caller cannot tell it from a failure by the result.
        EXPECT_FALSE(modCommand::Run("mnuTest", c.body)) << c.name;
        if (*c.shown) {
            ASSERT_EQ(prompts.shown().size(), 1u) << c.name;
            EXPECT_EQ(prompts.last().text, c.shown) << c.name;
            EXPECT_EQ(prompts.last().style, ui::mb::OKOnly) << c.name;
            ASSERT_EQ(logged.size(), 1u) << c.name;
            EXPECT_NE(logged[0].find("mnuTest"), std::string::npos) << c.name;
            // The log line has to carry the command name and the same text the user saw.
            EXPECT_NE(logged[0].find(c.shown), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(prompts.shown().empty()) << c.name;
            EXPECT_TRUE(logged.empty()) << c.name;
        }
    }
}

TEST_F(Command, ASuccessfulBodyShowsNothing) {
    int ran = 0;
    EXPECT_TRUE(modCommand::Run("x", [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(logged.empty());
}

TEST_F(Command, AQuietStepLogsWithoutABox) {
    EXPECT_FALSE(modCommand::Quietly("load", [] { throw RuntimeError(5, "bad key"); }));
    EXPECT_TRUE(prompts.shown().empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Error #5:bad key"), std::string::npos);
    // A step that succeeds returns true, as with Run.
    EXPECT_TRUE(modCommand::Quietly("load", [] {}));
}

TEST_F(Command, AFailingErrorBoxStillLeavesTheLogLine) {
    // A message box that itself fails (here: a script that refuses it) must not escape the boundary.
    struct Refusing : ui::ScriptedPrompts {
        int MsgBox(const std::string&, int, const std::string&) override { throw std::logic_error("no box"); }
    } refusing;
    // The logic_error from the box must be swallowed inside Run, which still returns false; the
    // single log line shows that the original failure was not lost with the box.
    EXPECT_FALSE(modCommand::Run("x", [] { throw RuntimeError(9); }));
    ASSERT_EQ(logged.size(), 1u);
}

}  // namespace
