#include "dataobjects/core/EngineCollections.h"

#include <strings.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Configuration.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/CalcQueue.gen.h"
#include "dataobjects/entities/CalculateDays.gen.h"
#include "dataobjects/entities/ChannelTypes.gen.h"
#include "dataobjects/entities/Charges.gen.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/Cuts.gen.h"
#include "dataobjects/entities/CycleCuts.gen.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/EntityLinks.gen.h"
#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/Attributes.gen.h"
#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/Events.gen.h"
#include "dataobjects/entities/ExportQueues.gen.h"
#include "dataobjects/entities/ExportsImports.gen.h"
#include "dataobjects/entities/ExternalBills.gen.h"
#include "dataobjects/entities/Expressions.gen.h"
#include "dataobjects/entities/Groups.gen.h"
#include "dataobjects/entities/Holidays.gen.h"
#include "dataobjects/entities/MeteredReads.gen.h"
#include "dataobjects/entities/Privileges.gen.h"
#include "dataobjects/entities/Profiles.gen.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/ReportSummaries.gen.h"
#include "dataobjects/entities/Statistics.gen.h"
#include "dataobjects/entities/SystemUsers.gen.h"
#include "dataobjects/entities/Taxes.gen.h"
#include "dataobjects/entities/ValWarnings.gen.h"
#include "dataobjects/entities/VirtualChannels.gen.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/intervals/TimeConverter.h"

