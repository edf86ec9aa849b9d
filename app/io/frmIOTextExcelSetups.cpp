// The text and Excel wizard's saved setups: the registry list, the pages read into a setup and back, saving one.
#include "app/io/frmIOTextExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/core/clsTimeZone.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Prompts.h"

namespace {

using textexcel::upperExtension;
using textexcel::selectedIndex;
using textexcel::selectIndex;
using textexcel::selectData;

// Dates count in days, so 1/24 is one hour: 1 January 2009, 01:00.
double defaultStart() { return oledate::DateSerial(2009, 1, 1) + 1.0 / 24; }

}  // namespace

// The whole list is handed over each time, in its present order.
void frmIOTextExcel::saveSpecifications() {
    auto c = std::make_shared<Collection>();
    for (const auto& s : FileSpecifications) c->Add(Variant(s));
    modRegistry::SaveRegSection("", "FileSpecifications", c);
}

// Row 0 stands for a new setup and has no stored text, and -1 means no row is selected, so neither
// can be deleted.
void frmIOTextExcel::deleteSpecification() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 1) return;
    // Cancel is the default button, so pressing Enter deletes nothing.
    if (ui::prompts().MsgBox("This will permanently delete this file specification.",
                             ui::mb::OKCancel | ui::mb::Exclamation | ui::mb::DefaultButton2) == ui::mb::OK) {
        // Each stored row carries the index of its text in FileSpecifications. It must be read
        // before the row is removed.
        const int index = lstFileSpecifications->item(row)->data(Qt::UserRole).toInt();
        FileSpecifications.erase(FileSpecifications.begin() + index);
        delete lstFileSpecifications->takeItem(row);
        // Erasing a text moves the later ones down by one, so the rows after it must follow. With
        // indexes 0, 1 and 2 in rows 1 to 3, deleting row 2 moves the last row up to 2 and its
        // index from 2 to 1. Otherwise that row would point past the end.
        for (int i = row; i < lstFileSpecifications->count(); ++i) {
            QListWidgetItem* it = lstFileSpecifications->item(i);
            it->setData(Qt::UserRole, it->data(Qt::UserRole).toInt() - 1);
        }
        // The row above is always there: after row 1 it is row 0, the new setup.
        lstFileSpecifications->setCurrentRow(row - 1);
    }
    saveSpecifications();
}

void frmIOTextExcel::renameSpecification() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 1) return;
    QListWidgetItem* it = lstFileSpecifications->item(row);
    std::string name = ui::prompts().InputBox("New name for this file specification...", "Rename", it->text().toStdString());
    std::string trimmed(iocommon::Trim(name));
    // An empty or blank answer leaves the old name.
    if (!trimmed.empty()) {
        std::string& text = FileSpecifications[static_cast<size_t>(it->data(Qt::UserRole).toInt())];
        // The name is kept inside the stored text as well as on the list row, so both change
        // together.
        text = textspec::WithName(text, trimmed);
        it->setText(QString::fromStdString(trimmed));
    }
    saveSpecifications();
}

