/*
 * Enters the curtailment forms by name in the two form registries, views in one and dialogs in the
 * other. Each entry is a function that loads its form only when it is called, so registering
 * creates no window. The casts give the functions the common return type ui::Form*.
 */
#include "app/curtailment/Registration.h"

#include "app/curtailment/frmEditCurtailments.h"
#include "app/curtailment/frmEditHolidays.h"
#include "app/curtailment/frmEditSeasons.h"
#include "app/curtailment/frmViewCurtailment.h"
#include "app/curtailment/frmViewTOU.h"
#include "app/document/FormRegistry.h"

namespace curtailment {

void RegisterForms() {
    formreg::Views().Register("frmViewTOU", [] { return static_cast<ui::Form*>(ui::Load<frmViewTOU>()); });
    formreg::Views().Register("frmViewCurtailment",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewCurtailment>()); });
    formreg::Dialogs().Register("frmEditCurtailments",
                                [] { return static_cast<ui::Form*>(ui::Load<frmEditCurtailments>()); });
    formreg::Dialogs().Register("frmEditHolidays", [] { return static_cast<ui::Form*>(ui::Load<frmEditHolidays>()); });
    formreg::Dialogs().Register("frmEditSeasons", [] { return static_cast<ui::Form*>(ui::Load<frmEditSeasons>()); });
}

}  // namespace curtailment
