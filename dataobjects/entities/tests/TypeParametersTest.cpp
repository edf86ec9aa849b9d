// The enumerations of the type library and the per-type parameters the
// generated type table holds, each against its table as the layer documents it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dataobjects/core/Results.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/EntityTypes.h"

using namespace tessor;

namespace {

// Compares the type library's constants and the generated type table with expected values written
// out by hand, without opening a database. The first test checks each table number, then the set
// of distinct values. The second finds each collection's entry by name and compares its settings,
// turning the mask of hidden record members into a string of y and n letters. A deliberate change
// to the enumeration or the generated table has to be repeated in the rows here, and in the row
// counts when an entry is added or removed.
struct TableNumber {
    const char* name;
    std::int32_t value;
    std::int32_t expected;
};
// Writes the name once and uses it both as text for the failure message and as the constant:
// TN(TN_TAX, 47) becomes TableNumber{"TN_TAX", TN_TAX, 47}.
#define TN(n, v) TableNumber{#n, n, v}

TEST(Enumerations, TableNumbersAreTheSeventyNineNamesWithTheirValues) {
    // Some names share a number on purpose: six names have 3, two have 16 and two have 32. Rows
    // are therefore told apart by name, not by value.
    const TableNumber cases[] = {
    TN(TN_UNIQUEKEY, 1), TN(TN_GENERIC_TAB, 2), TN(TN_ACCOUNT, 3), TN(TN_CUSTOMER, 3), TN(TN_PREMISE, 3),
    TN(TN_RECORDER, 3), TN(TN_VENDOR, 3), TN(TN_GROUPHEADER, 3), TN(TN_REPORTDEF, 4), TN(TN_DATACUT, 5),
    TN(TN_EXPORT, 6), TN(TN_IMPORT, 7), TN(TN_CHANNELCUT, 9), TN(TN_OBSOLETE4, 11), TN(TN_OBSOLETE2, 12),
    TN(TN_CYCLECUT, 13), TN(TN_RIGHTSGROUP, 14), TN(TN_CYCLE, 15), TN(TN_CUSTOMERCYCLE, 16), TN(TN_ENTITYCYCLE, 16),
    TN(TN_CYCLEPERIOD, 17), TN(TN_METEREDREAD, 18), TN(TN_SYSTEMUSER, 19), TN(TN_CHANCUTHDR, 20),
    TN(TN_VALWARNING, 21), TN(TN_INTERVALDAY, 22), TN(TN_CHANNEL, 23), TN(TN_BILL, 24), TN(TN_ADDRESS, 25),
    TN(TN_TASKID, 26), TN(TN_BILLDETAIL, 27), TN(TN_OBSOLETE3, 28), TN(TN_RATE, 29), TN(TN_RATEASSIGNMENT, 30),
    TN(TN_EVENTQUEUE, 31), TN(TN_CONTRACTPARAM, 32), TN(TN_CONTRACT, 32), TN(TN_RPTTIMELINESSSUMMARY, 33),
    TN(TN_RPTVALRESULTSSUMMARY, 34), TN(TN_RATESBASESECURITY, 35), TN(TN_STREAM, 36), TN(TN_METERPOINT, 37),
    TN(TN_CHARGETYPE, 38), TN(TN_CHARGE, 39), TN(TN_CALCGROUP, 40), TN(TN_ENTITYEVENT, 41), TN(TN_EXTERNALBILL, 42),
    TN(TN_ARTYPE, 43), TN(TN_BILLPAYHISTORY, 44), TN(TN_INVOICENUMBER, 45), TN(TN_TAXGROUP, 46), TN(TN_TAX, 47),
    TN(TN_FORMATGROUP, 48), TN(TN_BILLFORMAT, 49), TN(TN_VOLUNTARYCURTAILMENT, 50), TN(TN_CHANNELVALIDATION, 51),
    TN(TN_CALCQUEUEITEM, 52), TN(TN_PROFILETYPE, 53), TN(TN_PROFILEDAYSET, 54), TN(TN_FILECREATEID, 55),
    TN(TN_EXPORTQUEUE, 56), TN(TN_STATISTIC, 57), TN(TN_EXPRESSION, 58), TN(TN_RTPCONTRACT, 59),
    TN(TN_RECORDERSOCKET, 60), TN(TN_SOCKETACCOUNT, 61), TN(TN_PASSWORD, 62), TN(TN_INTERVALEXISTENCE, 63),
    TN(TN_VALIDATIONSTATUS, 64), TN(TN_LOCATION, 65), TN(TN_NORMALIZATIONFACTOR, 66),
    TN(TN_NORMALIZATIONFACTORACCT, 67), TN(TN_CALCULATIONSTATUS, 68), TN(TN_VIRTUALCHANNEL, 69),
    TN(TN_CHANNELSPECIFIER, 70), TN(TN_CONTRIBUTOR, 71), TN(TN_CHANNELTIMERANGE, 72),
    TN(TN_EXTERNALBILLTEMPLATE, 73), TN(TN_INTERVALVERSIONLOG, 74),
    };
    // Guards against a row lost from the list above. A new name raises this count, and the count
    // of distinct values too if its number is new.
    ASSERT_EQ(std::size(cases), 79u);
    std::set<std::int32_t> values;
    for (const TableNumber& c : cases) {
        // A mismatch does not stop the loop, so one run reports every wrong constant by name.
        EXPECT_EQ(c.value, c.expected) << c.name;
        values.insert(c.value);
    }
    // The 79 names lose 5 repeats of 3, one of 16 and one of 32, which leaves 72 distinct numbers.
    EXPECT_EQ(values.size(), 72u);
    // The numbers run from 1 to 74, and 8 and 10 are the two gaps; 74 less 2 gives the 72 above.
    EXPECT_EQ(values.count(8), 0u);
    EXPECT_EQ(values.count(10), 0u);
    // Every value travels to an Oracle id function as a signed 8-bit number.
    EXPECT_LE(*values.rbegin(), 127);
    EXPECT_EQ(MAX_NUM_STAGES, 5);
}
#undef TN

// One type's settings: its collection's table number, begin mode, whether it
// opens its own insert cursor and publishes NewIDs, and which of get_UID,
// put_UID, get_ID, put_ID, Edit, Update and Delete its record's interface
// publishes ("-" where the record lies elsewhere).
struct TypeSettings {
    const char* collection;
    std::int32_t tableNumber;
    int beginMode;
    bool ownInsertCursor;
    bool newIds;
    // Seven letters in the fixed order UID, put UID, ID, put ID, Edit, Update, Delete, with y for
    // published and n for hidden.
    const char* published;
};

TEST(TypeParameters, TheGeneratedTableHoldsEachTypesSettings) {
    // Example: "ynynyyn" for Privileges means that both ids can be read but not set, that Edit and
    // Update are offered, and that Delete is not.
    const TypeSettings expected[] = {
    {"ARTypes", 43, 0, false, true, "nnnyyyy"},
    {"AlarmDefinitions", 0, 0, true, true, "nnnnyyy"},
    {"CalcQueueItems", 52, 0, true, true, "yynnyyy"},
    {"ChannelValidations", 51, 0, false, true, "nnnnyyy"},
    {"Charges", 39, 0, false, true, "yyyyyyy"},
    {"Configurations", 0, 0, false, true, "yyyyyyn"},
    {"ContractParams", 32, 0, false, true, "-------"},
    {"CycleChannels", 0, 0, false, true, "nnnnyyn"},
    {"CycleCuts", 13, 0, false, true, "yyyyyyy"},
    {"Cycles", 15, 0, false, true, "yyyyyyn"},
    {"DataCuts", 5, 0, false, true, "yyyyyyy"},
    {"DataStreams", 0, 0, false, false, "yyyyyyn"},
    {"EntityAttributes", 0, 0, false, true, "yyyyyyy"},
    {"EventLogs", 11, 0, true, true, "yyyyyyn"},
    {"EventQueues", 31, 0, false, true, "yyyyyyn"},
    {"ExportQueueGroups", 0, 0, false, true, "nnnyyyy"},
    {"ExportQueues", 56, 0, false, true, "nnnyyyy"},
    {"Exports", 6, 0, false, true, "yyyyyyn"},
    {"ExprElements", 0, 0, false, false, "nnnnyyy"},
    {"ExprHdrs", 58, 0, false, true, "nnnnyyy"},
    {"ExtChargeTypes", 0, 0, false, true, "nnnyyyy"},
    {"ExternalBillDetails", 0, 0, false, false, "nnnyyyy"},
    {"FormatGroups", 48, 0, false, true, "nnnyyyy"},
    {"GroupElements", 0, 0, false, false, "nnnnnnn"},
    {"GroupHeaders", 3, 0, false, true, "nnnnyyn"},
    {"HolidayDates", 0, 0, false, false, "nnnnyyn"},
    {"HolidayDefinitions", 0, 0, false, false, "yynnyyn"},
    {"Imports", 7, 0, false, true, "yyyyyyn"},
    {"MeterPoints", 0, 0, false, true, "yyyyyyy"},
    {"Privileges", 0, 0, false, true, "ynynyyn"},
    {"ProfileResultDays", 0, 0, true, false, "nnnnyyy"},
    {"ProfileResults", 0, 0, true, false, "nnnnyyy"},
    {"ProfileTypes", 53, 0, false, true, "yynnyyy"},
    {"RTPPrograms", 0, 0, false, false, "nnnnyyy"},
    {"Rates", 29, 0, false, true, "yyyyyyn"},
    {"RemittanceDetails", 0, 0, false, false, "nnnyyyy"},
    {"RevenueCodes", 0, 0, false, false, "nnnnyyy"},
    {"RptTimelinessSummarys", 33, 0, false, true, "yyyyyyn"},
    {"RptValResultSummarys", 34, 0, false, true, "yyyyyyn"},
    {"ServiceTypes", 0, 0, false, false, "nnnnyyy"},
    {"Sicnaics", 0, 0, false, false, "yyyynnn"},
    {"StatDetails", 0, 0, true, false, "nnnnyyy"},
    {"StatInfos", 0, 0, true, false, "nnnnyyy"},
    {"Statistics", 57, 0, false, true, "nnnnyyy"},
    {"SystemUserPreferences", 0, 0, false, true, "yyyyyyn"},
    {"SystemUsers", 19, 0, false, true, "yyyyyyn"},
    {"TaxGroupMaps", 0, 0, false, false, "nnnnnyy"},
    {"TaxGroups", 46, 0, false, true, "nnnnyyy"},
    {"TaxItems", 0, 0, false, false, "nnnnnyy"},
    {"TaxRates", 0, 0, false, false, "nnnnyyy"},
    {"Taxs", 47, 0, false, true, "nnnnyyy"},
    {"ValWarnings", 21, 0, true, true, "yyyyyyy"},
    {"Vendors", 0, 0, false, false, "nnnnyyn"},
    };
    // The count covers the rows written here, so it must change together with them.
    ASSERT_EQ(std::size(expected), 53u);
    // The order must match the letters of the published string, because the loop below builds its
    // text by walking this array.
    const std::uint32_t bits[] = {kMemberUID, kMemberPutUID, kMemberID, kMemberPutID,
                                  kMemberEdit, kMemberUpdate, kMemberDelete};
    for (const TypeSettings& e : expected) {
        SCOPED_TRACE(e.collection);
        const EntityType* t = FindEntityType(e.collection);
        // The entry is dereferenced next, so an unknown collection ends the test here, with its
        // name in the trace.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tableNumber, e.tableNumber);
        EXPECT_EQ(t->beginMode, e.beginMode);
        // The own field is a set of flags; the mask picks out this one, and any others are
        // ignored.
        EXPECT_EQ((t->own & kOwnInsertCursor) != 0, e.ownInsertCursor);
        EXPECT_EQ(t->newIdsPublished, e.newIds);
        // Only the record checks are skipped for such a row; its table number, begin mode, cursor
        // and id settings have already been compared.
        if (e.published[0] == '-') continue;
        std::string published;
        // The mask records what is hidden, so a set bit gives n and a clear one y.
        for (std::uint32_t b : bits) published += (t->hiddenRecordMembers & b) ? 'n' : 'y';
        EXPECT_EQ(published, e.published);
        // Delete is held twice in the entry, as a hidden-member bit and as this flag. Both are
        // compared with the seventh letter, so they cannot drift apart unnoticed.
        EXPECT_EQ(t->deletePublished, e.published[6] == 'y');
    }
}

}  // namespace
