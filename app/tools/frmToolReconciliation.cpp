/*
 * Runs the reconciliation dialog: it shows a system profile and the components that may be scaled
 * to it, and passes the user's choice to reconcile::Reconcile. setLoadshapes takes the profiles,
 * picks the system profile, restores the options and fills the list; changing the system profile
 * or the unit box fills it again. OK_Click collects the checked items, computes, and hands the
 * results to modMain. Combo rows and list items both refer to set_ by position, so set_ must not
 * change without rebuilding them. Form_Load empties set_, so setLoadshapes has to come after it.
 */
#include "app/tools/frmToolReconciliation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/ToolsSecondSet.h"
#include "app/tools/frmToolReconciliationCalc.h"
#include "platform/ui/Prompts.h"

frmToolReconciliation::frmToolReconciliation() {
    setObjectName("frmToolReconciliation");
    auto* layout = new QVBoxLayout(this);
    auto* directions = new QLabel(
        "This tool can be used to adjust or \"reconcile\" individual loads to exactly match a measured system "
        "total load. Select the system (total) load below and then check the individual components. A residual "
        "error will be computed and each component load will be proportionately adjusted to match the total.",
        this);
    directions->setWordWrap(true);
    layout->addWidget(directions);
    layout->addWidget(new QLabel("System Profile: ", this));
    cboSystemProfile = new QComboBox(this);
    cboSystemProfile->setObjectName("cboSystemProfile");
    layout->addWidget(cboSystemProfile);
    layout->addWidget(new QLabel("Component Profile(s): ", this));
    lstProfiles = new QListWidget(this);
    lstProfiles->setObjectName("lstProfiles");
    layout->addWidget(lstProfiles);
    auto* checks = new QHBoxLayout;
    cmdCheckAll = new QPushButton("Check All", this);
    cmdCheckNone = new QPushButton("Uncheck All", this);
    checks->addWidget(cmdCheckAll);
    checks->addWidget(cmdCheckNone);
    checks->addStretch();
    layout->addLayout(checks);
    chkSameUnits = new QCheckBox("Restrict the list to profiles with the same units as the system profile", this);
    layout->addWidget(chkSameUnits);

    auto* fra = new QGroupBox("Options", this);
    auto* opts = new QVBoxLayout(fra);
    chkSaveResidual = new QCheckBox("Save the residual of the computed total as a new profile", fra);
    opts->addWidget(chkSaveResidual);
    opts->addWidget(new QLabel("Missing Data:", fra));
    auto* group = new QButtonGroup(this);
    optZeroMissing[0] = new QRadioButton("Treat missing data as zeros", fra);
    optZeroMissing[1] = new QRadioButton("Missing data in ANY profile will cause missing data in the result", fra);
    for (auto* o : optZeroMissing) {
        group->addButton(o);
        opts->addWidget(o);
    }
    auto* alert = new QHBoxLayout;
    chkMissingDataAlert = new QCheckBox("Alert me to more than", fra);
    updnMissingDataPercent = new QSpinBox(fra);
    updnMissingDataPercent->setRange(0, 100);
    lblMissingDataPercent = new QLabel("0%", fra);
    lblMissingDataPercent->setFrameShape(QFrame::Box);
    alert->addWidget(chkMissingDataAlert);
    alert->addWidget(lblMissingDataPercent);
    alert->addWidget(updnMissingDataPercent);
    alert->addWidget(new QLabel("missing data in the result.", fra));
    opts->addLayout(alert);
    layout->addWidget(fra);
    tools::secondset::AddDialogFoot(this, layout, "Save the results to new profile(s)", chkNewProfile, cmdOK, cmdCancel);

    // activated fires for a user's choice, not for setCurrentIndex, so choosing the row in
    // setLoadshapes does not run this. Rows count from 0 and set_ from 1, so row 0 takes Item(1).
    connect(cboSystemProfile, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        modCommand::Run("frmToolReconciliation.cboSystemProfile_Click", [&] {
            system_ = i >= 0 && i < set_.Count() ? set_.Item(i + 1) : nullptr;
            FillProfileList();
        });
    });
    connect(chkSameUnits, &QCheckBox::clicked, this,
            [this] { modCommand::Run("frmToolReconciliation.chkSameUnits_Click", [&] { FillProfileList(); }); });
    auto checkAll = [this](bool on) {
        const int current = lstProfiles->currentRow();
        for (int i = 0; i < lstProfiles->count(); ++i) lstProfiles->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        lstProfiles->setCurrentRow(current);
    };
    connect(cmdCheckAll, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(cmdCheckNone, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
    connect(updnMissingDataPercent, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int v) { lblMissingDataPercent->setText(QString::number(v) + "%"); });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolReconciliation.cmdOK_Click", [&] { OK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolReconciliation.cmdCancel_Click", [&] { ui::Unload(this); }); });
}

namespace {
// Ties each stored option to its control for both Load and Save. The accessors hold the form by
// reference, so the table is built anew for each use and must not outlive the form. A false
// ZeroMissing checks the second radio button, because an exclusive group ignores unchecking the
// current one.
settingstable::Table table(frmToolReconciliation& f) {
    settingstable::Table t("ReconciliationSettings");
    t.Bool("SameUnits", true, [&f] { return f.chkSameUnits->isChecked(); },
           [&f](bool v) { f.chkSameUnits->setChecked(v); })
        .Bool("SaveResidual", false, [&f] { return f.chkSaveResidual->isChecked(); },
              [&f](bool v) { f.chkSaveResidual->setChecked(v); })
        .Bool("ZeroMissing", false, [&f] { return f.optZeroMissing[0]->isChecked(); },
              [&f](bool v) { f.optZeroMissing[v ? 0 : 1]->setChecked(true); })
        .Bool("MissingDataAlert", false, [&f] { return f.MissingDataAlert(); }, [&f](bool v) { f.MissingDataAlert(v); })
        .Int("MissingDataPercent", 50, 0, 100, [&f] { return f.MissingDataPercent(); },
             [&f](int32_t v) { f.MissingDataPercent(v); });
    return t;
}
}  // namespace

