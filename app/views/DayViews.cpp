// The day and week shape views register their factories by name.
#include "app/views/DayViews.h"

#include "app/document/FormRegistry.h"
#include "app/views/frmViewCalendar.h"
#include "app/views/frmViewDayOverlay.h"
#include "app/views/frmViewDayProfiles.h"
#include "app/views/frmViewWeek.h"

namespace views {

// Each lambda loads its form when the registry calls it, so registering builds no window. The cast
// gives all the lambdas the same return type, ui::Form*, whatever form they load. The string is
// the name the view is registered under.
void RegisterDayViews() {
    formreg::Views().Register("frmViewCalendar", [] { return static_cast<ui::Form*>(ui::Load<frmViewCalendar>()); });
    formreg::Views().Register("frmViewDayProfiles",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewDayProfiles>()); });
    formreg::Views().Register("frmViewDayOverlay",
                              [] { return static_cast<ui::Form*>(ui::Load<frmViewDayOverlay>()); });
    formreg::Views().Register("frmViewWeek", [] { return static_cast<ui::Form*>(ui::Load<frmViewWeek>()); });
}

}  // namespace views
