// Selection and weight lists driven through their list boxes and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include <cstring>

#include "appkit/al.h"
#include "appkit/alctl.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// Drives selection lists and weight lists through a shown QListWidget. A test turns the box into
// one kind of list, fills it with names, sends key, mouse or focus messages, and reads back the
// state and weight of a row. The fixture owns the box, and its helpers work on whatever list the
// test has created in it, so the create call comes before Fill. Message boxes are answered by the
// scripted prompts, so a test queues the answer before the step that raises the box.
class ListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = new QListWidget;
        box->resize(200, 300);
        // Qt reports a child as visible only while its parents are shown, and the numeric edit's
        // visibility is checked later.
        box->show();
    }
    void TearDown() override { delete box; }
    // Adds the first n names and expects the call to report n items. The list handed over ends at
    // a null pointer, so n may be at most 11, the number of real names.
    void Fill(int n) {
        static const char* const names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                                            "eta",   "theta", "iota", "kappa", "lambda", nullptr};
        std::vector<const char*> a(names, names + n);
        a.push_back(nullptr);
        EXPECT_EQ(al_list_add_array(box, a.data()), n);
    }
    // Both values start at -1, so a call that leaves them unwritten is not mistaken for an
    // unselected item of weight 0.
    float Weight(int i) {
        int32_t state = -1;
        float w = -1;
        EXPECT_EQ(al_list_get_item(box, i, &state, &w), 1);
        return w;
    }
    // Passes null for the weight, which the call accepts. A row that yields nothing comes back as
    // -1, since the result code is not looked at here.
    int State(int i) {
        int32_t state = -1;
        al_list_get_item(box, i, &state, nullptr);
        return state;
    }
    // The space bar acts on the caret's item, so the row has to be made current before the message
    // is sent.
    void Space(int row) {
        box->setCurrentRow(row);
        al_weight_list_proc(box, WM_CHAR, ' ', 0);
    }
    // Enters a weight as a user would: the first character brings up the edit, the full text then
    // replaces its content, and the list's focus loss commits it. For "-.5" the opening character
    // is the minus sign.
    void Type(int row, const char* text) {
        box->setCurrentRow(row);
        al_weight_list_proc(box, WM_CHAR, static_cast<WPARAM>(text[0]), 0);
        auto* edit = box->viewport()->findChild<QLineEdit*>();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromUtf8(text));
        al_weight_list_proc(box, WM_KILLFOCUS, 0, 0);
    }
    QListWidget* box = nullptr;
    ui::ScriptedPrompts prompts;
};

TEST_F(ListsTest, DistributedWeightsAddUpToTheTotal) {
    struct Case {
        float total;
        int items;
    };
    // 100 / 6, 100 / 11 and 1 / 10: equal shares alone would miss the total in float arithmetic.
    for (const Case c : {Case{100, 3}, Case{100, 6}, Case{100, 11}, Case{1, 10}, Case{10, 4}}) {
        SetUp();
        ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT, 0, c.total, 2), 1);
        Fill(c.items);
        // Toggling each item in makes them all share the total.
        for (int i = 0; i < c.items; ++i) Space(i);
        float sum = 0;
        for (int i = 0; i < c.items; ++i) sum += Weight(i);
        // An exact comparison on purpose: the shares added in row order must give the total
        // itself, not a value close to it.
        EXPECT_EQ(sum, c.total) << c.total << " / " << c.items;
        // The first item keeps the plain quotient, for example 2.5 for 10 / 4, so a rounding
        // correction has to land on a later item.
        EXPECT_EQ(Weight(0), c.total / static_cast<float>(c.items));
        EXPECT_EQ(al_list_selected_count(box), c.items);
        TearDown();
    }
    // The last case deleted its box. A fresh one is made here because the fixture's own TearDown
    // would otherwise delete the same pointer twice.
    box = nullptr;
    SetUp();
}

TEST_F(ListsTest, FixedWeightsKeepTheirNumberAndTheRestIsShared) {
    ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT | AL_LIST_WARN, 0, 100, 1), 1);
    Fill(4);
    Space(0);
    Space(1);
    Type(2, "-.5");  // the sign applies to the whole number
    EXPECT_EQ(State(2), AL_ITEM_FIXED);
    EXPECT_FLOAT_EQ(Weight(2), -0.5f);
    // A negative fixed weight enlarges what is left to share: 100 - (-0.5) = 100.5, split between
    // items 0 and 1.
    EXPECT_FLOAT_EQ(Weight(0) + Weight(1), 100.5f);
    Type(3, "5x");  // not a number: the item stays unselected
    EXPECT_EQ(State(3), AL_ITEM_OFF);
    EXPECT_EQ(Weight(3), 0.0f);
    // A second toggle of a distributed item takes it out.
    Space(1);
    EXPECT_EQ(State(1), AL_ITEM_OFF);
    // Item 0 is now the one distributed item left and takes the whole 100.5.
    EXPECT_FLOAT_EQ(Weight(0), 100.5f);
}

