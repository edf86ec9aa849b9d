/*
 * Turns the service's text replies into nodes, runs of readings and profiles. ParseAccounts and
 * ParseData both let ErrorOf look at the reply first and raise what it finds; otherwise they split
 * it into lines ended by CR LF and fields parted by "|". MakeProfile builds an empty profile from
 * a site and one of its channels, and StoreData later places parsed runs in it by time. The two
 * must agree on time: a run is stamped with the start of its first interval, while the profile
 * numbers samples by their end.
 */
#include "app/download/MeterSmartReplies.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/core/modTimeZone.h"
#include "app/download/ProfileBounds.h"
#include "app/download/ReplyText.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace metersmart {
namespace {

using replytext::Trim;

// One unit code of the service. An empty name means that the code supplies units but no default
// channel name.
struct UnitCode {
    int code;
    const char* units;
    const char* name;
};

constexpr UnitCode kUnitCodes[] = {
    {1, "kWh", ""},          {2, "%", "Humidity"},      {3, "kVARh", ""},       {4, "kVAh", ""},
    {5, "DegF", ""},         {6, "MWh", ""},            {7, "Volts", ""},       {8, "kVARh", ""},
    {9, "Min", ""},          {10, "Amps", ""},          {11, "Volts", ""},      {12, "Amps", ""},
    {13, "DegC", ""},        {14, "kVAR", ""},          {15, "kVAR", ""},       {16, "kVAR", ""},
    {17, "kWh", "kW-MPU"},   {18, "kWh", "kW-RE"},      {19, "unitless", "Ratio"},
    {20, "kWh", "LoLim"},    {21, "kWh", "UpLim"},      {22, "unitless", "StdDev"},
    {23, "unitless", "StdErr"}, {24, "unitless", "Variance"}, {25, "%", "% Err"},
    {26, "%", "% Cntr"},     {27, "kWh", "Mean"},       {28, "mVAR", ""},       {29, "kWh", "Average"},
    {31, "unitless", "Wgt Var"}, {32, "unitless", "SamSiz"}, {33, "cf", ""},    {34, "ccf", ""},
    {35, "psi", ""},         {36, "psi", ""},           {37, "unitless", "Sp Grv"}, {38, "BTU", ""},
    {39, "Therms", ""},      {40, "gpm", ""},           {42, "#", "Pulses"},    {78, "#", "Contrib"},
    {254, "kWh", "CBL"},     {255, "$/kWh", "RTP"},
};

// Compares as double, so a fractional code such as 1.5 matches no row instead of being cut to 1.
const UnitCode* findCode(double code) {
    for (const UnitCode& u : kUnitCodes)
        if (code == u.code) return &u;
    return nullptr;
}

// The classic whole-number conversion: a number, rounded half to even.
bool readWhole(std::string_view s, int32_t& out) {
    // Plain whole numbers take the short way; other numbers are rounded, 2.5 to 2 and 3.5 to 4.
    // When the text does not read or lies outside 32 bits, out is left untouched, and callers that
    // ignore the result rely on that to keep the field's default.
    long w = 0;
    if (replytext::ReadWhole(s, w)) {
        out = static_cast<int32_t>(w);
        return true;
    }
    double d = 0;
    if (!replytext::ReadNumber(s, d) || d < -2147483648.0 || d > 2147483647.0) return false;
    out = static_cast<int32_t>(std::nearbyint(d));
    return true;
}

bool startsWithErrorWord(std::string_view reply) {
    // The word must lie wholly within the first ten characters, so it can start at offset 5 at the
    // latest. An "Error" further into a reply does not count.
    return reply.substr(0, 10).find("Error") != std::string_view::npos;
}


}  // namespace

std::string Node::Key() const {
    // A site "12" gets "MS_12" and its channel "3" gets "MS_12.3", so equal channel numbers at
    // different sites do not clash.
    if (NodeType == nodetype::Site) return "MS_" + ID;
    return "MS_" + ParentID + "." + ID;
}

std::string Node::ChannelID() const {
    // A price channel is asked for by its own ID with "*1", without its site; channel "3" of site
    // "12" is asked for as "12*3".
    if (NodeType == nodetype::PriceChannel) return ID + "*1";
    return ParentID + "*" + ID;
}

