#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Recordset.h"
#include "platform/oleaut/OleDate.h"
#include "platform/sql/Dialect.h"
#include "platform/ado/tests/AdoTestSupport.h"
#include "platform/testing/TestDatabases.h"

using ado::Connection;
using ado::Recordset;

namespace {

using testsupport::Backend;

using adotest::Raised;

double Day(int y, int m, int d, int h = 0) {
    oledate::Parts p;
    p.year = y;
    p.month = m;
    p.day = d;
    p.hour = h;
    return oledate::Join(p);
}

// Interval rows of two recorders, keyed by (rid, logicalchan, gmt).
class RecordsetTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_adors");
        c_ = Connection::Create();
        c_->Open(db_->ConnectString());
        c_->Execute(
            "create table iv (rid integer not null, logicalchan integer not null, gmt timestamp not null, "
            "numint integer, value1 double precision, status1 integer, primary key (rid, logicalchan, gmt))");
        for (int rid : {1, 2})
            for (int h : {0, 1})
                c_->Execute("insert into iv values (?, 1, ?, 24, ?, 0)",
                            {Variant(rid), Variant::Date(Day(2005, 4, 3, h)), Variant(rid * 10.0 + h)});
    }
    // What another connection sees: "rid/hour=value" in key order.
    std::string OthersSee() {
        dao::Database other(db_->ConnectString());
        std::string out;
        for (dao::Recordset r = other.OpenRecordset("select rid, gmt, value1 from iv order by rid, gmt"); !r.IsEOF();
             r.MoveNext()) {
            const double hours = (r.Field(1).ToDouble() - Day(2005, 4, 3)) * 24;
            if (!out.empty()) out += ' ';
            out += r.Field(0).ToString();
            out += '/';
            out += std::to_string(std::lround(hours));
            out += '=';
            out += r.Field(2).IsNull() ? std::string("null") : std::to_string(std::lround(r.Field(2).ToDouble()));
        }
        return out;
    }
    com::Ptr<Recordset> OpenUnion(long lock) {
        com::Ptr<Recordset> rs = Recordset::Create();
        rs->Open("select * from iv where rid = 1 UNION select * from iv where rid = 2 order by rid, gmt", c_.Get(),
                 ado::adOpenStatic, lock, ado::adCmdText);
        return rs;
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<Connection> c_;
};

TEST_P(RecordsetTest, FieldsEofAndMoves) {
    com::Ptr<Recordset> rs = Recordset::Create();
    EXPECT_EQ(rs->State(), ado::adStateClosed);
    EXPECT_EQ(Raised([&] { rs->IsEOF(); }), ado::adErrObjectClosed);
    rs->put_CacheSize(15);
    // The text is written in the program's dialect: `top`, the database prefix.
    rs->Open("select top 3 rid, GMT, value1 from " + c_->DefaultDatabase() + ".dbo.iv order by rid, gmt", c_.Get(),
             ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText | ado::adAsyncFetch);
    EXPECT_EQ(rs->State(), ado::adStateOpen);
    EXPECT_EQ(Raised([&] { rs->put_CursorType(ado::adOpenStatic); }), ado::adErrObjectOpen);
    EXPECT_EQ(rs->RecordCount(), 3);
    ASSERT_EQ(rs->FieldCount(), 3);
    EXPECT_EQ(rs->Fields("gmt").Value().Type(), vtDate);
    EXPECT_EQ(rs->Fields("Value1").Double(), 10.0);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(2).Double(), 11.0);
    EXPECT_EQ(Raised([&] { rs->MovePrevious(); }), ado::DB_E_CANTFETCHBACKWARDS);
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(Raised([&] { rs->Fields(0).Value(); }), ado::adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }), ado::adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->Fields("nope"); }), ado::adErrItemNotFound);
    EXPECT_EQ(Raised([&] { rs->Fields(3); }), ado::adErrItemNotFound);
    EXPECT_EQ(Raised([&] { rs->AddNew(); }), ado::adErrFeatureNotAvailable) << "read-only";
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(0).Value().ToInt32(), 1);
    rs->Close();

    rs->Open("select rid from iv where 1=0", c_.Get(), ado::adOpenStatic);
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_TRUE(rs->IsBOF());
    rs->Close();
    rs->Open("select rid, gmt from iv order by rid desc, gmt desc", c_.Get(), ado::adOpenStatic);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(0).Value().ToInt32(), 1);
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields(0).Value().ToInt32(), 2);
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    rs->Close();

    // A text the back end cannot take is refused with the connection's errors.
    EXPECT_EQ(Raised([&] { rs->Open("exec sp_who", c_.Get()); }), com::E_FAIL);
    EXPECT_EQ(c_->Errors().size(), 1u);
    EXPECT_EQ(Raised([&] { rs->Open("select * from missing_table", c_.Get()); }), com::E_FAIL);
    EXPECT_FALSE(c_->Errors().empty());
    EXPECT_EQ(rs->State(), ado::adStateClosed);
}

