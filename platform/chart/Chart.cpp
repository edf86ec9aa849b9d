/*
 * Holds a chart's data and look and works out from them the axis ranges, the pixel layout and the
 * answers to hit tests. Setters of the parts store a value and report a kind of change to the
 * owning Chart, which raises generation counters and then runs the change callback or saves it for
 * the end of a batch. Ranges() rebuilds when the data generation has moved, Layout() when the look
 * generation or the control size has, and a data change moves both. Layout() reads the ranges
 * through Axis::Min and Axis::Max, while Ranges() needs no layout, so the dependency runs one way.
 * The geom functions derive bars, stacks and pies from both. Series, points and collection items
 * are numbered from 1 in calls, but the vectors behind them start at 0.
 */
#include "platform/chart/Chart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "platform/chart/ChartGeometry.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/Decimate.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace chart {
namespace {

// Does not return, so callers can index their vector straight after the range test.
[[noreturn]] void OutOfRange() { throw RuntimeError(vberr::SubscriptRange); }
[[noreturn]] void BadValue() { throw RuntimeError(chartErr::InvalidValue, "Invalid property value"); }

// Setters call this before they store anything, so a refused value throws and leaves both the old
// value and the generation counters as they were.
void Check(bool ok) {
    if (!ok) BadValue();
}

// Default colours of new series, 0x00BBGGRR.
constexpr Color kPalette[] = {0x0000FF, 0x008000, 0xFF0000, 0xFF00FF, 0x808000,
                              0x0080FF, 0x800080, 0x008080, 0x808080, 0x004080};

// Colours repeat after ten: index 10 gives the colour of index 0 again. The index must not be
// negative.
Color PaletteColor(int index) { return kPalette[index % std::size(kPalette)]; }

// Case is folded byte by byte, so in the default C locale only A to Z match a to z, and the bytes
// of other UTF-8 letters must be equal. Axis, marker and alarm zone names are compared this way.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 127 can be.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx; a two-byte letter
// counts once.
size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Stands in for a measurer when none is set, using an average character width. A regular 10-point
// font is 13.33 pixels at 96 dpi, so five characters come to 37 wide and 19 high. The text is
// taken as a single line.
TextSize EstimateText(const ui::FontSpec& font, std::string_view text) {
    double px = font.size * 96.0 / 72.0;
    TextSize t;
    t.width = static_cast<int>(std::lround(static_cast<double>(Utf8Length(text)) * px * (font.bold ? 0.62 : 0.56)));
    t.height = static_cast<int>(std::lround(px * 1.35)) + 1;
    return t;
}

// Dropping '\r' makes CRLF and LF texts split alike. The result has at least one line, even for an
// empty text, and "a\n" gives "a" and an empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    lines.push_back(cur);
    return lines;
}

// Decimals that show every multiple of a step exactly (0.25 needs 2).
int DecimalsFor(double step) {
    // Written as a negated test so that NaN takes the fallback too, along with zero, negative and
    // infinite steps.
    if (!(step > 0) || !std::isfinite(step)) return 2;
    for (int d = 0; d <= 10; ++d) {
        double scaled = step * std::pow(10.0, d);
        // Tries ever more decimals until the scaled step is whole: 0.25 gives 0.25, 2.5 and then
        // 25, so the answer is 2. The tolerance absorbs binary rounding in the product and grows
        // with large values.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 10;
}

}  // namespace

// Data ranges and automatic axis ranges, kept until the data change.
struct Chart::Caches {
    // The value of dataGen_ these ranges were computed for; Ranges() compares the two to tell
    // whether the cache still holds.
    uint64_t gen = 0;
    // Slot 0 is X, slots 1 and 2 are Y and Y2, so a group's number is also the slot of its Y axis.
    double dataMin[3] = {0, 0, 0}, dataMax[3] = {0, 0, 0};
    // While this is false the zeros in dataMin and dataMax are placeholders, not data.
    bool has[3] = {false, false, false};
    double spacing[2] = {0, 0};  // smallest step between X values, per group
    double autoMin[3] = {0, 0, 0}, autoMax[3] = {1, 1, 1};
};

// ---- parts ------------------------------------------------------------------------------

void ChartPart::Changed(int what) const { owner_->NotifyChanged(what); }

TitleText::TitleText(Chart* owner, bool showing) : ChartPart(owner), showing_(showing) {}
void TitleText::SetText(std::string text) {
    text_ = std::move(text);
    Changed(Chart::ChangeLook);
}
void TitleText::SetFont(const ui::FontSpec& font) {
    font_ = font;
    Changed(Chart::ChangeLook);
}
void TitleText::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeLook);
}

void ImagePart::SetFileName(std::string path) {
    fileName_ = std::move(path);
    Changed(Chart::ChangeLook);
}
void ImagePart::SetLayout(int code) {
    Check(code >= imagelayout::Natural && code <= imagelayout::Stretched);
    layout_ = code;
    Changed(Chart::ChangeLook);
}
void ImagePart::SetLayoutOption(int value) {
    option_ = value;
    Changed(Chart::ChangeLook);
}

InteriorPart::InteriorPart(Chart* owner, Color background)
    : ChartPart(owner), back_(background), image_(owner) {}
void InteriorPart::SetBackgroundColor(Color c) {
    back_ = c;
    Changed(Chart::ChangeLook);
}
void InteriorPart::SetForegroundColor(Color c) {
    fore_ = c;
    Changed(Chart::ChangeLook);
}

// ---- data -------------------------------------------------------------------------------

struct ChartData::Series {
    // The style gets the owner as well, so a change made through it reaches the same chart.
    Series(Chart* owner, Color c) : style(owner, c) {}
    // The two vectors may differ in length, and readers that need pairs stop at the shorter. In
    // the Array layout only the first series' x is read, as the X values of every series.
    std::vector<double> x, y;
    int display = display::Show;
    ChartStyle style;
    // Cached answer of XIsMonotone(). Each method that changes x must set it back to -1, or a
    // binary search could run over unsorted values.
    mutable int monotone = -1;  // -1 not yet known
    // Built by YIndex() on demand from y, and dropped by each method that changes y because it
    // would describe old values.
    mutable std::unique_ptr<MinMaxIndex> index;
};

ChartData::ChartData(Chart* owner, int group) : ChartPart(owner), group_(group) {}
// Defined here because destroying the series needs the complete Series type, which only this file
// has.
ChartData::~ChartData() = default;

// Turns a 1-based number into a vector slot and is the range check that most accessors rely on.
// Each series lives on the heap, so the reference stays good when more series are added, until
// that series is removed.
ChartData::Series& ChartData::At(int series) {
    if (series < 1 || series > NumSeries()) OutOfRange();
    return *series_[static_cast<size_t>(series - 1)];
}
const ChartData::Series& ChartData::At(int series) const {
    if (series < 1 || series > NumSeries()) OutOfRange();
    return *series_[static_cast<size_t>(series - 1)];
}

// Only changes which X vector is read; no values are moved or copied. After a switch to General, a
// series without X values of its own reports Hole for X.
void ChartData::SetLayout(int code) {
    Check(code == datalayout::Array || code == datalayout::General);
    layout_ = code;
    Changed(Chart::ChangeData);
}

// Series are removed and added at the end, so those that remain keep their number, data and style.
void ChartData::SetNumSeries(int n) {
    Check(n >= 0);
    while (NumSeries() > n) series_.pop_back();
    // The argument is evaluated before the push, so NumSeries() is the new series' zero-based
    // index. Group 2 starts five palette entries further on: its first series takes entry 5 while
    // group 1's takes entry 0, which keeps up to five series per group distinct.
    while (NumSeries() < n)
        series_.push_back(std::make_unique<Series>(owner_, PaletteColor(NumSeries() + (group_ - 1) * 5)));
    Changed(Chart::ChangeData);
}

int ChartData::NumPoints(int series) const { return static_cast<int>(At(series).y.size()); }

// Existing points are kept when the series grows, and the new ones are Hole until they are set.
void ChartData::SetNumPoints(int series, int n) {
    Check(n >= 0);
    Series& s = At(series);
    s.y.resize(static_cast<size_t>(n), Hole);
    s.index.reset();
    // In the Array layout the first series' X values serve all series, so resizing another series
    // must leave them alone. If series 2 grows to 10 points over 5 shared X values, X() gives Hole
    // for points 6 to 10.
    if (layout_ == datalayout::General || series == 1) {
        s.x.resize(static_cast<size_t>(n), Hole);
        s.monotone = -1;
    }
    Changed(Chart::ChangeData);
}

// At() runs first even when the shared vector is returned: it rejects bad numbers and, by that,
// proves that a first series exists.
const std::vector<double>& ChartData::XValues(int series) const {
    const Series& s = At(series);
    return layout_ == datalayout::Array ? series_.front()->x : s.x;
}

const std::vector<double>& ChartData::YValues(int series) const { return At(series).y; }

