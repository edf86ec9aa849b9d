// Selection, the edit line's commit, the clipboard, Fill Down, rows, sorted
// rows and Save Selection.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <csignal>

#include "appkit/tests/GridTestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using gridtest::GridFixture;

class GridEdit : public GridFixture {
protected:
    void Key(HWND w, int code, bool shift = false) { Char(w, code, shift); }
    // Types into the edit line as the user would.
    void Type(HWND w, const char* text) {
        auto* e = qobject_cast<QLineEdit*>(G(w).edit);
        ASSERT_NE(e, nullptr);
        e->setText(QString::fromUtf8(text));
        e->setModified(true);
    }
    std::string EditText(HWND w) { return qobject_cast<QLineEdit*>(G(w).edit)->text().toStdString(); }
    void Select(HWND w, int r0, int c0, int r1, int c1) {
        wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(r0, c0));
        G(w).view.end_row = r1;
        G(w).view.end_col = c1;
        G(w).view.prev = static_cast<al::ViewWords&>(G(w).view);
    }
    ui::ScriptedPrompts prompts;
};

struct Move {
    int fromRow, fromCol, key;
    int toRow, toCol;
};

TEST_F(GridEdit, MovesWrapAtTheEdges) {
    // 3 rows, 4 columns: right from the last column goes to column 0 of the next row, and so on.
    const Move moves[] = {
        {0, 3, 39, 1, 0},  // right past the last column: next row, column 0
        {2, 3, 39, 0, 0},  // ... after the last row, row 0
        {2, 1, 40, 0, 2},  // down past the last row: row 0 of the next column
        {2, 3, 40, 0, 0},  // ... after the last column, column 0
        {0, 2, 38, 2, 1},  // up before row 0: last row of the previous column
        {0, 0, 38, 2, 3},  // ... before column 0, the last column
        {1, 0, 37, 0, 3},  // left before column 0: last column of the previous row
        {0, 0, 37, 2, 3},  // ... before row 0, the last row
        {1, 1, 34, 2, 1},  // page down stops at the last row
        {1, 1, 33, 0, 1},  // page up stops at row 0
        {1, 1, 35, 1, 3},  // End: last column
        {1, 3, 35, 2, 3},  // End again: last row
        {1, 2, 36, 1, 0},  // Home: column 0
        {1, 0, 36, 0, 0},  // Home again: row 0
    };
    HWND w = Make(Desc(3, 4));
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.fromRow << "," << m.fromCol << " key " << m.key);
        Select(w, m.fromRow, m.fromCol, m.fromRow, m.fromCol);
        Key(w, m.key);
        EXPECT_EQ(G(w).view.anchor_row, m.toRow);
        EXPECT_EQ(G(w).view.anchor_col, m.toCol);
        EXPECT_EQ(G(w).view.end_row, m.toRow);
        EXPECT_EQ(G(w).view.end_col, m.toCol);
    }
}

TEST_F(GridEdit, ShiftMovesTheOtherCornerAndScrollsIt) {
    HWND w = Make(Desc(10, 4));
    Select(w, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) Key(w, 40, true);
    EXPECT_EQ(G(w).view.anchor_row, 0);
    EXPECT_EQ(G(w).view.end_row, 5);
    EXPECT_EQ(G(w).view.top_row, 2);  // the moved corner is the last row in view
}

TEST_F(GridEdit, CommitStoresTheAnswerAndARefusalUndoesTheMove) {
    HWND w = Make(Desc(3, 3));
    Select(w, 0, 0, 0, 0);
    G(w).LoadEditor();
    EXPECT_EQ(EditText(w), "r0c0");
    Type(w, "typed");
    Key(w, 39);
    EXPECT_EQ(Text(w, 0, 0), "typed");
    EXPECT_EQ(G(w).view.anchor_col, 1);
    EXPECT_EQ(EditText(w), "r0c1");
    auto twos = owner.Codes(2);
    ASSERT_EQ(twos.size(), 1u);
    EXPECT_EQ(twos[0].text, "typed");
    // Refused: the cell keeps its text and the current cell stays.
    owner.refuseCommits = true;
    Type(w, "nope");
    Key(w, 39);
    EXPECT_EQ(Text(w, 0, 1), "r0c1");
    EXPECT_EQ(G(w).view.anchor_col, 1);
    EXPECT_EQ(EditText(w), "nope");
    EXPECT_EQ(wl_send_message(w, AL_TM_MODIFIED, 0, 0), 1);
    // The next move goes through (the refused text is no longer marked modified).
    Key(w, 39);
    EXPECT_EQ(G(w).view.anchor_col, 2);
    EXPECT_EQ(EditText(w), "r0c2");
}

