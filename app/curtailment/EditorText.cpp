#include "app/curtailment/EditorText.h"

#include <limits>

#include "app/core/clsCurtailment.h"
#include "app/core/modFormatting.h"
#include "app/model/clsSeason.h"

namespace curtailment {

namespace {
// Nothing is missing here: day 0 and midnight are real values.
const double kNever = std::numeric_limits<double>::quiet_NaN();

std::string TimeText(double t) {
    return modFormatting::FormatAnyText(Variant::Date(t), "Medium Time", 1, 1, Variant(kNever), "");
}
}  // namespace

std::string LongDateText(double Date) { return modFormatting::FormatDateTimeText(Variant::Date(Date), 1, kNever, ""); }

std::string CurtailmentListText(const clsCurtailment& Event) {
    return LongDateText(Event.CurtailmentDate()) + " " + TimeText(Event.StartTime()) + " to " +
           TimeText(Event.EndTime());
}

std::string SeasonListText(const clsSeason* Season) {
    if (!Season) return "";
    const auto limit = [&](double d) {
        return Season->IsStandard()
                   ? modFormatting::FormatAnyText(Variant::Date(d), "MMMM d", 1, 1, Variant(kNever), "")
                   : modFormatting::FormatDateTimeText(Variant::Date(d), 2, kNever, "");
    };
    // The stored limits, not those of the year a season lookup left on it.
    clsSeason undated(*Season);
    undated.Year(0);
    return Season->Name() + " (" + limit(undated.StartDate()) + " thru " + limit(undated.EndDate()) + ")";
}

}  // namespace curtailment
