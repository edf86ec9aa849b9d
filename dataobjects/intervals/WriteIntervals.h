#pragma once
// What the store's writers share: ADO steps that report their failure with
// the activity words and answer its HRESULT, value puts whose refusal names
// the column, and the exception location each writer adds on the way out.
#include <exception>
#include <string>

#include "dataobjects/core/Exception.h"
#include "dataobjects/intervals/EngineServices.h"
#include "platform/ado/Ado.h"

namespace intervals {

// Runs one ADO step; a failure is reported against the connection as "...
// while <action>" and its HRESULT answered.
template <class F>
com::HRESULT AdoStep(const EngineLog& log, ado::Connection* connection, const char* action, F&& step) {
    try {
        step();
        return com::S_OK;
    } catch (const std::exception& e) {
        report_ado_error(log, connection, action);
        // A refusal of the recordset itself leaves the driver's list empty: say what it was.
        if (!connection || connection->Errors().empty()) log.Failure(std::string(e.what()) + " (" + action + ")");
        return ResultOf(e);
    }
}

// Puts a value into the current row; a value the provider refuses is logged
// with its column and answers its HRESULT, so a write never goes on with a
// column silently left as it was.
com::HRESULT PutChecked(const EngineLog& log, ado::Field field, const Variant& value);

// A block of `count` ids of counter `uid` taken inside the connection's open
// transaction (the counter row stays locked until it ends); the first id, or
// -1. The same statements as the core's allocation, on an ADO connection.
int32_t AllocateUniqueIdsOn(ado::Connection* connection, int32_t uid, int32_t count);

// Writes a row record through its binding; a refused value is logged with
// its column and answers its HRESULT.
template <class Fields, class Row>
com::HRESULT WriteRowChecked(const EngineLog& log, const Fields& fields, Row& row) {
    std::string refused;
    const com::HRESULT hr = fields.Write(row, refused);
    if (hr != com::S_OK) log.Failure("The value of column " + refused + " was refused");
    return hr;
}

// Runs a writer: an engine exception passing through gets the location on its
// trail, any other exception becomes one with that location.
template <class F>
auto WithLocation(int location, F&& body) {
    try {
        return body();
    } catch (tessor::ZQ_EXCEPTION& e) {
        e.PushLocation(location);
        throw;
    } catch (const std::exception& e) {
        throw tessor::ZQ_EXCEPTION(location, e.what());
    }
}

// Sets a connection's command time-out for the length of a write and puts the
// one it had back when it goes (the configured one when it could not be read).
class CommandTimeoutScope {
public:
    CommandTimeoutScope(ado::Connection* connection, int32_t configured);
    ~CommandTimeoutScope();
    CommandTimeoutScope(const CommandTimeoutScope&) = delete;
    CommandTimeoutScope& operator=(const CommandTimeoutScope&) = delete;
    // The HRESULT of setting the configured one.
    com::HRESULT result() const { return result_; }

private:
    ado::Connection* connection_;
    long saved_;
    com::HRESULT result_ = com::S_OK;
};

}  // namespace intervals
