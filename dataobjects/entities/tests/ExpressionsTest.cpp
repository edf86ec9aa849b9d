// Stored expressions on both back ends: headers and their elements, an
// element edited through a walk changes its own row.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Expressions.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Each test starts from two expressions in a schema of version 135. An element is identified by
// exprid and oid together, and oid 1 exists in both expressions. The tests change elements through
// the engine's objects and then compare the whole table, so a write that reaches the wrong row
// shows up.
class ExpressionsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_exprs", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        d.Execute("insert into ExprHdr (exprid, name, description, type) values (5, 'load', 'kW', 1), "
                  "(6, 'other', 'x', 2)");
        // The ids 1, 2 and 5 leave a gap, so an id cannot be mistaken for a position. The bodies
        // of expression 5 carry their element's id, which makes a swapped row easy to see.
        d.Execute("insert into ExprElement (exprid, oid, uom, exprname, exprbody, dataset) values "
                  "(5, 1, 1, 'a', 'R1', 0), (5, 2, 1, 'b', 'R2', 0), (5, 5, 1, 'e', 'R5', 0), (6, 1, 1, 'z', 'R9', 0)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // The engine goes before the database it is connected to.
        engine_.Reset();
        db_.reset();
    }
    // Looks the header up by its exprid. The collection is a temporary that ends with the
    // statement, so the returned header has to work without the caller holding its collection.
    Ptr<IExprHdr> Header(std::int32_t id) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_ExprHdrs(&d), com::S_OK);
        Ptr<IExprHdr> h;
        EXPECT_EQ(Ptr<com::IDispatch>::Attach(d).As<IExprHdrs>()->get_Item(Variant(id), h.Put()), com::S_OK);
        return h;
    }
    // Lists the elements as oid=body in walk order; an expression without elements gives an empty
    // string.
    static std::string Bodies(IExprElements* elements) {
        return entitytest::WalkItems<IExprElement>(elements, [](IExprElement* e) {
            Variant oid, body;
            e->get_OID(&oid);
            e->get_ExprBody(&body);
            return oid.ToString() + "=" + body.ToString();
        });
    }
    // Dumps the elements of both expressions as exprid.oid=body, such as 5.1=R1, read through
    // db_'s connection. Sorting by both key columns keeps the text the same on either back end.
    std::string Rows() {
        dao::Database& d = db_->Sql();
        dao::Recordset r = d.OpenRecordset("select exprid, oid, exprbody from ExprElement order by exprid, oid");
        std::string out;
        for (; !r.IsEOF(); r.MoveNext())
            out += r.Field(0).ToString() + "." + r.Field(1).ToString() + "=" + r.Field(2).ToString() + ";";
        return out;
    }

    // Comes before engine_, so the engine is destroyed first by member order too.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ExpressionsTest, AHeaderListsItsElements) {
    Ptr<IExprHdr> h = Header(5);
    Variant name;
    ASSERT_EQ(h->get_Name(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "load");
    Ptr<IExprElements> elements;
    ASSERT_EQ(h->get_ExprElements(elements.Put()), com::S_OK);
    EXPECT_EQ(Bodies(elements.Get()), "1=R1;2=R2;5=R5;");
    // One element by its id within the expression; none without an expression.
    Ptr<IExprElement> e;
    // The collection supplies the expression and the caller the oid, so the row is found by 5 and
    // 2 together.
    ASSERT_EQ(elements->get_Item(Variant(std::int32_t{2}), e.Put()), com::S_OK);
    Variant body;
    e->get_ExprBody(&body);
    EXPECT_EQ(body.ToString(), "R2");
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_ExprElements(&d), com::S_OK);
    Ptr<IExprElements> all = Ptr<com::IDispatch>::Attach(d).As<IExprElements>();
    // A row with oid 2 does exist, but this collection came from the engine and not from a header,
    // so the key lacks its exprid and the lookup has to fail.
    EXPECT_EQ(all->get_Item(Variant(std::int32_t{2}), e.Put()), DBO_E_FAIL);
}

TEST_P(ExpressionsTest, AnElementEditedInAWalkChangesItsOwnRow) {
    Ptr<IExprElements> elements;
    ASSERT_EQ(Header(5)->get_ExprElements(elements.Put()), com::S_OK);
    Ptr<IIterator> it;
    ASSERT_EQ(elements->get_NewIterator(it.Put()), com::S_OK);
    // Begin stands on the first element, oid 1, so a single MoveNext reaches the second.
    ASSERT_EQ(it->Begin(), com::S_OK);
    ASSERT_EQ(it->MoveNext(), com::S_OK);  // oid 2
    com::IDispatch* d = nullptr;
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<IExprElement> e = Ptr<com::IDispatch>::Attach(d).As<IExprElement>();
    ASSERT_EQ(e->Edit(), com::S_OK);
    ASSERT_EQ(e->put_ExprBody(Variant("R2 * 2")), com::S_OK);
    // The object came from a walk and not from a lookup by key, yet Update has to find row 5.2 and
    // leave the other three alone.
    ASSERT_EQ(e->Update(), com::S_OK);
    EXPECT_EQ(Rows(), "5.1=R1;5.2=R2 * 2;5.5=R5;6.1=R9;");
    // Once more, after an edit of the element id itself: the row it was read from changes.
    Ptr<IExprElement> again;
    ASSERT_EQ(elements->get_Item(Variant(std::int32_t{5}), again.Put()), com::S_OK);
    ASSERT_EQ(again->Edit(), com::S_OK);
    // This changes part of the key. Update must search by the old oid 5 while it writes 7;
    // searching by the new value would find no row.
    ASSERT_EQ(again->put_OID(Variant(std::int32_t{7})), com::S_OK);
    ASSERT_EQ(again->Update(), com::S_OK);
    EXPECT_EQ(Rows(), "5.1=R1;5.2=R2 * 2;5.7=R5;6.1=R9;");
}

TEST_P(ExpressionsTest, ClearAllElementsEmptiesTheExpression) {
    Ptr<IExprHdr> h = Header(5);
    // Deletes the three elements of expression 5; 6.1 has to stay although its oid also occurs in
    // 5.
    ASSERT_EQ(h->ClearAllElements(), com::S_OK);
    Ptr<IExprElements> elements;
    ASSERT_EQ(h->get_ExprElements(elements.Put()), com::S_OK);
    EXPECT_EQ(Bodies(elements.Get()), "");
    EXPECT_EQ(Rows(), "6.1=R9;");
    // Dropped over a separate, temporary connection, so the next call hits a missing table. The
    // database error has to come back as a result code and not as an exception.
    dao::Database(db_->ConnectString()).Execute("drop table ExprElement");
    EXPECT_EQ(h->ClearAllElements(), DBO_E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExpressionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
