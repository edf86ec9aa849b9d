// The "ASCII Flat File" wizard driven headless: its controls are clicked and
// typed into, the preview grid read and double-clicked through its messages,
// and the layout Finish stores is read back with SL_FLAT.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appkit/GridInternal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "storage/slflat.h"
#include "storage/sulkan3.h"
#include "platform/testing/TestPaths.h"

namespace {

// kFixedFields and kTab are both 1025, a radio button of step 1 and a box of step 2. The page on
// show decides which one a lookup finds, so a script has to know its step before it uses the
// number.
enum : int {
    kCancel = 2, kBack = 2106, kNext = 2107, kFinish = 4505,
    kByLines = 1020, kFixedRecords = 1021, kRecordLength = 1022, kDataBegins = 1023, kSeparatedFields = 1024,
    kFixedFields = 1025,
    kTab = 1025, kSpace = 1026, kMerge = 1027, kOthers = 1028, kQualifier = 1030, kComma = 1031, kOthersText = 1032,
    kTargets = 1033,
};
// Sent to the wizard with a column in WPARAM and a character position in LPARAM, it splits that
// column at that position.
constexpr uint32_t kSplit = 0x500;

std::string Fixture(const char* name) { return std::string(KB_TEST_FIXTURES) + "/" + name; }

// A file of the test's own in its private home folder.
std::string Write(const char* name, const std::string& bytes) {
    // The variable has to be set before the tests run, because a std::string cannot be built from
    // the null getenv gives otherwise.
    const std::string path = std::string(std::getenv("KESTRABEL_HOME")) + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The caller's columns: where it is (text), the energy and a number.
struct Targets {
    // SL_SPECDEF gets only a pointer to this header, so a Targets object must live until define
    // has returned.
    SL_COLINFOHEADER header{0, 3};
    Targets() {
        *header.colinfo(0) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 0, "meter", "where it is", "Meter", 0};
        *header.colinfo(1) = {SL_FIELD, SL_C_DOUBLE, 0, 0, 0, 0, 0, "kwh", nullptr, nullptr, 0};
        *header.colinfo(2) = {SL_FIELD, SL_C_LONG, 0, 0, 0, 0, 0, "id", "its number", "Id", 0};
    }
};
// These follow the order of the columns in Targets, which is also the order of the rows in the
// wizard's list; Assign uses them as row numbers.
enum { kMeter, kKwh, kId };

// ---- running the wizard ------------------------------------------------------------------

std::function<void(HWND)> g_script;

// Sees the windows created while the hook is set and takes the script for the one with the
// wizard's title. The script is queued rather than called, because at this point the window is
// still being created.
LRESULT WhenShown(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
    *passOn = 1;
    if (w->windowTitle() != QStringLiteral("ASCII Flat File") || !g_script) return 0;
    auto script = std::move(g_script);
    // A moved-from std::function may still hold something, so it is emptied by hand. Define takes
    // an empty g_script as proof that the wizard appeared, and the script cannot start twice.
    g_script = nullptr;
    // A QPointer turns null when its widget is deleted, which can happen before the timer fires or
    // inside the script itself.
    QPointer<QWidget> wizard(w);
    // Inside the wizard's own loop, once its first page is up.
    QTimer::singleShot(0, [wizard, script] {
        if (!wizard) return;
        script(wizard);
        // define waits until the dialog ends. A script that stops halfway, at a failed ASSERT for
        // instance, would keep the whole run waiting, so the dialog is ended here with the answer
        // 0.
        if (wizard && wl_is_window(wizard) && wizard->isVisible()) {
            ADD_FAILURE() << "the script left the wizard open";
            wl_end_dialog(wizard, 0);
        }
    });
    return 0;
}

// define over the file, for the three targets, with a script that drives
// the wizard and ends it.
int Define(SL_SPEC& spec, const std::string& file, std::function<void(HWND)> script) {
    // t, request and file are handed on by address and live on this frame, which lasts through the
    // wizard's loop inside define.
    Targets t;
    SL_SPECDEF request(7);
    request.targets = &t.header;
    request.file_name = file.c_str();
    g_script = std::move(script);
    wl_add_message_hook(WL_CREATE_NOTICE, WhenShown);
    // Returns only after the wizard has ended: 1 when Finish was accepted, 0 after Cancel or the
    // close box.
    const int answer = spec.define(&request);
    wl_remove_message_hook(WL_CREATE_NOTICE, WhenShown);
    EXPECT_FALSE(g_script) << "the wizard never showed";
    // A script that was never taken may hold references to the locals of its test, so it must not
    // wait here for the next wizard.
    g_script = nullptr;
    return answer;
}

// GoogleTest builds a new fixture for every test, so prompts and spec start fresh. Within one test
// both carry over from one Define to the next.
class FlatWizard : public ::testing::Test {
protected:
    ui::ScriptedPrompts prompts;
    SL_SPEC spec;
};

// ---- the user's hands ------------------------------------------------------------------------

QAbstractButton* Button(HWND w, int id) { return qobject_cast<QAbstractButton*>(wl_get_dlg_item(w, id)); }
// A control that is not on the current page counts as unchecked, and likewise as disabled in
// Enabled, instead of failing the test.
bool Checked(HWND w, int id) { return Button(w, id) && Button(w, id)->isChecked(); }
bool Enabled(HWND w, int id) { return wl_get_dlg_item(w, id) && wl_get_dlg_item(w, id)->isEnabled(); }
std::string TextOf(HWND w, int id) {
    auto* e = qobject_cast<QLineEdit*>(wl_get_dlg_item(w, id));
    return e ? e->text().toStdString() : "<none>";
}

// QAbstractButton::click does nothing on a disabled button, so the tests check Enabled separately
// where it matters. The wizard's reaction has run by the time this returns.
void Click(HWND w, int id) {
    QAbstractButton* b = Button(w, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// Typed over the whole text, key by key, as the user does.
void Type(HWND w, int id, const std::string& text) {
    auto* e = qobject_cast<QLineEdit*>(wl_get_dlg_item(w, id));
    ASSERT_NE(e, nullptr) << id;
    // With everything selected the first key replaces the old text and later keys append to it.
    // "10" therefore passes through "1", and the wizard sees each of these values.
    e->selectAll();
    // An empty text sends no characters, so a Backspace is needed to delete the selection.
    if (text.empty()) {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(e, &k);
    }
    for (char c : text) {
        // The character travels as the event's text, which is what QLineEdit inserts; the key code
        // does not matter. sendEvent delivers at once, so the edit is up to date after the loop.
        QKeyEvent k(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar::fromLatin1(c)));
        QApplication::sendEvent(e, &k);
    }
}

HWND Grid(HWND w) {
    // Only the wizard's own children are searched, not widgets nested in them. The first window
    // that al::GridOf knows is the preview.
    const QList<QWidget*> children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children)
        if (wl_is_window(c) && al::GridOf(c)) return c;
    return nullptr;
}

std::string Cell(HWND grid, int row, int col) {
    static char text[8192];
    // The buffer is shared by all calls, so it is emptied first. A cell the grid does not answer
    // for gives "" and not the text of the call before.
    text[0] = 0;
    al_table_cell c{};
    c.what = 2;
    c.row = row;
    c.col = col;
    c.text = text;
    wl_send_message(grid, AL_TM_GET_CELL, 0, reinterpret_cast<LPARAM>(&c));
    return text;
}
// Row -1 addresses the headings.
std::string Heading(HWND grid, int col) { return Cell(grid, -1, col); }
// The rows the grid holds once it has asked for them until the file ended.
int Rows(HWND grid) {
    // The limit is read again on every pass, because asking for a cell can change the number of
    // rows. A count taken before the loop would miss rows found on the way.
    for (int r = 0; r < al::GridOf(grid)->rows; ++r) Cell(grid, r, 0);
    return al::GridOf(grid)->rows;
}
// A column's width in characters, as the grid draws it.
int Chars(HWND grid, int col) {
    const al::View& v = al::GridOf(grid)->view;
    // The grid draws a column one average character wider than its text. With char_avg at 7, a
    // column of 10 characters is 77 wide, and 77 / 7 - 1 gives 10.
    return v.columns[col].width / v.char_avg - 1;
}

// The first value goes into the low 16 bits and the second above them, so Point(3, 2) is 0x20003.
// The cast to uint16_t keeps a negative x from spilling into y. Assign packs a row and a column
// the same way.
LPARAM Point(int x, int y) { return static_cast<LPARAM>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(y) << 16)); }

