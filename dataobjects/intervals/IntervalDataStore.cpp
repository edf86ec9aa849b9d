#include "dataobjects/intervals/IntervalDataStore.h"

#include <strings.h>

#include <cstdio>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

constexpr std::array<ChannelFieldRule, kChannelFieldCount> kChannelFields = {{
    {"physicalchan", "physical channel number", 2, 4, 1e-6},
    {"intervallength", "interval length", 0, 0, 1e-6},
    {"uom", "UOM", 0, 0, 1e-6},
    {"description", "description", 1, 5, 1e-6},
    {"pulsemult", "pulse mult.", 2, 4, 1e-6},
    {"pulseoffset", "pulse offset", 2, 4, 1e-6},
    {"metermult", "meter mult.", 2, 4, 1e-6},
    {"billset", "bill set", 2, 4, 1e-6},
    {"meterid", "meter ID", 2, 4, 1e-6},
    {"numdials", "no. dials", 2, 4, 1e-6},
    {"flow", "flow direction", 2, 4, 1e-6},
    {"chantypeid", "channel type", 1, 5, 1e-6},
}};

}  // namespace

const std::array<ChannelFieldRule, kChannelFieldCount>& ChannelFieldTable() {
    return kChannelFields;
}

int32_t ChannelFieldLogLevel(int32_t messageLevel) {
    return messageLevel >= 0 && messageLevel <= 4 ? 0x1000 << messageLevel : 0;
}

int32_t UniqueIdTable::allocate(int32_t uid, int32_t count) {
    if (writeConnection) return AllocateUniqueIdsOn(writeConnection, uid, count);
    return tessor::AllocateUniqueIds(connection_, uid, count);
}

IntervalDataStore::IntervalDataStore() = default;
IntervalDataStore::~IntervalDataStore() = default;

void IntervalDataStore::init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage,
                             tessor::TimeZoneCache* zoneCache, LogCallback callback, void* context, bool dataIsPulses,
                             int32_t schema) {
    mainConnection = com::Ptr<ado::Connection>(main);
    intervalConnection = com::Ptr<ado::Connection>(intervalData);
    storageConnection = storage;
    zones = zoneCache;
    log_.SetCallback(callback, context);
    integerValues = dataIsPulses;
    schemaVersion = schema;
    load_calculate_option();
}

bool IntervalDataStore::query_scalar(const std::string& sql, bool useMain, const std::string& action,
                                     Variant& value) {
    com::Ptr<ado::Recordset> rs;
    ado::Connection* c = useMain ? mainConnection.Get() : intervalConnection.Get();
    if (open_query(log_, c, sql, rs, action) != com::S_OK || !rs) return false;
    if (rs->IsEOF() || rs->FieldCount() < 1) return false;
    value = rs->Fields(0).Value();
    return true;
}

bool IntervalDataStore::get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text) {
    // The name is the program's own; quoted all the same so that no text can end the literal.
    std::string sql = "select cvalue from configuration where name = '";
    AppendSqlQuoted(sql, name);
    StringAppendPrintf(sql, "' and majid = %ld and minid = %ld", majid, minid);
    Variant v;
    if (!query_scalar(sql, true, "loading config option", v)) return false;
    if (!v.IsString()) return false;
    text = v.RawString();
    return true;
}

bool IntervalDataStore::get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag) {
    std::string text;
    if (!get_config_option(name, majid, minid, text)) return false;
    if (strcasecmp(text.c_str(), "Yes") == 0) {
        flag = true;
        return true;
    }
    if (strcasecmp(text.c_str(), "No") == 0) {
        flag = false;
        return true;
    }
    return false;
}

bool IntervalDataStore::get_config_long(const std::string& name, int32_t majid, int32_t minid, int32_t& value) {
    std::string text;
    if (!get_config_option(name, majid, minid, text)) return false;
    long parsed = 0;
    if (std::sscanf(text.c_str(), "%ld", &parsed) != 1) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

void IntervalDataStore::load_calculate_option() {
    get_config_flag("calculate", 0, 4, calculateOption);
}

UniqueIdTable* IntervalDataStore::get_uniqueid_table() {
    if (!uniqueIds_ && storageConnection) uniqueIds_ = std::make_unique<UniqueIdTable>(storageConnection);
    return uniqueIds_.get();
}

}  // namespace intervals
