/*
 * Shows one month as a sheet of day charts, seven to a week, with the daily statistics in a grid
 * on a second tab. The refresh steps all count from month_, the first of the shown month: day d
 * has the date month_ + d - 1 and the chart FirstDayCell(month_) + d - 1. The month is held within
 * the range of the open profiles before cells or rows are laid out, and the curves and statistics
 * are filled in after that. Once the axes are scaled, a sample chart is measured to find the
 * smallest sheet on which titles and time labels still fit.
 */
#include "app/views/frmViewCalendar.h"

#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/chart/modControl.h"
#include "app/chart/modElastic.h"
#include "app/core/AppCalendar.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmDayChartData.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/ChartLayout.h"
#include "platform/chart/ChartPainter.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/TabContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace {

// The accessors hold a reference to the form, so the table must not outlive it; it is built afresh
// for each load and save.
settingstable::Table CalendarTable(frmViewCalendar& f) {
    settingstable::Table t("CalendarSettings");
    t.Int("GroupType", 0, 0, 3, [&f] { return f.GroupTypeValue(); }, [&f](int32_t v) { f.setGroupTypeValue(v); });
    return t;
}

constexpr chart::Color HolidayBack = 0xD2FFFF;  // RGB(255, 255, 210)
constexpr chart::Color White = 0xFFFFFF;

// The sheet's small print: the weekday captions' font, on the day charts' axes too.
const ui::FontSpec SheetFont{"Arial", 6.75};

// Text extent of an axis title; 0 when it shows nothing.
int TitleExtent(const chart::Chart& c, const chart::Axis& a) {
    const chart::TitleText& t = a.Title();
    return t.IsShowing() && !t.Text().empty() ? c.MeasureText(t.Font(), t.Text()).width : 0;
}

}  // namespace

