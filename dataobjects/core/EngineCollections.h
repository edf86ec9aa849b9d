#pragma once
// The engine's getters of collections: cached ones (made on first request,
// the same object every time, all rows), fresh ones (a new object per call)
// and filtered ones (a new object per call, selected by the arguments), the
// calculation object and a recorder's previous cycle cut. A getter whose
// class has not landed answers E_NOTIMPL; EngineGetters() says which have.
#include <cstdint>
#include <span>
#include <string>

#include "dataobjects/core/Results.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

class DataEngine;
class Configurations;
class GroupHeaders;
class GroupElements;
class ExportQueues;
class EventLogs;
class EventQueues;
class ExtChargeTypes;
class FormatGroups;
class Exports;
class Cycles;
class CyclePeriods;
class CycleCuts;
class EntityEvents;
class EntityStreams;
class Imports;
class Privileges;
class SystemUsers;
class SystemUserPreferences;
class Taxs;
class TaxGroups;
class Rates;
class Remittances;
class RemittanceDetails;
class RevenueCodes;
class RptTimelinessSummarys;
class RptValResultSummarys;
class DataStreams;
class ValWarnings;
class Vendors;
class ServiceTypes;
class Sicnaics;
class VirtualChannels;
struct IConfigurations;
class Recorders;
class ChannelCuts;
class DataCuts;
class Accounts;
class Customers;
class Premises;
class AccountARTotals;
class ARTypes;
class BillPayHistorys;
class AlarmDefinitions;
class MeteredReads;
class Bills;
class Charges;
class ChargeTypes;

