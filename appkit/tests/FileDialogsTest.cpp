// The file dialogs, answered through the scripted prompts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/al.h"
#include "platform/testing/Modal.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using Kind = ui::ScriptedPrompts::Kind;

// The names of a select result: NUL-ended, then an empty one.
std::vector<std::string> Names(const char* result) {
    // Each step jumps over a name and its NUL, and the walk stops at the first empty name.
    // "/data\0one.txt\0\0" gives {"/data", "one.txt"}; a buffer without the closing empty name
    // would be read past its names.
    std::vector<std::string> out;
    for (const char* p = result; *p; p += strlen(p) + 1) out.emplace_back(p);
    return out;
}

TEST(FileDialogsTest, SpecsBecomeTheFolderAndTheFilter) {
    struct Case {
        const char* spec;
        int flags;
        const char* dir;
        const char* filter;
        bool multi;
    };
    // The folder is what stands before the last separator, of either kind, and "." when there is
    // none. Commas between patterns become semicolons. With 0x80 the spec is a list of name and
    // pattern pairs, each NUL-ended; the literal's own final NUL supplies the empty string that
    // ends the list.
    const Case cases[] = {
        {"c:\\data\\*.txt,*.prn", 0, "c:\\data", "Files|*.txt;*.prn", false},
        {"/home/me/data/*.csv", 0x1000, "/home/me/data", "Files|*.csv", true},
        {"*.dat", 0, ".", "Files|*.dat", false},
        {"Text\0*.txt\0All\0*.*\0", 0x80, ".", "Text|*.txt|All|*.*", false},
    };
    ui::ScriptedPrompts prompts;
    for (const Case& c : cases) {
        ui::FileDialogRequest q = alc::SelectRequest("Pick", c.spec, c.flags);
        // The message prints the spec up to its first NUL, so a failure in the last case shows as
        // "Text".
        EXPECT_EQ(q.initDir, c.dir) << c.spec;
        EXPECT_EQ(q.filter, c.filter) << c.spec;
        EXPECT_EQ(q.multiSelect, c.multi) << c.spec;
        EXPECT_TRUE(q.fileMustExist);
        EXPECT_FALSE(q.save);
        EXPECT_EQ(q.title, "Pick");
    }
}

TEST(FileDialogsTest, ChosenNamesKeepTheirCase) {
    struct Case {
        int flags;
        std::vector<std::string> chosen;
        std::vector<std::string> result;
    };
    // The same choice comes back in three shapes: the full path with 0x20, the bare name with 0,
    // and with 0x1000 the folder first and then each name without it.
    const Case cases[] = {
        {0x20, {"/Data/Report.TXT"}, {"/Data/Report.TXT"}},
        {0, {"/Data/Report.TXT"}, {"Report.TXT"}},
        {0x1000, {"/Data/A.txt", "/Data/b.TXT"}, {"/Data", "A.txt", "b.TXT"}},
    };
    ui::ScriptedPrompts prompts;
    for (const Case& c : cases) {
        char result[2048];
        // Filling the buffer with 'x' leaves no stray zero in it, so Names can stop in the right
        // place only if the call wrote both the last name's NUL and the empty name after it.
        memset(result, 'x', sizeof result);
        prompts.answerFiles(c.chosen);
        EXPECT_EQ(al_file_select(nullptr, "Open", "/Data/*.txt", result, c.flags), 1);
        EXPECT_EQ(Names(result), c.result);
    }
}

TEST(FileDialogsTest, CancelAnswers0AndLeavesTheResult) {
    ui::ScriptedPrompts prompts;
    // The buffer starts with a known text, since a cancelled call must neither clear it nor write
    // part of an answer.
    char result[64] = "untouched";
    prompts.cancelFileDialog();
    EXPECT_EQ(al_file_select(nullptr, "Open", "*.txt", result, 0), 0);
    EXPECT_STREQ(result, "untouched");
    char name[256] = "proposed.csv";
    prompts.cancelFileDialog();
    EXPECT_EQ(al_file_save_as(nullptr, "Save", "CSV\0*.csv\0", "/tmp", name, 0), 0);
    EXPECT_STREQ(name, "proposed.csv");
    // One prompts object records both calls, so this shows that neither cancel brought up a
    // message.
    EXPECT_EQ(prompts.count(Kind::MsgBox), 0);
}

TEST(FileDialogsTest, TooManyNamesAreSaidAndTheDialogOpensAgain) {
    ui::ScriptedPrompts prompts;
    std::vector<std::string> many;
    // Each name has at least 24 + 1 + 4 = 29 characters, so 200 of them need more than 5800 bytes,
    // far over the 2048 of the result buffer.
    for (int i = 0; i < 200; ++i) many.push_back("/data/a-rather-long-file-name-" + std::to_string(i) + ".txt");
    // The answers are queued in the order the single call below asks for them: the dialog, the
    // message, then the dialog again.
    prompts.answerFiles(many);
    prompts.answerMsgBox(1);
    prompts.answerFiles({"/data/one.txt", "/data/two.txt"});
    char result[2048];
    EXPECT_EQ(al_file_select(nullptr, "Open", "/data/*.txt", result, 0x1000), 1);
    EXPECT_EQ(Names(result), (std::vector<std::string>{"/data", "one.txt", "two.txt"}));
    ASSERT_EQ(prompts.count(Kind::MsgBox), 1);
    // Prompts are recorded in the order shown, so index 0 is the first dialog, 1 the message and 2
    // the second dialog.
    EXPECT_EQ(prompts.texts()[1],
              "Selected files exceed filename size limit.\nPlease select fewer files at a time.");
    EXPECT_EQ(prompts.count(Kind::FileDialog), 2);
}

