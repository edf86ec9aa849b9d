#pragma once
// What the raw view's files share about time on the X axis: the seconds of a
// day and a sample time's text. Included by the frmViewRaw*.cpp files alone.
#include <string>

#include "app/core/modFormatting.h"
#include "app/views/frmViewFrame.h"

namespace rawview {

inline constexpr double OneDay = 86400;

inline std::string timeText(double d) {
    return modFormatting::FormatAnyText(Variant::Date(d), viewframe::SampleTimeFormat, 1, 1, Variant::Missing(), "");
}

}  // namespace rawview