// Any number a driver gives reads as a double; only NULL is missing.
// Read forward-only, a row at a time: the same values as a whole read, one
// row held, no way back and no updates.
TEST_P(RecordsetTest, AForwardOnlyOpenStreamsTheRowsOnce) {
    const std::string text = "select rid, gmt, value1, numint from " + c_->DefaultDatabase() + ".dbo.iv order by rid, gmt";
    com::Ptr<Recordset> whole = Recordset::Create();
    whole->Open(text, c_.Get(), ado::adOpenStatic, ado::adLockReadOnly, ado::adCmdText);
    dao::ResetRowCounts();
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->OpenForwardOnly(text, c_.Get());
    EXPECT_EQ(rs->State(), ado::adStateOpen);
    EXPECT_EQ(rs->CursorType(), ado::adOpenForwardOnly);
    EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
    EXPECT_EQ(rs->RecordCount(), -1);
    EXPECT_FALSE(rs->IsBOF());
    EXPECT_EQ(rs->FieldCount(), 4);
    EXPECT_EQ(rs->Fields("GMT").Name(), "gmt");
    rs->MoveFirst();  // still on the first row: allowed
    int rows = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), whole->MoveNext(), ++rows) {
        ASSERT_FALSE(whole->IsEOF());
        EXPECT_EQ(rs->Fields(0).Double(), whole->Fields(0).Double());
        EXPECT_EQ(rs->Fields(1).Value().ToDate(), whole->Fields(1).Value().ToDate());
        EXPECT_EQ(rs->Fields("value1").Double(), whole->Fields(2).Double());
        EXPECT_EQ(Raised([&] { rs->Fields(2).put_Value(Variant(1.0)); }), ado::adErrFeatureNotAvailable);
    }
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(dao::PeakRowsHeld(), 1);
    EXPECT_EQ(Raised([&] { (void)rs->Fields(0).Value(); }), ado::adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->MoveNext(); }), ado::adErrNoCurrentRecord);
    EXPECT_EQ(Raised([&] { rs->MoveFirst(); }), ado::DB_E_CANTFETCHBACKWARDS);
    EXPECT_EQ(Raised([&] { rs->MovePrevious(); }), ado::DB_E_CANTFETCHBACKWARDS);
    EXPECT_EQ(Raised([&] { rs->AddNew(); }), ado::adErrFeatureNotAvailable);
    rs->Close();
    // Closed, it opens again, also on an empty result.
    rs->OpenForwardOnly("select * from iv where rid = 3", c_.Get());
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_TRUE(rs->IsBOF());
    rs->Close();
    EXPECT_NE(Raised([&] { rs->OpenForwardOnly("select nope from iv", c_.Get()); }), com::S_OK);
    EXPECT_EQ(rs->State(), ado::adStateClosed);
}

