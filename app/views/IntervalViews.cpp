/*
 * Puts the interval-data views into formreg::Views() by name, each as a lambda that loads its form
 * and returns it as ui::Form*, so no window is built at registration.
 */
#include "app/views/IntervalViews.h"

#include "app/document/FormRegistry.h"
#include "app/views/frmViewDavivuZozar.h"
#include "app/views/frmViewEdit.h"
#include "app/views/frmViewRaw.h"

namespace views {

void RegisterIntervalViews() {
    formreg::Views().Register("frmViewRaw", [] { return static_cast<ui::Form*>(ui::Load<frmViewRaw>()); });
    formreg::Views().Register("frmViewEdit", [] { return static_cast<ui::Form*>(ui::Load<frmViewEdit>()); });
    formreg::Views().Register("frmViewDavivuZozar",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewDavivuZozar>()); });
}

}  // namespace views
