// The text and Excel wizard's frame: step lists, captions, buttons, the step
// checks, and an import and an export run through Finish.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/io/frmIOTextExcel.h"
#include "app/io/frmOptionsText.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/io/ImportGroups.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/modLoadshape.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

CollectionRef paths(const std::string& p) {
    auto c = std::make_shared<Collection>();
    c->Add(Variant(p));
    return c;
}

// A package of uncompressed parts, so a test can damage one part on purpose.
void writeStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
    // The CRC-32 that ZIP uses, one bit at a time. The mask 0u - (c & 1u) is all ones when the low
    // bit is set and zero otherwise, so the polynomial is applied without a branch. The register
    // starts as all ones and is inverted at the end.
    auto crc32 = [](const std::string& d) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : d) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Two buffers grow side by side: out takes each part's header and data, central takes the
    // directory records, which must follow all the parts in the file.
    std::string out, central;
    // Writes the low byte first, as ZIP requires on any machine. The value 0x04034b50 in four
    // bytes comes out as 50 4B 03 04, which starts with the letters PK.
    auto put = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    for (const auto& [name, data] : parts) {
        const uint32_t crc = crc32(data), size = static_cast<uint32_t>(data.size());
        // The offset is taken before anything of this part is appended, because the directory
        // record must point at the start of the part's header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put(out, 0x04034b50u, 4);
        // The third field, the method, is 0 for stored data. That is why the next line writes the
        // same size twice: packed and unpacked lengths are equal.
        put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0x21, 2);
        put(out, crc, 4), put(out, size, 4), put(out, size, 4);
        put(out, static_cast<uint32_t>(name.size()), 2), put(out, 0, 2);
        out += name + data;
        // The directory record repeats the checksum and sizes and ends with the offset. A reader
        // finds parts through these records, so they must agree with the headers written above.
        put(central, 0x02014b50u, 4);
        put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0x21, 2), put(central, crc, 4), put(central, size, 4), put(central, size, 4);
        put(central, static_cast<uint32_t>(name.size()), 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 2), put(central, 0, 2), put(central, 0, 4), put(central, offset, 4);
        central += name;
    }
    // The directory's start is noted before the directory is appended. The end record then gives
    // the number of parts twice, for this disk and in total, followed by the directory's size and
    // this position.
    const uint32_t at = static_cast<uint32_t>(out.size());
    out += central;
    put(out, 0x06054b50u, 4);
    put(out, 0, 2), put(out, 0, 2);
    put(out, static_cast<uint32_t>(parts.size()), 2), put(out, static_cast<uint32_t>(parts.size()), 2);
    put(out, static_cast<uint32_t>(central.size()), 4), put(out, at, 4), put(out, 0, 2);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary) << out;
}

// On the wizard shown: comma-separated, a date and a time column read as the stamps, then Finish.
void finishReadingDateAndTime(QWidget* m) {
    auto* f = static_cast<frmIOTextExcel*>(m);
    // The delimiter comes first, because until the lines are split the preview has no second
    // column to take the time. Finish is then pressed from the first page: the steps between need
    // not be visited.
    f->chkDelimiter[0]->setChecked(true);
    f->SetColumnContents(1, 1, textimport::content::Date);
    f->SetColumnContents(2, 2, textimport::content::Time);
    f->optTimeStampMethod[0]->setChecked(true);
    f->cmdFinish->click();
}

// The same with one combined date-and-time column.
void finishReadingDateTime(QWidget* m) {
    // Run by whenModal once the wizard is shown, like the helper above. One column holds the whole
    // stamp here, so column 2 stays data.
    auto* f = static_cast<frmIOTextExcel*>(m);
    f->chkDelimiter[0]->setChecked(true);
    f->SetColumnContents(1, 1, textimport::content::DateTime);
    f->optTimeStampMethod[0]->setChecked(true);
    f->cmdFinish->click();
}

class TextExcelWizard : public ::testing::Test {
protected:
    // Saved settings and saved file specifications outlive a form, so both registry trees are
    // removed before each test; the list of setups then starts with "New..." alone.
    void SetUp() override {
        iotest::installUnits();
        modMain::ResetDocument();
        modRegistry::DeleteRegKeyTree("", "TextIOSettings");
        modRegistry::DeleteRegKeyTree("", "FileSpecifications");
        folder = testing_home::makeTempDir("textexcel");
        // Three quarter-hour lines with a date, a time and two value columns. Read with the
        // stamps, profile 1 gets 1.5, 2.5 and a missing point, and profile 2 gets 7, 8 and 9.
        csv = iotest::writeFile(folder, "in.csv", "1/1/2010,0:15,1.5,7\r\n1/1/2010,0:30,2.5,8\r\n1/1/2010,0:45,,9\r\n");
    }
    void TearDown() override { modMain::ResetDocument(); }
    // Exports the profiles through the wizard with their titles heading the file.
    void exportWithTitles(const ProfileSet& profiles, const std::string& path) {
        auto visible = std::make_shared<Collection>();
        visible->Add(Variant(int32_t(modLoadshape::lpTitle1)));
        // The visible properties decide which header rows are exported, and they are a setting of
        // the whole program. The earlier collection is put back at the end so that later tests see
        // their own.
        const CollectionRef before = analysisSettings().VisibleProperties;
        analysisSettings().VisibleProperties = visible;
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(path));
        w->setLoadshapes(profiles);
        // The action is queued before ShowExport, which doesn't return until the wizard closes.
        // Finish is pressed on the second and last export step.
        uitest::whenModal([](QWidget* m) {
            auto* f = static_cast<frmIOTextExcel*>(m);
            f->cmdNext->click();
            f->cmdFinish->click();
        });
        w->ShowExport();
        ui::Unload(w);
        analysisSettings().VisibleProperties = before;
    }
    // Imports such an export through the wizard: titles on the first line, the
    // units' line skipped, date and time columns read; comma-separated text
    // with quotes recognised and removed. The caller unloads the form.
    frmIOTextExcel* importWithTitles(const std::string& path) {
        auto* r = ui::Load<frmIOTextExcel>();
        r->setFilenames(paths(path));
        // The answer must be queued before the import runs, since the question about saving the
        // setup comes up inside ShowImport.
        script.answerMsgBox(ui::mb::No);  // do not store the setup
        // A workbook already has its cells apart, so the delimiter and quote boxes are set for
        // text files only.
        const bool text = !path.ends_with(".xlsx");
        uitest::whenModal([text](QWidget* m) {
            auto* f = static_cast<frmIOTextExcel*>(m);
            if (text) {
                f->chkDelimiter[0]->setChecked(true);
                f->chkMatchQuotes->setChecked(true);
                f->chkFilterQuotes->setChecked(true);
            }
            f->SetRowContents(1, 1, modLoadshape::lpTitle1);
            f->SetRowContents(2, 2, textimport::content::Skip);
            f->SetColumnContents(1, 1, textimport::content::Date);
            f->SetColumnContents(2, 2, textimport::content::Time);
            f->optTimeStampMethod[0]->setChecked(true);
            f->cmdFinish->click();
        });
        r->ShowImport();
        return r;
    }
    // The fixture's host is the document host that tests put back after swapping in one of their
    // own. The script answers prompts and records their texts, and its record grows through a test
    // unless it is cleared.
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
    std::string folder, csv;
};

}  // namespace

TEST_F(TextExcelWizard, StepsCaptionsAndButtons) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_EQ(f->Caption(), "Text File Import Wizard - Step 1 of 8");
        // Steps maps the step index to a page number. A text file leaves out page 2, the
        // worksheet, and a workbook leaves out page 1, the delimiters, so both have eight steps
        // and captions count steps, not pages.
        EXPECT_EQ(f->Steps, (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8}));
        EXPECT_FALSE(f->cmdBack->isEnabled());
        EXPECT_TRUE(f->cmdNext->isEnabled());
        EXPECT_TRUE(f->cmdFinish->isEnabled());
        EXPECT_EQ(f->lstFileSpecifications->currentRow(), 0);  // "New..."
        EXPECT_FALSE(f->cmdDelete->isEnabled());
        // SetStep takes an index from 0, so 7 is shown as "Step 8 of 8".
        f->SetStep(7);
        EXPECT_EQ(f->Caption(), "Text File Import Wizard - Step 8 of 8");
        EXPECT_TRUE(f->cmdBack->isEnabled());
        EXPECT_FALSE(f->cmdNext->isEnabled());
        // An index past the end is ignored and the wizard stays on step 7, rather than being moved
        // to the nearest valid step.
        f->SetStep(99);
        EXPECT_EQ(f->CurrentStep, 7);
        f->cmdCancel->click();
    });
    w->ShowImport();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
    // Nothing is stored without Finish.
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "ImportMode", "unset"), "unset");

    xlsx::Sheet s;
    s.at(0, 0) = {xlsx::Kind::Number, 1, ""};
    const std::string book = folder + "/in.xlsx";
    xlsx::WriteXlsx(book, s);
    auto* x = ui::Load<frmIOTextExcel>();
    x->setFilenames(paths(book));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->cmdNext->click();
        EXPECT_EQ(f->Caption(), "Excel File Import Wizard - Step 2 of 8");
        EXPECT_EQ(f->Steps[1], 2);
        // Row 0 and column 0 of the preview are its headers, so the sheet's cell at (0, 0) appears
        // at (1, 1).
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 1), "1");
        f->cmdCancel->click();
    });
    x->ShowImport();
    ui::Unload(x);
}

TEST_F(TextExcelWizard, StepChecks) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    uitest::whenModal([this](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->cmdNext->click();  // to the delimiter step
        f->chkDelimiter[0]->setChecked(false);
        f->cmdNext->click();  // no delimiter chosen
        // A refused step leaves the wizard where it was, so the same page can be corrected and
        // Next pressed again.
        EXPECT_EQ(f->CurrentStep, 1);
        EXPECT_EQ(script.last().text, "Select at least one column delimiter!");
        f->chkDelimiter[0]->setChecked(true);
        EXPECT_EQ(f->flxPreview->Cols(), 5);  // four fields and the header column
        // Two presses go from the delimiters over the orientation page to the contents, step index
        // 3.
        f->cmdNext->click();
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep, 3);  // the contents
        // A date column with no time column is incomplete and is refused. Making column 2 a
        // combined date and time is refused for another reason: the date would then come from two
        // columns.
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->cmdNext->click();
        EXPECT_EQ(script.last().text, "You must define one date and one time column, a combined date/time column, or neither.");
        f->SetColumnContents(2, 2, textimport::content::DateTime);
        f->cmdNext->click();
        EXPECT_EQ(script.last().text, "Too many date columns are defined.");
        f->SetColumnContents(2, 2, textimport::content::Time);
        // The counts follow from the column contents: four fields less one date and one time leave
        // two for data. Column 3 is the first of these, so its header says Profile 1.
        EXPECT_EQ(f->DateColumnCount, 1);
        EXPECT_EQ(f->TimeColumnCount, 1);
        EXPECT_EQ(f->DataColumnCount, 2);
        EXPECT_EQ(f->flxPreview->TextMatrix(0, 3), "Data (Profile 1)");
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep, 4);
        // The start and the rate are proposed from the first two stamps.
        f->optTimeStampMethod[0]->setChecked(true);
        // The stamps 0:15 and 0:30 lie 15 minutes apart, which gives the 900 seconds.
        EXPECT_EQ(f->cboSampleRate->currentData().toInt(), 900);
        f->cmdCancel->click();
    });
    w->ShowImport();
    ui::Unload(w);
}

