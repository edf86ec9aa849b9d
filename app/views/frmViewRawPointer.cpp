// The raw view's pointer: zoom and pan drags, the point selection and the point marker.
#include "app/views/frmViewRaw.h"

#include <QRubberBand>
#include <algorithm>
#include <cmath>

#include "app/chart/modChart.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"

// ---------------------------------------------------------------- pointer

clsLoadshapeRef frmViewRaw::ProfileOfSeries(int32_t Group, int32_t Series) const {
    // Maps a chart hit back to its profile through the key held in the series label. Series
    // numbers start at 1; a number outside the labels, such as the 0 of a miss, gives null, and so
    // may a key the document does not find.
    const auto& labels = chtRaw->ChartGroups(Group).SeriesLabels();
    if (Series < 1 || Series > labels.Count()) return nullptr;
    return modMain::Document().Profiles.Find(modLoadshape::KeyFromLabel(labels.Item(Series).Text()));
}

// Stored as left, top, right, bottom, the order in which the clamps below index it. The handlers
// call this just before clamping, so a resized chart is taken into account.
void frmViewRaw::ComputePlotRect() {
    const chart::Rect r = chtRaw->PlotRect();
    plotRect_ = {r.Left, r.Top, r.Right, r.Bottom};
}

void frmViewRaw::ShowBand(bool on) {
    if (!on) {
        band_->hide();
        return;
    }
    // dragRect_ holds the start corner and then the current one, so a drag up or left has them
    // reversed. From (200, 150) to (120, 90) the band is placed at 120, 90 with size 80 by 60. The
    // minimum of 1 keeps a band visible when both corners share a coordinate.
    const int l = std::min(dragRect_[0], dragRect_[2]), r = std::max(dragRect_[0], dragRect_[2]);
    const int t = std::min(dragRect_[1], dragRect_[3]), b = std::max(dragRect_[1], dragRect_[3]);
    band_->setGeometry(l, t, std::max(1, r - l), std::max(1, b - t));
    band_->show();
}

// A press must hit a series that leads to a profile, otherwise it neither selects nor starts a
// drag. Button 1 selects and records the state that chtRaw_MouseMove and chtRaw_MouseUp work from;
// button 2 just selects, and its menu opens on release.
void frmViewRaw::chtRaw_MouseDown(int Button, int Shift, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    if (series <= 0) return;
    const clsLoadshapeRef p = ProfileOfSeries(group, series);
    if (!p) return;
    if (Button == 1) {
        modMain::SelectProfile(Variant(p->Key), static_cast<int16_t>(Shift), this);
        // Placing a label uses up the mode and returns before dragging_ is set, so the same click
        // cannot also zoom.
        if (modMain::AddLabelMode()) {
            modChart::AddChartLabel(chtRaw, group, series, point);
            modMain::AddLabelMode(false);
            return;
        }
        ComputePlotRect();
        // Holds the drag inside the plot area: with a left edge of 50, a press at x = 10 starts at
        // 50.
        const int32_t cx = modNumeric::ClampLong(x, plotRect_[0], plotRect_[2]);
        const int32_t cy = modNumeric::ClampLong(y, plotRect_[1], plotRect_[3]);
        switch (ZoomType()) {
        // The ranges at the press are kept because the axes move during the drag, and each step is
        // counted from them.
        case PAN: {
            dragRect_ = {cx, cy, cx, cy};
            const auto& ax = chtRaw->ChartArea().Axes(1);
            const auto& ay = chtRaw->ChartArea().Axes(2);
            panStartRange_ = {ax.Min(), ax.Max(), ay.Min(), ay.Max()};
            break;
        }
        // A one-axis zoom spans the full plot in the other direction, and chtRaw_MouseMove then
        // moves just the one edge.
        case ZOOMX: dragRect_ = {cx, plotRect_[1], cx, plotRect_[3]}; break;
        case ZOOMY: dragRect_ = {plotRect_[0], cy, plotRect_[2], cy}; break;
        default: dragRect_ = {cx, cy, cx, cy}; break;
        }
        // A point number has meaning only with the profile it was hit on, so the two are stored
        // together for the release.
        downPoint_ = point;
        downProfile_ = p;
        dragging_ = true;
    } else if (Button == 2) {
        modMain::SelectProfile(Variant(p->Key), -1, this);
    }
}

