// The daily time windows of an account's demand ranges, and the local clock
// the fetch reads them by.
#include <cmath>
#include <limits>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/TimeZoneOffsetTable.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/Planning.h"

namespace intervals {

bool LocalClock::ToLocal(double gmt, double* local) {
    if (!known_ || gmt + kHalfSecond < from_ || gmt + kHalfSecond >= until_) {
        if (!zones_) return false;
        const double none = tessor::TimeZoneOffsetTable::kNoOffset;
        double offset = none, boundary = 0;
        if (zones_->GetOffsetPeriod(gmt, true, &offset, nullptr, &boundary, nullptr, nullptr, zone_)) {
            until_ = boundary;
        } else {
            // After the zone's last change its last period holds for good.
            offset = none;
            zones_->GetOffsetPeriod(gmt, false, &offset, nullptr, &boundary, nullptr, nullptr, zone_);
            until_ = std::numeric_limits<double>::infinity();
        }
        if (offset == none) return false;
        offset_ = offset;
        from_ = gmt;
        known_ = true;
    }
    *local = gmt + offset_;
    return true;
}

namespace {

// The time of day of a window bound; a whole date's day part is dropped.
double TimeOfDay(double t) { return t - std::floor(t + kHalfSecond); }

}  // namespace

bool InDailyWindows(const FetchPlanRange& range, double localStart, double localEnd) {
    const double day = std::floor(localStart + kHalfSecond);
    for (const DailyWindow& w : range.windows) {
        const double start = TimeOfDay(w.start), end = TimeOfDay(w.end);
        const double length = end > start + kHalfSecond ? end - start : end - start + 1.0;
        // A window past midnight may have opened the day before.
        for (const double opened : {day - 1, day}) {
            const double from = opened + start, to = from + length;
            if (localStart >= from - kHalfSecond && localEnd <= to + kHalfSecond &&
                IsDaySelected(range.holidays, opened, w.dayMask))
                return true;
        }
    }
    return false;
}

}  // namespace intervals