TEST_F(TextExcelWizard, FinishImportsAndStoresTheSpecification) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    // Two answers are queued in the order the prompts appear: first the question whether to save
    // the setup, then the name for it.
    script.answerMsgBox(ui::mb::Yes);  // save the new setup
    script.answerInput("Logger's export");
    uitest::whenModal(finishReadingDateAndTime);
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    EXPECT_EQ(p.SampleRate(), 900);
    // A day is 1.0 in these dates, so 0:15 adds 15/1440. The tolerance allows for that fraction
    // not being exact in binary.
    EXPECT_NEAR(p.StartTime(), oledate::DateSerial(2010, 1, 1) + 15.0 / 1440, 1e-9);
    // The third line has an empty field for this profile. It is stored as a missing point, while
    // the other profile has its 9 from the same line, so the two stay aligned in time.
    EXPECT_EQ(p.Data(3, DemandFlag::Raw, true), MISSING_VALUE);
    EXPECT_EQ(w->Loadshapes().Item(2)->Data(3, DemandFlag::Raw, true), 9);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "ImportMode", "unset"), "0");

    // The next import lists it and, picked, puts it on the pages.
    auto* again = ui::Load<frmIOTextExcel>();
    // The list holds "New..." at row 0 and the saved setup at row 1. It is filled when the form
    // loads, before any file name is set.
    ASSERT_EQ(again->lstFileSpecifications->count(), 2);
    EXPECT_EQ(again->lstFileSpecifications->item(1)->text().toStdString(), "Logger's export");
    again->lstFileSpecifications->setCurrentRow(1);
    EXPECT_TRUE(again->chkDelimiter[0]->isChecked());
    // Picking the setup restores the column contents as well as the check boxes, here with no file
    // to preview.
    EXPECT_EQ(again->ColumnContent(2), textimport::content::Time);
    EXPECT_TRUE(again->cmdDelete->isEnabled());
    ui::Unload(again);
}

TEST_F(TextExcelWizard, ExportFollowsThePathAndRefusesMismatchedProfiles) {
    auto a = std::make_shared<clsLoadshape>();
    a->StartTime(oledate::DateSerial(2010, 1, 1));
    a->SampleRate(900);
    a->AppendData(1, DemandFlag::Raw);
    auto b = std::make_shared<clsLoadshape>();
    b->StartTime(oledate::DateSerial(2010, 1, 1));
    // The profiles start together but have rates of 900 and 3600 seconds. A vertical file has one
    // time stamp per line for all its profiles, so the export can't take both.
    b->SampleRate(3600);
    b->AppendData(2, DemandFlag::Raw);
    const std::string out = folder + "/out.csv";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(out));
    w->setLoadshapes(ProfileSet{a, b});
    uitest::whenModal([this](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_EQ(f->Caption(), "Text File Export Wizard - Step 1 of 2");
        EXPECT_TRUE(f->optExportDelimiter[0]->isChecked());  // comma for .csv
        f->cmdFinish->click();
        EXPECT_EQ(script.last().text,
                  "To export to a vertical file, all profiles must have the same start time, end time, sample rate, time "
                  "zone and DST rules.");
        // The refusal leaves the wizard open. Cancel is needed to end it; without it ShowExport
        // would not return.
        f->cmdCancel->click();
    });
    w->ShowExport();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_FALSE(std::filesystem::exists(out));
    ui::Unload(w);

    // Exporting the first profile alone to the same path succeeds, so it was the pairing that was
    // refused and not the path.
    auto* ok = ui::Load<frmIOTextExcel>();
    ok->setFilenames(paths(out));
    ok->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    ok->ShowExport();
    EXPECT_FALSE(ok->Cancelled());
    EXPECT_TRUE(std::filesystem::exists(out));
    ui::Unload(ok);
}

TEST_F(TextExcelWizard, AdvancedOptionsDialog) {
    auto* d = ui::Load<frmOptionsText>();
    EXPECT_EQ(d->Caption(), "Advanced Options...");
    EXPECT_FALSE(d->txtDateFormat->isEnabled());
    // An empty format means no custom format. The getter goes by the check box, not by the text:
    // the box shows a sample while it gives "", and ticking it makes the sample the format in use.
    EXPECT_EQ(d->DateFormat(), "");  // the sample text shows, unticked
    EXPECT_EQ(d->txtDateFormat->text().toStdString(), "MM/DD/YYYY");
    d->chkCustomTime->setChecked(true);
    EXPECT_EQ(d->TimeFormat(), "HH:NN:SS TT");
    // Setting a format ticks and enables its box too, so the text given is read back at once.
    d->setDateTimeFormat("DD.MM.YYYY HH:NN");
    EXPECT_TRUE(d->txtDateTimeFormat->isEnabled());
    EXPECT_EQ(d->DateTimeFormat(), "DD.MM.YYYY HH:NN");
    EXPECT_EQ(d->ExportPreviewMode(), 0);  // none selected reads 0
    // A mode out of range unticks the options. It reads as 0 all the same, so 0 alone doesn't
    // prove that the first option is ticked.
    d->setExportPreviewMode(7);
    EXPECT_FALSE(d->optExportPreviewMode[0]->isChecked());
    d->setExportPreviewMode(1);
    EXPECT_EQ(d->ExportPreviewMode(), 1);
    ui::Unload(d);

    // Through the wizard: OK takes the values back and the export preview follows.
    auto a = std::make_shared<clsLoadshape>();
    a->StartTime(oledate::DateSerial(2010, 1, 1));
    a->SampleRate(900);
    a->AppendData(1, DemandFlag::Raw);
    a->AppendData(2, DemandFlag::Raw);
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(folder + "/out.csv"));
    w->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // With the header and units rows off, only the data points are left in the preview. In raw
        // mode each line fills one cell, which with the header column gives two columns.
        f->chkExportHeader->setChecked(false);
        f->chkExportUnits->setChecked(false);
        EXPECT_EQ(f->flxPreview->Cols(), 2);  // whole lines
        // The dialog runs modally inside the click on Advanced, so its action must be queued
        // before that click. This happens while the wizard's own action is still running.
        uitest::whenModal([](QWidget* dlg) {
            auto* o = static_cast<frmOptionsText*>(dlg);
            o->setExportPreviewMode(1);
            o->setDateFormat("YYYY-MM-DD");
            o->cmdOK->click();
        });
        f->cmdAdvanced->click();
        EXPECT_EQ(f->ExportPreviewMode, 1);
        EXPECT_EQ(f->DateFormat, "YYYY-MM-DD");
        // The preview is rebuilt as soon as OK returns: the header column, the date, the time and
        // the value make four columns.
        EXPECT_EQ(f->flxPreview->Cols(), 4);  // date, time, value
        f->cmdCancel->click();
    });
    w->ShowExport();
    ui::Unload(w);
}

TEST_F(TextExcelWizard, ContentMenusMarkTheSelection) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[0]->setChecked(true);
        f->SetStep(3);
        grid::FlexGrid& g = *f->flxPreview;
        // The selection mode tells the wizard whether the menus act on columns or on rows, so it
        // is switched before each kind of selection.
        g.setSelectionMode(grid::selmode::ByColumn);
        g.Select(1, 1, 1, 2);
        // Column 1 is data and column 2 becomes the time. The selection then covers two different
        // contents, which is why the text says so and no menu item is ticked.
        f->SetColumnContents(2, 2, textimport::content::Time);
        g.Select(1, 1, 1, 2);
        emit g.SelChange();
        EXPECT_EQ(f->lblRange->text().toStdString(), "Columns 1 to 2:");
        EXPECT_EQ(f->txtContents->text().toStdString(), "(multiple selections)");
        for (QAction* a : f->mnuDataSub) EXPECT_FALSE(a->isChecked());
        // The menu acts on the whole selection, so both columns are skipped. Column 3 is then the
        // first column left with data and stays Profile 1: the numbering counts data columns, not
        // grid columns.
        f->mnuDataSub[0]->trigger();  // Skip
        EXPECT_EQ(f->ColumnContent(1), textimport::content::Skip);
        EXPECT_EQ(f->ColumnContent(2), textimport::content::Skip);
        EXPECT_EQ(f->flxPreview->TextMatrix(0, 1), "Skip (do not import)");
        EXPECT_EQ(f->flxPreview->TextMatrix(0, 3), "Data (Profile 1)");
        EXPECT_NE(g.CellBackColor(), 0u);  // a skipped column is shaded
        g.setSelectionMode(grid::selmode::ByRow);
        g.Select(1, 1, 1, 1);
        f->mnuPropertiesSub[6]->trigger();  // the first property: Title1
        EXPECT_EQ(f->RowContent(1), modLoadshape::lpTitle1);
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 0), modLoadshape::PropertyName(modLoadshape::lpTitle1, false));
        // Row 1 now holds a title, so the points are counted from row 2. The headers are worked
        // out again after each change of contents.
        EXPECT_EQ(f->flxPreview->TextMatrix(2, 0), "Data (Point 1)");
        // Horizontal: the Data menu holds Skip and Data Row only, and the contents start over.
        f->optDataOrientation[1]->setChecked(true);
        EXPECT_EQ(f->mnuDataSub[2]->text().toStdString(), "Data Row");
        EXPECT_FALSE(f->mnuDataSub[4]->isVisible());
        EXPECT_TRUE(f->mnuPropertiesSub[4]->isVisible());
        // Switching the orientation discards the row contents set above, since a row means
        // something else once the data are horizontal.
        EXPECT_EQ(f->RowContent(1), 0);
        f->cmdCancel->click();
    });
    w->ShowImport();
    ui::Unload(w);
}

TEST_F(TextExcelWizard, EveryWorkbookIsReadAndAFailedFileKeepsTheOthers) {
    std::vector<std::string> books;
    for (int k = 0; k < 2; ++k) {
        xlsx::Sheet s;
        // Book 0 holds 0, 1, 2 and book 1 holds 10, 11, 12, so a value tells which workbook it
        // came from.
        for (int i = 0; i < 3; ++i) s.at(i, 0) = {xlsx::Kind::Number, k * 10.0 + i, ""};
        books.push_back(folder + "/b" + std::to_string(k) + ".xlsx");
        xlsx::WriteXlsx(books.back(), s);
    }
    auto names = std::make_shared<Collection>();
    names->Add(Variant(books[0]));
    names->Add(Variant(books[1]));
    names->Add(Variant(folder + "/gone.xlsx"));
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(names);
    script.answerMsgBox(ui::mb::No);  // do not store the setup
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    w->ShowImport();
    // One column with no stamps gives one profile, and the second workbook continues it. Point 4
    // is therefore 10, the first value of book 1, and the absent third file takes nothing away
    // from the six points read.
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    ASSERT_EQ(p.NumPoints(true, true), 6);  // both workbooks, one after the other
    EXPECT_EQ(p.Data(4, DemandFlag::Raw, true), 10);
    EXPECT_EQ(script.last().title, "Error");
    EXPECT_EQ(script.last().text.rfind("Error reading file: ", 0), 0u);
    ui::Unload(w);
}

// A workbook that cannot be read ends the import with a message naming the
// file and, where the workbook gives one, the cell: no wizard opens (a modal
// window shown here, with no action queued, fails the test).
TEST_F(TextExcelWizard, AnUnreadableWorkbookIsRefusedAndOpensNoWizard) {
    // The smallest set of parts that leads to a worksheet: the workbook names a sheet with the id
    // rId1, and the relationships turn that id into the path of the sheet's part.
    const std::string rels = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                             "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const std::string book = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string number = folder + "/number.xlsx";
    // Cell A1 reads well and the fault comes later, in B2, so the message can name a cell only if
    // the reader keeps track of where it is.
    writeStoredZip(number, {{"xl/workbook.xml", book},
                            {"xl/_rels/workbook.xml.rels", rels},
                            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                                                         "</row><row r=\"2\"><c r=\"B2\"><v>12abc</v></c></row>"
                                                         "</sheetData></worksheet>"}});
    // A whole workbook cut short, as a download that stopped would leave it.
    const std::string whole = folder + "/whole.xlsx", truncated = folder + "/truncated.xlsx";
    writeStoredZip(whole, {{"xl/workbook.xml", book},
                           {"xl/_rels/workbook.xml.rels", rels},
                           {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"
                                                        "</c></row></sheetData></worksheet>"}});
    const std::string bytes = testsupport::ReadFileBytes(whole);
    // A ZIP file keeps its directory at the end. With the second half cut off, the directory is
    // lost and no part can be found.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const struct {
        std::string path, told;
    } cases[] = {
        {number, "The Excel file " + number +
                     " cannot be read. The workbook part xl/worksheets/sheet1.xml is damaged. The number \"12abc\" "
                     "in cell B2 of the worksheet does not read."},
        {truncated, "The Excel file " + truncated + " cannot be read. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(c.path));
        // The script collects prompts over both cases, so the number before the import is kept and
        // exactly one more is expected after it.
        const size_t before = script.shown().size();
        w->ShowImport();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        ui::Unload(w);
        ASSERT_EQ(script.shown().size(), before + 1);
        // rfind with position 0 finds the text only at the start. The truncated case compares just
        // the opening sentence and leaves the rest of the reason free.
        EXPECT_EQ(script.last().text.rfind(c.told, 0), 0u) << script.last().text;
    }
}

