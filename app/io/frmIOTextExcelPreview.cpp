// The text and Excel wizard's preview: the file's lines or worksheet in the grid, export headers, proposed stamps.
#include "app/io/frmIOTextExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "app/io/IOWizard.h"
#include "app/io/TextExport.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "app/model/modLoadshape.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

using textexcel::selectedIndex;
using textexcel::itemData;
using textexcel::selectData;

}  // namespace

// ---------------------------------------------------------------- preview

bool frmIOTextExcel::UpdatePreview(bool reload) {
    // applySpec sets loading_ while it fills the controls. A refresh asked for in that time would
    // read half a setup, so it is passed over and reported as a success.
    if (loading_) return true;
    // This refresh makes a waiting one needless. The timer may not exist yet.
    if (tmrUpdatePreview) tmrUpdatePreview->stop();
    // Painting is off while the grid is rebuilt, and both ways out below turn it on again.
    flxPreview->setRedraw(false);
    try {
        if (reload) {
            if (ExportMode) {
                // The grid shrinks to its header row and column, so nothing of a longer or wider
                // earlier preview is left; the sink then grows it line by line.
                flxPreview->Clear();
                flxPreview->setRows(1);
                flxPreview->setCols(1);
                const textexport::Options o = exportOptions();
                // A text file shows whole lines unless the preview is asked for in columns.
                const bool whole = FileType == 0 && ExportPreviewMode == 0;
                int row = 0;
                textexport::LineSink sink = [&](const textexport::Line& line) {
                    ++row;
                    const int n = whole ? 1 : std::min(static_cast<int>(line.size()), 256);
                    flxPreview->setRows(std::max(flxPreview->Rows(), row + 1));
                    flxPreview->setCols(std::max(flxPreview->Cols(), n + 1));
                    if (whole) flxPreview->setTextMatrix(row, 1, textexport::TextLine(line, o.delimiter));
                    else
                        for (int i = 0; i < n; ++i) flxPreview->setTextMatrix(row, i + 1, line[static_cast<size_t>(i)].text);
                    return row < 128;
                };
                if (o.orientation == 1) textexport::WriteHorizontal(loadshapes_, o, sink);
                else textexport::WriteVertical(loadshapes_, o, sink);
            } else if (FileType == 1) {
                previewExcel();
            } else {
                previewText();
            }
        }
        // Must come before updateHeaders, which shades and labels the grid by the codes this sets.
        if (ExportMode) updateExportContents();
        // The stamps are checked against this refresh's date and time columns.
        updateHeaders();
        if (!ExportMode) pgTimeStamps_->FollowContents(textwizard::StampsNamed(contentCounts(), previewHorizontal()));
        if (!ExportMode) verifyTimeStamps();
        // Widths are fitted when the cells were read anew. A mere change of marks leaves them as
        // they are.
        if (reload) flxPreview->AutoSize(0, flxPreview->Cols() - 1);
    } catch (const xlsx::Error& e) {
        // Turned on before the message opens, so the grid can be painted while the user reads it.
        flxPreview->setRedraw(true);
        if (e.code() == xlsx::Error::NoSuchSheet)
            ui::prompts().MsgBox("The Excel file does not contain the selected worksheet.", ui::mb::OKOnly, "File Error");
        else
            ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
        // Only an unreadable workbook gives false. A missing sheet gives true, since another one
        // can still be chosen in the wizard.
        return e.code() != xlsx::Error::Unreadable;
    }
    flxPreview->setRedraw(true);
    return true;
}

// Reads the first file with the separators, quote handling and file type now set in the wizard.
// With no file, or one that does not open, the grid stays empty and no message is shown.
void frmIOTextExcel::previewText() {
    WizardProgress progress(this);
    progress.Text("Importing Text file...");
    flxPreview->setRows(1);
    flxPreview->setCols(1);
    flxPreview->setFixedRows(1);
    flxPreview->setFixedCols(1);
    if (filenames_->Count() == 0) return;
    textreader::TextReader tr;
    tr.setSeparators(delimiters());
    tr.setMatchQuotes(chkMatchQuotes->isChecked());
    tr.setFilterQuotes(chkFilterQuotes->isChecked());
    tr.setFileType(selectedIndex(optFileTypeSetting));
    if (!tr.Open(filenames_->Item(1).ToString())) return;
    // Rows() includes the header row, so reading stops after 127 lines. The size is tested first,
    // so no further line is read once the grid is full.
    while (flxPreview->Rows() < 128 && tr.ReadLine()) {
        const int row = flxPreview->Rows();
        // Without separators a line is one field, and beyond 256 fields the rest are not shown. A
        // line with 0 fields still takes up a row, with its cells left empty, so grid rows stay in
        // step with the lines read.
        const int n = tr.Separators().empty() ? 1 : std::min(tr.FieldCount(), 256);
        flxPreview->setRows(row + 1);
        flxPreview->setCols(std::max(flxPreview->Cols(), n + 1));
        // A single column shows the line itself, not its one field.
        if (n == 1) flxPreview->setTextMatrix(row, 1, tr.Line());
        else
            for (int i = 1; i <= n; ++i) flxPreview->setTextMatrix(row, i, std::string(tr.FieldView(i)));
    }
}

