// The progress window driven through its exports, messages and its Cancel button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <string>

#include "appkit/alctl.h"
#include "appkit/tests/BoxAnswers.h"
#include "toolkit/runtime/tk.h"
#include "toolkit/window/WindowInternal.h"
#include "toolkit/window/WindowState.h"

namespace {

// The confirmation's answer, given as the user would by its button's command.
int g_answer = 0;
// Counts the confirmation windows since SetUp set it to zero. g_answer is not reset there, so a
// test sets it before the call that asks.
int g_confirms = 0;
// Runs for each window as it is created. The answer is posted rather than sent, so it waits in the
// queue until the confirmation handles its messages.
LRESULT AnswerConfirmation(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    if (w->windowTitle() == QStringLiteral("Cancel Requested")) {
        ++g_confirms;
        wl_post_message(w, WM_COMMAND, static_cast<WPARAM>(g_answer), 0);
    }
    return 0;
}

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pinned metrics keep the tests that compare widths independent of the fonts installed.
        // TearDown passes zeros so that the pin does not reach later tests.
        wl::PinTextMetrics(6, 13);
        owner = new QWidget;
        owner->resize(400, 300);
        owner->show();
        wl_add_message_hook(WL_CREATE_NOTICE, AnswerConfirmation);
        g_confirms = 0;
    }
    void TearDown() override {
        wl_remove_message_hook(WL_CREATE_NOTICE, AnswerConfirmation);
        delete owner;
        wl::PinTextMetrics(0, 0);
    }
    HWND Open(int32_t flags, const char* text = nullptr) {
        al_progress_info info{0, owner, flags, "Working", text};
        return al_progress_open(&info);
    }
    static std::string Text(HWND w, int id) { return wl::Text(wl_get_dlg_item(w, id)).toStdString(); }
    static bool Shown(HWND w, int id) { return !wl_get_dlg_item(w, id)->isHidden(); }
    static void ClickCancel(HWND w) { qobject_cast<QAbstractButton*>(wl_get_dlg_item(w, 259))->click(); }
    QWidget* owner = nullptr;
};

TEST_F(ProgressTest, PercentagesAreHeldTo100) {
    struct Case {
        int set;
        const char* shown;
    };
    // The order matters, because each value is set over the one before. -5 shows 100%, not 0%, so
    // a negative value is held to the top as well, and the final 7 is what the step below starts
    // from.
    const Case cases[] = {{40, "40%"}, {150, "100%"}, {0, "0%"}, {-5, "100%"}, {100, "100%"}, {7, "7%"}};
    HWND w = Open(AL_PROGRESS_CANCEL);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Working");
    EXPECT_EQ(Text(w, 258), "0%");
    for (const Case& c : cases) {
        EXPECT_EQ(al_progress_set(w, c.set), 0);
        EXPECT_EQ(Text(w, 258), c.shown) << c.set;
    }
    // Steps add to the current value; a message sets it directly.
    EXPECT_EQ(al_progress_step(w, 3), 0);
    EXPECT_EQ(Text(w, 258), "10%");
    // 10 + 95 would be 105, which is held to 100 just as a set value is.
    wl_send_message(w, AL_PM_STEP, 95, 0);
    EXPECT_EQ(Text(w, 258), "100%");
    // Setting the value it holds changes nothing.
    wl::SetText(wl_get_dlg_item(w, 258), QStringLiteral("kept"));
    // The planted text would be overwritten if the label were written again, so finding it
    // unchanged shows that an equal value returns early.
    al_progress_set(w, 100);
    EXPECT_EQ(Text(w, 258), "kept");
    al_progress_close(w);
}

TEST_F(ProgressTest, TheStorageLibrarysFormHasNoBarNoPercentageAndNoCancel) {
    HWND w = Open(AL_PROGRESS_NOBAR, "Connecting to Database");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Shown(w, 256));
    EXPECT_EQ(Text(w, 256), "Connecting to Database");
    EXPECT_FALSE(Shown(w, 257));
    EXPECT_FALSE(Shown(w, 258));
    EXPECT_FALSE(Shown(w, 259));
    EXPECT_EQ(al_progress_poll(w), 0);
    // A set is still accepted while the bar and percentage are hidden, and with no Cancel to click
    // it answers 0 without asking.
    EXPECT_EQ(al_progress_set(w, 50), 0);
    EXPECT_EQ(g_confirms, 0);
    al_progress_close(w);
}

TEST_F(ProgressTest, WithoutAMessageTheWindowIs140UnitsWideOr160WithTheBar) {
    HWND narrow = Open(AL_PROGRESS_NOBAR);
    HWND wide = Open(0);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(Shown(narrow, 256));
    int32_t w140 = 140, w160 = 160, h = 0;
    // The call converts in place. Both widths are converted whole and then subtracted, since
    // rounding 20 units on their own could differ by a pixel, and the subtraction drops whatever
    // margins both windows share.
    wl_dialog_units_to_pixels(wl_default_font(), nullptr, nullptr, &w140, &h);
    wl_dialog_units_to_pixels(wl_default_font(), nullptr, nullptr, &w160, &h);
    EXPECT_EQ(wide->width() - narrow->width(), w160 - w140);
    // A wide message widens the window beyond 160 units.
    HWND message = Open(0, "a message text that is much wider than one hundred and sixty units");
    EXPECT_GT(message->width(), wide->width());
    al_progress_close(message);
    al_progress_close(wide);
    al_progress_close(narrow);
}

