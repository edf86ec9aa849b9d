// The text and Excel wizard's import: its options, the contents marked on the preview, and the import run.
#include "app/io/frmIOTextExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCursor>
#include <QRadioButton>
#include <QSpinBox>

#include "app/core/clsTimeZone.h"
#include "app/document/modMain.h"
#include "app/io/IOWizard.h"
#include "app/io/ImportGroups.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

using textexcel::selectedIndex;
using textexcel::itemData;

}  // namespace

// ---------------------------------------------------------------- options

std::string frmIOTextExcel::delimiters() const { return pgDelimiters_->Delimiters(); }

// applySpec calls this last, once all its options are set, so that no page settles its controls on
// a half-loaded setup.
void frmIOTextExcel::updateEnabled() {
    pgDelimiters_->UpdateEnabled();
    pgWorksheet_->UpdateEnabled();
    pgOrientation_->UpdateEnabled();
    pgTimeStamps_->UpdateEnabled();
    pgMissingData_->UpdateEnabled();
    pgImportMode_->UpdateEnabled();
    pgTimeZone_->UpdateEnabled();
}

// The copy of options_ brings along the row and column contents marked on the preview; the
// wizard's controls then overwrite the other settings. Both the import run and currentSpec start
// from here, so a setup is saved with the settings an import would use.
textimport::Options frmIOTextExcel::importOptions() const {
    textimport::Options o = options_;
    o.delimiters = delimiters();
    o.matchQuotes = chkMatchQuotes->isChecked();
    o.filterQuotes = chkFilterQuotes->isChecked();
    o.fileTypeSetting = selectedIndex(optFileTypeSetting);
    o.orientation = selectedIndex(optDataOrientation);
    o.multipleHorizontal = chkMultipleHorizontal->isChecked();
    // Limited to the columns the preview shows.
    o.newProfileColumn = std::clamp(updnNewProfileColumn->value(), 1, std::max(1, flxPreview->Cols() - 1));
    o.eventData = chkEventData->isChecked();
    o.onString = txtOnString->text().toStdString();
    o.offString = txtOffString->text().toStdString();
    o.onValue = textwizard::OrientationPage::EventValue(txtOnValue, 1);
    o.offValue = textwizard::OrientationPage::EventValue(txtOffValue, 0);
    o.timeStampMethod = selectedIndex(optTimeStampMethod);
    o.startTime = pgTimeStamps_->StartTime();
    o.sampleRate = itemData(cboSampleRate);
    o.measurementType = itemData(cboMeasurementType);
    o.observeDST = chkObserveDST->isChecked();
    o.timeZone = pgTimeZone_->Zone();
    o.missingData = chkMissingData->isChecked();
    // Trimmed, so blanks typed around the marker do not count. The on and off strings above are
    // taken exactly as typed.
    o.missingDataValue = std::string(iocommon::Trim(txtMissingData->text().toStdString()));
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

// The ends may come in either order and are cut to 1..MaxRowCodes: first 5 and last 3 mark rows 3,
// 4 and 5. Entry 0 belongs to the header row and is not written, so a selection of row 0 alone
// marks nothing. Rows beyond the limit have no entry of their own.
void frmIOTextExcel::SetRowContents(int first, int last, int32_t code) {
    for (int r = std::max(1, std::min(first, last)); r <= std::min(std::max(first, last), textimport::MaxRowCodes); ++r)
        options_.rowContents[static_cast<size_t>(r)] = code;
    // The file's cells have not changed, so the headers, shading and stamps are worked out again
    // without reading the file.
    UpdatePreview(false);
}

// Works as SetRowContents does, for columns. The last entry has a second role: updateHeaders uses
// it for the columns beyond the limit too, so marking column MaxColumnCodes also marks those.
void frmIOTextExcel::SetColumnContents(int first, int last, int32_t code) {
    for (int c = std::max(1, std::min(first, last)); c <= std::min(std::max(first, last), textimport::MaxColumnCodes); ++c)
        options_.columnContents[static_cast<size_t>(c)] = code;
    UpdatePreview(false);
}

// Button 1 of the group stands for horizontal data, so the contents page is given true for
// vertical data.
void frmIOTextExcel::orientationMenus() { pgContents_->SetOrientation(!optDataOrientation[1]->isChecked()); }

// A press on the top header row picks whole columns, one on the left header column whole rows. The
// corner cell and the cells of the body leave the selection to the grid.
void frmIOTextExcel::gridMouseDown(int button) {
    grid::FlexGrid& g = *flxPreview;
    const int row = g.MouseRow(), col = g.MouseCol();
    if (row == 0 && col > 0) {
        // A change of mode starts a new selection of one column, both ends set to it. When the
        // mode is right already, a press inside the selected range leaves the range alone, so that
        // a menu opened there acts on all of it: with columns 3 to 5 selected, a press on 4 keeps
        // them and a press on 7 moves to 7.
        if (g.SelectionMode() != grid::selmode::ByColumn) {
            g.setSelectionMode(grid::selmode::ByColumn);
            g.setCol(col);
            g.setColSel(col);
            selChange();
        } else if (col < std::min(g.Col(), g.ColSel()) || col > std::max(g.Col(), g.ColSel())) {
            g.setCol(col);
        }
    } else if (col == 0 && row > 0) {
        // The same rule for rows: a press within the selected rows keeps them together for the
        // menu.
        if (g.SelectionMode() != grid::selmode::ByRow) {
            g.setSelectionMode(grid::selmode::ByRow);
            g.setRow(row);
            g.setRowSel(row);
            selChange();
        } else if (row < std::min(g.Row(), g.RowSel()) || row > std::max(g.Row(), g.RowSel())) {
            g.setRow(row);
        }
    }
    // The menu belongs to the import's step 4, where contents are marked. Steps is tested for
    // being empty before CurrentStep indexes it.
    if (button == 2 && !ExportMode && !Steps.empty() && Steps[static_cast<size_t>(CurrentStep)] == 4) {
        const bool rows = g.SelectionMode() == grid::selmode::ByRow;
        // The data menu is for the direction in which profiles lie: rows of a horizontal file,
        // columns of a vertical one. The other direction gets the properties menu.
        const bool horizontal = optDataOrientation[1]->isChecked();
        ((rows && horizontal) || (!rows && !horizontal) ? mnuData : mnuProperties)->popup(QCursor::pos());
    }
}

// Shows the selection's range and content and sets the menu's check marks to match. Outside the
// import's step 4 it returns before touching any control.
void frmIOTextExcel::selChange() {
    if (ExportMode || Steps.empty() || Steps[static_cast<size_t>(CurrentStep)] != 4) return;
    grid::FlexGrid& g = *flxPreview;
    const bool rows = g.SelectionMode() == grid::selmode::ByRow;
    const int cur = rows ? g.Row() : g.Col();
    const int other = rows ? g.RowSel() : g.ColSel();
    const int limit = rows ? textimport::MaxRowCodes : textimport::MaxColumnCodes;
    // Copied into vectors so that one piece of code can serve both directions, whose arrays may
    // differ in length.
    const auto& codes = rows ? std::vector<int32_t>(options_.rowContents.begin(), options_.rowContents.end())
                             : std::vector<int32_t>(options_.columnContents.begin(), options_.columnContents.end());
    // Stays 0 when nothing is selected, so the check marks below are then set as for plain data.
    int32_t code = 0;
    if (cur < 1) {
        lblRange->setText(rows ? "Row:" : "Column:");
        txtContents->setText("(nothing selected)");
    } else {
        const int first = std::min(cur, other), last = std::max(cur, other);
        // A position beyond the limit reads the last entry instead of running past the end of the
        // codes.
        code = codes[static_cast<size_t>(std::min(cur, limit))];
        // One differing code is enough to call the whole range mixed: columns 2 to 4 with the
        // codes 0, 0 and 7 give Multiple. The result can't change back, even if later codes agree
        // with the first.
        for (int i = std::min(first, limit); i <= std::min(last, limit); ++i)
            if (codes[static_cast<size_t>(i)] != code) code = textimport::content::Multiple;
        const std::string what = rows ? "Row" : "Column";
        // One column gives "Column 3:", a range gives "Columns 3 to 5:", with the lower number
        // first whichever way it was dragged.
        lblRange->setText(QString::fromStdString(first == last ? what + " " + std::to_string(first) + ":"
                                                               : what + "s " + std::to_string(first) + " to " + std::to_string(last) + ":"));
        // A counter for this one label, dropped afterwards. updateHeaders instead runs one counter
        // through a whole line of labels.
        int zero = 0;
        txtContents->setText(QString::fromStdString(textwizard::ContentLabel(code, rows, previewHorizontal(), zero)));
    }
    // Check marks: the code of the kind not selected counts as Data.
    const bool horizontal = optDataOrientation[1]->isChecked();
    const int32_t rowCode = rows ? code : 0, colCode = rows ? 0 : code;
    // Sorts the code by direction: a selected column with code 7 in a vertical file gives dataCode
    // 7 and propCode 0, in a horizontal file dataCode 0 and propCode 7.
    const int32_t dataCode = horizontal ? rowCode : colCode, propCode = horizontal ? colCode : rowCode;
    pgContents_->CheckCodes(dataCode, propCode);
}

// Any mode other than selection by row marks columns. Both calls end in a refresh of the preview.
void frmIOTextExcel::markSelection(int32_t code) {
    grid::FlexGrid& g = *flxPreview;
    if (g.SelectionMode() == grid::selmode::ByRow) SetRowContents(g.Row(), g.RowSel(), code);
    else SetColumnContents(g.Col(), g.ColSel(), code);
}

// The few settings that reading stamps from the preview depends on: the marked contents, the
// orientation and the formats. The other fields keep what options_ holds and do not follow the
// controls, so an import needs importOptions instead.
textimport::Options frmIOTextExcel::contentOptions() const {
    textimport::Options o = options_;
    o.orientation = selectedIndex(optDataOrientation);
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

// ---------------------------------------------------------------- run

void frmIOTextExcel::doImport() {
    WizardProgress progress(this);
    textimport::Options o = importOptions();
    // One match and one reader serve all files of the run, so what they gather carries over from
    // file to file. The created and appended profiles are collected from the match after the loop.
    textimport::ProfileMatch match(grpImportMode->ImportMode(), itemData(cboMatchProperty), modMain::Document().Profiles,
                                   grpImportMode->MatchProfile());
    // Column keys: the column numbers for new profiles, else the cells of the row holding the match property.
    std::array<std::string, textimport::MaxColumnCodes + 1> keys;
    // Only vertical data needs keys; for other orientations they stay empty. They are taken from
    // the preview, which shows the first file, and hold for every file of the run, so the grid
    // must still be filled when the import starts.
    if (o.orientation == 0) {
        if (grpImportMode->ImportMode() == 0) {
            // Less one for the grid's header column.
            keys = textimport::NewProfileKeys(o, flxPreview->Cols() - 1);
        } else {
            keys = textwizard::PropertyKeys(o, itemData(cboMatchProperty), previewCells());
        }
    }
    textimport::Reader reader(o, match, keys);
    SkippedRows = 0;
    long repeated = 0;
    std::vector<long> firstBad, firstRepeated;
    const long n = filenames_->Count();
    for (long i = 1; i <= n; ++i) {
        const std::string path = filenames_->Item(i).ToString();
        progress.Text("Importing " + std::to_string(i) + " of " + std::to_string(n));
        try {
            textimport::FileResult r;
            if (FileType == 1) {
                // A sheet is sought by its trimmed name or by its position. The control counts
                // from 1 and At from 0, so sheet 3 is asked for as 2.
                xlsx::SheetRef ref = optWorksheetType[1]->isChecked()
                                         ? xlsx::SheetRef::Named(std::string(iocommon::Trim(txtWorksheetName->text().toStdString())))
                                         : xlsx::SheetRef::At(std::clamp(updnWorksheetNumber->value(), 1, 10) - 1);
                // A workbook is read whole or not at all: the first was read through for the preview,
                // any other is read through once before its rows go into the profiles.
                if (i > 1) xlsx::ReadRows(path, ref, [](int, const xlsx::Sheet&, double) { return true; });
                r = reader.ReadWorksheet(path, ref, &progress);
            } else {
                r = reader.ReadText(path, &progress);
                // A text file that does not open comes back as a result, not an exception.
                // Throwing here sends it to the same message and the same end of the run as a
                // failed workbook.
                if (!r.opened) throw std::runtime_error(textreader::ErrorMessage(textreader::error::FileNotFound, path));
            }
            // SkippedRows counts both kinds, repeated only its own, and the message subtracts one
            // from the other: 5 unreadable and 2 repeated rows give 7 and 2, told as 5 and 2.
            SkippedRows += r.skipped + r.repeated;
            repeated += r.repeated;
            // The line numbers are capped for the whole run, not for each file, which keeps the
            // message short; the counts above are not capped.
            for (long b : r.firstSkipped)
                if (firstBad.size() < textimport::FileResult::Shown) firstBad.push_back(b);
            for (long b : r.firstRepeated)
                if (firstRepeated.size() < textimport::FileResult::Shown) firstRepeated.push_back(b);
        } catch (const std::exception& e) {
            // The profiles of the files read so far stay.
            ui::prompts().MsgBox(std::string("Error reading file: ") + e.what(), ui::mb::OKOnly | ui::mb::Exclamation, "Error");
            // The files after this one are not read, but the code below still runs for what was
            // taken in before.
            break;
        }
    }
    // New profiles join the wizard's list here, after the loop, and so also when an error ended it
    // early.
    for (const auto& p : match.Created()) loadshapes_.Add(p);
    // Open profiles that took data are changed in place: the views and the document hear of it here.
    if (!match.Appended().Empty()) modMain::BroadcastUpdateData(match.Appended(), nullptr, true);
    if (SkippedRows > 0) {
        auto sentence = [](long count, const std::vector<long>& first, const std::string& why) {
            std::string lines;
            for (long b : first) lines += (lines.empty() ? "" : ", ") + std::to_string(b);
            return (count == 1 ? std::string("1 row was") : std::to_string(count) + " rows were") + " skipped because " + why +
                   " (" + (count == 1 ? "line " : "first lines: ") + lines + ").";
        };
        std::string text;
        if (SkippedRows > repeated) text = sentence(SkippedRows - repeated, firstBad, "the time stamp could not be read");
        if (repeated > 0)
            text += (text.empty() ? "" : "\r\n") +
                    sentence(repeated, firstRepeated, "the time stamp was read twice already (both passes of the repeated hour)");
        ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation);
    }
}
