#include "app/core/clsCurtailment.h"

#include "platform/oleaut/OleDate.h"

namespace {

// Split rounds to the whole second, rolling over to the next day's midnight.
double TimeOfDay(double value) {
    oledate::Parts p = oledate::Split(value);
    return oledate::TimeSerial(p.hour, p.minute, p.second);
}

}  // namespace

void clsCurtailment::CurtailmentDate(double value) { date_ = oledate::DatePart(value); }
void clsCurtailment::StartTime(double value) { start_ = TimeOfDay(value); }
void clsCurtailment::EndTime(double value) { end_ = TimeOfDay(value); }
