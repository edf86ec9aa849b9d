// The information, input and about boxes, and the window placement record.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <set>
#include <QTextCursor>
#include <QTextEdit>
#include <filesystem>
#include <string>
#include <vector>
#include <fstream>

#include "app/core/modRegistry.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmInfoBox.h"
#include "app/shell/frmInputBox.h"
#include "app/shell/modForm.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/sound/Sound.h"
#include "platform/testing/Modal.h"
#include "platform/testing/PrintSchedulers.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// The style is a bit mask: 1 shows Print, 2 shows Save As, and 3 (1 + 2) shows both, while 0
// leaves just Close. The empty title passed to Prepare makes the caption fall back to "Kestrabel".
TEST(InfoBox, StyleBitsChooseTheButtons) {
    ui::ScriptedPrompts prompts;
    struct Case {
        int style;
        bool print, save;
    };
    for (const Case& c : {Case{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}}) {
        auto* box = ui::Load<frmInfoBox>();
        box->Prepare("Some text", c.style, "");
        // isVisibleTo asks whether the button would show inside its box, so the answer does not
        // depend on the box being on screen.
        EXPECT_EQ(box->cmdPrint->isVisibleTo(box), c.print) << c.style;
        EXPECT_EQ(box->cmdSave->isVisibleTo(box), c.save) << c.style;
        EXPECT_EQ(box->cmdClose->text().toStdString(), "Close");
        EXPECT_EQ(box->Caption(), "Kestrabel");
        // With Save alone the button moves into Print's place, so no gap is left. Style 3 needs
        // both places, which is why the check is limited to 2.
        if (c.style == 2) {
            EXPECT_EQ(box->cmdSave->pos(), box->cmdPrint->pos());
        }
        ui::Unload(box);
    }
}

TEST(InfoBox, SaveAsWritesTheTextAndCloses) {
    ui::ScriptedPrompts prompts;
    const std::string file = testing_home::makeTempDir("info") + "/report";
    // The file answer and the click are both set up before InfoBox is called, because that call
    // returns only once the box has closed.
    prompts.answerFiles({file});
    uitest::whenModal([](QWidget* w) { static_cast<frmInfoBox*>(w)->cmdSave->click(); });
    frmInfoBox::InfoBox("line one\nline two", frmInfoBox::StyleSave, "Results");
    EXPECT_EQ(prompts.last().request.title, "Save As");
    EXPECT_EQ(prompts.last().request.filter, "Text File (*.txt)|*.txt");
    std::ifstream in(file);  // exactly the name typed, no extension added
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration. Stream buffer iterators also keep the newline, which reading with >> would
    // skip.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "line one\nline two");
    EXPECT_FALSE(ui::FindForm("frmInfoBox"));
    // Its placement is kept between openings.
    modForm::Placement p;
    EXPECT_TRUE(modForm::ParsePlacement(modRegistry::GetRegSetting("", "WindowSettings", "frmInfoBox"), p));
}

TEST(InfoBox, PrintGoesToThePrinterTheUserChose) {
    ui::ScriptedPrompts prompts;
    const std::string pdf = testing_home::makeTempDir("print") + "/out.pdf";
    prompts.answerPrinterToFile(pdf, true);
    uitest::whenModal([](QWidget* w) {
        auto* box = static_cast<frmInfoBox*>(w);
        QTextCursor c = box->rtbInfo->textCursor();
        // The first setPosition moves both anchor and cursor to 0. The second moves the cursor
        // alone, so characters 0 to 3, "line", end up selected.
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        // textCursor() hands out a copy, so the selection does not reach the text box until it is
        // set back.
        box->rtbInfo->setTextCursor(c);
        box->cmdPrint->click();
    });
    frmInfoBox::InfoBox("line one\nline two", frmInfoBox::StylePrint, "Results");
    // Stops the test if no printer dialog came up, since last() would then not describe one.
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Printer), 1);
    EXPECT_EQ(prompts.last().printer.title, "Print");
    EXPECT_TRUE(prompts.last().printer.allowSelection);  // text was selected
    // file_size throws when the file is missing, so a print that went nowhere fails here as well
    // as an empty one.
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);      // printed where chosen
    EXPECT_FALSE(ui::FindForm("frmInfoBox"));
}

