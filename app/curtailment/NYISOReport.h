#pragma once
// The NYISO report line the curtailment view copies: the customer, the
// candidate days with whether each was averaged, and the hourly baseline and
// actual load over the event's hours.
#include <string>

#include "app/curtailment/Baseline.h"

namespace curtailment {

// Hours are numbered as hours ending: field h (1..24) is the hour from h - 1
// to h o'clock. The event's fields run from the hour its start falls in to
// the hour its end falls in (an end at midnight is hour 24), whatever end of
// the interval the profile's time stamps mark, since the day series are
// already on the clock. The report needs hourly or finer data (a whole
// number of intervals an hour); otherwise RuntimeError 5 is raised. The
// candidate days and their marks come from one search: the generation's when
// GenerationOnly (reduction by local generation only), else the load's.
std::string NYISOReportLine(const std::string& Title3, const std::string& AccountNumber, const EventPeriod& Event,
                            const CurtailmentResult& Result, bool GenerationOnly = false);
// The first and last hour fields (1..24) the event fills.
void NYISOEventHours(const EventPeriod& Event, int& First, int& Last);

}  // namespace curtailment