// The interval store's ordered select of several channels: its rows in key
// order on both back ends; on PostgreSQL it names no NULL placement for the
// NOT NULL key, so the server reads each channel in the key's index order
// and merges them without a sort.
TEST_P(RecordsetTest, AnOrderedSelectOfKeyColumnsRunsInTheKeysOrder) {
    std::string text;
    for (int rid : {2, 1}) {
        if (!text.empty()) text += " UNION ALL ";
        text += "select * from iv where rid=" + std::to_string(rid) +
                " and logicalchan=1 and gmt>={ts '2005-04-02 00:00:00'} and gmt<{ts '2005-04-04 00:00:00'}";
    }
    text += " ORDER BY rid, logicalchan, gmt";
    const std::string run = Recordset::Translated(*c_.Get(), text);
    EXPECT_EQ(run.find("NULLS"), std::string::npos) << run;
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->OpenForwardOnly(text, c_.Get());
    std::string seen;
    for (; !rs->IsEOF(); rs->MoveNext()) seen += std::to_string(std::lround(*rs->Fields("value1").Double())) + " ";
    EXPECT_EQ(seen, "10 11 20 21 ");
    rs->Close();
    // A nullable column keeps its placement: NULL lowest.
    c_->Execute("update iv set value1 = null where rid = 2 and gmt = ?", {Variant::Date(Day(2005, 4, 3, 1))});
    const std::string byValue = "select rid from iv order by value1, rid";
    EXPECT_EQ(Recordset::Translated(*c_.Get(), byValue).find("NULLS") != std::string::npos, GetParam() == Backend::Postgres);
    rs->OpenForwardOnly(byValue + ", gmt", c_.Get());
    seen.clear();
    for (; !rs->IsEOF(); rs->MoveNext()) seen += std::to_string(std::lround(*rs->Fields(0).Double())) + " ";
    EXPECT_EQ(seen, "2 1 1 2 ");
    rs->Close();
    if (GetParam() != Backend::Postgres) return;
    // The plan of one channel's select: the key's index read in its order,
    // no sort (the table is too small for the planner to choose the index
    // unless a sequential scan is made dear).
    dao::Database plain(db_->ConnectString());
    plain.Execute("set enable_seqscan = off");
    const std::string one = text.substr(text.find(" UNION ALL ") + 11);
    auto explain = [&](const std::string& sql) {
        std::string plan;
        for (dao::Recordset r = plain.OpenRecordset("explain " + sql); !r.IsEOF(); r.MoveNext())
            plan += r.Field(0).ToString() + "\n";
        return plan;
    };
    const std::string plan = explain(Recordset::Translated(*c_.Get(), one));
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    EXPECT_NE(plan.find("Index Scan using iv_pkey"), std::string::npos) << plan;
    const std::string placed = explain(sql::Translate(one, sql::Dialect::Postgres).text);
    EXPECT_NE(placed.find("Sort"), std::string::npos) << "with a NULL placement the server sorts:\n" << placed;
}

// Read forward-only with parameters, the text stays prepared for the next
// open; a second recordset of the same text while the first reads gets its own.
TEST_P(RecordsetTest, AForwardOnlyOpenWithParametersTakesTheirValues) {
    const std::string text = "select rid, value1 from iv where gmt >= ? and gmt < ? order by rid, gmt";
    auto values = [](Recordset& rs) {
        std::string out;
        for (; !rs.IsEOF(); rs.MoveNext()) out += std::to_string(static_cast<int>(*rs.Fields(1).Double())) + " ";
        rs.Close();
        return out;
    };
    com::Ptr<Recordset> a = Recordset::Create(), b = Recordset::Create();
    a->OpenForwardOnly(text, c_.Get(), {Variant::Date(Day(2005, 4, 3, 0)), Variant::Date(Day(2005, 4, 3, 2))});
    b->OpenForwardOnly(text, c_.Get(), {Variant::Date(Day(2005, 4, 3, 1)), Variant::Date(Day(2005, 4, 3, 2))});
    EXPECT_EQ(a->Fields(1).Double(), 10.0);
    EXPECT_EQ(values(*b.Get()), "11 21 ");
    EXPECT_EQ(values(*a.Get()), "10 11 20 21 ");
    for (const int hour : {0, 1, 2}) {
        a->OpenForwardOnly(text, c_.Get(), {Variant::Date(Day(2005, 4, 3, hour)), Variant::Date(Day(2005, 4, 3, hour + 1))});
        EXPECT_EQ(values(*a.Get()), hour == 2 ? "" : std::to_string(10 + hour) + " " + std::to_string(20 + hour) + " ");
    }
    EXPECT_NE(Raised([&] { a->OpenForwardOnly("select nope from iv where rid = ?", c_.Get(), {Variant(1)}); }),
              com::S_OK);
    EXPECT_EQ(a->State(), ado::adStateClosed);
}

