/*
 * Shows energy, demand and load factor of the selected profile for each season and time-of-use
 * period, as a bar chart and as a summary grid, and lets the user edit the seasons behind them.
 * Edits in the season pane and strokes on the two period grids change the shared season objects
 * directly. They then lead to Recalculate, at once or through a half-second timer, which refreshes
 * points_ and stats_ and writes both displays from them. The two vectors run in parallel, and
 * busy_ keeps control events from starting a calculation during loading or another run. The
 * seasons are copied on loading, so that closing can tell whether they must be written back.
 */
#include "app/curtailment/frmViewTOU.h"

#include <QDateTimeEdit>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPointF>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "app/chart/modChart.h"
#include "app/chart/modElastic.h"
#include "app/core/AppCalendar.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/SaveOnClose.h"
#include "app/curtailment/SeasonListPane.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modSeason.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace {

// Period colours, 0x00BBGGRR: green, yellow, orange, red.
const QColor kPeriodColours[4] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 128, 0), QColor(255, 0, 0)};
// The same four colours in the same order as kPeriodColours, but with red in the lowest byte:
// 0x0080FF is red 255, green 128, blue 0. Change both tables together, or the bars no longer match
// the painted squares.
const chart::Color kChartColours[4] = {0x00FF00, 0x00FFFF, 0x0080FF, 0x0000FF};


// Indexed by GraphValue(), so the order must follow the entries that the constructor puts into
// cboGraphValue.
const char* const kGraphNames[4] = {"Peak Demand", "Total Energy", "Relative Energy", "Load Factor"};

// Values and shares with the program's display digits.
std::string NumberText(double v) {
    // MISSING_VALUE is handed over with an empty text, so a missing figure leaves its cell blank.
    return modFormatting::FormatNumberText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2, MISSING_VALUE, "");
}
std::string PercentText(double v) {
    return modFormatting::FormatPercentText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2, MISSING_VALUE,
                                            "");
}

}  // namespace

// ---- period grids -----------------------------------------------------------------------

PeriodGrid::PeriodGrid(QWidget* parent, int DayType)
    : QWidget(parent),
      dayType_(DayType),
      // Laid out for the labels' font: rows a line apart, every label whole.
      layout_(charttools::LayOutPeriodGrid(fontMetrics(), DayType == 0 ? "Weekdays" : "Weekends/Holidays", false)) {
    setObjectName(DayType == 0 ? "picTOU0" : "picTOU1");
    setMinimumSize(layout_.size);
    // Without tracking, Qt sends move events only while a button is held, which is what makes
    // moving the mouse a painting stroke.
    setMouseTracking(false);
}

// The season is shared with the rest of the view, not copied, so painting changes the calendar's
// own object. A null season is allowed and draws all squares white.
void PeriodGrid::setSeason(clsSeasonRef Season) {
    season_ = std::move(Season);
    update();
}

// Takes a position in twips and gives the hour under it the period of the row under it. It returns
// false and changes nothing for any button state other than the left button alone, without a
// season, while disabled, or outside the squares.
bool PeriodGrid::PaintAt(int Buttons, double X, double Y) {
    if (Buttons != 1 || !season_ || !isEnabled()) return false;
    int hour = 0, row = 0;
    if (!layout_.cellAt(QPointF(X / ui::TwipsPerPixel, Y / ui::TwipsPerPixel), hour, row)) return false;
    // Rows run from the highest period down: row 0 is period 3 and row 3 is period 0. An hour has
    // one period, so setting it also clears the square that was coloured before.
    season_->TOUPeriod(hour, dayType_, 3 - row);
    update();
    // Sent for every accepted position, even if the hour already had that period.
    emit Painted();
    return true;
}

// Reads the buttons being held rather than the one that caused the event, because a move event has
// no such button and this handler serves both. Both buttons together give 3, which PaintAt
// refuses.
void PeriodGrid::mousePressEvent(QMouseEvent* e) {
    int buttons = 0;
    if (e->buttons() & Qt::LeftButton) buttons |= 1;
    if (e->buttons() & Qt::RightButton) buttons |= 2;
    PaintAt(buttons, ui::TwipsFromPixels(e->position().toPoint().x()), ui::TwipsFromPixels(e->position().toPoint().y()));
}

void PeriodGrid::mouseMoveEvent(QMouseEvent* e) { mousePressEvent(e); }

// Uses button() because the released button is no longer among the held ones. The signal numbers
// the left button 1 and the right button 2, as the view's mouse handlers expect.
void PeriodGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        emit MouseUp(1);
    else if (e->button() == Qt::RightButton)
        emit MouseUp(2);
}

