// The ODBC download wizard on a SQLite download database reached through a
// data source of a private odbc.ini: its steps, settings, options, the
// channel tree, the downloads and refreshes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <set>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include <sys/resource.h>

#include "app/document/FormRegistry.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/download/DownloadOptions.h"
#include "app/download/RegisterDownload.h"
#include "app/download/OdbcRequests.h"
#include "app/download/frmDLODBC.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/OdbcWizardFixture.h"
#include "app/download/tests/OdbcWizardSupport.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "app/core/clsTimeZone.h"
#include "platform/oleaut/Locale.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using odbcwizard::Jan;

std::string setting(const char* key) { return modRegistry::GetRegSetting("", "ODBCSettings", key, "<none>"); }

// Gives each test a SQLite file in a temporary directory and settings that lead the wizard to it
// through the private data source. Tests click through the form with load() or download(), and use
// db() to change the rows behind it, before a download or between a download and a refresh.
class OdbcWizardTest : public ::testing::Test {
protected:
    // MakeSqliteWizardDatabase also sets up the private data sources, so it runs before anything
    // connects by DSN, and its path is needed for the settings. These are stored before a test
    // loads the wizard.
    void SetUp() override {
        Locale::SetCurrent("en_US");
        viewtest::freshDocument();
        iotest::installUnits();
        path_ = odbcwizard::MakeSqliteWizardDatabase();
        odbcwizard::PointSettingsAt(odbcfixture::Dsn, path_);
    }
    frmDLODBC* load() { return ui::Load<frmDLODBC>(); }
    // Downloads the channels over the whole data set; the wizard stays loaded.
    frmDLODBC* download(const std::vector<int>& channels, int method = 0) {
        // Method 0 puts no limit on the dates. The caller unloads the returned wizard, and any
        // collected errors are shown at that point, so a test that records boxes must create its
        // recorder before the unload and check it afterwards.
        frmDLODBC* w = load();
        EXPECT_TRUE(odbcwizard::ToTreeStep(w));
        EXPECT_TRUE(odbcwizard::ToDateStep(w, channels));
        w->fraDownloadDates->setDateRangeMethod(method);
        w->cmdNext->click();
        return w;
    }
    // Connects through the same data source as the wizard and names the file with path_ at the
    // time of the call, so a test that swaps path_ reaches the new file.
    std::unique_ptr<dao::Database> db() {
        return std::make_unique<dao::Database>("DSN=" + std::string(odbcfixture::Dsn) + ";DATABASE=" + path_);
    }
    std::string path_;
    ui::ScriptedPrompts prompts_;
};

TEST_F(OdbcWizardTest, AFreshInstallationShowsItsDefaultsAndTheStepCaptions) {
    // Removes the settings SetUp has just stored, so that the values below are the wizard's own
    // defaults.
    modRegistry::DeleteRegKeyTree("", "ODBCSettings");
    frmDLODBC* w = load();
    EXPECT_EQ(w->txtUserName->text(), "");
    EXPECT_EQ(w->txtPassword->text(), "");
    EXPECT_EQ(w->DSN, "MainDSN");
    EXPECT_EQ(w->DatabaseName, "MainDB");
    EXPECT_TRUE(w->MissingDataAlert);
    // The low six bits of this mask are 34, that is 32 + 2. The fixture's flags 2 and 32 therefore
    // mark a sample as missing, while flag 1 does not.
    EXPECT_EQ(w->MissingDataFlag, 1979715554);
    EXPECT_EQ(w->MissingDataPercent, 50);
    EXPECT_EQ(w->SQLQueryMode, 0);
    EXPECT_FALSE(w->DebugMode);
    EXPECT_TRUE(w->fraDownloadDates->optDateRange[0]->isChecked());
    EXPECT_FALSE(w->fraDownloadDates->chkIsRefreshable->isChecked());
    EXPECT_EQ(w->fraDownloadDates->DateRangeDays(), 30);
    EXPECT_EQ(w->updnFilterLimitValue->value(), 25);
    EXPECT_TRUE(w->chkFilterMatch->isChecked());
    EXPECT_FALSE(w->chkFilterLimit->isChecked());
    EXPECT_EQ(w->GroupMethod(), 0);
    EXPECT_FALSE(w->chkWindowsAuth->isEnabled());
    EXPECT_EQ(w->SourceName(), "clsSourceODBC");
    w->SetStep(0);
    EXPECT_EQ(w->Caption(), "ODBC Connection Profile Download Wizard - Step 1 of 4");
    EXPECT_EQ(w->cmdNext->text(), "Next >");
    EXPECT_FALSE(w->cmdBack->isEnabled());
    w->SetStep(1);
    EXPECT_EQ(w->Caption(), "ODBC Connection Profile Download Wizard - Step 2 of 4");
    EXPECT_TRUE(w->cmdBack->isEnabled());
    w->SetStep(3);
    EXPECT_EQ(w->cmdNext->text(), "Download");
    // A step number beyond the last one leaves the wizard on its last step, which is 3 as steps
    // count from 0.
    w->SetStep(9);
    EXPECT_EQ(w->CurrentStep(), 3);
    ui::Unload(w);
}

