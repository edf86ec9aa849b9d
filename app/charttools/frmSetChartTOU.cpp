/*
 * Edits which of four periods each hour belongs to, on a clickable grid, and renders the result as
 * a small bitmap for a chart's interior. The arrays colors_ and periods_ are the shared state: the
 * mouse and colour handlers change them, drawHour and refreshBoxes show them, touTable loads and
 * stores them, and BandPicture turns them into pixels. Form_Load fills them before anything is
 * drawn. The path to the chart goes through apply, which needs an interior set beforehand to do
 * more than write the file.
 */
#include "app/charttools/frmSetChartTOU.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPointF>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/charttools/CellGrid.h"
#include "app/charttools/QtGlue.h"
#include "app/core/SettingsTable.h"
#include "app/core/modAppPaths.h"
#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/document/modMain.h"
#include "platform/chart/Chart.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace charttools {
// One fixed name, so each save replaces the picture before it.
std::string TOUBitmapPath() { return modAppPaths::UserDataFolder() + "/tou.bmp"; }
}  // namespace charttools

namespace {


// Joins the hours in order with commas and no trailing one, the form periodsFrom splits again.
std::string periodsText(const std::array<int32_t, 24>& periods) {
    std::string s;
    for (size_t h = 0; h < periods.size(); ++h) {
        if (h) s.push_back(',');
        s.append(std::to_string(periods[h]));
    }
    return s;
}

// An hour without a usable item keeps period 0.
std::array<int32_t, 24> periodsFrom(const std::string& text) {
    // Starts with all zeros and stops at the shorter of 24 hours and the item count. "1,2" sets
    // hours 0 and 1 and leaves the other 22 at 0; items past the 24th are ignored.
    std::array<int32_t, 24> periods{};
    std::vector<std::string> items = vbstr::Split(text, ",");
    for (size_t h = 0; h < periods.size() && h < items.size(); ++h)
        periods[h] = settingstable::ParseInt(items[h], 0, 0, 3);
    return periods;
}

}  // namespace

frmSetChartTOU::frmSetChartTOU() : ChartDialog("frmSetChartTOU", "Set TOU Periods...") {
    auto* layout = new QVBoxLayout(this);
    picTOU = new charttools::CellGrid(this);
    picTOU->setObjectName("picTOU");
    // Laid out for the labels' font: rows a line apart, every label whole.
    grid_ = charttools::LayOutPeriodGrid(picTOU->fontMetrics(), "Hour Ending", true);
    // The layout is computed in pixels while the grid control is given twips; paint divides by
    // TwipsPerPixel to get back.
    const auto twips = [](int px) { return ui::TwipsFromPixels(px); };
    using Grid = charttools::PeriodGridLayout;
    // Cells must be added row by row, because drawHour addresses them as row * 24 + hour.
    for (int r = 0; r < Grid::Rows; ++r)
        for (int h = 0; h < Grid::Hours; ++h) {
            const QRect c = grid_.cell(h, r);
            picTOU->AddCell(twips(c.left()), twips(c.top()), twips(c.width() + 1), twips(c.height() + 1));
        }
    picTOU->AddText(twips(grid_.heading.left()), twips(grid_.heading.top()), "Hour Ending");
    // Each mark's tick stands on the left edge of its hour's column, so a mark for hour 6 is six
    // cell widths from the grid's left side.
    for (int i = 0; i < Grid::MarkCount; ++i) {
        const double x = twips(grid_.left + Grid::Marks[i].hour * grid_.cellWidth);
        picTOU->AddLine(x, twips(grid_.tickTop), x, twips(grid_.top));
        picTOU->AddText(twips(grid_.marks[i].left()), twips(grid_.marks[i].top()), Grid::Marks[i].text);
    }
    for (int r = 0; r < Grid::Rows; ++r) {
        const QRect name = grid_.rowNames[r];
        picTOU->AddText(twips(name.right() + 1), twips(name.top()), Grid::RowNames[r], true);
        // Half a row is added so that the line from the name meets the row at its middle.
        const double y = twips(grid_.top + r * grid_.rowHeight + grid_.rowHeight / 2);
        picTOU->AddLine(twips(name.right() + 3), y, twips(grid_.left), y);
    }
    // Takes the larger of both sizes in each direction, so no label is cut off and the control's
    // own minimum still holds.
    picTOU->setMinimumSize(picTOU->minimumSize().expandedTo(grid_.size));
    layout->addWidget(picTOU);
    auto* boxes = new QHBoxLayout;
    // The index is the period number, shared with colors_ and picTOUColor. The grid runs the other
    // way: its top row is period 3.
    const char* names[] = {"Off Peak", "Mid Peak 2", "Mid Peak 1", "On Peak"};
    for (int i = 0; i < 4; ++i) {
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(names[i], this));
        picTOUColor[i] = new QPushButton(this);
        picTOUColor[i]->setObjectName(QString("picTOUColor%1").arg(i));
        // A flat button draws no raised face, so auto-filling is what makes the palette colour
        // from refreshBoxes visible.
        picTOUColor[i]->setFlat(true);
        picTOUColor[i]->setAutoFillBackground(true);
        picTOUColor[i]->setFixedSize(40, 20);
        col->addWidget(picTOUColor[i]);
        boxes->addLayout(col);
        connect(picTOUColor[i], &QPushButton::clicked, this,
                [this, i] { modCommand::Run("frmSetChartTOU.picTOUColor_Click", [&] { picTOUColor_Click(i); }); });
    }
    layout->addLayout(boxes);
    auto* help = new QLabel(
        "Click on the grid squares to assign time-of-use periods to specific hours of the day and on the boxes to "
        "assign colors.",
        this);
    help->setWordWrap(true);
    layout->addWidget(help);
    AddButtons(layout);
    connect(picTOU, &charttools::CellGrid::MouseDown, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmSetChartTOU.picTOU_MouseDown", [&] { picTOU_MouseDown(b, s, x, y); });
    });
    connect(picTOU, &charttools::CellGrid::MouseMove, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmSetChartTOU.picTOU_MouseMove", [&] { picTOU_MouseMove(b, s, x, y); });
    });
    connect(picTOU, &charttools::CellGrid::MouseUp, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmSetChartTOU.picTOU_MouseUp", [&] { picTOU_MouseUp(b, s, x, y); });
    });
}

