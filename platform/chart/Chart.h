#pragma once
// The chart control's object model: two chart groups of series (numbered from
// 1) with X and Y values, three axes with time scales, marker lines, chart
// labels, alarm zones, legend, header and footer, 3-D view and the hit test.
// No Qt here: ChartPainter draws a Chart, Chart2D shows one on a form.
//
// Every setter tells the chart what changed, so a shown chart repaints once
// per change (or once when batch mode ends) and keeps its caches in step.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Prompts.h"  // ui::FontSpec

namespace chart {

// A point whose X or Y is this value is a hole: not drawn, breaks the line,
// not counted in the data ranges.
constexpr double Hole = 1e308;

// Colours are 0x00BBGGRR; -1 means "none set" where a member allows it.
using Color = long;

namespace charttype {
constexpr int Plot = 1, Bar = 2, Pie = 3, StackingBar = 4, Area = 5;
}
namespace datalayout {
constexpr int Array = 1;    // every series uses the X values of series 1
constexpr int General = 2;  // X values per series
}
namespace display {
constexpr int Show = 1, Hide = 2, Exclude = 3;  // Hide: not drawn, counted in ranges
}
namespace annotation {
constexpr int Values = 0, ValueLabels = 2, TimeLabels = 3;
}
namespace numberformat {
constexpr int General = 1, Currency = 6, Percent = 7;
}
namespace timeunit {
constexpr int Seconds = 1, Minutes = 2, Hours = 3, Days = 4, Weeks = 5, Months = 6, Years = 7;
}
namespace linepattern {
constexpr int None = 1, Solid = 2, LongDash = 3, Dotted = 4, ShortDash = 5, LongShortLong = 6,
              DashDot = 7;
}
namespace symbolshape {
constexpr int None = 1, Dot = 2, Box = 3, Triangle = 4, Diamond = 5, Star = 6, VerticalLine = 7,
              HorizontalLine = 8, Cross = 9, Circle = 10, Square = 11, InvertedTriangle = 12,
              DiagonalCross = 13, OpenTriangle = 14, OpenDiamond = 15, OpenInvertedTriangle = 16;
}
// Fill patterns 1-17: 1 none, 2 solid, 3 25%, 4 50%, 5 75%, 6 horizontal stripe,
// 7 vertical stripe, 8 45-degree stripe, 9 135-degree stripe, 10 diagonal hatch,
// 11 cross hatch, 12 backward diagonal, 13 cross, 14 forward diagonal,
// 15 horizontal, 16 vertical, 17 light dots.
namespace fillpattern {
constexpr int None = 1, Solid = 2;
}
namespace focus {
constexpr int X = 1, XY = 3;
}
// Region codes of the hit test. -100: the position lies in the chart area (the
// plot and its axes), so the returned point is a hit.
namespace region {
constexpr int ChartArea = -100, Header = -102, Footer = -103, Legend = -104,
              Background = -105, Outside = -106;
}
namespace anchor {
constexpr int Home = 0, East = 1, West = 2, North = 16, NorthEast = 17, NorthWest = 18,
              South = 32, SouthEast = 33, SouthWest = 34, Best = 256;
}
namespace attach {
constexpr int None = 0, DataIndex = 2;
}
namespace shading {
constexpr int Color = 1, Dithered = 2, None = 3;
}
// Plot-area image layouts.
namespace imagelayout {
constexpr int Natural = 0, Centered = 1, Tiled = 2, Fit = 3, Stretched = 4;
}
// Action-map entries, as window messages and the chart's interactive actions.
namespace action {
constexpr int MouseMove = 512, LeftDown = 513, LeftUp = 514;
constexpr int ModLeftButton = 1, ModRightButton = 2, ModShift = 4, ModControl = 8,
              ModMiddleButton = 16;
constexpr int StartInteractive = 1, EndInteractive = 2, Rotate = 3;
constexpr int ShowProperties = 11;  // the chart's own property editor
}
// Errors the chart raises (as RuntimeError).
namespace chartErr {
constexpr long InvalidValue = 380;      // a code outside its range
constexpr long NameTaken = 10003;       // renaming an alarm zone to a name in use
constexpr long DuplicateName = 10006;   // adding an alarm zone with a name in use
}

class Chart;
class AlarmZoneCollection;
class MinMaxIndex;
struct ChartLayout;

struct Rect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
};

