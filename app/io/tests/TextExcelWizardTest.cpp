// The text and Excel wizard's frame: step lists, captions, buttons, the step
// checks, and an import and an export run through Finish.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/io/frmIOTextExcel.h"
#include "app/io/frmOptionsText.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/io/ImportGroups.h"
#include "app/model/modLoadshape.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

CollectionRef paths(const std::string& p) {
    auto c = std::make_shared<Collection>();
    c->Add(Variant(p));
    return c;
}

class TextExcelWizard : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        modMain::ResetDocument();
        modRegistry::DeleteRegKeyTree("", "TextIOSettings");
        modRegistry::DeleteRegKeyTree("", "FileSpecifications");
        folder = testing_home::makeTempDir("textexcel");
        csv = iotest::writeFile(folder, "in.csv", "1/1/2010,0:15,1.5,7\r\n1/1/2010,0:30,2.5,8\r\n1/1/2010,0:45,,9\r\n");
    }
    void TearDown() override { modMain::ResetDocument(); }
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
        EXPECT_EQ(f->Steps, (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8}));
        EXPECT_FALSE(f->cmdBack->isEnabled());
        EXPECT_TRUE(f->cmdNext->isEnabled());
        EXPECT_TRUE(f->cmdFinish->isEnabled());
        EXPECT_EQ(f->lstFileSpecifications->currentRow(), 0);  // "New..."
        EXPECT_FALSE(f->cmdDelete->isEnabled());
        f->SetStep(7);
        EXPECT_EQ(f->Caption(), "Text File Import Wizard - Step 8 of 8");
        EXPECT_TRUE(f->cmdBack->isEnabled());
        EXPECT_FALSE(f->cmdNext->isEnabled());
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
        f->cmdNext->click();  // no delimiter chosen
        EXPECT_EQ(f->CurrentStep, 1);
        EXPECT_EQ(script.last().text, "Select at least one column delimiter!");
        f->chkDelimiter[0]->setChecked(true);
        EXPECT_EQ(f->flxPreview->Cols(), 5);  // four fields and the header column
        f->cmdNext->click();
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep, 3);  // the contents
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->cmdNext->click();
        EXPECT_EQ(script.last().text, "You must define one date and one time column, a combined date/time column, or neither.");
        f->SetColumnContents(2, 2, textimport::content::DateTime);
        f->cmdNext->click();
        EXPECT_EQ(script.last().text, "Too many date columns are defined.");
        f->SetColumnContents(2, 2, textimport::content::Time);
        EXPECT_EQ(f->DateColumnCount, 1);
        EXPECT_EQ(f->TimeColumnCount, 1);
        EXPECT_EQ(f->DataColumnCount, 2);
        EXPECT_EQ(f->flxPreview->TextMatrix(0, 3), "Data (Profile 1)");
        f->cmdNext->click();
        EXPECT_EQ(f->CurrentStep, 4);
        // The start and the rate are proposed from the first two stamps.
        f->optTimeStampMethod[0]->setChecked(true);
        EXPECT_EQ(f->cboSampleRate->currentData().toInt(), 900);
        f->cmdCancel->click();
    });
    w->ShowImport();
    ui::Unload(w);
}

