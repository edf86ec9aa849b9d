/*
 * Draws a profile as a colour map of clock hours into a bitmap the caller supplies, and turns
 * mouse positions on it back into sample numbers. A redraw first spreads the samples over
 * day-by-hour cells, then derives the layout from the day count and style, sizes the bitmap, and
 * paints titles, legend, axes and cells in that order. Painting the widget merely copies the
 * finished bitmap. The layout and cells of the last redraw also serve the mouse lookups, so a new
 * profile, style or scale needs a redraw before positions are looked up again. The scale limits
 * are taken as set and are not worked out from the data.
 */
#include "app/charttools/clsDavivuZozar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/charttools/ChartTools.h"
#include "app/charttools/QtGlue.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Twips.h"

namespace charttools {

namespace {

// Stored colours have red in the low byte, QRgb has blue there, so the bytes must be swapped:
// 0xFFFF00 (cyan as stored) becomes 0xFF00FFFF.
QRgb qrgb(long c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
constexpr long rgb(int r, int g, int b) { return r + (g << 8) + (b << 16); }

constexpr int64_t kHour = 3600, kDay = 86400;

// C++ division rounds toward zero, which would put a time just before midnight into the wrong day:
// -900 / 86400 is 0, while this gives -1. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

QFont printFont(int size) {
    QFont f("Arial");
    f.setPointSize(size);
    f.setBold(false);
    f.setItalic(false);
    return f;
}

}  // namespace

// ---------------------------------------------------------------- PictureBox

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// Both sizes are held to at least 1, because a QImage with a zero side is null and cannot be
// painted on. The bitmap is reallocated only when the size changes, and a new QImage has undefined
// pixels, so the Clear at the end is needed in either case.
void PictureBox::SetPixelSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (image_.width() != width || image_.height() != height)
        image_ = QImage(width, height, QImage::Format_RGB32);
    resize(width, height);
    Clear();
}

// Creates the bitmap from the widget's size if nothing has sized it yet. A changed back colour
// reaches the bitmap only here.
void PictureBox::Clear() {
    if (image_.isNull()) image_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    image_.fill(qcolor(back_));
}

// The widget is marked opaque, so Qt does not erase it first; the fill covers whatever part the
// bitmap does not reach.
void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), qcolor(back_));
    if (!image_.isNull()) p.drawImage(0, 0, image_);
}

void PictureBox::mousePressEvent(QMouseEvent* e) {
    emit MouseDown(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().toPoint().x(),
                   e->position().toPoint().y());
}
void PictureBox::mouseMoveEvent(QMouseEvent* e) {
    // A move reports all buttons held down, since button() is empty for move events; left and
    // right together give 3. Press and release report just the button that changed.
    emit MouseMove(buttonOf(e->buttons()), shiftOf(e->modifiers()), e->position().toPoint().x(),
                   e->position().toPoint().y());
}
void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    emit MouseUp(buttonOf(e->button()), shiftOf(e->modifiers()), e->position().toPoint().x(),
                 e->position().toPoint().y());
}

// ---------------------------------------------------------------- hour cells

