#pragma once
// A view's pane buttons as the tests' tables give them: after the button is
// pressed to reach a state, the pane is in it and the button shows the image
// and tip that state asks for.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/chart/testing/ResizeCounter.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Toolbar.h"

namespace curtailtest {

struct PaneSwitch {
    const char* key;
    bool shown;
    const char* image;
    const char* tip;
};

// `shown` answers whether the pane of a button's key is shown; `press` presses the button.
inline void expectPaneSwitches(ui::Toolbar& bar, const std::vector<PaneSwitch>& cases,
                               const std::function<bool(const std::string&)>& shown,
                               const std::function<void(const std::string&)>& press) {
    for (const PaneSwitch& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.shown ? " shown" : " hidden"));
        if (shown(c.key) != c.shown) press(c.key);
        EXPECT_EQ(shown(c.key), c.shown);
        const int index = bar.ButtonIndex(c.key);
        EXPECT_EQ(bar.ButtonImage(index), c.image);
        EXPECT_FALSE(bar.Action(index)->icon().isNull());
        EXPECT_EQ(bar.Action(index)->toolTip().toStdString(), c.tip);
    }
}

// Fills the document up to `count` profiles (the pane animation asks only how many).
inline void holdProfiles(int count) {
    ProfileSet& held = modMain::Document().Profiles;
    while (held.Count() < count) held.Add(std::make_shared<clsLoadshape>(), "Filler" + std::to_string(held.Count()));
}

// The button hides the pane and shows it again at `shown` twips (its size
// in its container, `size`), in steps (ten sizes, the last may already be the
// end) when animated, else at once (one size).
inline void expectPaneAnimation(const char* key, QWidget* pane, const std::function<double()>& size, double shown,
                                bool animated, const std::function<void(const std::string&)>& press) {
    SCOPED_TRACE(std::string(key) + (animated ? " animated" : " at once"));
    const auto expectSizes = [animated](int sizes) {
        if (animated) EXPECT_GE(sizes, 10);
        else EXPECT_EQ(sizes, 1);
    };
    ASSERT_NEAR(size(), shown, 1);
    {
        charttest::ResizeCounter sizes(pane);
        press(key);
        EXPECT_EQ(size(), 0);
        EXPECT_TRUE(pane->height() == 0 || pane->width() == 0);
        expectSizes(sizes.count);
    }
    {
        charttest::ResizeCounter sizes(pane);
        press(key);
        EXPECT_NEAR(size(), shown, 1);
        expectSizes(sizes.count);
    }
}

// A view's two panes: `options` the second row of `main`, `height` twips
// high, and `side` the first column of `top`, at the share it has.
struct ViewPanes {
    QWidget* view;
    ui::SizerContainer* main;
    ui::SizerContainer* top;
    const char* optionsKey;
    QWidget* options;
    double height;
    const char* sideKey;
    QWidget* side;
};

// Shown, the view's panes hide and show through their buttons in animated
// steps while the document holds fewer than 50 profiles, at once from 50.
inline void expectPanesAnimateUnderFiftyProfiles(const ViewPanes& v,
                                                 const std::function<void(const std::string&)>& press) {
    namespace ge = ui::gridelement;
    v.view->resize(1000, 800);
    v.view->show();
    EXPECT_EQ(v.main->Grid(ge::RowHeight, 1), v.height);  // as loaded
    const auto optionsHeight = [&] { return v.main->Grid(ge::RowHeight, 1); };
    const auto sideWidth = [&] { return v.top->Grid(ge::ColWidth, 0); };
    const double width = sideWidth();
    EXPECT_GT(width, 0.1 * v.top->Width());
    for (int profiles : {1, 49, 50, 80}) {
        holdProfiles(profiles);
        expectPaneAnimation(v.optionsKey, v.options, optionsHeight, v.height, profiles < 50, press);
        expectPaneAnimation(v.sideKey, v.side, sideWidth, width, profiles < 50, press);
    }
}

}  // namespace curtailtest