void frmIOTextExcel::previewExcel() {
    WizardProgress progress(this);
    progress.Text("Importing Excel file...");
    flxPreview->setRows(1);
    flxPreview->setCols(1);
    flxPreview->setFixedRows(1);
    flxPreview->setFixedCols(1);
    if (filenames_->Count() == 0) return;
    // The sheet is chosen just as in doImport, so the preview and the import read the same one.
    xlsx::SheetRef ref = optWorksheetType[1]->isChecked()
                             ? xlsx::SheetRef::Named(std::string(iocommon::Trim(txtWorksheetName->text().toStdString())))
                             : xlsx::SheetRef::At(std::clamp(updnWorksheetNumber->value(), 1, 10) - 1);
    // The first rows, as many as a text file shows. The worksheet is read a row at a time and never
    // held, but read through: a workbook that cannot be read is refused before the wizard opens.
    xlsx::ReadRows(filenames_->Item(1).ToString(), ref, [&](int r, const xlsx::Sheet& cells, double) {
        // True means read on: later rows are passed through without being shown. Rows count from 0
        // here, so the last one shown is 126, in grid row 127, which makes 128 grid rows with the
        // header.
        if (r >= 127) return true;
        flxPreview->setRows(std::max(flxPreview->Rows(), r + 2));
        flxPreview->setCols(std::max(flxPreview->Cols(), cells.cols + 1));
        for (int c = 0; c < cells.cols; ++c) {
            // The sheet passed in holds just the current row, so the cell is looked up in row 0
            // whatever r is.
            const std::string text = grid::CellDisplayText(cells, 0, c);
            if (!text.empty()) flxPreview->setTextMatrix(r + 1, c + 1, text);
        }
        return true;
    });
}

// In an export the content codes are not marked by the user but derived from the export options,
// so the preview can shade and label its lines in the same way as an import's.
void frmIOTextExcel::updateExportContents() {
    using namespace textimport;
    // Cleared first, or codes from earlier options would stay on lines that now hold data.
    options_.rowContents.fill(content::Data);
    options_.columnContents.fill(content::Data);
    const textexport::Options o = exportOptions();
    const bool horizontal = o.orientation == 1;
    // Header lines in vertical files, header columns in horizontal ones, in the writer's order.
    int at = 0;
    // Gives the next header line or column its code. With the header on, two visible properties
    // and units, positions 1, 2 and 3 are marked: rows in a vertical file, columns in a horizontal
    // one. A position beyond the limit is counted but not stored.
    auto mark = [&](int32_t code) {
        ++at;
        if (horizontal && at <= MaxColumnCodes) options_.columnContents[static_cast<size_t>(at)] = code;
        if (!horizontal && at <= MaxRowCodes) options_.rowContents[static_cast<size_t>(at)] = code;
    };
    if (o.header)
        for (int32_t id : o.visibleProperties) mark(id);
    if (o.units) mark(modLoadshape::lpUnits);
    if (!o.timestamp) return;
    if (horizontal) {
        // The day column follows the header columns, so in the case of two properties and units it
        // is column 4.
        mark(content::Day);
    } else {
        // In a vertical file the header lines stand above the data, so the date and time columns
        // are 1 and 2 however many of them there are.
        options_.columnContents[1] = content::Date;
        options_.columnContents[2] = content::Time;
    }
}