// Loads the wizard twice. The first round changes the controls and looks at what the unload has
// stored; the second checks that the values return and that a day count below the range is raised.
TEST_F(OdbcWizardTest, SettingsComeBackButThePasswordAndTheDayCountAreNeverWritten) {
    modRegistry::SaveRegSetting("", "ODBCSettings", "Password", Variant(std::string("old secret")));
    modRegistry::SaveRegSetting("", "ODBCSettings", "DateRangeDays", Variant(std::string("400")));
    frmDLODBC* w = load();
    EXPECT_EQ(setting("Password"), "<none>");  // an older version's clear-text copy is gone
    EXPECT_EQ(w->txtPassword->text(), "");
    // The stored 400 is held to 365 for the control, and the 0 stored further down comes up as 1.
    // The setting itself stays at 400, even after the control was set to 12.
    EXPECT_EQ(w->fraDownloadDates->DateRangeDays(), 365);
    w->txtUserName->setText("  ann ");
    w->txtPassword->setText("s3cret");
    w->fraDownloadDates->setDateRangeDays(12);
    w->fraDownloadDates->setDateRangeMethod(4);
    // Ticked together with method 4, a fixed range, so that the unload has something to correct:
    // it stores False.
    w->fraDownloadDates->chkIsRefreshable->setChecked(true);
    w->chkFilterLimit->setChecked(true);
    w->updnFilterLimitValue->setValue(7);
    w->cboFilterLimitMethod->setListIndex(4);
    w->cboGroupMethod->setListIndex(1);
    ui::Unload(w);
    // The name is stored without the blanks typed around it. These reads follow the unload because
    // the controls' values are written there.
    EXPECT_EQ(setting("Username"), "ann");
    EXPECT_EQ(setting("Password"), "<none>");
    EXPECT_EQ(setting("DateRangeDays"), "400");
    EXPECT_EQ(setting("DateRangeMethod"), "4");
    EXPECT_EQ(setting("IsRefreshable"), "False");  // a fixed range is never live
    EXPECT_EQ(setting("FilterLimit"), "True");
    EXPECT_EQ(setting("FilterLimitValue"), "7");
    EXPECT_EQ(setting("FilterLimitMethod"), "4");
    EXPECT_EQ(setting("GroupMethod"), "1");
    // Searches the raw settings file, so the password would be found under any key and not just
    // under Password.
    EXPECT_EQ(dltest::settingsFileBytes().find("s3cret"), std::string::npos);
    modRegistry::SaveRegSetting("", "ODBCSettings", "DateRangeDays", Variant(std::string("0")));
    w = load();
    EXPECT_EQ(w->fraDownloadDates->DateRangeDays(), 1);
    EXPECT_EQ(w->Selection().FilterLimitValue, 7);
    EXPECT_EQ(w->Selection().FilterLimitMethod, 4);
    EXPECT_EQ(w->GroupMethod(), 1);
    ui::Unload(w);
}

// The options dialog is opened twice with changes: Cancel must leave both the wizard's fields and
// the settings alone, and OK must set the fields and store them while the wizard is still open.
TEST_F(OdbcWizardTest, OptionsOkStoresTheSevenValuesAtOnceAndCancelChangesNothing) {
    frmDLODBC* w = load();
    // The handler is registered before the click, because the click opens the dialog and does not
    // return until it closes. Its first checks show that the dialog starts with the wizard's
    // current values.
    uitest::whenModal([](QWidget* dlg) {
        auto* o = static_cast<frmOptionsODBC*>(dlg);
        EXPECT_EQ(o->DSN(), odbcfixture::Dsn);
        EXPECT_TRUE(o->MissingDataAlert());
        EXPECT_EQ(o->MissingDataPercent(), 50);
        EXPECT_EQ(o->SQLQueryMode(), 1);
        o->txtDSN->setText("Other");
        o->setMissingDataPercent(70);
        o->optSQLQueryMode[2]->click();
        o->cmdCancel->click();
    });
    w->cmdOptions->click();
    EXPECT_EQ(w->DSN, odbcfixture::Dsn);
    // SetUp never stores this key, so its absence shows that Cancel wrote nothing at all.
    EXPECT_EQ(setting("MissingDataPercent"), "<none>");
    uitest::whenModal([](QWidget* dlg) {
        auto* o = static_cast<frmOptionsODBC*>(dlg);
        o->setMissingDataPercent(70);
        // The flag is typed in binary digits: 101 is 4 + 1, so the field and the setting both hold
        // 5.
        o->txtMissingDataFlag->setText("101");
        o->chkDebugMode->click();
        o->optSQLQueryMode[2]->click();
        o->cmdOK->click();
    });
    w->cmdOptions->click();
    EXPECT_EQ(w->MissingDataPercent, 70);
    EXPECT_EQ(w->MissingDataFlag, 5);
    EXPECT_TRUE(w->DebugMode);
    EXPECT_EQ(w->SQLQueryMode, 2);
    // Written when the dialog closed, before the wizard unloads.
    EXPECT_EQ(setting("MissingDataPercent"), "70");
    EXPECT_EQ(setting("MissingDataFlag"), "5");
    EXPECT_EQ(setting("DebugMode"), "True");
    EXPECT_EQ(setting("SQLQueryMode"), "2");
    ui::Unload(w);
}

// Goes straight to the date step and works through the range check: no limit, too long, just short
// enough, in the future and reversed. CheckRange is called directly where the answer matters and
// not the move to another step.
TEST_F(OdbcWizardTest, TheDateStepChecksTheRange) {
    frmDLODBC* w = load();
    DateRangeFrame* f = w->fraDownloadDates;
    w->SetStep(3);
    // Method 0 reports both dates as 0, which stands for no limit.
    f->setDateRangeMethod(0);
    EXPECT_EQ(w->StartDate(), 0);
    EXPECT_EQ(w->EndDate(), 0);
    w->cmdNext->click();  // no channels: nothing to download, no box
    EXPECT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 0);
    f->setDateRangeMethod(4);
    EXPECT_FALSE(f->chkIsRefreshable->isEnabled());
    EXPECT_TRUE(f->dtpStartDate->isEnabled());
    f->setPickerStart(oledate::DateSerial(2008, 1, 1));
    f->setPickerEnd(oledate::DateSerial(2009, 8, 1));
    // January 2008 to August 2009 crosses 19 month boundaries, one more than passes without a
    // question. The answer No keeps the wizard on the step.
    prompts_.answerMsgBox(ui::mb::No);
    w->cmdNext->click();
    EXPECT_EQ(prompts_.last().text, "Are you sure that you want to download that much data?");
    EXPECT_EQ(w->CurrentStep(), 3);
    f->setPickerEnd(oledate::DateSerial(2009, 7, 1));
    // The number of boxes so far; with the end at 1 July 2009 the range crosses 18 boundaries and
    // must not add another.
    const size_t boxes = prompts_.shown().size();
    EXPECT_TRUE(dlwizard::CheckRange({w->StartDate(), w->EndDate()}));  // 18 month boundaries: no question
    EXPECT_EQ(prompts_.shown().size(), boxes);
    f->setPickerEnd(modDate::Today() + 2);
    EXPECT_FALSE(dlwizard::CheckRange({w->StartDate(), w->EndDate()}));
    EXPECT_EQ(prompts_.last().text, "The specified starting and/or ending date(s) are in the future.");
    f->setPickerEnd(oledate::DateSerial(2007, 1, 1));
    EXPECT_FALSE(dlwizard::CheckRange({w->StartDate(), w->EndDate()}));
    EXPECT_EQ(prompts_.last().text, "Make sure that the selected start date is BEFORE the end date");
    ui::Unload(w);
}