namespace {
// Binds the stored settings to the caller's arrays: loading writes through the setters, saving
// reads through the getters. The lambdas hold references, so the table must not outlive the
// arrays; both callers use it as a temporary. The index i is captured by value, since the loop
// variable is gone when they run.
settingstable::Table touTable(std::array<long, 4>& colors, std::array<int32_t, 24>& periods) {
    settingstable::Table t("TOUSettings");
    for (size_t i = 0; i < 4; ++i)
        t.Int("TOUColor" + std::to_string(i), static_cast<int32_t>(frmSetChartTOU::DefaultColors[i]), 0, 0xFFFFFF,
              [&colors, i] { return static_cast<int32_t>(colors[i]); }, [&colors, i](int32_t v) { colors[i] = v; });
    t.Text("TOUPeriods", "", [&periods] { return periodsText(periods); },
           [&periods](const std::string& v) { periods = periodsFrom(v); });
    return t;
}
}  // namespace

void frmSetChartTOU::Form_Load() {
    for (int i = 0; i < 4; ++i) colors_[static_cast<size_t>(i)] = DefaultColors[i];
    // Comes before the drawing calls, which only reflect what the arrays hold at that moment.
    touTable(colors_, periods_).Load();
    refreshBoxes();
    for (int h = 0; h < 24; ++h) drawHour(h, periods_[static_cast<size_t>(h)]);
}

void frmSetChartTOU::Form_Unload(bool&) {
    // The flag is true from SetInterior on and is cleared only by OK_Click, so colours tried out
    // and then cancelled are not stored.
    if (!cancelled_) touTable(colors_, periods_).Save();
}

void frmSetChartTOU::SetInterior(chart::InteriorPart& Interior) {
    // Kept as a bare pointer that apply uses later, so the interior has to stay valid while the
    // dialog is in use.
    interior_ = &Interior;
    cancelled_ = true;
}

void frmSetChartTOU::ShowSetChartTOU(chart::InteriorPart& Interior) {
    SetInterior(Interior);
    Show(1);
}

void frmSetChartTOU::refreshBoxes() {
    for (int i = 0; i < 4; ++i) {
        QPalette pal = picTOUColor[i]->palette();
        pal.setColor(QPalette::Button, charttools::qcolor(colors_[static_cast<size_t>(i)]));
        pal.setColor(QPalette::Window, charttools::qcolor(colors_[static_cast<size_t>(i)]));
        picTOUColor[i]->setPalette(pal);
    }
}

