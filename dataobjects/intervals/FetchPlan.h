#pragma once
// The fetch plan: what planning is asked for (a specifier, a recorder, one
// recorder channel, an account) over which ranges, and the records the
// account entries share across a plan.
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "dataobjects/core/Nullable.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/com/Com.h"

namespace intervals {

struct ChannelRequest;
struct ChannelSpecText;
struct FetchPlanEntry;
struct FetchPlanRange;
struct AccountRangeContext;

// Ties an account range to the demand value the fetch computes for it.
struct AccountRangeLink {
    FetchPlanEntry* entry = nullptr;
    FetchPlanRange* range = nullptr;
    int32_t status = 0;  // -1: no account channel covers the range
    NullableDouble value = NullDouble();
};

// A daily time window of a demand range, in the account's local time: times
// of day as fractions of a day. An end at or before the start runs past
// midnight into the next day (0 to 0 is the whole day); the day mask
// (IsDaySelected) is tested on the day the window opens.
struct DailyWindow {
    double start = 0.0;
    double end = 0.0;
    int32_t dayMask = 0xFF;
};

struct FetchPlanRange {
    // 0 from requests and data queries; 1 to 5 account ranges.
    int32_t type = -1;
    double start = 0.0;
    double end = 0.0;
    int32_t startDst = -1;
    int32_t endDst = -1;
    uint8_t flag = 0;
    // The third is the range code of an account range (2, 21, ...).
    int32_t ids[3] = {-1, -1, -1};
    int32_t count = 0;            // N of the averaged largest demand values
    int32_t intervalLength = -1;  // of an account range's demand intervals
    int32_t state = -1;
    uint8_t rangeFlag = 0;
    uint8_t calcRequest = 0;
    int32_t status = -1;  // 8: a stretch already calculated
    std::vector<AccountRangeLink*> links;
    std::vector<AccountRangeLink*> contextLinks;
    // Types 3 and 5 count only demand intervals inside these windows; the
    // holidays (local days, as SetHolidays keeps them) serve the day masks.
    std::vector<DailyWindow> windows;
    std::vector<double> holidays;

    // A contributor range places its channel in the second set only.
    bool Contributor() const { return calcRequest != 0 || (type >= 1 && type <= 5); }
};

struct FetchPlanEntry {
    // 0 recorder, 1 channel request, 2 recorder channel, 3 account,
    // 4 specifier record, 5 cycle cut, 6 account ranges.
    int32_t kind = -1;
    int32_t id = -1;
    int32_t logicalchan = -1;  // the recorder id for kind 5
    uint8_t allChannels = 0;
    uint8_t secondFlag = 0;
    uint8_t storedVirtualOnly = 0;
    int32_t mode = 0;   // 1 socket at recorder level, 2 at channel level
    int32_t mode2 = 0;  // 1 or 2 clips a socket row's range to its window
    std::vector<int32_t> logicalChannels;
    std::vector<int32_t> channelTypes;
    std::list<FetchPlanRange> ranges;
    int32_t count = 0;
    int32_t spareId = -1;
    com::HRESULT result = com::S_OK;

    // What the id names for kinds 1, 4 and 6.
    ChannelRequest* request = nullptr;
    ChannelSpecText* spec = nullptr;
    AccountRangeContext* account = nullptr;
    // Identifies the entry in the queryptr column of its channel rows.
    int32_t handle = 0;
};

using FetchPlan = std::list<FetchPlanEntry>;

// A member channel of an account context, with the socket window it came
// through (null without a socket).
struct AccountMember {
    ChannelMatchRecord record;
    NullableDateRange window;
};

// Where an account range was registered as a result row and channel.
struct AccountRangeRecord {
    bool reuse = false;
    int32_t row = -1;
    int32_t channel = -1;
};

// One per account of a plan; the account's entries share it.
struct AccountRangeContext {
    explicit AccountRangeContext(int32_t aid = -1) : accountId(aid) {}
    int32_t accountId = -1;
    NullableLong intervalLength{0};
    NullableLong timeZone{-1};
    int32_t done = 0;
    std::map<std::pair<int32_t, int32_t>, AccountMember> members;
    // (group, kind code) -> range start -> record.
    std::map<std::pair<int32_t, int32_t>, std::multimap<double, AccountRangeRecord>> ranges;
    std::vector<AccountRangeLink*> links;
};

// The plan's account contexts by account id, and the links of their ranges.
using AccountContextMap = std::map<int32_t, AccountRangeContext>;
using AccountRangeLinks = std::list<AccountRangeLink>;

}  // namespace intervals
