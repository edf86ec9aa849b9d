/*
 * Runs the configuration collection against a seeded database on both backends. The fixture makes
 * a new database and engine for each test; Make gives a collection on that engine, the test
 * narrows it by name, majid or minid, and Walk reads the chosen rows through an iterator. The
 * remaining tests cover counting, drawing new ids from a chosen pool, and editing a row and
 * reading it back through the engine. Filters are set before the collection is counted, walked or
 * asked for an item.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/framework/Configuration.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

struct Row {
    std::string name;
    std::int32_t majid, minid;
    std::string value;
};

class ConfigurationTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The rows go in unsorted on purpose: idw is listed as (2,1), (1,2), (1,1), so an
        // ascending result can't be mere insertion order.
        tessor::testing::SchemaOptions o;
        o.configuration = {
            {"idw", 2, 1, "b"},           {"idw", 1, 2, "c"},           {"idw", 1, 1, "a"},
            {"idwdescription", 5, 3, "x5"}, {"idwdescription", 1, 3, "x1"}, {"idwdescription", 3, 3, "x3"},
            {"idwdescription", 2, 4, "y"},  {"import", 0, 62, "7"},
        };
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_fwconf", 135, o, &error);
        ASSERT_TRUE(db_) << error;
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        ASSERT_EQ(engine_->put_IDConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // The engine goes first, so that it has let go of the database before db_ is destroyed.
        engine_.Reset();
        db_.reset();
    }
    Ptr<Configurations> Make() {
        Configurations* slot = nullptr;
        EXPECT_EQ(CreateChild<Configurations>(engine_.Get(), &slot, nullptr), com::S_OK);
        slot->SetParentKey(-1);
        // Attach takes over the reference CreateChild handed out, without adding one, so the
        // collection dies with the returned Ptr.
        return Ptr<Configurations>::Attach(slot);
    }
    // The rows an iterator walks, as they come.
    std::vector<Row> Walk(IConfigurations* c) {
        std::vector<Row> rows;
        Ptr<IIterator> it;
        EXPECT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
        EXPECT_EQ(it->Begin(0), com::S_OK);
        Ptr<com::IDispatch> d;
        // The record is fetched once, after Begin, and then shows whichever row the iterator
        // stands on; MoveNext changes what its getters return, so the values are copied out on
        // each pass.
        EXPECT_EQ(it->get_Item(d.Put()), com::S_OK);
        Ptr<IConfiguration> item = d.As<IConfiguration>();
        std::int32_t eof = 0;
        // A failing get_EOF ends the loop too, so an error can't make it spin.
        while (it->get_EOF(&eof) == com::S_OK && !eof) {
            Variant name, majid, minid, value;
            item->get_Name(&name);
            item->get_MajorID(&majid);
            item->get_MinorID(&minid);
            item->get_ConfValue(&value);
            rows.push_back({name.ToString(), majid.ToInt32(), minid.ToInt32(), value.ToString()});
            it->MoveNext();
        }
        it->End();
        return rows;
    }
    static std::string Text(const std::vector<Row>& rows) {
        // Each row ends in a space, as the expected strings do: "idw(1,1)=a ". No rows give an
        // empty string.
        std::string s;
        for (const Row& r : rows)
            s += r.name + "(" + std::to_string(r.majid) + "," + std::to_string(r.minid) + ")=" + r.value + " ";
        return s;
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(ConfigurationTest, SelectionsByNameMajidAndMinidComeInTheirOrders) {
    struct Case {
        const char* what;
        void (*select)(Configurations&);
        const char* rows;
    };
    const Case cases[] = {
        {"by name, majid then minid", [](Configurations& c) { c.SetName("idw"); },
         "idw(1,1)=a idw(1,2)=c idw(2,1)=b "},
        {"by name and minid, in majid order", [](Configurations& c) { c.SetNameMinid("idwdescription", 3); },
         "idwdescription(1,3)=x1 idwdescription(3,3)=x3 idwdescription(5,3)=x5 "},
        {"by name and majid, in minid order", [](Configurations& c) { c.SetNameMajid("idw", 1); },
         "idw(1,1)=a idw(1,2)=c "},
        {"majid after minid replaces it", [](Configurations& c) {
             // Minid 3 alone would choose three rows. Majid 2 then has to drop that condition:
             // together they would match nothing, since the only idwdescription row with majid 2
             // has minid 4.
             c.SetNameMinid("idwdescription", 3);
             c.SetNameMajid("idwdescription", 2);
         },
         "idwdescription(2,4)=y "},
        {"a name with a quote matches only itself", [](Configurations& c) { c.SetName("idw' or 'a'='a"); }, ""},
    };
    // A new collection for each case keeps one case's filter out of the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Ptr<Configurations> c = Make();
        k.select(*c.Get());
        EXPECT_EQ(Text(Walk(c.Get())), k.rows);
    }
    // Without a filter every row.
    EXPECT_EQ(Walk(Make().Get()).size(), 8u);
}

TEST_P(ConfigurationTest, CountsTheSelectedRowsAndNoneIsNoRecord) {
    Ptr<Configurations> all = Make();
    std::int32_t n = 0;
    ASSERT_EQ(all->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(engine_->LastResult(), com::S_OK);
    Ptr<Configurations> some = Make();
    some->SetNameMinid("idwdescription", 3);
    ASSERT_EQ(some->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 3);
    Ptr<Configurations> none = Make();
    none->SetName("nothing");
    // A value no count here could give, to show that the failing call leaves the output untouched.
    n = 42;
    EXPECT_EQ(none->get_Count(&n), DBO_E_NORECORD);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(engine_->LastResult(), DBO_E_NORECORD);
}

TEST_P(ConfigurationTest, SetUniquePoolIdChoosesTheCounterOfNewIds) {
    Ptr<Configurations> c = Make();
    std::int32_t first = 0;
    EXPECT_EQ(c->get_NewIDs(1, &first), DBO_E_FAIL) << "no table number at first";
    EXPECT_EQ(first, -1);
    // Plants a result that a storing SetUniquePoolID would overwrite.
    engine_->StoreLastResult(DBO_S_NORECORD);
    ASSERT_EQ(c->SetUniquePoolID(12), com::S_OK);
    EXPECT_EQ(engine_->LastResult(), DBO_S_NORECORD) << "SetUniquePoolID stores nothing";
    ASSERT_EQ(c->get_NewIDs(10, &first), com::S_OK);
    EXPECT_EQ(first, 10000);
    // Ten ids from 10000 use up 10000 to 10009, so the counter in the table must stand at 10010.
    EXPECT_EQ(dao::Database(db_->ConnectString()).Scalar("select next from uniqueid where uid = 12").ToInt32(), 10010);
    // Through the dispatch side as well.
    ASSERT_EQ(com::InvokeByName(c.As<com::IDispatch>().Get(), "SetUniquePoolID", com::DISPATCH_METHOD,
                                {Variant(std::int32_t{13})}),
              com::S_OK);
    // Pool 13 starts at 10000 again rather than going on from 10010, so each pool has its own
    // counter.
    ASSERT_EQ(c->get_NewIDs(1, &first), com::S_OK);
    EXPECT_EQ(first, 10000);
}

TEST_P(ConfigurationTest, ARowIsReadChangedAndWrittenBackByItsKey) {
    Ptr<Configurations> c = Make();
    c->SetNameMajid("import", 0);
    Ptr<IIterator> it;
    ASSERT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IConfiguration> row = d.As<IConfiguration>();
    std::int32_t uid = 0;
    ASSERT_EQ(row->get_UID(&uid), com::S_OK);
    EXPECT_EQ(uid, 'i') << "the name's first character";

    // Stored with the type the client gave.
    ASSERT_EQ(row->put_ConfValue(Variant(std::int32_t{63})), com::S_OK);
    Variant v;
    ASSERT_EQ(row->get_ConfValue(&v), com::S_OK);
    EXPECT_EQ(v.Type(), vtLong);
    // The value is put again between Edit and Update, so the test doesn't depend on the earlier
    // put outliving Edit.
    ASSERT_EQ(row->Edit(), com::S_OK);
    ASSERT_EQ(row->put_ConfValue(Variant(std::int32_t{63})), com::S_OK);
    ASSERT_EQ(row->Update(), com::S_OK);
    ASSERT_EQ(it->End(), com::S_OK);
    Variant stored;
    ASSERT_EQ(engine_->get_Configuration(Variant("import"), Variant(std::int32_t{0}), Variant(std::int32_t{62}),
                                         &stored),
              com::S_OK);
    EXPECT_EQ(stored.ToString(), "63");

    // An item keyed by a name stands on the first row of that name.
    Ptr<IConfiguration> byName;
    // The first row means first in majid and minid order: (1,1) with "a", though (2,1) with "b"
    // was listed first in SetUp.
    ASSERT_EQ(Make()->get_Item(Variant("idw"), byName.Put()), com::S_OK);
    ASSERT_EQ(byName->get_ConfValue(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "a");
    Ptr<IConfiguration> missing;
    EXPECT_EQ(Make()->get_Item(Variant("none"), missing.Put()), DBO_E_NORECORD);
}

// Runs each test once per backend and ends its name with the backend's.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigurationTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
