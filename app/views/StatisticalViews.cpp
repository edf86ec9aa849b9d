/*
 * Pairs four view names with factory lambdas in the form registry; each lambda loads its own form
 * class when it runs, and the cast to ui::Form* gives the four one common return type, whatever
 * the class.
 */
#include "app/views/StatisticalViews.h"

#include "app/document/FormRegistry.h"
#include "app/views/frmViewAggregate.h"
#include "app/views/frmViewCoincidentPeak.h"
#include "app/views/frmViewComparison.h"
#include "app/views/frmViewPercentile.h"

namespace views {

void RegisterStatisticalViews() {
    formreg::Views().Register("frmViewAggregate", [] { return static_cast<ui::Form*>(ui::Load<frmViewAggregate>()); });
    formreg::Views().Register("frmViewComparison",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewComparison>()); });
    formreg::Views().Register("frmViewCoincidentPeak",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewCoincidentPeak>()); });
    formreg::Views().Register("frmViewPercentile",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewPercentile>()); });
}

}  // namespace views