// A failed connection shows one error box and leaves the wizard on the login step, where the
// settings can be put right and Next tried again.
TEST_F(OdbcWizardTest, AnUnknownDataSourceCannotConnectAndTheLoginStepStays) {
    odbcwizard::PointSettingsAt("NoSuchSource", path_);
    frmDLODBC* w = load();
    w->txtUserName->setText("ann");
    w->txtPassword->setText("pw");
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 0);
    ASSERT_EQ(prompts_.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts_.last().title, "Error");
    // The text comes from a failed connection attempt, and the password typed for it must not be
    // repeated there.
    EXPECT_EQ(prompts_.last().text.find("pw"), std::string::npos);
    ui::Unload(w);
}

// Follows the rule rows from the single one at the start to two and back. The control that takes a
// value depends on the field and the operation: a list for a lookup field, none for "is missing"
// or a Boolean field.
TEST_F(OdbcWizardTest, TheRulesPanelAddsAndRemovesRowsAndTheFirstRuleIsTheDefault) {
    frmDLODBC* w = load();
    w->txtUserName->setText("ann");
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentStep(), 1);
    ASSERT_EQ(w->RuleRows().size(), 1u);
    EXPECT_EQ(w->Rules()[0].ODBCField()->Name, "City");  // the first entry by name
    // The last remaining row cannot be removed, so there is always a first rule. With a second row
    // the button becomes available, and after its removal it is disabled again.
    EXPECT_FALSE(w->RuleRows()[0].cmdRemove->isEnabled());
    w->RuleRows()[0].cmdAdd->click();
    ASSERT_EQ(w->RuleRows().size(), 2u);
    EXPECT_TRUE(w->RuleRows()[0].cmdRemove->isEnabled());
    // A lookup field shows its table's names and takes the first one's ID.
    const frmDLODBC::RuleRow& second = w->RuleRows()[1];
    // FindItemData turns a field's ID into its position in the list. The list is ordered by name,
    // so the ID cannot serve as the index.
    second.cboField->setListIndex(modControl::FindItemData(*second.cboField, 4));
    EXPECT_FALSE(second.cboComparisonList->isHidden());
    EXPECT_EQ(second.cboComparisonList->List(0), "Residential");
    EXPECT_EQ(w->Rules()[1].ComparisonValue.ToInt32(), 1);
    second.cboComparisonList->setListIndex(1);
    // The second entry gives 3, not 2: the rule holds the ID from the lookup table and not the
    // position in the list.
    EXPECT_EQ(w->Rules()[1].ComparisonValue.ToInt32(), 3);
    // "is missing" hides every value control.
    second.cboOperation->setListIndex(modControl::FindItemData(*second.cboOperation, 15));
    EXPECT_TRUE(second.cboComparisonList->isHidden());
    EXPECT_EQ(w->Rules()[1].ComparisonValue.ToString(), "");
    // A Boolean field offers three phrases and no value control.
    second.cboField->setListIndex(modControl::FindItemData(*second.cboField, 8));
    EXPECT_EQ(second.cboOperation->ListCount(), 3);
    EXPECT_TRUE(second.txtComparisonValue->isHidden() && second.cboComparisonValue->isHidden() &&
                second.dtpComparisonValue->isHidden());
    // `second` refers to the row this click removes, so it must not be used from here on; the
    // checks fetch the rows again.
    w->RuleRows()[1].cmdRemove->click();
    ASSERT_EQ(w->RuleRows().size(), 1u);
    EXPECT_FALSE(w->RuleRows()[0].cmdRemove->isEnabled());
    ui::Unload(w);
}

// No customer's city begins with "Zz". The search then shows a message and stays on the rules
// step, so the user can change the rule instead of facing an empty tree.
TEST_F(OdbcWizardTest, NoMatchingCustomerKeepsTheRulesStep) {
    frmDLODBC* w = load();
    w->txtUserName->setText("ann");
    w->cmdNext->click();
    odbcwizard::CityBeginsWith(w, "Zz");
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 1);
    EXPECT_EQ(prompts_.last().text, "No records were found which meet the criteria");
    ui::Unload(w);
}

// Builds the tree in both groupings over the same four channels, then checks how nodes are
// selected and what Next does with the selection. Channel 31 points at end use 9, which has no
// row; it must stay in the tree with an empty name instead of dropping out.
TEST_F(OdbcWizardTest, TheTreeGroupsByCustomerOrByEnduseAndAMissingEnduseHasAnEmptyName) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    // The first label counts the customers and the second the ones found by the rules; an empty
    // prefix matches all three.
    EXPECT_EQ(w->lblNumrecs[0]->text(), "3");
    EXPECT_EQ(w->lblNumrecs[1]->text(), "3");
    ASSERT_EQ(w->Channels().size(), 4u);
    ui::TreeView* t = w->tvwProfiles;
    // Keys come in the order of the tree, each group followed by its channels, so this one
    // comparison covers both the grouping and the order.
    EXPECT_EQ(t->Keys(), (std::vector<std::string>{"CUSTOMER1", "CHANNEL11", "CHANNEL12", "CUSTOMER2", "CHANNEL21",
                                                   "CUSTOMER3", "CHANNEL31"}));
    EXPECT_EQ(t->Text("CUSTOMER1"), "Adams");
    EXPECT_EQ(t->Image("CUSTOMER1"), "CUSTOMER");
    EXPECT_EQ(t->Text("CHANNEL12"), "HVAC");
    EXPECT_EQ(t->Image("CHANNEL12"), "CHANNEL");
    EXPECT_EQ(t->Text("CHANNEL31"), "");
    // Changing the method rebuilds the tree at once. The groups are now end uses and the leaves
    // carry the customer's name, so texts and images change roles.
    w->cboGroupMethod->setListIndex(1);
    EXPECT_EQ(t->Keys(), (std::vector<std::string>{"ENDUSE1", "CHANNEL11", "CHANNEL21", "ENDUSE2", "CHANNEL12",
                                                   "ENDUSE9", "CHANNEL31"}));
    EXPECT_EQ(t->Text("ENDUSE1"), "Lighting");
    EXPECT_EQ(t->Image("ENDUSE1"), "CHANNEL");
    EXPECT_EQ(t->Text("CHANNEL21"), "Baker");
    EXPECT_EQ(t->Image("CHANNEL21"), "CUSTOMER");
    EXPECT_EQ(t->Text("ENDUSE9"), "");
    // With nothing checked Next stays.
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 2);
    EXPECT_EQ(prompts_.last().text, "Select at least one profile that you would like to download.");
    // A group checks its channels; the count is of channels.
    t->setChecked("ENDUSE1", true);
    // The test raises the signal itself, as a user's click on the box would. Its handler passes
    // the check on to the group's channels and updates the count, which is 2 for the one group
    // checked.
    emit t->NodeCheck("ENDUSE1");
    EXPECT_TRUE(t->Checked("CHANNEL11"));
    EXPECT_TRUE(t->Checked("CHANNEL21"));
    EXPECT_EQ(w->lblNumrecs[2]->text(), "2");
    w->cmdNext->click();
    ASSERT_EQ(w->CurrentStep(), 3);
    // Next drops the channels that are not checked, so two of the four remain.
    EXPECT_EQ(w->Channels().size(), 2u);
    // Back and Next again: the removed channels are simply absent.
    w->cmdBack->click();
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 3);
    EXPECT_EQ(w->Channels().size(), 2u);
    ui::Unload(w);
}

