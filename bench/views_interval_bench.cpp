// The interval views' hot paths on ten years of quarter hours (350,592
// values a profile): a full redraw of the raw view with four profiles (goal:
// under 15 ms), a refill of the raw view with ten (under 50 ms), and the data
// editor scrolling to its last row (under 20 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/views/frmViewEdit.h"
#include "app/views/frmViewEditGrid.h"
#include "app/views/frmViewRaw.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "bench/QuietHost.h"

namespace {

constexpr int kTenYears = 350592;

using bench::QuietHost;

QApplication& App() {
    static int argc = 1;
    static char name[] = "views_interval_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    static QuietHost host;
    setDocumentHost(&host);
    return a;
}

clsLoadshapeRef TenYears(int seed) {
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->SampleRate(900);
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 96);
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    p->Units(u);
    p->LineColor = 0x800000 + seed;
    std::vector<double> v(kTenYears);
    for (int i = 0; i < kTenYears; ++i) v[i] = 100 * seed + 40 * std::sin(i * 0.0654) + (i % 97) * 0.1;
    p->CopyYVectorIn(v, DemandFlag::Raw, true);
    return p;
}

void Document(int profiles) {
    modMain::ResetDocument();
    ProfileSet set;
    for (int i = 1; i <= profiles; ++i) set.Add(TenYears(i));
    modMain::AddProfiles(set);
}

// A view of the given size over a new document of `profiles` profiles.
template <class View>
View* Open(int width, int height, int profiles) {
    App();
    modMain::ResetDocument();
    auto* view = ui::Load<View>();
    view->resize(width, height);
    Document(profiles);
    return view;
}

template <class View>
void Close(View* view) {
    ui::Unload(view);
    modMain::ResetDocument();
}

// Each pass moves the view one way or back (`flip`) and paints `w` anew.
template <class Move>
void PaintAfterEachMove(benchmark::State& state, QWidget* w, Move move) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        move(flip);
        QPainter painter(&img);
        w->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

// A redraw after a zoom or scroll: the axes change, the data do not.
void BM_RawViewFullRedraw(benchmark::State& state) {
    auto* view = Open<frmViewRaw>(1200, 700, 4);
    const auto& x = view->chtRaw->ChartArea().Axes(1);
    const double lo = x.DataMin(), hi = x.DataMax();
    PaintAfterEachMove(state, view->chtRaw, [&](int flip) {
        view->SetAxes(lo, hi - flip * 86400 * 7, 0, 0, 0, 0, false, true);
    });
    Close(view);
}
BENCHMARK(BM_RawViewFullRedraw)->Unit(benchmark::kMillisecond);

// UpdateData of every profile: series, labels, grid columns and axes.
void BM_RawViewUpdateData(benchmark::State& state) {
    auto* view = Open<frmViewRaw>(1200, 700, static_cast<int>(state.range(0)));
    const ProfileSet all = modMain::Document().Profiles;
    for (auto _ : state) view->UpdateData(all);
    state.SetItemsProcessed(state.iterations() * state.range(0) * kTenYears);
    Close(view);
}
BENCHMARK(BM_RawViewUpdateData)->Arg(10)->Unit(benchmark::kMillisecond);

// The editor on ten years jumps to the last row and back, drawing its rows.
void BM_EditorScrollToLastRow(benchmark::State& state) {
    auto* view = Open<frmViewEdit>(500, 700, 1);
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    clsLoadshapeRef p = modMain::SelectedProfile();
    PaintAfterEachMove(state, view->flxEdit->viewport(), [&](int flip) {
        const int32_t row = flip ? kTenYears : 1;
        view->SelectPoints(*p, row, row);
    });
    Close(view);
}
BENCHMARK(BM_EditorScrollToLastRow)->Unit(benchmark::kMillisecond);

// The editor built anew for ten years (a change of the value kind, say).
void BM_EditorRebuild(benchmark::State& state) {
    auto* view = Open<frmViewEdit>(500, 700, 1);
    modMain::SelectProfile(Variant(std::string("A")), 0, nullptr);
    const ProfileSet all = modMain::Document().Profiles;
    for (auto _ : state) view->UpdateData(all, false);
    Close(view);
}
BENCHMARK(BM_EditorRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