void frmViewRaw::chtRaw_MouseMove(int Button, int, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t region = modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    // Outside the chart area the marker and status are cleared, but dragging_ stays set, so a drag
    // resumes when the pointer comes back.
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtRaw);
        modMain::ClearStatusPanels();
        return;
    }
    if (Button == 0) {
        if (point <= 0 || series <= 0) return;
        const clsLoadshapeRef p = ProfileOfSeries(group, series);
        if (!p) return;
        const auto& data = chtRaw->ChartGroups(group).Data();
        const double vx = data.X(series, point), vy = data.Y(series, point);
        UpdateMarkers(vx, vy, group);
        UpdateStatus(*p, vx, vy, point);
    } else if (Button == 1 && dragging_) {
        ComputePlotRect();
        const int32_t cx = modNumeric::ClampLong(x, plotRect_[0], plotRect_[2]);
        const int32_t cy = modNumeric::ClampLong(y, plotRect_[1], plotRect_[3]);
        const int32_t mode = ZoomType();
        // Both corners are converted under the present axes, so their difference is the distance
        // dragged. It is applied to the range at the press, which keeps steps from adding up: a
        // start range of 0 to 100 dragged 10 units right becomes -10 to 90. The old range is not
        // saved for undo at each step.
        if (mode == PAN) {
            dragRect_[2] = cx;
            dragRect_[3] = cy;
            double x1, y1, x2, y2;
            const auto& g1 = chtRaw->ChartGroups(1);
            g1.CoordToDataCoord(dragRect_[0], dragRect_[1], x1, y1);
            g1.CoordToDataCoord(dragRect_[2], dragRect_[3], x2, y2);
            SetAxes(panStartRange_[0] - (x2 - x1), panStartRange_[1] - (x2 - x1), panStartRange_[2] + (y1 - y2),
                    panStartRange_[3] + (y1 - y2), 0, 0, false, true);
        } else {
            if (mode == ZOOMX || mode == ZOOMXY) dragRect_[2] = cx;
            if (mode == ZOOMY || mode == ZOOMXY) dragRect_[3] = cy;
            ShowBand(true);
        }
    }
}

// Finishes a drag: applies the zoom if the band is large enough, then broadcasts the samples at
// press and release. Both a click and a zoom reach the broadcast, a pan does not.
void frmViewRaw::chtRaw_MouseUp(int Button, int, float X, float Y) {
    const int32_t x = viewframe::PixelX(X), y = viewframe::PixelY(Y);
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtRaw, x, y, trackingFocus_, group, series, point, distance);
    if (Button == 2) {
        modMain::ShowPopupMenu(chtRaw);
        return;
    }
    // Without a recorded press, as after one that missed every series or placed a label, there is
    // no drag to finish.
    if (Button != 1 || !dragging_) return;
    dragging_ = false;
    const int32_t mode = ZoomType();
    if (mode == PAN) return;
    ShowBand(false);
    const double w = std::abs(dragRect_[2] - dragRect_[0]), h = std::abs(dragRect_[3] - dragRect_[1]);
    // The band's area in pixels separates a zoom from a click: 10 by 10 is still a click, 11 by 10
    // zooms.
    if (w * h > 100) {
        double x1, y1, x2, y2;
        const auto& g1 = chtRaw->ChartGroups(1);
        g1.CoordToDataCoord(dragRect_[0], dragRect_[1], x1, y1);
        g1.CoordToDataCoord(dragRect_[2], dragRect_[3], x2, y2);
        // Pixel Y grows downwards, so for a drag down and right the second corner has the lower
        // data value and y2 goes in as the minimum.
        SetAxes(x1, x2, y2, y1, 0, 0, true, true);
    }
    // In a parametric plot the X axis carries another profile's values and not time, so a span of
    // samples is not broadcast.
    if (modMain::ParametricPlot()) return;
    const clsLoadshapeRef sel = modMain::SelectedProfile();
    if (!sel) return;
    // Point numbers are samples of the profile hit; another profile gets the samples of the same times.
    auto convert = [&](const clsLoadshapeRef& from, int32_t n) {
        if (!from || from.get() == sel.get() || n <= 0) return n;
        return sel->SampleNum(from->SampleTime(n), false);
    };
    // A release away from any series falls back to the profile of the press.
    const clsLoadshapeRef upProfile = series > 0 ? ProfileOfSeries(group, series) : downProfile_;
    modMain::BroadcastSelectPoints(*sel, convert(downProfile_, downPoint_), convert(upProfile, point), this);
}

// Sets the X axis to the times of two samples of a profile. An EndPoint of 0 means the single
// point StartPoint. Nothing happens in a parametric plot or for a profile without a series.
void frmViewRaw::SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) {
    if (modMain::ParametricPlot()) return;
    int32_t g = 0, s = 0;
    FindSeries(Loadshape.Key, g, s);
    if (!g) return;
    if (EndPoint == 0) EndPoint = StartPoint;
    const auto& data = chtRaw->ChartGroups(g).Data();
    // The points are checked against the chart's series as well as the profile, because the
    // coordinates are read from the chart, which may hold fewer points. Out of range, the axes
    // stay as they are.
    if (EndPoint <= Loadshape.NumPoints(true, true) && StartPoint > 0 && EndPoint > 0 &&
        std::max(StartPoint, EndPoint) <= data.NumPoints(s)) {
        SetAxes(data.X(s, StartPoint), data.X(s, EndPoint), 0, 0, 0, 0, true, true);
    }
}

// Places the marker on one sample. A number outside the series clears the markers, while a profile
// without a series leaves them untouched.
void frmViewRaw::UpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber) {
    int32_t g = 0, s = 0;
    FindSeries(Loadshape.Key, g, s);
    if (!g) return;
    const auto& data = chtRaw->ChartGroups(g).Data();
    if (PointNumber > 0 && PointNumber <= data.NumPoints(s))
        UpdateMarkers(data.X(s, PointNumber), data.Y(s, PointNumber), g);
    else
        modChart::ClearMarkers(chtRaw);
}
