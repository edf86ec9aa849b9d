// Channel types and channel validations on both back ends: selections, the
// validations' five-part condition, and the columns later schemas added.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/entities/ChannelTypes.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelsFixture;

namespace {

using entitytest::Day;

// The uids an iterator walks, sorted.
template <class Collection>
std::vector<std::int32_t> WalkIds(Collection* c) {
    // The ids come back in the order the iterator gives them; callers that don't care about order
    // sort the result themselves.
    std::vector<std::int32_t> ids;
    Ptr<IIterator> it;
    EXPECT_EQ(c->get_NewIterator(it.Put()), com::S_OK);
    // A collection without rows doesn't begin with S_OK, so it ends here as an empty list and End
    // is not called.
    if (it->Begin(0) != com::S_OK) return ids;
    Ptr<com::IDispatch> d;
    EXPECT_EQ(it->get_Item(d.Put()), com::S_OK);
    // The item is fetched once, before the loop: MoveNext loads the next row into this same
    // record, so Uid() changes while the pointer stays. d has to stay alive for the whole walk,
    // since record holds no reference of its own.
    auto* record = dynamic_cast<DboRecord*>(static_cast<com::IUnknown*>(d.Get()));
    std::int32_t eof = 0;
    // A failing get_EOF ends the loop just as the end of the rows does, so an error can't make it
    // run forever.
    while (it->get_EOF(&eof) == com::S_OK && !eof) {
        ids.push_back(record->Uid());
        it->MoveNext();
    }
    it->End();
    return ids;
}

class ChannelTypesTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ChannelTypesTest, TypesByIdInOrderAndTheirCommodityFromVersion125) {
    // The same steps run on a schema just below and just at the version that brings the commodity,
    // each time with a database of its own.
    for (std::int32_t version : {124, 125}) {
        SCOPED_TRACE(version);
        ChannelsFixture f(GetParam(), {.version = version});
        // These pieces are spliced into the column list and the value list together, so the insert
        // for 124 doesn't name a commodity. Type 2 is inserted before type 1, which lets the walk
        // below prove an ordering by id rather than by insertion.
        const std::string commodity = version >= 125 ? ", commodity" : "";
        const std::string three = version >= 125 ? ", 3" : "";
        f.Db().Execute("insert into ChannelType (channeltypeid, name, canbebenchmarked" + commodity +
                       ") values (2, 'gas', 0" + three + ")");
        f.Db().Execute("insert into ChannelType (channeltypeid, name, canbebenchmarked" + commodity +
                       ") values (1, 'load', 1" + three + ")");
        auto engine = f.Engine();
        Ptr<com::IDispatch> d;
        ASSERT_EQ(engine->get_ChannelTypesByChanid(Variant(), d.Put()), com::S_OK);
        // The pointer from As is a temporary, released at the end of this statement; none stays
        // valid because d still holds the collection.
        auto* none = static_cast<ChannelTypes*>(static_cast<IChannelTypes*>(d.As<IChannelTypes>().Get()));
        EXPECT_TRUE(WalkIds(none).empty()) << "no usable id selects type 0";
        ChannelTypes* slot = nullptr;
        ASSERT_EQ(CreateChild<ChannelTypes>(engine.Get(), &slot, nullptr), com::S_OK);
        Ptr<ChannelTypes> all = Ptr<ChannelTypes>::Attach(slot);
        // The key -1 selects every type, and it has to be set before the collection is walked.
        all->SetParentKey(-1);
        EXPECT_EQ(WalkIds(all.Get()), (std::vector<std::int32_t>{1, 2}));
        Ptr<IChannelType> gas;
        ASSERT_EQ(all->get_Item(Variant(std::int32_t(2)), gas.Put()), com::S_OK);
        Variant v;
        gas->get_Name(&v);
        EXPECT_EQ(v.ToString(), "gas");
        gas->get_Commodity(&v);
        if (version >= 125) {
            EXPECT_EQ(v.ToInt32(), 3);
        } else {
            EXPECT_TRUE(v.IsEmpty());
        }
        // A save below 125 leaves the column alone.
        auto* typed = static_cast<ChannelType*>(gas.Get());
        // Edit opens the record for changes, the put calls fill it and Update writes it. At 124
        // the commodity is set as well, and the save must still succeed without it.
        ASSERT_EQ(typed->Edit(0), com::S_OK);
        gas->put_Name(Variant("natural gas"));
        gas->put_Commodity(Variant(std::int32_t(4)));
        ASSERT_EQ(typed->Update(), com::S_OK);
        EXPECT_EQ(f.Db().Scalar("select name from ChannelType where channeltypeid = 2").ToString(), "natural gas");
        if (version >= 125) {
            EXPECT_EQ(f.Db().Scalar("select commodity from ChannelType where channeltypeid = 2").ToInt32(), 4);
        }
    }
}

class ChannelValidationsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<ChannelsFixture>(GetParam(), tessor::testing::ChannelsFixtureOptions{.version = 193});
        // Entity -1 marks a row shared by every entity. The dates cover each open side: rows 2 and
        // 5 have no end and row 4 has no start, so a NULL must count as unbounded in the range
        // cases.
        const char* rows[] = {
            "(1, 17, 1, 5, '2024-01-01 00:00:00', '2024-06-30 00:00:00', 'a', 0.5)",
            "(2, -1, 1, 5, '2024-03-01 00:00:00', NULL, 'b', 0.5)",
            "(3, 18, 1, 5, '2024-01-01 00:00:00', '2024-12-31 00:00:00', 'c', 0.5)",
            "(4, 17, 2, 6, NULL, '2023-12-31 00:00:00', 'd', 0.5)",
            "(5, 17, 1, 7, '2024-07-01 00:00:00', NULL, 'e', 0.5)",
        };
        for (const char* r : rows)
            f_->Db().Execute(std::string("insert into ChannelValidation (cvid, eid, lognum, uid, datestart, dateend, "
                                         "expr, tolerance) values ") + r);
        engine_ = f_->Engine();
    }
    // The six arguments go to the engine unchanged; shared only modifies eid, which leaves five
    // conditions. The ids are sorted because these tests check which rows are selected, not their
    // order.
    std::vector<std::int32_t> Select(const Variant& eid, const Variant& shared, const Variant& lognum,
                                     const Variant& uid, const Variant& start, const Variant& end) {
        Ptr<com::IDispatch> d;
        EXPECT_EQ(engine_->get_ChannelValidations(eid, shared, lognum, uid, start, end, d.Put()), com::S_OK);
        auto* c = static_cast<ChannelValidations*>(static_cast<IChannelValidations*>(d.As<IChannelValidations>().Get()));
        std::vector<std::int32_t> ids = WalkIds(c);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::unique_ptr<ChannelsFixture> f_;
    // Declared after f_, so the engine is destroyed before the database it is connected to.
    Ptr<com::Counted<DataEngine>> engine_;
};

