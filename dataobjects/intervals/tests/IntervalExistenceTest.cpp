/*
 * Checks how writing a recorder's intervals updates the table of present and missing date ranges.
 * A test may store rows first, then writes one channel's span with its missing ranges and compares
 * the whole table. Code 1 marks a present range and 0 a missing one, and the expected rows of a
 * channel join end to start.
 */
#include <gtest/gtest.h>

#include "dataobjects/intervals/tests/RangeMergeFixture.h"

namespace {

using intervalstest::Jan;

class IntervalExistenceTest : public intervalstest::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Exec("create table intervalexistence (intvexistid integer primary key, entitytype integer, eid1 integer, "
             "eid2 integer, eid3 integer, datestart timestamp, dateend timestamp, existcode integer)");
    }
    void Stored(int id, int type, int rid, int chan, int eid3, int startDay, int endDay, int code) {
        main_->Execute("insert into intervalexistence values (?, ?, ?, ?, ?, ?, ?, ?)",
                       {Variant(id), Variant(type), Variant(rid), Variant(chan), Variant(eid3),
                        Variant::Date(Jan(startDay)), Variant::Date(Jan(endDay)), Variant(code)});
    }
    // The missing ranges go into the first cut result of the first channel, so WrittenRow has to
    // run first to create it. A failed ASSERT leaves this helper but not the calling test.
    void Write(double start, double end, std::vector<std::pair<double, double>> missing) {
        intervals::IntervalDaySet set;
        intervals::RequestedChannelSet channels;
        WrittenRow(set, channels, 0, 5, {1}, start, end);
        for (auto [b, e] : missing) {
            intervals::NullableDateRange r;
            r.start.Set(b);
            r.end.Set(e);
            channels.begin()->second.cutResults[0].items[0].missing.push_back(r);
        }
        ASSERT_EQ(store_.writer.update_intervalexistence_data(&set, 5, channels.begin(), channels.end()), com::S_OK);
    }
    void Expect(const std::vector<std::vector<double>>& want) {
        ExpectRows("select eid1, eid2, datestart, dateend, existcode, intvexistid, entitytype, eid3 from "
                   "intervalexistence order by entitytype, eid1, eid2, datestart",
                   want);
    }
};

TEST_P(IntervalExistenceTest, AChannelWithoutMissingRangesIsPresentOverItsSpan) {
    Write(Jan(3), Jan(5), {});
    Expect({{5, 1, Jan(3), Jan(5), 1, 10000, 0, -1}});
}

// The span 1 to 5 is cut at 2, 3 and 3.5, the last being noon on the third. No empty present range
// from 1 to 1 may appear.
TEST_P(IntervalExistenceTest, AMissingRangeAtTheStartHasNoPresentRangeBeforeIt) {
    Write(Jan(1), Jan(5), {{Jan(1), Jan(2)}, {Jan(3), Jan(3.5)}});
    Expect({{5, 1, Jan(1), Jan(2), 0, -2, 0, -1},
            {5, 1, Jan(2), Jan(3), 1, -2, 0, -1},
            {5, 1, Jan(3), Jan(3.5), 0, -2, 0, -1},
            {5, 1, Jan(3.5), Jan(5), 1, -2, 0, -1}});
}

// Both ranges meet exactly at 3, so row 1 grows to 1 to 5 and keeps its id.
TEST_P(IntervalExistenceTest, APresentRangeTouchingAStoredOneExtendsIt) {
    Stored(1, 0, 5, 1, 0, 1, 3, 1);
    Write(Jan(3), Jan(5), {});
    Expect({{5, 1, Jan(1), Jan(5), 1, 1, 0, 0}});
}

// Row 1 keeps its id and shrinks to 1 to 4. The rest, 5 to 10, becomes a new row that carries over
// eid3 9, while the missing range gets -1.
TEST_P(IntervalExistenceTest, AMissingRangeInsideAStoredPresentRangeSplitsIt) {
    Stored(1, 0, 5, 1, 9, 1, 10, 1);
    Stored(2, 1, 5, 1, 0, 1, 10, 1);  // another entity type: not this store's
    Write(Jan(3), Jan(6), {{Jan(4), Jan(5)}});
    Expect({{5, 1, Jan(1), Jan(4), 1, 1, 0, 9},
            {5, 1, Jan(4), Jan(5), 0, -2, 0, -1},
            {5, 1, Jan(5), Jan(10), 1, -2, 0, 9},
            {5, 1, Jan(1), Jan(10), 1, 2, 1, 0}});
}

INSTANTIATE_TEST_SUITE_P(Backends, IntervalExistenceTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
