// Pictures of the download wizards' pages, the picker and the login prompt,
// written beside the other test artefacts for a look by eye.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QStackedWidget>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/FormRegistry.h"
#include "app/download/frmDLGooglePowerMeter.h"
#include "app/download/frmLogin.h"
#include "app/download/frmWizardPicker.h"
#include "app/download/tests/ScreenshotSupport.h"
#include "platform/oleaut/Locale.h"

TEST(Screenshot, PowerMeterPagesPickerAndLogin) {
    Locale::SetCurrent("en_US");
    viewtest::freshDocument();
    auto* w = ui::Load<frmDLGooglePowerMeter>();
    w->SetStep(0);
    dlshots::Save(w, "download_powermeter_key");
    w->SetStep(1);
    dlshots::Save(w, "download_powermeter_dates");
    ui::Unload(w);

    formreg::DownloadWizards().Register("frmDLGooglePowerMeter", [] { return ui::Load<frmDLGooglePowerMeter>(); });
    auto* p = ui::Load<frmWizardPicker>();
    p->setWizardCollection({"frmDLGooglePowerMeter"});
    p->FillList();
    dlshots::Save(p, "download_picker");
    ui::Unload(p);
    formreg::DownloadWizards().Clear();

    auto* l = ui::Load<frmLogin>();
    l->setCaption("Login - MeterSmart");
    l->setUsername("ann");
    l->setPassword("secret");
    dlshots::Save(l, "download_login");
    ui::Unload(l);
}
