#pragma once
// Whether a view, shown in a view area beside others, asks the graph-tools
// pane to refresh when it becomes the active sub-window.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/charttools/testing/ViewTestServices.h"

namespace curtailmenttest {

inline bool ActivationRefreshesTheGraphTools(QWidget* view) {
    auto* pane = ui::Load<viewtest::GraphToolsPane>();
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QMdiSubWindow* sub = area.addSubWindow(view);
    sub->show();
    QApplication::processEvents();
    area.setActiveSubWindow(nullptr);
    QApplication::processEvents();
    const int before = pane->refreshes;
    area.setActiveSubWindow(sub);
    QApplication::processEvents();
    const bool refreshed = pane->refreshes > before;
    sub->setWidget(nullptr);
    ui::Unload(pane);
    return refreshed;
}

}  // namespace curtailmenttest
