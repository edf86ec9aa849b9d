/*
 * Adds hourly demand shifts to a profile and works out what they do to its peaks, consumption and
 * load factor. A ScheduleSet comes from a file or is filled schedule by schedule from clipboard
 * text; ScheduleOfDate then picks the schedule for each date while ShiftProfile changes the
 * samples. The statistics take another path: CalculateDayProfiles condenses the profile into
 * hourly tables by day type, and CalculateStatistics adds the schedules to those tables without
 * touching the profile. Both paths take their holiday rule from the same Calendar.
 */
#include "app/model/AnalysisSettings.h"
#include "app/tools/ToolShiftPeaks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/charttools/frmHighlight.h"
#include "app/core/AppCalendar.h"
#include "app/core/modAppPaths.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modDayProfiles.h"
#include "app/model/modInterval.h"
#include "app/core/SettingsTable.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace toolshiftpeaks {

namespace {
constexpr long FormatError = 50000;

[[noreturn]] void badFormat() { throw RuntimeError(FormatError, "The file does not have the correct format."); }

// Strips spaces and tabs only; line ends stay, so callers remove them first. Text that is all
// blank gives an empty string.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Keeps empty fields, so n separators give n + 1 fields: "a,,b" gives three and an empty text
// gives one. The exact field counts tested by the callers rely on this.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

// A number with "." decimals, or as the locale writes it (files of older versions).
bool readNumber(const std::string& text, double& value) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // The whole text must be used up. "1,5" stops at the comma and goes on to the locale's reading
    // below. A stopped attempt may already have set value, so callers must not use it when the
    // result is false.
    if (ec == std::errc() && end == t.data() + t.size()) return true;
    Variant v(t);
    if (!v.IsNumeric()) return false;
    value = v.ToDouble();
    return true;
}

// to_chars writes the shortest text that reads back as the same double, with a point whatever the
// locale. A decimal comma would split one value into two fields of the schedule file.
std::string numberText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool readDate(const std::string& text, double& date) {
    Variant v(trim(text));
    if (!v.IsDate()) return false;
    // A time of day in the text is dropped, leaving the whole date.
    date = oledate::DatePart(v.ToDate());
    return true;
}


bool present(double v) { return v != MISSING_VALUE; }

// Copies a table with its own bounds into the fixed 11 by 24 layout. Cells the table does not
// cover stay missing, and an empty table leaves all of them missing.
void copyRows(const Array2D<double>& a, DayTypeHours& out) {
    for (auto& row : out) row.fill(MISSING_VALUE);
    if (a.IsEmpty()) return;
    for (long d = 0; d <= 10; ++d) {
        if (d < a.LBound(1) || d > a.UBound(1)) continue;
        // Hours count from 1 in the source and from 0 in the result, so hour 24 lands at index 23.
        for (long h = 1; h <= 24; ++h)
            if (h >= a.LBound(2) && h <= a.UBound(2)) out[static_cast<size_t>(d)][static_cast<size_t>(h - 1)] = a(d, h);
    }
}

// The profile's flags are put back however the work ends.
struct FlagGuard {
    // Held by reference, so the profile must outlive the guard.
    clsLoadshape& p;
    std::vector<int16_t> flags;
    explicit FlagGuard(clsLoadshape& profile) : p(profile) { p.CopyInactiveVectorOut(flags); }
    ~FlagGuard() { p.CopyInactiveVectorIn(flags); }
};
}  // namespace

// The two collections are passed as plain pointers that the application calendar still owns, so
// the result must not be kept beyond their lifetime there.
Calendar CurrentCalendar() {
    const AppCalendar& c = appCalendar();
    Calendar cal;
    cal.HolidayDayType = c.HolidayDayType;
    cal.HolidayFlag = c.HolidayFlag;
    cal.UserHolidays = c.Holidays.get();
    cal.Curtailments = c.Curtailments.get();
    cal.AverageDayMethod = analysisSettings().AverageDayMethod;
    cal.IncludeCurtailments = analysisSettings().IncludeCurtailments;
    return cal;
}

int32_t ScheduleType(int32_t DayType) {
    if (DayType == 0) return 0;
    return DayType >= 8 ? 1 : 2;
}

