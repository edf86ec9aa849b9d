#pragma once
// The day-chart frame shared by the calendar, day profiles, day overlay and
// week views: a set of charts (one or an array) whose two chart groups carry
// one block of series per profile, tied to it by the labels' keys; the
// refresh sequence of UpdateData / UpdateDisplay, the label synchronisation,
// display states, axis titles, hover markers and status texts, clicks that
// select a profile or place a label, and the 500 ms redisplay timer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QTimer;
namespace chart {
class Chart2D;
}
namespace grid {
class FlexGrid;
}
namespace daychart {
struct Stats;
}
namespace settingstable {
class Table;
}
namespace ui {
class ComboBox;
class SizerContainer;
}

class frmDayChart : public ui::Form,
                    public role::View,
                    public ProfileSetListener,
                    public protocol::ChartMember,
                    public protocol::AutoscaleMember,
                    public protocol::UpdateToolbarMember {
    Q_OBJECT
public:
    explicit frmDayChart(const char* name);

    // ---- ProfileSetListener
    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet&) override {}

    // The enlarged chart, or the view's one chart; null when none.
    chart::Chart2D* Chart() override;

    // The charts of the view, in index order.
    const std::vector<chart::Chart2D*>& Charts() const { return charts_; }
    // Group (1, 2) and first series of a profile's block in a chart; group 0 when none.
    struct Block {
        int group = 0, series = 0;
    };
    Block FindBlock(const chart::Chart2D& c, const std::string& key, bool group2First = false) const;
    int32_t TrackingFocus() const { return trackingFocus_; }
    bool Batched() const { return batch_; }
    // The redisplay timer is waiting.
    bool RedisplayPending() const;
    // Runs the waiting redisplay now (tests, and the timer itself).
    void tmrUpdateDisplay_Timer();

    ui::ComboBox* cboGroupType = nullptr;

    // The TIME text of a point of a series (all 1-based).
    std::string PointTimeText(const clsLoadshape& P, int Group, int Series, int Point) {
        return TimeText(P, Group, Series, Point);
    }
    // ---- mouse over a chart (X, Y in twips)
    void Chart_MouseDown(chart::Chart2D* c, int Button, int Shift, float X, float Y);
    void Chart_MouseMove(chart::Chart2D* c, int Button, int Shift, float X, float Y);
    void Chart_MouseUp(chart::Chart2D* c, int Button, int Shift, float X, float Y);

protected:
    // ---- the form's steps of the refresh sequence
    virtual void SetBatched(bool value);
    // Chart set-up before the series are filled.
    virtual void SetupSeriesLayout() = 0;
    // Fills one profile's series and grid cells.
    virtual void UpdateProfile(const clsLoadshape& P) = 0;
    // Display state of one profile's block (and grid columns).
    virtual void UpdateProfileDisplay(const clsLoadshape& P);
    virtual void SetupTitles() = 0;
    // The grid layout, before UpdateData of added or removed profiles.
    virtual void UpdateGrids() {}
    virtual void UpdateAxisTitles();
    // The X title of a time plot.
    virtual std::string TimeAxisTitle() const;
    // The refill the timer runs.
    virtual void Redisplay();
    // Hover text of a point (Point from 1 within its series).
    virtual std::string TimeText(const clsLoadshape& P, int Group, int Series, int Point) = 0;
    virtual void UpdateStatus(const clsLoadshape& P, double X, double Y, int Group, int Series, int Point);

    // ---- labels
    // The label texts of a profile's block (one per series).
    virtual std::vector<std::string> LabelTexts(const clsLoadshape& P) const;
    // True when the labels must be rebuilt whatever the profiles did.
    virtual bool LabelsStale() const { return false; }
    virtual void LabelsSynced() {}
    void SetSeriesLabels(ProfileSet& Loadshapes);
    // 1 or 2 by display units, 0 for a profile not in the document.
    int TargetGroup(const clsLoadshape& P, const std::string& refUnits) const;

    // ---- helpers for the forms
    // Series style of a profile; a line of LineColor etc. unless overridden.
    void StyleSeries(chart::Chart2D& c, int group, int series, const clsLoadshape& P, int points, long lineColor = -2,
                     int linePattern = -2, int lineWidth = -2) const;
    // Chart type, layout, series counts, axes of one chart.
    void SetupChart(chart::Chart2D& c, int layout, bool timeAxis, double timeBase, const std::string& timeFormat) const;
    // Array when every series has the same points: grouped, or all at the reference's sample rate.
    int DayChartsLayout() const;
    // One profile's curve into its block's series, styled.
    void PlotSeries(chart::Chart2D& c, const Block& b, const clsLoadshape& P, const std::vector<double>& X,
                    const std::vector<double>& Y) const;
    // Common ranges over the given charts; applies to `target` or to all of them.
    // countHidden: hidden series (state 2) count too, as the chart's own data ranges do.
    void ScaleCharts(const std::vector<chart::Chart2D*>& over, chart::Chart2D* target, int32_t Axes, double xSpan,
                     bool countHidden = false);
    // ---- statistics grids: per profile a key row, a label row and a heading row
    // The first column from 1 whose row 0 holds the key; error 5 when none.
    static int KeyColumn(const grid::FlexGrid& g, const std::string& key);
    // Rows 0-2 of a profile's columns from `col`, `count` columns; headings per column.
    static void WriteProfileHeader(grid::FlexGrid& g, int col, const clsLoadshape& P,
                                   const std::vector<std::string>& headings);
    // The usual four headings: Min., Max., Avg. in demand units, Tot. in consumption units.
    static std::vector<std::string> StatHeadings(const clsLoadshape& P, int32_t normalization);
    // Merging and alignment of the three header rows and the first column.
    static void FormatStatGrid(grid::FlexGrid& g);
    // Values down a column from row 3.
    static void FillColumn(grid::FlexGrid& g, int col, const std::vector<double>& values, bool boldMax);
    // A profile's Min., Max., Avg. and Tot. columns down the rows of `stats`, autosized.
    static void FillStatColumns(grid::FlexGrid& g, const std::string& key, const std::vector<daychart::Stats>& stats,
                                bool boldMax);
    static void ShowColumns(grid::FlexGrid& g, const std::string& key, int count, bool show);
    void RestartRedisplay();
    void UpdateTrackingFocus();
    void AddChart(chart::Chart2D* c);
    // Charts named "chtDayProfile" into the container's cells firstCell, ...;
    // a double click on chart k calls onDblClick(k).
    void AddDayCharts(ui::SizerContainer* container, int count, int firstCell, std::function<void(int)> onDblClick);
    // The view's stored settings in without a refresh on each, then the grids
    // and the toolbar; and out again when the view unloads.
    void LoadSettings(const settingstable::Table& table);
    void SaveSettings(const settingstable::Table& table);
    ui::ComboBox* MakeGroupCombo(QWidget* parent);
    void GroupType_Click();
    // The value of the grouping combo (its item data).
    int32_t GroupType() const;
    void setGroupType(int32_t value);
    // The grouping is the combo's list index, not its item data.
    bool groupByIndex_ = false;

    std::vector<chart::Chart2D*> charts_;
    chart::Chart2D* enlarged_ = nullptr;
    bool batch_ = false;
    int32_t labelSyncCount_ = 0;
    chart::Chart2D* marked_ = nullptr;
    int32_t trackingFocus_ = 1;
    QTimer* tmrUpdateDisplay = nullptr;
    std::string where_;
};
