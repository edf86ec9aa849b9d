// Pictures of the download wizards' pages, the picker and the login prompt,
// written beside the other test artefacts for a look by eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/FormRegistry.h"
#include "app/download/frmDLEnergy1st.h"
#include "app/download/frmDLGooglePowerMeter.h"
#include "app/download/frmDLMeterSmart.h"
#include "app/download/frmLogin.h"
#include "app/download/frmWizardPicker.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/testing/Modal.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/ui/TreeView.h"
#include "platform/oleaut/Locale.h"

// Walks the download wizards, the picker and the login form and saves a picture of each state of
// interest. Forms that need no reply are loaded, set up and saved directly; the MeterSmart and
// Energy1st wizards run modally against a local test service with canned replies. The locale is
// set first in both tests, so the pictures do not depend on the machine's own.
TEST(Screenshot, PowerMeterPagesPickerAndLogin) {
    Locale::SetCurrent("en_US");
    viewtest::freshDocument();
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    w->SetStep(0);
    dlshots::Save(w, "download_powermeter_key");
    w->SetStep(1);
    dlshots::Save(w, "download_powermeter_dates");
    ui::Unload(w);

    // The picker is given only a form's name, so the wizard is registered under that name before
    // the list is filled.
    formreg::DownloadWizards().Register("frmDLGooglePowerMeter", [] { return ui::Load<frmDLGooglePowerMeter>(); });
    auto* p = ui::Load<frmWizardPicker>();
    p->setWizardCollection({"frmDLGooglePowerMeter"});
    p->FillList();
    dlshots::Save(p, "download_picker");
    ui::Unload(p);
    // The registry outlives this test, so the entry is taken out again.
    formreg::DownloadWizards().Clear();

    auto* l = ui::Load<frmLogin>();
    l->setCaption("Login - MeterSmart");
    l->setUsername("ann");
    l->setPassword("secret");
    dlshots::Save(l, "download_login");
    ui::Unload(l);
}

TEST(Screenshot, MeterSmartAndEnergy1stPages) {
    Locale::SetCurrent("en_US");
    viewtest::freshDocument();
    iotest::installUnits();
    ui::ScriptedPrompts script;
    {
        // Gives the same reply to every request. The block around it ends this service before the
        // one for Energy1st starts.
        dltest::Service service("MeterSmartSettings", [](const testhttp::Request&) {
            return testhttp::Reply{200,
                                   "1001|Main Plant|2||1 Main St|Oakland|CA|94607|USA|Y|-120|4|01/01/2019|06/30/2020|3|P1|\r\n"
                                   "7|kWh|3|1001|1|1\r\n8||3|1001|2|2\r\n80|Base|3|1001|254|N\r\n"
                                   "2002|Depot|2||||||||0|1|||0||\r\n5|kVARh|3|2002|3|3\r\n"};
        });
        auto* w = ui::Load<frmDLMeterSmart>();
        // The pictures are taken inside the callback, because the pages exist on screen only while
        // ShowDownload runs.
        uitest::whenModal([w](QWidget*) {
            w->txtUserName->setText("ann");
            // Taken between the two fields, so the picture shows a user name and a password box
            // not yet filled in here.
            dlshots::Grab(w, "download_metersmart_login");
            w->txtPassword->setText("pw");
            w->cmdNext->click();
            w->treeProfiles->expandAll();
            // The key joins the account and the channel of the reply above: channel 7 of account
            // 1001.
            w->treeProfiles->setChecked("MS_1001.7", true);
            dlshots::Grab(w, "download_metersmart_tree");
            w->cmdNext->click();
            dlshots::Grab(w, "download_metersmart_dates");
            // Ends the modal loop at the date page, without a download.
            w->cmdCancel->click();
        });
        w->ShowDownload();
        ui::Unload(w);
    }
    dltest::Service service("Energy1stSettings", [](const testhttp::Request&) {
        return testhttp::Reply{200, "1;Provider;1;0;0\n<br>7;Account;2;1;1\n<br>9;Site A;3;7;2\n<br>"
                                    "20;Group;8;9;3\n<br>1042;Main meter;5;9;3\n<br>1043;Submeter;6;9;3\n<br>"};
    });
    auto* w = ui::Load<frmDLEnergy1st>();
    uitest::whenModal([w](QWidget*) {
        w->txtUserName->setText("ann");
        dlshots::Grab(w, "download_energy1st_login");
        w->txtPassword->setText("pw");
        w->cmdNext->click();
        w->treeProfiles->expandAll();
        // The key is the first and third fields of the reply's line "1042;Main meter;5;9;3".
        w->treeProfiles->setChecked("1042;5", true);
        dlshots::Grab(w, "download_energy1st_tree");
        // Stops at the tree, so this wizard's date page gets no picture.
        w->cmdCancel->click();
    });
    w->ShowDownload();
    ui::Unload(w);
}
