#pragma once
// The root object of the data-object layer, the one class a client creates
// (by ProgID "Tessor.DataEngine"): it owns the database session, the last
// result every object of the engine writes, and the log with its connection
// point. The module's entry points (entities/Module.cpp: DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer) serve its class.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/DataEngineInterface.h"
#include "dataobjects/core/Dictionary.h"
#include "dataobjects/core/EngineCollections.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "platform/com/Com.h"

namespace tessor {

class DataEngine : public EngineCollectionsOf<IDataEngine>, public com::IConnectionPointContainer,
                   public IEngineTimeZones, public IEngineCalls {
public:
    DataEngine();
    virtual ~DataEngine();
    DataEngine(const DataEngine&) = delete;
    DataEngine& operator=(const DataEngine&) = delete;

    // Counted among the live objects of the module.
    static com::Module* OwningModule();
    // A new engine with its first reference.
    static com::Ptr<IDataEngine> Create();

    // ---- IDispatch
    com::HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override;
    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                        const com::DispParams& params, Variant* result) override;

    // ---- IConnectionPointContainer
    com::HRESULT EnumConnectionPoints(std::vector<com::Ptr<com::IConnectionPoint>>* points) override;
    com::HRESULT FindConnectionPoint(const com::Guid& iid, com::IConnectionPoint** out) override;

    // ---- IDataEngine
    com::HRESULT get_MainConnectString(std::string* out) override;
    com::HRESULT put_MainConnectString(const std::string& value) override;
    com::HRESULT get_LastResult(com::HRESULT* out) override;
    com::HRESULT get_IDConnectString(std::string* out) override;
    com::HRESULT put_IDConnectString(const std::string& value) override;
    com::HRESULT get_DSTExtraHourMode(std::int32_t* out) override;
    com::HRESULT put_DSTExtraHourMode(std::int32_t value) override;
    com::HRESULT get_Configuration(const Variant& name, const Variant& majid, const Variant& minid,
                                   Variant* out) override;
    com::HRESULT put_Configuration(const Variant& name, const Variant& majid, const Variant& minid,
                                   const Variant& value) override;
    com::HRESULT get_RightsGroups(com::IDispatch** out) override;
    com::HRESULT put_DefinitionFilename(const Variant& value) override;
    com::HRESULT get_LogMessageLevel(std::int32_t* out) override;
    com::HRESULT put_LogMessageLevel(std::int32_t value) override;
    com::HRESULT put_OwnerData(std::int32_t value) override;
    com::HRESULT get_OwnerData(std::int32_t* out) override;
    com::HRESULT get_SimpleSuccessResult(std::int32_t* out) override;
    com::HRESULT put_SimpleSuccessResult(std::int32_t value) override;
    com::HRESULT get_UnitName(const Variant& unit, std::string* out) override;
    com::HRESULT get_DataIsPulses(std::int32_t* out) override;
    com::HRESULT TransactBegin(const Variant& connection) override;
    com::HRESULT TransactCommit(const Variant& connection) override;
    com::HRESULT TransactRollback(const Variant& connection) override;
    com::HRESULT get_DatabaseVersion(Variant* out) override;
    com::HRESULT get_SystemHolidayDefinitionID(Variant* out) override;
    com::HRESULT get_EntityAttribute(const Variant& nameSpace, const Variant& eid, const Variant& groupnum,
                                     const Variant& majid, const Variant& minid, Variant* out) override;
    com::HRESULT put_EntityAttribute(const Variant& nameSpace, const Variant& eid, const Variant& groupnum,
                                     const Variant& majid, const Variant& minid, const Variant& value) override;
    com::HRESULT get_GroupIDByElement(const Variant& element, const Variant& function, Variant* out) override;

    // ---- for the objects of the engine
    DboSession& Session() { return session_; }
    EngineLog& Log() { return log_; }
    // The version read by the last successful put_MainConnectString (0 before).
    std::int32_t DatabaseVersion() const { return databaseVersion_; }
    com::HRESULT LastResult() const { return lastResult_; }
    void StoreLastResult(com::HRESULT hr) { lastResult_ = hr; }
    bool SimpleSuccessResult() const { return simpleSuccess_; }
    std::int32_t DSTExtraHourMode() const { return dstExtraHourMode_; }
    // The first of `count` new ids for the table number, reserved on
    // connection slot 2 (on Oracle by the database's own function); -1 on any
    // failure, bad arguments included.
    std::int32_t NewIds(std::int32_t tableNumber, std::int32_t count);
    // Loaded by put_MainConnectString; its default zone is the "Import" (0, 62)
    // configuration value, else 1.
    TimeZoneCache& TimeZones() override { return timeZones_; }
    // On the main connection, as it stands when the call begins.
    void BeginCall() override;
    void EndCall() override;
    void WillAskRecorders(std::vector<std::string> idTexts) override;
    // Of the recorders announced, at most `most` of those after `asked`, each
    // handed out once; none where `asked` was not announced.
    std::vector<std::string> TakeRecordersAfter(const std::string& asked, std::size_t most);
    // The open call's number, the same through its nested ones; 0 outside a call.
    std::uint64_t CurrentCall() const { return calls_.empty() ? 0 : callNumber_; }
    // Rows the open call's selects gave, for the same selects within it;
    // null outside a call.
    CallRows* KeptRows() { return calls_.empty() ? nullptr : &callRows_; }
    // Made from the main database on first request and kept; one whose
    // reading failed is kept too (its Valid() says so). Null only when there
    // is no main connection to read it from.
    DataDictionary* GetDataDictionary();
    // Fills the years the old schema's daylight-saving table lacks (once per
    // database: the "dst" configuration value then reads "No").
    void GenerateDaylightSavings();

protected:
    void* InterfaceFor(const com::Guid& iid);

private:
    // Positive success codes read as S_OK while SimpleSuccessResult is set.
    com::HRESULT Answer(com::HRESULT hr) const { return simpleSuccess_ && hr > 0 ? com::S_OK : hr; }
    // The distinct connections of a slot (-1: slots 0, 1, 2) that can be had.
    std::vector<SL_CONNECT*> TransactionConnections(std::int32_t slot);
    com::HRESULT EndTransactions(const Variant& connection, unsigned short code);

    com::ConnectionPoint events_;
    EngineLog log_;
    bool simpleSuccess_ = false;
    std::optional<std::string> mainConnectString_;
    std::optional<std::string> idConnectString_;
    DboSession session_;
    com::HRESULT lastResult_ = 0;
    std::int32_t dstExtraHourMode_ = 0;
    std::int32_t databaseVersion_ = 0;
    // Its tables live on the main connection: it goes before the session.
    TimeZoneCache timeZones_;
    // The connection each open call began on (null: none then).
    std::vector<SL_CONNECT*> calls_;
    std::uint64_t callNumber_ = 0;
    // Its rows live in the session's table caches: it goes before the session.
    CallRows callRows_;
    std::vector<std::string> recordersAhead_;  // announced, not yet handed out
    std::unique_ptr<DataDictionary> dictionary_;
    std::optional<std::string> definitionFile_;
};

// The module's object map and live count, behind its entry points.
com::Server& TheServer();

// Stores the result as the engine's last result and returns it.
com::HRESULT SetLastResult(DataEngine* engine, com::HRESULT hr);

}  // namespace tessor