// A double-click on a character of a cell in the first row.
void DoubleClick(HWND grid, int col, int position) {
    const al::View& v = al::GridOf(grid)->view;
    // Works from the left edge of the cells, the column's offset from the first one scrolled into
    // view and the cell margin. The half character at the end aims at the middle of a character:
    // with char_avg 8, position 10 adds 80 + 4, well away from either neighbour.
    const int x = v.cells_left + v.columns[col].x - v.columns[v.left_col].x + v.cell_margin_x + position * v.char_avg +
                  v.char_avg / 2;
    const int y = v.cells_top + v.row_height / 2;
    // A double-click reaches a window as press, release and then the double-click message, so all
    // three are sent in that order.
    wl_send_message(grid, WM_LBUTTONDOWN, 0, Point(x, y));
    wl_send_message(grid, WM_LBUTTONUP, 0, Point(x, y));
    wl_send_message(grid, WM_LBUTTONDBLCLK, 0, Point(x, y));
    wl_flush_messages();  // the grid posts the click to the wizard
}

// Step 4: the preview's column chosen, then the target in the list.
void Assign(HWND w, int target, int col) {
    HWND grid = Grid(w);
    ASSERT_NE(grid, nullptr);
    wl_send_message(grid, AL_TM_SET_CURRENT, 0, Point(0, col));
    auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(w, kTargets));
    ASSERT_NE(list, nullptr);
    // A QListWidget reports only a change of its current row. Assigning kKwh to column 1 and then
    // to column 2 picks the same row twice, and without the -1 between them the second choice
    // would go unnoticed.
    list->setCurrentRow(-1);
    list->setCurrentRow(target);
}

