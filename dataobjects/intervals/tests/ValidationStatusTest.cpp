/*
 * Checks how the interval writer records validation status, on SQLite and on PostgreSQL. A test
 * stores some ranges, hands the writer either whole interval rows or ready-made requests, and
 * reads the tables back with plain SQL. A request leaves a row in validationlog and is merged into
 * the ranges of validationstatus that share its recorder, channel and validation type. New ranges
 * take their ids from the uniqueid counter, so a store without that counter has to fail before it
 * changes a range.
 */
#include <gtest/gtest.h>

#include "dataobjects/intervals/tests/RangeMergeFixture.h"

namespace {

using intervals::ValidationStatusRequest;
using intervalstest::Jan;

// Adds the two validation tables and their helpers to the shared store fixture, which supplies
// store_, main_, log_ and the query helpers used below.
class ValidationStatusTest : public intervalstest::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The key matters for rows added without an id: PostgreSQL refuses a null here, while
        // SQLite fills an integer primary key by itself. The log table has no key and takes
        // repeated rows for one range.
        Exec("create table validationstatus (valstatusid integer primary key, rid integer, channel integer, "
             "validationtype integer, datestart timestamp, dateend timestamp, status integer)");
        Exec("create table validationlog (rid integer, channel integer, validationtype integer, datestart timestamp, "
             "dateend timestamp, updatetime timestamp, status integer, cause integer, hostname varchar(40), "
             "username varchar(40))");
        CreateWarningTables();
    }
    // Puts a range in place directly, with an id picked by the test, so the id counter is not
    // moved. startDay and endDay are days of January, turned into dates by Jan.
    void Stored(int id, int rid, int chan, int type, int startDay, int endDay, int status) {
        main_->Execute("insert into validationstatus values (?, ?, ?, ?, ?, ?, ?)",
                       {Variant(id), Variant(rid), Variant(chan), Variant(type), Variant::Date(Jan(startDay)),
                        Variant::Date(Jan(endDay)), Variant(status)});
    }
    // Builds a request as the writer takes it. Unlike Stored, it expects start and end as finished
    // dates. The status is 3 unless the test says otherwise, and the cause is fixed at 5.
    static ValidationStatusRequest Request(int rid, int chan, int type, double start, double end, int status = 3) {
        ValidationStatusRequest q;
        q.rid.Set(rid);
        q.channel.Set(chan);
        q.validationtype = type;
        q.start.Set(start);
        q.end.Set(end);
        q.status = status;
        q.cause = 5;
        return q;
    }
    // rid, channel, type, start, end, status, id of every status row in order.
    std::vector<std::vector<double>> Status() {
        // The sort order is what lets the tests address rows by index: ranges of one recorder,
        // channel and type lie next to each other, earliest first.
        return Rows("select rid, channel, validationtype, datestart, dateend, status, valstatusid from "
                    "validationstatus order by rid, channel, validationtype, datestart");
    }
};

