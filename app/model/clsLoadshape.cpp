/*
 * Holds one series of samples as two parallel vectors, values and inactive flags, on a time axis
 * given by start, sample rate, interval convention, zone and daylight-saving flag. SampleTime
 * turns a 1-based sample number into a clock time and SampleNum goes back; both draw on a
 * TimeCache that the axis setters mark stale and the next use rebuilds. Values are multiplied by
 * ConversionRatio on the way out and divided by it on the way in, and the statistics pass over
 * inactive and missing samples. AppendToFile writes the current record layout; ReadFromFile also
 * understands older ones.
 */
#include "app/model/clsLoadshape.h"
#include "app/model/modHighlight.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <unordered_map>

#include "app/core/clsTimeZone.h"
#include "app/core/modDate.h"
#include "app/core/modTimeZone.h"
#include "app/model/ModelServices.h"
#include "app/model/RecordIO.h"
#include "app/model/modGUID.h"
#include "app/model/modNumeric.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Fresh memory of a long series costs a fault per page on first touch, which
// on a busy machine takes longer than the work on the values; large pages cut
// the faults 512-fold. Only advice: the kernel may decline.
void AdviseLargePages(void* data, size_t bytes) {
#ifdef __linux__
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    if (bytes < 2 * kLarge) return;
    // Only whole 2 MiB pages inside the buffer are advised: the start is rounded up and the end
    // down. A buffer of 4 MiB or more contains at least one such page wherever it begins.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The samples as CopyYVectorOut hands them out (missing, or inactive when not
// asked for, as MISSING_VALUE; the others converted), read by position, so the
// copy is built in one pass.
struct OutValues {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;
    const double* y;
    const int16_t* inactive;
    double ratio;
    bool includeInactive;
    // The end iterator holds the sample count here. Equality and distance look at nothing else, so
    // both ends of a range must refer to the same profile.
    std::ptrdiff_t at;

    double operator*() const {
        const double v = y[at];
        // Missing is tested before the conversion: 1e308 times a ratio of 4 would become infinity
        // and no longer compare equal to the marker.
        return ((inactive[at] != 0 && !includeInactive) || v == MISSING_VALUE) ? MISSING_VALUE : v * ratio;
    }
    OutValues& operator++() {
        ++at;
        return *this;
    }
    OutValues operator++(int) {
        OutValues old = *this;
        ++at;
        return old;
    }
    bool operator==(const OutValues& o) const { return at == o.at; }
    bool operator!=(const OutValues& o) const { return at != o.at; }
    OutValues& operator--() {
        --at;
        return *this;
    }
    OutValues& operator+=(std::ptrdiff_t k) {
        at += k;
        return *this;
    }
    OutValues operator+(std::ptrdiff_t k) const {
        OutValues o = *this;
        o.at += k;
        return o;
    }
    std::ptrdiff_t operator-(const OutValues& o) const { return at - o.at; }
};

constexpr double kTolerance = 0.00001;  // days; the zone rules' own tolerance
constexpr int64_t kMsPerDay = 86400000;

// Integer division truncates toward zero, which would put times before the start in the wrong
// sample: floorDiv(-1, 3600) gives -1 where plain division gives 0. ceilDiv rounds the other way,
// so ceilDiv(1, 3600) is 1.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

// A date rounded to the whole second as the calendar routines round it:
// milliseconds on a linear scale that are a multiple of 1,000. Error 6 outside
// the calendar, like the date splitting it mirrors.
int64_t roundedMs(double d) {
    // Written as a negated range test so that NaN is refused too.
    if (!(d >= oledate::MinDate - 1 && d <= oledate::MaxDate + 1)) throw RuntimeError(vberr::Overflow);
    double day = std::trunc(d);
    // In an OLE date the fraction counts forward from midnight even when the day is negative:
    // -1.25 is 06:00 on day -1, giving -86,400,000 + 21,600,000 = -64,800,000 ms.
    int64_t ms = static_cast<int64_t>(day) * kMsPerDay + std::llround(std::fabs(d - day) * 86400000.0);
    // Measuring from the start of the day keeps the operand nonnegative, so adding 500 and
    // dividing rounds half a second up: 12,499 ms becomes 12,000 and 12,500 becomes 13,000.
    int64_t dayStart = floorDiv(ms, kMsPerDay) * kMsPerDay;
    return dayStart + (ms - dayStart + 500) / 1000 * 1000;
}

// Whole seconds on a linear scale: differences are the classic DateDiff("s").
int64_t wholeSeconds(double d) { return roundedMs(d) / 1000; }

bool fits32(int64_t n) { return n >= INT32_MIN && n <= INT32_MAX; }

}  // namespace

// Daylight-saving state of the time axis, worked out once per zone, start
// and year instead of on every sample. Rebuilt when the start time, sample
// rate, measurement type, zone or daylight-saving flag change.
struct clsLoadshape::TimeCache {
    // One calendar year's daylight-saving limits as OLE dates. startT, endT, repeatLo and
    // skippedHi lie kTolerance, just under a second, before the nominal moment, so a time that
    // floating-point arithmetic leaves slightly early still counts as having reached it.
    struct Year {
        int32_t year = 0;
        int64_t firstDay = 0, endDay = 0;  // linear day numbers of 1 Jan and of 1 Jan next year
        bool observe = false;
        bool wrap = false;  // daylight time runs over the new year
        double start = 0, end = 0;
        // For a change back at 02:00 with a bias of -60 minutes, repeatLo is 01:00 and endT 02:00,
        // each less the tolerance; between them a clock reading names two instants.
        double startT = 0, endT = 0, repeatLo = 0;
        double skippedHi = 0;  // readings from startT up to this the clock skips
        int32_t daylightBias = 0;  // of this year, minutes
        // The two points are filled on first request, since working them out calls sampleNumber,
        // which itself needs this Year.
        bool haveEndPoint = false, haveStartPoint = false;
        int32_t endPoint = 0, startPoint = 0;
    };

