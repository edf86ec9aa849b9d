#pragma once
// The main window as the layout tests open it, and its views opened as a user
// opens them (View > New View).
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>

#include "app/charttools/ChartTools.h"
#include "app/document/FormRegistry.h"
#include "app/shell/frmMDI.h"
#include "app/views/DayViews.h"
#include "app/views/IntervalViews.h"
#include "app/views/StatisticalViews.h"
#include "platform/ui/ScriptedPrompts.h"

namespace shelltest {

// The panes and the chart views the main window offers.
inline void RegisterPanesAndViews() {
    charttools::RegisterPanes();
    views::RegisterDayViews();
    views::RegisterIntervalViews();
    views::RegisterStatisticalViews();
}

// The main window over a screen of that size (logical pixels): the offscreen
// platform draws no frame, so the window covers it as it would maximised.
// Every registry a test filled, emptied for the next.
inline void ClearFormRegistries() {
    for (auto kind : {formreg::Kind::View, formreg::Kind::Tool, formreg::Kind::ImportWizard,
                      formreg::Kind::DownloadWizard, formreg::Kind::Pane, formreg::Kind::Dialog})
        formreg::Registry(kind).Clear();
}

inline frmMDI* OpenMainWindow(QPointer<frmMDI>& mdi, int width, int height) {
    mdi = ui::Load<frmMDI>();
    mdi->show();
    QApplication::processEvents();
    mdi->setWindowState(ui::winstate::Normal);
    mdi->resize(width, height);
    QApplication::processEvents();
    return mdi.data();
}

// View > New View > the item of that caption; null, with a failure saying the
// last message shown, when the view does not open.
template <class View>
View* NewView(frmMDI& mdi, const std::string& caption, const ui::ScriptedPrompts& prompts) {
    for (int i = 0;; ++i) {
        auto* item = mdi.findChild<QAction*>(QString::fromStdString("mnuViewNewSub(" + std::to_string(i) + ")"));
        if (!item) break;
        if (item->text().remove('&').toStdString() != caption) continue;
        item->trigger();
        QApplication::processEvents();
        for (ui::Form* f : mdi.Views())
            if (auto* v = dynamic_cast<View*>(f)) return v;
    }
    ADD_FAILURE() << caption << " did not open: " << (prompts.texts().empty() ? "" : prompts.texts().back());
    return nullptr;
}

}  // namespace shelltest