void frmIOTextExcel::updateHeaders() {
    const bool horizontal = previewHorizontal();
    // Non-data rows and columns are shaded; the block format applies to the selection.
    grid::FlexGrid& g = *flxPreview;
    // Shading works through the selection and so destroys it; the user's selection and mode are
    // kept here and put back below.
    const int row0 = g.Row(), col0 = g.Col(), rowSel0 = g.RowSel(), colSel0 = g.ColSel(), mode0 = g.SelectionMode();
    constexpr uint32_t InfoBackground = 0x00E1FFFF;
    // Blocks of any shape must be selectable for shading, which selection by row or by column
    // would not allow.
    g.setSelectionMode(grid::selmode::Free);
    const int rows = g.Rows(), cols = g.Cols();
    if (rows > 1 && cols > 1) {
        g.Select(1, 1, rows - 1, cols - 1);
        // The whole body is reset first, so a line whose mark was taken away loses its shade.
        g.setCellBackColor(0);
        // With a single row below the header no row is shaded, and the loop over the columns has
        // the same rule.
        for (int r = 1; r < rows && rows > 2; ++r)
            if (options_.RowCode(r) != 0) {
                g.Select(r, 1, r, cols - 1);
                g.setCellBackColor(InfoBackground);
            }
        for (int c = 1; c < cols && cols > 2; ++c)
            if ((c <= textimport::MaxColumnCodes ? options_.columnContents[static_cast<size_t>(c)] : options_.columnContents.back()) != 0) {
                g.Select(1, c, rows - 1, c);
                g.setCellBackColor(InfoBackground);
            }
    }
    // A reload can leave a smaller grid than the one the selection was made in: a saved row 90 in
    // a grid of 40 rows becomes row 39. The mode is set back after the selection.
    g.Select(std::clamp(row0, 0, rows - 1), std::clamp(col0, 0, cols - 1), std::clamp(rowSel0, 0, rows - 1),
             std::clamp(colSel0, 0, cols - 1));
    g.setSelectionMode(mode0);
    const textwizard::Counts n = textwizard::CountContents(options_, horizontal, rows, cols);
    DataRowCount = n.dataRows;
    DataColumnCount = n.dataColumns;
    DateColumnCount = n.dateColumns;
    TimeColumnCount = n.timeColumns;
    // The counter runs on from label to label and starts again at 1 for the columns. The labels go
    // into the header cells, column 0 for rows and row 0 for columns.
    int counter = 1;
    for (int r = 1; r < rows; ++r) g.setTextMatrix(r, 0, textwizard::ContentLabel(options_.RowCode(r), true, horizontal, counter));
    counter = 1;
    for (int c = 1; c < cols; ++c) {
        // Columns beyond the last code take that code, as in the shading above, so label and shade
        // agree.
        const int32_t code = c <= textimport::MaxColumnCodes ? options_.columnContents[static_cast<size_t>(c)] : options_.columnContents.back();
        g.setTextMatrix(0, c, textwizard::ContentLabel(code, false, horizontal, counter));
    }
}

// Works out a start time and sample rate from the cells shown and puts them into the wizard's
// controls.
void frmIOTextExcel::verifyTimeStamps() {
    // Cleared first, so a failed attempt leaves no proposal behind. confirmSaveSpecification takes
    // 0 as nothing proposed.
    proposedStart_ = 0;
    proposedRate_ = 0;
    const auto [start, rate, failed] = textwizard::ProposeStamps(contentOptions(), contentCounts(), previewCells());
    const bool read = optTimeStampMethod[0]->isChecked();
    if (failed) {
        // When the stamps are to be read from the file a failure is shown in red. With the other
        // methods the start and rate come from the controls, and the note is blue.
        lblTimeStampInfo->setText(read ? "(unable to parse time stamp values)" : "(unable to verify start time/sample rate)");
        lblTimeStampInfo->setStyleSheet(read ? "color: red" : "color: blue");
        return;
    }
    lblTimeStampInfo->setText("");
    if (start) {
        pgTimeStamps_->SetStartTime(start);
        // Read back from the control, not copied from start, because confirmSaveSpecification
        // compares it for equality with a start time read from the same control.
        proposedStart_ = pgTimeStamps_->StartTime();
    }
    if (rate) {
        // A rate that the list lacks leaves no entry selected; itemData then gives 0, which counts
        // as no proposal.
        selectData(cboSampleRate, static_cast<int>(rate));
        proposedRate_ = itemData(cboSampleRate);
    }
}

// The sizes are taken now, but the cells are read from the grid when asked for, so the result must
// not be used after the grid has been resized or is gone.
textwizard::Cells frmIOTextExcel::previewCells() const {
    const grid::FlexGrid* g = flxPreview;
    return {g->Rows(), g->Cols(), [g](int row, int col) { return g->TextMatrix(row, col); }};
}

// Exports and imports have separate orientation buttons; the mode decides which of them describes
// the grid.
bool frmIOTextExcel::previewHorizontal() const {
    return ExportMode ? selectedIndex(optExportOrientation) == 1 : optDataOrientation[1]->isChecked();
}
