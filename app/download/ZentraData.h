#pragma once
// The metering-database wizard's database side, without Qt: its connection
// through one data engine of the data-object library, the customer list and
// tree, the supplied-list check, and the download of one channel into a
// profile. The library's headers stay in ZentraData.cpp, so the form and its
// tests compile without them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class clsLoadshape;
class clsSourceZentra;

namespace zentra {

inline constexpr const char* Section = "ZentraSettings";
// Status bits 1, 5-11, 25, 26 and 28-30 mark an interval missing.
inline constexpr const char* DefaultMissingDataFlagBinary = "1110110000000000000111111100010";
inline constexpr int32_t DefaultMissingDataFlag = 1979715554;
inline constexpr double MissingValue = 1e308;

struct ConnectionSettings {
    std::string DSN = "Zentrabase";
    std::string DBMain = "Zentrabase_main";
    std::string DBID = "Zentrabase_id";
};

enum class ConnectResult {
    Connected,
    CannotConnect,  // no server, data source or driver
    LoginRefused,   // the prompt for another user name or password may help
    TooOld,         // reachable, but older than the engine reads
    Failed,         // any other failure: `description` says it
};
struct ConnectOutcome {
    ConnectResult result = ConnectResult::Failed;
    std::string description;
};
inline constexpr const char* CannotConnectText = "Unable to connect to Zentra Database.";
inline constexpr const char* InvalidLoginText = "Invalid username and/or password.";
inline constexpr const char* TooOldText =
    "The Zentra database is older than this program can read (version 92 or later is needed).";

// A node of the customer tree.
struct TreeNode {
    std::string key, parent, image, text;
};

// The items of a supplied list.
namespace listtype {
inline constexpr int32_t CustomerIDs = 0, AccountNumbers = 1, MeterNumbers = 2;
}

// One channel chosen for download: the recorder and the channel's position.
struct ChannelChoice {
    std::string RecorderID;
    int32_t Channel = 0;
};

// What a download reads from the wizard.
struct DownloadOptions {
    bool IsRefreshable = false;
    bool ClipDates = false;
    // Cleared: a profile with more missing intervals than allowed gets no note.
    bool MissingDataAlert = true;
    int32_t MissingDataFlag = DefaultMissingDataFlag;
    int32_t MissingDataPercent = 50;
};

// The samples of fetched days into a profile (no database): the day arrays
// come from `nextDay`, which fills values and status of one day and answers
// the two counts, or false after the last day. A day whose clock changes in a
// profile that keeps daylight time holds `shift` samples more (the repeated
// hour) or fewer (the skipped one); the arrays hold room for one hour more.
struct DayFill {
    int32_t valueCount = 0;
    int32_t statusCount = 0;
    int32_t shift = 0;
};
using DaySource = std::function<bool(std::vector<double>& values, std::vector<int32_t>& status, DayFill& counts)>;
struct FillResult {
    int64_t missing = 0;
    int64_t valid = 0;
    // Intervals other than the store's fill for "no row" (value 0, status
    // missing only): none means the range holds no row.
    int64_t stored = 0;
};
inline constexpr int32_t NoRowStatus = 64;
// The same a day at a time: the caller fills `values` and `status` and hands
// in the day's counts. Throws RuntimeError 60005 or 60006 for a day of
// another length.
class DayFiller {
public:
    DayFiller(clsLoadshape& profile, double startDate, double windowStart, double windowEnd,
              int32_t missingDataFlag);
    void Add(const DayFill& counts);

private:
    clsLoadshape& profile_;
    int32_t perDay_, room_;
    double first_, day_, windowStart_, windowEnd_;
    int32_t flag_, index_;

public:
    std::vector<double> values;
    std::vector<int32_t> status;
    FillResult result;
};
FillResult FillProfile(clsLoadshape& profile, double startDate, double windowStart, double windowEnd,
                       int32_t missingDataFlag, const DaySource& nextDay);

// One channel of a download: the profile, its descriptor, its dates (0 as
// for RequestData; replaced as it replaces them) and the answer.
struct ChannelRequest {
    clsLoadshape* profile = nullptr;
    clsSourceZentra* source = nullptr;
    double startDate = 0;
    double endDate = 0;
    bool ok = false;
};

// One data engine, made when the wizard loads and let go when it unloads.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Connected() const;
    // Hands both connect strings to the engine once; after a success every
    // later call answers Connected at once.
    ConnectOutcome Connect(const ConnectionSettings& s, const std::string& user, const std::string& password);

    // Every customer's ID and name (empty for Null). Throws RuntimeError.
    std::vector<std::pair<std::string, std::string>> Customers();
    // The tree of one customer; a failure other than a missing row stops the
    // build, the nodes made so far kept, with its description in `failure`.
    std::vector<TreeNode> CustomerTree(const std::string& customerID, std::string& failure);

    // The channels of a supplied list. `boxes` are the checked channel
    // positions; items that cannot be used become lines of `errorText`.
    std::vector<ChannelChoice> SelectFromList(const std::vector<std::string>& items, int32_t listType,
                                              bool totalOnly, const std::vector<int32_t>& boxes,
                                              std::string& errorText);

    // Downloads one channel into the profile (a new one is set up first, one
    // holding samples is refreshed: fetched into a copy and its values
    // replaced only on success). Each failure adds a line to `errorText`;
    // true when the profile belongs to the download.
    bool RequestData(clsLoadshape& profile, clsSourceZentra& source, double startDate, double endDate,
                     const DownloadOptions& options, std::string& errorText);
    // RequestData for several channels: the channels of one recorder are read
    // with one fetch of its days, walked once, a day of each channel at a time.
    void RequestChannels(std::vector<ChannelRequest>& requests, const DownloadOptions& options,
                         std::string& errorText);

    // Several RequestChannels calls as one download (the wizard reads a meter
    // a call, with its progress and Stop between them): while the scope
    // stands, what the meters ask alike (the tables' definitions, the store's
    // settings, a shared account and customer) is read once for all of them;
    // nothing of it is kept after.
    class DownloadScope {
    public:
        // `channels`: those the download reads, in its order, so that a
        // meter's lookup may read the next meters' with it.
        explicit DownloadScope(Database& db, const std::vector<std::shared_ptr<clsSourceZentra>>& channels = {});
        ~DownloadScope();
        DownloadScope(const DownloadScope&) = delete;
        DownloadScope& operator=(const DownloadScope&) = delete;

    private:
        Database& db_;
        bool owns_ = false;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The login of the last connection in this run of the program; never stored,
// so a refresh asks for a password once a session.
struct SessionLogin {
    std::string user, password;
};
SessionLogin& Session();

// The note of a repeated hour a standard-time profile cannot hold.
std::string AveragedHourText(double day);
inline constexpr const char* NoDataText = "No data exists for this channel.";
inline constexpr const char* ConnectionLostText = "The connection to the metering database was lost.";

// Run just before each channel's interval days are fetched, with its
// recorder ID; tests use it to break the connection partway.
void SetFetchHookForTests(std::function<void(const std::string& recorderID)> hook);

// Texts of the error lines.
std::string ErrorHead(const clsLoadshape& profile, const clsSourceZentra& source);
inline constexpr const char* ChannelChangedText =
    "The channel's number or unit has changed since the profile was downloaded; the profile was left as it was.";

}  // namespace zentra