TEST_F(ListsTest, FixedWeightsAtTheTotalZeroTheRestAndWarnOnce) {
    ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT | AL_LIST_WARN, 0, 100, 2), 1);
    Fill(4);
    Space(0);
    prompts.answerMsgBox(1);
    EXPECT_EQ(al_list_set_item(box, 1, AL_ITEM_FIXED, 60, 1), 1);
    // 60 + 50 = 110 passes the total of 100, so this call raises the warning and the distributed
    // item 0 drops to 0.
    EXPECT_EQ(al_list_set_item(box, 2, AL_ITEM_FIXED, 50, 1), 1);
    EXPECT_EQ(Weight(0), 0.0f);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Fixed weighting exceeds 100.00.\nDistributed weights set to 0.");
    EXPECT_EQ(prompts.last().title, "Warning");
    EXPECT_EQ(al_list_set_item(box, 3, AL_ITEM_FIXED, 1, 1), 1);  // still over: no second warning
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    // Below the total again: the rest is shared, and the warning may come once more.
    EXPECT_EQ(al_list_set_item(box, 2, AL_ITEM_OFF, 0, 1), 1);
    // The fixed items are now 60 and 1, which leaves 100 - 61 = 39 for item 0.
    EXPECT_FLOAT_EQ(Weight(0), 39.0f);
    prompts.answerMsgBox(1);
    // 60 + 1 + 80 = 141 is over the total again, and since the sum had been below it in between, a
    // second warning is due.
    EXPECT_EQ(al_list_set_item(box, 2, AL_ITEM_FIXED, 80, 1), 1);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
}

TEST_F(ListsTest, ASelectionListRefusesMoreThanItsLimit) {
    ASSERT_EQ(al_select_list_create(box, 0, 2), 1);
    Fill(4);
    // The Select flag adds the row to the selection instead of replacing what is already selected.
    box->setCurrentRow(0, QItemSelectionModel::Select);
    box->setCurrentRow(1, QItemSelectionModel::Select);
    EXPECT_EQ(al_list_selected_count(box), 2);
    prompts.answerMsgBox(1);
    // The third selection exceeds the limit of 2: the box appears and the row ends up unselected.
    box->setCurrentRow(3, QItemSelectionModel::Select);
    EXPECT_EQ(al_list_selected_count(box), 2);
    EXPECT_EQ(State(3), 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Only 2 can be selected at once.");
    EXPECT_EQ(prompts.last().title, "Warning");
}

TEST_F(ListsTest, AWeightListFollowsItemsAddedAndRemovedStraightInTheBox) {
    ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT, 0, 100, 1), 1);
    box->addItem(QStringLiteral("north"));  // the box's own LB_ADDSTRING
    // The message answers the new item's row, 1, because "north" already holds row 0. Fill then
    // appends "alpha" and "beta" as rows 2 and 3.
    EXPECT_EQ(al_weight_list_proc(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("south")), 1);
    Fill(2);
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(State(0), AL_ITEM_OFF);
    EXPECT_EQ(Weight(1), 0.0f);
    EXPECT_EQ(al_list_find(box, "south"), 1);
    EXPECT_EQ(al_list_find(box, "beta"), 3);
    Space(1);
    Space(3);
    EXPECT_EQ(Weight(1), 50.0f);
    EXPECT_EQ(Weight(3), 50.0f);
    // An item taken out of the box leaves the share to the others.
    delete box->takeItem(1);
    EXPECT_EQ(al_list_find(box, "south"), -1);
    EXPECT_EQ(Weight(2), 100.0f);
    // Emptying the box empties the list; new items start afresh.
    EXPECT_EQ(al_weight_list_proc(box, LB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(al_list_get_item(box, 0, nullptr, nullptr), 0);
    box->addItem(QStringLiteral("again"));
    EXPECT_EQ(State(0), AL_ITEM_OFF);
    EXPECT_EQ(al_list_find(box, "again"), 0);
}

TEST_F(ListsTest, CallsOnEitherKind) {
    ASSERT_EQ(al_select_list_create(box, 0, 0), 1);
    Fill(3);
    EXPECT_EQ(al_list_is_enhanced(box), 1);
    EXPECT_EQ(al_list_find(box, "GAM"), 2);  // a prefix, as the list box finds
    EXPECT_EQ(al_list_find(box, "zeta"), -1);
    EXPECT_EQ(al_list_find_and_set(box, "be", 1, 0, 1), 1);
    EXPECT_EQ(State(1), 1);
    char text[64];
    // On a selection list the result is the text's length without its terminator, 5 for "gamma".
    EXPECT_EQ(al_list_get_text(box, 2, text), 5);
    EXPECT_STREQ(text, "gamma");
    EXPECT_EQ(al_list_get_item(box, 3, nullptr, nullptr), 0);
    al_list_clear_selection(box, 1);
    EXPECT_EQ(al_list_selected_count(box), 0);

    QListWidget weights;
    ASSERT_EQ(al_weight_list_create(&weights, AL_LIST_WEIGHT, 0, 100, 0), 1);
    // "gamma" comes first so that a prefix search would answer 0; the exact match is row 1.
    const char* const names[] = {"gamma", "gam", nullptr};
    al_list_add_array(&weights, names);
    EXPECT_EQ(al_list_find(&weights, "gam"), 1);  // exact on a weight list
    // For the same text a weight list answers 1 rather than the length.
    EXPECT_EQ(al_list_get_text(&weights, 0, text), 1);
    QListWidget plain;
    EXPECT_EQ(al_list_is_enhanced(&plain), 0);
}

// A selection list's clicks and space bar go through its procedure 10.
TEST_F(ListsTest, ASelectionListsInputGoesThroughItsProcedure) {
    auto proc = reinterpret_cast<WL_WNDPROC>(al_ordinal(10));
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(al_select_list_create(box, 0, 2), 1);
    Fill(4);
    // Sends a left press and release at the middle of a row. They go to the viewport, which
    // receives an item view's mouse input, and visualItemRect is in its coordinates.
    auto click = [this](int row) {
        const QPointF at = QRectF(box->visualItemRect(box->item(row))).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, box->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box->viewport(), &release);
    };
    click(0);
    click(2);
    EXPECT_EQ(al_list_selected_count(box), 2);
    prompts.answerMsgBox(1);
    // Rows 0 and 2 already fill the limit of 2, so this click is refused with a box.
    click(3);
    EXPECT_EQ(State(3), 0);
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    click(2);  // a second click takes it out
    EXPECT_EQ(State(2), 0);
    // The space bar toggles the caret's item, and a point is an item's row.
    box->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(proc(box, WM_CHAR, ' ', 0), 0);
    EXPECT_EQ(State(1), 1);
    const QPoint p = box->visualItemRect(box->item(0)).center();
    // The point is packed with x in the low 16 bits and y above them: x 50 and y 9 give 50 + 9 *
    // 65536. Row 0 was selected, so the press takes it out and leaves row 1.
    EXPECT_EQ(proc(box, WM_LBUTTONDOWN, 0, static_cast<LPARAM>(p.x() | (p.y() << 16))), 0);
    EXPECT_EQ(State(0), 0);
    EXPECT_EQ(al_list_selected_count(box), 1);
}

