// Pictures of the metering-database wizard's steps and its options dialog,
// written beside the other test artefacts for a look by eye.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/download/DownloadOptions.h"
#include "app/download/frmDLZentra.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "app/download/tests/ZentraFixture.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/oleaut/Locale.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/TreeView.h"

// Walks the wizard once through its four steps against a metering database and saves a picture at
// the points where a user would stop, then fills the options dialog with sample settings and saves
// that too. The order matters because Next opens a step only when the one before it passes: the
// login needs the Metering object alive, and the dates need a channel chosen. Nothing is asserted
// about the pictures.
TEST(Screenshot, ZentraSteps) {
    Locale::SetCurrent("en_US");
    viewtest::freshDocument();
    iotest::installUnits();
    ui::ScriptedPrompts script;
    zentratest::Metering m;
    auto* w = ui::Load<frmDLZentra>();
    w->SetStep(0);
    w->txtUserName->setText("ann");
    dlshots::Save(w, "download_zentra_login");
    w->txtPassword->setText("secret");
    w->cmdNext->click();
    dlshots::Save(w, "download_zentra_mode");
    w->cmdNext->click();
    w->chkChannel[0]->setChecked(true);
    w->txtSourceList->setPlainText("R100\nR200\n");
    dlshots::Save(w, "download_zentra_list");
    w->cmdBack->click();
    w->setSelectionMethod(1);
    w->cmdNext->click();
    emit w->lvwCustomers->ItemClick(w->lvwCustomers->FindKey("CUSTOMERC1"));
    w->tvwProfiles->setChecked("RECORDERR100", true);
    // The tick is set from code, so the signal that a click would send is emitted by hand; it
    // carries the recorder's tick down to its channels.
    emit w->tvwProfiles->NodeCheck("RECORDERR100");
    dlshots::Save(w, "download_zentra_tree");
    w->cmdNext->click();
    dlshots::Save(w, "download_zentra_dates");
    ui::Unload(w);
    zentra::Session() = {};

    auto* o = ui::Load<frmOptionsZentra>();
    o->setDSN("Zentrabase");
    o->setDBMain("Zentrabase_main");
    o->setDBID("Zentrabase_id");
    o->setMissingDataFlag(zentra::DefaultMissingDataFlag);
    o->setMissingDataAlert(true);
    o->setMissingDataPercent(50);
    dlshots::Save(o, "download_zentra_options");
    ui::Unload(o);
}