// ---- reading the stored layout -----------------------------------------------------------------

std::string Name(const SL_SPEC& s, int col) {
    const SL_COLINFO& c = *s.body()->header->colinfo(static_cast<unsigned short>(col));
    return c.name ? c.name : "<none>";
}

// Every record's columns as "a|b|c" lines, read by SL_FLAT under the layout.
std::vector<std::string> Read(const SL_SPEC& spec, const std::string& file) {
    std::vector<std::string> out;
    SL_FLAT f(&spec);
    // An unopened file and one without records both give an empty list. first() has already loaded
    // a record when the loop starts, hence the do-while.
    if (!f.open(file.c_str(), 0) || !f.first()) return out;
    do {
        std::string line;
        for (unsigned short c = 0; c < f.get_numcols(); ++c) {
            char* p = nullptr;
            const int read = f.get(c, &p);
            if (c) line += "|";
            // The C type of the c-th included column.
            short type = SL_C_CHAR;
            // The reader numbers only the included columns, the layout all of them. With the flags
            // 1, 0, 1 the reader's column 1 is the layout's column 2; k grows only on included
            // columns because && stops at the flag.
            for (unsigned short i = 0, k = 0; i < spec.get_numcols(); ++i)
                if (spec.body()->columns[i].included && k++ == c) type = spec.body()->header->colinfo(i)->c_type;
            if (!read) {
                line += "-";
            } else if (type == SL_C_DOUBLE) {
                double d;
                std::memcpy(&d, p, sizeof d);
                char b[32];
                // %g drops trailing zeros, so the doubles appear as 12.5 and 7.
                std::snprintf(b, sizeof b, "%g", d);
                line += b;
            } else if (type == SL_C_LONG) {
                // The slot of an SL_C_LONG is read as 32 bits, whatever size the platform gives to
                // long.
                int32_t x;
                std::memcpy(&x, p, sizeof x);
                line += std::to_string(x);
            } else {
                line += p;
            }
        }
        out.push_back(line);
    } while (f.next());
    return out;
}

using Lines = std::vector<std::string>;

// ---- the tests ---------------------------------------------------------------------------------

TEST_F(FlatWizard, TheFirstStepShowsWholeRecordsFromTheRecordTheDataBeginsIn) {
    const std::string file = Fixture("wizard-readings.txt");
    const int answer = Define(spec, file, [](HWND w) {
        EXPECT_EQ(w->windowTitle().toStdString(), "ASCII Flat File");
        EXPECT_TRUE(Checked(w, kByLines));
        EXPECT_TRUE(Checked(w, kSeparatedFields)) << "two pairs of radio buttons, not one group";
        EXPECT_EQ(TextOf(w, kRecordLength), "80");
        EXPECT_FALSE(Enabled(w, kRecordLength));
        EXPECT_EQ(TextOf(w, kDataBegins), "1");
        EXPECT_FALSE(Enabled(w, kBack));
        EXPECT_TRUE(Enabled(w, kNext));
        EXPECT_FALSE(Enabled(w, kFinish));
        HWND grid = Grid(w);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(al::GridOf(grid)->cols, 1);
        EXPECT_EQ(Cell(grid, 0, 0), "Readings exported 2024-01-05");
        EXPECT_EQ(Rows(grid), 5);

        Type(w, kDataBegins, "3");
        grid = Grid(w);
        EXPECT_EQ(Cell(grid, 0, 0), "North;2024-01-01;12.5") << "the preview starts at the third record";
        EXPECT_EQ(Cell(grid, 2, 0), "\"East; annex\";2024-01-02;-4.25");
        // The file has five records and the first two are now passed over.
        EXPECT_EQ(Rows(grid), 3);

        Click(w, kFixedRecords);
        EXPECT_TRUE(Enabled(w, kRecordLength));
        EXPECT_TRUE(Checked(w, kSeparatedFields)) << "the fields' pair is untouched";
        Type(w, kRecordLength, "10");
        // The start counts records, and these now have 10 bytes. Two of them cover "Readings
        // exported 20", so the third begins inside the year: "24-01-05", the line end as a dot,
        // then the first letter of the next line.
        EXPECT_EQ(Cell(Grid(w), 0, 0), "24-01-05.M") << "records of 10 bytes from the third, a line end shown as a dot";
        Click(w, kByLines);
        EXPECT_FALSE(Enabled(w, kRecordLength));
        Click(w, kNext);
        EXPECT_TRUE(Checked(w, kComma)) << "step 2";
        Click(w, kNext);
        Assign(w, kMeter, 0);
        Click(w, kFinish);
    });
    ASSERT_EQ(answer, 1);
    // The page counts from 1 and the layout stores the records to pass over, so 3 becomes 2.
    EXPECT_EQ(spec.body()->skip, 2u);
    EXPECT_EQ(spec.body()->records_fixed, 0);
    EXPECT_EQ(spec.body()->record_length, 10) << "kept as typed";
    // No record contains a comma, so each whole line is one field and goes to meter as text.
    EXPECT_EQ(Read(spec, file), (Lines{"North;2024-01-01;12.5", "South;2024-01-01;7", "\"East; annex\";2024-01-02;-4.25"}));
    EXPECT_EQ(prompts.shown().size(), 0u);
}