namespace tessor {

namespace {

const EngineGetter kGetters[] = {
    {"get_Accounts", EngineGetterKind::Cached, true},
    {"get_Customers", EngineGetterKind::Cached, true},
    {"get_Bills", EngineGetterKind::Cached, true},
    {"get_CycleCuts", EngineGetterKind::Cached, true},
    {"get_ChannelCuts", EngineGetterKind::Cached, true},
    {"get_DataCuts", EngineGetterKind::Cached, true},
    {"get_Recorders", EngineGetterKind::Cached, true},
    {"get_EventLogs", EngineGetterKind::Cached, true},
    {"get_EventQueues", EngineGetterKind::Cached, true},
    {"get_ValWarnings", EngineGetterKind::Cached, true},
    {"get_Imports", EngineGetterKind::Cached, true},
    {"get_Exports", EngineGetterKind::Cached, true},
    {"get_Cycles", EngineGetterKind::Cached, true},
    {"get_SystemUsers", EngineGetterKind::Cached, true},
    {"get_SystemUserPreferences", EngineGetterKind::Cached, true},
    {"get_Rates", EngineGetterKind::Cached, true},
    {"get_Privileges", EngineGetterKind::Cached, true},
    {"get_RptTimelinessSummarys", EngineGetterKind::Cached, true},
    {"get_RptValResultSummarys", EngineGetterKind::Cached, true},
    {"get_CyclePeriods", EngineGetterKind::Cached, true},
    {"get_GroupHeaders", EngineGetterKind::Cached, true},
    {"get_GroupElements", EngineGetterKind::Cached, true},
    {"get_DataStreams", EngineGetterKind::Cached, true},
    {"get_ChargeTypes", EngineGetterKind::Cached, true},
    {"get_Charges", EngineGetterKind::Cached, true},
    {"get_EntityEvents", EngineGetterKind::Cached, true},
    {"get_Vendors", EngineGetterKind::Cached, true},
    {"get_AccountARTotals", EngineGetterKind::Cached, true},
    {"get_ARTypes", EngineGetterKind::Cached, true},
    {"get_BillPayHistorys", EngineGetterKind::Cached, true},
    {"get_Remittances", EngineGetterKind::Cached, true},
    {"get_RemittanceDetails", EngineGetterKind::Cached, true},
    {"get_RevenueCodes", EngineGetterKind::Cached, true},
    {"get_EntityStreams", EngineGetterKind::Cached, true},
    {"get_ServiceTypes", EngineGetterKind::Cached, true},
    {"get_VirtualChannels", EngineGetterKind::Cached, true},
    {"get_Taxs", EngineGetterKind::Cached, true},
    {"get_TaxGroups", EngineGetterKind::Cached, true},
    {"get_ExtChargeTypes", EngineGetterKind::Cached, true},
    {"get_FormatGroups", EngineGetterKind::Cached, true},
    {"get_Configurations", EngineGetterKind::Cached, true},
    {"get_ExportQueues", EngineGetterKind::Cached, true},
    {"get_Sicnaics", EngineGetterKind::Cached, true},
    {"get_AlarmDefinitions", EngineGetterKind::Cached, true},
    {"get_MeteredReads", EngineGetterKind::Cached, true},
    {"get_HolidayDefinitions", EngineGetterKind::Fresh, true},
    {"get_ProfileTypes", EngineGetterKind::Fresh, true},
    {"get_CalcQueueItems", EngineGetterKind::Fresh, true},
    {"get_Statistics", EngineGetterKind::Fresh, true},
    {"get_StatDetails", EngineGetterKind::Fresh, true},
    {"get_TimeConverter", EngineGetterKind::Fresh, true},
    {"get_StatInfos", EngineGetterKind::Fresh, true},
    {"get_ExprHdrs", EngineGetterKind::Fresh, true},
    {"get_ExprElements", EngineGetterKind::Fresh, true},
    {"get_EntityCycles", EngineGetterKind::Fresh, true},
    {"get_StaleCycleCuts", EngineGetterKind::Filtered, true},
    {"get_ExportsByRIDDates", EngineGetterKind::Filtered, true},
    {"get_ConfigurationsByName", EngineGetterKind::Filtered, true},
    {"get_ConfigurationsByNameMinid", EngineGetterKind::Filtered, true},
    {"get_ConfigurationsByNameMajid", EngineGetterKind::Filtered, true},
    {"get_EventQueuesByType", EngineGetterKind::Filtered, true},
    {"get_EventQueuesByTypeAndCommand", EngineGetterKind::Filtered, true},
    {"get_EventQueuesByTypeAndStatus", EngineGetterKind::Filtered, true},
    {"get_RecordersByRecorderID", EngineGetterKind::Filtered, true},
    {"get_RecordersByEntityClass", EngineGetterKind::Filtered, true},
    {"get_CustomersByEntityClass", EngineGetterKind::Filtered, true},
    {"get_CyclePeriodsByDateRange", EngineGetterKind::Filtered, true},
    {"get_CyclePeriodsByCycleAsc", EngineGetterKind::Filtered, true},
    {"get_ImportsByStatus", EngineGetterKind::Filtered, true},
    {"get_DataStreamsByType", EngineGetterKind::Filtered, true},
    {"get_ChargeTypesByServiceType", EngineGetterKind::Filtered, true},
    {"get_EventLogsByCategory", EngineGetterKind::Filtered, true},
    {"get_StatisticsByPurpose", EngineGetterKind::Filtered, true},
    {"get_VirtualChannelsByRidChan", EngineGetterKind::Filtered, true},
    {"get_AlarmDefinitionsByChanidAndAid", EngineGetterKind::Filtered, true},
    {"get_AlarmDefinitionsByChanidAidUsertype", EngineGetterKind::Filtered, true},
    {"get_ChannelTypesByChanid", EngineGetterKind::Filtered, true},
    {"get_MeteredReadsByRidDateRange", EngineGetterKind::Filtered, true},
    {"get_AccountsByGroupTag", EngineGetterKind::Filtered, true},
    {"get_CustomersByGroupTag", EngineGetterKind::Filtered, true},
    {"get_RecordersByGroupTag", EngineGetterKind::Filtered, true},
    {"get_EntityAttributes", EngineGetterKind::Filtered, true},
    {"get_ChannelValidations", EngineGetterKind::Filtered, true},
    {"get_ProfileResults", EngineGetterKind::Filtered, true},
    {"get_ProfileResultDays", EngineGetterKind::Filtered, true},
    {"get_CalculateDays", EngineGetterKind::Other, true},
    {"get_PreviousCycleCut", EngineGetterKind::Other, true},
};

}  // namespace

std::span<const EngineGetter> EngineGetters() {
    return kGetters;
}

HRESULT GetterResult(DataEngine* engine, HRESULT hr) {
    if (!engine) return hr;
    engine->StoreLastResult(hr);
    return engine->SimpleSuccessResult() && hr > 0 ? com::S_OK : hr;
}

HRESULT CollectionGetterIdOfName(const std::string& name, com::DISPID* id) {
    if (!id) return com::E_POINTER;
    for (size_t i = 0; i < std::size(kGetters); ++i)
        if (strcasecmp(kGetters[i].name + 4, name.c_str()) == 0) {  // past "get_"
            *id = kCollectionGetterDispidBase + static_cast<com::DISPID>(i);
            return com::S_OK;
        }
    return com::DISP_E_UNKNOWNNAME;
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::InvokeCollectionGetter(com::DISPID id, std::uint16_t flags,
                                                          const com::DispParams& params, Variant* result) {
    const size_t index = static_cast<size_t>(id - kCollectionGetterDispidBase);
    if (index >= std::size(kGetters) || !(flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)))
        return com::DISP_E_MEMBERNOTFOUND;
    const std::string name = kGetters[index].name;
    auto arg = [&](size_t i) { return i < params.Count() ? params.Arg(i) : Variant::Missing(); };
    IConfigurations* c = nullptr;
    com::IDispatch* other = nullptr;
    HRESULT hr = com::E_NOTIMPL;
    if (name == "get_Accounts")
        hr = get_Accounts(&other);
    else if (name == "get_Customers")
        hr = get_Customers(&other);
    else if (name == "get_Bills")
        hr = get_Bills(&other);
    else if (name == "get_CycleCuts")
        hr = get_CycleCuts(&other);
    else if (name == "get_ChannelCuts")
        hr = get_ChannelCuts(&other);
    else if (name == "get_DataCuts")
        hr = get_DataCuts(&other);
    else if (name == "get_Recorders")
        hr = get_Recorders(&other);
    else if (name == "get_EventLogs")
        hr = get_EventLogs(&other);
    else if (name == "get_EventQueues")
        hr = get_EventQueues(&other);
    else if (name == "get_ValWarnings")
        hr = get_ValWarnings(&other);
    else if (name == "get_Imports")
        hr = get_Imports(&other);
    else if (name == "get_Exports")
        hr = get_Exports(&other);
    else if (name == "get_Cycles")
        hr = get_Cycles(&other);
    else if (name == "get_SystemUsers")
        hr = get_SystemUsers(&other);
    else if (name == "get_SystemUserPreferences")
        hr = get_SystemUserPreferences(&other);
    else if (name == "get_Rates")
        hr = get_Rates(&other);
    else if (name == "get_Privileges")
        hr = get_Privileges(&other);
    else if (name == "get_RptTimelinessSummarys")
        hr = get_RptTimelinessSummarys(&other);
    else if (name == "get_RptValResultSummarys")
        hr = get_RptValResultSummarys(&other);
    else if (name == "get_CyclePeriods")
        hr = get_CyclePeriods(&other);
    else if (name == "get_GroupHeaders")
        hr = get_GroupHeaders(&other);
    else if (name == "get_GroupElements")
        hr = get_GroupElements(&other);
    else if (name == "get_DataStreams")
        hr = get_DataStreams(&other);
    else if (name == "get_ChargeTypes")
        hr = get_ChargeTypes(&other);
    else if (name == "get_Charges")
        hr = get_Charges(&other);
    else if (name == "get_EntityEvents")
        hr = get_EntityEvents(&other);
    else if (name == "get_Vendors")
        hr = get_Vendors(&other);
    else if (name == "get_AccountARTotals")
        hr = get_AccountARTotals(&other);
    else if (name == "get_ARTypes")
        hr = get_ARTypes(&other);
    else if (name == "get_BillPayHistorys")
        hr = get_BillPayHistorys(&other);
    else if (name == "get_Remittances")
        hr = get_Remittances(&other);
    else if (name == "get_RemittanceDetails")
        hr = get_RemittanceDetails(&other);
    else if (name == "get_RevenueCodes")
        hr = get_RevenueCodes(&other);
    else if (name == "get_EntityStreams")
        hr = get_EntityStreams(&other);
    else if (name == "get_ServiceTypes")
        hr = get_ServiceTypes(&other);
    else if (name == "get_VirtualChannels")
        hr = get_VirtualChannels(&other);
    else if (name == "get_Taxs")
        hr = get_Taxs(&other);
    else if (name == "get_TaxGroups")
        hr = get_TaxGroups(&other);
    else if (name == "get_ExtChargeTypes")
        hr = get_ExtChargeTypes(&other);
    else if (name == "get_FormatGroups")
        hr = get_FormatGroups(&other);
    else if (name == "get_Configurations")
        hr = get_Configurations(&c);
    else if (name == "get_ExportQueues")
        hr = get_ExportQueues(&other);
    else if (name == "get_Sicnaics")
        hr = get_Sicnaics(&other);
    else if (name == "get_AlarmDefinitions")
        hr = get_AlarmDefinitions(&other);
    else if (name == "get_MeteredReads")
        hr = get_MeteredReads(arg(0), &other);
    else if (name == "get_HolidayDefinitions")
        hr = get_HolidayDefinitions(&other);
    else if (name == "get_ProfileTypes")
        hr = get_ProfileTypes(&other);
    else if (name == "get_CalcQueueItems")
        hr = get_CalcQueueItems(&other);
    else if (name == "get_Statistics")
        hr = get_Statistics(&other);
    else if (name == "get_StatDetails")
        hr = get_StatDetails(&other);
    else if (name == "get_TimeConverter")
        hr = get_TimeConverter(&other);
    else if (name == "get_StatInfos")
        hr = get_StatInfos(&other);
    else if (name == "get_ExprHdrs")
        hr = get_ExprHdrs(&other);
    else if (name == "get_ExprElements")
        hr = get_ExprElements(&other);
    else if (name == "get_EntityCycles")
        hr = get_EntityCycles(&other);
    else if (name == "get_StaleCycleCuts")
        hr = get_StaleCycleCuts(arg(0), &other);
    else if (name == "get_ExportsByRIDDates")
        hr = get_ExportsByRIDDates(arg(0), arg(1), arg(2), &other);
    else if (name == "get_ConfigurationsByName")
        hr = get_ConfigurationsByName(arg(0), &c);
    else if (name == "get_ConfigurationsByNameMinid")
        hr = get_ConfigurationsByNameMinid(arg(0), arg(1), &c);
    else if (name == "get_ConfigurationsByNameMajid")
        hr = get_ConfigurationsByNameMajid(arg(0), arg(1), &c);
    else if (name == "get_EventQueuesByType")
        hr = get_EventQueuesByType(arg(0), &other);
    else if (name == "get_EventQueuesByTypeAndCommand")
        hr = get_EventQueuesByTypeAndCommand(arg(0), arg(1), &other);
    else if (name == "get_EventQueuesByTypeAndStatus")
        hr = get_EventQueuesByTypeAndStatus(arg(0), arg(1), &other);
    else if (name == "get_RecordersByRecorderID")
        hr = get_RecordersByRecorderID(arg(0), &other);
    else if (name == "get_RecordersByEntityClass")
        hr = get_RecordersByEntityClass(arg(0), &other);
    else if (name == "get_CustomersByEntityClass")
        hr = get_CustomersByEntityClass(arg(0), &other);
    else if (name == "get_CyclePeriodsByDateRange")
        hr = get_CyclePeriodsByDateRange(arg(0), arg(1), &other);
    else if (name == "get_CyclePeriodsByCycleAsc")
        hr = get_CyclePeriodsByCycleAsc(&other);
    else if (name == "get_ImportsByStatus")
        hr = get_ImportsByStatus(arg(0), &other);
    else if (name == "get_DataStreamsByType")
        hr = get_DataStreamsByType(arg(0), &other);
    else if (name == "get_ChargeTypesByServiceType")
        hr = get_ChargeTypesByServiceType(arg(0), &other);
    else if (name == "get_EventLogsByCategory")
        hr = get_EventLogsByCategory(arg(0), &other);
    else if (name == "get_StatisticsByPurpose")
        hr = get_StatisticsByPurpose(arg(0), &other);
    else if (name == "get_VirtualChannelsByRidChan")
        hr = get_VirtualChannelsByRidChan(arg(0), arg(1), &other);
    else if (name == "get_AlarmDefinitionsByChanidAndAid")
        hr = get_AlarmDefinitionsByChanidAndAid(arg(0), arg(1), &other);
    else if (name == "get_AlarmDefinitionsByChanidAidUsertype")
        hr = get_AlarmDefinitionsByChanidAidUsertype(arg(0), arg(1), arg(2), &other);
    else if (name == "get_ChannelTypesByChanid")
        hr = get_ChannelTypesByChanid(arg(0), &other);
    else if (name == "get_MeteredReadsByRidDateRange")
        hr = get_MeteredReadsByRidDateRange(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), &other);
    else if (name == "get_AccountsByGroupTag")
        hr = get_AccountsByGroupTag(arg(0), &other);
    else if (name == "get_CustomersByGroupTag")
        hr = get_CustomersByGroupTag(arg(0), &other);
    else if (name == "get_RecordersByGroupTag")
        hr = get_RecordersByGroupTag(arg(0), &other);
    else if (name == "get_EntityAttributes")
        hr = get_EntityAttributes(arg(0), arg(1), arg(2), arg(3), &other);
    else if (name == "get_ChannelValidations")
        hr = get_ChannelValidations(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), &other);
    else if (name == "get_ProfileResults")
        hr = get_ProfileResults(arg(0), arg(1), arg(2), arg(3), &other);
    else if (name == "get_ProfileResultDays")
        hr = get_ProfileResultDays(arg(0), arg(1), arg(2), &other);
    else if (name == "get_CalculateDays")
        hr = get_CalculateDays(arg(0), &other);
    else if (name == "get_PreviousCycleCut")
        hr = get_PreviousCycleCut(arg(0), arg(1), &other);
    else
        hr = NotYet(nullptr);
    com::IDispatch* made = c ? static_cast<com::IDispatch*>(c) : other;
    if (result)
        *result = DispatchVariant(made);
    else if (made)
        made->Release();
    return hr;
}

