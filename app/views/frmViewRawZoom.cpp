// The raw view's zoom, scale and scroll: autoscale, set scale, zoom and its undo, the toolbar and scroll bars.
#include "app/views/frmViewRaw.h"

#include <QScrollBar>

#include "app/chart/modChart.h"
#include "app/charttools/frmSetChartScale.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmViewRawTime.h"
#include "platform/chart/Chart2D.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

using rawview::OneDay;

}  // namespace

// ---------------------------------------------------------------- zoom, scale, scroll

void frmViewRaw::Autoscale(chart::Chart2D*, int32_t& Axes) { Autoscale(Axes, true); }

// Axes is a bit mask: 1 for X, 2 for Y, 4 for the second Y axis. Each selected axis gets its data
// range and the others are passed as 0, 0. A mask of 6 fills r[2] to r[5] and leaves the X pair at
// zero.
void frmViewRaw::Autoscale(int32_t Axes, bool SaveOldValues) {
    double r[6] = {0, 0, 0, 0, 0, 0};
    for (int a = 0; a < 3; ++a)
        if (Axes & (1 << a)) {
            r[2 * a] = chtRaw->ChartArea().Axes(a + 1).DataMin();
            r[2 * a + 1] = chtRaw->ChartArea().Axes(a + 1).DataMax();
        }
    // Scaling all three axes starts afresh: the undo steps are dropped and the old range is not
    // saved, whatever SaveOldValues says.
    if (Axes == 7) {
        zoomStack_.clear();
        SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], false, true);
    } else {
        SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], SaveOldValues, true);
    }
}

void frmViewRaw::SetScale(chart::Chart2D*, int32_t& BoundType) { SetScale(BoundType); }

// BoundType 0 uses the ranges passed in or asks for them, 6 to 9 choose a preset X range, and
// other values pass zeros for every bound.
void frmViewRaw::SetScale(int32_t BoundType, double XMin, double XMax, double YMin, double YMax, double Y2Min,
                          double Y2Max) {
    if (BoundType == 0) {
        // One nonzero bound is enough to count as a given range. With all six at zero, as in a
        // call with BoundType alone, the user is asked.
        if (XMin != 0 || XMax != 0 || YMin != 0 || YMax != 0 || Y2Min != 0 || Y2Max != 0) {
            SetAxes(XMin, XMax, YMin, YMax, Y2Min, Y2Max, true, true);
            return;
        }
        std::array<double, 6> r{};
        bool ok;
        // When scaleDialog is set it takes the place of the form: it fills r and returns whether
        // to apply it.
        if (scaleDialog) {
            ok = scaleDialog(*chtRaw, r);
        } else {
            auto* dlg = ui::Load<frmSetChartScale>();
            // Unloads the form on leaving the block, also after an exception. The bounds must
            // therefore be copied into r before the block ends.
            struct Unload {
                frmSetChartScale* d;
                ~Unload() { ui::Unload(d); }
            } unload{dlg};
            dlg->ShowSetScale(*chtRaw, false, 7);
            ok = !dlg->Cancelled();
            if (ok) r = {dlg->XMin(), dlg->XMax(), dlg->YMin(), dlg->YMax(), dlg->Y2Min(), dlg->Y2Max()};
        }
        if (ok) SetAxes(r[0], r[1], r[2], r[3], r[4], r[5], true, false);
        return;
    }
    // The toolbar menu sends 6, 7, 8 and 9 for the last 24 hours, 48 hours, 7 days and 30 days.
    if (BoundType >= 6 && BoundType <= 9) {
        double mn = 0, mx = 0;
        modChart::PresetAxisRange(chtRaw, Variant("X"), BoundType, mn, mx);
        SetAxes(mn, mx, 0, 0, 0, 0, true, true);
        return;
    }
    SetAxes(0, 0, 0, 0, 0, 0, true, true);
}

// Moves both ends of an axis by 5 percent of its span: 0 to 100 becomes 5 to 95 zooming in and -5
// to 105 zooming out. The two are not exact inverses, since zooming out again from 5 to 95 gives
// 0.5 to 99.5.
void frmViewRaw::ZoomBy(bool in) {
    double r[4] = {0, 0, 0, 0};
    const int32_t mode = ZoomType();
    const double f = in ? 0.05 : -0.05;
    // Modes other than ZOOMX and ZOOMY, PAN included, change both axes.
    if (mode != ZOOMY) {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double span = a.Max() - a.Min();
        r[0] = a.Min() + f * span;
        r[1] = a.Max() - f * span;
    }
    if (mode != ZOOMX) {
        const auto& a = chtRaw->ChartArea().Axes(2);
        const double span = a.Max() - a.Min();
        r[2] = a.Min() + f * span;
        r[3] = a.Max() - f * span;
    }
    // X is in seconds on a time axis, and a range still a day or longer moves another half day at
    // each end. Zooming in on 10 days leaves 9 after the 5 percent and 8 after this step.
    if (r[1] - r[0] >= OneDay && !modMain::ParametricPlot()) {
        r[0] += in ? OneDay / 2 : -OneDay / 2;
        r[1] -= in ? OneDay / 2 : -OneDay / 2;
    }
    SetAxes(r[0], r[1], r[2], r[3], 0, 0, true, true);
}

void frmViewRaw::ZoomIn() { ZoomBy(true); }
void frmViewRaw::ZoomOut() { ZoomBy(false); }