// The limit counts customers, not channels. With 2 allowed and the latest end date first, Baker
// brings one channel and Adams two, so three channels are listed for two customers.
TEST_F(OdbcWizardTest, TheLimitTakesTheFirstCustomersInOrderOrDistinctRandomOnes) {
    frmDLODBC* w = load();
    w->chkFilterLimit->setChecked(true);
    w->updnFilterLimitValue->setValue(2);
    w->cboFilterLimitMethod->setListIndex(4);  // latest end date: Baker, then Adams
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    // The label gives the number found and, in brackets, how many of them the limit lets through.
    EXPECT_EQ(w->lblNumrecs[1]->text(), "3 (2 shown)");
    std::vector<int32_t> customers;
    for (const auto& c : w->Channels()) customers.push_back(c->CustomerID);
    EXPECT_EQ(customers, (std::vector<int32_t>{2, 1, 1}));
    w->cmdBack->click();
    w->cboFilterLimitMethod->setListIndex(0);
    w->cmdNext->click();
    // Which customers a random draw picks cannot be foretold. The set drops repeats, so a size of
    // 2 proves that no customer was drawn twice.
    std::set<int32_t> drawn;
    for (const auto& c : w->Channels()) drawn.insert(c->CustomerID);
    EXPECT_EQ(drawn.size(), 2u);
    ui::Unload(w);
}

// The basic download, checked sample by sample. Row i of the fixture holds i * 0.5 and becomes
// sample i + 1, so Data(192) is 191 * 0.5 = 95.5 and Data(30) is 29 * 0.5 = 14.5.
TEST_F(OdbcWizardTest, TwoDaysOfQuarterHoursBecomeOneProfileWithTheMissingSamplesMarked) {
    odbcwizard::RecordedInfoBoxes boxes;
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(), 192);
    EXPECT_EQ(p->SampleRate(), 900);
    EXPECT_DOUBLE_EQ(p->StartTime(), Jan(1, 0, 15));
    EXPECT_EQ(p->Title1, "Adams");
    EXPECT_EQ(p->Title2, "Lighting");
    EXPECT_EQ(p->Units()->Name, "kWh");
    EXPECT_TRUE(p->ObserveDST());
    // The profile takes the zone of the computer that downloads it, so the check compares with the
    // current zone and not with a fixed name.
    EXPECT_EQ(p->TimeZone()->StandardName, modTimeZone::GetCurrentTimeZone()->StandardName);
    EXPECT_EQ(p->Data(1), 0.0);
    EXPECT_EQ(p->Data(10), MISSING_VALUE);  // a flag bit of the mask
    EXPECT_EQ(p->Data(20), MISSING_VALUE);  // -9999
    EXPECT_EQ(p->Data(30), 14.5);           // bit 0 is not in the mask
    EXPECT_EQ(p->Data(192), 95.5);
    auto s = std::dynamic_pointer_cast<clsSourceODBC>(p->Source());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ChannelID, 11);
    EXPECT_EQ(s->Password, "pw");  // for the session
    EXPECT_EQ(w->ErrorText(), "");
    // The rules are kept once a download ran.
    EXPECT_EQ(modRegistry::GetRegSetting("", "ODBCRules", "Item1", ""), "5,6,");
    ui::Unload(w);
    // With an empty error text the unload shows no box.
    EXPECT_TRUE(boxes.shown.empty());
    // The wizard connects with a string of this form; it must not end up in the settings file.
    EXPECT_EQ(dltest::settingsFileBytes().find("DSN=KbDownloadTest;DATABASE"), std::string::npos);
}

// The limit is 50 percent and must be exceeded: 50 of 100 rows missing on channel 12 pass, 51 of
// 100 on channel 21 are noted. The note is a warning, so both profiles are in the list.
TEST_F(OdbcWizardTest, HalfTheRowsMissingPassesAndOneMoreIsNotedButStillDownloaded) {
    odbcwizard::RecordedInfoBoxes boxes;
    frmDLODBC* w = download({12, 21});
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    EXPECT_EQ(w->ErrorText(), "Baker (Lighting) [RequestData] -- Exceeds 50% missing data\r\n");
    ui::Unload(w);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // RecordedInfoBoxes joins title, style and prompt with bars, so this one string checks all
    // three.
    EXPECT_EQ(boxes.shown[0], "Zentra Download Errors!|19|The following errors occurred:\r\n\r\n"
                              "Baker (Lighting) [RequestData] -- Exceeds 50% missing data\r\n");
}

// The information query finds no end use row for ID 9 and returns Null for its name. That costs
// the profile its second title, hence the empty brackets, but not its data.
TEST_F(OdbcWizardTest, ANullEnduseIsNotedAndTheChannelStillDownloads) {
    frmDLODBC* w = download({31});
    EXPECT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->ErrorText(), "Cole () [RequestInfo] -- Invalid field value.\r\n");
    ui::Unload(w);
}

// A rate of 0 gives no interval length to place samples by, so the channel has to fail at its
// information row, before its data is asked for.
TEST_F(OdbcWizardTest, ARateOfZeroIsReportedAndNoDataIsAskedFor) {
    db()->Execute("UPDATE Channels SET SampleRate = 0 WHERE ID = 11");
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    std::vector<std::string> sent;
    // Records the statements by reference, so `sent` must outlive the wizard's last statement. It
    // is set after the tree step to leave the login and rule queries out.
    w->Connection().setBeforeStatement([&](const std::string& sql) { sent.push_back(sql); });
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    w->cmdNext->click();
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    EXPECT_EQ(w->ErrorText(),
              "Adams (Lighting) [RequestInfo] -- Interval length (sample rate) reported as 0 seconds.\r\n");
    for (const std::string& sql : sent) EXPECT_EQ(sql.find("IntervalData"), std::string::npos) << sql;
    ui::Unload(w);
}

