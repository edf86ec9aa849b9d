/*
 * Fills the form registry with factories keyed by form name, so a wizard can be opened by its
 * name. RegisterWizards has to run before the first lookup of one of these names.
 */
#include "app/download/RegisterDownload.h"

#include "app/document/FormRegistry.h"
#include "app/download/frmDLEnergy1st.h"
#include "app/download/frmDLGooglePowerMeter.h"
#include "app/download/frmDLHTTP.h"
#include "app/download/frmDLMeterSmart.h"
#include "app/download/frmDLODBC.h"
#include "app/download/frmDLPGE.h"
#include "app/download/frmDLUtility.h"
#include "app/download/frmDLZentra.h"
#include "app/download/frmWizardPicker.h"

namespace download {

void RegisterWizards() {
    // The factory runs when the form is asked for, not now, so registering loads no form.
    formreg::DownloadWizards().Register("frmDLEnergy1st", [] { return ui::Load<frmDLEnergy1st>(); });
    formreg::DownloadWizards().Register("frmDLGooglePowerMeter", [] { return ui::Load<frmDLGooglePowerMeter>(); });
    formreg::DownloadWizards().Register("frmDLHTTP", [] { return ui::Load<frmDLHTTP>(); });
    formreg::DownloadWizards().Register("frmDLMeterSmart", [] { return ui::Load<frmDLMeterSmart>(); });
    formreg::DownloadWizards().Register("frmDLODBC", [] { return ui::Load<frmDLODBC>(); });
    formreg::DownloadWizards().Register("frmDLPGE", [] { return ui::Load<frmDLPGE>(); });
    // This form and frmDLSDGE have no header of their own name among the includes; their types
    // come in through one of the others.
    formreg::DownloadWizards().Register("frmDLSCE", [] { return ui::Load<frmDLSCE>(); });
    formreg::DownloadWizards().Register("frmDLSDGE", [] { return ui::Load<frmDLSDGE>(); });
    formreg::DownloadWizards().Register("frmDLZentra", [] { return ui::Load<frmDLZentra>(); });
    // The picker goes under Dialogs, so a list of the download wizards does not contain it.
    formreg::Dialogs().Register("frmWizardPicker", [] { return ui::Load<frmWizardPicker>(); });
}

}  // namespace download