struct IDataEngineCollections {
    // Cached: made on first request, the same object on every later one.
    virtual HRESULT get_Accounts(com::IDispatch** out) = 0;
    virtual HRESULT get_Customers(com::IDispatch** out) = 0;
    virtual HRESULT get_Bills(com::IDispatch** out) = 0;
    virtual HRESULT get_CycleCuts(com::IDispatch** out) = 0;
    virtual HRESULT get_ChannelCuts(com::IDispatch** out) = 0;
    virtual HRESULT get_DataCuts(com::IDispatch** out) = 0;
    virtual HRESULT get_Recorders(com::IDispatch** out) = 0;
    virtual HRESULT get_EventLogs(com::IDispatch** out) = 0;
    virtual HRESULT get_EventQueues(com::IDispatch** out) = 0;
    virtual HRESULT get_ValWarnings(com::IDispatch** out) = 0;
    virtual HRESULT get_Imports(com::IDispatch** out) = 0;
    virtual HRESULT get_Exports(com::IDispatch** out) = 0;
    virtual HRESULT get_Cycles(com::IDispatch** out) = 0;
    virtual HRESULT get_SystemUsers(com::IDispatch** out) = 0;
    virtual HRESULT get_SystemUserPreferences(com::IDispatch** out) = 0;
    virtual HRESULT get_Rates(com::IDispatch** out) = 0;
    virtual HRESULT get_Privileges(com::IDispatch** out) = 0;
    virtual HRESULT get_RptTimelinessSummarys(com::IDispatch** out) = 0;
    virtual HRESULT get_RptValResultSummarys(com::IDispatch** out) = 0;
    virtual HRESULT get_CyclePeriods(com::IDispatch** out) = 0;
    virtual HRESULT get_GroupHeaders(com::IDispatch** out) = 0;
    virtual HRESULT get_GroupElements(com::IDispatch** out) = 0;
    virtual HRESULT get_DataStreams(com::IDispatch** out) = 0;
    virtual HRESULT get_ChargeTypes(com::IDispatch** out) = 0;
    virtual HRESULT get_Charges(com::IDispatch** out) = 0;
    virtual HRESULT get_EntityEvents(com::IDispatch** out) = 0;
    virtual HRESULT get_Vendors(com::IDispatch** out) = 0;
    virtual HRESULT get_AccountARTotals(com::IDispatch** out) = 0;
    virtual HRESULT get_ARTypes(com::IDispatch** out) = 0;
    virtual HRESULT get_BillPayHistorys(com::IDispatch** out) = 0;
    virtual HRESULT get_Remittances(com::IDispatch** out) = 0;
    virtual HRESULT get_RemittanceDetails(com::IDispatch** out) = 0;
    virtual HRESULT get_RevenueCodes(com::IDispatch** out) = 0;
    virtual HRESULT get_EntityStreams(com::IDispatch** out) = 0;
    virtual HRESULT get_ServiceTypes(com::IDispatch** out) = 0;
    virtual HRESULT get_VirtualChannels(com::IDispatch** out) = 0;
    virtual HRESULT get_Taxs(com::IDispatch** out) = 0;
    virtual HRESULT get_TaxGroups(com::IDispatch** out) = 0;
    virtual HRESULT get_ExtChargeTypes(com::IDispatch** out) = 0;
    virtual HRESULT get_FormatGroups(com::IDispatch** out) = 0;
    virtual HRESULT get_Configurations(IConfigurations** out) = 0;
    virtual HRESULT get_ExportQueues(com::IDispatch** out) = 0;
    virtual HRESULT get_Sicnaics(com::IDispatch** out) = 0;
    virtual HRESULT get_AlarmDefinitions(com::IDispatch** out) = 0;
    // With no recorder (-1) the cached collection; else a new one of that recorder.
    virtual HRESULT get_MeteredReads(const Variant& v_rid, com::IDispatch** out) = 0;
    // Fresh: a new object on every call, with its constructor's selection.
    virtual HRESULT get_HolidayDefinitions(com::IDispatch** out) = 0;
    virtual HRESULT get_ProfileTypes(com::IDispatch** out) = 0;
    virtual HRESULT get_CalcQueueItems(com::IDispatch** out) = 0;
    virtual HRESULT get_Statistics(com::IDispatch** out) = 0;
    virtual HRESULT get_StatDetails(com::IDispatch** out) = 0;
    virtual HRESULT get_TimeConverter(com::IDispatch** out) = 0;
    virtual HRESULT get_StatInfos(com::IDispatch** out) = 0;
    virtual HRESULT get_ExprHdrs(com::IDispatch** out) = 0;
    virtual HRESULT get_ExprElements(com::IDispatch** out) = 0;
    virtual HRESULT get_EntityCycles(com::IDispatch** out) = 0;
    // Filtered: a new object on every call, selected by the arguments.
    virtual HRESULT get_StaleCycleCuts(const Variant& v_date, com::IDispatch** out) = 0;
    virtual HRESULT get_ExportsByRIDDates(const Variant& v_rid, const Variant& v_datestart, const Variant& v_dateend, com::IDispatch** out) = 0;
    virtual HRESULT get_ConfigurationsByName(const Variant& v_name, IConfigurations** out) = 0;
    virtual HRESULT get_ConfigurationsByNameMinid(const Variant& var_name, const Variant& var_minid, IConfigurations** out) = 0;
    virtual HRESULT get_ConfigurationsByNameMajid(const Variant& var_name, const Variant& var_majid, IConfigurations** out) = 0;
    virtual HRESULT get_EventQueuesByType(const Variant& vtype, com::IDispatch** out) = 0;
    virtual HRESULT get_EventQueuesByTypeAndCommand(const Variant& v_type, const Variant& v_cmd, com::IDispatch** out) = 0;
    virtual HRESULT get_EventQueuesByTypeAndStatus(const Variant& v_type, const Variant& v_status, com::IDispatch** out) = 0;
    virtual HRESULT get_RecordersByRecorderID(const Variant& v_recid, com::IDispatch** out) = 0;
    virtual HRESULT get_RecordersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) = 0;
    virtual HRESULT get_CustomersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) = 0;
    virtual HRESULT get_CyclePeriodsByDateRange(const Variant& v_startdate, const Variant& v_enddate, com::IDispatch** out) = 0;
    virtual HRESULT get_CyclePeriodsByCycleAsc(com::IDispatch** out) = 0;
    virtual HRESULT get_ImportsByStatus(const Variant& v_status, com::IDispatch** out) = 0;
    virtual HRESULT get_DataStreamsByType(const Variant& v_type, com::IDispatch** out) = 0;
    virtual HRESULT get_ChargeTypesByServiceType(const Variant& servType, com::IDispatch** out) = 0;
    virtual HRESULT get_EventLogsByCategory(const Variant& category, com::IDispatch** out) = 0;
    virtual HRESULT get_StatisticsByPurpose(const Variant& v_purpose, com::IDispatch** out) = 0;
    virtual HRESULT get_VirtualChannelsByRidChan(const Variant& v_rid, const Variant& v_chan, com::IDispatch** out) = 0;
    virtual HRESULT get_AlarmDefinitionsByChanidAndAid(const Variant& vchanid, const Variant& vaid, com::IDispatch** out) = 0;
    virtual HRESULT get_AlarmDefinitionsByChanidAidUsertype(const Variant& vchanid, const Variant& vaid, const Variant& vusertype, com::IDispatch** out) = 0;
    virtual HRESULT get_ChannelTypesByChanid(const Variant& vchanid, com::IDispatch** out) = 0;
    virtual HRESULT get_MeteredReadsByRidDateRange(const Variant& rid, const Variant& date, const Variant& dateEnd, const Variant& uom, const Variant& channel, const Variant& valueDesc, com::IDispatch** out) = 0;
    virtual HRESULT get_AccountsByGroupTag(const Variant& groupTag, com::IDispatch** out) = 0;
    virtual HRESULT get_CustomersByGroupTag(const Variant& groupTag, com::IDispatch** out) = 0;
    virtual HRESULT get_RecordersByGroupTag(const Variant& groupTag, com::IDispatch** out) = 0;
    virtual HRESULT get_EntityAttributes(const Variant& nameSpace, const Variant& entityId, const Variant& groupNum, const Variant& attrId, com::IDispatch** out) = 0;
    virtual HRESULT get_ChannelValidations(const Variant& eid, const Variant& includeShared, const Variant& logNum, const Variant& uid, const Variant& start, const Variant& end, com::IDispatch** out) = 0;
    virtual HRESULT get_ProfileResults(const Variant& rid, const Variant& chan, const Variant& dateStart, const Variant& dateEnd, com::IDispatch** out) = 0;
    virtual HRESULT get_ProfileResultDays(const Variant& rid, const Variant& chan, const Variant& dayDate, com::IDispatch** out) = 0;
    virtual HRESULT get_CalculateDays(const Variant& calcType, com::IDispatch** out) = 0;
    virtual HRESULT get_PreviousCycleCut(const Variant& v_rid, const Variant& v_dateend, com::IDispatch** out) = 0;

