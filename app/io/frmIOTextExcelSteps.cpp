// The text and Excel wizard's steps: opening for import or export, moving between pages, checking, finishing.
#include "app/io/frmIOTextExcel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>

#include "app/io/IOWizard.h"
#include "app/io/ImportGroups.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/Prompts.h"

namespace {

using textexcel::upperExtension;
using textexcel::selectedIndex;
using textexcel::selectIndex;
using textexcel::itemData;

// Import pages use indexes 0 to 8 of stack_ and texts_ and the export pages follow them, so export
// page 1 is shown as index 9 + 1 = 10.
constexpr int ExportPageBase = 9;

bool isExcelPath(const std::string& path) {
    const std::string e = upperExtension(path);
    return e == ".XLS" || e == ".XLSX";
}

}  // namespace

// ---------------------------------------------------------------- frame

void frmIOTextExcel::showPage(int p) {
    const int index = ExportMode ? ExportPageBase + p : p;
    stack_->setCurrentIndex(index);
    // A page beyond the end of texts_ gets an empty label instead of an out-of-range read.
    lblInstructions->setText(QString::fromStdString(index < static_cast<int>(texts_.size()) ? texts_[static_cast<size_t>(index)] : ""));
}

// A step is a position in Steps and the entry there is the page, and the two differ because the
// import leaves out a page. With a workbook, Steps is {0, 2, 3, ...}, so step 1 shows page 2 under
// the caption "Step 2 of 8".
void frmIOTextExcel::SetStep(int step) {
    const int last = static_cast<int>(Steps.size()) - 1;
    // With Steps empty, last is -1; the inner max lifts the upper bound to 0, because std::clamp
    // needs a bound that is not below the lower one.
    CurrentStep = std::clamp(step, 0, std::max(0, last));
    const int page = Steps.empty() ? 0 : Steps[static_cast<size_t>(CurrentStep)];
    setCaption(WizardName() + (ExportMode ? " Export Wizard - Step " : " Import Wizard - Step ") + std::to_string(CurrentStep + 1) +
               " of " + std::to_string(Steps.size()));
    showPage(page);
    cmdCancel->setEnabled(true);
    cmdFinish->setEnabled(true);
    cmdBack->setEnabled(CurrentStep > 0);
    cmdNext->setEnabled(CurrentStep < last || CurrentStep == 0);
    if (!ExportMode && page == 0 && lstFileSpecifications->currentRow() < 0) {
        // The former value is put back rather than false, so a call made while loading_ is already
        // set does not end that state early.
        const bool was = loading_;
        loading_ = true;
        lstFileSpecifications->setCurrentRow(0);
        loading_ = was;
    }
    // Cells can be marked on import page 4 alone; other pages switch selection and highlight off
    // again, and arriving here runs selChange() once for the selection already there.
    const bool marking = !ExportMode && page == 4;
    flxPreview->setAllowSelection(marking);
    flxPreview->setHighLight(marking ? grid::highlight::Always : grid::highlight::Never);
    if (marking) selChange();
}

// Returns true when the wizard may go past the step. An export has one check for all its steps and
// ignores the argument; an import looks up the page of the step, and a step outside Steps passes.
bool frmIOTextExcel::ValidateStep(int step) {
    textwizard::Verdict v;
    if (ExportMode) {
        v = textwizard::CheckExport(loadshapes_, selectedIndex(optExportOrientation));
    } else {
        if (step < 0 || step >= static_cast<int>(Steps.size())) return true;
        const int page = Steps[static_cast<size_t>(step)];
        // Stamps read now put their start and rate on the page before the rate is checked.
        if (page == textwizard::page::TimeStamps && optTimeStampMethod[0]->isChecked()) verifyTimeStamps();
        v = wizardSetup().Check(page);
    }
    if (v.ok) return true;
    // A refusal without a message shows no box, but the step still fails.
    if (!v.message.empty()) ui::prompts().MsgBox(v.message, v.buttons);
    if (v.focus == textwizard::Verdict::Focus::StartTime) dtpStartTime->setFocus();
    if (v.focus == textwizard::Verdict::Focus::ObserveDST) chkObserveDST->setFocus();
    return false;
}

