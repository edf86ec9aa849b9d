/*
 * These tests run the list, toolbar, text box and sound helpers on real controls and compare the
 * results with small tables of expected values. The list helpers take the common ListControl base,
 * so the same checks run on a combo and on a list box. A search yields an index, which is then set
 * as the selection that the reading and writing helpers work on. Sounds go to a recording player,
 * which lets the test read back the requested events.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <string>
#include <vector>

#include "app/chart/modControl.h"
#include "app/chart/modPlaySound.h"
#include "app/chart/modTextBox.h"
#include "platform/oleaut/Collection.h"
#include "platform/sound/Sound.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Toolbar.h"

using namespace modControl;

namespace {
// Entries as text:ItemData pairs.
void addEntries(ui::ListControl& list, const std::vector<std::pair<std::string, int32_t>>& entries) {
    for (const auto& [text, data] : entries) {
        // The value goes to NewIndex, the place the entry really got, so text and value stay
        // together even where a list inserts out of order.
        list.AddItem(text);
        list.setItemData(list.NewIndex(), data);
    }
}
}  // namespace

TEST(modControl, FindItemDataAndFindTextOnComboAndListBoxes) {
    ui::ComboBox cbo;
    ui::ListBox lst;
    for (ui::ListControl* list : std::vector<ui::ListControl*>{&cbo, &lst}) {
        EXPECT_EQ(FindItemData(*list, 0), -1);  // empty list
        addEntries(*list, {{"15 Minutes", 900}, {"Hourly", 3600}, {"hourly", 3600}, {"Zero", 0}});
        // 3600 is stored at indexes 1 and 2 and the first match wins. A stored 0 is found like any
        // other value, at index 3, while 60 is absent and gives -1.
        struct Case {
            int32_t value;
            int32_t index;
        } values[] = {{900, 0}, {3600, 1}, {0, 3}, {60, -1}};
        for (auto c : values) EXPECT_EQ(FindItemData(*list, c.value), c.index) << c.value;
        // The match is exact: case decides between indexes 1 and 2, and a trailing blank is enough
        // to miss.
        struct TextCase {
            std::string text;
            int32_t index;
        } texts[] = {{"Hourly", 1}, {"hourly", 2}, {"HOURLY", -1}, {"Hourly ", -1}, {"", -1}};
        for (const auto& c : texts) {
            EXPECT_EQ(FindText(*list, c.text), c.index) << c.text;
            EXPECT_EQ(LacksText(*list, c.text), c.index == -1) << c.text;
        }
    }
}

TEST(modControl, SelectedEntryReadAndWrite) {
    ui::ComboBox cbo;
    ui::ListBox lst;
    for (ui::ListControl* list : std::vector<ui::ListControl*>{&cbo, &lst}) {
        addEntries(*list, {{"Demand", -1}, {"Consumption", 0}, {"Raw Units", -2}});
        EXPECT_EQ(list->ListIndex(), -1);
        EXPECT_EQ(SelectedItemData(*list), 0);
        EXPECT_EQ(ListText(*list), "");
        ListText(*list, "changed");  // nothing selected: nothing changes
        for (int i = 0; i < 3; ++i) EXPECT_NE(list->List(i), "changed");
        // The value -2 sits at index 2, so the search result can be used directly as the new
        // selection.
        list->setListIndex(FindItemData(*list, -2));
        EXPECT_EQ(SelectedItemData(*list), -2);
        EXPECT_EQ(ListText(*list), "Raw Units");
        ListText(*list, "Stored Units");
        EXPECT_EQ(list->List(2), "Stored Units");
        list->setListIndex(FindItemData(*list, 0));
        EXPECT_EQ(SelectedItemData(*list), 0);  // a real 0, told apart only by ListIndex
        EXPECT_EQ(list->ListIndex(), 1);
        // A miss returns -1, which as a list index means no selection, so callers need no separate
        // branch for it.
        list->setListIndex(FindItemData(*list, 77));  // absent: nothing selected
        EXPECT_EQ(list->ListIndex(), -1);
        EXPECT_EQ(SelectedItemData(*list), 0);
    }
}

TEST(modControl, AddCollectionItemsByPosition) {
    Collection items;
    for (const char* t : {"one", "two", "three", "four"}) items.Add(Variant(t));
    ui::ListBox lst;
    // The stored value is the item's position in the collection, counted from 1, so list index 2
    // holds 3.
    AddCollectionItems(&lst, items, false);
    ASSERT_EQ(lst.ListCount(), 4);
    EXPECT_EQ(lst.List(2), "three");
    EXPECT_EQ(lst.ItemData(2), 3);
    // The flag clears the list first, and both bounds are inclusive. Items 2 and 3 land at indexes
    // 0 and 1 but keep their collection positions as values.
    AddCollectionItems(&lst, items, true, 2, 3);
    ASSERT_EQ(lst.ListCount(), 2);
    EXPECT_EQ(lst.List(0), "two");
    EXPECT_EQ(lst.ItemData(1), 3);
    AddCollectionItems(&lst, items, true, 3, 2);  // cleared, nothing added
    EXPECT_EQ(lst.ListCount(), 0);
    // A sorted combo keeps each item's position as its value.
    ui::ComboBox cbo;
    cbo.setSorted(true);
    AddCollectionItems(&cbo, items, false);
    EXPECT_EQ(cbo.List(0), "four");
    EXPECT_EQ(cbo.ItemData(0), 4);
    // Not a list: not even cleared.
    QLineEdit txt("keep");
    AddCollectionItems(&txt, items, true);
    EXPECT_EQ(txt.text(), "keep");
}

TEST(modControl, CheckValue) {
    EXPECT_EQ(CheckValue(true), 1);
    EXPECT_EQ(CheckValue(false), 0);
}

TEST(modControl, SetToolbarImagesByKeySkippingFailures) {
    ui::Toolbar tb;
    tb.AddButton("OPEN", "Open");
    // The separator takes up button position 2, which is why SAVE is button 4 below.
    tb.AddButton("", "", ui::tbstyle::Separator);
    tb.AddButton("NOPIC", "No picture");
    tb.AddButton("SAVE", "Save");
    ui::ImageList il;
    QPixmap px(16, 16);
    px.fill(Qt::blue);
    il.Add("OPEN", QIcon(px));
    il.Add("SAVE", QIcon(px));
    SetToolbarImages(tb, il);
    EXPECT_EQ(tb.GetImageList(), &il);
    EXPECT_EQ(tb.ButtonImage(1), "OPEN");
    // The image list has no NOPIC key; that button stays without a picture and the loop still
    // reaches SAVE.
    EXPECT_EQ(tb.ButtonImage(3), "");
    EXPECT_EQ(tb.ButtonImage(4), "SAVE");
}

TEST(modTextBox, NumericKeyPressTable) {
    // An accepted key comes back unchanged and a rejected one as 0. The point needs the decimal
    // flag, and the capitals E and D need the exponent flag. The characters '/' and ':' are the
    // direct neighbours of '0' and '9', so they check both ends of the digit range.
    struct Case {
        int key;
        bool decimal, exponent;
        int result;
    } cases[] = {
        {8, false, false, 8},     {13, true, true, 0},      {'+', false, false, '+'}, {'-', false, false, '-'},
        {'0', false, false, '0'}, {'9', false, false, '9'}, {'.', false, true, 0},    {'.', true, false, '.'},
        {'E', true, false, 0},    {'E', false, true, 'E'},  {'D', true, true, 'D'},   {'e', true, true, 0},
        {'d', true, true, 0},     {',', true, true, 0},     {' ', true, true, 0},     {'a', true, true, 0},
        {27, true, true, 0},      {'/', true, true, 0},     {':', true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modTextBox::NumericKeyPress(static_cast<int16_t>(c.key), c.decimal, c.exponent), c.result)
            << c.key << " " << c.decimal << c.exponent;
}

TEST(modPlaySound, EachCodePlaysItsThemeEventAndAnswersWhetherItStarted) {
    struct Case {
        int32_t code;
        const char* event;  // nullptr: nothing is asked for
    };
    const Case cases[] = {{0, "dialog-information"}, {1, "dialog-warning"}, {2, "service-logout"},
                          {3, "dialog-error"},       {4, "dialog-question"}, {5, "service-login"},
                          {6, nullptr},              {-1, nullptr},          {100, nullptr}};
    for (const Case& c : cases) {
        // Trying both outcomes for each code shows that the answer follows the player and not the
        // code.
        for (bool started : {true, false}) {
            SCOPED_TRACE(std::to_string(c.code) + (started ? " started" : " not started"));
            // A new player for each run starts with no events, so the comparison below also proves
            // that exactly one was requested.
            sound::RecordingPlayer player(started);
            const int32_t result = modPlaySound::PlaySystemSound(c.code);
            if (c.event) {
                EXPECT_EQ(player.events(), std::vector<std::string>{c.event});
                EXPECT_EQ(result != 0, started);
            } else {
                EXPECT_TRUE(player.events().empty());
                EXPECT_EQ(result, 0);
            }
        }
    }
}