// Two rows five years apart at a rate of one second would need 1826 * 86400 = 157,766,400 samples,
// far over the limit of 5,000,000. The refusal has to come before the samples are allocated, which
// the memory check shows.
TEST_F(OdbcWizardTest, RowsYearsApartAtOneSecondAreRefusedBeforeTheProfileGrows) {
    db()->Execute("UPDATE Channels SET SampleRate = 1 WHERE ID = 11");
    db()->Execute("DELETE FROM IntervalData WHERE ChannelID = 11");
    db()->Execute("INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES "
                  "(11, '2009-01-01 00:00:01', 1, 0), (11, '2014-01-01 00:00:00', 2, 0)");
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the peak of the process so far and does not fall again, so the test looks at
    // its growth. Linux gives it in kilobytes, which makes the bound 200 MB.
    const long before = u.ru_maxrss;
    frmDLODBC* w = download({11});
    getrusage(RUSAGE_SELF, &u);
    EXPECT_LT(u.ru_maxrss - before, 200 * 1024);
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    const std::string text = w->ErrorText();
    // rfind with position 0 finds the text just at the start of the string, so this tests how the
    // message begins and leaves the number of samples after it open.
    EXPECT_EQ(text.rfind("Adams (Lighting) [RequestData] -- The profile of channel 11 would span 2009-01-01 to 2014-01-01 "
                         "at an interval of 1 second: ", 0), 0u) << text;
    EXPECT_NE(text.find("more than the limit of 5,000,000. Choose a shorter range of dates."), std::string::npos) << text;
    ui::Unload(w);
}

// The computer's clock repeats 01:00 on this day as the data does, so each of the 100 rows has a
// sample of its own. The note is still due: the rows of both passes carry the same stamps, and
// nothing in the table tells which was first.
TEST_F(OdbcWizardTest, TheRepeatedAutumnHourOfALocalClockChannelKeepsBothPasses) {
    odbcwizard::FillAutumnDay(*db());
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    ASSERT_TRUE(p->ObserveDST());
    odbcwizard::ExpectBothPasses(*p, *db());
    EXPECT_EQ(w->ErrorText(), odbcwizard::MaySwapNote());
    ui::Unload(w);
}

TEST_F(OdbcWizardTest, TwoEqualPassesOfTheRepeatedHourNeedNoNote) {
    odbcwizard::FillAutumnDay(*db());
    // Takes the second pass from 200..203 down to 100..103, the values of the first. The upper
    // bound keeps the later rows out, which begin at 300. A swap of equal readings changes
    // nothing, so no note is expected.
    db()->Execute("UPDATE IntervalData SET Value = Value - 100 WHERE ChannelID = 11 AND Value >= 200 AND Value < 204");
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 100);
    EXPECT_EQ(w->ErrorText(), "");
    ui::Unload(w);
}

TEST_F(OdbcWizardTest, ARepeatedHourTheComputersClockDoesNotRepeatLosesNoReadingUnsaid) {
    // Set before the download and restored at the end of the test, so both downloads below run on
    // Berlin's clock.
    odbcwizard::ScopedZone berlin("Europe/Berlin");
    odbcwizard::FillAutumnDay(*db());
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    odbcwizard::ExpectOnePassKeptAndTheOtherNamed(*w->Loadshapes().Item(1), w->ErrorText(), *db());
    ui::Unload(w);

    // Left out, not counted valid: 49 missing rows of the 96 kept exceed half.
    db()->Execute("UPDATE IntervalData SET Flag = 32 WHERE ChannelID = 11 AND Timestamp >= '2024-11-03 02:00:00' AND "
                  "Timestamp <= '2024-11-03 14:00:00'");
    // From 02:00 to 14:00 there are 12 * 4 + 1 = 49 flagged rows. Against the 96 samples kept that
    // is 51 percent; had the four rows left out been counted as valid, 49 of 100 would have
    // passed.
    w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    const std::string text = w->ErrorText();
    // Searched for and not compared as a whole, because the text also names the four rows left
    // out.
    EXPECT_NE(text.find("Adams (Lighting) [RequestData] -- Exceeds 50% missing data\r\n"), std::string::npos) << text;
    ui::Unload(w);
}

// A repeated time has room for two readings, one in each pass. A third one has no sample to go to,
// so it is skipped and counted, and the profile keeps its 100 points.
TEST_F(OdbcWizardTest, AThirdReadingOfARepeatedHourTimeIsABadRowCountedInTheNote) {
    odbcwizard::FillAutumnDay(*db());
    db()->Execute("INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES (11, '2024-11-03 01:30:00', 999, 0)");
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(), 100);
    const double t = odbcwizard::Nov3(1, 30);
    // The second argument of SampleNum picks the pass: false the first, true the second, which
    // lies four samples later.
    const double a = p->Data(p->SampleNum(t, false)), b = p->Data(p->SampleNum(t, true));
    EXPECT_NE(a, b);
    // The query orders by Timestamp alone, so the order of the three rows at 01:30 is open and any
    // two of them may be the ones kept.
    for (const double v : {a, b}) EXPECT_TRUE(v == 102.0 || v == 202.0 || v == 999.0) << v;
    EXPECT_EQ(w->ErrorText(), "Adams (Lighting) [RequestData] -- Customer Adams, channel 11: 1 row with a time of the "
                              "repeated hour read twice already, skipped as bad.\r\n" +
                                  odbcwizard::MaySwapNote());
    ui::Unload(w);
}

// SQLite stores a text that is no valid time in a TIMESTAMP column without complaint, so the
// wizard has to notice it when reading. The message must quote the value and name the column and
// table, so that the row can be found.
TEST_F(OdbcWizardTest, ATimeStampThatIsNoDateNamesItsTableAndColumn) {
    // One damaging statement for each case and the beginning of the error text it must lead to. In
    // the second case the titles are still blank, as the row that would supply them is the one
    // that fails.
    const struct {
        const char* change;
        const char* text;
    } cases[] = {
        {"INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES (11, '2009-01-01 25:99:00', 1, 0)",
         "Adams (Lighting) [RequestData] -- The time stamp '2009-01-01 25:99:00' in column Timestamp of table "
         "IntervalData is not a date and time.\r\n"},
        // The information row does not open: the steps after it fail on their own.
        {"UPDATE Channels SET FirstTimestamp = '2009-13-45 00:15:00' WHERE ID = 11",
         " () [RequestInfo] -- The time stamp '2009-13-45 00:15:00' in column FirstTimestamp of table Channels is not "
         "a date and time.\r\n"},
        {"UPDATE IntervalData SET Modified = '2009-01-01 12:00:61' WHERE ChannelID = 11 AND Timestamp = "
         "'2009-01-01 12:00:00'",
         "Adams (Lighting) [RequestData] -- The time stamp '2009-01-01 12:00:61' in column Modified of table "
         "IntervalData is not a date and time.\r\n"},
    };
    // Each case starts from a new database, so the damage of one does not carry over to the next.
    // Replacing path_ redirects db(), and the settings have to be pointed at the new file as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        path_ = odbcwizard::MakeSqliteWizardDatabase();
        odbcwizard::PointSettingsAt(odbcfixture::Dsn, path_);
        db()->Execute(c.change);
        frmDLODBC* w = download({11});
        EXPECT_EQ(w->Loadshapes().Count(), 0);
        // Compares just the beginning, since steps that fail afterwards may add lines of their
        // own.
        EXPECT_EQ(w->ErrorText().substr(0, std::string(c.text).size()), c.text);
        ui::Unload(w);
    }
}