void PeriodGrid::paintEvent(QPaintEvent*) {
    using Grid = charttools::PeriodGridLayout;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawText(layout_.heading, Qt::AlignCenter, dayType_ == 0 ? "Weekdays" : "Weekends/Holidays");
    for (int r = 0; r < Grid::Rows; ++r) {
        painter.drawText(layout_.rowNames[r], Qt::AlignRight | Qt::AlignVCenter, Grid::RowNames[r]);
        for (int h = 0; h < Grid::Hours; ++h) {
            // The same reversal as in PaintAt; the two must agree, or a click would colour a
            // different row from the one under the pointer.
            const int period = 3 - r;
            // Compared for each square, so at most one square per hour is coloured, and none
            // without a season.
            const bool on = season_ && season_->TOUPeriod(h, dayType_) == period;
            const QRect cell = layout_.cell(h, r);
            painter.fillRect(cell, on ? kPeriodColours[period] : QColor(255, 255, 255));
            painter.drawRect(cell);
        }
    }
    for (int i = 0; i < Grid::MarkCount; ++i) painter.drawText(layout_.marks[i], Qt::AlignCenter, Grid::Marks[i].text);
}

// ---- the view ---------------------------------------------------------------------------

frmViewTOU::frmViewTOU() {
    setObjectName("frmViewTOU");
    setCaption("Time of Use");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    tbToolbar = new ui::Toolbar(this);
    // The options pane is a row below, the seasons pane a column on the left.
    imlIcons = viewframe::KeyImages(
        this, {"COPY", "PASTE", "RENAME", "SHOWOPTIONS", "HIDEOPTIONS", "SHOWSEASONS", "HIDESEASONS"});
    tbToolbar->setImageList(imlIcons);
    tbToolbar->AddButton("COPY", "", ui::tbstyle::Default, "Copy TOU Periods");
    tbToolbar->AddButton("PASTE", "", ui::tbstyle::Default, "Paste TOU Periods");
    tbToolbar->AddButton("RENAME", "", ui::tbstyle::Default, "Rename Season...");
    for (const char* key : {"COPY", "PASTE", "RENAME"}) tbToolbar->setButtonImage(tbToolbar->ButtonIndex(key), key);
    // The options pane is the second row of vsMain, the seasons pane the first
    // column of the row above it.
    curtailment::MakePaneContainers(this, vsMain, vsTop);
    // The pane is a child of vsTop, so the containers have to exist before this line.
    seasons = new SeasonListPane(vsTop, "SEASONS");
    // The season's limits sit on the toolbar, beside the chart value.
    vsToolbar[0] = seasons->vsSeasonDates;
    vsToolbar[0]->setObjectName("vsToolbar0");
    // Until a season is chosen the toolbar shows two-digit days.
    for (QDateTimeEdit* picker : seasons->dtpSeasonDate) picker->setDisplayFormat("MMMM dd");
    // Adding the widget to the toolbar moves it out of the season pane on screen, while the pane
    // still reaches its date pickers through its own pointers.
    tbToolbar->addWidget(vsToolbar[0]);
    vsToolbar[1] = new QWidget(tbToolbar);
    vsToolbar[1]->setObjectName("vsToolbar1");
    auto* graph = new QHBoxLayout(vsToolbar[1]);
    graph->setContentsMargins(0, 0, 0, 0);
    graph->addWidget(new QLabel(" Graph: ", vsToolbar[1]));
    cboGraphValue = new ui::ComboBox(vsToolbar[1]);
    cboGraphValue->setObjectName("cboGraphValue");
    const char* entries[] = {"Peak Demand", "Total Energy", "Energy Ratio", "Load Factor"};
    for (int i = 0; i < 4; ++i) {
        cboGraphValue->AddItem(entries[i]);
        // The item data carries the graph number that GraphValue() returns, 0 to 3 in the order of
        // the entries.
        cboGraphValue->setItemData(cboGraphValue->NewIndex(), i);
    }
    graph->addWidget(cboGraphValue);
    tbToolbar->addWidget(vsToolbar[1]);
    // The keys stay SHOWOPTIONS and SHOWSEASONS whichever way the buttons act. Both panes start
    // visible, so the first tooltips and pictures are the hiding ones.
    tbToolbar->AddButton("SHOWOPTIONS", "", ui::tbstyle::Default, "Hide TOU Options");
    tbToolbar->AddButton("SHOWSEASONS", "", ui::tbstyle::Default, "Hide Seasons");
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWOPTIONS"), "HIDEOPTIONS");
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWSEASONS"), "HIDESEASONS");
    layout->addWidget(tbToolbar);
    tabMain = new QTabWidget(vsTop);
    chtTOU = new chart::Chart2D(tabMain);
    chtTOU->SetName("chtTOU");
    flxSummary = new grid::FlexGrid(tabMain);
    flxSummary->setObjectName("flxSummary");
    tabMain->addTab(chtTOU, "Graph");
    tabMain->addTab(flxSummary, "Summary");
    vsTOUPeriods = new QWidget(vsMain);
    auto* periods = new QHBoxLayout(vsTOUPeriods);
    picTOU[0] = new PeriodGrid(vsTOUPeriods, 0);
    picTOU[1] = new PeriodGrid(vsTOUPeriods, 1);
    periods->addWidget(picTOU[0]);
    periods->addWidget(picTOU[1]);
    auto* side = new QVBoxLayout;
    auto* explanation = new QLabel("Click and drag the mouse over the grid squares to assign time-of-use periods to "
                                   "specific hours of the day.",
                                   vsTOUPeriods);
    explanation->setWordWrap(true);
    cmdEditHolidays = new QPushButton("Edit Holidays...", vsTOUPeriods);
    side->addWidget(explanation);
    side->addWidget(cmdEditHolidays);
    periods->addLayout(side);
    curtailment::PlacePanes(*vsMain, *vsTop, seasons, tabMain, vsTOUPeriods);
    layout->addWidget(vsMain, 1);

    // Single shot, and start() on a running timer begins the wait again. A stroke across ten
    // squares therefore leads to one calculation, half a second after the last square.
    tmrUpdateDisplay = new QTimer(this);
    tmrUpdateDisplay->setSingleShot(true);
    tmrUpdateDisplay->setInterval(500);
    connect(tmrUpdateDisplay, &QTimer::timeout, this, [this] {
        modCommand::Run("frmViewTOU.tmrUpdateDisplay_Timer", [this] { tmrUpdateDisplay_Timer(); });
    });
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewTOU.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    // Form_Load sets the list from the saved settings under busy_, and the test keeps that from
    // starting a calculation.
    connect(cboGraphValue, &ui::ComboBox::Click, this, [this] {
        modCommand::Run("frmViewTOU.cboGraphValue_Click", [this] {
            if (!busy_) Recalculate({}, true);
        });
    });
    // Both grids edit the same season, one for weekdays and one for weekends and holidays. The
    // toolbar follows because the grids are enabled only when a season is selected.
    connect(seasons, &SeasonListPane::SelectionChanged, this, [this] {
        const clsSeasonRef s = seasons->SelectedSeason();
        picTOU[0]->setSeason(s);
        picTOU[1]->setSeason(s);
        UpdateToolbar();
    });
    // Moved limits wait for the timer; names, blocks and presets recalculate at once.
    connect(seasons, &SeasonListPane::LimitsChanged, this, [this](const std::vector<clsSeasonRef>& changed) {
        changed_ = changed;
        tmrUpdateDisplay->start();
    });
    connect(seasons, &SeasonListPane::SeasonsChanged, this,
            [this](const std::vector<clsSeasonRef>& changed, bool all) { SeasonsEdited(changed, all); });
    for (PeriodGrid* g : picTOU)
        connect(g, &PeriodGrid::Painted, this, [this] {
            // A stroke affects the selected season alone, so the others need no new evaluation.
            changed_ = {seasons->SelectedSeason()};
            tmrUpdateDisplay->start();
        });
    connect(cmdEditHolidays, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmViewTOU.cmdEditHolidays_Click", [this] { cmdEditHolidays_Click(); }); });
    connect(chtTOU, &chart::Chart2D::MouseDown, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewTOU.chtTOU_MouseDown", [&] { chtTOU_MouseDown(b, s, x, y); });
    });
    connect(chtTOU, &chart::Chart2D::MouseMove, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewTOU.chtTOU_MouseMove", [&] { chtTOU_MouseMove(b, s, x, y); });
    });
    connect(chtTOU, &chart::Chart2D::MouseUp, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewTOU.chtTOU_MouseUp", [&] { chtTOU_MouseUp(b, s, x, y); });
    });
    connect(flxSummary, &grid::FlexGrid::MouseUp, this, [this](int b, int s, double x, double y) {
        modCommand::Run("frmViewTOU.flxSummary_MouseUp", [&] { flxSummary_MouseUp(b, s, x, y); });
    });
    // k is captured by value because the handler runs long after the loop has ended.
    for (int k = 0; k < 2; ++k)
        connect(picTOU[k], &PeriodGrid::MouseUp, this, [this, k](int b) {
            modCommand::Run("frmViewTOU.picTOU_MouseUp", [&] { picTOU_MouseUp(k, b); });
        });
    viewframe::FollowActivation(this);
}

