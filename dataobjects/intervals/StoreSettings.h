#pragma once
// The interval-data store's settings: the switches and limits its owner sets
// before the operations run. Every part of the store reads the one struct.
#include <cstdint>
#include <string>
#include <vector>

namespace intervals {

// The switches and limits the owner sets before the operations run.
struct StoreSettings {
    std::vector<uint32_t> missingStatuses;
    int32_t longestQueryText = 10000;
    int32_t mostRowsPerQuery = 10000;
    // A fetch refuses a channel whose range holds more intervals, before any
    // array is laid out (the program's own limit for a profile).
    int64_t mostIntervalsPerChannel = 5000000;
    int32_t updateBatchLimit = 10000;
    int32_t cursorType = 3;  // adOpenStatic
    int32_t lockType = 2;    // adLockPessimistic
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

}  // namespace intervals
