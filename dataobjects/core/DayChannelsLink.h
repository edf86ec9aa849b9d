#pragma once
// Where the interval days and the entity classes meet. The days hand out the
// channels of their recorder (or account) as the entity library's Channels
// collection and read each channel's layout from it, through a DayChannels
// made by the maker the entity library registers when it loads. The days
// name none of the entity classes.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/Com.h"

namespace tessor {

class DataEngine;
struct IChannels;

// The channels the days cover: an account's (or -1) or a recorder's (or -1),
// inactive ones too or not, over the whole days of the range.
struct DayChannelSelection {
    std::int32_t accountId = -1;
    std::int32_t recorderKey = -1;
    bool inactiveToo = false;
    double startDay = -1.0;
    double endDay = -1.0;
};

// One channel as the days lay out its intervals.
struct DayChannelLayout {
    std::int32_t recorderId = -1;
    std::int32_t logicalChannel = -1;
    std::int32_t physicalChannel = -1;
    std::int32_t intervalLength = 0;  // seconds
    std::int32_t uom = 0;
    double pulseMultiplier = 0;
    double pulseOffset = 0;
};

// The selected channels: one collection for the life of this object.
class DayChannels {
public:
    virtual ~DayChannels() = default;
    // A new reference to the collection, as its interface or its dispatch side.
    virtual com::HRESULT Collection(IChannels** out) = 0;
    virtual com::HRESULT Collection(com::IDispatch** out) = 0;
    // Each channel's layout in the collection's order. False when the
    // collection or its walk does not open; else `complete` is false when a
    // channel does not read (`out` then holds those before it).
    virtual bool ReadLayouts(std::vector<DayChannelLayout>& out, bool* complete) = 0;
};

using DayChannelsMaker = std::unique_ptr<DayChannels> (*)(DataEngine* engine, const DayChannelSelection& selection);

// The entity library registers its maker when it loads; answers the maker
// registered before (null: none).
DayChannelsMaker RegisterDayChannelsMaker(DayChannelsMaker maker);
// Null when no maker is registered.
std::unique_ptr<DayChannels> MakeDayChannels(DataEngine* engine, const DayChannelSelection& selection);

}  // namespace tessor
