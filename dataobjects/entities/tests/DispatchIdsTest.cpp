// The dispatch numbers and member order of the generated interfaces that a
// scripting client reaches by number: each member answers its number through
// GetIDsOfNames and stands at its place in the interface, and a call by
// number runs that member.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataobjects/entities/ExportQueues.gen.h"
#include "dataobjects/entities/GenSupport.h"
#include "dataobjects/entities/tests/EngineFixture.h"

using namespace tessor;
using com::Ptr;

namespace {

struct DispatchRow {
    const char* cls;  // the generated class publishing the interface
    const char* member;
    com::DISPID id;
    int position;  // among the interface's member names; -1: a collection's, after the template's
};

const DispatchRow kRows[] = {
    {"EntityAttribute", "UID", 101, 0},
    {"EntityAttribute", "ID", 102, 1},
    {"EntityAttribute", "Edit", 104, 2},
    {"EntityAttribute", "Update", 105, 3},
    {"EntityAttribute", "NameSpc", 1, 4},
    {"EntityAttribute", "EntityID", 2, 5},
    {"EntityAttribute", "GroupNum", 3, 6},
    {"EntityAttribute", "AttrID", 4, 7},
    {"EntityAttribute", "Count", 6, 8},
    {"EntityAttribute", "Type", 7, 9},
    {"EntityAttribute", "Description", 8, 10},
    {"EntityAttribute", "Value", 9, 11},
    {"EntityAttribute", "Delete", 106, 12},
    {"ExportQueue", "QueueID", 1, 0},
    {"ExportQueue", "Name", 2, 1},
    {"ExportQueue", "OutDir", 3, 2},
    {"ExportQueue", "FileType", 4, 3},
    {"ExportQueue", "AutoName", 5, 4},
    {"ExportQueue", "NameComponents", 6, 5},
    {"ExportQueue", "IntervalLength", 7, 6},
    {"ExportQueue", "SenderID", 8, 7},
    {"ExportQueue", "RecipientID", 9, 8},
    {"ExportQueue", "IncludeAll", 10, 9},
    {"ExportQueue", "Description", 11, 10},
    {"ExportQueue", "ID", 101, 11},
    {"ExportQueue", "Edit", 102, 12},
    {"ExportQueue", "Update", 103, 13},
    {"ExportQueue", "Delete", 104, 14},
    {"ExportQueue", "ExportQueueGroups", 105, 15},
    {"ExportQueue", "ClearAllGroups", 106, 16},
    {"ExportQueue", "Timing", 12, 17},
    {"ExportQueue", "FileOrganization", 13, 18},
    {"ExportQueue", "FixedTime", 14, 19},
    {"ExportQueue", "AdjustmentFactor", 15, 20},
    {"ExportQueueGroup", "QueueID", 1, 0},
    {"ExportQueueGroup", "GroupID", 2, 1},
    {"ExportQueueGroup", "ID", 101, 2},
    {"ExportQueueGroup", "Edit", 102, 3},
    {"ExportQueueGroup", "Update", 103, 4},
    {"ExportQueueGroup", "Delete", 104, 5},
    {"ExportQueueGroup", "GroupName", 105, 6},
    {"GroupHeader", "GroupID", 1, 0},
    {"GroupHeader", "Name", 2, 1},
    {"GroupHeader", "Type", 3, 2},
    {"GroupHeader", "Description", 4, 3},
    {"GroupHeader", "Elements", 101, 4},
    {"GroupHeader", "Recorders", 102, 5},
    {"GroupHeader", "Accounts", 103, 6},
    {"GroupHeader", "Customers", 104, 7},
    {"GroupHeader", "ClearAllElements", 105, 8},
    {"GroupHeader", "Edit", 106, 9},
    {"GroupHeader", "Update", 107, 10},
    {"GroupHeader", "Function", 5, 11},
    {"HolidayDefinition", "UID", 101, 0},
    {"HolidayDefinition", "Edit", 102, 1},
    {"HolidayDefinition", "Update", 103, 2},
    {"HolidayDefinition", "Name", 1, 3},
    {"HolidayDefinition", "ClearAllElements", 104, 4},
    {"HolidayDefinition", "Dates", 105, 5},
    {"HolidayDate", "Edit", 101, 0},
    {"HolidayDate", "Update", 102, 1},
    {"HolidayDate", "HolidayDefinitionID", 1, 2},
    {"HolidayDate", "HolidayDate", 2, 3},
    {"HolidayDate", "Description", 3, 4},
    {"ExternalBill", "EBID", 1, 0},
    {"ExternalBill", "AID", 2, 1},
    {"ExternalBill", "TimeStart", 3, 2},
    {"ExternalBill", "TimeEnd", 4, 3},
    {"ExternalBill", "BillDate", 5, 4},
    {"ExternalBill", "InvoiceNum", 6, 5},
    {"ExternalBill", "CTimeStart", 7, 6},
    {"ExternalBill", "CTimeEnd", 8, 7},
    {"ExternalBill", "DateDue", 9, 8},
    {"ExternalBill", "Status", 10, 9},
    {"ExternalBill", "BillID", 11, 10},
    {"ExternalBill", "BilledStatus", 12, 11},
    {"ExternalBill", "UDCCode", 13, 12},
    {"ExternalBill", "ID", 101, 13},
    {"ExternalBill", "Edit", 102, 14},
    {"ExternalBill", "Update", 103, 15},
    {"ExternalBill", "Delete", 104, 16},
    {"ExternalBill", "Details", 105, 17},
    {"ExternalBill", "FinalFlag", 14, 18},
    {"ExternalBill", "InvoiceFlag", 15, 19},
    {"ExternalBill", "ServiceType", 16, 20},
    {"ExternalBill", "ReadyToBill", 17, 21},
    {"ExternalBillDetail", "EBID", 1, 0},
    {"ExternalBillDetail", "EOID", 2, 1},
    {"ExternalBillDetail", "IID", 3, 2},
    {"ExternalBillDetail", "EIID", 4, 3},
    {"ExternalBillDetail", "IsBillable", 5, 4},
    {"ExternalBillDetail", "IsTaxable", 6, 5},
    {"ExternalBillDetail", "IsDetail", 7, 6},
    {"ExternalBillDetail", "ProductDescription", 8, 7},
    {"ExternalBillDetail", "UnitCount", 9, 8},
    {"ExternalBillDetail", "UnitCost", 10, 9},
    {"ExternalBillDetail", "Total", 11, 10},
    {"ExternalBillDetail", "UOM", 12, 11},
    {"ExternalBillDetail", "SubIID", 13, 12},
    {"ExternalBillDetail", "ID", 101, 13},
    {"ExternalBillDetail", "Edit", 102, 14},
    {"ExternalBillDetail", "Update", 103, 15},
    {"ExternalBillDetail", "Delete", 104, 16},
    {"ExternalBillDetail", "DateStart", 14, 17},
    {"ExternalBillDetail", "DateEnd", 15, 18},
    {"ExternalBillDetails", "_NewEnum", -4, -1},
    {"ExternalBillDetails", "Item", 0, -1},
    {"ExternalBillDetails", "Count", 1, -1},
    {"ExternalBillDetails", "NewIterator", 2, -1},
    {"ExternalBillDetails", "ItemByWholeKey", 3, -1},
    {"ExtChargeType", "ITACode", 1, 0},
    {"ExtChargeType", "ChargeCode", 2, 1},
    {"ExtChargeType", "ChargeDesc", 3, 2},
    {"ExtChargeType", "BillDisplay", 4, 3},
    {"ExtChargeType", "Description", 5, 4},
    {"ExtChargeType", "IID", 6, 5},
    {"ExtChargeType", "SubIID", 7, 6},
    {"ExtChargeType", "FmtGrpID", 8, 7},
    {"ExtChargeType", "IsBillable", 9, 8},
    {"ExtChargeType", "IsDetail", 10, 9},
    {"ExtChargeType", "VendorName", 11, 10},
    {"ExtChargeType", "ID", 101, 11},
    {"ExtChargeType", "Edit", 102, 12},
    {"ExtChargeType", "Update", 103, 13},
    {"ExtChargeType", "Delete", 104, 14},
    {"FormatGroup", "GroupID", 1, 0},
    {"FormatGroup", "Description", 2, 1},
    {"FormatGroup", "ID", 101, 2},
    {"FormatGroup", "Edit", 102, 3},
    {"FormatGroup", "Update", 103, 4},
    {"FormatGroup", "Delete", 104, 5},
    {"Account", "UID", 1, 0},
    {"Account", "ID", 2, 1},
    {"Account", "Edit", 4, 2},
    {"Account", "Update", 5, 3},
    {"Account", "Name", 6, 4},
    {"Account", "CID", 7, 5},
    {"Account", "FirstName", 8, 6},
    {"Account", "LastName", 9, 7},
    {"Account", "DateStart", 10, 8},
    {"Account", "DateEnd", 11, 9},
    {"Account", "Addresses", 12, 10},
    {"Account", "Channels", 13, 11},
    {"Account", "FetchIntervalRange", 14, 12},
    {"Account", "FetchIntervalDaysObsolete", 15, 13},
    {"Account", "Recorders", 16, 14},
    {"Account", "AllChannels", 17, 15},
    {"Account", "ExternalID", 18, 16},
    {"Account", "TotalizedExpression", 19, 17},
    {"Account", "RateAssignments", 200, 18},
    {"Account", "RateAssignment", 201, 19},
    {"Account", "MeteredReads", 202, 20},
    {"Account", "EntityCycles", 203, 21},
    {"Account", "Cycle", 204, 22},
    {"Account", "FetchIntervalDays", 20, 23},
    {"Account", "EntityStreams", 205, 24},
    {"Account", "EntityClass", 206, 25},
    {"Account", "MeteredReadsByDate", 207, 26},
    {"Account", "EntityEvents", 208, 27},
    {"Account", "BillReportID", 21, 28},
    {"Account", "HoldStatus", 22, 29},
    {"Account", "BillSolo", 23, 30},
    {"Account", "EAcctID", 24, 31},
    {"Account", "CustAttr1", 25, 32},
    {"Account", "CustAttr2", 26, 33},
    {"Account", "CustAttr3", 27, 34},
    {"Account", "CustAttr4", 28, 35},
    {"Account", "Balance", 29, 36},
    {"Account", "Comment", 30, 37},
    {"Account", "UnresolvedBillPayHistorys", 209, 38},
    {"Account", "Remittances", 210, 39},
    {"Account", "ARTotals", 211, 40},
    {"Account", "Bills", 212, 41},
    {"Account", "ExternalBills", 213, 42},
    {"Account", "Streams", 214, 43},
    {"Account", "GroupTag", 31, 44},
    {"Account", "RateAssignmentByServiceType", 215, 45},
    {"Account", "RateAssignmentByAccountService", 216, 46},
    {"Account", "RTPContracts", 217, 47},
    {"Account", "GetRTPData", 218, 48},
    {"Account", "GetIntervalData", 219, 49},
    {"Account", "SiteContactGID", 32, 50},
    {"Account", "UtilityContactGID", 33, 51},
    {"Account", "DailyUnitsOfProd", 34, 52},
    {"Account", "SicNaicID", 35, 53},
    {"Account", "PID", 36, 54},
    {"Account", "CustomerID", 37, 55},
    {"Account", "SIC", 38, 56},
    {"Account", "NAICS", 39, 57},
    {"Account", "EntityStreamsByTypeID", 220, 58},
    {"Account", "GetRTP_UOM", 221, 59},
};

const gen::ClassInfo* ClassNamed(const std::string& name) {
    for (const gen::ClassInfo* c : gen::EntityClasses())
        if (name == c->name) return c;
    return nullptr;
}

// The member names of the class's interface in order, a get and a put of one name once.
std::vector<std::string> MemberNames(const gen::ClassInfo& info) {
    std::vector<std::string> names;
    for (size_t i = 0; i < info.memberCount; ++i)
        if (std::find(names.begin(), names.end(), info.members[i].name) == names.end())
            names.push_back(info.members[i].name);
    return names;
}

TEST(DispatchIds, EveryMemberAnswersItsNumberAtItsPlace) {
    for (const DispatchRow& row : kRows) {
        SCOPED_TRACE(std::string(row.cls) + "." + row.member);
        const gen::ClassInfo* info = ClassNamed(row.cls);
        ASSERT_NE(info, nullptr);
        Ptr<com::IClassFactory> factory = info->factory(nullptr);
        Ptr<com::IDispatch> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, com::IDispatch::kIid, object.PutVoid()), com::S_OK);
        com::DISPID id = -99;
        ASSERT_EQ(object->GetIDsOfNames(row.member, &id), com::S_OK);
        EXPECT_EQ(id, row.id);
        if (row.position < 0) continue;
        const std::vector<std::string> names = MemberNames(*info);
        const auto at = std::find(names.begin(), names.end(), row.member);
        EXPECT_EQ(at - names.begin(), row.position);
    }
    // Every member of each listed record interface has its row.
    std::vector<std::string> classes;
    for (const DispatchRow& row : kRows)
        if (row.position >= 0 && std::find(classes.begin(), classes.end(), row.cls) == classes.end())
            classes.push_back(row.cls);
    for (const std::string& cls : classes) {
        SCOPED_TRACE(cls);
        const size_t listed = static_cast<size_t>(std::count_if(
            std::begin(kRows), std::end(kRows), [&](const DispatchRow& r) { return cls == r.cls; }));
        EXPECT_EQ(MemberNames(*ClassNamed(cls)).size(), listed);
    }
}