TEST_F(TextExcelWizard, SkippedRowsAreCountedAndShown) {
    const std::string bad = iotest::writeFile(folder, "bad.csv", "1/1/2010 0:15,1\r\n1/1/2010 0:30,2\r\nnot a date,3\r\n1/1/2010 1:00,4\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(bad));
    script.answerMsgBox(ui::mb::No);
    uitest::whenModal(finishReadingDateTime);
    w->ShowImport();
    EXPECT_EQ(w->SkippedRows, 1);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(true, true), 4);
    EXPECT_EQ(script.last().text,
              "1 row was skipped because the time stamp could not be read (line 3).");
    ui::Unload(w);
}

TEST_F(TextExcelWizard, ARepeatedStampIsShownApartFromOneThatDoesNotRead) {
    // In New York the clocks went back on 7 November 2010 and the hour from 1:00 occurred twice.
    // The first two 1:00 lines are its two passes; the third has no hour left to belong to.
    const std::string autumn = iotest::writeFile(folder, "autumn.csv",
                                                 "11/7/2010 0:00,1\r\n11/7/2010 1:00,2\r\n11/7/2010 1:00,3\r\n"
                                                 "11/7/2010 1:00,4\r\nnot a date,5\r\n11/7/2010 2:00,6\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(autumn));
    script.answerMsgBox(ui::mb::No);
    uitest::whenModal(finishReadingDateTime);
    w->ShowImport();
    EXPECT_TRUE(w->chkObserveDST->isChecked());
    EXPECT_EQ(w->SkippedRows, 2);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->RawValues(), (std::vector<double>{1, 2, 3, 6}));
    EXPECT_EQ(script.last().text,
              "1 row was skipped because the time stamp could not be read (line 5).\r\n"
              "1 row was skipped because the time stamp was read twice already (both passes of the repeated hour) (line 4).");
    ui::Unload(w);
}

TEST_F(TextExcelWizard, TypedSettingsWaitForTheTimer) {
    const std::string semi = iotest::writeFile(folder, "semi.txt", "a;b;c\r\n1;2;3\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(semi));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[4]->setChecked(true);  // Other, still empty: whole lines
        // With no character given for Other, nothing splits the lines: the header column and one
        // column of whole lines make two.
        EXPECT_EQ(f->flxPreview->Cols(), 2);
        EXPECT_TRUE(f->txtDelimiter->isEnabled());
        f->txtDelimiter->setText(";");
        // Typing only starts the timer, so the preview isn't rebuilt for each key. Until the timer
        // runs, the grid still shows the old split.
        EXPECT_TRUE(f->tmrUpdatePreview->isActive());
        EXPECT_EQ(f->flxPreview->Cols(), 2);  // not yet
        // Called directly, this avoids waiting in the test. It also stops the timer, so the same
        // work isn't done a second time; the three fields and the header column then make four.
        f->UpdatePreview(true);               // what the timer runs
        EXPECT_FALSE(f->tmrUpdatePreview->isActive());
        EXPECT_EQ(f->flxPreview->Cols(), 4);
        f->cmdCancel->click();
    });
    w->ShowImport();
    ui::Unload(w);
}

TEST_F(TextExcelWizard, ExportToAWorkbookAndToTabText) {
    auto a = std::make_shared<clsLoadshape>();
    a->Title1 = "North, main";
    a->StartTime(oledate::DateSerial(2010, 1, 1) + 15.0 / 1440);
    a->SampleRate(900);
    a->AppendData(1.25, DemandFlag::Raw);
    a->AppendData(2.5, DemandFlag::Raw);
    const std::string book = folder + "/out.xlsx";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(book));
    w->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_EQ(f->Caption(), "Excel File Export Wizard - Step 1 of 2");
        EXPECT_FALSE(f->optExportDelimiter[0]->isEnabled());
        EXPECT_EQ(f->lblInstructions->text().toStdString().rfind("You have chosen to export your data in Excel format.", 0), 0u);
        f->cmdNext->click();
        EXPECT_EQ(f->Caption(), "Excel File Export Wizard - Step 2 of 2");
        EXPECT_FALSE(f->cmdNext->isEnabled());
        f->cmdFinish->click();
    });
    w->ShowExport();
    ui::Unload(w);
    xlsx::Sheet s = xlsx::ReadSheet(book, xlsx::SheetRef::At(0));
    // The number of header rows isn't fixed here, so the title is searched for by its text and the
    // points are addressed from the bottom up: the last row but one is the first of the two
    // points.
    ASSERT_GE(s.rows, 4);
    int title = -1;
    // The cells are counted from 0 and the date and time take the first two columns, so the
    // profile is in column 2. The comma in the title must not split it or bring quotes into the
    // cell.
    for (int r = 0; r < s.rows; ++r)
        if (s.at(r, 2).text == "North, main") title = r;  // one cell, no quotes
    EXPECT_GE(title, 0);
    EXPECT_EQ(s.at(s.rows - 2, 2).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(s.rows - 2, 2).number, 1.25);
    // The stamp is written as a true date cell and not as text, so a spreadsheet can calculate
    // with it.
    EXPECT_EQ(s.at(s.rows - 1, 0).kind, xlsx::Kind::Date);

    auto* t = ui::Load<frmIOTextExcel>();
    t->setFilenames(paths(folder + "/out.txt"));
    t->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_TRUE(f->optExportDelimiter[1]->isChecked());  // tab for any other extension
        f->cmdCancel->click();
    });
    t->ShowExport();
    ui::Unload(t);
}

// A long export to a workbook: the bar rises with the rows made, then with
// the rows made into the worksheet and packed into the file, and shows 100
// only once the file is written.
TEST_F(TextExcelWizard, TheWorkbookExportsBarFollowsTheRows) {
    auto a = std::make_shared<clsLoadshape>();
    a->Title1 = "Long";
    a->StartTime(oledate::DateSerial(2010, 1, 1) + 15.0 / 1440);
    a->SampleRate(900);
    // Enough rows that each part of the export reports progress several times; a short profile
    // could jump from 0 to 100.
    a->CopyYVectorIn(std::vector<double>(20000, 1.5), DemandFlag::Raw, true);
    const std::string book = folder + "/long.xlsx";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(book));
    w->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    // Whether the workbook was there when the bar first said 100.
    struct Watching : iotest::RecordingHost {
        std::string book;
        int hundreds = 0, hundredsWritten = 0;
        // The base class records the value first, so the list checked later is complete. Values
        // below 100 need no look at the disk.
        void setProgressValue(float v) override {
            RecordingHost::setProgressValue(v);
            if (v < 100) return;
            ++hundreds;
            if (std::filesystem::exists(book)) ++hundredsWritten;
        }
    } watching;
    watching.book = book;
    // The watching host is in place only while the export runs. It is a local object, so the
    // fixture's host must be set again before it goes out of scope.
    setDocumentHost(&watching);
    w->ShowExport();
    setDocumentHost(&host.host);
    ui::Unload(w);
    EXPECT_EQ(watching.hundreds, 1);
    EXPECT_EQ(watching.hundredsWritten, 1);
    host.host.values = watching.values;
    const xlsx::Sheet sheet = xlsx::ReadSheet(book, xlsx::SheetRef::At(0));
    ASSERT_GT(sheet.rows, 20000);
    EXPECT_EQ(sheet.at(sheet.rows - 1, 2).number, 1.5);
    std::vector<float> v = host.host.values;
    // From the export's own 0 to its 100; the scope puts the bar back to 0 after.
    const auto start = std::find(v.begin(), v.end(), 0.0f), end = std::find(v.begin(), v.end(), 100.0f);
    // The run goes from the first 0 to the first 100, both included. If 100 never came, end would
    // equal v.end() and forming end + 1 would be invalid, so this check must come first.
    ASSERT_NE(end, v.end()) << ::testing::PrintToString(v);
    ASSERT_LT(start, end);
    const std::vector<float> run(start, end + 1);
    EXPECT_TRUE(std::is_sorted(run.begin(), run.end())) << ::testing::PrintToString(run);
    EXPECT_TRUE(std::all_of(end + 1, v.end(), [](float x) { return x == 0; }));
    // Both limits are left out of each range, so a jump straight to 25, 75 or 100 doesn't count as
    // progress within a stage.
    const auto stage = [&](float lo, float hi) {
        return std::count_if(run.begin(), run.end(), [&](float x) { return x > lo && x < hi; });
    };
    EXPECT_GE(stage(0, 25), 5);     // the rows made
    EXPECT_GE(stage(25, 75), 5);    // the rows written and packed,
    EXPECT_GE(stage(75, 100), 5);   // to the last
}