// The point count comes from the Y values, so a valid point may lie beyond the end of a shorter X
// vector; it then has no X and yields Hole.
double ChartData::X(int series, int point) const {
    if (point < 1 || point > NumPoints(series)) OutOfRange();
    const std::vector<double>& x = XValues(series);
    return static_cast<size_t>(point) <= x.size() ? x[static_cast<size_t>(point - 1)] : Hole;
}

void ChartData::SetX(int series, int point, double v) {
    if (point < 1 || point > NumPoints(series)) OutOfRange();
    // In the Array layout a write through any series changes the shared X values, and so moves
    // that point in all of them.
    Series& owner = layout_ == datalayout::Array ? *series_.front() : At(series);
    // Fills the gap with holes: setting point 3 of an empty vector leaves points 1 and 2 as Hole.
    if (owner.x.size() < static_cast<size_t>(point)) owner.x.resize(static_cast<size_t>(point), Hole);
    owner.x[static_cast<size_t>(point - 1)] = v;
    owner.monotone = -1;
    Changed(Chart::ChangeData);
}

double ChartData::Y(int series, int point) const {
    if (point < 1 || point > NumPoints(series)) OutOfRange();
    return At(series).y[static_cast<size_t>(point - 1)];
}

void ChartData::SetY(int series, int point, double v) {
    if (point < 1 || point > NumPoints(series)) OutOfRange();
    At(series).y[static_cast<size_t>(point - 1)] = v;
    // One changed value drops the whole index, and the next YIndex() call on a large series builds
    // it again. Filling a series through CopyYVectorIn() costs one drop for all points.
    At(series).index.reset();
    Changed(Chart::ChangeData);
}

void ChartData::CopyXVectorIn(int series, std::vector<double> values) {
    // Called for its range check alone. Without it, a bad series number would pass in the Array
    // layout, and front() would be undefined when there are no series.
    At(series);
    Series& owner = layout_ == datalayout::Array ? *series_.front() : At(series);
    owner.x = std::move(values);
    owner.monotone = -1;
    Changed(Chart::ChangeData);
}

// The vector's length becomes the series' point count, since NumPoints() reads it from y.
void ChartData::CopyYVectorIn(int series, std::vector<double> values) {
    At(series).y = std::move(values);
    At(series).index.reset();
    Changed(Chart::ChangeData);
}

// Returns null for 4096 points or fewer, where the caller has to scan the values itself. The
// pointer dies with the next change of the series' Y values, so it must not be kept.
const MinMaxIndex* ChartData::YIndex(int series) const {
    const Series& s = At(series);
    if (s.y.size() <= 4096) return nullptr;
    if (!s.index) {
        s.index = std::make_unique<MinMaxIndex>();
        s.index->Build(s.y.data(), s.y.size());
    }
    return s.index.get();
}

// True when X does not decrease and has no holes or NaN; equal neighbours are allowed, and an
// empty vector counts as sorted. This is the precondition for the binary search in
// CoordToDataIndex(). The answer is remembered until X changes, so repeated hit tests do not scan
// again.
bool ChartData::XIsMonotone(int series) const {
    const Series& owner = layout_ == datalayout::Array ? *series_.front() : At(series);
    if (owner.monotone < 0) {
        bool ok = true;
        const std::vector<double>& x = owner.x;
        for (size_t i = 0; i < x.size() && ok; ++i) {
            if (x[i] == Hole || std::isnan(x[i])) ok = false;
            else if (i > 0 && x[i] < x[i - 1]) ok = false;
        }
        owner.monotone = ok ? 1 : 0;
    }
    return owner.monotone == 1;
}

// ---- styles -----------------------------------------------------------------------------

void LineStyle::SetColor(Color c) {
    color_ = c;
    Changed(Chart::ChangeLook);
}
void LineStyle::SetWidth(int px) {
    Check(px >= 0 && px <= 100);
    width_ = px;
    Changed(Chart::ChangeLook);
}
void LineStyle::SetPattern(int code) {
    Check(code >= linepattern::None && code <= linepattern::DashDot);
    pattern_ = code;
    Changed(Chart::ChangeLook);
}
void SymbolStyle::SetColor(Color c) {
    color_ = c;
    Changed(Chart::ChangeLook);
}
void SymbolStyle::SetSize(int px) {
    Check(px >= 0 && px <= 100);
    size_ = px;
    Changed(Chart::ChangeLook);
}
void SymbolStyle::SetShape(int code) {
    Check(code >= symbolshape::None && code <= symbolshape::OpenInvertedTriangle);
    shape_ = code;
    Changed(Chart::ChangeLook);
}
void FillStyle::SetColor(Color c) {
    color_ = c;
    Changed(Chart::ChangeLook);
}
void FillStyle::SetPattern(int code) {
    Check(code >= 1 && code <= 17);
    pattern_ = code;
    Changed(Chart::ChangeLook);
}

// ---- series labels ----------------------------------------------------------------------

void SeriesLabel::SetText(std::string text) {
    text_ = std::move(text);
    Changed(Chart::ChangeLook);
}

