#include "app/tools/ToolsFirstSet.h"

#include "app/document/FormRegistry.h"
#include "app/tools/frmToolCrop.h"

namespace tools {

void RegisterFirstSet() {
    formreg::Tools().Register("frmToolCrop", [] { return ui::Load<frmToolCrop>(); });
}

}  // namespace tools