TEST_F(TextExcelWizard, FileTypeAndEventOptionsTakeEffectAndGoThroughTheSpecification) {
    // UTF-8 bytes: the text type reads them so, ANSI byte by byte.
    const std::string events = iotest::writeFile(folder, "events.csv",
                                                 "Stamp,Z\xC3\xBCrich,Bern\r\n1/1/2010 0:15,off,3\r\n1/1/2010 0:30, On ,OFF\r\n");
    // In UTF-8 the letter ü is the two bytes C3 BC. Read byte by byte they are two characters,
    // which are C3 83 and C2 BC when written as UTF-8 again.
    const std::string ansi = "Z\xC3\x83\xC2\xBCrich";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(events));
    script.answerMsgBox(ui::mb::Yes);  // save the new setup
    script.answerInput("Switches");
    uitest::whenModal([&ansi](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_TRUE(f->optFileTypeSetting[0]->isChecked());
        f->chkDelimiter[0]->setChecked(true);
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 2), "Z\xC3\xBCrich");
        // Changing the file type reads the preview again at once, with the delimiter kept.
        f->optFileTypeSetting[3]->setChecked(true);
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 2), ansi);
        // The event boxes follow the check box, and only vertical data are events.
        EXPECT_TRUE(f->chkEventData->isEnabled());
        EXPECT_FALSE(f->txtOnString->isEnabled());
        f->chkEventData->setChecked(true);
        EXPECT_TRUE(f->txtOnString->isEnabled());
        // Events apply to vertical data only, so a horizontal layout disables the boxes but
        // doesn't clear them. Going back to vertical makes the earlier choice effective again.
        f->optDataOrientation[1]->setChecked(true);
        EXPECT_FALSE(f->chkEventData->isEnabled());
        EXPECT_FALSE(f->lblEventData[1]->isEnabled());
        EXPECT_FALSE(f->txtOnValue->isEnabled());
        EXPECT_TRUE(f->chkEventData->isChecked());  // a disabled option keeps its value
        f->optDataOrientation[0]->setChecked(true);
        EXPECT_TRUE(f->txtOnValue->isEnabled());
        f->txtOnValue->setText("2.5");
        f->txtOffValue->setText("none");  // not a number: off reads as 0
        // The first line holds names, so it is marked as titles. The two data columns become
        // profiles titled with the text of that line.
        f->SetRowContents(1, 1, modLoadshape::lpTitle1);
        f->SetColumnContents(1, 1, textimport::content::DateTime);
        f->optTimeStampMethod[0]->setChecked(true);
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_FALSE(w->Cancelled());
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    const clsLoadshape& z = *w->Loadshapes().Item(1);
    const clsLoadshape& b = *w->Loadshapes().Item(2);
    EXPECT_EQ(z.Title1, ansi);
    ASSERT_EQ(z.NumPoints(true, true), 2);
    // The lines hold "off" and " On ", and the words looked for are OFF and ON: case and
    // surrounding blanks don't matter. On gives 2.5 as typed, and off gives 0 because "none" is no
    // number.
    EXPECT_EQ(z.Data(1, DemandFlag::Raw, true), 0);
    EXPECT_EQ(z.Data(2, DemandFlag::Raw, true), 2.5);
    // A field that is neither of the two words is still read as a number, so words and values may
    // be mixed in one column.
    EXPECT_EQ(b.Data(1, DemandFlag::Raw, true), 3);
    EXPECT_EQ(b.Data(2, DemandFlag::Raw, true), 0);
    ui::Unload(w);

    // The stored line holds the chosen values, not the defaults.
    const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
    ASSERT_EQ(stored->Count(), 1);
    // The stored line is split into its fields, which are addressed by position below. A change in
    // their order would make setups already saved read wrongly.
    const std::vector<std::string> f = textspec::Split(stored->Item(1).ToString());
    ASSERT_EQ(f.size(), static_cast<size_t>(textspec::Fields));
    EXPECT_EQ(f[0], "Switches");
    EXPECT_EQ(f[1], "3");  // ANSI
    EXPECT_EQ(f[11], "True");
    EXPECT_EQ(f[12], "ON");
    EXPECT_EQ(f[13], "OFF");
    EXPECT_EQ(f[14], "2.5");
    // The off value is stored as the number it was read as, 0, not as the text "none".
    EXPECT_EQ(f[15], "0");

    // Picked again, they are back on the pages, and an unchanged Finish asks nothing.
    auto* again = ui::Load<frmIOTextExcel>();
    again->setFilenames(paths(events));
    uitest::whenModal([this, &ansi](QWidget* m) {
        auto* g = static_cast<frmIOTextExcel*>(m);
        g->lstFileSpecifications->setCurrentRow(1);
        EXPECT_TRUE(g->optFileTypeSetting[3]->isChecked());
        EXPECT_EQ(g->flxPreview->TextMatrix(1, 2), ansi);
        EXPECT_TRUE(g->chkEventData->isChecked());
        EXPECT_EQ(g->txtOnString->text().toStdString(), "ON");
        // The start values are the opposite of what is expected, so a parse that wrote nothing
        // would be noticed. Comparing numbers leaves open how the boxes write them.
        double on = 0, off = 1;
        EXPECT_TRUE(ParseNumber(g->txtOnValue->text().toStdString(), on));
        EXPECT_TRUE(ParseNumber(g->txtOffValue->text().toStdString(), off));
        EXPECT_EQ(on, 2.5);
        EXPECT_EQ(off, 0);
        // The count is taken just before Finish. An unchanged setup must bring up no question, and
        // the script has no answer queued for one.
        const size_t asked = script.shown().size();
        g->cmdFinish->click();
        EXPECT_EQ(script.shown().size(), asked);
    });
    again->ShowImport();
    EXPECT_FALSE(again->Cancelled());
    ASSERT_EQ(again->Loadshapes().Count(), 2);
    EXPECT_EQ(again->Loadshapes().Item(1)->Data(2, DemandFlag::Raw, true), 2.5);
    ui::Unload(again);
}

TEST_F(TextExcelWizard, StartDateAndTimeAreTwoPickers) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    script.answerMsgBox(ui::mb::No);
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // "New...": 1 January 2009, one in the morning.
        EXPECT_EQ(f->dtpStartDate->date(), QDate(2009, 1, 1));
        EXPECT_EQ(f->dtpStartTime->time(), QTime(1, 0, 0));
        f->chkDelimiter[0]->setChecked(true);
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->SetColumnContents(2, 2, textimport::content::Time);
        // The first stamp of the file is proposed into both.
        EXPECT_EQ(f->dtpStartDate->date(), QDate(2010, 1, 1));
        EXPECT_EQ(f->dtpStartTime->time(), QTime(0, 15, 0));
        f->optTimeStampMethod[0]->setChecked(true);
        // When the stamps are read from the file the start isn't the user's to choose, so both
        // pickers are disabled; the calculated method enables them.
        EXPECT_FALSE(f->dtpStartDate->isEnabled());
        EXPECT_FALSE(f->dtpStartTime->isEnabled());
        f->optTimeStampMethod[1]->setChecked(true);
        EXPECT_TRUE(f->dtpStartTime->isEnabled());
        // A start typed by hand must win over the one proposed from the file. Date and time come
        // from separate pickers and are joined: 13:45 is 825 minutes, or 825/1440 of a day.
        f->dtpStartDate->setDate(QDate(2011, 6, 2));
        f->dtpStartTime->setTime(QTime(13, 45, 0));
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    EXPECT_NEAR(w->Loadshapes().Item(1)->StartTime(), oledate::DateSerial(2011, 6, 2) + (13 * 60 + 45) / 1440.0, 1e-9);
    ui::Unload(w);
}

TEST_F(TextExcelWizard, TheZoneListShowsDisplayNamesAndGivesTheZone) {
    const clsTimeZoneRef pacific = modTimeZone::LoadTimeZone("Pacific Standard Time");
    const clsTimeZoneRef utc = modTimeZone::LoadTimeZone("UTC");
    // The test means something only if the zone has a display name that differs from its standard
    // name; otherwise the search for the standard name in the list below would prove nothing.
    ASSERT_FALSE(pacific->DisplayName.empty());
    ASSERT_NE(pacific->DisplayName, pacific->StandardName);
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    script.answerMsgBox(ui::mb::Yes);
    script.answerInput("Pacific");
    uitest::whenModal([&](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // "New...": the machine's zone (America/New_York in tests), by its display name.
        const clsTimeZoneRef current = modTimeZone::GetCurrentTimeZone();
        EXPECT_EQ(f->cboTimeZone->currentText().toStdString(), current->DisplayName);
        EXPECT_EQ(f->cboTimeZone->findText(QString::fromStdString(pacific->StandardName)), -1);
        EXPECT_TRUE(f->chkObserveDST->isEnabled());
        // A zone without daylight time leaves nothing to choose.
        f->cboTimeZone->setCurrentIndex(f->cboTimeZone->findText(QString::fromStdString(utc->DisplayName)));
        EXPECT_FALSE(f->chkObserveDST->isEnabled());
        f->cboTimeZone->setCurrentIndex(f->cboTimeZone->findText(QString::fromStdString(pacific->DisplayName)));
        EXPECT_TRUE(f->chkObserveDST->isEnabled());
        f->chkObserveDST->setChecked(true);
        f->chkDelimiter[0]->setChecked(true);
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_GE(w->Loadshapes().Count(), 1);
    ASSERT_TRUE(w->Loadshapes().Item(1)->TimeZone());
    EXPECT_EQ(w->Loadshapes().Item(1)->TimeZone()->StandardName, "Pacific Standard Time");
    ui::Unload(w);
    // The saved setup keeps the zone's standard name, and picked again it shows the display name.
    const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
    ASSERT_EQ(stored->Count(), 1);
    // The standard name is stored and the display name is only shown, so the lookup goes from
    // display name to zone on Finish and back again when the setup is picked.
    EXPECT_EQ(textspec::Split(stored->Item(1).ToString())[20], "Pacific Standard Time");
    auto* again = ui::Load<frmIOTextExcel>();
    again->lstFileSpecifications->setCurrentRow(1);
    EXPECT_EQ(again->cboTimeZone->currentText().toStdString(), pacific->DisplayName);
    ui::Unload(again);
}

// A place saved on a larger screen or at a smaller scale (near the right of
// 1600 x 1000 pixels, or the whole of it) opens the wizard whole on the screen
// it shows on, its buttons in reach.
TEST_F(TextExcelWizard, APlaceSavedOnALargerScreenOpensWholeOnThisOne) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The saved places below describe a screen 1600 pixels wide. On a screen that large they would
    // fit as they are and the test would show nothing.
    ASSERT_LT(screen.width(), 1600);
    // A first form is loaded only to learn the wizard's own size, so that the first place differs
    // from the usual one in position alone.
    auto* probe = ui::Load<frmIOTextExcel>();
    const int width = static_cast<int>(probe->Width()), height = static_cast<int>(probe->Height());
    ui::Unload(probe);
    // A place is saved as left, top, width and height in units of which 15 make a pixel: 1100
    // pixels is 16500, and 24000 by 15000 is 1600 by 1000 pixels.
    const std::string places[] = {
        std::to_string(1100 * 15) + "," + std::to_string(500 * 15) + "," + std::to_string(width) + "," +
            std::to_string(height) + ",0",
        "0,0,24000,15000,0",
    };
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        // The place is read when the form loads, so it must be in the registry before that.
        modRegistry::SaveRegSetting("", "WindowSettings", "frmIOTextExcel", Variant(place));
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(csv));
        uitest::whenModal([&](QWidget* m) {
            auto* f = static_cast<frmIOTextExcel*>(m);
            EXPECT_TRUE(screen.contains(f->geometry().topLeft())) << f->geometry().x() << "," << f->geometry().y();
            EXPECT_LE(f->width(), screen.width());
            EXPECT_LE(f->height(), screen.height());
            // A button's position is relative to its parent, so it is mapped to the screen before
            // the comparison. A window that fits could still have buttons pushed past its edge.
            for (QPushButton* b : {f->cmdNext, f->cmdFinish, f->cmdCancel})
                EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                    << b->text().toStdString();
            f->cmdCancel->click();
        });
        w->ShowImport();
        ui::Unload(w);
    }
}

TEST_F(TextExcelWizard, TheChosenProfileAndTheWindowPlaceAreKeptAfterFinish) {
    auto a = std::make_shared<clsLoadshape>();
    a->Title1 = "A";
    modMain::Document().Profiles.Add(a, "A");
    auto b = std::make_shared<clsLoadshape>();
    b->Title1 = "B";
    modMain::Document().Profiles.Add(b, "B");
    // The stored profile is the second in the document. Were the setting ignored, the list would
    // offer its first entry and the check for b would fail.
    modRegistry::SaveRegSetting("", "TextIOSettings", "MatchProfile", Variant(b->GUID));
    modRegistry::SaveRegSetting("", "WindowSettings", "frmIOTextExcel", Variant("300,900,9000,6000,0"));

    // Cancelled: the stored place and profile stay as they were.
    auto* w = ui::Load<frmIOTextExcel>();
    EXPECT_EQ(w->grpImportMode->MatchProfile(), b);
    EXPECT_EQ(w->Left(), 300);
    EXPECT_EQ(w->Top(), 900);
    EXPECT_EQ(w->Width(), 9000);
    // The form is moved and another profile is picked, then it is unloaded without Finish. Neither
    // change may reach the registry.
    w->Move(3000, 1500, 12000, 7500);
    w->grpImportMode->setMatchProfile(a);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmIOTextExcel"), "300,900,9000,6000,0");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), b->GUID);

    // Finish with no profile chosen: the place is written, the stored profile stays.
    script.answerMsgBox(ui::mb::No);
    auto* none = ui::Load<frmIOTextExcel>();
    none->setFilenames(paths(csv));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // An index of -1 means that no profile is chosen. Finish must then leave the stored GUID
        // alone and not write an empty one over it, although it does save the new window place.
        f->grpImportMode->cboMatchProfile->setCurrentIndex(-1);
        f->Move(1500, 900, 12000, 7500);
        f->chkDelimiter[0]->setChecked(true);
        f->cmdFinish->click();
    });
    none->ShowImport();
    EXPECT_FALSE(none->Cancelled());
    ui::Unload(none);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmIOTextExcel"), "1500,900,12000,7500,0");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), b->GUID);

    // Finish with a profile chosen writes its GUID.
    script.answerMsgBox(ui::mb::No);
    auto* chosen = ui::Load<frmIOTextExcel>();
    chosen->setFilenames(paths(csv));
    uitest::whenModal([&a](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // With a profile chosen, the same Finish replaces the stored GUID of b with that of a.
        f->grpImportMode->setMatchProfile(a);
        f->chkDelimiter[0]->setChecked(true);
        f->cmdFinish->click();
    });
    chosen->ShowImport();
    ui::Unload(chosen);
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), a->GUID);
}

