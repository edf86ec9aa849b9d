/*
 * Shows a legend of the profiles in a pane of its own, using a chart whose plot area is hidden.
 * Each profile is one series of chart group 1, and keys_ holds the profile keys in the same order
 * as the series labels, so the two must grow and shrink together. Adding and removing change that
 * pair and then go through UpdateData, which sets the series count, styles the entries and fits
 * the size. UpdateDisplay takes a shorter way that changes just visibility and size.
 */
#include "app/charttools/frmLegend.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ScrollContainer.h"
#include "platform/ui/Twips.h"

frmLegend::frmLegend() {
    setObjectName("frmLegend");
    setCaption("Legend");
    // SizeLegend measures label widths and row heights with this font, so it affects the size of
    // the legend and not just the look of the pane.
    QFont measuring("MS Sans Serif");
    measuring.setPointSize(8);
    setFont(measuring);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    fsMain = new ui::ScrollContainer(this);
    fsMain->setObjectName("fsMain");
    layout->addWidget(fsMain);
    vsChart = new QWidget(fsMain->Content());
    vsChart->setObjectName("vsChart");
    fsMain->Place(vsChart, 0, 0, 2535, 2775);
    chtLegend = new chart::Chart2D(vsChart);
    chtLegend->setObjectName("chtLegend");
    chtLegend->SetName("chtLegend");
    ui::Move(*chtLegend, 30, 30, 2475, 2715);
    chtLegend->ChartArea().SetIsShowing(false);
    chtLegend->Legend().SetIsShowing(true);
    chtLegend->Header().SetIsShowing(false);
    chtLegend->Footer().SetIsShowing(false);
    chtLegend->ChartGroups(1).Data().SetNumSeries(0);
    chtLegend->ChartGroups(2).Data().SetNumSeries(0);
    connect(chtLegend, &chart::Chart2D::MouseUp, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmLegend.chtLegend_MouseUp", [&] { chtLegend_MouseUp(b, s, x, y); });
    });
    SizeLegend();
}

// Batch mode around every operation, switched off after a failure too.
template <class Body>
void frmLegend::batched(const char* where, Body&& body) {
    modCommand::Run(where, [&] {
        struct Batch {
            chart::Chart2D* c;
            ~Batch() { c->SetIsBatched(false); }
        } batch{chtLegend};
        chtLegend->SetIsBatched(true);
        body();
    });
}

// Series count from 1, so 0 can mean that the key is unknown. With keys A, B and C, C gives 3.
int frmLegend::SeriesOf(const std::string& key) const {
    auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? 0 : static_cast<int>(it - keys_.begin()) + 1;
}

std::vector<std::string> frmLegend::RowLabels() const {
    std::vector<std::string> out;
    const chart::ChartGroup& g = chtLegend->ChartGroups(1);
    // Both limits are needed: between the adding of labels and UpdateData there are more labels
    // than series.
    for (int i = 1; i <= g.Data().NumSeries() && i <= g.SeriesLabels().Count(); ++i)
        if (g.SeriesDisplay(i) == chart::display::Show) out.push_back(g.SeriesLabels().Item(i).Text());
    return out;
}

void frmLegend::AddProfiles(const ProfileSet& Loadshapes) {
    batched("frmLegend.AddProfiles", [&] {
        for (const auto& p : Loadshapes) {
            // The label and the key are appended as a pair, which gives both the same position.
            chtLegend->ChartGroups(1).SeriesLabels().Add(modLoadshape::ProfileLabel(*p, true));
            keys_.push_back(p->Key);
        }
    });
    UpdateData(Loadshapes);
}

void frmLegend::RemoveProfiles(const ProfileSet& Loadshapes) {
    batched("frmLegend.RemoveProfiles", [&] {
        for (const auto& p : Loadshapes) {
            const int i = SeriesOf(p->Key);
            // A profile without an entry is passed over, so removing it twice does nothing the
            // second time.
            if (i == 0) continue;
            chtLegend->ChartGroups(1).SeriesLabels().Remove(i);
            keys_.erase(keys_.begin() + (i - 1));
        }
    });
    // All remaining profiles are styled again because removal shifts the later ones. If B goes
    // from A, B, C, then C moves from series 3 to series 2 and needs its style set there.
    UpdateData(modMain::Document().Profiles);
}

