/*
 * Checks how update_datarange widens the stored datastart and dataend of recorderchan rows to the
 * channel entries it is given, limited by a clip range. Entry fills set_ with a channel entry and
 * channels_ with a cut result that points to it by row and index, and Stored reads the outcome
 * back from the table.
 */
#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"

namespace {

using namespace intervals;
using namespace intervalstest;

class ChannelRanges : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute(kRecorderChanDdl);
    }
    void Entry(int row, int index, int rid, int chan, double start, double end, bool second = false) {
        set_.get_day(row, true)->rid.Set(rid);
        ChannelEntry* c = set_.get_channel(row, index, true);
        c->logicalchan.Set(chan);
        c->gmtStart = start;
        c->gmtEnd = end;
        // Further calls for one rid and channel add to the same request, so its range can come
        // from entries in more than one result row.
        RequestedChannel& rc = channels_[{rid, chan}];
        ResultChannel r;
        r.row = row;
        r.channels = {index};
        r.secondSet = second;
        rc.cutResults.push_back(r);
    }
    double Stored(const char* column, int rid, int chan) {
        return DateAt(std::string("select ") + column + " from recorderchan where rid = " + std::to_string(rid) +
                      " and logicalchan = " + std::to_string(chan));
    }
    IntervalDaySet set_;
    RequestedChannelSet channels_;
};

TEST_P(ChannelRanges, StoredRangesWidenToTheEntriesWithinTheClip) {
    c_->Execute("insert into recorderchan (rid, logicalchan, datastart, dataend) values (1, 1, null, null), "
                "(1, 2, '2007-03-05 00:00:00', '2007-03-06 00:00:00'), (1, 3, '2007-03-05 00:00:00', null), "
                "(2, 1, '2007-03-05 00:00:00', '2007-03-06 00:00:00')");
    Entry(0, 0, 1, 1, Date(2007, 3, 1), Date(2007, 3, 2));
    Entry(1, 0, 1, 1, Date(2007, 3, 3), Date(2007, 3, 4));
    Entry(0, 1, 1, 2, Date(2007, 3, 1), Date(2007, 3, 9));
    Entry(0, 2, 1, 3, Date(2007, 3, 1), Date(2007, 3, 2), true);  // skipped: its row is left alone
    Entry(2, 0, 2, 1, Date(2007, 3, 1), Date(2007, 3, 9));          // another recorder
    Entry(0, 3, 1, 4, Date(2007, 3, 1), Date(2007, 3, 2));          // no row: none is made

    // Recorder 1 is picked, the start clip is noon on March 1, and an end of 0 sets no limit.
    // Channel 1 thus runs from noon, later than its entry's midnight, to March 4, the end of its
    // second entry.
    ASSERT_EQ(store_.definitions.update_datarange(set_, channels_, 1, Date(2007, 3, 1, 12), 0), com::S_OK);
    EXPECT_NEAR(Stored("datastart", 1, 1), Date(2007, 3, 1, 12), 1e-6) << "a NULL start takes the clipped start";
    EXPECT_NEAR(Stored("dataend", 1, 1), Date(2007, 3, 4), 1e-6);
    EXPECT_NEAR(Stored("datastart", 1, 2), Date(2007, 3, 1, 12), 1e-6);
    EXPECT_NEAR(Stored("dataend", 1, 2), Date(2007, 3, 9), 1e-6);
    EXPECT_NEAR(Stored("datastart", 1, 3), Date(2007, 3, 5), 1e-6);
    EXPECT_EQ(Stored("dataend", 1, 3), -1);
    EXPECT_NEAR(Stored("datastart", 2, 1), Date(2007, 3, 5), 1e-6) << "other recorders stay";
    EXPECT_EQ(Count("select count(*) from recorderchan"), 4);

    // A clip start after the stored start changes nothing; the end clip lowers the entries' ends.
    ASSERT_EQ(store_.definitions.update_datarange(set_, channels_, -1, Date(2007, 3, 2), Date(2007, 3, 7)), com::S_OK);
    EXPECT_NEAR(Stored("datastart", 1, 2), Date(2007, 3, 1, 12), 1e-6);
    // With -1 recorder 2 is reached as well. Its entry runs from March 1 to 9 and is clipped to
    // March 2 to 7, which still widens the stored 5 to 6.
    EXPECT_NEAR(Stored("datastart", 2, 1), Date(2007, 3, 2), 1e-6);
    EXPECT_NEAR(Stored("dataend", 2, 1), Date(2007, 3, 7), 1e-6);
}

KB_WRITE_BACKENDS(ChannelRanges);

}  // namespace
