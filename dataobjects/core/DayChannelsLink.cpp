/*
 * Keeps one process-wide maker function, which registration swaps and each request for channels
 * calls.
 */
#include "dataobjects/core/DayChannelsLink.h"

#include <atomic>

namespace tessor {

namespace {

std::atomic<DayChannelsMaker> g_dayChannelsMaker{nullptr};

}  // namespace

DayChannelsMaker RegisterDayChannelsMaker(DayChannelsMaker maker) { return g_dayChannelsMaker.exchange(maker); }

std::unique_ptr<DayChannels> MakeDayChannels(DataEngine* engine, const DayChannelSelection& selection) {
    // Loaded once, so the null test and the call use the same pointer.
    const DayChannelsMaker maker = g_dayChannelsMaker.load();
    return maker ? maker(engine, selection) : nullptr;
}

}  // namespace tessor