// Three channels go in and one is usable: channel 1 of row 0. It yields one log row and one status
// range for each of 13 validation types.
TEST_P(ValidationStatusTest, EachWrittenChannelGetsALogRowAndARangePerValidationType) {
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    WrittenRow(set, channels, 0, 5, {1, 2}, Jan(3), Jan(5));
    set.get_channel(0, 1, false)->intervallength = intervals::NullLong();  // no length: not written
    WrittenRow(set, channels, 1, 6, {1}, Jan(3), Jan(4));
    set.get_day(1, false)->rid = intervals::NullLong();  // no recorder: not written
    store_.context.computerName = "host1";
    // The quote checks that a user name reaches the log unchanged and does not end a string early
    // in the SQL.
    store_.context.userName = "O'Neil";
    ASSERT_EQ(store_.writer.update_validationstatus_data(&set, 5, channels.begin(), channels.end()), com::S_OK);

    // The writer itself sets the state of what it leaves out to -1: the channel when the length is
    // missing, the whole row when the recorder is missing.
    EXPECT_EQ(set.get_channel(0, 1, false)->state.value, -1);
    EXPECT_EQ(set.get_day(1, false)->state.value, -1);
    const auto log = Rows("select rid, channel, validationtype, status, cause, datestart, dateend from validationlog "
                          "order by validationtype");
    // Stops the test on a wrong count, because the loop below uses the same index for types, which
    // has 13 entries.
    ASSERT_EQ(log.size(), 13u);
    // The types run from 0 to 8 and from 15 to 18, which makes 9 + 4 = 13; 9 to 14 get no rows.
    const std::vector<int> types = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i][0], 5);
        EXPECT_EQ(log[i][1], 1);
        EXPECT_EQ(log[i][2], types[i]);
        EXPECT_EQ(log[i][3], 3);
        EXPECT_EQ(log[i][4], 5) << "the write's activity is the cause";
        // Dates are counted in days, so 1e-8 allows a difference of just under a millisecond.
        EXPECT_NEAR(log[i][5], Jan(3), 1e-8);
        EXPECT_NEAR(log[i][6], Jan(5), 1e-8);
    }
    EXPECT_EQ(Scalar("select count(*) from validationlog where hostname = 'host1' and username = 'O''Neil'").ToInt32(),
              13);
    const auto status = Status();
    ASSERT_EQ(status.size(), 13u);
    for (size_t i = 0; i < status.size(); ++i) {
        EXPECT_EQ(status[i][2], types[i]);
        EXPECT_EQ(status[i][5], 3);
        // The rows are sorted by type and the ids rise with them: type 0 has 10000, type 8 has
        // 10008 and type 15 follows with 10009.
        EXPECT_EQ(status[i][6], 10000 + static_cast<double>(i)) << "ids from the validation-status counter, in order";
    }
    // The counter holds the next free id: 13 ids from 10000 on leave 10013.
    EXPECT_EQ(Scalar("select next from uniqueid where uid = 64").ToInt32(), 10013);
}

TEST_P(ValidationStatusTest, RangesOfTheRequestsStatusExtendAndOthersSplit) {
    // Runs the same case with immediate and with batched updates, which must leave the same
    // ranges.
    for (int lock : {ado::adLockPessimistic, ado::adLockBatchOptimistic}) {
        Exec("delete from validationstatus");
        // The request is January 3 to 6 with status 3 for all three types. Type 0 has that status
        // already, so 1-4 grows to 1-6 and keeps id 1. Type 1 has status 0 and is split into 1-3,
        // 3-6 and 6-10. Type 2's range 4-5 lies inside the request and gives way to it.
        Stored(1, 5, 1, 0, 1, 4, 3);
        Stored(2, 5, 1, 1, 1, 10, 0);
        Stored(3, 5, 1, 2, 4, 5, 0);
        Stored(4, 7, 1, 0, 1, 2, 0);  // another recorder: untouched
        store_.settings.lockType = lock;
        std::vector<ValidationStatusRequest> requests = {Request(5, 1, 0, Jan(3), Jan(6)),
                                                         Request(5, 1, 1, Jan(3), Jan(6)),
                                                         Request(5, 1, 2, Jan(3), Jan(6))};
        intervals::ResultRowMap rows;
        ASSERT_EQ(store_.writer.store_validationstatus_data(requests, rows, false), com::S_OK) << lock;
        // A range that was extended or cut keeps its stored id, as 1 and 2 do here; -2 stands in
        // the id column of the pieces that carry no stored id.
        const std::vector<std::vector<double>> want = {
            {5, 1, 0, Jan(1), Jan(6), 3, 1},
            {5, 1, 1, Jan(1), Jan(3), 0, 2},
            {5, 1, 1, Jan(3), Jan(6), 3, -2},
            {5, 1, 1, Jan(6), Jan(10), 0, -2},
            {5, 1, 2, Jan(3), Jan(6), 3, -2},
            {7, 1, 0, Jan(1), Jan(2), 0, 4},
        };
        ExpectRows("select rid, channel, validationtype, datestart, dateend, status, valstatusid from "
                   "validationstatus order by rid, channel, validationtype, datestart",
                   want);
        // The log counts requests, not resulting ranges: three rows, although the status table now
        // holds five ranges for this recorder. It is emptied so that the second pass counts from
        // zero again.
        EXPECT_EQ(Scalar("select count(*) from validationlog").ToInt32(), 3);
        Exec("delete from validationlog");
    }
}