HourCells BuildHourCells(const clsLoadshape& ls, int32_t) {
    // Each sample is cut at the hour boundaries and adds its value times the seconds it spends in
    // each hour; dividing by the summed seconds gives the average. With 90-minute samples of 10
    // and 20 from midnight, hour 1 gets 10 * 1800 + 20 * 1800 over 3600, which is 15. The averages
    // stay in raw values; DrawData applies the conversion for Demand.
    HourCells cells;
    const int32_t n = ls.NumPoints(true, true);
    const int64_t rate = ls.SampleRate();
    if (n <= 0 || rate <= 0) return cells;
    const bool endStamped = ls.MeasurementType() == MeasurementTypeCode::EndOfInterval;

    // Wall-clock stamps in seconds from the first sample's calendar day.
    double base = ls.StartDate();
    std::vector<double> x;
    ls.CopyXVectorOut(x, base);
    // An end-stamped sample starts at the stamp before it, not at its own stamp less the rate,
    // which keeps clock jumps in the right place. Hourly end stamps 1:00, 3:00, 4:00 give starts
    // 0:00, 1:00, 3:00, leaving 2:00 to 3:00 as the gap. The first sample has no predecessor and
    // uses the rate.
    auto startOf = [&](int32_t k) -> int64_t {  // k 0-based
        if (!endStamped) return static_cast<int64_t>(x[k]);
        return k == 0 ? static_cast<int64_t>(x[0]) - rate : static_cast<int64_t>(x[k - 1]);
    };
    const int64_t first = startOf(0);
    const int64_t lastEnd = startOf(n - 1) + rate;
    // An end-stamped first sample can begin on the day before. A 15-minute sample stamped 0:00
    // starts at -900, so the shift is -1, base moves back a day and origin becomes -86400; the
    // sample then starts at 85500, or 23:45 of day 0.
    const int64_t firstDayShift = floorDiv(first, kDay);  // 0 unless the first start lies before base
    base += static_cast<double>(firstDayShift);
    const int64_t origin = firstDayShift * kDay;
    // The days of the profile's own dates; a last sample running past them
    // (a daily sample in daylight time) is cut there.
    const int64_t lastDay = static_cast<int64_t>(std::llround(ls.EndDate() - base));
    cells.firstDay = base;
    // First and last day both count, so a last day 2 after the first gives 3 days and 72 cells.
    // There is at least one day once the profile has samples.
    cells.days = static_cast<int>(std::max<int64_t>(lastDay + 1, 1));
    const size_t nc = static_cast<size_t>(cells.days) * 24;
    cells.state.assign(nc, HourCells::Blank);
    cells.average.assign(nc, 0.0);
    cells.last.assign(nc, 0);
    // Seconds covered by samples with a value. Missing samples add nothing here, so they do not
    // pull an average towards zero.
    std::vector<double> weight(nc, 0.0);
    std::vector<uint8_t> inactive(nc, 0);

    const std::vector<double>& y = ls.RawValues();
    const std::vector<int16_t>& flags = ls.InactiveFlags();
    // Forward clock jumps: the wall-clock span no sample covers.
    std::vector<std::pair<int64_t, int64_t>> skipped;

    int64_t prevEnd = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t s = startOf(k) - origin;
        const int64_t e = s + rate;
        // Only a start later than the previous end is a gap. When the clock goes back, the start
        // lies before the previous end, and the repeated samples fall into the same cells and are
        // averaged with the earlier ones.
        if (k > 0 && s > prevEnd) skipped.emplace_back(prevEnd, s);
        prevEnd = e;
        const double v = y[k];
        const bool present = v != MISSING_VALUE;
        const bool off = flags[k] != 0;
        int64_t h = floorDiv(s, kHour);
        // t and h advance together, one hour boundary per pass. A sample from 1800 to 5400 gives
        // 1800 seconds to hour 0 and 1800 to hour 1. Pieces outside the drawn days are passed over
        // without ending the loop.
        for (int64_t t = s; t < e; ++h) {
            const int64_t hourEnd = (h + 1) * kHour;
            const int64_t w = std::min(e, hourEnd) - t;
            if (h >= 0 && static_cast<size_t>(h) < nc) {
                const size_t c = static_cast<size_t>(h);
                if (present) {
                    cells.average[c] += v * static_cast<double>(w);
                    weight[c] += static_cast<double>(w);
                }
                if (off) inactive[c] = 1;
                // Sample numbers are 1-based, and later samples overwrite earlier ones: four
                // 15-minute samples from midnight leave 4 in hour 0. Missing samples are recorded
                // too, so the mouse can still find them.
                cells.last[c] = k + 1;
            }
            t = hourEnd;
        }
    }
    // Hours from day 0 up to the last complete one are drawn; a partly covered
    // last hour stays blank.
    const int64_t drawn = std::min<int64_t>(floorDiv(lastEnd - origin, kHour), static_cast<int64_t>(nc));
    if (drawn < 0) return cells;
    for (int64_t c = 0; c < drawn; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Zero weight means that no sample with a value touched the hour. This includes the hours
        // of day 0 before the profile starts, which therefore show as missing, not blank.
        if (weight[i] > 0) {
            cells.average[i] /= weight[i];
            cells.state[i] = inactive[i] ? HourCells::Inactive : HourCells::Value;
        } else {
            cells.state[i] = HourCells::Missing;
        }
    }
    // An hour the clock skips shows the hour before it.
    for (const auto& [from, to] : skipped) {
        // Rounding the start up and testing the end selects only hours lying wholly in the gap:
        // 7200 to 10800 selects hour 2, a half-hour jump none. This has to follow the averaging
        // loop, since it copies finished averages, and runs upwards so that a longer gap repeats
        // the same hour throughout. The sample number is copied too, so the mouse finds the
        // earlier sample.
        for (int64_t h = floorDiv(from + kHour - 1, kHour); (h + 1) * kHour <= to; ++h) {
            if (h <= 0 || h >= drawn) continue;
            const size_t i = static_cast<size_t>(h);
            cells.state[i] = cells.state[i - 1];
            cells.average[i] = cells.average[i - 1];
            cells.last[i] = cells.last[i - 1];
        }
    }
    return cells;
}

