/*
 * Checks the static table of entity types row by row and as a whole, then checks that two concrete
 * classes behave as their row says. Most checks filter the table with a predicate and compare the
 * collection names that pass with a literal set, so a row that gains or loses a property shows up
 * by name. The rest look rows up through FindEntityType. A change to a row's table number, flags
 * or hidden members therefore has to be matched by the set here that lists it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dataobjects/framework/Configuration.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/framework/EntityTypes.h"

using namespace tessor;

namespace {

// Takes a plain function pointer, so the lambdas passed in must capture nothing. The names go into
// a set, which makes the comparison independent of the order of rows in the table.
std::set<std::string> Collections(bool (*pick)(const EntityType&)) {
    std::set<std::string> names;
    for (const EntityType& t : EntityTypes())
        if (pick(t)) names.insert(t.collection);
    return names;
}

TEST(EntityTypes, TheTableHoldsSeventyNineDistinctPairs) {
    ASSERT_EQ(EntityTypes().size(), 79u);
    std::set<std::string> collections, records;
    for (const EntityType& t : EntityTypes()) {
        collections.insert(t.collection);
        records.insert(t.record);
        // Compares addresses, so the lookup must hand back the table's own row and not a copy. Two
        // rows with the same collection name would fail here as well, since one lookup cannot
        // return both.
        EXPECT_EQ(FindEntityType(t.collection), &t);
        EXPECT_NE(std::string(t.returnedBy), "") << t.collection;
    }
    EXPECT_EQ(collections.size(), 79u);
    EXPECT_EQ(records.size(), 79u);
    EXPECT_EQ(FindEntityType("Nothing"), nullptr);
}

TEST(EntityTypes, ThirtyFiveTypesHaveNoTableNumber) {
    // These 35 names out of 79 leave 44 types that carry a table number.
    const std::set<std::string> expected = {
        "AccountARTotals", "AlarmDefinitions", "CalculateDays", "ChannelTypes", "Configurations", "CycleChannels",
        "DataStreams", "EntityAttributes", "EntityEvents", "EntityStreams", "ExportQueueGroups", "ExprElements",
        "ExtChargeTypes", "ExternalBillDetails", "ExternalBills", "GroupElements", "HolidayDates",
        "HolidayDefinitions", "MeterPoints", "Privileges", "ProfileResultDays", "ProfileResults", "RTPPrograms",
        "RemittanceDetails", "RevenueCodes", "ServiceTypes", "Sicnaics", "StatDetails", "StatInfos",
        "SystemUserPreferences", "TaxGroupMaps", "TaxItems", "TaxRates", "Vendors", "VirtualChannels"};
    EXPECT_EQ(Collections([](const EntityType& t) { return t.tableNumber == 0; }), expected);
    // Number and name go together: a row has either both or neither, with 0 and a null pointer as
    // the absent values. Code that finds a nonzero number may then read the name.
    for (const EntityType& t : EntityTypes())
        EXPECT_EQ(t.tableNumber == 0, t.tableName == nullptr) << t.collection;
}

TEST(EntityTypes, SharedTableNumbersShareOneCounter) {
    EXPECT_EQ(Collections([](const EntityType& t) { return t.tableNumber == 3; }),
              (std::set<std::string>{"Accounts", "Customers", "GroupHeaders", "Premises", "Recorders"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return t.tableNumber == TN_BILL; }),
              (std::set<std::string>{"Bills", "Remittances"}));
    // Recorders is also in the set for number 3 above, so TN_RECORDER has to be 3, the counter
    // that Accounts, Customers, GroupHeaders and Premises use too.
    EXPECT_EQ(FindEntityType("Recorders")->tableNumber, TN_RECORDER);
    EXPECT_EQ(FindEntityType("EventLogs")->tableNumber, TN_OBSOLETE4);
    // A shared number carries the name of the constant, not one derived from the collection.
    EXPECT_EQ(std::string(FindEntityType("Remittances")->tableName), "TN_BILL");
    // Named in the enumeration, but their collections carry none.
    for (const char* c : {"EntityEvents", "ExternalBills", "MeterPoints", "Vendors", "VirtualChannels"})
        EXPECT_EQ(FindEntityType(c)->tableNumber, 0) << c;
}

TEST(EntityTypes, DeviationsFromTheTemplateAreWhereTheTableSays) {
    EXPECT_EQ(Collections([](const EntityType& t) { return t.beginMode == 1; }),
              (std::set<std::string>{"IntervalDays"}));
    // The field own is a set of bits, so each property is tested with a mask. One row can appear
    // in several lists: Channels has its own GetItem, GetCount and SetKey.
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOwnInsertCursor) != 0; }),
              (std::set<std::string>{"AlarmDefinitions", "CalcQueueItems", "EventLogs", "ProfileResultDays",
                                     "ProfileResults", "StatDetails", "StatInfos", "ValWarnings"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOwnGetItem) != 0; }),
              (std::set<std::string>{"ChanCutHdrs", "Channels", "IntervalDays", "RateAssignments"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOwnGetCount) != 0; }),
              (std::set<std::string>{"Channels", "Configurations", "Privileges"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOwnSetKey) != 0; }),
              (std::set<std::string>{"Addresses", "ChannelValidations", "Channels", "CycleCuts", "CyclePeriods",
                                     "DataCuts", "EntityCycles", "IntervalDays", "MeterPoints", "Privileges"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOwnOnBegin) != 0; }),
              (std::set<std::string>{"IntervalDays"}));
    EXPECT_EQ(Collections([](const EntityType& t) { return (t.own & kOpensNoCursor) != 0; }),
              (std::set<std::string>{"CalculateDays"}));
    EXPECT_EQ(Collections([](const EntityType& t) {
                  // Either bit is enough to be listed, so this set does not tell a collection's
                  // extra virtual from a record's.
                  return (t.own & (kCollectionExtraVirtual | kRecordExtraVirtual)) != 0;
              }),
              (std::set<std::string>{"CalculateDays", "Channels", "TaxRates"}));
    // The Delete column and the hidden members agree.
    for (const EntityType& t : EntityTypes())
        EXPECT_EQ(t.deletePublished, (t.hiddenRecordMembers & kMemberDelete) == 0) << t.collection;
}

TEST(EntityTypes, TheConfigurationClassesFollowTheirRow) {
    const EntityType& row = *FindEntityType("Configurations");
    EXPECT_EQ(std::string(row.record), "Configuration");
    com::Ptr<com::Counted<Configurations>> c = com::Counted<Configurations>::Create();
    EXPECT_EQ(c->TableNumber(), row.tableNumber);
    EXPECT_EQ(c->GetBeginMode(), row.beginMode);
    // Configurations is not among the rows with kOwnInsertCursor, so the class must offer no
    // insert cursor.
    EXPECT_EQ(c->OpenInsertCursor(3), nullptr);
    com::Ptr<com::Counted<Configuration>> r = com::Counted<Configuration>::Create();
    // What a record publishes is the full member mask with the row's hidden bits taken out.
    EXPECT_EQ(r->PublishedMembers(), kAllRecordMembers & ~row.hiddenRecordMembers);
    EXPECT_EQ(r->PublishedMembers() & kMemberDelete, 0u);
    com::DISPID id = 0;
    // A hidden member is refused at name lookup, so a late-bound caller never gets a number for
    // it, while Update on the same object still resolves.
    EXPECT_EQ(r->GetIDsOfNames("Delete", &id), com::DISP_E_UNKNOWNNAME) << "hidden";
    EXPECT_EQ(r->GetIDsOfNames("Update", &id), com::S_OK);
}

}  // namespace
