// The docked panes: shown or hidden, and where they dock.
#include <QAction>
#include <QCursor>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include "app/shell/frmMDI.h"
#include "app/core/modCommand.h"
#include "app/document/FormRegistry.h"
#include "app/shell/frmProfileList.h"
#include "platform/ui/QtText.h"

using ui::qs;

// Uses isHidden, not isVisible, so a pane counts as shown even while the main window itself is not
// on screen. A key with neither a dock nor a stored choice gives false.
bool frmMDI::PaneVisible(const std::string& paneKey) const {
    auto it = docks_.find(paneKey);
    if (it != docks_.end()) return !it->second->isHidden();
    // A pane this build lacks keeps the user's choice, so saving the settings
    // does not hide it for the builds that have it.
    auto wanted = absentPanes_.find(paneKey);
    return wanted != absentPanes_.end() && wanted->second;
}

// Call this after dockPanes to affect a real pane. Before that the choice only goes into
// absentPanes_, which dockPanes does not read.
void frmMDI::setPaneVisible(const std::string& paneKey, bool visible) {
    auto it = docks_.find(paneKey);
    if (it == docks_.end()) {
        absentPanes_[paneKey] = visible;
        return;
    }
    it->second->setVisible(visible);
}

void frmMDI::dockPanes() {
    int placed = 0;
    for (const formreg::FormInfo& s : formreg::Catalogue()) {
        if (s.kind != formreg::Kind::Pane) continue;
        // The first two panes dock left, the others right.
        const Qt::DockWidgetArea area = placed++ < 2 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
        // Each pane is built in its own Run call, so the early return below skips just that pane.
        // It has already counted in placed, so the sides of later panes do not shift.
        modCommand::Run("dockPanes", [&] {
            ui::Form* pane = nullptr;
            if (std::string(s.name) == "frmProfileList") {
                pane = ui::Load<frmProfileList>();
            } else if (const formreg::Entry* e = formreg::Panes().Find(s.name)) {
                pane = e->create();
            }
            if (!pane) return;
            auto* dock = new QDockWidget(qs(pane->Caption().empty() ? s.caption : pane->Caption()), frame);
            // QMainWindow's saveState and restoreState identify docks by object name, so this must
            // stay unique and stable.
            dock->setObjectName(s.key);
            dock->setWidget(pane);
            dock->setContextMenuPolicy(Qt::CustomContextMenu);
            std::string key = s.key;
            // Both menu items are shared by all panes, so the key is left in the Tag property for
            // their handlers before the menu opens. key and dock are captured by value because
            // they outlive this loop pass.
            connect(dock, &QWidget::customContextMenuRequested, this, [this, key, dock](const QPoint&) {
                mnuDock->setProperty("Tag", qs(key));
                action("mnuDockSub(0)")->setChecked(!dock->isFloating());
                mnuDock->popup(QCursor::pos());
            });
            frame->addDockWidget(area, dock);
            frame->resizeDocks({dock}, {320}, Qt::Horizontal);
            docks_[s.key] = dock;
        });
    }
    connect(action("mnuDockSub(0)"), &QAction::triggered, this, [this] {
        auto it = docks_.find(mnuDock->property("Tag").toString().toStdString());
        if (it != docks_.end()) it->second->setFloating(!it->second->isFloating());
    });
    connect(action("mnuDockSub(1)"), &QAction::triggered, this,
            [this] { setPaneVisible(mnuDock->property("Tag").toString().toStdString(), false); });
}
