#pragma once
// The base of the interval-data store's parts: the shared context, settings,
// caches and writer state (StoreParts.h) with the queries, configuration
// reads, version-log ids and write cursor every part uses.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/EngineAccess.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/FetchPlan.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/core/ProfileResults.h"
#include "dataobjects/intervals/RangeMerge.h"
#include "dataobjects/intervals/Registration.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RequestedRanges.h"
#include "dataobjects/intervals/RowMerger.h"
#include "dataobjects/intervals/StoreParts.h"
#include "platform/com/Com.h"


class SL_CONNECT;
namespace ado {
class Connection;
class Recordset;
}
namespace tessor {
class TimeZoneCache;
}

namespace intervals {

using HRESULT = com::HRESULT;

// The ids of the interval version log, handed out in blocks by the storage
// connection's `uniqueid` counters.
class UniqueIdTable {
public:
    explicit UniqueIdTable(SL_CONNECT* connection) : connection_(connection) {}
    // The first id of a block of `count`, or -1.
    int32_t allocate(int32_t uid, int32_t count);
    // While set, blocks come through this connection inside its transaction
    // (SQLite lets no second connection write while a write is open).
    ado::Connection* writeConnection = nullptr;

private:
    SL_CONNECT* connection_;
};

class StoreCore : public StoreContext, public StoreSettings, public PlanningCaches, public WriterState {
public:
    StoreCore();
    ~StoreCore();
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;

    // The first field of the first row into `value`; false when there is none
    // or the query fails (reported with the action).
    bool query_scalar(const std::string& sql, bool useMain, const std::string& action, Variant& value);
    bool get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text);
    // "Yes" or "No" in any case; anything else leaves the flag and answers false.
    bool get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag);
    bool get_config_long(const std::string& name, int32_t majid, int32_t minid, int32_t& value);
    void load_calculate_option();

    UniqueIdTable* get_uniqueid_table();
    // The cursor a write opens its recordsets with: the store's settings, or
    // with `server7` lock type 2 and a server cursor when the DBMS check finds
    // Microsoft SQL Server 7; batch mode follows the lock type.
    struct WriteCursor {
        long lock, location, options;
    };
    WriteCursor write_cursor(bool server7);

private:
    std::unique_ptr<UniqueIdTable> uniqueIds_;
};

}  // namespace intervals