TEST(FileDialogsTest, SaveAsAsksWithTheCallersSettings) {
    ui::ScriptedPrompts prompts;
    // The buffer is both input and output: its text is proposed as the file name, and the chosen
    // path then overwrites it.
    char name[256] = "Report.csv";
    prompts.answerFiles({"/Home/Me/Out.CSV"});
    EXPECT_EQ(al_file_save_as(nullptr, "Save Report", "CSV\0*.csv\0All\0*.*\0", "/Home/Me", name,
                              0x10 | 0x400 | 0x100, 4242, "csv"),
              1);
    EXPECT_STREQ(name, "/Home/Me/Out.CSV");
    const ui::FileDialogRequest& q = prompts.last().request;
    EXPECT_TRUE(q.save);
    EXPECT_EQ(q.title, "Save Report");
    EXPECT_EQ(q.filter, "CSV|*.csv|All|*.*");
    EXPECT_EQ(q.initDir, "/Home/Me");
    EXPECT_EQ(q.fileName, "Report.csv");
    EXPECT_EQ(q.defaultExt, "csv");
    EXPECT_TRUE(q.overwritePrompt);
    // The name alone, and a name that would not fit is refused rather than cut.
    prompts.answerFiles({"/Home/Me/Out.CSV"});
    // With 0x200 the folder is left off the answer, and the name still keeps its capitals.
    EXPECT_EQ(al_file_save_as(nullptr, "Save", "CSV\0*.csv\0", "/Home/Me", name, 0x200), 1);
    EXPECT_STREQ(name, "Out.CSV");
    // This path is 1 + 300 = 301 characters long, while the 256-byte buffer takes 255 and a NUL.
    // The call shows a message, which needs an answer of its own, then returns 0 and leaves the
    // "Out.CSV" of the call before.
    prompts.answerFiles({"/" + std::string(300, 'n')});
    prompts.answerMsgBox(1);
    EXPECT_EQ(al_file_save_as(nullptr, "Save", "CSV\0*.csv\0", "/", name, 0), 0);
    EXPECT_STREQ(name, "Out.CSV");
    EXPECT_EQ(prompts.last().text, "The name chosen is longer than 255 characters.");
}

// The owner of a dialog: notes the help messages it is sent.
constexpr uint32_t kHelpId = 0x8001;
// The window procedure is a plain function with no test object to write to, so the wParam of each
// help message is kept here. A test clears the list before it counts.
std::vector<WPARAM> g_helpAsked;
LRESULT HelpOwner(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kHelpId) {
        g_helpAsked.push_back(wParam);
        return 0;
    }
    // Other messages must still get the library's default handling, or the window would not behave
    // as an ordinary owner.
    return wl_default_window_proc(w, message, wParam, lParam);
}

// The centre lies at 150 + 500 / 2 = 400 and 100 + 400 / 2 = 300, which leaves 150 pixels free at
// the sides and 100 above and below. The caller checks for null and closes the window with
// wl_close_window.
HWND Owner() {
    WL_WINDOW_DESC d{};
    d.style = WS_POPUP;
    d.x = 150;  // in the middle of the 800 x 600 screen
    d.y = 100;
    d.width = 500;
    d.height = 400;
    d.wnd_proc = HelpOwner;
    HWND w = wl_create_window(&d);
    if (w) w->show();
    return w;
}

// Open and SaveAs share one signature so that a case table can hold either as a function pointer.
// Their buffers are local: the caller sees the return value alone.
int32_t Open(HWND owner, int32_t flags) {
    char result[2048] = "untouched";
    return al_file_select(owner, "Open", "/data/*.txt", result, flags, kHelpId);
}
int32_t SaveAs(HWND owner, int32_t flags) {
    char name[256] = "out.csv";
    return al_file_save_as(owner, "Save As", "CSV\0*.csv\0", "/data", name, flags, kHelpId);
}