// Returns to the last saved X and Y ranges, stored as X minimum, X maximum, Y minimum, Y maximum.
// With nothing saved it beeps.
void frmViewRaw::ZoomUndo() {
    if (zoomStack_.empty()) {
        ui::prompts().Beep();
        return;
    }
    const auto last = zoomStack_.back();
    // Applied without saving the present range; otherwise the undo would add an entry and the pop
    // below would remove that one instead.
    SetAxes(last[0], last[1], last[2], last[3], 0, 0, false, true);
    zoomStack_.pop_back();
}

void frmViewRaw::tbToolbar_ButtonClick(const std::string& Key) {
    viewframe::Reported("frmViewRaw.tbToolbar_ButtonClick", [&] {
        // The mode buttons need no action here, because the pointer handlers and ZoomBy read
        // ZoomType() when they run.
        if (Key == "ZOOMX" || Key == "ZOOMY" || Key == "ZOOMXY" || Key == "PAN") return;
        if (Key == "ZOOMIN") return ZoomIn();
        if (Key == "ZOOMOUT") return ZoomOut();
        if (Key == "ZOOMUNDO") return ZoomUndo();
        if (Key == "AUTOSCALE") return Autoscale(7, true);
        if (Key == "SETSCALE") return SetScale(0);
        ui::prompts().Beep();
    });
}

void frmViewRaw::tbToolbar_ButtonMenuClick(const std::string& Key) {
    viewframe::Reported("frmViewRaw.tbToolbar_ButtonMenuClick", [&] {
        if (Key == "AUTOSCALEX") return Autoscale(1, true);
        // 6 combines the bits of both value axes, 2 and 4.
        if (Key == "AUTOSCALEY") return Autoscale(6, true);
        if (Key == "AUTOSCALEXY") return Autoscale(7, true);
        if (Key == "LAST24HOURS") return SetScale(6);
        if (Key == "LAST48HOURS") return SetScale(7);
        if (Key == "LAST7DAYS") return SetScale(8);
        if (Key == "LAST30DAYS") return SetScale(9);
        ui::prompts().Beep();
    });
}

// Moves the X window to the scroll bar's position and keeps its width. The bar counts whole days
// from BaseDate on a time axis, and 0 to 32767 across the data range in a parametric plot. The
// move is not saved for undo.
void frmViewRaw::scrRawX_Change() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawX_Change", [&] {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double mn = a.Min(), mx = a.Max(), p = scrRawX->value();
        double newMin;
        if (modMain::ParametricPlot()) {
            newMin = a.DataMin() + (a.DataMax() - a.DataMin()) * p / 32767;
        } else {
            // With days 10 to 12 in view, a bar value of 20 is held to day 12 and shows 12 to 14,
            // while a value of 3 is held to day 8 and shows 8 to 10.
            newMin = p * OneDay;
            // A click moves at most one window.
            if (newMin > mx)
                newMin = mx;
            else if (newMin < mn - (mx - mn))
                newMin = mn - (mx - mn);
        }
        SetAxes(newMin, newMin + (mx - mn), 0, 0, 0, 0, false, true);
    });
}

// Follows the slider while it is dragged, so unlike scrRawX_Change it does not limit the move to
// one window.
void frmViewRaw::scrRawX_Scroll() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawX_Scroll", [&] {
        const auto& a = chtRaw->ChartArea().Axes(1);
        const double mn = a.Min(), mx = a.Max(), p = scrRawX->value();
        const double newMin = modMain::ParametricPlot() ? a.DataMin() + (a.DataMax() - a.DataMin()) * p / 32767
                                                        : p * OneDay;
        SetAxes(newMin, newMin + (mx - mn), 0, 0, 0, 0, false, true);
    });
}

void frmViewRaw::scrRawY_Change() {
    if (!SuppressEvents) scrRawY_Scroll();
}

// Maps the bar's 0 to 32767 onto the data range of the Y axis to get the new minimum, then adds
// the present height so that scrolling does not change the scale.
void frmViewRaw::scrRawY_Scroll() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.scrRawY_Scroll", [&] {
        const auto& a = chtRaw->ChartArea().Axes(2);
        const double d0 = a.DataMin(), d1 = a.DataMax();
        const double newMin = d0 + (d1 - d0) * scrRawY->value() / 32767;
        SetAxes(0, 0, newMin, newMin + (a.Max() - a.Min()), 0, 0, false, true);
    });
}

// The plot controls are usable while at least one profile is visible. UpdateData and UpdateDisplay
// call this after visibility may have changed.
void frmViewRaw::UpdateToolbar() {
    const bool enabled = !modMain::VisibleProfiles().Empty();
    vsToolbar->setEnabled(enabled);
    cboPlotDemand->setEnabled(enabled);
    for (const char* key : {"ZOOMX", "ZOOMY", "ZOOMXY", "PAN", "ZOOMIN", "ZOOMOUT", "ZOOMUNDO", "AUTOSCALE", "SETSCALE"})
        tbToolbar->setButtonEnabled(key, enabled);
}

// YValues reads the demand choice, so a change alters every profile's Y data and needs the full
// refill of UpdateData, not just UpdateDisplay.
void frmViewRaw::cboPlotDemand_Click() {
    if (SuppressEvents) return;
    viewframe::Reported("frmViewRaw.cboPlotDemand_Click", [&] {
        const ProfileSet all = modMain::Document().Profiles;
        UpdateData(all);
    });
}