// The answers are collected from the controls on each call, so a check made after
// verifyTimeStamps() sees the values that call has just put on the page.
textwizard::WizardSetup frmIOTextExcel::wizardSetup() const {
    textwizard::WizardSetup s;
    s.options = importOptions();
    s.counts = contentCounts();
    s.preview = previewCells();
    s.importMode = grpImportMode->ImportMode();
    s.matchProperty = itemData(cboMatchProperty);
    return s;
}

// Finish can be pressed on an early step, so the current step and those after it are checked in
// order. The first one refused is shown and the wizard stays open: from step index 2, a failure at
// index 4 brings up "Step 5".
void frmIOTextExcel::finish() {
    for (int s = CurrentStep; s < static_cast<int>(Steps.size()); ++s)
        if (!ValidateStep(s)) {
            SetStep(s);
            return;
        }
    // Cancel at this prompt leaves before cancelled_ is cleared and before the window is hidden,
    // so the user is back in the wizard.
    if (!ExportMode && confirmSaveSpecification() == ui::mb::Cancel) return;
    cancelled_ = false;
    if (isVisible()) Hide();
    // Lets the hidden window disappear from the screen before the long work starts; user input is
    // held back so that no click is handled in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ExportMode) doExport();
    else doImport();
}

void frmIOTextExcel::ShowImport() {
    ExportMode = false;
    if (filenames_->Count() == 0) {
        ui::FileDialogRequest r;
        r.title = "Import File";
        r.filter = ImportFilter();
        r.fileMustExist = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) return;
        filenames_->Add(Variant(res.files.front()));
    }
    // The first file decides the type for the whole list; Item counts from 1.
    FileType = isExcelPath(filenames_->Item(1).ToString()) ? 1 : 0;
    // Page 1 is for text and page 2 for workbooks, so either list has eight steps.
    Steps = FileType == 1 ? std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8} : std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8};
    // The first row and no selection at all both start from a new specification.
    if (lstFileSpecifications->currentRow() <= 0) applySpec(newSpec());
    SetStep(0);
    // A workbook that cannot be read ends the import; the message said why.
    if (!UpdatePreview(true)) return;
    Show(1);
    // finish() may have hidden the form already.
    if (isVisible()) Hide();
}

void frmIOTextExcel::ShowExport() {
    if (filenames_->Count() == 0) {
        ui::FileDialogRequest r;
        r.save = true;
        r.title = "Export File";
        r.overwritePrompt = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) return;
        filenames_->Add(Variant(res.files.front()));
    }
    // Set only once a file name is known, so leaving the save dialog does not change the mode.
    ExportMode = true;
    const std::string ext = upperExtension(filenames_->Item(1).ToString());
    FileType = isExcelPath(filenames_->Item(1).ToString()) ? 1 : 0;
    // The extension picks the starting delimiter: index 0 for .CSV, index 1 for other text files.
    if (FileType == 0) selectIndex(optExportDelimiter, ext == ".CSV" ? 0 : 1);
    const std::string stepText = FileType == 0 ? "You have chosen to export your data as delimited text. Select the aditional "
                                                 "options for the overall format of your file."
                                               : "You have chosen to export your data in Excel format. Select the aditional "
                                                 "options for the format of your file.";
    // Must come before SetStep(), since showPage() reads the instructions from texts_.
    texts_[ExportPageBase] = texts_[ExportPageBase + 1] = stepText;
    for (QRadioButton* o : optExportDelimiter) o->setEnabled(FileType == 0);
    // The free delimiter field is open only in a text export with the last option, index 4,
    // chosen.
    txtExportDelimiter->setEnabled(FileType == 0 && optExportDelimiter[4]->isChecked());
    Steps = {0, 1};
    SetStep(0);
    UpdatePreview(true);
    Show(1);
    if (isVisible()) Hide();
}