void frmLegend::UpdateData(const ProfileSet& Loadshapes) {
    batched("frmLegend.UpdateData", [&] {
        chart::ChartGroup& g = chtLegend->ChartGroups(1);
        g.SetChartType(chart::charttype::Plot);
        // The count follows the labels and is set before the entries, so that each labelled series
        // exists when it is styled.
        g.Data().SetNumSeries(g.SeriesLabels().Count());
        for (const auto& p : Loadshapes)
            modCommand::Run("frmLegend.UpdateLegendEntry", [&] { UpdateLegendEntry(*p); });
        SizeLegend();
    });
}

void frmLegend::UpdateDisplay(const ProfileSet& Loadshapes) {
    batched("frmLegend.UpdateDisplay", [&] {
        for (const auto& p : Loadshapes)
            modCommand::Run("frmLegend.UpdateLegendVisibility", [&] { UpdateLegendVisibility(*p); });
        SizeLegend();
    });
}

void frmLegend::UpdateLegendEntry(const clsLoadshape& p) {
    const int i = SeriesOf(p.Key);
    chart::ChartGroup& g = chtLegend->ChartGroups(1);
    if (i == 0) throw RuntimeError(vberr::SubscriptRange, "Subscript out of range");
    g.SeriesLabels().Item(i).SetText(modLoadshape::ProfileLabel(p, true));
    const bool parametric = modMain::ParametricPlot();
    chart::ChartStyle& s = g.Styles(i);
    s.Line().SetColor(p.LineColor);
    s.Line().SetWidth(p.LineWidth);
    // A parametric plot shows symbols without lines, so here the line is dropped and the symbol is
    // drawn even if the profile has symbols switched off.
    s.Line().SetPattern(parametric ? chart::linepattern::None : p.LinePattern);
    s.Symbol().SetColor(p.LineColor);
    s.Symbol().SetSize(p.SymbolSize);
    s.Symbol().SetShape((p.ShowSymbols || parametric) ? p.SymbolShape : chart::symbolshape::None);
    s.Fill().SetColor(p.LineColor);
    s.Fill().SetPattern(chart::fillpattern::Solid);
    // A hidden profile keeps its series, label and key; it merely loses its row, so showing it
    // again needs no new entry.
    g.SetSeriesDisplay(i, p.Visible() ? chart::display::Show : chart::display::Exclude);
}

void frmLegend::UpdateLegendVisibility(const clsLoadshape& p) {
    const int i = SeriesOf(p.Key);
    if (i == 0) throw RuntimeError(vberr::SubscriptRange, "Subscript out of range");
    chtLegend->ChartGroups(1).SetSeriesDisplay(i, p.Visible() ? chart::display::Show : chart::display::Exclude);
}

// Fits the panel to its text, in twips. The width covers all labels, hidden ones included, while
// the height counts shown rows. Three rows of 195 give 195 * 3 + 360 = 945, and a widest label of
// 1500 gives 2520.
void frmLegend::SizeLegend() {
    QFontMetrics fm(font());
    const double h = ui::TwipsFromPixels(fm.height());
    double w = 0;
    int rows = 0;
    const chart::ChartGroup& g = chtLegend->ChartGroups(1);
    for (int i = 1; i <= g.SeriesLabels().Count(); ++i) {
        w = std::max(w, ui::TwipsFromPixels(fm.horizontalAdvance(QString::fromStdString(g.SeriesLabels().Item(i).Text()))));
        if (i <= g.Data().NumSeries() && g.SeriesDisplay(i) == chart::display::Show) ++rows;
    }
    fsMain->Place(vsChart, 0, 0, w + 1020, h * rows + 360);
    // Without a row the legend would be an empty white box.
    vsChart->setVisible(rows > 0);
    // Leaves 30 twips on each side, so a panel 945 high holds a chart of 885. The floor of 15
    // keeps the size positive.
    ui::Move(*chtLegend, 30, 30, std::max(ui::Width(*vsChart) - 60, 15.0), std::max(ui::Height(*vsChart) - 60, 15.0));
    fsMain->fitContent();
}

void frmLegend::chtLegend_MouseUp(int Button, int, float, float) {
    if (Button == 2) modMain::ShowPopupMenu(chtLegend);
}
