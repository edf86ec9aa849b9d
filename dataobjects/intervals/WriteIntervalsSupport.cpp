#include "dataobjects/intervals/WriteIntervals.h"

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