// With flag 0x10 either dialog has a Help button, which sends the help message
// id to the owner with the dialog; without it there is none to press.
TEST(FileDialogsTest, HelpGoesToTheOwnerOnlyWithItsFlag) {
    struct Case {
        const char* what;
        int32_t (*call)(HWND, int32_t);
        int32_t flags;
    };
    const Case cases[] = {
        {"Open with Help", Open, 0x10},
        {"Open without", Open, 0},
        {"Save As with Help", SaveAs, 0x10},
        {"Save As without", SaveAs, 0},
    };
    HWND owner = Owner();
    ASSERT_NE(owner, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new script for each case keeps answers from leaking: when the Help press throws, the
        // cancel queued after it is still unused.
        ui::ScriptedPrompts prompts;
        g_helpAsked.clear();
        prompts.pressHelp();
        prompts.cancelFileDialog();
        if (c.flags & 0x10) {
            EXPECT_EQ(c.call(owner, c.flags), 0);
            ASSERT_EQ(g_helpAsked.size(), 1u);
            EXPECT_NE(g_helpAsked[0], 0u);
            EXPECT_TRUE(prompts.last().request.helpButton);
        } else {
            EXPECT_THROW(c.call(owner, c.flags), std::logic_error);
            EXPECT_TRUE(g_helpAsked.empty());
            // The request is recorded before the Help press is tried, so it can be read even
            // though the call threw.
            EXPECT_FALSE(prompts.last().request.helpButton);
        }
    }
    wl_close_window(owner);
    char text[64] = {0};
    // The string is loaded raw, so its %d is still unfilled in the comparison.
    tk_load_string(al_library_module(), 2, text, sizeof text);
    EXPECT_STREQ(text, "Error %d occured in Open File dialog.");
}

// The desktop's own prompts for the life of a test.
struct DesktopPrompts {
    ui::QtPrompts prompts;
    DesktopPrompts() { ui::setPrompts(&prompts); }
    // The destructor body runs before the member is destroyed, so the library stops pointing at
    // prompts while they still exist.
    ~DesktopPrompts() { ui::setPrompts(nullptr); }
};

// The first time the dialog moves it is put back on the screen; a later move
// is the user's to make.
TEST(FileDialogsTest, TheFirstMoveIsKeptOnTheScreen) {
    struct Case {
        const char* what;
        int32_t (*call)(HWND, int32_t);
    };
    const Case cases[] = {{"Open", Open}, {"Save As", SaveAs}};
    HWND owner = Owner();
    ASSERT_NE(owner, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog's window after its first move, and after its second.
        QWidget first(nullptr, Qt::Dialog), second(nullptr, Qt::Dialog);
        // Both windows start at the same place off the screen, so a difference between them
        // afterwards comes from the order of the moves and not from their positions.
        for (QWidget* w : {&first, &second}) {
            w->resize(400, 300);
            w->move(-300, -200);
        }
        ui::ScriptedPrompts prompts;
        // The order matters: the first window queued is the one expected at (0, 0), and the second
        // must stay at (-300, -200).
        prompts.moveFileDialog(&first);
        prompts.moveFileDialog(&second);
        prompts.cancelFileDialog();
        EXPECT_EQ(c.call(owner, 0), 0);
        EXPECT_EQ(first.frameGeometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(second.frameGeometry().topLeft(), QPoint(-300, -200));
    }
    wl_close_window(owner);
}

// On the desktop too: a dialog dragged off the screen the first time comes back.
TEST(FileDialogsTest, TheDesktopDialogDraggedOffTheScreenComesBack) {
    DesktopPrompts desktop;
    HWND owner = Owner();
    ASSERT_NE(owner, nullptr);
    QPoint after;
    // The handler is set before SaveAs is called, because that call does not return until the
    // dialog has been closed from inside the handler.
    uitest::whenModal([&](QWidget* w) {
        QCoreApplication::processEvents();  // the centring's own move first
        w->move(-300, -200);
        // The dialog is put back while events are handled, so a few rounds are run before its
        // position is read.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        after = w->frameGeometry().topLeft();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(SaveAs(owner, 0), 0);
    EXPECT_EQ(after, QPoint(0, 0));
    wl_close_window(owner);
}

// On the desktop the dialog is centred on its owner, and its Help button
// reaches the owner with the dialog itself.
TEST(FileDialogsTest, TheDesktopDialogIsCentredOnItsOwnerAndOffersHelp) {
    DesktopPrompts desktop;
    HWND owner = Owner();
    ASSERT_NE(owner, nullptr);
    g_helpAsked.clear();
    QPoint centre, ownerCentre = owner->frameGeometry().center();
    QWidget* dialog = nullptr;
    uitest::whenModal([&](QWidget* w) {
        dialog = w;
        centre = w->frameGeometry().center();
        QPushButton* help = nullptr;
        // Button texts can carry a mnemonic mark, so '&' is removed first: "&Help" and "Help" both
        // match.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Help")) help = b;
        ASSERT_NE(help, nullptr);
        help->click();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(SaveAs(owner, 0x10), 0);
    // Integer centres lose half pixels on odd sizes, so a difference of up to 2 is allowed.
    EXPECT_LE(std::abs(centre.x() - ownerCentre.x()), 2);
    EXPECT_LE(std::abs(centre.y() - ownerCentre.y()), 2);
    ASSERT_EQ(g_helpAsked.size(), 1u);
    // The pointer is compared as a number and not followed, since the dialog may no longer exist
    // once SaveAs has returned.
    EXPECT_EQ(g_helpAsked[0], reinterpret_cast<WPARAM>(dialog));
    wl_close_window(owner);
}

}  // namespace
