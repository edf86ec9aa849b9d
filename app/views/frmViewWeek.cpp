/*
 * Draws the loaded profiles over one week in a chart, with a grid of daily figures below it. A
 * refresh runs the overridden steps: SetupSeriesLayout empties the shared day cache and fits the
 * week to the profiles, UpdateGrids lays out empty columns, and UpdateProfile computes one
 * profile's week and fills both its series and its columns. The week lives in week_ and the
 * average or calendar choice in the combo box, and the steps read both as they run. Moving the
 * week outside a batch starts a new refresh.
 */
#include "app/views/frmViewWeek.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/chart/modControl.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

// Sunday 6 January 1980: the week's time axis starts on a Sunday.
constexpr double WeekBase = 29226;

// The getter and setter hold the form by reference, so a table must not outlive it. Loading and
// saving both build theirs here, which keeps the two sides on the same settings.
settingstable::Table WeekTable(frmViewWeek& f) {
    settingstable::Table t("WeekSettings");
    t.Int("WeekType", 0, INT32_MIN, INT32_MAX, [&f] { return f.WeekType(); }, [&f](int32_t v) { f.setWeekType(v); })
        .OneOf({0, 1});
    return t;
}

std::string WeekText(double w) { return modFormatting::FormatAnyText(Variant::Date(w), "dddd mmmm d, yyyy", 1, 1); }

}  // namespace