// Gathers the wizard's pages into a setup; applySpec is its counterpart. A setting added to one of
// them must be added to the other, or it is lost between saving and loading.
textspec::Spec frmIOTextExcel::currentSpec() const {
    textimport::Options o = importOptions();
    textspec::Spec s;
    QListWidgetItem* it = lstFileSpecifications->currentItem();
    s.name = it ? it->text().toStdString() : "New...";
    s.fileTypeSetting = o.fileTypeSetting;
    s.delimiters = o.delimiters;
    s.matchQuotes = o.matchQuotes;
    s.filterQuotes = o.filterQuotes;
    s.worksheetType = selectedIndex(optWorksheetType);
    s.worksheetNumber = updnWorksheetNumber->value();
    s.worksheetName = std::string(iocommon::Trim(txtWorksheetName->text().toStdString()));
    s.dataOrientation = o.orientation;
    s.multipleHorizontal = o.multipleHorizontal;
    s.newProfileColumn = o.newProfileColumn;
    s.eventData = o.eventData;
    s.onString = o.onString;
    s.offString = o.offString;
    s.onValue = o.onValue;
    s.offValue = o.offValue;
    s.timeStampMethod = o.timeStampMethod;
    s.startTime = o.startTime;
    s.sampleRate = o.sampleRate;
    s.measurementType = o.measurementType;
    // A time zone is stored by its standard name. No zone gives an empty name, which applySpec
    // turns into the current zone.
    s.timeZone = o.timeZone ? o.timeZone->StandardName : std::string();
    s.observeDST = o.observeDST;
    s.missingData = o.missingData;
    s.missingDataValue = o.missingDataValue;
    s.dateFormat = DateFormat;
    s.timeFormat = TimeFormat;
    s.dateTimeFormat = DateTimeFormat;
    // Entry 0 is left out, so a setup's first code is that of row 1; applySpec shifts the codes
    // back by one.
    s.rowContents.assign(options_.rowContents.begin() + 1, options_.rowContents.end());
    s.columnContents.assign(options_.columnContents.begin() + 1, options_.columnContents.end());
    return s;
}

void frmIOTextExcel::applySpec(const textspec::Spec& s) {
    // The earlier value is put back at the end, not false, so a caller that was already loading
    // stays so.
    const bool was = loading_;
    loading_ = true;
    // A stored number outside the group selects button 0.
    selectIndex(optFileTypeSetting, s.fileTypeSetting);
    pgDelimiters_->SetDelimiters(s.delimiters);
    chkMatchQuotes->setChecked(s.matchQuotes);
    chkFilterQuotes->setChecked(s.filterQuotes);
    selectIndex(optWorksheetType, s.worksheetType);
    updnWorksheetNumber->setValue(std::clamp(s.worksheetNumber, 1, 10));
    txtWorksheetName->setText(QString::fromStdString(s.worksheetName));
    selectIndex(optDataOrientation, s.dataOrientation);
    chkMultipleHorizontal->setChecked(s.multipleHorizontal);
    updnNewProfileColumn->setValue(s.newProfileColumn);
    chkEventData->setChecked(s.eventData);
    txtOnString->setText(QString::fromStdString(s.onString));
    txtOffString->setText(QString::fromStdString(s.offString));
    pgOrientation_->SetEventValue(txtOnValue, s.onValue);
    pgOrientation_->SetEventValue(txtOffValue, s.offValue);
    // The second argument is true when the name differs from the one a blank Spec carries.
    pgTimeStamps_->SetMethod(s.timeStampMethod, s.name != textspec::Spec().name);
    // A start time of 0 means that none was stored.
    pgTimeStamps_->SetStartTime(s.startTime ? s.startTime : defaultStart());
    selectData(cboSampleRate, s.sampleRate);
    selectData(cboMeasurementType, s.measurementType);
    // A setup without a zone takes the current one together with that zone's own daylight saving
    // rule. The stored daylight saving flag counts only along with a stored zone.
    clsTimeZoneRef zone = s.timeZone.empty() ? modTimeZone::GetCurrentTimeZone() : modTimeZone::LoadTimeZone(s.timeZone);
    pgTimeZone_->SetZone(zone);
    chkObserveDST->setChecked(s.timeZone.empty() ? (zone && zone->ObserveDST(0)) : s.observeDST);
    chkMissingData->setChecked(s.missingData);
    txtMissingData->setText(QString::fromStdString(s.missingDataValue));
    DateFormat = s.dateFormat;
    TimeFormat = s.timeFormat;
    DateTimeFormat = s.dateTimeFormat;
    // Cleared first, because a stored list may be shorter than the arrays and the old marks would
    // remain beyond its end.
    options_.rowContents.fill(0);
    options_.columnContents.fill(0);
    // A list longer than the limit is cut off. The first stored code goes to entry 1.
    for (size_t i = 0; i < s.rowContents.size() && i < textimport::MaxRowCodes; ++i) options_.rowContents[i + 1] = s.rowContents[i];
    for (size_t i = 0; i < s.columnContents.size() && i < textimport::MaxColumnCodes; ++i)
        options_.columnContents[i + 1] = s.columnContents[i];
    updateEnabled();
    // The preview was held back all this time and is not refreshed here; loadSelectedSpec does
    // that afterwards.
    loading_ = was;
}