namespace {
// One table serves both Load and Save, so names, defaults and limits cannot drift apart. Its
// functions hold a reference to the form, so the table must not outlive it.
settingstable::Table TOUTable(frmViewTOU& f) {
    settingstable::Table t("TOUSettings");
    t.Int("GraphValue", 0, 0, 3, [&f] { return f.GraphValue(); }, [&f](int32_t v) { f.setGraphValue(v); })
        .Bool("ShowOptions", true, [&f] { return f.ShowOptions(); }, [&f](bool v) { f.setShowOptions(v); })
        .Bool("ShowSeasons", true, [&f] { return f.ShowSeasons(); }, [&f](bool v) { f.setShowSeasons(v); });
    return t;
}
}  // namespace

void frmViewTOU::Form_Load() {
    // Stays set until the end of loading, so that restoring the graph choice does not recalculate
    // before the seasons are in place.
    busy_ = true;
    // The panes take their sizes against the form's.
    layout()->activate();
    TOUTable(*this).Load();
    AppCalendar& cal = appCalendar();
    // The pane and the comparison on closing both need a list, so an empty one is created when the
    // calendar has none.
    if (!cal.Seasons) cal.Seasons = std::make_shared<Collection>();
    // The copy is taken before the pane can edit anything, since the pane works on the calendar's
    // own list and would otherwise leave nothing to compare with.
    seasonsAtLoad_ = curtailment::CopySeasons(*cal.Seasons);
    seasons->setSeasons(cal.Seasons);
    UpdateToolbar();
    busy_ = false;
}

