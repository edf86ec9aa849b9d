/*
 * Checks how version ids are handed out to the channels about to be written, on SQLite and on
 * PostgreSQL. The writer first counts the channels that need an id, then reserves a block of that
 * size in the uniqueid table through the storage connection and numbers the result items from it.
 * The count therefore has to come first and be passed on. Excluded rows, channels without a length
 * and second-set results take no id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace {

using intervals::IntervalDaySet;
using intervals::RequestedChannelSet;
using intervals::ResultChannel;
using testsupport::Backend;

// Uses a bare database that holds just the id table, since nothing but the counters is written
// here.
class VersionIds : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_versionids");
        // The table starts empty, so the tests also cover the creation of a counter, which begins
        // at 10000.
        db_->Sql().Execute("create table uniqueid (uid smallint primary key, next integer)");
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    // The connection has to go before the database it is open on. Left to the destructor the order
    // would be the reverse, because db_ is declared after conn_ and would be destroyed first.
    void TearDown() override {
        conn_.reset();
        db_.reset();
    }
    // Row r with `lengths.size()` channels; a length of 0 leaves the channel without one.
    void Row(IntervalDaySet& set, int r, std::initializer_list<int> lengths) {
        // State 0 is a row that takes part; the test below sets -1 to exclude one.
        set.get_day(r, true)->state.Set(0);
        int i = 0;
        for (int length : lengths) {
            intervals::ChannelEntry* c = set.get_channel(r, i++, true);
            if (length > 0) c->intervallength.Set(length);
        }
    }
    int Next(int uid) {
        return db_->Sql()
            .Scalar("select next from uniqueid where uid = ?", {Variant(int32_t(uid))})
            .ToInt32();
    }

    // Declared first so that it outlives conn_, which is built with a pointer to it.
    SL_ENVIRON env_;
    std::unique_ptr<SL_CONNECT> conn_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
};

TEST_P(VersionIds, EachChannelWithALengthGetsTheNextIdOfTheBlock) {
    IntervalDaySet set;
    Row(set, 0, {900, 0, 900});
    Row(set, 1, {300});
    Row(set, 2, {900});
    set.get_day(2, false)->state.Set(-1);  // excluded row
    RequestedChannelSet channels;
    ResultChannel a;
    a.row = 0;
    a.channels = {0, 1, 2};
    channels[{100, 1}].cutResults = {a};
    ResultChannel b;
    b.row = 1;
    b.channels = {0};
    // Points at the same row and channel as b, so it would take an id for the same data twice if
    // the second set counted.
    ResultChannel second = b;
    second.secondSet = true;
    ResultChannel excluded;
    excluded.row = 2;
    excluded.channels = {0};
    channels[{200, 1}].cutResults = {b, second, excluded};

    intervals::IntervalDataStore store;
    store.init(nullptr, nullptr, conn_.get(), nullptr, nullptr, nullptr, false, 207);
    // Row 0 gives two channels and row 1 gives one, hence 3. Counting also changes the set: a
    // channel without a length is marked as excluded on the way.
    const int32_t count = store.writer.count_version_channels(channels.begin(), channels.end(), &set);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(set.get_channel(0, 1, false)->state.value, -1) << "no interval length: excluded";
    EXPECT_FALSE(set.get_channel(0, 1, false)->state.null);

    ASSERT_EQ(store.writer.allocate_version_ids(channels.begin(), channels.end(), &set, count), com::S_OK);
    const auto& itemsA = channels[{100, 1}].cutResults[0].items;
    const auto& results200 = channels[{200, 1}].cutResults;
    ASSERT_EQ(itemsA.size(), 3u);
    // Ids follow the order of the channel keys and then of the items: 10000 and 10001 for recorder
    // 100, with the channel lacking a length skipped, and 10002 for recorder 200.
    EXPECT_EQ(itemsA[0].versionId.value, 10000);
    EXPECT_TRUE(itemsA[1].versionId.null);
    EXPECT_EQ(itemsA[2].versionId.value, 10001);
    EXPECT_EQ(results200[0].items[0].versionId.value, 10002);
    EXPECT_TRUE(results200[1].items.empty() ||
                results200[1].items[0].versionId.null)
        << "second-set rows take no id";
    EXPECT_EQ(Next(74), 10003) << "the version-log counter from schema 204 on";

    // Past the block each further id comes from a block of its own.
    ASSERT_EQ(store.writer.allocate_version_ids(channels.begin(), channels.end(), &set, 1), com::S_OK);
    // A block of 1 covers the first channel, and the other two ids are fetched singly. The ids
    // from the first call are replaced, not kept.
    EXPECT_EQ(itemsA[0].versionId.value, 10003);
    EXPECT_EQ(itemsA[2].versionId.value, 10004);
    EXPECT_EQ(results200[0].items[0].versionId.value, 10005);

    intervals::IntervalDataStore old;
    // Schema 203 uses another counter row, which starts at 10000 by itself; a block of 3 moves it
    // to 10003.
    old.init(nullptr, nullptr, conn_.get(), nullptr, nullptr, nullptr, false, 203);
    ASSERT_EQ(old.writer.allocate_version_ids(channels.begin(), channels.end(), &set, 3), com::S_OK);
    EXPECT_EQ(Next(3), 10003) << "the shared entity counter before schema 204";
}

TEST_P(VersionIds, WithoutAStorageConnectionTheTableDoesNotOpen) {
    intervals::IntervalDataStore store;
    std::vector<intervals::LogMessage> log;
    store.context.log().SetCallback(&intervalstest::CaptureLog, &log);
    RequestedChannelSet channels;
    IntervalDaySet set;
    // There are no channels to number, yet the call fails: the table is opened whether or not an
    // id is needed.
    EXPECT_EQ(store.writer.allocate_version_ids(channels.begin(), channels.end(), &set, 1), com::E_FAIL);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Failed to open UNIQUEID table");
    EXPECT_EQ(log[0].level, 16);
}

INSTANTIATE_TEST_SUITE_P(Backends, VersionIds, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
