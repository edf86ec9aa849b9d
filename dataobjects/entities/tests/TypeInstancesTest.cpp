// What each entity type's parameters decide through the template members: a
// lookup by key, new ids, a count and AddNew before Begin, collection by
// collection, on both back ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/DispatchVariant.h"
#include "dataobjects/entities/GenSupport.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/framework/IteratorInterface.h"

using namespace tessor;
using com::Ptr;

namespace {

// Calls entity collections by member name, as a late-bound client would, and compares their
// answers with tables of cases. ClassNamed searches the generated class list and returns null for
// an unknown name; the fixture's Collection uses the entry found to create that collection on the
// test's engine. Item, NewIDs, Count and NewIterator are then invoked on it. The engine's last
// result is shared state, so tests that watch it first run a lookup to set it, then compare it
// before and after the call under test.
const gen::ClassInfo* ClassNamed(const std::string& name) {
    for (const gen::ClassInfo* c : gen::EntityClasses())
        if (name == c->name) return c;
    return nullptr;
}

class TypeInstancesTest : public entitytest::EngineFixture {
protected:
    // An unknown name is recorded as a failure and gives an empty pointer, so callers assert on
    // the pointer before using it.
    Ptr<com::IDispatch> Collection(const char* name) {
        const gen::ClassInfo* info = ClassNamed(name);
        EXPECT_NE(info, nullptr) << name;
        if (!info) return {};
        com::IDispatch* d = nullptr;
        EXPECT_EQ(info->create(engine_.Get(), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d);
    }
    // Reads the result the engine has stored, which can differ from what the latest call returned;
    // two tests below rely on that difference.
    HRESULT LastResult() {
        HRESULT hr = 0;
        engine_->get_LastResult(&hr);
        return hr;
    }
};

TEST_P(TypeInstancesTest, ALookupByKeyAnswersAsTheTypesKeyAllows) {
    // The expected codes tell three outcomes apart: DBO_E_FAIL where nothing is searched,
    // DBO_E_NORECORD where a search finds no row, and DBO_E_BADVALUE where the key itself is
    // refused.
    const struct {
        const char* collection;
        Variant key;
        HRESULT expected;
    } cases[] = {
        // Whole keys a new record holds as -1: nothing is searched.
        {"TaxItems", Variant(std::int32_t{7}), DBO_E_FAIL},
        {"TaxGroupMaps", Variant(std::int32_t{7}), DBO_E_FAIL},
        {"ExternalBillDetails", Variant(std::int32_t{7}), DBO_E_FAIL},
        {"ContractParams", Variant(std::int32_t{7}), DBO_E_FAIL},
        {"SystemUserPreferences", Variant(std::int32_t{1}), DBO_E_FAIL},
        {"GroupElements", Variant(std::int32_t{1}), DBO_E_FAIL},
        {"RptTimelinessSummarys", Variant(std::int32_t{1}), DBO_E_FAIL},
        {"RptValResultSummarys", Variant(std::int32_t{1}), DBO_E_FAIL},
        {"RevenueCodes", Variant(std::int32_t{1}), DBO_E_FAIL},
        // A meter point is looked up only by a Null index.
        {"MeterPoints", Variant(std::int32_t{1}), DBO_E_BADVALUE},
        // A data cut without an id or a start date searches nothing.
        {"DataCuts", Variant::Null(), DBO_E_FAIL},
        {"DataCuts", Variant(""), DBO_E_FAIL},
        {"DataCuts", Variant(std::int32_t{-1}), DBO_E_FAIL},
        // A text key leaves the UID at -1: nothing is searched.
        {"Statistics", Variant("x"), DBO_E_FAIL},
        {"ExprHdrs", Variant("x"), DBO_E_FAIL},
        {"Rates", Variant("x"), DBO_E_FAIL},
        // A stream is also found by its name; a profile type's table opens
        // whatever the key.
        {"DataStreams", Variant("x"), DBO_E_NORECORD},
        {"ProfileTypes", Variant("x"), DBO_E_NORECORD},
    };
    for (const auto& c : cases) {
        // Several collections appear with more than one key, so the trace names both; Null gets a
        // label of its own.
        SCOPED_TRACE(std::string(c.collection) + " " + (c.key.IsNull() ? std::string("Null") : c.key.ToString()));
        Ptr<com::IDispatch> collection = Collection(c.collection);
        ASSERT_TRUE(collection);
        Variant item;
        EXPECT_EQ(com::InvokeByName(collection.Get(), "Item", com::DISPATCH_PROPERTYGET, {c.key}, &item), c.expected);
        // Whatever the code, a failed lookup must not leave an object in the result.
        EXPECT_EQ(VariantDispatch(item), nullptr);
    }
}

TEST_P(TypeInstancesTest, NewIdsOnlyWhereTheTypeHasATableNumber) {
    // Cycles and Rates do have table numbers (15 and 29 in TypeParametersTest), but they are asked
    // for 0 ids here, so they show that an empty request is refused too. The other refused types
    // are asked for a positive count.
    const struct {
        const char* collection;
        std::int32_t count;
        bool allocates;
    } cases[] = {
        {"MeterPoints", 5, false},      {"EntityAttributes", 5, false}, {"EntityEvents", 3, false},
        {"CycleChannels", 3, false},    {"Privileges", 3, false},       {"ExtChargeTypes", 3, false},
        {"ExportQueueGroups", 3, false}, {"Cycles", 0, false},          {"Rates", 0, false},
        {"ContractParams", 5, true},    {"ProfileTypes", 5, true},      {"EventLogs", 3, true},
        {"Taxs", 3, true},              {"SystemUsers", 3, true},       {"RptTimelinessSummarys", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collection);
        Ptr<com::IDispatch> collection = Collection(c.collection);
        ASSERT_TRUE(collection);
        Variant first;
        // The number of ids wanted travels as the property's argument, and one value comes back
        // for the whole request.
        const HRESULT hr = com::InvokeByName(collection.Get(), "NewIDs", com::DISPATCH_PROPERTYGET,
                                             {Variant(c.count)}, &first);
        if (c.allocates) {
            EXPECT_EQ(hr, com::S_OK);
            // No exact id is fixed, only that it is positive and so cannot be mistaken for the -1
            // of a refusal.
            EXPECT_GE(first.ToInt32(), 1);
        } else {
            EXPECT_EQ(hr, DBO_E_FAIL);
            // A refusal also fills the result with -1, so a caller that ignores the code still
            // gets no usable id.
            EXPECT_EQ(first.ToInt32(), -1);
        }
    }
}

TEST_P(TypeInstancesTest, OnlyTheCountingTypesCountAndTheOthersLeaveTheLastResult) {
    for (const char* name : {"DataCuts", "Taxs", "Rates", "ProfileTypes", "TaxItems", "MeterPoints"}) {
        SCOPED_TRACE(name);
        Ptr<com::IDispatch> collection = Collection(name);
        ASSERT_TRUE(collection);
        Variant item;
        // This lookup only puts a known state into the engine's last result. Its own answer is
        // left unchecked because it depends on the type: with a text key Rates gives DBO_E_FAIL
        // and ProfileTypes DBO_E_NORECORD.
        com::InvokeByName(collection.Get(), "Item", com::DISPATCH_PROPERTYGET, {Variant("no such key")}, &item);
        const HRESULT before = LastResult();
        Variant count;
        EXPECT_EQ(com::InvokeByName(collection.Get(), "Count", com::DISPATCH_PROPERTYGET, {}, &count), DBO_E_UNIMP);
        // The caller gets DBO_E_UNIMP, but the engine must still hold the result of the lookup
        // before it.
        EXPECT_EQ(LastResult(), before);
    }
}

TEST_P(TypeInstancesTest, AddNewBeforeBeginOnlyWhereTheTypeHasItsOwnInsertCursor) {
    // The eight types expected to succeed are the ones marked with their own insert cursor in
    // TypeParametersTest; a change to one table needs the same change in the other.
    const struct {
        const char* collection;
        HRESULT expected;
    } cases[] = {
        {"StatDetails", com::S_OK}, {"ValWarnings", com::S_OK}, {"AlarmDefinitions", com::S_OK},
        {"EventLogs", com::S_OK},   {"ProfileTypes", DBO_E_FAIL}, {"Imports", DBO_E_FAIL},
        {"Taxs", DBO_E_FAIL},       {"Vendors", DBO_E_FAIL},      {"TaxItems", DBO_E_FAIL},
        {"HolidayDates", DBO_E_FAIL},
        {"ProfileResults", com::S_OK}, {"ProfileResultDays", com::S_OK}, {"StatInfos", com::S_OK},
        {"CalcQueueItems", com::S_OK}, {"ExprHdrs", DBO_E_FAIL},     {"HolidayDefinitions", DBO_E_FAIL},
        {"Statistics", DBO_E_FAIL},   {"ChannelValidations", DBO_E_FAIL}, {"EntityAttributes", DBO_E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collection);
        Ptr<com::IDispatch> collection = Collection(c.collection);
        ASSERT_TRUE(collection);
        Variant v;
        ASSERT_EQ(com::InvokeByName(collection.Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
        // Begin is deliberately not called on this iterator, so AddNew has no open selection to
        // work with.
        Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(v)).As<IIterator>();
        ASSERT_TRUE(it);
        Variant item;
        com::InvokeByName(collection.Get(), "Item", com::DISPATCH_PROPERTYGET, {Variant("no such key")}, &item);
        // Taken after the lookup and right before AddNew, so any difference afterwards comes from
        // AddNew alone.
        const HRESULT before = LastResult();
        EXPECT_EQ(it->AddNew(), c.expected);
        // The comparison is made only for refusals; a successful AddNew is free to store a result
        // of its own.
        if (c.expected == DBO_E_FAIL) {
            EXPECT_EQ(LastResult(), before) << "a missing insert cursor is not stored";
        }
        it->End();
    }
}

TEST_P(TypeInstancesTest, ADataCutByIdWhateverTheRecorderAndSelectionsOfWholeTables) {
    // Cut 41 belongs to recorder 5 and cut 42 to recorder 6, so a lookup limited by recorder could
    // not find both.
    Run("insert into DataCut (rid, datestart, dcid) values (5, '2020-01-01', 41), (6, '2020-02-01', 42)");
    Run("insert into CycleCut (rid, dateend, cyccutid) values (5, '2020-01-31', 1), (6, '2020-02-29', 2)");
    Run("insert into Sicnaic (sicnaicid, sic) values (1, 1011), (2, 2011), (3, 3011)");

    Ptr<com::IDispatch> cuts = Collection("DataCuts");
    // The parent is set to recorder 5 and the lookup then asks for 42, a cut of recorder 6.
    // Finding it shows that the id alone decides.
    ClassNamed("DataCuts")->setParentKey(cuts.Get(), 5);
    Variant item;
    ASSERT_EQ(com::InvokeByName(cuts.Get(), "Item", com::DISPATCH_PROPERTYGET, {Variant(std::int32_t{42})}, &item),
              com::S_OK);
    Variant dcid;
    ASSERT_EQ(com::InvokeByName(VariantDispatch(item), "DataCutID", com::DISPATCH_PROPERTYGET, {}, &dcid), com::S_OK);
    EXPECT_EQ(dcid.ToInt32(), 42);

    // Counts rows by walking a new iterator from Begin to EOF. A missing iterator or a failed
    // Begin gives -1, which cannot pass for an empty selection.
    const auto rows = [&](com::IDispatch* collection) {
        Variant v;
        EXPECT_EQ(com::InvokeByName(collection, "NewIterator", com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
        Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(v)).As<IIterator>();
        int n = 0;
        if (!it || it->Begin() != com::S_OK) return -1;
        // The walk also stops when get_EOF itself fails, so an error there shows as a short count.
        for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) ++n;
        it->End();
        return n;
    };
    EXPECT_EQ(rows(Collection("CycleCuts").Get()), 2) << "no selection: every cycle cut";
    Ptr<com::IDispatch> codes = Collection("Sicnaics");
    EXPECT_EQ(rows(codes.Get()), 3);
    // The same collection is used again: without a parent key it gave all 3 rows, and with key 2 a
    // new iterator gives only the row whose sicnaicid is 2.
    ClassNamed("Sicnaics")->setParentKey(codes.Get(), 2);
    EXPECT_EQ(rows(codes.Get()), 1);
}

TEST_P(TypeInstancesTest, ATextKeyFindsTheRowByTheTypesTextColumn) {
    Run("insert into GroupHdr (gid, name, type) values (3, 'North', 0)");
    Run("insert into Vendor (vid, shortname) values (7, 'Acme')");
    Run("insert into ServiceType (servtype, servname) values ('E', 'Electric')");
    Run("insert into EventQueue (qid, type) values (4, 1)");
    Run("insert into ValidationWarning (vwid, rid) values (5, 1)");
    Run("insert into ExportQueue (eqid, name) values (6, 'Daily')");
    Run("insert into EventLog (eventid, source) values (8, 'probe')");
    Run("insert into Import (iid, status) values (9, 2)");
    Run("insert into Export (eid, status) values (10, 3)");
    // Each key is passed as text, even where it is a number. "North" finds the group by name and
    // GroupID then reads 3, while "7" finds the vendor by its id and ShortName reads Acme.
    const struct {
        const char* collection;
        const char* key;
        const char* property;
        const char* expected;
    } cases[] = {
        {"GroupHeaders", "North", "GroupID", "3"},   {"Vendors", "7", "ShortName", "Acme"},
        {"ServiceTypes", "E", "ServName", "Electric"}, {"EventQueues", "4", "Type", "1"},
        {"ValWarnings", "5", "RID", "1"},     {"ExportQueues", "Daily", "Name", "Daily"},
        {"EventLogs", "8", "EventID", "8"},          {"Imports", "9", "Status", "2"},
        {"Exports", "10", "Status", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.collection) + " " + c.key);
        Ptr<com::IDispatch> collection = Collection(c.collection);
        ASSERT_TRUE(collection);
        Variant item;
        ASSERT_EQ(com::InvokeByName(collection.Get(), "Item", com::DISPATCH_PROPERTYGET, {Variant(c.key)}, &item),
                  com::S_OK);
        Variant v;
        ASSERT_EQ(com::InvokeByName(VariantDispatch(item), c.property, com::DISPATCH_PROPERTYGET, {}, &v), com::S_OK);
        // Comparing as text lets one table hold both numeric and string properties.
        EXPECT_EQ(v.ToString(), c.expected);
    }
}

// The tests above are parameterized, so they run only through this list, once for each back end.
INSTANTIATE_TEST_SUITE_P(Backends, TypeInstancesTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