// With no print scheduler at all, the default printer and the PDF printer
// print into the PDF file the user names; a printer that is not there says
// what to do, and the box stays open.
TEST(InfoBox, WithoutAnyPrinterPrintWritesAPdfFileOrSaysWhatToDo) {
    ui::ScriptedPrompts prompts;
    const std::string dir = testing_home::makeTempDir("pdfprint");
    testsupport::PrintSchedulers::Use(dir + "/no-scheduler");
    struct Case {
        const char* printer;  // as chosen in the printer dialog
        bool asksFile;
        const char* message;  // "" when it printed
    };
    const Case cases[] = {
        {"", true, ""},
        {"Print to PDF", true, ""},
        {"Gone", false,
         "Error #482:Printer error: The printer \"Gone\" cannot print. Check it in the desktop's printer settings, "
         "or choose \"Print to File (PDF)\" to print into a PDF file."},
    };
    // The loop variable must stay a reference: the file name below takes its index from the
    // address of c within cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        // Forgets the prompts of the previous case, so the counts below start from zero for each
        // printer.
        prompts.clear();
        // Gives info0.pdf, info1.pdf and info2.pdf. With a name of its own, no case can pass on a
        // file left by an earlier one.
        const std::string pdf = dir + "/info" + std::to_string(&c - cases) + ".pdf";
        prompts.answerPrinter(c.printer, false);
        // A file answer is queued just for the printers that ask for one; "Gone" has to fail
        // before any file dialog opens.
        if (c.asksFile) prompts.answerFiles({pdf});
        bool stayed = false;
        uitest::whenModal([&](QWidget* w) {
            auto* box = static_cast<frmInfoBox*>(w);
            box->cmdPrint->click();
            // Looks the form up by name instead of using box, which may already be gone if
            // printing closed it. A box that stayed has to be closed here, or InfoBox would not
            // return.
            stayed = ui::FindForm("frmInfoBox") != nullptr;
            if (stayed) box->cmdClose->click();
        });
        frmInfoBox::InfoBox("Peak 3,425 kW on 14 July", frmInfoBox::StylePrint, "Results");
        EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::FileDialog), c.asksFile ? 1 : 0);
        // last() is the message just when a message box was shown; after a successful print it
        // would be one of the dialogs instead.
        const std::string said = prompts.count(ui::ScriptedPrompts::Kind::MsgBox) ? prompts.last().text : "";
        EXPECT_EQ(said, c.message);
        // Tests the first character of the message: 'E' for "Gone" means the box must stay, and
        // the terminator of "" means it must have closed.
        EXPECT_EQ(stayed, *c.message != 0);
        EXPECT_EQ(testsupport::PrintSchedulers::PdfInfo(pdf, "Pages"), *c.message ? "" : "1");
        if (!*c.message) {
            // The "-" sends the extracted text to standard output, and 2>&1 adds any error from
            // the tool, so a failure shows its cause.
            const std::string text = testsupport::PrintSchedulers::Output("pdftotext '" + pdf + "' - 2>&1");
            EXPECT_NE(text.find("Peak 3,425 kW on 14 July"), std::string::npos) << text;
        }
    }
    testsupport::PrintSchedulers::Use("");
}

TEST(InfoBox, CancelledPrintKeepsTheBoxOpen) {
    ui::ScriptedPrompts prompts;
    prompts.answerPrinter(false);
    QPointer<frmInfoBox> seen;
    uitest::whenModal([&](QWidget* w) {
        auto* box = static_cast<frmInfoBox*>(w);
        box->cmdPrint->click();
        seen = box;
        EXPECT_TRUE(ui::FindForm("frmInfoBox"));
        EXPECT_FALSE(prompts.last().printer.allowSelection);  // nothing selected
        // A cancelled print leaves the box waiting, so the callback closes it itself to let
        // InfoBox return.
        box->cmdClose->click();
    });
    frmInfoBox::InfoBox("text", frmInfoBox::StylePrint, "Results");
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);  // no error shown for a cancel
}

