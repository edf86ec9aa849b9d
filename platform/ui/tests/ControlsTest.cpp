/*
 * Pins down the numbering, event and error behaviour of the combo box, list box, list view and
 * clipboard wrappers. Combo and list box entries count from 0 with -1 for no selection, while list
 * view rows and columns count from 1 and sub item n is shown in column n + 1. Events are counted
 * or collected by lambdas connected to the controls' signals, and errorOf turns a raised error
 * into its number. The clipboard is shared state, so its test clears it before looking.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>

#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ListView.h"

using namespace ui;

namespace {
const auto errorOf = testsupport::ErrorNumberOf;
}  // namespace

TEST(ComboBox, EntriesCarryItemDataAndStartUnselected) {
    ComboBox cbo;
    int clicks = 0;
    QObject::connect(&cbo, &ComboBox::Click, [&] { ++clicks; });
    cbo.AddItem("Demand");
    cbo.setItemData(cbo.NewIndex(), -1);
    cbo.AddItem("Consumption");
    cbo.setItemData(cbo.NewIndex(), 0);
    EXPECT_EQ(cbo.ListIndex(), -1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(cbo.ListCount(), 2);
    EXPECT_EQ(cbo.ItemData(0), -1);
    EXPECT_EQ(cbo.List(1), "Consumption");
    // Reading a text past the end gives an empty string, while selecting there is error 380 and
    // reading its item data error 381.
    EXPECT_EQ(cbo.List(5), "");
    cbo.setListIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(cbo.Text(), "Consumption");
    EXPECT_EQ(errorOf([&] { cbo.setListIndex(2); }), 380);
    EXPECT_EQ(errorOf([&] { cbo.ItemData(2); }), 381);
    cbo.Clear();
    EXPECT_EQ(cbo.ListIndex(), -1);
    EXPECT_EQ(cbo.NewIndex(), -1);
}

TEST(ComboBox, SortedInsertsInTextOrder) {
    ComboBox cbo;
    cbo.setSorted(true);
    for (const char* t : {"pear", "Apple", "fig"}) cbo.AddItem(t);
    // fig came last and was inserted between Apple and pear, so NewIndex is its sorted place, not
    // the end of the list.
    EXPECT_EQ(cbo.NewIndex(), 1);
    EXPECT_EQ(cbo.List(0), "Apple");
    EXPECT_EQ(cbo.List(1), "fig");
    EXPECT_EQ(cbo.List(2), "pear");
}

TEST(ListBox, SelectionAndCheckList) {
    ListBox lst;
    lst.AddItem("a");
    lst.AddItem("b");
    // With an index the entry is inserted there: the order becomes c, a, b, and index 2 is b.
    lst.AddItem("c", 0);
    EXPECT_EQ(lst.List(0), "c");
    EXPECT_EQ(lst.ListIndex(), -1);
    lst.setListIndex(2);
    EXPECT_EQ(lst.List(lst.ListIndex()), "b");
    lst.setListIndex(-1);
    EXPECT_EQ(lst.ListIndex(), -1);

    CheckListBox chk;
    int checks = 0;
    QObject::connect(&chk, &ListBox::ItemCheck, [&](int) { ++checks; });
    chk.AddItem("one");
    chk.AddItem("two");
    // ItemCheck is raised for a check set from code too, which is why the count reaches 1 without
    // a user.
    chk.setSelected(1, true);
    EXPECT_FALSE(chk.Selected(0));
    EXPECT_TRUE(chk.Selected(1));
    EXPECT_EQ(chk.SelCount(), 1);
    EXPECT_EQ(checks, 1);
}

TEST(ListView, ColumnsItemsAndSubItems) {
    ListView lv;
    lv.AddColumn("KEY", 600);
    lv.AddColumn("Title", 1500);
    lv.AddColumn("Size", 900, 1);
    int i = lv.AddItem("A", "k1");
    lv.setSubItem(i, 1, "first");
    lv.setSubItem(i, 2, "10 KB");
    EXPECT_EQ(lv.ColumnCount(), 3);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(2), 1500);
    EXPECT_EQ(lv.CellText(1, 3), "10 KB");
    EXPECT_EQ(lv.FindKey("k1"), 1);
    EXPECT_EQ(errorOf([&] { lv.AddItem("B", "k1"); }), 35602);
    EXPECT_EQ(errorOf([&] { lv.ItemText(2); }), 35600);

    // Removing the middle column moves the texts after it.
    lv.RemoveColumn(2);
    EXPECT_EQ(lv.ColumnCount(), 2);
    EXPECT_EQ(lv.ColumnText(2), "Size");
    // Sub item 1 went with its column, so 10 KB moves from sub item 2 to 1 and the 900 width from
    // column 3 to 2.
    EXPECT_EQ(lv.SubItem(1, 1), "10 KB");
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(2), 900);
    // A column added at the end, filled and removed again leaves nothing behind.
    lv.AddColumn("dummy column", 1000);
    lv.setSubItem(1, 2, "x");
    lv.RemoveColumn(3);
    // Column 3 is gone by now; removing its sub item must still be accepted.
    lv.RemoveSubItem(1, 2);
    EXPECT_EQ(lv.SubItem(1, 2), "");
    EXPECT_EQ(lv.SubItem(1, 1), "10 KB");

    lv.setAllowColumnReorder(true);
    EXPECT_TRUE(lv.header()->sectionsMovable());
    // Widths are whole pixels: 200 twips become 13 px.
    lv.setColumnWidth(1, 200);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(1), 195);
}

TEST(ListView, SortsByColumnTextAndKeepsSortingNewItems) {
    ListView lv;
    lv.AddColumn("Name");
    lv.AddColumn("Code");
    const char* names[] = {"delta", "Alpha", "charlie", "Bravo"};
    const char* codes[] = {"3", "1", "4", "2"};
    for (int k = 0; k < 4; ++k) lv.setSubItem(lv.AddItem(names[k]), 1, codes[k]);
    auto order = [&] {
        std::string s;
        for (int k = 1; k <= lv.ItemCount(); ++k) s += lv.ItemText(k) + " ";
        return s;
    };
    lv.setSortKey(0);
    lv.setSortOrder(0);
    lv.setSorted(true);
    EXPECT_EQ(order(), "Alpha Bravo charlie delta ");
    lv.setSortOrder(1);
    EXPECT_EQ(order(), "delta charlie Bravo Alpha ");
    lv.setSortKey(1);
    lv.setSortOrder(0);
    // Sort key 1 is the first sub item: by code 1, 2, 3, 4 the names run Alpha, Bravo, delta,
    // charlie.
    EXPECT_EQ(order(), "Alpha Bravo delta charlie ");
    lv.setSorted(false);
    lv.AddItem("aardvark");
    // With sorting off the rows keep their order and a new one goes to the end.
    EXPECT_EQ(lv.ItemText(5), "aardvark");
    lv.setSortKey(0);
    lv.setSorted(true);
    lv.AddItem("Zulu");
    lv.AddItem("echo");
    // Case is ignored: by character code aardvark would follow Zulu.
    EXPECT_EQ(order(), "aardvark Alpha Bravo charlie delta echo Zulu ");
}

TEST(ListView, TextWidthFollowsTheFont) {
    ListView lv;
    double w1 = lv.TextWidth("MMMM");
    QFont f = lv.font();
    f.setPointSizeF(f.pointSizeF() * 2);
    lv.setFont(f);
    EXPECT_GT(lv.TextWidth("MMMM"), w1 * 1.5);
    EXPECT_DOUBLE_EQ(lv.TextWidth(""), 0);
}

TEST(Clipboard, TextImageAndHoldsText) {
    clipboard::Clear();
    EXPECT_FALSE(clipboard::HoldsText());
    clipboard::SetText("a\tb\r\n");
    EXPECT_TRUE(clipboard::HoldsText());
    EXPECT_EQ(clipboard::GetText(), "a\tb\r\n");
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    clipboard::SetImage(img);
    EXPECT_TRUE(clipboard::HoldsImage());
    EXPECT_FALSE(clipboard::HoldsText());
    EXPECT_EQ(clipboard::GetImage().size(), QSize(8, 4));
}

TEST(ListView, ColumnClickAndDraggedColumnsKeepTheirNumbers) {
    ListView lv;
    lv.AddColumn("KEY");
    lv.AddColumn("Title");
    lv.setSubItem(lv.AddItem("A"), 1, "Office");
    std::vector<int> clicked;
    QObject::connect(&lv, &ListView::ColumnClick, [&](int c) { clicked.push_back(c); });
    // Emitted by hand in place of a mouse click; Qt's section 1 is column 2.
    emit lv.header()->sectionClicked(1);
    EXPECT_EQ(clicked, std::vector<int>{2});
    lv.setAllowColumnReorder(true);
    lv.header()->moveSection(1, 0);  // "Title" dragged in front
    // moveSection changes just the visual order; column numbers follow the logical index, so Title
    // stays column 2 and its texts stay with it.
    EXPECT_EQ(lv.header()->logicalIndex(0), 1);
    EXPECT_EQ(lv.ColumnText(2), "Title");
    EXPECT_EQ(lv.CellText(1, 2), "Office");
}
