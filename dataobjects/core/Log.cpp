/*
 * Filters log messages by class against the engine's level, masks secrets in those that pass and
 * fires them as events to the connection point's sinks. Formatted messages and the storage
 * callback's reports both go through SendLogMessage, which does the masking.
 */
#include "dataobjects/core/Log.h"

#include "toolkit/runtime/Secrets.h"

namespace tessor {

std::int32_t LogLevelMask(std::int32_t level) {
    switch (level) {
    case 0:
    case 9999: return 0;
    case 1: return 0x1010;
    case 2: return 0x3030;
    case 3: return 0xF0F0;
    case 4: return 0x1F1F0;
    default: return level;
    }
}

// One shared bit is enough to pass. Class 0x100 fails at level 3 (mask 0xF0F0) but passes at level
// 4 (0x1F1F0).
bool LogClassAdmitted(std::int32_t mask, std::int32_t messageClass) {
    std::int32_t bits = messageClass;
    switch (messageClass) {
    case 0:
    case 9999: return false;
    case 1: bits = 0x1010; break;
    case 2: bits = 0x2020; break;
    case 3: bits = 0xC0C0; break;
    case 4: bits = 0x10100; break;
    default: break;
    }
    return (mask & bits) != 0;
}

// Admission is tested first to spare the formatting. The result reports admission, not delivery:
// it is true even with no sinks. buffer_ is shared with LogMessage, so each formatted message
// overwrites the last.
bool EngineLog::LogMessageV(std::int32_t messageClass, const char* format, va_list args) {
    if (!Admits(messageClass)) return false;
    tk_vsnprintf(buffer_, kBufferSize, format, args);
    return SendLogMessage(messageClass, buffer_);
}

bool EngineLog::SendLogMessage(std::int32_t messageClass, const char* text) {
    if (!Admits(messageClass)) return false;
    // A connect string or a driver's message may carry a password.
    FireLogEvent(messageClass, tk::MaskSecrets(text ? text : ""));
    return true;
}

void EngineLog::FireLogEvent(std::int32_t messageClass, const std::string& text) {
    if (!sinks_) return;
    sinks_->Fire(kLogEventDispid, com::DispParams::InOrder({Variant("DataEngine"), Variant(ownerData_),
                                                            Variant(messageClass), Variant(std::int32_t{0}),
                                                            Variant(text)}));
}

void OdbcLogCallback(void* user, SL_LOGTYPE kind, SL_ERROR, const char* state, long native, const char* text) {
    auto* log = static_cast<EngineLog*>(user);
    if (!log) return;
    const char* st = state ? state : "";
    const char* msg = text ? text : "";
    // The toolkit formatter's 'l' is 32 bits; native codes are 32-bit values.
    const auto code = static_cast<std::int32_t>(native);
    switch (kind) {
    // The text bypasses the formatter, so percent signs in it stay literal and the buffer's length
    // limit does not apply.
    case SL_LOG_INFO: log->SendLogMessage(kLogInfo, msg); return;
    case SL_LOG_WARNING:
    case SL_LOG_ERROR:
        log->LogMessage(kind == SL_LOG_ERROR ? kLogError : kLogWarning,
                        "SQL Error State:%s, Native Error Code: %lX, ODBC Error: %s", st, code, msg);
        tk_debug_file("Tessor::log_callback():\n pstate=%s\n errcode=%ld\n pmessage=%s\n", st, code, msg);
        return;
    }
}

}  // namespace tessor