// Text extents in pixels; the chart lays itself out with it. Chart2D installs
// one that asks Qt's font metrics; the default estimates from the point size.
struct TextSize {
    int width = 0, height = 0;
};
using TextMeasurer = std::function<TextSize(const ui::FontSpec&, std::string_view)>;

// Common base: a part of a chart that reports its changes to the chart.
class ChartPart {
public:
    ChartPart(const ChartPart&) = delete;
    ChartPart& operator=(const ChartPart&) = delete;

protected:
    explicit ChartPart(Chart* owner) : owner_(owner) {}
    ~ChartPart() = default;
    void Changed(int what) const;
    Chart* owner_;
};

// ---- titles, interiors -------------------------------------------------------------------

class TitleText : public ChartPart {
public:
    explicit TitleText(Chart* owner, bool showing = true);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);  // "\n" or "\r\n" separate lines
    const ui::FontSpec& Font() const { return font_; }
    void SetFont(const ui::FontSpec& font);
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);

private:
    std::string text_;
    ui::FontSpec font_;
    bool showing_;
};

class ImagePart : public ChartPart {
public:
    explicit ImagePart(Chart* owner) : ChartPart(owner) {}
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string path);  // "" shows no image
    int Layout() const { return layout_; }
    void SetLayout(int code);            // imagelayout
    int LayoutOption() const { return option_; }
    void SetLayoutOption(int value);     // stored with the layout; no effect on drawing

private:
    std::string fileName_;
    int layout_ = imagelayout::Stretched;
    int option_ = 0;
};

class InteriorPart : public ChartPart {
public:
    InteriorPart(Chart* owner, Color background);
    Color BackgroundColor() const { return back_; }
    void SetBackgroundColor(Color c);
    Color ForegroundColor() const { return fore_; }
    void SetForegroundColor(Color c);
    ImagePart& Image() { return image_; }
    const ImagePart& Image() const { return image_; }

private:
    Color back_;
    Color fore_ = 0x000000;
    ImagePart image_;
};

// ---- series data, styles, labels ---------------------------------------------------------

class ChartData : public ChartPart {
public:
    ChartData(Chart* owner, int group);
    ~ChartData();

    int Layout() const { return layout_; }
    void SetLayout(int code);  // datalayout
    int NumSeries() const { return static_cast<int>(series_.size()); }
    void SetNumSeries(int n);  // new series are empty, with default styles
    // Number of points of a series: the length of its Y vector.
    int NumPoints(int series) const;
    void SetNumPoints(int series, int n);  // new points are holes
    // In the array layout X reads and writes the X values of series 1.
    double X(int series, int point) const;
    void SetX(int series, int point, double x);
    double Y(int series, int point) const;
    void SetY(int series, int point, double y);
    // Whole vectors at once. Y sets the series' number of points; X in the array
    // layout replaces the shared X values of series 1.
    void CopyXVectorIn(int series, std::vector<double> values);
    void CopyYVectorIn(int series, std::vector<double> values);
    // Read-only views for fast readers (hit test, drawing, summaries).
    const std::vector<double>& XValues(int series) const;  // shared X in the array layout
    const std::vector<double>& YValues(int series) const;
    double HoleValue() const { return Hole; }

    // Internal: true when the X values used by the series never decrease and
    // hold no hole, so that searches may bisect.
    bool XIsMonotone(int series) const;
    // Internal: an index of the extremes of a long series' Y values (built on
    // first use, dropped when the values change); null for short series.
    const MinMaxIndex* YIndex(int series) const;

private:
    friend class Chart;
    friend class ChartGroup;
    struct Series;
    Series& At(int series);
    const Series& At(int series) const;
    int group_;
    int layout_ = datalayout::Array;
    std::vector<std::unique_ptr<Series>> series_;
};