protected:
    ~IDataEngineCollections() = default;
};

enum class EngineGetterKind { Cached, Fresh, Filtered, Other };

struct EngineGetter {
    const char* name;
    EngineGetterKind kind;
    bool landed;  // false: answers E_NOTIMPL until its class comes
};

// Every getter of the interface, in its order.
std::span<const EngineGetter> EngineGetters();

// The getters' DISPIDs: the base plus their place in EngineGetters().
inline constexpr com::DISPID kCollectionGetterDispidBase = 1000;
HRESULT CollectionGetterIdOfName(const std::string& name, com::DISPID* id);

// Stores a getter's result as the engine's last result and answers it; a
// positive success reads as S_OK while SimpleSuccessResult is set.
HRESULT GetterResult(DataEngine* engine, HRESULT hr);

// The getters over the engine's interface Base, with the engine's child slots
// (released with the engine).
template <class Base>
class EngineCollectionsOf : public Base {
public:
    // Cached: made on first request, the same object on every later one.
    HRESULT get_Accounts(com::IDispatch** out) override;
    HRESULT get_Customers(com::IDispatch** out) override;
    HRESULT get_Bills(com::IDispatch** out) override;
    HRESULT get_CycleCuts(com::IDispatch** out) override;
    HRESULT get_ChannelCuts(com::IDispatch** out) override;
    HRESULT get_DataCuts(com::IDispatch** out) override;
    HRESULT get_Recorders(com::IDispatch** out) override;
    HRESULT get_EventLogs(com::IDispatch** out) override;
    HRESULT get_EventQueues(com::IDispatch** out) override;
    HRESULT get_ValWarnings(com::IDispatch** out) override;
    HRESULT get_Imports(com::IDispatch** out) override;
    HRESULT get_Exports(com::IDispatch** out) override;
    HRESULT get_Cycles(com::IDispatch** out) override;
    HRESULT get_SystemUsers(com::IDispatch** out) override;
    HRESULT get_SystemUserPreferences(com::IDispatch** out) override;
    HRESULT get_Rates(com::IDispatch** out) override;
    HRESULT get_Privileges(com::IDispatch** out) override;
    HRESULT get_RptTimelinessSummarys(com::IDispatch** out) override;
    HRESULT get_RptValResultSummarys(com::IDispatch** out) override;
    HRESULT get_CyclePeriods(com::IDispatch** out) override;
    HRESULT get_GroupHeaders(com::IDispatch** out) override;
    HRESULT get_GroupElements(com::IDispatch** out) override;
    HRESULT get_DataStreams(com::IDispatch** out) override;
    HRESULT get_ChargeTypes(com::IDispatch** out) override;
    HRESULT get_Charges(com::IDispatch** out) override;
    HRESULT get_EntityEvents(com::IDispatch** out) override;
    HRESULT get_Vendors(com::IDispatch** out) override;
    HRESULT get_AccountARTotals(com::IDispatch** out) override;
    HRESULT get_ARTypes(com::IDispatch** out) override;
    HRESULT get_BillPayHistorys(com::IDispatch** out) override;
    HRESULT get_Remittances(com::IDispatch** out) override;
    HRESULT get_RemittanceDetails(com::IDispatch** out) override;
    HRESULT get_RevenueCodes(com::IDispatch** out) override;
    HRESULT get_EntityStreams(com::IDispatch** out) override;
    HRESULT get_ServiceTypes(com::IDispatch** out) override;
    HRESULT get_VirtualChannels(com::IDispatch** out) override;
    HRESULT get_Taxs(com::IDispatch** out) override;
    HRESULT get_TaxGroups(com::IDispatch** out) override;
    HRESULT get_ExtChargeTypes(com::IDispatch** out) override;
    HRESULT get_FormatGroups(com::IDispatch** out) override;
    HRESULT get_Configurations(IConfigurations** out) override;
    HRESULT get_ExportQueues(com::IDispatch** out) override;
    HRESULT get_Sicnaics(com::IDispatch** out) override;
    HRESULT get_AlarmDefinitions(com::IDispatch** out) override;
    // With no recorder (-1) the cached collection; else a new one of that recorder.
    HRESULT get_MeteredReads(const Variant& v_rid, com::IDispatch** out) override;
    // Fresh: a new object on every call, with its constructor's selection.
    HRESULT get_HolidayDefinitions(com::IDispatch** out) override;
    HRESULT get_ProfileTypes(com::IDispatch** out) override;
    HRESULT get_CalcQueueItems(com::IDispatch** out) override;
    HRESULT get_Statistics(com::IDispatch** out) override;
    HRESULT get_StatDetails(com::IDispatch** out) override;
    HRESULT get_TimeConverter(com::IDispatch** out) override;
    HRESULT get_StatInfos(com::IDispatch** out) override;
    HRESULT get_ExprHdrs(com::IDispatch** out) override;
    HRESULT get_ExprElements(com::IDispatch** out) override;
    HRESULT get_EntityCycles(com::IDispatch** out) override;
    // Filtered: a new object on every call, selected by the arguments.
    HRESULT get_StaleCycleCuts(const Variant& v_date, com::IDispatch** out) override;
    HRESULT get_ExportsByRIDDates(const Variant& v_rid, const Variant& v_datestart, const Variant& v_dateend, com::IDispatch** out) override;
    HRESULT get_ConfigurationsByName(const Variant& v_name, IConfigurations** out) override;
    HRESULT get_ConfigurationsByNameMinid(const Variant& var_name, const Variant& var_minid, IConfigurations** out) override;
    HRESULT get_ConfigurationsByNameMajid(const Variant& var_name, const Variant& var_majid, IConfigurations** out) override;
    HRESULT get_EventQueuesByType(const Variant& vtype, com::IDispatch** out) override;
    HRESULT get_EventQueuesByTypeAndCommand(const Variant& v_type, const Variant& v_cmd, com::IDispatch** out) override;
    HRESULT get_EventQueuesByTypeAndStatus(const Variant& v_type, const Variant& v_status, com::IDispatch** out) override;
    HRESULT get_RecordersByRecorderID(const Variant& v_recid, com::IDispatch** out) override;
    HRESULT get_RecordersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) override;
    HRESULT get_CustomersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) override;
    HRESULT get_CyclePeriodsByDateRange(const Variant& v_startdate, const Variant& v_enddate, com::IDispatch** out) override;
    HRESULT get_CyclePeriodsByCycleAsc(com::IDispatch** out) override;
    HRESULT get_ImportsByStatus(const Variant& v_status, com::IDispatch** out) override;
    HRESULT get_DataStreamsByType(const Variant& v_type, com::IDispatch** out) override;
    HRESULT get_ChargeTypesByServiceType(const Variant& servType, com::IDispatch** out) override;
    HRESULT get_EventLogsByCategory(const Variant& category, com::IDispatch** out) override;
    HRESULT get_StatisticsByPurpose(const Variant& v_purpose, com::IDispatch** out) override;
    HRESULT get_VirtualChannelsByRidChan(const Variant& v_rid, const Variant& v_chan, com::IDispatch** out) override;
    HRESULT get_AlarmDefinitionsByChanidAndAid(const Variant& vchanid, const Variant& vaid, com::IDispatch** out) override;
    HRESULT get_AlarmDefinitionsByChanidAidUsertype(const Variant& vchanid, const Variant& vaid, const Variant& vusertype, com::IDispatch** out) override;
    HRESULT get_ChannelTypesByChanid(const Variant& vchanid, com::IDispatch** out) override;
    HRESULT get_MeteredReadsByRidDateRange(const Variant& rid, const Variant& date, const Variant& dateEnd, const Variant& uom, const Variant& channel, const Variant& valueDesc, com::IDispatch** out) override;
    HRESULT get_AccountsByGroupTag(const Variant& groupTag, com::IDispatch** out) override;
    HRESULT get_CustomersByGroupTag(const Variant& groupTag, com::IDispatch** out) override;
    HRESULT get_RecordersByGroupTag(const Variant& groupTag, com::IDispatch** out) override;
    HRESULT get_EntityAttributes(const Variant& nameSpace, const Variant& entityId, const Variant& groupNum, const Variant& attrId, com::IDispatch** out) override;
    HRESULT get_ChannelValidations(const Variant& eid, const Variant& includeShared, const Variant& logNum, const Variant& uid, const Variant& start, const Variant& end, com::IDispatch** out) override;
    HRESULT get_ProfileResults(const Variant& rid, const Variant& chan, const Variant& dateStart, const Variant& dateEnd, com::IDispatch** out) override;
    HRESULT get_ProfileResultDays(const Variant& rid, const Variant& chan, const Variant& dayDate, com::IDispatch** out) override;
    HRESULT get_CalculateDays(const Variant& calcType, com::IDispatch** out) override;
    HRESULT get_PreviousCycleCut(const Variant& v_rid, const Variant& v_dateend, com::IDispatch** out) override;

    // Not in the interface: the premises of every customer, cached like the
    // getters above.
    HRESULT GetPremises(com::IDispatch** out);

    // The dispatch side of the getters (property gets; a collection comes
    // back as an object).
    HRESULT InvokeCollectionGetter(com::DISPID id, std::uint16_t flags, const com::DispParams& params,
                                   Variant* result);

