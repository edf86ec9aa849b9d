// The main window itself: its construction, the profile broadcasts it listens
// to (Show menu, counts, toolbar), and the small dialogs it opens (print, about,
// updates, a form not in this version).
#include <QAction>
#include <QCursor>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/shell/frmMDI.h"
#include "app/core/modCommand.h"
#include "app/core/modString.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/shell/AppSettings.h"
#include "app/shell/ShellIcons.h"
#include "app/document/FormRegistry.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/document/modMain.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"
#include "platform/ui/QtText.h"

using ui::qs;

frmMDI::frmMDI() {
    setObjectName("frmMDI");
    setCaption(ui::applicationTitle());
    setWindowIcon(shellicons::ProgramIcon());
    setMinimumSize(ui::PixelsFromTwips(9000), ui::PixelsFromTwips(7125));
    resize(1024, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame = new QMainWindow(this);
    frame->setWindowFlags(Qt::Widget);  // a main window is made a window of its own otherwise
    frame->setObjectName("frame");
    frame->setDockNestingEnabled(true);
    layout->addWidget(frame);
    mdiArea = new QMdiArea(frame);
    mdiArea->setObjectName("mdiArea");
    mdiArea->setTabsClosable(true);
    // A view keeps its own state when another becomes active.
    mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    frame->setCentralWidget(mdiArea);
    imlIcons = new ui::ImageList(this);
    imlIcons->setObjectName("imlIcons");
    // Created empty here so that RecentFileList has a list to return before any is set.
    recentFileList_ = std::make_shared<Collection>();
    buildMenus();
    buildToolbars();
    buildStatusBar();
    // Its parent is the first toolbar, so this must come after buildToolbars. The button stays
    // hidden because code clicks it: HandOffFile passes a path in its caption.
    cmdFileOpen = new QPushButton("cmdFileOpen", tbToolbar[0]);
    cmdFileOpen->setObjectName("cmdFileOpen");
    cmdFileOpen->hide();
    connect(cmdFileOpen, &QPushButton::clicked, this, [this] { cmdFileOpen_Click(); });
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName("tmrRefresh");
    // 60000 ms is one minute, the unit refreshMinuteCount_ is kept in. The timer is not started
    // here.
    tmrRefresh->setInterval(60000);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefresh_Timer(); });
    connectCommands();
}

frmMDI::~frmMDI() {
    // Clears the registration only if it is this window's, so another main window's stays in
    // place.
    if (ui::mainWindow() == this) ui::setMainWindow(nullptr);
}

// Searches all descendants by object name and gives null when none matches.
QAction* frmMDI::action(const std::string& name) const { return findChild<QAction*>(qs(name)); }

// ---------------------------------------------------------------- the listener members

void frmMDI::rebuildShowItems(const ProfileSet& added) {
    // Appends items for the added profiles and leaves the existing ones alone; a full rebuild
    // needs showItems_ emptied first, as RemoveProfiles does. The count is the whole document's,
    // not that of added.
    const long count = modMain::Document().Profiles.Count();
    {
        for (const auto& p : added) {
            // The menu lists at most 20 profiles; the rest are only counted in the "more" item.
            if (showItems_.size() >= 20) break;
            auto* a = new QAction(qs(p->Key), mnuShow);
            a->setObjectName(qs("mnuShowSub(" + std::to_string(showItems_.size() + 1) + ")"));
            a->setCheckable(true);
            a->setData(qs(p->Key));
            // Inserting before the "more" item keeps that item below the profiles.
            mnuShow->insertAction(mnuShowMore_, a);
            // The handler gets its own copy of the key, as it runs long after this loop has ended.
            std::string key = p->Key;
            connect(a, &QAction::triggered, this, [key] {
                modCommand::Run("mnuShow", [&] { modMain::ShowProfile(Variant(key), -1, nullptr); });
            });
            showItems_.push_back(a);
        }
    }
    // With 25 profiles this reads "+ 5 more...". At 20 or fewer the number would be zero or
    // negative, but the item is then hidden.
    mnuShowMore_->setText(qs("+ " + std::to_string(count - 20) + " more..."));
    mnuShowMore_->setVisible(count > 20);
}

