/*
 * Runs the planner's unit check on a requested channel whose results are combined over several
 * recorders. The three recorder rows are built by hand without a database, and the channel's
 * combined results point at them by row and channel index. The check is seen in two places: the
 * messages it sends to the log callback and the state of the row it leaves out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "toolkit/runtime/tk.h"

namespace {

using intervals::IntervalDaySet;
using intervals::LogMessage;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;

TEST(CombinedCuts, AMemberInAnotherUnitIsLeftOutWithOneMessageARow) {
    const int32_t kwh = tk_unit_parse("kWh"), kvarh = tk_unit_parse("kvarh");
    ASSERT_GT(kwh, 0);
    ASSERT_GT(kvarh, 0);
    IntervalDaySet set;
    const char* recorders[] = {"OLD", "NEW", "THIRD"};
    for (int r = 0; r < 3; ++r) {
        intervals::DayEntry* day = set.get_day(r, true);
        day->texts[0] = recorders[r];
        day->rid.Set(100 + r);
        day->state.Set(0);
        for (int i = 0; i < 2; ++i) {
            intervals::ChannelEntry* c = set.get_channel(r, i, true);
            c->logicalchan.Set(i + 1);
            c->uom.Set(r == 1 ? kvarh : kwh);
        }
    }
    // Row 2 now has kWh on its first channel and no unit on its second, so a null unit meets units
    // that are set.
    set.get_channel(2, 1, false)->uom = intervals::NullLong();
    RequestedChannelSet channels;
    intervals::RequestedChannel& rc = channels[{100, 1}];
    rc.recorderText = "OLD";
    rc.unit.Set(kwh);
    rc.combined = true;
    for (int r = 0; r < 3; ++r) {
        ResultChannel m;
        m.row = r;
        m.channels = {0, 1};
        rc.combinedResults.push_back(m);
    }
    std::vector<LogMessage> log;
    intervals::IntervalDataStore store;
    store.context.log().SetCallback(&intervalstest::CaptureLog, &log);
    // A null channel map is accepted. It must also log nothing, or the count of one below would
    // fail.
    store.planner.check_combined_cut_uom(nullptr, &set);
    store.planner.check_combined_cut_uom(&channels, &set);

    // Row 1 has kvarh on both of its channels, yet one message is expected, and it names channel
    // 1.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "UOM mismatch between recorders 'OLD' and 'NEW' for channel 1.  Cannot span meter change.");
    EXPECT_EQ(log[0].level, 0x1000);
    EXPECT_STREQ(log[0].recorderText, "NEW");
    EXPECT_EQ(set.get_day(1, false)->state.value, -1);
    EXPECT_EQ(set.get_day(0, false)->state.value, 0);
    EXPECT_EQ(set.get_day(2, false)->state.value, 0) << "a null unit is no mismatch";

    rc.combined = false;
    // The state is put back but the log is not emptied, so its size has to stay at 1.
    set.get_day(1, false)->state.Set(0);
    store.planner.check_combined_cut_uom(&channels, &set);
    EXPECT_EQ(log.size(), 1u) << "only combined channels are checked";
}

}  // namespace