TEST_F(TextExcelWizard, FinishImportsAndStoresTheSpecification) {
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(csv));
    script.answerMsgBox(ui::mb::Yes);  // save the new specification
    script.answerInput("Logger's export");
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[0]->setChecked(true);
        f->SetColumnContents(1, 1, textimport::content::Date);
        f->SetColumnContents(2, 2, textimport::content::Time);
        f->optTimeStampMethod[0]->setChecked(true);
        f->cmdFinish->click();
    });
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    EXPECT_EQ(p.SampleRate(), 900);
    EXPECT_NEAR(p.StartTime(), oledate::DateSerial(2010, 1, 1) + 15.0 / 1440, 1e-9);
    EXPECT_EQ(p.Data(3, DemandFlag::Raw, true), MISSING_VALUE);
    EXPECT_EQ(w->Loadshapes().Item(2)->Data(3, DemandFlag::Raw, true), 9);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "ImportMode", "unset"), "0");

    // The next import lists it and, picked, puts it on the pages.
    auto* again = ui::Load<frmIOTextExcel>();
    ASSERT_EQ(again->lstFileSpecifications->count(), 2);
    EXPECT_EQ(again->lstFileSpecifications->item(1)->text().toStdString(), "Logger's export");
    again->lstFileSpecifications->setCurrentRow(1);
    EXPECT_TRUE(again->chkDelimiter[0]->isChecked());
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
        f->cmdCancel->click();
    });
    w->ShowExport();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_FALSE(std::filesystem::exists(out));
    ui::Unload(w);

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
    EXPECT_EQ(d->DateFormat(), "");  // the sample text shows, unticked
    EXPECT_EQ(d->txtDateFormat->text().toStdString(), "MM/DD/YYYY");
    d->chkCustomTime->setChecked(true);
    EXPECT_EQ(d->TimeFormat(), "HH:NN:SS TT");
    d->setDateTimeFormat("DD.MM.YYYY HH:NN");
    EXPECT_TRUE(d->txtDateTimeFormat->isEnabled());
    EXPECT_EQ(d->DateTimeFormat(), "DD.MM.YYYY HH:NN");
    EXPECT_EQ(d->ExportPreviewMode(), 0);  // none selected reads 0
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
        f->chkExportHeader->setChecked(false);
        f->chkExportUnits->setChecked(false);
        EXPECT_EQ(f->flxPreview->Cols(), 2);  // whole lines
        uitest::whenModal([](QWidget* dlg) {
            auto* o = static_cast<frmOptionsText*>(dlg);
            o->setExportPreviewMode(1);
            o->setDateFormat("YYYY-MM-DD");
            o->cmdOK->click();
        });
        f->cmdAdvanced->click();
        EXPECT_EQ(f->ExportPreviewMode, 1);
        EXPECT_EQ(f->DateFormat, "YYYY-MM-DD");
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
        g.setSelectionMode(grid::selmode::ByColumn);
        g.Select(1, 1, 1, 2);
        f->SetColumnContents(2, 2, textimport::content::Time);
        g.Select(1, 1, 1, 2);
        emit g.SelChange();
        EXPECT_EQ(f->lblRange->text().toStdString(), "Columns 1 to 2:");
        EXPECT_EQ(f->txtContents->text().toStdString(), "(multiple selections)");
        for (QAction* a : f->mnuDataSub) EXPECT_FALSE(a->isChecked());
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
        EXPECT_EQ(f->flxPreview->TextMatrix(2, 0), "Data (Point 1)");
        // Horizontal: the Data menu holds Skip and Data Row only, and the contents start over.
        f->optDataOrientation[1]->setChecked(true);
        EXPECT_EQ(f->mnuDataSub[2]->text().toStdString(), "Data Row");
        EXPECT_FALSE(f->mnuDataSub[4]->isVisible());
        EXPECT_TRUE(f->mnuPropertiesSub[4]->isVisible());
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
    script.answerMsgBox(ui::mb::No);  // do not store the file specification
    uitest::whenModal([](QWidget* m) { static_cast<frmIOTextExcel*>(m)->cmdFinish->click(); });
    w->ShowImport();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const clsLoadshape& p = *w->Loadshapes().Item(1);
    ASSERT_EQ(p.NumPoints(true, true), 6);  // both workbooks, one after the other
    EXPECT_EQ(p.Data(4, DemandFlag::Raw, true), 10);
    EXPECT_EQ(script.last().title, "Error");
    EXPECT_EQ(script.last().text.rfind("Error reading file: ", 0), 0u);
    ui::Unload(w);
}

