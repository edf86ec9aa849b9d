#pragma once
// Bodies of the storage classes, shared by the library's sources.
#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/sql/Dialect.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

struct SL_ENVIRON::Body {
    SQLHENV henv = SQL_NULL_HENV;
    void* owner = nullptr;
    SL_ERROR error = SL_ERR_NONE;
    long native = 0;
    int debug = 0;
    int reportSwitch[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    SL_PCONNECTLIST list;
    unsigned short registered = 0;
    unsigned short hint = 0;
    int displayWarnings = 1;
    int displayErrors = 1;
    int displayInfo = 1;
    SL_LOGCALLBACK log0 = nullptr;
    SL_LOGCALLBACK1 log1 = nullptr;
    SL_LOGCALLBACK2 log2 = nullptr;
    void* user1 = nullptr;
    void* user2 = nullptr;
    SQLINTEGER odbcVersion = 0;
    unsigned short driverCompletion = 1;
    std::string errorText;
    int selectiveOptionChanged = 0;
};

struct SL_CONNECT::Body {
    unsigned short odbcVer = 0;
    SL_ENVIRON* env = nullptr;
    unsigned short slot = 0;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    std::string constr;
    bool hasString = false;
    int stringChanged = 0;
    int connectCount = 0;
    int cursLib = 1;
    struct TypeName {
        int direct = 0;
        short substitute = 0;
        int createParams = 0;
        std::string name;
    };
    std::unordered_map<int32_t, TypeName> typeNames;
    bool typeNamesBuilt = false;
    std::string typeNameResult;
    unsigned short txnMode = 1;
    // The process's write count when this connection's transaction began or
    // last ended: a write since may be in the transaction autocommit ends.
    unsigned long writesAtEnd = 0;
    int preserveCursors = 0;
    SL_STATEMENT* identity = nullptr;
    SL_DB_TYPE dbType = SL_DB_OTHER;
    std::string driverName;
    std::string databaseName;
    std::string dbmsName;
    std::string userName;
    sql::Dialect dialect = sql::Dialect::Native;
    // PostgreSQL's NOT NULL columns, asked once for every table: an ORDER BY of them
    // needs no NULL placement.
    dao::NotNullColumns notNull;
    // Numbers callers keep for this login (keep_number).
    std::map<std::string, long, std::less<>> kept;
    // The open calls (begin_call), and what is kept until the last ends.
    int calls = 0;
    std::map<std::string, long, std::less<>> callKept;
    std::map<std::string, std::shared_ptr<const SL_TABLECACHE::Resolved>, std::less<>> callDefinitions;
    void ForgetCall() {
        callKept.clear();
        callDefinitions.clear();
    }
    unsigned short driverCompletion = 1;
    int tableRowsetSize = 32;
    int rowsetFetch = 0;
    SQLUINTEGER getDataExtensions = 0;  // SQL_GETDATA_EXTENSIONS of the driver
    int mathFunctions = 0;  // SQLite: whether log2 and power run, asked on connect
    std::recursive_mutex tabledefLock;
    void* userData = nullptr;
};

namespace sl {

// Counts one statement sent (sl_statement_counts); a probe is counted as both.
void CountStatement();
void CountProbe();
// Counts a statement or operation that may change rows (a rollback too).
void CountWrite();

// Reads and reports the diagnostics of a handle (error text, code, callbacks, boxes).
void ReportDiagnostics(SL_ENVIRON* env, void* objectUser, SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                       int selective);
// A library message: sets the code, calls the callbacks, shows an error box when allowed.
void ReportMessage(SL_ENVIRON* env, SL_ERROR code, const char* format, ...);
void LogInformation(SL_ENVIRON* env, SL_LOGTYPE kind, SL_ERROR code, const char* text);
// A text of the library's string table (23 and up); empty when there is none.
std::string LibraryString(uint32_t id);
constexpr uint32_t kNoCTypeString = 28;
// The error code of a SQLSTATE.
SL_ERROR ErrorOfState(const char* state, const char* message);

}  // namespace sl