// A client calling a loaded queue by number: 106 clears its groups and keeps
// the queue, 104 deletes it.
class DispatchByNumber : public entitytest::EngineFixture {};

TEST_P(DispatchByNumber, AQueueClearsItsGroupsAt106AndIsDeletedAt104) {
    Run("insert into ExportQueue (eqid, name, includeall) values (130, 'all', 1), (140, 'kept', 0)");
    Run("insert into ExportQueueGroup (eqid, gid) values (130, 500), (130, 501), (140, 502)");
    Ptr<IExportQueues> queues = Got<IExportQueues>(&DataEngine::get_ExportQueues);
    ASSERT_TRUE(queues);
    Ptr<IExportQueue> queue;
    ASSERT_EQ(queues->get_Item(Variant(std::int32_t{130}), queue.Put()), com::S_OK);
    Ptr<com::IDispatch> d = queue.As<com::IDispatch>();
    ASSERT_EQ(d->Invoke(106, com::IID_NULL, 0, com::DISPATCH_METHOD, com::DispParams::InOrder({}), nullptr),
              com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ExportQueueGroup where eqid = 130"), "0");
    EXPECT_EQ(Scalar("select count(*) from ExportQueueGroup where eqid = 140"), "1");
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 130"), "1");
    ASSERT_EQ(d->Invoke(104, com::IID_NULL, 0, com::DISPATCH_METHOD, com::DispParams::InOrder({}), nullptr),
              com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 130"), "0");
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 140"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, DispatchByNumber,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
