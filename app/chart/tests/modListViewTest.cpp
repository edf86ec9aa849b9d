/*
 * Runs modListView's column sorting and auto-sizing on ListView objects and reads the outcome back
 * from the list's own texts, widths and column count. The fixture sets the locale before each
 * test, and fillList and column write and read the rows. Columns count from 1 but sub-items run
 * one lower, so values written as sub-item 1 are sorted and read as column 2.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <string>
#include <vector>

#include "app/chart/modListView.h"
#include "platform/oleaut/Locale.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Twips.h"

using ui::ListView;

namespace {

class ListViewHelpers : public ::testing::Test {
protected:
    // The sample texts need these rules: "1,200.5" has a thousands comma and "3/15/2004" puts the
    // month first.
    void SetUp() override { Locale::SetCurrent("en_US"); }
};

// A list of two columns: "Name" (item texts) and "Value" (sub-item 1).
void fillList(ListView& lv, const std::vector<std::string>& values) {
    lv.AddColumn("Name");
    lv.AddColumn("Value");
    int n = 0;
    for (const auto& v : values) lv.setSubItem(lv.AddItem("item" + std::to_string(++n)), 1, v);
}

std::vector<std::string> column(ListView& lv, int c) {
    std::vector<std::string> out;
    for (int i = 1; i <= lv.ItemCount(); ++i) out.push_back(lv.CellText(i, c));
    return out;
}

}  // namespace

TEST_F(ListViewHelpers, SortTypesOrderTheirTexts) {
    // Type 0 ignores case (a byte compare would put "C" first), 1 and 3 go by number ("9 KB"
    // before "10 KB"), 2 by date, and 4 puts shorter texts first, so "Z" comes before "AA".
    struct Case {
        int type;
        std::vector<std::string> in, ascending;
    } cases[] = {
        {0, {"b", "C", "a"}, {"a", "b", "C"}},
        {1, {"-5", "3", "-12"}, {"-12", "-5", "3"}},
        {1, {"1,200.5", "99", "0.25"}, {"0.25", "99", "1,200.5"}},
        {2, {"3/15/2004 10:00:00 AM", "1/2/2005", "12/31/2003 11:00 PM"},
         {"12/31/2003 11:00 PM", "3/15/2004 10:00:00 AM", "1/2/2005"}},
        {3, {"10 KB", "120 KB", "9 KB"}, {"9 KB", "10 KB", "120 KB"}},
        {4, {"AB", "Z", "A", "AA", "B"}, {"A", "B", "Z", "AA", "AB"}},
    };
    for (const auto& k : cases) {
        ListView lv;
        fillList(lv, k.in);
        modListView::SortColumn(lv, 2, 0, k.type);
        EXPECT_EQ(column(lv, 2), k.ascending) << "type " << k.type;
        // Descending reverses, and the helper column is gone again.
        modListView::SortColumn(lv, 2, 1, k.type);
        // No two values of a case rank equal, so the exact reverse is the one right answer.
        std::vector<std::string> desc(k.ascending.rbegin(), k.ascending.rend());
        EXPECT_EQ(column(lv, 2), desc) << "type " << k.type;
        EXPECT_EQ(lv.ColumnCount(), 2);
        // Sub-item 2 would be column 3, where left-over texts would not show in the column count.
        for (int i = 1; i <= lv.ItemCount(); ++i) EXPECT_EQ(lv.SubItem(i, 2), "");
    }
}

TEST_F(ListViewHelpers, DatesOfOneDayKeepNoOrderButDaysDo) {
    ListView lv;
    fillList(lv, {"1/2/2004 11:00 PM", "1/1/2004 11:00 PM", "1/2/2004 1:00 AM"});
    modListView::SortColumn(lv, 2, 0, 2);
    // Only the first row is checked: the two rows of 1/2/2004 may come in either order.
    EXPECT_EQ(lv.CellText(1, 2), "1/1/2004 11:00 PM");
}

TEST_F(ListViewHelpers, SortingLeavesTheListVisibleAndUnsorted) {
    ListView lv;
    fillList(lv, {"3", "1", "2"});
    lv.hide();
    modListView::SortColumn(lv, 2, 0, 1);
    EXPECT_FALSE(lv.isHidden());
    EXPECT_FALSE(lv.Sorted());
    // A list still sorting itself would move "0" to the front.
    lv.setSubItem(lv.AddItem("late"), 1, "0");
    EXPECT_EQ(column(lv, 2), (std::vector<std::string>{"1", "2", "3", "0"}));
    // An empty list sorts nothing and gains no column.
    ListView empty;
    empty.AddColumn("Size");
    modListView::SortColumn(empty, 1, 0, 3);
    EXPECT_EQ(empty.ColumnCount(), 1);
    EXPECT_FALSE(empty.isHidden());
}

TEST_F(ListViewHelpers, AutoSizeFitsTextsWithTheirMargins) {
    ListView lv;
    ui::ImageList icons;
    QPixmap px(16, 16);
    px.fill(Qt::green);
    icons.Add("P", QIcon(px));
    lv.setSmallIcons(&icons);
    lv.setCheckboxes(true);
    lv.AddColumn("Key", 100);
    lv.AddColumn("A much longer heading", 100);
    lv.setSubItem(lv.AddItem("ABC"), 1, "x");
    modListView::AutoSizeColumns(lv, false, 0);
    auto px15 = [](double twips) { return ui::PixelsFromTwips(twips) * 15.0; };
    // With icons and check boxes on, column 1 needs a margin of 635 twips against 200 for column
    // 2. The long heading does not count while the second argument is false.
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(1), px15(635 + lv.TextWidth("ABC")));
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(2), px15(200 + lv.TextWidth("x")));
    modListView::AutoSizeColumns(lv, true, 0);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(2), px15(200 + lv.TextWidth("A much longer heading")));
    modListView::AutoSizeColumns(lv, true, 9000);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(1), 9000);
}

TEST_F(ListViewHelpers, AutoSizeOfAnEmptyList) {
    ListView lv;
    lv.AddColumn("Name", 3000);
    lv.AddColumn("A", 3000);
    modListView::AutoSizeColumns(lv, false, 0);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(1), 3000);  // left alone
    modListView::AutoSizeColumns(lv, true, 500);
    // Counting headings gives a text to measure even without rows, so the width can shrink from
    // 3000.
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(1), ui::PixelsFromTwips(200 + lv.TextWidth("Name")) * 15.0);
    EXPECT_DOUBLE_EQ(lv.ColumnWidth(2), ui::PixelsFromTwips(500) * 15.0);  // MinWidth is larger
}
