// The text wizard made of its pages: the saved setups' list renames and
// deletes a setup and stores the list at once; each page's labels follow
// their up-downs and its rules enable its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include "app/core/modRegistry.h"
#include "app/io/TextSpec.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcel.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

// The wizard runs without a user: setups are stored, the form is loaded, and its buttons are
// clicked while scripted answers stand in for the prompts. An answer has to be queued before the
// click, because click runs its handler before it returns. storedNames reads the setups back from
// storage, so the tests see what was saved and not just what the list shows; a line that does not
// load is left out. The page classes are also tried alone, on a bare parent widget.
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
    for (const auto& e : *stored) {
        textspec::Spec s;
        std::string error;
        if (textspec::Load(e.value.ToString(), s, error)) names.push_back(s.name);
    }
    return names;
}

class TextWizardPages : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        modMain::ResetDocument();
        // Setups left by an earlier test would add rows to the list and upset the counts.
        modRegistry::DeleteRegKeyTree("", "FileSpecifications");
    }
    void TearDown() override { modMain::ResetDocument(); }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
};

}  // namespace

TEST_F(TextWizardPages, SavedSetupsAreRenamedAndDeletedAndStoredAtOnce) {
    auto stored = std::make_shared<Collection>();
    for (const char* name : {"Logger", "Meter"}) {
        textspec::Spec s;
        s.name = name;
        stored->Add(Variant(textspec::Build(s)));
    }
    modRegistry::SaveRegSection("", "FileSpecifications", stored);
    auto* w = ui::Load<frmIOTextExcel>();
    // Two setups are stored but the list has three rows: row 0 is none of them, so Logger is row 1
    // and Meter row 2.
    ASSERT_EQ(w->lstFileSpecifications->count(), 3);
    w->lstFileSpecifications->setCurrentRow(1);
    // The spaces around the answer are cut off, while the comma inside has to survive the escaping
    // of the stored line.
    script.answerInput("  Logger, renamed ");
    w->cmdRename->click();
    EXPECT_EQ(w->lstFileSpecifications->item(1)->text().toStdString(), "Logger, renamed");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Logger, renamed", "Meter"}));

    // Cancelling the question leaves the row selected, so the second click asks about the same
    // setup.
    script.answerMsgBox(ui::mb::Cancel);
    w->cmdDelete->click();
    EXPECT_EQ(w->lstFileSpecifications->count(), 3);
    script.answerMsgBox(ui::mb::OK);
    w->cmdDelete->click();
    EXPECT_EQ(script.last().text, "This will permanently delete this file specification.");
    ASSERT_EQ(w->lstFileSpecifications->count(), 2);
    // After a deletion the selection goes back to row 0. Meter has moved up to row 1 and must be
    // selected again before it can be renamed.
    EXPECT_EQ(w->lstFileSpecifications->currentRow(), 0);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Meter"}));
    // A cancelled rename keeps the name.
    w->lstFileSpecifications->setCurrentRow(1);
    script.cancelInput();
    w->cmdRename->click();
    EXPECT_EQ(w->lstFileSpecifications->item(1)->text().toStdString(), "Meter");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Meter"}));
    ui::Unload(w);
}

TEST(TextWizardPageClasses, EachPageKeepsItsLabelsAndEnablingRules) {
    // Declared before the pages so that it is destroyed after them. A Qt parent deletes the
    // children it still has, and these pages are local variables that must not be deleted that
    // way.
    QWidget host;
    textwizard::WorksheetPage sheet(&host);
    // The label follows the value at once, whereas the enabled states are checked after a call of
    // UpdateEnabled.
    sheet.updnWorksheetNumber->setValue(3);
    EXPECT_EQ(sheet.lblWorksheetNumber->text().toStdString(), "3rd");
    sheet.optWorksheetType[1]->setChecked(true);
    sheet.UpdateEnabled();
    EXPECT_FALSE(sheet.updnWorksheetNumber->isEnabled());
    EXPECT_TRUE(sheet.txtWorksheetName->isEnabled());

    textwizard::DelimitersPage delimiters(&host);
    // Two characters check boxes 3 and 4, and Delimiters puts the same string together again from
    // the controls.
    delimiters.SetDelimiters(";|");
    EXPECT_TRUE(delimiters.chkDelimiter[3]->isChecked());
    EXPECT_TRUE(delimiters.chkDelimiter[4]->isChecked());
    EXPECT_EQ(delimiters.Delimiters(), ";|");
    delimiters.UpdateEnabled();
    EXPECT_TRUE(delimiters.txtDelimiter->isEnabled());

    textwizard::OrientationPage orientation(&host);
    // Horizontal data rule out event data, as in the reader, and with several profiles chosen the
    // key column can be set.
    orientation.optDataOrientation[1]->setChecked(true);
    orientation.chkMultipleHorizontal->setChecked(true);
    orientation.UpdateEnabled();
    EXPECT_FALSE(orientation.chkEventData->isEnabled());
    EXPECT_TRUE(orientation.updnNewProfileColumn->isEnabled());
    orientation.updnNewProfileColumn->setValue(4);
    EXPECT_EQ(orientation.lblNewProfileColumn->text().toStdString(), "4");

    textwizard::ExportFormatPage format(&host);
    format.updnExportDigits->setValue(2);
    EXPECT_EQ(format.lblExportDigits->text().toStdString(), "2");
}
