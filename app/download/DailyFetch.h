#pragma once
// What the PG&E, SCE and SDG&E daily-file wizards share: the one profile
// server (a setting, none by default), the request of one day's file and its
// verdict, the messages, the download-time estimate and the measured
// transfer rate.
#include <chrono>
#include <string>

#include "app/download/DailyFiles.h"

class DLWizard;

namespace dailyfetch {

// The settings section holding the profile server's address as ServiceURL.
constexpr const char* Section = "UtilityProfileServer";
std::string ServerURL();

// The error numbers the wizards report.
constexpr long ErrNoReply = 35756;
constexpr long ErrNotFound = 50000;
constexpr long ErrWrongFormatSCE = 50002;
constexpr long ErrWrongFormatPGE = 60000;

enum class Verdict {
    Text,       // a 2xx reply that is the file
    Missing,    // 404, or a 2xx error page saying "Not Found"
    NoReply,    // no connection, no answer
    Failed,     // another status or failure: `reason`
    Cancelled,  // the user cancelled
};
struct Fetched {
    Verdict verdict = Verdict::NoReply;
    std::string body;
    std::string reason;
};
// One GET of base + path; `requests` counts it.
Fetched FetchDay(DLWizard& wizard, const std::string& base, const std::string& path);

// Messages of the day loops.
constexpr const char* NoReplyText = "Unable to complete the request, check your internet connection.";
std::string LongDate(double day);
std::string WrongFormatText(double day);
std::string NotFoundText(double day);
constexpr const char* NothingFoundText = "No data was found on the server for the selected dates.";
// A range that stopped at a day the server does not have.
std::string StoppedEarlyText(double lastReceived, double missing);

// The measured rate in characters per second, section "Settings", key
// "TransferRate"; a stored value that does not read or is 0 or less reads as 4300.
constexpr long DefaultRate = 4300;
long TransferRate();
// The rate a completed run measured; 0 when it took under a second (nothing stored).
long MeasuredRate(long long characters, std::chrono::steady_clock::duration elapsed);
void StoreTransferRate(long long characters, std::chrono::steady_clock::duration elapsed);

// "Number of Days Selected: n" and "Approx. Download Time: ..." for days
// between two dates (either order).
std::string DaysText(double start, double end);
std::string TimeText(double start, double end, long bytesPerDay, long rate);

}  // namespace dailyfetch
