/*
 * Stores edited days through update_intervals and checks the interval rows together with the
 * definition, history, version, existence and validation tables written beside them. The fixture
 * builds those tables and gives the store two connections, one for the main tables and one for the
 * interval data. The failure tests store a good day, take a Snapshot, make a second store fail
 * through writeHook and expect the same Snapshot again. With both connections on one database a
 * failed store must leave no trace; with two databases the interval rows stay although a later
 * status table fails.
 */
#include <cmath>

#include "dataobjects/intervals/tests/StoreConnection.h"
#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"
#include "platform/dao/Dao.h"

namespace {

using namespace intervals;
using namespace intervalstest;

class StoreEdited : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        for (const std::string& ddl :
             {IntervalDataDdl(), std::string(kRecorderChanDdl), std::string(kChannelHistoryDdl),
              std::string(kVersionLogDdl),
              std::string("create table validationstatus (valstatusid integer primary key, rid integer, channel "
                          "integer, validationtype integer, datestart timestamp, dateend timestamp, status integer)"),
              std::string("create table validationlog (rid integer, channel integer, validationtype integer, "
                          "datestart timestamp, dateend timestamp, updatetime timestamp, status integer, cause "
                          "integer, hostname varchar(40), username varchar(40))"),
              std::string("create table intervalexistence (intvexistid integer primary key, entitytype integer, "
                          "eid1 integer, eid2 integer, eid3 integer, datestart timestamp, dateend timestamp, "
                          "existcode integer)")})
            c_->Execute(ddl);
        // Validation status supersedes the warnings a change overlaps.
        c_->Execute("create table validationwarning (vwid integer primary key, priority integer, rid integer, "
                    "datecycleend timestamp, channel integer, datestart timestamp, dateend timestamp, wtype integer, "
                    "wmessage varchar(80), status integer, is_superseded integer, cyclemax double precision, real1 "
                    "double precision, real2 double precision, validationtype integer)");
        // No eventid is supplied by hand: each backend numbers the rows itself, and the two need
        // different column definitions for that.
        c_->Execute(std::string("create table eventlog (eventid ") +
                    (GetParam() == Backend::Postgres ? "serial primary key" : "integer primary key autoincrement") +
                    ", eventtime timestamp, severity char(1), source varchar(50), category varchar(50), eventcode "
                    "integer, uimessage varchar(254), username varchar(16), computer varchar(16), applogid integer, "
                    "idkey integer, idtext varchar(32), resolved integer)");
        // The interval data through a connection of its own to the same database.
        interval_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        // The main connection goes first and the interval connection second. Both reach the same
        // database here; the test with two databases calls init again with another second
        // connection.
        store_.init(c_.Get(), interval_.Get(), storage_.get(), nullptr, &CaptureLog, &log_, false, 207);
        store_.settings.channelHistory = true;
        store_.settings.writeVersionLog = true;
        store_.settings.writeIntervalExistence = true;
        store_.settings.writeValidationStatus = true;
    }
    void TearDown() override {
        interval_->Close();
        WriteFixture::TearDown();
    }
    void Edited(IntervalDaySet& set, int row, int day, double base) { EditedDay(set, row, day, base); }
    // Every table the write touches, row by row, as text. (Ids handed out stay
    // handed out: their counters are not among them.)
    std::string Snapshot() {
        // Reads through the database's own handle and not through interval_, so the text shows
        // what a separate reader finds after the store.
        dao::Database& d = db_->Sql();
        std::string out;
        for (const char* table : {"intervaldata", "recorderchan", "channelhistory", "intervalversionlog",
                                  "validationstatus", "validationlog", "intervalexistence", "validationwarning", "eventlog"}) {
            dao::Recordset r = d.OpenRecordset(std::string("select * from ") + table);
            std::vector<std::string> rows;
            for (; !r.IsEOF(); r.MoveNext()) {
                std::string row;
                for (int i = 0; i < r.FieldCount(); ++i) {
                    const Variant& v = r.Field(i);
                    // NULL is written out as a word so that it differs from an empty text, and the
                    // bar keeps neighbouring fields apart.
                    row += (v.IsNull() ? std::string("NULL") : v.ToString()) + "|";
                }
                rows.push_back(row);
            }
            // The select has no order by, so rows may come back in another order after a rewrite;
            // sorting makes equal contents give equal text.
            std::sort(rows.begin(), rows.end());
            out += std::string(table) + ":";
            for (const auto& row : rows) out += row + "\n";
        }
        return out;
    }
    com::Ptr<ado::Connection> interval_;
};