std::optional<ServiceError> ErrorOf(std::string_view reply) {
    // For "Error 2|Bad password" the result is number ErrBase + 2 with the text "Bad password",
    // which the client takes for a login error. A reply without "|" keeps the default number and
    // is itself the text.
    if (!startsWithErrorWord(reply)) return std::nullopt;
    ServiceError e;
    std::vector<std::string_view> parts = replytext::Split(reply, "|");
    if (parts.size() < 2) {
        e.description = dlbounds::ServerText(reply);
        return e;
    }
    std::string_view head = parts[0];
    // Skips the six characters of "Error " to reach the number. The size test comes first because
    // substr throws when it starts past the end.
    double n = head.size() > 6 ? replytext::LeadingNumber(head.substr(6)) : 0;
    // A number whose sum does not fit an error number keeps the plain 50000.
    if (n >= 0 && n <= static_cast<double>(std::numeric_limits<int32_t>::max() - ErrBase))
        e.number = ErrBase + static_cast<long>(n);
    e.description = dlbounds::ServerText(Trim(parts[1]));
    return e;
}

std::string UnitsOfCode(double code) {
    const UnitCode* u = findCode(code);
    // Codes absent from the table, 30 and 41 among them, give "unknown" rather than an error.
    return u ? u->units : "unknown";
}

std::string DefaultNameOfCode(double code) {
    const UnitCode* u = findCode(code);
    return u ? u->name : "";
}

std::string TimeZoneNameOf(int32_t tzOffset) {
    // The offsets are minutes from Central time, so -60 is Mountain. Any other offset gives "",
    // and MakeProfile then takes the current time zone.
    switch (tzOffset) {
    case -120: return "Pacific Standard Time";
    case -60: return "Mountain Standard Time";
    case 0: return "Central Standard Time";
    case 60: return "Eastern Standard Time";
    case 120: return "Atlantic Standard Time";
    default: return {};
    }
}

std::vector<Node> ParseAccounts(std::string_view reply) {
    if (auto e = ErrorOf(reply)) throw RuntimeError(e->number, e->description);
    std::vector<Node> nodes;
    std::unordered_set<std::string> keys;
    auto add = [&](Node n) {
        std::string key = n.Key();
        // Keys must be unique over the whole reply; a second node with the same key fails the
        // whole parse instead of replacing the first.
        if (!keys.insert(key).second)
            throw RuntimeError(vberr::KeyInUse, "The account information lists \"" + key + "\" twice.");
        nodes.push_back(std::move(n));
    };
    std::vector<std::string_view> lines = replytext::Split(reply, "\r\n");
    std::vector<std::string_view> f;
    for (size_t li = 0; li < lines.size(); ++li) {
        replytext::SplitInto(lines[li], '|', f);
        // Short lines, blank ones included, are passed over. Lines whose type is neither site nor
        // channel are dropped further down, also without an error.
        if (f.size() < 4) continue;
        for (auto& field : f) field = Trim(field);
        Node n;
        n.ID = std::string(f[0]);
        n.Name = std::string(f[1]);
        readWhole(f[2], n.NodeType);
        n.ParentID = std::string(f[3]);
        const std::string where = "line " + std::to_string(li + 1);
        if (n.NodeType == nodetype::Site) {
            if (f.size() < 17)
                throw RuntimeError(vberr::SubscriptRange, "The account information's " + where + " is a site of " +
                                                              std::to_string(f.size()) + " fields; 17 are expected.");
            n.Address = std::string(f[4]);
            n.City = std::string(f[5]);
            n.State = std::string(f[6]);
            n.Zipcode = std::string(f[7]);
            n.Country = std::string(f[8]);
            n.DST = f[9].size() == 1 && (f[9][0] == 'Y' || f[9][0] == 'y');
            readWhole(f[10], n.TZOffset);
            readWhole(f[11], n.Intervals);
            double d = 0;
            // A date that does not read leaves the node's default in place; one that does loses
            // its time of day.
            if (replytext::ReadDateTime(f[12], d)) n.StartDate = std::floor(d);
            if (replytext::ReadDateTime(f[13], d)) n.EndDate = std::floor(d);
            double channels = replytext::LeadingNumber(f[14]);
            if (channels >= -2147483648.0 && channels <= 2147483647.0)
                n.NumOfChannels = static_cast<int32_t>(std::nearbyint(channels));
            n.RTPID = std::string(f[15]);
            n.RTSPID = std::string(f[16]);
            // Copied before the move below empties n. The site goes in first, so its price
            // channels follow it in the list.
            const std::string siteID = n.ID, rtp = n.RTPID, rtsp = n.RTSPID;
            add(std::move(n));
            // The site's line names its price channels only by ID, so nodes are made for them
            // here; an empty ID means the site has none of that kind.
            for (const auto& [id, name] : {std::pair{rtp, "RTP"}, std::pair{rtsp, "RTSP"}}) {
                if (id.empty()) continue;
                Node price;
                price.ID = id;
                price.Name = name;
                price.NodeType = nodetype::PriceChannel;
                price.ParentID = siteID;
                price.Units = "$/kWh";
                add(std::move(price));
            }
        } else if (n.NodeType == nodetype::Channel) {
            if (f.size() < 6)
                throw RuntimeError(vberr::SubscriptRange, "The account information's " + where +
                                                              " is a channel of " + std::to_string(f.size()) +
                                                              " fields; 6 are expected.");
            // Channel 80 changes type before it is added, which makes ChannelSampleRate treat it
            // as hourly whatever the site reports.
            if (n.ID == "80") n.NodeType = nodetype::BaselineChannel;
            double code = replytext::LeadingNumber(f[4]);
            n.Units = UnitsOfCode(code);
            if (n.Name.empty()) n.Name = DefaultNameOfCode(code);
            n.SetID = std::string(f[5]);
            add(std::move(n));
        }
    }
    // A reply without one usable record is taken for a message from the server and raised as the
    // error's text.
    if (nodes.empty()) throw RuntimeError(ErrBase, dlbounds::ServerText(reply));
    return nodes;
}