TEST_F(FlatWizard, ValuesThatAreNoPositiveNumberKeepTheFirstStep) {
    // The length is complained about only with fixed records; by lines its edit is disabled, and
    // the start is what gets refused. 70000 is positive but refused as well, so the length has an
    // upper limit.
    struct Case {
        bool fixed;
        const char* length;
        const char* begins;
        const char* said;
    };
    const char* const kLength = "Invalid record length specified.  Must be a positive number.";
    const char* const kBegins = "Invalid \"data begins in . . .\" value specified.  Must be a positive number.";
    const Case cases[] = {
        {true, "0", "1", kLength},     {true, "x", "1", kLength},  {true, "70000", "1", kLength},
        {true, "", "1", kLength},      {false, "0", "0", kBegins}, {false, "80", "-2", kBegins},
        {false, "80", "", kBegins},    {true, "12", "none", kBegins},
    };
    const std::string file = Fixture("wizard-readings.txt");
    for (const Case& c : cases) {
        // One prompts object serves all cases, and the count of 1 below is meant for each case
        // alone.
        prompts.clear();
        Define(spec, file, [&](HWND w) {
            if (c.fixed) Click(w, kFixedRecords);
            Type(w, kRecordLength, c.length);
            Type(w, kDataBegins, c.begins);
            Click(w, kNext);
            EXPECT_TRUE(Button(w, kByLines) != nullptr) << "still on step 1";
            EXPECT_FALSE(Enabled(w, kBack));
            Click(w, kCancel);
        });
        ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1) << c.length << " " << c.begins;
        EXPECT_EQ(prompts.last().text, c.said) << c.length << " " << c.begins;
    }
}