TEST_P(ValidationStatusTest, OverlapsAreRepairedAndReportedOnce) {
    // Channel 1 has two ranges that overlap from January 4 to 5 with different statuses; channel 2
    // has one range wholly inside another.
    Stored(1, 5, 1, 0, 1, 5, 3);
    Stored(2, 5, 1, 0, 4, 8, 0);
    Stored(3, 5, 2, 0, 1, 5, 0);
    Stored(4, 5, 2, 0, 2, 3, 0);
    store_.settings.longestQueryText = 10;  // a batch per key
    // The requests lie well away from the stored ranges, so what changes in those comes from the
    // repair and not from the merge.
    std::vector<ValidationStatusRequest> requests = {Request(5, 1, 0, Jan(20), Jan(21)),
                                                     Request(5, 2, 0, Jan(20), Jan(21))};
    intervals::ResultRowMap rows;
    ASSERT_EQ(store_.writer.store_validationstatus_data(requests, rows, false), com::S_OK);
    const std::string text =
        "Overlaps are found while updating validation status records. Removing overlaps and continuing update.";
    // Both keys need a repair and are handled in separate batches, yet the message must appear
    // once for the whole call.
    EXPECT_EQ(CountLogged(text), 1);
    for (const auto& m : log_)
        if (m.text == text) {
            EXPECT_EQ(m.level, 0x2000);
        }
    const auto status = Status();
    // Channel 1 ends with 1-4, 4-5, 5-8 and the requested 20-21; channel 2 with 1-5 and 20-21.
    // That makes six rows.
    ASSERT_EQ(status.size(), 6u);
    EXPECT_NEAR(status[0][4], Jan(4), 1e-8) << "the earlier range ends where the later begins";
    EXPECT_EQ(status[1][5], 3) << "the overlapped part of two values needs validation";
    EXPECT_NEAR(status[2][3], Jan(5), 1e-8);
    EXPECT_NEAR(status[4][3], Jan(1), 1e-8);
    EXPECT_NEAR(status[4][4], Jan(5), 1e-8);
    EXPECT_NEAR(status[5][3], Jan(20), 1e-8) << "the range inside another went";
}

TEST_P(ValidationStatusTest, WithoutIdsTheStatusIsLeftAsItWas) {
    intervals::IntervalDataStore noIds;
    // The third argument is the storage connection that the ids come from, and it is null here.
    // The database connections are valid, so updates to the status table itself would succeed.
    noIds.init(main_.Get(), main_.Get(), nullptr, nullptr, &intervalstest::CaptureLog, &log_, false, 207);
    Stored(1, 5, 1, 0, 1, 10, 0);
    // Status 3 inside a range of status 0 needs new rows, and therefore ids. The ids have to be
    // obtained before the stored range is cut, or January 3 to 10 would lose its status.
    std::vector<ValidationStatusRequest> requests = {Request(5, 1, 0, Jan(3), Jan(6))};
    intervals::ResultRowMap rows;
    EXPECT_EQ(noIds.writer.store_validationstatus_data(requests, rows, false), com::E_FAIL);
    EXPECT_TRUE(Logged("Failed to open UNIQUEID table"));
    const auto status = Status();
    ASSERT_EQ(status.size(), 1u) << "nothing inserted with a null key";
    EXPECT_NEAR(status[0][4], Jan(10), 1e-8) << "nor the stored range cut";
}

TEST_P(ValidationStatusTest, ARefusedValueNamesItsColumn) {
    Stored(1, 5, 1, 0, 1, 4, 3);
    store_.settings.lockType = ado::adLockReadOnly;
    std::vector<ValidationStatusRequest> requests = {Request(5, 1, 0, Jan(3), Jan(6))};
    intervals::ResultRowMap rows;
    EXPECT_NE(store_.writer.store_validationstatus_data(requests, rows, true), com::S_OK)
        << "the log cannot be added to";
    EXPECT_NE(store_.writer.process_validationstatus(
                  *[&] {
                      // The static pointer keeps the recordset alive after the lambda returns, as
                      // the caller gets a bare pointer. A new recordset is created on each call,
                      // so the second backend does not use the first one's.
                      static com::Ptr<ado::Recordset> rs;
                      rs = ado::Recordset::Create();
                      rs->Open("select * from validationstatus", main_.Get(), ado::adOpenStatic, ado::adLockReadOnly);
                      return rs.Get();
                  }(),
                  requests, 0, 1, nullptr),
              com::S_OK);
    EXPECT_TRUE(Logged("The validation status record's column valstatusid refused its value while updating "
                       "validation status record"));
    // The merge would have moved the end to January 6; after the refusal it is still January 4.
    EXPECT_NEAR(Status()[0][4], Jan(4), 1e-8);
}

// Runs the tests above once per backend. The backend's name becomes part of the test name, so a
// failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ValidationStatusTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