template <class Base>
EngineCollectionsOf<Base>::~EngineCollectionsOf() {
    ReleaseSlot(configurations_);
    ReleaseSlot(recorders_);
    ReleaseSlot(channelCuts_);
    ReleaseSlot(dataCuts_);
    ReleaseSlot(groupHeaders_);
    ReleaseSlot(groupElements_);
    ReleaseSlot(exportQueues_);
    ReleaseSlot(eventLogs_);
    ReleaseSlot(eventQueues_);
    ReleaseSlot(extChargeTypes_);
    ReleaseSlot(formatGroups_);
    ReleaseSlot(exports_);
    ReleaseSlot(cycles_);
    ReleaseSlot(cyclePeriods_);
    ReleaseSlot(cycleCuts_);
    ReleaseSlot(entityEvents_);
    ReleaseSlot(entityStreams_);
    ReleaseSlot(imports_);
    ReleaseSlot(accounts_);
    ReleaseSlot(customers_);
    ReleaseSlot(premises_);
    ReleaseSlot(arTotals_);
    ReleaseSlot(arTypes_);
    ReleaseSlot(billPayHistorys_);
    ReleaseSlot(alarmDefinitions_);
    ReleaseSlot(meteredReads_);
    ReleaseSlot(bills_);
    ReleaseSlot(charges_);
    ReleaseSlot(chargeTypes_);
    ReleaseSlot(privileges_);
    ReleaseSlot(systemUsers_);
    ReleaseSlot(systemUserPreferences_);
    ReleaseSlot(taxs_);
    ReleaseSlot(taxGroups_);
    ReleaseSlot(rates_);
    ReleaseSlot(remittances_);
    ReleaseSlot(remittanceDetails_);
    ReleaseSlot(revenueCodes_);
    ReleaseSlot(rptTimelinessSummarys_);
    ReleaseSlot(rptValResultSummarys_);
    ReleaseSlot(dataStreams_);
    ReleaseSlot(valWarnings_);
    ReleaseSlot(vendors_);
    ReleaseSlot(serviceTypes_);
    ReleaseSlot(sicnaics_);
    ReleaseSlot(virtualChannels_);
}