// The numeric edit's input goes through its procedure 36.
TEST_F(ListsTest, TheNumericEditsInputGoesThroughItsProcedure) {
    auto proc = reinterpret_cast<WL_WNDPROC>(al_ordinal(36));
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT, 0, 100, 1), 1);
    Fill(3);
    box->setCurrentRow(1);
    al_weight_list_proc(box, WM_CHAR, '7', 0);
    auto* edit = box->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(proc(edit, WM_CHAR, 13, 0), 1);  // Enter: back to the list
    EXPECT_EQ(proc(edit, WM_CHAR, 'x', 0), 0);
    edit->setText("12.5");
    // The commit reads the text as it stands at focus loss, 12.5 here and not the 7 that opened
    // the edit.
    EXPECT_EQ(proc(edit, WM_KILLFOCUS, 0, 0), 0);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(State(1), AL_ITEM_FIXED);
    EXPECT_FLOAT_EQ(Weight(1), 12.5f);
    // The edit's own focus loss is the same message.
    box->setCurrentRow(2);
    al_weight_list_proc(box, WM_CHAR, '3', 0);
    // The event is sent straight to the edit, so the test does not depend on the desktop giving it
    // real focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(State(2), AL_ITEM_FIXED);
    EXPECT_FLOAT_EQ(Weight(2), 3.0f);
}

// A weight list's items are drawn by the WM_DRAWITEM handler 38; without it
// the rows stay empty.
TEST_F(ListsTest, WeightItemsAreDrawnByTheDrawItemHandler) {
    auto handler = reinterpret_cast<WL_HOOK>(al_ordinal(38));
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(al_weight_list_create(box, AL_LIST_WEIGHT, 0, 100, 1), 1);
    Fill(3);
    Space(0);
    // Counts the viewport's pixels that differ from the palette's base colour, so 0 means that
    // nothing at all was drawn.
    auto inked = [this] {
        const QImage image = box->viewport()->grab().toImage();
        const QRgb base = box->palette().base().color().rgb();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != base;
        return n;
    };
    EXPECT_GT(inked(), 50);
    ASSERT_EQ(wl_remove_message_hook(WM_DRAWITEM, handler), 1);
    EXPECT_EQ(inked(), 0);
    // The hook is registered for the message and not for one box, so it is put back for whatever
    // runs later.
    ASSERT_EQ(wl_add_message_hook(WM_DRAWITEM, handler), 1);
    // Items of lists it does not know are passed on.
    QListWidget plain;
    WL_DRAWITEM item{ODT_LISTBOX, 0, 0, ODA_DRAWENTIRE, 0, &plain, nullptr, WL_RECT{0, 0, 10, 10}, 0};
    // Starts at 0, so the 1 expected below must have been written by the handler.
    int32_t passOn = 0;
    handler(nullptr, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item), &passOn);
    EXPECT_EQ(passOn, 1);
}

}  // namespace