class LineStyle : public ChartPart {
public:
    LineStyle(Chart* owner, Color c) : ChartPart(owner), color_(c) {}
    Color GetColor() const { return color_; }
    void SetColor(Color c);
    int Width() const { return width_; }
    void SetWidth(int px);
    int Pattern() const { return pattern_; }
    void SetPattern(int code);  // linepattern

private:
    Color color_;
    int width_ = 1;
    int pattern_ = linepattern::Solid;
};

class SymbolStyle : public ChartPart {
public:
    SymbolStyle(Chart* owner, Color c) : ChartPart(owner), color_(c) {}
    Color GetColor() const { return color_; }
    void SetColor(Color c);
    int Size() const { return size_; }
    void SetSize(int px);
    int Shape() const { return shape_; }
    void SetShape(int code);  // symbolshape

private:
    Color color_;
    int size_ = 2;
    int shape_ = symbolshape::None;
};

class FillStyle : public ChartPart {
public:
    FillStyle(Chart* owner, Color c) : ChartPart(owner), color_(c) {}
    Color GetColor() const { return color_; }
    void SetColor(Color c);
    int Pattern() const { return pattern_; }
    void SetPattern(int code);  // fillpattern 1-17

private:
    Color color_;
    int pattern_ = fillpattern::Solid;
};

class ChartStyle {
public:
    ChartStyle(Chart* owner, Color c) : line_(owner, c), symbol_(owner, c), fill_(owner, c) {}
    LineStyle& Line() { return line_; }
    const LineStyle& Line() const { return line_; }
    SymbolStyle& Symbol() { return symbol_; }
    const SymbolStyle& Symbol() const { return symbol_; }
    FillStyle& Fill() { return fill_; }
    const FillStyle& Fill() const { return fill_; }

private:
    LineStyle line_;
    SymbolStyle symbol_;
    FillStyle fill_;
};

class SeriesLabel : public ChartPart {
public:
    SeriesLabel(Chart* owner, std::string text) : ChartPart(owner), text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

private:
    std::string text_;
};

class SeriesLabelCollection : public ChartPart {
public:
    explicit SeriesLabelCollection(Chart* owner) : ChartPart(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    SeriesLabel& Item(int index);  // from 1; error 9 outside
    const SeriesLabel& Item(int index) const;
    SeriesLabel& Add(std::string text);  // appends
    void Remove(int index);
    void RemoveAll();

private:
    std::vector<std::unique_ptr<SeriesLabel>> items_;
};

// ---- chart groups -----------------------------------------------------------------------

class ChartGroup : public ChartPart {
public:
    ChartGroup(Chart* owner, int id);
    int Id() const { return id_; }
    int ChartType() const { return type_; }
    void SetChartType(int code);  // charttype
    bool IsStacked() const { return stacked_; }
    void SetIsStacked(bool on);
    ChartData& Data() { return data_; }
    const ChartData& Data() const { return data_; }
    // Style of a series (1..NumSeries).
    ChartStyle& Styles(int series);
    const ChartStyle& Styles(int series) const;
    // Display state of a series (1..NumSeries): display::Show, Hide, Exclude.
    int SeriesDisplay(int series) const;
    void SetSeriesDisplay(int series, int state);
    SeriesLabelCollection& SeriesLabels() { return labels_; }
    const SeriesLabelCollection& SeriesLabels() const { return labels_; }

