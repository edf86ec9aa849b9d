/*
 * Supplies the wiring and texts that views share. Grid connections and event-filter objects are
 * tied to the widget they serve, so they end with it and callers keep no handle. Event handlers
 * run inside modCommand::Run under a name built from the caller's prefix, while Reported and
 * ReportedSpaced catch failures themselves and turn them into a message box. The rest reads the
 * current document state at each call, so texts and selections follow the settings in force at
 * that moment.
 */
#include "app/views/frmViewFrame.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>
#include <utility>

#include "app/chart/KeyIcons.h"
#include "app/chart/modControl.h"
#include "app/core/modCommand.h"
#include "app/chart/modChart.h"
#include "app/core/modFormatting.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/document/modMain.h"
#include "app/model/ProfileSet.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace viewframe {

const char* const SampleTimeFormat = "ddd mmm d, yyyy h:NnAMPM";

int32_t TrackingFocus() { return modMain::VisibleProfiles().Count() > 1 || modMain::ParametricPlot() ? 3 : 1; }

// Column 0 holds no profile key, so it sends an empty key, with 1 for the corner and 0 for a row
// heading. For a profile column the key is read from row 0 and the Shift state goes along.
void GridMouseDown(int Button, int Shift, int MouseRow, int MouseCol, const grid::FlexGrid& Grid) {
    if (Button != 1) return;
    if (MouseCol > 0) {
        modMain::SelectProfile(Variant(Grid.TextMatrix(0, MouseCol)), static_cast<int16_t>(Shift), nullptr);
    } else {
        modMain::SelectProfile(Variant(std::string()), MouseRow <= 0 ? 1 : 0, nullptr);
    }
}

void RightButtonUp(int Button, QWidget* Source) {
    if (Button == 2) modMain::ShowPopupMenu(Source);
}

void FollowGrid(grid::FlexGrid& Grid, const std::string& where) {
    grid::FlexGrid* g = &Grid;
    // The grid is both sender and context, so the connection dies with it. The prefix is captured
    // by value because the handler outlives this call.
    QObject::connect(g, &grid::FlexGrid::MouseDown, g, [g, where](int b, int s, double, double) {
        modCommand::Run(where + "_MouseDown", [&] { GridMouseDown(b, s, g->MouseRow(), g->MouseCol(), *g); });
    });
    QObject::connect(g, &grid::FlexGrid::MouseUp, g, [g, where](int b, int, double, double) {
        modCommand::Run(where + "_MouseUp", [&] { RightButtonUp(b, g); });
    });
}

namespace {
// Event filter that only observes: it returns false for every event, so the container still
// handles its own mouse input.
class RightButtonWatch : public QObject {
public:
    RightButtonWatch(QWidget* container, std::string where)
        : QObject(container), container_(container), where_(std::move(where)) {
        container->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == container_ && e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            modCommand::Run(where_ + "_MouseUp", [this] { RightButtonUp(2, container_); });
        return false;
    }

private:
    QWidget* container_;
    std::string where_;
};
}  // namespace

// The new object is not stored because the container, as its QObject parent, deletes it.
void FollowRightButton(QWidget& Container, const std::string& where) { new RightButtonWatch(&Container, where); }

int32_t ComboCode(const ui::ComboBox& Combo) { return modControl::SelectedItemData(Combo); }

void SetComboCode(ui::ComboBox& Combo, int32_t Code) { Combo.setListIndex(modControl::FindItemData(Combo, Code)); }

namespace {
// Must be called from inside a catch block: it rethrows the exception in flight to learn its type,
// and without one the program would terminate. A RuntimeError keeps its own number and
// description; anything else is reported under vberr::InvalidCall, with the text of what() where
// there is one.
void report(const std::string& where, const std::string& caption, bool spaced) {
    long number = vberr::InvalidCall;
    std::string description;
    try {
        throw;
    } catch (const RuntimeError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = RuntimeError::StandardDescription(vberr::InvalidCall);
    }
    if (!spaced && caption.empty()) {
        // The standard box, logged like every other handler's.
        try {
            // Throws again as a RuntimeError so that ReportCurrentError finds a current exception
            // carrying the number and text worked out above.
            throw RuntimeError(number, description);
        } catch (...) {
            modCommand::ReportCurrentError(where);
        }
        return;
    }
    const std::string text = "Error #" + std::to_string(number) + (spaced ? ": " : ":") + description;
    try {
        ui::prompts().MsgBox(text, ui::mb::OKOnly, caption);
    } catch (...) {
        // A test script without an answer: nothing more to tell.
    }
}
}  // namespace