TEST_F(OdbcWizardTest, ANullValueIsAMissingSampleCountedAndNamedInTheNote) {
    db()->Execute("UPDATE IntervalData SET Value = NULL WHERE ChannelID = 11 AND Timestamp = '2009-01-01 12:00:00'");
    // Channel 12 holds 50 missing rows of 100: one Null more exceeds the limit.
    db()->Execute("UPDATE IntervalData SET Value = NULL WHERE ChannelID = 12 AND Timestamp = '2009-01-01 15:15:00'");
    // Both changes are made first, so one download shows the two effects of a Null: a note for
    // each channel, and for channel 12 also the step from 50 to 51 missing rows of 100.
    frmDLODBC* w = download({11, 12});
    ASSERT_EQ(w->Loadshapes().Count(), 2);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(), 192);
    // 12:00 is the end of the 48th quarter hour. Its neighbour before it still holds 46 * 0.5 =
    // 23, so the Null has not shifted the samples.
    EXPECT_EQ(p->Data(48), MISSING_VALUE);
    EXPECT_EQ(p->Data(47), 23.0);
    EXPECT_EQ(p->Data(192), 95.5);
    // 15:15 is the end of the 61st quarter hour, row 60 of the fixture. Rows from 50 on carry flag
    // 0, so this sample is missing because of the Null and not because of its flag.
    EXPECT_EQ(w->Loadshapes().Item(2)->Data(61), MISSING_VALUE);
    EXPECT_EQ(w->ErrorText(),
              "Adams (Lighting) [RequestData] -- Customer Adams, channel 11: 1 row without a value, read as missing.\r\n"
              "Adams (HVAC) [RequestData] -- Customer Adams, channel 12: 1 row without a value, read as missing.\r\n"
              "Adams (HVAC) [RequestData] -- Exceeds 50% missing data\r\n");
    ui::Unload(w);
}

// The same expectation as on the PostgreSQL cluster: 1 January alone gives 96 samples, and the
// last of them, 95 * 0.5 = 47.5, is stamped 2 January 00:00.
TEST_F(OdbcWizardTest, ADateRangeTakesTheIntervalEndingAtMidnightAfterItsEndDay) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    odbcwizard::ExpectEndDaysLastInterval(w);
    ui::Unload(w);
}

TEST_F(OdbcWizardTest, TheDefaultSqlModeSaysOnceThatTheDatabaseMayNeedTheOtherMode) {
    // Mode 0 has to be stored before download() loads the wizard. SQLite does not take dates
    // written as #...#, so the three channels fail one after the other, each with a line of its
    // own, while the hint must not be repeated with them.
    odbcwizard::PointSettingsAt(odbcfixture::Dsn, path_, 0);
    frmDLODBC* w = download({11, 12, 21});
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    const std::string text = w->ErrorText();
    odbcwizard::ExpectModeHintOnce(text);
    for (const char* channel : {"Adams (Lighting) [RequestData] -- ", "Adams (HVAC) [RequestData] -- ",
                                "Baker (Lighting) [RequestData] -- "})
        EXPECT_NE(text.find(channel), std::string::npos) << text;
    ui::Unload(w);
}

// A channel's rows must not be queried twice, for example once to count them and once to read
// them. Three channels therefore mean three statements on IntervalData, in the order of the
// channels.
TEST_F(OdbcWizardTest, EachChannelsRowsAreAskedForOnce) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11, 12, 21}));
    std::vector<std::string> sent;
    // Statements on other tables are left out, because the information query of each channel would
    // otherwise add to the count.
    w->Connection().setBeforeStatement([&](const std::string& sql) {
        if (sql.find("IntervalData") != std::string::npos) sent.push_back(sql);
    });
    w->cmdNext->click();
    EXPECT_EQ(w->Loadshapes().Count(), 3);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(sent[i].find("(ChannelID=" + std::to_string(std::vector<int>{11, 12, 21}[i]) + ")"),
                  std::string::npos)
            << sent[i];
    ui::Unload(w);
}

// A channel's rows are read one at a time: what the download holds of a
// result at once does not grow with the rows.
TEST_F(OdbcWizardTest, ADownloadHoldsOneRowOfAResultAtATime) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    // Reset after the earlier steps, so that the rows they fetched do not enter the counts.
    dao::ResetRowCounts();
    w->cmdNext->click();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->NumPoints(), 192);
    EXPECT_EQ(w->Loadshapes().Item(1)->Data(192), 95.5);
    // At least 192, not exactly: the information row of the channel is fetched as well.
    EXPECT_GE(dao::RowsFetched(), 192);
    EXPECT_EQ(dao::PeakRowsHeld(), 1);
    ui::Unload(w);
}

// Stamps mark the end of an interval. The first one belonging to 1 January is therefore 00:15,
// start plus 900 seconds, and the last one belonging to 31 January is 1 February 00:00.
TEST_F(OdbcWizardTest, ADateRangeDownloadQueriesFromTheFirstIntervalEndToTheMidnightAfterTheEndDay) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    ASSERT_TRUE(odbcwizard::ToDateStep(w, {11}));
    std::vector<std::string> sent;
    // The hook is set before the download so that it catches the information query too; the
    // interval query is the last statement sent, which is why the check looks at the back of the
    // list.
    w->Connection().setBeforeStatement([&](const std::string& sql) { sent.push_back(sql); });
    w->fraDownloadDates->setDateRangeMethod(4);
    w->fraDownloadDates->setPickerStart(Jan(1));
    w->fraDownloadDates->setPickerEnd(Jan(31));
    w->cmdNext->click();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "SELECT Timestamp, Value, Flag, Modified FROM IntervalData WHERE ((ChannelID=11) AND "
                           "(Timestamp BETWEEN '2009-01-01 00:15:00' AND '2009-02-01 00:00:00')) ORDER BY Timestamp");
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_DOUBLE_EQ(w->Loadshapes().Item(1)->StartTime(), Jan(1, 0, 15));
    // A download over fixed dates does not follow new data, so its source is not marked for
    // refreshing.
    EXPECT_FALSE(w->Loadshapes().Item(1)->Source()->IsRefreshable);
    ui::Unload(w);
}

