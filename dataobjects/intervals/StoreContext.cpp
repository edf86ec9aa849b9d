#include "dataobjects/intervals/StoreContext.h"

#include <strings.h>

#include <cstdio>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "dataobjects/intervals/WriteIntervals.h"
#include "platform/ado/Recordset.h"

namespace intervals {

int32_t UniqueIdTable::allocate(int32_t uid, int32_t count) {
    if (writeConnection) return AllocateUniqueIdsOn(writeConnection, uid, count);
    return tessor::AllocateUniqueIds(connection_, uid, count);
}

StoreContext::StoreContext(StoreSettings& settings) : settings_(settings) {}
StoreContext::~StoreContext() = default;

bool StoreContext::query_scalar(const std::string& sql, bool useMain, const std::string& action, Variant& value) {
    com::Ptr<ado::Recordset> rs;
    ado::Connection* c = useMain ? mainConnection.Get() : intervalConnection.Get();
    if (open_query(log_, c, sql, rs, action) != com::S_OK || !rs) return false;
    if (rs->IsEOF() || rs->FieldCount() < 1) return false;
    value = rs->Fields(0).Value();
    return true;
}

bool StoreContext::get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text) {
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

bool StoreContext::get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag) {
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

bool StoreContext::get_config_long(const std::string& name, int32_t majid, int32_t minid, int32_t& value) {
    std::string text;
    if (!get_config_option(name, majid, minid, text)) return false;
    long parsed = 0;
    if (std::sscanf(text.c_str(), "%ld", &parsed) != 1) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

void StoreContext::load_calculate_option() {
    // Read once within a client's call (a download's stores each load it).
    static constexpr const char* kKey = "store:calculate";
    long kept = 0;
    if (tessor::CallRows::FindNumber(storageConnection, kKey, &kept)) {
        if (kept >= 0) settings_.calculateOption = kept != 0;
        return;
    }
    bool flag = false;
    const bool read = get_config_flag("calculate", 0, 4, flag);
    if (read) settings_.calculateOption = flag;
    tessor::CallRows::KeepNumber(storageConnection, kKey, read ? long{flag} : -1L);
}

UniqueIdTable* StoreContext::get_uniqueid_table() {
    if (!uniqueIds_ && storageConnection) uniqueIds_ = std::make_unique<UniqueIdTable>(storageConnection);
    return uniqueIds_.get();
}

StoreContext::WriteCursor StoreContext::write_cursor(bool server7) {
    databaseKind = check_dbms(intervalConnection.Get());
    const bool seven = server7 && databaseKind == 1;
    StoreContext::WriteCursor c{seven ? long{ado::adLockPessimistic} : long{settings_.lockType},
                                seven ? long{ado::adUseServer} : long{settings_.cursorLocation},
                                settings_.asyncFetch ? (ado::adCmdText | ado::adAsyncFetch) : ado::adCmdText};
    settings_.batchMode = c.lock == ado::adLockBatchOptimistic;
    return c;
}

}  // namespace intervals
