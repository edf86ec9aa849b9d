/*
 * Moves a profile into another year in stages: the start is re-dated, the samples are slid by
 * whole days until weekdays match, and the data of ticked holidays is then copied to their new
 * dates. DayShift supplies the signed day count, ShiftProfileYear applies it and DayShiftText puts
 * it into words. Old values are read from a snapshot taken up front, which also restores the
 * profile on failure.
 */
#include "app/tools/ToolShiftYear.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/core/modHoliday.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace toolshiftyear {

double NewStartTime(double StartTime, int32_t NewYear) {
    const oledate::Parts p = oledate::Split(StartTime);
    // DateSerial rolls 29 February over to 1 March in a year without it.
    const double day = oledate::DateSerial(NewYear, p.month, p.day);
    return day + oledate::TimeSerial(p.hour, p.minute, p.second);
}

int32_t DayShift(double StartTime, int32_t NewYear) {
    // The plain difference lies in -6..6 and is folded to the nearer direction. From a Sunday (1)
    // to a Saturday (7) it is 6, which becomes -1: data one day later instead of six days earlier.
    int32_t d = oledate::Weekday(NewStartTime(StartTime, NewYear)) - oledate::Weekday(StartTime);
    if (d > 3) d -= 7;
    if (d < -3) d += 7;
    return d;
}

std::string DayShiftText(int32_t d) {
    if (d < -1) return "(shift data forward " + std::to_string(-d) + " days)";
    if (d == -1) return "(shift data forward 1 day)";
    if (d == 0) return "(no shift necessary)";
    if (d == 1) return "(shift data backward 1 day)";
    return "(shift data backward " + std::to_string(d) + " days)";
}

void ShiftProfileYear(clsLoadshape& Loadshape, int32_t NewYear, int32_t HolidayFlag, bool UseObserved) {
    const int32_t rate = Loadshape.SampleRate();
    // Both checks run before the profile is touched, so they need no rollback; testing rate <= 0
    // first also keeps the modulo from dividing by zero.
    if (rate <= 0 || 86400 % rate != 0)
        throw RuntimeError(50000, "The sample rate does not divide a day evenly");
    if (NewYear < MinYear || NewYear > MaxYear)
        throw RuntimeError(50001, "The year must lie from " + std::to_string(MinYear) + " to " +
                                      std::to_string(MaxYear));
    const double oldStart = Loadshape.StartTime();
    const int32_t oldYear = oledate::Year(oldStart);
    std::vector<double> snapshot;
    Loadshape.CopyYVectorOut(snapshot, DemandFlag::Raw, true);
    const long N = static_cast<long>(snapshot.size());
    // Takes 1-based sample numbers; positions before or after the data read as missing, so days
    // the shift leaves uncovered end up missing.
    auto old = [&](long k) { return k >= 1 && k <= N ? snapshot[static_cast<size_t>(k - 1)] : MISSING_VALUE; };
    try {
        const int32_t d = DayShift(oldStart, NewYear);
        const long P = std::lround(3600.0 / rate * 24);
        // With hourly data P is 24, so d = 2 gives 48: new sample 1 takes old sample 49 and the
        // last 48 samples become missing.
        const long offset = d * P;
        // First samples of each ticked holiday's day in the old year, on the old start.
        std::vector<std::pair<int32_t, long>> holidays;  // code, s
        for (int32_t k = modHoliday::FirstHolidayCode; k <= modHoliday::LastHolidayCode; ++k)
            if (HolidayFlag & (1 << (k - 1)))
                holidays.emplace_back(k, modInterval::IntervalStartSample(
                                             modInterval::itDay, Loadshape,
                                             modHoliday::HolidayDate(k, oldYear, UseObserved)));
        // The old holiday positions had to be found before this line; the target lookups below
        // need the new start already in place.
        Loadshape.StartTime(NewStartTime(oldStart, NewYear));
        std::vector<double> values(snapshot.size());
        for (long m = 1; m <= N; ++m) values[static_cast<size_t>(m - 1)] = old(m + offset);
        std::vector<long> targets;
        for (const auto& [k, s] : holidays)
            targets.push_back(modInterval::IntervalStartSample(modInterval::itDay, Loadshape,
                                                               modHoliday::HolidayDate(k, NewYear, UseObserved)));
        auto copyDay = [&](long to, long from) {
            // Reads from the snapshot and not from values, so one holiday's copy never feeds
            // another's; any part of a day outside the profile is dropped.
            for (long j = 0; j < P; ++j)
                if (to + j >= 1 && to + j <= N) values[static_cast<size_t>(to + j - 1)] = old(from + j);
        };
        for (size_t i = 0; i < holidays.size(); ++i) copyDay(targets[i], holidays[i].second);
        // Puts back, on the day the shift moved the old holiday onto, that day's own values.
        for (size_t i = 0; i < holidays.size(); ++i) copyDay(targets[i] - offset, holidays[i].second - offset);
        Loadshape.CopyYVectorIn(values, DemandFlag::Raw, true);
        Loadshape.ModificationDate = oledate::Now();
    } catch (...) {
        Loadshape.StartTime(oldStart);
        Loadshape.CopyYVectorIn(snapshot, DemandFlag::Raw, true);
        throw;
    }
}

}  // namespace toolshiftyear