// Few rows of several selects in one text: one statement, read through
// NextRecordset result after result; one select's failure fails the read.
TEST_P(RecordsetTest, SeveralSelectsOfFewRowsAreReadThroughNextRecordset) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "the store sends them to PostgreSQL only";
    auto values = [](Recordset& rs) {
        std::string out;
        for (; !rs.IsEOF(); rs.MoveNext()) out += std::to_string(static_cast<int>(*rs.Fields(0).Double())) + " ";
        return out;
    };
    com::Ptr<Recordset> rs = Recordset::Create();
    dao::ResetRowCounts();
    rs->OpenForwardOnlyFewRows("select value1, rid from iv where rid = 1 order by gmt; select rid from iv where rid = 3;"
                               "select numint, value1 from " + c_->DefaultDatabase() + ".dbo.iv where rid = 2 order by gmt",
                               c_.Get(), {});
    EXPECT_EQ(rs->Fields(1).Name(), "rid");
    EXPECT_EQ(values(*rs.Get()), "10 11 ");
    ASSERT_EQ(rs->NextRecordset().Get(), rs.Get());
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(rs->FieldCount(), 1);
    ASSERT_EQ(rs->NextRecordset().Get(), rs.Get());
    EXPECT_EQ(rs->Fields(1).Name(), "value1");
    EXPECT_EQ(values(*rs.Get()), "24 24 ");
    EXPECT_EQ(rs->NextRecordset().Get(), nullptr);
    EXPECT_EQ(rs->State(), ado::adStateClosed);
    EXPECT_EQ(dao::StatementsRun(), 1);
    // A select of one statement ends with it.
    rs->OpenForwardOnlyFewRows("select rid from iv where rid = 2", c_.Get(), {});
    EXPECT_EQ(values(*rs.Get()), "2 2 ");
    EXPECT_EQ(rs->NextRecordset().Get(), nullptr);
    const com::HRESULT failed = Raised([&] {
        rs->OpenForwardOnlyFewRows("select rid from iv where rid = 1; select 1 / (rid - rid) from iv", c_.Get(), {});
        values(*rs.Get());
        rs->NextRecordset();
    });
    EXPECT_NE(failed, com::S_OK);
    EXPECT_EQ(rs->State(), ado::adStateClosed);
    EXPECT_FALSE(c_->Errors().empty());
}

// The NOT NULL question a translation needs, sent among a caller's selects:
// the connection keeps the answer (and offers the question no more), so a
// select ordered by a NOT NULL column puts NULLs nowhere, one by a column
// that may hold them first.
TEST_P(RecordsetTest, TheNotNullQuestionRidesInACallersText) {
    if (GetParam() != Backend::Postgres) {
        EXPECT_EQ(c_->NotNullQuestion(), "") << "SQLite is asked nothing";
        return;
    }
    const std::string question = c_->NotNullQuestion();
    ASSERT_FALSE(question.empty());
    com::Ptr<Recordset> rs = Recordset::Create();
    EXPECT_EQ(Raised([&] {
                  rs->Open("select rid from iv", c_.Get(), ado::adOpenStatic, ado::adLockReadOnly, ado::adCmdText);
                  rs->TakeNotNullAnswer();
              }),
              ado::adErrFeatureNotAvailable)
        << "rows held whole are no text of several selects";
    rs->Close();
    rs->OpenForwardOnlyFewRows("select count(*) from iv; " + question, c_.Get(), {});
    EXPECT_EQ(*rs->Fields(0).Double(), 4);
    ASSERT_EQ(rs->NextRecordset().Get(), rs.Get());
    rs->TakeNotNullAnswer();
    EXPECT_EQ(rs->NextRecordset().Get(), nullptr);
    EXPECT_EQ(c_->NotNullQuestion(), "");
    EXPECT_EQ(Recordset::Translated(*c_.Get(), "select * from iv order by gmt, value1"),
              "select * from iv order by gmt, value1 NULLS FIRST");
}

