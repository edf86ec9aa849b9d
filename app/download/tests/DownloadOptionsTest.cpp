// The option dialogs of the database download wizards: their properties over
// the controls, and OK against Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/download/DownloadOptions.h"
#include "platform/testing/Modal.h"

namespace {

// Checks what a freshly loaded dialog holds before any property is set, so the later tests know
// where they start from.
TEST(DownloadOptions, ALoadedDialogIsInItsDesignState) {
    auto* o = ui::Load<frmOptionsODBC>();
    EXPECT_EQ(o->Caption(), "ODBC Options");
    EXPECT_EQ(o->DSN(), "");
    EXPECT_EQ(o->DatabaseName(), "");
    for (QRadioButton* b : o->optSQLQueryMode) EXPECT_FALSE(b->isChecked());
    // With no option chosen the mode still reads 0, the same as when option 0 is chosen, so the
    // loop above has to look at the buttons themselves.
    EXPECT_EQ(o->SQLQueryMode(), 0);
    EXPECT_FALSE(o->chkMissingDataAlert->isChecked());
    EXPECT_FALSE(o->chkDebugMode->isChecked());
    EXPECT_FALSE(o->lblMissingDataPercent->isEnabled());
    EXPECT_EQ(o->lblMissingDataPercent->text(), "0%");
    // The spin box starts enabled although the alert is off and its label is disabled. The two
    // only come into step once the alert is set or clicked.
    EXPECT_TRUE(o->updnMissingDataPercent->isEnabled());
    EXPECT_EQ(o->updnMissingDataPercent->minimum(), 0);
    EXPECT_EQ(o->updnMissingDataPercent->maximum(), 100);
    EXPECT_TRUE(o->cmdOK->isDefault());
    EXPECT_FALSE(o->Cancelled());
    ui::Unload(o);
    auto* z = ui::Load<frmOptionsZentra>();
    EXPECT_EQ(z->Caption(), "Zentra Options");
    EXPECT_EQ(z->DBMain(), "");
    EXPECT_EQ(z->DBID(), "");
    ui::Unload(z);
}

TEST(DownloadOptions, TheFlagMaskShowsAsThirtyTwoDigitsAndReadsRightAligned) {
    auto* o = ui::Load<frmOptionsZentra>();
    // 1979715554 is 0x76000FE2, so the text starts with a zero: all 32 places are written, leading
    // zeros included.
    o->setMissingDataFlag(1979715554);
    EXPECT_EQ(o->txtMissingDataFlag->text(), "01110110000000000000111111100010");
    EXPECT_EQ(o->MissingDataFlag(), 1979715554);
    // A negative mask shows its sign bit as the first digit, and reading 32 digits back has to
    // give the same negative number.
    o->setMissingDataFlag(INT32_MIN + 5);
    EXPECT_EQ(o->txtMissingDataFlag->text(), "10000000000000000000000000000101");
    EXPECT_EQ(o->MissingDataFlag(), INT32_MIN + 5);
    // The last character is bit 0, so short text needs no padding: "1000" is 8. A character other
    // than 0 or 1 keeps its place but counts as zero, so "1x1" is 4 + 0 + 1 = 5.
    struct Case {
        const char* typed;
        int32_t read;
    } cases[] = {{"101", 5}, {"1x1", 5}, {"", 0}, {"abc", 0}, {"1000", 8}};
    for (const Case& c : cases) {
        o->txtMissingDataFlag->setText(c.typed);
        EXPECT_EQ(o->MissingDataFlag(), c.read) << c.typed;
    }
    EXPECT_EQ(o->txtMissingDataFlag->maxLength(), 32);
    ui::Unload(o);
}

TEST(DownloadOptions, ThePercentageIsClampedAndShownWhileTheAlertIsOn) {
    auto* o = ui::Load<frmOptionsODBC>();
    // The box is already unchecked here, so its state does not change, yet the setter must still
    // disable the label and the spin box.
    o->setMissingDataAlert(false);
    EXPECT_FALSE(o->chkMissingDataAlert->isChecked());
    EXPECT_FALSE(o->lblMissingDataPercent->isEnabled());
    EXPECT_FALSE(o->updnMissingDataPercent->isEnabled());
    // The percentage can be set while the alert is off; 150 ends at 100 and -5 at 0, and the label
    // follows.
    o->setMissingDataPercent(150);
    EXPECT_EQ(o->MissingDataPercent(), 100);
    EXPECT_EQ(o->lblMissingDataPercent->text(), "100%");
    o->setMissingDataPercent(-5);
    EXPECT_EQ(o->lblMissingDataPercent->text(), "0%");
    o->setMissingDataAlert(true);
    EXPECT_TRUE(o->MissingDataAlert());
    EXPECT_TRUE(o->lblMissingDataPercent->isEnabled());
    EXPECT_TRUE(o->updnMissingDataPercent->isEnabled());
    // False leaves the box as it is.
    o->setMissingDataAlert(false);
    EXPECT_TRUE(o->MissingDataAlert());
    // A click is what turns the alert off again, and it disables both controls.
    o->chkMissingDataAlert->click();
    EXPECT_FALSE(o->lblMissingDataPercent->isEnabled());
    EXPECT_FALSE(o->updnMissingDataPercent->isEnabled());
    ui::Unload(o);
}

TEST(DownloadOptions, TheQueryModeChoosesOneOptionOrNone) {
    auto* o = ui::Load<frmOptionsODBC>();
    // Mode 0 comes last, after another option was chosen, and the button is checked too, since a
    // reading of 0 alone could also mean no choice.
    for (int mode : {2, 1, 0}) {
        o->setSQLQueryMode(mode);
        EXPECT_EQ(o->SQLQueryMode(), mode);
        EXPECT_TRUE(o->optSQLQueryMode[mode]->isChecked());
    }
    // A mode without a button clears the whole group rather than leaving the previous choice.
    o->setSQLQueryMode(7);
    for (QRadioButton* b : o->optSQLQueryMode) EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(o->SQLQueryMode(), 0);
    // The buttons exclude each other: choosing 1 releases 2.
    o->optSQLQueryMode[2]->click();
    o->optSQLQueryMode[1]->click();
    EXPECT_FALSE(o->optSQLQueryMode[2]->isChecked());
    EXPECT_EQ(o->SQLQueryMode(), 1);
    o->setDebugMode(true);
    // As with the alert, false does not clear a box that true has ticked.
    o->setDebugMode(false);
    EXPECT_TRUE(o->DebugMode());
    ui::Unload(o);
}

TEST(DownloadOptions, OkKeepsAndCancelMarksTheDialogCancelled) {
    auto* o = ui::Load<frmOptionsODBC>();
    o->setDSN(" Main DSN ");
    // The clicks are queued before Show(1), because the code after Show already reads the outcome
    // of the closed dialog.
    uitest::whenModal([o](QWidget*) {
        o->txtDatabaseName->setText("Other");
        o->cmdOK->click();
    });
    o->Show(1);
    // The properties are read from the closed dialog's controls, so this has to happen before
    // Unload.
    EXPECT_FALSE(o->Cancelled());
    EXPECT_EQ(o->DSN(), " Main DSN ");  // as typed, not trimmed
    EXPECT_EQ(o->DatabaseName(), "Other");
    ui::Unload(o);
    auto* z = ui::Load<frmOptionsZentra>();
    uitest::whenModal([z](QWidget*) { z->cmdCancel->click(); });
    z->Show(1);
    EXPECT_TRUE(z->Cancelled());
    ui::Unload(z);
}

}  // namespace