namespace {

std::string textOf(const QWidget* w) {
    // Check boxes, option buttons and push buttons all derive from QAbstractButton, so one cast
    // covers them. Labels keep their text and group boxes their title elsewhere; any other widget
    // gives an empty string.
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
    return {};
}

// Types the text into the widget key by key, through its event filters.
void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // The key code is 0, so only the text says what was typed. sendEvent delivers the event at
        // once, so each key has been handled before the next one is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

TEST_F(TextExcelWizard, CaptionsOfTheOptionsAndTheirFrames) {
    // The form is loaded but never shown. Visibility therefore can't be tested with isVisible,
    // which is false for everything here; isHidden tells whether a widget was hidden on purpose.
    auto* f = ui::Load<frmIOTextExcel>();
    const std::vector<std::pair<const QWidget*, std::string>> captions = {
        {f->optFileTypeSetting[0], "Text"},
        {f->optFileTypeSetting[3], "ANSI"},
        {f->chkDelimiter[4], "Other:"},
        {f->chkMatchQuotes, "Recognize Quotes"},
        {f->chkFilterQuotes, "Remove Quotes"},
        {f->optWorksheetType[0], "Always import the "},
        {f->lblWorksheetNumber, "1st"},
        {f->optWorksheetType[1], "Import the worksheet named"},
        {f->optDataOrientation[0], "Values are arranged vertically, each column represents a separate profile."},
        {f->optDataOrientation[1], "Values are arranged horizontally, there are 1 or more profiles as indicated below."},
        {f->chkMultipleHorizontal, "A change in column"},
        {f->lblNewProfileColumn, "1"},
        {f->lblMultipleHorizontal, "indicates the beginning of a new profile."},
        {f->chkEventData, "Data are events, interpret"},
        {f->lblEventData[1], "and"},
        {f->cmdReset, "Reset All Contents"},
        {f->optTimeStampMethod[0], "Read the time stamps from the input file"},
        {f->optTimeStampMethod[1], "Calculate the time stamp for each point"},
        {f->chkObserveDST, "Data observes Daylight Saving Time shift"},
        {f->chkMissingData, "An occurance of "},
        {f->grpImportMode->optImportMode[1], "Append data to existing profiles with the same"},
        {f->chkExportTimestamp, "Include the timestamp on each line"},
        {f->chkExportHeader, "Include header info for each profile"},
        {f->chkExportUnits, "Include units in the header"},
        {f->optExportOrientation[0], "Vertical, each profile in a separate column"},
        {f->optExportOrientation[1], "Horizontal one day (24-hours) per line"},
        {f->optExportDelimiter[3], "Semicolon"},
        {f->cmdAdvanced, "Advanced..."},
        {f->cmdBack, "< Back"},
        {f->cmdNext, "Next >"},
    };
    for (const auto& [w, caption] : captions) EXPECT_EQ(textOf(w), caption) << w->metaObject()->className();

    // Each frame holds the options its caption names.
    const std::vector<std::pair<const QWidget*, std::string>> frames = {
        {f->optFileTypeSetting[0], "File Type"},
        {f->chkDelimiter[0], "Column Delimiter"},
        {f->chkMatchQuotes, "Text Qualifier"},
        {f->lblWorksheetNumber, "Excel Worksheet"},
        {f->chkMultipleHorizontal, "Data Orientation"},
        {f->txtContents, "Row and Column Contents"},
        {f->optTimeStampMethod[0], "Time Stamps"},
        {f->cboTimeZone, "Time Zone Information"},
        {f->txtMissingData, "Missing Data"},
        {f->grpImportMode->optImportMode[0], "Import Mode"},
        {f->chkExportHeader, "Row and Column Headers"},
        {f->optExportDelimiter[0], "Column Delimiter"},
        {f->optExportOrientation[1], "Data Orientation"},
        {f->updnExportDigits, "Data Formatting"},
    };
    for (const auto& [w, title] : frames) {
        SCOPED_TRACE(title);
        // The frame must be the direct parent. The option buttons are exclusive among siblings, so
        // one placed in the wrong frame would also join the wrong group.
        const auto* frame = qobject_cast<const QGroupBox*>(w->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title().toStdString(), title);
    }

    // Labels beside the options.
    std::vector<std::string> labels;
    // These labels have no member of their own in the form, so all labels are collected and
    // searched by text.
    for (const QLabel* l : f->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    for (const char* text : {"worksheet in the Excel file.", "within the data indicates a missing data point.", "Export data as:",
                             "Replace missing data values with the following:",
                             "Number of digits to include after the decimal point (-1  for automatic)"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    // The import-mode page says what the choice means once, above its options.
    EXPECT_TRUE(f->grpImportMode->lblIntro->isHidden());
    ui::Unload(f);
}

TEST_F(TextExcelWizard, TheInstructionsOfEveryImportPage) {
    auto* f = ui::Load<frmIOTextExcel>();
    const char* texts[] = {
        "Chose a pre-defined file specification, or chose 'New' to create a new setup. If changes are made, on import, you "
        "will have the opportunity to save the specification for later use.",
        "Specify the type of file, as well as how the file is delimited. You can see how your text is affected in the "
        "preview window below.",
        "If the selected Excel file contains more than one worksheet, chose which worksheet to import.",
        "Is the data arranged vertically (1 profile per column), or horizontally (1 day per row)? If horizontal, does a "
        "change in one of the columns indicate the beginning of a new profile?",
        "Specify the information contained in each row and column. Select one or more row or column by clicking in the "
        "header ara and right click to display the content selection menu.",
        "Specify whether to read the data's time stamps from the input file, or to calculate them based on the start "
        "time and sample rate given below.",
        "Specify the time zone of the data to import. When importing multiple profiles, each data set must have been "
        "collected in the same time zone.",
        "Specify a value that will be used to indicate missing data within the file. Missing data points are not "
        "included in any of the total or average calculations related to the profile.",
        "Do you want to import the data as new profiles, or would you like to append the data to existing ones? If a "
        "match can not be found, the data will be imported as a new profile.",
    };
    // A real import leaves out either the worksheet or the delimiter page. Listing all nine pages
    // makes the step index equal the page number, so texts[page] can be compared directly.
    f->Steps = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int page = 0; page < 9; ++page) {
        f->SetStep(page);
        EXPECT_EQ(f->lblInstructions->text().toStdString(), texts[page]) << page;
    }
    ui::Unload(f);
}

TEST_F(TextExcelWizard, TheLabelsBesideTheUpDownsFollowThemAndTheirOptions) {
    auto* f = ui::Load<frmIOTextExcel>();
    // 1 comes last because the control starts there: setting a Qt spin box to the value it already
    // has sends no change signal, so 1 first would not show that the label follows.
    const std::vector<std::pair<int, std::string>> ordinals = {{2, "2nd"}, {3, "3rd"}, {4, "4th"}, {10, "10th"}, {1, "1st"}};
    for (const auto& [n, text] : ordinals) {
        f->updnWorksheetNumber->setValue(n);
        EXPECT_EQ(f->lblWorksheetNumber->text().toStdString(), text);
    }
    EXPECT_TRUE(f->lblWorksheetNumber->isEnabled());
    f->optWorksheetType[1]->setChecked(true);
    EXPECT_FALSE(f->lblWorksheetNumber->isEnabled());
    EXPECT_FALSE(f->updnWorksheetNumber->isEnabled());
    EXPECT_TRUE(f->txtWorksheetName->isEnabled());

    // The new-profile line: usable for horizontal data, its column when ticked.
    EXPECT_FALSE(f->lblMultipleHorizontal->isEnabled());
    f->optDataOrientation[1]->setChecked(true);
    EXPECT_TRUE(f->lblMultipleHorizontal->isEnabled());
    // Two conditions stack up: horizontal data make the line usable, and only the ticked box
    // enables the column number within it.
    EXPECT_FALSE(f->lblNewProfileColumn->isEnabled());
    f->chkMultipleHorizontal->setChecked(true);
    EXPECT_TRUE(f->lblNewProfileColumn->isEnabled());
    f->updnNewProfileColumn->setValue(7);
    EXPECT_EQ(f->lblNewProfileColumn->text().toStdString(), "7");

    f->updnExportDigits->setValue(3);
    EXPECT_EQ(f->lblExportDigits->text().toStdString(), "3");
    // The value -1 stands for automatic and is shown as the number itself, not as a word.
    f->updnExportDigits->setValue(-1);
    EXPECT_EQ(f->lblExportDigits->text().toStdString(), "-1");
    ui::Unload(f);
}

TEST_F(TextExcelWizard, TheNewProfileColumnIsLimitedToThePreviewsColumns) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    script.answerMsgBox(ui::mb::Yes);  // save the new setup
    script.answerInput("Four columns");
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[0]->setChecked(true);
        // 9 is more than the four columns the file has when split at the commas. The stored setup
        // must hold 4, so that it never names a column absent from the preview.
        f->updnNewProfileColumn->setValue(9);  // the file has four columns
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_EQ(w->FileSpecifications.size(), 1u);
    EXPECT_EQ(textspec::Split(w->FileSpecifications[0])[10], "4");
    ui::Unload(w);
}

TEST_F(TextExcelWizard, KeysTypedIntoTheMissingDataAndOtherDelimiterBoxes) {
    auto* f = ui::Load<frmIOTextExcel>();
    f->chkMissingData->setChecked(true);
    f->txtMissingData->clear();
    // The filter keeps digits, sign, point and the exponent letters e and d in either case.
    // Dropped are a, the blank, x, the comma and the semicolon, which leaves -12.5E3d.
    typeInto(f->txtMissingData, "-1a2 .5x,E3d;");
    EXPECT_EQ(f->txtMissingData->text().toStdString(), "-12.5E3d");
    // Backspace and the keys that type nothing still work.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QApplication::sendEvent(f->txtMissingData, &back);
    EXPECT_EQ(f->txtMissingData->text().toStdString(), "-12.5E3");

    // A key typed into the Other box replaces what it held.
    f->chkDelimiter[4]->setChecked(true);
    f->txtDelimiter->setText("|");
    // The delimiter is a single character. Each typed key replaces the content instead of being
    // added to it, so "|" becomes ";" and then "#".
    typeInto(f->txtDelimiter, ";");
    EXPECT_EQ(f->txtDelimiter->text().toStdString(), ";");
    typeInto(f->txtDelimiter, "#");
    EXPECT_EQ(f->txtDelimiter->text().toStdString(), "#");
    ui::Unload(f);
}

TEST_F(TextExcelWizard, CaptionsOfTheAdvancedOptionsDialog) {
    auto* d = ui::Load<frmOptionsText>();
    EXPECT_EQ(d->Caption(), "Advanced Options...");
    ASSERT_EQ(d->tabMain->count(), 2);
    EXPECT_EQ(d->tabMain->tabText(0).toStdString(), "Date and Time Formatting");
    EXPECT_EQ(d->tabMain->tabText(1).toStdString(), "Export Preview");
    // The lookup goes by object name. An absent label gives "(missing)", so the comparison fails
    // with a readable text instead of a null pointer being followed.
    auto label = [d](const char* name) {
        const QLabel* l = d->findChild<QLabel*>(name);
        return l ? l->text().toStdString() : std::string("(missing)");
    };
    const std::vector<std::pair<std::string, std::string>> captions = {
        {label("lblMain_0"),
         "Normally Kestrabel will do its best to interpret date and time values from the input file. If the conversion "
         "is not working correctly, you can specify custom formats here:"},
        {label("lblFormat"), "Use a custom format for values designated as:"},
        {textOf(d->chkCustomDate), "Date"},
        {textOf(d->chkCustomTime), "Time"},
        {textOf(d->chkCustomDateTime), "Date and Time"},
        {d->txtTimeFormat->text().toStdString(), "HH:NN:SS TT"},
        {d->txtDateTimeFormat->text().toStdString(), "MM/DD/YYYY HH:NN:SS TT"},
        {label("lblDateLabels"), "Valid Date Labels: (D)ay, (M)onth, (Y)ear"},
        {label("lblTimeLabels"), "Valid Time Labels: (H)our, mi(N)ute, (S)econd, (T)=AM/PM"},
        {label("lblMain_1"),
         "When exporting data to a delimited text file, determine how you would like to see the file previewed (this "
         "setting has no effect when importing data or when exporting Excel files)."},
        {textOf(d->optExportPreviewMode[0]),
         "Show the data to export as raw text lines, including delimiters and any custom formatting"},
        {textOf(d->optExportPreviewMode[1]), "Show the data to export as rows and columns of a spreadsheet"},
        {textOf(d->cmdOK), "OK"},
        {textOf(d->cmdCancel), "Cancel"},
    };
    for (const auto& [got, want] : captions) EXPECT_EQ(got, want) << want;
    EXPECT_TRUE(d->cmdOK->isDefault());

    // A click on the chosen preview mode keeps it chosen.
    d->optExportPreviewMode[1]->click();
    d->optExportPreviewMode[1]->click();
    EXPECT_EQ(d->ExportPreviewMode(), 1);
    d->optExportPreviewMode[0]->click();
    EXPECT_FALSE(d->optExportPreviewMode[1]->isChecked());
    EXPECT_EQ(d->ExportPreviewMode(), 0);
    ui::Unload(d);
}

TEST_F(TextExcelWizard, AppendingToAnOpenProfileIsBroadcastAndMarksTheDocumentChanged) {
    auto open = std::make_shared<clsLoadshape>();
    open->StartTime(oledate::DateSerial(2010, 1, 1));
    open->SampleRate(900);
    open->ObserveDST(false);
    // The open profile holds one point at 0:00. The file's 0:15 and 0:30 are the next two slots at
    // 900 seconds, so the result is 4, 1.5, 2.5 with no gap.
    open->AppendData(4, DemandFlag::Raw);
    modMain::Document().Profiles.Add(open, "A");
    // Cleared after the profile is added, so that a true value at the end can come only from the
    // import.
    modMain::Document().Changed = false;
    modRegistry::SaveRegSetting("", "TextIOSettings", "ImportMode", Variant("2"));
    // Mode 2 appends to the chosen profile, which is found in the document by its GUID. The wizard
    // reads both settings when it loads, so they are saved first.
    modRegistry::SaveRegSetting("", "TextIOSettings", "MatchProfile", Variant(open->GUID));
    const std::string one = iotest::writeFile(folder, "one.csv", "1/1/2010,0:15,1.5\r\n1/1/2010,0:30,2.5\r\n");
    auto* view = ui::Load<iotest::DataListener>();
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(one));
    script.answerMsgBox(ui::mb::No);  // do not keep the setup
    uitest::whenModal(finishReadingDateAndTime);
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    // Nothing new was made, so the wizard returns no profiles. The change reaches the views
    // through the single broadcast, which names the open profile, and the caller has nothing to
    // add.
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_EQ(open->RawValues(), (std::vector<double>{4, 1.5, 2.5}));
    ASSERT_EQ(view->updates.size(), 1u);
    ASSERT_EQ(view->updates[0].Count(), 1);
    EXPECT_EQ(view->updates[0].Item(1), open);
    EXPECT_TRUE(modMain::Document().Changed);
    ui::Unload(w);
    ui::Unload(view);
}

TEST_F(TextExcelWizard, ReadStampsTakeTheChosenStampingAndACsvStartsWithTheComma) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    script.answerMsgBox(ui::mb::No);  // do not keep the setup
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // The .csv extension ticks the comma without any action by the user, so the preview opens
        // with four fields and the header column.
        EXPECT_TRUE(f->chkDelimiter[0]->isChecked());
        EXPECT_EQ(f->flxPreview->Cols(), 5);
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->SetColumnContents(2, 2, textimport::content::Time);
        f->optTimeStampMethod[0]->setChecked(true);
        // The import applies it in this method too, so it is a choice here.
        EXPECT_TRUE(f->cboMeasurementType->isEnabled());
        f->cboMeasurementType->setCurrentIndex(f->cboMeasurementType->findData(MeasurementTypeCode::BeginningOfInterval));
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    EXPECT_EQ(p.MeasurementType(), MeasurementTypeCode::BeginningOfInterval);
    // Beginning-of-interval stamping changes what a stamp means, not its value: the first sample
    // still stands at 0:15, as in the file.
    EXPECT_NEAR(p.SampleTime(1), oledate::DateSerial(2010, 1, 1) + 15.0 / 1440, 1e-9);
    ui::Unload(w);