TEST_F(ProgressTest, CancelIsConfirmedBeforeTheCallerHearsOfIt) {
    HWND w = Open(AL_PROGRESS_CANCEL);
    ASSERT_NE(w, nullptr);
    QWidget* cancel = wl_get_dlg_item(w, 259);
    EXPECT_EQ(al_progress_poll(w), 0);
    // No: the request is withdrawn and Cancel works again.
    ClickCancel(w);
    // The click itself just disables the button. The answer is chosen after it, so the test relies
    // on the question coming up inside the next call.
    EXPECT_FALSE(cancel->isEnabled());
    g_answer = 2;
    EXPECT_EQ(al_progress_poll(w), 0);
    EXPECT_EQ(g_confirms, 1);
    EXPECT_TRUE(cancel->isEnabled());
    // A refused request is forgotten: this poll asks nothing, so the count stays at 1.
    EXPECT_EQ(al_progress_poll(w), 0);
    EXPECT_EQ(g_confirms, 1);
    // Yes: this and every later call answers 1, each asking again.
    ClickCancel(w);
    g_answer = 1;
    // Set, step and poll each raise the question again, which takes the count from 1 to 4.
    EXPECT_EQ(al_progress_set(w, 30), 1);
    EXPECT_EQ(al_progress_step(w, 1), 1);
    EXPECT_EQ(al_progress_poll(w), 1);
    EXPECT_EQ(g_confirms, 4);
    EXPECT_FALSE(cancel->isEnabled());
    // The values are applied even though the calls report a cancel: 30 was set and the step made
    // it 31.
    EXPECT_EQ(Text(w, 258), "31%");
    al_progress_close(w);
}

TEST_F(ProgressTest, TheWindowIgnoresCloseAndCloseReenablesTheOwner) {
    HWND w = Open(0, "Message");
    ASSERT_NE(w, nullptr);
    wl_send_message(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wl_is_window(w));
    // Disabled by hand, so that finding it enabled afterwards can be put down to the close.
    owner->setEnabled(false);
    al_progress_close(w);
    EXPECT_FALSE(wl_is_window(w));
    EXPECT_TRUE(owner->isEnabled());
}

TEST_F(ProgressTest, ALongerTextGrowsTheWindowAndAShorterOneNeverShrinksIt) {
    HWND w = Open(AL_PROGRESS_NOBAR, "short");
    ASSERT_NE(w, nullptr);
    QSize before = w->size();
    al_progress_set_text(w, "a message text that is much wider than the window that holds it now");
    EXPECT_EQ(Text(w, 256), "a message text that is much wider than the window that holds it now");
    QSize grown = w->size();
    EXPECT_GT(grown.width(), before.width());
    al_progress_set_text(w, "x");
    // Compares the whole size, so neither the width nor the height may fall back when the text
    // gets shorter.
    EXPECT_EQ(w->size(), grown);
    al_progress_close(w);
}

TEST_F(ProgressTest, OpenByArgumentsAndByOrdinal) {
    using Open3 = HWND (*)(HWND, int32_t, const char*);
    // Ordinal 34 opens from three arguments and ordinal 5 closes. Nothing checks these casts, so
    // the function types written here must match the exports exactly.
    auto open = reinterpret_cast<Open3>(al_controls_ordinal(34));
    ASSERT_NE(open, nullptr);
    HWND w = open(owner, AL_PROGRESS_NOBAR, nullptr);
    ASSERT_NE(w, nullptr);
    // A null title gives an empty caption, and with no message the text control stays hidden.
    EXPECT_EQ(w->windowTitle().toStdString(), "");
    EXPECT_FALSE(Shown(w, 256));
    reinterpret_cast<void (*)(HWND)>(al_controls_ordinal(5))(w);
    EXPECT_FALSE(wl_is_window(w));
}

}  // namespace

// A box that an event handled during a poll raises belongs to the progress
// window, so the user's click or Enter answers it, as outside the poll.
TEST(ProgressPoll, ABoxRaisedDuringAPollTakesClicksAndKeys) {
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    boxtest::Desktop desktop(&main);
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "click");
        HWND w = al_progress_open_args(&main, AL_PROGRESS_CANCEL, "Working");
        ASSERT_NE(w, nullptr);
        std::string answer;
        // A zero timer fires when events are next handled, which here is meant to be inside the
        // poll. The box then blocks in there until it is answered, so the answer has to be
        // arranged before the poll is called.
        QTimer::singleShot(0, [&answer]() {
            answer = std::to_string(tk_message_box(nullptr, "Kestrabel", "Raised while polling"));
        });
        boxtest::AnswerTheBox(enter, "Working");
        EXPECT_EQ(al_progress_poll(w), 0);
        // The string starts empty, so this also fails when the timer never ran and no box came up.
        EXPECT_EQ(answer, std::to_string(ui::mb::OK));
        al_progress_close(w);
    }
}