// The season file is rewritten only when the view changed the seasons; when
// it cannot be, the user may keep the view open and the edits with it (and the
// program with them, when it was closing).
void frmViewTOU::Form_QueryUnload(bool& cancel, int) {
    // cancel is left as it came in when there are no seasons or when they equal the copy made on
    // loading.
    const AppCalendar& cal = appCalendar();
    if (cal.Seasons && !curtailment::SameSeasons(cal.Seasons.get(), seasonsAtLoad_.get())) {
        // Holding a reference keeps this list alive while the save runs.
        const CollectionRef list = cal.Seasons;
        std::string path = curtailment::SeasonFile();
        // WriteOnClose reports whether closing may go on, so its answer is inverted. It may also
        // change path.
        cancel = !curtailment::WriteOnClose(
            {"season", "seasons", Caption()}, path,
            [&](const std::string& p) { return modSeason::WriteSeasonFile(*list, p); });
        // A changed path becomes the season file only when the form really closes; if the user
        // stays, the old file remains in force.
        if (!cancel && path != curtailment::SeasonFile()) curtailment::SetSeasonFile(path);
    }
}

void frmViewTOU::Form_Unload(bool&) {
    // The settings are read from the controls, which still exist at this point.
    TOUTable(*this).Save();
    modMain::ClearStatusPanels();
}

// No selection counts as 0, which keeps the result within 0 to 3 and usable as an index into
// kGraphNames.
int32_t frmViewTOU::GraphValue() const {
    const int i = cboGraphValue->ListIndex();
    return i < 0 ? 0 : cboGraphValue->ItemData(i);
}
// A value out of range clears the selection, after which GraphValue() answers 0.
void frmViewTOU::setGraphValue(int32_t value) { cboGraphValue->setListIndex(value >= 0 && value <= 3 ? value : -1); }
// The pair 0, 1 addresses the second row of vsMain, the options pane. ShowSeasons uses 1, 0 for
// the first column of vsTop.
bool frmViewTOU::ShowOptions() const { return modElastic::IsPaneVisible(*vsMain, 0, 1); }
void frmViewTOU::setShowOptions(bool show) {
    float height = 2520;  // twips, asked afresh each time
    curtailment::SwitchPane(*vsMain, 0, 1, height, show);
    curtailment::SetPaneSwitch(*tbToolbar, "SHOWOPTIONS", show, "TOU Options");
}
bool frmViewTOU::ShowSeasons() const { return modElastic::IsPaneVisible(*vsTop, 1, 0); }
void frmViewTOU::setShowSeasons(bool show) {
    // The share is a member, so unlike the height of the options pane it carries over from one
    // switch to the next.
    curtailment::SwitchPane(*vsTop, 1, 0, seasonsShare_, show);
    curtailment::SetPaneSwitch(*tbToolbar, "SHOWSEASONS", show, "Seasons");
}