    // Nearest drawn point to the pixel (x, y) of the control: focus 1 measures
    // along X only, any other focus along X and Y. Series and point are 0 when the
    // group draws no point. Returns the region code of the position.
    long CoordToDataIndex(int x, int y, int focus, long& series, long& point,
                          long& distance) const;
    // Data values of this group (X, and Y on the group's axis) to pixels and back.
    void DataCoordToCoord(double x, double y, long& px, long& py) const;
    void CoordToDataCoord(int px, int py, double& x, double& y) const;

private:
    int id_;
    int type_ = charttype::Plot;
    bool stacked_ = false;
    ChartData data_;
    SeriesLabelCollection labels_;
};

// ---- axes -------------------------------------------------------------------------------

class TimeScalePart : public ChartPart {
public:
    explicit TimeScalePart(Chart* owner) : ChartPart(owner) {}
    // Base date as an OLE date (days since 30 December 1899).
    double Base() const { return base_; }
    void SetBase(double oleDate);
    int Unit() const { return unit_; }
    void SetUnit(int code);  // timeunit
    // strftime-like text (%a %A %b %B %d %H %I %j %m %M %p %S %y %Y %%); empty
    // means the chart picks a format that suits the tick spacing. Ticks of a
    // given format lie no closer than its finest field ("%A": a day apart).
    // Names and AM/PM come from the program's regional settings (Locale).
    const std::string& Format() const { return format_; }
    void SetFormat(std::string format);

    // Axis value (time units since Base) to OLE date, and back.
    double ValueToDate(double value) const;
    double DateToValue(double oleDate) const;
    // A date formatted by a format text as above; an empty format gives the
    // short date and the time.
    std::string FormatDate(double oleDate, std::string_view format) const;

private:
    double base_ = 29221.0;  // 1 January 1980
    int unit_ = timeunit::Seconds;
    std::string format_;
};

class ValueLabel : public ChartPart {
public:
    ValueLabel(Chart* owner, double value, std::string text)
        : ChartPart(owner), value_(value), text_(std::move(text)) {}
    double Value() const { return value_; }
    void SetValue(double v);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

private:
    double value_;
    std::string text_;
};

class ValueLabelCollection : public ChartPart {
public:
    explicit ValueLabelCollection(Chart* owner) : ChartPart(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    ValueLabel& Item(int index);
    const ValueLabel& Item(int index) const;
    ValueLabel& Add(double value, std::string text);
    void Remove(int index);
    void RemoveAll();

private:
    std::vector<std::unique_ptr<ValueLabel>> items_;
};

class Axis : public ChartPart {
public:
    Axis(Chart* owner, int id);
    int Id() const { return id_; }  // 1 X, 2 Y, 3 Y2

    // Displayed range. A bound whose default flag is set follows the data.
    double Min() const;
    void SetMin(double v);  // clears the default flag
    bool MinIsDefault() const { return minDefault_; }
    void SetMinIsDefault(bool on);
    double Max() const;
    void SetMax(double v);
    bool MaxIsDefault() const { return maxDefault_; }
    void SetMaxIsDefault(bool on);
    // The bounds kept while the default flags are set, so that they can be put back.
    double FixedMin() const { return min_; }
    double FixedMax() const { return max_; }
    // Range of the counted data on this axis: series shown or hidden but not
    // excluded, holes left out; X covers both groups, Y group 1, Y2 group 2.
    // 0 and 0 when nothing counts.
    double DataMin() const;
    double DataMax() const;

    TitleText& Title() { return title_; }
    const TitleText& Title() const { return title_; }
    bool IsReversed() const { return reversed_; }
    void SetIsReversed(bool on);
    int AnnotationMethod() const { return annotation_; }
    void SetAnnotationMethod(int code);  // annotation
    int NumberFormat() const { return format_; }
    void SetNumberFormat(int code);      // numberformat
    int Precision() const { return precision_; }
    void SetPrecision(int decimals);     // -1: from the tick spacing
    ValueLabelCollection& ValueLabels() { return valueLabels_; }
    const ValueLabelCollection& ValueLabels() const { return valueLabels_; }
    TimeScalePart& TimeScale() { return timeScale_; }
    const TimeScalePart& TimeScale() const { return timeScale_; }
    const ui::FontSpec& Font() const { return font_; }
    void SetFont(const ui::FontSpec& font);
    // Grid lines across the plot at the axis's ticks.
    bool GridIsShowing() const { return grid_; }
    void SetGridIsShowing(bool on);