    bool valid = false;
    bool observe = false;
    int32_t bias0 = 0;  // the zone's own daylight bias, minutes
    bool startOk = false;
    int64_t startSeconds = 0;
    bool startDaylight[2] = {false, false};  // by StandardTime
    // A start the clock skips reads as daylight time, and so do the other
    // readings of its skipped hour, so that the start stays sample 1.
    int32_t startSkippedYear = INT32_MIN;
    std::unordered_map<int32_t, Year> years;
    // Points into years. An unordered_map does not move its elements when it grows, so this
    // pointer and the references handed out hold until years is cleared.
    Year* last = nullptr;

    Year& forYear(const clsTimeZone& zone, int32_t y) {
        if (last && last->year == y) return *last;
        auto it = years.find(y);
        if (it == years.end()) {
            Year r;
            r.year = y;
            const clsTimeZoneInformation& rules = zone.RuleSet(y);
            r.observe = rules.DaylightDate.wMonth != 0;
            r.daylightBias = zone.DaylightBias(y);
            double jan1 = oledate::DateSerial(y, 1, 1), next = oledate::DateSerial(y + 1, 1, 1);
            r.firstDay = floorDiv(roundedMs(jan1), kMsPerDay);
            r.endDay = floorDiv(roundedMs(next), kMsPerDay);
            if (r.observe) {
                r.start = modTimeZone::DSTStartDate(y, zone);
                r.end = modTimeZone::DSTEndDate(y, zone);
                // The same expressions as the zone's daylight-time test, so
                // both give the same answer for every date.
                r.repeatLo = r.end + rules.DaylightBias / 1440.0 - kTolerance;
                r.endT = r.end - kTolerance;
                r.startT = r.start - kTolerance;
                r.wrap = r.end != 0 && r.start > r.end;
                // With a start at 02:00 and a bias of -60 the clock jumps to 03:00, and the
                // readings between are skipped. Without a negative bias the range is empty.
                r.skippedHi = r.daylightBias < 0 ? r.start - r.daylightBias / 1440.0 - kTolerance : r.startT;
            }
            it = years.emplace(y, r).first;
        }
        last = &it->second;
        return *last;
    }

    Year& forDate(const clsTimeZone& zone, double d) {
        int64_t day = floorDiv(roundedMs(d), kMsPerDay);
        if (last && day >= last->firstDay && day < last->endDay) return *last;
        return forYear(zone, oledate::Year(d));
    }

    // A reading the clock never shows: it jumps over it when daylight time begins.
    static bool isSkipped(const Year& r, double d) { return r.observe && r.startT < d && d < r.skippedHi; }

    static bool isDaylight(const Year& r, double d, bool standardTime) {
        if (!r.observe) return false;
        // Tested first, because in the repeated hour the clock reading cannot decide and the
        // caller's flag does.
        if (r.repeatLo < d && d < r.endT) return !standardTime;
        // Daylight time that starts in October and ends in April covers both ends of the year, so
        // either condition is enough; otherwise both must hold.
        if (r.wrap) return d > r.startT || d < r.endT;
        return r.startT < d && d < r.endT;
    }
};

clsLoadshape::clsLoadshape() {
    GUID = modGUID::NewGUIDString(true);
    CreationDate = oledate::Now();
    ModificationDate = CreationDate;
    timeZone_ = modTimeZone::GetCurrentTimeZone();
    if (!timeZone_) timeZone_ = std::make_shared<clsTimeZone>();
    units_ = modUnit::FindUnit(modelServices().DefaultUnit());
    HighlightInterval(7);
    HighlightStartDate(0);
    HighlightEndDate(0);
    std::fill(std::begin(highlightDOW_), std::end(highlightDOW_), true);
    std::fill(std::begin(highlightHour_), std::end(highlightHour_), true);
    // The highlight setters above mark the profile as modified; clearing the flag last makes a new
    // profile count as unchanged.
    modified_ = false;
}

clsLoadshape::~clsLoadshape() = default;

// ---------------------------------------------------------------- time axis

clsLoadshape::TimeCache& clsLoadshape::cache() const {
    if (!cache_) cache_ = std::make_unique<TimeCache>();
    TimeCache& c = *cache_;
    if (c.valid) return c;
    c.years.clear();
    c.last = nullptr;
    c.observe = ObserveDST();
    c.bias0 = timeZone_ ? timeZone_->DaylightBias(0) : 0;
    c.startOk = false;
    c.startDaylight[0] = c.startDaylight[1] = false;
    c.startSkippedYear = INT32_MIN;
    try {
        c.startSeconds = wholeSeconds(startTime_);
        if (c.observe) {
            c.startDaylight[0] = modTimeZone::IsDaylightTime(startTime_, *timeZone_, false);
            c.startDaylight[1] = modTimeZone::IsDaylightTime(startTime_, *timeZone_, true);
            const TimeCache::Year& y = c.forDate(*timeZone_, startTime_);
            if (TimeCache::isSkipped(y, startTime_)) c.startSkippedYear = y.year;
        }
        c.startOk = true;
    } catch (const std::exception&) {
    }
    // Set even when the start lies outside the calendar: startOk then stays false, and the failed
    // work is not repeated for each sample.
    c.valid = true;
    return c;
}

// Only marks the cache stale, so several setters in a row cost one rebuild at the next use.
void clsLoadshape::invalidateTimes() {
    if (cache_) cache_->valid = false;
}

void clsLoadshape::SampleRate(int32_t value) {
    // Zero is refused here, but ReadFromFile assigns the field directly and lets an empty profile
    // hold it. That is why code that divides by sampleRate_ tests it first.
    if (value <= 0) throw RuntimeError(vberr::InvalidCall, "The sample rate must be a positive number of seconds.");
    sampleRate_ = value;
    invalidateTimes();
}

void clsLoadshape::StartTime(double value) {
    startTime_ = value;
    invalidateTimes();
}

void clsLoadshape::MeasurementType(int32_t value) {
    measurementType_ = modNumeric::ClampLong(value, 0, 1);
    invalidateTimes();
}

// The effective setting: the stored flag counts only when there is a zone and that zone has
// daylight saving. AppendToFile records this answer, not the bare flag.
bool clsLoadshape::ObserveDST() const { return observeDST_ && timeZone_ && timeZone_->ObserveDST(0); }

