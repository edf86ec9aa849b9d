#pragma once
// The engine's log: messages carry a class, the engine's level decides which
// classes pass, and what passes goes to every sink advised on the engine's
// connection point as the log event. Passwords never reach a sink.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/com/Com.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

// Message classes in use.
inline constexpr int kLogError = 0x10;         // engine and ODBC errors
inline constexpr int kLogWarning = 0x20;       // ODBC warnings
inline constexpr int kLogInfo = 0x100;         // ODBC information (the connect string before a connect)
inline constexpr int kLogTimeZone = 0x1000;    // time-zone errors
inline constexpr int kLogAmbiguous = 0x2000;   // ambiguous time conversions
inline constexpr int kLogCalcTrace = 0x10000;  // calculation-engine trace

// The method of the outgoing log interface: (source, owner data, class, 0, text).
inline constexpr com::DISPID kLogEventDispid = 1101;

// Levels 0-4 (9999 as 0) stand for masks; any other level is a mask itself.
std::int32_t LogLevelMask(std::int32_t level);
// Small classes 1-4 stand for bit sets; 0 and 9999 never pass; any other
// class is its own bit set.
bool LogClassAdmitted(std::int32_t mask, std::int32_t messageClass);

class EngineLog {
public:
    static constexpr int kBufferSize = 1024;

    // The sinks are those of the engine's connection point (null: none).
    explicit EngineLog(com::ConnectionPoint* sinks = nullptr) : sinks_(sinks) {}

    std::int32_t Level() const { return level_; }
    void SetLevel(std::int32_t level) { level_ = level; }
    std::int32_t OwnerData() const { return ownerData_; }
    void SetOwnerData(std::int32_t value) { ownerData_ = value; }
    bool Admits(std::int32_t messageClass) const { return LogClassAdmitted(LogLevelMask(level_), messageClass); }

    // Formats with the toolkit formatter (cut to 1023 characters) only when
    // the class is admitted, and sends it; whether it was admitted.
    bool LogMessageV(std::int32_t messageClass, const char* format, va_list args);
    template <typename... A>
    bool LogMessage(std::int32_t messageClass, const char* format, A... args) {
        static_assert((tk::kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers");
        if (!Admits(messageClass)) return false;
        tk::Snprintf(buffer_, kBufferSize, format, args...);
        return SendLogMessage(messageClass, buffer_);
    }
    template <typename... A>
    bool LogErrorMessage(const char* format, A... args) { return LogMessage(kLogError, format, args...); }
    template <typename... A>
    bool LogWarningMessage(const char* format, A... args) { return LogMessage(kLogWarning, format, args...); }
    template <typename... A>
    bool LogInfoMessage(const char* format, A... args) { return LogMessage(kLogInfo, format, args...); }

    // A text formatted by the caller: fired when admitted, with secrets masked.
    bool SendLogMessage(std::int32_t messageClass, const char* text);

private:
    void FireLogEvent(std::int32_t messageClass, const std::string& text);

    com::ConnectionPoint* sinks_;
    std::int32_t ownerData_ = 0;
    std::int32_t level_ = 0;
    char buffer_[kBufferSize] = {};
};

// The storage environment's log callback; `user` is the EngineLog. Information
// (the connect string) goes out as it stands, warnings and errors with their
// SQLSTATE and native code, and those two also to the toolkit's debug log.
void OdbcLogCallback(void* user, SL_LOGTYPE kind, SL_ERROR code, const char* state, long native, const char* text);

}  // namespace tessor
