// External bills, their details, external charge types and format groups on
// both back ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/ExternalBills.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Each test gets a database of version 135 with rows in four tables, and an engine connected to
// it. The collections come either from the engine's getters or, through Make, from the class's own
// description. Changes are made through the record objects and checked with plain SQL on db_'s
// connection.
class ExternalBillsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_extbills", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // Bill 30 is inserted before bill 10, so a list in the order 10, 30 shows sorting and not
        // the order of insertion. Bill 20 belongs to another account and must stay out.
        d.Execute("insert into ExternalBill (ebid, aid, invoicenum) values (30, 7, 'I30'), (10, 7, 'I10'), "
                  "(20, 8, 'I20')");
        // Bill 10's details are inserted as 3, 1, 2 for the same reason. Bill 30 also has a detail
        // 1, so eoid alone does not identify a row.
        d.Execute("insert into ExternalBillDetail (ebid, eoid, proddesc) values (10, 3, 'c'), (10, 1, 'a'), "
                  "(10, 2, 'b'), (30, 1, 'other')");
        // ITA and C1 each occur in two rows, so neither text alone identifies a charge type. The
        // doubled quote is SQL's way to write one quote, so the stored text is d's 5%.
        d.Execute("insert into ExternalChargeType (itacode, chargecode, chargedesc, vendor_name, description) values "
                  "('ITA', 'C1', 'd''s 5%', 'V', 'first'), ('ITA', 'C2', 'x', 'V', 'second'), "
                  "('OTH', 'C1', 'y', 'W', 'third')");
        d.Execute("insert into FormatGroup (fgid, description) values (4, 'four'), (5, 'five')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // The engine is released while its database still exists.
        engine_.Reset();
        db_.reset();
    }
    template <class Itf, class C>
    Ptr<Itf> Make() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(C::Info().create(engine_.Get(), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<Itf>();
    }
    // Bypasses the record objects, so it shows the stored value.
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    // Placed before engine_ so that member destruction takes the engine first.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ExternalBillsTest, AnAccountsBillsAndABillsDetailsComeInOrder) {
    Ptr<IExternalBills> bills = Make<IExternalBills, ExternalBills>();
    // SetAccount is called on the implementation class. The cast holds because Make created
    // exactly this class. The account has to be set before the walk, which then lists bills 10 and
    // 30 of account 7.
    static_cast<ExternalBills*>(bills.Get())->SetAccount(7);
    const auto invoices = [](IExternalBills* b) {
        return entitytest::WalkItems<IExternalBill>(b, [](IExternalBill* x) {
            Variant v;
            x->get_InvoiceNum(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(invoices(bills.Get()), "I10;I30;");
    Ptr<IExternalBill> bill;
    ASSERT_EQ(bills->get_Item(Variant(std::int32_t{10}), bill.Put()), com::S_OK);
    Ptr<IExternalBillDetails> details;
    // The bill passes its own key on to the details, so the text of bill 30 does not appear in the
    // walk.
    ASSERT_EQ(bill->get_Details(details.Put()), com::S_OK);
    EXPECT_EQ(entitytest::WalkItems<IExternalBillDetail>(details.Get(),
                                                         [](IExternalBillDetail* x) {
                                                             Variant v;
                                                             x->get_ProductDescription(&v);
                                                             return v.ToString();
                                                         }),
              "a;b;c;");
    // One detail by its whole key, edited and saved.
    Ptr<IExternalBillDetail> detail;
    // The key is ebid 10 with eoid 2, the detail with the text b.
    ASSERT_EQ(details->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(std::int32_t{2}), detail.Put()),
              com::S_OK);
    ASSERT_EQ(detail->Edit(), com::S_OK);
    ASSERT_EQ(detail->put_ProductDescription(Variant("B")), com::S_OK);
    ASSERT_EQ(detail->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select proddesc from ExternalBillDetail where ebid = 10 and eoid = 2"), "B");
    // A detail of another bill must keep its text after the save.
    EXPECT_EQ(Scalar("select proddesc from ExternalBillDetail where ebid = 30 and eoid = 1"), "other");
    // An empty key part is a bad argument, while the complete key 10 and 9 on the next call is
    // valid but has no row. The two cases have to give different codes.
    EXPECT_EQ(details->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(), detail.Put()), DBO_E_BADVALUE);
    EXPECT_EQ(details->get_ItemByWholeKey(Variant(std::int32_t{10}), Variant(std::int32_t{9}), detail.Put()),
              DBO_E_NORECORD);
}

TEST_P(ExternalBillsTest, AChargeTypeByItsFourTexts) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_ExtChargeTypes(&d), com::S_OK);
    Ptr<IExtChargeTypes> types = Ptr<com::IDispatch>::Attach(d).As<IExtChargeTypes>();
    Ptr<IExtChargeType> t;
    // The third text is passed as it reads, with one quote. It must match the stored text without
    // the quote ending a literal or the percent sign being taken as a pattern.
    ASSERT_EQ(types->get_ItemByWholeKey(Variant("ITA"), Variant("C1"), Variant("d's 5%"), Variant("V"), t.Put()),
              com::S_OK);
    Variant v;
    t->get_Description(&v);
    EXPECT_EQ(v.ToString(), "first");
    // A text missing, or a number where a text belongs.
    EXPECT_EQ(types->get_ItemByWholeKey(Variant("ITA"), Variant("C1"), Variant(), Variant("V"), t.Put()),
              DBO_E_BADVALUE);
    // The number 1 is not converted to the text 1; the key is refused before it can merely fail to
    // match.
    EXPECT_EQ(types->get_ItemByWholeKey(Variant("ITA"), Variant(std::int32_t{1}), Variant("x"), Variant("V"), t.Put()),
              DBO_E_BADVALUE);
    // The engine keeps the result of the failed call as well, so a client can ask for it there.
    EXPECT_EQ(engine_->LastResult(), DBO_E_BADVALUE);
    // By the ITA code alone: the first of that code.
    ASSERT_EQ(types->get_Item(Variant("ITA"), t.Put()), com::S_OK);
    t->get_ChargeCode(&v);
    EXPECT_EQ(v.ToString(), "C1");
}

TEST_P(ExternalBillsTest, AFormatGroupReopensByItsSavedKey) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_FormatGroups(&d), com::S_OK);
    Ptr<IFormatGroups> groups = Ptr<com::IDispatch>::Attach(d).As<IFormatGroups>();
    Ptr<IFormatGroup> g;
    ASSERT_EQ(groups->get_Item(Variant(std::int32_t{5}), g.Put()), com::S_OK);
    ASSERT_EQ(g->Edit(), com::S_OK);
    ASSERT_EQ(g->put_Description(Variant("FIVE")), com::S_OK);
    ASSERT_EQ(g->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select description from FormatGroup where fgid = 5"), "FIVE");
    // The neighbouring group shows that the update was limited to one key.
    EXPECT_EQ(Scalar("select description from FormatGroup where fgid = 4"), "four");
    // The same object is edited a second time without a new lookup, so the key has to survive the
    // first Update.
    ASSERT_EQ(g->Edit(), com::S_OK) << "again, by the key it was saved under";
    ASSERT_EQ(g->put_Description(Variant("5")), com::S_OK);
    ASSERT_EQ(g->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select description from FormatGroup where fgid = 5"), "5");
}

INSTANTIATE_TEST_SUITE_P(Backends, ExternalBillsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