TEST_F(FlatWizard, TabCommaAndOthersGiveTheSeparatorsAndTheDelimiterQuotes) {
    const std::string file = Fixture("wizard-readings.txt");
    const int answer = Define(spec, file, [](HWND w) {
        Type(w, kDataBegins, "3");
        Click(w, kNext);
        ASSERT_TRUE(Checked(w, kComma)) << "the layout's comma";
        EXPECT_FALSE(Checked(w, kTab));
        EXPECT_FALSE(Checked(w, kOthers));
        EXPECT_TRUE(Checked(w, kMerge));
        EXPECT_EQ(TextOf(w, kQualifier), "");
        EXPECT_TRUE(Enabled(w, kBack));
        EXPECT_FALSE(Enabled(w, kFinish));
        HWND grid = Grid(w);
        ASSERT_NE(grid, nullptr);
        // The preview has 64 columns from the start, however few fields a record has.
        EXPECT_EQ(al::GridOf(grid)->cols, 64);
        EXPECT_EQ(Cell(grid, 0, 0), "North;2024-01-01;12.5") << "no comma in the record";

        Click(w, kTab);
        Type(w, kOthersText, ";");
        EXPECT_TRUE(Checked(w, kOthers)) << "typing in Others uses it";
        grid = Grid(w);
        EXPECT_EQ(Cell(grid, 0, 0), "North");
        EXPECT_EQ(Cell(grid, 0, 1), "2024-01-01");
        EXPECT_EQ(Cell(grid, 0, 2), "12.5");
        // Without a delimiter the quote is ordinary text, and the semicolon inside the quoted name
        // splits it.
        EXPECT_EQ(Cell(grid, 2, 0), "\"East");
        Type(w, kQualifier, "\"");
        EXPECT_EQ(Cell(grid, 2, 0), "East; annex") << "the quoted field whole";
        EXPECT_EQ(Cell(grid, 2, 2), "-4.25");

        Click(w, kNext);
        EXPECT_FALSE(Enabled(w, kNext));
        EXPECT_TRUE(Enabled(w, kFinish));
        // One line a target: its display name (else its name) and its description.
        auto* list = qobject_cast<QListWidget*>(wl_get_dlg_item(w, kTargets));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text().toStdString(), "Meter\twhere it is");
        // This target has neither a display name nor a description, so its own name stands in and
        // nothing follows the tab.
        EXPECT_EQ(list->item(1)->text().toStdString(), "kwh\t");
        EXPECT_EQ(list->item(2)->text().toStdString(), "Id\tits number");
        // Assigned last field first, to show that the stored order comes from the file and not
        // from the order of choosing.
        Assign(w, kKwh, 2);
        Assign(w, kMeter, 0);
        Click(w, kFinish);
    });
    ASSERT_EQ(answer, 1);
    const SL_SPEC::Body& s = *spec.body();
    // The order is tab, comma, then the text of Others, although comma was set before the test
    // touched anything.
    EXPECT_STREQ(s.separators, "\t,;");
    EXPECT_EQ(s.text_qualifier, '"');
    EXPECT_EQ(s.merge_separators, 1);
    EXPECT_EQ(s.fields_fixed, 0);
    EXPECT_EQ(s.skip, 2u);
    // The fields in the file's order: the day no target takes keeps its place.
    ASSERT_EQ(spec.get_numcols(), 4);
    EXPECT_EQ(Name(spec, 0), "meter");
    EXPECT_EQ(Name(spec, 1), "<none>");
    EXPECT_EQ(Name(spec, 2), "kwh");
    EXPECT_EQ(Name(spec, 3), "id");
    EXPECT_EQ(s.columns[3].included, 0) << "no field for the id";
    // The unassigned day is still an included column. It reads as an empty text, not as "-", and
    // so keeps the third field under kwh.
    EXPECT_EQ(Read(spec, file), (Lines{"North||12.5", "South||7", "East; annex||-4.25"}));
}

TEST_F(FlatWizard, TheSeparatorsTheSecondStepShowsAreTheOnesKept) {
    const std::string file = Write("plain.csv", "a,1\nb,2\n");
    const int answer = Define(spec, file, [](HWND w) {
        // Step 2 is left without touching a box, so the separators stored must be the ones it
        // showed on opening.
        Click(w, kNext);
        EXPECT_TRUE(Checked(w, kComma));
        EXPECT_EQ(Cell(Grid(w), 0, 1), "1") << "the preview splits as the boxes say";
        Click(w, kNext);
        Assign(w, kMeter, 0);
        Assign(w, kId, 1);
        Click(w, kFinish);
    });
    ASSERT_EQ(answer, 1);
    EXPECT_STREQ(spec.body()->separators, ",");
    EXPECT_EQ(Read(spec, file), (Lines{"a|1", "b|2"}));
}