void frmToolReconciliation::Form_Load() {
    setCaption("Load Reconciliation");
    set_ = ProfileSet();
    errors_.clear();
}

// OK_Click leaves the messages in errors_ just before it unloads the form, so they appear as the
// dialog closes; clearing them keeps them from showing again.
void frmToolReconciliation::Form_Unload(bool&) {
    tools::ShowErrorList(errors_, "Resampling Errors!");
    errors_.clear();
}

bool frmToolReconciliation::MissingDataAlert() const { return chkMissingDataAlert->isChecked(); }
void frmToolReconciliation::MissingDataAlert(bool value) {
    if (value) chkMissingDataAlert->setChecked(true);
}
int32_t frmToolReconciliation::MissingDataPercent() const { return updnMissingDataPercent->value(); }
void frmToolReconciliation::MissingDataPercent(int32_t value) {
    updnMissingDataPercent->setValue(modNumeric::ClampLong(value, 0, 100));
    // The spin box signals only a real change, so setting 0 on a box already at 0 would leave the
    // label untouched without this line.
    lblMissingDataPercent->setText(QString::number(updnMissingDataPercent->value()) + "%");
}

clsLoadshapeRef frmToolReconciliation::SystemProfile() const { return system_; }

// Starts from the selected profile, or the first of the set when nothing is selected. With one
// profile or none in the set, the set is rebuilt to hold just the system profile, which leaves no
// components to list.
void frmToolReconciliation::setLoadshapes(const ProfileSet& Loadshapes) {
    set_ = Loadshapes;
    system_ = modMain::SelectedProfile();
    if (!system_ && !set_.Empty()) system_ = set_.Item(1);
    if (set_.Count() <= 1) {
        set_ = ProfileSet();
        if (system_) tools::AddKeyed(set_, system_);
    }
    cboSystemProfile->clear();
    // Stays -1 when the selected profile is not in the set; the combo then shows no choice while
    // system_ still holds that profile.
    int chosen = -1, i = 0;
    for (const auto& p : set_) {
        cboSystemProfile->addItem(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)));
        if (p == system_) chosen = i;
        ++i;
    }
    cboSystemProfile->setCurrentIndex(chosen);
    // Load comes before the fill because the unit box it sets decides which profiles are listed.
    table(*this).Load();
    FillProfileList();
}

// Rebuilding drops all check marks. The system profile is left out, as it is the total the others
// are fitted to.
void frmToolReconciliation::FillProfileList() {
    lstProfiles->clear();
    if (!system_) return;
    long position = 0;
    for (const auto& p : set_) {
        // Counts skipped profiles too, since the item stores its place in set_ and not its row: if
        // the system profile is first and the second has other units, the third sits in row 0 but
        // stores 3.
        ++position;
        if (p == system_) continue;
        if (chkSameUnits->isChecked() && p->Units() != system_->Units()) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)), lstProfiles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, static_cast<int>(position));
    }
}

// Adds check marks and clears none; a profile that is not in the list is passed over. Matching is
// by reference, not by title or key.
void frmToolReconciliation::CheckProfiles(const std::vector<clsLoadshapeRef>& profiles) {
    for (int i = 0; i < lstProfiles->count(); ++i) {
        const auto& p = set_.Item(lstProfiles->item(i)->data(Qt::UserRole).toInt());
        for (const auto& q : profiles)
            if (q == p) lstProfiles->item(i)->setCheckState(Qt::Checked);
    }
}

std::vector<clsLoadshapeRef> frmToolReconciliation::ListSelection() const {
    std::vector<clsLoadshapeRef> out;
    for (int i = 0; i < lstProfiles->count(); ++i)
        if (lstProfiles->item(i)->checkState() == Qt::Checked)
            out.push_back(set_.Item(lstProfiles->item(i)->data(Qt::UserRole).toInt()));
    return out;
}

// A filled list implies a system profile, since FillProfileList lists nothing without one; the
// two-item test thus also covers the dereference of system_ below. Settings are saved only once
// the selection passes.
void frmToolReconciliation::OK_Click() {
    const auto components = ListSelection();
    if (components.size() < 2) {
        ui::prompts().MsgBox("You must select a minimum of TWO profiles to reconcile", ui::mb::Exclamation);
        return;
    }
    table(*this).Save();
    reconcile::Options o;
    o.saveResidual = chkSaveResidual->isChecked();
    o.zeroMissing = optZeroMissing[0]->isChecked();
    o.missingDataAlert = MissingDataAlert();
    o.missingDataPercent = MissingDataPercent();
    o.newProfiles = chkNewProfile->isChecked();
    reconcile::Outcome out;
    {
        modMain::ProgressScope progress(this);
        out = reconcile::Reconcile(components, *system_, o);
    }
    errors_ = out.errors;
    if (out.residual) modMain::AddProfiles(ProfileSet{out.residual});
    // In new-profile mode the outcome holds copies, which have to be added. Otherwise the
    // components were changed in place, and only the change has to be announced.
    if (o.newProfiles) modMain::AddProfiles(out.components);
    else modMain::BroadcastUpdateData(out.components, nullptr, true);
    ui::Unload(this);
}
