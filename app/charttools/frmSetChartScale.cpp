/*
 * Moves axis limits between a chart and a set of edit controls, converting between axis values and
 * dates when the X axis is a time axis. LoadScale has to run first: it stores the chart pointer,
 * the axis bits and the X mode (xTime_, unit_, shortDate_) that showX, XMin, XMax and PickEnabled
 * consult. A preset menu ends in PickItem, which fills the same controls that LoadScale fills.
 * OK_Click reads everything back through the getters, after validate has tried them.
 */
#include "app/charttools/frmSetChartScale.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/chart/modChart.h"
#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"
#include "platform/chart/Chart.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace {

// The fullest picker format. prepareX starts from it and keeps it for minutes, hours and a range
// shorter than a day that does not start at 0.
const char* kFull = "M/d/yyyy h:mm:ss AP";
using charttools::FromQDateTime;
using charttools::ToQDateTime;

QLineEdit* numberBox(QWidget* parent, const char* name, const char* text) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    return box;
}

// Labels and preset codes are parallel arrays: popup shows kXItems[i] and PickItem sends
// kXPresets[i], so "Show Last 48-Hours" at index 2 sends 7. A new entry needs both arrays, the
// loop bound in popup and the index limit in PickItem changed together.
const char* kXItems[] = {"Autoscale", "Show Last 24-Hours", "Show Last 48-Hours", "Show Last 7-Days",
                         "Show Last 30-Days"};
const int kXPresets[] = {1, 6, 7, 8, 9};
// Shared by both Y axes; the axis text passed along with the preset tells them apart.
const char* kYItems[] = {"Autoscale", "Autoscale to nice round values", "Autoscale from zero", "Expand 5%",
                         "Contract 5%"};
const int kYPresets[] = {1, 2, 3, 4, 5};

}  // namespace

frmSetChartScale::frmSetChartScale() : ChartDialog("frmSetChartScale", "Set Chart Scale...") {
    auto* layout = new QVBoxLayout(this);
    fraXAxis = new QGroupBox("X-Axis", this);
    fraXAxis->setObjectName("fraXAxis");
    auto* x = new QHBoxLayout(fraXAxis);
    lblXMin = new QLabel("Plot :", fraXAxis);
    lblXMin->setObjectName("lblXMin");
    dtpXMin = new QDateTimeEdit(fraXAxis);
    dtpXMin->setObjectName("dtpXMin");
    txtXMin = numberBox(fraXAxis, "txtXMin", "0");
    lblXMax = new QLabel("thru", fraXAxis);
    lblXMax->setObjectName("lblXMax");
    lblXMax->setAlignment(Qt::AlignCenter);
    dtpXMax = new QDateTimeEdit(fraXAxis);
    dtpXMax->setObjectName("dtpXMax");
    txtXMax = numberBox(fraXAxis, "txtXMax", "100");
    // Pickers and number boxes all start hidden; prepareX later shows one pair or the other.
    for (QDateTimeEdit* d : {dtpXMin, dtpXMax}) {
        d->setDisplayFormat(kFull);
        d->setCalendarPopup(true);
        d->setVisible(false);
    }
    txtXMin->setVisible(false);
    txtXMax->setVisible(false);
    cmdPickX = new QPushButton("Pick...", fraXAxis);
    cmdPickX->setObjectName("cmdPickX");
    // List order is the order from left to right. Each picker sits next to the number box that
    // stands in for it, so the visible one of the two falls in the same place.
    for (QWidget* w : std::initializer_list<QWidget*>{lblXMin, dtpXMin, txtXMin, lblXMax, dtpXMax, txtXMax, cmdPickX})
        x->addWidget(w);
    layout->addWidget(fraXAxis);

    // The pointer parameters are references to the members, so each call fills in the caller's txt
    // and cmd fields. The Max box is created before the Min box, which also puts it first in Qt's
    // default tab order.
    auto yFrame = [&](const char* title, const char* name, QLineEdit*& minBox, QLineEdit*& maxBox,
                      QPushButton*& pick, const char* minName, const char* maxName, const char* pickName) {
        auto* frame = new QGroupBox(title, this);
        frame->setObjectName(name);
        auto* form = new QFormLayout(frame);
        maxBox = numberBox(frame, maxName, "100");
        minBox = numberBox(frame, minName, "0");
        pick = new QPushButton("Pick...", frame);
        pick->setObjectName(pickName);
        form->addRow("Max :", maxBox);
        form->addRow("Min :", minBox);
        form->addRow("", pick);
        layout->addWidget(frame);
        return frame;
    };
    fraYAxis = yFrame("Primary Y-Axis (left side)", "fraYAxis", txtYMin, txtYMax, cmdPickY, "txtYMin", "txtYMax",
                      "cmdPickY");
    fraY2Axis = yFrame("Secondary Y-Axis (right side)", "fraY2Axis", txtY2Min, txtY2Max, cmdPickY2, "txtY2Min",
                       "txtY2Max", "cmdPickY2");
    // Has to follow both yFrame calls, since the four Y box pointers are null until then.
    for (QLineEdit* b : {txtXMin, txtXMax, txtYMin, txtYMax, txtY2Min, txtY2Max}) NumberBox(b);
    AddButtons(layout);
    connect(cmdPickX, &QPushButton::clicked, this, [this] { popup("X", cmdPickX); });
    connect(cmdPickY, &QPushButton::clicked, this, [this] { popup("Y", cmdPickY); });
    connect(cmdPickY2, &QPushButton::clicked, this, [this] { popup("Y2", cmdPickY2); });
}

