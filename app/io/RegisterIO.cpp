#include "app/io/RegisterIO.h"

#include "app/document/FormRegistry.h"
#include "app/io/frmIOCMEP.h"
#include "app/io/frmIOGtl.h"

namespace ioforms {

void RegisterImportWizards() {
    formreg::ImportWizards().Register("frmIOGtl", [] { return ui::Load<frmIOGtl>(); });
    formreg::ImportWizards().Register("frmIOCMEP", [] { return ui::Load<frmIOCMEP>(); });
}

}  // namespace ioforms