// With All set the list of changed seasons is ignored and everything is evaluated again. Otherwise
// the work is limited to the seasons given.
void frmViewTOU::SeasonsEdited(const std::vector<clsSeasonRef>& Changed, bool All) {
    if (All) {
        Recalculate({}, true);
        return;
    }
    changed_ = Changed;
    Recalculate(Changed, false);
}

// Evaluates the given seasons, or all of them with All, and rewrites the chart and the grid
// completely either way. IgnoreExisting skips the run when the selected profile is the one last
// calculated. The statistics of seasons left out are carried over, so a small edit does not cost a
// full evaluation.
void frmViewTOU::Recalculate(const std::vector<clsSeasonRef>& Seasons, bool All, bool IgnoreExisting) {
    if (busy_) return;
    // This run replaces the one the timer was waiting for.
    tmrUpdateDisplay->stop();
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return;
    if (IgnoreExisting && selected->Key == lastKey_) return;
    lastKey_ = selected->Key;
    modMain::ProgressScope progress(nullptr, "Plotting...");
    chtTOU->SetIsBatched(true);
    flxSummary->setRedraw(false);
    busy_ = true;
    // Runs on every exit after this point, so an exception cannot leave the chart batched, the
    // grid frozen or busy_ set, which would block all later calculations.
    struct Finish {
        frmViewTOU* f;
        ~Finish() {
            f->chtTOU->SetIsBatched(false);
            f->flxSummary->setRedraw(true);
            f->busy_ = false;
        }
    } finish{this};
    try {
        // Points of seasons outside the set keep their last values.
        std::vector<tou::SeasonPoint> points = tou::SeasonPoints(*selected);
        // Old statistics are matched by season and year, not by position, because adding or
        // removing a season shifts the points. If the second of three points disappears, the
        // former third takes index 1 and still finds its figures. A point without a match starts
        // with default statistics.
        std::vector<tou::SeasonStatistics> stats(points.size());
        for (size_t j = 0; j < points.size(); ++j)
            for (size_t k = 0; k < points_.size() && k < stats_.size(); ++k)
                if (points_[k].Season == points[j].Season && points_[k].Year == points[j].Year) stats[j] = stats_[k];
        // Stored before UpdateGrid and UpdateChart, which take the number of points and the labels
        // from points_. They prepare rows, series and axes that the loops below then fill.
        points_ = points;
        stats_ = stats;
        UpdateGrid(selected.get());
        UpdateChart(selected.get());
        const int n = static_cast<int>(points_.size());
        for (int j = 1; j <= n; ++j) {
            modMain::ProgressText("Plotting season " + std::to_string(j) + " of " + std::to_string(n));
            modMain::ProgressValue(static_cast<float>(j) / static_cast<float>(n) * 100.0f);
            const auto& point = points_[static_cast<size_t>(j - 1)];
            // Skipped points keep the statistics carried over above.
            if (!All && std::find(Seasons.begin(), Seasons.end(), point.Season) == Seasons.end()) continue;
            stats_[static_cast<size_t>(j - 1)] = tou::Evaluate(point, *selected);
        }
        // Values, bars and the series shown.
        auto& data = chtTOU->ChartGroups(1).Data();
        std::array<double, 4> sums{};
        const int32_t value = GraphValue();
        for (int j = 1; j <= n; ++j) {
            const auto& s = stats_[static_cast<size_t>(j - 1)];
            for (int p = 0; p < 4; ++p) {
                const size_t q = static_cast<size_t>(p);
                const double v = value == 0 ? s.Demand[q] : value == 1 ? s.Energy[q] : value == 2 ? s.EnergyFraction[q] : s.LoadFactor[q];
                // Guards against writing to a series the chart does not have.
                if (data.NumSeries() >= p + 1) {
                    data.SetY(p + 1, j, v);
                    // X positions start at 0, and UpdateChart places the season labels at the same
                    // j - 1. A change to one must be made to the other.
                    data.SetX(p + 1, j, j - 1);
                }
                // Missing values are left out, so a period that is missing for all seasons keeps a
                // sum of 0.
                if (!IsMissing(v)) sums[q] += v;
            }
            // Each season takes four rows below the heading: season 1 has rows 1 to 4, season 2
            // rows 5 to 8.
            const int row = 4 * j - 3;
            for (int p = 0; p <= 4; ++p) {
                const size_t q = static_cast<size_t>(p);
                // Periods 0 to 3 go to columns 2 to 5. Index 4 of the statistics holds the figure
                // for all periods and goes to column 6.
                const int col = p == 4 ? 6 : p + 2;
                flxSummary->setTextMatrix(row, col, NumberText(s.Energy[q]));
                flxSummary->setTextMatrix(row + 1, col, PercentText(s.EnergyFraction[q]));
                flxSummary->setTextMatrix(row + 2, col, NumberText(s.Demand[q]));
                flxSummary->setTextMatrix(row + 3, col, PercentText(s.LoadFactor[q]));
            }
        }
        // A period with nothing to show is excluded from the chart. When all four sums are 0 the
        // series are shown instead, so the chart keeps its bars' places and legend.
        const bool allZero = std::all_of(sums.begin(), sums.end(), [](double v) { return v == 0; });
        for (int p = 0; p < 4 && data.NumSeries() >= 4; ++p)
            chtTOU->ChartGroups(1).SetSeriesDisplay(
                p + 1, allZero || sums[static_cast<size_t>(p)] != 0 ? chart::display::Show : chart::display::Exclude);
        if (flxSummary->Cols() > 0) flxSummary->AutoSize(0, flxSummary->Cols() - 1);
        UpdateToolbar();
        modMain::UpdateGraphToolsToolbar();
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ":" + e.Description(), ui::mb::OKOnly);
    }
}