TEST_F(FlatWizard, ColumnBoundariesAreSetAndRemovedByClicksInThePreview) {
    // Three records of exactly 64 bytes with no line ends between them. In each the id takes bytes
    // 0 to 3, the name 4 to 13 and the value the rest, padded with blanks.
    std::string records;
    for (const char* r : {"0001North     12.5", "0002South     7", "0003East      -4.25"})
        records += std::string(r) + std::string(64 - std::strlen(r), ' ');
    const std::string file = Write("fixed.dat", records);
    const int answer = Define(spec, file, [&](HWND w) {
        Click(w, kFixedRecords);
        Type(w, kRecordLength, "64");
        Click(w, kFixedFields);
        Click(w, kNext);
        EXPECT_TRUE(Enabled(w, kBack));
        EXPECT_TRUE(Enabled(w, kNext));
        EXPECT_FALSE(Enabled(w, kFinish));
        EXPECT_EQ(Button(w, kTab), nullptr) << "step 3, not step 2";
        HWND grid = Grid(w);
        ASSERT_NE(grid, nullptr);
        // Texts lose their trailing blanks, as the reader's do.
        EXPECT_EQ(Cell(grid, 0, 0), "0001North     12.5");
        EXPECT_EQ(Cell(grid, 0, 1), "");
        EXPECT_EQ(Chars(grid, 0), 64);
        EXPECT_EQ(Rows(grid), 3);

        DoubleClick(grid, 0, 10);
        // Splitting at 10 divides the 64 characters into 10 and 54; the total stays the same
        // through every split and merge.
        EXPECT_EQ(Chars(grid, 0), 10);
        EXPECT_EQ(Chars(grid, 1), 54);
        EXPECT_EQ(Cell(grid, 0, 0), "0001North");
        // Only trailing blanks are dropped. The second column begins at byte 10, and the four
        // blanks before the number at byte 14 stay.
        EXPECT_EQ(Cell(grid, 0, 1), "    12.5");
        // Position 0 is the column's left boundary, and clicking on a boundary removes it.
        DoubleClick(grid, 1, 0);
        EXPECT_EQ(Chars(grid, 0), 64) << "merged back";
        EXPECT_EQ(Chars(grid, 1), 0);
        EXPECT_EQ(Cell(grid, 0, 0), "0001North     12.5");

        // id | meter | kwh, the last by clicking a right boundary away and back.
        DoubleClick(grid, 0, 4);
        // The widths are now 4, 10 and 50.
        DoubleClick(grid, 1, 10);
        EXPECT_EQ(Cell(grid, 1, 1), "South");
        // Position 10 of a column 10 wide is its right boundary. The click still lands inside the
        // column because it is drawn one character wider than its text. Removing the boundary
        // joins 10 and 50 into 60, and the same click afterwards sets it again.
        DoubleClick(grid, 1, 10);
        EXPECT_EQ(Chars(grid, 1), 60) << "a click on the right boundary removes it";
        DoubleClick(grid, 1, 10);
        EXPECT_EQ(Cell(grid, 2, 2), "-4.25");

        Click(w, kNext);
        grid = Grid(w);
        ASSERT_NE(grid, nullptr);
        for (int c : {0, 1, 2, 3}) EXPECT_EQ(Heading(grid, c), "Undefined") << c;
        EXPECT_EQ(Cell(grid, 0, 1), "North");
        Assign(w, kId, 0);
        Assign(w, kMeter, 1);
        EXPECT_EQ(Heading(grid, 0), "Id");
        EXPECT_EQ(Heading(grid, 1), "Meter");
        // kwh takes column 1 from meter, which then has no column.
        Assign(w, kKwh, 1);
        EXPECT_EQ(Heading(grid, 1), "kwh") << "one target a column";
        Assign(w, kKwh, 2);
        // A target sits on one column at most, so moving kwh to column 2 frees column 1.
        EXPECT_EQ(Heading(grid, 1), "Undefined");
        EXPECT_EQ(Heading(grid, 2), "kwh");
        // Back to the boundaries, kept, and on again.
        Click(w, kBack);
        EXPECT_EQ(Chars(Grid(w), 1), 10);
        Click(w, kNext);
        // meter lost its column to kwh before the step back, so the targets are assigned afresh
        // here.
        Assign(w, kId, 0);
        Assign(w, kMeter, 1);
        Assign(w, kKwh, 2);
        Click(w, kFinish);
    });
    ASSERT_EQ(answer, 1);
    const SL_SPEC::Body& s = *spec.body();
    EXPECT_EQ(s.fields_fixed, 1);
    EXPECT_EQ(s.records_fixed, 1);
    EXPECT_EQ(s.record_length, 64);
    ASSERT_EQ(spec.get_numcols(), 3);
    EXPECT_EQ(Name(spec, 0), "id");
    EXPECT_EQ(Name(spec, 1), "meter");
    EXPECT_EQ(Name(spec, 2), "kwh");
    EXPECT_EQ(s.columns[1].start, 4);
    EXPECT_EQ(s.columns[1].width, 10) << "the text length is the column's width";
    // Each start is the sum of the widths before it, 4 + 10, and the last column takes what
    // remains of the record, 64 - 14 = 50.
    EXPECT_EQ(s.columns[2].start, 14);
    EXPECT_EQ(s.columns[2].width, 50);
    EXPECT_EQ(Read(spec, file), (Lines{"1|North|12.5", "2|South|7", "3|East|-4.25"}));
}