frmViewCalendar::frmViewCalendar() : frmDayChart("frmViewCalendar") {
    setCaption("Calendar View");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->AddButton("PREVMONTH", "", ui::tbstyle::Default, "Previous Month");
    txtCalendarMonth = new QLineEdit(tbToolbar);
    txtCalendarMonth->setReadOnly(true);
    txtCalendarMonth->setAlignment(Qt::AlignCenter);
    txtCalendarMonth->setText("January 1980");
    tbToolbar->addWidget(txtCalendarMonth);
    tbToolbar->AddButton("NEXTMONTH", "", ui::tbstyle::Default, "Next Month");
    imlIcons = viewframe::KeyImages(this, {"PREVMONTH", "NEXTMONTH"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    tbToolbar->addWidget(new QLabel("Group hourly by:", tbToolbar));
    tbToolbar->addWidget(MakeGroupCombo(tbToolbar));
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewCalendar.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    layout->addWidget(tbToolbar);

    tabMain = new ui::TabContainer(this);
    vsChart = new ui::SizerContainer();
    vsChart->setGridCols(7);
    vsChart->setGridRows(7);
    // The caption row has a fixed height in twips, which FitSheet reads back when it adds up the
    // sheet's height.
    vsChart->setGrid(ui::gridelement::RowHeight, 0, 240);
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        lblDaily[i] = new QLabel(days[i], vsChart);
        lblDaily[i]->setAlignment(Qt::AlignCenter);
        lblDaily[i]->setStyleSheet("background: white");
        lblDaily[i]->setFont(chart::ToQFont(SheetFont));
        vsChart->addChild(lblDaily[i], i);
    }
    // Six weeks of seven cells are needed: a month of 31 days that starts on a Saturday fills
    // cells 6 to 36. The captions are children 0 to 6 of the sheet, so chart k is child 7 + k.
    AddDayCharts(vsChart, 42, 7, [this](int k) { chtDayProfile_DblClick(k); });
    for (auto* c : charts_)
        for (int a = 1; a <= 3; ++a) {
            c->ChartArea().Axes(a).SetFont(SheetFont);
            c->ChartArea().Axes(a).Title().SetFont(SheetFont);
        }
    // A sheet narrower than its day charts need scrolls instead of clipping them.
    auto* sheet = new QScrollArea();
    sheet->setObjectName("scrChart");
    sheet->setFrameShape(QFrame::NoFrame);
    // Qt stretches the sheet with the scroll area but not below its minimum size, which FitSheet
    // sets; from there on the area scrolls.
    sheet->setWidgetResizable(true);
    sheet->setWidget(vsChart);
    // Lets eventFilter see the sheet's resize events.
    vsChart->installEventFilter(this);
    tabMain->AddTab("Graph", sheet);
    flxSummary = new grid::FlexGrid();
    tabMain->AddTab("Summary", flxSummary);
    viewframe::FollowGrid(*flxSummary, "frmViewCalendar.flxSummary");
    viewframe::FollowRightButton(*vsChart, "frmViewCalendar.vsChart");
    layout->addWidget(tabMain, 1);
}

void frmViewCalendar::Form_Load() { LoadSettings(CalendarTable(*this)); }

void frmViewCalendar::Form_Unload(bool&) { SaveSettings(CalendarTable(*this)); }

// ---- the month -----------------------------------------------------------------------------

void frmViewCalendar::MonthRange(double& first, double& last) const {
    // Needs at least one open profile, because the profiles found are dereferenced;
    // setCalendarMonth checks that first.
    const CollectionRef all = modMain::Document().Profiles.ToCollection();
    first = daychart::MonthOf(modInterval::EarliestIntervalProfile(modInterval::itMonth, *all, true)->StartDate());
    last = daychart::MonthOf(modInterval::LatestIntervalProfile(modInterval::itMonth, *all, true)->EndDate());
}

void frmViewCalendar::setCalendarMonth(double Value) {
    // Any date is reduced to the first of its month and then held within the profiles' months.
    // With data from March to August, October becomes August and January becomes March.
    double next = daychart::MonthOf(Value);
    const bool any = !modMain::Document().Profiles.Empty();
    if (any) {
        double first = 0, last = 0;
        MonthRange(first, last);
        next = next <= first ? first : next >= last ? last : next;
    }
    // The refresh steps call this with month_ itself, so the usual case ends here; only a change
    // in the profiles' range gets past it.
    if (next == month_) return;
    month_ = next;
    txtCalendarMonth->setText(
        QString::fromStdString(modFormatting::FormatAnyText(Variant::Date(month_), "mmmm yyyy")));
    // With batch_ set, only the month and its text change; otherwise a new month starts a
    // redisplay.
    if (any && !batch_) RestartRedisplay();
}

void frmViewCalendar::tbToolbar_ButtonClick(const std::string& key) {
    // No limit is checked here: at either end of the data setCalendarMonth brings the date back to
    // the current month and returns without a redraw.
    if (key == "PREVMONTH") setCalendarMonth(modDate::DateAddEx("m", -1, month_));
    else if (key == "NEXTMONTH") setCalendarMonth(modDate::DateAddEx("m", 1, month_));
}

std::vector<chart::Chart2D*> frmViewCalendar::MonthCharts() const {
    // Only the cells that hold a day of the month are collected, so that hidden charts do not
    // influence the common scale.
    std::vector<chart::Chart2D*> out;
    for (int k = daychart::FirstDayCell(month_); k <= daychart::LastDayCell(month_); ++k)
        out.push_back(charts_[static_cast<size_t>(k)]);
    return out;
}

// ---- the refresh steps ---------------------------------------------------------------------

void frmViewCalendar::SetBatched(bool value) {
    frmDayChart::SetBatched(value);
    flxSummary->setRedraw(!value);
}

void frmViewCalendar::SetupSeriesLayout() {
    // Profiles may have been opened or closed since the last refresh, so the month is brought into
    // range before the cells are derived from it.
    setCalendarMonth(month_);
    const int layout = DayChartsLayout();
    const int first = daychart::FirstDayCell(month_), last = daychart::LastDayCell(month_);
    // Hidden cells are set up as well, which keeps the layout of all 42 charts the same.
    for (int k = 0; k < 42; ++k) {
        auto* c = charts_[static_cast<size_t>(k)];
        c->setVisible(k >= first && k <= last);
        SetupChart(*c, layout, true, 29221, "%I%p");
    }
}

void frmViewCalendar::UpdateProfile(const clsLoadshape& P) {
    // Since all charts share one layout, the block found in chart 0 holds for each day's chart,
    // even when cell 0 is hidden.
    const Block b = FindBlock(*charts_[0], P.Key);
    if (b.group == 0) throw RuntimeError(5, "Profile " + P.Key + " has no series");
    const ProfileDocument& doc = modMain::Document();
    // Null outside a parametric plot; CalendarDay then gives the interval-ending seconds as X.
    const clsLoadshape* xp = modMain::ParametricPlot() ? doc.XAxisProfile.get() : nullptr;
    const int days = oledate::DaysInMonth(oledate::Year(month_), oledate::Month(month_));
    std::vector<daychart::Stats> stats;
    const int first = daychart::FirstDayCell(month_);
    for (int d = 1; d <= days; ++d) {
        const daychart::DaySeries s = daychart::CalendarDay(P, month_ + d - 1, GroupType(), doc.NormalizationMethod, xp);
        // In a month that starts on a Wednesday, first is 3, so day 1 goes to chart 3 and day 15
        // to chart 17.
        PlotSeries(*charts_[static_cast<size_t>(first + d - 1)], b, P, s.X, s.Y);
        stats.push_back(s.stats);
    }
    // There is one entry for each day, in date order, like the day rows UpdateGrids has labelled.
    FillStatColumns(*flxSummary, P.Key, stats, true);
}

void frmViewCalendar::UpdateProfileDisplay(const clsLoadshape& P) {
    frmDayChart::UpdateProfileDisplay(P);
    // The 4 is the number of statistic columns UpdateGrids reserves for each profile.
    ShowColumns(*flxSummary, P.Key, 4, P.Visible());
}

void frmViewCalendar::SetupTitles() {
    const bool empty = modMain::Document().Profiles.Empty();
    const AppCalendar& cal = appCalendar();
    const int first = daychart::FirstDayCell(month_), last = daychart::LastDayCell(month_);
    for (int k = first; k <= last; ++k) {
        auto* c = charts_[static_cast<size_t>(k)];
        const double d = month_ + (k - first);
        const std::string day = std::to_string(oledate::Day(d));
        // Each branch sets both colour and header, because the same cell may have shown a holiday
        // or another day in the month before.
        if (empty) {
            c->Interior().SetBackgroundColor(White);
            c->Header().SetText("");
        } else if (modHoliday::IsHoliday(d, cal.HolidayFlag, cal.Holidays.get(), cal.UseObservedHolidays)) {
            c->Interior().SetBackgroundColor(HolidayBack);
            c->Header().SetText(day + " - " +
                                modHoliday::HolidayName(modHoliday::HolidayCodeOfDate(d, cal.HolidayFlag,
                                                                                      cal.Holidays.get(),
                                                                                      cal.UseObservedHolidays),
                                                        true));
        } else {
            c->Interior().SetBackgroundColor(White);
            c->Header().SetText(day);
        }
    }
}

void frmViewCalendar::UpdateGrids() {
    setCalendarMonth(month_);
    // The redraw state is saved and restored rather than switched on at the end, as SetBatched may
    // have turned it off for a longer run of steps.
    const bool redraw = flxSummary->Redraw();
    flxSummary->setRedraw(false);
    const ProfileSet& profiles = modMain::Document().Profiles;
    if (profiles.Empty()) {
        flxSummary->setRows(0);
        flxSummary->setCols(0);
    } else {
        const int days = oledate::DaysInMonth(oledate::Year(month_), oledate::Month(month_));
        flxSummary->Clear();
        // Three heading rows and one row a day, one label column and four columns a profile: 30
        // days and two profiles make 33 rows and 9 columns.
        flxSummary->setRows(3 + days);
        flxSummary->setCols(1 + 4 * static_cast<int>(profiles.Count()));
        flxSummary->setFixedRows(3);
        flxSummary->setFixedCols(1);
        const std::string monthName = modFormatting::FormatAnyText(Variant::Date(month_), "mmmm");
        for (int r = 0; r < 3; ++r) flxSummary->setTextMatrix(r, 0, monthName);
        // Day 1 stands in row 3, right below the headings.
        for (int d = 1; d <= days; ++d) flxSummary->setTextMatrix(2 + d, 0, modNumeric::OrdinalText(d, 0));
        int col = 1;
        for (const auto& p : profiles) {
            WriteProfileHeader(*flxSummary, col, *p, StatHeadings(*p, modMain::Document().NormalizationMethod));
            col += 4;
        }
        FormatStatGrid(*flxSummary);
        flxSummary->AutoSize(0);
    }
    flxSummary->setRedraw(redraw);
}

void frmViewCalendar::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    ScaleCharts(MonthCharts(), Chart, Axes, 86400);
    // Comes after the scaling, since the new axis limits decide how wide the labels are and so how
    // much room a chart needs.
    FitSheet();
}