// Five draws show that no caption falls outside the list, not that each one can turn up. "Close"
// is in the list too, so the ordinary caption is a valid draw.
TEST(InfoBox, RandomCloseCaptionsComeFromTheList) {
    const std::set<std::string> allowed = {"Darn", "Whatever", "Oh Well", "Dang", "Yee Haw", "Hmmm", "Close"};
    for (int i = 0; i < 5; ++i) {
        auto* box = ui::Load<frmInfoBox>();
        box->Prepare("x", frmInfoBox::StyleRandomClose, "T");
        EXPECT_TRUE(allowed.count(box->cmdClose->text().toStdString()));
        EXPECT_EQ(box->Caption(), "T");
        ui::Unload(box);
    }
}

TEST(InputBox, OkAnswersTheTextAndTheFont) {
    ui::ScriptedPrompts prompts;
    ui::FontSpec chosen;
    chosen.name = "Arial";
    chosen.size = 14;
    chosen.bold = true;
    prompts.answerFont(chosen);
    uitest::whenModal([](QWidget* w) {
        auto* box = static_cast<frmInputBox*>(w);
        EXPECT_EQ(box->lblPrompt->text().toStdString(), "Header text:");
        // An empty title stays empty here, unlike in the information box, which puts the program's
        // name in its place.
        EXPECT_EQ(box->Caption(), "");
        EXPECT_TRUE(box->cmdSetFont->isVisibleTo(box));
        box->txtInputBox->setPlainText("New header");
        box->cmdSetFont->click();
        box->cmdOK->click();
    });
    ui::FontSpec font;
    // Starts as true so that the check below proves OK cleared it. The font is likewise passed by
    // reference and carries the choice back.
    bool cancelled = true;
    std::string text = frmInputBox::InputBox("Header text:", "", "Old", true, font, "", cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(text, "New header");
    EXPECT_EQ(font.size, 14);
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(ui::FindForm("frmInputBox"));
}

// "Set Font..." opens a font dialog of that title on the box's font, with no
// colour to choose.
TEST(InputBox, SetFontOpensTheFontDialogOfThatTitle) {
    ui::ScriptedPrompts prompts;
    ui::FontSpec chosen;
    chosen.name = "DejaVu Serif";
    prompts.answerFont(chosen);
    uitest::whenModal([](QWidget* w) {
        auto* box = static_cast<frmInputBox*>(w);
        box->cmdSetFont->click();
        box->cmdOK->click();
    });
    ui::FontSpec font;
    font.name = "Arial";
    bool cancelled = true;
    // The returned text is ignored; the font passed in is what the dialog must open on, and the
    // same variable receives the new choice.
    frmInputBox::InputBox("Header text:", "Set Header...", "Old", true, font, "", cancelled);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::Font), 1);
    EXPECT_EQ(prompts.last().title, "Set Font...");
    EXPECT_EQ(prompts.last().font.name, "Arial");
    EXPECT_FALSE(prompts.last().colorChoice);
    EXPECT_EQ(font.name, "DejaVu Serif");
}

// Neither the typed text nor the default "d" comes back. An emptied box could also answer "", so a
// caller has to look at cancelled to tell the two apart. The caller's font keeps its value.
TEST(InputBox, CancelAnswersNothingEvenWhenTextWasTyped) {
    uitest::whenModal([](QWidget* w) {
        auto* box = static_cast<frmInputBox*>(w);
        box->txtInputBox->setPlainText("typed");
        box->cmdCancel->click();
    });
    ui::FontSpec font;
    font.name = "Keep";
    bool cancelled = false;
    EXPECT_EQ(frmInputBox::InputBox("p", "t", "d", true, font, "", cancelled), "");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(font.name, "Keep");
}

// A non-empty password character switches the box to txtPassword, a one-line field of its own, and
// OK then answers that field's text, not that of txtInputBox.
TEST(InputBox, APasswordCharacterMasksTheText) {
    uitest::whenModal([](QWidget* w) {
        auto* box = static_cast<frmInputBox*>(w);
        EXPECT_TRUE(box->txtPassword->isVisibleTo(box));
        EXPECT_EQ(box->txtPassword->echoMode(), QLineEdit::Password);
        box->txtPassword->setText("s3cret");
        box->cmdOK->click();
    });
    ui::FontSpec font;
    bool cancelled = true;
    EXPECT_EQ(frmInputBox::InputBox("Password:", "Login", "", false, font, "*", cancelled), "s3cret");
}

