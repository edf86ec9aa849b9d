#pragma once
// Helpers on forms: the window placement kept in section WindowSettings
// between runs, the minimum size of the main window, animated resizing, the
// size commands of a view's frame, and finding loaded forms.
#include <string>
#include "app/chart/modFormSize.h"  // AnimateFormSize

class QWidget;
namespace ui {
class Form;
}

namespace modForm {

// One WindowSettings record: Left, Top, Width, Height (twips) and WindowState.
struct Placement {
    double Left = -1, Top = -1, Width = 0, Height = 0;
    int WindowState = 0;
};
// True when the text splits into exactly five fields that read as numbers.
bool ParsePlacement(const std::string& text, Placement& out);
std::string FormatPlacement(const Placement& p);

// Restores the form from its record (default state when there is none); never fails.
void LoadWindowPlacement(ui::Form& form, int DefaultWindowState);
// Writes the record; a minimised or maximised form keeps the stored normal bounds.
void SaveWindowPlacement(ui::Form& form);
// Clamps the size of a form in the normal state; a limit of 0 is no limit.
void LimitFormSize(ui::Form& form, double MinWidth, double MinHeight, double MaxWidth, double MaxHeight);
// Enables or greys the close, minimise and maximise commands of the form's frame
// (the view's sub-window frame for a view).
void EnableSizeMenu(QWidget& form, bool Enable);
// The loaded form that is or holds the widget; null when none.
ui::Form* FormFromWidget(const QWidget* widget);
// True when that form object is among the loaded forms.
bool IsFormLoaded(const ui::Form* form);

// The screen size in twips.
double ScreenWidth();
double ScreenHeight();

}  // namespace modForm