    // Any other text file starts with no delimiter; "New..." on a .csv gives the comma again.
    const std::string txt = iotest::writeFile(folder, "in.txt", "1,2\r\n");
    auto* t = ui::Load<frmIOTextExcel>();
    t->setFilenames(paths(txt));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_FALSE(f->chkDelimiter[0]->isChecked());
        f->cmdCancel->click();
    });
    t->ShowImport();
    ui::Unload(t);
}

TEST_F(TextExcelWizard, ASavedSetupUsedUnchangedIsNotOfferedForSaving) {
    script.answerMsgBox(ui::mb::Yes);  // keep the new setup
    script.answerInput("Logger");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->SetColumnContents(2, 2, textimport::content::Time);
        // The start and rate come from what the preview proposed, but the method is the calculated
        // one. Saved like this, the setup contains a start belonging to this file.
        f->optTimeStampMethod[1]->setChecked(true);  // contiguous data: calculated from the proposed start
        f->cmdFinish->click();
    });
    w->ShowImport();
    ui::Unload(w);
    // Two prompts were shown, the question and the name. This fixes the baseline before the script
    // is cleared for the next import.
    ASSERT_EQ(script.shown().size(), 2u);

    // Next month's file: the start and the rate the preview proposes from it are no change of the setup.
    script.clear();
    // The next file has hourly stamps from 1 February, while the setup was saved with 15-minute
    // data from January. Start and rate must be proposed afresh and replace the stored ones.
    const std::string next = iotest::writeFile(folder, "feb.csv", "2/1/2010,0:00,1.5,7\r\n2/1/2010,1:00,2.5,8\r\n");
    auto* again = ui::Load<frmIOTextExcel>();
    again->setFilenames(paths(next));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->lstFileSpecifications->setCurrentRow(1);
        f->cmdFinish->click();
    });
    again->ShowImport();
    EXPECT_FALSE(again->Cancelled());
    ASSERT_EQ(again->Loadshapes().Count(), 2);
    EXPECT_EQ(again->Loadshapes().Item(1)->SampleRate(), 3600);
    EXPECT_DOUBLE_EQ(again->Loadshapes().Item(1)->StartTime(), oledate::DateSerial(2010, 2, 1));
    // Each prompt shown is reported with its text as a failure, which says more than a wrong count
    // would.
    for (const auto& shown : script.shown()) ADD_FAILURE() << shown.text;
    ui::Unload(again);

    // A start typed by hand is a change.
    script.clear();
    script.answerMsgBox(ui::mb::No);
    auto* typed = ui::Load<frmIOTextExcel>();
    typed->setFilenames(paths(next));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->lstFileSpecifications->setCurrentRow(1);
        // The proposed start for this file is 1 February. Moving it by a day by hand makes it a
        // choice of the user, so the setup now counts as modified.
        f->dtpStartDate->setDate(QDate(2010, 2, 2));
        f->cmdFinish->click();
    });
    typed->ShowImport();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.last().text, "The file specification has been modified. Would you like to save the new settings?");
    ui::Unload(typed);
}

TEST_F(TextExcelWizard, TheExportPreviewLabelsItsHeaderRowsAndColumns) {
    auto a = std::make_shared<clsLoadshape>();
    a->Title1 = "North";
    a->Title2 = "Feeder";
    a->StartTime(oledate::DateSerial(2010, 1, 1));
    a->SampleRate(3600);
    // 24 hourly points from midnight fill exactly one day, so the horizontal layout needs a single
    // data row.
    for (int i = 0; i < 24; ++i) a->AppendData(i, DemandFlag::Raw);
    auto visible = std::make_shared<Collection>();
    visible->Add(Variant(int32_t(modLoadshape::lpTitle1)));
    visible->Add(Variant(int32_t(modLoadshape::lpTitle2)));
    const CollectionRef before = analysisSettings().VisibleProperties;
    analysisSettings().VisibleProperties = visible;
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(folder + "/out.xlsx"));
    w->setLoadshapes(ProfileSet{a});
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // The wizard refills the same grid when the orientation changes, so this reference stays
        // valid and shows the new content further down.
        const grid::FlexGrid& g = *f->flxPreview;
        const std::string title1 = modLoadshape::PropertyName(modLoadshape::lpTitle1, false);
        const std::string title2 = modLoadshape::PropertyName(modLoadshape::lpTitle2, false);
        const std::string units = modLoadshape::PropertyName(modLoadshape::lpUnits, false);
        // Vertical: a row per header property, the units row, then the points.
        EXPECT_EQ(g.TextMatrix(1, 0), title1);
        EXPECT_EQ(g.TextMatrix(2, 0), title2);
        EXPECT_EQ(g.TextMatrix(3, 0), units);
        // The two titles and the units take rows 1 to 3, so the first point is in row 4. Turned
        // round, the same three take columns 1 to 3, the day column 4 and the first point column
        // 5.
        EXPECT_EQ(g.TextMatrix(4, 0), "Data (Point 1)");
        EXPECT_EQ(g.TextMatrix(0, 1), "Date");
        EXPECT_EQ(g.TextMatrix(0, 2), "Time");
        EXPECT_EQ(g.TextMatrix(0, 3), "Data (Profile 1)");
        // Horizontal: a column per header property, the units and the day, then the points.
        f->optExportOrientation[1]->setChecked(true);
        EXPECT_EQ(g.TextMatrix(0, 1), title1);
        EXPECT_EQ(g.TextMatrix(0, 3), units);
        EXPECT_EQ(g.TextMatrix(0, 4), "Date (day)");
        EXPECT_EQ(g.TextMatrix(0, 5), "Data (Point 1)");
        EXPECT_EQ(g.TextMatrix(1, 0), "Data (Day 1)");
        f->cmdCancel->click();
    });
    w->ShowExport();
    ui::Unload(w);
    analysisSettings().VisibleProperties = before;
}

// A profile titled with windows-1252 bytes (as an 8-bit record holds them)
// exports to a workbook that carries the characters they stand for, the
// export says so, and the workbook imports again with the title and values.
TEST_F(TextExcelWizard, ATitleOfWindows1252BytesExportsAndImportsAgain) {
    auto a = std::make_shared<clsLoadshape>();
    // In windows-1252 the byte E9 is é, and 93 and 94 are curly quotation marks. Alone they are
    // not valid UTF-8, so the export has to convert them.
    a->Title1 = "Caf\xE9 \x93north\x94";
    a->StartTime(oledate::DateSerial(2010, 1, 1) + 15.0 / 1440);
    a->SampleRate(900);
    a->AppendData(1.25, DemandFlag::Raw);
    a->AppendData(2.5, DemandFlag::Raw);
    const std::string book = folder + "/cafe.xlsx";
    const size_t shownBefore = script.shown().size();
    exportWithTitles(ProfileSet{a}, book);
    // Exactly one message is expected, and it names C1: the date and time take columns A and B,
    // and the title is in the first row.
    ASSERT_EQ(script.shown().size(), shownBefore + 1);
    EXPECT_EQ(script.last().text,
              "The workbook was written, but the text in cell C1 holds bytes that are not Unicode text: they were "
              "written as the windows-1252 characters they stand for, or as the replacement character.");

    auto* r = importWithTitles(book);
    ASSERT_FALSE(r->Cancelled());
    ASSERT_EQ(r->Loadshapes().Count(), 1) << script.last().text;
    const clsLoadshape& p = *r->Loadshapes().Item(1);
    // The title comes back as UTF-8, so it is no longer equal byte for byte to the one exported: é
    // is now C3 A9, and each quotation mark takes three bytes.
    EXPECT_EQ(p.Title1, "Caf\xC3\xA9 \xE2\x80\x9Cnorth\xE2\x80\x9D");
    ASSERT_EQ(p.NumPoints(true, true), 2);
    EXPECT_EQ(p.Data(1, DemandFlag::Raw, true), 1.25);
    EXPECT_EQ(p.Data(2, DemandFlag::Raw, true), 2.5);
    ui::Unload(r);
}

