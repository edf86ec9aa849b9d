/*
 * Checks the layout containers, the toolbar with its image list, and the twips helpers. The tests
 * build their widgets locally, drive them through public members and compare results in the unit
 * the member uses: twips for grid, scroll and move values, pixels for Qt geometry, with 15 twips
 * to the pixel. Signals are caught by lambdas that append to local lists, so the order and
 * arguments of events can be compared afterwards. Misuse of a control is expected to raise
 * RuntimeError.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ScrollContainer.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using namespace ui;
namespace ge = ui::gridelement;

TEST(SizerContainer, ElasticAndSizedRowsShareTheHeight) {
    SizerContainer c;
    c.resize(400, 300);  // 6000 x 4500 twips
    c.setGridRows(2);
    EXPECT_DOUBLE_EQ(c.Height(), 4500);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 0), 2250);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 1), 2250);
    // A size set by hand takes row 1 out of the even split; elastic row 0 gets the rest, 4500 -
    // 1500 = 3000.
    c.setGrid(ge::RowHeight, 1, 1500);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 0), 3000);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowTop, 1), 3000);
    c.resize(400, 400);  // the sized row keeps its size
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 1), 1500);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 0), 4500);
    // Border width is in pixels: 2 px are 30 twips on each side, so 60 come off both the 6000
    // height and the 6000 width.
    c.setBorderWidth(2);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowTop, 0), 30);
    EXPECT_DOUBLE_EQ(c.Grid(ge::RowHeight, 0), 6000 - 60 - 1500);
    EXPECT_DOUBLE_EQ(c.Grid(ge::ColLeft, 0), 30);
    EXPECT_DOUBLE_EQ(c.Grid(ge::ColWidth, 0), 6000 - 60);
    // Rows count from 0, so 2 is past the end; a row's top follows from the heights above it and
    // cannot be set.
    EXPECT_THROW(c.Grid(ge::RowHeight, 2), RuntimeError);
    EXPECT_THROW(c.setGrid(ge::RowTop, 0, 5), RuntimeError);
}

TEST(SizerContainer, ChildrenFillTheirCellsLessSpacing) {
    SizerContainer c;
    c.resize(300, 200);
    c.setGridCols(3);
    c.setGridRows(2);
    c.setCellSpacing(4);
    std::vector<QWidget*> kids;
    for (int i = 0; i < 6; ++i) {
        kids.push_back(new QWidget);
        c.addChild(kids.back());
    }
    // Cell 5 of three columns: row 1, column 2.
    QRect r = kids[5]->geometry();
    // Cells are 300/3 by 200/2 = 100 px square; a spacing of 4 takes 2 px off each side.
    EXPECT_EQ(r, QRect(200 + 2, 100 + 2, 100 - 4, 100 - 4));
    EXPECT_EQ(c.cellOf(kids[5]), 5);
    // A moved child goes back to its cell at the next layout.
    kids[5]->setGeometry(0, 0, 300, 200);
    c.layoutChildren();
    EXPECT_EQ(kids[5]->geometry(), r);
    // A hidden (zero) row gives its children no height.
    c.setGrid(ge::RowHeight, 1, 0);
    // setGrid lays the children out itself; row 0, still elastic, grows to all 200 px.
    EXPECT_EQ(kids[5]->height(), 0);
    EXPECT_EQ(kids[0]->height(), 200 - 4);
}

TEST(TabContainer, ClickReportsThePreviousTab) {
    TabContainer t;
    t.AddTab("One");
    t.AddTab("Two");
    t.AddTab("Three");
    std::vector<int> previous;
    QObject::connect(&t, &TabContainer::Click, [&](int p) { previous.push_back(p); });
    // The lambda is connected after the tabs are added, so the list holds just this change, away
    // from tab 0.
    t.setTab(2);
    EXPECT_EQ(previous, std::vector<int>{0});
    EXPECT_EQ(t.Tab(), 2);
    EXPECT_EQ(t.TabCaption(1), "Two");
    EXPECT_THROW(t.setTab(3), RuntimeError);
}

TEST(ScrollContainer, ChildrenSitAtContentCoordinates) {
    ScrollContainer s;
    s.resize(200, 150);
    s.show();
    QWidget* far = new QWidget;
    s.Place(far, 6000, 4500, 1500, 750);  // 400,300 px: beyond the view
    EXPECT_EQ(far->parentWidget(), s.Content());
    EXPECT_EQ(far->geometry(), QRect(400, 300, 100, 50));
    // The content grows to the child's far corner: 400 + 100 = 500 across, 300 + 50 = 350 down.
    EXPECT_GE(s.Content()->width(), 500);
    EXPECT_GE(s.Content()->height(), 350);
    s.setScrollTop(1500);
    EXPECT_DOUBLE_EQ(s.ScrollTop(), 1500);
    // 1500 twips scroll 100 px; taking off the viewport's own y leaves the child's position within
    // the view.
    EXPECT_EQ(far->mapTo(&s, QPoint(0, 0)).y() - s.viewport()->y(), 300 - 100);
}

TEST(Toolbar, KeyedButtonsGroupsAndMenus) {
    Toolbar tb;
    tb.AddButton("OPEN", "Open");
    tb.AddButton("", "", tbstyle::Separator);
    tb.AddButton("DAY", "Day", tbstyle::ButtonGroup);
    tb.AddButton("WEEK", "Week", tbstyle::ButtonGroup);
    tb.AddButton("GRID", "Grid", tbstyle::Check);
    tb.AddButton("COPY", "Copy", tbstyle::DropDown);
    tb.AddButtonMenu("COPY", "TEXT", "As Text");
    EXPECT_EQ(tb.ButtonCount(), 6);
    // Positions count from 1 and the separator takes one, which puts WEEK at 4.
    EXPECT_EQ(tb.ButtonIndex("WEEK"), 4);
    EXPECT_EQ(tb.ButtonKey(2), "");
    EXPECT_THROW(tb.ButtonIndex("NONE"), RuntimeError);

    QStringList click, menu;
    QObject::connect(&tb, &Toolbar::ButtonClick, [&](const QString& k) { click << k; });
    QObject::connect(&tb, &Toolbar::ButtonMenuClick,
                     [&](const QString& b, const QString& m) { menu << b + "/" + m; });
    tb.Action("OPEN")->trigger();
    EXPECT_EQ(click, QStringList{"OPEN"});

    tb.Action("DAY")->trigger();
    tb.Action("WEEK")->trigger();
    EXPECT_EQ(tb.Value("DAY"), 0);
    EXPECT_EQ(tb.Value("WEEK"), 1);
    tb.setValue("GRID", 1);
    EXPECT_EQ(tb.Value("GRID"), 1);
    EXPECT_EQ(tb.Value("WEEK"), 1);  // a check button is not in the group

    tb.Action("COPY")->menu()->actions().at(0)->trigger();
    EXPECT_EQ(menu, QStringList{"COPY/TEXT"});
}

TEST(Toolbar, ImagesComeFromTheBoundListByKey) {
    Toolbar tb;
    tb.AddButton("OPEN", "Open");
    EXPECT_THROW(tb.setButtonImage(1, "OPEN"), RuntimeError);  // no list bound
    ImageList il;
    QPixmap px(16, 16);
    px.fill(Qt::red);
    il.Add("OPEN", QIcon(px));
    EXPECT_THROW(il.Add("OPEN", QIcon(px)), RuntimeError);
    tb.setImageList(&il);
    tb.setButtonImage(1, "OPEN");
    EXPECT_EQ(tb.ButtonImage(1), "OPEN");
    EXPECT_FALSE(tb.Action(1)->icon().isNull());
    // A try block is used because EXPECT_THROW checks the type but not the error number; FAIL is
    // reached when nothing is thrown.
    try {
        tb.setButtonImage(1, "SAVE");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 35601);
    }
}

TEST(Twips, WindowMembersOfAnyControl) {
    QWidget parent;
    QWidget* w = new QWidget(&parent);
    Move(*w, 150, 300, 1500, 750);
    EXPECT_EQ(w->geometry(), QRect(10, 20, 100, 50));
    EXPECT_DOUBLE_EQ(Left(*w), 150);
    EXPECT_DOUBLE_EQ(Height(*w), 750);
    EXPECT_EQ(PixelsFromTwips(22), 1);
    EXPECT_EQ(PixelsFromTwips(23), 2);
}
