/*
 * Gives the interval store its logging, ADO recordset and message-text helpers. Messages pass
 * through one routine that fills a record and hands it to the owner's callback, whose answer
 * travels back to the caller. The ADO helpers catch exceptions derived from std::exception and
 * turn them into HRESULTs, or into 0 for the DBMS check, so callers test results instead of
 * catching. A query builds its recordset through the factory, and when opening fails it writes the
 * connection's errors to the log before returning the code.
 */
#include "dataobjects/intervals/EngineServices.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>

#include "toolkit/runtime/tk.h"

namespace intervals {

// The message is a local that borrows recorderText and pointer, so a callback that needs anything
// after it returns must copy it.
int EngineLog::log_message(int32_t level, const std::string& text, const char* recorderText, int32_t channel,
                           void* pointer, int32_t a, int32_t b, int32_t c, int32_t d) const {
    if (!callback_) return 0;
    LogMessage m;
    m.level = level;
    m.text = text;
    m.recorderText = recorderText;
    m.channel = channel;
    m.pointer = pointer;
    m.values[0] = a;
    m.values[1] = b;
    m.values[2] = c;
    m.values[3] = d;
    return callback_(context_, m);
}

int EngineLog::Failure(const std::string& text) const {
    return log_message(kLogFailure, text, nullptr, -1, nullptr, 0, -1, -1, -1);
}

int EngineLog::Trace(const std::string& text) const {
    return trace_ ? log_message(kLogTrace, text, nullptr, -1, nullptr, 0, -1, -1, -1) : 0;
}

// The general line stands only for an empty error list; records without a description are skipped
// one by one. Without a connection nothing is logged.
void report_ado_error(const EngineLog& log, ado::Connection* connection, const std::string& action) {
    if (!connection) return;
    const auto& errors = connection->Errors();
    if (errors.empty()) {
        log.log_message(kLogFailure, "An ADO error occurred while " + action, nullptr, -1, nullptr, 1, 1, 1, -1);
        return;
    }
    for (const ado::ErrorRecord& e : errors) {
        if (e.description.empty()) continue;
        char code[16];
        // The cast prints a negative HRESULT as its unsigned bit pattern: -2147467259 becomes
        // 80004005. Eight digits and the terminator fit the buffer.
        std::snprintf(code, sizeof code, "%" PRIx32, static_cast<uint32_t>(e.number));
        std::string text = "ADO error '";
        text.append(e.description).append("', code ").append(code);
        if (!action.empty()) text.append(", while ").append(action);
        log.log_message(kLogFailure, text, nullptr, -1, nullptr, 1, 1, 1, -1);
    }
}

com::HRESULT ResultOf(const std::exception& e) {
    // The cast looks at the dynamic type, so handlers must catch by reference; a copy taken as
    // std::exception would lose the HRESULT.
    if (const auto* c = dynamic_cast<const com::Error*>(&e)) return c->Result();
    return com::E_FAIL;
}

com::HRESULT create_recordset(com::Ptr<ado::Recordset>& out, long cursorType, long lockType, long cursorLocation,
                              long cacheSize) {
    try {
        out = ado::Recordset::Create();
        out->put_LockType(lockType);
        out->put_CursorType(cursorType);
        out->put_CursorLocation(cursorLocation);
        out->put_CacheSize(cacheSize);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return com::S_OK;
}

com::HRESULT open_query(const EngineLog& log, ado::Connection* connection, const std::string& sql,
                        com::Ptr<ado::Recordset>& out, const std::string& action) {
    // Opened through a local pointer, so the caller receives the recordset only once Open has
    // succeeded.
    com::Ptr<ado::Recordset> rs;
    com::HRESULT hr = create_recordset(rs, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adUseClient, 15);
    if (hr != com::S_OK) {
        out = nullptr;
        return hr;
    }
    try {
        rs->Open(sql, connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
    } catch (const std::exception& e) {
        report_ado_error(log, connection, action.empty() ? "performing query" : action);
        out = nullptr;
        return ResultOf(e);
    }
    out = rs;
    return com::S_OK;
}

com::HRESULT set_ado_property(ado::Recordset* recordset, const std::string& name, const Variant& value) {
    if (!recordset) return com::E_POINTER;
    try {
        recordset->put_Property(name, value);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return com::S_OK;
}

int check_dbms(ado::Connection* connection) {
    if (!connection) return 0;
    try {
        const Variant name = connection->Property("DBMS Name");
        if (!name.IsString() || name.ToString() != "Microsoft SQL Server") return 0;
        const Variant version = connection->Property("DBMS Version");
        // Only a prefix at position 0 counts: "07.00.0623" gives 1, "08.00.0194" gives 0.
        return version.IsString() && version.ToString().rfind("07.", 0) == 0 ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string format_channel_value(int fieldIndex, const Variant& value) {
    // Large enough for the longest double in fixed notation: sign, 309 digits, point and 15
    // decimals.
    char buf[400];
    switch (value.Type()) {
    case vtEmpty:
    case vtNull:
        return "<NULL>";
    case vtInteger:
    case vtLong: {
        const int32_t v = value.ToInt32();
        if (fieldIndex == 2) {
            // Unit codes are 8-bit.
            const auto code = static_cast<int8_t>(v);
            // The narrowed code is both looked up and printed, so a stored 257 appears as unit 1.
            const char* name = tk_unit_name(code);
            std::snprintf(buf, sizeof buf, "%s (%d)", name && *name ? name : "<unknown>", code);
        } else {
            std::snprintf(buf, sizeof buf, "%d", v);
        }
        return buf;
    }
    case vtSingle:
    case vtDouble: {
        const double v = value.ToDouble();
        // Infinity and NaN leave here, before the digit count and the fixed-point formatting that
        // need a finite number.
        if (std::isinf(v)) return "infinity";
        if (std::isnan(v)) return "(invalid number)";
        const int32_t digits =
            value.Type() == vtSingle ? tk_float_digits(static_cast<float>(v)) : tk_double_digits(v);
        // One decimal fewer than the digit count, held within 0 to 15; subtracting in 64 bits
        // cannot overflow. With 7 digits, 2.5 is first printed as 2.500000.
        const int precision = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(digits) - 1, 0, 15));
        std::snprintf(buf, sizeof buf, "%.*f", precision, v);
        std::string out = buf;
        // Zeros are trimmed only behind a decimal point, so 100 printed without decimals keeps its
        // zeros, while 2.500000 shrinks to 2.5 and 3.000 to 3.
        if (precision > 0 && out.find('.') != std::string::npos) {
            while (out.back() == '0') out.pop_back();
            if (out.back() == '.') out.pop_back();
        }
        return out;
    }
    case vtString:
    case vtI1: {
        std::string out(1, '\'');
        if (value.Type() == vtString) out.append(value.ToString());
        else out.push_back(static_cast<char>(value.RawInt64()));
        out.push_back('\'');
        return out;
    }
    default:
        return "(unsupported type)";
    }
}

}  // namespace intervals
