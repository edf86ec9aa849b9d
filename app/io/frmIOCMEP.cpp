/*
 * Imports metering files through a single wizard page and afterwards deals with the source files.
 * Form_Load fills the zone list and restores the stored choices, ShowImport asks for the files and
 * opens the page, and DoImport reads them with the zone options of the page. Paths read without
 * problems gather in imported_, which carries them to Form_Unload, where the after-import action
 * is applied. The zone list and zoneNames_ belong together: an item's data is a 1-based position
 * in zoneNames_.
 */
#include "app/io/frmIOCMEP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/modCommand.h"
#include "app/core/modTimeZone.h"
#include "app/io/AfterImport.h"
#include "app/io/CmepReader.h"
#include "app/io/ImportGroups.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

frmIOCMEP::frmIOCMEP() : IOWizard("frmIOCMEP", "Import", "Export") {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* intro = new QLabel(
        "The California Metering Exchange Protocol is intended for use in transmitting gas and electic utility "
        "metering, billing and administrative information between companies.",
        page);
    intro->setWordWrap(true);
    l->addWidget(intro);
    auto* fra = new QGroupBox("Time-zone", page);
    fra->setObjectName("fraTimeZone");
    auto* g = new QGridLayout(fra);
    const char* captions[3] = {"Data is in UTC, leave it alone", "Data is in UTC, convert it to:",
                               "Data comes in directly as:"};
    // The button's index is also the mode number that TimeZoneMode returns. The slot uses the
    // combo box and check box created further down, which works because no button is checked while
    // the page is being built.
    for (int i = 0; i < 3; ++i) {
        optTimeZone[i] = new QRadioButton(captions[i], fra);
        optTimeZone[i]->setObjectName(QString("optTimeZone_%1").arg(i));
        g->addWidget(optTimeZone[i], i, 0);
        connect(optTimeZone[i], &QRadioButton::toggled, this, [this] { timeZoneOptionChanged(); });
    }
    cboTimeZone = new QComboBox(fra);
    cboTimeZone->setObjectName("cboTimeZone");
    chkObserveDST = new QCheckBox("Data observes Daylight Saving Time shift", fra);
    chkObserveDST->setObjectName("chkObserveDST");
    g->addWidget(cboTimeZone, 3, 0);
    g->addWidget(chkObserveDST, 4, 0);
    connect(cboTimeZone, &QComboBox::currentIndexChanged, this, [this] { zoneChanged(); });
    l->addWidget(fra);
    grpAfterImport = new AfterImportGroup(page);
    l->addWidget(grpAfterImport);
    lblStatus = new QLabel("Status information will appear here...", page);
    lblStatus->setObjectName("lblStatus");
    l->addWidget(lblStatus);
    AddPage(page);
}

// The rows hold getters and setters bound to the controls, not values, so one table serves both
// loading and saving. It is built anew on each call.
settingstable::Table frmIOCMEP::settings() {
    using settingstable::Row;
    settingstable::Table t("CMEPSettings");
    t.Int("TimeZoneMode", 1, INT32_MIN, INT32_MAX, [this] { return int32_t(TimeZoneMode()); },
          [this](int32_t v) { setTimeZoneMode(v); })
        .OneOf({0, 1, 2});
    // The zone is stored under its standard name, while the list is searched by display name. The
    // setter therefore loads the zone first and lets setTimeZone find its entry.
    Row zone;
    zone.key = "TimeZone";
    clsTimeZoneRef current = modTimeZone::GetCurrentTimeZone();
    zone.defaultValue = Variant(current ? current->StandardName : std::string());
    zone.get = [this] {
        clsTimeZoneRef z = TimeZone();
        return Variant(z ? z->StandardName : std::string());
    };
    zone.set = [this](const Variant& v) { setTimeZone(modTimeZone::LoadTimeZone(v.ToString())); };
    t.add(zone);
    t.Bool("ObserveDST", true, [this] { return chkObserveDST->isChecked(); },
           [this](bool v) { chkObserveDST->setChecked(v); });
    grpAfterImport->AddSettingRows(t);
    return t;
}

void frmIOCMEP::Form_Load() {
    modCommand::Run("frmIOCMEP.Form_Load", [this] {
        // The names must be in place before the list is filled: adding the first item changes the
        // current index, and zoneChanged may then look up a name through TimeZone.
        CollectionRef names = modTimeZone::GetTimeZoneNames();
        zoneNames_.clear();
        for (const auto& e : *names) zoneNames_.push_back(e.value.ToString());
        cboTimeZone->clear();
        for (const auto& e : modLoadshapeControls::PropertyValueEntries(modLoadshape::lpTimeZone))
            cboTimeZone->addItem(QString::fromStdString(e.text), e.itemData);
        // Comes after the list is filled, since a stored zone can be selected only if its entry
        // exists.
        settings().Load();
    });
}