// cancelled_ is set before loading, so a load that fails leaves the dialog counted as cancelled,
// and it is not shown.
void frmSetChartScale::ShowSetScale(chart::Chart& Chart, bool SetScaleOnExit, int32_t AllowAxes) {
    cancelled_ = true;
    if (!modCommand::Run("frmSetChartScale.ShowSetScale", [&] { LoadScale(Chart, SetScaleOnExit, AllowAxes); }))
        return;
    Show(1);
}

void frmSetChartScale::LoadScale(chart::Chart& Chart, bool SetScaleOnExit, int32_t AllowAxes) {
    setCaption("Set Chart Scale...");
    cancelled_ = true;
    setOnExit_ = SetScaleOnExit;
    allow_ = AllowAxes;
    // Only the address is kept. The chart must outlive the use of the dialog, because XMin and
    // XMax on a time axis, PickItem and OK_Click go back to it.
    chart_ = &Chart;
    const chart::Axis& ax = Chart.ChartArea().Axes(1);
    // Stored before prepareX runs, which turns the data's extent into the pickers' limits.
    dataMin_ = ax.DataMin();
    dataMax_ = ax.DataMax();
    // Must come before showX, which needs the mode, the unit and the date-only flag to choose a
    // control and convert the value.
    prepareX();
    showX(true, ax.Min());
    showX(false, ax.Max());
    fraXAxis->setEnabled(AllowAxes & 1);
    showNumber(txtYMin, Chart.ChartArea().Axes(2).Min());
    showNumber(txtYMax, Chart.ChartArea().Axes(2).Max());
    fraYAxis->setEnabled(AllowAxes & 2);
    // The secondary axis counts as present only if the second chart group has series. Otherwise
    // its boxes are disabled and its limits are neither read here nor written on OK.
    y2_ = Chart.ChartGroups(2).Data().NumSeries() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{txtY2Min, txtY2Max, cmdPickY2}) w->setEnabled(y2_);
    if (y2_) {
        showNumber(txtY2Min, Chart.ChartArea().Axes(3).Min());
        showNumber(txtY2Max, Chart.ChartArea().Axes(3).Max());
    }
    fraY2Axis->setEnabled(AllowAxes & 4);
}

