/*
 * Tests the helpers through which the interval engine logs, opens recordsets and words channel
 * values. A capturing callback stands behind the log, so a test can compare the messages a helper
 * sent with the result code it returned. The recordset tests share a small SQLite table and expect
 * silence on success and one message for a failed query. The value texts are checked from a table
 * of cases without a database.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/tests/StoreConnection.h"
#include "platform/testing/TestDatabases.h"
#include "toolkit/runtime/tk.h"

namespace {

using intervals::EngineLog;
using intervals::LogMessage;

// The answer is an arbitrary non-zero number, so a test can tell that the callback's result is
// passed back to the caller of the log.
struct Captured {
    std::vector<LogMessage> lines;
    int answer = 7;
};

// The log hands back the context pointer it was built with, which must point to a Captured that
// outlives the log.
int Capture(void* context, const LogMessage& m) {
    auto* c = static_cast<Captured*>(context);
    c->lines.push_back(m);
    return c->answer;
}

TEST(EngineLog, MessagesGoToTheOwnersCallbackAndTraceOnlyWhenTracing) {
    // Without a callback the message is dropped and the answer is 0.
    EngineLog none;
    EXPECT_EQ(none.log_message(0x10, "x", nullptr, -1, nullptr, 0, -1, -1, -1), 0);
    Captured got;
    EngineLog log(&Capture, &got);
    const char* recorder = "R-17";
    EXPECT_EQ(log.log_message(0x4000, "Updating UOM", recorder, 3, &got, 1, 2, 3, 4), 7);
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].level, 0x4000);
    EXPECT_EQ(got.lines[0].text, "Updating UOM");
    EXPECT_EQ(got.lines[0].recorderText, recorder);
    EXPECT_EQ(got.lines[0].channel, 3);
    EXPECT_EQ(got.lines[0].pointer, &got);
    EXPECT_EQ(got.lines[0].values[3], 4);
    // Tracing is off at first, so the count stays at 1; the same call gets through once SetTrace
    // has turned it on.
    log.Trace("Entering build_chan_query");
    EXPECT_EQ(got.lines.size(), 1u);
    log.SetTrace(true);
    log.Trace("Entering build_chan_query");
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[1].level, 0x10000);
    EXPECT_EQ(got.lines[1].channel, -1);
    EXPECT_EQ(got.lines[1].values[0], 0);
    EXPECT_EQ(got.lines[1].values[1], -1);
}

class AdoHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(testsupport::Backend::Sqlite, "kb_engsvc");
        c_ = intervalstest::OpenStoreConnection(db_->ConnectString());
        c_->Execute("create table t (a integer, b varchar(10))");
        c_->Execute("insert into t values (1, 'x'), (2, 'y')");
    }
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<ado::Connection> c_;
    // The log keeps the address of this object. Being declared first, it is destroyed after the
    // log.
    Captured got_;
    EngineLog log_{&Capture, &got_};
};

TEST_F(AdoHelpers, AQueryOpensReadOnlyOrIsReportedWithItsAction) {
    com::Ptr<ado::Recordset> rs;
    // Descending order with a limit of one picks the row (2, 'y'), so the count and the text below
    // show that both parts of the query took effect.
    ASSERT_EQ(intervals::open_query(log_, c_.Get(), "select top 1 a, b from t order by a desc", rs), com::S_OK);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->CursorType(), ado::adOpenForwardOnly);
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    EXPECT_EQ(rs->CursorLocation(), ado::adUseClient);
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields("b").Value().ToString(), "y");
    EXPECT_TRUE(got_.lines.empty());

    // The pointer still holds the recordset of the first query. The failure must empty it, or a
    // caller could go on reading old rows.
    EXPECT_EQ(intervals::open_query(log_, c_.Get(), "select * from missing", rs, "fetching channel factors"),
              com::E_FAIL);
    EXPECT_FALSE(rs);
    ASSERT_EQ(got_.lines.size(), 1u);
    EXPECT_EQ(got_.lines[0].level, 0x10);
    // A search that may match only at position 0, which makes this a test of how the text begins.
    EXPECT_EQ(got_.lines[0].text.rfind("ADO error '", 0), 0u) << got_.lines[0].text;
    EXPECT_NE(got_.lines[0].text.find("', code 80004005, while fetching channel factors"), std::string::npos)
        << got_.lines[0].text;
    EXPECT_EQ(got_.lines[0].values[0], 1);
    EXPECT_EQ(got_.lines[0].values[3], -1);

    // Called without an action, so the message falls back to "performing query".
    EXPECT_NE(intervals::open_query(log_, c_.Get(), "exec sp_x", rs), com::S_OK);
    ASSERT_EQ(got_.lines.size(), 2u);
    EXPECT_NE(got_.lines[1].text.find(", while performing query"), std::string::npos) << got_.lines[1].text;
}

TEST_F(AdoHelpers, AnErrorListWithoutEntriesStillSaysWhatFailed) {
    // No statement has failed on this connection, so there is no error entry to quote and only the
    // action is named.
    intervals::report_ado_error(log_, c_.Get(), "fetching cycle records");
    ASSERT_EQ(got_.lines.size(), 1u);
    EXPECT_EQ(got_.lines[0].text, "An ADO error occurred while fetching cycle records");
}

TEST_F(AdoHelpers, RecordsetFactoryPropertiesAndTheDbmsCheck) {
    com::Ptr<ado::Recordset> rs;
    ASSERT_EQ(intervals::create_recordset(rs, ado::adOpenStatic, ado::adLockBatchOptimistic, ado::adUseServer, 15),
              com::S_OK);
    EXPECT_EQ(rs->LockType(), ado::adLockBatchOptimistic);
    EXPECT_EQ(rs->CursorType(), ado::adOpenStatic);
    EXPECT_EQ(rs->CacheSize(), 15);
    EXPECT_EQ(intervals::set_ado_property(rs.Get(), "Update Criteria", Variant(0)), com::S_OK);
    // The plain 0 that was set is the value of adCriteriaKey.
    EXPECT_EQ(rs->Property("Update Criteria").ToInt32(), ado::adCriteriaKey);
    EXPECT_EQ(intervals::set_ado_property(rs.Get(), "No Such", Variant(0)), ado::adErrItemNotFound);
    // The first failing step answers; the recordset made is kept.
    com::Ptr<ado::Recordset> bad;
    // 9 is no ADO lock type, so this step fails. A caller cannot take a non-null recordset as a
    // sign of success and has to check the result.
    EXPECT_EQ(intervals::create_recordset(bad, ado::adOpenStatic, 9, ado::adUseServer, 15), ado::adErrInvalidArgument);
    EXPECT_TRUE(bad);
    EXPECT_EQ(intervals::check_dbms(c_.Get()), 0);
    EXPECT_EQ(intervals::check_dbms(nullptr), 0);
}

TEST(ChannelValueText, EachKind) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int field;
        Variant value;
        std::string text;
    };
    // The field number can change the wording: in field 2 a number is shown as a unit name,
    // elsewhere as itself. There 255 is taken as a signed byte, 255 - 256 = -1, while 127 stays as
    // it is and has no name. Large doubles are written out without an exponent, and a type with no
    // wording of its own gives a fixed text instead of an error.
    const Case kCases[] = {
        {0, Variant(), "<NULL>"},
        {0, Variant::Null(), "<NULL>"},
        {2, Variant(5), std::string(tk_unit_name(5)) + " (5)"},
        {2, Variant(static_cast<int16_t>(1)), std::string(tk_unit_name(1)) + " (1)"},
        {2, Variant(127), "<unknown> (127)"},
        {2, Variant(255), std::string(tk_unit_name(-1)) + " (-1)"},
        {1, Variant(900), "900"},
        {1, Variant(-3), "-3"},
        {4, Variant(2.5), "2.5"},
        {4, Variant(3.0), "3"},
        {4, Variant(0.0), "0"},
        {4, Variant(-0.125), "-0.125"},
        {4, Variant(1e20), "100000000000000000000"},
        {4, Variant(inf), "infinity"},
        {4, Variant(std::nan("")), "(invalid number)"},
        {4, Variant(2.5f), "2.5"},
        {8, Variant("M-1"), "'M-1'"},
        {10, Variant::I1('D'), "'D'"},
        {7, Variant(true), "(unsupported type)"},
    };
    for (const Case& c : kCases) EXPECT_EQ(intervals::format_channel_value(c.field, c.value), c.text) << c.text;
}

}  // namespace
