#pragma once
// The energy print of one profile: a colour map with one cell per clock hour
// of every day the profile spans, the cell's colour standing for the hour's
// average on a 64-step scale between Min and Max. It draws into a picture
// surface the caller owns (PictureBox) and sizes that surface to the print.
//
// Cells are built from each sample's wall-clock interval, so any sample rate
// (also above an hour or not dividing one), any start within an hour and any
// zone's daylight-saving changes give one row of 24 cells a day: an hour the
// clock skips shows the hour before it, a repeated hour averages both.
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/Variant.h"

class clsLoadshape;
using clsLoadshapeRef = std::shared_ptr<clsLoadshape>;

namespace charttools {

// A picture box with a persistent bitmap: everything is drawn into Image()
// and shown from it.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    // Resizes both the widget and its bitmap (pixels), filled with the back colour.
    void SetPixelSize(int width, int height);
    long Backcolor() const { return back_; }
    void SetBackcolor(long color) { back_ = color; }
    void Clear();

signals:
    // Button 1 left, 2 right; positions in pixels of the picture.
    void MouseDown(int Button, int Shift, int X, int Y);
    void MouseMove(int Button, int Shift, int X, int Y);
    void MouseUp(int Button, int Shift, int X, int Y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage image_;
    long back_ = 0xFFFFFF;
};

// The hour cells of a profile, before any colour is chosen.
struct HourCells {
    enum State : uint8_t { Blank = 0, Missing = 1, Inactive = 2, Value = 3 };
    double firstDay = 0;  // OLE date of day 0
    int days = 0;
    std::vector<uint8_t> state;    // days * 24, day-major
    std::vector<double> average;   // valid where state is Value
    std::vector<int32_t> last;     // the last sample touching the hour, 0 for none
};
// Builds the cells of a profile in the unit kind of Demand (-2 raw, -1 demand,
// 0 consumption). Inactive samples keep their values; an hour touched by one
// shows as inactive unless it holds no value at all.
HourCells BuildHourCells(const clsLoadshape& Loadshape, int32_t Demand);

class clsDavivuZozar {
public:
    clsDavivuZozar();
    ~clsDavivuZozar();

    static constexpr long DefaultMissingColor = 0 + (255 << 8) + (255 << 16);  // RGB(0, 255, 255)
    static constexpr long DefaultInactiveColor = 64 + (255 << 8);              // RGB(64, 255, 0)
    // The 64 colours, black through blue, purple, red, orange and yellow to white.
    static const std::array<long, 64>& ColorTable();

    long Backcolor() const;
    void Backcolor(long color);
    void CoordToDataCoord(int32_t X, int32_t Y, double& DateValue, double& PointValue);
    void CoordToDataIndex(int32_t X, int32_t Y, int32_t& PointIndex);
    // 1 text; 2 and 8 bitmap; 3 and 14 a picture (SVG beside the bitmap).
    void CopyToClipboard(int32_t Format);
    double DataMax(int32_t Demand) const;
    double DataMin(int32_t Demand) const;
    // Size and place of the surface in twips of its container.
    float Height() const;
    float Width() const;
    float Left() const;
    void Left(float value);
    float Top() const;
    void Top(float value);
    void Move(float Left, float Top);
    const clsLoadshapeRef& Loadshape() const { return loadshape_; }
    void Loadshape(clsLoadshapeRef value) { loadshape_ = std::move(value); }
    double Max() const { return max_; }
    void Max(double value) { max_ = value; }
    double Min() const { return min_; }
    void Min(double value) { min_ = value; }
    PictureBox* Picture() const { return pic_; }
    void Picture(PictureBox* surface);
    int32_t PlotAreaBottom() const { return plotBottom_; }
    int32_t PlotAreaLeft() const { return plotLeft_; }
    int32_t PlotAreaRight() const { return plotRight_; }
    int32_t PlotAreaTop() const { return plotTop_; }
    int32_t LegendBottom() const { return legendBottom_; }
    int32_t LegendLeft() const { return legendLeft_; }
    int32_t LegendRight() const { return legendRight_; }
    int32_t LegendTop() const { return legendTop_; }
    int32_t CellSize() const { return cell_; }
    void Redraw(int32_t Demand);
    void Refresh();
    bool Selected() const { return selected_; }
    void Selected(bool value);
    int32_t Style() const { return style_; }
    void Style(int32_t value);
    const Variant& Tag() const { return tag_; }
    void Tag(const Variant& value) { tag_ = value; }
    bool Visible() const;
    void Visible(bool value);

    long MissingColor = DefaultMissingColor;
    long InactiveColor = DefaultInactiveColor;
    std::array<long, 64> Colors;

private:
    bool vertical() const { return (style_ & 32) != 0; }
    void ResizePicture();
    void DrawTitles();
    void DrawLegend(int32_t Demand);
    void DrawAxes();
    void DrawData(int32_t Demand);
    std::string label() const;

    clsLoadshapeRef loadshape_;
    PictureBox* pic_ = nullptr;
    double min_ = 0, max_ = 0;
    bool selected_ = false;
    int32_t style_ = 34;
    int32_t cell_ = 1;
    Variant tag_;
    int32_t legendTop_ = 0, legendLeft_ = 0, legendBottom_ = 0, legendRight_ = 0;
    int32_t plotTop_ = 0, plotLeft_ = 0, plotBottom_ = 0, plotRight_ = 0;
    int days_ = 0;
    HourCells cells_;  // of the last Redraw
};

}  // namespace charttools
