#pragma once
// A form's place, size and window state kept in section WindowSettings
// between runs, for the main window and for every dialog and wizard.
#include <string>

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

// The place inside the available area of the screen it was stored on (the
// screen under its centre, else the primary one): a size larger than that area
// is cut to it (not below the form's minimum), then the place is moved in. A
// form restored before it shows is fitted again when it shows, at the size
// its layout gave it.
// Left and Top of -1 (centred) and sizes of 0 (the form's own) stay.
// growing: the form is not laid out yet, and fits at the least size its layout
// will give it.
Placement FitOnScreen(const Placement& p, const QWidget& form, bool growing = false);

// Restores the form from its record (default state when there is none), inside
// the screen it shows on; never fails.
void LoadWindowPlacement(ui::Form& form, int DefaultWindowState);
// Writes the record; a minimised or maximised form keeps the stored normal bounds.
void SaveWindowPlacement(ui::Form& form);

// The screen size in twips.
double ScreenWidth();
double ScreenHeight();

}  // namespace modForm