TEST_F(FlatWizard, ABoundaryPastTheLastColumnIsRefusedWithAMessage) {
    const std::string file = Write("long.dat", std::string(70, 'x'));
    Define(spec, file, [&](HWND w) {
        Click(w, kFixedFields);
        Click(w, kNext);
        // Each message cuts one character off column c and pushes the rest into c + 1. After 63 of
        // them, columns 0 to 62 hold one character each and all 64 columns are in use. Being sent
        // and not posted, they need no flush.
        for (int c = 0; c < 63; ++c) wl_send_message(w, kSplit, static_cast<WPARAM>(c), 1);
        HWND grid = Grid(w);
        EXPECT_EQ(Chars(grid, 62), 1);
        // A line is laid out over 256 characters, so 193 remain for the last column.
        EXPECT_EQ(Chars(grid, 63), 256 - 63) << "the last column holds the rest of a line";
        EXPECT_EQ(prompts.shown().size(), 0u);
        wl_send_message(w, kSplit, 63, 3);
        EXPECT_EQ(Chars(grid, 63), 256 - 63) << "nothing is pushed out";
        // The line has 70 characters and 63 lie in the columns before, which leaves 7.
        EXPECT_EQ(Cell(grid, 0, 63), "xxxxxxx");
        Click(w, kCancel);
    });
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("64 columns at most"), std::string::npos) << prompts.last().text;
}

TEST_F(FlatWizard, AFixedTargetOnAColumnWithoutCharactersIsRefused) {
    const std::string file = Write("short.txt", "0001North\n");
    const int answer = Define(spec, file, [&](HWND w) {
        Click(w, kFixedFields);
        Click(w, kNext);
        DoubleClick(Grid(w), 0, 4);
        Click(w, kNext);
        Assign(w, kId, 0);
        // One split at 4 gives columns of 4 and 252 characters, so the third has none. The message
        // counts columns from 1 and calls index 2 column 3.
        Assign(w, kMeter, 2);
        Click(w, kFinish);
        EXPECT_TRUE(wl_is_window(w) && w->isVisible()) << "still open";
        // The refused Finish leaves the wizard usable: moving meter to a column with characters is
        // enough for the next one to succeed.
        Assign(w, kMeter, 1);
        Click(w, kFinish);
    });
    ASSERT_EQ(answer, 1);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Column 3 of the preview holds no characters; assign a column that does.");
    EXPECT_EQ(Read(spec, file), (Lines{"1|North"}));
}

TEST_F(FlatWizard, ARecordOfSixtyFourFieldsOfSixtyFourCharactersPreviewsWhole) {
    std::string line;
    // Each field repeats a character of its own, from '0' to 'o', so a shifted field shows at once
    // and none of them is a comma. The line comes to 64 * 64 characters and 63 commas, 4159 in
    // all.
    for (int f = 0; f < 64; ++f) line += (f ? "," : "") + std::string(64, static_cast<char>('0' + f % 64));
    const std::string file = Write("wide.csv", line + "\n");
    Define(spec, file, [](HWND w) {
        Click(w, kNext);
        HWND grid = Grid(w);
        ASSERT_NE(grid, nullptr);
        for (int f = 0; f < 64; ++f) EXPECT_EQ(Cell(grid, 0, f), std::string(64, static_cast<char>('0' + f))) << f;
        Click(w, kCancel);
    });
}

TEST_F(FlatWizard, FinishWithoutAnAssignedFieldSaysSoAndStays) {
    const std::string file = Fixture("wizard-readings.txt");
    const int answer = Define(spec, file, [&](HWND w) {
        Click(w, kNext);
        Click(w, kNext);
        Click(w, kFinish);
        EXPECT_TRUE(wl_is_window(w) && w->isVisible()) << "still open";
        EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
        // Back goes to the separators for separated fields.
        Click(w, kBack);
        EXPECT_TRUE(Button(w, kComma) != nullptr);
        Click(w, kCancel);
    });
    // The refused Finish stores nothing, so leaving by Cancel afterwards answers 0 like any other
    // Cancel.
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("No field is assigned"), std::string::npos) << prompts.last().text;
}

// A layout of the caller's own, to compare after the wizard.
void Layout(SL_SPEC& spec) {
    SL_COLINFOHEADER h(0, 2);
    *h.colinfo(0) = {SL_FIELD, SL_C_CHAR, 0, 8, 8, 0, 0, "code", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_DOUBLE, 0, 0, 0, 0, 0, "value", nullptr, nullptr, 0};
    // The two columns fill the record length of 14 set below, 8 + 6.
    const SL_COLINFOSPEC cols[2] = {{1, 0, 8}, {1, 8, 6}};
    spec.set_columns(&h, cols);
    SL_SPEC::Body& b = *spec.body();
    b.fields_fixed = 1;
    b.records_fixed = 1;
    b.record_length = 14;
    b.skip = 4;
    std::strcpy(b.separators, "|");
    b.text_qualifier = '\'';
    b.merge_separators = 0;
}