int32_t ScheduleOfDate(double Date, int32_t DayType, const Calendar& Cal) {
    const int32_t type = ScheduleType(DayType);
    if (type == 0) return 0;
    // The day profiles count holidays on their actual dates; the shift does the same.
    int32_t w = modHoliday::DayTypeOfDate(Date, Cal.HolidayDayType, Cal.HolidayFlag, Cal.UserHolidays, false);
    // Days 1 and 7, Sunday and Saturday, take schedule 9 and every other code takes 8. A holiday
    // goes by the code it was given: with 10 it takes schedule 8, with 1 it takes schedule 9.
    if (type == 1) return w == 1 || w == 7 ? 9 : 8;
    // No holiday schedule among the days of the week: a holiday keeps its own weekday.
    if (w < 1 || w > 7) w = oledate::Weekday(Date);
    return w;
}

// Fills a local set and returns it only when every line has been read, so an error never hands the
// caller half a file.
ScheduleSet ReadScheduleFile(const std::string& Path) {
    std::string bytes;
    {
        // Binary mode keeps the bytes as they are; the carriage returns are removed line by line
        // below, so files with either kind of line end can be read.
        std::FILE* f = std::fopen(Path.c_str(), "rb");
        if (!f) throw RuntimeError(vberr::FileNotFound, RuntimeError::StandardDescription(vberr::FileNotFound));
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    std::vector<std::string> lines = split(bytes, '\n');
    for (std::string& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    // A final line end ends the last line; it does not start another.
    if (!bytes.empty() && bytes.back() == '\n') lines.pop_back();
    if (lines.size() < 3) badFormat();
    ScheduleSet set;
    double dayType = 0;
    if (!readDate(lines[0], set.StartDate) || !readDate(lines[1], set.EndDate) || !readNumber(lines[2], dayType))
        badFormat();
    set.DayType = static_cast<int32_t>(std::lrint(dayType));
    // Three heading lines and ten schedules make 13 at most. The test must come before the loop,
    // because i - 3 indexes the ten schedules. Fewer lines are accepted, and the schedules not
    // given stay at zero.
    if (lines.size() > 13) badFormat();
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], ',');
        if (fields.size() != 24) badFormat();
        for (size_t k = 0; k < 24; ++k)
            if (!readNumber(fields[k], set.Schedule[i - 3][k])) badFormat();
    }
    return set;
}

bool WriteScheduleFile(const std::string& Path, const ScheduleSet& Set) {
    // Writes the layout that ReadScheduleFile expects: two dates, the type, then always all ten
    // schedules, zeros included.
    std::string text = oledate::IsoDate(Set.StartDate) + "\r\n" + oledate::IsoDate(Set.EndDate) + "\r\n" + std::to_string(Set.DayType) +
                       "\r\n";
    for (const Hours& s : Set.Schedule) {
        for (size_t h = 0; h < 24; ++h) {
            if (h) text += ',';
            text += numberText(s[h]);
        }
        text += "\r\n";
    }
    return modFile::ReplaceFileContents(Path, text);
}

std::string DefaultScheduleFile() { return modAppPaths::UserDataFolder() + "/Schedule.txt"; }

std::string ScheduleText(const Hours& Schedule) {
    std::string text;
    // Tabs go between the values and not after the last one, so the text splits into exactly the
    // 24 fields that ParseScheduleText asks for.
    for (size_t h = 0; h < 24; ++h) {
        if (h) text += '\t';
        text += modFormatting::FormatNumberText(Variant(Schedule[h]), -1, -2, 0, 0, MISSING_VALUE, "");
    }
    return text;
}

bool ParseScheduleText(const std::string& Text, Hours& Schedule) {
    // A row copied from a spreadsheet usually ends in a line break. It would otherwise stay
    // attached to the last number, since trim leaves it alone.
    std::string t = Text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const std::vector<std::string> fields = split(t, '\t');
    if (fields.size() != 24) return false;
    // Parsed into a local array first, so a bad field, even the 24th, leaves the caller's schedule
    // as it was.
    Hours values{};
    for (size_t k = 0; k < 24; ++k) {
        Variant v(trim(fields[k]));
        if (!v.IsNumeric()) return false;
        values[k] = v.ToDouble();
    }
    Schedule = values;
    return true;
}