// Sizes the grid and writes headings and labels; the figures come from Recalculate. Without a
// profile or points the grid is emptied completely.
void frmViewTOU::UpdateGrid(const clsLoadshape* P) {
    const int n = static_cast<int>(points_.size());
    flxSummary->Clear();
    if (!P || n == 0) {
        flxSummary->setRows(0);
        flxSummary->setCols(0);
        return;
    }
    // One heading row and four rows per point, so three points give 13 rows.
    flxSummary->setRows(4 * n + 1);
    flxSummary->setCols(7);
    flxSummary->setFixedRows(1);
    flxSummary->setFixedCols(2);
    const char* heads[] = {" ", " ", "Off Peak", "Mid Peak 2", "Mid Peak 1", "On Peak", "All Periods"};
    for (int c = 0; c < 7; ++c) flxSummary->setTextMatrix(0, c, heads[c]);
    const std::string energy = P->Units() ? P->Units()->ConsumptionUnit : "";
    const std::string demand = P->Units() ? P->Units()->DemandUnit : "";
    for (int j = 1; j <= n; ++j) {
        const std::string& label = points_[static_cast<size_t>(j - 1)].Label;
        // The order must match the four rows that Recalculate writes: energy, share of energy,
        // demand, load factor.
        const std::string units[] = {energy, "% of Total", demand, "Load Factor"};
        for (int r = 0; r < 4; ++r) {
            flxSummary->setTextMatrix(4 * j - 3 + r, 0, label);
            flxSummary->setTextMatrix(4 * j - 3 + r, 1, units[r]);
        }
    }
}

// Prepares series, colours, titles and labels for the current graph choice and leaves the bar
// heights to Recalculate. With nothing to plot it removes all series, which is why Recalculate
// checks their number before writing.
void frmViewTOU::UpdateChart(const clsLoadshape* P) {
    auto& group = chtTOU->ChartGroups(1);
    auto& data = group.Data();
    const int n = static_cast<int>(points_.size());
    if (!P || n == 0) {
        data.SetNumSeries(0);
        chtTOU->Header().SetText("");
        return;
    }
    group.SetChartType(chart::charttype::Bar);
    group.SetIsStacked(false);
    // In the array layout the series share one set of X values; chtTOU_MouseMove relies on this
    // when it reads X from series 1.
    data.SetLayout(chart::datalayout::Array);
    data.SetNumSeries(4);
    auto& labels = group.SeriesLabels();
    labels.RemoveAll();
    for (int p = 0; p < 4; ++p) {
        data.SetNumPoints(p + 1, n);
        labels.Add(tou::PeriodName(p));
        auto& style = group.Styles(p + 1);
        style.Fill().SetColor(kChartColours[p]);
        style.Fill().SetPattern(chart::fillpattern::Solid);
        style.Line().SetColor(kChartColours[p]);
        style.Line().SetWidth(1);
        style.Symbol().SetShape(chart::symbolshape::None);
    }
    chtTOU->Legend().Title().SetText("TOU Period");
    const int32_t value = GraphValue();
    chtTOU->Header().SetText(std::string(kGraphNames[value]) + " vs. Season and TOU Period\r\n(" +
                             modLoadshape::ProfileLabel(*P, false) + ")");
    auto& x = chtTOU->ChartArea().Axes(1);
    x.Title().SetText("Season");
    x.SetAnnotationMethod(chart::annotation::ValueLabels);
    x.ValueLabels().RemoveAll();
    // Counts points, not distinct seasons, so the same standard season in two years counts twice.
    // From five upwards the short labels are used for all points.
    int standard = 0;
    for (const auto& p : points_)
        if (p.Season->IsStandard()) ++standard;
    for (int j = 1; j <= n; ++j) {
        const auto& p = points_[static_cast<size_t>(j - 1)];
        x.ValueLabels().Add(j - 1, standard > 4 ? p.ShortLabel : p.Label);
    }
    auto& y = chtTOU->ChartArea().Axes(2);
    // Demand and energy use the profile's units, or none if it has no units object. The two ratio
    // graphs, 2 and 3, show a percent sign and ask for the axis accordingly.
    y.Title().SetText(value == 0 ? (P->Units() ? P->Units()->DemandUnit : "")
                                 : value == 1 ? (P->Units() ? P->Units()->ConsumptionUnit : "") : "%");
    modChart::ValueAxis(y, value >= 2);
}