// ---------------------------------------------------------------- clsDavivuZozar

const std::array<long, 64>& clsDavivuZozar::ColorTable() {
    // Built once, on the first call. Index 0 is the low end of the scale and 63 the high end.
    static const std::array<long, 64> table = [] {
        std::array<long, 64> c{};
        c[0] = rgb(0, 0, 0);
        for (int i = 1; i <= 9; ++i) c[i] = rgb(0, 0, 20 * i);
        for (int i = 10; i <= 17; ++i) c[i] = rgb(20 * (i - 9), 0, 180);
        for (int i = 18; i <= 23; ++i) c[i] = rgb(160, 0, 160 - 20 * (i - 18));
        c[24] = rgb(180, 0, 60);
        c[25] = rgb(180, 0, 40);
        c[26] = rgb(180, 0, 20);
        c[27] = rgb(180, 0, 0);
        c[28] = rgb(200, 0, 0);
        c[29] = rgb(220, 0, 0);
        c[30] = rgb(240, 0, 0);
        for (int i = 31; i <= 45; ++i) c[i] = rgb(255, 15 * (i - 31), 0);
        c[46] = rgb(255, 225, 0);
        c[47] = rgb(255, 233, 0);
        c[48] = rgb(255, 244, 0);
        c[49] = rgb(255, 255, 0);
        for (int i = 50; i <= 59; ++i) c[i] = rgb(255, 255, 20 * (i - 49));
        c[60] = rgb(255, 255, 220);
        c[61] = rgb(255, 255, 240);
        c[62] = rgb(255, 255, 250);
        c[63] = rgb(255, 255, 255);
        return c;
    }();
    return table;
}

// Each print starts with its own copy of the table, so changing Colors affects that print alone,
// its legend as well as its cells.
clsDavivuZozar::clsDavivuZozar() : Colors(ColorTable()) {}
clsDavivuZozar::~clsDavivuZozar() = default;

long clsDavivuZozar::Backcolor() const { return pic_ ? pic_->Backcolor() : 0xFFFFFF; }
void clsDavivuZozar::Backcolor(long color) {
    if (pic_) pic_->SetBackcolor(color);
}

// The surface is not owned and must outlive its use here; null detaches it. Attaching replaces the
// surface's back colour with the palette's and hides it until Visible(true).
void clsDavivuZozar::Picture(PictureBox* surface) {
    pic_ = surface;
    if (!pic_) return;
    QColor window = pic_->palette().color(QPalette::Base);
    pic_->SetBackcolor(window.red() + (window.green() << 8) + (window.blue() << 16));
    pic_->setVisible(false);
}

void clsDavivuZozar::Style(int32_t value) {
    // Reduces any value to exactly one size bit (1 large, 2 small) and one direction bit (16 days
    // across, 32 days down). 0 becomes 34, 3 becomes 33 and 17 stays 17. When both bits of a pair
    // are given, the lower one wins.
    style_ = ((value & 1) ? 1 : 2) + ((value & 16) ? 16 : 32);
}

float clsDavivuZozar::Height() const { return pic_ ? static_cast<float>(ui::Height(*pic_)) : 0.f; }
float clsDavivuZozar::Width() const { return pic_ ? static_cast<float>(ui::Width(*pic_)) : 0.f; }
float clsDavivuZozar::Left() const { return pic_ ? static_cast<float>(ui::Left(*pic_)) : 0.f; }
float clsDavivuZozar::Top() const { return pic_ ? static_cast<float>(ui::Top(*pic_)) : 0.f; }
void clsDavivuZozar::Left(float value) { Move(value, Top()); }
void clsDavivuZozar::Top(float value) { Move(Left(), value); }
void clsDavivuZozar::Move(float left, float top) {
    if (pic_) pic_->move(ui::PixelsFromTwips(left), ui::PixelsFromTwips(top));
}
// Asks about visibility relative to the parent, so a shown surface still counts as visible while
// its parent is hidden.
bool clsDavivuZozar::Visible() const { return pic_ && pic_->isVisibleTo(pic_->parentWidget()); }
void clsDavivuZozar::Visible(bool value) {
    if (pic_) pic_->setVisible(value);
}
void clsDavivuZozar::Refresh() {
    if (pic_) pic_->update();
}