void ShiftProfile(clsLoadshape& Loadshape, const ScheduleSet& Set, const Calendar& Cal) {
    std::vector<double> snapshot;
    // A copy of the raw values from before the first change; the catch block puts it back, so a
    // failure halfway leaves no days shifted.
    Loadshape.CopyYVectorOut(snapshot, DemandFlag::Raw, true);
    try {
        const int32_t n = Loadshape.NumPoints(true, true);
        const bool endStamped = Loadshape.MeasurementType() == MeasurementTypeCode::EndOfInterval;
        // Steps by whole days and includes the end date. The time of day is cut from the start so
        // that each step falls on midnight.
        for (double date = oledate::DatePart(Set.StartDate); date <= Set.EndDate; date += 1) {
            const int32_t d = ScheduleOfDate(date, Set.DayType, Cal);
            // The date range may reach beyond the profile, so the day's samples are limited to
            // 1..n. When first comes out above last, the day is passed over.
            const int32_t first = std::max(1, modInterval::IntervalStartSample(modInterval::itDay, Loadshape, date));
            const int32_t last = std::min(n, modInterval::IntervalEndSample(modInterval::itDay, Loadshape, date));
            for (int32_t i = first; i <= last; ++i) {
                const double v = Loadshape.Data(i, DemandFlag::Demand, false);
                // A missing sample stays missing; adding a shift to the marker would turn it into
                // a false reading.
                if (!present(v)) continue;
                // An end-stamped sample belongs to the time before its stamp. In quarter-hour data
                // the sample stamped 14:00 covers 13:45 to 14:00, so the previous sample's time is
                // used and gives hour 13.
                const int32_t h = oledate::Hour(Loadshape.SampleTime(endStamped ? i - 1 : i));
                // The call gets its own copy of the index, so the loop counter cannot be changed
                // through it.
                int32_t index = i;
                Loadshape.Data(index, DemandFlag::Demand, false,
                               v + Set.Schedule[static_cast<size_t>(d)][static_cast<size_t>(h)]);
            }
        }
    } catch (...) {
        Loadshape.CopyYVectorIn(snapshot, DemandFlag::Raw, true);
        throw;
    }
}

// 900 passes, because 3600 % 900 is 0. 7200 fails, because 3600 % 7200 leaves 3600.
bool RateDividesHour(int32_t SampleRate) { return SampleRate > 0 && 3600 % SampleRate == 0; }

double HourlyConsumptionFactor(const clsLoadshape& Loadshape) {
    const int32_t dsr = Loadshape.Units() ? Loadshape.Units()->DemandSampleRate : 0;
    // A demand sample rate of 900 gives 4 and one of 3600 gives 1. A rate of zero counts as none,
    // which also avoids the division by zero.
    return dsr != 0 ? 3600.0 / dsr : 1.0;
}

DayProfiles CalculateDayProfiles(clsLoadshape& Loadshape, clsLoadshape* PriceProfile, double StartDate,
                                 double EndDate, const Calendar& Cal) {
    DayProfiles r;
    {
        // The highlight call below works through the profile's flags, so they are saved first. The
        // block ends before the price part, so the flags are already back if both arguments name
        // the same profile.
        FlagGuard keep(Loadshape);
        frmHighlight::HighlightLoadshapeDateRange(Loadshape, StartDate, EndDate);
        auto table = [&](int32_t method, int32_t group) {
            return modDayProfiles::DayTypeProfiles(Loadshape, method, Cal.AverageDayMethod, group, Cal.HolidayDayType,
                                                   Cal.HolidayFlag, Cal.UserHolidays, Cal.IncludeCurtailments,
                                                   Cal.Curtailments);
        };
        copyRows(table(modDayProfiles::dmMinimum, 1), r.Minimum);
        copyRows(table(modDayProfiles::dmMaximum, 2), r.Maximum);
        copyRows(table(modDayProfiles::dmAverage, 3), r.Average);
    }
    // Without a price profile the rows stay missing instead of zero, and HavePrice stays false.
    for (auto& row : r.Price) row.fill(MISSING_VALUE);
    if (PriceProfile) {
        FlagGuard keep(*PriceProfile);
        frmHighlight::HighlightLoadshapeDateRange(*PriceProfile, StartDate, EndDate);
        // Prices are averaged with curtailments switched off, whatever the calendar says; the
        // three load tables above follow its setting.
        copyRows(modDayProfiles::DayTypeProfiles(*PriceProfile, modDayProfiles::dmAverage, Cal.AverageDayMethod, 3,
                                                 Cal.HolidayDayType, Cal.HolidayFlag, Cal.UserHolidays, false, nullptr),
                 r.Price);
        r.HavePrice = true;
    }
    return r;
}