TEST_F(TextExcelWizard, SkippedRowsAreCountedAndShown) {
    const std::string bad = iotest::writeFile(folder, "bad.csv", "1/1/2010 0:15,1\r\n1/1/2010 0:30,2\r\nnot a date,3\r\n1/1/2010 1:00,4\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(bad));
    script.answerMsgBox(ui::mb::No);
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[0]->setChecked(true);
        f->SetColumnContents(1, 1, textimport::content::DateTime);
        f->optTimeStampMethod[0]->setChecked(true);
        f->cmdFinish->click();
    });
    w->ShowImport();
    EXPECT_EQ(w->SkippedRows, 1);
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(true, true), 4);
    EXPECT_EQ(script.last().text,
              "1 row was skipped because the time stamp could not be read (line 3).");
    ui::Unload(w);
}

TEST_F(TextExcelWizard, TypedSettingsWaitForTheTimer) {
    const std::string semi = iotest::writeFile(folder, "semi.txt", "a;b;c\r\n1;2;3\r\n");
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(semi));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->chkDelimiter[4]->setChecked(true);  // Other, still empty: whole lines
        EXPECT_EQ(f->flxPreview->Cols(), 2);
        EXPECT_TRUE(f->txtDelimiter->isEnabled());
        f->txtDelimiter->setText(";");
        EXPECT_TRUE(f->tmrUpdatePreview->isActive());
        EXPECT_EQ(f->flxPreview->Cols(), 2);  // not yet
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
    ASSERT_GE(s.rows, 4);
    int title = -1;
    for (int r = 0; r < s.rows; ++r)
        if (s.at(r, 2).text == "North, main") title = r;  // one cell, no quotes
    EXPECT_GE(title, 0);
    EXPECT_EQ(s.at(s.rows - 2, 2).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(s.rows - 2, 2).number, 1.25);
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

TEST_F(TextExcelWizard, FileTypeAndEventOptionsTakeEffectAndGoThroughTheSpecification) {
    // UTF-8 bytes: the text type reads them so, ANSI byte by byte.
    const std::string events = iotest::writeFile(folder, "events.csv",
                                                 "Stamp,Z\xC3\xBCrich,Bern\r\n1/1/2010 0:15,off,3\r\n1/1/2010 0:30, On ,OFF\r\n");
    const std::string ansi = "Z\xC3\x83\xC2\xBCrich";
    auto* w = ui::Load<frmIOTextExcel>();
    w->setFilenames(paths(events));
    script.answerMsgBox(ui::mb::Yes);  // save the new specification
    script.answerInput("Switches");
    uitest::whenModal([&ansi](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        EXPECT_TRUE(f->optFileTypeSetting[0]->isChecked());
        f->chkDelimiter[0]->setChecked(true);
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 2), "Z\xC3\xBCrich");
        f->optFileTypeSetting[3]->setChecked(true);
        EXPECT_EQ(f->flxPreview->TextMatrix(1, 2), ansi);
        // The event boxes follow the check box, and only vertical data are events.
        EXPECT_TRUE(f->chkEventData->isEnabled());
        EXPECT_FALSE(f->txtOnString->isEnabled());
        f->chkEventData->setChecked(true);
        EXPECT_TRUE(f->txtOnString->isEnabled());
        f->optDataOrientation[1]->setChecked(true);
        EXPECT_FALSE(f->chkEventData->isEnabled());
        EXPECT_FALSE(f->lblEventData[1]->isEnabled());
        EXPECT_FALSE(f->txtOnValue->isEnabled());
        EXPECT_TRUE(f->chkEventData->isChecked());  // a disabled option keeps its value
        f->optDataOrientation[0]->setChecked(true);
        EXPECT_TRUE(f->txtOnValue->isEnabled());
        f->txtOnValue->setText("2.5");
        f->txtOffValue->setText("none");  // not a number: off reads as 0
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
    EXPECT_EQ(z.Data(1, DemandFlag::Raw, true), 0);
    EXPECT_EQ(z.Data(2, DemandFlag::Raw, true), 2.5);
    EXPECT_EQ(b.Data(1, DemandFlag::Raw, true), 3);
    EXPECT_EQ(b.Data(2, DemandFlag::Raw, true), 0);
    ui::Unload(w);

    // The stored line holds the chosen values, not the defaults.
    const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
    ASSERT_EQ(stored->Count(), 1);
    const std::vector<std::string> f = textspec::Split(stored->Item(1).ToString());
    ASSERT_EQ(f.size(), static_cast<size_t>(textspec::Fields));
    EXPECT_EQ(f[0], "Switches");
    EXPECT_EQ(f[1], "3");  // ANSI
    EXPECT_EQ(f[11], "True");
    EXPECT_EQ(f[12], "ON");
    EXPECT_EQ(f[13], "OFF");
    EXPECT_EQ(f[14], "2.5");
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
        double on = 0, off = 1;
        EXPECT_TRUE(ParseNumber(g->txtOnValue->text().toStdString(), on));
        EXPECT_TRUE(ParseNumber(g->txtOffValue->text().toStdString(), off));
        EXPECT_EQ(on, 2.5);
        EXPECT_EQ(off, 0);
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
        EXPECT_FALSE(f->dtpStartDate->isEnabled());
        EXPECT_FALSE(f->dtpStartTime->isEnabled());
        f->optTimeStampMethod[1]->setChecked(true);
        EXPECT_TRUE(f->dtpStartTime->isEnabled());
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
    // The specification keeps the zone's standard name, and picked again it shows the display name.
    const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(textspec::Split(stored->Item(1).ToString())[20], "Pacific Standard Time");
    auto* again = ui::Load<frmIOTextExcel>();
    again->lstFileSpecifications->setCurrentRow(1);
    EXPECT_EQ(again->cboTimeZone->currentText().toStdString(), pacific->DisplayName);
    ui::Unload(again);
}