double clsDavivuZozar::DataMax(int32_t Demand) const {
    if (!loadshape_) throw RuntimeError(vberr::ObjectVarNotSet);
    return loadshape_->Peak(Demand);
}
double clsDavivuZozar::DataMin(int32_t Demand) const {
    if (!loadshape_) throw RuntimeError(vberr::ObjectVarNotSet);
    return loadshape_->Min(Demand);
}

std::string clsDavivuZozar::label() const { return loadshape_ ? modLoadshape::ProfileLabel(*loadshape_, true) : ""; }

void clsDavivuZozar::Redraw(int32_t Demand) {
    // The cells come first because the layout needs their day count. If building them fails, the
    // print is drawn with its titles, legend and empty plot frame.
    cells_ = HourCells();
    if (loadshape_ && loadshape_->NumPoints(true, true) > 0 && loadshape_->SampleRate() > 0) {
        try {
            cells_ = BuildHourCells(*loadshape_, Demand);
        } catch (const std::exception&) {
            cells_ = HourCells();
        }
    }
    ResizePicture();
    if (!pic_) throw RuntimeError(vberr::ObjectVarNotSet);
    pic_->Clear();
    DrawTitles();
    DrawLegend(Demand);
    DrawAxes();
    DrawData(Demand);
    // Clearing the bitmap has wiped the selection frame. The flag is reset first because Selected
    // returns at once when the value is unchanged.
    if (selected_) {
        selected_ = false;
        Selected(true);
    }
    pic_->update();
}

void clsDavivuZozar::ResizePicture() {
    if (!pic_) return;
    days_ = loadshape_ ? cells_.days : 0;
    const bool large = (style_ & 1) != 0;
    cell_ = large ? 2 : 1;
    const int m = cell_;
    QFontMetrics fm(printFont(large ? 8 : 7));
    const int h = fm.height();
    int width = 0, height = 0;
    if (vertical()) {
        long props = analysisSettings().VisibleProperties ? analysisSettings().VisibleProperties->Count() : 0;
        // Room for the key, one line per visible property and a line for the legend's end values.
        // With 2 properties and a font height of 12 the legend runs from 48 to 58 and the plot
        // starts at 74.
        legendTop_ = static_cast<int32_t>(std::lround((props + 2) * h));
        legendBottom_ = legendTop_ + 10;
        legendLeft_ = large ? 47 : 28;
        legendRight_ = legendLeft_ + 64 * m;
        plotTop_ = h + legendBottom_ + 4;
        // The plot's right and bottom edges are inclusive, hence the -1, and CoordToDataIndex
        // relies on that. An hour is 4 cell units long and a day 1 unit wide, so 24 hours take 96
        // units: in the large style, 15 to 206.
        plotBottom_ = plotTop_ + days_ * m - 1;
        plotLeft_ = large ? 15 : 13;
        plotRight_ = plotLeft_ + 96 * m - 1;
        width = large ? 222 : 120;
        height = plotBottom_ + 8;
    } else {
        plotTop_ = large ? 18 : 15;
        plotLeft_ = large ? 60 : 50;
        plotBottom_ = plotTop_ + 96 * m - 1;
        plotRight_ = plotLeft_ + days_ * m - 1;
        // Centres the 64 colour steps on the hour axis. In the large style the plot runs from 18
        // to 209, so the legend runs from 50 to 178.
        legendTop_ = static_cast<int32_t>(std::lround((plotBottom_ + plotTop_) / 2.0 - 32 * m));
        legendBottom_ = legendTop_ + 64 * m;
        legendLeft_ = plotLeft_ - 30;
        legendRight_ = legendLeft_ + 10;
        // A short profile still gets a picture at least as wide as its title.
        width = std::max(days_ * m + (large ? 66 : 65), fm.horizontalAdvance(QString::fromStdString(label())));
        height = large ? 230 : 128;
    }
    pic_->SetPixelSize(width, height);
}

