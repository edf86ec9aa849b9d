/*
 * Reads an ODBC handle's diagnostics by record number, from 1 up, until a call returns no record.
 */
#include "platform/dao/OdbcDiagnostics.h"

#include <sqlext.h>

namespace dao {

std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagRecord> out;
    if (!handle) return out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR st[6] = {}, msg[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, st, &native, msg, sizeof msg, &len);
        // A message longer than 1023 bytes comes back cut, with SQL_SUCCESS_WITH_INFO, and is
        // still kept.
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        out.push_back({reinterpret_cast<char*>(st), static_cast<long>(native), reinterpret_cast<char*>(msg)});
    }
    return out;
}

}  // namespace dao