// A text that carries the NOT NULL question itself is composed on what the
// connection knows, asking nothing first: a column not known yet sorts its
// NULLs first, the rows as the answer would have them; once the answer is
// taken the next text places no NULLs for the NOT NULL column.
TEST_P(RecordsetTest, ATextCarryingTheNotNullQuestionAsksNothingFirst) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite is asked nothing";
    const std::string question = c_->NotNullQuestion();
    ASSERT_FALSE(question.empty());
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->OpenForwardOnlyFewRowsAskingNothing("select rid, value1 from iv order by rid, value1; " + question, c_.Get());
    EXPECT_EQ(c_->NotNullQuestion(), question) << "nothing asked while the text was composed";
    std::string rows;
    for (; !rs->IsEOF(); rs->MoveNext())
        rows += std::to_string(rs->Fields(0).Value().ToInt32()) + "/" +
                std::to_string(std::lround(rs->Fields(1).Value().ToDouble())) + " ";
    EXPECT_EQ(rows, "1/10 1/11 2/20 2/21 ");
    ASSERT_EQ(rs->NextRecordset().Get(), rs.Get());
    rs->TakeNotNullAnswer();
    EXPECT_EQ(rs->NextRecordset().Get(), nullptr);
    EXPECT_EQ(c_->NotNullQuestion(), "");
    EXPECT_EQ(Recordset::Translated(*c_.Get(), "select rid, value1 from iv order by rid, value1"),
              "select rid, value1 from iv order by rid, value1 NULLS FIRST");
}

TEST_P(RecordsetTest, EveryNumberReadsAsADouble) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    c_->Execute(sqlite ? "create table n (k integer, i integer, d numeric(10,3), x)"
                       : "create table n (k integer, i integer, d numeric(10,3), x text)");
    c_->Execute("insert into n values (1, 7, 2.125, '2.5'), (2, null, null, null), (3, 0, -0.5, 'abc')");
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->Open("select i, d, x, i + 0.5 as h from n order by k", c_.Get());
    EXPECT_EQ(rs->Fields("i").Double(), 7.0);
    EXPECT_EQ(rs->Fields("d").Double(), 2.125);
    EXPECT_EQ(rs->Fields("x").Double(), 2.5);
    EXPECT_EQ(rs->Fields("h").Double(), 7.5);
    rs->MoveNext();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rs->Fields(i).Double().has_value()) << i;
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("i").Double(), 0.0);
    EXPECT_EQ(rs->Fields("d").Double(), -0.5);
    EXPECT_EQ(Raised([&] { rs->Fields("x").Double(); }), ado::adErrDataConversion);
}

TEST_P(RecordsetTest, ChangesGoToTheTableAtOnceOutsideBatchMode) {
    com::Ptr<Recordset> rs = OpenUnion(ado::adLockOptimistic);
    ASSERT_EQ(rs->RecordCount(), 4);
    rs->Fields("value1").put_Value(Variant(99.0));
    EXPECT_EQ(rs->EditMode(), ado::adEditInProgress);
    EXPECT_EQ(OthersSee(), "1/0=10 1/1=11 2/0=20 2/1=21") << "not before the update";
    rs->MoveNext();  // updates first
    EXPECT_EQ(OthersSee(), "1/0=99 1/1=11 2/0=20 2/1=21");
    rs->Delete();
    EXPECT_EQ(OthersSee(), "1/0=99 2/0=20 2/1=21");
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->AddNew();
    rs->Fields("rid").put_Value(Variant(3));
    rs->Fields("logicalchan").put_Value(Variant(1));
    rs->Fields("gmt").put_Value(Variant::Date(Day(2005, 4, 3, 2)));
    rs->Update();
    EXPECT_EQ(OthersSee(), "1/0=99 2/0=20 2/1=21 3/2=null");
    rs->Fields("value1").put_Value(Variant(5.0));
    rs->CancelUpdate();
    EXPECT_TRUE(rs->Fields("value1").Value().IsNull());
    rs->Fields("value1").put_Value(Variant(7.0));
    rs->Update();
    EXPECT_EQ(OthersSee(), "1/0=99 2/0=20 2/1=21 3/2=7");
}

