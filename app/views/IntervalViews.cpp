#include "app/views/IntervalViews.h"

#include "app/document/FormRegistry.h"
#include "app/views/frmViewRaw.h"

namespace views {

void RegisterIntervalViews() {
    formreg::Views().Register("frmViewRaw", [] { return static_cast<ui::Form*>(ui::Load<frmViewRaw>()); });
}

}  // namespace views
