#pragma once
// What the time-of-use and curtailment views do alike: the start of a
// recalculation, the holiday editor opened from the options pane, and the
// chart's pointer wired to the view's handlers.
#include <QObject>
#include <string>

#include "app/core/modCommand.h"
#include "app/model/clsLoadshape.h"
#include "platform/chart/Chart2D.h"

class QTimer;

namespace curtailment {

// The profile a recalculation is for: the selected one. Null while the view is
// busy, without a selection, or when IgnoreExisting and it was the one analysed
// last (LastKey). Unless busy, the view's pending recalculation (Pending) is
// dropped.
clsLoadshapeRef ProfileToRecalculate(bool Busy, QTimer& Pending, bool IgnoreExisting, std::string& LastKey);

// Shows the holiday editor as a dialog; true when it was accepted.
bool EditHolidays();

// The chart's pointer events run the view's handlers behind the error box,
// reported as `where` followed by "_MouseDown", "_MouseMove" or "_MouseUp".
template <class View>
void FollowChartPointer(View* view, chart::Chart2D* chart, const std::string& where,
                        void (View::*down)(int, int, float, float), void (View::*move)(int, int, float, float),
                        void (View::*up)(int, int, float, float)) {
    const auto follow = [&](auto signal, const std::string& name, void (View::*handler)(int, int, float, float)) {
        QObject::connect(chart, signal, view, [view, name, handler](int b, int s, float x, float y) {
            modCommand::Run(name, [&] { (view->*handler)(b, s, x, y); });
        });
    };
    follow(&chart::Chart2D::MouseDown, where + "_MouseDown", down);
    follow(&chart::Chart2D::MouseMove, where + "_MouseMove", move);
    follow(&chart::Chart2D::MouseUp, where + "_MouseUp", up);
}

}  // namespace curtailment