void clsDavivuZozar::DrawTitles() {
    if (!loadshape_) throw RuntimeError(vberr::ObjectVarNotSet);
    QPainter p(&pic_->Image());
    const bool large = (style_ & 1) != 0;
    p.setFont(printFont(large ? 8 : 7));
    p.setPen(Qt::black);
    QFontMetrics fm(p.font());
    if (vertical()) {
        const int cx = plotLeft_ + (plotRight_ - plotLeft_) / 2;
        int y = 1;
        // drawText takes the baseline, so the ascent is added to the line's top. Each call moves y
        // down a line, and the number of lines must match the room ResizePicture reserves.
        auto centred = [&](const std::string& s) {
            QString t = QString::fromStdString(s);
            p.drawText(cx - fm.horizontalAdvance(t) / 2, y + fm.ascent(), t);
            y += fm.height();
        };
        centred(loadshape_->Key);
        if (const CollectionRef& props = analysisSettings().VisibleProperties) {
            for (long i = 1; i <= props->Count(); ++i) {
                Variant v = modLoadshape::GetPropertyValue(*loadshape_, props->Item(i).ToInt32());
                centred(modLoadshape::PropertyText(v));
            }
        }
    } else {
        p.drawText(plotLeft_, plotTop_ - fm.height() - 1 + fm.ascent(), QString::fromStdString(label()));
    }
}

void clsDavivuZozar::DrawLegend(int32_t Demand) {
    QImage& img = pic_->Image();
    QPainter p(&img);
    const int m = cell_;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(legendLeft_ - 1, legendTop_ - 1, legendRight_ - legendLeft_, legendBottom_ - legendTop_);
    for (int i = 0; i < 64; ++i) {
        if (vertical())
            p.fillRect(legendLeft_ + i * m, legendTop_, m, legendBottom_ - legendTop_, qcolor(Colors[i]));
        else
            p.fillRect(legendLeft_, legendBottom_ - (i + 1) * m, legendRight_ - legendLeft_, m, qcolor(Colors[i]));
    }
    const bool large = (style_ & 1) != 0;
    p.setFont(printFont(large ? 8 : 7));
    QFontMetrics fm(p.font());
    // Numbers wider than 45 pixels are written in scientific form to keep the legend's end labels
    // short.
    auto valueText = [&](double v) {
        QString t = QString::fromStdString(modFormatting::FormatNumberText(
            Variant(v), analysisSettings().DisplayDigits, -2, -2, -2, 1e308, ""));
        if (fm.horizontalAdvance(t) > 45)
            t = QString::fromStdString(modFormatting::FormatAnyText(Variant(v), "Scientific"));
        return t;
    };
    QString minText = valueText(min_), maxText = valueText(max_);
    std::string unit;
    if (loadshape_ && loadshape_->Units()) {
        // Demand selects only the unit's name here. The limits are printed as they stand, so Min
        // and Max must already be in the unit kind passed to Redraw.
        if (Demand == DemandFlag::Raw) unit = loadshape_->Units()->Name;
        else if (Demand == DemandFlag::Demand) unit = loadshape_->Units()->DemandUnit;
        else if (Demand == DemandFlag::Consumption) unit = loadshape_->Units()->ConsumptionUnit;
    }
    QString unitText = QString::fromStdString(unit);
    const int th = fm.height();
    if (vertical()) {
        p.drawText(legendLeft_ - fm.horizontalAdvance(minText) / 2, legendTop_ - th + fm.ascent(), minText);
        p.drawText(legendRight_ - fm.horizontalAdvance(maxText) / 2, legendTop_ - th + fm.ascent(), maxText);
        p.drawText(legendRight_ + 3, legendTop_ + (legendBottom_ - legendTop_) / 2 - th / 2 + fm.ascent(), unitText);
    } else {
        const int cx = legendLeft_ + (legendRight_ - legendLeft_) / 2;
        p.drawText(cx - fm.horizontalAdvance(maxText) / 2, legendTop_ - th + fm.ascent(), maxText);
        p.drawText(cx - fm.horizontalAdvance(minText) / 2, legendBottom_ + fm.ascent(), minText);
        p.drawText(cx - fm.horizontalAdvance(unitText) / 2, legendBottom_ + th + fm.ascent(), unitText);
    }
}