TEST_F(GridEdit, EnterSkipsReadOnlyCellsAndInsertsPastTheLastColumn) {
    HWND w = Make(Desc(2, 3, AL_TS_ENTER_INSERTS));
    al_table_range ro{1, 0, 1, 0};
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    Select(w, 0, 0, 0, 0);
    Key(w, 13);
    EXPECT_EQ(G(w).view.anchor_col, 2);  // column 1 of row 0 is read-only
    Key(w, 13);
    EXPECT_EQ(G(w).rows, 3);  // a row inserted after row 0
    EXPECT_EQ(G(w).view.anchor_row, 1);
}

TEST_F(GridEdit, CopyCutsTheFinalLineEndAndCopiesLabels) {
    owner.cells[{0, 0}] = "";
    owner.heads[{0, 0}] = "A";
    owner.heads[{0, 1}] = "B";
    owner.labels[0] = "x";
    owner.labels[1] = "y";
    al_table_desc d = Desc(2, 2);
    d.row_label_chars = 3;
    HWND w = Make(d);
    Select(w, 0, 0, 0, 0);
    wl_send_message(w, WM_COPY, 0, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "");
    Select(w, 0, 0, 1, 1);
    wl_send_message(w, WM_COPY, 0, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "\tr0c1\r\nr1c0\tr1c1");
    wl_send_message(w, AL_TM_COPY_LABELS, 0, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "\tA\tB\r\nx\t\tr0c1\r\ny\tr1c0\tr1c1");
    EXPECT_EQ(G(w).copy_labels, 0);
}

struct PasteCase {
    const char* name;
    const char* text;
    int r0, c0, r1, c1;  // selection
    bool ok;
    const char* message;
    int endRow, endCol;
};

TEST_F(GridEdit, PasteShapes) {
    const PasteCase cases[] = {
        {"two lines ending CR LF into one cell", "a\tb\r\nc\td\r\n", 1, 1, 1, 1, true, nullptr, 2, 2},
        {"LF line ends", "a\nb\n", 0, 0, 0, 0, true, nullptr, 1, 0},
        {"CR line ends", "a\rb", 0, 0, 0, 0, true, nullptr, 1, 0},
        {"3 x 2 into a 2 x 3 selection", "a\tb\tc\r\nd\te\tf", 0, 0, 1, 2, true, nullptr, 1, 2},
        {"2 columns into a 3-column selection", "a\tb\r\nc\td", 0, 0, 1, 2, false,
         "Copy and paste areas are different shapes.", 0, 0},
        {"past the last column", "a\tb\tc\td\te", 0, 1, 0, 1, false, "Copy and paste areas are different shapes.", 0,
         0},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        owner.seen.clear();
        HWND w = Make(Desc(4, 4));
        Select(w, c.r0, c.c0, c.r1, c.c1);
        ui::clipboard::SetText(c.text);
        prompts.clear();
        wl_send_message(w, WM_PASTE, 0, 0);
        if (c.ok) {
            EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
            EXPECT_EQ(G(w).view.end_row, c.endRow);
            EXPECT_EQ(G(w).view.end_col, c.endCol);
            EXPECT_EQ(Text(w, c.r0, c.c0), "a");
            EXPECT_FALSE(owner.Codes(2).empty());  // each field revalidated
            EXPECT_EQ(G(w).modified, 1);
        } else {
            ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
            EXPECT_EQ(prompts.last().text, c.message);
            EXPECT_EQ(prompts.last().title, "Paste");
            EXPECT_EQ(Text(w, c.r0, c.c0), "r" + std::to_string(c.r0) + "c" + std::to_string(c.c0));
        }
    }
    EXPECT_EQ(Text(made[0], 2, 1), "c");
    EXPECT_EQ(Text(made[0], 2, 2), "d");
    EXPECT_EQ(Text(made[0], 3, 1), "r3c1");  // the final line end added no row
}

