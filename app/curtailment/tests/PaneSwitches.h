#pragma once
// A view's pane buttons as the tests' tables give them: after the button is
// pressed to reach a state, the pane is in it and the button shows the image
// and tip that state asks for.
#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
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

// Counts the sizes a widget takes.
class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    ~ResizeCounter() override { widget_->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) ++count;
        return false;
    }

private:
    QWidget* widget_;
};

// A pane of a shown view, its button and its size (twips) in its container.
struct AnimatedPane {
    const char* key;
    QWidget* pane;
    std::function<double()> size;
    double shown;  // its size when shown
};

// The button hides the pane and shows it again at its size, in steps (ten
// sizes, the last may already be the end) when animated, else at once.
inline void expectPaneAnimation(const AnimatedPane& p, bool animated, const std::function<void(const std::string&)>& press) {
    SCOPED_TRACE(std::string(p.key) + (animated ? " animated" : " at once"));
    const auto expectSizes = [animated](int sizes) {
        if (animated) EXPECT_GE(sizes, 10);
        else EXPECT_EQ(sizes, 1);
    };
    ASSERT_NEAR(p.size(), p.shown, 1);
    {
        ResizeCounter sizes(p.pane);
        press(p.key);
        EXPECT_EQ(p.size(), 0);
        EXPECT_TRUE(p.pane->height() == 0 || p.pane->width() == 0);
        expectSizes(sizes.count);
    }
    {
        ResizeCounter sizes(p.pane);
        press(p.key);
        EXPECT_NEAR(p.size(), p.shown, 1);
        expectSizes(sizes.count);
    }
}

}  // namespace curtailtest
