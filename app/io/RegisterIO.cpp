/*
 * Fills the import-wizard table with one entry per file wizard, each pairing a form name with a
 * function that loads that form.
 */
#include "app/io/RegisterIO.h"

#include "app/document/FormRegistry.h"
#include "app/io/frmIOCMEP.h"
#include "app/io/frmIODOE2.h"
#include "app/io/frmIOGtl.h"
#include "app/io/frmIOLodestar.h"
#include "app/io/frmIOPGE.h"
#include "app/io/frmIOTextExcel.h"

namespace ioforms {

// Loading sits inside the lambdas, so registering creates no form; a wizard is loaded when its
// entry is called.
void RegisterImportWizards() {
    formreg::ImportWizards().Register("frmIOGtl", [] { return ui::Load<frmIOGtl>(); });
    formreg::ImportWizards().Register("frmIOTextExcel", [] { return ui::Load<frmIOTextExcel>(); });
    formreg::ImportWizards().Register("frmIOPGE", [] { return ui::Load<frmIOPGE>(); });
    formreg::ImportWizards().Register("frmIOCMEP", [] { return ui::Load<frmIOCMEP>(); });
    formreg::ImportWizards().Register("frmIODOE2", [] { return ui::Load<frmIODOE2>(); });
    formreg::ImportWizards().Register("frmIOLodestar", [] { return ui::Load<frmIOLodestar>(); });
}

}  // namespace ioforms