TEST_F(GridEdit, PasteRefusesReadOnlyCellsAndReportsCutFields) {
    int chars[] = {80, 80};
    al_table_desc d = Desc(3, 2);
    d.col_chars = chars;
    HWND w = Make(d);
    al_table_range ro{1, 1, 1, 1};
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    Select(w, 0, 1, 0, 1);
    ui::clipboard::SetText("a\nb");
    wl_send_message(w, WM_PASTE, 0, 0);
    EXPECT_EQ(prompts.last().text, "You can not modify all affected cells.");
    EXPECT_EQ(Text(w, 0, 1), "r0c1");
    // A 70-character field is cut to 63 and the cut is said.
    prompts.clear();
    Select(w, 2, 0, 2, 0);
    ui::clipboard::SetText(std::string(70, 'x'));
    wl_send_message(w, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(w, 2, 0), std::string(63, 'x'));
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "1 pasted field was longer than 63 characters and was cut.");
}

TEST_F(GridEdit, FillDownAsksForOneRowAndSkipsReadOnlyCells) {
    HWND w = Make(Desc(4, 3, AL_TS_FILL_DOWN | AL_TS_CHECKS));
    al_table_range ro{2, 2, 2, 2};  // cell (2, 2)
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    al_table_cell chk{};
    chk.what = 1 | 4;
    chk.row = 1;
    chk.col = 0;
    chk.state = 1;
    chk.align = 2;
    wl_send_message(w, AL_TM_SET_CELL, 0, reinterpret_cast<LPARAM>(&chk));
    // One column of one row: string 4, then filled to the last row.
    Select(w, 1, 0, 1, 0);
    prompts.answerMsgBox(ui::mb::OK);
    wl_send_message(w, AL_TM_FILL_DOWN, 0, 0);
    EXPECT_EQ(prompts.last().text, "About to fill 3 rows in selected column.  Continue?");
    EXPECT_EQ(prompts.last().title, "Table");
    EXPECT_EQ(prompts.last().style, 33);
    EXPECT_EQ(Text(w, 3, 0), "r1c0");
    EXPECT_EQ(*G(w).CellFlags(3, 0) & 0x31, 0x21);  // check state and alignment copied
    // Two columns: string 5; Cancel stops.
    Select(w, 0, 0, 0, 1);
    prompts.answerMsgBox(ui::mb::Cancel);
    wl_send_message(w, AL_TM_FILL_DOWN, 0, 0);
    EXPECT_EQ(prompts.last().text, "About to fill 4 rows in 2 columns.  Continue?");
    EXPECT_EQ(Text(w, 1, 1), "r1c1");
    // Several rows selected: no question; the read-only cell stays.
    prompts.clear();
    Select(w, 0, 1, 3, 2);
    wl_send_message(w, AL_TM_FILL_DOWN, 0, 0);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
    EXPECT_EQ(Text(w, 3, 1), "r0c1");
    EXPECT_EQ(Text(w, 2, 2), "r2c2");
    EXPECT_EQ(Text(w, 3, 2), "r0c2");
}

