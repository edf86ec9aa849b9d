// The report bridge's ODBC calls: one environment, made on first use and kept.
#include "toolkit/window/ReportOdbc.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace tk::report {
namespace {
SQLHENV g_env = nullptr;
}

void* OdbcConnect(const std::string& connect) {
    if (!g_env) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env))) return nullptr;
        // The version must be set before a connection handle is allocated; the driver manager
        // refuses that allocation otherwise.
        SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    SQLHDBC dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc))) return nullptr;
    // SQLDriverConnect takes a non-const pointer, so it gets a writable copy, terminated because
    // SQL_NTS makes it look for the end.
    std::vector<SQLCHAR> text(connect.begin(), connect.end());
    text.push_back(0);
    SQLRETURN r = SQLDriverConnect(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return nullptr;
    }
    return dbc;
}

void OdbcDisconnect(void* connection) {
    if (!connection) return;
    // The order matters: a handle that is still connected cannot be freed.
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
}

std::string OdbcGetInfo(void* connection, OdbcInfo what, int size) {
    // Indexed by OdbcInfo's value, so both lists must keep the same order: DatabaseName is 3 and
    // picks SQL_DATABASE_NAME.
    static const SQLUSMALLINT kInfo[] = {SQL_DATA_SOURCE_NAME, SQL_DBMS_NAME, SQL_SERVER_NAME, SQL_DATABASE_NAME,
                                         SQL_USER_NAME};
    // The buffer is zeroed and one byte longer than the driver is told, so the text ends even if
    // the driver fills all of size.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, kInfo[static_cast<int>(what)], buffer.data(),
                                  static_cast<SQLSMALLINT>(size), &length)))
        return {};
    return buffer.data();
}

}  // namespace tk::report
