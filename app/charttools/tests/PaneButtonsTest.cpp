// The buttons of the graph tools and highlight panes as a user sees them: each
// shows the program's own picture of its key with its tip, and the graph
// tools' buttons lie in rows within the pane's width, wide or narrow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QToolButton>
#include <map>
#include <set>
#include <vector>

#include "app/chart/KeyIcons.h"
#include "app/charttools/frmGraphTools.h"
#include "app/charttools/frmHighlight.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "platform/ui/Toolbar.h"

using namespace charttest;

namespace {

// The tips the panes give their keys.
const std::map<std::string, std::string>& tips() {
    static const std::map<std::string, std::string> t = {
        {"AUTOSCALE", "Autoscale"},
        {"SETSCALE", "Set Scale..."},
        {"SHOWLEGEND", "Show Legend"},
        {"SETHEADER", "Set Header Text"},
        {"SETFOOTER", "Set Footer Text"},
        {"PLOT", "Standard Line Plot"},
        {"STACKEDPLOT", "Stacked Line Plot"},
        {"AREA", "Area Chart"},
        {"STACKEDAREA", "Stacked Area Chart"},
        {"BAR", "Bar Chart"},
        {"STACKEDBAR", "Stacked Bar Chart"},
        {"PIE", "Pie Chart"},
        {"SHOWALARMS", "Show Alarm Zones"},
        {"SETALARMS", "Set Alarm Zones..."},
        {"SHOWTOU", "Show TOU Periods"},
        {"SETTOU", "Set TOU Periods..."},
        {"SHOW3D", "Show as 3D"},
        {"SET3D", "Set 3D Properties..."},
        {"SAVEJPG", "Save Chart as JPG..."},
        {"SAVEPNG", "Save Chart as PNG..."},
        {"PRINT", "Print Chart..."},
        {"SAVESETTINGS", "Save Chart Settings..."},
        {"LOADSETTINGS", "Load Chart Settings..."},
        {"RESETSETTINGS", "Reset Chart Settings to Default(s)"},
        {"CHARTEDITOR", "Show Chart Editor..."},
        {"HIGHLIGHTALL", "Highlight All Profiles"},
        {"HIGHLIGHTSELECTED", "Highlight Selected Profiles"},
        {"HIGHLIGHTREMOVE", "Remove Highlighting"},
        {"PREV", "Previous"},
        {"NEXT", "Next"},
    };
    return t;
}

QImage drawn(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

bool anythingDrawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// The button the pane shows for a toolbar action; nullptr when none is on show.
QToolButton* shownButton(QWidget* pane, QAction* action) {
    for (QToolButton* b : pane->findChildren<QToolButton*>())
        if (b->defaultAction() == action && b->isVisible()) return b;
    return nullptr;
}

class PaneButtons : public ::testing::Test {
protected:
    void SetUp() override {
        freshDocument();
        tools = ui::Load<frmGraphTools>();
        highlight = ui::Load<frmHighlight>();
    }
    void TearDown() override {
        ui::Unload(tools);
        ui::Unload(highlight);
    }
    frmGraphTools* tools = nullptr;
    frmHighlight* highlight = nullptr;
};

TEST_F(PaneButtons, EveryButtonShowsTheProgramsPictureOfItsKey) {
    std::map<std::string, QImage> pictures;
    for (ui::Form* pane : std::initializer_list<ui::Form*>{tools, highlight})
        for (ui::Toolbar* bar : pane->findChildren<ui::Toolbar*>()) {
            EXPECT_NE(bar->toolButtonStyle(), Qt::ToolButtonTextOnly) << bar->objectName().toStdString();
            for (int i = 1; i <= bar->ButtonCount(); ++i) {
                const std::string key = bar->ButtonKey(i);
                SCOPED_TRACE(key);
                const QString file = keyicons::IconFile(key);
                ASSERT_FALSE(file.isEmpty());
                EXPECT_TRUE(file.endsWith(QString::fromStdString("/icons/" + key + ".svg")));
                EXPECT_EQ(bar->ButtonImage(i), key);
                const QImage shown = drawn(bar->Action(i)->icon());
                EXPECT_TRUE(anythingDrawn(shown));
                EXPECT_EQ(shown, drawn(QIcon(file)));
                ASSERT_TRUE(tips().count(key));
                EXPECT_EQ(bar->Action(i)->toolTip().toStdString(), tips().at(key));
                pictures[key] = shown;
            }
        }
    EXPECT_EQ(pictures.size(), 30u);
    // A picture of its own: no two keys look alike.
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " " << b->first;

    // The graph tools' buttons as shown: the picture alone, with the tip.
    tools->resize(320, 700);
    tools->show();
    QApplication::processEvents();
    for (int i = 1; i <= tools->tbToolbar->ButtonCount(); ++i) {
        const std::string key = tools->tbToolbar->ButtonKey(i);
        SCOPED_TRACE(key);
        QToolButton* b = shownButton(tools, tools->tbToolbar->Action(i));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(drawn(b->icon()), pictures[key]);
        EXPECT_EQ(b->toolTip().toStdString(), tips().at(key));
    }
    tools->hide();
}

// Every button within the pane, in the toolbar's order, rows filled left to
// right; narrower, more rows. No overflow menu: every button is on show.
TEST_F(PaneButtons, TheGraphToolsButtonsLieInRowsWithinThePanesWidth) {
    tools->show();
    // Wide, as docked at first, and as narrow as the pane goes.
    std::vector<int> rowCounts;
    for (int width : {480, 320, tools->minimumSizeHint().width()}) {
        SCOPED_TRACE(width);
        tools->resize(width, 700);
        QApplication::processEvents();
        ASSERT_EQ(tools->width(), width);
        std::vector<QToolButton*> buttons;
        for (int i = 1; i <= tools->tbToolbar->ButtonCount(); ++i)
            buttons.push_back(shownButton(tools, tools->tbToolbar->Action(i)));
        ASSERT_EQ(buttons.size(), 25u);
        // No overflow menu.
        for (QToolButton* b : tools->findChildren<QToolButton*>("qt_toolbar_ext_button")) EXPECT_FALSE(b->isVisible());
        std::set<int> rowTops;
        QRect previous;
        for (QToolButton* b : buttons) {
            ASSERT_NE(b, nullptr);
            SCOPED_TRACE(b->toolTip().toStdString());
            const QRect r(b->mapTo(tools, QPoint(0, 0)), b->size());
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), width - 1);
            EXPECT_LE(r.bottom(), tools->height() - 1);
            if (previous.isValid()) {
                EXPECT_TRUE(r.top() > previous.top() || (r.top() == previous.top() && r.left() > previous.right()));
            }
            rowTops.insert(r.top());
            previous = r;
        }
        const int rows = static_cast<int>(rowTops.size());
        EXPECT_GE(rows, 2);
        if (!rowCounts.empty()) {
            EXPECT_GE(rows, rowCounts.back());
        }
        rowCounts.push_back(rows);
    }
    EXPECT_GT(rowCounts.back(), rowCounts.front());
    tools->hide();
}

}  // namespace