// Calls the query builder without a database, so the text for each SQL mode can be checked
// exactly: mode 0 writes dates between # signs, mode 2 wraps them in TO_DATE and reads the stamp
// back through TO_CHAR.
TEST(OdbcRequests, TheIntervalQueryInEachDialect) {
    // 86399 / 86400 of a day is 23:59:59, so the end carries a time that must come through the
    // formatting without rounding up to midnight.
    const double a = Jan(1, 0, 15), b = Jan(31) + 86399.0 / 86400.0;
    EXPECT_EQ(odbcdl::IntervalSQL(0, 17, a, b),
              "SELECT Timestamp, Value, Flag, Modified FROM IntervalData WHERE ((ChannelID=17) AND (Timestamp BETWEEN "
              "#2009-01-01 00:15:00# AND #2009-01-31 23:59:59#)) ORDER BY Timestamp");
    EXPECT_EQ(odbcdl::IntervalSQL(2, 17, a, b),
              "SELECT TO_CHAR(Timestamp, 'YYYY-MM-DD HH24:MI:SS'), Value, Flag, Modified FROM IntervalData WHERE "
              "((ChannelID=17) AND (Timestamp BETWEEN TO_DATE('2009-01-01 00:15:00', 'YYYY-MM-DD HH24:MI:SS') AND "
              "TO_DATE('2009-01-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'))) ORDER BY Timestamp");
    EXPECT_EQ(odbcdl::IntervalSQL(5, 17, a, b), "FROM IntervalData WHERE ((ChannelID=17) AND  ORDER BY Timestamp");
}

// Maps the customer field with ID 4 to a profile property and checks both ends of it: the query
// gains a join to the field's lookup table, and the profile receives the name found there instead
// of the ID. The LEFT JOINs keep the channel's row even where a lookup has no match.
TEST_F(OdbcWizardTest, TheInformationQueryJoinsEachMappedLookupTable) {
    db()->Execute("UPDATE CustomersFields SET LoadshapeProperty = 4194304 WHERE ID = 4");  // rate class
    // The field mapping is changed before this, because it reaches the query through the
    // catalogue. The connection must be opened first, then the catalogue loaded, and only then can
    // InfoSQL name the lookup tables.
    odbcdl::OdbcConnection conn({odbcfixture::Dsn, path_, false});
    odbcdl::Failure failure;
    ASSERT_TRUE(conn.Open("", "", failure));
    ASSERT_TRUE(conn.LoadFieldCatalogue(failure));
    EXPECT_EQ(odbcdl::InfoSQL(conn, 17).text,
              "SELECT Customers.*, Channels.*, Enduses.Name AS EndusesName, \"RateClasses\".Name AS "
              "\"RateClassesName\" FROM (((Channels RIGHT JOIN Customers ON Channels.CustomerID = Customers.ID) "
              "LEFT JOIN Enduses ON Channels.EnduseID = Enduses.ID) LEFT JOIN \"RateClasses\" ON "
              "Customers.\"RateClass\"=\"RateClasses\".ID) WHERE (Channels.ID=17);");
    // A bare profile is enough here: the request finds its channel through the source, so the
    // source with its ChannelID is attached before the call.
    auto p = std::make_shared<clsLoadshape>();
    auto s = std::make_shared<clsSourceODBC>();
    s->ChannelID = 11;
    p->Source(s);
    odbcdl::ProfileRequests r(conn, {});
    EXPECT_TRUE(r.RequestInfo(*p)) << r.ErrorText();
    EXPECT_EQ(p->RateClass, "Small commercial");
}

// Starts with a day and a half, 96 + 48 = 144 samples. The refresh goes back to the beginning of
// the last day held instead of continuing at its end, so it picks up a corrected reading as well
// as the 48 new ones.
TEST_F(OdbcWizardTest, ARefreshReadsFromTheLastDayHeldAndOverwritesIt) {
    db()->Execute("DELETE FROM IntervalData WHERE ChannelID = 11 AND Timestamp > '2009-01-02 12:00:00'");
    frmDLODBC* w = download({11});
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    ASSERT_EQ(p->NumPoints(), 144);
    // The wizard goes but the profile stays, as `p` still holds it; the refresh below is done by a
    // newly loaded wizard.
    ui::Unload(w);
    // The day completes, and a reading of the last day held changes.
    odbcwizard::AddRows(*db(), 11, Jan(2, 12, 15), 48, [](int i) { return 1000.0 + i; }, [](int) { return 0; });
    db()->Execute("UPDATE IntervalData SET Value = 77 WHERE ChannelID = 11 AND Timestamp = '2009-01-02 06:00:00'");
    w = load();
    std::vector<std::string> sent;
    w->Connection().setBeforeStatement([&](const std::string& sql) { sent.push_back(sql); });
    ProfileSet set;
    set.Add(p);
    // Two zeros set no dates, so the refresh works out its own range from the profile.
    w->RefreshData(set, 0, 0);
    EXPECT_TRUE(w->RefreshResult());
    EXPECT_EQ(p->NumPoints(), 192);
    // The reading at 06:00 was 59.5 when downloaded. Finding 77 shows that samples already held
    // were overwritten.
    EXPECT_EQ(p->Data(p->SampleNum(Jan(2, 6, 0))), 77.0);
    // The last of the 48 rows added, 1000 + 47.
    EXPECT_EQ(p->Data(192), 1047.0);
    ASSERT_FALSE(sent.empty());
    // From the first interval of 2 January to the midnight that ends today. The date is taken from
    // the clock, since the upper end moves with the day the test runs on.
    EXPECT_NE(sent.back().find("BETWEEN '2009-01-02 00:15:00' AND '" +
                               odbcwizard::stamp(modDate::Today() + 1).substr(0, 10) + " 00:00:00'"),
              std::string::npos)
        << sent.back();
    ui::Unload(w);
}

