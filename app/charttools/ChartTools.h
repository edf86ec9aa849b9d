#pragma once
// What the chart tools offer the rest of the program: the registration of
// their panes, the chart-label dialog for the chart helpers, and the small
// rules the forms share (numbers typed in the user's locale, pictures on the
// clipboard).
#include <memory>
#include <string>
#include "platform/ui/QtDate.h"

class QDateTime;
class QImage;
class QPainter;
namespace chart {
class Chart;
}
namespace modChart {
class SetChartLabelDialog;
}

namespace charttools {

// Registers the highlight, legend and graph-tools panes in formreg::Panes().
void RegisterPanes();
// A loaded chart-label dialog; destroying the result unloads it. What
// ChartServices::LoadSetChartLabel answers.
std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel();

// A number typed by the user, read with the locale's rules (a decimal comma
// where the locale has one); blanks around it are ignored. Error 13 for a
// text that is no number.
double ParseNumber(const std::string& text);
// The key filter of the number boxes: digits, signs, backspace and the
// locale's decimal separator (and ".") pass; 0 drops the key.
int NumericKey(int key, bool allowDecimal);

// OLE dates and the date pickers' values.
using ui::FromQDateTime;
using ui::ToQDateTime;

// Runs the body with the flag set and clears it afterwards, also after a
// failure; a flag already set stays set.
template <class Body>
void Guarded(bool& flag, Body&& body) {
    struct Reset {
        bool& f;
        bool was;
        ~Reset() { f = was; }
    } reset{flag, flag};
    flag = true;
    body();
}

// Puts a picture on the clipboard (cleared first): formats 2 and 8 as a
// bitmap; 3 and 14 as SVG beside the bitmap. Error 380 for another format.
void PutPictureOnClipboard(const QImage& image, int format);
// A chart in a clipboard format: 1 bitmap, 3 and 14 SVG beside the bitmap
// (the chart drawn as vectors), 2 and 8 a bitmap.
void PutChartOnClipboard(const chart::Chart& chart, int format);

}  // namespace charttools