TEST_F(TextExcelWizard, TheChosenProfileAndTheWindowPlaceAreKeptAfterFinish) {
    auto a = std::make_shared<clsLoadshape>();
    a->Title1 = "A";
    modMain::Document().Profiles.Add(a, "A");
    auto b = std::make_shared<clsLoadshape>();
    b->Title1 = "B";
    modMain::Document().Profiles.Add(b, "B");
    modRegistry::SaveRegSetting("", "TextIOSettings", "MatchProfile", Variant(b->GUID));
    modRegistry::SaveRegSetting("", "WindowSettings", "frmIOTextExcel", Variant("1500,900,15000,12000,0"));

    // Cancelled: the stored place and profile stay as they were.
    auto* w = ui::Load<frmIOTextExcel>();
    EXPECT_EQ(w->grpImportMode->MatchProfile(), b);
    EXPECT_EQ(w->Left(), 1500);
    EXPECT_EQ(w->Top(), 900);
    EXPECT_EQ(w->Width(), 15000);
    w->Move(3000, 1500, 15000, 12000);
    w->grpImportMode->setMatchProfile(a);
    ui::Unload(w);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmIOTextExcel"), "1500,900,15000,12000,0");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), b->GUID);

    // Finish with no profile chosen: the place is written, the stored profile stays.
    script.answerMsgBox(ui::mb::No);
    auto* none = ui::Load<frmIOTextExcel>();
    none->setFilenames(paths(csv));
    uitest::whenModal([](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->grpImportMode->cboMatchProfile->setCurrentIndex(-1);
        f->Move(3000, 1500, 15000, 12000);
        f->chkDelimiter[0]->setChecked(true);
        f->cmdFinish->click();
    });
    none->ShowImport();
    EXPECT_FALSE(none->Cancelled());
    ui::Unload(none);
    EXPECT_EQ(modRegistry::GetRegSetting("", "WindowSettings", "frmIOTextExcel"), "3000,1500,15000,12000,0");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), b->GUID);

    // Finish with a profile chosen writes its GUID.
    script.answerMsgBox(ui::mb::No);
    auto* chosen = ui::Load<frmIOTextExcel>();
    chosen->setFilenames(paths(csv));
    uitest::whenModal([&a](QWidget* m) {
        auto* f = static_cast<frmIOTextExcel*>(m);
        f->grpImportMode->setMatchProfile(a);
        f->chkDelimiter[0]->setChecked(true);
        f->cmdFinish->click();
    });
    chosen->ShowImport();
    ui::Unload(chosen);
    EXPECT_EQ(modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile"), a->GUID);
}
