/*
 * Feeds channel specifiers to build_chan_query and checks the SQL it appends, the rows that SQL
 * finds, the marks left on the specifier and the messages logged. SetUp fills a new database and
 * sets g_db, which Head and GroupSelects read to rebuild the expected text, so they are right only
 * after SetUp. Build wraps the call with default ids, and Rows runs the result on the store's own
 * connection. The subquery number, called a level here, tells which reading of the specifier found
 * a row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/Exception.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/ChannelSpec.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/tests/CaptureLog.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/testing/TestDatabases.h"
#include "toolkit/runtime/tk.h"

namespace {

using intervals::ChannelSpecText;
using intervals::IntervalDataStore;
using intervals::LogMessage;
using testsupport::Backend;

// The connection's own database name, which the texts name the main tables by.
std::string g_db;

// Gives the part of an expected select that comes before its where clause. The leading 9 is the
// queryptr value the tests pass in, and texts are compared exactly, so each blank counts.
std::string Head(int level) {
    std::string h = "select 9 queryptr, " + std::to_string(level) +
                    " subquery, rc.*, a.cid, a.aid, a.acctid, a.name, a.pid, r.timeid, r.recid, r.description recdesc, "
                    "r.erecid ";
    // Level 5 stops after the column list, because its selects start from the group header and
    // join in an order that depends on the group type.
    if (level != 5)
        h += "from recorderchan rc join " + g_db + ".dbo.recorder r on r.rid = rc.rid left join " + g_db +
             ".dbo.account a on a.aid = r.aid ";
    return h;
}

// Joins three selects with UNION, one for each gh.type: an element of type 1 is matched with a
// recorder's rid, of type 0 with an account's aid and of type 2 with a customer's cid. The
// parentheses around q are added here, so callers pass it without an outer pair.
std::string GroupSelects(const std::string& name, const std::string& q) {
    return Head(5) +
           "from " + g_db + ".dbo.grouphdr gh join #tempge ge on gh.gid = ge.gid join " + g_db + ".dbo.recorder r on ge.elementid = "
           "r.rid join " + g_db + ".dbo.account a on a.aid = r.aid join recorderchan rc on r.rid = rc.rid where gh.name = '" +
           name + "' and gh.type = 1  AND (" + q + ") UNION " + Head(5) +
           "from " + g_db + ".dbo.grouphdr gh join #tempge ge on gh.gid = ge.gid join " + g_db + ".dbo.account a on ge.elementid = "
           "a.aid join " + g_db + ".dbo.recorder r on a.aid = r.aid join recorderchan rc on r.rid = rc.rid where gh.name = '" +
           name + "' and gh.type = 0  AND (" + q + ") UNION " + Head(5) +
           "from " + g_db + ".dbo.grouphdr gh join #tempge ge on gh.gid = ge.gid join " + g_db + ".dbo.customer c on ge.elementid = "
           "c.cid join " + g_db + ".dbo.account a on c.cid = a.cid join " + g_db + ".dbo.recorder r on a.aid = r.aid join "
           "recorderchan rc on r.rid = rc.rid where gh.name = '" +
           name + "' and gh.type = 2  AND (" + q + ")";
}

class ChannelQuery : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_chanq");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        g_db = c_->DefaultDatabase();
        // R100 exists under both accounts, so recorders 100 and 200 tell a search within an
        // account from one across accounts. Channel 100.2 is the only inactive one, 101.1 and
        // 101.2 are virtual and differ in onthefly, and 101 is also a stream of account 7.
        for (const char* sql : {
                 "create table configuration (name varchar(64), majid integer, minid integer, cvalue varchar(255))",
                 "create table customer (cid integer, custid varchar(20))",
                 "create table account (aid integer, cid integer, acctid varchar(20), name varchar(40), pid integer)",
                 "create table recorder (rid integer, aid integer, recid varchar(20), description varchar(40), "
                 "erecid varchar(20), timeid integer, entityclass char(1))",
                 "create table recorderchan (rid integer, logicalchan integer, uom integer, active integer, "
                 "is_virtual integer, onthefly integer, billset integer)",
                 "create table entitystream (eid integer, streamid integer)",
                 "create table virtualchannel (rid integer, channel integer, onthefly integer)",
                 "create table GroupHdr (gid integer, name varchar(40), type integer, func integer)",
                 "create table GroupElement (gid integer, elementid integer)",
                 "insert into customer values (1, 'C1'), (2, 'C2')",
                 "insert into account values (7, 1, 'A1', 'First', 0), (8, 2, 'A2', 'Second', 0)",
                 "insert into recorder values (100, 7, 'R100', 'd', 'e', 1, 'M'), (101, 7, 'R101', 'd', 'e', 1, 'S'), "
                 "(200, 8, 'R100', 'd', 'e', 1, 'M'), (300, 8, 'O''Neil', 'd', 'e', 1, 'M')",
                 "insert into recorderchan values (100, 1, 1, 1, 0, 0, 1), (100, 2, 1, 0, 0, 0, 1), "
                 "(101, 1, 1, 1, 1, 0, 2), (101, 2, 1, 1, 1, 1, 1), (200, 1, 1, 1, 0, 0, 1), (300, 1, 1, 1, 0, 0, 1)",
                 "insert into entitystream values (7, 101)",
                 "insert into virtualchannel values (101, 1, 0), (101, 2, 1)",
                 "insert into GroupHdr values (50, 'Feeders', 1, 0)",
                 "insert into GroupElement values (50, 200)",
             })
            c_->Execute(sql);
        store_.init(c_.Get(), c_.Get(), nullptr, nullptr, &intervalstest::CaptureLog, &log_, false, 207);
    }

    // An id of -1 means that there is no such default. The query is added to the end of sql, so a
    // caller that builds twice clears the string in between.
    com::HRESULT Build(const std::string& text, int32_t rid, int32_t aid, int32_t cid, std::string& sql,
                  ChannelSpecText* out = nullptr, bool storedVirtualOnly = false) {
        ChannelSpecText spec;
        spec.SetSpec(text);
        spec.defaultRid = rid;
        spec.defaultAid = aid;
        spec.defaultCid = cid;
        const com::HRESULT hr =
            store_.definitions.build_chan_query(sql, spec, 9, g_db.c_str(), false, storedVirtualOnly);
        if (out) *out = spec;
        return hr;
    }

    // (subquery level, rid, logical channel) of every row the query finds.
    std::set<std::tuple<int, int, int>> Rows(const std::string& sql) {
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->Open(sql, c_.Get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
        // A set makes the comparison independent of the order in which a back end returns rows; a
        // row found twice at one level would not show.
        std::set<std::tuple<int, int, int>> rows;
        for (; !rs->IsEOF(); rs->MoveNext())
            rows.emplace(rs->Fields("subquery").Value().ToInt32(), rs->Fields("rid").Value().ToInt32(),
                         rs->Fields("logicalchan").Value().ToInt32());
        return rows;
    }

    // Members are destroyed in reverse order, so store_ has to stay last: it goes while the log,
    // connection and database it was given still exist.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    std::vector<LogMessage> log_;
    IntervalDataStore store_;
};

// A specifier has up to four parts, customer, account, recorder and channel, and parts left out
// widen the search. R100.ALL with account 7 is looked up in that account, its customer, its
// streams, everywhere and as a group name, which gives levels 1 to 5. C1.A1.R100.2 names all four
// and needs level 4 alone.
TEST_P(ChannelQuery, TheTextsOfEachFormOfSpecifier) {
    const std::string active = "((1=1) AND (rc.active=1))";
    struct Case {
        const char* spec;
        int32_t rid, aid, cid;
        std::string expected;
    };
    const std::string kwh = "rc.uom=" + std::to_string(tk_unit_parse("kWh"));
    // A missing default is no error: a lone 1 without a recorder returns S_OK and adds nothing.
    // ALL and a unit bring the active condition with them, while a channel asked for by number
    // gets none. Repeated class modifiers are joined by OR inside one condition.
    const Case cases[] = {
        {"1", 12, -1, -1, Head(0) + "where rc.rid=12 AND ((rc.logicalchan=1))"},
        {"1", -1, -1, -1, ""},
        {"R100.ALL", -1, 7, -1,
         Head(1) + "where r.aid=7 AND r.recid='R100' AND " + active + " UNION " + Head(2) +
             "where a.cid=(select aa.cid from " + g_db + ".dbo.account aa where aa.aid=7) AND r.recid='R100' AND " + active +
             " UNION " + Head(3) +
             "where r.recid='R100' AND r.rid in (select es.streamid from " + g_db + ".dbo.entitystream es where es.eid=7) "
             "AND " +
             active + " UNION " + Head(4) + "where r.recid='R100' AND " + active + " UNION " +
             GroupSelects("R100", "(1=1) AND (rc.active=1)")},
        {"ALL_RECORDERS.kWh", -1, 7, -1, Head(1) + "where r.aid=7 AND ((" + kwh + ") AND (rc.active=1))"},
        {"ALL_RECORDERS.kWh", -1, -1, -1, ""},
        {"C1.A1.ALL_STREAMS.1|2!NoVirtual", -1, -1, -1,
         Head(3) +
             " where r.rid in (select es.streamid from " + g_db + ".dbo.entitystream es where es.eid in (select aa.aid from "
             "" + g_db + ".dbo.account aa join " + g_db + ".dbo.customer cc on aa.cid = cc.cid where cc.custid = 'C1' and aa.acctid "
             "= 'A1')) AND ((rc.logicalchan=1 OR rc.logicalchan=2) AND (rc.is_virtual=0))"},
        {"C1.A1.R100.2!BillSet1!Class M!ClassS!AllowInactive", -1, -1, -1,
         Head(4) +
             "where a.cid=(select cc.cid from " + g_db + ".dbo.customer cc where cc.custid='C1') AND a.acctid='A1' AND "
             "r.recid='R100' AND ((rc.logicalchan=2) AND (r.entityclass='M' OR r.entityclass='S') AND "
             "(rc.billset=1))"},
        {"ALL_CUSTOMERS.ALL_ACCOUNTS.ALL_RECORDERS.ALL", -1, -1, -1, Head(4) + "where " + active},
        {"A1.R101.1", -1, -1, 1,
         Head(2) + "where a.cid=1 AND a.acctid='A1' AND r.recid='R101' AND ((rc.logicalchan=1))" + " UNION " +
             Head(3) +
             "where r.recid='R101' AND r.rid in (select es.streamid from " + g_db + ".dbo.entitystream es where es.eid in "
             "(select aa.aid from " + g_db + ".dbo.account aa where aa.acctid='A1')) AND ((rc.logicalchan=1))" +
             " UNION " + Head(4) + "where a.acctid='A1' AND r.recid='R101' AND ((rc.logicalchan=1))"},
    };
    for (const Case& c : cases) {
        std::string sql = "prefix:";
        EXPECT_EQ(Build(c.spec, c.rid, c.aid, c.cid, sql), com::S_OK) << c.spec;
        EXPECT_EQ(sql, "prefix:" + c.expected) << c.spec;
    }
}

// The name goes into the SQL both as r.recid and as gh.name, and its quote has to be doubled in
// each. Recorder 300 is found at levels 1, 2 and 4, since account 8 has no streams and no group
// has this name.
TEST_P(ChannelQuery, SpecifierTextsAreQuotedAndTheGroupNameIsAValue) {
    std::string sql;
    ASSERT_EQ(Build("O'Neil.1", -1, 8, -1, sql), com::S_OK);
    EXPECT_NE(sql.find("r.recid='O''Neil'"), std::string::npos) << sql;
    EXPECT_NE(sql.find("gh.name = 'O''Neil'"), std::string::npos) << sql;
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{1, 300, 1}, {2, 300, 1}, {4, 300, 1}}));

    // A name that would end the literal finds nothing and harms nothing.
    sql.clear();
    ASSERT_EQ(Build("x'; delete from recorderchan; --.1", -1, 8, -1, sql), com::S_OK);
    EXPECT_TRUE(Rows(sql).empty());
    com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
    rs->Open("select count(*) n from recorderchan", c_.Get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    // SetUp put six rows in recorderchan, so a count of six means the delete inside the name never
    // ran.
    EXPECT_EQ(rs->Fields(0).Value().ToInt32(), 6);
}

TEST_P(ChannelQuery, TheQueriesFindTheirChannelsOnTheBackEnd) {
    std::string sql;
    ChannelSpecText spec;
    // Account 7 finds recorder 100 at level 1 and its customer finds it again at level 2. Level 3
    // is empty because the account's only stream is R101, and 100.2 is left out as inactive.
    ASSERT_EQ(Build("R100.ALL", -1, 7, -1, sql, &spec), com::S_OK);
    // Level 4 finds R100 of any account, level 5 the group named R100 (none).
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{1, 100, 1}, {2, 100, 1}, {4, 100, 1}, {4, 200, 1}}));

    sql.clear();
    // No recorder is called Feeders, so levels 1 to 4 come back empty. The group of that name has
    // type 1, and its element 200 is a recorder with one active channel.
    ASSERT_EQ(Build("Feeders.ALL", -1, 7, -1, sql), com::S_OK);
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{5, 200, 1}})) << "the recorder group's member";

    sql.clear();
    ASSERT_EQ(Build("ALL_STREAMS.ALL", -1, 7, -1, sql, &spec), com::S_OK);
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{3, 101, 1}, {3, 101, 2}}));
    // The array is indexed by level: the level 3 part took all recorders instead of one by name.
    EXPECT_TRUE(spec.everyRecorder[3]);

    sql.clear();
    // Only a recorder is given, yet 101 is found as well: the account comes from recorder 100's
    // row, and all recorders of account 7 are listed. Recorder 200 is in account 8.
    ASSERT_EQ(Build("ALL_RECORDERS.ALL", 100, -1, -1, sql, &spec), com::S_OK);
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{1, 100, 1}, {1, 101, 1}, {1, 101, 2}}));
    EXPECT_TRUE(spec.everyRecorder[1]);
    EXPECT_FALSE(spec.everyRecorder[4]);

    sql.clear();
    // Of the three channels found above, 100.1 is not virtual and 101.2 has onthefly 1, which
    // leaves 101.1.
    ASSERT_EQ(Build("ALL_RECORDERS.ALL", 100, -1, -1, sql, nullptr, true), com::S_OK);
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{1, 101, 1}})) << "stored virtual channels only";

    sql.clear();
    // A1 is searched within default customer 1 at level 2 and among all customers at level 4. Only
    // one account has that name, so both levels find the same three channels.
    ASSERT_EQ(Build("A1.ALL_RECORDERS.ALL", -1, -1, 1, sql, &spec), com::S_OK);
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{
                             {2, 100, 1}, {2, 101, 1}, {2, 101, 2}, {4, 100, 1}, {4, 101, 1}, {4, 101, 2}}));
    EXPECT_TRUE(spec.everyRecorder[4]);
}

TEST_P(ChannelQuery, ParseFailuresAreLoggedAndLeaveTheTextAsItWas) {
    struct Case {
        const char* spec;
        const char* message;
    };
    // Five parts are one more than a specifier can hold. ALL_STREAMS is refused because the
    // account is neither named nor given as a default; with account 7 as the default the same word
    // is accepted.
    const Case cases[] = {
        {"R1.1!ADJ", "Cannot parse adjustment factor token 'ADJ'"},
        {"R1.1!BillSetX", "Cannot parse BillSet token 'BillSetX'"},
        {"R1.1!Sideways", "Unrecognized channel modifier 'Sideways'"},
        {"a.b.c.d.1", "Cannot parse channel specifier 'a.b.c.d.1'"},
        {"R1.furlongs", "Unrecognized channel token 'furlongs'"},
        {"ALL_STREAMS.1", "Cannot use ALL_STREAMS with out uniquely identifying the account:'ALL_STREAMS.1'"},
        {"C1.ALL_ACCOUNTS.ALL_STREAMS.1",
         "Cannot use ALL_STREAMS with out uniquely identifying the account:'C1.ALL_ACCOUNTS.ALL_STREAMS.1'"},
    };
    for (const Case& c : cases) {
        log_.clear();
        std::string sql = "kept";
        EXPECT_EQ(Build(c.spec, -1, -1, -1, sql), tessor::DBO_E_SPEC_STR) << c.spec;
        EXPECT_EQ(sql, "kept");
        ASSERT_EQ(log_.size(), 1u) << c.spec;
        EXPECT_EQ(log_[0].level, 0x1000);
        EXPECT_EQ(log_[0].text, c.message);
    }
}

// ADJ is read in either case, with or without a blank before its number, and the factors collect
// in the order written. None of these modifiers changes the where clause of a plain 1.
TEST_P(ChannelQuery, ModifiersSetTheRequestFlagsAndFactors) {
    std::string sql;
    ChannelSpecText spec;
    ASSERT_EQ(Build("1!ADJ 3!adj4!SUMI!DefILen!MissingToPrelim!Class", 5, -1, -1, sql, &spec), com::S_OK);
    EXPECT_EQ(spec.adjFactors, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(spec.ignoreMissing);
    EXPECT_TRUE(spec.defaultIntervalLength);
    EXPECT_TRUE(spec.missingToPrelim);
    EXPECT_EQ(sql, Head(0) + "where rc.rid=5 AND ((rc.logicalchan=1))") << "a bare Class is ignored";
}

// Mode 1 reads comma-separated pairs of rid and channel. The where clause starts with 1=0 so that
// each pair, the first included, can be added with OR.
TEST_P(ChannelQuery, ListModeTakesTheRidChanPairs) {
    std::string sql;
    ChannelSpecText spec;
    spec.mode = 1;
    spec.SetSpec("5.1,5.2");
    ASSERT_EQ(store_.definitions.build_chan_query(sql, spec, 9, g_db.c_str(), false, false), com::S_OK);
    EXPECT_EQ(sql, Head(0) + "where 1=0 OR (rc.rid=5 and rc.logicalchan=1) OR (rc.rid=5 and rc.logicalchan=2)");

    sql.clear();
    // The good pair is kept and the bad one logged and left out. The code 0x00040506 has its top
    // bit clear, so it counts as a success; only a list without one usable pair fails.
    spec.SetSpec("100.1,x");
    EXPECT_EQ(store_.definitions.build_chan_query(sql, spec, 9, g_db.c_str(), false, false), com::Code(0x00040506));
    EXPECT_EQ(sql, Head(0) + "where 1=0 OR (rc.rid=100 and rc.logicalchan=1)");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Channel specifier 'x' not in RID.CHAN format");
    EXPECT_EQ(Rows(sql), (std::set<std::tuple<int, int, int>>{{0, 100, 1}}));

    sql.clear();
    spec.SetSpec("x");
    EXPECT_EQ(store_.definitions.build_chan_query(sql, spec, 9, g_db.c_str(), false, false), tessor::DBO_E_SPEC_STR);
}

TEST_P(ChannelQuery, TraceLogsEachLevelAndTheLabelIsCut) {
    ChannelSpecText spec;
    spec.SetSpec(std::string(70, 'x') + ".1");
    // The text is 72 characters long and is cut to 61 plus three dots, which makes 64.
    EXPECT_EQ(spec.label, std::string(61, 'x') + "...");
    store_.context.log().SetTrace(true);
    std::string sql;
    ASSERT_EQ(Build("1", 12, -1, -1, sql), com::S_OK);
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0].text, "Entering build_chan_query");
    EXPECT_EQ(log_[1].text, "adding level0 query for chanspec 1: " + sql);
    EXPECT_EQ(log_[1].level, 0x10000);
    EXPECT_EQ(log_[2].text, "Leaving build_chan_query");
}

TEST_P(ChannelQuery, ARefusedSpecifierIsTracedOutToo) {
    store_.context.log().SetTrace(true);
    std::string sql;
    EXPECT_EQ(Build("R1.1!Sideways", -1, -1, -1, sql), tessor::DBO_E_SPEC_STR);
    // Without tracing this refusal logs one message; the entry and exit messages now stand on
    // either side of it.
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0].text, "Entering build_chan_query");
    EXPECT_EQ(log_[1].text, "Unrecognized channel modifier 'Sideways'");
    EXPECT_EQ(log_[2].text, "Leaving build_chan_query");
}

// A log that fails on its first message: what leaves the query build
// carries the build's location after whatever the failure had.
TEST_P(ChannelQuery, AFailureLeavingTheBuildCarriesItsLocation) {
    struct Case {
        bool internal;  // the log throws an internal failure of its own
        std::vector<int32_t> trail;
    };
    // A plain exception comes out as a ZQ_EXCEPTION whose trail holds 10008 alone. One that
    // already is a ZQ_EXCEPTION keeps its own 777 first and gets 10008 behind it.
    for (const Case& c : {Case{false, {10008}}, Case{true, {777, 10008}}}) {
        IntervalDataStore store;
        // The log lambda captures nothing, so the choice reaches it through a static that is set
        // anew for each case.
        static bool internal;
        internal = c.internal;
        store.init(c_.Get(), c_.Get(), nullptr, nullptr,
                   [](void*, const LogMessage&) -> int {
                       if (internal) throw tessor::ZQ_EXCEPTION(777);
                       throw std::runtime_error("log full");
                   },
                   nullptr, false, 207);
        // Tracing makes the build log as soon as it is entered; otherwise a valid specifier would
        // log nothing and the callback would not throw.
        store.context.log().SetTrace(true);
        ChannelSpecText spec;
        spec.SetSpec("1");
        spec.defaultRid = 12;
        std::string sql;
        try {
            store.definitions.build_chan_query(sql, spec, 9, g_db.c_str(), false, false);
            ADD_FAILURE() << "nothing was thrown";
        } catch (const tessor::ZQ_EXCEPTION& e) {
            EXPECT_EQ(std::vector<int32_t>(e.trail, e.trail + e.depth), c.trail);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an internal failure: " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ChannelQuery, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