// Decides how the X range is edited: the annotation method picks numbers or dates, then the time
// unit picks format, captions and limits. On a number axis unit_ keeps its earlier value, which
// has no effect because its readers test xTime_ first.
void frmSetChartScale::prepareX() {
    const chart::Axis& ax = chart_->ChartArea().Axes(1);
    xTime_ = ax.AnnotationMethod() == chart::annotation::TimeLabels;
    // Reset ahead of the early return, so that a date-only setting from an earlier chart does not
    // survive on a number axis.
    shortDate_ = false;
    txtXMin->setVisible(!xTime_);
    txtXMax->setVisible(!xTime_);
    dtpXMin->setVisible(xTime_);
    dtpXMax->setVisible(xTime_);
    if (!xTime_) {
        lblXMin->setText("Min :");
        lblXMax->setText("Max :");
        lblXMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    const chart::TimeScalePart& ts = ax.TimeScale();
    unit_ = ts.Unit();
    const double min = ax.Min(), max = ax.Max();
    QString format = kFull;
    // plotLabels selects the "Plot : ... thru" captions instead of "Min :" and "Max :"; limited
    // confines the pickers to the extent of the data.
    bool plotLabels = true, limited = true;
    double lo = ts.ValueToDate(dataMin_), hi = ts.ValueToDate(dataMax_);
    switch (unit_) {
    case chart::timeunit::Months: format = "MMMM yyyy"; break;
    case chart::timeunit::Years: format = "yyyy"; break;
    case chart::timeunit::Days:
    case chart::timeunit::Weeks:
        format = "M/d/yyyy";
        shortDate_ = true;
        break;
    case chart::timeunit::Minutes:
    case chart::timeunit::Hours: break;
    // The remaining units, seconds among them, are told apart by whether the axis starts at 0 and
    // whether it spans 86400, one day in seconds. A start other than 0 is treated as a real date;
    // a start at 0 shows weekday and time, or only the time when the span is a day or less.
    default:
        if (min != 0 && max - min < 86400) {
            plotLabels = false;
        } else if (min != 0) {
            format = "M/d/yyyy";
            shortDate_ = true;
            lo = oledate::DatePart(ts.ValueToDate(dataMin_));
            // One unit is taken off so that data ending exactly at midnight counts as ending on
            // the day before. With seconds from a midnight base, 172800 becomes 172799, which lies
            // in the second day and not the third.
            hi = oledate::DatePart(ts.ValueToDate(dataMax_ - 1));
        } else if (max - min > 86400) {
            plotLabels = false;
            format = "dddd h:mm:ss AP";
        } else {
            plotLabels = false;
            format = "h:mm:ss AP";
            limited = false;
        }
    }
    lblXMin->setText(plotLabels ? "Plot :" : "Min :");
    lblXMax->setText(plotLabels ? "thru" : "Max :");
    lblXMax->setAlignment(plotLabels ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
    for (QDateTimeEdit* d : {dtpXMin, dtpXMax}) {
        d->setDisplayFormat(format);
        // Clearing in the other case also removes limits left by an earlier load.
        if (limited && hi >= lo) {
            d->setDateTimeRange(ToQDateTime(lo), ToQDateTime(hi));
        } else {
            d->clearMinimumDateTime();
            d->clearMaximumDateTime();
        }
    }
}

// The getters parse this text again, so any digits the formatting drops are gone from the value
// read back.
void frmSetChartScale::showNumber(QLineEdit* box, double value) {
    box->setText(QString::fromStdString(
        modFormatting::FormatNumberText(Variant(value), analysisSettings().DisplayDigits, -2, -2, -2, 1e308, "")));
}

// Shows one end of the X range in whichever control is active. A value that cannot be converted is
// swallowed here, so loading or picking goes on with the other end.
void frmSetChartScale::showX(bool lower, double value) {
    try {
        if (!xTime_) {
            showNumber(lower ? txtXMin : txtXMax, value);
            return;
        }
        const chart::TimeScalePart& ts = chart_->ChartArea().Axes(1).TimeScale();
        double d;
        // With date-only display the lower end loses its time of day. The upper end, for seconds,
        // steps back one unit first, so that a range up to midnight shows its last full day; XMax
        // undoes this.
        if (lower)
            d = shortDate_ ? oledate::DatePart(ts.ValueToDate(value)) : ts.ValueToDate(value);
        else
            d = (unit_ == chart::timeunit::Seconds && shortDate_) ? oledate::DatePart(ts.ValueToDate(value - 1))
                                                                   : ts.ValueToDate(value);
        (lower ? dtpXMin : dtpXMax)->setDateTime(ToQDateTime(d));
    } catch (const std::exception&) {
        // The control keeps what it showed.
    }
}

double frmSetChartScale::XMin() const {
    if (!xTime_) return charttools::ParseNumber(txtXMin->text().toStdString());
    return chart_->ChartArea().Axes(1).TimeScale().DateToValue(FromQDateTime(dtpXMin->dateTime()));
}

double frmSetChartScale::XMax() const {
    if (!xTime_) return charttools::ParseNumber(txtXMax->text().toStdString());
    double d = FromQDateTime(dtpXMax->dateTime());
    // Reverses the step in showX. An upper limit of 172800 from a midnight base is shown as the
    // second day; adding a day gives the following midnight, which is 172800 again.
    if (unit_ == chart::timeunit::Seconds && shortDate_) d = modDate::DateAddEx("d", 1, d);
    return chart_->ChartArea().Axes(1).TimeScale().DateToValue(d);
}

double frmSetChartScale::YMin() const { return charttools::ParseNumber(txtYMin->text().toStdString()); }
double frmSetChartScale::YMax() const { return charttools::ParseNumber(txtYMax->text().toStdString()); }
// isEnabled is also false while the surrounding frame is disabled, so either a missing second
// series group or a cleared bit 4 gives 0 without parsing.
double frmSetChartScale::Y2Min() const {
    return txtY2Min->isEnabled() ? charttools::ParseNumber(txtY2Min->text().toStdString()) : 0;
}
double frmSetChartScale::Y2Max() const {
    return txtY2Max->isEnabled() ? charttools::ParseNumber(txtY2Max->text().toStdString()) : 0;
}

// Autoscale and all Y presets are open on every axis. The "Show Last" items are spans of hours or
// days, so they need an X axis that measures time in seconds.
bool frmSetChartScale::PickEnabled(const std::string& axis, int index) const {
    if (axis != "X" || index == 0) return true;
    return xTime_ && unit_ == chart::timeunit::Seconds;
}

void frmSetChartScale::PickItem(const std::string& axis, int index) {
    // Guards the five-entry preset arrays and a call made before LoadScale has supplied a chart.
    if (index < 0 || index > 4 || !chart_) return;
    const int preset = axis == "X" ? kXPresets[index] : kYPresets[index];
    double lo = 0, hi = 0;
    modChart::PresetAxisRange(chart_, Variant(axis), preset, lo, hi);
    if (axis == "X") {
        showX(true, lo);
        showX(false, hi);
    } else if (axis == "Y") {
        showNumber(txtYMin, lo);
        showNumber(txtYMax, hi);
    } else {
        showNumber(txtY2Min, lo);
        showNumber(txtY2Max, hi);
    }
}

// The menu is a local object, and exec blocks until it closes, so the actions live as long as they
// can be triggered. It opens at the button's lower left corner.
void frmSetChartScale::popup(const std::string& axis, QPushButton* under) {
    QMenu menu(this);
    const char* const* items = axis == "X" ? kXItems : kYItems;
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu.addAction(items[i]);
        a->setEnabled(PickEnabled(axis, i));
        connect(a, &QAction::triggered, this,
                [this, axis, i] { modCommand::Run("frmSetChartScale.mnuPick_Click", [&] { PickItem(axis, i); }); });
    }
    menu.exec(under->mapToGlobal(QPoint(0, under->height())));
}

// Every value of the axes the dialog may edit is checked before any is written.
bool frmSetChartScale::validate() {
    struct Axis {
        int bit;
        const char* name;
        double (frmSetChartScale::*min)() const;
        double (frmSetChartScale::*max)() const;
    };
    // The bits are those of AllowAxes. The member pointers let one loop read all three axes
    // through the same getters that OK_Click uses.
    const Axis axes[] = {{1, "X-Axis", &frmSetChartScale::XMin, &frmSetChartScale::XMax},
                         {2, "Primary Y-Axis", &frmSetChartScale::YMin, &frmSetChartScale::YMax},
                         {4, "Secondary Y-Axis", &frmSetChartScale::Y2Min, &frmSetChartScale::Y2Max}};
    for (const Axis& a : axes) {
        // Without the y2_ test a secondary axis with no series would block OK: both its getters
        // return 0, and 0 < 0 is false.
        if (!(allow_ & a.bit) || (a.bit == 4 && !y2_)) continue;
        double lo = 0, hi = 0;
        try {
            lo = (this->*a.min)();
            hi = (this->*a.max)();
        } catch (const RuntimeError&) {
            ui::prompts().MsgBox(std::string("Please enter numbers for the ") + a.name + ".", ui::mb::Exclamation);
            return false;
        }
        // Written as a negated "less than" so that equal limits and NaN are refused as well.
        if (!(lo < hi)) {
            ui::prompts().MsgBox(std::string("The minimum of the ") + a.name + " must be less than its maximum.",
                                 ui::mb::Exclamation);
            return false;
        }
    }
    return true;
}

void frmSetChartScale::OK_Click() {
    // Returning before Hide leaves the dialog open for correction.
    if (!validate()) return;
    const bool x = allow_ & 1, y = allow_ & 2, y2 = (allow_ & 4) && y2_;
    // All values are collected before the first setter runs, so an error while reading leaves the
    // chart unchanged, and a time axis converts its dates before its own limits move.
    const double v[6] = {x ? XMin() : 0, x ? XMax() : 0, y ? YMin() : 0, y ? YMax() : 0, y2 ? Y2Min() : 0,
                         y2 ? Y2Max() : 0};
    cancelled_ = false;
    Hide();
    // Without setOnExit_ the chosen range stays available through the getters only.
    if (!setOnExit_ || !chart_) return;
    // Lives until the function returns, so all the limit changes below fall within one batch.
    const chart::BatchScope batch(*chart_);
    chart::ChartAreaPart& area = chart_->ChartArea();
    if (x) {
        area.Axes(1).SetMin(v[0]);
        area.Axes(1).SetMax(v[1]);
    }
    if (y) {
        area.Axes(2).SetMin(v[2]);
        area.Axes(2).SetMax(v[3]);
    }
    if (y2) {
        area.Axes(3).SetMin(v[4]);
        area.Axes(3).SetMax(v[5]);
    }
}