TEST_P(RecordsetTest, BatchModeHoldsChangesUntilUpdateBatch) {
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->put_Property("Update Criteria", Variant(static_cast<int32_t>(ado::adCriteriaKey)));
    EXPECT_EQ(rs->Property("update criteria").ToInt32(), ado::adCriteriaKey);
    EXPECT_EQ(Raised([&] { rs->put_Property("Resync Command", Variant(1)); }), ado::adErrItemNotFound);
    rs->Open("select * from iv where rid = 1 UNION select * from iv where rid = 2 order by rid, gmt", c_.Get(),
             ado::adOpenStatic, ado::adLockBatchOptimistic, ado::adCmdText);
    rs->Fields("value1").put_Value(Variant(50.0));
    rs->MoveNext();
    rs->Delete();
    rs->MoveNext();
    rs->Fields("status1").put_Value(Variant(64));
    rs->Fields("value1").put_Value(Variant::Null());
    rs->AddNew();
    rs->Fields("rid").put_Value(Variant(2));
    rs->Fields("logicalchan").put_Value(Variant(1));
    rs->Fields("gmt").put_Value(Variant::Date(Day(2005, 4, 3, 5)));
    rs->Fields("value1").put_Value(Variant(25.0));
    rs->Update();
    rs->AddNew();
    rs->Fields("rid").put_Value(Variant(4));
    rs->Delete();  // a new row deleted before it was sent
    EXPECT_EQ(rs->PendingCount(), 4);
    EXPECT_EQ(OthersSee(), "1/0=10 1/1=11 2/0=20 2/1=21");
    rs->UpdateBatch(ado::adAffectAll);
    EXPECT_EQ(rs->PendingCount(), 0);
    EXPECT_EQ(OthersSee(), "1/0=50 2/0=null 2/1=21 2/5=25");
    EXPECT_EQ(rs->RecordCount(), 4);
    rs->Close();
}

// A batch that fails part way is taken back whole and stays held.
TEST_P(RecordsetTest, AFailedBatchChangesNothing) {
    com::Ptr<Recordset> rs = OpenUnion(ado::adLockBatchOptimistic);
    rs->Fields("value1").put_Value(Variant(70.0));
    rs->MoveNext();
    rs->Delete();
    rs->AddNew();  // the key of a row already there
    rs->Fields("rid").put_Value(Variant(2));
    rs->Fields("logicalchan").put_Value(Variant(1));
    rs->Fields("gmt").put_Value(Variant::Date(Day(2005, 4, 3, 0)));
    rs->Update();
    EXPECT_EQ(Raised([&] { rs->UpdateBatch(); }), com::E_FAIL);
    EXPECT_FALSE(c_->Errors().empty());
    EXPECT_EQ(rs->PendingCount(), 3);
    EXPECT_EQ(OthersSee(), "1/0=10 1/1=11 2/0=20 2/1=21");
    // Mended, the same batch goes through.
    rs->Fields("gmt").put_Value(Variant::Date(Day(2005, 4, 3, 9)));
    rs->UpdateBatch();
    EXPECT_EQ(OthersSee(), "1/0=70 2/0=20 2/1=21 2/9=null");
}

