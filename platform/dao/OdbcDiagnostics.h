#pragma once
// The diagnostic records of an ODBC handle, shared by every ODBC user of the
// program (the DAO layer and the storage library).
#include <sql.h>

#include <string>
#include <vector>

namespace dao {

struct DiagRecord {
    std::string state;  // five-character SQLSTATE
    long native = 0;
    std::string message;
};

// Every record of the handle, in order; empty when it holds none.
std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace dao