void clsDavivuZozar::DrawAxes() {
    QPainter p(&pic_->Image());
    const int m = cell_;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // The outline lies one pixel outside the inclusive plot edges. The white fill is what blank
    // cells show later, so the axes must be drawn before the data.
    p.drawRect(plotLeft_ - 1, plotTop_ - 1, plotRight_ - plotLeft_ + 2, plotBottom_ - plotTop_ + 2);
    const bool large = (style_ & 1) != 0;
    p.setFont(printFont(large ? 8 : 7));
    QFontMetrics fm(p.font());
    if (!loadshape_ || days_ <= 0) return;
    // Month marks from the month of the first drawn day.
    const double firstDay = cells_.firstDay;
    const Locale& loc = Locale::Current();
    oledate::Parts d0 = oledate::Split(firstDay);
    oledate::Parts dl = oledate::Split(firstDay + days_ - 1);
    const int months = (dl.year - d0.year) * 12 + dl.month - d0.month + 1;
    // Days from the first drawn day back to the first of its month, so zero or less. A print
    // starting on 10 January gives -9, and adding 31 puts the February mark at day 22.
    int offset = 1 - d0.day;
    // k runs on past 12 and is folded back into month and year: November to February is k = 11 to
    // 14, and 13 becomes month 1 of the next year.
    for (int k = d0.month; k < d0.month + months; ++k) {
        const int month = (k - 1) % 12 + 1;
        const int year = d0.year + (k - 1) / 12;
        const int dim = modDate::DaysInMonth(month, year);
        const double half = dim / 2.0;
        if (vertical()) {
            const int y = plotTop_ + offset * m;
            p.drawLine(plotLeft_ - 3, y, plotLeft_ - 2, y);
            QString t = QString::fromStdString(loc.monthNames[month - 1]).left(1);
            const int top = static_cast<int>(y + half * m - 3);
            p.drawText(plotLeft_ - 4 - fm.horizontalAdvance(t), top + fm.ascent(), t);
        } else {
            const int x = plotLeft_ + offset * m;
            p.drawLine(x, plotBottom_ + 2, x, plotBottom_ + 3);
            QString t = QString::fromStdString(loc.monthAbbrevs[month - 1]);
            const int cx = static_cast<int>(x + half * m);
            p.drawText(cx - fm.horizontalAdvance(t) / 2, plotBottom_ + 2 + fm.ascent(), t);
        }
        offset += dim;
    }
    // 24 marks the far edge of the last hour.
    for (int hour : {0, 6, 12, 18, 24}) {
        QString t = QString::number(hour);
        if (vertical()) {
            const int x = plotLeft_ + 4 * m * hour;
            p.drawLine(x, plotTop_ - 3, x, plotTop_ - 2);
            p.drawText(x - fm.horizontalAdvance(t) / 2, plotTop_ - 3 - fm.height() + fm.ascent(), t);
        } else {
            const int y = plotBottom_ - 4 * m * hour;
            p.drawLine(plotLeft_ - 3, y, plotLeft_ - 2, y);
            p.drawText(plotLeft_ - 4 - fm.horizontalAdvance(t), y - fm.height() / 2 + fm.ascent(), t);
        }
    }
}

void clsDavivuZozar::DrawData(int32_t Demand) {
    try {
        if (!loadshape_) return;
        const HourCells& cells = cells_;
        const double ratio = loadshape_->ConversionRatio(Demand);
        // Dividing by 63 makes Max itself land on the last colour. With limits 0 and 126 the step
        // is 2: 125 gives index 62 and 126 gives 63. Equal limits would give a zero step, so 1 is
        // used.
        double step = std::fabs(max_ - min_) / 63;
        if (step == 0) step = 1;
        QImage& img = pic_->Image();
        // One detach, then plain pixel writes.
        uchar* const bits = img.bits();
        const qsizetype stride = img.bytesPerLine();
        const int imgW = img.width(), imgH = img.height();
        const int m = cell_;
        const QRgb missing = qrgb(MissingColor), inactive = qrgb(InactiveColor);
        std::array<QRgb, 64> table;
        for (int i = 0; i < 64; ++i) table[i] = qrgb(Colors[i]);
        const int days = std::min(days_, cells.days);
        for (int day = 0; day < days; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                const size_t c = static_cast<size_t>(day) * 24 + hour;
                QRgb color;
                switch (cells.state[c]) {
                case HourCells::Blank: continue;
                case HourCells::Missing: color = missing; break;
                case HourCells::Inactive: color = inactive; break;
                default: {
                    const double avg = cells.average[c] * ratio;
                    const double idx = std::floor((avg - min_) / step);
                    // Values outside the limits take the end colours. The bounds are tested before
                    // the cast, because converting a double that does not fit an int is undefined.
                    const int ci = idx < 0 ? 0 : idx > 63 ? 63 : static_cast<int>(idx);
                    color = table[ci];
                }
                }
                int x0, y0, w, h;
                if (vertical()) {
                    x0 = plotLeft_ + 4 * m * hour;
                    y0 = plotTop_ + m * day;
                    w = 4 * m;
                    h = m;
                } else {
                    x0 = plotLeft_ + m * day;
                    // Hour 0 is at the bottom and the hours go upwards. In the large style, with
                    // the plot bottom at 209, hour 0 fills rows 202 to 209 and hour 23 starts at
                    // row 18, the plot top.
                    y0 = plotBottom_ - 4 * m * hour - 4 * m + 1;
                    w = m;
                    h = 4 * m;
                }
                // The pixels are written straight to memory without a painter's clipping, so each
                // cell is cut to the bitmap here.
                const int xa = std::max(x0, 0), xb = std::min(x0 + w, imgW);
                for (int yy = std::max(y0, 0); yy < std::min(y0 + h, imgH); ++yy) {
                    auto* line = reinterpret_cast<QRgb*>(bits + yy * stride);
                    for (int xx = xa; xx < xb; ++xx) line[xx] = color;
                }
            }
        }
    } catch (const std::exception&) {
        // The cells drawn so far stay.
    }
}

