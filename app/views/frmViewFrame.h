#pragma once
// What every document view does in the same shape: the hit-test focus of its
// charts, profile selection from a data grid with profiles in columns, the
// right-button hand-over of a control to the shell's popup menu, combo boxes
// that stand for a stored code, and the error report of its members. The
// other view folders may use these as well.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/charttools/ChartTools.h"

class ProfileSet;
class clsLoadshape;
class QObject;
class QWidget;
namespace grid {
class FlexGrid;
}
namespace ui {
class ComboBox;
class ImageList;
}  // namespace ui

namespace viewframe {

// 3 when more than one profile is visible or the plot is parametric (the
// nearest point in both directions), else 1 (the nearest time).
int32_t TrackingFocus();

// A left press on a data grid whose row 0 holds the profile keys: a profile
// column selects that profile (Shift/Ctrl toggle), the corner cell every
// enabled profile, a row heading none. MouseRow and MouseCol of the press.
void GridMouseDown(int Button, int Shift, int MouseRow, int MouseCol, const grid::FlexGrid& Grid);

// The right button released over a control hands it to the popup menu.
void RightButtonUp(int Button, QWidget* Source);

// A data grid of a view: a press selects profiles (GridMouseDown) and the
// right button's release hands the grid to the popup menu. `where` names the
// handlers in error reports.
void FollowGrid(grid::FlexGrid& Grid, const std::string& where);
// The right button released over a container, or over a part of it that
// leaves the mouse to it, hands the container to the popup menu.
void FollowRightButton(QWidget& Container, const std::string& where);

// A combo that stands for a code: the ItemData of the selected entry, 0 when
// none is; setting selects the entry with the code, or none.
int32_t ComboCode(const ui::ComboBox& Combo);
void SetComboCode(ui::ComboBox& Combo, int32_t Code);

// Runs a member body; a failure is shown as "Error #<n>:<description>" with
// the caption given (the application title when empty) and the member returns.
void Reported(const std::string& where, const std::function<void()>& body, const std::string& caption = {});
// As Reported, with a blank after the colon ("Error #<n>: <description>").
void ReportedSpaced(const std::string& where, const std::function<void()>& body);

// The VALUE status text of a hovered point: Y (and X in a parametric plot)
// in percent under a percent normalisation, each followed by its profile's units.
std::string PointValueText(double X, double Y, const clsLoadshape& P,
                           const std::function<std::string(const clsLoadshape&)>& units);

// Plots each profile in turn, with "<verb> profile i of n" and the bar.
void PlotEach(const ProfileSet& Loadshapes, const std::function<void(const clsLoadshape&)>& plot,
              const std::string& verb = "Plotting");

// Runs the body with the flag set and puts the flag back afterwards, also
// after a failure.
template <class Body>
void Suppressed(bool& flag, Body&& body) {
    charttools::Guarded(flag, std::forward<Body>(body));
}

// Calls modMain.UpdateGraphToolsToolbar whenever the view becomes the active
// window (a top-level window or a child of the main window's view area).
void FollowActivation(QWidget* View);

// A view's image list (owned by parent): the program's own picture of each
// key under that key, never the desktop theme's or the style's.
ui::ImageList* KeyImages(QObject* parent, std::initializer_list<const char*> keys);

// Pixel of a position in twips (halves to even), as the chart events give them.
int32_t PixelX(double twips);
int32_t PixelY(double twips);

// The sample-time text of the status bar and the grids: "ddd mmm d, yyyy h:NnAMPM".
extern const char* const SampleTimeFormat;

}  // namespace viewframe
