// The grid's exported subclass procedures (edit line, record-form list box),
// the colour-change hook, the pop-up grid's focus rule, the context menu and
// the class registration.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "appkit/Library.h"
#include "appkit/tests/GridTestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/DeviceContext.h"
#include "toolkit/window/WindowState.h"

namespace {

using gridtest::GridFixture;

class GridControls : public GridFixture {
protected:
    // Runs even when a fatal assertion ends a test early. The menu choosers capture a test's
    // locals by reference, so one left in place would point at variables that are gone.
    void TearDown() override {
        al::SetMenuChooserForTests(nullptr);
        al::SetControlForTests(-1);
        GridFixture::TearDown();
    }
    // Packs x into the low 16 bits and y into the high 16, as mouse messages carry them: Point(4,
    // 4) is 0x00040004. The masks keep a negative x from spilling into y.
    static LPARAM Point(int x, int y) {
        return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
    }
    QLineEdit* Edit(HWND w) { return qobject_cast<QLineEdit*>(G(w).edit); }
    // The edit line's procedure, as the subclass sees a message.
    LRESULT EditMessage(HWND w, uint32_t message, WPARAM wParam, bool ctrl = false, bool shift = false) {
        // KeyScope takes shift before ctrl, the reverse of this method's own parameters. The key
        // state holds while the object lives, which covers the call below.
        al::KeyScope keys(shift, ctrl);
        return al_table_edit_proc(G(w).edit, message, wParam, 0);
    }
    // Puts the grid in a settled state on one cell. After the move, prev is made equal to the
    // present view so that no selection change is left over, typing is switched off, and the edit
    // line is loaded with the cell's text.
    void At(HWND w, int row, int col) {
        wl_send_message(w, AL_TM_SET_CURRENT, 0, Cell(row, col));
        G(w).view.prev = static_cast<al::ViewWords&>(G(w).view);
        G(w).typing = 0;
        G(w).LoadEditor();
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(GridControls, TheExportsAnswerTheirOrdinals) {
    EXPECT_EQ(al_ordinal(29), reinterpret_cast<void*>(&al_table_edit_proc));
    EXPECT_EQ(al_ordinal(80), reinterpret_cast<void*>(&al_table_list_proc));
    EXPECT_EQ(al_ordinal(43), reinterpret_cast<void*>(&al_table_syscolor_hook));
}

// The edit line's own keys, each from cell (1, 1) of a 4 x 3 grid.
TEST_F(GridControls, TheEditLinesKeys) {
    struct Case {
        const char* what;
        uint32_t message;
        WPARAM key;
        bool ctrl, typing;
        const char* typed;  // the edit line's text before, marked modified (null: as loaded)
        int anchorRow, anchorCol;
        const char* cell11;  // cell (1, 1) after
        const char* line;    // the edit line after
        int typingAfter;
    };
    // In the Enter case "new" is stored in (1, 1), the anchor moves to (1, 2) and the line loads
    // "r1c2". In the letter case the line shows "x" while the cell still holds "r1c1", because
    // typing alone commits nothing. Ctrl+A moves the anchor to (0, 0), so the line loads "r0c0".
    const Case cases[] = {
        {"Enter commits and moves on", WM_KEYDOWN, 13, false, false, "new", 1, 2, "new", "r1c2", 0},
        {"Enter's release is dropped", WM_KEYUP, 13, false, false, nullptr, 1, 1, "r1c1", "r1c1", 0},
        {"Escape discards the typing", WM_KEYDOWN, 27, false, true, "draft", 1, 1, "r1c1", "r1c1", 0},
        {"an arrow moves the cell", WM_KEYDOWN, 40, false, false, nullptr, 2, 1, "r1c1", "r2c1", 0},
        {"an arrow while typing moves the caret", WM_KEYDOWN, 40, false, true, nullptr, 1, 1, "r1c1", "r1c1", 1},
        {"Tab goes to the grid and ends typing", WM_CHAR, 9, false, true, nullptr, 1, 1, "r1c1", "r1c1", 0},
        {"a letter is typed into the line", WM_CHAR, 'x', false, false, "", 1, 1, "r1c1", "x", 0},
        {"plus is the grid's, not the cell's", WM_CHAR, '+', false, false, "", 1, 1, "r1c1", "", 0},
        {"character 1 is dropped", WM_CHAR, 1, false, false, "", 1, 1, "r1c1", "", 0},
        {"character 27 is dropped", WM_CHAR, 27, false, false, "", 1, 1, "r1c1", "", 0},
        {"Ctrl+A selects all", WM_KEYDOWN, 'A', true, false, nullptr, 0, 0, "r1c1", "r0c0", 0},
        {"A left-button release starts typing", WM_LBUTTONUP, 0, false, false, nullptr, 1, 1, "r1c1", "r1c1", 1},
    };
    HWND w = Make(Desc(4, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One grid serves all the cases, so the text of (1, 1) is put back each time; the Enter
        // case leaves "new" in it.
        al_table_cell cell{};
        cell.what = 2;
        cell.row = cell.col = 1;
        cell.text = const_cast<char*>("r1c1");
        wl_send_message(w, AL_TM_SET_CELL, 0, reinterpret_cast<LPARAM>(&cell));
        At(w, 1, 1);
        if (c.typed) {
            // QLineEdit::setText clears the modified mark, so the mark has to be set after it. A
            // commit depends on that mark to see the text as typed.
            Edit(w)->setText(QString::fromUtf8(c.typed));
            Edit(w)->setModified(true);
        }
        // This has to follow At, which sets typing to 0.
        G(w).typing = c.typing ? 1 : 0;
        EditMessage(w, c.message, c.key, c.ctrl);
        EXPECT_EQ(G(w).view.anchor_row, c.anchorRow);
        EXPECT_EQ(G(w).view.anchor_col, c.anchorCol);
        EXPECT_EQ(Text(w, 1, 1), c.cell11);
        EXPECT_EQ(Edit(w)->text().toStdString(), c.line);
        EXPECT_EQ(G(w).typing, c.typingAfter);
    }
    // Ctrl+C and WM_COPY sent to the edit line copy the grid's selection.
    At(w, 2, 0);
    // Both copies should leave the same "r2c0", so the clipboard is overwritten before each;
    // otherwise the second check could pass on the first one's text.
    ui::clipboard::SetText("before");
    EditMessage(w, WM_KEYDOWN, 'C', true);
    EXPECT_EQ(ui::clipboard::GetText(), "r2c0");
    ui::clipboard::SetText("before");
    EditMessage(w, WM_COPY, 0);
    EXPECT_EQ(ui::clipboard::GetText(), "r2c0");
}

TEST_F(GridControls, QtKeysReachTheEditLinesProcedure) {
    HWND w = Make(Desc(4, 3));
    At(w, 1, 1);
    QLineEdit* e = Edit(w);
    // These keys go through Qt's event path and not straight to the procedure, so the test also
    // covers the link from the widget to it. Down takes the anchor from (1, 1) to (2, 1).
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &down);
    EXPECT_EQ(G(w).view.anchor_row, 2);
    // A typed letter is left to the line, a typed "+" is not.
    e->clear();
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(e, &x);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QCoreApplication::sendEvent(e, &plus);
    EXPECT_EQ(e->text().toStdString(), "x");
    // Enter commits the line and moves along the row.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(e, &enter);
    // The Down above moved to row 2, so the "x" is stored in (2, 1) and Enter goes on to column 2.
    EXPECT_EQ(Text(w, 2, 1), "x");
    EXPECT_EQ(G(w).view.anchor_col, 2);
}

TEST_F(GridControls, ATypedKeyBringsTheCurrentCellBackIntoView) {
    HWND w = Make(Desc(20, 3));
    At(w, 1, 0);
    wl_send_message(w, WM_VSCROLL, 3, 0);  // a page down: row 1 out of view
    // Without this the test would prove nothing: if row 1 were still in view, no scrolling back
    // would be needed.
    ASSERT_GT(G(w).view.top_row, 1);
    EditMessage(w, WM_CHAR, 'q');
    EXPECT_EQ(G(w).view.top_row, 1);
    EXPECT_EQ(Edit(w)->text().toStdString(), "q");
}

// Where the focus goes when the edit line or the grid loses it.
TEST_F(GridControls, APopupGridClosesWhenTheFocusLeavesItAndItsControls) {
    // A plain widget that does not belong to the grid plays the other window.
    QWidget elsewhere;
    struct Case {
        const char* what;
        uint32_t style;
        bool fromEdit;
        int gaining;  // 0 none, 1 another window, 2 the grid, 3 its push button, 4 its edit line
        bool closes;
    };
    const Case cases[] = {
        {"edit to another window", AL_TS_POPUP, true, 1, true},
        {"edit to nowhere", AL_TS_POPUP, true, 0, true},
        {"edit to the grid", AL_TS_POPUP, true, 2, false},
        {"edit to its button", AL_TS_POPUP, true, 3, false},
        {"grid to another window", AL_TS_POPUP, false, 1, true},
        {"grid to its edit line", AL_TS_POPUP, false, 4, false},
        {"not a pop-up", 0, true, 1, false},
        {"not a pop-up, grid", 0, false, 0, false},
    };
    // Each case needs a grid of its own, since some of them close it. Every grid gets one button,
    // so the cases differ in style and focus alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        al_table_desc d = Desc(3, 2, c.style);
        d.button_texts = "Go";
        d.nid_base = 500;
        HWND w = Make(d);
        HWND gaining = c.gaining == 1   ? &elsewhere
                       : c.gaining == 2 ? w
                       : c.gaining == 3 ? G(w).button_windows.at(0)
                       : c.gaining == 4 ? G(w).edit
                                        : nullptr;
        // The wParam of WM_KILLFOCUS is the window that gains the focus, or null when none does;
        // the rule under test is decided from it.
        if (c.fromEdit) al_table_edit_proc(G(w).edit, WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
        else wl_send_message(w, WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining), 0);
        // The grid may already be destroyed here, so it is asked about through wl_is_window and
        // G(w) is not used again.
        EXPECT_EQ(!wl_is_window(w), c.closes);
    }
    // The real thing: the focus leaves the shown pop-up's edit line.
    al_table_desc d = Desc(3, 2, AL_TS_POPUP);
    d.window_style = 0;  // a visible pop-up with a caption
    HWND p = Make(d);
    p->activateWindow();
    // Activation arrives as an event, and a widget reports hasFocus only in an active window, so
    // events are run before the focus is set.
    QCoreApplication::processEvents();
    ASSERT_TRUE(p->isActiveWindow());
    G(p).edit->setFocus();
    ASSERT_TRUE(G(p).edit->hasFocus());
    // The focus goes to no widget at all, the live form of the "edit to nowhere" case. The pop-up
    // closes during this call, so p and its edit line must not be used after it.
    QApplication::focusWidget()->clearFocus();
    EXPECT_FALSE(wl_is_window(p));
}

TEST_F(GridControls, TheRecordFormsListBoxErasesMovesItsCaretAndPassesTheRightButton) {
    al_table_desc d = Desc(1, 5, AL_TS_RECORD);
    HWND w = Make(d);
    w->show();
    auto* l = qobject_cast<QListWidget*>(G(w).list);
    ASSERT_NE(l, nullptr);
    // WM_ERASEBKGND fills the list in the face colour and answers 1.
    QImage image(l->size(), QImage::Format_RGB32);
    // Magenta is not the face colour, so any pixel the erase misses shows up. The near corner and
    // the very last pixel are checked below.
    image.fill(Qt::magenta);
    {
        // The block ends the painter before the pixels are read, and the DC is deleted first
        // because it draws through that painter.
        QPainter painter(&image);
        HDC dc = wl::CreateDC(&image, &painter);
        EXPECT_EQ(al_table_list_proc(l, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
        wl::DeleteDC(dc);
    }
    EXPECT_EQ(image.pixelColor(3, 3), al::TableColours().face);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), al::TableColours().face);
    // Shift+Down starts from the other corner's column.
    G(w).view.anchor_col = 0;
    G(w).view.end_col = 3;
    // The list's own caret is set apart from end_col: a Down from row 0 would give 1, while a
    // start from column 3 gives the expected 4.
    l->setCurrentRow(0);
    {
        // The block releases Shift again, so the right-button presses below come without it.
        al::KeyScope keys(true, false);
        al_table_list_proc(l, WM_KEYDOWN, 40, 0);
    }
    EXPECT_EQ(G(w).view.end_col, 4) << G(w).view.anchor_col;  // the caret at 3, then the list's own Down
    // The right button brings the grid's context menu.
    int menus = 0;
    // Returning null means nothing was chosen, so the menu is counted and no command runs.
    al::SetMenuChooserForTests([&menus](QMenu&) -> QAction* {
        ++menus;
        return nullptr;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), l->viewport()->mapToGlobal(QPointF(4, 4)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // A list widget takes its mouse input on the viewport, so the event is sent there and not to
    // the list itself.
    QCoreApplication::sendEvent(l->viewport(), &press);
    EXPECT_EQ(menus, 1);
    al_table_list_proc(l, WM_RBUTTONDOWN, 2, Point(4, 4));
    EXPECT_EQ(menus, 2);
}

TEST_F(GridControls, TheContextMenuOffersWhatTheGridAllowsAndRunsTheChoice) {
    struct Case {
        uint32_t style;
        std::vector<std::string> items;  // "-" a separator, "~" before a greyed item
    };
    // Without the cut style, Cut is present but greyed. In a read-only grid Cut and Paste are left
    // out altogether, and the row and fill styles add their own items.
    const Case cases[] = {
        {0,
         {"~Cu&t\tCtrl+X", "&Copy\tCtrl+C", "Copy With &Labels", "&Paste\tCtrl+V", "-", "Select &All\tCtrl+A", "-",
          "Save &Selection...", "P&rint"}},
        {AL_TS_READONLY | AL_TS_ROW_EDIT | AL_TS_FILL_DOWN,
         {"&Copy\tCtrl+C", "Copy With &Labels", "-", "Select &All\tCtrl+A", "-", "&Insert Row", "&Delete Row", "-",
          "Save &Selection...", "P&rint", "&Fill Down"}},
    };
    // The clipboard is given text before the menu is built, as the first case expects Paste to be
    // enabled.
    ui::clipboard::SetText("some text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        HWND w = Make(Desc(3, 2, c.style));
        std::vector<std::string> seen;
        QAction* selectAll = nullptr;
        al::SetMenuChooserForTests([&](QMenu& m) -> QAction* {
            for (QAction* a : m.actions()) {
                std::string t = a->isSeparator() ? "-" : a->text().toStdString();
                if (!a->isEnabled() && !a->isSeparator()) t = "~" + t;
                seen.push_back(t);
                // The item is found by the command number in its data, so the choice does not
                // depend on its text or position.
                if (a->data().toInt() == 1685) selectAll = a;
            }
            return selectAll;
        });
        // A right-button press in the grid as Qt delivers it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 40), w->mapToGlobal(QPointF(20, 40)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        EXPECT_EQ(seen, c.items);
        // Row 2 and column 1 are the last of a 3 x 2 grid, which shows that the returned Select
        // All was really run.
        EXPECT_EQ(G(w).view.end_row, 2);
        EXPECT_EQ(G(w).view.end_col, 1);
    }
}

TEST_F(GridControls, TheColourHookReadsTheColoursAgainWhileGridsExist) {
    const QPalette before = QApplication::palette();
    HWND w = Make(Desc(2, 2));
    QPalette changed = before;
    changed.setColor(QPalette::Button, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();
    // The palette change reached the grid as WM_SYSCOLORCHANGE through the window
    // library's hook; the hook itself answers 0 and lets default processing go on.
    EXPECT_EQ(al::TableColours().face, QColor(1, 2, 3));
    changed.setColor(QPalette::Button, QColor(4, 5, 6));
    QApplication::setPalette(changed);
    // It starts at 0 so that the 1 below must come from the hook. Events are not run after this
    // palette change: the hook is called by hand, and its reading of the colours is checked
    // directly.
    int32_t passOn = 0;
    EXPECT_EQ(al_table_syscolor_hook(w, WM_SYSCOLORCHANGE, 0, 0, &passOn), 0);
    EXPECT_EQ(passOn, 1);
    EXPECT_EQ(al::TableColours().face, QColor(4, 5, 6));
    passOn = 0;
    // For any message but the colour change passOn is left as it was, shown here with WM_PAINT.
    EXPECT_EQ(al_table_syscolor_hook(w, WM_PAINT, 0, 0, &passOn), 0);
    EXPECT_EQ(passOn, 0);
    // The last grid gone, the hook is gone.
    wl_close_window(w);
    EXPECT_EQ(al::LiveGrids(), 0);
    // Removal answers 0 when the hook is not installed, so this shows that closing the last grid
    // took it out.
    EXPECT_EQ(wl_remove_message_hook(WM_SYSCOLORCHANGE, al_table_syscolor_hook), 0);
    // The palette belongs to the whole application. It is restored before the next grid is made,
    // so that the check below sees the first new grid read the colours afresh.
    QApplication::setPalette(before);
    HWND again = Make(Desc(2, 2));
    EXPECT_EQ(al::TableColours().face, before.color(QPalette::Button));
    // The answer 1 proves that the new grid installed the hook again. The check itself removes it,
    // so it is added back before the grid closes.
    EXPECT_EQ(wl_remove_message_hook(WM_SYSCOLORCHANGE, al_table_syscolor_hook), 1);
    wl_add_message_hook(WM_SYSCOLORCHANGE, al_table_syscolor_hook);
    wl_close_window(again);
}

TEST_F(GridControls, TheDragTimerIsTheWindowLibrarysTimer) {
    HWND w = Make(Desc(12, 3));
    // This is a reference to the live view, so top_row is current at each check, while top below
    // is a copy from before the tick.
    const al::View& v = G(w).view;
    int x = v.cells_left + 5;
    wl_send_message(w, WM_LBUTTONDOWN, 0, Point(x, v.cells_top + 3));
    // Dragging 10 pixels below the cells starts the timer. The grid has 12 rows so that there is
    // something left to scroll to, one row for each tick.
    wl_send_message(w, WM_MOUSEMOVE, 1, Point(x, v.cells_bottom + 10));
    int top = v.top_row;
    // Ticks through the window's real event path, no waiting.
    ASSERT_TRUE(wl::FireTimer(w, 1));
    EXPECT_EQ(v.top_row, top + 1);
    wl_send_message(w, WM_LBUTTONUP, 0, Point(x, v.cells_bottom + 10));
    // FireTimer answers false when the window has no such timer, so the button's release must have
    // stopped it.
    EXPECT_FALSE(wl::FireTimer(w, 1));
}

TEST_F(GridControls, TheClassUnregistersOnlyWithoutGridsAndRegistersAgain) {
    HWND w = Make(Desc(2, 2));
    EXPECT_EQ(al_table_unregister(al_library_module()), 0);  // a grid is alive
    wl_close_window(w);
    EXPECT_EQ(al_table_unregister(al_library_module()), 1);
    al_table_desc d = Desc(2, 2);
    EXPECT_EQ(al_table_create(&d), nullptr);
    // Creation answers null while the class is unregistered. Registration outlives this test, so
    // it has to be restored for the grids made after it too.
    EXPECT_EQ(al_table_register(al_library_module()), 1);
    EXPECT_NE(Make(d), nullptr);
}

}  // namespace