TEST_F(GridEdit, InsertAndDeleteRowsMoveTextsAndLabelsNotFlags) {
    owner.labels = {{0, "L0"}, {1, "L1"}, {2, "L2"}};
    al_table_desc d = Desc(3, 2, AL_TS_ROW_EDIT);
    d.row_label_chars = 3;
    d.key_col = 1;
    HWND w = Make(d);
    al_table_range ro{0, 1, 0, 1};
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    wl_send_message(w, AL_TM_INSERT_ROW, 0, 1);
    EXPECT_EQ(G(w).rows, 3 + 1);
    EXPECT_EQ(G(w).rows_alloc, 4 + 15);
    EXPECT_EQ(Text(w, 1, 0), "");
    EXPECT_EQ(Text(w, 2, 0), "r1c0");
    EXPECT_EQ(G(w).RowLabel(2), "L1");
    EXPECT_TRUE(*G(w).CellFlags(1, 0) & 0x02);  // the flag stayed with row 1
    EXPECT_EQ(G(w).view.anchor_col, 1);          // the key column
    EXPECT_EQ(G(w).view.anchor_row, 1);
    // Delete the last row while it is current: the current row moves up.
    Select(w, 3, 0, 3, 0);
    wl_send_message(w, AL_TM_DELETE_ROW, 0, 3);
    EXPECT_EQ(G(w).rows, 3);
    EXPECT_EQ(G(w).view.anchor_row, 2);
    EXPECT_EQ(G(w).modified, 1);
    for (int i = 0; i < 3; ++i) wl_send_message(w, AL_TM_DELETE_ROW, 0, 0);
    EXPECT_EQ(G(w).rows, 0);
    EXPECT_FALSE(G(w).edit->isEnabled());
    wl_send_message(w, AL_TM_DELETE_ROW, 0, 0);  // nothing without rows
    EXPECT_EQ(G(w).rows, 0);
}

TEST_F(GridEdit, SortedGridsPlaceAnEditedKeyAndAnAddedKey) {
    owner.cells = {{{0, 0}, "b"}, {{1, 0}, "d"}, {{2, 0}, "f"}};
    owner.labels = {{0, "L0"}, {1, "L1"}, {2, "L2"}};
    al_table_desc d = Desc(3, 2, AL_TS_SORTED);
    d.row_label_chars = 3;
    HWND w = Make(d);
    // Editing row 0's key to "e" moves the row between "d" and "f"; the current cell follows it.
    Select(w, 0, 0, 0, 0);
    G(w).LoadEditor();
    Type(w, "e");
    Key(w, 39);
    EXPECT_EQ(Text(w, 0, 0) + Text(w, 1, 0) + Text(w, 2, 0), "def");
    EXPECT_EQ(Text(w, 1, 1), "r0c1");  // the row's other texts moved with it
    EXPECT_EQ(G(w).RowLabel(1), "L1");  // labels do not
    EXPECT_EQ(G(w).view.anchor_row, 1);
    EXPECT_EQ(G(w).view.anchor_col, 1);
    // Find or add: an existing key is found, a new one is inserted in order.
    EXPECT_EQ(wl_send_message(w, AL_TM_FIND_KEY, 0, reinterpret_cast<LPARAM>("f")), 2);
    EXPECT_EQ(wl_send_message(w, AL_TM_FIND_KEY, 1, reinterpret_cast<LPARAM>("a")), 0);
    EXPECT_EQ(wl_send_message(w, AL_TM_FIND_KEY, 0, reinterpret_cast<LPARAM>("z")), 4);
    EXPECT_EQ(Text(w, 0, 0) + Text(w, 1, 0) + Text(w, 2, 0) + Text(w, 3, 0) + Text(w, 4, 0), "adefz");
}

