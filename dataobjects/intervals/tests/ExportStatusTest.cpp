/*
 * Tests how a write of interval data is carried over into the export status ranges kept per
 * recorder and export queue. A write marks which part of a channel's range changed; the writer
 * finds the queues that export the recorder, then splits, extends or adds ranges in
 * entityexportstatus. The fixture builds queues and customer groups so that recorder 5 is reached
 * in several ways and recorder 6 in only one. The tests check the queue lookup, the merged rows,
 * the failure without an id source, ranges given directly, and the order of the trace lines.
 */
#include <gtest/gtest.h>

#include "dataobjects/intervals/tests/RangeMergeFixture.h"

namespace {

using intervalstest::Jan;

class ExportStatusTest : public intervalstest::StoreFixture {
protected:
    void SetUp() override {
        // Has to run first, since the statements below use the connection that the base fixture
        // opens.
        StoreFixture::SetUp();
        Exec("create table entityexportstatus (eesid integer primary key, entitytype integer, eid integer, eqid "
             "integer, datestart timestamp, dateend timestamp, status integer)");
        Exec("create table exportqueue (eqid integer primary key, name varchar(40), includeall integer)");
        Exec("create table exportqueuegroup (eqid integer, gid integer)");
        Exec("create table grouphdr (gid integer primary key, name varchar(40), type integer, description "
             "varchar(40), func integer)");
        Exec("create table groupelement (gid integer, elementid integer)");
        Exec("create table recorder (rid integer primary key, aid integer)");
        Exec("create table account (aid integer primary key, cid integer)");
        // Groups hold customers, so a recorder is found by way of its account: recorder 5 has
        // account 50 and thereby customer 500. Recorder 6 points to account 60, which has no row,
        // so no customer group can reach it.
        Exec("insert into recorder values (5, 50)");
        Exec("insert into recorder values (6, 60)");
        Exec("insert into account values (50, 500)");
        Exec("insert into exportqueue values (50, 'low', 1)");     // below 100: never a recorder's
        Exec("insert into exportqueue values (100, 'all', 1)");
        Exec("insert into exportqueue values (101, 'customer', 0)");
        Exec("insert into exportqueue values (102, 'other', 0)");
        Exec("insert into exportqueue values (103, 'nested', 0)");
        Exec("insert into grouphdr values (7, 'customers', 2, '', 0)");
        Exec("insert into grouphdr values (8, 'others', 2, '', 0)");
        Exec("insert into grouphdr values (9, 'of groups', 2, '', 0)");
        Exec("insert into groupelement values (7, 500)");
        Exec("insert into groupelement values (8, 999)");
        // A negative element names another group: -7 stands for the members of group 7. Queue 103
        // thus reaches customer 500 only through group 9 and then group 7.
        Exec("insert into groupelement values (9, -7)");
        Exec("insert into exportqueuegroup values (101, 7)");
        Exec("insert into exportqueuegroup values (102, 8)");
        Exec("insert into exportqueuegroup values (103, 9)");
    }
    // Puts one range into the table as it stood before the write, with entity type 0 and its days
    // counted in January. The id is chosen by the test, so that kept rows can be told from added
    // ones.
    void Stored(int id, int eid, int eqid, int startDay, int endDay, int status) {
        main_->Execute("insert into entityexportstatus values (?, 0, ?, ?, ?, ?, ?)",
                       {Variant(id), Variant(eid), Variant(eqid), Variant::Date(Jan(startDay)),
                        Variant::Date(Jan(endDay)), Variant(status)});
    }
    // A write of recorders 5 (changed over [4, 6]) and 6 (not changed).
    com::HRESULT Write() {
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        WrittenRow(set, channels, 0, 5, {1}, Jan(1), Jan(10));
        WrittenRow(set, channels, 1, 6, {1}, Jan(1), Jan(10));
        // Only recorder 5 gets a changed range. Recorder 6 is written over the same ten days but
        // leaves both ends unset, which counts as no change.
        auto& item = channels[{5, 1}].cutResults[0].items[0];
        item.changedStart.Set(Jan(4));
        item.changedEnd.Set(Jan(6));
        channels[{5, 1}].rid = 5;
        channels[{6, 1}].rid = 6;
        return store_.writer.update_entityexportstatus(&set, channels.begin(), channels.end());
    }
    // Each wanted row lists recorder, queue, start, end, status, id and entity type. An id of -2
    // stands where the write added a row: the id is the primary key, so it cannot be a literal
    // value in several rows.
    void Expect(const std::vector<std::vector<double>>& want) {
        ExpectRows("select eid, eqid, datestart, dateend, status, eesid, entitytype from entityexportstatus order by "
                   "eid, eqid, datestart",
                   want);
    }
};

TEST_P(ExportStatusTest, TheQueuesOfARecorderThroughItsGroups) {
    std::vector<int32_t> queues;
    // Queue 100 includes everything, 101 has the customer's group, and 103 has it one level down.
    // Queue 102 is left out because its group holds only customer 999.
    ASSERT_TRUE(store_.writer.get_recorder_export_queues(5, queues)) << (log_.empty() ? "" : log_.back().text);
    EXPECT_EQ(queues, std::vector<int32_t>({100, 101, 103})) << "a group of groups counts with its members";
    intervals::IntervalDataStore old;
    // The last argument is the schema version. With 150 the element -7 is not followed to group 7,
    // so queue 103 drops out.
    old.init(main_.Get(), main_.Get(), storage_.get(), nullptr, nullptr, nullptr, false, 150);
    ASSERT_TRUE(old.writer.get_recorder_export_queues(5, queues));
    EXPECT_EQ(queues, std::vector<int32_t>({100, 101})) << "before schema 178 the group elements as they stand";
    // The vector still holds the queues of recorder 5, so this also shows that each call replaces
    // its content.
    ASSERT_TRUE(store_.writer.get_recorder_export_queues(6, queues));
    EXPECT_EQ(queues, std::vector<int32_t>({100}));
    // Recorder 6 was exported only by the queue that includes everything. With that switched off
    // the lookup answers false and empties the list.
    Exec("update exportqueue set includeall = 0");
    EXPECT_FALSE(store_.writer.get_recorder_export_queues(6, queues)) << "no queue exports the recorder";
    EXPECT_TRUE(queues.empty());
}

TEST_P(ExportStatusTest, AChangeSplitsAnExportedRangeOneTwoOne) {
    // Both lock types must lead to the same rows. The table is emptied in each round, as the ids 1
    // to 3 are inserted again.
    for (int lock : {ado::adLockPessimistic, ado::adLockBatchOptimistic}) {
        Exec("delete from entityexportstatus");
        Stored(1, 5, 100, 1, 10, 1);
        Stored(2, 6, 100, 1, 10, 1);
        Stored(3, 5, 103, 1, 5, 0);
        store_.settings.lockType = lock;
        ASSERT_EQ(Write(), com::S_OK);
        // The change covers days 4 to 6. In queue 100 the range 1 to 10 is cut there: the old row
        // keeps days 1 to 4, and two new rows take 4 to 6 with status 2 and 6 to 10 with status 1.
        // Queue 101 had no range and gets 4 to 6 with status 0. In queue 103 the range 1 to 5
        // already has status 0, so it is merely extended to day 6 under its old id. Recorder 6
        // keeps its row untouched.
        Expect({{5, 100, Jan(1), Jan(4), 1, 1, 0},
                {5, 100, Jan(4), Jan(6), 2, -2, 0},
                {5, 100, Jan(6), Jan(10), 1, -2, 0},
                {5, 101, Jan(4), Jan(6), 0, -2, 0},
                {5, 103, Jan(1), Jan(6), 0, 3, 0},
                {6, 100, Jan(1), Jan(10), 1, 2, 0}});
    }
}

TEST_P(ExportStatusTest, WithoutIdsNothingIsMarked) {
    intervals::IntervalDataStore noIds;
    // The third argument, the storage in the other tests, is null here, so the store has no way to
    // get ids for new rows.
    noIds.init(main_.Get(), main_.Get(), nullptr, nullptr, &intervalstest::CaptureLog, &log_, false, 207);
    Stored(1, 5, 100, 1, 10, 1);
    intervals::IntervalDaySet set;
    intervals::RequestedChannelSet channels;
    WrittenRow(set, channels, 0, 5, {1}, Jan(1), Jan(10));
    channels.begin()->second.rid = 5;
    auto& item = channels.begin()->second.cutResults[0].items[0];
    item.changedStart.Set(Jan(4));
    item.changedEnd.Set(Jan(6));
    // Splitting the stored range would need two new rows. As no ids can be had, the update fails
    // as a whole, and the check at the end finds the one range uncut.
    EXPECT_EQ(noIds.writer.update_entityexportstatus(&set, channels.begin(), channels.end()), com::E_FAIL);
    EXPECT_TRUE(Logged("Failed to open UNIQUEID table"));
    EXPECT_TRUE(Logged("Error 80004005 while checking for entity export status changes"));
    Expect({{5, 100, Jan(1), Jan(10), 1, 1, 0}});
}

TEST_P(ExportStatusTest, GivenRangesAreRecordedAsExported) {
    Stored(1, 5, 100, 1, 4, 0);
    Stored(2, 5, 100, 6, 10, 1);
    std::vector<intervals::RangeEntry> ranges(2);
    // The key consists of recorder, queue and an unused third part.
    ranges[0].key = {intervals::NullableLong(5), intervals::NullableLong(100), intervals::NullLong()};
    ranges[0].start.Set(Jan(3));
    ranges[0].end.Set(Jan(7));
    // The queue here is -1. The range is accepted without an error but leaves no row behind, as
    // the result holds only queue 100.
    ranges[1].key = {intervals::NullableLong(5), intervals::NullableLong(-1), intervals::NullLong()};
    ranges[1].start.Set(Jan(3));
    ranges[1].end.Set(Jan(7));
    ASSERT_EQ(store_.writer.store_entityexportstatus_data(ranges), com::S_OK);
    // The given range covers days 3 to 7 and counts with status 1. The first row, of status 0, is
    // cut back from day 4 to day 3. The second has status 1 already, so it takes in the given days
    // and grows from 6 to 10 into 3 to 10, keeping its id.
    Expect({{5, 100, Jan(1), Jan(3), 0, 1, 0}, {5, 100, Jan(3), Jan(10), 1, 2, 0}});
}

// The trace lines of a write, in order.
TEST_P(ExportStatusTest, EveryStepOfTheMergeIsTraced) {
    // Step 2.1 appears once for each of the two channels. Only the changed one goes on to 2.5 and
    // then to the pair 3.0.1 and 3.0.2, which occurs three times, as many times as recorder 5 has
    // queues.
    const std::vector<std::string> oneBatch = {
        "update_entityexportstatus 1",    "process_entityexportstatus 1",   "process_entityexportstatus 1.5",
        "process_entityexportstatus 2.0", "process_entityexportstatus 2.1", "process_entityexportstatus 2.5",
        "process_entityexportstatus 3.0.1", "process_entityexportstatus 3.0.2", "process_entityexportstatus 3.0.1",
        "process_entityexportstatus 3.0.2", "process_entityexportstatus 3.0.1", "process_entityexportstatus 3.0.2",
        "process_entityexportstatus 2.1", "process_entityexportstatus 3.2", "process_entityexportstatus 3.3",
        "process_entityexportstatus 4",   "process_entityexportstatus 5",   "process_entityexportstatus 6",
        "process_entityexportstatus end", "update_entityexportstatus end"};
    // Both channels stop after 2.1, yet the closing steps from 3.2 on still run.
    const std::vector<std::string> nothingChanged = {
        "update_entityexportstatus 1",    "process_entityexportstatus 1",   "process_entityexportstatus 1.5",
        "process_entityexportstatus 2.0", "process_entityexportstatus 2.1", "process_entityexportstatus 2.1",
        "process_entityexportstatus 3.2", "process_entityexportstatus 3.3", "process_entityexportstatus 4",
        "process_entityexportstatus 5",   "process_entityexportstatus 6",   "process_entityexportstatus end",
        "update_entityexportstatus end"};
    struct Case {
        const char* what;
        bool changed;
        bool trace;
        std::vector<std::string> want;
    };
    const Case cases[] = {{"recorder 5 changed, 6 not", true, true, oneBatch},
                          {"no change still runs the empty batch", false, true, nothingChanged},
                          {"not tracing", true, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("delete from entityexportstatus");
        Stored(1, 5, 100, 1, 10, 1);
        // Drops what the setup and the previous case logged, so that only the lines of this write
        // are compared.
        log_.clear();
        store_.context.log().SetTrace(c.trace);
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        WrittenRow(set, channels, 0, 5, {1}, Jan(1), Jan(10));
        WrittenRow(set, channels, 1, 6, {1}, Jan(1), Jan(10));
        // The key of the map does not fill the recorder id of the entry, so it is set separately.
        channels[{5, 1}].rid = 5;
        channels[{6, 1}].rid = 6;
        if (c.changed) {
            auto& item = channels[{5, 1}].cutResults[0].items[0];
            item.changedStart.Set(Jan(4));
            item.changedEnd.Set(Jan(6));
        }
        ASSERT_EQ(store_.writer.update_entityexportstatus(&set, channels.begin(), channels.end()), com::S_OK);
        std::vector<std::string> traced;
        // Other messages may be logged as well; only those of the trace level belong to the
        // compared order.
        for (const auto& m : log_)
            if (m.level == intervals::kLogTrace) traced.push_back(m.text);
        EXPECT_EQ(traced, c.want);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExportStatusTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
