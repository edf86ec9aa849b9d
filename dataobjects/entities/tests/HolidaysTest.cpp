// Holiday definitions and their dates on both back ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Holidays.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Checks holiday definitions and the dates under them on each back end. SetUp seeds two
// definitions with three dates, then connects an engine; the tests fetch a definition by id, walk
// or clear its dates through the interfaces, and confirm the tables with direct SQL. A definition
// keeps one dates collection and points it at its current id on each request, while the engine
// builds the list of definitions anew each time.
class HolidaysTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_holidays", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        d.Execute("insert into HolidayDefn (holdefid, name) values (1, 'Utility'), (2, 'Plant')");
        // July is inserted before January for definition 1, so New Year coming first shows that
        // dates are sorted and not listed as inserted.
        d.Execute("insert into HolidayDate (holdefid, holdate, holdesc) values (1, '2005-07-04', 'Independence'), "
                  "(1, '2005-01-01', 'New Year'), (2, '2005-12-25', 'Christmas')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // The engine was opened on this database, so it is released first.
        engine_.Reset();
        db_.reset();
    }
    // The list it looks in is released on return, so the definition has to stay usable without the
    // list it came from.
    Ptr<IHolidayDefinition> Definition(std::int32_t id) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_HolidayDefinitions(&d), com::S_OK);
        Ptr<IHolidayDefinitions> all = Ptr<com::IDispatch>::Attach(d).As<IHolidayDefinitions>();
        Ptr<IHolidayDefinition> def;
        EXPECT_EQ(all->get_Item(Variant(id), def.Put()), com::S_OK);
        return def;
    }
    // The descriptions of the dates a collection lists, in order.
    static std::string Descriptions(IHolidayDates* dates) {
        return entitytest::WalkItems<IHolidayDate>(dates, [](IHolidayDate* d) {
            Variant v;
            d->get_Description(&v);
            return v.ToString();
        });
    }
    std::string Scalar(const std::string& sql) { return db_->Sql().Scalar(sql).ToString(); }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(HolidaysTest, TheEngineMakesANewListOfDefinitionsOnEveryCall) {
    com::IDispatch* a = nullptr;
    com::IDispatch* b = nullptr;
    ASSERT_EQ(engine_->get_HolidayDefinitions(&a), com::S_OK);
    ASSERT_EQ(engine_->get_HolidayDefinitions(&b), com::S_OK);
    // Both lists are still referenced here. Had the first been released already, the second could
    // have landed at its address and looked the same.
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
    Ptr<IHolidayDefinition> def = Definition(2);
    Variant name;
    ASSERT_EQ(def->get_Name(&name), com::S_OK);
    EXPECT_EQ(name.ToString(), "Plant");
}

TEST_P(HolidaysTest, TheDatesOfADefinitionFollowItsIdOnEveryCall) {
    Ptr<IHolidayDefinition> def = Definition(1);
    Ptr<IHolidayDates> dates;
    ASSERT_EQ(def->get_Dates(dates.Put()), com::S_OK);
    EXPECT_EQ(Descriptions(dates.Get()), "New Year;Independence;");
    // Any integer key opens the first date of the definition.
    Ptr<IHolidayDate> first;
    // No seeded row carries 77, so the value of the key plays no part: the first date in order
    // comes back.
    ASSERT_EQ(dates->get_Item(Variant(std::int32_t{77}), first.Put()), com::S_OK);
    Variant v;
    first->get_Description(&v);
    EXPECT_EQ(v.ToString(), "New Year");
    // Changes the id in the object only; no Update follows, so the tables stay as seeded.
    ASSERT_EQ(def->put_UID(2), com::S_OK);
    Ptr<IHolidayDates> again;
    ASSERT_EQ(def->get_Dates(again.Put()), com::S_OK);
    // dates is the same object, so a caller still holding it now walks definition 2's dates as
    // well.
    EXPECT_EQ(again.Get(), dates.Get()) << "the same child";
    EXPECT_EQ(Descriptions(again.Get()), "Christmas;");
}

TEST_P(HolidaysTest, ClearAllElementsRemovesTheDatesAndKeepsTheDefinition) {
    Ptr<IHolidayDefinition> def = Definition(1);
    ASSERT_EQ(def->ClearAllElements(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from HolidayDate where holdefid = 1"), "0");
    // Definition 2's single date is the control for a delete that reaches too far.
    EXPECT_EQ(Scalar("select count(*) from HolidayDate where holdefid = 2"), "1");
    EXPECT_EQ(Scalar("select name from HolidayDefn where holdefid = 1"), "Utility");
    // A refusal of the database is a failure.
    dao::Database(db_->ConnectString()).Execute("drop table HolidayDate");
    EXPECT_EQ(def->ClearAllElements(), DBO_E_FAIL);
    // The code is also kept on the engine, where a caller can read it after the call.
    EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
}

TEST_P(HolidaysTest, ADefinitionWithoutARowHasNoDatesToGiveOrClear) {
    com::IDispatch* d = nullptr;
    // Made by the factory with no row loaded, so there is no id to select dates by.
    ASSERT_EQ(HolidayDefinition::Info().create(engine_.Get(), &d), com::S_OK);
    Ptr<IHolidayDefinition> def = Ptr<com::IDispatch>::Attach(d).As<IHolidayDefinition>();
    Ptr<IHolidayDates> dates;
    EXPECT_EQ(def->get_Dates(dates.Put()), DBO_E_NOTSET);
    EXPECT_EQ(def->ClearAllElements(), DBO_E_NOTSET);
    // The three seeded dates survive: a clear without an id must not turn into a delete over the
    // whole table.
    EXPECT_EQ(Scalar("select count(*) from HolidayDate"), "3");
}

INSTANTIATE_TEST_SUITE_P(Backends, HolidaysTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
