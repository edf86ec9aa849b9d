// A list of data queries planned and fetched into a day set.
#include "dataobjects/intervals/DataQuery.h"

#include <cstdio>

#include "dataobjects/intervals/IntervalDataStore.h"

namespace intervals {

HRESULT IntervalDataStore::fetch_data_query(bool localDates, int32_t count, const DataQuery* queries,
                                            IntervalDaySet* set, RequestedChannelSet* channels, bool forUpdate,
                                            com::Ptr<ado::Recordset>* out) {
    return RunAtLocation(10004, [&]() -> HRESULT {
        FetchPlan plan;
        for (int32_t i = 0; queries && i < count; ++i) {
            const DataQuery& q = queries[i];
            FetchPlanEntry& e = plan.emplace_back();
            e.kind = q.kind;
            e.id = q.id;
            e.logicalchan = q.logicalchan;
            e.allChannels = q.allChannels;
            e.secondFlag = q.secondFlag;
            e.storedVirtualOnly = q.storedVirtualOnly;
            e.mode = q.mode;
            e.mode2 = q.mode2;
            e.logicalChannels = q.logicalChannels;
            e.channelTypes = q.channelTypes;
            FetchPlanRange& r = e.ranges.emplace_back();
            r.type = 0;
            r.start = q.start;
            r.end = q.end;
            r.startDst = q.startDst;
            r.endDst = q.endDst;
            r.state = -1;
            r.rangeFlag = q.rangeFlag;
            r.calcRequest = 0;
        }
        return RunAtLocation(10037, [&]() -> HRESULT {
            AccountRangeLinks work;
            AccountContextMap accounts;
            IntervalDaySet second(false);
            CalculatedChannels calculated;
            IntervalDaySet ownSet;
            RequestedChannelSet ownChannels;
            IntervalDaySet& main = set ? *set : ownSet;
            RequestedChannelSet& planned = channels ? *channels : ownChannels;
            HRESULT hr = setup_results(localDates, plan, &main, &second, planned, &calculated, &work, &accounts);
            if (hr < 0) {
                char text[96];
                std::snprintf(text, sizeof text, "Failure identifying inputs to data query (error code %x)",
                              static_cast<unsigned>(hr));
                log_.log_message(kLogData, text, nullptr, -1, nullptr, 0, -1, -1, -1);
                return hr;
            }
            check_combined_cut_uom(&planned, &main);
            hr = fetch_intervals2(main, second, planned, calculated, work, accounts, {}, forUpdate, out);
            return hr < 0 ? hr : com::S_OK;
        });
    });
}

}  // namespace intervals