frmViewWeek::frmViewWeek() : frmDayChart("frmViewWeek") {
    setCaption("Week View");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->addWidget(new QLabel("Display:", tbToolbar));
    cboWeekType = new ui::ComboBox(tbToolbar);
    cboWeekType->AddItem("Average Week");
    // The item data, not the list position, is what WeekType() answers and the settings store, so
    // 0 and 1 must stay in step with WeekTable and with the comparisons against 1 below.
    cboWeekType->setItemData(cboWeekType->NewIndex(), 0);
    cboWeekType->AddItem("Week of");
    cboWeekType->setItemData(cboWeekType->NewIndex(), 1);
    tbToolbar->addWidget(cboWeekType);
    tbToolbar->AddButton("PREVWEEK", "", ui::tbstyle::Default, "Previous Week");
    txtSpecificWeek = new QLineEdit(tbToolbar);
    txtSpecificWeek->setReadOnly(true);
    txtSpecificWeek->setAlignment(Qt::AlignCenter);
    txtSpecificWeek->setText("Sunday January 1, 1980");
    tbToolbar->addWidget(txtSpecificWeek);
    tbToolbar->AddButton("NEXTWEEK", "", ui::tbstyle::Default, "Next Week");
    tbToolbar->AddButton("SHOWGRID", "", ui::tbstyle::Default, "Hide Data Grid");
    imlIcons = viewframe::KeyImages(this, {"PREVWEEK", "NEXTWEEK", "SHOWGRID", "HIDEGRID"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    // The grid starts out visible, so the button begins with the hide picture that goes with its
    // tooltip; setShowGrid swaps both from then on.
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWGRID"), "HIDEGRID");
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewWeek.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    connect(cboWeekType, &ui::ComboBox::Click, this,
            [this] { modCommand::Run("frmViewWeek.cboWeekType_Click", [this] { cboWeekType_Click(); }); });
    layout->addWidget(tbToolbar);
    auto* split = new QSplitter(Qt::Vertical, this);
    chtWeek = new chart::Chart2D(split);
    chtWeek->SetName("chtWeek");
    AddChart(chtWeek);
    flxWeek = new grid::FlexGrid(split);
    split->addWidget(chtWeek);
    split->addWidget(flxWeek);
    // The chart takes about two thirds, as the form was drawn (4440 : 2040 twips), and neither pane folds away.
    split->setChildrenCollapsible(false);
    // Index 0 is the chart and 1 the grid, from the order in which they were added; swapping the
    // addWidget calls would swap their shares.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setSizes({4440, 2040});
    viewframe::FollowGrid(*flxWeek, "frmViewWeek.flxWeek");
    layout->addWidget(split, 1);
}

void frmViewWeek::Form_Load() { LoadSettings(WeekTable(*this)); }

void frmViewWeek::Form_Unload(bool&) { SaveSettings(WeekTable(*this)); }

int32_t frmViewWeek::WeekType() const {
    const int i = cboWeekType->ListIndex();
    return i < 0 ? 0 : cboWeekType->ItemData(i);
}

void frmViewWeek::setWeekType(int32_t value) {
    // A value that no item carries leaves -1, which deselects the list, and WeekType() then
    // answers 0.
    int found = -1;
    for (int i = 0; i < cboWeekType->ListCount(); ++i)
        if (cboWeekType->ItemData(i) == value) found = i;
    cboWeekType->setListIndex(found);
}

void frmViewWeek::cboWeekType_Click() {
    if (batch_) return;
    UpdateData(modMain::Document().Profiles);
}

void frmViewWeek::setSpecificWeek(double D) {
    const ProfileSet& profiles = modMain::Document().Profiles;
    double w;
    if (!profiles.Empty()) {
        const CollectionRef all = profiles.ToCollection();
        const double first =
            daychart::WeekStart(modInterval::EarliestIntervalProfile(modInterval::itWeek, *all, true)->StartDate());
        const double last =
            daychart::WeekStart(modInterval::LatestIntervalProfile(modInterval::itWeek, *all, true)->EndDate());
        // Dates outside the data stick to its first or last week. With first = 38445 (Sunday 3
        // April 2005), a step back asks for 38438, gets 38445 again and returns below without a
        // redraw.
        w = daychart::WeekStart(D <= first ? first : D >= last ? last : D);
    } else {
        // Without profiles there is no range to hold to, so the date falls back to 1 January of
        // its year, whatever weekday that is: 29226 becomes 29221. The next call with profiles
        // brings it to a Sunday.
        w = oledate::DateSerial(oledate::Year(D), 1, 1);
    }
    if (w == week_) return;
    week_ = w;
    txtSpecificWeek->setText(QString::fromStdString(WeekText(w)));
    // Inside a batch only the date and its text change. SetupSeriesLayout calls this method during
    // a refresh, and a restart from there would begin the refresh over again.
    if (!profiles.Empty() && !batch_) RestartRedisplay();
}

// Asks whether the grid itself is hidden, so the answer is also right while the form is not on
// screen yet.
bool frmViewWeek::ShowGrid() const { return flxWeek->isVisibleTo(this); }

void frmViewWeek::setShowGrid(bool show) {
    flxWeek->setVisible(show);
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWGRID"), show ? "HIDEGRID" : "SHOWGRID");
    tbToolbar->Action("SHOWGRID")->setToolTip(show ? "Hide Data Grid" : "Show Data Grid");
}

void frmViewWeek::tbToolbar_ButtonClick(const std::string& key) {
    if (key == "SHOWGRID") setShowGrid(!ShowGrid());
    else if (key == "PREVWEEK") setSpecificWeek(modDate::DateAddEx("ww", -1, week_));
    else if (key == "NEXTWEEK") setSpecificWeek(modDate::DateAddEx("ww", 1, week_));
    else ui::prompts().Beep();
}

// ---- refresh steps -------------------------------------------------------------------------

void frmViewWeek::SetBatched(bool value) {
    frmDayChart::SetBatched(value);
    flxWeek->setRedraw(!value);
}

void frmViewWeek::SetupSeriesLayout() {
    cache_.Clear();
    // The profiles may have changed since week_ was set, so it is passed through the clamp again
    // before anything is computed from it.
    setSpecificWeek(week_);
    SetupChart(*chtWeek, chart::datalayout::General, true, WeekBase, "%A");
}

void frmViewWeek::UpdateProfile(const clsLoadshape& P) {
    const Block b = FindBlock(*chtWeek, P.Key);
    // Group 0 means the chart holds no series for this profile, so there is nowhere to plot it.
    if (b.group == 0) throw RuntimeError(5, "Profile " + P.Key + " has no series");
    const ProfileDocument& doc = modMain::Document();
    // Null outside a parametric plot; otherwise this profile goes into the computation of the X
    // values.
    const clsLoadshape* xp = modMain::ParametricPlot() ? doc.XAxisProfile.get() : nullptr;
    const daychart::WeekSeries w = daychart::WeekOf(P, WeekType(), week_, doc.NormalizationMethod, xp, cache_,
                                                    daychart::CurrentOptions());
    PlotSeries(*chtWeek, b, P, w.X, w.Y);
    FillStatColumns(*flxWeek, P.Key, w.days, true);
}

void frmViewWeek::UpdateProfileDisplay(const clsLoadshape& P) {
    frmDayChart::UpdateProfileDisplay(P);
    ShowColumns(*flxWeek, P.Key, 4, P.Visible());
}

void frmViewWeek::SetupTitles() {
    std::string header;
    // The title copies the text box, so setSpecificWeek must have run before this step.
    if (!modMain::Document().Profiles.Empty())
        header = WeekType() == 1 ? "Week of " + txtSpecificWeek->text().toStdString() : "Average Week";
    chtWeek->Header().SetText(header);
}

void frmViewWeek::UpdateGrids() {
    const ProfileSet& profiles = modMain::Document().Profiles;
    const bool redraw = flxWeek->Redraw();
    flxWeek->setRedraw(false);
    // This also wipes the daily figures. They come back only through FillStatColumns in
    // UpdateProfile, so the grid has to be laid out before the profiles are computed.
    flxWeek->Clear();
    if (profiles.Empty()) {
        flxWeek->setRows(0);
        flxWeek->setCols(0);
    } else {
        // Three heading rows and seven days. Each profile takes four columns after the day names:
        // two profiles make 1 + 4 * 2 = 9 columns, the second starting at column 5.
        flxWeek->setRows(10);
        flxWeek->setCols(1 + 4 * static_cast<int>(profiles.Count()));
        flxWeek->setFixedRows(3);
        flxWeek->setFixedCols(1);
        for (int r = 0; r < 3; ++r) flxWeek->setTextMatrix(r, 0, "Day of Week");
        for (int d = 0; d < 7; ++d)
            flxWeek->setTextMatrix(3 + d, 0, modFormatting::FormatAnyText(Variant::Date(WeekBase + d), "dddd"));
        int col = 1;
        for (const auto& p : profiles) {
            WriteProfileHeader(*flxWeek, col, *p, StatHeadings(*p, 0));
            col += 4;
        }
        FormatStatGrid(*flxWeek);
        flxWeek->AutoSize(0);
    }
    // Puts back the state found on entry, so a grid that a batch has frozen stays frozen until
    // SetBatched(false).
    flxWeek->setRedraw(redraw);
}

void frmViewWeek::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    ScaleCharts({chtWeek}, Chart ? Chart : chtWeek, Axes, 7 * 86400.0, true);
}

bool frmViewWeek::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    const bool specific = any && WeekType() == 1;
    // The choice needs at least one visible profile, while the step buttons need only a loaded one
    // and the calendar week.
    cboWeekType->setEnabled(any && !modMain::VisibleProfiles().Empty());
    txtSpecificWeek->setEnabled(specific);
    tbToolbar->setButtonEnabled("PREVWEEK", specific);
    tbToolbar->setButtonEnabled("NEXTWEEK", specific);
    tbToolbar->setButtonEnabled("SHOWGRID", true);
    return true;
}

std::string frmViewWeek::TimeText(const clsLoadshape& P, int, int, int Point) {
    // Seconds from the start of the week to the end of the point's interval: point 4 at a rate of
    // 900 is 3600, which is 1:00 on Sunday morning.
    const int32_t s = Point * P.SampleRate();
    if (WeekType() == 1)
        return modFormatting::FormatAnyText(Variant::Date(modDate::DateAddEx("s", s, week_)),
                                            "ddd mmm d, yyyy h:NnAMPM", 1, 1);
    return "Average " +
           modFormatting::FormatAnyText(Variant::Date(modDate::DateAddEx("s", s, WeekBase)), "dddd h:NnAMPM", 1, 1);
}
