// The text and Excel wizard's export: the export options, the advanced options dialog and the export run.
#include "app/io/frmIOTextExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/io/IOWizard.h"
#include "app/io/TextExport.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "app/io/frmOptionsText.h"
#include "app/model/AnalysisSettings.h"
#include "platform/grid/GridExcel.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

using textexcel::selectedIndex;
using textexcel::itemData;

}  // namespace

textexport::Options frmIOTextExcel::exportOptions() const {
    textexport::Options o;
    o.orientation = selectedIndex(optExportOrientation);
    o.header = chkExportHeader->isChecked();
    o.units = chkExportUnits->isChecked();
    o.timestamp = chkExportTimestamp->isChecked();
    static const char* delims[] = {",", "\t", " ", ";"};
    const int d = selectedIndex(optExportDelimiter);
    // A workbook's lines are split at commas.
    o.delimiter = FileType == 1 ? "," : d == 4 ? txtExportDelimiter->text().toStdString() : delims[d];
    o.missingText = txtExportMissingData->text().toStdString();
    o.digits = updnExportDigits->value();
    o.demand = itemData(cboExportDemand);
    // The properties that make up a profile's label head the file.
    if (const CollectionRef& visible = analysisSettings().VisibleProperties)
        for (const auto& e : *visible) o.visibleProperties.push_back(e.value.ToInt32());
    return o;
}

void frmIOTextExcel::ShowAdvanced() {
    auto* d = ui::Load<frmOptionsText>();
    d->setDateFormat(DateFormat);
    d->setTimeFormat(TimeFormat);
    d->setDateTimeFormat(DateTimeFormat);
    d->setExportPreviewMode(ExportPreviewMode);
    d->Show(1);
    if (!d->Cancelled()) {
        DateFormat = d->DateFormat();
        TimeFormat = d->TimeFormat();
        DateTimeFormat = d->DateTimeFormat();
        ExportPreviewMode = d->ExportPreviewMode();
        UpdatePreview(true);
    }
    ui::Unload(d);
}

void frmIOTextExcel::doExport() {
    WizardProgress progress(this);
    progress.Text("Exporting...");
    const textexport::Options o = exportOptions();
    const std::string path = filenames_->Item(1).ToString();
    try {
        const bool book = FileType == 1;
        const xlsx::WriteReport written = book ? textexport::WriteWorkbook(path, loadshapes_, o, &progress)
                                               : textexport::WriteTextFile(path, loadshapes_, o, &progress);
        // A text the file could not carry as it was is told, not lost.
        if (written.changedTexts > 0)
            ui::prompts().MsgBox(
                std::string(book ? "The workbook" : "The file") + " was written, but " +
                    (written.changedTexts == 1
                         ? "the text in " + written.firstChanged + " holds"
                         : std::to_string(written.changedTexts) + " texts, the first in " + written.firstChanged + ", hold") +
                    " bytes that are not Unicode text: they were written as the windows-1252 characters they stand "
                    "for" + (book ? ", or as the replacement character." : "."),
                ui::mb::OKOnly | ui::mb::Information);
    } catch (const RuntimeError& e) {
        cancelled_ = true;  // nothing was written: the caller must not count it as saved
        ui::prompts().MsgBox(std::to_string(e.Number()) + ": " + e.Description(), ui::mb::OKOnly);
    } catch (const xlsx::Error& e) {
        cancelled_ = true;
        // A workbook too large for a worksheet is a refusal of its own, not an error number.
        ui::prompts().MsgBox(e.code() == xlsx::Error::WriteFailed ? std::to_string(vberr::PathFileAccess) + ": " + e.what() : e.what(),
                             ui::mb::OKOnly);
    } catch (const std::exception& e) {
        cancelled_ = true;
        ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
    }
}
