#pragma once
// Small services every operation of the interval-data store uses: its log
// (a callback of the owner, trace texts only when tracing), the ADO error
// lines, the recordset factory and read-only query routine, dynamic ADO
// properties, the DBMS check, and the texts of channel-field values in the
// messages of channel updates.
#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"

namespace intervals {

// Message levels.
inline constexpr int32_t kLogFailure = 0x10;
inline constexpr int32_t kLogData = 0x1000;
inline constexpr int32_t kLogNotice = 0x2000;
inline constexpr int32_t kLogTrace = 0x10000;

// One message to the owner; the consumer gives the further values their meaning.
struct LogMessage {
    int32_t level = 0;
    std::string text;
    const char* recorderText = nullptr;  // none
    int32_t channel = -1;
    void* pointer = nullptr;
    int32_t values[4] = {-1, -1, -1, -1};
};

using LogCallback = int (*)(void* context, const LogMessage& message);

class EngineLog {
public:
    EngineLog() = default;
    EngineLog(LogCallback callback, void* context) : callback_(callback), context_(context) {}

    void SetCallback(LogCallback callback, void* context) {
        callback_ = callback;
        context_ = context;
    }
    bool Tracing() const { return trace_; }
    void SetTrace(bool on) { trace_ = on; }

    // 0 without a callback; otherwise what the callback answers.
    int log_message(int32_t level, const std::string& text, const char* recorderText, int32_t channel, void* pointer,
                    int32_t a, int32_t b, int32_t c, int32_t d) const;
    // A failure or trace line: no recorder, channel -1, values (none, 0, -1, -1, -1).
    int Failure(const std::string& text) const;
    // Sent only while tracing.
    int Trace(const std::string& text) const;

private:
    LogCallback callback_ = nullptr;
    void* context_ = nullptr;
    bool trace_ = false;
};

// Logs each error of the connection's Errors records with a description, in
// order ("ADO error '<description>', code <hex>, while <action>"), or "An ADO
// error occurred while <action>" when it holds none.
void report_ado_error(const EngineLog& log, ado::Connection* connection, const std::string& action);

// A new recordset with lock type, cursor type, cursor location and cache
// size set in this order; the first failing step's HRESULT (the recordset
// made stays in `out`), 0 on success.
com::HRESULT create_recordset(com::Ptr<ado::Recordset>& out, long cursorType, long lockType, long cursorLocation,
                              long cacheSize);

// A forward-only, read-only, client-side recordset on the text; a failure is
// reported against the connection with the action ("performing query" when
// empty) and leaves `out` empty.
com::HRESULT open_query(const EngineLog& log, ado::Connection* connection, const std::string& sql,
                        com::Ptr<ado::Recordset>& out, const std::string& action = {});

// Puts a dynamic property of a recordset ("Update Criteria").
com::HRESULT set_ado_property(ado::Recordset* recordset, const std::string& name, const Variant& value);

// 1 for Microsoft SQL Server version 7, else 0 (also when the properties
// cannot be read).
int check_dbms(ado::Connection* connection);

// The text of a channel-field value in a message; field index 2 is the unit
// of measure.
std::string format_channel_value(int fieldIndex, const Variant& value);

// The HRESULT a com::Error carries, E_FAIL for any other failure.
com::HRESULT ResultOf(const std::exception& e);

}  // namespace intervals
