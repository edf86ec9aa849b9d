#include "app/model/modHighlight.h"

#include <vector>

#include "app/core/clsTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "platform/oleaut/OleDate.h"

namespace modHighlight {
namespace {

constexpr int32_t kOverall = modInterval::itOverall;
constexpr int32_t kDateRange = modInterval::itDateRange;

using DstPoints = clsLoadshape::DSTPoints;
DstPoints PointsOfYear(const clsLoadshape& ls, int32_t year) { return ls.DSTPointsOfYear(year); }

// The wall-clock beginning of a sample's interval.
double IntervalBeginning(const clsLoadshape& ls, int32_t a) {
    const bool endStamped = ls.MeasurementType() == MeasurementTypeCode::EndOfInterval;
    return ls.SampleTime(a) - (endStamped ? ls.SampleRate() / 86400.0 : 0.0);
}

bool Outside(const clsLoadshape& ls, double t) {
    const oledate::Parts p = oledate::Split(t);
    return !(ls.HighlightHour(p.hour) && ls.HighlightDOW(oledate::Weekday(t, 1)));
}

}  // namespace

double HighlightStartDate(const clsLoadshape& Loadshape) {
    const int32_t interval = Loadshape.HighlightInterval();
    if (interval == kDateRange) return Loadshape.StoredHighlightStartDate();
    if (interval == kOverall) return Loadshape.StartDate();
    // The profile's start date becomes the stored start, so that it stays put
    // when the profile's start moves later.
    if (Loadshape.highlightStart_ == 0) Loadshape.highlightStart_ = Loadshape.StartDate();
    return modInterval::IntervalStart(interval, Loadshape.highlightStart_, &Loadshape);
}

double HighlightEndDate(const clsLoadshape& Loadshape) {
    const int32_t interval = Loadshape.HighlightInterval();
    if (interval == kDateRange) return Loadshape.StoredHighlightEndDate();
    if (interval == kOverall) return Loadshape.EndDate();
    return modInterval::IntervalEnd(interval, HighlightStartDate(Loadshape), &Loadshape);
}

bool SampleTimeInactive(const clsLoadshape& Loadshape, double stime) {
    const double day = oledate::DatePart(stime);
    if (day < oledate::DatePart(HighlightStartDate(Loadshape)) || day > oledate::DatePart(HighlightEndDate(Loadshape)))
        return true;
    return Outside(Loadshape, stime);
}

void UpdateHighlighting(clsLoadshape& Loadshape) {
    try {
        const int32_t rate = Loadshape.SampleRate();
        const int32_t n = Loadshape.NumPoints(true, true);
        std::vector<int16_t> flags(static_cast<size_t>(n), 0);
        const int32_t first =
            modInterval::IntervalStartSample(modInterval::itDay, Loadshape, HighlightStartDate(Loadshape));
        const int32_t last = modInterval::IntervalEndSample(modInterval::itDay, Loadshape, HighlightEndDate(Loadshape));

        if (rate > 0 && rate <= 3600 && 3600 % rate == 0 && n > 0) {
            // A weekly mask, Sunday first, of P flags per hour; true means inactive.
            const int32_t perHour = 3600 / rate;
            const int32_t length = 168 * perHour;
            std::vector<int16_t> mask(static_cast<size_t>(length) + 1, 0);
            for (int32_t d = 1; d <= 7; ++d)
                for (int32_t h = 0; h < 24; ++h) {
                    const int16_t off = (Loadshape.HighlightHour(h) && Loadshape.HighlightDOW(d)) ? 0 : -1;
                    for (int32_t j = 1; j <= perHour; ++j) mask[static_cast<size_t>(((d - 1) * 24 + h) * perHour + j)] = off;
                }
            auto wrap = [length](int64_t p) {
                p = (p - 1) % length;
                if (p < 0) p += length;
                return static_cast<int32_t>(p + 1);
            };

            // Mask position of sample 1 from the wall-clock beginning of its interval.
            const double t0 = IntervalBeginning(Loadshape, 1);
            const oledate::Parts p0 = oledate::Split(t0);
            int32_t pos = wrap(static_cast<int64_t>(((oledate::Weekday(t0, 1) - 1) * 24 + p0.hour) * perHour) +
                               (p0.minute * 60 + p0.second) / rate + 1);

            int32_t year = oledate::Year(Loadshape.StartTime());
            DstPoints dst = PointsOfYear(Loadshape, year);
            // The first sample whose interval begins in the new clock time moves the
            // position. With end stamps the start point already is that sample, while
            // the end point's interval still begins on the daylight clock.
            const int32_t endLag = Loadshape.MeasurementType() == MeasurementTypeCode::EndOfInterval ? 1 : 0;
            if (dst.shift != 0) {
                // Changes up to the first sample are already in its wall-clock position.
                const int32_t lastYear = oledate::Year(Loadshape.EndTime());
                while (dst.end + endLag <= 1 && year <= lastYear) dst = PointsOfYear(Loadshape, ++year);
            }

            for (int32_t a = 1; a <= n; ++a) {
                if (dst.shift != 0 && a > 1) {
                    if (a == dst.start) {
                        pos = wrap(static_cast<int64_t>(pos) + dst.shift);
                    } else if (a == dst.end + endLag) {
                        pos = wrap(static_cast<int64_t>(pos) - dst.shift);
                        dst = PointsOfYear(Loadshape, ++year);
                    }
                }
                flags[static_cast<size_t>(a - 1)] =
                    (mask[static_cast<size_t>(pos)] != 0 || a < first || a > last) ? -1 : 0;
                pos = wrap(static_cast<int64_t>(pos) + 1);
            }
        } else {
            // Samples longer than an hour (or not dividing it): each sample's own time.
            for (int32_t a = 1; a <= n; ++a)
                flags[static_cast<size_t>(a - 1)] =
                    (a < first || a > last || Outside(Loadshape, IntervalBeginning(Loadshape, a))) ? -1 : 0;
        }
        Loadshape.CopyInactiveVectorIn(flags);
    } catch (...) {
        // The flags stay as they were; the settings are still taken as applied.
    }
    Loadshape.Modified(false);
}

}  // namespace modHighlight
