// What an interval write leans on: values put into fields with their refusal logged, unique ids allocated.
#include "dataobjects/intervals/WriteIntervals.h"

#include <cstdint>

#include "platform/ado/Recordset.h"

namespace intervals {

com::HRESULT PutChecked(const EngineLog& log, ado::Field field, const Variant& value) {
    try {
        field.put_Value(value);
        return com::S_OK;
    } catch (const std::exception& e) {
        log.Failure("The value of column " + field.Name() + " was refused: " + e.what());
        return ResultOf(e);
    }
}

int32_t AllocateUniqueIdsOn(ado::Connection* c, int32_t uid, int32_t count) {
    constexpr int32_t kFirstId = 10000;
    if (!c || uid < 1 || uid > INT16_MAX || count < 1 || count > INT32_MAX - kFirstId) return -1;
    try {
        long long changed = 0;
        c->Execute("UPDATE uniqueid SET next = next + ? WHERE uid = ?", {Variant(count), Variant(uid)}, &changed);
        if (changed == 1) {
            const ado::Rows rows = c->Execute("SELECT next FROM uniqueid WHERE uid = ?", {Variant(uid)});
            if (rows.IsEOF() || rows.Field(0).IsNull()) return -1;
            return rows.Field(0).ToInt32() - count;
        }
        // More than one row for a counter is a damaged table.
        if (changed != 0) return -1;
        c->Execute("INSERT INTO uniqueid (uid, next) VALUES (?, ?)", {Variant(uid), Variant(kFirstId + count)});
        return kFirstId;
    } catch (const std::exception&) {
        return -1;
    }
}

CommandTimeoutScope::CommandTimeoutScope(ado::Connection* connection, int32_t configured)
    : connection_(connection), saved_(configured) {
    if (!connection_) return;
    saved_ = connection_->CommandTimeout();
    try {
        connection_->put_CommandTimeout(configured);
    } catch (const std::exception& e) {
        result_ = ResultOf(e);
    }
}

CommandTimeoutScope::~CommandTimeoutScope() {
    if (!connection_) return;
    try {
        connection_->put_CommandTimeout(saved_);
    } catch (const std::exception&) {
        // Putting back an old value has nothing to report to.
    }
}

}  // namespace intervals
