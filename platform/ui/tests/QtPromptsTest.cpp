/*
 * Opens real Qt dialogs through QtPrompts and checks what they show and what comes back to the
 * caller. A test first hands whenModal a handler and then makes the call that blocks on the
 * dialog; the handler runs while the dialog is up, reads its widgets, changes them and closes it.
 * What it saw goes into captured locals that are compared once the call has returned. Where one
 * dialog opens another, both handlers are registered beforehand, in the order the dialogs appear.
 * Further tests cover filter strings, font mapping and a message text without a handler of their
 * own or beside one.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/Modal.h"
#include "platform/testing/PrintSchedulers.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PrintTarget.h"
#include "platform/ui/QtPrompts.h"

using namespace ui;

// The input alternates description and pattern, split at "|". Semicolons between patterns become
// spaces, and a description that already ends in its patterns does not get them twice. "Notes
// (plain)" ends in a bracket that is no pattern, so it is kept and " (*.txt)" is added. "Lonely"
// has no pattern to pair with and yields nothing.
TEST(QtNameFilters, PairsBecomeQtFilters) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"Text Files (*.txt)|*.txt", {"Text Files (*.txt)"}},
        {"All Files (*.*)|*.*", {"All Files (*.*)"}},
        {"Text Files (*.txt; *.prn; *.csv)|*.txt; *.prn; *.csv", {"Text Files (*.txt *.prn *.csv)"}},
        {"Text File (Tab delimited) (*.txt)|*.txt", {"Text File (Tab delimited) (*.txt)"}},
        {"Notes (plain)|*.txt", {"Notes (plain) (*.txt)"}},
        {"Data|*.csv;*.txt|All Files|*.*", {"Data (*.csv *.txt)", "All Files (*.*)"}},
        {"Lonely", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.in), c.out) << c.in;
}

// The flags are or-ed into one number: button set, icon and default button. Of Yes, No and Cancel
// the second is No, so DefaultButton2 must make No the default. The empty title has to be replaced
// by applicationTitle().
TEST(QtPrompts, MessageBoxShowsIconButtonsDefaultAndTitle) {
    QtPrompts p;
    QString title, text;
    // These starting values differ from the expected ones, so the test cannot pass if the handler
    // never runs.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    int buttons = 0;
    uitest::whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        def = box->standardButton(box->defaultButton());
        // The click closes the box and lets MsgBox return, so everything to be read from the box
        // is read before it.
        box->button(QMessageBox::No)->click();
    });
    int answer = p.MsgBox("Replace the file?", mb::YesNoCancel | mb::Exclamation | mb::DefaultButton2, "");
    EXPECT_EQ(answer, mb::No);
    EXPECT_EQ(title.toStdString(), applicationTitle());
    EXPECT_EQ(text, "Replace the file?");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(def, QMessageBox::No);
}

// Cancel and an accepted empty text both come back as "" here; a caller who must tell them apart
// needs InputText.
TEST(QtPrompts, InputBoxGivesTextOrEmptyOnCancel) {
    QtPrompts p;
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->textValue(), "def");
        d->setTextValue("typed");
        d->accept();
    });
    EXPECT_EQ(p.InputBox("Name:", "T", "def"), "typed");
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(p.InputBox("Name:", "T", "def"), "");
}

TEST(QtPrompts, InputTextTellsCancelFromAnEmptyAnswer) {
    QtPrompts p;
    // Starts non-empty, so the "" expected after the first call proves that the accepted empty
    // text was written.
    std::string answer = "x";
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setTextValue("");
        d->accept();
    });
    EXPECT_TRUE(p.InputText("Name:", "T", "def", answer));
    EXPECT_EQ(answer, "");
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // The return value alone marks the cancel: the text was already empty after the accepted
    // answer above.
    EXPECT_FALSE(p.InputText("Name:", "T", "def", answer));
}

// The box shows its text in the font given; "Set Font..." changes it through
// the font dialog, and OK gives it back with the text. Enter in the field is OK.
TEST(QtPrompts, InputBoxWithAFontOffersSetFont) {
    QtPrompts p;
    FontSpec font;
    font.name = "DejaVu Sans Mono";
    font.size = 11;
    QString shownFamily, title, label;
    uitest::whenModal([&](QWidget* w) {
        title = w->windowTitle();
        // The field and the button are looked up by object name, so renaming them in the dialog
        // breaks this test.
        auto* text = w->findChild<QLineEdit*>("txtInput");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "Old header");
        shownFamily = text->font().family();
        if (auto* l = w->findChild<QLabel*>()) label = l->text();
        auto* setFont = w->findChild<QPushButton*>("cmdFont");
        ASSERT_NE(setFont, nullptr);
        EXPECT_EQ(setFont->text(), "Set Font...");
        // The click returns only after the nested font dialog has closed, which is why the next
        // line can already expect the new font in the field.
        setFont->click();  // the font dialog answers below
        EXPECT_EQ(text->font().family(), "DejaVu Serif");
        text->setText("New header");
        // sendEvent delivers the key straight to the field before it returns, with no need for
        // keyboard focus. No button is clicked, so it is this Return that has to accept the box.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(text, &enter);
    });
    // Registered before the call although it is met second: the font dialog opens from inside the
    // handler above.
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->currentFont().family(), "DejaVu Sans Mono");
        QFont f("DejaVu Serif", 16);
        f.setItalic(true);
        d->setCurrentFont(f);
        d->accept();
    });
    std::string answer;
    // The font goes in as the starting font and comes out as the chosen one, so the same variable
    // serves both checks.
    ASSERT_TRUE(p.InputTextWithFont("Enter new header text:", "Set Header...", "Old header", answer, font));
    EXPECT_EQ(title, "Set Header...");
    EXPECT_EQ(label, "Enter new header text:");
    EXPECT_EQ(shownFamily, "DejaVu Sans Mono");
    EXPECT_EQ(answer, "New header");
    EXPECT_EQ(font.name, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(font.size, 16);
    EXPECT_TRUE(font.italic);

    // Cancel keeps the font as it was.
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    const FontSpec before = font;
    EXPECT_FALSE(p.InputTextWithFont("Enter new header text:", "Set Header...", "x", answer, font));
    // The variable still held "New header" from the accepted call, so this shows that a cancel
    // clears the text while it keeps the font.
    EXPECT_EQ(answer, "");
    EXPECT_EQ(font.name, before.name);
}

// "Set Font..." opens the font dialog on the box's font, a chart header's bold
// 10-point default too, whose original family name stands for the desktop's.
TEST(QtPrompts, SetFontStartsOnTheBoxFont) {
    QtPrompts p;
    // One font is bold and upright, the other italic and not bold, so a style flag that is lost or
    // swapped shows up in one of the rounds.
    for (const FontSpec& given : {FontSpec{"MS Sans Serif", 10, true}, FontSpec{"DejaVu Serif", 14, false, true}}) {
        SCOPED_TRACE(given.name);
        // The call may write to the font it is given, so it gets a copy and the original stays for
        // the comparison.
        FontSpec font = given;
        QFont opened;
        uitest::whenModal([](QWidget* box) {
            box->findChild<QPushButton*>("cmdFont")->click();  // the font dialog is met below
            // Both dialogs are cancelled, since only the font the second one opened on matters
            // here.
            qobject_cast<QDialog*>(box)->reject();
        });
        uitest::whenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(d, nullptr);
            opened = d->currentFont();
            d->reject();
        });
        std::string answer;
        p.InputTextWithFont("Enter new header text:", "Set Header...", "Header", answer, font);
        // QFontInfo gives the family the system really picks for a font, which can differ from the
        // one requested; the dialog is expected to show the real one.
        EXPECT_EQ(opened.family(), QFontInfo(ToQFont(given)).family());
        // Both sizes are whole numbers, so the cast to int loses nothing.
        EXPECT_EQ(opened.pointSize(), static_cast<int>(given.size));
        EXPECT_EQ(opened.bold(), given.bold);
        EXPECT_EQ(opened.italic(), given.italic);
    }
}

// The font dialog carries the title asked for and, when asked, a colour
// button whose colour comes back with the font.
TEST(QtPrompts, FontDialogTitleAndColour) {
    QtPrompts p;
    FontRequest r;
    r.title = "Set Font...";
    r.font.name = "DejaVu Sans";
    r.font.size = 10;
    r.offerColor = true;
    r.color = 0x000000;
    QString title;
    uitest::whenModal([&](QWidget* w) {
        title = w->windowTitle();
        auto* colour = w->findChild<QPushButton*>("cmdColor");
        ASSERT_NE(colour, nullptr);
        // Blocks until the colour dialog has closed, so the colour is settled before the font
        // dialog is accepted.
        colour->click();  // the colour dialog answers below
        auto* d = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setCurrentFont(QFont("DejaVu Serif", 12));
        d->accept();
    });
    // Answers the colour dialog that the click above opens; it has to be in place before
    // FontDialog is called.
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setCurrentColor(QColor(0, 0, 255));
        d->accept();
    });
    ASSERT_TRUE(p.FontDialog(r));
    EXPECT_EQ(title, "Set Font...");
    EXPECT_EQ(r.font.name, "DejaVu Serif");
    EXPECT_EQ(r.color, 0xFF0000u);  // blue as 0x00BBGGRR

    // Without the choice there is no colour button and the colour stays.
    FontRequest plain;
    plain.title = "Set Font...";
    // Three different bytes, so a colour that was reset or had its red and blue swapped would not
    // compare equal.
    plain.color = 0x123456;
    // Starts as true so that the false expected below can only come from the handler.
    bool hasButton = true;
    uitest::whenModal([&](QWidget* w) {
        hasButton = w->findChild<QPushButton*>("cmdColor") != nullptr;
        qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(p.FontDialog(plain));
    EXPECT_FALSE(hasButton);
    EXPECT_EQ(plain.color, 0x123456u);
}

TEST(QtPrompts, FileDialogFiltersIndexAndCancelError) {
    QtPrompts p;
    QString dir = QString::fromStdString(testing_home::makeTempDir("files"));
    // The file has to exist on disk, because this request opens existing files only and the dialog
    // would not accept a missing name.
    QFile f(dir + "/a.csv");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    FileDialogRequest req;
    req.title = "Import File";
    req.filter = "Text Files|*.txt|CSV Files|*.csv";
    // The index counts from 1: 2 picks the second pair, "CSV Files", and the same 2 is expected
    // back in the result.
    req.filterIndex = 2;
    req.initDir = dir.toStdString();
    QStringList seenFilters;
    QString seenSelected;
    uitest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        seenFilters = d->nameFilters();
        seenSelected = d->selectedNameFilter();
        EXPECT_EQ(d->windowTitle(), "Import File");
        d->selectFile(dir + "/a.csv");
        // QFileDialog declares accept() protected while QDialog has it public. The cast makes the
        // call compile, and being virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
    });
    auto r = p.FileDialog(req);
    EXPECT_EQ(seenFilters, (QStringList{"Text Files (*.txt)", "CSV Files (*.csv)"}));
    EXPECT_EQ(seenSelected, "CSV Files (*.csv)");
    ASSERT_FALSE(r.cancelled);
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0], (dir + "/a.csv").toStdString());
    EXPECT_EQ(r.filterIndex, 2);

    // With cancelError set, a cancel no longer returns a result marked as cancelled but throws a
    // RuntimeError with the number checked below. The rest of the request is reused as it was.
    req.cancelError = true;
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    try {
        p.FileDialog(req);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 32755);
    }
}

// A Help button only when asked; it tells the caller with the dialog and leaves
// the dialog open. The caller also hears when the dialog shows.
TEST(QtPrompts, AFileDialogsHelpButtonTellsTheCaller) {
    QtPrompts p;
    for (bool help : {true, false}) {
        SCOPED_TRACE(help);
        FileDialogRequest req;
        req.helpButton = help;
        std::vector<std::pair<void*, FileDialogEvent>> told;
        // Records the dialog pointer with each event, so that the test can check both the order of
        // the events and that they name the dialog the handler met.
        req.onEvent = [&told](void* dialog, FileDialogEvent event) { told.emplace_back(dialog, event); };
        QWidget* dialog = nullptr;
        // Neither count expected below is -1, so a handler that never ran is not mistaken for a
        // dialog without a Help button.
        int helpButtons = -1;
        bool openAfterHelp = false;
        uitest::whenModal([&](QWidget* w) {
            dialog = w;
            QList<QPushButton*> found;
            // Button texts can carry a "&" that marks the shortcut letter, as in "&Help". It is
            // removed from a copy, so the button itself does not change.
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Help")) found.push_back(b);
            helpButtons = static_cast<int>(found.size());
            if (!found.isEmpty()) found.front()->click();
            // Read after the click and before the reject, so it shows whether Help left the dialog
            // open.
            openAfterHelp = w->isVisible();
            qobject_cast<QDialog*>(w)->reject();
        });
        EXPECT_TRUE(p.FileDialog(req).cancelled);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(helpButtons, help ? 1 : 0);
        EXPECT_TRUE(openAfterHelp);
        // With the button the events are Shown and then Help; without it only Shown remains.
        ASSERT_EQ(told.size(), help ? 2u : 1u);
        EXPECT_EQ(told[0], std::make_pair(static_cast<void*>(dialog), FileDialogEvent::Shown));
        if (help) {
            EXPECT_EQ(told[1], std::make_pair(static_cast<void*>(dialog), FileDialogEvent::Help));
        }
    }
}

TEST(QtPrompts, SaveDialogAsksBeforeOverwritingOnlyWhenTold) {
    QtPrompts p;
    FileDialogRequest req;
    req.save = true;
    // Starts opposite to the first expected value, and the first round leaves it opposite to the
    // second, so both handlers have to run for the test to pass.
    bool confirm = true;
    uitest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        // Qt's option is a negative, "do not confirm", so it is inverted to read as "will ask".
        confirm = !d->testOption(QFileDialog::DontConfirmOverwrite);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        d->reject();
    });
    EXPECT_TRUE(p.FileDialog(req).cancelled);
    EXPECT_FALSE(confirm);
    req.overwritePrompt = true;
    uitest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        confirm = !d->testOption(QFileDialog::DontConfirmOverwrite);
        d->reject();
    });
    p.FileDialog(req);
    EXPECT_TRUE(confirm);
}

TEST(QtPrompts, AnOpenDialogTakesANewNameOnlyWhenAsked) {
    QtPrompts p;
    const QString dir = QString::fromStdString(testing_home::makeTempDir("new-name"));
    const QString fresh = dir + "/new.db";
    FileDialogRequest req;
    req.initDir = dir.toStdString();
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        req.allowNewName = allow;
        // Directory is expected in neither round, so a mode left untouched by the handler fails
        // the comparison.
        QFileDialog::FileMode mode = QFileDialog::Directory;
        uitest::whenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            mode = d->fileMode();
            EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
            // A dialog for existing files only would refuse the name with a box of its own.
            if (mode != QFileDialog::AnyFile) return d->reject();
            // Names a file that was never created in the temporary folder; AnyFile mode accepts
            // it.
            d->selectFile(fresh);
            static_cast<QDialog*>(d)->accept();
        });
        const FileDialogResult r = p.FileDialog(req);
        EXPECT_EQ(mode, allow ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Follows from the handler: it rejects the dialog in ExistingFile mode and accepts it in
        // AnyFile mode.
        EXPECT_EQ(r.cancelled, !allow);
        if (allow) {
            EXPECT_EQ(r.files, std::vector<std::string>{fresh.toStdString()});
        }
    }
}

TEST(QtPrompts, ColourIsBgrAndCancelKeepsIt) {
    QtPrompts p;
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->currentColor(), QColor(0x10, 0x20, 0x30));
        d->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        d->accept();
    });
    uint32_t c = 0x00302010;  // red 0x10, green 0x20, blue 0x30
    ASSERT_TRUE(p.ChooseColor(c));
    // Red 0xAA ends up in the lowest byte, green 0xBB in the middle and blue 0xCC above it. As the
    // three differ, a wrong byte order cannot go unnoticed.
    EXPECT_EQ(c, 0x00CCBBAAu);
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(p.ChooseColor(c));
    EXPECT_EQ(c, 0x00CCBBAAu);
}

TEST(QtPrompts, ColourDialogTakesItsTitleAndStartsOnWhiteWithoutAColour) {
    QtPrompts p;
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Set TOU Color");
        EXPECT_EQ(d->currentColor(), QColor(Qt::white));
        d->accept();
    });
    // kNoColor stands for "no colour yet". The dialog is accepted without touching it, so the
    // white it started on must replace the marker in the variable.
    uint32_t c = kNoColor;
    ASSERT_TRUE(p.ChooseColor(c, "Set TOU Color"));
    EXPECT_EQ(c, 0x00FFFFFFu);
}

// A printer's own settings dialog shows the printer named and what it offers,
// and gives back what the user left; Cancel gives back nothing.
TEST(QtPrompts, PrinterSettingsDialogShowsTheRequestAndReturnsTheChoice) {
    QtPrompts p;
    PrinterSettingsRequest request;
    request.title = "Properties of Alpha";
    request.printerName = "Alpha";
    // Each paper pairs the name kept in the request with the text shown to the user: "Letter" is
    // stored, "US Letter" is listed.
    request.papers = {{"Letter", "US Letter"}, {"A4", "A4"}};
    request.duplexModes = {1, 2, 3};
    request.paper = "Letter";
    uitest::whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Properties of Alpha");
        EXPECT_EQ(w->findChild<QLabel*>("lblPrinter")->text(), "Alpha");
        auto* orientation = w->findChild<QComboBox*>("cboOrientation");
        auto* paper = w->findChild<QComboBox*>("cboPaper");
        auto* duplex = w->findChild<QComboBox*>("cboDuplex");
        // The request leaves landscape at its default, which is expected to show as Portrait, the
        // entry at index 0.
        EXPECT_EQ(orientation->currentText(), "Portrait");
        EXPECT_EQ(paper->currentText(), "US Letter");
        EXPECT_EQ(paper->count(), 2);
        EXPECT_EQ(duplex->count(), 3);
        orientation->setCurrentIndex(1);
        paper->setCurrentIndex(1);
        w->findChild<QSpinBox*>("spnCopies")->setValue(3);
        // The list index is not the mode: index 2 is the third entry offered, mode 3, and the
        // request must come back with 3.
        duplex->setCurrentIndex(2);
        qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(p.PrinterSettings(request));
    EXPECT_TRUE(request.landscape);
    EXPECT_EQ(request.paper, "A4");
    EXPECT_EQ(request.copies, 3);
    EXPECT_EQ(request.duplex, 3);

    // Without papers and two-sided modes offered, neither is shown.
    PrinterSettingsRequest plain;
    plain.title = "Properties of Beta";
    plain.printerName = "Beta";
    uitest::whenModal([](QWidget* w) {
        // Both lists still exist in the dialog and are only hidden, so findChild finds them.
        EXPECT_TRUE(w->findChild<QComboBox*>("cboPaper")->isHidden());
        EXPECT_TRUE(w->findChild<QComboBox*>("cboDuplex")->isHidden());
        // Changes a value before the cancel, so the check after the call proves that a rejected
        // choice is not written back.
        w->findChild<QComboBox*>("cboOrientation")->setCurrentIndex(1);
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(p.PrinterSettings(plain));
    EXPECT_FALSE(plain.landscape);
}

TEST(Fonts, OriginalNamesMapToTheDefaultSansSerif) {
    QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The lower-case "arial" shows that the mapping ignores case.
    for (const char* name : {"MS Sans Serif", "Tahoma", "arial"}) {
        FontSpec s;
        s.name = name;
        // A fractional size, read back through pointSizeF(), because the whole-number pointSize()
        // could not show that 9.75 survived.
        s.size = 9.75;
        s.bold = true;
        QFont f = ToQFont(s);
        EXPECT_EQ(f.family(), sans) << name;
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75);
        EXPECT_TRUE(f.bold());
    }
    FontSpec mono;
    mono.name = "DejaVu Sans Mono";
    // A name that is not mapped passes through unchanged, also on the way back through FromQFont.
    EXPECT_EQ(ToQFont(mono).family(), "DejaVu Sans Mono");
    EXPECT_EQ(FromQFont(ToQFont(mono)).name, "DejaVu Sans Mono");
}

TEST(QtPrompts, FolderAndFontDialogs) {
    QtPrompts p;
    QString dir = QString::fromStdString(testing_home::makeTempDir("folder"));
    QString title;
    uitest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        d->setDirectory(dir);
        static_cast<QDialog*>(d)->accept();
    });
    std::string chosen = p.BrowseForFolder("Select the default data directory");
    EXPECT_EQ(title, "Select the default data directory");
    // canonicalPath() resolves symbolic links and redundant parts, so two spellings of the same
    // folder compare equal.
    EXPECT_EQ(QDir(QString::fromStdString(chosen)).canonicalPath(), QDir(dir).canonicalPath());
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // A cancelled folder dialog is reported as an empty path.
    EXPECT_EQ(p.BrowseForFolder("again"), "");

    FontSpec font;
    font.name = "Tahoma";
    font.size = 8.25;
    uitest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(d, nullptr);
        QFont f("DejaVu Sans", 12);
        f.setBold(true);
        d->setCurrentFont(f);
        d->accept();
    });
    ASSERT_TRUE(p.ChooseFont(font));
    EXPECT_EQ(font.name, "DejaVu Sans");
    EXPECT_TRUE(font.bold);
    EXPECT_DOUBLE_EQ(font.size, 12);
    uitest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Copied before the cancelled call, which receives the font by reference and must leave its
    // name alone.
    FontSpec kept = font;
    EXPECT_FALSE(p.ChooseFont(font));
    EXPECT_EQ(font.name, kept.name);
}

TEST(QtPrompts, PrinterDialogCancelled) {
    QtPrompts p;
    bool sawDialog = false;
    uitest::whenModal([&](QWidget* w) {
        sawDialog = qobject_cast<QDialog*>(w) != nullptr;
        qobject_cast<QDialog*>(w)->reject();
    });
    // Without a request to fill, the return value alone tells that the user cancelled.
    EXPECT_FALSE(p.ChoosePrinter());
    EXPECT_TRUE(sawDialog);
}

// The icon of a message box has a pixel for every device pixel, at the normal
// scale and (this executable started again) at twice it.
TEST(QtPrompts, MessageBoxIconsAreSharpAtTheScreensScale) {
    // Set only in the child process started at the end of this test; it tells the two runs apart.
    const bool scaled = std::getenv("KB_PROMPTS_SCALED") != nullptr;
    EXPECT_EQ(qApp->devicePixelRatio(), scaled ? 2.0 : 1.0);
    QtPrompts p;
    for (int icon : {mb::Critical, mb::Question, mb::Exclamation, mb::Information}) {
        SCOPED_TRACE(icon);
        QPixmap shown;
        qreal ratio = 0;
        int side = 0;
        uitest::whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // The name is the one Qt itself gives the icon label inside a QMessageBox.
            auto* label = box->findChild<QLabel*>("qt_msgboxex_icon_label");
            ASSERT_NE(label, nullptr);
            shown = label->pixmap();
            ratio = box->devicePixelRatioF();
            // The style gives the side in logical pixels, so it has to be multiplied by the ratio
            // to compare with a pixmap.
            side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
            box->button(QMessageBox::Ok)->click();
        });
        p.MsgBox("Done.", mb::OKOnly | icon, "");
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        // A pixmap's size() counts device pixels. With a side of 48 and a ratio of 2 it must be 96
        // by 96; a 48 by 48 picture stretched to fit would fail.
        EXPECT_EQ(shown.size(), QSize(side, side) * ratio);
    }
    // The child stops here; without this return it would start a child of its own, and so on.
    if (scaled) return;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KB_PROMPTS_SCALED", "1");
    // Qt reads this variable when the application object is created, so the scale cannot be
    // changed in the running process and a second one is needed.
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    // Error output is merged into standard output, so a failing child's whole report appears in
    // the message below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=QtPrompts.MessageBoxIconsAreSharpAtTheScreensScale"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Without any print queue Qt's dialog offers only its "Print to File (PDF)",
// whose file box holds the home folder until the user names a file: a folder
// is no file, so the answer is the PDF printer, which asks for one; a file
// named in the box is the answer as it stands.
TEST(QtPrompts, ThePrintDialogWithoutAQueueAnswersThePdfPrinterOrTheFileNamed) {
    const std::string dir = testing_home::makeTempDir("printdialog");
    // The path lies in a fresh temporary folder where nothing was created under that name, so no
    // print scheduler can be found there.
    testsupport::PrintSchedulers::Use(dir + "/no-scheduler");
    ui::QtPrompts prompts;
    struct Case {
        std::string typed;  // into the file box; "" leaves it as it opens
        std::string printer, file;
    };
    // Exactly one of printer and file is filled in each row: a named file leaves the printer
    // empty, and anything that is only a folder gives the PDF printer with no file.
    const Case cases[] = {
        {"", "Print to PDF", ""},
        {dir + "/", "Print to PDF", ""},
        {dir + "/out.pdf", "", dir + "/out.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string offered;
        uitest::whenModal([&](QWidget* w) {
            auto* printers = w->findChild<QComboBox*>(QStringLiteral("printers"));
            // If the list is missing, the text stays empty and the comparison after the call
            // fails, instead of the handler crashing on a null pointer.
            if (printers) offered = printers->currentText().toStdString();
            auto* file = w->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (file && !c.typed.empty()) file->setText(QString::fromStdString(c.typed));
            qobject_cast<QDialog*>(w)->accept();
        });
        ui::PrinterRequest r;
        ASSERT_TRUE(prompts.ChoosePrinter(r));
        EXPECT_EQ(offered, "Print to File (PDF)");
        EXPECT_EQ(r.printerName, c.printer);
        EXPECT_EQ(r.outputFile, c.file);
    }
    testsupport::PrintSchedulers::Use("");
}

// A printer that cannot print sends the user back to the print dialog for its
// PDF entry: the message names that entry as the dialog lists it.
TEST(QtPrompts, APrinterErrorNamesThePdfEntryAsThePrintDialogListsIt) {
    const std::string dir = testing_home::makeTempDir("printerror");
    testsupport::PrintSchedulers::Use(dir + "/no-scheduler");
    ui::QtPrompts prompts;
    std::vector<std::string> listed;
    uitest::whenModal([&](QWidget* w) {
        // The entries are copied out while the dialog is still open, as the comparison happens
        // after it has gone.
        if (auto* printers = w->findChild<QComboBox*>(QStringLiteral("printers")))
            for (int i = 0; i < printers->count(); ++i) listed.push_back(printers->itemText(i).toStdString());
        qobject_cast<QDialog*>(w)->reject();
    });
    ui::PrinterRequest r;
    EXPECT_FALSE(prompts.ChoosePrinter(r));
    const std::string said = ui::PrinterErrorText("Gone");
    // The searched text, choose and a quote with the space between, is 8 characters long, so open
    // + 8 is the first character of the name. With open at 10 and the closing quote at 21, the
    // name starts at 18 and has 21 - 10 - 8 = 3 characters.
    const size_t open = said.find("choose \""), close = said.find('"', open + 8);
    ASSERT_NE(close, std::string::npos) << said;
    const std::string named = said.substr(open + 8, close - open - 8);
    EXPECT_NE(std::find(listed.begin(), listed.end(), named), listed.end())
        << named << " is not among " << ::testing::PrintToString(listed);
    testsupport::PrintSchedulers::Use("");
}