void frmIOCMEP::Form_Unload(bool&) {
    // A cancelled wizard saves no settings and leaves the source files alone.
    if (Cancelled()) return;
    settings().Save();
    // The caller has taken the profiles: now the files may go.
    grpAfterImport->Apply(imported_);
    // Emptied so that a later unload does not apply the action to the same files again.
    imported_.clear();
}

int frmIOCMEP::TimeZoneMode() const {
    for (int i = 0; i < 3; ++i)
        if (optTimeZone[i]->isChecked()) return i;
    return 0;
}

// A mode outside 0 to 2 leaves the buttons as they are. The explicit update is needed because
// checking a button that is already checked emits no toggled signal.
void frmIOCMEP::setTimeZoneMode(int mode) {
    if (mode >= 0 && mode <= 2) optTimeZone[mode]->setChecked(true);
    timeZoneOptionChanged();
}

// Item data 3 leads to zoneNames_[2]. No selection, or a position outside the list, gives null, so
// callers have to test the result.
clsTimeZoneRef frmIOCMEP::TimeZone() const {
    const int i = cboTimeZone->currentIndex();
    if (i < 0) return nullptr;
    const int pos = cboTimeZone->itemData(i).toInt();
    if (pos < 1 || pos > static_cast<int>(zoneNames_.size())) return nullptr;
    return modTimeZone::LoadTimeZone(zoneNames_[static_cast<size_t>(pos - 1)]);
}

// A null zone and a display name that is not in the list both end at index -1, which clears the
// selection.
void frmIOCMEP::setTimeZone(const clsTimeZoneRef& zone) {
    cboTimeZone->setCurrentIndex(zone ? cboTimeZone->findText(QString::fromStdString(zone->DisplayName)) : -1);
}

bool frmIOCMEP::ObserveDST() const { return chkObserveDST->isChecked(); }

// Mode 0 leaves the data in UTC, so the zone controls are disabled. In the other modes zoneChanged
// has the last word on the check box, which depends on the chosen zone too.
void frmIOCMEP::timeZoneOptionChanged() {
    const bool zoned = TimeZoneMode() != 0;
    cboTimeZone->setEnabled(zoned);
    chkObserveDST->setEnabled(zoned);
    if (zoned) zoneChanged();
}

void frmIOCMEP::zoneChanged() {
    if (TimeZoneMode() == 0) return;
    clsTimeZoneRef z = TimeZone();
    // This changes whether the box can be used, not whether it is ticked.
    chkObserveDST->setEnabled(z && z->ObserveDST(0));
}

bool frmIOCMEP::FrameValid(int) {
    // Deleting is the one choice that asks for confirmation; answering No makes the page invalid.
    if (grpAfterImport->PostProcessOption() != afterimport::option::Delete) return true;
    return ui::prompts().MsgBox("Imported files will be permenantly deleted. Are you sure you want to continue?",
                                ui::mb::YesNo) == ui::mb::Yes;
}

void frmIOCMEP::ShowImport() {
    SetExportMode(false);
    SetPages({0});
    AskForImportFile("Import File", ImportFilter());
    if (Cancelled()) return;
    SetFrame(0);
    lblStatus->setText(QString::number(Filenames()->Count()) + " file(s) selected for import.");
    Show(1);
    if (isVisible()) Hide();
}

void frmIOCMEP::ShowExport() {
    SetExportMode(true);
    AskForExportFile("Export File");
    ui::prompts().MsgBox("Exporting data as CMEP files is not yet supported.", ui::mb::Exclamation);
}

void frmIOCMEP::DoImport() {
    WizardProgress progress(this);
    cmep::Options o;
    o.timeZoneMode = TimeZoneMode();
    o.zone = TimeZone();
    o.observeDST = ObserveDST();
    // One importer reads the whole selection, so its Profiles() at the end covers the files
    // together.
    cmep::Importer importer(o);
    CollectionRef paths = Filenames();
    const long n = paths->Count();
    try {
        for (long i = 1; i <= n; ++i) {
            if (n > 1) {
                progress.Text("Importing file " + std::to_string(i) + " of " + std::to_string(n));
                // Set before the file is read: the first of four files shows 25 while it is being
                // read. With several files the bar counts files, so the reader gets the progress
                // object just for a single one.
                progress.Value(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
            }
            const std::string path = paths->Item(i).ToString();
            cmep::FileResult r = importer.ReadFile(path, n == 1 ? &progress : nullptr);
            cmep::ShowProblems(path, r);
            // Files with problems stay out of the after-import step, so they are neither moved nor
            // deleted.
            if (r.clean) imported_.push_back(path);
        }
    } catch (const std::exception& e) {
        // A RuntimeError carries its text in Description(); other exceptions supply what(). Either
        // one ends the loop, so the remaining files are not read.
        const auto* re = dynamic_cast<const RuntimeError*>(&e);
        ui::prompts().MsgBox("Error reading file: " + (re ? re->Description() : std::string(e.what())),
                             ui::mb::Exclamation, "Error");
    }
    // Runs after a caught error as well, handing over what the importer holds; clean files read
    // before the error stay in imported_.
    Results() = importer.Profiles();
}
