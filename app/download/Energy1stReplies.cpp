/*
 * Turns a metering service's text replies into tree nodes and readings, and writes the readings
 * into a load profile. The parsers skip a record with the wrong number of fields but throw on a
 * field that does not read, so a caller gets the whole list or nothing. Readings go through three
 * steps in order: ParseReadings makes them, Admit drops those out of range or off the sample
 * times, and StoreReadings writes what is left. StoreReadings does not repeat Admit's tests on
 * single readings, so Admit has to run first.
 */
#include "app/download/Energy1stReplies.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/download/ProfileBounds.h"
#include "app/download/ReplyText.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace energy1st {
namespace {

constexpr std::string_view kSeparator = "\n<br>";

bool readWhole(std::string_view s, int32_t& out) {
    long w = 0;
    if (!replytext::ReadWhole(replytext::Trim(s), w)) return false;
    out = static_cast<int32_t>(w);
    return true;
}

RuntimeError notRead(const char* what, size_t record, std::string_view text) {
    return RuntimeError(vberr::TypeMismatch, "Record " + std::to_string(record) + " of the " + what +
                                                 " does not read: \"" + replytext::Excerpt(text, 60) + "\".");
}

}  // namespace

std::string TreeNode::Key() const { return std::to_string(ID) + ";" + std::to_string(NodeType); }
std::string TreeNode::ParentKey() const { return std::to_string(ParentID) + ";" + std::to_string(ParentType); }

bool IsErrorReply(std::string_view reply) {
    // The length limit keeps a long tree reply that has "Error" inside a node name from being
    // taken for an error.
    return reply.size() < 64 && reply.find("Error") != std::string_view::npos;
}

std::vector<std::string_view> Records(std::string_view reply) { return replytext::Split(reply, kSeparator); }

bool HasRecords(std::string_view reply) { return reply.find(kSeparator) != std::string_view::npos; }

std::vector<TreeNode> ParseTree(std::string_view reply) {
    std::vector<TreeNode> nodes;
    std::unordered_set<std::string> keys;
    std::vector<std::string_view> records = Records(reply);
    std::vector<std::string_view> f;
    for (size_t i = 0; i < records.size(); ++i) {
        replytext::SplitInto(records[i], ';', f);
        if (f.size() != 5) continue;
        TreeNode n;
        if (!readWhole(f[0], n.ID) || !readWhole(f[2], n.NodeType) || !readWhole(f[3], n.ParentID) ||
            !readWhole(f[4], n.ParentType))
            throw notRead("node tree", i + 1, records[i]);
        n.Name = std::string(replytext::Trim(f[1]));
        // A ParentID of 0 marks a root. Otherwise "7;Main;3;2;2" needs an earlier record with ID 2
        // and NodeType 2, as its ParentKey is "2;2". The test comes before the node's own key is
        // added, so a node that names itself as parent is refused too.
        if (n.ParentID != 0 && !keys.count(n.ParentKey()))
            throw RuntimeError(vberr::SubscriptRange, "Record " + std::to_string(i + 1) +
                                                          " of the node tree names a parent (" + n.ParentKey() +
                                                          ") not listed before it.");
        // The key joins ID and type, so the same ID may occur once under each type.
        if (!keys.insert(n.Key()).second)
            throw RuntimeError(vberr::KeyInUse, "Record " + std::to_string(i + 1) + " of the node tree repeats the node " +
                                                    n.Key() + ".");
        nodes.push_back(std::move(n));
    }
    return nodes;
}

std::string ImageKey(const TreeNode& node) {
    switch (node.NodeType) {
    case 1: return "PROVIDER";
    case 2: return "ACCOUNT";
    case 3: return "SITE";
    case 4: return "GATEWAY";
    case 5:
    case 6: return "METER";
    // A group of type 8 takes its image from what it hangs under, not from its own type alone.
    case 8:
        if (node.ParentType == 1 || node.ParentType == 2) return "SITEGROUP";
        if (node.ParentType == 3) return "METERGROUP";
        return {};
    default: return {};
    }
}

std::vector<Reading> ParseReadings(std::string_view reply) {
    std::vector<Reading> readings;
    std::vector<std::string_view> f;
    // Starting at the first separator passes over the header. The count starts at 1 for that
    // header, so the first record read here is number 2 in an error text.
    size_t pos = reply.find(kSeparator);
    size_t record = 1;
    while (pos != std::string_view::npos) {
        pos += kSeparator.size();
        size_t end = reply.find(kSeparator, pos);
        std::string_view rec = reply.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        ++record;
        // Moved on before the field count is tested, so that a skipped record cannot hold the loop
        // in place.
        pos = end;
        replytext::SplitInto(rec, ';', f);
        if (f.size() != 3) continue;
        Reading r;
        long flag = 0;
        if (!replytext::ReadDateTime(replytext::Trim(f[0]), r.time) ||
            !replytext::ReadNumber(replytext::Trim(f[1]), r.value) ||
            !replytext::ReadWhole(replytext::Trim(f[2]), flag))
            throw notRead("readings", record, rec);
        readings.push_back(r);
    }
    return readings;
}

long Admit(std::vector<Reading>& readings, double today) {
    // The upper limit is the midnight that ends tomorrow, itself included: a today of 45000.6
    // gives 45002.
    const double first = oledate::DateSerial(1990, 1, 1), last = std::floor(today) + 2;
    size_t kept = 0;
    for (const Reading& r : readings) {
        bool ok = r.time >= first && r.time <= last;
        if (ok) {
            // Whole seconds of the day, on a quarter-hour.
            double seconds = std::round((r.time - std::floor(r.time)) * 86400.0);
            // 00:15 is 1/96 of a day and need not come back as exactly 900 seconds, hence the
            // rounding before this test. 00:10 gives 600 and is refused.
            ok = std::fmod(seconds, SampleRate) == 0;
        }
        // Kept readings move to the front in their old order; kept never passes the reading being
        // looked at, so none is overwritten unread.
        if (ok) readings[kept++] = r;
    }
    long refused = static_cast<long>(readings.size() - kept);
    readings.resize(kept);
    return refused;
}

void StoreReadings(clsLoadshape& profile, const std::vector<Reading>& readings) {
    if (profile.SampleRate() <= 0) throw RuntimeError(vberr::InvalidCall, "The profile has no sample rate.");
    // Must come before the search below, whose iterators could not be dereferenced for an empty
    // list.
    if (readings.empty()) return;
    const auto [earliest, latest] = std::minmax_element(
        readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.time < b.time; });
    dlbounds::CheckSpan(dlbounds::ChannelOf(profile), profile, earliest->time, latest->time);
    // The profile grows to the earliest reading once, not one sample per
    // reading stepping back; then every reading in order (the last of a time wins).
    if (int32_t n = profile.SampleNum(earliest->time, false); n < 1 && n != 0)
        profile.Data(n, DemandFlag::Raw, false, earliest->value);
    for (const Reading& r : readings) {
        // Asked again for each reading, after the growth above, instead of reusing a number taken
        // before it.
        int32_t n = profile.SampleNum(r.time, false);
        if (n == 0) continue;
        profile.Data(n, DemandFlag::Raw, false, r.value);
    }
}

}  // namespace energy1st
