/*
 * Checks how message box styles map to buttons, how the default prompt service answers with nobody
 * there, and how ScriptedPrompts plays a user. A ScriptedPrompts object installs itself as
 * prompts() when constructed and puts the former service back when destroyed. Answers are queued
 * beforehand and consumed in order by the prompts raised; what was shown is recorded for later
 * checks. A question that finds no fitting answer throws std::logic_error, and pendingAnswers() of
 * 0 shows that a script was used up.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace ui;

TEST(MsgBoxStyle, AnswersAndDefaultButton) {
    struct Case {
        // def is the answer the default button picks out of answers: OKCancel with DefaultButton2
        // takes the second, Cancel. Icon flags such as Question change neither.
        int style;
        std::vector<int> answers;
        int def;
    } cases[] = {
        {mb::OKOnly, {mb::OK}, mb::OK},
        {mb::OKCancel | mb::DefaultButton2, {mb::OK, mb::Cancel}, mb::Cancel},
        {mb::AbortRetryIgnore | mb::DefaultButton3, {mb::Abort, mb::Retry, mb::Ignore}, mb::Ignore},
        {mb::YesNoCancel | mb::Question, {mb::Yes, mb::No, mb::Cancel}, mb::Yes},
        {mb::YesNo | mb::DefaultButton2 | mb::Exclamation, {mb::Yes, mb::No}, mb::No},
        {mb::RetryCancel, {mb::Retry, mb::Cancel}, mb::Retry},
        // A default button beyond the set falls back to the first.
        {mb::YesNo | mb::DefaultButton3, {mb::Yes, mb::No}, mb::Yes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msgBoxAnswers(c.style), c.answers) << c.style;
        EXPECT_EQ(msgBoxDefaultAnswer(c.style), c.def) << c.style;
    }
}

TEST(DefaultPrompts, AnswerWithDefaultsOrCancel) {
    Prompts& p = prompts();
    EXPECT_EQ(p.MsgBox("Save?", mb::YesNo | mb::DefaultButton2), mb::No);
    EXPECT_EQ(p.InputBox("Name?"), "");
    // Starts as x to show that a cancelled box clears the text and does not leave the old value.
    std::string answer = "x";
    EXPECT_FALSE(p.InputText("Name?", "", "", answer));
    EXPECT_EQ(answer, "");
    FileDialogRequest req;
    EXPECT_TRUE(p.FileDialog(req).cancelled);
    req.cancelError = true;
    try {
        p.FileDialog(req);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 32755);
    }
    uint32_t color = 5;
    EXPECT_FALSE(p.ChooseColor(color));
    // Unlike the text above, a cancelled colour choice keeps the caller's value.
    EXPECT_EQ(color, 5u);
}

TEST(ScriptedPrompts, AnswersInOrderAndRecordsWhatWasShown) {
    ScriptedPrompts s;
    EXPECT_EQ(&prompts(), &s);
    s.answerMsgBox(mb::No);
    s.answerInput("Alpha");
    s.answerFiles({"/tmp/a.csv", "/tmp/b.csv"}, 2);
    s.answerColor(0x00FF8000);

    EXPECT_EQ(prompts().MsgBox("Keep it?", mb::YesNo | mb::Question, "Check"), mb::No);
    EXPECT_EQ(prompts().InputBox("Name:", "", "x"), "Alpha");
    FileDialogRequest req;
    req.title = "Import File";
    req.filter = "Text (*.txt)|*.txt|CSV|*.csv";
    auto r = prompts().FileDialog(req);  // one file only without multi-select
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.files, std::vector<std::string>{"/tmp/a.csv"});
    EXPECT_EQ(r.filterIndex, 2);
    uint32_t c = 0;
    EXPECT_TRUE(prompts().ChooseColor(c));
    EXPECT_EQ(c, 0x00FF8000u);
    prompts().Beep();

    // Five entries: message box, input box, file dialog, colour and beep; a beep is recorded too
    // but needs no answer.
    ASSERT_EQ(s.shown().size(), 5u);
    EXPECT_EQ(s.shown()[0].kind, ScriptedPrompts::Kind::MsgBox);
    EXPECT_EQ(s.shown()[0].title, "Check");
    EXPECT_EQ(s.shown()[0].style, mb::YesNo | mb::Question);
    // The box was given no title of its own and is recorded with the application's.
    EXPECT_EQ(s.shown()[1].title, applicationTitle());
    EXPECT_EQ(s.shown()[1].defaultText, "x");
    EXPECT_EQ(s.shown()[2].request.filter, req.filter);
    EXPECT_EQ(s.count(ScriptedPrompts::Kind::Beep), 1);
    EXPECT_EQ((std::vector<std::string>{s.texts()[0], s.texts()[1], s.texts()[2]}),
              (std::vector<std::string>{"Keep it?", "Name:", "Import File"}));
    EXPECT_EQ(s.pendingAnswers(), 0u);
}

TEST(ScriptedPrompts, OkOnlyNeedsNoAnswerButQuestionsDo) {
    ScriptedPrompts s;
    EXPECT_EQ(prompts().MsgBox("Done."), mb::OK);
    EXPECT_THROW(prompts().MsgBox("Sure?", mb::YesNo), std::logic_error);
    s.answerInput("x");
    EXPECT_THROW(prompts().MsgBox("Sure?", mb::YesNo), std::logic_error);  // wrong kind queued
    // Empties the queue so that Cancel is first in it; a YesNo box has no Cancel button, so that
    // answer is refused as well.
    s.clear();
    s.answerMsgBox(mb::Cancel);
    EXPECT_THROW(prompts().MsgBox("Sure?", mb::YesNo), std::logic_error);  // not a button
}

TEST(ScriptedPrompts, CancelledFileDialogRaises32755OnlyWhenAsked) {
    ScriptedPrompts s;
    s.cancelFileDialog();
    s.cancelFileDialog();
    FileDialogRequest req;
    EXPECT_TRUE(prompts().FileDialog(req).cancelled);
    req.cancelError = true;
    try {
        prompts().FileDialog(req);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), vberr::DialogCancel);
    }
}

TEST(ScriptedPrompts, PressesAFileDialogsHelpButtonWhereThereIsOne) {
    ScriptedPrompts s;
    FileDialogRequest req;
    req.helpButton = true;
    int helped = 0;
    void* seen = nullptr;
    req.onEvent = [&](void* dialog, FileDialogEvent event) {
        if (event == FileDialogEvent::Help) ++helped;
        seen = dialog;
    };
    // Presses come before the answer that closes the dialog, so a single dialog takes all three
    // entries and calls onEvent with Help twice.
    s.pressHelp();
    s.pressHelp();
    s.answerFiles({"/data/a.txt"});
    EXPECT_FALSE(prompts().FileDialog(req).cancelled);
    EXPECT_EQ(helped, 2);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(s.pendingAnswers(), 0u);
    req.helpButton = false;
    s.pressHelp();
    // Without a help button the press cannot be carried out, and the handler is not called: helped
    // stays 2.
    EXPECT_THROW(prompts().FileDialog(req), std::logic_error);
    EXPECT_EQ(helped, 2);
}

TEST(ScriptedPrompts, RestoresThePreviousServiceWhenDestroyed) {
    Prompts* before = &prompts();
    {
        ScriptedPrompts outer;
        {
            ScriptedPrompts inner;
            // Services nest: the innermost answers, and leaving its scope brings back outer.
            EXPECT_EQ(&prompts(), &inner);
        }
        EXPECT_EQ(&prompts(), &outer);
    }
    // Yes is the first button, the default when no DefaultButton flag is given.
    EXPECT_EQ(prompts().MsgBox("x", mb::YesNo), mb::Yes);  // the default service again
    (void)before;
}

TEST(ScriptedPrompts, InputTextTellsCancelFromAnEmptyAnswer) {
    ScriptedPrompts s;
    s.answerInput("");
    s.cancelInput();
    s.cancelInput();
    std::string answer = "x";
    EXPECT_TRUE(prompts().InputText("Header:", "", "old", answer));
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(prompts().InputText("Header:", "", "old", answer));
    EXPECT_EQ(s.last().defaultText, "old");
    // InputBox cannot tell them apart: Cancel gives "".
    EXPECT_EQ(prompts().InputBox("Header:"), "");
    // InputText is recorded under the same kind as InputBox: two calls plus one.
    EXPECT_EQ(s.count(ScriptedPrompts::Kind::InputBox), 3);
}

// "Set Font..." opens the font dialog; OK gives back the font, changed or not,
// Cancel leaves it. A box without the button cannot be pressed.
TEST(ScriptedPrompts, AnInputBoxWithAFontReturnsTheFontOnOK) {
    ScriptedPrompts s;
    FontSpec chosen;
    chosen.name = "DejaVu Serif";
    chosen.size = 14;
    chosen.bold = true;
    FontSpec font;
    font.name = "Arial";
    font.size = 10;
    std::string answer;

    // The order matters: press the button, answer the font dialog, then answer the box itself.
    s.pressSetFont();
    s.answerFont(chosen);
    s.answerInput("Load");
    EXPECT_TRUE(prompts().InputTextWithFont("Header:", "Set Header...", "old", answer, font));
    EXPECT_EQ(answer, "Load");
    EXPECT_EQ(font.name, "DejaVu Serif");
    EXPECT_TRUE(font.bold);
    const ScriptedPrompts::Shown& box = s.shown().front();
    EXPECT_EQ(box.kind, ScriptedPrompts::Kind::InputBox);
    EXPECT_TRUE(box.fontChange);
    // The box is recorded with the font it opened with, not the one chosen; the font dialog
    // follows as an entry of its own.
    EXPECT_EQ(box.font.name, "Arial");
    EXPECT_EQ(s.last().kind, ScriptedPrompts::Kind::Font);

    // The font changed, then Cancel: the font stays as given.
    s.pressSetFont();
    // The new font is held back until OK, so this one is discarded with the box.
    s.answerFont(FontSpec{});
    s.cancelInput();
    EXPECT_FALSE(prompts().InputTextWithFont("Header:", "", "old", answer, font));
    EXPECT_EQ(answer, "");
    EXPECT_EQ(font.name, "DejaVu Serif");

    // A cancelled font dialog keeps the font the box had.
    s.pressSetFont();
    s.cancelFont();
    s.answerInput("x");
    EXPECT_TRUE(prompts().InputTextWithFont("Header:", "", "old", answer, font));
    EXPECT_EQ(font.name, "DejaVu Serif");
    EXPECT_EQ(s.pendingAnswers(), 0u);

    s.pressSetFont();
    // InputText offers no font button, so the press throws; the box is recorded all the same, with
    // fontChange false.
    EXPECT_THROW(prompts().InputText("Header:", "", "old", answer), std::logic_error);
    EXPECT_FALSE(s.shown().back().fontChange);
}

// Without anyone to answer, the box is cancelled and the font kept.
TEST(DefaultPrompts, AnInputBoxWithAFontIsCancelled) {
    FontSpec font;
    font.name = "Arial";
    std::string answer = "x";
    // Called directly, not through prompts(), which makes the result independent of the installed
    // service.
    EXPECT_FALSE(headlessPrompts().InputTextWithFont("Header:", "", "old", answer, font));
    EXPECT_EQ(answer, "");
    EXPECT_EQ(font.name, "Arial");
}
