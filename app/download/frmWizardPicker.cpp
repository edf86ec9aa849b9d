/*
 * Lets the user pick one download wizard from an icon list. Each show refills the list through
 * FillList, which creates every registered wizard briefly to get its name and icon. The buttons, a
 * double click and the close box all end in choose, which records the answer and hides the form,
 * so the caller can still ask for Cancelled and SelectedWizard.
 */
#include "app/download/frmWizardPicker.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/document/FormRegistry.h"
#include "app/document/Protocols.h"
#include "platform/ui/ImageList.h"

namespace {
// Holds the registry name of an item, since the visible text may be the wizard's own, different
// name.
constexpr int KeyRole = Qt::UserRole + 1;
}

frmWizardPicker::frmWizardPicker() {
    setObjectName("frmWizardPicker");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setCaption("Download Data From...");
    resize(420, 300);
    imlWizardIcons = new ui::ImageList(this);
    auto* l = new QVBoxLayout(this);
    listWizards = new QListWidget(this);
    listWizards->setObjectName("listWizards");
    listWizards->setViewMode(QListView::IconMode);
    listWizards->setIconSize(QSize(32, 32));
    listWizards->setGridSize(QSize(120, 72));
    listWizards->setResizeMode(QListView::Adjust);
    listWizards->setMovement(QListView::Static);
    listWizards->setWordWrap(true);
    l->addWidget(listWizards, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    l->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    l->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { choose(false); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { choose(true); });
    connect(listWizards, &QListWidget::itemDoubleClicked, this, [this] { choose(false); });
}

void frmWizardPicker::choose(bool cancelled) {
    modCommand::Run(std::string("frmWizardPicker.") + (cancelled ? "cmdCancel_Click" : "cmdOK_Click"), [&] {
        cancelled_ = cancelled;
        Hide();
    });
}

// Falls back to the first item when none is current and gives an empty string for an empty list.
// It does not look at cancelled_, so check Cancelled first.
std::string frmWizardPicker::SelectedWizard() const {
    QListWidgetItem* it = listWizards->currentItem();
    if (!it && listWizards->count() > 0) it = listWizards->item(0);
    return it ? it->data(KeyRole).toString().toStdString() : std::string();
}

// Names without a registry entry, or whose creator returns null, are left out.
void frmWizardPicker::FillList() {
    listWizards->clear();
    imlWizardIcons->Clear();
    for (const std::string& name : names_) {
        const formreg::Entry* e = formreg::DownloadWizards().Find(name);
        if (!e) continue;
        ui::Form* f = e->create();
        if (!f) continue;
        std::string text;
        // Text and icon are taken while the form exists; if that throws, the form is unloaded
        // before the error goes on.
        try {
            auto* w = dynamic_cast<DownloadWizard*>(f);
            text = w ? w->WizardName() : name;
            imlWizardIcons->Add(name, f->windowIcon());
        } catch (...) {
            ui::Unload(f);
            throw;
        }
        ui::Unload(f);
        // Passing the list as parent appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(imlWizardIcons->Icon(name), QString::fromStdString(text), listWizards);
        item->setData(KeyRole, QString::fromStdString(name));
    }
    if (listWizards->count() > 0) listWizards->setCurrentRow(0);
}

// Because every show refills the list, an earlier selection is lost and the first row is current
// again.
void frmWizardPicker::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    modCommand::Run("frmWizardPicker.Form_Activate", [this] { FillList(); });
}

void frmWizardPicker::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode != ui::unloadmode::FormControlMenu || !IsModalShown()) return;
    // Refusing the unload keeps the form alive for the caller; choose then hides it as Cancel
    // would.
    cancel = true;
    choose(true);
}
