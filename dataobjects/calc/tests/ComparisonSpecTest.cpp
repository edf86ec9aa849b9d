/*
 * Checks how a comparison specifier text becomes entries, groups and windows, using rows inserted
 * into SQLite and PostgreSQL tables. The fixture stores one program's contracts and events,
 * parse_bap_spec reads them, and each recognised line name yields four entries: two that hold
 * windows and two computed from those. Windows are keyed by the index of a group, which is a list
 * of account, recorder and channel triples. The plain tests at the end cover group ordering and
 * time rounding without a database.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/ComparisonSpec.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileTablesFixture.h"

using namespace tessor;
using calctest::kMinute;

namespace {

using calctest::Date;

// Has to be the same day as EventDate=20240610 in the specifiers below, or no event would be
// found.
const double kJune10 = Date(2024, 6, 10);

// Program 7 on 10 June: contract 71 (account 500, recorders 11 and 21) with a
// notified event 13:15-15:00 and an accepting one 16:00-18:15; contract 72
// (account 501, recorders 12 and 22) with an accepting event 12:00-14:00 and
// a rejected one 13:00-15:00; contract 73 without recorders.
class ComparisonSpecTables : public calctest::ProfileTablesFixture {
protected:
    // The base SetUp has to come first because it provides the connection. A fatal failure inside
    // it only leaves that function, so it is tested for here before any insert.
    void SetUp() override {
        calctest::ProfileTablesFixture::SetUp();
        if (HasFatalFailure()) return;
        Sql("insert into curtailprogram (programid) values (7)");
        Sql("insert into curtailcontract (contractid, programid, aid) values (71, 7, 500), (72, 7, 501), (73, 7, 502)");
        Params(71, 11, 21, 13 * 60, 19 * 60);
        Params(72, 12, 22, 12 * 60, 18 * 60);
        // Just the id is given, so the recorder columns stay null and contract 73 adds no group.
        Sql("insert into curtailparams (paramid) values (73)");
        Event(701, 71, 13 * 60 + 15, 15 * 60, 2, 11, 21);
        Event(702, 71, 16 * 60, 18 * 60 + 15, 5, 11, 21);
        Event(703, 72, 12 * 60, 14 * 60, 5, 12, 22);
        Event(704, 72, 13 * 60, 15 * 60, 4, 12, 22);
    }
    // Minutes count from midnight and become fractions of the day: 13 * 60 = 780 minutes is stored
    // as kJune10 + 780 / 1440.
    void Params(int id, int actual, int baseline, int startMinute, int endMinute) {
        Sql("insert into curtailparams (paramid, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan, "
            "AvailTimeStart, AvailTimeEnd) values (?, ?, 1, ?, 1, ?, ?)",
            {Variant(std::int32_t{id}), Variant(std::int32_t{actual}), Variant(std::int32_t{baseline}),
             Variant::Date(kJune10 + startMinute * kMinute), Variant::Date(kJune10 + endMinute * kMinute)});
    }
    // An event takes two rows, the event itself and its recorders in curtailparams under the
    // event's id. That table also holds the contracts' rows by contract id, so the two kinds of id
    // must not overlap.
    void Event(int id, int contract, int startMinute, int endMinute, int status, int actual, int baseline) {
        Sql("insert into curtailevent (eventid, contractid, EventDate, EventTimeStart, EventTimeEnd, Status) values "
            "(?, ?, ?, ?, ?, ?)",
            {Variant(std::int32_t{id}), Variant(std::int32_t{contract}), Variant::Date(kJune10),
             Variant::Date(kJune10 + startMinute * kMinute), Variant::Date(kJune10 + endMinute * kMinute),
             Variant(std::int32_t{status})});
        Sql("insert into curtailparams (paramid, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan) values (?, "
            "?, 1, ?, 1)",
            {Variant(std::int32_t{id}), Variant(std::int32_t{actual}), Variant(std::int32_t{baseline})});
    }
    // No callback is given, so messages remain in the engine and the tests can read them.
    CalculateDaysEngine Engine() {
        return CalculateDaysEngine(conn_.get(), nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
    }
};

using Span = std::tuple<int, int, int>;  // member, start, end

// Lists one group's windows in the order they were inserted, which a multimap keeps for equal
// keys. It also expects mode 1 of each window, so a failure reported from here concerns the mode
// and not the times.
std::vector<Span> Windows(const ComparisonEntry& entry, int group) {
    std::vector<Span> out;
    auto [from, to] = entry.windows.equal_range(group);
    for (auto it = from; it != to; ++it) {
        EXPECT_EQ(it->second.mode, 1);
        out.emplace_back(it->second.member, it->second.start_second, it->second.end_second);
    }
    return out;
}

TEST_P(ComparisonSpecTables, ProgramAndNotifiedLinesMakeEightEntriesOverTwoGroups) {
    CalculateDaysEngine e = Engine();
    ComparisonSpec spec;
    // The mixed case shows that line names match whatever their case, and Unknown is skipped: two
    // recognised names times four entries make 8.
    const char* text = "ProgramID=7;EventDate=20240610;Lines=ProgramBAP,notifiedbap,Unknown";
    ASSERT_EQ(e.parse_bap_spec(text, spec), com::S_OK);
    EXPECT_EQ(spec.spec, text);
    EXPECT_EQ(spec.program_id, 7);
    EXPECT_EQ(spec.event_date, kJune10);
    ASSERT_EQ(spec.entries.size(), 8u);
    ASSERT_EQ(spec.groups.size(), 2u);
    EXPECT_EQ(spec.groups[0], (std::vector<ComparisonMember>{{500, 11, 1}, {500, 21, 1}}));
    EXPECT_EQ(spec.groups[1], (std::vector<ComparisonMember>{{501, 12, 1}, {501, 22, 1}}));
    // Entries 0 to 3 belong to the first line name and 4 to 7 to the second. Within a block come
    // the actual loads, the baselines, and two computed entries that refer to the first two by
    // index and carry no windows.
    for (int b : {0, 4}) {
        EXPECT_EQ(spec.entries[b].kind, 0);
        EXPECT_EQ(spec.entries[b + 1].kind, 0);
        EXPECT_EQ(spec.entries[b + 2].kind, 1);
        EXPECT_EQ(spec.entries[b + 3].kind, 2);
        for (int k : {b + 2, b + 3}) {
            EXPECT_EQ(spec.entries[k].operand_a, b);
            EXPECT_EQ(spec.entries[k].operand_b, b + 1);
            EXPECT_TRUE(spec.entries[k].windows.empty());
        }
    }
    // Contracts: each account's one window opened to the whole day.
    EXPECT_EQ(Windows(spec.entries[0], 0), (std::vector<Span>{{0, 0, 86400}}));
    // Member 1 is the second triple of the group, here the baseline recorder 22.
    EXPECT_EQ(Windows(spec.entries[1], 1), (std::vector<Span>{{1, 0, 86400}}));
    // Two events of one account: from midnight, the gap kept, to midnight.
    EXPECT_EQ(Windows(spec.entries[4], 0), (std::vector<Span>{{0, 0, 15 * 3600}, {0, 16 * 3600, 86400}}));
    // The baseline has the same spans as the actual load. The outer edges 13:15 and 18:15 are
    // widened to midnight, and the inner edges 15:00 and 16:00 are kept.
    EXPECT_EQ(Windows(spec.entries[5], 0), (std::vector<Span>{{1, 0, 15 * 3600}, {1, 16 * 3600, 86400}}));
    // The later, rejected event overlapping the earlier one is ignored.
    EXPECT_EQ(Windows(spec.entries[4], 1), (std::vector<Span>{{0, 0, 86400}}));

    // Every window carries its account's events of the day.
    const ComparisonWindowSet& events = spec.entries[4].windows.find(0)->second.events;
    // Events keep their own times, unlike the widened windows around them, so 13:15 is still 47700
    // seconds.
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].start_second, 13 * 3600 + 15 * 60);
    EXPECT_EQ(events.events[1].start_second, 16 * 3600);
    EXPECT_EQ(events.events[1].end_second, 18 * 3600 + 15 * 60);
    // An interval ending exactly at the event's end belongs to it: 14:45 to 15:00 is inside. The
    // hour between the events is outside, and so are the same hours of another date.
    EXPECT_TRUE(events.contains(kJune10, 15 * 3600 - 900, 15 * 3600));
    EXPECT_FALSE(events.contains(kJune10, 15 * 3600, 16 * 3600));
    EXPECT_FALSE(events.contains(kJune10 + 1, 14 * 3600, 15 * 3600));
    // Account 501 reports both events although the rejected one gave no window of its own.
    EXPECT_EQ(spec.entries[4].windows.find(1)->second.events.events.size(), 2u);
}

TEST_P(ComparisonSpecTables, OverlappingEvents) {
    CalculateDaysEngine e = Engine();
    ComparisonSpec spec;
    // The earlier event rejected: the later one, on other recorders, replaces it.
    Sql("update curtailevent set Status = 4 where eventid = 703");
    Sql("update curtailevent set Status = 2 where eventid = 704");
    // A different actual recorder gives event 704 a group of its own. Otherwise it would share
    // group 1 with event 703, and the replacement could not be seen.
    Sql("update curtailparams set ActualLoadRID = 13 where paramid = 704");
    ASSERT_EQ(e.parse_bap_spec("ProgramID=7;EventDate=20240610;Lines=NotifiedBAP", spec), com::S_OK);
    ASSERT_EQ(spec.groups.size(), 3u);
    EXPECT_EQ(spec.groups[1][0], (ComparisonMember{501, 12, 1}));
    // The group of the rejected event remains in the list but has lost its window, so a group
    // without windows is a valid result.
    EXPECT_TRUE(Windows(spec.entries[0], 1).empty());
    EXPECT_EQ(Windows(spec.entries[0], 2), (std::vector<Span>{{0, 0, 86400}}));

    // Neither rejected: the line fails with the message, what was made stays.
    Sql("update curtailevent set Status = 2 where eventid = 703");
    // Events 703 and 704 now both have status 2 and share 13:00 to 14:00, so neither can give way.
    EXPECT_EQ(e.parse_bap_spec("ProgramID=7;EventDate=20240610;Lines=AcceptingBAP,NotifiedBAP", spec), DBO_E_FAIL);
    ASSERT_EQ(e.get_num_messages(), 1);
    EXPECT_EQ(e.get_message(0), "Overlapping non-rejected events (aid = 501)");
    EXPECT_EQ(e.get_message_priority(0), 4096);
    // Four entries for each of the two names: those of the failing line were already in place.
    EXPECT_EQ(spec.entries.size(), 8u);
}

TEST_P(ComparisonSpecTables, SpecifiersThatDoNotRead) {
    CalculateDaysEngine e = Engine();
    ComparisonSpec spec;
    // A leftover value shows that parsing resets the result even when there is no text to read.
    spec.program_id = 3;
    EXPECT_EQ(e.parse_bap_spec(nullptr, spec), DBO_E_SPEC_STR);
    EXPECT_EQ(spec.program_id, -1);
    // In turn: an id that is no number, a date of seven digits, month 13, a second equals sign,
    // and a letter before the date.
    for (const char* text : {"ProgramID=abc;Lines=ProgramBAP", "ProgramID=7;EventDate=2024061;Lines=ProgramBAP",
                             "ProgramID=7;EventDate=20241310", "ProgramID=7=8", "EventDate=x20240610"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(e.parse_bap_spec(text, spec), DBO_E_SPEC_STR);
        EXPECT_TRUE(spec.entries.empty());
    }
    // Nothing recognised: no lines, no failure.
    EXPECT_EQ(e.parse_bap_spec("ProgramID=7;EventDate=20240610;Lines=Other", spec), com::S_OK);
    EXPECT_TRUE(spec.entries.empty());
    EXPECT_EQ(e.parse_bap_spec("ProgramID=7", spec), com::S_OK);
}

TEST(ComparisonSpec, AGroupIsToldApartByItsRecordersAndChannelsNotItsAccount) {
    ComparisonSpec spec;
    const int a = spec.add_group({{1, 30, 1}, {1, 31, 1}});
    const int b = spec.add_group({{1, 20, 2}, {1, 21, 1}});
    // Account 9 with the same recorders and channels finds the existing group, so its index is
    // returned and nothing is added.
    EXPECT_EQ(spec.add_group({{9, 30, 1}, {9, 31, 1}}), a);
    EXPECT_NE(spec.add_group({{1, 30, 1}}), a);
    spec.entries.resize(1);
    spec.entries[0].windows.emplace(a, ComparisonWindow{});
    ComparisonWindow baseline;
    baseline.member = 1;
    spec.entries[0].windows.emplace(b, baseline);
    // Sorting moves the groups, so the windows must be given new keys or they would point at the
    // wrong group. The group at b moves to 0 and the one at a to 2, and the member numbers of
    // their windows show that each window followed its group.
    spec.order_groups();
    // rid 20 first, then 30 alone before 30 with 31.
    EXPECT_EQ(spec.groups[0][0][1], 20);
    EXPECT_EQ(spec.groups[1].size(), 1u);
    EXPECT_EQ(spec.groups[2].size(), 2u);
    EXPECT_EQ(spec.entries[0].windows.find(0)->second.member, 1);
    EXPECT_EQ(spec.entries[0].windows.find(2)->second.member, 0);
}

// A minute is rarely an exact binary fraction of a day, so the product with 86400 can fall just
// below the whole second, and truncating would lose that second.
TEST(ComparisonSpec, SecondsOfTheDayAreRoundedNotTruncated) {
    for (int minute = 0; minute < 1440; ++minute)
        ASSERT_EQ(SecondOfDay(Date(2024, 6, 10) + minute * 60 / 86400.0), minute * 60) << minute;
    // The next midnight is second 0 of its own day, not 86400; the date part is dropped.
    EXPECT_EQ(SecondOfDay(Date(2024, 6, 10) + 1), 0);
    EXPECT_EQ(SecondOfDay(Date(2024, 6, 10) + 86399.4 / 86400), 86399);
}

// Runs the table tests once per database; the plain TEST cases above are not part of this and run
// once.
INSTANTIATE_TEST_SUITE_P(Backends, ComparisonSpecTables,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         calctest::BackendName);

}  // namespace
