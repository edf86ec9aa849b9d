/*
 * Averages chosen reference days into one profile day per line, drops outlying days, then scales,
 * shifts or flattens the result as the calculation type says. RunProfileStage drives it: it
 * validates the result days, prepares what their settings need, has reference days walked and
 * chosen, and adds each input day to the result days that include it. The average arrays hold sums
 * until FinishProfileDay divides them by their counts, so StartAverages, AccumulateReferenceDay
 * and FinishProfileDay must run in that order. A failed line is passed over while others go on; a
 * false return ends the stage.
 */
#include "dataobjects/calc/Averaging.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/Results.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

namespace {

// Negative once cast to a signed 32-bit value, which the checks for result_of(line) < 0 rely on to
// recognise a failed line.
const std::int32_t kLineFailed = static_cast<std::int32_t>(com::E_FAIL);

// Whole intervals in a day of 86400 seconds, so 900-second intervals give 96. The length must be
// positive: the callers test it before they size arrays or set bounds with this.
int Intervals(const ProfileCalcDay& day) { return 86400 / day.ilensec; }

// Sets the size as well as the contents, so arrays left from an earlier run or another interval
// length are replaced entirely. A count of 0 marks an interval without data, whatever initial
// value stands in it.
void Fill(std::vector<double>& values, std::vector<StatusCell>& status, std::vector<int>& counts, int n,
          double initial, const StatusCell& initialStatus) {
    values.assign(static_cast<std::size_t>(n), initial);
    status.assign(static_cast<std::size_t>(n), initialStatus);
    counts.assign(static_cast<std::size_t>(n), 0);
}

// Resamples a source day onto the profile's intervals, over the whole day. With copy true the
// target receives that day alone; with copy false the values are added to what is there and the
// counts grow, which is why FinishProfileDay has to divide.
bool Align(const ProfileCalcDay& day, double* values, StatusCell* status, int* counts, const ProfileSourceDay& s,
           bool copy) {
    DaySide target;
    target.values = values;
    target.cells = status;
    target.counters = counts;
    return AlignDaySeries(target, s.side, day.ilensec, s.length, s.accumulate, 0, 86400, 3, s.format, s.time,
                          s.shift, s.kind, copy, 0, 1, static_cast<std::uint32_t>(day.exintvisc), true);
}

// Entries created by the resize below the given line are marked failed too, so a line without a
// recorded result does not pass for a success.
void Fail(ProfileCalcDay& day, int line) {
    if (day.line_result.size() <= static_cast<std::size_t>(line)) day.line_result.resize(line + 1, kLineFailed);
    day.line_result[static_cast<std::size_t>(line)] = kLineFailed;
}

// Marks a line as touched by preliminary data. The vector grows on demand, so a reader must check
// its size first, as FinishProfileDay does.
void SetFlag(ProfileCalcDay& day, int line) {
    if (day.line_flag.size() <= static_cast<std::size_t>(line)) day.line_flag.resize(line + 1, 0);
    day.line_flag[static_cast<std::size_t>(line)] = 1;
}

void Report(const ProfileMessageSink& message, int priority, const char* format, double value) {
    std::string text;
    StringPrintf(text, format, value);
    message(priority, text);
}

// The longest run of outlying intervals of a candidate, in seconds.
int LongestOutlyingRun(const ProfileCalcDay& day, const LineSelection& line, const CandidateDay& c, int from, int to) {
    // Works on the divided average, not on sums, and both limits are multiples of it: with an
    // average of 10, outmin 0.5 and outmax 1.5, values below 5 or above 15 are outlying. A null
    // limit is not tested.
    int run = 0, longest = 0;
    for (int i = from; i < to; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // An interval missing in the candidate or the average neither extends nor breaks a run:
        // two outlying 900-second intervals with a gap between them count as 1800 seconds.
        if (c.counts[k] == 0 || line.avg_counts[k] == 0) continue;
        const double v = c.values[k], avg = line.avg_values[k];
        bool outlying = (!day.outmin.null && v < day.outmin.value * avg) || (!day.outmax.null && v > day.outmax.value * avg);
        run = outlying ? run + day.ilensec : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Takes one day out of a finished average without summing the others again. The candidate's own
// values, kept by AccumulateReferenceDay, are needed for this, and the average must already be
// divided by its counts.
void RemoveFromAverage(LineSelection& line, CandidateDay& c, double initial, const StatusCell& initialStatus) {
    for (std::size_t k = 0; k < line.avg_values.size(); ++k) {
        if (c.counts[k] == 0 || line.avg_counts[k] == 0) continue;
        int& count = line.avg_counts[k];
        if (count == 1) {
            // The only contributor leaves: nothing to divide by.
            line.avg_values[k] = initial;
            line.avg_status[k] = initialStatus;
        } else {
            // Multiplying by the count restores the sum: three days averaging 4 sum to 12, and
            // without a day of 6 the remaining two average (12 - 6) / 2 = 3.
            line.avg_values[k] = (count * line.avg_values[k] - c.values[k]) / (count - 1);
        }
        --count;
    }
    // FinishProfileDay reads these two marks to record the day's decision, and later passes skip
    // the day because of them.
    c.included = false;
    c.outlier = true;
}

void ExcludeOutliers(ProfileCalcDay& day, LineSelection& line, double initial, const StatusCell& initialStatus) {
    const int n = Intervals(day);
    int from = 0, to = n;
    if (day.outtype == PC_OT_EXCLUDE_BY_TOU) {
        from = day.tou_start_sec / day.ilensec;
        to = day.tou_end_sec / day.ilensec;
        // A window shorter than the required run could not hold one, so it is lengthened from its
        // start. With 900-second intervals, a window of intervals 56 to 58 and outsec 3600, the
        // end becomes 56 + 4 = 60. The clamp afterwards keeps both ends inside the day's arrays.
        if (!day.outsec.null && (to - from) * day.ilensec < day.outsec.value) to = from + day.outsec.value / day.ilensec;
        from = std::clamp(from, 0, n);
        to = std::clamp(to, 0, n);
    }
    // A null outiter means one pass; zero or less means repeat until a pass finds no outlier. That
    // loop ends because every further pass has excluded at least one candidate.
    const int passes = day.outiter.null ? 1 : day.outiter.value;
    for (int pass = 0; passes <= 0 || pass < passes; ++pass) {
        // Outliers are collected first and removed afterwards, so that all candidates of a pass
        // are judged against the same average and their order does not matter. The next pass then
        // uses the reduced average.
        std::vector<CandidateDay*> outliers;
        for (CandidateDay& c : line.candidates) {
            // Forced days stay in the average however far they lie from it.
            if (!c.included || c.outlier || c.forced) continue;
            int run = LongestOutlyingRun(day, line, c, from, to);
            // Without outsec a single outlying interval excludes the day; with it, the longest run
            // must last at least that many seconds.
            if (day.outsec.null ? run > 0 : run >= day.outsec.value) outliers.push_back(&c);
        }
        if (outliers.empty()) return;
        for (CandidateDay* c : outliers) RemoveFromAverage(line, *c, initial, initialStatus);
    }
}

// Mean of the origin's usable values over [s, e); false when there is none.
bool OriginMean(ProfileCalcDay& day, int lineIndex, const LineSelection& line, int s, int e, double& mean) {
    double sum = 0;
    int count = 0;
    for (int i = s; i < e; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Tested before the interval can be skipped, so a preliminary code flags the line even
        // where the value itself is left out of the mean.
        if (line.origin_status[k].code & day.preliminary_mask) SetFlag(day, lineIndex);
        if (line.origin_counts[k] == 0 || (line.origin_status[k].code & static_cast<std::uint32_t>(day.exintvisc)))
            continue;
        sum += line.origin_values[k];
        ++count;
    }
    // The caller's mean is left untouched when nothing was usable, so the return value must be
    // checked before it is read.
    if (count) mean = sum / count;
    return count > 0;
}

bool AverageMean(const LineSelection& line, int s, int e, double& mean) {
    double sum = 0;
    int count = 0;
    for (int i = s; i < e; ++i) {
        if (line.avg_counts[static_cast<std::size_t>(i)] == 0) continue;
        sum += line.avg_values[static_cast<std::size_t>(i)];
        ++count;
    }
    if (count) mean = sum / count;
    return count > 0;
}

// LineFailed gives up one line and lets FinishProfileDay go on with the next. StageFailed, used
// for a missing required parameter or an unsupported calculation type, makes the whole stage
// return false.
enum class Shape { Ok, LineFailed, StageFailed };

// Compares the origin day with the average over a window that ends before the event starts or,
// with notify, at the notification time, and applies the difference or ratio to the whole averaged
// day. The origin arrays must have been filled by CopyOriginDay.
Shape Adjust(ProfileCalcDay& day, int lineIndex, LineSelection& line, bool notify, bool ratio,
             const ProfileMessageSink& message) {
    int end = day.tou_start_sec;
    if (notify) {
        if (day.notification_time.null || day.notification_time.value == 0) {
            message(kPriorityError, "Notification time is null.  This parameter is required to adjust profile by "
                                    "data prior to notification time.");
            return Shape::LineFailed;
        }
        // Dates are day numbers with the time as the fraction. Adding HALF_SECOND before the floor
        // keeps a midnight stored slightly low from falling on the previous day.
        const double whole = std::floor(day.notification_time.value + HALF_SECOND);
        if (std::fabs(whole - day.origin_date) >= HALF_SECOND) {
            message(kPriorityError, "Notification date does not match origin date.  This is a requirement to adjust "
                                    "profile by data prior to notification time.");
            return Shape::LineFailed;
        }
        end = static_cast<int>((day.notification_time.value - whole + HALF_SECOND) * 86400);
    }
    if (day.adjustsec.null) {
        message(kPriorityError, "Adjust seconds is null.  This is a required parameter for the specified calculation type.");
        return Shape::StageFailed;
    }
    if (day.adjustoffset.null) day.adjustoffset = {0, false};
    // The window is [s, e) in intervals. With 900-second intervals, an end of 50400, an offset of
    // 7200 and adjustsec 10800, e is 43200 / 900 = 48 and s is 32400 / 900 = 36, so 09:00 to 12:00
    // is compared.
    const int e = (end - day.adjustoffset.value) / day.ilensec;
    if (e <= 0) {
        message(kPriorityError, "Adjustment time too early to calculate adjustment.");
        return Shape::LineFailed;
    }
    int s = (e * day.ilensec - day.adjustsec.value) / day.ilensec;
    if (s < 0) {
        message(kPriorityWarning, "Limiting data used in adjusting profile to data on origin date.");
        s = 0;
    }
    double a = 0, b = 0;
    const bool haveA = s < e && OriginMean(day, lineIndex, line, s, e, a);
    const bool haveB = s < e && AverageMean(line, s, e, b);
    // The neutral change, 1 for a ratio and 0 for a difference, leaves the average as it is when
    // either side has no data in the window; the line still succeeds.
    double change = ratio ? 1.0 : 0.0;
    if (!haveA || !haveB) {
        message(kPriorityWarning, ratio ? "Assuming adjustment factor of 1 due to missing data"
                                        : "Assuming adjustment factor of 0 due to missing data");
    } else {
        if (ratio && b == 0) {
            message(kPriorityError, "Unable to adjust average profile due to divide by zero error.");
            return Shape::LineFailed;
        }
        change = ratio ? a / b : a - b;
        if (!day.adjustmax.null && day.adjustmax.value < change) change = day.adjustmax.value;
        if (!day.adjustmin.null && day.adjustmin.value > change) change = day.adjustmin.value;
        if (!ratio) change /= 3600 / day.ilensec;
    }
    Report(message, kPriorityTrace, "Adjusting profile by factor of %g", change);
    for (double& v : line.avg_values) v = ratio ? v * change : v + change;
    return Shape::Ok;
}

// Replaces every averaged value with one level, the mean of the origin day's usable values in the
// firmsec seconds that end firmoffset before the event. Unlike Adjust, it fails the line when the
// window would begin before the day does, rather than shortening it.
Shape FirmLevel(ProfileCalcDay& day, int lineIndex, LineSelection& line, const ProfileMessageSink& message) {
    if (day.firmsec.null) {
        message(kPriorityError, "Firm seconds is null.  This is a required parameter for the specified calculation type.");
        return Shape::StageFailed;
    }
    if (day.firmoffset.null) day.firmoffset = {0, false};
    const int e = (day.tou_start_sec - day.firmoffset.value) / day.ilensec;
    const int s = (e * day.ilensec - day.firmsec.value) / day.ilensec;
    if (e < 1 || s < 0) {
        message(kPriorityError, "Firm offset time too early to calculate adjustment.");
        return Shape::LineFailed;
    }
    double level = 0;
    if (!OriginMean(day, lineIndex, line, s, e, level)) {
        message(kPriorityError, "Unable to calculate profile due to missing data.");
        return Shape::LineFailed;
    }
    std::fill(line.avg_values.begin(), line.avg_values.end(), level);
    return Shape::Ok;
}

Shape ShapeAverage(ProfileCalcDay& day, int lineIndex, LineSelection& line, const ProfileMessageSink& message) {
    switch (day.calctype) {
    case PC_CT_AVG_SHAPE: return Shape::Ok;
    case PC_CT_AVG_AVERAGE_T:
    case PC_CT_AVG_PEAK_T: {
        const int from = day.tou_start_sec / day.ilensec, to = std::min(day.tou_end_sec / day.ilensec, Intervals(day));
        double sum = 0, peak = 0;
        int count = 0;
        for (int i = from; i < to; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (line.avg_counts[k] == 0) continue;
            // The peak begins with the first counted value instead of 0, so a window of negative
            // values gives its true maximum.
            peak = count == 0 ? line.avg_values[k] : std::max(peak, line.avg_values[k]);
            sum += line.avg_values[k];
            ++count;
        }
        // With no averaged interval in the window there is no level to spread over the day, and
        // the line fails without a message.
        if (count == 0) return Shape::LineFailed;
        std::fill(line.avg_values.begin(), line.avg_values.end(),
                  day.calctype == PC_CT_AVG_AVERAGE_T ? sum / count : peak);
        return Shape::Ok;
    }
    case PC_CT_AVG_SHAPE_ADJ_EVENT: return Adjust(day, lineIndex, line, false, true, message);
    case PC_CT_AVG_SHAPE_ADJ_NOTIFY: return Adjust(day, lineIndex, line, true, true, message);
    case PC_CT_AVG_SHAPE_ADJ_DIFF_EVENT: return Adjust(day, lineIndex, line, false, false, message);
    case PC_CT_AVG_SHAPE_ADJ_DIFF_NOTIFY: return Adjust(day, lineIndex, line, true, false, message);
    case PC_CT_AVG_SHAPE_EVENT_DAY: return FirmLevel(day, lineIndex, line, message);
    default: {
        std::string text;
        StringPrintf(text, "Unsupported calculation type %d", day.calctype);
        message(kPriorityError, text);
        return Shape::StageFailed;
    }
    }
}

}  // namespace

// Sizes and empties the average arrays of the stage's lines that have not failed. It must run
// before the first AccumulateReferenceDay, which writes into these arrays by pointer, and running
// it later would discard the sums.
bool StartAverages(ProfileCalcDay& day, int stage, double initial, const StatusCell& initialStatus,
                   const ProfileMessageSink& message) {
    if (day.ilensec <= 0) {
        std::string text;
        StringPrintf(text, "Invalid interval length of %d seconds for profile calculation", day.ilensec);
        message(kPriorityError, text);
        return false;
    }
    for (int line = 0; line < static_cast<int>(day.lines.size()); ++line) {
        if (day.stage_of(line) != stage || day.result_of(line) < 0) continue;
        LineSelection& l = day.lines[static_cast<std::size_t>(line)];
        Fill(l.avg_values, l.avg_status, l.avg_counts, Intervals(day), initial, initialStatus);
    }
    return true;
}

bool CopyOriginDay(ProfileCalcDay& day, int line, const ProfileSourceDay& source, double initial,
                   const StatusCell& initialStatus, const ProfileMessageSink& message) {
    if (day.ilensec <= 0) {
        message(kPriorityError, "Invalid interval length");
        return false;
    }
    LineSelection& l = day.lines[static_cast<std::size_t>(line)];
    Fill(l.origin_values, l.origin_status, l.origin_counts, Intervals(day), initial, initialStatus);
    if (!Align(day, l.origin_values.data(), l.origin_status.data(), l.origin_counts.data(), source, true)) {
        message(kPriorityError, "Failure copying interval data (2)");
        return false;
    }
    return true;
}

// Raises the line's starting reference to the highest value of one source day, resampled to the
// profile's interval. The seed only rises, so the result is the maximum over the days given since
// RunProfileStage set it to 0; that caller also sizes prog_seed.
bool SeedProgressive(ProfileCalcDay& day, int line, const ProfileSourceDay& source, const ProfileMessageSink& message) {
    if (source.format != 1 && source.format != 3) {
        message(kPriorityError, "Unsupported day format");
        return false;
    }
    if (day.ilensec <= 0 || source.length <= 0) {
        message(kPriorityError, "Invalid interval length");
        return false;
    }
    double& seed = day.prog_seed[static_cast<std::size_t>(line)];
    // The seconds [0, span) of one array resampled to the profile's length.
    const auto resample = [&](double* values, StatusCell* cells, int span) {
        // Only whole profile intervals are taken: a full day at 900 seconds gives 96 values,
        // merged from 288 when the source has 300-second intervals. A span shorter than one
        // interval gives none and succeeds.
        const int n = span / day.ilensec;
        std::vector<double> v(static_cast<std::size_t>(n));
        std::vector<std::uint32_t> codes(static_cast<std::size_t>(n));
        if (n > 0 && !MergeCellsToCodes(v.data(), codes.data(), 0, n, values, cells, 0, span / source.length,
                                        source.accumulate, true, 1, 0)) {
            message(kPriorityError, "Failure copying interval data");
            return false;
        }
        for (double x : v) seed = std::max(seed, x);
        return true;
    };
    if (!resample(source.side.values, source.side.cells, 86400)) return false;
    if (source.kind == 3 && source.format == 1 && source.side.extraValues && source.side.extraCells) {
        // The extra arrays cover just the length of the clock shift, which is a fraction of a day:
        // 1/24 becomes 3600 seconds. Rounding absorbs the floating-point error that truncation
        // would turn into 3599.
        const int repeated = static_cast<int>(std::lround(std::fabs(source.shift) * 86400));
        if (!resample(source.side.extraValues, source.side.extraCells, repeated)) return false;
    }
    return true;
}

// Adds a source day to the line's sums and, where the date is a candidate, keeps a separate copy
// of that day. The copy lets ExcludeOutliers compare the day with the average and subtract it
// again.
bool AccumulateReferenceDay(ProfileCalcDay& day, int line, double date, const ProfileSourceDay& source,
                            double initial, const StatusCell& initialStatus, const ProfileMessageSink& message) {
    LineSelection& l = day.lines[static_cast<std::size_t>(line)];
    if (day.ilensec <= 0) {
        message(kPriorityError, "Invalid interval length");
        return false;
    }
    if (!Align(day, l.avg_values.data(), l.avg_status.data(), l.avg_counts.data(), source, false)) {
        message(kPriorityError, "Failure accumulating interval data during average profile calculation");
        return false;
    }
    // The key is the date rounded down after HALF_SECOND is added, the same form RunProfileStage
    // looks up. A date that is no candidate has still been added to the average and is no error.
    auto it = l.by_date.find(std::floor(date + HALF_SECOND));
    if (it == l.by_date.end()) return true;
    CandidateDay& c = l.candidates[static_cast<std::size_t>(it->second)];
    const int n = Intervals(day);
    Fill(c.values, c.status, c.counts, n, initial, initialStatus);
    if (!Align(day, c.values.data(), c.status.data(), c.counts.data(), source, true)) {
        message(kPriorityError, "Failure copying interval data (1)");
        return false;
    }
    if (DayResult* result = l.find_result(date)) {
        result->prelimbaseline = true;
        result->numexcludedseconds = {0, false};
        result->numexcludedsecondstou = {0, false};
        const int from = day.tou_start_sec / day.ilensec, to = day.tou_end_sec / day.ilensec;
        for (int i = 0; i < n; ++i) {
            // Each interval the copy left without data adds its length: four missing 900-second
            // intervals, two of them in the time-of-use window, give 3600 and 1800 seconds.
            if (c.counts[static_cast<std::size_t>(i)] != 0) continue;
            result->numexcludedseconds.value += day.ilensec;
            if (i >= from && i < to) result->numexcludedsecondstou.value += day.ilensec;
        }
    }
    return true;
}

// Turns the stage's sums into averages, excludes outliers, records each candidate's decision and
// shapes the result. Call it once per accumulation, because a second call would divide the
// averages by their counts again.
bool FinishProfileDay(ProfileCalcDay& day, int stage, double initial, const StatusCell& initialStatus,
                      const ProfileMessageSink& message) {
    for (int lineIndex = 0; lineIndex < static_cast<int>(day.lines.size()); ++lineIndex) {
        if (day.stage_of(lineIndex) != stage || day.result_of(lineIndex) < 0) continue;
        LineSelection& line = day.lines[static_cast<std::size_t>(lineIndex)];
        for (std::size_t k = 0; k < line.avg_values.size(); ++k) {
            // Intervals without a contributor keep their initial value, which also avoids a
            // division by zero.
            if (line.avg_counts[k]) line.avg_values[k] /= line.avg_counts[k];
            if (line.avg_status[k].code & day.preliminary_mask) SetFlag(day, lineIndex);
        }
        // Comes after the division, since outlier limits are multiples of the average, and before
        // the shaping, so that levels and adjustments are taken from the days that remain.
        if (day.outtype == PC_OT_EXCLUDE_BY_WHOLE_DAY || day.outtype == PC_OT_EXCLUDE_BY_TOU) {
            if (day.ilensec <= 0) return false;
            ExcludeOutliers(day, line, initial, initialStatus);
        }

        line.included_days.clear();
        for (const auto& [date, index] : line.by_date) {
            CandidateDay& c = line.candidates[static_cast<std::size_t>(index)];
            DayResult* result = line.find_result(c.date);
            if (!result) return false;
            if (c.included) {
                result->decision = PC_RDD_INCLUDED;
                line.included_days.push_back(c.date);
            } else if (c.outlier) {
                result->decision = PC_RDD_OUTLIER;
                line.outlier_days.push_back(c.date);
            } else {
                result->decision = PC_RDD_SELECT_METHOD;
            }
        }
        std::sort(line.excluded_isc_days.begin(), line.excluded_isc_days.end());
        std::sort(line.outlier_days.begin(), line.outlier_days.end());

        switch (ShapeAverage(day, lineIndex, line, message)) {
        case Shape::StageFailed: return false;
        // The continue moves to the next line, so a failed line does not get the preliminary
        // marking below.
        case Shape::LineFailed: Fail(day, lineIndex); continue;
        case Shape::Ok: break;
        }
        const bool flagged = static_cast<std::size_t>(lineIndex) < day.line_flag.size() &&
                             day.line_flag[static_cast<std::size_t>(lineIndex)];
        // One preliminary interval, in the reference days or in the origin data used, marks every
        // interval of the line, because the shaping may have spread its effect over the day.
        if (flagged && day.preliminary_code != 0)
            for (StatusCell& cell : line.avg_status) {
                // An interval nobody filled stays marked missing as well.
                cell.merge_code(cell.set ? day.preliminary_code : cell.code | day.preliminary_code);
            }
    }
    return true;
}

}  // namespace tessor

namespace tessor {

namespace {

// Gathers what the input's callbacks tell about one day and line into the form the alignment
// takes. It holds pointers into the input's arrays, not copies. False means the day or its arrays
// are absent, which the callers treat as failure of the stage.
bool SourceOf(const ProfileInputView& input, int inputDay, int line, ProfileSourceDay& out) {
    ProfileInputLineDay data;
    if (!input.line_day(inputDay, line, data) || !data.values || !data.status) return false;
    // The alignment reads the arrays only.
    out.side.values = const_cast<double*>(data.values);
    out.side.cells = const_cast<StatusCell*>(data.status);
    out.side.extraValues = const_cast<double*>(data.extra_values);
    out.side.extraCells = const_cast<StatusCell*>(data.extra_status);
    out.length = input.interval_length(line);
    out.format = data.format;
    // The transition and accumulate callbacks are optional; without the first, the clock-change
    // fields keep the values the caller's object had.
    if (input.transition) input.transition(inputDay, out.kind, out.time, out.shift);
    out.accumulate = input.accumulate && input.accumulate(line);
    return true;
}

bool AtStage(const ProfileCalcDay& day, int line, int stage) {
    return day.stage_of(line) == stage && day.result_of(line) >= 0;
}

}  // namespace

// Calculates all result days for one stage. Lines of other stages keep their results, and those
// that failed earlier in this stage are passed over. False ends the run where it stands, so result
// days may be left partly calculated.
bool RunProfileStage(std::vector<ProfileCalcDay>& days, const ProfileInputView& input, int stage, double initial,
                     const StatusCell& initialStatus, const ProfileMessageSink& message) {
    const int lines = input.num_lines;
    for (ProfileCalcDay& day : days) {
        // New entries start as failed and only this stage's lines are set to 0, so a line whose
        // stage has not run yet is not mistaken for a finished one.
        if (day.line_result.size() < static_cast<std::size_t>(lines))
            day.line_result.resize(static_cast<std::size_t>(lines), static_cast<std::int32_t>(com::E_FAIL));
        for (int line = 0; line < lines; ++line)
            if (day.stage_of(line) == stage) day.line_result[static_cast<std::size_t>(line)] = 0;
        if (!ValidateProfileDay(day, lines, stage, message)) return false;
    }

    const double firstDate = input.num_days > 0 ? input.day_date(0) : 0;
    for (ProfileCalcDay& day : days) {
        // Index of the origin day among the input days, counted from the first date, which takes
        // the input days to be consecutive: a first date of 100 and an origin of 110 give 10. It
        // may fall outside the input, hence the bounds checks below.
        const int g = static_cast<int>(day.origin_date - firstDate + HALF_SECOND);
        // A range test, so it depends on the order of the enumerators: a new adjusting type must
        // lie between these two for its origin day to be copied before Adjust reads it.
        if (day.calctype >= PC_CT_AVG_SHAPE_ADJ_EVENT && day.calctype <= PC_CT_AVG_SHAPE_ADJ_DIFF_NOTIFY) {
            for (int line = 0; line < lines; ++line) {
                if (!AtStage(day, line, stage)) continue;
                ProfileSourceDay source;
                if (g < 0 || g >= input.num_days || !SourceOf(input, g, line, source)) return false;
                if (!CopyOriginDay(day, line, source, initial, initialStatus, message)) return false;
            }
        }
        if (day.outtype == PC_OT_PROGRESSIVE_AVG_TOU) {
            for (std::vector<double>* v : {&day.prog_sum, &day.prog_seed}) v->resize(static_cast<std::size_t>(lines));
            day.prog_count.resize(static_cast<std::size_t>(lines));
            for (int line = 0; line < lines; ++line) {
                if (day.stage_of(line) != stage) continue;
                const auto k = static_cast<std::size_t>(line);
                // SeedProgressive only raises the seed, so a value left from an earlier run would
                // otherwise survive as the maximum.
                day.prog_sum[k] = day.prog_seed[k] = 0;
                day.prog_count[k] = 0;
            }
            // The days just before the origin set the reference of the first test.
            const int seedDays = day.outseed.null ? 0 : day.outseed.value;
            // With the origin at index 10 and outseed 3 this reads days 6 to 9; a null outseed
            // still reads day 9. An origin at index 0 gives an empty range and leaves the seed at
            // 0.
            const int first = std::max(0, g - seedDays - 1), last = std::min(input.num_days - 1, g - 1);
            for (int line = 0; line < lines; ++line) {
                if (!AtStage(day, line, stage)) continue;
                for (int d = first; d <= last; ++d) {
                    ProfileSourceDay source;
                    if (!SourceOf(input, d, line, source) || !SeedProgressive(day, line, source, message)) return false;
                }
            }
        }
        if (!WalkReferenceDays(day, input, stage, message)) return false;
    }

    // Result days by the dates they include, so each input day reaches only its own.
    std::map<double, std::vector<std::size_t>> byDate;
    for (std::size_t r = 0; r < days.size(); ++r) {
        ChooseReferenceDays(days[r], stage);
        if (!StartAverages(days[r], stage, initial, initialStatus, message)) return false;
        for (const LineSelection& line : days[r].lines)
            for (const CandidateDay& c : line.candidates)
                if (c.included) {
                    std::vector<std::size_t>& list = byDate[std::floor(c.date + HALF_SECOND)];
                    // Several lines of a result day may include the same date. As r only grows,
                    // comparing with the last entry is enough to list each result day once, which
                    // keeps a day from being added twice to an average.
                    if (list.empty() || list.back() != r) list.push_back(r);
                }
    }
    for (int d = 0; d < input.num_days; ++d) {
        const double date = input.day_date(d);
        auto found = byDate.find(std::floor(date + HALF_SECOND));
        if (found == byDate.end()) continue;
        for (int line = 0; line < lines; ++line) {
            ProfileSourceDay source;
            bool loaded = false;
            for (std::size_t r : found->second) {
                ProfileCalcDay& day = days[r];
                // The list joins the dates of all lines of a result day, so stage and inclusion
                // are checked again here for this particular line.
                if (!AtStage(day, line, stage)) continue;
                LineSelection& selection = day.lines[static_cast<std::size_t>(line)];
                auto it = selection.by_date.find(found->first);
                if (it == selection.by_date.end() || !selection.candidates[static_cast<std::size_t>(it->second)].included)
                    continue;
                // The source is fetched on first need and shared by the result days that include
                // it. An absent input day therefore fails the stage only if some result day uses
                // it.
                if (!loaded && !SourceOf(input, d, line, source)) return false;
                loaded = true;
                if (!AccumulateReferenceDay(day, line, date, source, initial, initialStatus, message)) return false;
            }
        }
    }

    // Runs after the whole input has been walked, because the averages are still sums until their
    // last reference day is in.
    for (ProfileCalcDay& day : days)
        if (!FinishProfileDay(day, stage, initial, initialStatus, message)) return false;
    return true;
}

}  // namespace tessor
