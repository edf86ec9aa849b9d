/*
 * Builds one tab-separated report line from an event and its baseline result. NYISOReportLine
 * writes the customer, then the candidate days with their Y or N marks, then 24 baseline and 24
 * actual fields. NYISOEventHours gives the range of hours to fill, and HourlyFields averages the
 * day series within it, leaving the other fields empty so that hour positions stay fixed.
 */
#include "app/curtailment/NYISOReport.h"

#include <algorithm>
#include <cmath>

#include "app/core/modFormatting.h"
#include "app/model/Missing.h"
#include "platform/oleaut/RuntimeError.h"

namespace curtailment {

// An event from 14:30 (52200 s) to 18:30 (66600 s) gives 52200 / 3600 + 1 = 15 and ceil(18.5) =
// 19. An end on the hour, 18:00, stays 18.
void NYISOEventHours(const EventPeriod& Event, int& First, int& Last) {
    First = static_cast<int>(Event.StartSeconds) / 3600 + 1;
    Last = Event.EndSeconds == 0 ? 24 : static_cast<int>(std::ceil(Event.EndSeconds / 3600.0));
}

namespace {
std::string HourlyFields(const DaySeries& v, int perHour, int first, int last) {
    std::string out;
    for (int h = 1; h <= 24; ++h) {
        out += '\t';
        if (h < first || h > last) continue;
        double sum = 0;
        int n = 0;
        // With four points an hour, hour 15 reads indexes 56 to 59. Missing points are left out of
        // the average, and an hour with no points at all stays an empty field instead of a zero.
        for (int i = (h - 1) * perHour; i < h * perHour && i < static_cast<int>(v.size()); ++i) {
            if (IsMissing(v[static_cast<size_t>(i)])) continue;
            sum += v[static_cast<size_t>(i)];
            ++n;
        }
        if (n > 0) out += modFormatting::FormatNumberText(Variant(sum / n), 3, -1, 0, 0);
    }
    return out;
}
}  // namespace

std::string NYISOReportLine(const std::string& Title3, const std::string& AccountNumber, const EventPeriod& Event,
                            const CurtailmentResult& Result, bool GenerationOnly) {
    if (Event.PointsPerDay < 24 || Event.PointsPerDay % 24 != 0)
        throw RuntimeError(5, "The NYISO report needs hourly or finer data.");
    const std::vector<double>& candidates =
        GenerationOnly ? Result.NYISOGenerationCandidateDates : Result.NYISOCandidateDates;
    const std::vector<double>& used = GenerationOnly ? Result.GenerationAveragedDates : Result.AveragedDates;
    std::string line = Title3 + '\t' + AccountNumber + '\t';
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        // The match is by exact value, so both lists must hold the same day numbers. The loop runs
        // from the last candidate back to the first.
        const bool averaged = std::find(used.begin(), used.end(), *it) != used.end();
        line += '\t' + modFormatting::FormatDateTimeText(Variant::Date(*it), 2, std::nan(""), "") + '\t' +
                (averaged ? "Y" : "N");
    }
    int first = 0, last = 0;
    NYISOEventHours(Event, first, last);
    const int perHour = Event.PointsPerDay / 24;
    line += HourlyFields(Result.BaselineValues, perHour, first, last);
    line += HourlyFields(Result.ActualValues, perHour, first, last);
    return line;
}

}  // namespace curtailment
