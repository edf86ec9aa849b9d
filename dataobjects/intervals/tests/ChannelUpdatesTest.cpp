/*
 * Checks how process_chans and process_chanhist bring the stored channel rows and their history
 * into line with written entries. Entry puts a channel entry into set_ and lists it under its key
 * in channels_; ProcessChans or ProcessHistory then opens the stored rows and runs the pass over
 * all of channels_. The results are read back from the tables, the entry's state and the log.
 * Tests with several cases empty the tables and call Reset in between, so no entry of one case
 * reaches the next.
 */
#include <cmath>

#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"

namespace {

using namespace intervals;
using namespace intervalstest;

class ChannelUpdates : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute(kRecorderChanDdl);
        c_->Execute(kChannelHistoryDdl);
        store_.settings.batchMode = false;
    }
    // Entry `index` of result row `row` for recorder 7, channel `chan`, over [start, end).
    ChannelEntry& Entry(int row, int index, int chan, double start, double end) {
        set_->get_day(row, true)->rid.Set(7);
        ChannelEntry* c = set_->get_channel(row, index, true);
        c->logicalchan.Set(chan);
        // The tests rely on these values: a stored length of 900 and a unit of 5 count as equal,
        // other ones as a difference.
        c->intervallength.Set(900);
        c->uom.Set(5);
        c->gmtStart = start;
        c->gmtEnd = end;
        RequestedChannel& rc = channels_[{7, chan}];
        rc.rid = 7;
        rc.logicalchan = chan;
        rc.recorderText = "R7";
        // Consecutive calls for the same row share one cut result and add their index to it. Only
        // the last cut result is looked at, so a channel's entries for one row are to be made one
        // after the other.
        if (rc.cutResults.empty() || rc.cutResults.back().row != row) {
            rc.cutResults.emplace_back();
            rc.cutResults.back().row = row;
        }
        rc.cutResults.back().channels.push_back(index);
        return *c;
    }
    HRESULT ProcessChans() {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        // Rows are found by key alone, as the store's writes ask.
        rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        rs->Open("select * from recorderchan order by rid, logicalchan", c_.Get(), ado::adOpenStatic,
                 ado::adLockOptimistic);
        const HRESULT hr = store_.definitions.process_chans(rs.Get(), *set_, channels_.begin(), channels_.end(), false);
        rs->Close();
        return hr;
    }
    // Loads the history of channel 7.1 alone, in date order, so the tests that use it enter
    // channel 1 only.
    HRESULT ProcessHistory() {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        rs->Open("select * from channelhistory where (eid1=7 and eid2=1 and entitytype = 0) order by eid1, eid2, "
                 "datestart, dateend",
                 c_.Get(), ado::adOpenStatic, ado::adLockOptimistic);
        const HRESULT hr = store_.definitions.process_chanhist(rs.Get(), *set_, channels_.begin(), channels_.end());
        rs->Close();
        return hr;
    }
    const LogMessage* Message(const std::string& text) const {
        for (const auto& m : log_)
            if (m.text == text) return &m;
        return nullptr;
    }

    // Ends the life of earlier entries, so a reference returned by Entry must not be used after
    // it.
    void Reset() {
        set_ = std::make_unique<IntervalDaySet>();
        channels_.clear();
    }

    std::unique_ptr<IntervalDaySet> set_ = std::make_unique<IntervalDaySet>();
    RequestedChannelSet channels_;
};

