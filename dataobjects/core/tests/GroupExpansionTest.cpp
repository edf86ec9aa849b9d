/*
 * Checks how groups that hold other groups are flattened into their elements. The GroupsOfGroup
 * tests walk a nesting given in memory; the fixture's tests run ExpandGroupElements on a real
 * database and read the results from the temporary tables tempgh and tempge. Those tables belong
 * to one connection, so a test must read on the connection that expanded, and opens a new one when
 * it needs a clean start. The last tests go through the callers of the expansion: the ADO form,
 * the engine's lookup by element and the dictionary query.
 */
#include <sql.h>
#include <sqlext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/GroupExpansion.h"
// Before the testing headers: its rows are the dictionary's own.
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "dataobjects/core/testing/DictionaryFixture.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/ado/Ado.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "platform/testing/TestPaths.h"

using namespace tessor;
using testsupport::Backend;

namespace {

// ---- the walk over member groups, without a database

TEST(GroupsOfGroup, MemberGroupsToAnyDepthEachOnce) {
    const GroupNesting nesting{{1, {2, 3}}, {2, {4}}, {3, {4}}, {4, {}}};
    std::vector<std::int32_t> groups;
    std::string message;
    ASSERT_TRUE(GroupsOfGroup(1, nesting, {}, &groups, &message)) << message;
    // The walk goes depth first and lists the root itself: 1, then 2 with its member 4, then 3.
    // Group 4 is met again under 3 and is not listed twice.
    EXPECT_EQ(groups, (std::vector<std::int32_t>{1, 2, 4, 3}));
    ASSERT_TRUE(GroupsOfGroup(7, nesting, {}, &groups, &message));
    // A group without an entry in the nesting has no member groups and gives just itself.
    EXPECT_EQ(groups, std::vector<std::int32_t>{7});
}

TEST(GroupsOfGroup, ACycleIsRefusedWithItsPath) {
    struct Case {
        GroupNesting nesting;
        std::int32_t root;
        std::string path;
    };
    // The path in the message runs from the root along the current branch to the group met for the
    // second time. In the last case 2 and 4 were finished before 3 was entered, so 4 under 3 is no
    // cycle; group 1 is still open, and the path leaves out the finished branch.
    const Case cases[] = {
        {{{1, {1}}}, 1, "(1 -> 1)"},
        {{{1, {2}}, {2, {3}}, {3, {1}}}, 1, "(1 -> 2 -> 3 -> 1)"},
        // A cycle below the root still makes its members undefined.
        {{{1, {2}}, {2, {3}}, {3, {2}}}, 1, "(1 -> 2 -> 3 -> 2)"},
        // Met again on a second branch after the first ended: no cycle there.
        {{{1, {2, 3}}, {2, {4}}, {3, {4, 1}}}, 1, "(1 -> 3 -> 1)"},
    };
    for (const Case& c : cases) {
        // The 99 shows that a refused walk empties the output instead of leaving old or partial
        // groups in it.
        std::vector<std::int32_t> groups{99};
        std::string message;
        EXPECT_FALSE(GroupsOfGroup(c.root, c.nesting, {}, &groups, &message)) << c.path;
        EXPECT_TRUE(groups.empty());
        EXPECT_NE(message.find("cycle " + c.path), std::string::npos) << message;
    }
}

TEST(GroupsOfGroup, AMemberGroupOfAnotherTypeIsRefused) {
    std::vector<std::int32_t> groups;
    std::string message;
    // The third argument maps a group to its type: 1 has type 0 and 2 has type 1. The tests above
    // pass an empty map, and there no group is refused for its type.
    EXPECT_FALSE(GroupsOfGroup(1, {{1, {2}}}, {{1, 0}, {2, 1}}, &groups, &message));
    EXPECT_EQ(message, "Group 1 is not expanded: member group 2 of group 1 is of another type");
    EXPECT_TRUE(GroupsOfGroup(1, {{1, {2}}}, {{1, 1}, {2, 1}}, &groups, &message));
}

// ---- on both back ends

class GroupExpansionTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_groups", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database d(db_->ConnectString());
        // 100 (accounts, named with ] and ') holds 1, 2 and group 101; 101
        // holds 3 and group 102; 102 holds 4 and 2 again. 200 and 201 hold
        // each other. 300 is a recorder group.
        d.Execute("insert into GroupHdr (gid, name, type, func) values (100, 'outer]''s', 0, 1), "
                  "(101, 'middle', 0, 0), (102, 'inner', 0, 0), (200, 'ring a', 0, 1), (201, 'ring b', 0, 0), "
                  "(300, 'meters', 1, 1)");
        // A negative elementid names a member group: -101 in group 100 is group 101. Element 2 is
        // reachable from group 100 both directly and through 101 and 102, which makes a missing
        // duplicate check visible.
        d.Execute("insert into GroupElement (gid, elementid) values (100, 1), (100, 2), (100, -101), (101, 3), "
                  "(101, -102), (102, 4), (102, 2), (200, -201), (200, 5), (201, -200), (201, 6), (300, 7)");
        conn_ = Connect();
    }
    std::unique_ptr<SL_CONNECT> Connect() {
        auto c = std::make_unique<SL_CONNECT>(&env_);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return the connection.
        EXPECT_EQ(c->connect(db_->ConnectString().c_str()), 1) << env_.get_error_text();
        return c;
    }
    // The integers a one-column select gives on a connection, sorted; {-1}
    // when it cannot run there.
    static std::vector<std::int32_t> Ints(SL_CONNECT* c, const std::string& sql) {
        SL_STATEMENT s(c, 0, 1, 0);
        std::vector<std::int32_t> out;
        // A failed select must differ from an empty table: {-1} means that the connection has no
        // such table, {} that the table holds no matching rows.
        if (!s.execute_no_fmt(sql.c_str())) return {-1};
        while (s.fetch(SQL_FETCH_NEXT)) {
            SQLINTEGER v = 0;
            long ind = 0;
            s.get_data(1, SQL_C_SLONG, &v, sizeof v, &ind);
            out.push_back(v);
        }
        // Sorting makes the comparisons independent of the row order. Duplicates are kept, so an
        // element stored twice for a group fails the test.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The elements of a group in tempge; the groups in tempgh.
    static std::vector<std::int32_t> Members(SL_CONNECT* c, std::int32_t gid) {
        return Ints(c, "select elementid from tempge where gid = " + std::to_string(gid));
    }
    static std::vector<std::int32_t> Expanded(SL_CONNECT* c) { return Ints(c, "select gid from tempgh"); }

    // The order of these members matters at the end of a test: they are destroyed from the last to
    // the first, so the connection goes before its database and before the environment it was
    // opened on.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

using Ids = std::vector<std::int32_t>;

TEST_P(GroupExpansionTest, ATwoLevelGroupHoldsTheMembersOfItsMemberGroupsOnce) {
    std::string message;
    // Here -1 and the empty name leave a criterion open, so only the gid selects. Group 100 gives
    // 1 and 2, group 101 adds 3, and group 102 adds 4 and its own 2, which is stored once.
    ASSERT_TRUE(ExpandGroupElements(conn_.get(), true, -1, 100, "", -1, true, &message)) << message;
    EXPECT_EQ(Members(conn_.get(), 100), (Ids{1, 2, 3, 4}));
    // The member groups 101 and 102 are walked but get no header of their own, because they were
    // not selected.
    EXPECT_EQ(Expanded(conn_.get()), Ids{100});
    // Again, after a member left an inner group: the rows are replaced, not added.
    dao::Database(db_->ConnectString()).Execute("delete from GroupElement where gid = 102 and elementid = 4");
    // The tables already exist on this connection, and asking for their creation again must not
    // fail.
    ASSERT_TRUE(ExpandGroupElements(conn_.get(), true, -1, 100, "", -1, false, &message)) << message;
    EXPECT_EQ(Members(conn_.get(), 100), (Ids{1, 2, 3}));
    EXPECT_EQ(Expanded(conn_.get()), Ids{100});
}

TEST_P(GroupExpansionTest, EachSelectionExpandsItsGroups) {
    struct Case {
        const char* what;
        std::int32_t type, gid;
        const char* name;
        std::int32_t func;
        Ids expanded;
    };
    // When several criteria are given, one decides: type 1 selects group 300 although gid 100 is
    // given too, and gid 101 is expanded although its function is 0 and not 1. In the last two
    // cases the groups of the ring are selected as well but cannot be expanded, so they are absent
    // from the expected list.
    const Case cases[] = {
        {"by type (before gid)", 1, 100, "", -1, {300}},
        {"by gid", -1, 101, "", 1, {101}},
        {"by a name holding ] and '", -1, -1, "outer]'s", -1, {100}},
        {"by function", -1, -1, "", 0, {101, 102}},  // 201 meets the cycle
        {"every group", -1, -1, "", -1, {100, 101, 102, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case keeps the groups of earlier cases out of tempgh. The
        // return value is not checked in this loop, since a selection that meets the cycle fails
        // as a whole and still expands its other groups.
        auto conn = Connect();
        std::string message;
        ExpandGroupElements(conn.get(), true, c.type, c.gid, c.name, c.func, true, &message);
        EXPECT_EQ(Expanded(conn.get()), c.expanded) << message;
    }
    auto conn = Connect();
    // The message pointer may be null even when there is a failure to report.
    ASSERT_TRUE(ExpandGroupElements(conn.get(), true, -1, -1, "", -1, true, nullptr) == false);
    EXPECT_EQ(Members(conn.get(), 101), (Ids{2, 3, 4}));
    EXPECT_EQ(Members(conn.get(), 300), Ids{7});
}

TEST_P(GroupExpansionTest, ACycleEndsWithAMessageAndLeavesThatGroupEmpty) {
    std::string message;
    EXPECT_FALSE(ExpandGroupElements(conn_.get(), true, -1, 200, "", -1, true, &message));
    EXPECT_EQ(message, "Group 200 is not expanded: its member groups form a cycle (200 -> 201 -> 200)");
    EXPECT_EQ(Members(conn_.get(), 200), Ids{});
    // Every group at once: the others are expanded all the same.
    message.clear();
    EXPECT_FALSE(ExpandGroupElements(conn_.get(), true, -1, -1, "", -1, true, &message));
    // Each refused group adds a line of its own, and its path starts from itself, so the same ring
    // reads differently for 200 and 201.
    EXPECT_EQ(message,
              "Group 200 is not expanded: its member groups form a cycle (200 -> 201 -> 200)\n"
              "Group 201 is not expanded: its member groups form a cycle (201 -> 200 -> 201)");
    EXPECT_EQ(Members(conn_.get(), 100), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(Members(conn_.get(), 201), Ids{});
}

TEST_P(GroupExpansionTest, RowsOfOneConnectionNeverReachAnother) {
    ASSERT_TRUE(ExpandGroupElements(conn_.get(), true, -1, 100, "", -1, true, nullptr));
    auto other = Connect();
    EXPECT_EQ(Members(other.get(), 100), Ids{-1}) << "no temporary table there";
    ASSERT_TRUE(ExpandGroupElements(other.get(), true, -1, 101, "", -1, true, nullptr));
    // The tables exist on this connection now, so the result is empty and no longer {-1}; the rows
    // of group 100 stay with the first connection. The next check is the same the other way round.
    EXPECT_EQ(Members(other.get(), 100), Ids{});
    EXPECT_EQ(Members(conn_.get(), 101), Ids{});
    // Without create the tables must be there already.
    auto third = Connect();
    std::string message;
    EXPECT_FALSE(ExpandGroupElements(third.get(), false, -1, 100, "", -1, true, &message));
    EXPECT_FALSE(message.empty());
}

TEST_P(GroupExpansionTest, InsideTheCallersTransactionTheRowsGoWithIt) {
    ASSERT_TRUE(conn_->transact(2));
    ASSERT_TRUE(ExpandGroupElements(conn_.get(), true, -1, 101, "", -1, true, nullptr));
    // The members are read between the transact calls and once more after them: the rows have to
    // be visible at once and still be there at the end.
    EXPECT_EQ(Members(conn_.get(), 101), (Ids{2, 3, 4}));
    ASSERT_TRUE(conn_->transact(3));
    conn_->transact(1);
    EXPECT_EQ(Members(conn_.get(), 101), (Ids{2, 3, 4}));
}

TEST_P(GroupExpansionTest, TheAdoFormExpandsOnItsConnection) {
    auto c = ado::Connection::Create();
    c->Open(db_->ConnectString());
    std::string errors;
    ASSERT_TRUE(ExpandGroupElementsAdo(nullptr, c.Get(), true, -1, -1, "outer]'s", -1, &errors, true)) << errors;
    // The rows are read here without the sorting of Ints, so the select has to order them itself.
    ado::Rows r = c->Execute("select elementid from tempge where gid = 100 order by elementid");
    Ids got;
    for (; !r.IsEOF(); r.MoveNext()) got.push_back(r.Field(0).ToInt32());
    EXPECT_EQ(got, (Ids{1, 2, 3, 4}));
    EXPECT_FALSE(ExpandGroupElementsAdo(nullptr, c.Get(), true, -1, 200, "", -1, &errors, true));
    EXPECT_NE(errors.find("cycle (200 -> 201 -> 200)"), std::string::npos) << errors;
    // A driver's refusal comes with its records.
    auto bare = ado::Connection::Create();
    bare->Open(db_->ConnectString());
    // The text of the cycle is cleared first, so what is found below comes from this call. The new
    // connection has no temporary tables and the call does not create them, which makes the driver
    // refuse the statement.
    errors.clear();
    EXPECT_FALSE(ExpandGroupElementsAdo(nullptr, bare.Get(), false, -1, 100, "", -1, &errors, true));
    EXPECT_NE(errors.find("ADO error '"), std::string::npos) << errors;
}

TEST_P(GroupExpansionTest, TheEngineFindsTheGroupOfAnElementByFunction) {
    auto engine = com::Counted<DataEngine>::Create();
    ASSERT_EQ(engine->put_MainConnectString(db_->ConnectString()), com::S_OK);
    struct Case {
        std::int32_t element, func;
        com::HRESULT hr;
        std::int32_t gid;
    };
    // The function picks among the groups that hold an element directly or through member groups.
    // Element 3 is in 101 (function 0) and through it in 100 (function 1), so each function finds
    // a different group. Element 8 is in no group.
    const Case cases[] = {
        {3, 1, com::S_OK, 100},  // through member group 101
        {7, 1, com::S_OK, 300},  // 1 is in 100 (func 1) and nowhere else
        {3, 0, com::S_OK, 101},
        {6, 0, DBO_E_FAIL, 0},   // only in 201, which meets the cycle
        {8, 1, DBO_E_FAIL, 0},
    };
    for (const Case& c : cases) {
        Variant gid;
        EXPECT_EQ(engine->get_GroupIDByElement(Variant(c.element), Variant(c.func), &gid), c.hr) << c.element;
        if (c.hr == com::S_OK) {
            EXPECT_EQ(gid.ToInt32(), c.gid) << c.element;
        }
        // LastResult has to follow failures as well as successes, so it is compared in every case.
        EXPECT_EQ(engine->LastResult(), c.hr);
    }
}

// The dictionary's recorder rows of a group: a recorder group with a member
// group, over the dictionary fixture's ID tables.
TEST_P(GroupExpansionTest, TheDictionarySelectsTheRecorderRowsOfAGroup) {
    // The dictionary needs its own schema, so this test works on a second database and connection
    // beside those of the fixture.
    testsupport::FreshDatabase db(GetParam(), "kb_groups_dict");
    SL_CONNECT c(&env_);
    ASSERT_EQ(c.connect(db.ConnectString().c_str()), 1) << env_.get_error_text();
    std::string error;
    ASSERT_TRUE(tessor::testing::CreateDictionarySchema(
        &c, 135, tessor::testing::RowsFromFile(std::string(KB_TEST_FIXTURES) + "/dictionary-rows.txt"), &error))
        << error;
    dao::Database d(db.ConnectString());
    tessor::testing::CreateDictionaryIdTables(d);
    d.Execute("insert into recorders (recid, rname, nchans) values (1, 'one', 1), (2, 'two', 1), (3, 'three', 1)");
    d.Execute("insert into Recorder (rid, recid, aid) values (1, 'R1', 10), (2, 'R2', 10), (3, 'R3', 10)");
    d.Execute("insert into GroupHdr (gid, name, type) values (500, 'meters', 1), (501, 'more', 1)");
    // Recorder 1 is in group 500 itself and recorder 3 only through member group 501. Recorder 2
    // is in neither, so it shows whether the selection filters at all.
    d.Execute("insert into GroupElement (gid, elementid) values (500, 1), (500, -501), (501, 3)");
    const DataDictionary dict(&c, 135);
    ASSERT_TRUE(dict.Valid());
    DictionarySelection select;
    select.group = 500;
    std::vector<std::string> lines;
    bool found = false;
    auto t = DictionaryQuery(0, &found, &c, dict, select,
                             [&](std::int32_t, const std::string& text) { lines.push_back(text); });
    ASSERT_TRUE(t) << (lines.empty() ? "" : lines[0]);
    EXPECT_TRUE(found);
    Ids links;
    const unsigned short link = t->get_colindex("recorders.recid");
    // The query returns a table that already stands on its first row, so a row is read before next
    // is called; calling next first would lose recorder 1 or 3.
    for (bool more = t->can_get(); more; more = t->next()) {
        std::int32_t v = 0;
        t->get(link, SL_C_SLONG, &v);
        links.push_back(v);
    }
    EXPECT_EQ(links, (Ids{1, 3}));
    // A group whose members form a cycle selects nothing and says why.
    d.Execute("insert into GroupElement (gid, elementid) values (501, -500)");
    // The same dictionary object is used again after the insert, so the nesting has to be read for
    // each query and not kept from the first one.
    t = DictionaryQuery(0, &found, &c, dict, select,
                        [&](std::int32_t, const std::string& text) { lines.push_back(text); });
    EXPECT_FALSE(t);
    // The lines were not cleared in between, so a count of 1 also shows that the successful query
    // reported nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Cannot select the recorders of group 500: Group 500 is not expanded: its member groups form a "
                        "cycle (500 -> 501 -> 500)");
}

// Runs each fixture test once per back end, with the back end's name at the end of the test name.
// The GroupsOfGroup tests need no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, GroupExpansionTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