protected:
    EngineCollectionsOf() = default;
    ~EngineCollectionsOf();

private:
    DataEngine* Self();
    // A getter whose class has not landed.
    HRESULT NotYet(com::IDispatch** out);
    // A new Configurations into out, parent key -1, then selected; the
    // getter's own reference is released.
    template <class Select>
    HRESULT FilteredConfigurations(IConfigurations** out, Select select);
    // A new collection of class C into out, selected by select(collection).
    template <class C, class Select>
    HRESULT NewSelected(com::IDispatch** out, Select select);

    Configurations* configurations_ = nullptr;

    // The recorder, channel and cut getters.
    template <class T>
    HRESULT CachedChild(T** slot, com::IDispatch** out);
    // A new collection into out (all rows first when asked), then selected.
    template <class T, class Select>
    HRESULT Filtered(com::IDispatch** out, bool allRows, Select select);
    template <class Select>
    HRESULT FilteredRecorders(com::IDispatch** out, Select select);
    Recorders* recorders_ = nullptr;
    ChannelCuts* channelCuts_ = nullptr;
    DataCuts* dataCuts_ = nullptr;
    GroupHeaders* groupHeaders_ = nullptr;
    GroupElements* groupElements_ = nullptr;
    ExportQueues* exportQueues_ = nullptr;
    EventLogs* eventLogs_ = nullptr;
    EventQueues* eventQueues_ = nullptr;
    ExtChargeTypes* extChargeTypes_ = nullptr;
    FormatGroups* formatGroups_ = nullptr;
    Exports* exports_ = nullptr;
    Imports* imports_ = nullptr;
    Cycles* cycles_ = nullptr;
    CyclePeriods* cyclePeriods_ = nullptr;
    CycleCuts* cycleCuts_ = nullptr;
    EntityEvents* entityEvents_ = nullptr;
    EntityStreams* entityStreams_ = nullptr;
    // The account, customer, receivable and alarm getters.
    Accounts* accounts_ = nullptr;
    Customers* customers_ = nullptr;
    Premises* premises_ = nullptr;
    AccountARTotals* arTotals_ = nullptr;
    ARTypes* arTypes_ = nullptr;
    BillPayHistorys* billPayHistorys_ = nullptr;
    AlarmDefinitions* alarmDefinitions_ = nullptr;
    MeteredReads* meteredReads_ = nullptr;
    Bills* bills_ = nullptr;
    Charges* charges_ = nullptr;
    ChargeTypes* chargeTypes_ = nullptr;
    Privileges* privileges_ = nullptr;
    SystemUsers* systemUsers_ = nullptr;
    SystemUserPreferences* systemUserPreferences_ = nullptr;
    Taxs* taxs_ = nullptr;
    TaxGroups* taxGroups_ = nullptr;
    Rates* rates_ = nullptr;
    Remittances* remittances_ = nullptr;
    RemittanceDetails* remittanceDetails_ = nullptr;
    RevenueCodes* revenueCodes_ = nullptr;
    RptTimelinessSummarys* rptTimelinessSummarys_ = nullptr;
    RptValResultSummarys* rptValResultSummarys_ = nullptr;
    DataStreams* dataStreams_ = nullptr;
    ValWarnings* valWarnings_ = nullptr;
    Vendors* vendors_ = nullptr;
    ServiceTypes* serviceTypes_ = nullptr;
    Sicnaics* sicnaics_ = nullptr;
    VirtualChannels* virtualChannels_ = nullptr;
};

}  // namespace tessor
