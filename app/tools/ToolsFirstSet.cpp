/*
 * Ties five form names to factories in the tools registry. Registering loads no form: each lambda
 * calls ui::Load only when it is invoked, so the name string is what a caller needs to reach a
 * tool.
 */
#include "app/tools/ToolsFirstSet.h"

#include "app/document/FormRegistry.h"
#include "app/tools/frmToolCrop.h"
#include "app/tools/frmToolForecast.h"
#include "app/tools/frmToolInfo.h"
#include "app/tools/frmToolProfileMath.h"
#include "app/tools/frmToolReconciliation.h"

namespace tools {

void RegisterFirstSet() {
    formreg::Tools().Register("frmToolInfo", [] { return ui::Load<frmToolInfo>(); });
    formreg::Tools().Register("frmToolCrop", [] { return ui::Load<frmToolCrop>(); });
    formreg::Tools().Register("frmToolProfileMath", [] { return ui::Load<frmToolProfileMath>(); });
    formreg::Tools().Register("frmToolForecast", [] { return ui::Load<frmToolForecast>(); });
    formreg::Tools().Register("frmToolReconciliation", [] { return ui::Load<frmToolReconciliation>(); });
}

}  // namespace tools
