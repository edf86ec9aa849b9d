// A table opened with SL_OPEN_BYSELECT is laid out by its first select on
// PostgreSQL (no probe before it); SQLite keeps its probe. What a call kept
// ends with it: a table another connection changed is read as it stands.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"

namespace {

class LayoutBySelect : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Run("create table pair (id integer primary key, name varchar(20), note varchar(40))"), 1);
        ASSERT_EQ(Run("insert into pair values (1, 'a', 'first'), (2, 'b', 'second'), (3, 'c', 'third')"), 1);
        *header_.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header_.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, -3, 0, 0, 12, "name", nullptr, nullptr, 0};
        def_.connect = conn_;
        def_.header = &header_;
        def_.name = "pair";
    }
    static unsigned long Probes() { return sl_statement_counts().probes; }
    static std::string Text(SL_TABLE& t, const char* column) {
        char text[64] = {};
        const unsigned short i = t.get_colindex(column);
        return i != SL_NOCOLUMN && t.get(i, SL_C_CHAR, text) ? text : "<none>";
    }
    static int32_t Id(SL_TABLE& t) {
        int32_t id = 0;
        return t.get(0, SL_C_SLONG, &id) ? id : -1;
    }
    SL_COLINFOHEADER header_{0, 2};
    SL_TABLEDEF def_{1};
};

// Each way of reading a table first: its row comes with every column, the
// undescribed ones too, and no probe went before it on PostgreSQL.
TEST_P(LayoutBySelect, TheFirstSelectOfATableLaysItOutWithoutAProbe) {
    const SL_PARAM name{SL_C_CHAR, "b"};
    const unsigned short nameOrder[] = {1};
    const struct {
        const char* how;
        std::function<int(SL_TABLE&)> read;
        int32_t id;
    } cases[] = {
        {"by its key", [](SL_TABLE& t) { return t.find(-1, 2); }, 2},
        {"by a column", [](SL_TABLE& t) { return t.find(1, "c", SL_NOCOLUMN); }, 3},
        {"by a bound condition", [&](SL_TABLE& t) { return t.wfind_bound("name = ?", 1, &name); }, 2},
        {"in order", [&](SL_TABLE& t) { return t.vorder(1, nameOrder) && t.all(); }, 1},
        {"by a formatted condition", [](SL_TABLE& t) { return t.wfind("id = %d", 3); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const unsigned long before = Probes();
        SL_TABLE t(&def_);
        ASSERT_EQ(t.open(SL_OPEN_BYSELECT), 1);
        ASSERT_EQ(c.read(t), 1) << env_.get_error_text();
        EXPECT_EQ(Probes() - before, pg() ? 0u : 1u);
        EXPECT_EQ(t.get_numcols(), 3);
        EXPECT_EQ(Id(t), c.id);
        const char* notes[] = {"", "first", "second", "third"};
        EXPECT_EQ(Text(t, "note"), notes[c.id]);
        // The select runs again on the layout it learned.
        ASSERT_EQ(t.find(-1, 1), 1);
        EXPECT_EQ(Text(t, "name"), "a");
        ASSERT_EQ(t.first(), 1);
        EXPECT_EQ(Id(t), 1);
        EXPECT_EQ(Probes() - before, pg() ? 0u : 1u);
    }
    // Opened without the flag, or for writing, the table is probed at open.
    for (uint32_t flags : {0u, uint32_t{SL_STMT_UPDATABLE} | SL_OPEN_BYSELECT}) {
        const unsigned long before = Probes();
        SL_TABLE t(&def_);
        ASSERT_EQ(t.open(flags), 1);
        EXPECT_EQ(Probes() - before, 1u) << flags;
    }
}

// A missing table fails its first select, reported; nothing of it is kept, so
// the table made within the call is read at the next open.
TEST_P(LayoutBySelect, AMissingTableFailsItsFirstSelectAndIsNotKeptMissing) {
    def_.name = "later";
    conn_->begin_call();
    {
        SL_TABLE t(&def_);
        if (t.open(SL_OPEN_BYSELECT)) {
            log_.clear();
            EXPECT_EQ(t.find(-1, 1), 0);
            EXPECT_FALSE(log_.empty()) << "the missing table is reported";
            EXPECT_EQ(t.get(0, SL_C_SLONG, &def_), 0);
        } else {
            EXPECT_FALSE(pg()) << "PostgreSQL opens without asking";
        }
    }
    ASSERT_EQ(Run("create table later (id integer primary key, name varchar(20))"), 1);
    ASSERT_EQ(Run("insert into later values (1, 'x')"), 1);
    {
        SL_TABLE t(&def_);
        ASSERT_EQ(t.open(SL_OPEN_BYSELECT), 1);
        ASSERT_EQ(t.find(-1, 1), 1) << env_.get_error_text();
        EXPECT_EQ(Text(t, "name"), "x");
    }
    conn_->end_call();
}

// Within a call the layout a select learned serves the next tables of the
// definition (a write too, without a probe); the next call reads a column
// added and a table made anew, its columns in another order, by another
// connection as they stand.
TEST_P(LayoutBySelect, ACallKeepsWhatItsSelectLearnedAndTheNextReadsTheTableAsItStands) {
    const unsigned long before = Probes();
    conn_->begin_call();
    {
        SL_TABLE t(&def_);
        ASSERT_EQ(t.open(SL_OPEN_BYSELECT), 1);
        ASSERT_EQ(t.find(-1, 2), 1);
        EXPECT_EQ(Text(t, "note"), "second");
    }
    {
        SL_TABLE w(&def_);
        ASSERT_EQ(w.open(0), 1);
        ASSERT_EQ(w.insert(0), 1);
        const int32_t id = 4;
        ASSERT_EQ(w.set(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(w.set(w.get_colindex("note"), SL_C_CHAR, "fourth"), 1);
        ASSERT_EQ(w.update(), 1) << env_.get_error_text();
    }
    EXPECT_EQ(Probes() - before, pg() ? 0u : 1u) << "one description a call";
    conn_->end_call();
    EXPECT_EQ(Scalar("select note from pair where id = 4"), "fourth");

    SL_CONNECT other(&env_);
    ASSERT_EQ(other.connect(constr_.c_str()), 1) << env_.get_error_text();
    for (const char* sql : {"alter table pair add added_later varchar(10) default 'x'",
                            "create table pair_again as select note, added_later, name, id from pair",
                            "drop table pair", "alter table pair_again rename to pair"}) {
        SL_STATEMENT s(&other, 0, 1, 0);
        ASSERT_EQ(s.execute_no_fmt(sql), 1) << sql << ": " << env_.get_error_text();
    }
    // The SQLite driver describes a statement by the schema its connection
    // last read: a statement that runs reads it anew.
    EXPECT_EQ(Scalar("select count(*) from pair"), "4");
    conn_->begin_call();
    {
        SL_TABLE t(&def_);
        ASSERT_EQ(t.open(SL_OPEN_BYSELECT), 1);
        ASSERT_EQ(t.wfind("id = %d", 3), 1) << env_.get_error_text();
        EXPECT_EQ(t.get_numcols(), 4);
        EXPECT_EQ(Id(t), 3);
        EXPECT_EQ(Text(t, "name"), "c");
        EXPECT_EQ(Text(t, "note"), "third");
        EXPECT_EQ(Text(t, "added_later"), "x");
    }
    conn_->end_call();
}

INSTANTIATE_TEST_SUITE_P(Storage, LayoutBySelect, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