    // A value as the axis labels show it (number format and precision).
    std::string FormatValue(double v, double tickStep = 0) const;
    // Value labels written by the owner instead (value, tick spacing); an
    // empty function gives back the number format.
    using LabelFormat = std::function<std::string(double value, double tickStep)>;
    void SetLabelFormat(LabelFormat format);
    bool HasLabelFormat() const { return static_cast<bool>(labelFormat_); }

private:
    int id_;
    double min_ = 0, max_ = 1;
    bool minDefault_ = true, maxDefault_ = true;
    TitleText title_;
    bool reversed_ = false;
    int annotation_ = annotation::Values;
    int format_ = numberformat::General;
    int precision_ = -1;
    LabelFormat labelFormat_;
    ValueLabelCollection valueLabels_;
    TimeScalePart timeScale_;
    ui::FontSpec font_;
    bool grid_ = false;
};

// ---- chart area parts -------------------------------------------------------------------

class Marker : public ChartPart {
public:
    Marker(Chart* owner, bool vertical) : ChartPart(owner), vertical_(vertical) {}
    bool IsVertical() const { return vertical_; }  // "X" is vertical
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);
    // X value for "X", Y value (on the attached group's axis) for "Y".
    double Value() const { return value_; }
    void SetValue(double v);
    int ChartGroup() const { return group_; }
    void SetChartGroup(int group);
    Color GetColor() const { return color_; }
    void SetColor(Color c);

private:
    bool vertical_;
    bool showing_ = false;
    double value_ = 0;
    int group_ = 1;
    Color color_ = 0x000000;
};

class View3DPart : public ChartPart {
public:
    explicit View3DPart(Chart* owner) : ChartPart(owner) {}
    int Depth() const { return depth_; }  // 0: flat
    void SetDepth(int v);
    int Elevation() const { return elevation_; }
    void SetElevation(int degrees);
    int Rotation() const { return rotation_; }
    void SetRotation(int degrees);
    int Shading() const { return shading_; }
    void SetShading(int code);  // shading

private:
    int depth_ = 0, elevation_ = 0, rotation_ = 0;
    int shading_ = shading::Color;
};

class AlarmZone : public ChartPart {
public:
    AlarmZone(Chart* owner, AlarmZoneCollection* zones, std::string name);
    const std::string& Name() const { return name_; }
    void SetName(std::string name);  // error 10003 when another zone has the name
    double UpperExtent() const { return upper_; }
    void SetUpperExtent(double v);
    double LowerExtent() const { return lower_; }
    void SetLowerExtent(double v);
    int Pattern() const { return pattern_; }
    void SetPattern(int code);  // fill pattern 1-17
    Color ForegroundColor() const { return fore_; }
    void SetForegroundColor(Color c);  // -1: none set
    Color BackgroundColor() const { return back_; }
    void SetBackgroundColor(Color c);
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);

private:
    AlarmZoneCollection* zones_;
    std::string name_;
    double upper_ = 0, lower_ = 0;
    int pattern_ = fillpattern::Solid;
    Color fore_ = -1, back_ = -1;
    bool showing_ = true;
};

class AlarmZoneCollection : public ChartPart {
public:
    explicit AlarmZoneCollection(Chart* owner) : ChartPart(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    AlarmZone& Item(int index);
    const AlarmZone& Item(int index) const;
    AlarmZone& Add(std::string name);  // error 10006 when the name is in use
    void Remove(int index);
    void RemoveAll();
    // Names compare without regard to case.
    bool NameInUse(std::string_view name, const AlarmZone* except = nullptr) const;

private:
    std::vector<std::unique_ptr<AlarmZone>> items_;
};

class PlotAreaPart {
public:
    explicit PlotAreaPart(Chart* owner) : interior_(owner, 0xFFFFFF) {}
    InteriorPart& Interior() { return interior_; }
    const InteriorPart& Interior() const { return interior_; }

private:
    InteriorPart interior_;
};

class ChartAreaPart : public ChartPart {
public:
    explicit ChartAreaPart(Chart* owner);
    // 1 or "X", 2 or "Y", 3 or "Y2" (names without regard to case).
    Axis& Axes(int index);
    const Axis& Axes(int index) const;
    Axis& Axes(std::string_view name);
    const Axis& Axes(std::string_view name) const;
    // "X" (vertical line) and "Y" (horizontal line).
    Marker& Markers(std::string_view name);
    const Marker& Markers(std::string_view name) const;
    View3DPart& View3D() { return view3d_; }
    const View3DPart& View3D() const { return view3d_; }
    AlarmZoneCollection& AlarmZones() { return zones_; }
    const AlarmZoneCollection& AlarmZones() const { return zones_; }
    PlotAreaPart& PlotArea() { return plot_; }
    const PlotAreaPart& PlotArea() const { return plot_; }
    // False leaves no plot area and no axes: a legend-only chart.
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);

private:
    std::unique_ptr<Axis> axes_[3];
    Marker markerX_, markerY_;
    View3DPart view3d_;
    AlarmZoneCollection zones_;
    PlotAreaPart plot_;
    bool showing_ = true;
};