// Samples of 300 seconds cannot be appended to a profile of 900. The refresh must notice the
// change from the channel's row and leave the 192 points alone, although ten new rows are waiting.
TEST_F(OdbcWizardTest, ARefreshWhoseChannelChangedSaysSoAndLeavesTheProfileAsItWas) {
    frmDLODBC* w = download({11});
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    ui::Unload(w);
    db()->Execute("UPDATE Channels SET SampleRate = 300 WHERE ID = 11");
    odbcwizard::AddRows(*db(), 11, Jan(3, 0, 15), 10, [](int) { return 5.0; }, [](int) { return 0; });
    odbcwizard::RecordedInfoBoxes boxes;
    w = load();
    ProfileSet set;
    set.Add(p);
    w->RefreshData(set, 0, 0);
    EXPECT_FALSE(w->RefreshResult());
    EXPECT_EQ(p->NumPoints(), 192);
    ui::Unload(w);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Adams (Lighting) [RequestData] -- The channel's interval length or unit has "
                                  "changed; the profile was not refreshed."),
              std::string::npos);
}

// The ten valid rows end at 02:30 and the bad one is stamped 06:00, so the refresh meets good data
// first. It must not keep any of it: the profile is either refreshed completely or stays at 192
// points.
TEST_F(OdbcWizardTest, ARefreshThatMeetsABadRowChangesNothing) {
    frmDLODBC* w = download({11});
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    ui::Unload(w);
    odbcwizard::AddRows(*db(), 11, Jan(3, 0, 15), 10, [](int) { return 5.0; }, [](int) { return 0; });
    // A row without a flag cannot be screened.
    db()->Execute("INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES (11, '2009-01-03 06:00:00', "
                  "5, NULL)");
    w = load();
    ProfileSet set{p};
    w->RefreshData(set, 0, 0);
    EXPECT_FALSE(w->RefreshResult());
    EXPECT_EQ(p->NumPoints(), 192);
    EXPECT_EQ(w->ErrorText(), "Adams (Lighting) [RequestData] -- Bad data point\r\n");
    // Cancelling before the unload keeps the error list from being shown, as this test has not
    // installed a recorder for it.
    w->Cancel();
    ui::Unload(w);
}

// Channel 21 has 51 of 100 rows missing, so there is certainly a note to show. After Cancel the
// unload must pass over it.
TEST_F(OdbcWizardTest, ACancelledWizardShowsNoErrorList) {
    odbcwizard::RecordedInfoBoxes boxes;
    frmDLODBC* w = download({21});
    EXPECT_FALSE(w->ErrorText().empty());
    w->Cancel();
    ui::Unload(w);
    EXPECT_TRUE(boxes.shown.empty());
}

// The other tests mostly click the form without showing it; here it runs modally. A finished
// download hides the wizard and lets ShowDownload return, but leaves it loaded, so the caller can
// still read the profiles before unloading.
TEST_F(OdbcWizardTest, TheModalWizardWalksItsStepsAndHandsOverTheProfiles) {
    frmDLODBC* w = load();
    uitest::whenModal([w](QWidget*) {
        EXPECT_TRUE(odbcwizard::ToTreeStep(w));
        EXPECT_TRUE(odbcwizard::ToDateStep(w, {11, 12}));
        w->cmdNext->click();
    });
    w->ShowDownload();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 2);
    ui::Unload(w);
}

// The open connection belongs to the user who logged in. Changing the name must close it at once,
// so that no later step works under the old login, and the next pass through the login step opens
// a new one.
TEST_F(OdbcWizardTest, ANewUserNameLogsInAgain) {
    frmDLODBC* w = load();
    ASSERT_TRUE(odbcwizard::ToTreeStep(w));
    EXPECT_TRUE(w->Connection().Connected());
    w->txtUserName->setText("bob");
    EXPECT_FALSE(w->Connection().Connected());
    w->SetStep(0);
    w->cmdNext->click();
    EXPECT_EQ(w->CurrentStep(), 1);
    EXPECT_TRUE(w->Connection().Connected());
    ui::Unload(w);
}

// Takes the path of the menu: the wizard is registered under its form name, created through the
// entry and used as a DownloadWizard. The source class gives the same name as its form, which ties
// a downloaded profile to the wizard that can refresh it.
TEST_F(OdbcWizardTest, FileDownloadOffersTheWizard) {
    download::RegisterWizards();
    const formreg::Entry* e = formreg::DownloadWizards().Find("frmDLODBC");
    ASSERT_NE(e, nullptr);
    ui::Form* f = e->create();
    auto* w = dynamic_cast<DownloadWizard*>(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->WizardName(), "ODBC Connection");
    EXPECT_EQ(clsSourceODBC().IOForm(), "frmDLODBC");
    ui::Unload(f);
    // The registry is shared by the whole process, so it is emptied again for the tests that
    // follow.
    formreg::DownloadWizards().Clear();
}

// Walks the wizard through its four steps in one modal run and takes a picture of each, then one
// of the options dialog. The pictures are taken inside the handler, while the form is on screen.
TEST_F(OdbcWizardTest, Screenshots) {
    frmDLODBC* w = load();
    uitest::whenModal([w](QWidget*) {
        w->txtUserName->setText("ann");
        w->txtPassword->setText("pw");
        dlshots::Grab(w, "download_odbc_login");
        w->cmdNext->click();
        w->RuleRows()[0].cmdAdd->click();
        const frmDLODBC::RuleRow& second = w->RuleRows()[1];
        second.cboField->setListIndex(modControl::FindItemData(*second.cboField, 4));
        dlshots::Grab(w, "download_odbc_rules");
        // The second rule was added for the picture. It is removed so that it does not narrow the
        // search, and the empty prefix then lets every customer into the tree.
        w->RuleRows()[1].cmdRemove->click();
        odbcwizard::CityBeginsWith(w, "");
        w->cmdNext->click();
        w->tvwProfiles->expandAll();
        w->tvwProfiles->setChecked("CHANNEL11", true);
        dlshots::Grab(w, "download_odbc_tree");
        w->cmdNext->click();
        dlshots::Grab(w, "download_odbc_dates");
        // Closes the modal wizard without a download; without it ShowDownload would not return.
        w->cmdCancel->click();
    });
    w->ShowDownload();
    ui::Unload(w);
    // The dialog is loaded by itself and not through the wizard, so its values are set by hand;
    // the mask and the percentage are the defaults of a fresh installation.
    auto* o = ui::Load<frmOptionsODBC>();
    o->setDSN("MainDSN");
    o->setDatabaseName("MainDB");
    o->setSQLQueryMode(1);
    o->setMissingDataFlag(1979715554);
    o->setMissingDataAlert(true);
    o->setMissingDataPercent(50);
    dlshots::Save(o, "download_odbc_options");
    ui::Unload(o);
}

}  // namespace