// Gives -1 outside the plot, 0 for a cell no sample touches, and otherwise the 1-based number of
// the last sample in that hour.
void clsDavivuZozar::CoordToDataIndex(int32_t X, int32_t Y, int32_t& PointIndex) {
    if (X < plotLeft_ || X > plotRight_ || Y < plotTop_ || Y > plotBottom_) {
        PointIndex = -1;
        return;
    }
    const int m = cell_;
    int day, hour;
    if (vertical()) {
        day = (Y - plotTop_) / m;
        hour = (X - plotLeft_) / (4 * m);
    } else {
        day = (X - plotLeft_) / m;
        // The inverse of DrawData's layout, with hours going upwards. In the small style the plot
        // runs from 15 to 110: Y = 15 gives hour 23 and Y = 110 gives 23 - 95 / 4 = 0.
        hour = 23 - (Y - plotTop_) / (4 * m);
    }
    const size_t c = static_cast<size_t>(day) * 24 + static_cast<size_t>(std::clamp(hour, 0, 23));
    PointIndex = c < cells_.last.size() ? cells_.last[c] : 0;
}

void clsDavivuZozar::CoordToDataCoord(int32_t X, int32_t Y, double& DateValue, double& PointValue) {
    int32_t index = 0;
    CoordToDataIndex(X, Y, index);
    if (!loadshape_) throw RuntimeError(vberr::ObjectVarNotSet);
    DateValue = loadshape_->SampleTime(index);
    // The raw value of that one sample, not the converted hour average that the cell's colour
    // stands for.
    PointValue = loadshape_->Data(index, DemandFlag::Raw, false);
}

void clsDavivuZozar::CopyToClipboard(int32_t Format) {
    ui::clipboard::Clear();
    if (Format == 1) {
        if (!loadshape_) throw RuntimeError(vberr::ObjectVarNotSet);
        // The title comes first, then one raw value per line. The line break goes before each
        // value, so the text does not end with one.
        std::string text = label();
        const int32_t n = loadshape_->NumPoints(true, true);
        for (int32_t i = 1; i <= n; ++i) {
            text += "\r\n";
            text += modFormatting::FormatNumberText(Variant(loadshape_->Data(i, DemandFlag::Raw, false)), -1, -2, -2,
                                                    -2, 1e308, "");
        }
        ui::clipboard::SetText(text);
        return;
    }
    if (!pic_) throw RuntimeError(vberr::ObjectVarNotSet);
    PutPictureOnClipboard(pic_->Image(), Format);
}

void clsDavivuZozar::Selected(bool value) {
    if (value == selected_) return;
    if (pic_) {
        QImage& img = pic_->Image();
        QPainter p(&img);
        // XOR with white inverts the pixels, so drawing the same frame again restores them. The
        // early return above keeps drawing and erasing strictly in turn.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(Qt::white);
        pen.setWidth(2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 1, img.width() - 2, img.height() - 2);
        pic_->update();
    }
    selected_ = value;
}

}  // namespace charttools