SeriesLabel& SeriesLabelCollection::Item(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
const SeriesLabel& SeriesLabelCollection::Item(int index) const {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
// Items are held by pointer, so the returned reference survives later additions and ends only when
// the label is removed.
SeriesLabel& SeriesLabelCollection::Add(std::string text) {
    items_.push_back(std::make_unique<SeriesLabel>(owner_, std::move(text)));
    Changed(Chart::ChangeLook);
    return *items_.back();
}
// Later labels move down by one. Layout() pairs labels with series by position, so removing label
// 2 also shifts the legend text of series 3 and up.
void SeriesLabelCollection::Remove(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    items_.erase(items_.begin() + (index - 1));
    Changed(Chart::ChangeLook);
}
void SeriesLabelCollection::RemoveAll() {
    items_.clear();
    Changed(Chart::ChangeLook);
}

// ---- chart groups -----------------------------------------------------------------------

ChartGroup::ChartGroup(Chart* owner, int id) : ChartPart(owner), id_(id), data_(owner, id), labels_(owner) {}

// Counts as a data change although no value moves, because the automatic ranges depend on the
// type: bars and areas pull zero into the Y range, and bars widen X.
void ChartGroup::SetChartType(int code) {
    Check(code >= charttype::Plot && code <= charttype::Area);
    type_ = code;
    Changed(Chart::ChangeData);
}
// Stacked series are ranged by their running sums, so the cached ranges have to go as well.
void ChartGroup::SetIsStacked(bool on) {
    stacked_ = on;
    Changed(Chart::ChangeData);
}
ChartStyle& ChartGroup::Styles(int series) { return data_.At(series).style; }
const ChartStyle& ChartGroup::Styles(int series) const { return data_.At(series).style; }
int ChartGroup::SeriesDisplay(int series) const { return data_.At(series).display; }
// Excluding a series takes it out of the ranges and the stacks, hence the data change.
void ChartGroup::SetSeriesDisplay(int series, int state) {
    Check(state >= display::Show && state <= display::Exclude);
    data_.At(series).display = state;
    Changed(Chart::ChangeData);
}

// Group 1 uses the Y axis and group 2 the Y2 axis, because id_ picks the slot in the layout. The
// layout is rebuilt first if it is out of date.
void ChartGroup::DataCoordToCoord(double x, double y, long& px, long& py) const {
    const ChartLayout& L = owner_->Layout();
    // Keeps std::lround within a 32-bit long: 5e12 becomes 2000000000. NaN would pass through the
    // clamp and has no defined rounding, so it is turned into 0 first.
    auto clampPx = [](double v) {
        if (std::isnan(v)) return 0L;
        return std::lround(std::clamp(v, -2.0e9, 2.0e9));
    };
    px = clampPx(L.axis[0].ToPixel(x));
    py = clampPx(L.axis[id_].ToPixel(y));
}

// The inverse of DataCoordToCoord(), over the same pair of axes.
void ChartGroup::CoordToDataCoord(int px, int py, double& x, double& y) const {
    const ChartLayout& L = owner_->Layout();
    x = L.axis[0].FromPixel(px);
    y = L.axis[id_].FromPixel(py);
}

// Returns the region under the pixel and reports the nearest point of a shown series in this
// group. Series and point are 1-based and stay 0 when nothing was found, so callers test series,
// not the return value. With focus::X only the horizontal distance counts; otherwise the
// straight-line distance does. Among equally near points the lower series wins, then the lower
// point.
long ChartGroup::CoordToDataIndex(int x, int y, int focus, long& series, long& point,
                                  long& distance) const {
    const ChartLayout& L = owner_->Layout();
    long regionCode = owner_->RegionAt(x, y);
    series = 0;
    point = 0;
    distance = std::numeric_limits<int32_t>::max();  // no point: never nearer than a real one
    if (!L.plotShowing) return regionCode;

    if (type_ == charttype::Pie) {
        // Pies are laid out from group 1 only, so group 2 has no slices to hit.
        if (id_ != 1) return regionCode;
        for (const geom::Pie& pie : geom::PieGeometry(*owner_)) {
            double dx = x - pie.cx, dy = y - pie.cy;
            // Compares squares, which saves a root per pie.
            if (dx * dx + dy * dy > pie.r * pie.r) continue;
            // Pixel Y grows downward, so dy is negated to get the usual mathematical angle.
            double angle = std::atan2(-dy, dx) * 180.0 / std::numbers::pi;  // counter-clockwise from east
            // Adding 720 keeps the argument of fmod positive. North (90) becomes 0, east (0)
            // becomes 90 and west (180) becomes 270.
            double fromTop = std::fmod(90.0 - angle + 720.0, 360.0);  // slices run clockwise from north
            double total = 0;
            std::vector<int> shown = geom::ShownSeries(*this);
            // Only positive values own a slice. The loop below must skip the same points, or the
            // slices would not add up to the full circle.
            for (int s : shown) {
                if (pie.point > data_.NumPoints(s)) continue;
                double v = data_.Y(s, pie.point);
                if (v != Hole && v > 0) total += v;
            }
            if (total <= 0) return regionCode;
            double acc = 0;
            for (int s : shown) {
                if (pie.point > data_.NumPoints(s)) continue;
                double v = data_.Y(s, pie.point);
                if (v == Hole || v <= 0) continue;
                // The running angle is where this slice ends. Values 1 and 3 end at 90 and 360
                // degrees, so a hit at 90 belongs to the first and one at 91 to the second.
                acc += v / total * 360.0;
                if (fromTop <= acc) {
                    series = s;
                    point = pie.point;
                    distance = 0;
                    return regionCode;
                }
            }
        }
        return regionCode;
    }

    const AxisLayout& ax = L.axis[0];
    const AxisLayout& ay = L.axis[id_];
    // A scale of zero maps every value to the same pixel, and the search below divides by it.
    if (ax.a == 0 || ay.a == 0) return regionCode;
    // Bars of a cluster stand beside their X value, so each series is searched at its bar's
    // shifted position. For other chart types the offsets are zero.
    geom::Bars bars = geom::BarGeometry(*owner_, *this);
    const bool stacking = geom::IsStacking(*this);
    double best = std::numeric_limits<double>::infinity();

    for (int s : geom::ShownSeries(*this)) {
        const std::vector<double>& xs = data_.XValues(s);
        const std::vector<double>& ys = data_.YValues(s);
        // Only indexes that have both an X and a Y can be points.
        const size_t n = std::min(xs.size(), ys.size());
        if (n == 0) continue;
        const double off = bars.offset[static_cast<size_t>(s - 1)];
        auto hole = [&](size_t i) { return xs[i] == Hole || ys[i] == Hole || std::isnan(xs[i]) || std::isnan(ys[i]); };
        auto pxOf = [&](size_t i) { return ax.a * xs[i] + ax.b + off; };
        auto pyOf = [&](size_t i) {
            // In a stack a point lies at the top of its segment, so it is measured there and not
            // at its own value.
            return ay.a * (stacking ? geom::DisplayYAt(*this, s, i) : ys[i]) + ay.b;
        };
        auto measure = [&](size_t i) {
            double dx = pxOf(i) - x;
            if (focus == focus::X) return std::fabs(dx);
            double dy = pyOf(i) - y;
            return dx * dx + dy * dy;  // squared; compared as such
        };
        double local = std::numeric_limits<double>::infinity();
        size_t localPoint = 0;
        auto consider = [&](size_t i) {
            double d = measure(i);
            // The index test settles ties the same way whichever direction the points are visited
            // in.
            if (d < local || (d == local && i < localPoint)) {
                local = d;
                localPoint = i;
            }
        };

        // Sorted X values allow a start at the pixel and a walk outward in both directions, which
        // usually touches few points. dxOnly gives the horizontal part of the distance in the same
        // unit as measure, so it is a lower bound that can be compared with local.
        if (data_.XIsMonotone(s)) {
            // Solves the pixel formula for the data value. With scale 2, intercept 10 and no
            // offset, pixel 50 gives 20; a reversed axis works too, as its negative scale cancels
            // out.
            const double target = (x - off - ax.b) / ax.a;
            size_t idx = static_cast<size_t>(std::lower_bound(xs.begin(), xs.begin() + static_cast<long>(n), target) - xs.begin());
            // Outward from the nearest X; on one side the pixel distance along X only grows.
            auto dxOnly = [&](size_t i) {
                double dx = pxOf(i) - x;
                return focus == focus::X ? std::fabs(dx) : dx * dx;
            };
            // The test decrements after comparing, so i runs from idx - 1 down to 0 without
            // wrapping below zero.
            for (size_t i = idx; i-- > 0;) {
                // A hole is passed over and does not end the walk, as points behind it may still
                // be nearest.
                if (hole(i)) continue;
                // Once the horizontal part alone exceeds the best distance, no point further out
                // can win. With a best of 25, that is 5 pixels, a point 6 pixels away gives 36 and
                // stops the walk.
                if (dxOnly(i) > local) break;
                consider(i);
                if (focus == focus::X) {
                    // Equal X values before it tie; the earliest of them wins.
                    while (i > 0 && xs[i - 1] == xs[i] && !hole(i - 1)) consider(--i);
                    break;
                }
            }
            // The right side starts with the best distance of the left side, so it often ends at
            // once.
            for (size_t i = idx; i < n; ++i) {
                if (hole(i)) continue;
                if (dxOnly(i) > local) break;
                consider(i);
                if (focus == focus::X) break;
            }
        } else {
            // Without order in X, nearness tells nothing about the neighbours, so every point is
            // measured.
            for (size_t i = 0; i < n; ++i)
                if (!hole(i)) consider(i);
        }
        if (local < best) {
            best = local;
            series = s;
            point = static_cast<long>(localPoint) + 1;
        }
    }
    // The best value is still squared unless only X counted: 25 is reported as 5 pixels. The cap
    // keeps the rounded result within 32 bits.
    if (series > 0) {
        double d = focus == focus::X ? best : std::sqrt(best);
        distance = std::lround(std::min(d, 2.0e9));
    }
    return regionCode;
}

// ---- axes -------------------------------------------------------------------------------

void ValueLabel::SetValue(double v) {
    value_ = v;
    Changed(Chart::ChangeLook);
}
void ValueLabel::SetText(std::string text) {
    text_ = std::move(text);
    Changed(Chart::ChangeLook);
}
ValueLabel& ValueLabelCollection::Item(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
const ValueLabel& ValueLabelCollection::Item(int index) const {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
ValueLabel& ValueLabelCollection::Add(double value, std::string text) {
    items_.push_back(std::make_unique<ValueLabel>(owner_, value, std::move(text)));
    Changed(Chart::ChangeLook);
    return *items_.back();
}
void ValueLabelCollection::Remove(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    items_.erase(items_.begin() + (index - 1));
    Changed(Chart::ChangeLook);
}
void ValueLabelCollection::RemoveAll() {
    items_.clear();
    Changed(Chart::ChangeLook);
}

Axis::Axis(Chart* owner, int id)
    : ChartPart(owner), id_(id), title_(owner), valueLabels_(owner), timeScale_(owner) {}

// While the default is on, the limit is read from the current ranges at each call and so follows
// the data. SetMin() stores a value and turns the default off.
double Axis::Min() const { return minDefault_ ? owner_->Ranges().autoMin[id_ - 1] : min_; }
double Axis::Max() const { return maxDefault_ ? owner_->Ranges().autoMax[id_ - 1] : max_; }
void Axis::SetMin(double v) {
    min_ = v;
    minDefault_ = false;
    Changed(Chart::ChangeLook);
}
void Axis::SetMax(double v) {
    max_ = v;
    maxDefault_ = false;
    Changed(Chart::ChangeLook);
}
void Axis::SetMinIsDefault(bool on) {
    // Turning the default off freezes the limit now in use. It must be read before the flag
    // changes, since afterwards Min() would return the old stored value.
    if (!on) min_ = Min();
    minDefault_ = on;
    Changed(Chart::ChangeLook);
}
void Axis::SetMaxIsDefault(bool on) {
    // As in SetMinIsDefault(), the automatic limit is taken over before the flag changes.
    if (!on) max_ = Max();
    maxDefault_ = on;
    Changed(Chart::ChangeLook);
}
// Zero when the axis has no counted points, which cannot be told from a real minimum of zero.
double Axis::DataMin() const { return owner_->Ranges().dataMin[id_ - 1]; }
double Axis::DataMax() const { return owner_->Ranges().dataMax[id_ - 1]; }
void Axis::SetGridIsShowing(bool on) {
    grid_ = on;
    Changed(Chart::ChangeLook);
}
void Axis::SetIsReversed(bool on) {
    reversed_ = on;
    Changed(Chart::ChangeLook);
}
void Axis::SetAnnotationMethod(int code) {
    Check(code >= annotation::Values && code <= annotation::TimeLabels);
    annotation_ = code;
    Changed(Chart::ChangeLook);
}
void Axis::SetNumberFormat(int code) {
    Check(code >= 1 && code <= 7);
    format_ = code;
    Changed(Chart::ChangeLook);
}
// With -1 the decimals follow from the tick step; 0 to 15 fixes them, and ValueTicks() then also
// keeps the step from being finer than the labels can show.
void Axis::SetPrecision(int decimals) {
    Check(decimals >= -1 && decimals <= 15);
    precision_ = decimals;
    Changed(Chart::ChangeLook);
}
void Axis::SetFont(const ui::FontSpec& font) {
    font_ = font;
    Changed(Chart::ChangeLook);
}

// Setting an empty function brings the built-in formats back.
void Axis::SetLabelFormat(LabelFormat format) {
    labelFormat_ = std::move(format);
    Changed(Chart::ChangeLook);
}

// A custom format wins over everything, then percent and currency, then a fixed precision, then
// the decimals the tick step needs. A tickStep of 0 means that no step is known.
std::string Axis::FormatValue(double v, double tickStep) const {
    if (labelFormat_) return labelFormat_(v, tickStep);
    // The program's regional settings, so axis labels read like every other number.
    const Locale& loc = Locale::Current();
    if (format_ == numberformat::Percent) {
        // The step is scaled to percent before its decimals are counted: 0.05 is 5 percent and
        // needs none, 0.005 is 0.5 percent and needs one.
        int d = precision_ >= 0 ? precision_ : (tickStep > 0 ? DecimalsFor(tickStep * 100) : 0);
        return loc.FormatPercent(v, d, -2, 0, 0);
    }
    if (format_ == numberformat::Currency) {
        // Steps of at least one whole unit need no decimals; smaller or unknown steps get two.
        int d = precision_ >= 0 ? precision_ : (tickStep >= 1 ? 0 : 2);
        return loc.FormatCurrency(v, d, -2, 0, -2);
    }
    if (precision_ >= 0) return loc.FormatNumber(v, precision_, -2, 0, 0);
    if (tickStep > 0) {
        if (std::fabs(v) < tickStep * 1e-9) v = 0;  // no "-0" or 1e-17 at the origin
        return loc.FormatNumber(v, DecimalsFor(tickStep), -2, 0, 0);
    }
    // Fifteen significant digits, in the regional decimal sign and minus sign.
    char buf[64];
    // Fifteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string out;
    // Only a minus sign in first place is replaced, so the sign inside an exponent such as 1e-20
    // stays as it is.
    for (const char* c = buf; *c; ++c) {
        if (*c == '.') out += loc.decimalSep;
        else if (*c == '-' && c == buf) out += loc.minusSign;
        else out += *c;
    }
    return out;
}

// ---- chart area parts -------------------------------------------------------------------

void Marker::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeOverlay);
}
void Marker::SetValue(double v) {
    value_ = v;
    Changed(Chart::ChangeOverlay);
}
void Marker::SetChartGroup(int group) {
    Check(group == 1 || group == 2);
    group_ = group;
    Changed(Chart::ChangeOverlay);
}
void Marker::SetColor(Color c) {
    color_ = c;
    Changed(Chart::ChangeOverlay);
}

void View3DPart::SetDepth(int v) {
    Check(v >= 0);
    depth_ = v;
    Changed(Chart::ChangeLook);
}
// Any angle is stored; Layout() limits elevation and rotation to 0 to 90 degrees when it uses
// them.
void View3DPart::SetElevation(int degrees) {
    elevation_ = degrees;
    Changed(Chart::ChangeLook);
}
void View3DPart::SetRotation(int degrees) {
    rotation_ = degrees;
    Changed(Chart::ChangeLook);
}
void View3DPart::SetShading(int code) {
    Check(code >= shading::Color && code <= shading::None);
    shading_ = code;
    Changed(Chart::ChangeLook);
}

// The zone keeps a pointer to its collection for the name check on renaming, so the collection
// must outlive it and stay at its address.
AlarmZone::AlarmZone(Chart* owner, AlarmZoneCollection* zones, std::string name)
    : ChartPart(owner), zones_(zones), name_(std::move(name)) {}
void AlarmZone::SetName(std::string name) {
    // The zone itself is left out of the check, so changing only the case of its own name, "low"
    // to "Low", is accepted.
    if (zones_->NameInUse(name, this))
        throw RuntimeError(chartErr::NameTaken, "An alarm zone with this name already exists");
    name_ = std::move(name);
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetUpperExtent(double v) {
    upper_ = v;
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetLowerExtent(double v) {
    lower_ = v;
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetPattern(int code) {
    Check(code >= 1 && code <= 17);
    pattern_ = code;
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetForegroundColor(Color c) {
    fore_ = c;
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetBackgroundColor(Color c) {
    back_ = c;
    Changed(Chart::ChangeLook);
}
void AlarmZone::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeLook);
}

AlarmZone& AlarmZoneCollection::Item(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
const AlarmZone& AlarmZoneCollection::Item(int index) const {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
bool AlarmZoneCollection::NameInUse(std::string_view name, const AlarmZone* except) const {
    for (const auto& z : items_)
        if (z.get() != except && SameName(z->Name(), name)) return true;
    return false;
}
// Names are unique without regard to case. The check comes first, so a duplicate throws and leaves
// the collection unchanged. Renaming to a taken name raises a different error code.
AlarmZone& AlarmZoneCollection::Add(std::string name) {
    if (NameInUse(name))
        throw RuntimeError(chartErr::DuplicateName, "An alarm zone with this name already exists");
    items_.push_back(std::make_unique<AlarmZone>(owner_, this, std::move(name)));
    Changed(Chart::ChangeLook);
    return *items_.back();
}
void AlarmZoneCollection::Remove(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    items_.erase(items_.begin() + (index - 1));
    Changed(Chart::ChangeLook);
}
void AlarmZoneCollection::RemoveAll() {
    items_.clear();
    Changed(Chart::ChangeLook);
}

ChartAreaPart::ChartAreaPart(Chart* owner)
    : ChartPart(owner),
      markerX_(owner, true),
      markerY_(owner, false),
      view3d_(owner),
      zones_(owner),
      plot_(owner) {
    // The ids are 1 for X, 2 for Y and 3 for Y2. Each axis uses its id minus one as its slot in
    // the ranges, so the order here must match the order there.
    for (int i = 0; i < 3; ++i) axes_[i] = std::make_unique<Axis>(owner, i + 1);
}
Axis& ChartAreaPart::Axes(int index) {
    if (index < 1 || index > 3) OutOfRange();
    return *axes_[index - 1];
}
const Axis& ChartAreaPart::Axes(int index) const {
    if (index < 1 || index > 3) OutOfRange();
    return *axes_[index - 1];
}
// Shares the lookup with the const overload; casting the const away is allowed because this object
// is not const.
Axis& ChartAreaPart::Axes(std::string_view name) {
    return const_cast<Axis&>(static_cast<const ChartAreaPart*>(this)->Axes(name));
}
// Case does not matter. An unknown name raises an invalid call error, where a bad number raises a
// subscript error.
const Axis& ChartAreaPart::Axes(std::string_view name) const {
    if (SameName(name, "X")) return *axes_[0];
    if (SameName(name, "Y")) return *axes_[1];
    if (SameName(name, "Y2")) return *axes_[2];
    throw RuntimeError(vberr::InvalidCall);
}
Marker& ChartAreaPart::Markers(std::string_view name) {
    return const_cast<Marker&>(static_cast<const ChartAreaPart*>(this)->Markers(name));
}
const Marker& ChartAreaPart::Markers(std::string_view name) const {
    if (SameName(name, "X")) return markerX_;
    if (SameName(name, "Y")) return markerY_;
    throw RuntimeError(vberr::InvalidCall);
}
void ChartAreaPart::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeLook);
}

void LegendPart::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeLook);
}
void LegendPart::SetAnchor(int code) {
    // Corner anchors are refused because Layout() docks the legend to one side of the plot.
    Check(code == anchor::East || code == anchor::West || code == anchor::North || code == anchor::South);
    anchor_ = code;
    Changed(Chart::ChangeLook);
}
void LegendPart::SetFont(const ui::FontSpec& font) {
    font_ = font;
    Changed(Chart::ChangeLook);
}

// ---- chart labels -----------------------------------------------------------------------

void ChartLabel::SetAttachMethod(int code) {
    Check(code >= 0 && code <= 3);
    attach_ = code;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetAttachDataIndex(const DataIndex& index) {
    index_ = index;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetText(std::string text) {
    text_ = std::move(text);
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetFont(const ui::FontSpec& font) {
    font_ = font;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetAnchor(int code) {
    // The codes are listed one by one, so the check assumes nothing about the numbers between
    // them.
    static constexpr int valid[] = {anchor::Home,      anchor::East,      anchor::West,
                                    anchor::North,     anchor::NorthEast, anchor::NorthWest,
                                    anchor::South,     anchor::SouthEast, anchor::SouthWest,
                                    anchor::Best};
    Check(std::find(std::begin(valid), std::end(valid), code) != std::end(valid));
    anchor_ = code;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetOffset(int px) {
    offset_ = px;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetIsConnected(bool on) {
    connected_ = on;
    Changed(Chart::ChangeLook);
}
void ChartLabel::SetIsShowing(bool on) {
    showing_ = on;
    Changed(Chart::ChangeLook);
}
ChartLabel& ChartLabelCollection::Item(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
const ChartLabel& ChartLabelCollection::Item(int index) const {
    if (index < 1 || index > Count()) OutOfRange();
    return *items_[static_cast<size_t>(index - 1)];
}
ChartLabel& ChartLabelCollection::Add() {
    items_.push_back(std::make_unique<ChartLabel>(owner_));
    Changed(Chart::ChangeLook);
    return *items_.back();
}
void ChartLabelCollection::Remove(int index) {
    if (index < 1 || index > Count()) OutOfRange();
    items_.erase(items_.begin() + (index - 1));
    Changed(Chart::ChangeLook);
}
void ChartLabelCollection::RemoveAll() {
    items_.clear();
    Changed(Chart::ChangeLook);
}

const ActionMapEntry& ActionMapCollection::Item(int index) const {
    if (index < 1 || index > Count()) OutOfRange();
    return items_[static_cast<size_t>(index - 1)];
}
// Mappings do not affect the picture, so no change is reported. Duplicates are kept, and Find()
// returns the first match, so an earlier entry wins over a later one.
void ActionMapCollection::Add(int message, int modifier, int keyCode, int action) {
    items_.push_back({message, modifier, keyCode, action});
}
void ActionMapCollection::RemoveAll() { items_.clear(); }
// Returns 0 when nothing matches; all three numbers have to be equal.
int ActionMapCollection::Find(int message, int modifier, int keyCode) const {
    for (const ActionMapEntry& e : items_)
        if (e.Message == message && e.Modifier == modifier && e.KeyCode == keyCode) return e.Action;
    return 0;
}

// ---- the chart --------------------------------------------------------------------------

Chart::Chart()
    : header_(this),
      footer_(this),
      legend_(this),
      interior_(this, 0xFFFFFF),
      labels_(this),
      actions_(this) {
    groups_[0] = std::make_unique<ChartGroup>(this, 1);
    groups_[1] = std::make_unique<ChartGroup>(this, 2);
    area_ = std::make_unique<ChartAreaPart>(this);
    ui::FontSpec headerFont;
    headerFont.size = 10;
    headerFont.bold = true;
    // This passes through NotifyChanged() like any other setter, but nobody can have set a
    // callback yet, so it only raises the look generation.
    header_.SetFont(headerFont);
}

// Defined here, where Caches is a complete type that can be destroyed.
Chart::~Chart() = default;

ChartGroup& Chart::ChartGroups(int index) {
    if (index < 1 || index > 2) OutOfRange();
    return *groups_[index - 1];
}
const ChartGroup& Chart::ChartGroups(int index) const {
    if (index < 1 || index > 2) OutOfRange();
    return *groups_[index - 1];
}

// The argument is a set of bits. A data change raises the look generation as well, because the
// layout depends on the automatic ranges. The counters move even during a batch, so a getter
// called in the middle of one already sees fresh ranges and layout; only the callback waits.
void Chart::NotifyChanged(int what) {
    if (what & ChangeData) ++dataGen_;
    if (what & (ChangeData | ChangeLook)) ++lookGen_;
    if (what & ChangeOverlay) ++overlayGen_;
    if (!what) return;
    if (batched_) {
        pending_ |= what;
        return;
    }
    if (onChange_) onChange_(what);
}

void Chart::SetIsBatched(bool on) {
    // Batches do not nest: the first call with false ends the batch, however often true was set.
    if (batched_ == on) return;
    batched_ = on;
    if (!on && pending_) {
        // The pending bits are cleared before the callback runs, so a change made inside it starts
        // a new record and is not wiped afterwards. Many changes in a batch thus lead to one
        // callback with their bits combined.
        int what = pending_;
        pending_ = 0;
        if (onChange_) onChange_(what);
    }
}

// Negative sizes become 0, and setting the same size again does nothing, which spares a layout.
void Chart::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    NotifyChanged(ChangeLook);
}

// Width(), Height() and Layout() all ask here and do not read the fields, so one function decides
// the size for them.
void Chart::ControlSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

int Chart::Width() const {
    int w, h;
    ControlSize(w, h);
    return w;
}

int Chart::Height() const {
    int w, h;
    ControlSize(w, h);
    return h;
}

void Chart::SetTextMeasurer(TextMeasurer measurer) {
    measurer_ = std::move(measurer);
    // Text sizes shape the layout, so it has to be rebuilt with the new measurer. The change
    // callback is not run.
    ++lookGen_;
}

TextSize Chart::MeasureText(const ui::FontSpec& font, std::string_view text) const {
    return measurer_ ? measurer_(font, text) : EstimateText(font, text);
}

// Computes ranges, spacing and automatic limits in one pass and keeps them until the data
// generation moves. The reference is good until the next rebuild, so it should not be held across
// a change.
const Chart::Caches& Chart::Ranges() const {
    if (caches_ && caches_->gen == dataGen_) return *caches_;
    auto c = std::make_unique<Caches>();
    c->gen = dataGen_;
    // The first value sets both ends. Without the has flag the initial zeros would count as data,
    // and values from 5 to 8 would show a minimum of 0.
    auto widen = [&](int axis, double v) {
        if (!c->has[axis]) {
            c->dataMin[axis] = c->dataMax[axis] = v;
            c->has[axis] = true;
        } else {
            c->dataMin[axis] = std::min(c->dataMin[axis], v);
            c->dataMax[axis] = std::max(c->dataMax[axis], v);
        }
    };
    bool barsOnX = false, zeroOnY[2] = {false, false};
    for (int g = 1; g <= 2; ++g) {
        const ChartGroup& grp = *groups_[g - 1];
        const ChartData& d = grp.Data();
        // Hidden series are counted as well, so hiding one does not make the axes jump; excluded
        // ones are not.
        std::vector<int> counted = geom::CountedSeries(grp);
        const bool stacking = geom::IsStacking(grp);
        const int type = grp.ChartType();
        // Bars and areas are filled from zero, so zero has to be on their axis.
        if (!counted.empty() && (geom::IsBarType(type) || type == charttype::Area)) zeroOnY[g - 1] = true;
        if (!counted.empty() && geom::IsBarType(type)) barsOnX = true;
        std::vector<double> cum;
        for (int s : counted) {
            const std::vector<double>& xs = d.XValues(s);
            const std::vector<double>& ys = d.YValues(s);
            const size_t n = std::min(xs.size(), ys.size());
            // Holds one running sum per point index for the whole group. It only grows, so the
            // sums of a longer earlier series are kept.
            if (stacking && cum.size() < ys.size()) cum.resize(ys.size(), 0.0);
            // Starting from inverted infinities leaves xlo above xhi when the series has no usable
            // point, and the test after the loop then skips it.
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            double xlo = lo, xhi = -lo;
            for (size_t i = 0; i < n; ++i) {
                double x = xs[i], y = ys[i];
                if (y == Hole || std::isnan(y)) continue;
                // The value joins the stack before its X is tested, since a point without X still
                // lifts the series above it. With 2 and then 3 at one index, the second series is
                // ranged at 5.
                if (stacking) y = (cum[i] += y);
                if (x == Hole || std::isnan(x)) continue;
                xlo = std::min(xlo, x);
                xhi = std::max(xhi, x);
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            if (stacking)  // points beyond the X values still stack
                for (size_t i = n; i < ys.size(); ++i)
                    if (ys[i] != Hole && !std::isnan(ys[i])) cum[i] += ys[i];
            if (xlo <= xhi) {
                widen(0, xlo);
                widen(0, xhi);
                widen(g, lo);
                widen(g, hi);
            }
        }
        // Spacing of the X values, for bar widths.
        if (d.NumSeries() > 0) {
            // Takes the smallest positive step between neighbours in the first counted series: X
            // values 1, 2 and 4 give 1. Equal neighbours and holes are ignored, and 0 means that
            // no step was found.
            const std::vector<double>& xs = d.XValues(counted.empty() ? 1 : counted.front());
            double best = 0;
            for (size_t i = 1; i < xs.size(); ++i) {
                if (xs[i] == Hole || xs[i - 1] == Hole) continue;
                double step = std::fabs(xs[i] - xs[i - 1]);
                if (step > 0 && (best == 0 || step < best)) best = step;
            }
            c->spacing[g - 1] = best;
        }
    }
    // Automatic ranges: X spans the data (half a bar more for bars), Y and Y2
    // round outward to their tick step.
    for (int axis = 0; axis < 3; ++axis) {
        double lo = c->dataMin[axis], hi = c->dataMax[axis];
        // Without data the axes still get a usable range: 0 to 1 for X and 0 to 10 for the Y axes.
        if (!c->has[axis]) {
            c->autoMin[axis] = 0;
            c->autoMax[axis] = axis == 0 ? 1 : 10;
            continue;
        }
        if (axis == 0) {
            if (barsOnX) {
                // Half a spacing is added at each end so that the outer bars fit: X values 1 to 5
                // give 0.5 to 5.5. The wider spacing of the two groups is used, or 1 if neither
                // has one.
                double sp = std::max(c->spacing[0], c->spacing[1]);
                if (sp <= 0) sp = 1;
                lo -= sp / 2;
                hi += sp / 2;
            }
            // A single X value would give a range of zero length, which no scale can be built on.
            if (lo == hi) {
                lo -= 0.5;
                hi += 0.5;
            }
            c->autoMin[axis] = lo;
            c->autoMax[axis] = hi;
            continue;
        }
        if (zeroOnY[axis - 1]) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, 0.0);
        }
        if (lo == hi) {
            // Equal values are padded by a tenth of their size: 50 gives 45 to 55. For 0 a tenth
            // would still be nothing, so the range becomes -1 to 1.
            double pad = lo != 0 ? std::fabs(lo) * 0.1 : 1;
            lo -= pad;
            hi += pad;
        }
        double step = NiceStep(hi - lo, 5);
        // With data from 3 to 47 and a step of 10 the axis runs from 0 to 50. The small 1e-9 keeps
        // a limit that already lies on a multiple from being pushed out a whole step by rounding.
        c->autoMin[axis] = std::floor(lo / step + 1e-9) * step;
        c->autoMax[axis] = std::ceil(hi / step - 1e-9) * step;
    }
    caches_ = std::move(c);
    return *caches_;
}

Rect Chart::PlotRect() const { return Layout().plot; }

// Any group number other than 2 reads the spacing of group 1.
double Chart::XSpacing(int group) const { return Ranges().spacing[group == 2 ? 1 : 0]; }

// The order of the tests decides when areas overlap: header, footer, legend, then chart area. The
// right and bottom edges count as outside. A chart area too small to plot reports as background.
int Chart::RegionAt(int x, int y) const {
    const ChartLayout& L = Layout();
    if (x < 0 || y < 0 || x >= L.width || y >= L.height) return region::Outside;
    if (!L.header.IsEmpty() && L.header.Contains(x, y)) return region::Header;
    if (!L.footer.IsEmpty() && L.footer.Contains(x, y)) return region::Footer;
    if (!L.legend.IsEmpty() && L.legend.Contains(x, y)) return region::Legend;
    if (L.plotShowing && L.chartArea.Contains(x, y)) return region::ChartArea;
    return region::Background;
}

namespace {

// Finds the scale and intercept that put lo at pixel p0 and hi at p1. For 0 to 10 on pixels 300 to
// 100 the scale is -20 and the intercept 300, so 5 lands on 200. Callers pass the bottom first for
// Y axes, as pixels grow downward.
void SetTransform(AxisLayout& a, double lo, double hi, double p0, double p1, bool reversed) {
    a.min = lo;
    a.max = hi;
    double vlo = lo, vhi = hi;
    // Equal limits would divide by zero. Only the scale uses the widened range, which puts the
    // value in the middle; min and max keep what was asked for.
    if (vhi == vlo) {
        vlo -= 0.5;
        vhi += 0.5;
    }
    if (reversed) std::swap(p0, p1);
    a.a = (p1 - p0) / (vhi - vlo);
    a.b = p0 - a.a * vlo;
}

// Fills the ticks for one axis, where spacing is the least pixel distance wanted between labels. A
// step of 0 means that the ticks do not follow a regular step: either there are none, or they are
// the user's own labels.
void ValueTicks(const Axis& axis, AxisLayout& a, int pixels, int spacing) {
    a.ticks.clear();
    a.step = 0;
    // Limits may be given in either order, so they are sorted first.
    double lo = std::min(a.min, a.max), hi = std::max(a.min, a.max);
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return;
    if (axis.AnnotationMethod() == annotation::ValueLabels) {
        const ValueLabelCollection& labels = axis.ValueLabels();
        for (int i = 1; i <= labels.Count(); ++i) {
            const ValueLabel& v = labels.Item(i);
            // Labels outside the axis are left out; the small tolerance keeps one that sits on a
            // limit despite rounding.
            if (v.Value() >= lo - 1e-9 * (hi - lo) && v.Value() <= hi + 1e-9 * (hi - lo))
                a.ticks.push_back({v.Value(), v.Text()});
        }
        return;
    }
    // 200 pixels with a spacing of 40 ask for about 5 steps; a tiny axis still asks for one.
    int target = std::max(1, pixels / std::max(spacing, 1));
    double step = NiceStep(hi - lo, target);
    // Labels of a fixed number of decimals tell no finer step apart.
    if (axis.Precision() >= 0) {
        // With precision 1 the finest visible difference is 0.1, or 0.001 for percent. A step of
        // 0.025 would be raised to that 0.1, as neighbouring ticks would otherwise carry the same
        // text.
        const double shown = std::pow(10.0, -axis.Precision()) / (axis.NumberFormat() == numberformat::Percent ? 100 : 1);
        step = std::max(step, shown);
    }
    a.step = step;
    // The first multiple of the step inside the axis: a limit of 3 with a step of 5 starts at 5.
    double first = std::ceil(lo / step - 1e-9) * step;
    // Each tick is computed from the first one and not from its neighbour, so rounding errors do
    // not add up. The bound stops a runaway list.
    for (int i = 0; i < 1000; ++i) {
        double v = first + i * step;
        if (v > hi + step * 1e-9) break;
        a.ticks.push_back({v, axis.FormatValue(v, step)});
    }
}

}  // namespace

// Places everything from the outside in: header and footer, legend, chart area, then the plot,
// whose width depends on the Y labels, and last the final scales. The size is compared along with
// the look generation because ControlSize() may answer differently without a change being
// reported. The reference is good until the next rebuild.
const ChartLayout& Chart::Layout() const {
    int W, Ht;
    ControlSize(W, Ht);  // a widget reports its own size
    W = std::max(W, 0);
    Ht = std::max(Ht, 0);
    if (layout_ && layoutGen_ == lookGen_ && layout_->width == W && layout_->height == Ht) return *layout_;
    auto Lp = std::make_unique<ChartLayout>();
    ChartLayout& L = *Lp;
    L.width = W;
    L.height = Ht;
    const int m = 4;
    // The space still free; each block placed below takes its share from one side.
    int top = 0, bottom = Ht, leftEdge = 0, right = W;

    auto block = [&](const TitleText& t) {
        if (!t.IsShowing() || t.Text().empty()) return 0;
        int h = 4;
        // An empty line is measured as a blank so that it keeps its height. Two lines of 19 pixels
        // make a block of 42 with the padding; a hidden or empty title returns 0 and takes no
        // room.
        for (const std::string& line : SplitLines(t.Text())) h += MeasureText(t.Font(), line.empty() ? " " : line).height;
        return h;
    };
    if (int h = block(header_)) {
        L.header = {0, 0, W, h};
        top = h;
    }
    if (int h = block(footer_)) {
        L.footer = {0, Ht - h, W, Ht};
        bottom = Ht - h;
    }

    // Legend: one row per shown series of both groups.
    if (legend_.IsShowing()) {
        int maxText = 0;
        for (int g = 1; g <= 2; ++g) {
            const ChartGroup& grp = *groups_[g - 1];
            for (int s : geom::ShownSeries(grp)) {
                // Labels belong to series by number. A series without one still gets a row, with
                // empty text.
                LegendEntry e{g, s, s <= grp.SeriesLabels().Count() ? grp.SeriesLabels().Item(s).Text() : std::string()};
                maxText = std::max(maxText, MeasureText(legend_.Font(), e.text).width);
                L.legendEntries.push_back(std::move(e));
            }
        }
        // One text line per row, so a legend sized from its font's line height fits.
        L.legendRowHeight = MeasureText(legend_.Font(), "Sample").height;
        const TitleText& title = legend_.Title();
        if (title.IsShowing() && !title.Text().empty()) {
            TextSize ts = MeasureText(title.Font(), title.Text());
            L.legendTitleHeight = ts.height + 4;
            // The 44 is what a column adds around its text (30 + 6 + 8), so a title 100 pixels
            // wide needs a text width of 56 to fit into one column.
            maxText = std::max(maxText, ts.width - 44);
        }
        // A column is the line sample, the gap and the text; the box adds 8 on the left.
        const int n = static_cast<int>(L.legendEntries.size());
        L.legendColumnWidth = 30 + 6 + maxText + 8;
        L.legendColumns = 1;
        const int anchorCode = legend_.Anchor();
        // With 46 pixels of text a column is 90 wide, so a chart 400 wide fits (400 - 8 - 8) / 90
        // = 4 of them, though never more than there are entries.
        const bool across = anchorCode == anchor::North || anchorCode == anchor::South;
        // Above or below the plot the entries run in as many columns as fit.
        if (across && n > 0) L.legendColumns = std::clamp((W - 2 * m - 8) / std::max(L.legendColumnWidth, 1), 1, n);
        // Beside the plot a list taller than the chart wraps into more columns,
        // up to half the chart's width.
        const int rowsBeside = (bottom - top - 2 * m - L.legendTitleHeight - 8) / std::max(L.legendRowHeight, 1);
        // Rounds up: 25 entries at 10 rows need 3 columns. The outer maximum keeps the upper bound
        // of the clamp at 1 or more on a narrow chart, as a clamp with crossed bounds is
        // undefined.
        if (!across && area_->IsShowing() && rowsBeside > 0 && n > rowsBeside)
            L.legendColumns = std::clamp((n + rowsBeside - 1) / rowsBeside, 1,
                                         std::max(1, (W / 2 - 8) / std::max(L.legendColumnWidth, 1)));
        // Rounded up, so 5 entries in 2 columns take 3 rows.
        const int rows = (n + L.legendColumns - 1) / L.legendColumns;
        int w = 8 + L.legendColumns * L.legendColumnWidth;
        int h = L.legendTitleHeight + rows * L.legendRowHeight + 8;
        // With the chart area hidden the legend takes all the space between header and footer, in
        // a single column.
        if (!area_->IsShowing()) {
            L.legend = {0, top, W, bottom};
            L.legendColumns = 1;
            L.legendColumnWidth = W - 8;
        } else if (n > 0 || L.legendTitleHeight) {
            if (across) {
                // At most half the height, so that the plot keeps room.
                h = std::min(h, std::max(0, (bottom - top) / 2));
                // Centred across the chart; a legend wider than that starts at the left edge and
                // is cut at the right.
                const int left0 = std::max(0, (W - w) / 2);
                if (anchorCode == anchor::North) {
                    L.legend = {left0, top + m, std::min(W, left0 + w), top + m + h};
                    top = L.legend.Bottom;
                } else {
                    L.legend = {left0, bottom - m - h, std::min(W, left0 + w), bottom - m};
                    bottom = L.legend.Top;
                }
            } else {
                int mid = (top + bottom) / 2;
                // Centred between header and footer, and cut at both ends when it is taller than
                // that space.
                const int legendTop = std::max(top + m, mid - h / 2), legendBottom = std::min(bottom - m, mid - h / 2 + h);
                if (anchorCode == anchor::West) {
                    L.legend = {m, legendTop, std::min(W, m + w), legendBottom};
                    leftEdge = L.legend.Right;
                } else {
                    L.legend = {std::max(0, W - m - w), legendTop, W - m, legendBottom};
                    right = L.legend.Left - m;
                }
            }
        }
        // Rows the box cannot hold are left out, and its last row says how many.
        L.legendShown = n;
        if (n > 0 && !L.legend.IsEmpty()) {
            const int held = std::max(0, (L.legend.Height() - L.legendTitleHeight - 8) / std::max(L.legendRowHeight, 1)) *
                             L.legendColumns;
            // One place is given up for the line that counts the rest. If 6 of 10 entries fit, 5
            // are shown and that line stands for the other 5.
            if (held < n) L.legendShown = std::max(0, held - 1);
        }
    }

    L.plotShowing = area_->IsShowing() && right - leftEdge - m > 2 * m && bottom - top > 2 * m;
    // The plot and the axis scales are not computed in this case, so readers have to test
    // plotShowing before they use them, as CoordToDataIndex() does.
    if (!L.plotShowing) {
        layout_ = std::move(Lp);
        layoutGen_ = lookGen_;
        return *layout_;
    }
    L.chartArea = {leftEdge + m, top + m, right - m, bottom - m};
    const Rect& ca = L.chartArea;

    const Axis& ax = area_->Axes(1);
    const Axis& ay = area_->Axes(2);
    const Axis& ay2 = area_->Axes(3);
    // The type of group 1 alone decides whether the whole chart is a pie and has no axes.
    const bool pie = groups_[0]->ChartType() == charttype::Pie;
    bool y2Used = false;
    // A hidden series still keeps the Y2 axis, in line with CountedSeries(); only when all of
    // group 2 is excluded does the axis go away.
    for (int s = 1; s <= groups_[1]->Data().NumSeries(); ++s)
        if (groups_[1]->SeriesDisplay(s) != display::Exclude) y2Used = true;
    L.axis[0].showing = L.axis[1].showing = !pie;
    L.axis[2].showing = !pie && y2Used;

    const int th = MeasureText(ax.Font(), "0").height;
    L.textHeight = th;
    auto titleExtent = [&](const Axis& a) {
        const TitleText& t = a.Title();
        return t.IsShowing() && !t.Text().empty() ? MeasureText(t.Font(), t.Text()).height + 2 : 0;
    };
    const int tick = 4;
    int plotTop = ca.Top + th / 2 + 2;
    // Leaves room below the plot for tick marks, one line of labels and the title. With a text
    // height of 19 and no title that is 25 pixels.
    int plotBottom = ca.Bottom - (L.axis[0].showing ? tick + th + 2 + titleExtent(ax) : 0);
    if (pie) {
        L.plot = {ca.Left + 8, ca.Top + 8, ca.Right - 8, ca.Bottom - 8};
    } else {
        // Y scales first: their label widths decide the plot's width.
        auto yScale = [&](int index, const Axis& a) {
            // A first pass that serves to measure the labels: the scales and ticks are computed
            // again once the plot is final, but labelExtent keeps the width found here.
            AxisLayout& al = L.axis[index];
            SetTransform(al, a.Min(), a.Max(), plotBottom, plotTop, a.IsReversed());
            ValueTicks(a, al, plotBottom - plotTop, th * 2 + 8);
            al.labelExtent = 0;
            for (const AxisTick& t : al.ticks) al.labelExtent = std::max(al.labelExtent, MeasureText(a.Font(), t.label).width);
        };
        yScale(1, ay);
        // Adds up what stands left of the plot: margin, title, widest label, tick mark and gap.
        // With the area starting at 4 and labels 30 wide, the plot begins at 44.
        int left = ca.Left + 4 + titleExtent(ay) + L.axis[1].labelExtent + tick + 2;
        int plotRight;
        if (L.axis[2].showing) {
            yScale(2, ay2);
            plotRight = ca.Right - (4 + titleExtent(ay2) + L.axis[2].labelExtent + tick + 2);
        } else {
            plotRight = ca.Right - 12;
        }
        // At least one pixel each way, so the scales built on the plot do not collapse to zero or
        // flip over.
        L.plot = {left, plotTop, std::max(left + 1, plotRight), std::max(plotTop + 1, plotBottom)};
    }

    // 3-D: the front face gives up room for the depth of the box behind it.
    const View3DPart& v3 = area_->View3D();
    if (v3.Depth() > 0 && !pie) {
        // A 400 by 300 plot with depth 50 gives 300 * 0.5 * 0.6 = 90 pixels; at a rotation of 30
        // degrees half of that, 45, goes sideways. Neither shift may take more than half the plot.
        double depth = std::min(L.plot.Width(), L.plot.Height()) * std::min(v3.Depth(), 500) / 100.0 * 0.6;
        double rot = std::clamp(v3.Rotation(), 0, 90) * std::numbers::pi / 180.0;
        double elev = std::clamp(v3.Elevation(), 0, 90) * std::numbers::pi / 180.0;
        L.depthX = static_cast<int>(std::lround(depth * std::sin(rot)));
        L.depthY = static_cast<int>(std::lround(depth * std::sin(elev)));
        L.depthX = std::min(L.depthX, L.plot.Width() / 2);
        L.depthY = std::min(L.depthY, L.plot.Height() / 2);
        // The box recedes to the right and up, so the front face loses room on those two sides.
        L.plot.Right -= L.depthX;
        L.plot.Top += L.depthY;
    }

    if (!pie) {
        const Rect& p = L.plot;
        // Scales and ticks are set again because the depth may have made the plot lower, which
        // changes both the pixel range and the number of labels that fit.
        SetTransform(L.axis[1], ay.Min(), ay.Max(), p.Bottom, p.Top, ay.IsReversed());
        ValueTicks(ay, L.axis[1], p.Height(), th * 2 + 8);
        if (L.axis[2].showing) {
            SetTransform(L.axis[2], ay2.Min(), ay2.Max(), p.Bottom, p.Top, ay2.IsReversed());
            ValueTicks(ay2, L.axis[2], p.Height(), th * 2 + 8);
        } else {
            // The scale is set even when the axis is not drawn, so coordinates of group 2 can
            // still be converted; only its ticks are missing.
            SetTransform(L.axis[2], ay2.Min(), ay2.Max(), p.Bottom, p.Top, ay2.IsReversed());
        }
        AxisLayout& xl = L.axis[0];
        SetTransform(xl, ax.Min(), ax.Max(), p.Left, p.Right, ax.IsReversed());
        if (ax.AnnotationMethod() == annotation::TimeLabels) {
            xl.ticks = TimeTicks(ax.TimeScale(), std::min(xl.min, xl.max), std::max(xl.min, xl.max), p.Width(),
                                 [&](const std::string& s) { return MeasureText(ax.Font(), s).width; });
        } else {
            std::string wide = ax.FormatValue(std::max(std::fabs(xl.min), std::fabs(xl.max)) * -1.0,
                                              NiceStep(std::fabs(xl.max - xl.min), 8));
            ValueTicks(ax, xl, p.Width(), MeasureText(ax.Font(), wide).width + 16);
        }
        // For X the labels extend downward, so this is a height, whereas for the Y axes it is a
        // width.
        xl.labelExtent = th;
        L.xTitle = {p.Left, p.Bottom + 6 + th, p.Right, ca.Bottom};
        const TitleText& xt = ax.Title();
        int need = 0;
        if (xt.IsShowing())
            for (const std::string& line : SplitLines(xt.Text())) need = std::max(need, MeasureText(xt.Font(), line).width);
        // A title wider than the plot is centred on it but kept inside the chart area. With a plot
        // from 100 to 300, an area from 4 to 396 and a title of 350, it runs from 25 to 375.
        // Limiting the width to the area first keeps the clamp bounds in order.
        if (need > p.Width()) {
            const int width = std::min(need, ca.Width());
            const int left = std::clamp((p.Left + p.Right - width) / 2, ca.Left, ca.Right - width);
            L.xTitle.Left = left;
            L.xTitle.Right = left + width;
        }
    }
    layout_ = std::move(Lp);
    // Stored together with the layout, so that the next call can tell whether the look has changed
    // since.
    layoutGen_ = lookGen_;
    return *layout_;
}

// ---- geometry shared with the painter ---------------------------------------------------

std::string LegendMoreText(int more) {
    std::string text(1, '+');
    text += std::to_string(more);
    text += " more";
    return text;
}

namespace geom {

// Series numbers in ascending order, for what is visible: legend rows, bars, slices and hit tests.
std::vector<int> ShownSeries(const ChartGroup& g) {
    std::vector<int> out;
    const int n = g.Data().NumSeries();
    for (int s = 1; s <= n; ++s)
        if (g.SeriesDisplay(s) == display::Show) out.push_back(s);
    return out;
}

// Also includes hidden series, which still take part in ranges and stacks. The ascending order
// matters, as the stacking sums below stop at the series they were asked for.
std::vector<int> CountedSeries(const ChartGroup& g) {
    std::vector<int> out;
    const int n = g.Data().NumSeries();
    for (int s = 1; s <= n; ++s)
        if (g.SeriesDisplay(s) != display::Exclude) out.push_back(s);
    return out;
}

bool IsBarType(int type) { return type == charttype::Bar || type == charttype::StackingBar; }

// Stacking bars stack whatever the flag says; the other types follow the flag, except pies, which
// cannot stack.
bool IsStacking(const ChartGroup& g) {
    return g.ChartType() == charttype::StackingBar || (g.IsStacked() && g.ChartType() != charttype::Pie);
}

// The offsets are pixels from the X value to the middle of the bar, indexed by series number minus
// one. There is an entry for hidden series too, left at 0.
Bars BarGeometry(const Chart& c, const ChartGroup& g) {
    Bars b;
    b.offset.assign(static_cast<size_t>(g.Data().NumSeries()), 0.0);
    if (!IsBarType(g.ChartType())) return b;
    const ChartLayout& L = c.Layout();
    double spacing = c.XSpacing(g.Id());
    // The slot is the pixel distance between neighbouring X values: 40 pixels per unit with a
    // spacing of 1 gives 40, of which the cluster takes 32. With no spacing to go by, half the
    // plot is used.
    double slot = spacing > 0 ? std::fabs(L.axis[0].a) * spacing : L.plot.Width() * 0.5;
    double cluster = slot * 0.8;
    std::vector<int> shown = ShownSeries(g);
    // Stacked bars stand on top of each other, so each takes the full cluster and stays centred.
    if (g.ChartType() == charttype::StackingBar || IsStacking(g) || shown.empty()) {
        b.width = cluster;
        return b;
    }
    b.width = cluster / static_cast<double>(shown.size());
    // Divides the cluster evenly around the X value: two shown series in 32 pixels get bars of 16
    // with offsets -8 and 8. Hidden series leave no gap.
    for (size_t k = 0; k < shown.size(); ++k)
        b.offset[static_cast<size_t>(shown[k] - 1)] = -cluster / 2 + (static_cast<double>(k) + 0.5) * b.width;
    return b;
}

// Writes the heights at which points i0 up to but not including i1 are drawn, with point i at
// out[i - i0]; i0 must not exceed i1. Indexes past the series' end become Hole.
void DisplayY(const ChartGroup& g, int series, size_t i0, size_t i1, std::vector<double>& out) {
    const ChartData& d = g.Data();
    const std::vector<double>& own = d.YValues(series);
    out.assign(i1 - i0, 0.0);
    if (!IsStacking(g)) {
        for (size_t i = i0; i < i1; ++i) out[i - i0] = i < own.size() ? own[i] : Hole;
        return;
    }
    for (int s : CountedSeries(g)) {
        const std::vector<double>& ys = d.YValues(s);
        for (size_t i = i0; i < i1 && i < ys.size(); ++i)
            if (ys[i] != Hole && !std::isnan(ys[i])) out[i - i0] += ys[i];
        // The series' own value is included before the loop stops, so the sum is the top of its
        // segment.
        if (s == series) break;
    }
    // Done after summing: a hole stays a hole even where lower series have values, or the series
    // would seem to have a point there.
    for (size_t i = i0; i < i1; ++i)
        if (i >= own.size() || own[i] == Hole) out[i - i0] = Hole;
}

// The lower edge that belongs to DisplayY(): the loop stops before adding the series itself. With
// 2, 3 and 4 stacked, the third starts at 5 and ends at 9. Without stacking the base is 0.
void StackBase(const ChartGroup& g, int series, size_t i0, size_t i1, std::vector<double>& out) {
    out.assign(i1 - i0, 0.0);
    if (!IsStacking(g)) return;
    for (int s : CountedSeries(g)) {
        if (s == series) break;
        const std::vector<double>& ys = g.Data().YValues(s);
        for (size_t i = i0; i < i1 && i < ys.size(); ++i)
            if (ys[i] != Hole && !std::isnan(ys[i])) out[i - i0] += ys[i];
    }
}

// The same height as DisplayY() for one point without filling a vector, which suits the hit test.
// The rules of both must stay the same, or hits would miss the drawn points.
double DisplayYAt(const ChartGroup& g, int series, size_t i) {
    const ChartData& d = g.Data();
    const std::vector<double>& own = d.YValues(series);
    if (i >= own.size() || own[i] == Hole) return Hole;
    if (!IsStacking(g)) return own[i];
    double sum = 0;
    for (int s : CountedSeries(g)) {
        const std::vector<double>& ys = d.YValues(s);
        if (i < ys.size() && ys[i] != Hole && !std::isnan(ys[i])) sum += ys[i];
        if (s == series) break;
    }
    return sum;
}

// Makes one pie for each point index, up to kMaxPies, with the shown series of group 1 as its
// slices. The longest series sets the number of pies. The list is empty when there are no points
// or no room.
std::vector<Pie> PieGeometry(const Chart& c) {
    std::vector<Pie> pies;
    const ChartLayout& L = c.Layout();
    const ChartGroup& g = c.ChartGroups(1);
    int points = 0;
    for (int s : ShownSeries(g)) points = std::max(points, g.Data().NumPoints(s));
    points = std::min(points, kMaxPies);
    if (points == 0 || L.plot.IsEmpty()) return pies;
    const double w = L.plot.Width(), h = L.plot.Height();
    // Picks a column count that makes the cells roughly square: 6 pies in 300 by 200 give the root
    // of 9, so 3 columns and 2 rows.
    int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(points * w / h))));
    cols = std::min(cols, points);
    int rows = (points + cols - 1) / cols;
    double cw = w / cols, ch = h / rows;
    for (int p = 0; p < points; ++p) {
        Pie pie;
        pie.point = p + 1;
        // The remainder is the column and the quotient the row; the half moves to the middle of
        // the cell.
        pie.cx = L.plot.Left + (p % cols + 0.5) * cw;
        pie.cy = L.plot.Top + (p / cols + 0.5) * ch;
        // Slightly less than half the cell, so neighbours do not touch: a cell of 100 by 100 gives
        // a radius of 42.
        pie.r = 0.42 * std::min(cw, ch);
        pies.push_back(pie);
    }
    return pies;
}

// Needs the first n values sorted and free of holes, as XIsMonotone() reports. The result is half
// open: last is one past the end.
void VisibleRange(const std::vector<double>& x, size_t n, double lo, double hi, size_t& first, size_t& last) {
    auto begin = x.begin(), end = x.begin() + static_cast<long>(n);
    first = static_cast<size_t>(std::lower_bound(begin, end, lo) - begin);
    last = static_cast<size_t>(std::upper_bound(begin, end, hi) - begin);
    // One more point on each side, so that lines crossing the edge of the view have both ends. For
    // X values 1 to 5 and a view from 2.5 to 3.5, the range covers 2, 3 and 4.
    if (first > 0) --first;
    if (last < n) ++last;
}

}  // namespace geom
}  // namespace chart
