#pragma once
// "Set TOU Periods...": one of four time-of-use periods for each hour of the
// day and a colour for each period, turned into a picture of 24 hour bands
// that the chart shows behind its plot: on OK, and at once when a colour is
// chosen. The assignment and colours are kept in section TOUSettings (not
// after Cancel); the picture is written to the per-user data folder.
#include <array>
#include <cstdint>
#include <string>

#include "app/charttools/ChartDialog.h"
#include "app/charttools/PeriodGridLayout.h"

class QImage;
class QPushButton;
namespace chart {
class InteriorPart;
}
namespace charttools {
class CellGrid;
// The band picture the dialog writes and SHOWTOU shows.
std::string TOUBitmapPath();
}  // namespace charttools

class frmSetChartTOU : public charttools::ChartDialog {
public:
    static constexpr long DefaultColors[4] = {127 + (255 << 8) + (127 << 16), 255 + (255 << 8) + (127 << 16),
                                              255 + (191 << 8) + (127 << 16), 255 + (127 << 8) + (127 << 16)};

    frmSetChartTOU();
    void ShowSetChartTOU(chart::InteriorPart& Interior);
    // Keeps the interior, as ShowSetChartTOU does before showing.
    void SetInterior(chart::InteriorPart& Interior);

    long Color(int period) const { return colors_[static_cast<size_t>(period)]; }
    int32_t Period(int hour) const { return periods_[static_cast<size_t>(hour)]; }
    // The band picture as it stands: pixel column h has hour h's colour.
    QImage BandPicture() const;
    // Where the grid's cells and labels lie on picTOU.
    const charttools::PeriodGridLayout& Grid() const { return grid_; }

    // Event handlers (the controls reach them; tests call them directly).
    void picTOU_MouseDown(int Button, int Shift, float X, float Y);
    void picTOU_MouseMove(int Button, int Shift, float X, float Y);
    void picTOU_MouseUp(int Button, int Shift, float X, float Y);
    void picTOUColor_Click(int index);

    charttools::CellGrid* picTOU = nullptr;
    QPushButton* picTOUColor[4] = {nullptr, nullptr, nullptr, nullptr};

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    void OK_Click() override;

private:
    void paint(float X, float Y);
    void drawHour(int hour, int32_t period);
    void refreshBoxes();
    void apply();

    charttools::PeriodGridLayout grid_;
    chart::InteriorPart* interior_ = nullptr;
    std::array<long, 4> colors_{};
    std::array<int32_t, 24> periods_{};
};
