// Rows of combined cuts whose unit differs from the requested channel's are
// left out of a fetch: a meter change cannot span two units.
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

// Compares the unit of each channel a combined result names with the unit held for the request,
// and gives the row state -1 on a mismatch. Results of the second set are passed over.
void FetchPlanner::check_combined_cut_uom(RequestedChannelSet* channels, IntervalDaySet* set) {
    if (!channels || !set) return;
    context.log().Trace("Checking UOM for meter changes in combined cuts");
    for (auto& [key, rc] : *channels) {
        if (!rc.combined || rc.combinedResults.empty()) continue;
        for (const ResultChannel& r : rc.combinedResults) {
            if (r.secondSet) continue;
            for (int32_t index : r.channels) {
                const ChannelEntry* c = set->get_channel(r.row, index, false);
                const NullableLong unit = c ? c->uom : NullLong();
                // A missing unit on either side counts as a match, so a channel entry that cannot
                // be found, whose unit reads as null, does not exclude its row.
                if (rc.unit.null || unit.null || rc.unit.value == unit.value) continue;
                DayEntry* day = set->get_day(r.row, false);
                const std::string recorder = day ? day->texts[0] : std::string();
                std::string text;
                tessor::StringPrintf(text,
                                     "UOM mismatch between recorders '%s' and '%s' for channel %d.  Cannot span meter "
                                     "change.",
                                     rc.recorderText.c_str(), recorder.c_str(),
                                     c && !c->logicalchan.null ? c->logicalchan.value : -1);
                context.log().log_message(kLogData, text, day ? day->texts[0].c_str() : nullptr, -1, nullptr,
                                          day && !day->rid.null ? day->rid.value : -1, -1, -1, -1);
                if (day) day->state.Set(-1);
                // One mismatch settles the row, so its remaining channels go unchecked. The break
                // leaves just the channel loop; the next result is still examined.
                break;
            }
        }
    }
}

}  // namespace intervals