// A stored NULL unit is filled and a differing description is left as stored, both in silence. A
// differing interval length rejects the entry. A pulse multiplier that is off by 0.0000001 counts
// as equal, while 1.01 against 1 is written and reported, as is a changed flow direction.
TEST_P(ChannelUpdates, EachFieldRuleDecidesBetweenRejectReportAndUpdate) {
    struct Case {
        const char* stored;  // SET clause of the stored row
        const char* change;  // what the entry says differently (applied below)
        bool accepted;
        const char* column;  // the column's value after the pass, as SQL to count
        const char* message;
        int level;
    };
    const Case cases[] = {
        {"uom = null", "", true, "uom = 5", nullptr, 0},
        {"intervallength = 900", "length300", false, "intervallength = 900",
         "Expected interval length of 900, but found 300.  Cannot import recorder R7, log. channel 1.", 0x1000},
        {"description = 'old'", "description", true, "description = 'old'", nullptr, 0},
        {"pulsemult = 1.0", "pulse1.0000001", true, "pulsemult = 1.0", nullptr, 0},
        {"pulsemult = 1.0", "pulse1.01", true, "pulsemult > 1.005",
         "Updating pulse mult. from 1 to 1.01 for recorder R7, log. channel 1", 0x10000},
        {"flow = 'D'", "", true, "flow = 'D'", nullptr, 0},
        {"flow = 'R'", "", true, "flow = 'D'", "Updating flow direction from 'R' to 'D' for recorder R7, log. channel 1",
         0x10000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        c_->Execute("delete from recorderchan");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, intervallength, active, "
                    "flow, description, metermult) values (7, 1, 1, 5, 1.0, 900, 1, 'D', 'old', 1.0)");
        c_->Execute(std::string("update recorderchan set ") + k.stored);
        Reset();
        log_.clear();
        ChannelEntry& e = Entry(0, 0, 1, Date(2007, 3, 1), Date(2007, 3, 2));
        e.physicalchan.Set(1);
        e.flow.Set('D');
        const std::string change = k.change;
        if (change == "length300") e.intervallength.Set(300);
        if (change == "description") e.description = "new";
        if (change == "pulse1.0000001") e.pulsemult.Set(1.0000001);
        if (change == "pulse1.01") e.pulsemult.Set(1.01);
        // The pass as a whole succeeds even if it rejects an entry; the rejection shows in the
        // entry's state.
        EXPECT_EQ(ProcessChans(), com::S_OK);
        EXPECT_EQ(TakesPart(e.state), k.accepted);
        EXPECT_EQ(Count(std::string("select count(*) from recorderchan where ") + k.column), 1);
        if (k.message) {
            const LogMessage* m = Message(k.message);
            ASSERT_NE(m, nullptr) << (log_.empty() ? "" : log_.back().text);
            EXPECT_EQ(m->level, k.level);
        } else {
            EXPECT_TRUE(log_.empty()) << log_[0].text;
        }
    }
}

// Channel 1 is stored as March 2 to 3 and its two entries span March 1 to 4, so both ends move.
// Channel 2 has no row, and the one made for it takes its range from the start of the first entry
// and the end of the second.
TEST_P(ChannelUpdates, TheDataRangeWidensAndANewChannelGetsARow) {
    c_->Execute("insert into recorderchan (rid, logicalchan, uom, intervallength, active, datastart, dataend) values "
                "(7, 1, 5, 900, 1, '2007-03-02 00:00:00', '2007-03-03 00:00:00')");
    Entry(0, 0, 1, Date(2007, 3, 1), Date(2007, 3, 2));
    Entry(1, 0, 1, Date(2007, 3, 2), Date(2007, 3, 4));
    Entry(0, 1, 2, Date(2007, 3, 1, 6), Date(2007, 3, 2));
    Entry(1, 1, 2, Date(2007, 3, 2), Date(2007, 3, 3, 12));
    ASSERT_EQ(ProcessChans(), com::S_OK);
    EXPECT_NEAR(DateAt("select datastart from recorderchan where logicalchan = 1"), Date(2007, 3, 1), 1e-6);
    EXPECT_NEAR(DateAt("select dataend from recorderchan where logicalchan = 1"), Date(2007, 3, 4), 1e-6);
    EXPECT_EQ(Count("select count(*) from recorderchan where rid = 7 and logicalchan = 2 and active = 1 and "
                    "is_virtual = 0 and uom = 5 and intervallength = 900"),
              1);
    EXPECT_NEAR(DateAt("select datastart from recorderchan where logicalchan = 2"), Date(2007, 3, 1, 6), 1e-6);
    EXPECT_NEAR(DateAt("select dataend from recorderchan where logicalchan = 2"), Date(2007, 3, 3, 12), 1e-6);
    EXPECT_EQ(Count("select count(*) from recorderchan"), 2);
}

// The history rows of channel 7.1 as "start..end:uom#id" in order.
std::string Rows(dao::Database& d) {
    dao::Recordset r = d.OpenRecordset(
        "select datestart, dateend, uom, chanhistid from channelhistory order by chanhistid");
    std::string out;
    for (; !r.IsEOF(); r.MoveNext()) {
        // A NULL date is an open end. Others become whole hours since March 1, 2007, rounded
        // because a date is a fraction of days and may fall just short of the hour.
        auto date = [&](int i) {
            double v = 0;
            if (!DateOfValue(r.Field(i), v)) return std::string("open");
            return std::to_string(static_cast<int>(std::lround((v - Date(2007, 3, 1)) * 24)));
        };
        out += date(0) + ".." + date(1) + ":" + std::to_string(r.Field(2).ToInt32()) + "#" +
               std::to_string(r.Field(3).ToInt32()) + " ";
    }
    return out;
}

