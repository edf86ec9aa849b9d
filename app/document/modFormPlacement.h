#pragma once
// A form's place, size and window state kept in section WindowSettings
// between runs, for the main window and for every dialog and wizard.
#include <string>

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

// The screen size in twips.
double ScreenWidth();
double ScreenHeight();

}  // namespace modForm