std::vector<DataRun> ParseData(std::string_view reply) {
    if (auto e = ErrorOf(reply)) throw RuntimeError(e->number, e->description);
    // Data has at least a header line ended by CR LF, so a reply without a line end is taken for a
    // message.
    if (reply.find("\r\n") == std::string_view::npos) throw RuntimeError(ErrBase, dlbounds::ServerText(reply));
    std::vector<DataRun> runs;
    std::vector<std::string_view> f;
    size_t pos = reply.find("\r\n") + 2;  // the header line is not read
    long lineNo = 1;
    while (pos < reply.size()) {
        size_t end = reply.find("\r\n", pos);
        // The last line may lack its CR LF. In that case pos ends up past the size, which the
        // loop's test allows for.
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(pos, end - pos);
        pos = end + 2;
        ++lineNo;
        if (line.empty()) continue;
        replytext::SplitInto(line, '|', f);
        if (f.size() < 2) continue;
        auto bad = [&](std::string_view what, std::string_view text) {
            return RuntimeError(vberr::TypeMismatch, "Line " + std::to_string(lineNo) + " of the data: " +
                                                         std::string(what) + " \"" + replytext::Excerpt(text, 40) +
                                                         "\" does not read.");
        };
        DataRun run;
        if (!replytext::ReadDateTime(Trim(f[0]), run.start)) throw bad("the time", f[0]);
        run.values.reserve(f.size() - 1);
        for (size_t i = 1; i < f.size(); ++i) {
            std::string_view pair = f[i];
            size_t comma = pair.find(',');
            // A reading is a value and a flag with exactly one comma between them. Other fields
            // are skipped, such as the empty one after a closing "|".
            if (comma == std::string_view::npos || pair.find(',', comma + 1) != std::string_view::npos) continue;
            double v = 0;
            long flag = 0;
            if (!replytext::ReadNumber(Trim(pair.substr(0, comma)), v)) throw bad("the value", pair);
            // The flag has to read as a whole number, but its value is not kept.
            if (!replytext::ReadWhole(Trim(pair.substr(comma + 1)), flag)) throw bad("the flag", pair);
            // The service writes -1 for a reading it lacks, so "5.2,0|-1,0" gives 5.2 and then
            // MISSING_VALUE.
            run.values.push_back(v == -1 ? MISSING_VALUE : v);
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

long StoreData(clsLoadshape& profile, const std::vector<DataRun>& runs, double startDate, double stopDate) {
    if (profile.SampleRate() <= 0) throw RuntimeError(vberr::InvalidCall, "The profile has no sample rate.");
    const double rate = profile.SampleRate();
    const double step = rate / 86400.0;
    // The window is the requested days and one more on each side. For the single day 45292 it runs
    // from 45291 up to, but not including, 45294.
    const double from = std::floor(startDate) - 1, to = std::floor(stopDate) + 2;
    long refused = 0;
    for (const DataRun& run : runs) {
        // The start of the run's last interval. The test for an empty run keeps the unsigned
        // size() - 1 from wrapping round to a huge number.
        const double last = run.start + step * static_cast<double>(run.values.empty() ? 0 : run.values.size() - 1);
        int32_t n = 0;
        // One step is added because samples are numbered by the end of their interval. Zero stands
        // for no such sample, so a run outside the window and one SampleNum cannot place both go
        // to the slower loop.
        if (run.start >= from && last < to) n = profile.SampleNum(run.start + step, false);
        if (n == 0) {
            // Partly outside: each interval on its own.
            for (size_t i = 0; i < run.values.size(); ++i) {
                double t = run.start + step * static_cast<double>(i);
                if (t < from || t >= to) {
                    ++refused;
                    continue;
                }
                // Looked up afresh for each reading, so those that fit are stored while their
                // neighbours are counted as refused.
                int32_t k = profile.SampleNum(t + step, false);
                if (k == 0) {
                    ++refused;
                    continue;
                }
                profile.Data(k, DemandFlag::Raw, false, run.values[i]);
            }
            continue;
        }
        // A run that fits needs one lookup only: its readings follow each other without gaps, so
        // counting up from the first sample is enough.
        for (double v : run.values) {
            int32_t k = n;
            profile.Data(k, DemandFlag::Raw, false, v);
            // Storing before the start moved it; the next sample follows the one just stored.
            n = k + 1;
        }
    }
    return refused;
}

int32_t ChannelSampleRate(const Node& site, const Node& channel) {
    // Price and baseline channels are hourly whatever the site's intervals are, so a site with an
    // odd count can still supply them.
    if (channel.NodeType == nodetype::PriceChannel || channel.NodeType == nodetype::BaselineChannel) return 3600;
    // The test for zero comes first, as it guards the division. Four intervals an hour give 900
    // seconds; seven leave a remainder of 2 and are refused.
    if (site.Intervals <= 0 || 3600 % site.Intervals != 0) {
        std::string name = site.Name.empty() ? site.ID : site.Name;
        throw RuntimeError(vberr::InvalidCall, "The site \"" + name + "\" reports " + std::to_string(site.Intervals) +
                                                   " intervals an hour, which do not divide the hour; its channels "
                                                   "cannot be downloaded.");
    }
    return 3600 / site.Intervals;
}

std::shared_ptr<clsLoadshape> MakeProfile(const Node& site, const Node& channel, double startDate,
                                          const std::string& username, const std::string& password,
                                          bool isRefreshable) {
    auto p = std::make_shared<clsLoadshape>();
    auto source = std::make_shared<clsSourceMeterSmart>();
    p->Source(source);
    // A site without a name is shown by its ID, while Customer below stays empty.
    p->Title1 = site.Name.empty() ? site.ID : site.Name;
    p->Title2 = channel.Name + " (" + channel.Units + ")";
    p->Title3 = channel.NodeType == nodetype::PriceChannel ? site.ID + "*1" : site.ID + "*" + channel.ID;
    p->Customer = site.Name;
    p->ServiceAddress = site.Address;
    p->ServiceCity = site.City;
    p->ServiceState = site.State;
    p->ServiceZipcode = site.Zipcode;
    p->ServiceCountry = site.Country;
    p->ObserveDST(site.DST);
    std::string zone = TimeZoneNameOf(site.TZOffset);
    clsTimeZoneRef tz = zone.empty() ? modTimeZone::GetCurrentTimeZone() : modTimeZone::LoadTimeZone(zone);
    if (tz) p->TimeZone(tz);
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    // Raises for a site whose intervals do not divide the hour, in which case no profile is
    // returned.
    const int32_t rate = ChannelSampleRate(site, channel);
    p->SampleRate(rate);
    // Added on the clock: before 1900 a date's fraction counts backwards.
    p->StartTime(oledate::FromLinearSeconds(oledate::ToLinearSeconds(startDate == 0 ? site.StartDate : startDate) + rate));
    p->Units(modUnit::FindUnit(channel.Units));
    // RequestData later reads the channel and the credentials from the source, not from the node,
    // so they have to be complete here.
    source->ID = channel.ChannelID();
    source->Username = username;
    source->Password = password;
    source->IsRefreshable = isRefreshable;
    return p;
}

}  // namespace metersmart