TEST_P(StoreEdited, AnEditedDayGoesInWithItsDefinitionHistoryAndStatusTables) {
    IntervalDaySet set;
    Edited(set, 0, 1, 1000);
    ASSERT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK) << AllLogged();
    // A day of 96 quarter hours at 24 intervals a row gives 4 rows.
    EXPECT_EQ(Count("select count(*) from intervaldata where rid = 7 and logicalchan = 1 and numint = 24"), 4);
    // Values count up from the base, so the third row starts at interval 48: 1000 + 48 = 1048, up
    // to 1000 + 71 = 1071.
    EXPECT_EQ(Count("select count(*) from intervaldata where value1 = 1048 and value24 = 1071"), 1);
    EXPECT_EQ(Count("select count(*) from recorderchan where rid = 7 and logicalchan = 1 and intervallength = 900"), 1);
    EXPECT_EQ(Count("select count(*) from channelhistory where eid1 = 7 and eid2 = 1 and uom = 5"), 1);
    // The 99 passed as the last argument of update_intervals comes back as the logged activity.
    EXPECT_EQ(Count("select count(*) from intervalversionlog where eid1 = 7 and eid2 = 1 and activity = 99 and "
                    "versionid >= 10000"),
              1);
    EXPECT_GE(Count("select count(*) from intervalexistence where eid1 = 7 and eid2 = 1"), 1);
    EXPECT_GE(Count("select count(*) from validationstatus where rid = 7 and channel = 1"), 1);
    EXPECT_GE(Count("select count(*) from validationlog where rid = 7 and channel = 1"), 1);

    // The same day edited again: its rows are refreshed, none added.
    IntervalDaySet again;
    Edited(again, 0, 1, 2000);
    ASSERT_EQ(store_.writer.update_intervals(again, true, true, true, 99), com::S_OK);
    EXPECT_EQ(Count("select count(*) from intervaldata"), 4);
    EXPECT_EQ(Count("select count(*) from intervaldata where value1 = 2048 and value24 = 2071"), 1);
    // Both stores log to this table, yet just one entry may be marked as changed.
    EXPECT_EQ(Count("select count(*) from intervalversionlog where anychanged = 1"), 1);
}

// The day stored first gives a rollback something to restore: the failing store both overwrites
// that day with base 3000 and brings in a day of another channel.
TEST_P(StoreEdited, AFailureAtAnyPointLeavesEveryTableAsItWas) {
    IntervalDaySet first;
    Edited(first, 0, 1, 1000);
    ASSERT_EQ(store_.writer.update_intervals(first, true, true, true, 99), com::S_OK);
    const std::string before = Snapshot();
    for (const char* point : {"channels", "intervals", "commit"}) {
        SCOPED_TRACE(point);
        IntervalDaySet set;
        Edited(set, 0, 1, 3000);
        Edited(set, 1, 2, 4000);
        // Makes the second entry channel 2, so the failed store also covers a channel the tables
        // do not know yet.
        set.get_channel(1, 0, false)->logicalchan.Set(2);
        store_.writer.writeHook = [&](const char* at) { return std::string(at) == point ? com::E_FAIL : com::S_OK; };
        // Without this, the message of an earlier round would satisfy the Logged check below.
        log_.clear();
        EXPECT_EQ(store_.writer.update_intervals(set, true, true, true, 99), com::E_FAIL);
        // 80004005 is E_FAIL in hex, the code the hook returned.
        EXPECT_TRUE(Logged("Error 80004005 while storing interval data"));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_P(StoreEdited, ADroppedConnectionInTheMiddleOfAWriteLeavesEveryTableAsItWas) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "a server backend to terminate";
    IntervalDaySet first;
    Edited(first, 0, 1, 1000);
    ASSERT_EQ(store_.writer.update_intervals(first, true, true, true, 99), com::S_OK);
    const std::string before = Snapshot();
    // Must run on interval_ itself, because pg_backend_pid names the server process of the session
    // that asks. It is read before the write, while the connection is idle.
    const int32_t pid = interval_->Execute("select pg_backend_pid()").Field(0).ToInt32();
    IntervalDaySet set;
    Edited(set, 0, 1, 3000);
    Edited(set, 1, 2, 4000);
    set.get_channel(1, 0, false)->logicalchan.Set(2);
    // From a second connection, once every row and status table is written and
    // before the write commits.
    store_.writer.writeHook = [&](const char* at) {
        if (std::string(at) == "commit")
            dao::Database(db_->ConnectString()).Execute("select pg_terminate_backend(?)", {Variant(pid)});
        // The hook reports success, so the store can fail only through the lost connection.
        // PostgreSQL rolls back the open transaction of a terminated session.
        return com::S_OK;
    };
    // Only failure is required, not a particular code, since the error comes from the broken
    // connection and not from the hook.
    EXPECT_NE(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK);
    EXPECT_TRUE(Logged("while storing interval data"));
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(StoreEdited, WithTwoDatabasesTheIntervalRowsCommitFirstAndAFailedStatusTableIsNamed) {
    // The interval data in a database of their own; the status tables stay in the main one.
    testsupport::FreshDatabase other(GetParam(), "kb_write_intervals");
    com::Ptr<ado::Connection> data = intervalstest::OpenStoreConnection(other.ConnectString());
    data->Execute(IntervalDataDdl());
    data->Execute(kRecorderChanDdl);
    store_.init(c_.Get(), data.Get(), storage_.get(), nullptr, &CaptureLog, &log_, false, 207);
    // Dropping the table makes the status step fail after the interval rows have been committed to
    // the other database.
    c_->Execute("drop table validationstatus");
    IntervalDaySet set;
    Edited(set, 0, 1, 1000);
    EXPECT_NE(store_.writer.update_intervals(set, true, true, true, 99), com::S_OK);
    // All 4 rows of the day stand although update_intervals returned an error, so a caller cannot
    // take a failure here to mean that nothing was stored.
    EXPECT_EQ(dao::Database(other.ConnectString()).Scalar("select count(*) from intervaldata").ToInt32(), 4);
    // Channel history and interval existence are written before validation status; moving either
    // behind it would break these two counts.
    EXPECT_EQ(Count("select count(*) from channelhistory"), 1);
    EXPECT_EQ(Count("select count(*) from intervalexistence"), 1) << "the steps before the failed one stand";
    EXPECT_TRUE(Logged("The interval data are stored, but table validationstatus was not brought up to date"));
    data->Close();
}

KB_WRITE_BACKENDS(StoreEdited);

}  // namespace