// A row with other settings is cut around the entry: hours 0 to 72 with unit 9 become 0 to 24 and
// 48 to 72, with the entry's 24 to 48 between them. A row with the same settings is kept if it
// covers the entry, as 12 to 48 does, or stretched, as 30 to 60 becomes 24 to 60, and then no new
// row is made.
TEST_P(ChannelUpdates, HistoryIsCutAroundTheWrittenRange) {
    struct Case {
        const char* name;
        const char* rows;  // inserted before
        const char* expected;
    };
    // Hours from 2007-03-01 00:00; the entry spans hours 24..48 with uom 5.
    const Case cases[] = {
        {"inside a row of other settings",
         "(1, 0, 7, 1, '2007-03-01 00:00:00', '2007-03-04 00:00:00', 9, 900)",
         "0..24:9#1 24..48:5#10000 48..72:9#10001 "},
        {"inside a row of its own settings",
         "(1, 0, 7, 1, '2007-03-01 12:00:00', '2007-03-02 12:00:00', 5, 900)", "12..48:5#1 "},
        {"no history", nullptr, "24..48:5#10000 "},
        {"open row of other settings", "(1, 0, 7, 1, null, null, 9, 900)", "open..24:9#1 24..48:5#10000 48..open:9#10001 "},
        {"two rows, the later matching", 
         "(1, 0, 7, 1, '2007-03-01 00:00:00', '2007-03-02 06:00:00', 9, 900), (2, 0, 7, 1, '2007-03-02 06:00:00', "
         "'2007-03-03 12:00:00', 5, 900)",
         "0..24:9#1 24..60:5#2 "},
    };
    dao::Database d(db_->ConnectString());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c_->Execute("delete from channelhistory");
        // Emptying uniqueid makes the ids of new rows start at 10000 again in each case, which the
        // expected texts count on.
        c_->Execute("delete from uniqueid");
        if (k.rows)
            c_->Execute(std::string("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, "
                                    "dateend, uom, intervallength) values ") +
                        k.rows);
        Reset();
        Entry(0, 0, 1, Date(2007, 3, 2), Date(2007, 3, 3));
        EXPECT_EQ(ProcessHistory(), com::S_OK);
        EXPECT_EQ(Rows(d), k.expected);
    }
}

// The stored row would have to be cut in three, which takes two new ids. Without the id table the
// call fails and the row is still whole afterwards, not shortened with its tail lost.
TEST_P(ChannelUpdates, WithoutIdsNoHistoryRowIsWritten) {
    c_->Execute("drop table uniqueid");
    c_->Execute("insert into channelhistory (chanhistid, entitytype, eid1, eid2, datestart, dateend, uom, "
                "intervallength) values (1, 0, 7, 1, '2007-03-01 00:00:00', '2007-03-04 00:00:00', 9, 900)");
    Entry(0, 0, 1, Date(2007, 3, 2), Date(2007, 3, 3));
    EXPECT_EQ(ProcessHistory(), com::E_FAIL);
    dao::Database d(db_->ConnectString());
    EXPECT_EQ(Rows(d), "0..72:9#1 ");
}

TEST_P(ChannelUpdates, ARefusedValueRejectsTheEntryAndNamesItsColumn) {
    // The unit is left out and so stored as NULL, which makes the pass try to write the entry's 5.
    c_->Execute("insert into recorderchan (rid, logicalchan, intervallength, active) values (7, 1, 900, 1)");
    ChannelEntry& e = Entry(0, 0, 1, Date(2007, 3, 1), Date(2007, 3, 2));
    // A recordset that takes no changes refuses the unit the stored NULL would take.
    com::Ptr<ado::Recordset> rs = Open("select * from recorderchan order by rid, logicalchan", ado::adLockReadOnly);
    store_.definitions.process_chans(rs.Get(), *set_, channels_.begin(), channels_.end(), false);
    EXPECT_FALSE(TakesPart(e.state));
    EXPECT_TRUE(Logged("The value of column uom was refused"));
    EXPECT_TRUE(Scalar("select uom from recorderchan").IsNull());
}

KB_WRITE_BACKENDS(ChannelUpdates);

}  // namespace
