/*
 * Fetches one day's file and sorts the outcome into a Verdict, with the body or a reason beside
 * it, so that a day loop can decide how to go on. The message texts take OLE dates and drop their
 * time of day. StoreTransferRate turns a finished run's size and duration into a stored rate;
 * TransferRate reads it back, and a caller can pass it to TimeText for the next estimate.
 */
#include "app/download/DailyFetch.h"

#include <cmath>

#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/download/ServiceFetch.h"
#include "app/download/ReplyText.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/RuntimeError.h"

namespace dailyfetch {

std::string ServerURL() { return dlservice::ServiceURL(Section); }

// Failures come back as a verdict: an address that does not parse becomes Failed with the error's
// description. Cancellation is tested before the error number, so a cancelled request is never
// reported as a failure.
Fetched FetchDay(DLWizard& wizard, const std::string& base, const std::string& path) {
    Fetched out;
    dlservice::Fetched f;
    try {
        f = dlservice::Fetch(wizard, inet::Url(base).AddPath(path));
    } catch (const RuntimeError& e) {  // an address that does not parse
        out.verdict = Verdict::Failed;
        out.reason = e.Description();
        return out;
    }
    if (f.cancelled) {
        out.verdict = Verdict::Cancelled;
    } else if (f.error == 0) {
        // A server may answer a missing file with a success status and an error page, so the body
        // is searched before it is moved into the result.
        out.verdict = dailyfiles::IsNotFoundPage(f.body) ? Verdict::Missing : Verdict::Text;
        out.body = std::move(f.body);
    } else if (f.error == inet::ErrTimeLimit) {
        out.verdict = Verdict::Failed;  // the reason names the limit
        out.reason = f.reason;
    } else if (f.error == inet::ErrHttpStatus) {
        // Of the HTTP error statuses, 404 alone counts as a day the server lacks; a 500, for
        // example, is Failed and keeps its reason.
        out.verdict = f.responseCode == 404 ? Verdict::Missing : Verdict::Failed;
        out.reason = f.reason;
    } else if (f.error == inet::ErrConnect || f.error == inet::ErrTimeout || f.error == inet::ErrReceive) {
        out.verdict = Verdict::NoReply;
    } else {
        out.verdict = Verdict::Failed;
        out.reason = f.reason;
    }
    return out;
}

std::string LongDate(double day) { return modFormatting::FormatDateTimeText(Variant::Date(std::floor(day)), 1); }
std::string WrongFormatText(double day) { return "Data for " + LongDate(day) + " is in the wrong format!"; }
std::string NotFoundText(double day) { return "Data for " + LongDate(day) + " not found on server!"; }

std::string StoppedEarlyText(double lastReceived, double missing) {
    return "The server has no data for " + LongDate(missing) + " yet; the profiles end with " +
           LongDate(lastReceived) + ".";
}

long TransferRate() {
    const std::string text = modRegistry::GetRegSetting("", "Settings", "TransferRate", std::to_string(DefaultRate));
    double v = 0;
    // Written as !(v > 0) so that a NaN is refused too; the upper limit keeps the rounded value
    // within a 32-bit long.
    if (!replytext::ReadNumber(replytext::Trim(text), v) || !(v > 0) || v > 2e9) return DefaultRate;
    return static_cast<long>(std::lround(v));
}

// For example, 43,000 characters in 10 seconds give 4300.
long MeasuredRate(long long characters, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds < 1) return 0;  // too short to measure
    return static_cast<long>(std::lround(static_cast<double>(characters) / seconds));
}

void StoreTransferRate(long long characters, std::chrono::steady_clock::duration elapsed) {
    const long rate = MeasuredRate(characters, elapsed);
    // A run too short to measure gives 0 and leaves the stored rate as it was.
    if (rate > 0) modRegistry::SaveRegSetting("", "Settings", "TransferRate", Variant(static_cast<int32_t>(rate)));
}

namespace {
// Counts both end days, in either order: 1 to 3 March is 3 days, and two times on one day are 1.
long daysOf(double start, double end) {
    return static_cast<long>(std::fabs(std::floor(end) - std::floor(start))) + 1;
}
}  // namespace

std::string DaysText(double start, double end) { return "Number of Days Selected: " + std::to_string(daysOf(start, end)); }

// For example, 10 days of 43,000 bytes at a rate of 4300 take 100 seconds, about 1.67 minutes.
std::string TimeText(double start, double end, long bytesPerDay, long rate) {
    // Keeps the division below from meeting a zero rate, which MeasuredRate returns for a short
    // run.
    if (rate <= 0) rate = DefaultRate;
    const double minutes = static_cast<double>(daysOf(start, end)) * static_cast<double>(bytesPerDay) /
                           static_cast<double>(rate) / 60.0;
    if (minutes < 1) return "Approx. Download Time: < 1 min.";
    return "Approx. Download Time: " + modFormatting::FormatNumberText(minutes, minutes < 10 ? 1 : 0) + " min.";
}

}  // namespace dailyfetch
