/*
 * Checks the engine's collection getters against the table EngineGetters() gives, by three routes:
 * the direct C++ call, dispatch by name and dispatch by number. Probes holds a direct call for
 * each getter and DispatchArgs the arguments for dispatch, and the tests loop over the table and
 * look these up by name. Apart from the result, they watch three things: the engine's LastResult,
 * whether two calls give the same object, and the module's count of live objects, which shows who
 * owns a collection. That count covers the whole module, so an object left over from elsewhere
 * upsets it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/framework/Configuration.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/EngineCollections.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

using Outcome = std::pair<HRESULT, bool>;  // the result, and whether an object came out

// Runs one getter with a null output pointer and reduces the answer to the result and whether an
// object came out. The reference received is released at once, so afterwards only objects that
// something else holds are still alive; the live-object checks depend on this. O has to be the
// interface the getter's output parameter is declared with: IConfigurations for the configuration
// getters, IDispatch for the others.
template <class O, class F>
Outcome Call(F call) {
    O* o = nullptr;
    const HRESULT hr = call(&o);
    const bool made = o != nullptr;
    if (o) o->Release();
    return {hr, made};
}
// Short makers that keep each probe on one line. V is a default-constructed Variant, which is not
// the same argument as the Variant::Missing() used in the refusal cases below.
Variant V() { return Variant(); }
Variant S(const char* s) { return Variant(s); }
Variant L(std::int32_t n) { return Variant(n); }
Variant D(double d) { return Variant::Date(d); }

// One call of every getter with arguments it accepts.
const std::map<std::string, std::function<Outcome(DataEngine*)>>& Probes() {
    // Built once, on first use, and keyed by the names in the engine's table, with their "get_"
    // prefix. A getter added to that table needs an entry here, or EveryGetterAnswersByItsState
    // stops at the size check. V() stands where the getter takes an empty argument;
    // get_EventQueuesByType gets a real type because it refuses an empty one, while
    // get_EventQueuesByTypeAndStatus accepts two empty ones. Only get_PreviousCycleCut is expected
    // to fail with what it is given here.
    static const std::map<std::string, std::function<Outcome(DataEngine*)>> probes{
    {"get_Accounts", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Accounts(o); }); }},
    {"get_Customers", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Customers(o); }); }},
    {"get_Bills", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Bills(o); }); }},
    {"get_CycleCuts", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CycleCuts(o); }); }},
    {"get_ChannelCuts", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ChannelCuts(o); }); }},
    {"get_DataCuts", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_DataCuts(o); }); }},
    {"get_Recorders", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Recorders(o); }); }},
    {"get_EventLogs", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventLogs(o); }); }},
    {"get_EventQueues", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventQueues(o); }); }},
    {"get_ValWarnings", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ValWarnings(o); }); }},
    {"get_Imports", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Imports(o); }); }},
    {"get_Exports", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Exports(o); }); }},
    {"get_Cycles", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Cycles(o); }); }},
    {"get_SystemUsers", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_SystemUsers(o); }); }},
    {"get_SystemUserPreferences", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_SystemUserPreferences(o); }); }},
    {"get_Rates", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Rates(o); }); }},
    {"get_Privileges", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Privileges(o); }); }},
    {"get_RptTimelinessSummarys", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RptTimelinessSummarys(o); }); }},
    {"get_RptValResultSummarys", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RptValResultSummarys(o); }); }},
    {"get_CyclePeriods", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CyclePeriods(o); }); }},
    {"get_GroupHeaders", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_GroupHeaders(o); }); }},
    {"get_GroupElements", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_GroupElements(o); }); }},
    {"get_DataStreams", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_DataStreams(o); }); }},
    {"get_ChargeTypes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ChargeTypes(o); }); }},
    {"get_Charges", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Charges(o); }); }},
    {"get_EntityEvents", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EntityEvents(o); }); }},
    {"get_Vendors", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Vendors(o); }); }},
    {"get_AccountARTotals", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_AccountARTotals(o); }); }},
    {"get_ARTypes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ARTypes(o); }); }},
    {"get_BillPayHistorys", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_BillPayHistorys(o); }); }},
    {"get_Remittances", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Remittances(o); }); }},
    {"get_RemittanceDetails", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RemittanceDetails(o); }); }},
    {"get_RevenueCodes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RevenueCodes(o); }); }},
    {"get_EntityStreams", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EntityStreams(o); }); }},
    {"get_ServiceTypes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ServiceTypes(o); }); }},
    {"get_VirtualChannels", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_VirtualChannels(o); }); }},
    {"get_Taxs", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Taxs(o); }); }},
    {"get_TaxGroups", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_TaxGroups(o); }); }},
    {"get_ExtChargeTypes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ExtChargeTypes(o); }); }},
    {"get_FormatGroups", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_FormatGroups(o); }); }},
    {"get_Configurations", [](DataEngine* e) { return Call<IConfigurations>([&](auto o) { return e->get_Configurations(o); }); }},
    {"get_ExportQueues", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ExportQueues(o); }); }},
    {"get_Sicnaics", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Sicnaics(o); }); }},
    {"get_AlarmDefinitions", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_AlarmDefinitions(o); }); }},
    {"get_MeteredReads", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_MeteredReads(V(), o); }); }},
    {"get_HolidayDefinitions", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_HolidayDefinitions(o); }); }},
    {"get_ProfileTypes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ProfileTypes(o); }); }},
    {"get_CalcQueueItems", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CalcQueueItems(o); }); }},
    {"get_Statistics", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_Statistics(o); }); }},
    {"get_StatDetails", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_StatDetails(o); }); }},
    {"get_TimeConverter", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_TimeConverter(o); }); }},
    {"get_StatInfos", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_StatInfos(o); }); }},
    {"get_ExprHdrs", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ExprHdrs(o); }); }},
    {"get_ExprElements", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ExprElements(o); }); }},
    {"get_EntityCycles", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EntityCycles(o); }); }},
    {"get_StaleCycleCuts", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_StaleCycleCuts(D(40000), o); }); }},
    {"get_ExportsByRIDDates", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ExportsByRIDDates(L(5), D(40000), D(40001), o); }); }},
    {"get_ConfigurationsByName", [](DataEngine* e) { return Call<IConfigurations>([&](auto o) { return e->get_ConfigurationsByName(S("idw"), o); }); }},
    {"get_ConfigurationsByNameMinid", [](DataEngine* e) { return Call<IConfigurations>([&](auto o) { return e->get_ConfigurationsByNameMinid(S("idw"), L(1), o); }); }},
    {"get_ConfigurationsByNameMajid", [](DataEngine* e) { return Call<IConfigurations>([&](auto o) { return e->get_ConfigurationsByNameMajid(S("idw"), L(1), o); }); }},
    {"get_EventQueuesByType", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventQueuesByType(L(2), o); }); }},
    {"get_EventQueuesByTypeAndCommand", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventQueuesByTypeAndCommand(L(2), S("cmd"), o); }); }},
    {"get_EventQueuesByTypeAndStatus", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventQueuesByTypeAndStatus(V(), V(), o); }); }},
    {"get_RecordersByRecorderID", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RecordersByRecorderID(V(), o); }); }},
    {"get_RecordersByEntityClass", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RecordersByEntityClass(V(), o); }); }},
    {"get_CustomersByEntityClass", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CustomersByEntityClass(V(), o); }); }},
    {"get_CyclePeriodsByDateRange", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CyclePeriodsByDateRange(V(), V(), o); }); }},
    {"get_CyclePeriodsByCycleAsc", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CyclePeriodsByCycleAsc(o); }); }},
    {"get_ImportsByStatus", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ImportsByStatus(V(), o); }); }},
    {"get_DataStreamsByType", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_DataStreamsByType(V(), o); }); }},
    {"get_ChargeTypesByServiceType", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ChargeTypesByServiceType(V(), o); }); }},
    {"get_EventLogsByCategory", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EventLogsByCategory(V(), o); }); }},
    {"get_StatisticsByPurpose", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_StatisticsByPurpose(V(), o); }); }},
    {"get_VirtualChannelsByRidChan", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_VirtualChannelsByRidChan(V(), V(), o); }); }},
    {"get_AlarmDefinitionsByChanidAndAid", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_AlarmDefinitionsByChanidAndAid(V(), V(), o); }); }},
    {"get_AlarmDefinitionsByChanidAidUsertype", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_AlarmDefinitionsByChanidAidUsertype(V(), V(), V(), o); }); }},
    {"get_ChannelTypesByChanid", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ChannelTypesByChanid(V(), o); }); }},
    {"get_MeteredReadsByRidDateRange", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_MeteredReadsByRidDateRange(V(), V(), V(), V(), V(), V(), o); }); }},
    {"get_AccountsByGroupTag", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_AccountsByGroupTag(V(), o); }); }},
    {"get_CustomersByGroupTag", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CustomersByGroupTag(V(), o); }); }},
    {"get_RecordersByGroupTag", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_RecordersByGroupTag(V(), o); }); }},
    {"get_EntityAttributes", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_EntityAttributes(V(), V(), V(), V(), o); }); }},
    {"get_ChannelValidations", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ChannelValidations(V(), V(), V(), V(), V(), V(), o); }); }},
    {"get_ProfileResults", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ProfileResults(V(), V(), V(), V(), o); }); }},
    {"get_ProfileResultDays", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_ProfileResultDays(V(), V(), V(), o); }); }},
    {"get_CalculateDays", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_CalculateDays(V(), o); }); }},
    {"get_PreviousCycleCut", [](DataEngine* e) { return Call<com::IDispatch>([&](auto o) { return e->get_PreviousCycleCut(V(), V(), o); }); }},
    };
    return probes;
}

class EngineGettersTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        tessor::testing::SchemaOptions o;
        // The row counts in the tests come from these three rows: 3 without a filter, 2 for the
        // name idw, 2 for idw with major id 1, and 1 for idwdescription with minor id 3.
        o.configuration = {{"idw", 1, 1, "a"}, {"idw", 1, 2, "b"}, {"idwdescription", 2, 3, "c"}};
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_fwgetters", 135, o, &error);
        ASSERT_TRUE(db_) << error;
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        // Releasing the engine also releases the collections it caches, and this has to happen
        // while the database still exists.
        engine_.Reset();
        db_.reset();
    }
    std::int32_t Count(IConfigurations* c) {
        // Starts at -1, so that a count that was never written can't pass for a real one. The
        // check is an EXPECT because gtest's ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        std::int32_t n = -1;
        EXPECT_EQ(c->get_Count(&n), com::S_OK);
        return n;
    }

    // Declared before the engine, so that it is destroyed after it even where TearDown hasn't
    // reset the two.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(EngineGettersTest, EveryGetterAnswersByItsState) {
    // Equal sizes, together with a probe found for each table entry in the loop, mean that the two
    // lists match and no probe is left over, as long as the table doesn't repeat a name.
    ASSERT_EQ(EngineGetters().size(), Probes().size());
    int landed = 0;
    for (const EngineGetter& g : EngineGetters()) {
        SCOPED_TRACE(g.name);
        const auto probe = Probes().find(g.name);
        ASSERT_NE(probe, Probes().end());
        // Plants a result that none of the branches below expects, so a getter that returned the
        // right code without storing it would be caught by the LastResult checks.
        engine_->StoreLastResult(DBO_S_NORECORD);
        const Outcome got = probe->second(engine_.Get());
        // This getter hands out a single row rather than a collection. With an empty key there is
        // no row to find, so a failure without an object is the right answer even though the
        // getter is built.
        if (g.landed && std::string(g.name) == "get_PreviousCycleCut") {
            ++landed;  // a row by its key: none given
            EXPECT_EQ(got, Outcome(DBO_E_FAIL, false));
            EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
        } else if (g.landed) {
            ++landed;
            EXPECT_EQ(got, Outcome(com::S_OK, true));
            EXPECT_EQ(engine_->LastResult(), com::S_OK);
        } else {
            // A getter that isn't built yet must still store its result and must leave the output
            // null.
            EXPECT_EQ(got, Outcome(com::E_NOTIMPL, false));
            EXPECT_EQ(engine_->LastResult(), com::E_NOTIMPL);
        }
    }
    // One term for each family, in the order the message lists them. They add up to 87, which is
    // also the number of names in kGetterNamesByDispid, so at this total no getter takes the
    // E_NOTIMPL branch above. Whoever adds a getter has to raise a term here as well.
    EXPECT_EQ(landed, 4 + 8 + 19 + 11 + 1 + 26 + 4 + 3 + 3 + 2 + 1 + 3 + 1 + 1)
        << "the configuration getters; the recorder, channel-type and cut getters; the group, holiday, attribute, "
           "factor, export, expression, event and external-bill getters; the account, customer, receivable and "
           "alarm getters; the calculation queue; the privilege, user, tax, rate, receivable, summary, price, "
           "statistic, warning, reference, virtual-channel and profile getters; the cycle and cycle-cut getters; "
           "the entity cycle, event and stream getters; the metered-read getters; the bill getter; the charge and charge-type getters; "
           "the time converter; the calculation object";
    // By now each getter has been called and Call has dropped the client's reference. Filtered
    // collections are therefore gone, and what remains is the engine and one object for each
    // cached getter. With the 45 cached getters the dispatch test counts, that makes 46 live
    // objects.
    long cached = 0;
    for (const EngineGetter& g : EngineGetters()) cached += g.landed && g.kind == EngineGetterKind::Cached;
    EXPECT_EQ(FrameworkModule()->LiveObjects(), 1 + cached) << "the engine and its cached collections";
}

// Shows the two kinds of ownership. A cached collection belongs to the engine and outlives its
// clients; a filtered one belongs to the client alone and dies with the last reference.
TEST_P(EngineGettersTest, ACachedGetterGivesTheSameObjectAFilteredOneANewObjectEachCall) {
    Ptr<IConfigurations> a, b;
    ASSERT_EQ(engine_->get_Configurations(a.Put()), com::S_OK);
    ASSERT_EQ(engine_->get_Configurations(b.Put()), com::S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(Count(a.Get()), 3) << "all rows";
    Ptr<IConfigurations> c, d;
    ASSERT_EQ(engine_->get_ConfigurationsByName(Variant("idw"), c.Put()), com::S_OK);
    ASSERT_EQ(engine_->get_ConfigurationsByName(Variant("idw"), d.Put()), com::S_OK);
    // Equal arguments still give two objects, so one client can't change the collection another is
    // using. Both are held here, so their addresses can't coincide by reuse.
    EXPECT_NE(c.Get(), d.Get());
    EXPECT_EQ(Count(c.Get()), 2);
    // Taken while a, b, c and d are all held. Dropping c must lower the count by one; dropping a
    // and b must not lower it further, because they are two references to the one object the
    // engine keeps.
    const long live = FrameworkModule()->LiveObjects();
    c.Reset();
    EXPECT_EQ(FrameworkModule()->LiveObjects(), live - 1) << "a filtered collection lives only with its client";
    a.Reset();
    b.Reset();
    EXPECT_EQ(FrameworkModule()->LiveObjects(), live - 1) << "the engine keeps its cached one";
    // The last filtered collection and then the engine go, and the engine takes its cached
    // collection with it. Zero also means that no reference was leaked on the way, by the engine
    // or by the counts above.
    d.Reset();
    engine_.Reset();
    EXPECT_EQ(FrameworkModule()->LiveObjects(), 0);
}

// Runs bad arguments through the filtered getters and expects a refusal that is returned, stored
// as the last result and leaves no object behind. After that it shows which conversions are
// accepted.
TEST_P(EngineGettersTest, FilteredGettersConvertAndCheckTheirArguments) {
    // Taken before any getter runs, so the engine has no cached collections yet and each refusal
    // has to bring the count back to this figure.
    const long live = FrameworkModule()->LiveObjects();
    struct Case {
        const char* what;
        std::function<Outcome(DataEngine*)> call;
        HRESULT hr;
        std::int32_t rows;  // of the collection made, -1 none
    };
    const Case cases[] = {
        {"a name that is no text", [](DataEngine* e) {
             // Conversion goes one way only: the number 5 is refused as a name, while the text "3"
             // is accepted as a minor id further down.
             return Call<IConfigurations>([&](auto o) { return e->get_ConfigurationsByName(L(5), o); });
         }, DBO_E_BADVALUE, -1},
        {"no name with a minor id", [](DataEngine* e) {
             // The minor id is good here, so the refusal can only come from the empty name; a name
             // isn't optional just because a second condition is given.
             return Call<IConfigurations>([&](auto o) { return e->get_ConfigurationsByNameMinid(V(), L(3), o); });
         }, DBO_E_BADVALUE, -1},
        {"export dates without an end", [](DataEngine* e) {
             // Variant::Missing() is what stands for an argument the client left out. A range
             // needs both ends, so it is refused rather than read as open-ended.
             return Call<com::IDispatch>([&](auto o) { return e->get_ExportsByRIDDates(L(5), D(40000), Variant::Missing(), o); });
         }, DBO_E_BADVALUE, -1},
        {"export dates without a recorder", [](DataEngine* e) {
             return Call<com::IDispatch>([&](auto o) { return e->get_ExportsByRIDDates(Variant::Missing(), D(1), D(2), o); });
         }, DBO_E_BADVALUE, -1},
        {"stale cuts without a date", [](DataEngine* e) {
             // The one case that answers DBO_E_FAIL; the other refusals in this table are
             // DBO_E_BADVALUE. Clients can tell the two apart, so the difference has to be kept.
             return Call<com::IDispatch>([&](auto o) { return e->get_StaleCycleCuts(S("no date"), o); });
         }, DBO_E_FAIL, -1},
        {"event queues without a type", [](DataEngine* e) {
             return Call<com::IDispatch>([&](auto o) { return e->get_EventQueuesByType(V(), o); });
         }, DBO_E_BADVALUE, -1},
        {"event queues with a command but no type", [](DataEngine* e) {
             return Call<com::IDispatch>([&](auto o) { return e->get_EventQueuesByTypeAndCommand(V(), S("c"), o); });
         }, DBO_E_BADVALUE, -1},
        {"a calculation type that is no number", [](DataEngine* e) {
             // An empty calculation type is accepted, as the probe for this getter shows; text
             // that can't be read as a number is not.
             return Call<com::IDispatch>([&](auto o) { return e->get_CalculateDays(S("not a number"), o); });
         }, DBO_E_BADVALUE, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Resets the stored result, so the refusal found afterwards must come from this case and
        // not from the one before.
        engine_->StoreLastResult(com::S_OK);
        EXPECT_EQ(k.call(engine_.Get()), Outcome(k.hr, false));
        EXPECT_EQ(engine_->LastResult(), k.hr);
        EXPECT_EQ(FrameworkModule()->LiveObjects(), live) << "nothing was made";
    }
    // Numbers as texts, doubles and references convert.
    Variant three("3");
    Ptr<IConfigurations> c;
    // Two conversions in one call: the reference is followed to the Variant holding "3", and the
    // text then becomes the number 3. That selects the single row idwdescription (2,3).
    ASSERT_EQ(engine_->get_ConfigurationsByNameMinid(Variant("idwdescription"), Variant::ByRef(&three), c.Put()),
              com::S_OK);
    EXPECT_EQ(Count(c.Get()), 1);
    // Rounding matters here. Cut off to 0, the major id would match no row; rounded to 1, it
    // matches idw (1,1) and (1,2).
    ASSERT_EQ(engine_->get_ConfigurationsByNameMajid(Variant("idw"), Variant(0.6), c.Put()), com::S_OK);
    EXPECT_EQ(Count(c.Get()), 2) << "0.6 rounds to major id 1";
}

// Covers GetterResult, which stores the result it is given and returns it, except that under
// SimpleSuccessResult 1 a success code other than S_OK is returned as S_OK. Failures pass through
// under either setting.
TEST_P(EngineGettersTest, PositiveSuccessReadsAsOkUnderSimpleSuccessResult) {
    struct Case {
        std::int32_t simple;
        HRESULT given, answered;
    };
    const Case cases[] = {
        {0, DBO_S_NORECORD, DBO_S_NORECORD}, {1, DBO_S_NORECORD, com::S_OK}, {1, com::S_OK, com::S_OK},
        {1, DBO_E_NOTSET, DBO_E_NOTSET},     {0, DBO_E_NOTSET, DBO_E_NOTSET},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(engine_->put_SimpleSuccessResult(k.simple), com::S_OK);
        EXPECT_EQ(GetterResult(engine_.Get(), k.given), k.answered);
        // The stored result isn't simplified, so a client using the simple setting can still learn
        // from LastResult that there was no record: DBO_S_NORECORD comes back as S_OK but is kept
        // as DBO_S_NORECORD.
        EXPECT_EQ(engine_->LastResult(), k.given) << "stored as it came";
    }
    Ptr<IConfigurations> c;
    EXPECT_EQ(engine_->get_Configurations(c.Put()), com::S_OK);
}

// Follows the path of a late-bound client, which knows only IDispatch: it asks the engine for a
// collection by name, takes the object out of the returned Variant and asks that object for its
// Count in the same way.
TEST_P(EngineGettersTest, ADispatchClientReachesTheGettersByName) {
    // The cast through IDataEngine settles which interface's IDispatch is used.
    com::IDispatch* engine = static_cast<IDataEngine*>(engine_.Get());
    Variant c, n;
    ASSERT_EQ(com::InvokeByName(engine, "ConfigurationsByName", com::DISPATCH_PROPERTYGET, {Variant("idw")}, &c),
              com::S_OK);
    ASSERT_TRUE(VariantDispatch(c));
    ASSERT_EQ(com::InvokeByName(VariantDispatch(c), "Count", com::DISPATCH_PROPERTYGET, {}, &n), com::S_OK);
    EXPECT_EQ(n.ToInt32(), 2);
    // Spelled in lower case on purpose: names are looked up without regard to case. With no filter
    // the count below covers all three seeded rows.
    ASSERT_EQ(com::InvokeByName(engine, "configurations", com::DISPATCH_PROPERTYGET, {}, &c), com::S_OK);
    ASSERT_EQ(com::InvokeByName(VariantDispatch(c), "Count", com::DISPATCH_PROPERTYGET, {}, &n), com::S_OK);
    EXPECT_EQ(n.ToInt32(), 3);
    Variant accounts;
    EXPECT_EQ(com::InvokeByName(engine, "Accounts", com::DISPATCH_PROPERTYGET, {}, &accounts), com::S_OK);
    EXPECT_TRUE(VariantDispatch(accounts));
    // Every built getter is reached by its name, not only the ones of the
    // interface's first families (Bills and 63 others answered E_NOTIMPL).
    for (const EngineGetter& g : EngineGetters()) {
        if (!g.landed) continue;
        SCOPED_TRACE(g.name);
        Variant got;
        // Dispatch names lack the table's prefix, so the first four characters are cut:
        // "get_Bills" is called as "Bills". No arguments are passed, not even to getters that need
        // them.
        const com::HRESULT hr =
            com::InvokeByName(engine, std::string(g.name).substr(4), com::DISPATCH_PROPERTYGET, {}, &got);
        // Because the arguments are left out, some getters rightly refuse the call. The loop
        // therefore rules out just the two answers that would mean the name leads nowhere, and
        // asks for an object only where the call succeeded.
        EXPECT_NE(hr, com::E_NOTIMPL);
        EXPECT_NE(hr, com::DISP_E_UNKNOWNNAME);
        if (hr == com::S_OK && std::string(g.name) != "get_PreviousCycleCut") {
            EXPECT_TRUE(VariantDispatch(got));
        }
    }
    // The engine's own members still answer.
    EXPECT_EQ(com::InvokeByName(engine, "LastResult", com::DISPATCH_PROPERTYGET, {}, &n), com::S_OK);
}

// The getters' names in DISPID order from 1000: a client calling by number
// keeps reaching the same getter.
const char* const kGetterNamesByDispid[] = {
    "Accounts", "Customers", "Bills", "CycleCuts", "ChannelCuts", "DataCuts",
    "Recorders", "EventLogs", "EventQueues", "ValWarnings", "Imports", "Exports",
    "Cycles", "SystemUsers", "SystemUserPreferences", "Rates", "Privileges", "RptTimelinessSummarys",
    "RptValResultSummarys", "CyclePeriods", "GroupHeaders", "GroupElements", "DataStreams", "ChargeTypes",
    "Charges", "EntityEvents", "Vendors", "AccountARTotals", "ARTypes", "BillPayHistorys",
    "Remittances", "RemittanceDetails", "RevenueCodes", "EntityStreams", "ServiceTypes", "VirtualChannels",
    "Taxs", "TaxGroups", "ExtChargeTypes", "FormatGroups", "Configurations", "ExportQueues",
    "Sicnaics", "AlarmDefinitions", "MeteredReads", "HolidayDefinitions", "ProfileTypes", "CalcQueueItems",
    "Statistics", "StatDetails", "TimeConverter", "StatInfos", "ExprHdrs", "ExprElements",
    "EntityCycles", "StaleCycleCuts", "ExportsByRIDDates", "ConfigurationsByName", "ConfigurationsByNameMinid",
    "ConfigurationsByNameMajid", "EventQueuesByType", "EventQueuesByTypeAndCommand", "EventQueuesByTypeAndStatus",
    "RecordersByRecorderID", "RecordersByEntityClass", "CustomersByEntityClass", "CyclePeriodsByDateRange",
    "CyclePeriodsByCycleAsc", "ImportsByStatus", "DataStreamsByType", "ChargeTypesByServiceType",
    "EventLogsByCategory", "StatisticsByPurpose", "VirtualChannelsByRidChan", "AlarmDefinitionsByChanidAndAid",
    "AlarmDefinitionsByChanidAidUsertype", "ChannelTypesByChanid", "MeteredReadsByRidDateRange",
    "AccountsByGroupTag", "CustomersByGroupTag", "RecordersByGroupTag", "EntityAttributes", "ChannelValidations",
    "ProfileResults", "ProfileResultDays", "CalculateDays", "PreviousCycleCut",
};

// Arguments a client passes by dispatch where a missing one is refused; the
// others' arguments are left out.
std::vector<Variant> DispatchArgs(const std::string& name) {
    // Values stand in the order of the getter's own parameters, for example recorder, start and
    // end for ExportsByRIDDates. They have to be acceptable ones, since the test using them
    // expects S_OK from each getter except PreviousCycleCut.
    static const std::map<std::string, std::vector<Variant>> args{
        {"StaleCycleCuts", {D(40000)}},
        {"ExportsByRIDDates", {L(5), D(40000), D(40001)}},
        {"ConfigurationsByName", {S("idw")}},
        {"ConfigurationsByNameMinid", {S("idw"), L(1)}},
        {"ConfigurationsByNameMajid", {S("idw"), L(1)}},
        {"EventQueuesByType", {L(2)}},
        {"EventQueuesByTypeAndCommand", {L(2), S("cmd")}},
        {"CalculateDays", {L(0)}},
    };
    const auto found = args.find(name);
    // A name that isn't listed gets an empty list, which means a call without arguments and not a
    // call with empty ones.
    return found == args.end() ? std::vector<Variant>{} : found->second;
}

// Ties four things together for each getter: its name, its dispatch number, its place in the
// engine's table and whether it gives the same object again. It then compares the direct calls
// with what dispatch handed out.
TEST_P(EngineGettersTest, EveryGetterByNameAndByNumberAnswersWhatTheEngineHolds) {
    com::IDispatch* engine = static_cast<IDataEngine*>(engine_.Get());
    ASSERT_EQ(EngineGetters().size(), std::size(kGetterNamesByDispid));
    long cached = 0;
    for (size_t i = 0; i < std::size(kGetterNamesByDispid); ++i) {
        const std::string name = kGetterNamesByDispid[i];
        SCOPED_TRACE(name);
        com::DISPID id = 0;
        ASSERT_EQ(engine->GetIDsOfNames(name, &id), com::S_OK);
        // The number is 1000 plus the position: Accounts is 1000, Configurations, at index 40, is
        // 1040, and PreviousCycleCut, the last, is 1086. A new name must therefore go at the end;
        // put in the middle, it would renumber those after it.
        EXPECT_EQ(id, static_cast<com::DISPID>(1000 + i));
        // The table has to keep the same order, because the checks below use the same index to
        // read a getter's kind.
        EXPECT_EQ(EngineGetters()[i].name, "get_" + name);
        const com::DispParams params = com::DispParams::InOrder(DispatchArgs(name));
        // All three results stay held until the end of the pass. Without that, a new object could
        // be given the address of one just freed, and the pointer comparisons would mean nothing.
        Variant byNumber, again, byName;
        const HRESULT hr = engine->Invoke(id, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, params, &byNumber);
        // The repeated call and the call by name must give the same result code as the first,
        // failures included.
        ASSERT_EQ(engine->Invoke(id, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, params, &again), hr);
        ASSERT_EQ(com::InvokeByName(engine, name, com::DISPATCH_PROPERTYGET, DispatchArgs(name), &byName), hr);
        EXPECT_EQ(engine_->LastResult(), hr);
        // Leaves the pass before the object checks, since this call has no object to compare.
        if (name == "PreviousCycleCut") {
            EXPECT_EQ(hr, DBO_E_FAIL) << "no cut before a missing date";
            continue;
        }
        ASSERT_EQ(hr, com::S_OK);
        ASSERT_TRUE(VariantDispatch(byNumber));
        const bool same = VariantDispatch(byNumber) == VariantDispatch(again);
        // CyclePeriodsByCycleAsc isn't of the Cached kind, yet it too returns the same object each
        // time, because it hands out the engine's CyclePeriods collection. It is therefore tested
        // with the cached getters but not counted with them.
        if (EngineGetters()[i].kind == EngineGetterKind::Cached || name == "CyclePeriodsByCycleAsc") {
            cached += EngineGetters()[i].kind == EngineGetterKind::Cached;
            EXPECT_TRUE(same) << "the engine's own object every time";
            EXPECT_EQ(VariantDispatch(byNumber), VariantDispatch(byName));
        } else {
            EXPECT_FALSE(same) << "a new object every call";
            EXPECT_NE(VariantDispatch(byNumber), VariantDispatch(byName));
        }
    }
    // Of the 87 getters 45 are cached. The figure is fixed here so that a getter can't change its
    // kind unnoticed, which would change how long its objects live and whether clients share them.
    EXPECT_EQ(cached, 45);
    // The interface's own getters hand out the objects dispatch did: nothing new is made.
    const long live = FrameworkModule()->LiveObjects();
    // Each cached collection already exists from the dispatch calls, so a direct call must find
    // it. If the two routes kept separate caches, the live count would grow in this loop.
    for (const EngineGetter& g : EngineGetters()) {
        if (g.kind != EngineGetterKind::Cached) continue;
        SCOPED_TRACE(g.name);
        EXPECT_EQ(Probes().at(g.name)(engine_.Get()), Outcome(com::S_OK, true));
    }
    EXPECT_EQ(FrameworkModule()->LiveObjects(), live);
    Variant periods, ordered;
    ASSERT_EQ(com::InvokeByName(engine, "CyclePeriods", com::DISPATCH_PROPERTYGET, {}, &periods), com::S_OK);
    ASSERT_EQ(com::InvokeByName(engine, "CyclePeriodsByCycleAsc", com::DISPATCH_PROPERTYGET, {}, &ordered), com::S_OK);
    // As both names lead to one object, the ordering set through CyclePeriodsByCycleAsc is also
    // what a client holding CyclePeriods sees.
    EXPECT_EQ(VariantDispatch(periods), VariantDispatch(ordered)) << "one collection, ordered by cycle name";
    // Without a place for the object every getter refuses, by its own path.
    com::IDispatch** none = nullptr;
    // The calls cover different shapes: no arguments, one argument, a filter and six arguments.
    // Each must check the output pointer before writing to it.
    EXPECT_EQ(engine_->get_Accounts(none), com::E_POINTER);
    EXPECT_EQ(engine_->get_TimeConverter(none), com::E_POINTER);
    EXPECT_EQ(engine_->get_MeteredReads(L(7), none), com::E_POINTER);
    EXPECT_EQ(engine_->get_ImportsByStatus(L(1), none), com::E_POINTER);
    EXPECT_EQ(engine_->get_ChannelValidations(V(), V(), V(), V(), V(), V(), none), com::E_POINTER);
    // GetPremises has no entry in kGetterNamesByDispid, so the loops above don't reach it and its
    // null check is tested here.
    EXPECT_EQ(engine_->GetPremises(none), com::E_POINTER);
}

// Each test runs once on SQLite and once on PostgreSQL, with the backend's name at the end of the
// test name, so a failure shows which one it belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, EngineGettersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