class LegendPart : public ChartPart {
public:
    explicit LegendPart(Chart* owner) : ChartPart(owner), title_(owner) {}
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);
    // Side of the chart the legend lies on: anchor::East, West, North or South.
    int Anchor() const { return anchor_; }
    void SetAnchor(int code);
    TitleText& Title() { return title_; }
    const TitleText& Title() const { return title_; }
    const ui::FontSpec& Font() const { return font_; }
    void SetFont(const ui::FontSpec& font);

private:
    bool showing_ = false;
    int anchor_ = anchor::East;
    TitleText title_;
    ui::FontSpec font_;
};

// ---- chart labels -----------------------------------------------------------------------

struct DataIndex {
    long ChartGroup = 0, Series = 0, Point = 0;
    friend bool operator==(const DataIndex&, const DataIndex&) = default;
};

class ChartLabel : public ChartPart {
public:
    explicit ChartLabel(Chart* owner) : ChartPart(owner) {}
    int AttachMethod() const { return attach_; }
    void SetAttachMethod(int code);  // attach
    const DataIndex& AttachDataIndex() const { return index_; }
    void SetAttachDataIndex(const DataIndex& index);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    const ui::FontSpec& Font() const { return font_; }
    void SetFont(const ui::FontSpec& font);
    int Anchor() const { return anchor_; }
    void SetAnchor(int code);  // anchor
    int Offset() const { return offset_; }  // pixels between the point and the label
    void SetOffset(int px);
    bool IsConnected() const { return connected_; }
    void SetIsConnected(bool on);
    bool IsShowing() const { return showing_; }
    void SetIsShowing(bool on);

private:
    int attach_ = attach::None;
    DataIndex index_;
    std::string text_;
    ui::FontSpec font_;
    int anchor_ = anchor::Best;
    int offset_ = 10;
    bool connected_ = false;
    bool showing_ = true;
};

class ChartLabelCollection : public ChartPart {
public:
    explicit ChartLabelCollection(Chart* owner) : ChartPart(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    ChartLabel& Item(int index);
    const ChartLabel& Item(int index) const;
    ChartLabel& Add();  // at the end
    void Remove(int index);
    void RemoveAll();

private:
    std::vector<std::unique_ptr<ChartLabel>> items_;
};

// ---- mouse action map -------------------------------------------------------------------

struct ActionMapEntry {
    int Message = 0, Modifier = 0, KeyCode = 0, Action = 0;
};

// What mouse input does to the chart itself. Empty at first: the chart does
// nothing on its own until entries are added (e.g. a left drag that rotates).
class ActionMapCollection : public ChartPart {
public:
    explicit ActionMapCollection(Chart* owner) : ChartPart(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    const ActionMapEntry& Item(int index) const;
    void Add(int message, int modifier, int keyCode, int action);
    void RemoveAll();
    // The action mapped to the input, 0 when none.
    int Find(int message, int modifier, int keyCode) const;

private:
    std::vector<ActionMapEntry> items_;
};

// ---- the chart --------------------------------------------------------------------------

class Chart {
public:
    // What a change touches: data (and so the ranges), look, or only the marker lines.
    enum Change { ChangeData = 1, ChangeLook = 2, ChangeOverlay = 4 };

