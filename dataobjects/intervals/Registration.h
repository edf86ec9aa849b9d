#pragma once
// How planning places channels into a plan: result slots in a day set
// (`AssignResultSlot`), the records channel registration keeps, and the
// meter-socket records. The registration itself and the socket expansion
// are members of IntervalDataStore (Registration.cpp).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/oleaut/Variant.h"

namespace ado {
class Recordset;
}

namespace intervals {

// What a registered channel row tells the owner of its plan entry.
struct ChannelMatch {
    NullableLong intervallength = NullLong();
    NullableLong uom = NullLong();
    int32_t timeZone = -1;
    // The socket window the channel was registered over; null without a socket.
    NullableDateRange window;
};

// What registration reads of a plan entry.
struct RegistrationEntry {
    int32_t kind = -1;  // 1 a calculation input, 5 a billing-cycle cut (id: the cut), 6 an account
    int32_t id = -1;
    int32_t mode = 0;   // 0 direct, 1 expanded over the socket by recorder, 2 by channel
    int32_t mode2 = 0;  // 1: clip to the socket window; 2: clip, and only the occupant gets slots
    bool flag2 = false;
    // Kinds 1 and 6: the entry's own bookkeeping of each channel it matched.
    std::function<void(RequestedChannel&, const ChannelMatch&)> matched;
};

// The values of one channel-query row that registration keeps, as read.
struct ChannelRowKey {
    Variant rid, recid, logicalchan, timeid, aid, cid, pid, acctid, name, recdesc, erecid, uom;
    // The current row's columns of these names; a missing one stays Empty.
    void Read(ado::Recordset& rs);
};

// A value of an integer kind or a numeric text; false for Null, Empty or anything else.
bool IntegerOf(const Variant& v, int32_t* out);

// What a calculation input learns from the channels it matched.
struct ChannelRequestTotals {
    int32_t forcedLength = -1;
    int32_t intervalLength = -1;  // the smallest positive length matched
    int32_t summedUnit = -1;      // 1 every unit summed, 0 none, -2 mixed
    bool inputsZones = false;     // every input keeps its recorder's zone
    int32_t dstFlag = -1;         // 1 / 0 the inputs observe daylight saving or not, 2 mixed
    int32_t timeZone = -1;
};

// Registration's keys of the planners (ordered: first, second, then the date, null first).
struct ChannelRangeKey {
    int32_t first = -1, second = -1;
    NullableDate date = NullDate();
    bool operator<(const ChannelRangeKey& o) const;
};

struct ChannelMatchRecord {
    int32_t a = 0, b = 0, c = 0;
    double factor = 1.0;
    NullableDouble value = NullDouble(0);
    int32_t d = 0;
};

// A recorder that occupied a socket, with its windows (each once).
struct SocketMember {
    int32_t rid = -1;
    std::vector<NullableDateRange> windows;
    void AddWindow(const NullableDateRange& w);
};
using SocketMemberMap = std::map<int32_t, SocketMember>;

// The current occupant's requested channel and its main-set result channel
// (the sink the other members' intervals are assembled into).
struct SocketSink {
    int32_t rid = -1, logicalchan = -1;
    bool assigned = false;
    ResultChannel sink;
};

// The virtual requested channels whose planning changed, by key.
using CalculatedChannels = std::set<std::pair<int32_t, int32_t>>;

// Finds or makes the result row and channel of a request in `set`: `row`
// and `chan` in and out (-1: choose / make). `key` is the second-set mark
// the result channels that belong together share. Answers whether a slot
// was made or its range changed (also into `changed`); `out` receives a
// copy of the result channel that names the slot.
bool AssignResultSlot(IntervalDaySet& set, int32_t& row, int32_t& chan, double start, double end, bool local,
                      RequestedChannelSet& channels, RequestedChannel& current, bool key, bool search, int32_t kind,
                      bool* changed = nullptr, ResultChannel* out = nullptr);

}  // namespace intervals
