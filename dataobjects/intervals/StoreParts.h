#pragma once
// The parts of the interval-data store's state, each a struct of its own:
// the context every operation works over (connections, zones, log), the
// settings (switches and limits), the planner's caches and the writer's
// state. IntervalDataStore is made of them.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/core/Nullable.h"
#include "platform/com/Com.h"

class SL_CONNECT;
namespace ado {
class Connection;
}
namespace tessor {
class TimeZoneCache;
}

namespace intervals {

// The connections, zones and log the operations share, and who works.
struct StoreContext {
    com::Ptr<ado::Connection> mainConnection;
    com::Ptr<ado::Connection> intervalConnection;
    SL_CONNECT* storageConnection = nullptr;
    tessor::TimeZoneCache* zones = nullptr;
    int32_t schemaVersion = 0;
    int32_t databaseKind = 0;
    // Who edits, for the event log.
    std::string userName;
    std::string computerName;

    const EngineLog& log() const { return log_; }
    EngineLog& log() { return log_; }

protected:
    EngineLog log_;
};

// The switches and limits the owner sets before the operations run.
struct StoreSettings {
    std::vector<uint32_t> missingStatuses;
    int32_t longestQueryText = 10000;
    int32_t mostRowsPerQuery = 10000;
    // A fetch refuses a channel whose range holds more intervals, before any
    // array is laid out (the program's own limit for a profile).
    int64_t mostIntervalsPerChannel = 5000000;
    int32_t updateBatchLimit = 10000;
    int32_t cursorType = 3;      // adOpenStatic
    int32_t lockType = 2;        // adLockPessimistic
    int32_t cacheSize = 15;
    int32_t cursorLocation = 2;  // adUseServer
    int32_t commandTimeout = 7200;
    int32_t effectivePeriodMode = 2;
    int32_t adjFactorArg = -1;
    void* adjFactorContext = nullptr;
    bool integerValues = false;
    bool fetchMode = false;
    bool storeProfileResults = false;
    bool channelHistory = false;
    bool writeIntervalExistence = false;
    bool writeValidationStatus = false;
    bool writeVersionLog = false;
    bool writeExportStatus = false;
    bool batchMode = true;
    bool asyncFetch = false;
    bool forceRecursiveOnTheFly = false;
    bool loadCustomerDetails = false;
    bool loadChannelHistory = false;
    bool applyDataCuts = false;
    bool updateChannelDefinitions = false;
    bool completenessCheck = false;
    bool reportUnmatched = false;
    bool calculateOption = false;
    bool adjustmentFactors = false;
    int32_t forcedIntervalLength = -1;
    bool cutOverlap = false;
    bool dayLoad = true;
    bool dataEditEvents = false;
    bool rounding = false;
    bool writeCalculationStatus = false;
    bool demandWindow = false;
    bool validationLog = true;
    int32_t warningIdCeiling = -1;
    std::string sourceName = "BATCHINTERVALS";
};

// What planning reads once and keeps: customers, addresses, cycles and the
// recorders' channel factors.
struct PlanningCaches {
    std::map<int32_t, std::array<std::string, 2>> customers;  // cid -> custid, compname
    std::map<int32_t, std::array<std::string, 5>> addresses;  // eid -> address1, address2, city, state, zip
    struct EntityCycle {
        int32_t cycleId;
        NullableDate start;  // null: open
        NullableDate end;
    };
    std::map<int32_t, std::vector<EntityCycle>> entityCycles;  // eid -> its cycles as read
    std::map<int32_t, std::string> cycles;                     // cycleid -> cycname
    std::map<int32_t, std::unique_ptr<ChannelFactorSet>> channelFactors;
};

// What a write keeps between its steps.
struct WriterState {
    int dbmsCheck = 0;  // the last check_dbms answer
    // Set while the status tables live in another database than the interval
    // rows: write_intervals leaves the steps to update_intervals, which runs
    // them once the interval rows are committed.
    bool deferStatusSteps = false;
    // Called at named points of update_intervals ("channels", "intervals",
    // "commit"); a failure it answers fails the write there. For tests.
    std::function<com::HRESULT(const char* point)> writeHook;
};

}  // namespace intervals