std::string Describe(const SL_SPEC& spec) {
    const SL_SPEC::Body& b = *spec.body();
    char head[64];
    // Layout gives "11 14 4 [|] '0": the two fixed flags, length and skip, separators, then
    // qualifier and merge flag. Each column follows as name:included/start/width.
    std::snprintf(head, sizeof head, "%d%d %u %u [%s] %c%d", b.fields_fixed, b.records_fixed,
                  unsigned{b.record_length}, b.skip, b.separators, b.text_qualifier, b.merge_separators);
    std::string out = head;
    for (int c = 0; c < spec.get_numcols(); ++c) {
        char col[64];
        std::snprintf(col, sizeof col, " %s:%d/%u/%u", Name(spec, c).c_str(), b.columns[c].included,
                      unsigned{b.columns[c].start}, unsigned{b.columns[c].width});
        out += col;
    }
    return out;
}

TEST_F(FlatWizard, CancelAndTheCloseBoxLeaveTheLayoutAsItWas) {
    const std::string file = Fixture("wizard-readings.txt");
    Layout(spec);
    const std::string before = Describe(spec);
    EXPECT_EQ(before, "11 14 4 [|] '0 code:1/0/8 value:1/8/6");
    // The second pass uses the same spec, so it also shows that the first pass left nothing
    // behind.
    for (bool closeBox : {false, true}) {
        const int answer = Define(spec, file, [closeBox](HWND w) {
            EXPECT_TRUE(Checked(w, kByLines)) << "the wizard starts from a new layout";
            // The script changes the start, the separators and a target first, so there is
            // something to discard on every page.
            Type(w, kDataBegins, "2");
            Click(w, kNext);
            Click(w, kTab);
            Click(w, kNext);
            Assign(w, kMeter, 0);
            if (closeBox) w->close();
            else Click(w, kCancel);
        });
        EXPECT_EQ(answer, 0) << closeBox;
        EXPECT_EQ(Describe(spec), before) << closeBox;
        // The body's pointer to the wizard must be null again once the wizard is gone.
        EXPECT_EQ(spec.body()->wizard, nullptr);
    }
    EXPECT_EQ(prompts.shown().size(), 0u);
}

TEST_F(FlatWizard, AFileThatCannotBeOpenedIsSaidAndNothingChanges) {
    Layout(spec);
    const std::string before = Describe(spec);
    const std::string missing = Fixture("no-such-file.txt");
    Targets t;
    SL_SPECDEF request(7);
    request.targets = &t.header;
    request.file_name = missing.c_str();
    // Called directly and not through Define, which would report that no wizard appeared.
    EXPECT_EQ(spec.define(&request), 0);
    EXPECT_EQ(Describe(spec), before);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find(missing), std::string::npos) << prompts.last().text;
    EXPECT_NE(prompts.last().text.find("could not be opened"), std::string::npos) << prompts.last().text;
    // Without targets there is nothing to assign: no wizard, nothing said.
    SL_SPECDEF none(0);
    // This request names the missing file too, yet no second message comes: the lack of targets is
    // noticed before the file is tried.
    none.file_name = missing.c_str();
    EXPECT_EQ(spec.define(&none), 0);
    EXPECT_EQ(spec.define(nullptr), 0);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
}

// Each page as it looks, for a person to check (build/test-artefacts/storage).
TEST_F(FlatWizard, Screenshots) {
    // mkpath creates missing parents and also succeeds when the folder exists. QImage::save
    // creates no folders itself.
    QDir().mkpath(QString::fromUtf8(KB_TEST_OUTPUT) + "/storage");
    auto shoot = [](HWND w, const char* name) {
        // Only the saving is checked; no picture is compared with another.
        EXPECT_TRUE(w->grab().toImage().save((QString::fromUtf8(KB_TEST_OUTPUT) + "/storage/") + QString::fromUtf8(name)))
            << name;
    };
    Define(spec, Fixture("wizard-readings.txt"), [&](HWND w) {
        Type(w, kDataBegins, "3");
        shoot(w, "flat_wizard_step1.png");
        Click(w, kNext);
        Type(w, kOthersText, ";");
        shoot(w, "flat_wizard_step2.png");
        Click(w, kNext);
        Assign(w, kMeter, 0);
        Assign(w, kKwh, 2);
        shoot(w, "flat_wizard_step4.png");
        // From the targets, Back leads to the separators and then to step 1. Steps 2 and 3 are
        // alternatives, so fixed fields must be chosen there before the page with the boundaries
        // can appear, and that is why its picture is taken last.
        Click(w, kBack);
        Click(w, kBack);
        Click(w, kFixedFields);
        Click(w, kNext);
        DoubleClick(Grid(w), 0, 5);
        shoot(w, "flat_wizard_step3.png");
        Click(w, kCancel);
    });
}

}  // namespace
