#pragma once
// A plain ODBC connection of a test's own, through none of the program's
// libraries: its writes stand for another program's, which no library counts.
#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <string>

namespace tessor::testing {

class OutsideConnection {
public:
    explicit OutsideConnection(const std::string& connect) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                            SQL_NTS, nullptr, 0, &len, SQL_DRIVER_NOPROMPT)))
            throw std::runtime_error("the outside connection did not connect");
    }
    ~OutsideConnection() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    OutsideConnection(const OutsideConnection&) = delete;
    OutsideConnection& operator=(const OutsideConnection&) = delete;

    // Runs a statement without values; throws with the driver's message when it fails.
    void Execute(const std::string& sql) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h);
        const SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        std::string message;
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            SQLCHAR state[6] = {}, text[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT n = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &n);
            message = text[0] ? reinterpret_cast<char*>(text) : "failed";
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (!message.empty()) throw std::runtime_error(sql + ": " + message);
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

}  // namespace tessor::testing