    Chart();
    virtual ~Chart();
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    ChartGroup& ChartGroups(int index);  // 1 or 2; error 9 otherwise
    const ChartGroup& ChartGroups(int index) const;
    ChartAreaPart& ChartArea() { return *area_; }
    const ChartAreaPart& ChartArea() const { return *area_; }
    TitleText& Header() { return header_; }
    const TitleText& Header() const { return header_; }
    TitleText& Footer() { return footer_; }
    const TitleText& Footer() const { return footer_; }
    LegendPart& Legend() { return legend_; }
    const LegendPart& Legend() const { return legend_; }
    InteriorPart& Interior() { return interior_; }  // the whole control's background
    const InteriorPart& Interior() const { return interior_; }
    ChartLabelCollection& ChartLabels() { return labels_; }
    const ChartLabelCollection& ChartLabels() const { return labels_; }
    ActionMapCollection& ActionMaps() { return actions_; }
    const ActionMapCollection& ActionMaps() const { return actions_; }

    // Batch mode: no redraw until cleared. Callers that nest save and restore it.
    bool IsBatched() const { return batched_; }
    void SetIsBatched(bool on);

    // Whether the user may change the chart through its own property editor
    // (off at first).
    bool AllowsUserChanges() const { return allowUserChanges_; }
    void SetAllowUserChanges(bool on) { allowUserChanges_ = on; }

    // The control's name on its form and its index in a control array.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }

    // Size in pixels; the layout follows it. A Chart2D takes its size from its
    // widget, and SetSize does not apply to it.
    int Width() const;
    int Height() const;
    void SetSize(int width, int height);

    // The plot rectangle in pixels of the control (the front face in 3-D).
    Rect PlotRect() const;
    // Region code of a pixel of the control.
    int RegionAt(int x, int y) const;

    // Layout for the painter; recomputed after changes.
    const ChartLayout& Layout() const;
    void SetTextMeasurer(TextMeasurer measurer);
    TextSize MeasureText(const ui::FontSpec& font, std::string_view text) const;

    // Called after each change (not while batched; once when batch mode ends)
    // with the Change bits; a view repaints from it.
    void SetChangeHandler(std::function<void(int)> handler) { onChange_ = std::move(handler); }
    // Counters that grow with each change, for caches of views.
    uint64_t DataGeneration() const { return dataGen_; }
    uint64_t LookGeneration() const { return lookGen_; }
    uint64_t OverlayGeneration() const { return overlayGen_; }

    void NotifyChanged(int what);
    // Smallest step between the X values of a group (for bar widths; internal).
    double XSpacing(int group) const;

protected:
    // The size the chart is drawn at; a widget reports its own.
    virtual void ControlSize(int& width, int& height) const;

private:
    friend class ChartGroup;
    friend class Axis;
    struct Caches;
    const Caches& Ranges() const;

    std::string name_;
    int index_ = 0;
    int width_ = 400, height_ = 300;
    bool batched_ = false;
    bool allowUserChanges_ = false;
    int pending_ = 0;
    uint64_t dataGen_ = 1, lookGen_ = 1, overlayGen_ = 1;
    std::function<void(int)> onChange_;
    TextMeasurer measurer_;

    std::unique_ptr<ChartGroup> groups_[2];
    std::unique_ptr<ChartAreaPart> area_;
    TitleText header_, footer_;
    LegendPart legend_;
    InteriorPart interior_;
    ChartLabelCollection labels_;
    ActionMapCollection actions_;

    mutable std::unique_ptr<Caches> caches_;
    mutable std::unique_ptr<ChartLayout> layout_;
    mutable uint64_t layoutGen_ = 0;
};

// Batch mode for a scope: on from here, then back as it was found, after a
// failure too.
class BatchScope {
public:
    explicit BatchScope(Chart& chart) : chart_(chart), was_(chart.IsBatched()) { chart.SetIsBatched(true); }
    ~BatchScope() { chart_.SetIsBatched(was_); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    Chart& chart_;
    bool was_;
};

}  // namespace chart