// ---- the sheet's size ----------------------------------------------------------------------

QSize frmViewCalendar::DayChartMinimum() const {
    // The chart of the month's first day stands for all the others. It is resized on trial until
    // its layout has enough room, and gets its own size back at the end.
    chart::Chart2D* c = charts_[static_cast<size_t>(daychart::FirstDayCell(month_))];
    const QSize kept = c->size();
    const chart::ChartAreaPart& area = c->ChartArea();
    const chart::Axis& x = area.Axes(1);
    const bool timeAxis = x.AnnotationMethod() == chart::annotation::TimeLabels;
    // Grown by what the chart's own layout lacks until the titles fit and a
    // time axis shows midnight, noon and midnight. Value labels wider than
    // three digits do not widen the week: their excess counts as the plot's
    // room, and the plot gives way (the X title then reaches under the
    // labels), so that thousands of kW and more keep the week inside the
    // sheet the main window gives it.
    const int ordinaryLabels = c->MeasureText(area.Axes(2).Font(), "000").width;
    const auto excess = [&](const chart::AxisLayout& a) {
        return a.showing ? std::max(0, a.labelExtent - ordinaryLabels) : 0;
    };
    // The search starts at the width of the longest weekday caption, so the captions fit too, and
    // from there only grows.
    int w = lblDaily[0]->fontMetrics().horizontalAdvance("Wednesday") + 4, h = 40;
    // The limit ends the search even if no size satisfies all conditions; the last size tried is
    // then returned.
    for (int round = 0; round < 200; ++round) {
        c->resize(w, h);
        const chart::ChartLayout& L = c->Layout();
        int moreW = 0, moreH = 0;
        if (!L.plotShowing) {
            // Without a plot in the layout there is nothing to measure, so both sides grow by a
            // fixed step until one appears.
            moreW = moreH = 8;
        } else {
            // If "000" is 15 pixels wide and the Y labels take 35, the excess is 20, and a plot 60
            // pixels wide counts as 80.
            const int room = L.plot.Width() + excess(L.axis[1]) + excess(L.axis[2]);
            moreW = std::max(0, TitleExtent(*c, x) - room);
            // The titles of the Y axes are measured against the plot's height, and the second Y
            // axis counts only while it is showing.
            const int yTitle = std::max(TitleExtent(*c, area.Axes(2)), L.axis[2].showing ? TitleExtent(*c, area.Axes(3)) : 0);
            // Even without titles the plot keeps a height of three text lines.
            moreH = std::max(0, std::max(yTitle, 3 * L.textHeight) - L.plot.Height());
            const auto ticks = [&] {
                // The limits are sorted first, so that a reversed axis gives a proper range.
                return chart::TimeTicks(x.TimeScale(), std::min(x.Min(), x.Max()), std::max(x.Min(), x.Max()), room,
                                        [&](const std::string& s) { return c->MeasureText(x.Font(), s).width; });
            };
            // Fewer than three time labels fit at this width, so the chart widens by at least 4
            // pixels and is measured again.
            if (timeAxis && ticks().size() < 3) moreW = std::max(moreW, 4);
        }
        if (moreW == 0 && moreH == 0) break;
        w += moreW;
        h += moreH;
    }
    c->resize(kept);
    return {w, h};
}

