#pragma once
// The report bridge's ODBC calls, kept in a file of their own: the ODBC
// headers declare a window handle type of their own.
#include <string>

namespace tk::report {

enum class OdbcInfo { DataSourceName, DbmsName, ServerName, DatabaseName, UserName };

// Connects without prompting through the process's one environment; null on failure.
void* OdbcConnect(const std::string& connect);
void OdbcDisconnect(void* connection);
// The driver's answer, "" when it has none.
std::string OdbcGetInfo(void* connection, OdbcInfo what, int size = 128);

}  // namespace tk::report