void frmMDI::AddProfiles(const ProfileSet& Loadshapes) {
    // The items must exist before UpdateData, which replaces their first text, the bare key, with
    // the profile's label.
    rebuildShowItems(Loadshapes);
    UpdateData(Loadshapes);
}

// Drops all items and fills the menu again from the document, since a removal among the first 20
// lets a later profile move up. The document must already be without the removed profiles.
void frmMDI::RemoveProfiles(const ProfileSet&) {
    for (QAction* a : showItems_) {
        mnuShow->removeAction(a);
        // deleteLater leaves the action alive until the event loop runs. Without a parent it can
        // no longer be found by action(), where its name would clash with the new item of the same
        // number.
        a->setParent(nullptr);
        a->deleteLater();
    }
    showItems_.clear();
    AddProfiles(modMain::Document().Profiles);
}

void frmMDI::UpdateData(const ProfileSet&) {
    try {
        const ProfileSet& profiles = modMain::Document().Profiles;
        for (QAction* a : showItems_) {
            // The key comes from the item's data, because its text is by now the label. All items
            // are refreshed, whichever profiles were passed.
            const auto& p = profiles.Item(a->data().toString().toStdString());
            a->setText(qs(modLoadshape::ProfileLabel(*p, true)));
            a->setChecked(p->Visible());
            a->setEnabled(true);
        }
        UpdateStatusCounts();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// The lighter form of UpdateData: check marks, counts and toolbar, but no new labels.
void frmMDI::UpdateDisplay(const ProfileSet&) {
    try {
        const ProfileSet& profiles = modMain::Document().Profiles;
        for (QAction* a : showItems_) {
            const auto& p = profiles.Item(a->data().toString().toStdString());
            a->setChecked(p->Visible());
        }
        UpdateStatusCounts();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// The Show menu does not reflect the selection, so its items need no update.
void frmMDI::UpdateSelection(const ProfileSet&) {
    UpdateStatusCounts();
    UpdateToolbar();
}

void frmMDI::ShowPopupMenu() {
    // The items are set before the menu opens, as popup returns without waiting for a choice.
    UpdatePopupMenu();
    mnuPopup->popup(QCursor::pos());
}

// ---------------------------------------------------------------- small dialogs

void frmMDI::PrintDialog(bool setup) {
    ui::PrinterRequest r;
    r.title = setup ? "Page Setup" : "Print";
    r.cancelError = true;
    ui::prompts().ChoosePrinter(r);
}

void frmMDI::NotAvailable(const std::string& formName) {
    const formreg::FormInfo* info = formreg::Info(formName);
    // Uses the form's name when it is not registered or has no caption. Trailing dots then come
    // off, so "Options..." is reported as "Options".
    std::string caption = info && *info->caption ? info->caption : formName;
    while (!caption.empty() && caption.back() == '.') caption.pop_back();
    ui::prompts().MsgBox("\"" + caption + "\" is not available in this version of Kestrabel.",
                         ui::mb::OKOnly | ui::mb::Information);
}

void frmMDI::ShowAbout() {
    auto* about = ui::Load<frmAbout>();
    QPointer<ui::Form> guard(about);
    about->Show(1);
    // The box may already be gone when Show returns, in which case the guard is null and there is
    // nothing to unload.
    if (guard) ui::Unload(guard.data());
}

void frmMDI::CheckForUpdates() {
    const std::string& address = appSettings().UpdateAddress;
    if (address.empty()) {
        ui::prompts().MsgBox("No update server is configured.", ui::mb::OKOnly | ui::mb::Information);
        return;
    }
    // The check runs beside the window; choosing to download the new version
    // ends the program.
    QPointer<frmMDI> self(this);
    // The callback can come after this window has closed, so it holds a QPointer rather than this
    // and does nothing once the window is gone.
    frmSoftwareUpdate::Start(address, false, true, [self](bool chosen) {
        if (chosen && self) ui::Unload(self.data());
    });
}