// The worksheet is read a row at a time, yet a workbook that fails part way
// gives none of its rows: the profiles keep the workbooks read before it.
TEST_F(TextExcelWizard, AWorkbookThatFailsPartWayGivesNoneOfItsRows) {
    xlsx::Sheet s;
    for (int i = 0; i < 3; ++i) s.at(i, 0) = {xlsx::Kind::Number, i + 1.0, ""};
    const std::string good = folder + "/good.xlsx", bad = folder + "/bad.xlsx";
    xlsx::WriteXlsx(good, s);
    // The first two rows, 10 and 11, read well and the third fails. By then both have passed
    // through the reader, so they must be held back or taken out again.
    writeStoredZip(bad, {{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
                         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                                        "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>10</v></c></row>"
                                                      "<row r=\"2\"><c r=\"A2\"><v>11</v></c></row><row r=\"3\"><c r=\"A3\">"
                                                      "<v>12abc</v></c></row></sheetData></worksheet>"}});
    auto names = std::make_shared<Collection>();
    names->Add(Variant(good));
    names->Add(Variant(bad));
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(names);
    script.answerMsgBox(ui::mb::No);  // do not store the setup
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    w->ShowImport();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    // Three points are those of the first workbook. Four or five would mean that rows of the
    // failed one had been kept.
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(true, true), 3);
    EXPECT_NE(script.last().text.find("in cell A3"), std::string::npos) << script.last().text;
    ui::Unload(w);
}

namespace {

// Marks preview columns as a user does: selects each column's header and picks
// the item of its code from the Data menu.
void markColumns(frmIOTextExcel* f, const std::vector<int32_t>& codes) {
    grid::FlexGrid& g = *f->flxPreview;
    g.setSelectionMode(grid::selmode::ByColumn);
    for (size_t i = 0; i < codes.size(); ++i) {
        // Column 0 of the grid is its header, so the first code belongs to column 1. Columns
        // beyond the list keep the contents they had.
        const int col = static_cast<int>(i) + 1;
        g.Select(1, col, 1, col);
        // The wizard learns of a new selection through this signal, so it is sent before the menu
        // is used.
        emit g.SelChange();
        // The item is found by the content code it carries, not by its place in the menu. Entries
        // that can't be ticked are passed over.
        for (QAction* a : f->mnuDataSub)
            if (a->isCheckable() && a->data().toString().toInt() == codes[i]) a->trigger();
    }
}

// The zone list's entry of a zone, picked as the user picks it.
void chooseZone(frmIOTextExcel* f, const char* standardName) {
    const clsTimeZoneRef zone = modTimeZone::LoadTimeZone(standardName);
    ASSERT_TRUE(zone) << standardName;
    const int at = f->cboTimeZone->findText(QString::fromStdString(zone->DisplayName));
    // A zone that isn't listed gives -1, which would clear the list's selection. In a void helper
    // the assertion leaves only this function, and the calling test goes on.
    ASSERT_GE(at, 0) << standardName;
    f->cboTimeZone->setCurrentIndex(at);
}

// The machine's zone for the life of the guard.
class MachineZone {
public:
    explicit MachineZone(const char* tz) {
        // The old value is copied at once, because the pointer from getenv may not stay valid
        // after setenv. If TZ was not set the optional stays empty, and the destructor removes the
        // variable again.
        if (const char* was = std::getenv("TZ")) saved_ = was;
        setenv("TZ", tz, 1);
    }
    ~MachineZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
    }

private:
    std::optional<std::string> saved_;
};

}  // namespace

// Columns the contents name as the stamps are read from the file unless the
// user picks otherwise on the time-stamp page; that pick stays.
TEST_F(TextExcelWizard, TheStampsTheContentsNameAreReadUnlessTheUserPicksOtherwise) {
    using namespace textimport::content;
    struct Case {
        const char* what;
        std::vector<int32_t> columns;
        bool read;
    };
    // The file is the same in each case; only the marked columns differ. In the last case the
    // stamp columns are left as data, so there is nothing to read stamps from and they must be
    // calculated.
    const Case cases[] = {
        {"a date and a time column", {Date, Time}, true},
        {"a combined column", {DateTime, Skip}, true},
        {"no stamp column", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(csv));
        uitest::whenModal([&c](QWidget* m) {
            auto* f = static_cast<frmIOTextExcel*>(m);
            // Three steps lead over the delimiter and orientation pages to the contents. The pages
            // are walked as a user would, because the method is proposed on the way to the next
            // page.
            for (int i = 0; i < 3; ++i) f->cmdNext->click();
            ASSERT_EQ(f->Steps[static_cast<size_t>(f->CurrentStep)], textwizard::page::Contents);
            markColumns(f, c.columns);
            f->cmdNext->click();
            ASSERT_EQ(f->Steps[static_cast<size_t>(f->CurrentStep)], textwizard::page::TimeStamps);
            EXPECT_EQ(f->optTimeStampMethod[0]->isChecked(), c.read);
            EXPECT_EQ(f->optTimeStampMethod[1]->isChecked(), !c.read);
            EXPECT_EQ(f->dtpStartDate->isEnabled(), !c.read);
            // c.read is tested first for a reason: the case without stamp columns has an empty
            // list, and columns[1] would be out of range there.
            if (c.read && c.columns[1] == Time) {
                EXPECT_EQ(f->dtpStartDate->date(), QDate(2010, 1, 1));
                EXPECT_EQ(f->cboSampleRate->currentData().toInt(), 900);
                // The user's pick stays when the contents are marked again.
                f->optTimeStampMethod[1]->click();
                f->cmdBack->click();
                // The marks are set again to the same contents, which could bring back the
                // proposal to read the stamps. The user's click on the other method must outlast
                // it.
                markColumns(f, {Date, Time, Data});
                f->cmdNext->click();
                EXPECT_TRUE(f->optTimeStampMethod[1]->isChecked());
                EXPECT_TRUE(f->dtpStartDate->isEnabled());
            }
            f->cmdCancel->click();
        });
        w->ShowImport();
        ui::Unload(w);
    }
}

// The daylight-saving box takes the rule of each zone chosen until the user
// sets it; then it keeps the user's setting, and the override is confirmed.
TEST_F(TextExcelWizard, TheDaylightSavingBoxFollowsTheZoneUntilTheUserSetsIt) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    uitest::whenModal([this](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        // Five presses lead to step index 5, which for a text file is the time-zone page because
        // the worksheet page is left out.
        for (int i = 0; i < 5; ++i) f->cmdNext->click();
        ASSERT_EQ(f->Steps[static_cast<size_t>(f->CurrentStep)], textwizard::page::TimeZone);
        EXPECT_TRUE(f->chkObserveDST->isChecked());  // New York, the tests' machine zone
        struct Pick {
            const char* zone;
            bool ticked;
        };
        // Each pick changes the zone and checks the box right after it, so a walk tests the
        // sequence and not just its end. Picks start from whatever the walk before left behind.
        auto walk = [f](std::initializer_list<Pick> picks) {
            for (const Pick& p : picks) {
                chooseZone(f, p.zone);
                EXPECT_EQ(f->chkObserveDST->isChecked(), p.ticked) << p.zone;
            }
        };
        walk({{"UTC", false}, {"Pacific Standard Time", true}, {"UTC", false}, {"Eastern Standard Time", true}});
        // The click unticks the box. From here on the zone no longer decides: Central and Pacific
        // time both have daylight saving, yet the box stays empty.
        f->chkObserveDST->click();  // the user's: standard time all year
        walk({{"Central Standard Time", false}, {"UTC", false}, {"Pacific Standard Time", false}});
        // Leaving the page with daylight saving off for a zone that has it brings up a question.
        // The answer No keeps the wizard on the page.
        script.answerMsgBox(ui::mb::No);
        f->cmdNext->click();
        EXPECT_EQ(script.last().title, "Check time zone and/or DST setting...");
        EXPECT_EQ(f->Steps[static_cast<size_t>(f->CurrentStep)], textwizard::page::TimeZone);
        // Ticked again by the user. UTC still shows the box empty because it has no daylight time,
        // but the next zone that has it gets the user's tick back.
        f->chkObserveDST->click();
        walk({{"UTC", false}, {"Eastern Standard Time", true}});
        f->cmdCancel->click();
    });
    w->ShowImport();
    ui::Unload(w);
}

// A machine on UTC, a New York logger's file over the spring change: the user
// marks the date and time columns, picks the zone and finishes. The profile
// has the file's times, with no hole where the clock skipped an hour.
TEST_F(TextExcelWizard, AFileWithDateAndTimeColumnsImportsItsOwnClock) {
    // The zone is set before the form is loaded, since a new setup starts with the machine's zone.
    // It stays in force until the end of the test.
    const MachineZone utc("UTC");
    // On 14 March 2010 the New York clocks went from 2:00 straight to 3:00, so 1:00 and 3:00 are
    // consecutive hours and the file has no 2:00 line.
    const std::string spring =
        iotest::writeFile(folder, "spring.csv", "3/14/2010,0:00,1\r\n3/14/2010,1:00,2\r\n3/14/2010,3:00,3\r\n3/14/2010,4:00,4\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(spring));
    script.answerMsgBox(ui::mb::No);  // do not keep the setup
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        for (int i = 0; i < 3; ++i) f->cmdNext->click();
        markColumns(f, {textimport::content::Date, textimport::content::Time});
        f->cmdNext->click();
        // The second press moves on from the time-stamp page to the zone, where the box still
        // shows the rule of UTC. Picking Eastern time afterwards ticks it.
        f->cmdNext->click();
        EXPECT_FALSE(f->chkObserveDST->isChecked());  // UTC
        chooseZone(f, "Eastern Standard Time");
        f->cmdFinish->click();
    });
    w->ShowImport();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    EXPECT_EQ(p.TimeZone()->StandardName, "Eastern Standard Time");
    EXPECT_TRUE(p.ObserveDST());
    EXPECT_EQ(p.SampleRate(), 3600);
    // Four values in a row prove that no missing point was put in for 2:00. Under UTC rules the
    // same stamps would leave a gap there.
    EXPECT_EQ(p.RawValues(), (std::vector<double>{1, 2, 3, 4}));
    const double day = oledate::DateSerial(2010, 3, 14);
    const double hours[] = {0, 1, 3, 4};
    // Samples are counted from 1 and the array from 0. The third sample must be at 3:00 although
    // it is only two intervals after the start.
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(p.SampleTime(k), day + hours[k - 1] / 24, 1e-9) << k;
    ui::Unload(w);
}

