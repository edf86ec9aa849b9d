/*
 * Lets the user set the Min and Max of a colour scale shared by a list of prints. LoadScale folds
 * the prints' present scale and the extent of their data into two ranges kept in members, then
 * puts the data range into the text boxes. PickItem computes its presets from those members, so
 * LoadScale has to run before it. The boxes hold the result: YAxisMin and YAxisMax parse their
 * text on request, and the prints themselves are left unchanged here.
 */
#include "app/charttools/frmSetDavivuZozarScale.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/charttools/ChartTools.h"
#include "app/charttools/clsDavivuZozar.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"

namespace {
// Rounded to the nearest whole number, a half to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }
}  // namespace

frmSetDavivuZozarScale::frmSetDavivuZozarScale() : ChartDialog("frmSetDavivuZozarScale", "Set DavivuZozar Scale...") {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    txtYMax = new QLineEdit("100", this);
    txtYMax->setObjectName("txtYMax");
    txtYMin = new QLineEdit("0", this);
    txtYMin->setObjectName("txtYMin");
    NumberBox(txtYMax);
    NumberBox(txtYMin);
    picLegend = new QLabel(this);
    picLegend->setObjectName("picLegend");
    picLegend->setFixedSize(40, 128);
    form->addRow("Max :", txtYMax);
    form->addRow("", picLegend);
    form->addRow("Min :", txtYMin);
    layout->addLayout(form);
    cmdPickY = new QPushButton("Pick...", this);
    cmdPickY->setObjectName("cmdPickY");
    layout->addWidget(cmdPickY);
    AddButtons(layout);
    connect(cmdPickY, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        const char* items[] = {"Scale to Min/Max of Selected Profiles", "Scale to Rounded Min/Max of Selected Profiles",
                               "Scale Zero to Max of Selected Profiles", "Expand Scale 10%", "Contract Scale 10%"};
        // i is PickItem's case number, so the order of the captions must match that switch. It is
        // captured by value because the loop is over by the time an item is triggered.
        for (int i = 0; i < 5; ++i)
            connect(menu.addAction(items[i]), &QAction::triggered, this,
                    [this, i] { modCommand::Run("frmSetDavivuZozarScale.mnuPickYSub_Click", [&] { PickItem(i); }); });
        // exec returns after the menu closes, which keeps the stack-allocated menu alive while its
        // items can be chosen.
        menu.exec(cmdPickY->mapToGlobal(QPoint(0, cmdPickY->height())));
    });
    DrawLegend();
}

void frmSetDavivuZozarScale::DrawLegend() {
    QPixmap pm(picLegend->size());
    QPainter p(&pm);
    const auto& colors = charttools::clsDavivuZozar::ColorTable();
    const int h = pm.height();
    for (int y = 0; y < h; ++y) {
        // Maps rows to entries 0..63 with the highest on top: at height 128, row 0 gives c = 0 and
        // entry 63, row 127 gives 62.5 and a bit, so c = 63 and entry 0.
        const int c = static_cast<int>(std::nearbyint(static_cast<double>(y) / h * 63));
        const long color = colors[static_cast<size_t>(63 - c)];
        // The table keeps red in the low byte, then green, then blue.
        p.setPen(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        p.drawLine(0, y, pm.width(), y);
    }
    // The painter must release the pixmap before the label takes it.
    p.end();
    picLegend->setPixmap(pm);
}

void frmSetDavivuZozarScale::LoadScale(const std::vector<charttools::clsDavivuZozar*>& prints, int32_t Demand) {
    setCaption("Set DavivuZozar Scale...");
    // Starts each load as cancelled, whatever an earlier showing left behind.
    cancelled_ = true;
    // Inverted extremes, so the first print replaces both ends; an empty list leaves them as they
    // are.
    currentMin_ = dataMin_ = 1e308;
    currentMax_ = dataMax_ = -1e308;
    for (const charttools::clsDavivuZozar* ep : prints) {
        if (ep->Min() < currentMin_) currentMin_ = ep->Min();
        if (ep->Max() > currentMax_) currentMax_ = ep->Max();
        const double lo = ep->DataMin(Demand), hi = ep->DataMax(Demand);
        if (lo < dataMin_) dataMin_ = lo;
        if (hi > dataMax_) dataMax_ = hi;
    }
    SetYAxisMin(dataMin_);
    SetYAxisMax(dataMax_);
}

void frmSetDavivuZozarScale::ShowSetScale(const std::vector<charttools::clsDavivuZozar*>& prints, int32_t Demand) {
    LoadScale(prints, Demand);
    Show(1);
}

void frmSetDavivuZozarScale::SetYAxisMin(double v) {
    txtYMin->setText(QString::fromStdString(
        modFormatting::FormatNumberText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2, 1e308, "")));
}

void frmSetDavivuZozarScale::SetYAxisMax(double v) {
    txtYMax->setText(QString::fromStdString(
        modFormatting::FormatNumberText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2, 1e308, "")));
}

double frmSetDavivuZozarScale::YAxisMin() const { return charttools::ParseNumber(txtYMin->text().toStdString()); }
double frmSetDavivuZozarScale::YAxisMax() const { return charttools::ParseNumber(txtYMax->text().toStdString()); }

void frmSetDavivuZozarScale::PickItem(int index) {
    const double span = std::fabs(currentMax_ - currentMin_);
    switch (index) {
    case 0:
        SetYAxisMin(dataMin_);
        SetYAxisMax(dataMax_);
        break;
    // Halves go to the even neighbour, so 0.5 to 2.5 becomes 0 to 2.
    case 1:
        SetYAxisMin(roundEven(dataMin_));
        SetYAxisMax(roundEven(dataMax_));
        break;
    case 2:
        SetYAxisMin(0);
        SetYAxisMax(dataMax_);
        break;
    // Widens the scale read at load time, not the numbers in the boxes, so choosing this twice
    // gives the same result.
    case 3:
        SetYAxisMin(currentMin_ - 0.1 * span);
        SetYAxisMax(currentMax_ + 0.1 * span);
        break;
    case 4:
        SetYAxisMin(currentMin_ + 0.1 * span);
        SetYAxisMax(currentMax_ - 0.1 * span);
        break;
    default: break;
    }
}
