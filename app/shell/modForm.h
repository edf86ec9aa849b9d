#pragma once
// Helpers on forms: the window placement kept in section WindowSettings
// between runs (app/document, so wizards and dialogs below the shell keep
// theirs too), the minimum size of the main window, animated resizing, the
// size commands of a view's frame, and finding loaded forms.
#include <string>
#include "app/chart/modFormSize.h"         // AnimateFormSize
#include "app/document/modFormPlacement.h"  // the WindowSettings records

class QWidget;
namespace ui {
class Form;
}

namespace modForm {

// Clamps the size of a form in the normal state; a limit of 0 is no limit.
void LimitFormSize(ui::Form& form, double MinWidth, double MinHeight, double MaxWidth, double MaxHeight);
// Enables or greys the close, minimise and maximise commands of the form's frame
// (the view's sub-window frame for a view).
void EnableSizeMenu(QWidget& form, bool Enable);
// The loaded form that is or holds the widget; null when none.
ui::Form* FormFromWidget(const QWidget* widget);
// True when that form object is among the loaded forms.
bool IsFormLoaded(const ui::Form* form);

}  // namespace modForm