template <class Base>
DataEngine* EngineCollectionsOf<Base>::Self() {
    return static_cast<DataEngine*>(this);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::NotYet(com::IDispatch** out) {
    if (out) *out = nullptr;
    return GetterResult(Self(), com::E_NOTIMPL);
}

template <class Base>
template <class C, class Select>
HRESULT EngineCollectionsOf<Base>::NewSelected(com::IDispatch** out, Select select) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    C* c = nullptr;
    const HRESULT hr = CreateChild<C>(Self(), &c, out);
    if (com::Succeeded(hr)) select(*c);
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
template <class Select>
HRESULT EngineCollectionsOf<Base>::FilteredConfigurations(IConfigurations** out, Select select) {
    Configurations* local = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<Configurations>(Self(), &local, &d);
    if (com::Succeeded(hr)) {
        local->SetParentKey(-1);
        select(*local);
        *out = static_cast<IConfigurations*>(d);
    }
    ReleaseSlot(local);
    return GetterResult(Self(), hr);
}

// ---- the recorder, channel and cut getters' shared steps

template <class Base>
template <class T>
HRESULT EngineCollectionsOf<Base>::CachedChild(T** slot, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    const bool empty = *slot == nullptr;
    const HRESULT hr = CreateChild<T>(Self(), slot, out);
    if (com::Succeeded(hr) && empty) (*slot)->SetParentKey(-1);
    return GetterResult(Self(), hr);
}

template <class Base>
template <class T, class Select>
HRESULT EngineCollectionsOf<Base>::Filtered(com::IDispatch** out, bool allRows, Select select) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    T* local = nullptr;
    const HRESULT hr = CreateChild<T>(Self(), &local, out);
    if (com::Succeeded(hr)) {
        if (allRows) local->SetParentKey(-1);
        select(*local);
    }
    ReleaseSlot(local);
    return GetterResult(Self(), hr);
}