void frmViewCalendar::FitSheet() {
    const QSize cell = DayChartMinimum();
    // One pixel more a cell for the sizer's rounding of twips.
    const int border = 2 * vsChart->BorderWidth();
    const int caption = ui::PixelsFromTwips(vsChart->Grid(ui::gridelement::RowHeight, 0));
    // With cells of 70 by 60, spacing 2, a border of 4 in all and captions 16 high, the minimum is
    // 7 x 73 + 4 = 515 wide and 16 + 6 x 63 + 4 = 398 high.
    vsChart->setMinimumSize(7 * (cell.width() + vsChart->CellSpacing() + 1) + border,
                            caption + 6 * (cell.height() + vsChart->CellSpacing() + 1) + border);
    vsChart->layoutChildren();
}

bool frmViewCalendar::eventFilter(QObject* watched, QEvent* event) {
    // Y labels follow the charts' height: a resized sheet measures again.
    if (watched == vsChart && event->type() == QEvent::Resize && !fitting_) {
        fitting_ = true;
        modCommand::Run("frmViewCalendar.vsChart_Resize", [this] { FitSheet(); });
        fitting_ = false;
    }
    // The event is passed on in any case, so the resize still takes its normal course.
    return frmDayChart::eventFilter(watched, event);
}

bool frmViewCalendar::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    txtCalendarMonth->setEnabled(any);
    cboGroupType->setEnabled(any);
    // The month buttons need a visible profile, whereas the month box and the grouping need only
    // an open one.
    const bool visible = !modMain::VisibleProfiles().Empty();
    tbToolbar->setButtonEnabled("PREVMONTH", visible);
    tbToolbar->setButtonEnabled("NEXTMONTH", visible);
    return true;
}

std::string frmViewCalendar::TimeText(const clsLoadshape& P, int, int, int Point) {
    // Points are labelled by the end of their interval: at a rate of 900 seconds point 4 reads
    // 01:00, grouped by hour it reads 04:00.
    const int32_t s = Point * (GroupType() != 0 ? 3600 : P.SampleRate());
    return modFormatting::FormatDateTimeText(Variant::Date(modDate::DateAddEx("s", s, 29221)), 3, 0, "");
}

void frmViewCalendar::chtDayProfile_DblClick(int Index) {
    auto* c = charts_[static_cast<size_t>(Index)];
    // The captions come first among the sheet's children, so chart 10 is child 17. enlarged_ keeps
    // the chart only if the call reports success, and is null otherwise.
    enlarged_ = modElastic::ZoomChartInPane(*c, *vsChart, static_cast<int16_t>(Index + vsChart->GridCols()),
                                                     analysisSettings().AnimateZoom)
                    ? c
                    : nullptr;
    // Called after enlarged_ is set, so that the toolbar is updated from the new state.
    modMain::UpdateGraphToolsToolbar();
}