// A first file ending in .csv, in capitals or not, starts with the comma as its delimiter. Other
// files keep the defaults of a blank Spec.
textspec::Spec frmIOTextExcel::newSpec() const {
    textspec::Spec s;
    if (filenames_->Count() > 0 && upperExtension(filenames_->Item(1).ToString()) == ".CSV") s.delimiters = ",";
    return s;
}

void frmIOTextExcel::loadSelectedSpec() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 0) return;
    // A stored setup is loaded over these starting values. If Load reports an error the user is
    // told, and what s then holds is applied all the same.
    textspec::Spec s = newSpec();
    if (row > 0) {
        const std::string& text = FileSpecifications[static_cast<size_t>(lstFileSpecifications->item(row)->data(Qt::UserRole).toInt())];
        std::string error;
        if (!textspec::Load(text, s, error))
            ui::prompts().MsgBox("The file specification did not load whole. " + error, ui::mb::OKOnly | ui::mb::Exclamation);
    }
    applySpec(s);
    cmdDelete->setEnabled(row > 0);
    cmdRename->setEnabled(row > 0);
    // A text file is read again, because the setup's delimiters and quote settings decide how its
    // lines fall into cells.
    UpdatePreview(FileType == 0);
}

// Returns 0 when there is nothing to ask, otherwise the button pressed, so that the caller can
// tell No from Cancel.
int frmIOTextExcel::confirmSaveSpecification() {
    textspec::Spec spec = currentSpec();
    const int row = lstFileSpecifications->currentRow();
    const bool stored = row > 0;
    const size_t index = stored ? static_cast<size_t>(lstFileSpecifications->item(row)->data(Qt::UserRole).toInt()) : 0;
    if (stored) {
        textspec::Spec old;
        std::string error;
        if (textspec::Load(FileSpecifications[index], old, error)) {
            // What the preview proposed from this file's own stamps is no change of the setup.
            if (proposedStart_ != 0 && spec.startTime == proposedStart_) spec.startTime = old.startTime;
            // The old value is put back in spec itself, so if other settings are saved below, the
            // proposal is not stored with them. A value the user has changed since no longer
            // equals the proposal and counts as a change.
            if (proposedRate_ != 0 && spec.sampleRate == proposedRate_) spec.sampleRate = old.sampleRate;
            // Both sides are built anew before they are compared, so a stored text that is merely
            // written differently is no change.
            if (textspec::Build(old) == textspec::Build(spec)) return 0;
        }
    }
    std::string text = textspec::Build(spec);
    // Still finds an unchanged setup when its stored text could not be loaded and the comparison
    // above was passed over.
    if (stored && FileSpecifications[index] == text) return 0;
    int answer = ui::prompts().MsgBox(stored ? "The file specification has been modified. Would you like to save the new settings?"
                                             : "Would you like to save this new file specification?",
                                      ui::mb::YesNoCancel | ui::mb::Exclamation);
    if (answer != ui::mb::Yes) return answer;
    const std::string current = stored ? lstFileSpecifications->item(row)->text().toStdString() : "New Specification";
    std::string name = ui::prompts().InputBox("Chose a name for this file specification...", "Save As...", current);
    if (name.empty()) return ui::mb::Yes;
    text = textspec::WithName(text, std::string(iocommon::Trim(name)));
    // Keeping the suggested name of a stored setup overwrites it in place; another name adds a
    // setup and leaves the old one as it was. This changes the list in memory; saveSpecifications
    // is what writes it out.
    if (stored && name == current) FileSpecifications[index] = text;
    else FileSpecifications.push_back(text);
    return ui::mb::Yes;
}