// Every import step's instructions fit the room the wizard gives them, as it
// opens for a text file and for a workbook and at the smallest it can be made.
TEST_F(TextExcelWizard, EveryStepsInstructionsFitTheirLabel) {
    xlsx::Sheet sheet;
    sheet.at(0, 0) = {xlsx::Kind::Number, 1, ""};
    const std::string book = folder + "/fit.xlsx";
    xlsx::WriteXlsx(book, sheet);
    for (const std::string& file : {csv, book}) {
        SCOPED_TRACE(file);
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(file));
        uitest::whenModal([](QWidget* m) {
            auto* f = static_cast<frmIOTextExcel*>(m);
            for (const char* size : {"as opened", "smallest"}) {
                // The second pass runs at the minimum size, where the label is narrowest and its
                // wrapped text needs the most height.
                if (std::string(size) == "smallest") f->resize(f->minimumSize());
                for (size_t step = 0; step < f->Steps.size(); ++step) {
                    f->SetStep(static_cast<int>(step));
                    // A new text or size takes effect on the layout only when events are handled.
                    // Without this the label would be measured with its old room.
                    QApplication::processEvents();
                    const QLabel* l = f->lblInstructions;
                    const QSize room = l->size();
                    // A wrapped label needs a height that depends on its width, so the height is
                    // asked for at the width it has. Its width then fits by definition, and only a
                    // label that doesn't wrap is measured by its size hint.
                    const QSize needed(l->hasHeightForWidth() ? room.width() : l->sizeHint().width(),
                                       l->hasHeightForWidth() ? l->heightForWidth(room.width()) : l->sizeHint().height());
                    EXPECT_LE(needed.width(), room.width()) << size << ", step " << step + 1;
                    EXPECT_LE(needed.height(), room.height()) << size << ", step " << step + 1;
                    EXPECT_LE(l->geometry().right(), f->rect().right()) << size << ", step " << step + 1;
                }
            }
            f->cmdCancel->click();
        });
        w->ShowImport();
        ui::Unload(w);
    }
}

namespace {

// What python3's csv module reads of a file: each row's fields as hex, one row a line.
std::string pythonCsvRows(const std::string& folder, const std::string& path) {
    const std::string script = folder + "/rows.py", out = folder + "/rows.out";
    // Each field is printed as hex, because titles may contain blanks and line ends. This way one
    // row stays on one line and a blank always separates two fields. The temporary stream closes
    // the script before it is run.
    std::ofstream(script) << "import csv, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    for row in csv.reader(f):\n"
                             "        print(' '.join(v.encode().hex() for v in row))\n";
    const pid_t child = ::fork();
    if (child == 0) {
        // The child sends both its output and its error text to the same file, so a Python error
        // can be shown in the test's failure message.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl("/usr/bin/python3", "python3", script.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only if python3 could not be started. _Exit ends the copied process without
        // running the test program's exit handlers a second time.
        std::_Exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The output counts only if the child ended normally with code 0. Otherwise the text is marked
    // as failed, so it can't match any expected row.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "FAILED: " + text;
}

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The byte is unsigned, so the shift gives an index from 0 to 15 for values above 7F too: E9
    // becomes "e9".
    for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

}  // namespace

// Titles a spreadsheet would run as formulas, titles holding quotes,
// delimiters and line ends, and bytes that are no UTF-8: a comma-separated
// export reads back through the import wizard with every title on its own
// profile's values, and Python's csv module reads the same file alike.
TEST_F(TextExcelWizard, ATextExportReadsBackThroughTheImportAsWritten) {
    struct Case {
        std::string title, back, theirs;  // back: as the import gives it; theirs: as csv reads it
    };
    // Titles starting with =, +, - or @ get an apostrophe in the file, which the import takes off
    // again. One that already starts with '= gets a second apostrophe, so it isn't mistaken for a
    // guarded title, while 'quoted' needs none.
    const std::vector<Case> cases = {
        {"=A", "=A", "'=A"},
        {"=B", "=B", "'=B"},
        {"Meter C", "Meter C", "Meter C"},
        {"+1 kW", "+1 kW", "'+1 kW"},
        {"-minus", "-minus", "'-minus"},
        {"@home", "@home", "'@home"},
        {"'=already guarded", "'=already guarded", "''=already guarded"},
        {"'quoted' title", "'quoted' title", "'quoted' title"},
        {"O'Brien, main", "O'Brien, main", "O'Brien, main"},
        {"say \"hi\"", "say \"hi\"", "say \"hi\""},
        {"one\r\ntwo\rthree\nfour", "one\r\ntwo\rthree\nfour", "one\r\ntwo\rthree\nfour"},
        {"Caf\xE9 \x93north\x94", "Caf\xC3\xA9 \xE2\x80\x9Cnorth\xE2\x80\x9D", "Caf\xC3\xA9 \xE2\x80\x9Cnorth\xE2\x80\x9D"},
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
        {"cut \xE2\x82", "cut \xC3\xA2\xE2\x80\x9A", "cut \xC3\xA2\xE2\x80\x9A"},
        {"a\tb", "a\tb", "a\tb"},
        {"_x0041_ <b>&amp;</b>", "_x0041_ <b>&amp;</b>", "_x0041_ <b>&amp;</b>"},
        {"end ]]>", "end ]]>", "end ]]>"},
    };
    ProfileSet profiles;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto p = std::make_shared<clsLoadshape>();
        p->Title1 = cases[i].title;
        p->StartTime(oledate::DateSerial(2010, 1, 1) + 15.0 / 1440);
        p->SampleRate(900);
        // Each profile has values of its own, 10 and 10.5 for the first and 20 and 20.5 for the
        // second, so a title that slipped to a neighbouring column would be found out.
        p->AppendData(10.0 * (i + 1), DemandFlag::Raw);
        p->AppendData(10.0 * (i + 1) + 0.5, DemandFlag::Raw);
        profiles.Add(p);
    }
    const std::string file = folder + "/titles.csv";
    const size_t shownBefore = script.shown().size();
    exportWithTitles(profiles, file);
    // The bytes that were no UTF-8 are told as the workbook tells them.
    EXPECT_EQ(script.shown().size(), shownBefore + 1);
    if (script.shown().size() > shownBefore) {
        EXPECT_EQ(script.last().text,
                  "The file was written, but 2 texts, the first in line 1, hold bytes that are not Unicode text: they "
                  "were written as the windows-1252 characters they stand for.");
    }

    auto* r = importWithTitles(file);
    ASSERT_FALSE(r->Cancelled());
    ASSERT_EQ(r->Loadshapes().Count(), static_cast<int32_t>(cases.size())) << script.last().text;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].back);
        const clsLoadshape& p = *r->Loadshapes().Item(static_cast<int32_t>(i) + 1);
        // Compared as hex, so that a failure shows control characters and invalid bytes which
        // would be unreadable in a message.
        EXPECT_EQ(hexOf(p.Title1), hexOf(cases[i].back));
        ASSERT_EQ(p.NumPoints(true, true), 2);
        EXPECT_EQ(p.Data(1, DemandFlag::Raw, true), 10.0 * (i + 1));
        EXPECT_EQ(p.Data(2, DemandFlag::Raw, true), 10.0 * (i + 1) + 0.5);
    }
    ui::Unload(r);

    // Python reads the titles (the guard's apostrophe kept, as any reader sees it) and the values.
    std::string expected = " ";
    // The line starts with two empty fields, above the date and the time. Joined with blanks they
    // leave two blanks before the first title: one is already in the string and one comes with
    // each title.
    for (const Case& c : cases) expected += " " + hexOf(c.theirs);
    const std::string rows = pythonCsvRows(folder, file);
    ASSERT_EQ(rows.substr(0, rows.find('\n')), expected) << rows;
    std::istringstream lines(rows);
    std::string line;
    // Python's first row is the titles, even though one of them contains line ends, and the second
    // is the units. The third row is the first data point.
    std::getline(lines, line);
    std::getline(lines, line);  // the units
    std::getline(lines, line);
    std::istringstream fields(line);
    std::vector<std::string> values;
    for (std::string v; fields >> v;) values.push_back(v);
    // The date and the time come before the values, hence the two extra fields and the index i + 2
    // below. The values are written as whole numbers, "10" and not "10.0".
    ASSERT_EQ(values.size(), cases.size() + 2) << line;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(values[i + 2], hexOf(std::to_string(10 * (i + 1))));
}

// An export holds what it writes once: the workbook's rows go into the file
// as they are made, so the file being written grows while the bar rises, and
// the target appears only when it is whole.
TEST_F(TextExcelWizard, AWorkbookExportWritesItsRowsAsTheyAreMade) {
    ProfileSet profiles;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_shared<clsLoadshape>();
        p->Title1 = "Meter " + std::to_string(i + 1);
        p->StartTime(oledate::DateSerial(2010, 1, 1) + 15.0 / 1440);
        p->SampleRate(900);
        std::vector<double> v(100000);
        // The values change from row to row, for example 0 and then 91.9 in the first profile, so
        // they pack less well than a constant and the file keeps growing.
        for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>((k * 7919 + static_cast<size_t>(i)) % 1000) / 10.0;
        p->CopyYVectorIn(v, DemandFlag::Raw, true);
        profiles.Add(p);
    }
    // The export gets an empty folder of its own, so every byte counted in it belongs to the
    // export, whatever name the unfinished file has.
    const std::string out = testing_home::makeTempDir("streamed");
    const std::string book = out + "/streamed.xlsx";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(book));
    w->setLoadshapes(profiles);
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    // The bytes in the folder while the bar is below 100, and whether the target was there.
    struct Watching : iotest::RecordingHost {
        std::string folder, book;
        std::vector<uintmax_t> sizes;
        bool targetEarly = false;
        void setProgressValue(float v) override {
            RecordingHost::setProgressValue(v);
            // Only values strictly between 0 and 100 are of interest: before the export there is
            // nothing to measure, and at 100 the target is meant to be there.
            if (v <= 0 || v >= 100) return;
            uintmax_t bytes = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) bytes += e.file_size();
            sizes.push_back(bytes);
            // Once the target has been seen early the flag stays set, even if the file were gone
            // again at the next report.
            targetEarly = targetEarly || std::filesystem::exists(book);
        }
    } watching;
    watching.folder = out;
    watching.book = book;
    setDocumentHost(&watching);
    w->ShowExport();
    setDocumentHost(&host.host);
    ui::Unload(w);
    ASSERT_FALSE(watching.sizes.empty());
    EXPECT_FALSE(watching.targetEarly);
    EXPECT_TRUE(std::is_sorted(watching.sizes.begin(), watching.sizes.end()));
    // Written as the rows came: many sizes on the way, the last near the whole file.
    const std::set<uintmax_t> distinct(watching.sizes.begin(), watching.sizes.end());
    EXPECT_GE(distinct.size(), 10u) << ::testing::PrintToString(watching.sizes);
    // Halfway through the reports more than a quarter of the final size must be on the disk. An
    // export that held everything and wrote it at the end would fail here.
    EXPECT_GT(watching.sizes[watching.sizes.size() / 2], std::filesystem::file_size(book) / 4);
    const xlsx::Sheet sheet = xlsx::ReadSheet(book, xlsx::SheetRef::At(0));
    ASSERT_GE(sheet.rows, 100000);
    // The last row of the second profile, in column 3 after the date, the time and the first
    // profile. For k = 99999 and i = 1 the formula gives 82 / 10, so 8.2.
    EXPECT_EQ(sheet.at(sheet.rows - 1, 3).number, static_cast<double>((99999 * 7919 + 1) % 1000) / 10.0);
}

// A text or workbook export that cannot be written says the error's number and
// description under the program's title, and counts as not done.
TEST_F(TextExcelWizard, AnExportThatCannotBeWrittenShowsTheErrorsNumberAndDescription) {
    auto a = std::make_shared<clsLoadshape>();
    a->StartTime(oledate::DateSerial(2010, 1, 1));
    a->SampleRate(3600);
    a->AppendData(1.0, DemandFlag::Raw);
    { std::ofstream(folder + "/plain") << "a file, not a folder"; }
    for (const char* name : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(name);
        // The path goes through "plain", which is an ordinary file, so nothing can be created
        // below it. This fails whatever rights the user running the test has.
        const std::string path = folder + "/plain/" + name;
        auto* w = ui::Load<frmIOTextExcel>();
        w->setFilenames(paths(path));
        w->setLoadshapes(ProfileSet{a});
        uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
        w->ShowExport();
        // The failed export still closes the wizard, with no further click. Only Cancelled tells
        // the caller that nothing was written.
        EXPECT_TRUE(w->Cancelled());
        ui::Unload(w);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.last().text, "75: The file " + path + " cannot be written.");
        EXPECT_EQ(script.last().style, ui::mb::OKOnly);
        EXPECT_EQ(script.last().title, iocommon::ProgramTitle());
        // Cleared so that the next file name again expects exactly one message.
        script.clear();
    }
}
