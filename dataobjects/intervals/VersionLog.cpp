// The interval version log: one row per channel range a write changed.
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

// Writes a row for each changed channel of the main result set, carrying on past failures and
// returning the last one. The version ids come from the items, so they must have been allocated
// beforehand.
HRESULT StoreWriter::insert_intervalversionlogdata(ado::Recordset* rs, IntervalDaySet& set,
                                                         RequestedChannelSet::iterator first,
                                                         RequestedChannelSet::iterator end, int32_t activity) {
    return WithLocation(10014, [&]() -> HRESULT {
        context.log().Trace("insert_intervalversionlogdata 1");
        ado::Connection* c = context.mainConnection.Get();
        IntervalVersionLogFields fields;
        // Without a recordset the loop is skipped, but the failure is still logged at the end.
        HRESULT result = rs ? fields.Bind(*rs) : com::E_POINTER;
        bool added = false;
        for (auto it = first; rs && it != end; ++it) {
            const RequestedChannel& rc = it->second;
            for (const ResultChannel& r : rc.cutResults) {
                if (r.secondSet) continue;
                const DayEntry* day = set.get_day(r.row, false);
                if (!day || !TakesPart(day->state)) continue;
                // Items run parallel to channels by index. The second bound covers a result whose
                // items were never sized to match.
                for (size_t i = 0; i < r.channels.size() && i < r.items.size(); ++i) {
                    const ChannelEntry* ch = set.get_channel(r.row, r.channels[i], false);
                    const ResultChannelItem& item = r.items[i];
                    if (!ch || !TakesPart(ch->state)) continue;
                    // Skipped only when both ends are null, so a change with just one known end
                    // still gets its row.
                    if (item.changedStart.null && item.changedEnd.null) continue;
                    IntervalVersionLogRow row;
                    row.versionid = item.versionId;
                    row.entitytype.Set(0);
                    row.eid1.Set(rc.rid);
                    row.eid2.Set(rc.logicalchan);
                    // The update range is the part that changed, while the actual range below is
                    // the channel's whole extent.
                    row.updatestart = item.changedStart;
                    row.updateend = item.changedEnd;
                    row.actualstart.Set(ch->gmtStart);
                    row.actualend.Set(ch->gmtEnd);
                    row.updatetime.Set(tk_now_utc());
                    row.anychanged = item.existingChanged;
                    row.numiscchanged = item.counters[0];
                    row.numdatachanged = item.counters[1];
                    row.activity.Set(activity);
                    // A failed AddNew skips the write, since there is no new row to fill, but the
                    // edit event below is still raised.
                    HRESULT hr = AdoStep(context.log(), c, "preparing to add interval version log record",
                                         [&] { rs->AddNew(); });
                    if (hr != com::S_OK) {
                        result = hr;
                    } else {
                        // Set as soon as a row was begun, even if it is cancelled later, and it
                        // decides whether a batch update is worth sending.
                        added = true;
                        hr = WriteRowChecked(context.log(), fields, row);
                        if (hr == com::S_OK)
                            hr = AdoStep(context.log(), c, "inserting interval version log record",
                                         [&] { rs->Update(); });
                        if (hr != com::S_OK) {
                            result = hr;
                            // Clears the pending row before the next AddNew. Its own outcome is
                            // ignored, so the error that led here stays the reported one.
                            AdoStep(context.log(), c, "canceling insert of interval version log record",
                                    [&] { rs->CancelUpdate(); });
                        }
                    }
                    // The data was changed whether or not its version row was kept.
                    if (settings.dataEditEvents) {
                        // The event gets the same row as the log, so both describe one change with
                        // the same version id and ranges.
                        hr = log_data_edit_event(*day, *ch, row, activity);
                        if (hr != com::S_OK) result = hr;
                    }
                }
            }
        }
        fields.Release();
        // Unlike the validation log, this sends the batch even after some rows failed, so the rows
        // that were accepted are still stored.
        if (rs && settings.batchMode && added) {
            const HRESULT hr = AdoStep(context.log(), c, "performing batch update of interval version log ",
                                       [&] { rs->UpdateBatch(ado::adAffectAll); });
            if (hr != com::S_OK) result = hr;
        }
        // One summary line for the whole call. It shows only the last error, as each failure
        // replaces the one before.
        if (result != com::S_OK) {
            std::string text;
            StringAppendPrintf(text, "Error %lx while inserting interval version log records",
                               static_cast<int32_t>(result));
            context.log().Failure(text);
        }
        context.log().Trace("insert_intervalversionlogdata end");
        return result;
    });
}

}  // namespace intervals
