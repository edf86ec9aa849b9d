#include "dataobjects/framework/EntityTypes.h"

#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

namespace {

constexpr std::uint32_t gU = kMemberUID, pU = kMemberPutUID, gI = kMemberID, pI = kMemberPutID, E = kMemberEdit,
                        P = kMemberUpdate, D = kMemberDelete;
constexpr std::uint32_t UIDs = gU | pU | gI, KEYS = gU | pU | gI | pI, ALL = KEYS | E | P | D;
constexpr bool pub = true, hid = false;

#define TN(n) n, #n

const EntityType kTypes[] = {
    {"ARTypes", "ARType", TN(TN_ARTYPE), 0, pub, pub, UIDs, 0, "DataEngine"},
    {"AccountARTotals", "AccountARTotal", 0, nullptr, 0, hid, pub, UIDs, 0, "Account, Customer, DataEngine"},
    {"Accounts", "Account", TN(TN_ACCOUNT), 0, pub, hid, D, 0, "Customer, DataEngine, GroupHeader, Premise"},
    {"Addresses", "Address", TN(TN_ADDRESS), 0, pub, hid, D, kOwnSetKey, "Account, Customer, Premise"},
    {"AlarmDefinitions", "AlarmDefinition", 0, nullptr, 0, pub, pub, KEYS, kOwnInsertCursor, "DataEngine"},
    {"BillDetails", "BillDetail", TN(TN_BILLDETAIL), 0, pub, hid, gI | pI | D, 0, "Bill"},
    {"BillPayHistorys", "BillPayHistory", TN(TN_BILLPAYHISTORY), 0, hid, pub, UIDs, 0, "Account, Customer, DataEngine"},
    {"Bills", "Bill", TN(TN_BILL), 0, pub, pub, gI | pI, 0, "Account, Customer, DataEngine"},
    {"CalcQueueItems", "CalcQueueItem", TN(TN_CALCQUEUEITEM), 0, pub, pub, gI | pI, kOwnInsertCursor, "DataEngine"},
    {"CalculateDays", "CalculateDay", 0, nullptr, 0, hid, hid, ALL, kOpensNoCursor | kCollectionExtraVirtual,
     "DataEngine"},
    {"ChanCutHdrs", "ChanCutHdr", TN(TN_CHANCUTHDR), 0, pub, hid, D, kOwnGetItem, "ChannelCut"},
    {"ChannelCuts", "ChannelCut", TN(TN_CHANNELCUT), 0, pub, pub, 0, 0, "Channel, DataCut, DataEngine"},
    {"ChannelTypes", "ChannelType", 0, nullptr, 0, pub, hid, ALL, 0, "DataEngine"},
    {"ChannelValidations", "ChannelValidation", TN(TN_CHANNELVALIDATION), 0, pub, pub, KEYS, kOwnSetKey,
     "DataEngine"},
    {"Channels", "Channel", TN(TN_CHANNEL), 0, pub, hid, pU | gI | pI | D,
     kOwnGetCount | kOwnGetItem | kOwnSetKey | kRecordExtraVirtual, "Account, IntervalDays, Recorder"},
    {"ChargeTypes", "ChargeType", TN(TN_CHARGETYPE), 0, pub, pub, KEYS, 0, "DataEngine"},
    {"Charges", "Charge", TN(TN_CHARGE), 0, pub, pub, 0, 0, "DataEngine"},
    {"Configurations", "Configuration", 0, nullptr, 0, pub, hid, D, kOwnGetCount, "DataEngine"},
    {"ContractParams", "ContractParam", TN(TN_CONTRACTPARAM), 0, pub, hid, D, 0, "RateAssignment"},
    {"Customers", "Customer", TN(TN_CUSTOMER), 0, pub, hid, D, 0, "DataEngine, GroupHeader"},
    {"CycleChannels", "CycleChannel", 0, nullptr, 0, pub, hid, KEYS | D, 0, "CycleCut"},
    {"CycleCuts", "CycleCut", TN(TN_CYCLECUT), 0, pub, pub, 0, kOwnSetKey, "CyclePeriod, DataEngine, Recorder"},
    {"CyclePeriods", "CyclePeriod", TN(TN_CYCLEPERIOD), 0, pub, hid, gI | pI | D, kOwnSetKey, "Cycle, DataEngine"},
    {"Cycles", "Cycle", TN(TN_CYCLE), 0, pub, hid, D, 0, "DataEngine"},
    {"DataCuts", "DataCut", TN(TN_DATACUT), 0, pub, pub, 0, kOwnSetKey, "CycleCut, DataEngine, Recorder"},
    {"DataStreams", "DataStream", 0, nullptr, 0, hid, hid, D, 0, "DataEngine"},
    {"EntityAttributes", "EntityAttribute", 0, nullptr, 0, pub, pub, 0, 0, "DataEngine"},
    {"EntityCycles", "EntityCycle", TN(TN_ENTITYCYCLE), 0, pub, pub, KEYS, kOwnSetKey, "Account, Customer, DataEngine"},
    {"EntityEvents", "EntityEvent", 0, nullptr, 0, pub, pub, KEYS, 0, "Account, DataEngine"},
    {"EntityStreams", "EntityStream", 0, nullptr, 0, hid, pub, KEYS, 0, "Account, DataEngine"},
    {"EventLogs", "EventLog", TN(TN_OBSOLETE4), 0, pub, hid, D, kOwnInsertCursor, "DataEngine"},
    {"EventQueues", "EventQueue", TN(TN_EVENTQUEUE), 0, pub, hid, D, 0, "DataEngine"},
    {"ExportQueueGroups", "ExportQueueGroup", 0, nullptr, 0, pub, pub, UIDs, 0, "ExportQueue"},
    {"ExportQueues", "ExportQueue", TN(TN_EXPORTQUEUE), 0, pub, pub, UIDs, 0, "DataEngine, Recorder"},
    {"Exports", "Export", TN(TN_EXPORT), 0, pub, hid, D, 0, "DataEngine"},
    {"ExprElements", "ExprElement", 0, nullptr, 0, hid, pub, KEYS, 0, "DataEngine, ExprHdr"},
    {"ExprHdrs", "ExprHdr", TN(TN_EXPRESSION), 0, pub, pub, KEYS, 0, "DataEngine, Statistic"},
    {"ExtChargeTypes", "ExtChargeType", 0, nullptr, 0, pub, pub, UIDs, 0, "DataEngine"},
    {"ExternalBillDetails", "ExternalBillDetail", 0, nullptr, 0, hid, pub, UIDs, 0, "ExternalBill"},
    {"ExternalBills", "ExternalBill", 0, nullptr, 0, hid, pub, UIDs, 0, "Account"},
    {"FormatGroups", "FormatGroup", TN(TN_FORMATGROUP), 0, pub, pub, UIDs, 0, "DataEngine"},
    {"GroupElements", "GroupElement", 0, nullptr, 0, hid, hid, ALL, 0, "DataEngine, GroupHeader"},
    {"GroupHeaders", "GroupHeader", TN(TN_GROUPHEADER), 0, pub, hid, KEYS | D, 0, "DataEngine"},
    {"HolidayDates", "HolidayDate", 0, nullptr, 0, hid, hid, KEYS | D, 0, "HolidayDefinition"},
    {"HolidayDefinitions", "HolidayDefinition", 0, nullptr, 0, hid, hid, gI | pI | D, 0, "DataEngine"},
    {"Imports", "Import", TN(TN_IMPORT), 0, pub, hid, D, 0, "DataEngine"},
    {"IntervalDays", "IntervalDay", TN(TN_INTERVALDAY), 1, pub, hid, gI | pI | D, kOwnGetItem | kOwnOnBegin | kOwnSetKey,
     "Account, Recorder"},
    {"MeterPoints", "MeterPoint", 0, nullptr, 0, pub, pub, 0, kOwnSetKey, "Recorder"},
    {"MeteredReads", "MeteredRead", TN(TN_METEREDREAD), 0, pub, pub, 0, 0, "Account, DataEngine, Recorder"},
    {"Premises", "Premise", TN(TN_PREMISE), 0, pub, hid, D, 0, "Customer"},
    {"Privileges", "Privilege", 0, nullptr, 0, pub, hid, pU | pI | D, kOwnGetCount | kOwnSetKey, "DataEngine, SystemUser"},
    {"ProfileResultDays", "ProfileResultDay", 0, nullptr, 0, hid, pub, KEYS, kOwnInsertCursor, "DataEngine, ProfileResult"},
    {"ProfileResults", "ProfileResult", 0, nullptr, 0, hid, pub, KEYS, kOwnInsertCursor, "DataEngine"},
    {"ProfileTypes", "ProfileType", TN(TN_PROFILETYPE), 0, pub, pub, gI | pI, 0, "DataEngine"},
    {"RTPContracts", "RTPContract", TN(TN_RTPCONTRACT), 0, pub, pub, KEYS, 0, "Account"},
    {"RTPPrograms", "RTPProgram", 0, nullptr, 0, hid, pub, KEYS, 0, "RTPContract"},
    {"RateAssignments", "RateAssignment", TN(TN_RATEASSIGNMENT), 0, pub, hid, D, kOwnGetItem, "Account"},
    {"Rates", "Rate", TN(TN_RATE), 0, pub, hid, D, 0, "DataEngine"},
    {"Recorders", "Recorder", TN(TN_RECORDER), 0, pub, hid, KEYS | D, 0, "Account, Customer, DataEngine, GroupHeader"},
    {"RemittanceDetails", "RemittanceDetail", 0, nullptr, 0, hid, pub, UIDs, 0, "DataEngine, Remittance"},
    {"Remittances", "Remittance", TN(TN_BILL), 0, pub, pub, UIDs, 0, "Account, Customer, DataEngine"},
    {"RevenueCodes", "RevenueCode", 0, nullptr, 0, hid, pub, KEYS, 0, "DataEngine"},
    {"RptTimelinessSummarys", "RptTimelinessSummary", TN(TN_RPTTIMELINESSSUMMARY), 0, pub, hid, D, 0, "DataEngine"},
    {"RptValResultSummarys", "RptValResultSummary", TN(TN_RPTVALRESULTSSUMMARY), 0, pub, hid, D, 0, "DataEngine"},
    {"ServiceTypes", "ServiceType", 0, nullptr, 0, hid, pub, KEYS, 0, "DataEngine"},
    {"Sicnaics", "Sicnaic", 0, nullptr, 0, hid, hid, E | P | D, 0, "DataEngine"},
    {"StatDetails", "StatDetail", 0, nullptr, 0, hid, pub, KEYS, kOwnInsertCursor, "DataEngine, Statistic"},
    {"StatInfos", "StatInfo", 0, nullptr, 0, hid, pub, KEYS, kOwnInsertCursor, "DataEngine, Statistic"},
    {"Statistics", "Statistic", TN(TN_STATISTIC), 0, pub, pub, KEYS, 0, "DataEngine"},
    {"SystemUserPreferences", "SystemUserPreference", 0, nullptr, 0, pub, hid, D, 0, "DataEngine, SystemUser"},
    {"SystemUsers", "SystemUser", TN(TN_SYSTEMUSER), 0, pub, hid, D, 0, "DataEngine"},
    {"TaxGroupMaps", "TaxGroupMap", 0, nullptr, 0, hid, pub, KEYS | E, 0, "TaxGroup"},
    {"TaxGroups", "TaxGroup", TN(TN_TAXGROUP), 0, pub, pub, KEYS, 0, "DataEngine, Tax"},
    {"TaxItems", "TaxItem", 0, nullptr, 0, hid, pub, KEYS | E, 0, "Tax"},
    {"TaxRates", "TaxRate", 0, nullptr, 0, hid, pub, KEYS, kCollectionExtraVirtual, "Tax"},
    {"Taxs", "Tax", TN(TN_TAX), 0, pub, pub, KEYS, 0, "DataEngine, TaxGroup"},
    {"ValWarnings", "ValWarning", TN(TN_VALWARNING), 0, pub, pub, 0, kOwnInsertCursor, "CycleCut, DataEngine"},
    {"Vendors", "Vendor", 0, nullptr, 0, hid, hid, KEYS | D, 0, "DataEngine"},
    {"VirtualChannels", "VirtualChannel", 0, nullptr, 0, hid, pub, KEYS, 0, "Channel, DataEngine, Recorder"},
};

#undef TN

}  // namespace

std::span<const EntityType> EntityTypes() { return kTypes; }

const EntityType* FindEntityType(std::string_view collection) {
    for (const EntityType& t : kTypes)
        if (collection == t.collection) return &t;
    return nullptr;
}

}  // namespace tessor