// The period grids need both a profile in the document and a selected season. PaintAt tests
// isEnabled(), so this also decides whether a stroke has any effect.
bool frmViewTOU::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    const bool selectedSeason = seasons->SelectedSeason() != nullptr;
    vsToolbar[0]->setEnabled(any);
    vsToolbar[1]->setEnabled(any);
    cboGraphValue->setEnabled(any);
    seasons->picAdd->setEnabled(any);
    picTOU[0]->setEnabled(any && selectedSeason);
    picTOU[1]->setEnabled(any && selectedSeason);
    // These three buttons depend on selected profiles, not on a season. Copy and paste therefore
    // check for a season themselves and beep without one.
    const bool profileSelected = !modMain::SelectedProfiles().Empty();
    for (const char* key : {"RENAME", "COPY", "PASTE"}) tbToolbar->setButtonEnabled(key, profileSelected);
    tbToolbar->setButtonEnabled("SHOWSEASONS", true);
    tbToolbar->setButtonEnabled("SHOWOPTIONS", true);
    return true;
}

void frmViewTOU::tbToolbar_ButtonClick(const std::string& key) {
    // Runtime errors are shown here and go no further, so the command wrapper around the handler
    // does not see them. An unknown key just beeps.
    try {
        if (key == "COPY")
            CopyTOUPeriods();
        else if (key == "PASTE")
            PasteTOUPeriods();
        else if (key == "RENAME")
            seasons->RenameSelected();
        else if (key == "SHOWOPTIONS")
            setShowOptions(!ShowOptions());
        else if (key == "SHOWSEASONS")
            setShowSeasons(!ShowSeasons());
        else
            ui::prompts().Beep();
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ":" + e.Description(), ui::mb::OKOnly);
    }
}

// Writes 48 comma-separated period codes, the 24 weekday hours first and then the 24 weekend and
// holiday hours. PasteTOUPeriods depends on this order.
void frmViewTOU::CopyTOUPeriods() {
    const clsSeasonRef s = seasons->SelectedSeason();
    if (!s) {
        ui::prompts().Beep();
        return;
    }
    std::string text;
    for (int day = 0; day < 2; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            if (!text.empty()) text += ',';
            text += std::to_string(s->TOUPeriod(hour, day));
        }
    ui::clipboard::Clear();
    ui::clipboard::SetText(text);
}

void frmViewTOU::PasteTOUPeriods() {
    const clsSeasonRef s = seasons->SelectedSeason();
    std::array<int32_t, 48> codes{};
    // The text is parsed into codes first, and the season is touched only if that succeeds, so
    // unusable text leaves all hours as they were.
    if (!s || !tou::ParsePeriodMap(ui::clipboard::GetText(), codes)) {
        ui::prompts().Beep();
        return;
    }
    // Reverses the order of the copy: code 30 belongs to hour 30 % 24 = 6 of day type 30 / 24 = 1.
    for (int i = 0; i < 48; ++i) s->TOUPeriod(i % 24, i / 24, codes[static_cast<size_t>(i)]);
    // The grids still hold the same season object and are not told that its hours changed, so they
    // are repainted by hand.
    picTOU[0]->update();
    picTOU[1]->update();
    Recalculate({s}, false);
}

void frmViewTOU::cmdEditHolidays_Click() {
    // Without a registered holiday editor the button does nothing.
    const formreg::Entry* e = formreg::Dialogs().Find("frmEditHolidays");
    if (!e) return;
    ui::Form* editor = e->create();
    editor->Show(1);
    // The answer is read before Unload because result points into the editor itself. A dialog that
    // does not offer Cancelled() counts as accepted.
    const auto* result = dynamic_cast<protocol::CancelledMember*>(editor);
    const bool accepted = !result || !result->Cancelled();
    ui::Unload(editor);
    // Holidays count with the weekends, and one may fall in any season, so all seasons are
    // evaluated again.
    if (accepted) Recalculate({}, true);
}

