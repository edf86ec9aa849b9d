/*
 * Copies a chart's editable appearance into a plain ChartLook value and writes such a value back
 * into a chart. CaptureLook reads through getters and RestoreLook passes the same fields to the
 * matching setters, so a field added to one side must be added to the other. Small helpers carry
 * the titles, series styles and labels for both directions. The chart numbers groups, axes, series
 * and labels from 1 while the look's arrays start at 0, hence the "- 1" in the indexing. No state
 * is kept here: the caller holds the look between the two calls.
 */
#include "platform/chart/ChartLook.h"

#include <algorithm>

namespace chart {
namespace {

ChartLook::Title CaptureTitle(const TitleText& t) { return {t.Text(), t.Font(), t.IsShowing()}; }

void RestoreTitle(TitleText& t, const ChartLook::Title& look) {
    t.SetText(look.text);
    t.SetFont(look.font);
    t.SetIsShowing(look.showing);
}

ChartLook::Series CaptureSeries(const ChartGroup& g, int s) {
    const ChartStyle& st = g.Styles(s);
    ChartLook::Series look;
    look.lineColor = st.Line().GetColor();
    look.lineWidth = st.Line().Width();
    look.linePattern = st.Line().Pattern();
    look.symbolColor = st.Symbol().GetColor();
    look.symbolSize = st.Symbol().Size();
    look.symbolShape = st.Symbol().Shape();
    look.fillColor = st.Fill().GetColor();
    look.fillPattern = st.Fill().Pattern();
    look.display = g.SeriesDisplay(s);
    return look;
}

// The series number must exist in the group; RestoreLook ensures this by limiting its loop to the
// series present now.
void RestoreSeries(ChartGroup& g, int s, const ChartLook::Series& look) {
    ChartStyle& st = g.Styles(s);
    st.Line().SetColor(look.lineColor);
    st.Line().SetWidth(look.lineWidth);
    st.Line().SetPattern(look.linePattern);
    st.Symbol().SetColor(look.symbolColor);
    st.Symbol().SetSize(look.symbolSize);
    st.Symbol().SetShape(look.symbolShape);
    st.Fill().SetColor(look.fillColor);
    st.Fill().SetPattern(look.fillPattern);
    if (g.SeriesDisplay(s) != look.display) g.SetSeriesDisplay(s, look.display);
}

// Makes the collection match the saved texts in number and order. With 2 saved and 4 present,
// labels 4 and 3 are removed and 1 and 2 overwritten; with 3 saved and 1 present, the first is
// overwritten and two are added.
void RestoreLabels(SeriesLabelCollection& labels, const std::vector<std::string>& texts) {
    const int saved = static_cast<int>(texts.size());
    while (labels.Count() > saved) labels.Remove(labels.Count());
    // Count is read afresh on each pass because Add raises it, so every added text lands at
    // position i.
    for (int i = 1; i <= saved; ++i) {
        if (i <= labels.Count())
            labels.Item(i).SetText(texts[static_cast<size_t>(i - 1)]);
        else
            labels.Add(texts[static_cast<size_t>(i - 1)]);
    }
}

}  // namespace

ChartLook CaptureLook(const Chart& chart) {
    ChartLook look;
    look.header = CaptureTitle(chart.Header());
    look.footer = CaptureTitle(chart.Footer());
    look.legendShowing = chart.Legend().IsShowing();
    look.legendAnchor = chart.Legend().Anchor();
    for (int gi = 1; gi <= 2; ++gi) {
        const ChartGroup& g = chart.ChartGroups(gi);
        ChartLook::Group& group = look.groups[gi - 1];
        group.type = g.ChartType();
        group.stacked = g.IsStacked();
        // Labels and series are counted separately, since a group may hold more or fewer labels
        // than series.
        for (int i = 1; i <= g.SeriesLabels().Count(); ++i) group.labels.push_back(g.SeriesLabels().Item(i).Text());
        for (int s = 1; s <= g.Data().NumSeries(); ++s) group.series.push_back(CaptureSeries(g, s));
    }
    for (int ai = 1; ai <= 3; ++ai) {
        const Axis& a = chart.ChartArea().Axes(ai);
        ChartLook::AxisLook& axis = look.axes[ai - 1];
        axis.title = CaptureTitle(a.Title());
        // The bound and its default flag are saved apart, so an automatic axis also gets back the
        // fixed value stored behind it.
        axis.min = a.FixedMin();
        axis.max = a.FixedMax();
        axis.minDefault = a.MinIsDefault();
        axis.maxDefault = a.MaxIsDefault();
        axis.annotation = a.AnnotationMethod();
        axis.numberFormat = a.NumberFormat();
        axis.precision = a.Precision();
        axis.timeFormat = a.TimeScale().Format();
        axis.grid = a.GridIsShowing();
    }
    const View3DPart& v = chart.ChartArea().View3D();
    look.depth = v.Depth();
    look.elevation = v.Elevation();
    look.rotation = v.Rotation();
    look.shading = v.Shading();
    look.background = chart.Interior().BackgroundColor();
    look.plotBackground = chart.ChartArea().PlotArea().Interior().BackgroundColor();
    return look;
}

void RestoreLook(Chart& chart, const ChartLook& look) {
    // The named object keeps the batch open until the function returns, also when a setter throws;
    // an unnamed temporary would end it on this line.
    const BatchScope batch(chart);

    RestoreTitle(chart.Header(), look.header);
    RestoreTitle(chart.Footer(), look.footer);
    chart.Legend().SetIsShowing(look.legendShowing);
    chart.Legend().SetAnchor(look.legendAnchor);
    for (int gi = 1; gi <= 2; ++gi) {
        ChartGroup& g = chart.ChartGroups(gi);
        const ChartLook::Group& group = look.groups[gi - 1];
        // Type, stacking and display touch the data ranges: set only when changed.
        if (g.ChartType() != group.type) g.SetChartType(group.type);
        if (g.IsStacked() != group.stacked) g.SetIsStacked(group.stacked);
        RestoreLabels(g.SeriesLabels(), group.labels);
        // The chart may have gained or lost series since the capture. With 5 saved and 3 present,
        // the first 3 are restored; with 3 saved and 5 present, series 4 and 5 keep their current
        // style.
        const int n = std::min(g.Data().NumSeries(), static_cast<int>(group.series.size()));
        for (int s = 1; s <= n; ++s) RestoreSeries(g, s, group.series[static_cast<size_t>(s - 1)]);
    }
    for (int ai = 1; ai <= 3; ++ai) {
        Axis& a = chart.ChartArea().Axes(ai);
        const ChartLook::AxisLook& axis = look.axes[ai - 1];
        RestoreTitle(a.Title(), axis.title);
        // The fixed bound first: it clears the default flag, which follows.
        a.SetMin(axis.min);
        // For a saved minimum of 0 with the default flag on, SetMin(0) leaves the axis fixed and
        // this call makes it automatic again. In the opposite order it would stay fixed at 0.
        a.SetMinIsDefault(axis.minDefault);
        a.SetMax(axis.max);
        a.SetMaxIsDefault(axis.maxDefault);
        a.SetAnnotationMethod(axis.annotation);
        a.SetNumberFormat(axis.numberFormat);
        a.SetPrecision(axis.precision);
        a.TimeScale().SetFormat(axis.timeFormat);
        a.SetGridIsShowing(axis.grid);
    }
    View3DPart& v = chart.ChartArea().View3D();
    v.SetDepth(look.depth);
    v.SetElevation(look.elevation);
    v.SetRotation(look.rotation);
    v.SetShading(look.shading);
    chart.Interior().SetBackgroundColor(look.background);
    chart.ChartArea().PlotArea().Interior().SetBackgroundColor(look.plotBackground);
}

}  // namespace chart
