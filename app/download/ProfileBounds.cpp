/*
 * Guards the size of what a download builds and words the refusals. SamplesBetween is the one
 * count behind both the test in CheckSpan and the number its message shows. Times are compared as
 * linear seconds, because the raw date numbers do not run in clock order before 1900. The checks
 * throw a RuntimeError, so callers must run them before they grow a profile or make another one.
 */
#include "app/download/ProfileBounds.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/download/ReplyText.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace dlbounds {
namespace {

// A comma goes in where the digits still to come are a multiple of three: 1234567 becomes
// "1,234,567". Any fraction is cut off first.
std::string grouped(double n) {
    std::string digits = std::to_string(static_cast<long long>(n));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string intervalText(int32_t rate) {
    auto unit = [](long n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    // The largest unit that divides the rate evenly is taken, so 3600 reads "1 hour" but 5400
    // reads "90 minutes".
    if (rate % 86400 == 0) return unit(rate / 86400, "day");
    if (rate % 3600 == 0) return unit(rate / 3600, "hour");
    if (rate % 60 == 0) return unit(rate / 60, "minute");
    return unit(rate, "second");
}

}  // namespace

double SamplesBetween(double first, double last, int32_t rate) {
    if (rate <= 0) return 0;
    const double seconds = std::fabs(oledate::ToLinearSeconds(last) - oledate::ToLinearSeconds(first));
    // The 1 counts the sample at the starting end: an hour at 900 seconds gives 3600 / 900 + 1 =
    // 5.
    return std::floor(seconds / rate) + 1;
}

std::string TooManySamplesText(const std::string& channel, double from, double to, int32_t rate) {
    if (oledate::ToLinearSeconds(to) < oledate::ToLinearSeconds(from)) std::swap(from, to);
    return "The profile of " + channel + " would span " + oledate::IsoDate(from) + " to " +
           oledate::IsoDate(to) + " at an interval of " + intervalText(rate) + ": " +
           grouped(SamplesBetween(from, to, rate)) + " samples, more than the limit of " +
           grouped(static_cast<double>(MaxSamples)) + ". Choose a shorter range of dates.";
}

void CheckSpan(const std::string& channel, const clsLoadshape& profile, double first, double last) {
    const int32_t rate = profile.SampleRate();
    // Without a sample rate there is nothing to count, so the span passes unchecked.
    if (rate <= 0) return;
    // Compared on the clock: before 1900 a later time of the day is a smaller date.
    auto earlier = [](double a, double b) { return oledate::ToLinearSeconds(a) < oledate::ToLinearSeconds(b) ? a : b; };
    auto later = [](double a, double b) { return oledate::ToLinearSeconds(a) < oledate::ToLinearSeconds(b) ? b : a; };
    double from = earlier(first, last), to = later(first, last);
    // A profile with samples or a start of its own can only widen the span: samples for March
    // added to one starting in January count from January.
    if (profile.NumPoints() > 0 || profile.StartTime() != 0) from = earlier(from, profile.StartTime());
    if (profile.NumPoints() > 0) to = later(to, profile.EndTime());
    if (SamplesBetween(from, to, rate) > static_cast<double>(MaxSamples))
        throw RuntimeError(ErrTooManySamples, TooManySamplesText(channel, from, to, rate));
}

void CheckProfileCount(double day, size_t count) {
    // Exactly MaxProfiles still passes; count is the total, not what the file adds.
    if (count <= MaxProfiles) return;
    throw RuntimeError(ErrTooManySamples, "The file of " + oledate::IsoDate(day) + " would make " +
                                              grouped(static_cast<double>(count)) +
                                              " profiles; one download makes at most " +
                                              grouped(static_cast<double>(MaxProfiles)) + ".");
}

std::string ChannelOf(const clsLoadshape& profile) {
    // The comma appears only when both titles are there.
    if (profile.Title2.empty()) return profile.Title1;
    if (profile.Title1.empty()) return profile.Title2;
    return profile.Title1 + ", " + profile.Title2;
}

std::string ServerText(std::string_view text) { return replytext::Excerpt(text, MaxServerText); }

}  // namespace dlbounds
