/*
 * Lets the user resample a set of profiles to a chosen rate, in place or into new profiles.
 * setLoadshapes keeps the set, takes the current rate from one profile and fills the list of
 * standard rates; a pick there decides whether the grouping choice and the note on dropped samples
 * apply. OK hands the kept set to Resample, which can also be called while the form is hidden and
 * then asks by message box where the results go. The form stays open when RunOnProfiles reports a
 * cancelled run.
 */
#include "app/tools/frmToolResample.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolResample.h"
#include "app/tools/ToolsSecondSet.h"
#include "platform/ui/Prompts.h"

namespace {
using ui::qs;
}  // namespace

frmToolResample::frmToolResample() {
    setObjectName("frmToolResample");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Current Sample Rate:", this), 0, 0);
    lblSampleRate = new QLabel(this);
    lblSampleRate->setObjectName("lblSampleRate");
    lblSampleRate->setFrameShape(QFrame::Panel);
    lblSampleRate->setFrameShadow(QFrame::Sunken);
    grid->addWidget(lblSampleRate, 0, 1);
    grid->addWidget(new QLabel("Resample To:", this), 1, 0);
    cboSampleRate = new QComboBox(this);
    cboSampleRate->setObjectName("cboSampleRate");
    grid->addWidget(cboSampleRate, 1, 1);
    layout->addLayout(grid);
    auto* method = new QHBoxLayout;
    lblGroupType[0] = new QLabel("Using the:", this);
    cboGroupType = new QComboBox(this);
    cboGroupType->setObjectName("cboGroupType");
    // Resample passes on the item data, 1 to 3, and not the list position. Form_Load selects by
    // position, so index 2 there is the item with data 3.
    cboGroupType->addItem("minimum", 1);
    cboGroupType->addItem("maximum", 2);
    cboGroupType->addItem("average", 3);
    lblGroupType[1] = new QLabel("of the common intervals.", this);
    method->addWidget(lblGroupType[0]);
    method->addWidget(cboGroupType);
    method->addWidget(lblGroupType[1]);
    layout->addLayout(method);
    lblDropped = new QLabel("The last samples that do not fill a whole interval are dropped.", this);
    lblDropped->setObjectName("lblDropped");
    lblDropped->setWordWrap(true);
    layout->addWidget(lblDropped);
    tools::secondset::AddDialogFoot(this, layout, "Save the results to new profile(s)", chkNewProfile, cmdOK, cmdCancel);

    connect(cboSampleRate, &QComboBox::currentIndexChanged, this,
            [this] { modCommand::Run("frmToolResample.cboSampleRate_Click", [this] { cboSampleRate_Click(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmToolResample.cmdOK_Click", [this] { Resample(loadshapes_, chosenRate()); });
    });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolResample.cmdCancel_Click", [this] { ui::Unload(this); }); });
}

void frmToolResample::Form_Load() {
    setCaption("Resample Profile");
    loadshapes_ = ProfileSet();
    cboGroupType->setCurrentIndex(2);  // average
    cboSampleRate_Click();
}

// Returns 0 when nothing is selected, which makes cboSampleRate_Click disable OK.
int32_t frmToolResample::chosenRate() const {
    return cboSampleRate->currentIndex() < 0 ? 0 : cboSampleRate->currentData().toInt();
}

void frmToolResample::setLoadshapes(const ProfileSet& Loadshapes) {
    loadshapes_ = tools::secondset::OrSelected(Loadshapes);
    clsLoadshapeRef current = modMain::SelectedProfile();
    // Without a selected profile the first of the set stands in; Item counts from 1.
    if (!current && !loadshapes_.Empty()) current = loadshapes_.Item(1);
    setCaption(tools::secondset::ToolCaption("Resample Profile", loadshapes_));
    // When the current profile is live, the box is checked and locked so that the results go to
    // new profiles.
    if (current && tools::secondset::IsLive(*current)) {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
    currentRate_ = current ? current->SampleRate() : 0;
    // Clearing and filling the list would fire currentIndexChanged while it is half built. The
    // signals stay blocked to the end of the method, so cboSampleRate_Click has to be called
    // directly below.
    QSignalBlocker block(cboSampleRate);
    cboSampleRate->clear();
    const CollectionRef rates = modLoadshape::GetStandardSampleRates();
    for (long i = 1; i <= rates->Count(); ++i) {
        const int32_t r = rates->Item(i).ToInt32();
        cboSampleRate->addItem(qs(modLoadshape::SampleRateName(r)), r);
    }
    // A rate that is not in the list gives -1: the combo box then has no selection, the label is
    // blank and OK is disabled until the user picks a rate.
    const int index = cboSampleRate->findData(currentRate_);
    cboSampleRate->setCurrentIndex(index);
    lblSampleRate->setText(index < 0 ? QString() : cboSampleRate->itemText(index));
    cboSampleRate_Click();
}

void frmToolResample::cboSampleRate_Click() {
    const int32_t rate = chosenRate();
    // A larger value is a longer interval. From 15 to 60 samples are grouped, so the method and
    // the note apply; from 60 to 15, or at an equal rate, they do not.
    const bool down = rate > 0 && currentRate_ > 0 && currentRate_ < rate;
    for (QWidget* w : {static_cast<QWidget*>(lblGroupType[0]), static_cast<QWidget*>(cboGroupType),
                       static_cast<QWidget*>(lblGroupType[1])})
        w->setEnabled(down);
    lblDropped->setVisible(down);
    cmdOK->setEnabled(rate > 0);
}

void frmToolResample::Resample(const ProfileSet& Loadshapes, int32_t SampleRate) {
    if (Loadshapes.Empty()) {
        ui::Unload(this);
        return;
    }
    bool newProfiles = chkNewProfile->isChecked();
    // On a hidden form the user could not see the check box, so the answer given here replaces its
    // state. Cancel leaves the profiles unchanged.
    if (!isVisible()) {
        const int answer = ui::prompts().MsgBox("Save the results to new profiles?",
                                                ui::mb::YesNoCancel, "Resample");
        if (answer == ui::mb::Cancel) {
            ui::Unload(this);
            return;
        }
        newProfiles = answer == ui::mb::Yes;
    }
    const int32_t method = cboGroupType->currentData().toInt();
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    const bool ran = tools::secondset::RunOnProfiles(
        Loadshapes, newProfiles, {"Resampling", "Resampling Errors!", toolresample::ErrorSource},
        [&](clsLoadshape& p) { toolresample::ResampleProfile(p, SampleRate, method); });
    setMousePointer(pointer);
    if (!ran) return;  // the title prompt was cancelled: the dialog stays
    ui::Unload(this);
}