TEST(About, ShowsTheVersionAndRelease) {
    ui::ScriptedPrompts prompts;
    auto* about = ui::Load<frmAbout>();
    EXPECT_EQ(about->Caption(), "About Kestrabel");
    EXPECT_EQ(about->lblVersion->text().toStdString(), "Version 5.4.5 (17 May 2011)");
    // Compares the first nine characters, the length of "Kestrabel", so whatever follows the name
    // in the label may change.
    EXPECT_EQ(about->lblProductName->text().toStdString().substr(0, 9), "Kestrabel");
    // OK unloads the form, so there is no Unload call and about must not be used after this click.
    about->cmdOK->click();
    EXPECT_FALSE(ui::FindForm("frmAbout"));
}

TEST(About, PlaysTheStartSoundWhenItOpens) {
    ui::ScriptedPrompts prompts;
    // The recorder has to exist before the form is loaded, because the sound is played while it
    // opens. The size check after the click shows that closing adds no second sound.
    sound::RecordingPlayer player;
    auto* about = ui::Load<frmAbout>();
    EXPECT_EQ(player.events(), std::vector<std::string>{"service-login"});
    about->cmdOK->click();
    EXPECT_EQ(player.events().size(), 1u);
}

// "System Info..." starts the first system-information program on the PATH.
TEST(About, SystemInfoStartsTheDesktopsProgramFromThePath) {
    struct Case {
        std::vector<std::string> onPath;  // stand-ins on the PATH
        std::string started;              // what the started program wrote; "" for the message
    };
    // The order within onPath does not decide: kinfocenter wins over gnome-control-center, which
    // wins over hardinfo, though hardinfo is listed first. The GNOME program is also given the
    // argument info-overview. Names outside these three count as nothing found.
    const Case cases[] = {
        {{"hardinfo", "kinfocenter", "gnome-control-center"}, "kinfocenter"},
        {{"hardinfo", "gnome-control-center"}, "gnome-control-center info-overview"},
        {{"hardinfo"}, "hardinfo"},
        {{"msinfo32", "systeminfo"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.started.empty() ? "none" : c.started);
        shelltest::StandIns programs(c.onPath);
        ui::ScriptedPrompts prompts;
        auto* about = ui::Load<frmAbout>();
        about->cmdSysInfo->click();
        // Starting the program does not close the about box, so it is unloaded here, before the
        // case's results are compared.
        ui::Unload(about);
        if (c.started.empty()) {
            EXPECT_EQ(prompts.texts(), std::vector<std::string>{"System Information Is Unavailable At This Time"});
            continue;
        }
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
        EXPECT_EQ(programs.started(), c.started);
    }
}

// The fields are left, top, width, height and window state. A space after a comma is accepted when
// reading but not written back, so "120, 240" returns as "120,240".
TEST(Placement, RecordsHaveFiveFields) {
    modForm::Placement p;
    EXPECT_TRUE(modForm::ParsePlacement("120, 240,9000,7125,2", p));
    EXPECT_EQ(p.Left, 120);
    EXPECT_EQ(p.Height, 7125);
    EXPECT_EQ(p.WindowState, 2);
    EXPECT_EQ(modForm::FormatPlacement(p), "120,240,9000,7125,2");
    // Covers too few fields, too many, none at all, and five that are not numbers.
    for (const char* bad : {"1,2,3,4", "1,2,3,4,5,6", "", "a,b,c,d,e"}) EXPECT_FALSE(modForm::ParsePlacement(bad, p)) << bad;
}

TEST(Placement, ARecordOfMinusOneCentresAndAMaximisedFormKeepsItsNormalBounds) {
    // Must be stored before Load, which is when the form reads its place. -1,-1 asks for centring,
    // so the left edge should be half the screen width less half the form's width.
    modRegistry::SaveRegSetting("", "WindowSettings", "frmInfoBox", Variant("-1,-1,0,0,0"));
    auto* box = ui::Load<frmInfoBox>();
    const double sw = modForm::ScreenWidth();
    EXPECT_NEAR(box->Left(), sw / 2 - box->Width() / 2, 30);
    // Replaces the record while the box sits centred elsewhere. Saving the maximised box must keep
    // these four bounds and change just the state from 0 to 2, so the bounds come from the record
    // and not from the form.
    modRegistry::SaveRegSetting("", "WindowSettings", "frmInfoBox", Variant("1500,900,5310,2970,0"));
    box->setWindowState(ui::winstate::Maximized);
    modForm::SaveWindowPlacement(*box);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmInfoBox"), "1500,900,5310,2970,2");
    ui::Unload(box);
}

TEST(Placement, APlaceBeyondTheScreenMovesTheFormBackOntoIt) {
    const double sw = modForm::ScreenWidth(), sh = modForm::ScreenHeight();
    auto* f = ui::Load<ui::Form>();
    // The object name is the key of the record under "WindowSettings", so it has to be set before
    // any placement is loaded or saved.
    f->setObjectName("frmPlaced");
    auto record = [](double l, double t, double w, double h, int state) {
        modForm::Placement p{l, t, w, h, state};
        return modForm::FormatPlacement(p);
    };
    // A display that became smaller: the right and bottom edges land on the screen's.
    modRegistry::SaveRegSetting("", "WindowSettings", "frmPlaced", Variant(record(sw + 1500, sh, 4500, 3000, 0)));
    modForm::LoadWindowPlacement(*f, ui::winstate::Normal);
    EXPECT_EQ(f->Left(), sw - 4500);
    EXPECT_EQ(f->Top(), sh - 3000);
    EXPECT_EQ(f->Width(), 4500);
    // A record of four or six fields counts as none: centred, in the default state.
    for (const char* bad : {"300,300,4500,3000", "300,300,4500,3000,0,9"}) {
        modRegistry::SaveRegSetting("", "WindowSettings", "frmPlaced", Variant(bad));
        // Puts the form in a corner at a known size, so that centring has to move it. The 3000 and
        // 2250 below are half of 6000 and 4500, and a left of 300 would mean the bad record had
        // been used.
        f->Move(0, 0, 6000, 4500);
        modForm::LoadWindowPlacement(*f, ui::winstate::Normal);
        EXPECT_NEAR(f->Left(), sw / 2 - 3000, 15) << bad;
        EXPECT_NEAR(f->Top(), sh / 2 - 2250, 15) << bad;
        EXPECT_EQ(f->WindowState(), ui::winstate::Normal) << bad;
    }
    // Saving a normal form writes its own bounds in five fields.
    f->Move(1500, 900, 6000, 4500);
    modForm::SaveWindowPlacement(*f);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmPlaced"), "1500,900,6000,4500,0");
    ui::Unload(f);
}

}  // namespace

