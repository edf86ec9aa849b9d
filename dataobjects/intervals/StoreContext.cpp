#include "dataobjects/intervals/StoreContext.h"

#include <strings.h>

#include <cstdio>
#include <optional>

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

std::string ChannelFactorSelect(int32_t eid) {
    return "select * from ENTITYATTRIBUTE where namespace = 'Channel Factor' AND eid = " + std::to_string(eid) +
           " AND minid >= 0 ORDER BY namespace, eid, groupnum, majid, minid";
}

std::string HasTableSelect(sql::Dialect dialect, const char* name) {
    std::string sql;
    switch (dialect) {
        case sql::Dialect::Sqlite:
            sql = "select count(*) from sqlite_master where type = 'table' and lower(name) = '";
            break;
        case sql::Dialect::Postgres:
            sql = "select count(*) from information_schema.tables where lower(table_name) = '";
            break;
        default:
            return sql;
    }
    AppendSqlQuoted(sql, name);
    return sql + "'";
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

namespace {

std::string ConfigOptionSelect(const std::string& name, int32_t majid, int32_t minid) {
    // The name is the program's own; quoted all the same so that no text can end the literal.
    std::string sql = "select cvalue from configuration where name = '";
    AppendSqlQuoted(sql, name);
    StringAppendPrintf(sql, "' and majid = %ld and minid = %ld", majid, minid);
    return sql;
}

// "Yes" or "No" in any case into `flag`; false for anything else.
bool ReadFlag(const std::string& text, bool& flag) {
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

}  // namespace

bool StoreContext::get_config_option(const std::string& name, int32_t majid, int32_t minid, std::string& text) {
    const std::string sql = ConfigOptionSelect(name, majid, minid);
    Variant v;
    if (!query_scalar(sql, true, "loading config option", v)) return false;
    if (!v.IsString()) return false;
    text = v.RawString();
    return true;
}

bool StoreContext::get_config_flag(const std::string& name, int32_t majid, int32_t minid, bool& flag) {
    std::string text;
    return get_config_option(name, majid, minid, text) && ReadFlag(text, flag);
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
    bool flag = false, read = false;
    if (!read_settings_together(read, flag)) read = get_config_flag("calculate", 0, 4, flag);
    if (read) settings_.calculateOption = flag;
    tessor::CallRows::KeepNumber(storageConnection, kKey, read ? long{flag} : -1L);
}

bool StoreContext::read_settings_together(bool& read, bool& flag) {
    // Across a network each question is a round trip: the option, the
    // channel history's table and, where the connection has not had it, the
    // NOT NULL question its reads' texts need go as one text. Any failure
    // asks them apart, which reports it.
    ado::Connection* c = mainConnection.Get();
    // Outside a call nothing is kept: the table is asked where it is read.
    if (!c || !storageConnection || !storageConnection->in_call()) return false;
    try {
        if (c->Dialect() != sql::Dialect::Postgres) return false;
        const std::string notNull = c->NotNullQuestion();
        std::string sql = ConfigOptionSelect("calculate", 0, 4) + "; " + HasTableSelect(c->Dialect(), "channelhistory");
        if (!notNull.empty()) sql += "; " + notNull;
        com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
        rs->OpenForwardOnlyFewRows(sql, c, {});
        const Variant option = rs->IsEOF() || rs->FieldCount() < 1 ? Variant() : rs->Fields(0).Value();
        if (!rs->NextRecordset()) return false;
        const std::optional<double> tables = rs->IsEOF() ? std::nullopt : rs->Fields(0).Double();
        if (!notNull.empty()) {
            if (!rs->NextRecordset()) return false;
            rs->TakeNotNullAnswer();
        }
        const bool more = static_cast<bool>(rs->NextRecordset());
        if (more || !tables) return false;
        read = option.IsString() && ReadFlag(option.RawString(), flag);
        if (*tables > 0) tessor::CallRows::KeepNumber(storageConnection, kHasChannelHistoryKey, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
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
