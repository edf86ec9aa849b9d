/*
 * Turns the text of the utilities' daily files into samples of load profiles. DayPath names the
 * file to request; ReadDLP or ReadDLF then parses the reply into lines, and StoreDay or StoreHour
 * writes a line's values into a profile built by one of the Make functions. Both readers walk the
 * text through eachLine and stop at the first bad line through fail, keeping the good lines before
 * it. Profiles of both kinds come from pacificProfile, so they share time zone, daylight-saving
 * and interval settings.
 */
#include "app/download/DailyFiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/download/ProfileBounds.h"
#include "app/download/ReplyText.h"
#include "app/core/modTimeZone.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"

namespace dailyfiles {

namespace {

std::string dayText(double day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", oledate::Year(day), oledate::Month(day), oledate::Day(day));
    return buf;
}

// The lines of a text split at LF (a CR before it dropped), empty ones left out.
template <class F>
void eachLine(std::string_view text, F&& f) {
    // Empty lines are counted and passed on too, so line numbers in messages match the file; the
    // callbacks do the skipping. A callback that returns false ends the walk. A final LF does not
    // produce an extra empty line.
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNo;
        if (!f(line, lineNo)) return;
    }
}

std::string shown(std::string_view s) { return replytext::Excerpt(s, 40); }

// Returns false so that a callback can record the failure and stop eachLine in one statement.
// Lines already collected in r stay there.
template <class Line>
bool fail(Read<Line>& r, Status s, size_t lineNo, std::string detail) {
    r.status = s;
    r.badLine = lineNo;
    r.detail = std::move(detail);
    return false;
}

}  // namespace

// For 5 March 2024 with the year folder, DLP gives profiles/2024/20240305.dlp and DLF gives
// dlf/2024/f20240305.dlf.
std::string DayPath(Kind kind, double day, bool yearFolder) {
    std::string path = kind == Kind::DLP ? "profiles/" : "dlf/";
    if (yearFolder) path.append(std::to_string(oledate::Year(day))).append("/");
    if (kind == Kind::DLF) path.append("f");
    path.append(dayText(day)).append(kind == Kind::DLP ? ".dlp" : ".dlf");
    return path;
}

