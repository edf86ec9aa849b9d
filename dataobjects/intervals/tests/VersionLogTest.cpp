/*
 * Checks the rows that record which part of a channel's data an edit changed. The writer gets an
 * empty recordset, the interval rows and the requested channels, and adds a row for a first-set
 * item that has a changed range. The tests cover single and batched updates, a row that the table
 * refuses, and the edit events that accompany the version rows. A refusal must show in the return
 * value and the log without holding back the remaining work.
 */
#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"

namespace {

using namespace intervals;
using namespace intervalstest;

// Adds the version log table to the write fixture, along with one recorder that has a changed and
// an unchanged channel.
class VersionLog : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute(kVersionLogDdl);
    }
    // Row r: channels 0 and 1 of 900 s over one day; channel 0's item
    // changed [06:00, 07:00), channel 1's nothing.
    void Fill(IntervalDaySet& set, RequestedChannelSet& channels) {
        set.get_day(0, true)->rid.Set(7);
        for (int i = 0; i < 2; ++i) {
            ChannelEntry* c = set.get_channel(0, i, true);
            c->logicalchan.Set(i + 1);
            c->intervallength.Set(900);
            c->gmtStart = Date(2007, 3, 1);
            c->gmtEnd = Date(2007, 3, 2);
        }
        ResultChannel r;
        r.row = 0;
        r.channels = {0, 1};
        // The second item stays empty. Without a changedStart its channel counts as unchanged, and
        // the later tests set just that field to turn it into a changed one.
        r.items.resize(2);
        r.items[0].versionId.Set(10004);
        r.items[0].changedStart.Set(Date(2007, 3, 1, 6));
        r.items[0].changedEnd.Set(Date(2007, 3, 1, 7));
        r.items[0].existingChanged.Set(true);
        // Counter 0 ends up in the column numiscchanged and counter 1 in numdatachanged.
        r.items[0].counters[0].Set(2);
        r.items[0].counters[1].Set(3);
        // The copy carries the same version id, so a row for it would record the same change
        // twice.
        ResultChannel second = r;
        second.secondSet = true;
        RequestedChannel& rc = channels[{7, 1}];
        rc.rid = 7;
        rc.logicalchan = 1;
        rc.cutResults = {r, second};
    }
};

TEST_P(VersionLog, OneRowPerChangedChannelOfTheFirstSetOnly) {
    IntervalDaySet set;
    RequestedChannelSet channels;
    Fill(set, channels);
    // The setting and the recordset's lock type have to agree: batch mode needs a recordset that
    // holds its new rows until they are sent together.
    for (const bool batch : {false, true}) {
        store_.settings.batchMode = batch;
        c_->Execute("delete from intervalversionlog");
        // The condition is never true, so the recordset opens without rows but with the table's
        // columns, ready for adding.
        com::Ptr<ado::Recordset> rs = Open("select * from intervalversionlog where 1=0",
                                           batch ? ado::adLockBatchOptimistic : ado::adLockPessimistic);
        ASSERT_EQ(store_.writer.insert_intervalversionlogdata(rs.Get(), set, channels.begin(), channels.end(), 99),
                  com::S_OK);
        rs->Close();
        EXPECT_EQ(Count("select count(*) from intervalversionlog"), 1) << "unchanged and second-set channels add none";
        // The recorder goes to eid1 and the logical channel to eid2, while eid3 and eventid stay
        // null. The activity is the last argument of the call, here 99.
        EXPECT_EQ(Count("select count(*) from intervalversionlog where versionid = 10004 and entitytype = 0 and "
                        "eid1 = 7 and eid2 = 1 and eid3 is null and eventid is null and activity = 99 and "
                        "anychanged = 1 and numiscchanged = 2 and numdatachanged = 3 and comment = ''"),
                  1);
        dao::Database d(db_->ConnectString());
        dao::Recordset rows = d.OpenRecordset("select updatestart, updateend, actualstart, actualend from "
                                              "intervalversionlog");
        double v = 0;
        ASSERT_TRUE(DateOfValue(rows.Field(0), v));
        // The update range is the changed hour, 06:00 to 07:00, while the actual range is that of
        // the whole channel and ends on March 2. The tolerance of 1e-6 days is just under a tenth
        // of a second.
        EXPECT_NEAR(v, Date(2007, 3, 1, 6), 1e-6);
        ASSERT_TRUE(DateOfValue(rows.Field(1), v));
        EXPECT_NEAR(v, Date(2007, 3, 1, 7), 1e-6);
        ASSERT_TRUE(DateOfValue(rows.Field(3), v));
        EXPECT_NEAR(v, Date(2007, 3, 2), 1e-6);
    }
}

TEST_P(VersionLog, ARefusedInsertIsReportedAndTheOtherRowsStillGo) {
    IntervalDaySet set;
    RequestedChannelSet channels;
    Fill(set, channels);
    // A second changed channel whose row the table refuses.
    channels[{7, 1}].cutResults[0].items[1].changedStart.Set(Date(2007, 3, 1));
    // Both channels belong to recorder 7, so the index accepts the first row and refuses the
    // second.
    c_->Execute("create unique index one_per_recorder on intervalversionlog (eid1)");
    // Rows are sent one at a time, so the refusal concerns a single row and the one before it
    // stays.
    store_.settings.batchMode = false;
    com::Ptr<ado::Recordset> rs = Open("select * from intervalversionlog where 1=0", ado::adLockPessimistic);
    const HRESULT hr = store_.writer.insert_intervalversionlogdata(rs.Get(), set, channels.begin(), channels.end(), 5);
    EXPECT_NE(hr, com::S_OK);
    EXPECT_EQ(Count("select count(*) from intervalversionlog"), 1);
    // Two messages are expected: one for the record that was refused and one for the run as a
    // whole.
    EXPECT_TRUE(Logged("inserting interval version log record"));
    EXPECT_TRUE(Logged("while inserting interval version log records"));
}

// The data was edited whether or not its version row could be kept: with
// data-edit events on, each changed channel still gets its event.
TEST_P(VersionLog, AnEditEventIsLoggedAlsoForAVersionRowTheLogRefuses) {
    IntervalDaySet set;
    RequestedChannelSet channels;
    Fill(set, channels);
    channels[{7, 1}].cutResults[0].items[1].changedStart.Set(Date(2007, 3, 1));
    c_->Execute("create unique index one_per_recorder on intervalversionlog (eid1)");
    // The database assigns the event id, and the two backends spell such a column differently.
    c_->Execute(std::string("create table eventlog (eventid ") +
                (GetParam() == Backend::Postgres ? "serial primary key" : "integer primary key autoincrement") +
                ", eventtime timestamp, severity char(1), source varchar(50), category varchar(50), eventcode "
                "integer, uimessage varchar(254), username varchar(16), computer varchar(16), applogid integer, "
                "idkey integer, idtext varchar(32), resolved integer)");
    store_.settings.batchMode = false;
    store_.settings.dataEditEvents = true;
    com::Ptr<ado::Recordset> rs = Open("select * from intervalversionlog where 1=0", ado::adLockPessimistic);
    EXPECT_NE(store_.writer.insert_intervalversionlogdata(rs.Get(), set, channels.begin(), channels.end(), 5),
              com::S_OK);
    EXPECT_EQ(Count("select count(*) from intervalversionlog"), 1);
    // Two channels changed, so there are two events against one version row. Activity 5 gives them
    // the category Edit.
    EXPECT_EQ(Count("select count(*) from eventlog where category = 'Edit'"), 2) << AllLogged();
}

KB_WRITE_BACKENDS(VersionLog);

}  // namespace