TEST_P(RecordsetTest, ManyNewRowsOfABatchGoInGroupsInTheirOrder) {
    com::Ptr<Recordset> rs = OpenUnion(ado::adLockBatchOptimistic);
    rs->Fields("value1").put_Value(Variant(70.0));
    // 20 new rows with all columns, one with fewer, 20 more, then a change:
    // groups of one column set, sent in the order the rows were made.
    auto add = [&](int rid, int hour, bool full) {
        rs->AddNew();
        rs->Fields("rid").put_Value(Variant(rid));
        rs->Fields("logicalchan").put_Value(Variant(1));
        rs->Fields("gmt").put_Value(Variant::Date(Day(2005, 4, 3, hour)));
        if (full) rs->Fields("value1").put_Value(Variant(hour * 1.0));
        rs->Update();
    };
    for (int h = 0; h < 20; ++h) add(3, h, true);
    add(4, 0, false);
    for (int h = 0; h < 20; ++h) add(5, h, true);
    rs->MoveFirst();
    rs->Fields("value1").put_Value(Variant(71.0));
    rs->UpdateBatch();
    EXPECT_EQ(rs->PendingCount(), 0);
    dao::Database other(db_->ConnectString());
    EXPECT_EQ(other.Scalar("select count(*) from iv where rid = 3").ToInt32(), 20);
    EXPECT_EQ(other.Scalar("select sum(value1) from iv where rid = 5").ToInt32(), 190);
    EXPECT_TRUE(other.Scalar("select value1 from iv where rid = 4").IsNull());
    EXPECT_EQ(other.Scalar("select value1 from iv where rid = 1 and value1 > 50").ToInt32(), 71);

    // A group with a key already there fails the whole batch and keeps it held.
    add(6, 0, true);
    add(6, 1, true);
    add(5, 3, true);
    EXPECT_EQ(Raised([&] { rs->UpdateBatch(); }), com::E_FAIL);
    EXPECT_EQ(rs->PendingCount(), 3);
    EXPECT_EQ(other.Scalar("select count(*) from iv where rid = 6").ToInt32(), 0);
}

TEST_P(RecordsetTest, ARowChangedSinceItWasReadIsNotOverwritten) {
    com::Ptr<Recordset> rs = OpenUnion(ado::adLockOptimistic);
    c_->Execute("update iv set value1 = 12 where rid = 1 and gmt = ?", {Variant::Date(Day(2005, 4, 3, 0))});
    rs->Fields("value1").put_Value(Variant(13.0));
    EXPECT_EQ(Raised([&] { rs->Update(); }), ado::DB_E_ROWNOTFOUND);
    EXPECT_EQ(OthersSee(), "1/0=12 1/1=11 2/0=20 2/1=21");
}

TEST_P(RecordsetTest, ARowWhoseTimestampAnotherWriterStoredInItsOwnFormIsFoundForUpdate) {
    // Another program's rows: the timestamp written as a literal, without milliseconds.
    c_->Execute("insert into iv values (3, 1, '2005-04-03 02:00:00', 24, 30, 0)");
    com::Ptr<Recordset> rs = Recordset::Create();
    rs->Open("select * from iv where rid = 3", c_.Get(), ado::adOpenStatic, ado::adLockOptimistic, ado::adCmdText);
    ASSERT_EQ(rs->RecordCount(), 1);
    rs->Fields("value1").put_Value(Variant(31.0));
    EXPECT_EQ(Raised([&] { rs->Update(); }), com::S_OK);
    dao::Database other(db_->ConnectString());
    EXPECT_EQ(other.Scalar("select value1 from iv where rid = 3").ToInt32(), 31);
    rs->Delete();
    EXPECT_EQ(other.Scalar("select count(*) from iv where rid = 3").ToInt32(), 0);
}

