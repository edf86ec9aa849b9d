#pragma once
// A view's pane buttons as the tests' tables give them: after the button is
// pressed to reach a state, the pane is in it and the button shows the image
// and tip that state asks for.
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace curtailtest