// Whitens the hour's whole column, then colours one cell. Row 0 is at the top, so the row is 3 -
// p: for hour 5, period 3 colours cell 5 and period 0 colours cell 77 (3 * 24 + 5). The clamp
// keeps the period within the four colours.
void frmSetChartTOU::drawHour(int hour, int32_t period) {
    const int p = std::clamp(period, 0, 3);
    for (int r = 0; r < 4; ++r) picTOU->SetCellColor(r * 24 + hour, 0xFFFFFF);
    picTOU->SetCellColor((3 - p) * 24 + hour, colors_[static_cast<size_t>(p)]);
}

// One pixel column per hour is enough, because apply sets the image to be stretched. All 24 rows
// are alike.
QImage frmSetChartTOU::BandPicture() const {
    QImage img(24, 24, QImage::Format_RGB32);
    for (int h = 0; h < 24; ++h) {
        const QRgb c = charttools::qcolor(colors_[static_cast<size_t>(std::clamp(periods_[static_cast<size_t>(h)], 0, 3))]).rgb();
        for (int y = 0; y < 24; ++y) img.setPixel(h, y, c);
    }
    return img;
}

void frmSetChartTOU::paint(float X, float Y) {
    int h = 0, row = 0;
    // A point outside the cells, such as on a label, changes nothing.
    if (!grid_.cellAt(QPointF(X / ui::TwipsPerPixel, Y / ui::TwipsPerPixel), h, row)) return;
    // The inverse of the row choice in drawHour: the top row gives period 3, the bottom row period
    // 0.
    const int p = 3 - row;
    drawHour(h, p);
    periods_[static_cast<size_t>(h)] = p;
}

void frmSetChartTOU::picTOU_MouseDown(int Button, int, float X, float Y) {
    if (Button == 1) paint(X, Y);
}

// Painting on movement as well lets a drag with button 1 assign every cell it reports a position
// in.
void frmSetChartTOU::picTOU_MouseMove(int Button, int, float X, float Y) {
    if (Button == 1) paint(X, Y);
}

void frmSetChartTOU::picTOU_MouseUp(int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(picTOU);
}

void frmSetChartTOU::picTOUColor_Click(int index) {
    uint32_t color = static_cast<uint32_t>(colors_[static_cast<size_t>(index)]);
    if (!ui::prompts().ChooseColor(color, "Set TOU Color")) return;
    colors_[static_cast<size_t>(index)] = static_cast<long>(color);
    refreshBoxes();
    // Cells hold colours and not period numbers, so all hours are redrawn to pick up the new one.
    for (int h = 0; h < 24; ++h) drawHour(h, periods_[static_cast<size_t>(h)]);
    // The chart shows the colour at once; Cancel leaves it there and keeps
    // only the stored colours.
    apply();
}

// The picture replaces the old file through a temporary one named as every
// save names it (a second running copy's save and the start-up sweep tell it
// apart), then the chart is pointed at it afresh so that it reads the new picture.
void frmSetChartTOU::apply() {
    QDir().mkpath(QString::fromStdString(modAppPaths::UserDataFolder()));
    const std::string path = charttools::TOUBitmapPath();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The bitmap is encoded in memory first, so the file on disk is touched only once encoding has
    // succeeded. A failure at any of the three steps stops the chain and raises the same error,
    // before the interior is changed.
    if (!buffer.open(QIODevice::WriteOnly) || !BandPicture().save(&buffer, "BMP") ||
        !modFile::ReplaceFileContents(path, bytes.toStdString()))
        throw RuntimeError(vberr::PathFileAccess, "Path/File access error");
    // With no interior set the picture file is still written.
    if (!interior_) return;
    interior_->Image().SetLayout(chart::imagelayout::Stretched);
    interior_->Image().SetLayoutOption(0);
    // The path is the same on every save, so the name is emptied first to make the next assignment
    // a change.
    interior_->Image().SetFileName("");
    interior_->Image().SetFileName(path);
}

void frmSetChartTOU::OK_Click() {
    // Cleared before Hide, so that Form_Unload finds the choice accepted whenever it runs.
    cancelled_ = false;
    Hide();
    apply();
}
