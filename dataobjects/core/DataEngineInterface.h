#pragma once
// The engine's interface, class id and dispatch numbers alone, and the
// module's entry point that hands out its class factories: what a client
// includes to create an engine by class id and use it.
#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/core/EngineGetters.gen.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZonesInterface.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

inline constexpr com::Guid CLSID_DataEngine{0xC1936483, 0x17E8, 0x11D1, {0xB6, 0x54, 0x00, 0xA0, 0x24, 0xCF, 0x1E, 0x78}};
inline constexpr com::Guid IID_IDataEngine{0xC1936482, 0x17E8, 0x11D1, {0xB6, 0x54, 0x00, 0xA0, 0x24, 0xCF, 0x1E, 0x78}};
// The outgoing log interface (its one method: kLogEventDispid).
inline constexpr com::Guid DIID_LogEvents{0x09249F22, 0x680F, 0x11D0, {0xB5, 0xAB, 0x00, 0xA0, 0x24, 0xCF, 0x1E, 0x78}};
inline constexpr const char* kDataEngineProgId = "Tessor.DataEngine.1";
inline constexpr const char* kDataEngineVersionIndependentProgId = "Tessor.DataEngine";

// DISPIDs of the members built so far: one per property (get and put share
// it) or method, numbered in the interface's order of members.
enum DataEngineDispid : com::DISPID {
    DISPID_MainConnectString = 2,
    DISPID_LastResult = 3,
    DISPID_IDConnectString = 6,
    DISPID_DSTExtraHourMode = 7,
    DISPID_Configuration = 15,
    DISPID_RightsGroups = 16,
    DISPID_DefinitionFilename = 18,
    DISPID_LogMessageLevel = 23,
    DISPID_OwnerData = 24,
    DISPID_SimpleSuccessResult = 26,
    DISPID_UnitName = 27,
    DISPID_DataIsPulses = 30,
    DISPID_TransactBegin = 59,
    DISPID_TransactCommit = 60,
    DISPID_TransactRollback = 61,
    DISPID_DatabaseVersion = 62,
    DISPID_SystemHolidayDefinitionID = 79,
    DISPID_EntityAttribute = 80,
    DISPID_GroupIDByElement = 83,
};

// The engine's dual interface (the members built so far, in interface order).
// Texts (BSTR) are std::string; a text never put reads as empty.
struct IDataEngine : com::IDispatch, IDataEngineCollections {
    static constexpr com::Guid kIid = IID_IDataEngine;
    virtual com::HRESULT get_MainConnectString(std::string* out) = 0;
    virtual com::HRESULT put_MainConnectString(const std::string& value) = 0;
    virtual com::HRESULT get_LastResult(com::HRESULT* out) = 0;
    virtual com::HRESULT get_IDConnectString(std::string* out) = 0;
    virtual com::HRESULT put_IDConnectString(const std::string& value) = 0;
    virtual com::HRESULT get_DSTExtraHourMode(std::int32_t* out) = 0;
    virtual com::HRESULT put_DSTExtraHourMode(std::int32_t value) = 0;
    virtual com::HRESULT get_Configuration(const Variant& name, const Variant& majid, const Variant& minid,
                                           Variant* out) = 0;
    virtual com::HRESULT put_Configuration(const Variant& name, const Variant& majid, const Variant& minid,
                                           const Variant& value) = 0;
    virtual com::HRESULT get_RightsGroups(com::IDispatch** out) = 0;
    virtual com::HRESULT put_DefinitionFilename(const Variant& value) = 0;
    virtual com::HRESULT get_LogMessageLevel(std::int32_t* out) = 0;
    virtual com::HRESULT put_LogMessageLevel(std::int32_t value) = 0;
    virtual com::HRESULT put_OwnerData(std::int32_t value) = 0;
    virtual com::HRESULT get_OwnerData(std::int32_t* out) = 0;
    virtual com::HRESULT get_SimpleSuccessResult(std::int32_t* out) = 0;
    virtual com::HRESULT put_SimpleSuccessResult(std::int32_t value) = 0;
    virtual com::HRESULT get_UnitName(const Variant& unit, std::string* out) = 0;
    virtual com::HRESULT get_DataIsPulses(std::int32_t* out) = 0;
    virtual com::HRESULT TransactBegin(const Variant& connection) = 0;
    virtual com::HRESULT TransactCommit(const Variant& connection) = 0;
    virtual com::HRESULT TransactRollback(const Variant& connection) = 0;
    virtual com::HRESULT get_DatabaseVersion(Variant* out) = 0;
    virtual com::HRESULT get_SystemHolidayDefinitionID(Variant* out) = 0;
    virtual com::HRESULT get_EntityAttribute(const Variant& nameSpace, const Variant& eid, const Variant& groupnum,
                                             const Variant& majid, const Variant& minid, Variant* out) = 0;
    virtual com::HRESULT put_EntityAttribute(const Variant& nameSpace, const Variant& eid, const Variant& groupnum,
                                             const Variant& majid, const Variant& minid, const Variant& value) = 0;
    virtual com::HRESULT get_GroupIDByElement(const Variant& element, const Variant& function, Variant* out) = 0;

protected:
    ~IDataEngine() = default;
};

// The engine's time-zone table, for in-process clients that label data with
// the store's own zones.
struct IEngineTimeZones {
    virtual IStoreTimeZones& TimeZones() = 0;

protected:
    ~IEngineTimeZones() = default;
};

// One call of an in-process client (a download, say): within it the engine
// takes the database's tables as they stood when the call began, so what the
// call asks again (a table's definition, the store's settings) is read once.
// Nothing of it outlives EndCall; calls nest.
struct IEngineCalls {
    virtual void BeginCall() = 0;
    virtual void EndCall() = 0;
    // The recorders the open call will ask for by their id text, in this
    // order (a download's meters): a text that reads one may read the next
    // few with it. Forgotten with the call; ignored outside one.
    virtual void WillAskRecorders(std::vector<std::string> idTexts) = 0;

protected:
    ~IEngineCalls() = default;
};

}  // namespace tessor

// The class factory of a class of the module's class table, by its class id.
extern "C" __attribute__((visibility("default"))) com::HRESULT DllGetClassObject(const com::Guid* clsid,
                                                                                  const com::Guid* iid, void** out);