bool IsNotFoundPage(std::string_view body) {
    // Must stay in lower case, because the comparison folds the body's characters but not the
    // needle's.
    static constexpr std::string_view needle = "not found";
    auto it = std::search(body.begin(), body.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it != body.end();
}

bool IsDlpHeader(std::string_view line) {
    // Date, class, kind and the first value's column at least.
    constexpr size_t leadingFields = 4;
    // Angle brackets mark an HTML page, which could otherwise pass for a header when its first
    // line holds enough commas.
    if (line.find_first_of("<>") != std::string_view::npos) return false;
    std::vector<std::string_view> fields;
    replytext::SplitInto(line, ',', fields);
    return fields.size() >= leadingFields;
}

// A line is added after all 48 of its values have been read, so a bad value never leaves a
// half-filled line behind. The views in fields and header point into text, which must outlive the
// call; the returned lines hold copies.
Read<DlpLine> ReadDLP(std::string_view text) {
    Read<DlpLine> r;
    std::vector<std::string_view> fields;
    std::string_view header;
    eachLine(text, [&](std::string_view line, size_t lineNo) {
        // Kept for the test after the walk, which uses it when no profile line was found.
        if (lineNo == 1) header = line;
        if (lineNo == 1 || line.empty()) return true;  // the header is never read
        replytext::SplitInto(line, ',', fields);
        if (fields.size() < DlpFields)
            return fail(r, Status::WrongFormat, lineNo,
                        "Line " + std::to_string(lineNo) + " has " + std::to_string(fields.size()) +
                            " fields; a profile line needs " + std::to_string(DlpFields) + ".");
        DlpLine out;
        out.key = std::string(replytext::Trim(fields[1]));
        for (int i = 0; i < HalfHours; ++i) {
            // Half hour 0 is field 3 and half hour 47 is field 50, the last one the field count
            // above guarantees.
            const std::string_view f = replytext::Trim(fields[static_cast<size_t>(3 + i)]);
            if (!replytext::ReadNumber(f, out.values[i]))
                return fail(r, Status::BadValue, lineNo,
                            "The value \"" + shown(f) + "\" in line " + std::to_string(lineNo) + " is not a number.");
        }
        r.lines.push_back(std::move(out));
        return true;
    });
    // The status is tested first so that a failure already recorded keeps its own line number and
    // detail. With no lines, a header-shaped first line means a day without data, while an error
    // page or an empty body is a wrong format.
    if (r.status == Status::Ok && r.lines.empty() && !IsDlpHeader(header))
        fail(r, Status::WrongFormat, 1,
             header.empty() ? "The file holds no line."
                            : "The file holds no profile line, and its first line \"" + shown(header) +
                                  "\" is no header.");
    return r;
}

// Leaves out untouched when it returns false.
bool ReadHourStamp(std::string_view s, double& out) {
    s = replytext::Trim(s);
    if (s.size() != 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    const int y = num(0, 4), mo = num(4, 2), d = num(6, 2), h = num(8, 2);
    // The day has no upper limit here; the comparison after DateSerial catches days the month does
    // not have.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || h > 24) return false;
    const double day = oledate::DateSerial(y, mo, d);
    // A day past the month's end rolls into the next month, so 31 April becomes 1 May and the
    // month no longer matches.
    if (oledate::Month(day) != mo || oledate::Day(day) != d) return false;  // no 31 April
    // Hour 24 is the midnight that ends the day: 2024030524 gives 6 March 2024, 00:00.
    out = day + oledate::TimeSerial(h, 0, 0);
    return true;
}

// The hour comes from field 2 and the values from field 5 onward; fields 0, 1, 3 and 4 are not
// looked at. Lines may differ in their number of values.
Read<DlfLine> ReadDLF(std::string_view text) {
    Read<DlfLine> r;
    std::vector<std::string_view> fields;
    eachLine(text, [&](std::string_view line, size_t lineNo) {
        if (line.empty()) return true;
        replytext::SplitInto(line, ',', fields);
        if (fields.size() < DlfFields)
            return fail(r, Status::WrongFormat, lineNo,
                        "Line " + std::to_string(lineNo) + " has " + std::to_string(fields.size()) +
                            " fields; a loss-factor line needs " + std::to_string(DlfFields) + ".");
        DlfLine out;
        if (!ReadHourStamp(fields[2], out.hour))
            return fail(r, Status::BadValue, lineNo,
                        "The hour \"" + shown(fields[2]) + "\" in line " + std::to_string(lineNo) +
                            " is not a date and hour (yyyymmddhh).");
        // The field count checked above leaves at least one value; a line of 8 fields gives 3.
        out.values.resize(fields.size() - 5);
        for (size_t k = 5; k < fields.size(); ++k) {
            const std::string_view f = replytext::Trim(fields[k]);
            if (!replytext::ReadNumber(f, out.values[k - 5]))
                return fail(r, Status::BadValue, lineNo,
                            "The value \"" + shown(f) + "\" in line " + std::to_string(lineNo) + " is not a number.");
        }
        r.lines.push_back(std::move(out));
        return true;
    });
    return r;
}

// Expects a half-hourly profile, since the values go into consecutive samples. The stamps mark
// interval ends, so the first value lands at 00:30 and the 48th at midnight of the next day.
void StoreDay(clsLoadshape& profile, double day, const double (&values)[HalfHours]) {
    // The span is checked before SampleNum and Data touch the profile, so a date far outside is
    // dealt with before any sample is written.
    dlbounds::CheckSpan(dlbounds::ChannelOf(profile), profile, std::floor(day), std::floor(day) + 1);
    int32_t n = profile.SampleNum(std::floor(day) + oledate::TimeSerial(0, 30, 0), true);
    for (double v : values) {
        // Data gets a variable of its own and the next index is taken from it after the call,
        // because the store can renumber the samples. Counting n up alone would then miss the
        // right place.
        int32_t at = n;
        profile.Data(at, DemandFlag::Raw, false, v);
        n = at + 1;  // a store before the first sample moves the profile's start
    }
}

bool HourBelongsTo(double hour, double day) {
    // For 5 March the limits are 4 March 23:00 and 6 March 01:00, both included. The 1e-9 of a
    // day, under a tenth of a millisecond, absorbs the rounding of 1/24.
    const double first = std::floor(day) - 1.0 / 24, last = std::floor(day) + 1 + 1.0 / 24;
    return hour >= first - 1e-9 && hour <= last + 1e-9;
}

// The caller should test the stamp with HourBelongsTo first, since a stray hour could stretch the
// profile.
void StoreHour(clsLoadshape& profile, double hour, double value) {
    dlbounds::CheckSpan(dlbounds::ChannelOf(profile), profile, hour, hour);
    int32_t n = profile.SampleNum(hour, true);
    profile.Data(n, DemandFlag::Raw, false, value);
}

namespace {

// The rate is the sample interval in seconds: 1800 for half hours, 3600 for hours.
std::shared_ptr<clsLoadshape> pacificProfile(int32_t rate, double start, const std::string& units) {
    auto p = std::make_shared<clsLoadshape>();
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    p->SampleRate(rate);
    p->StartTime(start);
    // When the zone cannot be loaded the profile keeps the zone it was created with, and creation
    // goes on.
    if (clsTimeZoneRef tz = modTimeZone::LoadTimeZone("Pacific Standard Time")) p->TimeZone(tz);
    p->ObserveDST(false);
    p->Units(modUnit::FindUnit(units));
    return p;
}

std::string trimmed(std::string_view s) { return std::string(replytext::Trim(s)); }

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Entries without a description still need the blank after the dash: ClassKey looks for
// " - " and would otherwise return the dash as part of the key.
const std::vector<std::string>& PGEClasses() {
    static const std::vector<std::string> classes{
        "A1 - Small General Service",
        "A6 - Small General Time of Use (TOU) Service",
        "A10 - Medium General Demand-Metered Service",
        "E19V - Medium General Demand-Metered TOU Service (Transmission Voltage)",
        "E19S - Medium General Demand-Metered TOU Service (Secondary Voltage)",
        "E19P - Medium General Demand-Metered TOU Service (Primary Voltage)",
        "E20S - Commercial/Industrial >1MW (Secondary Voltage)",
        "E20P - Commercial/Industrial >1MW (Primary Voltage)",
        "E20T - Commercial/Industrial >1MW (Transmission Voltage)",
        "S1S - ",
        "S1M - ",
        "S9M - ",
        "S19 - ",
        "S20 - ",
        "E1 - Residential Service",
        "E7 - Residential Time of Use (TOU) Service",
    };
    return classes;
}

// An entry without the separator is returned whole, because find then gives npos and substr takes
// everything.
std::string ClassKey(const std::string& entry) {
    const size_t at = entry.find(" - ");
    return trimmed(std::string_view(entry).substr(0, at));
}

// For "A1 - Small General Service" this gives "Small General Service". For "S1S - " the cut falls
// exactly at the end of the text, which substr allows, and the result is empty.
std::string ClassDescription(const std::string& entry) {
    const size_t at = entry.rfind(" - ");
    return at == std::string::npos ? std::string() : trimmed(std::string_view(entry).substr(at + 3));
}

std::shared_ptr<clsLoadshape> MakePGEProfile(const std::string& entry, double start, const std::string& username,
                                             const std::string& password, bool isRefreshable) {
    // The first sample is stamped 00:30, the end of the day's first half hour, whatever time of
    // day start carries; this is the sample StoreDay writes first.
    auto p = pacificProfile(1800, std::floor(start) + oledate::TimeSerial(0, 30, 0), "kW");
    p->Title1 = ClassKey(entry);
    p->Title2 = ClassDescription(entry);
    p->Title3 = "Dynamic Load Profile";
    p->Title4 = "Distribution Level";
    auto source = std::make_shared<clsSourcePGE>();
    // The descriptor identifies the class by its key alone, without the description.
    source->ID = p->Title1;
    source->Username = username;
    source->Password = password;
    source->IsRefreshable = isRefreshable;
    source->IsDLP = true;
    source->IsGridLevel = false;
    p->Source(source);
    return p;
}

std::shared_ptr<clsLoadshape> MakeRateClassProfile(const std::string& rateClass, double day,
                                                   const std::string& utility, const std::string& source) {
    // Starts at 00:30 like the PG&E profiles, so that StoreDay's first value falls on the first
    // sample.
    auto p = pacificProfile(1800, std::floor(day) + oledate::TimeSerial(0, 30, 0), "kW");
    p->Title1 = std::string("DLP: ").append(rateClass);
    p->Title2 = utility;
    p->Title3 = "Total Load";
    p->Title4 = "Electricity";
    p->RateClass = rateClass;
    p->Source(SourceDescriptors::Create(source));
    return p;
}

std::shared_ptr<clsLoadshape> MakeLossFactorProfile(double hour, const std::string& utility,
                                                    const std::string& source) {
    // The hour is used as it stands, not cut to its day, so the profile begins at the first stamp
    // read.
    auto p = pacificProfile(3600, hour, "Unitless");
    p->Title1 = "DLP";
    p->Title2 = utility;
    p->Title3 = "Loss Factor";
    p->Source(SourceDescriptors::Create(source));
    return p;
}

}  // namespace dailyfiles
