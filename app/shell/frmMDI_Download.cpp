// Downloads and refreshes: the download command, refresh of every profile with
// its timer, and the busy state both hold while their requests turn the event loop.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/shell/frmMDI.h"
#include "app/shell/frmMDI_Internal.h"
#include "app/core/modCommand.h"
#include "app/model/clsLoadshape.h"
#include "app/shell/AppSettings.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/document/modMain.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

using mdiwindow::WizardGuard;

bool frmMDI::AutoRefresh() const { return modMain::Document().AutoRefresh; }

void frmMDI::setAutoRefresh(bool value) {
    try {
        modMain::Document().AutoRefresh = value;
        if (value)
            tmrRefresh->start();
        else
            tmrRefresh->stop();
        UpdateRefreshStatus();
        UpdateToolbar();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

void frmMDI::tmrRefresh_Timer() {
    if (modMain::Document().Profiles.Count() > 0) {
        // At or past the interval: a count left above a newly shortened
        // interval would otherwise never come round to a refresh. One due
        // while a download or refresh runs waits for the first tick after it.
        if (refreshMinuteCount_ < appSettings().AutoRefreshInterval)
            ++refreshMinuteCount_;
        else if (busy_ == 0)
            RefreshAll();
    }
    UpdateRefreshStatus();
}

namespace {

// While a refresh runs its requests turn the event loop: the main window takes
// no command but Exit meanwhile, and gets back exactly what it had. A held
// item stays held when something recomputes the states meanwhile (a menu
// opening, a broadcast), so neither the menu nor its shortcut gives it back.
class CommandsHeld {
public:
    explicit CommandsHeld(QMainWindow* frame) {
        QAction* exit = frame->findChild<QAction*>("mnuFileExit");
        for (QMenu* m : frame->menuBar()->findChildren<QMenu*>()) {
            const bool holdsExit = exit && m->actions().contains(exit);
            for (QAction* a : m->actions())
                if (a != exit && !a->menu()) hold(a);
            if (!holdsExit) hold(m->menuAction());
        }
        for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != frame->menuBar() && w != frame->statusBar() && w->isEnabled()) {
                w->setEnabled(false);
                widgets_.push_back(w);
            }
    }
    ~CommandsHeld() {
        guard_.reset();  // no longer kept disabled
        for (const QPointer<QAction>& a : actions_)
            if (a) a->setEnabled(true);
        for (const QPointer<QWidget>& w : widgets_)
            if (w) w->setEnabled(true);
    }
    CommandsHeld(const CommandsHeld&) = delete;
    CommandsHeld& operator=(const CommandsHeld&) = delete;

private:
    void hold(QAction* a) {
        keep(a);
        QObject::connect(a, &QAction::changed, guard_.get(), [this, a] { keep(a); });
    }
    // Disables an enabled item, which comes back enabled when the hold ends.
    void keep(QAction* a) {
        if (!a->isEnabled()) return;
        a->setEnabled(false);
        if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) actions_.push_back(a);
    }
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace

frmMDI::Busy::Busy(frmMDI& m) : m_(m) { ++m_.busy_; }

frmMDI::Busy::~Busy() {
    if (--m_.busy_ > 0) return;
    // From the event loop, once nothing of the command is left on the stack.
    frmMDI* m = &m_;
    if (!m_.exitAgreed_) {
        if (!m_.handedOver_.empty())
            QTimer::singleShot(0, m, [m] { modCommand::Run("frmMDI.HandOffFile", [m] { m->openHandedOver(); }); });
        return;
    }
    QTimer::singleShot(0, m, [m] { modCommand::Run("frmMDI.Exit", [m] { m->openHandedOver(); m->close(); }); });
}

void frmMDI::cancelTransfers() {
    for (ui::Form* f : ui::Forms())
        if (auto* w = dynamic_cast<DownloadWizard*>(f)) w->Cancel();
}

void frmMDI::RefreshAll() {
    Busy busy(*this);
    tmrRefresh->stop();
    ProfileDocument& d = modMain::Document();
    std::optional<CommandsHeld> held;
    if (frame) held.emplace(frame);
    bool failed = false;
    try {
        for (const auto& entry : formreg::DownloadWizards().Entries()) {
            if (exitAgreed_) break;
            ui::Form* f = entry.create();
            try {
                if (auto* w = dynamic_cast<DownloadWizard*>(f)) w->RefreshData(d.Profiles, 0, 0);
            } catch (...) {
                ui::Unload(f);
                throw;
            }
            ui::Unload(f);
        }
    } catch (...) {
        failed = true;
        modCommand::ReportCurrentError(__func__);
    }
    held.reset();
    if (!failed && !exitAgreed_) modMain::BroadcastUpdateData(d.Profiles, nullptr, true);
    refreshMinuteCount_ = 0;
    if (d.AutoRefresh) tmrRefresh->start();
}

bool frmMDI::DownloadData() {
    Busy busy(*this);
    try {
        const auto& wizards = formreg::DownloadWizards().Entries();
        if (wizards.empty()) {
            ui::prompts().MsgBox("No download wizard is available in this version of Kestrabel.",
                                 ui::mb::OKOnly | ui::mb::Information);
            return false;
        }
        const formreg::Entry* pickerEntry = formreg::Dialogs().Find("frmWizardPicker");
        if (!pickerEntry) {
            NotAvailable("frmWizardPicker");
            return false;
        }
        WizardGuard picker{pickerEntry->create()};
        auto* p = dynamic_cast<protocol::WizardPickerMembers*>(picker.form);
        if (!p) throw RuntimeError(vberr::MemberNotFound);
        std::vector<std::string> names;
        for (const auto& e : wizards) names.push_back(e.name);
        p->setWizardCollection(names);
        picker.form->setCaption("Download Data From...");
        QPointer<ui::Form> alive(picker.form);
        picker.form->Show(1);
        if (!alive) {
            picker.form = nullptr;
            return false;
        }
        if (p->Cancelled()) return false;
        const formreg::Entry* chosen = formreg::DownloadWizards().Find(p->SelectedWizard());
        if (!chosen) return true;
        WizardGuard wizardForm{chosen->create()};
        auto* w = dynamic_cast<DownloadWizard*>(wizardForm.form);
        if (!w) throw RuntimeError(vberr::MemberNotFound);
        // While the download runs the wizard is not modal: only Exit is left.
        std::optional<CommandsHeld> held;
        QObject heldFor;  // the connection ends with held
        if (auto* dl = qobject_cast<DLWizard*>(wizardForm.form))
            connect(dl, &DLWizard::downloadRunning, &heldFor, [this, &held](bool on) {
                if (on && frame)
                    held.emplace(frame);
                else
                    held.reset();
            });
        w->ShowDownload();
        held.reset();
        ProfileSet got = w->Loadshapes();
        if (!w->Cancelled() && got.Count() > 0) modMain::AddProfiles(got);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}
