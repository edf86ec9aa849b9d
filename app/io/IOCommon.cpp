/*
 * Gives the file readers locale-independent number parsing, a capped list of problems, and the
 * means to put a run of values into a profile by time. ParseFixedInteger builds on
 * ParseFixedNumber, so both accept the same notation. AppendConflict only compares and StoreValues
 * does not repeat its checks of unit and zone, so code that appends to an open profile has to ask
 * AppendConflict first.
 */
#include "app/io/IOCommon.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "app/core/clsTimeZone.h"
#include "platform/oleaut/TextCase.h"
#include "platform/ui/Prompts.h"

namespace iocommon {

std::string ProgramTitle() {
    const std::string& t = ui::applicationTitle();
    return t.empty() ? std::string("Kestrabel") : t;
}

// The result is a view into the caller's text and is valid only as long as that text. Text made up
// of blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return text.substr(b, e - b);
}

bool ParseFixedNumber(std::string_view text, double& value) {
    std::string_view t = Trim(text);
    if (t.empty()) return false;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus. The check that
    // follows refuses a lone sign and a double one such as "+-5".
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t[0] == '+' || t[0] == '-') return false;
    // from_chars takes no sign of its own here and no hexadecimal, inf or nan.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    if (t[0] == 'e' || t[0] == 'E' || t == ".") return false;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Parsing must use up the whole text: "1.2.3" stops after "1.2" and is refused. "1e999" fails
    // as out of range.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

bool ParseFixedInteger(std::string_view text, int32_t& value) {
    double v = 0;
    // The range is tested before the cast, as casting a double outside it is undefined. "1e3"
    // gives 1000, while "2.5" is refused.
    if (!ParseFixedNumber(text, v) || v != std::floor(v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

void Problems::Add(std::string problem) {
    ++count_;
    if (kept_.size() < Shown) kept_.push_back(std::move(problem));
}

std::string Problems::Message(const std::string& heading) const {
    std::string m = heading;
    for (const std::string& p : kept_) m += "\r\n" + p;
    // With 13 problems added, ten are listed and the line reads "(and 3 more)".
    if (count_ > kept_.size()) m += "\r\n(and " + std::to_string(count_ - kept_.size()) + " more)";
    return m;
}

bool StoreValues(clsLoadshape& profile, double time, const double* values, size_t count) {
    if (count == 0) return true;
    if (profile.SampleRate() <= 0) return false;
    const int64_t n = profile.NumPoints(true, true);
    int64_t s = profile.SampleNum(time, false);
    // With n = 100, s = -4 and three values, last is -2 and the span is 100 - (-4) + 1 = 105
    // samples. Checking this before any write leaves the profile untouched when it would grow too
    // large.
    const int64_t last = s + static_cast<int64_t>(count) - 1;
    // The profile would span from min(1, s) to max(n, last).
    if (std::max<int64_t>(n, last) - std::min<int64_t>(1, s) + 1 > MaxSamples) return false;
    // Sample numbers start at 1, so a start at or before 0 lies ahead of the profile. Writing the
    // first value there extends the front, after which that sample is addressed as number 1.
    if (s <= 0) {
        int32_t idx = static_cast<int32_t>(s);
        profile.Data(idx, DemandFlag::Raw, false, values[0]);
        s = 1;
    }
    // The last value is written ahead of the others so that the profile reaches its final length
    // in one step. The length is asked for again because the front may have grown just above.
    if (s + static_cast<int64_t>(count) - 1 > profile.NumPoints(true, true)) {
        int32_t idx = static_cast<int32_t>(s + static_cast<int64_t>(count) - 1);
        profile.Data(idx, DemandFlag::Raw, false, values[count - 1]);
    }
    for (size_t i = 0; i < count; ++i) {
        int32_t idx = static_cast<int32_t>(s + static_cast<int64_t>(i));
        profile.Data(idx, DemandFlag::Raw, false, values[i]);
    }
    return true;
}

// Reports the first difference found, in the order rate, unit, zone. Unit names match regardless
// of case but zone names must be identical; a missing unit or zone counts as an empty name, so two
// missing ones agree.
std::string AppendConflict(const clsLoadshape& target, int32_t sampleRate, const clsUnitRef& unit,
                           const clsTimeZoneRef& zone) {
    if (target.SampleRate() != sampleRate)
        return "its sample rate is " + std::to_string(target.SampleRate()) + " seconds, the file's " +
               std::to_string(sampleRate);
    const std::string mine = target.Units() ? target.Units()->Name : std::string();
    const std::string theirs = unit ? unit->Name : std::string();
    if (!textcase::EqualsNoCase(mine, theirs))
        return "its unit is " + mine + ", the file's " + theirs;
    const std::string myZone = target.TimeZone() ? target.TimeZone()->StandardName : std::string();
    const std::string theirZone = zone ? zone->StandardName : std::string();
    if (myZone != theirZone) return "its time zone is " + myZone + ", the file's " + theirZone;
    return {};
}

}  // namespace iocommon