TEST_P(ChannelValidationsTest, TheFivePartsOfTheSelection) {
    // A missing argument leaves its condition out, so the first case returns all five rows.
    const Variant none = Variant::Missing();
    struct Case {
        const char* what;
        Variant eid, shared, lognum, uid, start, end;
        std::vector<std::int32_t> ids;
    };
    // Each date is tested against the opposite end of a row. A start of 1 February drops only row
    // 4, which ended on 31 December 2023, and keeps row 2 although that begins in March. An end of
    // 1 February drops rows 2 and 5, which begin later. With 1 April to 1 May both tests apply:
    // row 4 is over, row 5 begins in July, and 1, 2 and 3 remain.
    const Case cases[] = {
        {"every row", none, none, none, none, none, none, {1, 2, 3, 4, 5}},
        {"an entity with the shared ones", Variant(std::int32_t(17)), Variant(true), none, none, none, none, {1, 2, 4, 5}},
        {"the shared ones alone", Variant(std::int32_t(-1)), Variant(true), none, none, none, none, {2}},
        {"an entity without the shared ones", Variant(std::int32_t(17)), Variant(false), none, none, none, none,
         {1, 4, 5}},
        {"and a logical channel", Variant(std::int32_t(17)), Variant(true), Variant(std::int32_t(1)), none, none, none,
         {1, 2, 5}},
        {"a uid", none, none, none, Variant(std::int32_t(5)), none, none, {1, 2, 3}},
        {"ending at or after a start, or open", none, none, none, none, Day(2024, 2, 1), none, {1, 2, 3, 5}},
        {"starting at or before an end, or open", none, none, none, none, none, Day(2024, 2, 1), {1, 3, 4}},
        {"overlapping a range", none, none, none, none, Day(2024, 4, 1), Day(2024, 5, 1), {1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Select(k.eid, k.shared, k.lognum, k.uid, k.start, k.end), k.ids);
    }
}

TEST_P(ChannelValidationsTest, ByKeyAndTheToleranceFromVersion193) {
    Ptr<com::IDispatch> d;
    ASSERT_EQ(engine_->get_ChannelValidations(Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                                              d.Put()),
              com::S_OK);
    auto* c = static_cast<ChannelValidations*>(static_cast<IChannelValidations*>(d.As<IChannelValidations>().Get()));
    Ptr<IChannelValidation> v;
    ASSERT_EQ(c->get_ItemByKey(Variant(std::int32_t(3)), v.Put()), com::S_OK);
    Variant x;
    v->get_Expression(&x);
    EXPECT_EQ(x.ToString(), "c");
    v->get_Tolerance(&x);
    EXPECT_DOUBLE_EQ(x.ToDouble(), 0.5);
    // An empty key is refused with DBO_E_FAIL, while a usable key that matches no row gives
    // DBO_E_NORECORD.
    EXPECT_EQ(c->get_ItemByKey(Variant(), v.Put()), DBO_E_FAIL);
    EXPECT_EQ(c->get_ItemByKey(Variant(std::int32_t(99)), v.Put()), DBO_E_NORECORD);
    // v held record 3 before these lookups; being null now, it can't pass a stale record off as
    // the result.
    EXPECT_FALSE(v);

    // Below 193 the tolerance is neither read nor written.
    tessor::testing::ChannelsFixture old(GetParam(), {.version = 192});
    // The insert names tolerance, so the column is present in this database too. What keeps it
    // from being read or written is the schema version, not a missing column.
    old.Db().Execute("insert into ChannelValidation (cvid, eid, lognum, uid, expr, tolerance) "
                     "values (1, 17, 1, 5, 'a', 0.5)");
    auto oldEngine = old.Engine();
    ChannelValidations* slot = nullptr;
    ASSERT_EQ(CreateChild<ChannelValidations>(oldEngine.Get(), &slot, nullptr), com::S_OK);
    Ptr<ChannelValidations> oldOnes = Ptr<ChannelValidations>::Attach(slot);
    ASSERT_EQ(oldOnes->get_Item(Variant(std::int32_t(1)), v.Put()), com::S_OK);
    v->get_Tolerance(&x);
    // An unread tolerance is Empty, which a caller can tell from a stored 0.
    EXPECT_TRUE(x.IsEmpty());
    ASSERT_EQ(v->Edit(0), com::S_OK);
    // The new tolerance is accepted by the record but left out of the save: afterwards the
    // expression is z while the column still holds 0.5.
    v->put_Tolerance(Variant(2.5));
    v->put_Expression(Variant("z"));
    ASSERT_EQ(v->Update(), com::S_OK);
    EXPECT_EQ(old.Db().Scalar("select expr from ChannelValidation").ToString(), "z");
    EXPECT_DOUBLE_EQ(old.Db().Scalar("select tolerance from ChannelValidation").ToDouble(), 0.5);
}

// Each test runs once for each back end, and the back end's name becomes the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, ChannelTypesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ChannelValidationsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