void clsLoadshape::ObserveDST(bool value) {
    observeDST_ = value;
    invalidateTimes();
}

void clsLoadshape::TimeZone(clsTimeZoneRef value) {
    timeZone_ = std::move(value);
    invalidateTimes();
}

// Numbers of 0 and below reach back before the start, which DateRange and the Data setter use. A
// failure in the calendar gives 0.
double clsLoadshape::SampleTime(int32_t SampleNum) const {
    try {
        int64_t a = (static_cast<int64_t>(SampleNum) - 1) * sampleRate_;
        TimeCache& c = cache();
        if (c.observe) {
            if (!c.startOk) return 0;
            // The offset is first brought to standard time, judged there, and moved back if that
            // moment is daylight time. With a July start at 00:00, hourly samples and a bias of
            // -60, sample 2 goes from 3600 to 0 and back to 3600, so 01:00; a December sample is
            // not moved back and reads an hour earlier.
            if (c.startDaylight[0]) a += c.bias0 * 60;
            double t = startTime_ + a / 86400.0;
            const TimeCache::Year& y = c.forDate(*timeZone_, t);
            // In the repeated hour the sample number settles the pass: from the end point on it is
            // standard time.
            int32_t e = DSTEndPoint(y.year);
            if (TimeCache::isDaylight(y, t, SampleNum >= e)) a -= c.bias0 * 60;
        }
        return startTime_ + a / 86400.0;
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t clsLoadshape::SampleNum(double SampleTime, bool StandardTime) const {
    return sampleNumber(SampleTime, StandardTime, true);
}

// skippedToChange false: a skipped reading counts as daylight time, as the
// zone's rules judge it; the daylight-saving points are defined that way.
int32_t clsLoadshape::sampleNumber(double SampleTime, bool StandardTime, bool skippedToChange) const {
    // Counts samples from the clock difference in whole seconds, then corrects it when start and
    // reading lie on different sides of a daylight-saving change. A number that cannot be computed
    // is answered with 0.
    int32_t result = 0;
    try {
        if (sampleRate_ <= 0) return 0;
        TimeCache& c = cache();
        if (!c.startOk) return 0;
        double t = SampleTime;
        const TimeCache::Year* y = nullptr;
        bool daylight = false;
        // With a change at 02:00, a skipped reading of 02:30 is moved to 02:00 and treated as
        // standard time, which is the sample that SampleTime stamps 03:00 on an hourly axis.
        if (c.observe) {
            y = &c.forDate(*timeZone_, t);
            // Taken as daylight time it would land an hour before the change,
            // and a day beginning at a skipped midnight would begin an hour early.
            if (skippedToChange && y->year != c.startSkippedYear && TimeCache::isSkipped(*y, t))
                t = y->start;
            else
                daylight = TimeCache::isDaylight(*y, t, StandardTime);
        }
        int64_t s = wholeSeconds(t) - c.startSeconds;
        // A reading between stamps belongs to the sample covering it. Hourly from 00:00, 00:30 is
        // sample 1 when stamps mark the beginning (floor 0, plus 1) and sample 2 when they mark
        // the end (ceiling 1, plus 1).
        int64_t n = measurementType_ == MeasurementTypeCode::EndOfInterval ? ceilDiv(s, sampleRate_) + 1
                                                                           : floorDiv(s, sampleRate_) + 1;
        if (!fits32(n)) return 0;
        result = static_cast<int32_t>(n);
        if (y) {
            bool startDaylight = c.startDaylight[StandardTime ? 1 : 0];
            // The bias in samples: for -60 minutes it is -1 hourly, -4 at 900 seconds and 0 for
            // daily samples. From a standard-time start, a daylight reading is an hour ahead of
            // the elapsed time, so hourly n drops by 1; from a daylight start, a standard-time
            // reading gains 1.
            int64_t shift = static_cast<int64_t>(y->daylightBias) * 60 / sampleRate_;
            if (startDaylight && !daylight)
                n -= shift;
            else if (!startDaylight && daylight)
                n += shift;
            if (fits32(n)) result = static_cast<int32_t>(n);
        }
    } catch (const std::exception&) {
    }
    return result;
}

// Numbers the first sample of the repeated hour's second pass. Hourly from 00:00 standard time, a
// change back at 02:00 after D whole days is sample 24 * D + 3, and the bias of -1 sample makes it
// 24 * D + 2, which is 01:00 standard time.
int32_t clsLoadshape::DSTEndPoint(int32_t Year) const {
    TimeCache& c = cache();
    if (!c.observe || sampleRate_ <= 0) return 0;
    try {
        TimeCache::Year& y = c.forYear(*timeZone_, Year);
        if (!y.haveEndPoint) {
            int64_t p = sampleNumber(modTimeZone::DSTEndDate(Year, *timeZone_), false, false) +
                        static_cast<int64_t>(y.daylightBias) * 60 / sampleRate_;
            y.endPoint = fits32(p) ? static_cast<int32_t>(p) : 0;
            y.haveEndPoint = true;
        }
        return y.endPoint;
    } catch (const std::exception&) {
        return 0;
    }
}

// Numbers the first sample in daylight time. Hourly from 00:00 standard time, a change at 02:00
// after D whole days counts as daylight and gives 24 * D + 2; taking off the negative bias moves
// it to 24 * D + 3, stamped 03:00. With end-of-interval stamps that sample still closes a
// standard-time hour, hence the extra 1.
int32_t clsLoadshape::DSTStartPoint(int32_t Year) const {
    TimeCache& c = cache();
    if (!c.observe || sampleRate_ <= 0) return 0;
    try {
        TimeCache::Year& y = c.forYear(*timeZone_, Year);
        if (!y.haveStartPoint) {
            int64_t p = sampleNumber(modTimeZone::DSTStartDate(Year, *timeZone_), false, false) -
                        static_cast<int64_t>(y.daylightBias) * 60 / sampleRate_ +
                        (measurementType_ == MeasurementTypeCode::EndOfInterval ? 1 : 0);
            y.startPoint = fits32(p) ? static_cast<int32_t>(p) : 0;
            y.haveStartPoint = true;
        }
        return y.startPoint;
    } catch (const std::exception&) {
        return 0;
    }
}

// Drops the time of day. A midnight stamp of 2 March on an end-of-interval axis gives 1 March.
// Zero is exempt because EndTime answers 0 for a profile without samples.
double clsLoadshape::dateOfStamp(double stamp) const {
    // An end-of-interval stamp at midnight closes the day before.
    if (measurementType_ == MeasurementTypeCode::EndOfInterval && stamp != 0 &&
        floorDiv(roundedMs(stamp), 1000 * 86400) * 86400000 == roundedMs(stamp))
        stamp = modDate::DateAddEx("s", -1, stamp);
    oledate::Parts p = oledate::Split(stamp);
    return oledate::DateSerial(p.year, p.month, p.day);
}

double clsLoadshape::StartDate() const { return dateOfStamp(startTime_); }

double clsLoadshape::EndDate() const { return dateOfStamp(EndTime()); }

double clsLoadshape::EndTime() const {
    int32_t n = NumPoints(true, true);
    return n == 0 ? 0 : SampleTime(n);
}

// The range covers the intervals, not just their stamps. For 24 hourly samples it ends at
// SampleTime(25) when stamps mark the beginning; when they mark the end it starts at
// SampleTime(0), one interval before the first stamp.
std::string clsLoadshape::DateRange() const {
    if (measurementType_ == MeasurementTypeCode::EndOfInterval)
        return modDate::DurationText(SampleTime(0), EndTime());
    return modDate::DurationText(startTime_, SampleTime(NumPoints(true, true) + 1));
}

int32_t clsLoadshape::PointsPerDay() const { return sampleRate_ > 0 ? 86400 / sampleRate_ : 0; }

int32_t clsLoadshape::PointsPerHour() const { return sampleRate_ > 0 ? 3600 / sampleRate_ : 0; }

// Fills vdata with clock offsets from BaseDate in seconds. When either date lies outside the
// calendar, the offsets count up from 0 by the sample rate.
void clsLoadshape::CopyXVectorOut(std::vector<double>& vdata, double BaseDate) const {
    const size_t n = y_.size();
    vdata.assign(n, 0.0);
    if (n == 0) return;
    int64_t base = 0, x = 0;
    bool timed = false;
    try {
        base = wholeSeconds(BaseDate);
        x = wholeSeconds(startTime_) - base;
        timed = true;
    } catch (const std::exception&) {
    }
    // The offset steps by the sample rate and is taken afresh from the stamps
    // of the samples around each daylight-saving change, where they jump. The
    // stamps jump forward one sample before the start point when stamps mark
    // interval ends (at it otherwise) and back at the end point; stepping one
    // sample early there would plot that sample an hour off.
    std::vector<int64_t> exact;
    if (timed && ObserveDST()) {
        try {
            const int64_t beforeStart = measurementType_ == MeasurementTypeCode::EndOfInterval ? 1 : 0;
            // One year more on each side catches a change close to the first or last sample;
            // points outside 1..n are dropped below.
            for (int32_t year = oledate::Year(startTime_) - 1; year <= oledate::Year(EndTime()) + 1; ++year) {
                for (int64_t point : {static_cast<int64_t>(DSTStartPoint(year)) - beforeStart,
                                      static_cast<int64_t>(DSTEndPoint(year))}) {
                    for (int64_t i = point - 1; i <= point + 1; ++i)
                        if (i >= 1 && i <= static_cast<int64_t>(n)) exact.push_back(i);
                }
            }
        } catch (const std::exception&) {
        }
        // The loop below walks this list once, so it must ascend. Duplicates do no harm, as
        // entries below the current number are skipped.
        std::sort(exact.begin(), exact.end());
    }
    auto next = exact.begin();
    for (size_t k = 0; k < n; ++k) {
        const int64_t i = static_cast<int64_t>(k) + 1;
        while (next != exact.end() && *next < i) ++next;
        if (next != exact.end() && *next == i) {
            try {
                x = wholeSeconds(SampleTime(static_cast<int32_t>(i))) - base;
            } catch (const std::exception&) {
            }
        }
        vdata[k] = static_cast<double>(x);
        // Steps on from a stamp taken afresh, so a jump carries through until the next change.
        x += sampleRate_;
    }
}

// ---------------------------------------------------------------- values

double clsLoadshape::ConversionRatio(int32_t Demand) const {
    // Factor from stored to requested values. A unit that is not a demand, with a DemandSampleRate
    // of 3600 and 900-second samples, gives 4 for Demand: 0.5 per quarter hour is a rate of 2. The
    // reverse case gives 0.25. An unknown code gives 0, which Data and AppendData refuse on
    // storing.
    switch (Demand) {
    case DemandFlag::Raw: return 1;
    case DemandFlag::Demand:
        if (!units_->IsDemand && units_->DemandSampleRate != 0 && sampleRate_ > 0)
            return static_cast<double>(units_->DemandSampleRate) / sampleRate_;
        return 1;
    case DemandFlag::Consumption:
        if (units_->IsDemand && units_->DemandSampleRate != 0 && sampleRate_ > 0)
            return static_cast<double>(sampleRate_) / units_->DemandSampleRate;
        return 1;
    default: return 0;
    }
}

int32_t clsLoadshape::NumPoints(bool IncludeInactive, bool IncludeMissing) const {
    const size_t n = y_.size();
    if (IncludeInactive && IncludeMissing) return static_cast<int32_t>(n);
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        bool out = (!IncludeInactive && inactive_[i] != 0) || (!IncludeMissing && y_[i] == MISSING_VALUE);
        count += out ? 0 : 1;
    }
    return count;
}

void clsLoadshape::grow(size_t n) {
    // Brings both vectors to n samples, up or down; new ones are missing and active.
    try {
        y_.resize(n, MISSING_VALUE);
        inactive_.resize(n, 0);
    } catch (const std::bad_alloc&) {
        // If the second resize runs out of memory, the first has already happened; cutting back to
        // the shorter length keeps the vectors parallel.
        y_.resize(inactive_.size() < y_.size() ? inactive_.size() : y_.size());
        inactive_.resize(y_.size());
        throw RuntimeError(vberr::OutOfMemory);
    } catch (const std::length_error&) {
        throw RuntimeError(vberr::OutOfMemory);
    }
}

// Ignores the two flags and a value below 1. Added samples read 0 here, unlike the gap left by a
// Data store past the end, which is missing.
void clsLoadshape::NumPoints(bool, bool, int32_t value) {
    if (value < 1) return;
    size_t n = static_cast<size_t>(value);
    if (n > y_.size()) {
        size_t old = y_.size();
        grow(n);
        std::fill(y_.begin() + static_cast<std::ptrdiff_t>(old), y_.end(), 0.0);
    } else {
        y_.resize(n);
        inactive_.resize(n);
    }
}

// An index outside the profile reads as missing, so Peak and Min may pass on the -1 of a search
// that found nothing.
double clsLoadshape::Data(int32_t Index, int32_t Demand, bool IncludeInactive) const {
    if (Index < 1 || static_cast<size_t>(Index) > y_.size()) return MISSING_VALUE;
    size_t i = static_cast<size_t>(Index) - 1;
    double v = y_[i];
    if ((inactive_[i] != 0 && !IncludeInactive) || v == MISSING_VALUE) return MISSING_VALUE;
    return v * ConversionRatio(Demand);
}

// Stores one value, extending the profile where needed. Index is changed to 1 after an insertion
// at the front, because the sample it names is then the first.
void clsLoadshape::Data(int32_t& Index, int32_t Demand, bool, double vdata) {
    double v = vdata;
    if (v != MISSING_VALUE) {
        double r = ConversionRatio(Demand);
        if (r == 0) throw RuntimeError(vberr::DivisionByZero);
        v = v / r;
    }
    const size_t n = y_.size();
    if (Index >= 1 && static_cast<size_t>(Index) <= n) {
        y_[static_cast<size_t>(Index) - 1] = v;
    } else if (Index > 0) {
        grow(static_cast<size_t>(Index));
        y_[static_cast<size_t>(Index) - 1] = v;
    } else {
        // Taken before the insertion, while the numbers still refer to the old start. Storing at
        // -2 inserts three samples: the value goes to the first, and the former sample 1 becomes
        // sample 4.
        double newStart = SampleTime(Index);
        size_t add = static_cast<size_t>(1 - static_cast<int64_t>(Index));
        try {
            y_.insert(y_.begin(), add, MISSING_VALUE);
            inactive_.insert(inactive_.begin(), add, 0);
        } catch (const std::bad_alloc&) {
            throw RuntimeError(vberr::OutOfMemory);
        }
        y_[0] = v;
        StartTime(newStart);
        Index = 1;
    }
}

bool clsLoadshape::DataInactive(int32_t Index) const {
    if (Index < 1 || static_cast<size_t>(Index) > inactive_.size()) return true;
    return inactive_[static_cast<size_t>(Index) - 1] != 0;
}

void clsLoadshape::AppendData(double vdata, int32_t Demand) {
    double v = vdata;
    if (v != MISSING_VALUE) {
        double r = ConversionRatio(Demand);
        if (r == 0) throw RuntimeError(vberr::DivisionByZero);
        v = v / r;
    }
    y_.push_back(v);
    inactive_.push_back(0);
}

// Sets the profile's length to that of vdata, shorter or longer, and leaves the flags of the
// remaining samples alone. A missing input overwrites even an inactive sample, while other input
// does so only with OverwriteInactive. With a ratio of 0 the present values stay.
void clsLoadshape::CopyYVectorIn(const std::vector<double>& vdata, int32_t Demand, bool OverwriteInactive) {
    const size_t n = vdata.size();
    if (n == 0) return;
    size_t old = y_.size();
    grow(n);
    if (n > old) std::fill(y_.begin() + static_cast<std::ptrdiff_t>(old), y_.end(), 0.0);
    double r = ConversionRatio(Demand);
    double f = r != 0 ? 1 / r : 0;
    for (size_t i = 0; i < n; ++i) {
        double v = vdata[i];
        if (v == MISSING_VALUE)
            y_[i] = MISSING_VALUE;
        else if (inactive_[i] != 0 && !OverwriteInactive)
            continue;
        else if (r != 0)
            y_[i] = v * f;
    }
}

void clsLoadshape::CopyYVectorOut(std::vector<double>& vdata, int32_t Demand, bool IncludeInactive) const {
    const size_t n = y_.size();
    const double r = ConversionRatio(Demand);
    if (vdata.capacity() < n) {
        // Letting go of the old buffer first means reserve copies nothing, and the advice reaches
        // the new pages before the values are written.
        vdata = std::vector<double>();
        vdata.reserve(n);
        AdviseLargePages(vdata.data(), n * sizeof(double));
    }
    // Written once, without clearing the new elements first.
    vdata.assign(OutValues{y_.data(), inactive_.data(), r, IncludeInactive, 0},
                 OutValues{y_.data(), inactive_.data(), r, IncludeInactive, static_cast<std::ptrdiff_t>(n)});
}

// The number of flags decides the profile's length: surplus values are cut off and added ones read
// 0, so both vectors stay equally long.
void clsLoadshape::CopyInactiveVectorIn(const std::vector<int16_t>& vdata) {
    // An empty array would leave the flags shorter than the values.
    if (vdata.empty()) return;
    size_t old = y_.size();
    grow(vdata.size());
    if (vdata.size() > old) std::fill(y_.begin() + static_cast<std::ptrdiff_t>(old), y_.end(), 0.0);
    inactive_ = vdata;
}

void clsLoadshape::CopyInactiveVectorOut(std::vector<int16_t>& vdata) const { vdata = inactive_; }

// ---------------------------------------------------------------- statistics

double clsLoadshape::sumActive(int32_t Demand, long& added, long& present) const {
    // present counts active samples that hold a value; added counts those whose converted value is
    // not the marker itself. Total asks whether anything was added, and AverageValue divides by
    // present.
    const double r = ConversionRatio(Demand);
    const size_t n = y_.size();
    const double* y = y_.data();
    const int16_t* f = inactive_.data();
    double sum = 0;
    long a = 0, c = 0;
    for (size_t i = 0; i < n; ++i) {
        // Formed for a missing sample too, where it may overflow to infinity; active is false
        // there, so the product is not summed.
        double v = y[i] * r;
        bool active = f[i] == 0 && y[i] != MISSING_VALUE;
        // Adding +0 for a skipped sample leaves the sum as skipping it would.
        bool ok = active && v != MISSING_VALUE;
        sum += ok ? v : 0.0;
        a += ok;
        c += active;
    }
    added = a;
    present = c;
    return sum;
}

double clsLoadshape::Total(int32_t Demand) const {
    long added = 0, present = 0;
    double sum = sumActive(Demand, added, present);
    return added > 0 ? sum : MISSING_VALUE;
}

double clsLoadshape::AverageValue(int32_t Demand) const {
    // Total / NumPoints(False, False), in one pass.
    long added = 0, present = 0;
    double sum = sumActive(Demand, added, present);
    if (added == 0 || present == 0) return MISSING_VALUE;
    return sum / static_cast<double>(present);
}

long clsLoadshape::peakIndex() const {
    // The strict comparison keeps the first of several equal peaks, and -1 reports that no active
    // value was found. Stored values are compared, so the position does not depend on a Demand
    // code.
    double best = NEG_MISSING_VALUE;
    long at = -1;
    for (size_t i = 0; i < y_.size(); ++i) {
        double v = y_[i];
        if (inactive_[i] == 0 && v != MISSING_VALUE && v > best) {
            best = v;
            at = static_cast<long>(i) + 1;
        }
    }
    return at;
}

long clsLoadshape::minIndex() const {
    double best = MISSING_VALUE;
    long at = -1;
    for (size_t i = 0; i < y_.size(); ++i) {
        double v = y_[i];
        if (inactive_[i] == 0 && v != MISSING_VALUE && v < best) {
            best = v;
            at = static_cast<long>(i) + 1;
        }
    }
    return at;
}

double clsLoadshape::Peak(int32_t Demand) const { return Data(static_cast<int32_t>(peakIndex()), Demand, false); }
double clsLoadshape::Min(int32_t Demand) const { return Data(static_cast<int32_t>(minIndex()), Demand, false); }
double clsLoadshape::PeakTime() const { return SampleTime(static_cast<int32_t>(peakIndex())); }
double clsLoadshape::MinTime() const { return SampleTime(static_cast<int32_t>(minIndex())); }

double clsLoadshape::LoadFactor(int32_t Demand) const {
    double avg = AverageValue(Demand), peak = Peak(Demand);
    // A peak of 0 would divide by zero. An average of 30 with a peak of 50 gives 0.6.
    if (avg == MISSING_VALUE || peak == MISSING_VALUE || peak == 0) return MISSING_VALUE;
    return avg / peak;
}

namespace {
// Tells whether values are amounts per sample, which a yearly figure must multiply, instead of
// rates. EUI and EUIUnits both ask here, so number and label agree.
bool consumptionCase(int32_t Demand, const clsUnit& unit) {
    return Demand == DemandFlag::Consumption || (Demand == DemandFlag::Raw && !unit.IsDemand);
}
}  // namespace

double clsLoadshape::EUI(int32_t Demand) const {
    double avg = AverageValue(Demand);
    if (Size == 0 || avg == MISSING_VALUE) return MISSING_VALUE;
    double eui = avg / Size;
    if (consumptionCase(Demand, *units_)) {
        if (sampleRate_ <= 0) return MISSING_VALUE;
        // 31,536,000 seconds are 365 days, so the factor is samples per year: 35,040 at 900
        // seconds. An average of 2 and a size of 1,000 give 2 / 1,000 * 35,040 = 70.08.
        eui *= 31536000.0 / sampleRate_;
    }
    return eui;
}

std::string clsLoadshape::EUIUnits(int32_t Demand) const {
    std::string text;
    switch (Demand) {
    case DemandFlag::Raw: text = units_->Name; break;
    case DemandFlag::Demand: text = units_->DemandUnit; break;
    case DemandFlag::Consumption: text = units_->ConsumptionUnit; break;
    default: break;
    }
    text += SizeUnit.empty() ? "/(No Units)" : "/" + SizeUnit;
    if (consumptionCase(Demand, *units_)) text += "/Year";
    return text;
}

double clsLoadshape::PercentMissing() const {
    if (y_.empty()) return MISSING_VALUE;
    // A fraction from 0 to 1: 24 missing among 96 samples, inactive ones included, give 0.25.
    return 1.0 - static_cast<double>(NumPoints(true, false)) / static_cast<double>(y_.size());
}

std::string clsLoadshape::DisplayUnits(int32_t Demand, int32_t Normalize) const {
    std::string text = units_->DisplayUnits(Demand);
    if (Normalize == 1 || Normalize == 2) return text + "%";
    if (Normalize == 3) return text + "/" + SizeUnit;
    return text;
}

// ---------------------------------------------------------------- unit, source, kind

void clsLoadshape::Units(clsUnitRef value) { units_ = value ? std::move(value) : modUnit::FallbackUnit(); }

void clsLoadshape::Source(SourceDescriptorRef value) {
    // The record can only name the known classes; another could not be read back.
    if (value && !SourceDescriptors::IsProfileSourceClass(value->ClassName()))
        throw RuntimeError(vberr::TypeMismatch, "A profile cannot hold a source of class " + value->ClassName() + ".");
    source_ = std::move(value);
}

void clsLoadshape::ProfileType(int32_t value) { profileType_ = modNumeric::ClampLong(value, 0, 2); }

bool clsLoadshape::Visible() const {
    // In multiple display the profile's own flag decides, otherwise selection does; a disabled
    // profile is hidden in both.
    if (modelServices().ShowMultiple()) return visible_ && Enabled;
    return Selected() && Enabled;
}

// ---------------------------------------------------------------- highlight settings

bool clsLoadshape::HighlightDOW(int32_t Index) const {
    if (Index < 1 || Index > 7) throw RuntimeError(vberr::SubscriptRange);
    return highlightDOW_[Index - 1];
}

void clsLoadshape::HighlightDOW(int32_t Index, bool value) {
    if (Index < 1 || Index > 7) throw RuntimeError(vberr::SubscriptRange);
    highlightDOW_[Index - 1] = value;
    Modified(true);
}

bool clsLoadshape::HighlightHour(int32_t Index) const {
    if (Index < 0 || Index > 23) throw RuntimeError(vberr::SubscriptRange);
    return highlightHour_[Index];
}

void clsLoadshape::HighlightHour(int32_t Index, bool value) {
    if (Index < 0 || Index > 23) throw RuntimeError(vberr::SubscriptRange);
    highlightHour_[Index] = value;
    Modified(true);
}

void clsLoadshape::HighlightInterval(int32_t value) {
    highlightInterval_ = value;
    Modified(true);
}

// Stores the bare setting. The getter goes through modHighlight instead, so it need not return
// this value.
void clsLoadshape::HighlightStartDate(double value) {
    highlightStart_ = value;
    Modified(true);
}

void clsLoadshape::HighlightEndDate(double value) {
    highlightEnd_ = value;
    Modified(true);
}

double clsLoadshape::HighlightStartDate() const { return modHighlight::HighlightStartDate(*this); }
double clsLoadshape::HighlightEndDate() const { return modHighlight::HighlightEndDate(*this); }
bool clsLoadshape::SampleTimeInactive(double stime) const { return modHighlight::SampleTimeInactive(*this, stime); }
void clsLoadshape::UpdateHighlighting() { modHighlight::UpdateHighlighting(*this); }

bool clsLoadshape::IsHighlighted() const {
    // An interval of 7, the constructor's choice, counts as no restriction; then one cleared day
    // or hour is enough to answer true. The start and end dates are not looked at.
    if (highlightInterval_ != 7) return true;
    for (bool f : highlightDOW_)
        if (!f) return true;
    for (bool f : highlightHour_)
        if (!f) return true;
    return false;
}

// ---------------------------------------------------------------- the profile record

using namespace RecordIO;

// ReadFromFile takes the fields back in exactly this sequence, so a change here needs a higher
// RecordVersion and a matching version test there.
void clsLoadshape::AppendToFile(int Filenum) const {
    const int fn = Filenum;
    PutDouble(fn, RecordVersion);
    PutText(fn, BuildingType);
    PutText(fn, Title4);
    // One count serves both blocks below, so y_ and inactive_ must be of equal length.
    PutLong(fn, static_cast<int32_t>(y_.size()));
    PutDoubles(fn, y_);
    PutIntegers(fn, inactive_);
    PutLong(fn, measurementType_);
    PutText(fn, Title1);
    PutText(fn, Title2);
    PutText(fn, Title3);
    PutText(fn, timeZone_ ? timeZone_->StandardName : std::string());
    PutFlag(fn, ObserveDST());
    PutLong(fn, sampleRate_);
    PutText(fn, SizeUnit);
    PutDouble(fn, Size);
    PutDouble(fn, startTime_);
    PutLong(fn, Stratum);
    PutText(fn, units_->Name);
    PutText(fn, Vintage);
    PutText(fn, Weather);
    PutDouble(fn, Weight);
    PutText(fn, AccountNumber);
    PutDouble(fn, CreationDate);
    PutDouble(fn, ModificationDate);
    PutText(fn, Customer);
    PutText(fn, MeterNumber);
    PutText(fn, RateClass);
    PutText(fn, ServiceAddress);
    PutText(fn, ServiceCity);
    PutText(fn, ServiceState);
    PutText(fn, ServiceZipcode);
    PutText(fn, ServiceCountry);
    PutText(fn, GUID);
    PutText(fn, RelatedGUIDs);
    PutLong(fn, profileType_);
    SourceDescriptors::WriteWithName(fn, source_.get());
    PutInteger(fn, BillingDate);
    PutInteger(fn, ReadDate);
    PutFlag(fn, AllowEdits);
    PutLong(fn, LineColor);
    PutLong(fn, LinePattern);
    PutLong(fn, LineWidth);
    PutLong(fn, SymbolShape);
    PutLong(fn, SymbolSize);
    PutFlag(fn, ShowSymbols);
}

namespace {

// A block of skipped fields of an old layout: 'i' 16-bit, 'l' 32-bit, 'd'
// double, 't' text, 'M' a 32-bit count followed by that many doubles.
void skipFields(int fn, const char* layout) {
    for (const char* p = layout; *p; ++p) {
        switch (*p) {
        case 'i': GetInteger(fn); break;
        case 'l': GetLong(fn); break;
        case 'd': GetDouble(fn); break;
        case 't': GetText(fn); break;
        case 'M': {
            int32_t m = GetLong(fn);
            CheckFits(fn, m, 8, "values");
            Skip(fn, static_cast<int64_t>(m) * 8);
            break;
        }
        default: break;
        }
    }
}

clsTimeZoneRef currentZone() {
    clsTimeZoneRef zone = modTimeZone::GetCurrentTimeZone();
    return zone ? zone : std::make_shared<clsTimeZone>();
}

}  // namespace

// Reads layouts up to RecordVersion, with a version test wherever a field came, went or changed
// type. Fields an older record lacks keep the value the profile already has. Samples and time axis
// wait in locals until the whole record is read and checked, but titles and other texts are set at
// once, so after an error the profile holds a mixture and should be dropped.
void clsLoadshape::ReadFromFile(int Filenum) {
    const int fn = Filenum;
    const double v = GetVersion(fn, RecordVersion, "a profile");

    BuildingType = GetText(fn);
    Title4 = GetText(fn);
    const int32_t n = GetLong(fn);
    // Values, flags and (in a few old versions) a second block of values.
    const int64_t perSample = (v >= 36690 && v < 36738) ? 18 : 10;
    // A sample takes 8 bytes of value and 2 of flag, or 18 with the second block. The check must
    // precede the vectors, whose size comes straight from the file.
    CheckFits(fn, n, perSample, "samples");
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<int16_t> flags(static_cast<size_t>(n));
    GetDoubles(fn, values);
    GetIntegers(fn, flags);
    if (v >= 36690 && v < 36738) Skip(fn, static_cast<int64_t>(n) * 8);

    int32_t mt = GetLong(fn);
    // In these records any nonzero number means 1. MeasurementType clamps to 0..1, which would
    // turn a -1 into 0.
    if (v < 36830) mt = mt != 0 ? 1 : 0;
    Title1 = GetText(fn);
    if (v >= 37922) Title2 = GetText(fn);
    clsTimeZoneRef zone;
    bool observe;
    if (v >= 37928) {
        Title3 = GetText(fn);
        std::string zoneName = GetText(fn);
        observe = GetFlag(fn);
        zone = modTimeZone::LoadTimeZone(zoneName);
        // A zone this machine does not know stays blank (no daylight saving) but
        // keeps its name, so the next save writes what was read.
        if (zone && zone->StandardName.empty()) zone->StandardName = zoneName;
        if (!zone || zone->StandardName.empty()) zone = currentZone();
    } else {
        observe = GetLong(fn) != 0;
        Title3 = GetText(fn);
        zone = currentZone();
    }
    // Fields that are no longer kept are still read, since that moves the file position to the
    // next one.
    if (v < 36514) GetLong(fn);
    const int32_t rate = GetLong(fn);
    SizeUnit = GetText(fn);
    Size = GetDouble(fn);
    if (v < 36466) GetText(fn);
    if (v < 36769) GetText(fn);
    const double start = GetDouble(fn);
    Stratum = GetLong(fn);
    if (v < 36465) SkipTexts(fn, 3);
    const std::string unitName = GetText(fn);
    Vintage = GetText(fn);
    Weather = GetText(fn);
    Weight = GetDouble(fn);
    if (v >= 36470) {
        AccountNumber = GetText(fn);
        CreationDate = GetDouble(fn);
        ModificationDate = GetDouble(fn);
        Customer = GetText(fn);
        MeterNumber = GetText(fn);
        RateClass = GetText(fn);
        ServiceAddress = GetText(fn);
        ServiceCity = GetText(fn);
        ServiceState = GetText(fn);
        ServiceZipcode = GetText(fn);
        if (v >= 37928) ServiceCountry = GetText(fn);
    }
    if (v >= 36760) {
        std::string guid = GetText(fn);
        if (!guid.empty()) GUID = guid;
        RelatedGUIDs = GetText(fn);
        ProfileType(GetLong(fn));
    }
    if (v >= 36760 && v < 37053) GetText(fn);

    SourceDescriptorRef source;
    if (v >= 36774 && v < 37053) {
        skipFields(fn, "ttlllt");
        if (v >= 36839) GetInteger(fn);
        if (v >= 36816) SkipTexts(fn, v >= 36832 ? 1 : 2);
    } else if (v >= 37053) {
        if (v < 38226) GetLong(fn);
        if (v < 38069) GetLong(fn);
        const std::string name = GetText(fn);
        // From this version on, a known name is followed by a descriptor record that its class
        // reads itself. Earlier records hold loose fields chosen by a part of the name; they are
        // passed over, and the profile then has no source.
        if (v >= 37836) {
            source = SourceDescriptors::Create(name);
            if (source) source->ReadFromFile(fn);
        } else if (name.find("Energy1st") != std::string::npos) {
            skipFields(fn, "lllt");
        } else if (name.find("MeterSmart") != std::string::npos) {
            skipFields(fn, "llt");
        } else if (name.find("Text") != std::string::npos) {
            skipFields(fn, "ttll");
        }
    }
    if (v >= 36794 && v < 36830) skipFields(fn, "illliiiddMllttiddid");
    if (v >= 36796 && v < 37053) skipFields(fn, "idd");
    if (v >= 36808) {
        BillingDate = GetInteger(fn);
        ReadDate = GetInteger(fn);
    }
    if (v >= 36830 && v < 37053) skipFields(fn, "iillllltiddiiMtiddid");
    if (v >= 37285) {
        AllowEdits = GetFlag(fn);
        LineColor = GetLong(fn);
    }
    if (v >= 38362) {
        LinePattern = GetLong(fn);
        LineWidth = GetLong(fn);
        SymbolShape = GetLong(fn);
        SymbolSize = GetLong(fn);
        ShowSymbols = GetFlag(fn);
    }

    // A time axis no profile can have is damage, not data.
    if (rate < 0 || (rate == 0 && n > 0)) ThrowDamaged("a sample rate of " + std::to_string(rate) + " seconds");
    if (!std::isfinite(start)) ThrowDamaged("no start time");

    y_ = std::move(values);
    inactive_ = std::move(flags);
    // Assigned past the setter, which refuses the 0 an empty profile may carry.
    sampleRate_ = rate;
    startTime_ = start;
    MeasurementType(mt);
    ObserveDST(observe);
    TimeZone(zone);
    Units(modUnit::FindUnit(unitName));
    source_ = std::move(source);
    invalidateTimes();
}

// Gathers a year's two change points and the size of the change in samples, or the default values
// without daylight saving. The sign is turned so that a negative bias gives a positive shift:
// -(-60 * 60) / 900 = 4.
clsLoadshape::DSTPoints clsLoadshape::DSTPointsOfYear(int32_t Year) const {
    DSTPoints p;
    const clsTimeZoneRef zone = TimeZone();
    // Without a sample rate there are no sample numbers (and nothing to divide by).
    if (!ObserveDST() || !zone || SampleRate() <= 0) return p;
    p.start = DSTStartPoint(Year);
    p.end = DSTEndPoint(Year);
    // Truncated toward zero: 0 for samples longer than the bias.
    p.shift = -(zone->DaylightBias(Year) * 60) / SampleRate();
    return p;
}
