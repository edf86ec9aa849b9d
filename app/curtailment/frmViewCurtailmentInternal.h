#pragma once
// What the curtailment view's files share: the readers of its lists, option
// groups, time pickers and number boxes, and where each stored option lives.
// Included by the frmViewCurtailment*.cpp files alone.
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/curtailment/CurtailmentOptions.h"
#include "app/curtailment/EditorControls.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/ListControls.h"

class frmViewCurtailment;

namespace curtailment {

// The code of a list's chosen entry; 0 when none is chosen.
inline int32_t Code(const ui::ComboBox* c) {
    const int i = c->ListIndex();
    return i < 0 ? 0 : c->ItemData(i);
}

// The button chosen in an option group; 0 when none is.
template <size_t N>
int32_t Index(QRadioButton* const (&group)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->isChecked()) return static_cast<int32_t>(i);
    return 0;
}

// A picker's time of day.
inline double TimeOf(const QDateTimeEdit* p) {
    const double v = PickerValue(p);
    return v - std::floor(v);
}

inline bool ReadText(const std::string& text, double& out) {
    try {
        out = CDbl(Variant(text));
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a box's text is no number (an emptied box is 0).
inline bool Unreadable(const QLineEdit* box) {
    const std::string text = vbstr::Trim(box->text().toStdString());
    double v = 0;
    return !text.empty() && !ReadText(text, v);
}

// Where a stored option of the options table lives in the view.
OptionAccess ViewOptionAccess(frmViewCurtailment& f, const OptionSpec& spec);

}  // namespace curtailment