TEST_P(RecordsetTest, OnlyASelectOfOneTableTakesChanges) {
    c_->Execute("create table r (rid integer primary key, name varchar(20))");
    com::Ptr<Recordset> rs = Recordset::Create();
    for (const char* text : {"select iv.rid, r.name from iv join r on r.rid = iv.rid",
                             "select * from iv where rid = 1 union select r.rid, 1, gmt, 0, 0, 0 from r, iv",
                             "select rid from iv union select rid from r"}) {
        rs->Open(text, c_.Get(), ado::adOpenStatic, ado::adLockOptimistic);
        if (!rs->IsEOF()) {
            EXPECT_EQ(Raised([&] { rs->Fields(0).put_Value(Variant(1)); }), ado::adErrFeatureNotAvailable) << text;
        }
        EXPECT_EQ(Raised([&] { rs->AddNew(); }), ado::adErrFeatureNotAvailable) << text;
        rs->Close();
    }
    // A table without a key: the row is found by every column it read.
    c_->Execute("insert into r values (1, 'a'), (2, 'b')");
    c_->Execute("create table nk (a integer, b varchar(10))");
    c_->Execute("insert into nk values (1, 'x'), (2, null)");
    rs->Open("select * from nk order by a", c_.Get(), ado::adOpenStatic, ado::adLockOptimistic);
    rs->MoveNext();
    rs->Fields("b").put_Value(Variant("y"));
    rs->Update();
    rs->Close();
    dao::Database other(db_->ConnectString());
    EXPECT_EQ(other.Scalar("select b from nk where a = 2").ToString(), "y");
    // A column the select computes is none of the table's: the others find the row.
    rs->Open("select *, a * 10 as tenfold from nk order by a", c_.Get(), ado::adOpenStatic, ado::adLockBatchOptimistic);
    rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaAllCols)));
    rs->Fields("b").put_Value(Variant("z"));
    rs->Update();
    rs->UpdateBatch();
    rs->Close();
    EXPECT_EQ(other.Scalar("select b from nk where a = 1").ToString(), "z");
    EXPECT_EQ(c_->Property("DBMS Name").ToString(), GetParam() == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

// SQLite hands a value over in its column's declared type: 3.5 in an integer
// column reads 3, a text there reads null. Without a key the row is still
// found, as the one row that holds every value as read; where none or two
// do (a row held twice, on either back end), the failure says which and no
// row changes.
TEST_P(RecordsetTest, ARowOfATableWithoutAKeyIsFoundWhateverTypeItsValuesAreStoredIn) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    c_->Execute("create table odd (a integer)");
    struct Case {
        const char* what;
        std::vector<const char*> rows;  // the table's rows
        const char* changedByOthers;    // run between the read and the update, or none
        com::HRESULT answer;
        const char* message;  // SQLite's, when it fails
        int updated;          // rows that then hold b = 1
    };
    const Case cases[] = {
        {"a fraction", {"(1, 3.5)"}, nullptr, com::S_OK, "", 1},
        {"a text", {"(1, 'x')"}, nullptr, com::S_OK, "", 1},
        {"changed since it was read", {"(1, 3.5)"}, "update odd set a = 2", ado::DB_E_ROWNOTFOUND,
         "Row cannot be located for updating. Some values may have been changed since it was last read.", 0},
        {"two rows read alike", {"(1, 3.5)", "(1, 3.25)"}, nullptr, sqlite ? ado::DB_E_ROWNOTFOUND : com::S_OK,
         "Row cannot be located for updating: the table has no key, and 2 rows hold the values it was read with.",
         sqlite ? 0 : 1},
        {"a row held twice", {"(1, 7)", "(1, 7)"}, nullptr, ado::DB_E_ROWNOTFOUND,
         "Row cannot be located for updating: the table has no key, and 2 rows hold the values it was read with.", 0},
    };
    dao::Database other(db_->ConnectString());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c_->Execute("drop table odd");
        c_->Execute(sqlite ? "create table odd (a integer, s integer, b integer)"
                           : "create table odd (a integer, s varchar(10), b integer)");
        for (const char* row : k.rows) c_->Execute(std::string("insert into odd (a, s) values ") + row);
        com::Ptr<Recordset> rs = Recordset::Create();
        rs->Open("select * from odd", c_.Get(), ado::adOpenStatic, ado::adLockOptimistic);
        if (k.changedByOthers) other.Execute(k.changedByOthers);
        rs->Fields("b").put_Value(Variant(int32_t(1)));
        const com::HRESULT answer = Raised([&] { rs->Update(); });
        EXPECT_EQ(answer, k.answer);
        if (answer != com::S_OK) {
            ASSERT_EQ(c_->Errors().size(), 1u);
            EXPECT_EQ(c_->Errors()[0].description, k.message);
            rs->CancelUpdate();
            // A delete of the row is refused alike and takes no row.
            EXPECT_EQ(Raised([&] { rs->Delete(); }), k.answer);
            ASSERT_EQ(c_->Errors().size(), 1u);
            EXPECT_EQ(c_->Errors()[0].description, k.message);
            EXPECT_EQ(other.Scalar("select count(*) from odd").ToInt32(), static_cast<int>(k.rows.size()));
        }
        rs->Close();
        EXPECT_EQ(other.Scalar("select count(*) from odd where b = 1").ToInt32(), k.updated);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