void frmViewTOU::tmrUpdateDisplay_Timer() {
    tmrUpdateDisplay->stop();
    // Evaluates the seasons recorded when the timer was last started.
    Recalculate(changed_, false);
}

// ---- mouse ------------------------------------------------------------------------------

void frmViewTOU::chtTOU_MouseDown(int Button, int, float X, float Y) {
    // Outside label mode a click does nothing, so the costlier search for the nearest point is
    // left until after this test.
    if (Button != 1 || !modMain::AddLabelMode()) return;
    int32_t group = 0, series = 0, point = 0, distance = 0;
    // The chart reports positions in twips while the search expects pixels.
    modChart::CoordToPoint(chtTOU, static_cast<int32_t>(X / ui::TwipsPerPixel),
                           static_cast<int32_t>(Y / ui::TwipsPerPixel), 3, group, series, point, distance);
    if (series <= 0) return;
    modChart::AddChartLabel(chtTOU, group, series, point);
    modMain::AddLabelMode(false);
}

void frmViewTOU::chtTOU_MouseMove(int Button, int, float X, float Y) {
    if (Button != 0 || modMain::VisibleProfiles().Empty()) return;
    int32_t group = 0, series = 0, point = 0, distance = 0;
    const int32_t region =
        modChart::CoordToPoint(chtTOU, static_cast<int32_t>(X / ui::TwipsPerPixel),
                               static_cast<int32_t>(Y / ui::TwipsPerPixel), 3, group, series, point, distance);
    // Outside the chart area the markers and the status panels are cleared, so no stale figure
    // stays visible.
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtTOU);
        modMain::ClearStatusPanels();
        return;
    }
    if (series <= 0 || point <= 0) return;
    const chart::ChartData& data = chtTOU->ChartGroups(group).Data();
    // X lies in series 1 under the array layout and in the series itself under any other.
    const double x = data.X(data.Layout() == chart::datalayout::Array ? 1 : series, point);
    const double y = data.Y(series, point);
    UpdateMarkers(x, y, group);
    UpdateStatus(series, point, x, y);
}

void frmViewTOU::chtTOU_MouseUp(int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(chtTOU);
}

void frmViewTOU::flxSummary_MouseUp(int Button, int, double, double) {
    if (Button == 2) modMain::ShowPopupMenu(flxSummary);
}

// The index tells which of the two grids was clicked, so the menu belongs to that one.
void frmViewTOU::picTOU_MouseUp(int Index, int Button) {
    if (Button == 2) modMain::ShowPopupMenu(picTOU[Index]);
}

void frmViewTOU::UpdateMarkers(double X, double Y, int32_t Group) {
    modChart::ShowMarkers(chtTOU, X, Y, Group);
}

// The season values are not normalised, so the read-out keeps the profile's own units.
void frmViewTOU::UpdateStatus(int32_t Series, int32_t Point, double X, double Y) {
    const clsLoadshapeRef P = modMain::SelectedProfile();
    // The point comes from the chart, so it is checked against points_ before it is used as an
    // index there.
    if (!P || Point > static_cast<int32_t>(points_.size())) return;
    // Points and series count from 1, while points_ and the period names count from 0: point 2 of
    // series 4 reads points_[1] and period 3.
    modMain::StatusText("TIME", points_[static_cast<size_t>(Point - 1)].Label + ", " + tou::PeriodName(Series - 1));
    std::string value;
    const int32_t graph = GraphValue();
    if (IsMissing(X) || IsMissing(Y))
        value = "Missing Data";
    else if (graph >= 2)
        value = PercentText(Y);
    else
        value = NumberText(Y) + P->DisplayUnits(graph == 0 ? -1 : 0);
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(*P, true));
}

// The profile sets passed to this and the following methods are not used; the view works from the
// one selected profile and evaluates all seasons again.
void frmViewTOU::AddProfiles(const ProfileSet&) { Recalculate({}, true); }
void frmViewTOU::RemoveProfiles(const ProfileSet&) { Recalculate({}, true); }
void frmViewTOU::UpdateData(const ProfileSet&) {
    // Another form may have replaced the season list.
    if (appCalendar().Seasons && appCalendar().Seasons != seasons->Seasons()) seasons->setSeasons(appCalendar().Seasons);
    Recalculate({}, true);
}
void frmViewTOU::UpdateDisplay(const ProfileSet&) { Recalculate({}, true); }
// A selection change that leaves the same profile selected is skipped, because its figures are
// already on display.
void frmViewTOU::UpdateSelection(const ProfileSet&) { Recalculate({}, true, true); }
