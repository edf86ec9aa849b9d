/*
 * Runs the operations of a RangeSet on small sets built in memory and looks at what they leave
 * behind. Where whole sets are compared, both sides are rendered by Text, so one string comparison
 * covers order, bounds, value, id and the first key part. The expected rows go through the same
 * add() as the stored ones, so whatever order the set keeps applies to both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/RangeMerge.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/TestDates.h"

namespace {

using namespace intervals;

using intervalstest::kOpen;
constexpr int kNoId = 0;
const double kSecond = 1.0 / 86400;

// start, end (days; kOpen for null), value, id (kNoId for none).
struct R {
    double start, end;
    int value, id;
};

NullableDate OpenOrDate(double d) { return std::isnan(d) ? NullDate() : NullableDate(d); }

// The second and third key parts are fixed at 2 and null, so entries differ in key by the key
// argument alone.
RangeEntry Entry(const R& r, int key = 1) {
    RangeEntry e;
    e.key = {NullableLong(key), NullableLong(2), NullLong()};
    e.start = OpenOrDate(r.start);
    e.end = OpenOrDate(r.end);
    e.value.Set(r.value);
    if (r.id != kNoId) e.id.Set(r.id);
    return e;
}

RangeSet SetOf(const std::vector<R>& rows) {
    RangeSet set;
    for (const R& r : rows) set.add(Entry(r));
    return set;
}

std::string Text(const RangeSet& set) {
    std::string out;
    // Six significant digits hide what the half-second tolerance allows: 4 days less 0.4 s is
    // 3.9999954 and prints as 4, while 4 less 2 s prints as 3.99998 and stays distinct.
    auto date = [&](const NullableDate& d) {
        char b[32];
        if (d.null) std::snprintf(b, sizeof b, "open");
        else std::snprintf(b, sizeof b, "%.6g", d.value);
        out.append(b);
    };
    for (const RangeEntry& e : set.entries()) {
        out.append("[");
        date(e.start);
        out.append(",");
        date(e.end);
        char b[64];
        std::snprintf(b, sizeof b, "]=%d %s%d key%d; ", e.value.value, e.id.null ? "new" : "#", e.id.null ? 0 : e.id.value,
                      e.key[0].value);
        out.append(b);
    }
    return out;
}

std::string Text(const std::vector<R>& rows) { return Text(SetOf(rows)); }

struct MergeCase {
    const char* name;
    std::vector<R> stored;
    R request;
    std::vector<R> want;
};

TEST(RangeMerge, TheMergeOfARequestIntoTheStoredRangesOfItsKey) {
    const double h = 0.4 * kSecond;  // within half a second
    // An id can stay on one piece only. When 1 to 10 is split, the left part 1 to 4 keeps id 100
    // and the right part 6 to 10 gets the old value without an id. In the last case the request
    // 1.5 to 4 joins 1 to 2 and 3.5 to 5 into 1 to 5 under the first id, 100, while 101 and 102
    // disappear.
    const MergeCase kCases[] = {
        {"nothing stored", {}, {4, 6, 7, 0}, {{4, 6, 7, kNoId}}},
        {"inside another value splits in three", {{1, 10, 1, 100}}, {4, 6, 7, 0},
         {{1, 4, 1, 100}, {4, 6, 7, kNoId}, {6, 10, 1, kNoId}}},
        {"inside its own value changes nothing", {{1, 10, 7, 100}}, {4, 6, 7, 0}, {{1, 10, 7, 100}}},
        {"overlapping its own value extends it", {{1, 10, 7, 100}}, {4, 12, 7, 0}, {{1, 12, 7, 100}}},
        {"touching its own value extends it", {{1, 4, 7, 100}}, {4, 6, 7, 0}, {{1, 6, 7, 100}}},
        {"touching within half a second", {{1, 4 - h, 7, 100}}, {4, 6, 7, 0}, {{1, 6, 7, 100}}},
        {"a second apart does not touch", {{1, 4 - 2 * kSecond, 7, 100}}, {4, 6, 7, 0},
         {{1, 4 - 2 * kSecond, 7, 100}, {4, 6, 7, kNoId}}},
        {"touching another value stays apart", {{1, 4, 1, 100}}, {4, 6, 7, 0}, {{1, 4, 1, 100}, {4, 6, 7, kNoId}}},
        {"overlapping two takes the id of the one of its value", {{1, 3, 1, 100}, {5, 8, 7, 101}}, {2, 6, 7, 0},
         {{1, 2, 1, 100}, {2, 8, 7, 101}}},
        {"covered whole by another value goes", {{4, 5, 1, 100}}, {2, 6, 7, 0}, {{2, 6, 7, kNoId}}},
        {"an open end stays open on the right part", {{1, kOpen, 1, 100}}, {4, 6, 7, 0},
         {{1, 4, 1, 100}, {4, 6, 7, kNoId}, {6, kOpen, 1, kNoId}}},
        {"an open start stays open when extended", {{kOpen, 3, 7, 100}}, {2, 6, 7, 0}, {{kOpen, 6, 7, 100}}},
        {"three joined into the first", {{1, 2, 7, 100}, {2.5, 3, 1, 101}, {3.5, 5, 7, 102}}, {1.5, 4, 7, 0},
         {{1, 5, 7, 100}}},
    };
    for (const MergeCase& c : kCases) {
        RangeSet set = SetOf(c.stored);
        // This range of key 9 overlaps every request in the table and must come out unchanged:
        // merging stays within the key of the request.
        set.add([&] {
            RangeEntry other = Entry({1, 10, 1, 900}, 9);
            return other;
        }());
        set.merge(Entry(c.request));
        std::vector<R> want = c.want;
        RangeSet expected = SetOf(want);
        expected.add(Entry({1, 10, 1, 900}, 9));
        EXPECT_EQ(Text(set), Text(expected)) << c.name;
    }
}

TEST(RangeMerge, OverlapsAmongStoredRangesAreRepaired) {
    // Ranges 1 to 5 and 4 to 8 overlap in 4 to 5 with values 3 and 1. That piece gets the conflict
    // value 3 and the later range's id 2, and the rest, 5 to 8, goes on without an id. The pieces
    // 1 to 4 and 4 to 5 now share a value but are not joined.
    RangeSet set = SetOf({{1, 5, 3, 1}, {4, 8, 1, 2}, {10, 20, 1, 3}, {12, 13, 1, 4}});
    EXPECT_TRUE(set.repairOverlaps(3));
    EXPECT_EQ(Text(set), Text({{1, 4, 3, 1}, {4, 5, 3, 2}, {5, 8, 1, kNoId}, {10, 20, 1, 3}}))
        << "the overlapped part takes the conflict value only when the values differ; a range inside another goes";
    EXPECT_FALSE(set.repairOverlaps(3));
    RangeSet clean = SetOf({{1, 4, 3, 1}, {4, 6, 1, 2}});
    EXPECT_FALSE(clean.repairOverlaps(3)) << "touching is no overlap";
}

struct MarkCase {
    const char* name;
    std::vector<R> stored;
    double cs, ce;
    std::vector<R> want;
};

TEST(RangeMerge, MarkingAChangedRangeForExport) {
    // Value 0 is waiting, 1 exported and 2 an exported part that has changed. With 3 to 10 stored
    // and a change from 1 to 5, the new part 1 to 3 is 0, the covered part 3 to 5 becomes 2 and
    // keeps id 100, and 5 to 10 stays 1 without an id.
    const MarkCase kCases[] = {
        {"no row: one waiting range", {}, 4, 6, {{4, 6, 0, kNoId}}},
        {"inside an exported range: 1/2/1", {{1, 10, 1, 100}}, 4, 6,
         {{1, 4, 1, 100}, {4, 6, 2, kNoId}, {6, 10, 1, kNoId}}},
        {"beginning before an exported range", {{3, 10, 1, 100}}, 1, 5,
         {{1, 3, 0, kNoId}, {3, 5, 2, 100}, {5, 10, 1, kNoId}}},
        {"a waiting range stays", {{1, 10, 0, 100}}, 4, 6, {{1, 10, 0, 100}}},
        {"new waiting pieces join the stored one", {{3, 5, 0, 100}}, 1, 8, {{1, 8, 0, 100}}},
        {"shorter than half a second marks nothing", {}, 4, 4 + 0.4 * kSecond, {}},
        {"a range beyond the change pulls nothing in", {{1, 3, 0, 100}, {10, 12, 1, 101}}, 2, 5,
         {{1, 5, 0, 100}, {10, 12, 1, 101}}},
    };
    for (const MarkCase& c : kCases) {
        RangeSet set = SetOf(c.stored);
        // This must be the key that Entry builds by default, or the stored rows would not belong
        // to the changed key.
        set.markChanged({NullableLong(1), NullableLong(2), NullLong()}, OpenOrDate(c.cs), OpenOrDate(c.ce));
        EXPECT_EQ(Text(set), Text(c.want)) << c.name;
    }
    RangeSet nullValue;
    RangeEntry e = Entry({1, 10, 0, 100});
    e.value = NullLong();
    nullValue.add(e);
    nullValue.markChanged({NullableLong(1), NullableLong(2), NullLong()}, OpenOrDate(4), OpenOrDate(6));
    EXPECT_EQ(Text(nullValue), Text({{1, 10, 0, 100}})) << "a null value becomes waiting";
}

TEST(RangeMerge, SupersedingKeepsThePartsOutsideTheRange) {
    const std::array<NullableLong, 3> key = {NullableLong(1), NullableLong(2), NullLong()};
    RangeSet set = SetOf({{1, 10, 0, 100}, {20, 30, 0, 101}, {6 + 0.4 * kSecond, 8, 0, 102}});
    std::vector<int> seen;
    auto note = [&](const RangeEntry& e) { seen.push_back(e.id.null ? -1 : e.id.value); };
    set.supersede(key, OpenOrDate(4), OpenOrDate(6), true, note);
    EXPECT_EQ(seen, std::vector<int>({100})) << "touching within half a second is no overlap";
    // The superseded range stays whole, with value 1 and its id; the parts outside 4 to 6 are
    // added beside it as new ranges of value 0. Entries of one key may therefore overlap after
    // this call.
    EXPECT_EQ(Text(set), Text({{1, 10, 1, 100}, {1, 4, 0, kNoId}, {6, 10, 0, kNoId}, {6 + 0.4 * kSecond, 8, 0, 102},
                               {20, 30, 0, 101}}));
    seen.clear();
    set.supersede(key, OpenOrDate(7), OpenOrDate(12), false, note);
    // The window 7 to 12 also meets 1 to 10, but that range already has value 1 and is not
    // reported. The new piece 6 to 10 has no id and is noted as -1.
    EXPECT_EQ(seen, std::vector<int>({-1, 102})) << "a piece of this batch is superseded again";
    RangeSet open = SetOf({{kOpen, kOpen, 0, 5}});
    open.supersede(key, OpenOrDate(4), OpenOrDate(6), true, nullptr);
    EXPECT_EQ(Text(open), Text({{kOpen, 4, 0, kNoId}, {kOpen, kOpen, 1, 5}, {6, kOpen, 0, kNoId}}));
}

TEST(RangeMerge, WithoutAnIdTableNoEntryGetsAnId) {
    std::vector<LogMessage> log;
    EngineLog engineLog(&intervalstest::CaptureLog, &log);
    RangeSet set = SetOf({{1, 2, 1, kNoId}, {3, 4, 1, 7}});
    // The null table matters only when an entry lacks an id. The first entry does, so the call
    // fails and leaves it without one.
    EXPECT_EQ(AssignRangeIds(set, nullptr, 64, engineLog), com::E_FAIL);
    EXPECT_TRUE(set.entries()[0].id.null);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Failed to open UNIQUEID table");
    EXPECT_EQ(log[0].level, 16);
    RangeSet none = SetOf({{3, 4, 1, 7}});
    EXPECT_EQ(AssignRangeIds(none, nullptr, 64, engineLog), com::S_OK) << "nothing wanted, nothing asked";
}

}  // namespace
