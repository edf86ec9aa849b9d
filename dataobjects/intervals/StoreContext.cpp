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

// The option's value in a text's current result (Null where it gave no row),
// and whether it reads as a flag.
Variant OptionCell(ado::Recordset& rs) { return rs.IsEOF() || rs.FieldCount() < 1 ? Variant() : rs.Fields(0).Value(); }
bool OptionFlag(const Variant& option, bool& flag) { return option.IsString() && ReadFlag(option.RawString(), flag); }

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
    if (take_kept_option()) return;
    if (settings_can_wait()) {
        settingsWait_ = true;
        return;
    }
    read_settings();
}

bool StoreContext::take_kept_option() {
    // Read once within a client's call (a download's stores each load it).
    long kept = 0;
    if (!tessor::CallRows::FindNumber(storageConnection, kCalculateOptionKey, &kept)) return false;
    settings_.calculateOption = kept != 0;
    return true;
}

void StoreContext::read_settings() {
    bool flag = false, read = false;
    if (!read_settings_together(read, flag)) read = get_config_flag("calculate", 0, 4, flag);
    keep_option(read, flag);
}

void StoreContext::keep_option(bool read, bool flag) {
    // An option not there (no row, no table) or not a flag is not kept: the
    // next store of the call asks again, so one written meanwhile by any
    // program is seen.
    if (!read) return;
    settings_.calculateOption = flag;
    tessor::CallRows::KeepNumber(storageConnection, kCalculateOptionKey, long{flag});
}

bool StoreContext::settings_can_wait() {
    // Nothing the option steers is read before the channel rows: it goes to
    // the calculations their virtual channels make.
    ado::Connection* c = mainConnection.Get();
    if (!c || c != intervalConnection.Get() || !storageConnection || !storageConnection->in_call()) return false;
    try {
        return c->Dialect() == sql::Dialect::Postgres;
    } catch (const std::exception&) {
        return false;
    }
}

void StoreContext::settle_settings() {
    if (!settingsWait_) return;
    settingsWait_ = false;
    if (!take_kept_option()) read_settings();
}

std::string StoreContext::settings_lead(ado::Connection* c) {
    if (!settingsWait_ || c != mainConnection.Get() || !storageConnection || !storageConnection->in_call()) return {};
    // Another store of the call read them meanwhile.
    if (take_kept_option()) {
        settingsWait_ = false;
        return {};
    }
    std::string notNull;
    try {
        notNull = c->NotNullQuestion();
    } catch (const std::exception&) {
        return {};  // asked apart, which reports it
    }
    leadAsksNotNull_ = !notNull.empty();
    return ConfigOptionSelect("calculate", 0, 4) + "; " + (notNull.empty() ? std::string() : notNull + "; ");
}

void StoreContext::take_settings_lead(ado::Recordset& rs) {
    const Variant option = OptionCell(rs);
    if (!rs.NextRecordset()) throw com::Error(com::E_FAIL, "The text gave no result after the configuration.");
    if (leadAsksNotNull_) {
        rs.TakeNotNullAnswer();
        if (!rs.NextRecordset()) throw com::Error(com::E_FAIL, "The text gave no result after the NOT NULL answer.");
    }
    settingsWait_ = false;
    bool flag = false;
    const bool read = OptionFlag(option, flag);
    keep_option(read, flag);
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
        const Variant option = OptionCell(*rs.Get());
        if (!rs->NextRecordset()) return false;
        const std::optional<double> tables = rs->IsEOF() ? std::nullopt : rs->Fields(0).Double();
        if (!notNull.empty()) {
            if (!rs->NextRecordset()) return false;
            rs->TakeNotNullAnswer();
        }
        const bool more = static_cast<bool>(rs->NextRecordset());
        if (more || !tables) return false;
        read = OptionFlag(option, flag);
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
