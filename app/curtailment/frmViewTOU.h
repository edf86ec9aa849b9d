#pragma once
// "Time of Use": the selected profile's demand, energy, energy share and load
// factor by season and time-of-use period, as bars and a summary grid; the
// season lists and the hourly period maps edited in place beside them.
#include <vector>

#include "app/charttools/PeriodGridLayout.h"
#include "app/curtailment/TOUSeasons.h"
#include "app/document/Protocols.h"
#include "platform/oleaut/Collection.h"
#include "platform/ui/Forms.h"

class QPushButton;
class QTabWidget;
class QTimer;
class SeasonListPane;
namespace chart {
class Chart2D;
}
namespace grid {
class FlexGrid;
}
namespace ui {
class ComboBox;
class ImageList;
class SizerContainer;
class Toolbar;
}

// One period grid: 24 hour columns by 4 period rows, painted with the mouse.
class PeriodGrid : public QWidget {
    Q_OBJECT
public:
    PeriodGrid(QWidget* parent, int DayType);
    // The map shown; null paints every cell white.
    void setSeason(clsSeasonRef Season);
    // A press or drag at a position in twips with the buttons held (1 left, 2 right):
    // the cell under the pointer takes its period. True when a cell was painted.
    bool PaintAt(int Buttons, double X, double Y);
    int DayType() const { return dayType_; }
    // Where the cells and labels lie.
    const charttools::PeriodGridLayout& Layout() const { return layout_; }

signals:
    void Painted();
    // A button let go over the grid: 1 left, 2 right.
    void MouseUp(int Button);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int dayType_;
    charttools::PeriodGridLayout layout_;
    clsSeasonRef season_;
};

class frmViewTOU : public ui::Form,
                   public role::View,
                   public ProfileSetListener,
                   public protocol::ChartMember,
                   public protocol::UpdateToolbarMember {
    Q_OBJECT
public:
    frmViewTOU();

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    chart::Chart2D* Chart() override { return chtTOU; }
    bool UpdateToolbar() override;

    // Recalculates the seasons given (all visible ones when empty and All).
    void Recalculate(const std::vector<clsSeasonRef>& Seasons, bool All, bool IgnoreExisting = false);
    int32_t GraphValue() const;
    void setGraphValue(int32_t value);
    bool ShowOptions() const;
    void setShowOptions(bool show);
    bool ShowSeasons() const;
    void setShowSeasons(bool show);
    const std::vector<tou::SeasonPoint>& Points() const { return points_; }

    void tbToolbar_ButtonClick(const std::string& key);
    // The 48 codes joined by commas; beeps without a season.
    void CopyTOUPeriods();
    // Takes 48 codes of 0..3 from the clipboard, or beeps and changes nothing.
    void PasteTOUPeriods();
    void cmdEditHolidays_Click();
    // The wait after an edit ended: the changed seasons are recalculated.
    void tmrUpdateDisplay_Timer();
    // Pointer positions in twips. Hovering a bar reads it out in the status
    // panels with marker lines; the right button asks for the popup menu.
    void chtTOU_MouseDown(int Button, int Shift, float X, float Y);
    void chtTOU_MouseMove(int Button, int Shift, float X, float Y);
    void chtTOU_MouseUp(int Button, int Shift, float X, float Y);
    void flxSummary_MouseUp(int Button, int Shift, double X, double Y);
    void picTOU_MouseUp(int Index, int Button);

    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    // On the toolbar: the season's limits (the pickers of the season lists) and the chart value.
    QWidget* vsToolbar[2] = {nullptr, nullptr};
    ui::ComboBox* cboGraphValue = nullptr;
    // Rows: the seasons and results, the options pane; in the first, columns:
    // the seasons pane, the results.
    ui::SizerContainer* vsMain = nullptr;
    ui::SizerContainer* vsTop = nullptr;
    SeasonListPane* seasons = nullptr;
    QTabWidget* tabMain = nullptr;
    chart::Chart2D* chtTOU = nullptr;
    grid::FlexGrid* flxSummary = nullptr;
    QWidget* vsTOUPeriods = nullptr;
    PeriodGrid* picTOU[2] = {nullptr, nullptr};
    QPushButton* cmdEditHolidays = nullptr;
    QTimer* tmrUpdateDisplay = nullptr;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int UnloadMode) override;
    void Form_Unload(bool& cancel) override;

private:
    void UpdateGrid(const clsLoadshape* P);
    void UpdateChart(const clsLoadshape* P);
    void SeasonsEdited(const std::vector<clsSeasonRef>& Changed, bool All);
    void UpdateMarkers(double X, double Y, int32_t Group);
    void UpdateStatus(int32_t Series, int32_t Point, double X, double Y);

    std::vector<tou::SeasonPoint> points_;
    std::vector<tou::SeasonStatistics> stats_;
    std::vector<clsSeasonRef> changed_;
    CollectionRef seasonsAtLoad_;
    std::string lastKey_;
    bool busy_ = false;
    // The seasons pane's share of the width, kept while it is hidden.
    float seasonsShare_ = 0;
};
