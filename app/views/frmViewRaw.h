#pragma once
// "Raw Data": every profile of the document as one series of the chart
// chtRaw, against time (seconds from 1 January 1980) or against the X-axis
// profile's values, in chart group 1 (the reference profile's units) or 2;
// an information grid with a column per profile; zoom, scale, scroll and
// undo of the axis ranges; pointer modes for zoom and pan drags, the marker
// lines and the point selection shared with the data editor.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"
#include "app/document/CommandProtocols.h"

class QRubberBand;
class QScrollBar;
class QTabWidget;
namespace grid {
class FlexGrid;
}
namespace ui {
class ComboBox;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewRaw : public ui::Form,
                   public role::View,
                   public protocol::AddProfilesMember,
                   public protocol::RemoveProfilesMember,
                   public protocol::UpdateDataMember,
                   public protocol::UpdateDisplayMember,
                   public PointSelectionListener,
                   public protocol::ChartMember,
                   public protocol::AutoscaleMember,
                   public protocol::SetScaleMember,
                   public protocol::ZoomCommands {
public:
    // Mouse modes (the pressed toolbar button).
    static constexpr int32_t PAN = 0, ZOOMX = 1, ZOOMY = 2, ZOOMXY = 7;
    // The X axis counts seconds from this OLE date (1 January 1980).
    static constexpr double BaseDate = 29221;

    frmViewRaw();

    // ---- ProfileSetListener
    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    // ---- PointSelectionListener
    void SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) override;
    bool TakesPointsInParametricPlot() const override { return false; }
    void UpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber) override;
    // ---- ViewCommands
    chart::Chart2D* Chart() override { return chtRaw; }
    void Autoscale(chart::Chart2D* Chart, int32_t& Axes) override;
    void Autoscale(int32_t Axes = 7, bool SaveOldValues = true);
    void SetScale(chart::Chart2D* Chart, int32_t& BoundType) override;
    void SetScale(int32_t BoundType, double XMin = 0, double XMax = 0, double YMin = 0, double YMax = 0,
                  double Y2Min = 0, double Y2Max = 0);
    void ZoomIn() override;
    void ZoomOut() override;
    void ZoomUndo() override;

    // Every range change goes through here (pairs of equal values keep that axis).
    void SetAxes(double XMin, double XMax, double YMin, double YMax, double Y2Min, double Y2Max, bool SaveOldValues,
                 bool ClampToData);
    void UpdateAxes();
    void UpdateMarkers(double X, double Y, int32_t Group);

    int32_t PlotDemand() const;
    void PlotDemand(int32_t value);
    int32_t ZoomType() const;
    void ZoomType(int32_t mode);
    int32_t TrackingFocus() const { return trackingFocus_; }
    // X min, X max, Y min, Y max before each change, oldest first.
    const std::vector<std::array<double, 4>>& ZoomStack() const { return zoomStack_; }
    // The series of a profile: group 0 when it has none.
    void FindSeries(const std::string& Key, int32_t& Group, int32_t& Series) const;

    // ---- event handlers (the controls reach them; tests call them directly)
    void chtRaw_MouseDown(int Button, int Shift, float X, float Y);
    void chtRaw_MouseMove(int Button, int Shift, float X, float Y);
    void chtRaw_MouseUp(int Button, int Shift, float X, float Y);
    void tbToolbar_ButtonClick(const std::string& Key);
    void tbToolbar_ButtonMenuClick(const std::string& Key);
    void scrRawX_Change();
    void scrRawX_Scroll();
    void scrRawY_Change();
    void scrRawY_Scroll();
    void cboPlotDemand_Click();

    // The scale dialog as SetScale drives it; tests may replace it. Answers
    // false when cancelled, else the six ranges.
    using ScaleDialog = std::function<bool(chart::Chart2D&, std::array<double, 6>&)>;
    ScaleDialog scaleDialog;

    QTabWidget* tabMain = nullptr;
    chart::Chart2D* chtRaw = nullptr;
    grid::FlexGrid* flxSummary = nullptr;
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QWidget* vsToolbar = nullptr;
    ui::ComboBox* cboPlotDemand = nullptr;
    QScrollBar* scrRawX = nullptr;
    QScrollBar* scrRawY = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void SetSeriesLabels(ProfileSet& Loadshapes);
    void SetupChart();
    void UpdateProfile(const clsLoadshape& P);
    void UpdateProfileGrid(const clsLoadshape& P);
    // Fills the columns waiting for the information grid to be shown.
    void FillPendingColumns();
    std::vector<double> XValues(const clsLoadshape& P) const;
    std::vector<double> YValues(const clsLoadshape& P) const;
    void UpdateSeriesDisplay(const clsLoadshape& P);
    void UpdateAxisTitles();
    void UpdateStatus(const clsLoadshape& P, double X, double Y, int32_t PointNumber);
    void UpdateGridLayout();
    void UpdateToolbar();
    void UpdateTrackingFocus();
    void SetHeader(double lo, double hi);
    void SetScrollX(double A, double B, double D0, double D1);
    void SetScrollY(double A, double B, double D0, double D1);
    void ZoomBy(bool in);
    void ComputePlotRect();
    void ShowBand(bool on);
    clsLoadshapeRef ProfileOfSeries(int32_t Group, int32_t Series) const;
    std::string Units(const clsLoadshape& P) const;

    bool SuppressEvents = false;
    long labelSyncCount_ = 0;
    int32_t trackingFocus_ = 1;
    long axesCount_ = 0;
    bool axesParametric_ = false;
    std::vector<std::array<double, 4>> zoomStack_;
    std::array<int32_t, 4> plotRect_{};  // Left, Top, Right, Bottom
    std::array<int32_t, 4> dragRect_{};  // anchor Left, Top; moving Right, Bottom
    std::array<double, 4> panStartRange_{};
    int32_t downPoint_ = 0;
    clsLoadshapeRef downProfile_;
    // Profiles whose grid columns wait for the Summary page: their statistics
    // take passes over every sample, which a refill of the chart need not pay.
    std::vector<std::weak_ptr<clsLoadshape>> pendingColumns_;
    bool dragging_ = false;
    QRubberBand* band_ = nullptr;
};