// Catches everything the body throws, so the caller carries on after the box; whatever the body
// had changed before failing stays changed.
void Reported(const std::string& where, const std::function<void()>& body, const std::string& caption) {
    try {
        body();
    } catch (...) {
        report(where, caption, false);
    }
}

void ReportedSpaced(const std::string& where, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        report(where, {}, true);
    }
}

std::string PointValueText(double X, double Y, const clsLoadshape& P,
                           const std::function<std::string(const clsLoadshape&)>& units) {
    // Tested before the scaling below, since a marker multiplied by 100 would no longer match. One
    // missing coordinate is enough, even X in a plot that shows only Y.
    if (X == modFormatting::kMissingValue || Y == modFormatting::kMissingValue) return "Missing Data";
    const int norm = modMain::Document().NormalizationMethod;
    // These two normalisations hold fractions, so 0.25 is shown as 25.
    if (norm == 1 || norm == 2) {
        X *= 100;
        Y *= 100;
    }
    const int32_t digits = analysisSettings().DisplayDigits;
    std::string value = modChart::BoundedValueText(Y, modChart::ValueForm::Number, digits) + units(P);
    // A parametric plot shows the pair as "(X, Y)", where X takes its units from the document's
    // x-axis profile and not from P. XAxisProfile must be set in that case, as it is dereferenced.
    if (modMain::ParametricPlot())
        value = "(" + modChart::BoundedValueText(X, modChart::ValueForm::Number, digits) +
                units(*modMain::Document().XAxisProfile) + ", " + value + ")";
    return value;
}

// Progress is set before each plot call: with four profiles the bar stands at 50 while the second
// is drawn and at 100 while the last one is. An empty set never enters the loop, so there is no
// division by zero.
void PlotEach(const ProfileSet& Loadshapes, const std::function<void(const clsLoadshape&)>& plot,
              const std::string& verb) {
    const long n = Loadshapes.Count();
    long i = 0;
    for (const auto& p : Loadshapes) {
        ++i;
        modMain::ProgressText(verb + " profile " + std::to_string(i) + " of " + std::to_string(n));
        modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
        plot(*p);
    }
}

namespace {
// Watches a view for activation: as a window of its own, or through the MDI
// sub-window that frames it (hooked when the view is shown in one).
class ActivationWatch : public QObject {
public:
    explicit ActivationWatch(QWidget* view) : QObject(view), view_(view) { view->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == view_ && e->type() == QEvent::WindowActivate) activated();
        if (watched == view_ && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)) hook();
        return false;
    }

private:
    // Called on every show and change of parent, so it returns early when the view is not in an
    // MDI sub-window or is already connected to this one. Without that test each show would add a
    // connection and repeat the toolbar update.
    void hook() {
        auto* sub = qobject_cast<QMdiSubWindow*>(view_->parentWidget());
        if (!sub || sub == hooked_) return;
        hooked_ = sub;
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates old, Qt::WindowStates now) {
            // Reacts only to the change from inactive to active, so maximising a window that is
            // already active does nothing.
            if ((now & Qt::WindowActive) && !(old & Qt::WindowActive)) activated();
        });
    }
    void activated() {
        modCommand::Run("Form_Activate", [] { modMain::UpdateGraphToolsToolbar(); });
    }
    QWidget* view_;
    QPointer<QMdiSubWindow> hooked_;
};
}  // namespace

void FollowActivation(QWidget* View) { new ActivationWatch(View); }

// Under the default rounding mode nearbyint takes halves to the even number: at 15 twips a pixel,
// 37.5 twips is 2.5 and gives 2, while 52.5 is 3.5 and gives 4.
int32_t PixelX(double twips) { return static_cast<int32_t>(std::nearbyint(twips / ui::TwipsPerPixelX())); }
int32_t PixelY(double twips) { return static_cast<int32_t>(std::nearbyint(twips / ui::TwipsPerPixelY())); }

ui::ImageList* KeyImages(QObject* parent, std::initializer_list<const char*> keys) {
    auto* list = new ui::ImageList(parent);
    for (const char* key : keys) list->Add(key, keyicons::KeyIcon(key));
    return list;
}

}  // namespace viewframe