// Each array holds three groups of three rows, at g * 3: the value as it is, the shifted value and
// their difference. DayType must be 0 to 9, because it also indexes the ten schedules.
Statistics CalculateStatistics(const DayProfiles& Profiles, const Schedules& S, int32_t DayType, double f) {
    Statistics st;
    const DayTypeHours& A = Profiles.Average;
    const DayTypeHours& M = Profiles.Maximum;
    struct Sums {
        double peak = 0, peakShifted = 0, sum = 0, sumShifted = 0;
        long count = 0;
    };
    // Peaks from P (A for the average day, M for the others); sums from A.
    auto over = [&](const std::vector<int32_t>& schedules, const DayTypeHours& P) {
        Sums s;
        for (int32_t d : schedules) {
            const Hours& a = A[static_cast<size_t>(d)];
            const Hours& p = P[static_cast<size_t>(d)];
            const Hours& sh = S[static_cast<size_t>(d)];
            for (size_t h = 0; h < 24; ++h) {
                // The two peaks are found separately and may fall in different hours: loads 10 and
                // 8 with shifts -4 and 1 give 10 before and 9 after. Both start from 0, so a peak
                // is never negative.
                if (present(p[h])) {
                    s.peak = std::max(s.peak, p[h]);
                    s.peakShifted = std::max(s.peakShifted, p[h] + sh[h]);
                }
                // Hours with no average are left out of the sums and the count alike, so the mean
                // covers only hours with data and both means share one divisor.
                if (present(a[h])) {
                    s.sum += a[h];
                    s.sumShifted += a[h] + sh[h];
                    ++s.count;
                }
            }
        }
        return s;
    };
    // The overall group covers the schedules that the chosen type can use, matching the choice
    // ScheduleOfDate makes.
    std::vector<int32_t> all;
    switch (ScheduleType(DayType)) {
    case 0: all = {0}; break;
    case 1: all = {8, 9}; break;
    default: all = {1, 2, 3, 4, 5, 6, 7}; break;
    }
    const Sums rows[3] = {over({DayType}, A), over({DayType}, M), over(all, M)};
    for (int g = 0; g < 3; ++g) {
        const Sums& s = rows[g];
        const size_t r = static_cast<size_t>(g * 3);
        const double mean = s.count ? s.sum / s.count : 0, meanShifted = s.count ? s.sumShifted / s.count : 0;
        st.Peak[r] = s.peak;
        st.Peak[r + 1] = s.peakShifted;
        st.Consumption[r] = f * s.sum;
        st.Consumption[r + 1] = f * s.sumShifted;
        // The load factor is the mean over the peak: a mean of 6 with a peak of 10 gives 0.6. In
        // the second and third groups the mean comes from the average table and the peak from the
        // maximum table. A zero peak gives 0 instead of a division by zero.
        st.LoadFactor[r] = s.peak != 0 ? mean / s.peak : 0;
        st.LoadFactor[r + 1] = s.peakShifted != 0 ? meanShifted / s.peakShifted : 0;
        // The differences come last because they read the two entries just stored.
        st.Peak[r + 2] = st.Peak[r + 1] - st.Peak[r];
        st.Consumption[r + 2] = st.Consumption[r + 1] - st.Consumption[r];
        st.LoadFactor[r + 2] = st.LoadFactor[r + 1] - st.LoadFactor[r];
    }
    return st;
}

double StepOfHour(double Average, double Maximum, double Shift) {
    // The first value that is present and not zero decides: an average of 0 with a maximum of 40
    // gives a step of 4. Zero is passed over because it would give a step that changes nothing.
    for (double v : {Average, Maximum, Shift})
        if (present(v) && v != 0) return v / 10;
    return 0.1;
}

}  // namespace toolshiftpeaks
