/*
 * Checks a tree whose nodes are addressed by string keys: their order, parents, pictures and error
 * numbers, and which changes raise NodeCheck. The tests build a small tree with AddNode, parents
 * before children, and read it back by key. Some steps go past the keyed calls and work on the Qt
 * items directly, as a user's click or other code would, to see that the keyed view keeps up.
 */
#include <gtest/gtest.h>

#include <QPixmap>

#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeView.h"

using namespace ui;

namespace {
using testsupport::ErrorNumberOf;

QIcon swatch(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}
}  // namespace

TEST(TreeView, NodesByKeyInTreeOrder) {
    // Declared before the tree, which is given its address, so that it is destroyed after the
    // tree.
    ImageList images;
    images.Add("METER", swatch(Qt::red));
    images.Add("CHANNEL", swatch(Qt::blue));
    TreeView tv;
    tv.setImageList(&images);
    tv.setCheckboxes(true);
    // The arguments are key, text, parent key and picture key; an empty parent key puts the node
    // at the top level.
    tv.AddNode("MS_1", "Site 1", "", "METER");
    tv.AddNode("MS_2", "Site 2", "", "METER");
    tv.AddNode("MS_1.7", "kWh (kWh)", "MS_1", "CHANNEL");
    tv.AddNode("MS_1.8", "kVARh", "MS_1");
    // MS_2 was added before the children of MS_1 but is listed after them: the order is that of
    // the tree, not of the calls.
    EXPECT_EQ(tv.Keys(), (std::vector<std::string>{"MS_1", "MS_1.7", "MS_1.8", "MS_2"}));
    EXPECT_EQ(tv.Count(), 4);
    EXPECT_EQ(tv.ParentKey("MS_1.7"), "MS_1");
    EXPECT_EQ(tv.ParentKey("MS_2"), "");
    EXPECT_EQ(tv.Children("MS_1"), (std::vector<std::string>{"MS_1.7", "MS_1.8"}));
    EXPECT_EQ(tv.Image("MS_1.7"), "CHANNEL");
    EXPECT_EQ(tv.Image("MS_1.8"), "");
    EXPECT_EQ(tv.Text("MS_1.7"), "kWh (kWh)");

    // Each failing call is wrapped in a function, so ErrorNumberOf can run it and give back the
    // number of the error raised.
    struct Bad {
        std::function<void()> call;
        long error;
    } cases[] = {
        {[&] { tv.AddNode("MS_1", "again"); }, vberr::KeyNotUnique},
        {[&] { tv.AddNode("MS_9.1", "orphan", "MS_9"); }, vberr::ElementNotFound},
        {[&] { tv.Text("none"); }, vberr::ElementNotFound},
        {[&] { tv.setChecked("none", true); }, vberr::ElementNotFound},
    };
    for (const Bad& c : cases) EXPECT_EQ(ErrorNumberOf(c.call), c.error);
    EXPECT_FALSE(tv.Exists("MS_9.1"));  // a node whose parent is missing is not added
    // An unknown picture leaves the node in the tree without one.
    EXPECT_EQ(ErrorNumberOf([&] { tv.AddNode("MS_3", "Site 3", "", "NOPE"); }), vberr::ElementNotFound);
    EXPECT_TRUE(tv.Exists("MS_3"));
    tv.Clear();
    EXPECT_EQ(tv.Count(), 0);
}

TEST(TreeView, ChecksBoldColourAndTag) {
    TreeView tv;
    tv.setCheckboxes(true);
    std::vector<std::string> heard;
    QObject::connect(&tv, &TreeView::NodeCheck, [&](const std::string& k) { heard.push_back(k); });
    tv.AddNode("a", "A");
    tv.AddNode("b", "B", "a");
    tv.setChecked("b", true);  // by code: no event
    EXPECT_TRUE(tv.Checked("b"));
    EXPECT_FALSE(tv.Checked("a"));
    EXPECT_TRUE(heard.empty());
    // As the user clicks it: the item's own state changes.
    tv.topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(heard, (std::vector<std::string>{"a"}));
    tv.setBold("a", true);
    tv.setForeColor("b", 0x00FF0000);  // blue
    tv.setTag("b", "1042;5");
    EXPECT_TRUE(tv.Bold("a"));
    EXPECT_FALSE(tv.Bold("b"));
    EXPECT_EQ(tv.ForeColor("b"), 0x00FF0000u);
    EXPECT_EQ(tv.topLevelItem(0)->child(0)->foreground(0).color(), QColor(0, 0, 255));
    EXPECT_EQ(tv.Tag("b"), "1042;5");
    // Qt reports a changed item for a new font or colour as it does for a check mark, yet only the
    // click on "a" may be heard.
    EXPECT_EQ(heard.size(), 1u);  // none of these is a check
    tv.setExpanded("a", true);
    EXPECT_TRUE(tv.Expanded("a"));
}

TEST(TreeView, AddingNodesRaisesNoCheckNoticeAndFindsThemByKey) {
    ImageList images;
    images.Add("CHANNEL", swatch(Qt::blue));
    TreeView tv;
    tv.setImageList(&images);
    tv.setCheckboxes(true);
    int notices = 0;
    QObject::connect(&tv, &TreeView::NodeCheck, [&](const std::string&) { ++notices; });
    tv.AddNode("S", "Site");
    // Builds the keys C0 to C999 by putting a "C" in front of the number.
    for (int i = 0; i < 1000; ++i) tv.AddNode(std::to_string(i).insert(0, 1, 'C'), "Channel", "S", "CHANNEL");
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(tv.ParentKey("C999"), "S");
    // A node taken out by the tree's own calls is no longer found; its key may come again.
    delete tv.topLevelItem(0)->takeChild(0);
    EXPECT_FALSE(tv.Exists("C0"));
    // A key still on record would raise KeyNotUnique here, as a repeated key does.
    tv.AddNode("C0", "Again");
    EXPECT_EQ(tv.Text("C0"), "Again");
    tv.Clear();
    EXPECT_FALSE(tv.Exists("C5"));
}
