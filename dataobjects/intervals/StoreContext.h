#pragma once
// What the interval-data store's parts share: the connections, the time
// zones and the log, with the queries, configuration reads, version-log ids
// and write cursor that go through them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/RowsAhead.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"
#include "platform/sql/Dialect.h"

class SL_CONNECT;
namespace ado {
class Connection;
class Recordset;
}
namespace tessor {
class TimeZoneCache;
}

namespace intervals {

struct StoreSettings;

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

// The call's number that says the channel history table is there (1); a
// table not found is never kept, as it may be made within the call.
inline constexpr const char* kHasChannelHistoryKey = "store:has channelhistory";
// The call's calculate option as read: 1 Yes, 0 No; one that is not there or
// does not read as a flag is not kept (asked again by the next store).
inline constexpr const char* kCalculateOptionKey = "store:calculate";
// The select that counts the tables of the name (in any letter case) in the
// database's catalog, so that no failed statement spoils a transaction the
// connection is in; "" where the dialect has no catalog to ask.
std::string HasTableSelect(sql::Dialect dialect, const char* name);

// A read's channel factors asked in the text of its first channel select on
// PostgreSQL (one result an id, in `ids` order, each handed to `check`
// before the channel rows are read). `sent`: the text went; `passed`: every
// result was read and accepted; `refused`: a check said no.
struct FactorRider {
    std::vector<int32_t> ids;
    std::function<bool(int32_t id, ado::Recordset& rows)> check;
    bool sent = false, passed = false, refused = false;
};

// The select of the channel factors of recorder `eid`, the storage
// library's own text, so that the rows come in its order.
std::string ChannelFactorSelect(int32_t eid);

class StoreContext {
public:
    // The settings are the store's own: the write cursor follows them and
    // the configuration's calculate option lands in them.
    explicit StoreContext(StoreSettings& settings);
    ~StoreContext();
    StoreContext(const StoreContext&) = delete;
    StoreContext& operator=(const StoreContext&) = delete;

    com::Ptr<ado::Connection> mainConnection;
    com::Ptr<ado::Connection> intervalConnection;
    SL_CONNECT* storageConnection = nullptr;
    tessor::TimeZoneCache* zones = nullptr;
    int32_t schemaVersion = 0;
    int32_t databaseKind = 0;
    int dbmsCheck = 0;  // the last check_dbms answer
    // Set by a reader for its first fetch only.
    FactorRider* factorRider = nullptr;
    // Asked on by a data query while it plans the reads it fetches next, and
    // the rows its channel selects read ahead, given up when it ends.
    bool readAhead = false;
    RowsAhead rowsAhead;
    // Who edits, for the event log.
    std::string userName;
    std::string computerName;

    const EngineLog& log() const { return log_; }
    EngineLog& log() { return log_; }

    // The first field of the first row into `value`; false when there is none
    // or the query fails (reported with the action).
    bool query_scalar(const std::string& sql, bool useMain, const std::string& action, Variant& value);
    bool get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text);
    // "Yes" or "No" in any case; anything else leaves the flag and answers false.
    bool get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag);
    bool get_config_long(const std::string& name, int32_t majid, int32_t minid, int32_t& value);
    // Once within a client's call; on PostgreSQL in one round trip with
    // whether the channel history table is there (kept only when it is).
    // Where the store reads through one connection within a call, the option
    // and the connection's NOT NULL question wait for the store's first
    // channel select and ride in its text (settings_lead).
    void load_calculate_option();
    // The waiting questions' text to lead a select on `c` ("" when none
    // waits or they cannot ride there): the option, then the NOT NULL
    // question where the connection has no answer, one result each, for
    // take_settings_lead. The text then opens asking nothing of the catalogue.
    std::string settings_lead(ado::Connection* c);
    // Reads the lead's answers from the recordset on its first result and
    // moves it past them; a result missing raises.
    void take_settings_lead(ado::Recordset& rs);
    // What still waits, read now as the store's first text would have been.
    void settle_settings();

    UniqueIdTable* get_uniqueid_table();
    // The cursor a write opens its recordsets with: the store's settings, or
    // with `server7` lock type 2 and a server cursor when the DBMS check finds
    // Microsoft SQL Server 7; batch mode follows the lock type.
    struct WriteCursor {
        long lock, location, options;
    };
    WriteCursor write_cursor(bool server7);

private:
    bool read_settings_together(bool& read, bool& flag);
    bool settings_can_wait();
    void read_settings();
    bool take_kept_option();
    void keep_option(bool read, bool flag);
    StoreSettings& settings_;
    bool settingsWait_ = false;
    bool leadAsksNotNull_ = false;
    EngineLog log_;
    std::unique_ptr<UniqueIdTable> uniqueIds_;
};

}  // namespace intervals
