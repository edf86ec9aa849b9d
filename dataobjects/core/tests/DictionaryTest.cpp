/*
 * Runs the data dictionary and the queries built from it against a fresh database, once on SQLite
 * and once on Postgres. SetUp connects and sends message boxes to g_boxes; a test then calls
 * Create to put in the schema, the description rows and the ID tables. A DataDictionary is
 * constructed only after that, because it reads its description from the configuration table as it
 * is built. The queries take their table and column names from it, and the tests compare the rows,
 * the found flag and the boxes shown. The literal quoting test at the end needs no database.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "dataobjects/core/testing/DictionaryFixture.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/TestPaths.h"

using namespace tessor;
using testsupport::Backend;

namespace {

std::vector<ConfigurationRow> DictionaryFixtureRows() {
    return tessor::testing::RowsFromFile(std::string(TESSOR_FIXTURES) + "/dictionary-rows.txt");
}

// Message boxes the dictionary shows, answered here.
std::vector<std::string> g_boxes;
// Returns at once, so no test waits for a user. The caption goes in front of the text, which is
// why the expected boxes start with "ERROR: ". The list is a global because the callback is a
// plain function and its context argument isn't used.
int32_t Answer(void*, const char* text, const char* caption, int32_t) {
    g_boxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

// A metering schema at 135 whose configuration holds the fixture's
// description (with a change), and the described ID tables with rows.
class DictionaryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Static, so that the pointer handed to the routing stays valid after SetUp returns.
        static const TK_MESSAGE_CALLBACK route{1, Answer};
        // Has to be read before the routing is changed, since TearDown puts this value back for
        // the tests that follow.
        savedRouting_ = tk_get_message_routing();
        tk_set_message_routing(2, &route);
        // The list outlives each test object, so boxes from an earlier test would otherwise be
        // counted here.
        g_boxes.clear();
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_tessor_dict");
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
    }
    void TearDown() override { tk_set_message_routing(savedRouting_, nullptr); }
    int32_t savedRouting_ = 0;

    void Create(const std::vector<ConfigurationRow>& rows) {
        std::string error;
        ASSERT_TRUE(tessor::testing::CreateDictionarySchema(conn_.get(), 135, rows, &error)) << error;
        dao::Database& d = db_->Sql();
        tessor::testing::CreateDictionaryIdTables(d);
        // Recorders 1 and 2 belong to account 10 and recorder 3 to account 11, through the
        // Recorder rows below. Recorder 4 has no Recorder row, so it shows whether a query keeps
        // recorders without a match.
        d.Execute("insert into recorders values (1, 'one', 900, 'north', 2), (2, 'two', 900, 'south', 1), "
                  "(3, 'three', 3600, 'east', 0), (4, 'lost', 900, 'none', 0)");
        // Recorder 1 has one active and one inactive channel, recorder 2 one active channel, and
        // recorder 3 none; the channel counts expected further down rest on this.
        d.Execute("insert into channels (recid, chan, ilen, active) values (1, 1, 900, 1), (1, 2, 900, 0), "
                  "(2, 1, 900, 1)");
        d.Execute("insert into Recorder (rid, recid, timeid, aid, entityclass) values (1, 'R1', 5, 10, 'meter'), "
                  "(2, 'R2', 7, 10, 'meter'), (3, 'R3', null, 11, 'virtual')");
        d.Execute("insert into Account (aid, cid, acctid) values (10, 20, 'A-10'), (11, 21, 'A-11')");
        d.Execute("insert into Customer (cid, custid) values (20, 'C-20'), (21, 'C-21')");
        // Stream 1 is open-ended and stream 2 ended at the start of 2002, so a date can tell them
        // apart.
        d.Execute("insert into EntityStream (eid, streamid, datestart, dateend) values "
                  "(50, 1, '2003-01-01 00:00:00', null), (50, 2, '2001-01-01 00:00:00', '2002-01-01 00:00:00')");
    }
    // The link ids of the rows a query gives, in order.
    static std::vector<int> Links(DictionaryTable* t) {
        std::vector<int> out;
        // No table at all gives {-1}, which no fixture recorder has as its id, so it can't be
        // mistaken for an empty result.
        if (!t) return {-1};
        // Qualified with the table name because the joined Recorder table has a recid column too.
        const unsigned short link = t->get_colindex("recorders.recid");
        for (bool more = t->can_get(); more; more = t->next()) {
            int32_t v = 0;
            t->get(link, SL_C_SLONG, &v);
            out.push_back(v);
        }
        return out;
    }

    // The order matters on destruction, which runs backwards: the connection goes first, then the
    // database, and the environment the connection points to goes last.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

TEST_P(DictionaryTest, TheDictionaryReadsItsDescriptionFromTheConfigurationTable) {
    Create(DictionaryFixtureRows());
    const DataDictionary dict(conn_.get(), 135);
    ASSERT_TRUE(dict.Valid()) << (g_boxes.empty() ? "" : g_boxes[0]);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(dict.Layout().tables.size(), 6u);
    EXPECT_EQ(dict.ImportZone(), 5);
    EXPECT_EQ(dict.Layout().Column(kRoleIntervalTable, kRoleIntervalValue)->name, "value%d");
}

TEST_P(DictionaryTest, AReadingErrorIsShownOnceAndLeavesItInvalid) {
    std::vector<ConfigurationRow> rows;
    // Takes out one column row from the middle of a table's description, so the gap itself is what
    // gets reported.
    for (const ConfigurationRow& r : DictionaryFixtureRows())
        if (!(r.name == "idw" && r.majid == 2 && r.minid == 7)) rows.push_back(r);
    Create(rows);
    const DataDictionary dict(conn_.get(), 135);
    EXPECT_FALSE(dict.Valid());
    EXPECT_EQ(g_boxes, std::vector<std::string>{"ERROR: Missing line in DFN before name='idw', majid=2, minid=7"});
    // Cleared so that the next comparison sees only the boxes of the second dictionary; comparing
    // the whole list also proves that a single box was shown.
    g_boxes.clear();
    dao::Database(db_->ConnectString()).Execute("drop table configuration");
    const DataDictionary none(conn_.get(), 135);
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(g_boxes, std::vector<std::string>{"ERROR: Unable to open configuration table"});
}

TEST_P(DictionaryTest, DictionaryQuerySelectsRecorderRowsByEachKindOfSelection) {
    Create(DictionaryFixtureRows());
    const DataDictionary dict(conn_.get(), 135);
    ASSERT_TRUE(dict.Valid());
    // Applies one change to a default selection. The first case leaves it unchanged and gets every
    // recorder, so each other result comes from the change alone.
    auto sel = [](auto change) {
        DictionarySelection s;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        DictionarySelection select;
        std::vector<int> links;  // {-1}: no table
    };
    // {} and {-1} differ: a selection that matches nothing still gives a table, while account and
    // key together give none. Recorder 4 appears under "everything", so the join keeps recorders
    // without a Recorder row. Day 38000 is 2004-01-14, after stream 2 ended, which leaves only
    // recorder 1 for entity 50.
    const Case cases[] = {
        {"everything", sel([](auto&) {}), {1, 2, 3, 4}},
        {"by key", sel([](auto& s) { s.key = 2; }), {2}},
        {"by account", sel([](auto& s) { s.account = 10; }), {1, 2}},
        {"by recorder id", sel([](auto& s) { s.recorderId = "R3"; }), {3}},
        {"a quote in a recorder id is a value", sel([](auto& s) { s.recorderId = "R3' or 'x'='x"; }), {}},
        {"by entity class", sel([](auto& s) { s.entityClass = "meter"; }), {1, 2}},
        {"by entity", sel([](auto& s) { s.entityId = 50; }), {1, 2}},
        {"by entity at a date", sel([](auto& s) { s.entityId = 50; s.date = 38000.0; }), {1}},  // 2004
        {"by the caller's condition", sel([](auto& s) { s.where = "ri.nchans > 0"; }), {1, 2}},
        {"account and key", sel([](auto& s) { s.account = 10; s.key = 1; }), {-1}},
        {"by a group without members", sel([](auto& s) { s.group = 3; }), {}},
    };
    for (const Case& c : cases) {
        // Starts as true so that the cases without rows prove the query sets it to false.
        bool found = true;
        std::vector<std::string> log;
        std::unique_ptr<DictionaryTable> t = DictionaryQuery(
            0, &found, conn_.get(), dict, c.select,
            [&](int32_t cls, const std::string& text) { log.push_back(std::to_string(cls) + " " + text); });
        EXPECT_EQ(Links(t.get()), c.links) << c.what;
        // True only when there is a table and it has a row; a missing table and an empty one both
        // count as not found.
        EXPECT_EQ(found, t && !c.links.empty()) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
    }
    // The joined columns come with the row.
    bool found = false;
    std::unique_ptr<DictionaryTable> t = DictionaryQuery(0, &found, conn_.get(), dict, sel([](auto& s) { s.key = 1; }));
    ASSERT_TRUE(t && found);
    char* text = nullptr;
    ASSERT_TRUE(t->get(t->get_colindex("custid"), &text));
    EXPECT_STREQ(text, "C-20");
    // Value takes a position counted from 0, so 1 is the second column of recorders, while get
    // above takes the index found by name.
    EXPECT_STREQ(static_cast<const char*>(t->Value(1)), "one");  // recorders.rname
}

TEST_P(DictionaryTest, IdListsAndTheChannelRowsOfTheirIds) {
    Create(DictionaryFixtureRows());
    const DataDictionary dict(conn_.get(), 135);
    ASSERT_TRUE(dict.Valid());
    // The last two arguments are an account and a key, and -1 means the selection doesn't use that
    // one.
    std::unique_ptr<DictionaryIdList> ids = CollectDictionaryIds(conn_.get(), dict, 10, -1);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ids, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ids->timeIds, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(ids->text, "1, 2");
    // An account without recorders gives null, not an empty list.
    EXPECT_FALSE(CollectDictionaryIds(conn_.get(), dict, 99, -1));
    struct Case {
        int32_t account, key;
        bool noFlag;
        int rows;
    };
    // The flag decides whether inactive channels count: account 10 has three channels, one of them
    // inactive, so it gives 2 rows without the flag and 3 with it. Key 3 has no channels and still
    // gets a table, with no rows and found false.
    const Case cases[] = {{10, -1, false, 2}, {10, -1, true, 3}, {-1, 1, false, 1}, {-1, 1, true, 2}, {-1, 3, true, 0}};
    for (const Case& c : cases) {
        // Declared before the table, so the table is destroyed first and the cache outlives it.
        SL_TABLECACHE cache;
        bool found = false;
        std::unique_ptr<DictionaryTable> t =
            DictionaryRowsByIds(0, &found, conn_.get(), &cache, conn_.get(), dict, c.account, c.key, c.noFlag);
        ASSERT_TRUE(t) << c.account << " " << c.key;
        int n = 0;
        for (bool more = t->can_get(); more; more = t->next()) ++n;
        EXPECT_EQ(n, c.rows) << c.account << " " << c.key << " " << c.noFlag;
        EXPECT_EQ(found, c.rows > 0);
    }
    // More than 300 recorders of an account: no IN list that long.
    dao::Database d(db_->ConnectString());
    // 301 recorders is the first number over the limit. Collecting the ids still works; only the
    // row query turns the list down, with a null table and found set to false.
    tessor::testing::AddAccountRecorders(d, 12, 100, 301, 1);
    ASSERT_TRUE(CollectDictionaryIds(conn_.get(), dict, 12, -1));
    SL_TABLECACHE cache;
    bool found = true;
    EXPECT_FALSE(DictionaryRowsByIds(0, &found, conn_.get(), &cache, conn_.get(), dict, 12, -1, true));
    EXPECT_FALSE(found);
}

TEST_P(DictionaryTest, ATableOfADescriptionReadsItsArrayColumnsByTheirNumberedNames) {
    Create(DictionaryFixtureRows());
    const DataDictionary dict(conn_.get(), 135);
    ASSERT_TRUE(dict.Valid());
    // Create doesn't make the intervals table, so its columns are spelled out here. Their names
    // must be the ones the layout's patterns produce: "value%d" numbered from 1 gives value1 to
    // value24.
    std::string columns = "recid integer, chan smallint, readtime timestamp";
    for (int i = 1; i <= 24; ++i) columns += ", value" + std::to_string(i) + " double precision";
    for (int i = 1; i <= 24; ++i) columns += ", status" + std::to_string(i) + " smallint";
    columns += ", version integer, editor varchar(8)";
    dao::Database d(db_->ConnectString());
    d.Execute("create table intervals (" + columns + ", primary key (recid, chan, readtime))");
    d.Execute("insert into intervals (recid, chan, readtime, value1, value5, value24, status5, editor) values "
              "(1, 1, '2003-07-01 00:00:00', 1.5, 5.25, 24.0, 64, 'ann')");
    DictionaryTable t(conn_.get(), nullptr, *dict.Layout().Table(kRoleIntervalTable), 0);
    ASSERT_TRUE(t.Open(0));
    ASSERT_TRUE(TableFindWhere(t, "recid = ?", {1}));
    ASSERT_TRUE(t.can_get());
    // An array column takes one position however many database columns it covers: recid, chan and
    // readtime are 0 to 2, the values 3, the statuses 4, version 5 and editor 6. Elements count
    // from 0, so value5 is values[4] and value24 is values[23].
    const auto* values = static_cast<const double*>(t.Value(3));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[4], 5.25);
    EXPECT_EQ(values[23], 24.0);
    EXPECT_EQ(static_cast<const int16_t*>(t.Value(4))[4], 64);
    EXPECT_STREQ(static_cast<const char*>(t.Value(6)), "ann");
}

TEST_P(DictionaryTest, DictionaryRowsByIdsInRangeFindsTheIntervalRowsOfTheWidenedRange) {
    Create(DictionaryFixtureRows());
    const DataDictionary dict(conn_.get(), 135);
    ASSERT_TRUE(dict.Valid());
    dao::Database d(db_->ConnectString());
    std::string columns = "recid integer, chan smallint, readtime timestamp";
    for (int i = 1; i <= 24; ++i) columns += ", value" + std::to_string(i) + " double precision";
    for (int i = 1; i <= 24; ++i) columns += ", status" + std::to_string(i) + " smallint";
    d.Execute("create table intervals (" + columns + ", version integer, editor varchar(8))");
    // Recorder 1 (account 10) has a row 4 days 12 hours before 2003-07-10, recorder 2 (account 10 too) one 4
    // days 14 hours after 2003-07-20, recorder 4 (no account) one inside.
    d.Execute("insert into intervals (recid, chan, readtime) values (1, 1, '2003-07-05 12:00:00'), "
              "(2, 1, '2003-07-24 14:00:00'), (4, 1, '2003-07-15 00:00:00')");
    // The same dates as day numbers, the form the range arguments take; the fraction is the time
    // of day.
    const double jul10 = 37812.0, jul20 = 37822.0;
    struct Case {
        const char* what;
        int32_t account, key;
        double start, end;
        bool found;
    };
    // The range reaches back at least 4.5 days before the start but less than 4.58 days past the
    // end. Moved a day later, recorder 1's row is 5.5 days early, but recorder 2's is only 3.58
    // days late and is found. The last account case runs from 12 to 15 July and misses both;
    // recorder 4's row on the 15th doesn't count, as it belongs to no account.
    const Case cases[] = {
        {"a row 4.5 days before the start", -1, 1, jul10, jul20, true},
        {"a row 4.58 days after the end", -1, 2, jul10, jul20, false},
        {"an account's recorders", 10, -1, jul10, jul20, true},
        {"an account's recorders, the range moved a day later", 10, -1, jul10 + 1, jul20 + 1, true},
        {"an account's recorders, the range moved two days later", 10, -1, jul10 + 2, jul20 - 5, false},
        {"a key without a recorder row", -1, 99, jul10, jul20, false},
    };
    for (const Case& c : cases) {
        SL_TABLECACHE cache;
        // Starts as the opposite of the expected answer, so the check fails if the call leaves it
        // alone.
        bool found = !c.found;
        int loads = 0;
        // Finding nothing isn't an error: the result is 0 either way, and only the flag tells the
        // outcomes apart.
        EXPECT_EQ(DictionaryRowsByIdsInRange(0, [&] { ++loads; }, conn_.get(), &cache, conn_.get(), &dict, c.account,
                                             c.key, c.start, c.end, &found),
                  0)
            << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(loads, 1) << c.what << ": the days load first";
    }
    bool found = true;
    // The callback, the cache and the dictionary may be null; the flag is still set to false.
    EXPECT_EQ(DictionaryRowsByIdsInRange(0, nullptr, conn_.get(), nullptr, conn_.get(), nullptr, -1, 1, jul10, jul20,
                                         &found),
              0);
    EXPECT_FALSE(found) << "no dictionary, nothing read";
}

INSTANTIATE_TEST_SUITE_P(Backends, DictionaryTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace

TEST(PlainTextLiteral, QuotesOnlyTextNothingCanReadOtherwise) {
    struct Case {
        std::string text;
        bool plain;  // else it must be bound instead
    };
    // Text is either quoted unchanged or refused, never escaped: O'Brien gives no literal rather
    // than a doubled quote. The limit is 255 characters, the empty string is accepted as '', and a
    // space is allowed in front but not at the end. The case with a zero byte passes its length,
    // since without it the string would stop at "a" and count as plain.
    const std::vector<Case> cases = {
        {"R1", true},
        {"", true},
        {"Meter 12-A_b.c,d:e/f#g@h+i", true},
        {" R1", true},
        {"R1 ", false},
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
        {"O'Brien", false},
        {"a\\", false},
        {"a?b", false},
        {"{fn now()}", false},
        {"$$x$$", false},
        {"a;drop table recorder", false},
        {"a\"b", false},
        {"a\nb", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"caf\xc3\xa9", false},
        {"\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::string> literal = PlainTextLiteral(c.text);
        // An assertion because the optional is dereferenced below, which is only allowed when it
        // holds a value.
        ASSERT_EQ(literal.has_value(), c.plain);
        if (c.plain) {
            EXPECT_EQ(*literal, "'" + c.text + "'");
        }
    }
}
