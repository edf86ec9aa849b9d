#pragma once
// The MeterSmart service's replies, read by pure functions (no Qt, no
// network), and the profile a channel becomes.
//
// - ErrorOf(reply): an error reply ("Error" within its first 10 characters):
//   50000 + n with the text after "|" (trimmed), or 50000 with the whole reply
//   when there is no "|". The number n is read from the 7th character on;
//   one whose sum would not fit a 32-bit number gives 50000. A server's text
//   in any failure is cut to 2,000 characters and "..." (dlbounds::ServerText).
// - ParseAccounts(reply): the account reply (GetAll), every line a record of
//   "|"-separated fields, the first line included. Sites (type 2, 17 fields)
//   add their price channels (RTPID "RTP", RTSPID "RTSP") right after them;
//   channels (type 3, 6 fields) take their unit text and default name from
//   the unit code; ID "80" is a baseline channel (5). A record of fewer than 4
//   fields, or of another type, is dropped; a field that does not read keeps
//   its initial value. Raises RuntimeError: an error reply as ErrorOf says;
//   50000 with the whole reply when no record was made (the account request
//   shows that); 9 for a site or channel record with too few fields; 457 for
//   a key listed twice. Nothing of the reply is kept after a failure.
// - ParseData(reply): the data reply (GetData): a header line, then runs of
//   "start|value,flag|value,flag..." lines. -1 marks a missing interval
//   (a real -1 reading is lost: no meter of this kind reports negative
//   demand). A field without exactly one comma is skipped and takes no
//   interval. Raises RuntimeError: an error reply as ErrorOf; 50000 with the
//   reply for a reply without CR LF; 13 naming the line for a start time,
//   value or flag that does not read.
// - StoreData(profile, data, start, stop): writes the runs into the profile
//   at the sample numbers of their stamps (each stamp plus SampleRate, the
//   profile stamping interval ends), growing it as needed. Intervals that
//   begin outside the requested days widened by a day on each side
//   (start - 1 to stop + 2) are refused and counted, so a server's stamps
//   never size a profile; answers the number refused.
// - ChannelSampleRate(site, channel): 3600 for price and baseline channels,
//   else 3600 / Intervals; RuntimeError 5 naming the site when Intervals does
//   not divide the hour (0, 7, -4 ...).
// - MakeProfile(site, channel, start, ...): a new profile for a channel with
//   its titles, site fields, time zone, sample rate, start time (start, or
//   the site's StartDate for a zero start, plus one sample), units and a new
//   clsSourceMeterSmart source.
//
// Numbers read with "." and dates as month/day/year in every locale.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class clsLoadshape;

namespace metersmart {

constexpr long ErrBase = 50000;
constexpr long ErrMissingCredentials = 50001;  // "Missing Username and/or Password"

namespace nodetype {
constexpr int32_t Unknown = 1;
constexpr int32_t Site = 2;
constexpr int32_t Channel = 3;
constexpr int32_t PriceChannel = 4;
constexpr int32_t BaselineChannel = 5;
}  // namespace nodetype

// clsMeterSmartNode: one site, channel or price channel of the account reply.
struct Node {
    std::string ID;
    std::string Name;
    int32_t NodeType = nodetype::Unknown;
    std::string ParentID;
    std::string Address, City, State, Zipcode, Country;
    bool DST = false;
    int32_t TZOffset = 0;   // minutes from US Central time
    int32_t Intervals = 0;  // per hour
    double StartDate = 0;   // day of the first data; 0 when never called
    double EndDate = 0;
    int32_t NumOfChannels = 0;
    std::string RTPID, RTSPID;
    double ActiveDate = 0, InactiveDate = 0;
    std::string Units;
    std::string SetID;

    // "MS_" & ID for a site, "MS_" & ParentID & "." & ID otherwise.
    std::string Key() const;
    // The data request's identifier: ParentID & "*" & ID, or ID & "*1" for a price channel.
    std::string ChannelID() const;
};

struct ServiceError {
    long number = ErrBase;
    std::string description;
};
std::optional<ServiceError> ErrorOf(std::string_view reply);

// The unit text and default name of a channel's unit code (its leading number).
std::string UnitsOfCode(double code);
std::string DefaultNameOfCode(double code);
// The standard name of the zone a TZOffset selects; "" for the machine's zone.
std::string TimeZoneNameOf(int32_t tzOffset);

std::vector<Node> ParseAccounts(std::string_view reply);

struct DataRun {
    double start = 0;  // the beginning of the run's first interval
    std::vector<double> values;  // MISSING_VALUE for -1
};
std::vector<DataRun> ParseData(std::string_view reply);
long StoreData(clsLoadshape& profile, const std::vector<DataRun>& runs, double startDate, double stopDate);

int32_t ChannelSampleRate(const Node& site, const Node& channel);
std::shared_ptr<clsLoadshape> MakeProfile(const Node& site, const Node& channel, double startDate,
                                          const std::string& username, const std::string& password,
                                          bool isRefreshable);

}  // namespace metersmart