template <class Base>
template <class Select>
HRESULT EngineCollectionsOf<Base>::FilteredRecorders(com::IDispatch** out, Select select) {
    return Filtered<Recorders>(out, true, [&](Recorders& r) {
        // A missing text selects by nothing: every recorder.
        r.ClearSelection();
        select(r);
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::GetPremises(com::IDispatch** out) {
    return CachedChild(&premises_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Accounts(com::IDispatch** out) {
    return CachedChild(&accounts_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Customers(com::IDispatch** out) {
    return CachedChild(&customers_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Bills(com::IDispatch** out) {
    return CachedChild(&bills_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ChannelCuts(com::IDispatch** out) {
    return CachedChild(&channelCuts_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_DataCuts(com::IDispatch** out) {
    return CachedChild(&dataCuts_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Recorders(com::IDispatch** out) {
    return CachedChild(&recorders_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventLogs(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<EventLogs>(Self(), &eventLogs_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventQueues(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<EventQueues>(Self(), &eventQueues_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ValWarnings(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<ValWarnings>(Self(), &valWarnings_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Imports(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Imports>(Self(), &imports_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Exports(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Exports>(Self(), &exports_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_SystemUsers(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<SystemUsers>(Self(), &systemUsers_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_SystemUserPreferences(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<SystemUserPreferences>(Self(), &systemUserPreferences_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Rates(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Rates>(Self(), &rates_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Privileges(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Privileges>(Self(), &privileges_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RptTimelinessSummarys(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<RptTimelinessSummarys>(Self(), &rptTimelinessSummarys_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RptValResultSummarys(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<RptValResultSummarys>(Self(), &rptValResultSummarys_, out));
}

// ---- cycles, their periods and cuts: get_CyclePeriods and get_CyclePeriodsByCycleAsc
// share one collection; the second orders it by cycle name from then on.

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Cycles(com::IDispatch** out) {
    return CachedChild(&cycles_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CyclePeriods(com::IDispatch** out) {
    return CachedChild(&cyclePeriods_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CyclePeriodsByCycleAsc(com::IDispatch** out) {
    const HRESULT hr = CachedChild(&cyclePeriods_, out);
    if (com::Succeeded(hr)) cyclePeriods_->SetOrderByCycleName(true);
    return hr;
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CyclePeriodsByDateRange(const Variant& v_startdate, const Variant& v_enddate,
                                                               com::IDispatch** out) {
    return Filtered<CyclePeriods>(out, true, [&](CyclePeriods& c) {
        c.SetDateRange(VariantToDate(v_startdate, -1.0), VariantToDate(v_enddate, -1.0));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CycleCuts(com::IDispatch** out) {
    return CachedChild(&cycleCuts_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_StaleCycleCuts(const Variant& v_date, com::IDispatch** out) {
    const double date = VariantToDate(v_date, -1.0);
    if (date == -1.0) {
        if (out) *out = nullptr;
        return GetterResult(Self(), DBO_E_FAIL);
    }
    return Filtered<CycleCuts>(out, true, [&](CycleCuts& c) { c.SetStaleDate(date); });
}

// The recorder's latest cut ending before the date, loaded.
template <class Base>
HRESULT EngineCollectionsOf<Base>::get_PreviousCycleCut(const Variant& v_rid, const Variant& v_dateend,
                                                        com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    CycleCut* cut = nullptr;
    com::IDispatch* d = nullptr;
    HRESULT hr = CreateChild<CycleCut>(Self(), &cut, &d);
    if (com::Succeeded(hr)) {
        com::Ptr<com::IDispatch> held = com::Ptr<com::IDispatch>::Attach(d);
        cut->SetPreviousKey(VariantToLong(v_rid, -1), VariantToDate(v_dateend, -1.0));
        bool found = false;
        std::unique_ptr<TableCursorBase> cursor = cut->OpenCursor(0, &found);
        hr = !cursor ? DBO_E_FAIL : !found ? DBO_E_NORECORD : cut->Transfer(cursor.get(), false);
        if (com::Succeeded(hr)) {
            d->AddRef();
            *out = d;
        }
    }
    ReleaseSlot(cut);
    return GetterResult(Self(), hr);
}

// ---- an entity's cycles, events and streams

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EntityCycles(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<EntityCycles>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EntityEvents(com::IDispatch** out) {
    return CachedChild(&entityEvents_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EntityStreams(com::IDispatch** out) {
    return CachedChild(&entityStreams_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_GroupHeaders(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<GroupHeaders>(Self(), &groupHeaders_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_GroupElements(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<GroupElements>(Self(), &groupElements_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_DataStreams(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<DataStreams>(Self(), &dataStreams_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ChargeTypes(com::IDispatch** out) {
    return CachedChild(&chargeTypes_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Charges(com::IDispatch** out) {
    return CachedChild(&charges_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Vendors(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Vendors>(Self(), &vendors_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_AccountARTotals(com::IDispatch** out) {
    return CachedChild(&arTotals_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ARTypes(com::IDispatch** out) {
    return CachedChild(&arTypes_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_BillPayHistorys(com::IDispatch** out) {
    return CachedChild(&billPayHistorys_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Remittances(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Remittances>(Self(), &remittances_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RemittanceDetails(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<RemittanceDetails>(Self(), &remittanceDetails_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RevenueCodes(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<RevenueCodes>(Self(), &revenueCodes_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ServiceTypes(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<ServiceTypes>(Self(), &serviceTypes_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_VirtualChannels(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<VirtualChannels>(Self(), &virtualChannels_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Taxs(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Taxs>(Self(), &taxs_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_TaxGroups(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<TaxGroups>(Self(), &taxGroups_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ExtChargeTypes(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<ExtChargeTypes>(Self(), &extChargeTypes_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_FormatGroups(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<FormatGroups>(Self(), &formatGroups_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Configurations(IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    const bool empty = configurations_ == nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<Configurations>(Self(), &configurations_, &d);
    if (com::Succeeded(hr)) {
        if (empty) configurations_->SetParentKey(-1);
        *out = static_cast<IConfigurations*>(d);
    }
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ExportQueues(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<ExportQueues>(Self(), &exportQueues_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Sicnaics(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), CreateChild<Sicnaics>(Self(), &sicnaics_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_AlarmDefinitions(com::IDispatch** out) {
    return CachedChild(&alarmDefinitions_, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_MeteredReads(const Variant& v_rid, com::IDispatch** out) {
    // No entity: the engine's collection of every read; an entity: a new one of its reads.
    const std::int32_t entity = VariantToLong(v_rid, -1);
    if (entity == -1) return CachedChild(&meteredReads_, out);
    return Filtered<MeteredReads>(out, false, [&](MeteredReads& m) { m.SetParentKey(entity); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_HolidayDefinitions(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<HolidayDefinitions>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ProfileTypes(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<ProfileTypes>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CalcQueueItems(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<CalcQueueItems>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Statistics(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<Statistics>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_StatDetails(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<StatDetails>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_TimeConverter(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<TimeConverter>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_StatInfos(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<StatInfos>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ExprHdrs(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<ExprHdrs>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ExprElements(com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), gen::MakeObject<ExprElements>(Self(), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ExportsByRIDDates(const Variant& v_rid, const Variant& v_datestart,
                                                         const Variant& v_dateend, com::IDispatch** out) {
    const std::int32_t rid = VariantToLong(v_rid, -1);
    const double start = VariantToDate(v_datestart, -1.0), end = VariantToDate(v_dateend, -1.0);
    if (rid == -1 || start == -1.0 || end == -1.0) {
        if (out) *out = nullptr;
        return GetterResult(Self(), DBO_E_BADVALUE);
    }
    return NewSelected<Exports>(out, [&](Exports& c) { c.SetRecorderDates(rid, start, end); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByName(const Variant& v_name, IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(v_name);
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    return FilteredConfigurations(out, [&](Configurations& c) { c.SetName(std::move(*name)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByNameMinid(const Variant& var_name, const Variant& var_minid,
                                                                 IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(var_name);
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    const std::int32_t minid = VariantToLong(var_minid, -1);
    return FilteredConfigurations(out, [&](Configurations& c) { c.SetNameMinid(std::move(*name), minid); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByNameMajid(const Variant& var_name, const Variant& var_majid,
                                                                 IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(var_name);
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    const std::int32_t majid = VariantToLong(var_majid, -1);
    return FilteredConfigurations(out, [&](Configurations& c) { c.SetNameMajid(std::move(*name), majid); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventQueuesByType(const Variant& vtype, com::IDispatch** out) {
    const std::int32_t type = VariantToLong(vtype, -1);
    if (type == -1) {
        if (out) *out = nullptr;
        return GetterResult(Self(), DBO_E_BADVALUE);
    }
    return NewSelected<EventQueues>(out, [&](EventQueues& c) { c.SetType(type); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventQueuesByTypeAndCommand(const Variant& v_type, const Variant& v_cmd,
                                                                   com::IDispatch** out) {
    const std::int32_t type = VariantToLong(v_type, -1);
    if (type == -1) {
        if (out) *out = nullptr;
        return GetterResult(Self(), DBO_E_BADVALUE);
    }
    return NewSelected<EventQueues>(out, [&](EventQueues& c) { c.SetTypeAndCommand(type, VariantToString(v_cmd)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventQueuesByTypeAndStatus(const Variant& v_type, const Variant& v_status,
                                                                  com::IDispatch** out) {
    return NewSelected<EventQueues>(
        out, [&](EventQueues& c) { c.SetTypeAndStatus(VariantToLong(v_type, -1), VariantToLong(v_status, -1)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RecordersByRecorderID(const Variant& v_recid, com::IDispatch** out) {
    return FilteredRecorders(out, [&](Recorders& r) { r.SetRecorderID(VariantToString(v_recid)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RecordersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) {
    return FilteredRecorders(out, [&](Recorders& r) { r.SetEntityClass(VariantToString(v_entityclass)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CustomersByEntityClass(const Variant& v_entityclass, com::IDispatch** out) {
    return Filtered<Customers>(out, true, [&](Customers& c) { c.SetEntityClass(VariantToString(v_entityclass)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ImportsByStatus(const Variant& v_status, com::IDispatch** out) {
    return NewSelected<Imports>(out, [&](Imports& c) { c.SetStatus(VariantToLong(v_status, -1)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_DataStreamsByType(const Variant& v, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    DataStreams* c = nullptr;
    const HRESULT hr = CreateChild<DataStreams>(Self(), &c, out);
    if (com::Succeeded(hr)) c->SetStreamType(VariantToLong(v, -1));
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ChargeTypesByServiceType(const Variant& servType, com::IDispatch** out) {
    // Anything but a text selects every charge type.
    return Filtered<ChargeTypes>(out, true, [&](ChargeTypes& t) { t.SetServiceType(VariantToString(servType)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EventLogsByCategory(const Variant& category, com::IDispatch** out) {
    return NewSelected<EventLogs>(out, [&](EventLogs& c) { c.SetCategory(VariantToString(category)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_StatisticsByPurpose(const Variant& v, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    Statistics* c = nullptr;
    const HRESULT hr = CreateChild<Statistics>(Self(), &c, out);
    if (com::Succeeded(hr)) c->SetPurpose(VariantToLong(v, -1));
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_VirtualChannelsByRidChan(const Variant& v_rid, const Variant& v_chan,
                                                                com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    VirtualChannels* c = nullptr;
    const HRESULT hr = CreateChild<VirtualChannels>(Self(), &c, out);
    if (com::Succeeded(hr)) c->SetRecorderChannel(VariantToLong(v_rid, -1), VariantToLong(v_chan, -1));
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_AlarmDefinitionsByChanidAndAid(const Variant& vchanid, const Variant& vaid,
                                                                      com::IDispatch** out) {
    return Filtered<AlarmDefinitions>(out, true, [&](AlarmDefinitions& a) {
        a.SetChannelTypeAid(VariantToLong(vchanid, 0), VariantToLong(vaid, 0));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_AlarmDefinitionsByChanidAidUsertype(const Variant& vchanid, const Variant& vaid,
                                                                           const Variant& vusertype,
                                                                           com::IDispatch** out) {
    return Filtered<AlarmDefinitions>(out, true, [&](AlarmDefinitions& a) {
        a.SetChannelTypeAidUserType(VariantToLong(vchanid, 0), VariantToLong(vaid, 0), VariantToLong(vusertype, 0));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ChannelTypesByChanid(const Variant& vchanid, com::IDispatch** out) {
    return Filtered<ChannelTypes>(out, true, [&](ChannelTypes& t) { t.SetChannelTypeID(VariantToLong(vchanid, 0)); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_MeteredReadsByRidDateRange(const Variant& rid, const Variant& date,
                                                                  const Variant& dateEnd, const Variant& uom,
                                                                  const Variant& channel, const Variant& descriptor,
                                                                  com::IDispatch** out) {
    return Filtered<MeteredReads>(out, true, [&](MeteredReads& m) {
        m.SetRecorderDateRange(VariantToLong(rid, -1), VariantToDate(date, -1.0), VariantToDate(dateEnd, -1.0),
                               VariantToLong(uom, -1), VariantToLong(channel, -1), VariantToLong(descriptor, -1));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_AccountsByGroupTag(const Variant& groupTag, com::IDispatch** out) {
    // Databases up to version 118 have no GroupTag: the default selection stays.
    const bool tagged = Self()->DatabaseVersion() > 118;
    return Filtered<Accounts>(out, true, [&](Accounts& a) {
        if (tagged) a.SetGroupTag(VariantToLong(groupTag, 0));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CustomersByGroupTag(const Variant& groupTag, com::IDispatch** out) {
    const bool tagged = Self()->DatabaseVersion() > 118;
    return Filtered<Customers>(out, true, [&](Customers& c) {
        if (tagged) c.SetGroupTag(VariantToLong(groupTag, 0));
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_RecordersByGroupTag(const Variant& groupTag, com::IDispatch** out) {
    // Databases up to 118 have no group tag: every recorder.
    const bool tagged = Self()->DatabaseVersion() > 118;
    const std::int32_t tag = VariantToLong(groupTag, 0);
    return Filtered<Recorders>(out, false, [&](Recorders& r) {
        if (tagged) r.SetWhereClause(tag ? "r.GroupTag = 1" : "(r.GroupTag = 0 or r.GroupTag IS NULL)");
    });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_EntityAttributes(const Variant& nameSpace, const Variant& entityId,
                                                        const Variant& groupNum, const Variant& attrId,
                                                        com::IDispatch** out) {
    return NewSelected<EntityAttributes>(
        out, [&](EntityAttributes& c) { c.SetSelection(nameSpace, entityId, groupNum, attrId); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ChannelValidations(const Variant& eid, const Variant& includeShared,
                                                          const Variant& logNum, const Variant& uid,
                                                          const Variant& start, const Variant& end,
                                                          com::IDispatch** out) {
    ChannelValidationSelection select;
    select.entity = VariantToLong(eid, -99);
    select.includeShared = VariantToBoolOrDefault(includeShared, false);
    select.logicalChannel = VariantToLong(logNum, -1);
    select.uid = VariantToLong(uid, -1);
    select.dateStart = VariantToDate(start, 0.0);
    select.dateEnd = VariantToDate(end, 0.0);
    return Filtered<ChannelValidations>(out, false, [&](ChannelValidations& v) { v.SetSelection(select); });
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ProfileResults(const Variant& rid, const Variant& chan, const Variant& dateStart,
                                                      const Variant& dateEnd, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    ProfileResults* c = nullptr;
    const HRESULT hr = CreateChild<ProfileResults>(Self(), &c, out);
    if (com::Succeeded(hr))
        c->SetSelection(VariantToLong(rid, -1), VariantToLong(chan, -1), VariantToDate(dateStart, -1.0),
                        VariantToDate(dateEnd, -1.0));
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ProfileResultDays(const Variant& rid, const Variant& chan,
                                                         const Variant& dayDate, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    ProfileResultDays* c = nullptr;
    const HRESULT hr = CreateChild<ProfileResultDays>(Self(), &c, out);
    if (com::Succeeded(hr)) c->SetSelection(VariantToLong(rid, -1), VariantToLong(chan, -1), VariantToDate(dayDate, -1.0));
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CalculateDays(const Variant& calcType, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::int32_t type = 0;
    try {
        type = calcType.ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return GetterResult(Self(), DBO_E_BADVALUE);
    }
    CalculateDays* c = nullptr;
    const HRESULT hr = CreateChild<CalculateDays>(Self(), &c, out);
    if (com::Succeeded(hr)) c->CreateEngine(type);
    ReleaseSlot(c);
    return GetterResult(Self(), hr);
}

template class EngineCollectionsOf<IDataEngine>;

}  // namespace tessor