TEST_F(GridEdit, SaveSelectionWritesQuotedFieldsAndAddsTheExtensionOnlyWithoutOne) {
    QTemporaryDir dir;
    owner.heads[{0, 0}] = "H\"1";
    owner.heads[{0, 1}] = "H2";
    owner.labels[0] = "a";
    owner.cells[{1, 1}] = "a\"b,c";
    al_table_desc d = Desc(2, 2);
    d.row_label_chars = 2;
    HWND w = Make(d);
    Select(w, 1, 1, 1, 1);  // one cell: the whole table
    std::string base = dir.path().toStdString() + "/Out";
    prompts.answerFiles({base});
    wl_send_message(w, WM_COMMAND, 40004, 0);
    EXPECT_EQ(prompts.last().request.title, "Save Selection");
    EXPECT_EQ(prompts.last().request.fileName, "table.csv");
    EXPECT_TRUE(prompts.last().request.overwritePrompt);
    QFile f(QString::fromStdString(base + ".csv"));  // the case of the name kept
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(),
              ",\"H\"\"1\",\"H2\"\r\n"
              "\"a\",\"r0c0\",\"r0c1\"\r\n"
              "\"\",\"r1c0\",\"a\"\"b,c\"\r\n");
    // A dot in a folder name is no extension; one in the file name is.
    QDir(dir.path()).mkdir(QStringLiteral("v1.2"));
    std::string inDotted = dir.path().toStdString() + "/v1.2/sel";
    Select(w, 0, 0, 0, 1);
    prompts.answerFiles({inDotted});
    wl_send_message(w, WM_COMMAND, 40004, 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(inDotted + ".csv")));
    std::string named = dir.path().toStdString() + "/sel.txt";
    prompts.answerFiles({named});
    wl_send_message(w, WM_COMMAND, 40004, 0);
    QFile g(QString::fromStdString(named));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll().toStdString(), ",\"H\"\"1\",\"H2\"\r\n\"a\",\"r0c0\",\"r0c1\"\r\n");
    // A file that cannot be made is said, not passed over.
    prompts.clear();
    prompts.answerFiles({dir.path().toStdString() + "/missing/x.csv"});
    wl_send_message(w, WM_COMMAND, 40004, 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().title, "Error saving file");
}

TEST_F(GridEdit, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/old.csv";
    {
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    HWND w = Make(Desc(2, 2));
    Select(w, 1, 1, 1, 1);
    prompts.answerFiles({path});
    // No file may grow past 8 bytes: the table's text fails part way.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const rlimit small{8, was.rlim_max};
    auto* const before = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    wl_send_message(w, WM_COMMAND, 40004, 0);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, before);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().title, "Error saving file");
    EXPECT_EQ(prompts.last().text, "The disk may be full.");
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.csv")}) << "no temporary left";
}

TEST_F(GridEdit, CutResetsTheSelectionOrRefusesReadOnlyCells) {
    HWND w = Make(Desc(2, 2, AL_TS_CUT));
    Select(w, 0, 0, 0, 1);
    wl_send_message(w, WM_CUT, 0, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "r0c0\tr0c1");
    EXPECT_EQ(Text(w, 0, 0), "");
    al_table_range ro{1, 1, 1, 1};
    wl_send_message(w, AL_TM_SET_READONLY, 0, reinterpret_cast<LPARAM>(&ro));
    Select(w, 1, 0, 1, 1);
    wl_send_message(w, WM_CUT, 0, 0);
    EXPECT_EQ(prompts.last().text, "You can not modify all selected cells.");
    EXPECT_EQ(prompts.last().title, "Cut");
    EXPECT_EQ(Text(w, 1, 0), "r1c0");
}

}  // namespace

namespace {

using RecordForm = GridEdit;

TEST_F(RecordForm, TheListFollowsTheFieldsAndARefusalPutsItBack) {
    owner.heads = {{{0, 0}, "Name"}, {{0, 1}, "City"}, {{0, 2}, "Zip"}, {{0, 3}, "Phone"}};
    al_table_desc d = Desc(1, 4, AL_TS_RECORD);
    d.height = 200;
    d.width = 300;
    HWND w = Make(d);
    auto* list = qobject_cast<QListWidget*>(G(w).list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(G(w).list_label_width, 5 * 6);
    // Down moves to the next field; the list selects it.
    Key(w, 40);
    EXPECT_EQ(G(w).view.anchor_col, 1);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(0)->isSelected());
    // Choosing items in the list selects that range of fields.
    list->item(2)->setSelected(true);
    EXPECT_EQ(G(w).view.anchor_col, 1);
    EXPECT_EQ(G(w).view.end_col, 2);
    // A refused commit puts the list's selection back.
    owner.refuseCommits = true;
    Type(w, "x");
    list->item(3)->setSelected(true);
    EXPECT_EQ(G(w).view.anchor_col, 1);
    EXPECT_EQ(G(w).view.end_col, 2);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(3)->isSelected());
    EXPECT_EQ(Text(w, 0, 1), "r0c1");
}

}  // namespace