namespace {

// The arguments after the form are minimum width and height, then maximum width and height, with 0
// for no limit. The form grows from 5000 by 3000 to the minimum of 9000 by 7125.
TEST(FormSize, TheMinimumSizeHoldsOnlyInTheNormalState) {
    auto* f = ui::Load<ui::Form>();
    f->setObjectName("frmSizable");
    f->show();
    f->Move(0, 0, 5000, 3000);
    modForm::LimitFormSize(*f, 9000, 7125, 0, 0);
    EXPECT_EQ(f->Width(), 9000);
    EXPECT_EQ(f->Height(), 7125);
    // Just the width has a maximum now, so it shrinks to 6000 and the height stays. The earlier
    // minimum of 9000 no longer applies: each call works with the limits it is given.
    modForm::LimitFormSize(*f, 0, 0, 6000, 0);
    EXPECT_EQ(f->Width(), 6000);
    EXPECT_EQ(f->Height(), 7125);
    ui::Unload(f);
}

// Grows the form by 90 by 150 and then shrinks it, checking the size once each call has returned;
// the steps between are not looked at.
TEST(FormSize, AnimatedResizingEndsAtTheAskedSize) {
    auto* f = ui::Load<ui::Form>();
    f->show();
    f->Move(0, 0, 6000, 3000);
    EXPECT_TRUE(modForm::AnimateFormSize(*f, 6090, 3150, true));
    EXPECT_EQ(f->Width(), 6090);
    EXPECT_EQ(f->Height(), 3150);
    EXPECT_TRUE(modForm::AnimateFormSize(*f, 4500, 3000, false));
    EXPECT_EQ(f->Width(), 4500);
    EXPECT_TRUE(modForm::IsFormLoaded(f));
    // A form passed as the widget is its own answer.
    EXPECT_EQ(modForm::FormFromWidget(f), f);
    ui::Unload(f);
    EXPECT_FALSE(modForm::IsFormLoaded(f));
}

}  // namespace
