#pragma once
// A small customer and interval-data database on SQLite, reached through a
// data source of a private odbc.ini (ODBCINI), as the ODBC wizard reaches one.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dao/Dao.h"
#include "platform/testing/TestSupport.h"

namespace odbcfixture {

inline constexpr const char* Dsn = "KbDownloadTest";

// Writes the private odbc.ini naming the SQLite driver once per process.
inline void UsePrivateDataSources() {
    static const bool done = [] {
        const std::string ini = testing_home::makeTempDir("odbcini") + "/odbc.ini";
        std::ofstream(ini) << "[" << Dsn << "]\nDriver=" << dao::SqliteDriver << "\n";
        setenv("ODBCINI", ini.c_str(), 1);
        return true;
    }();
    (void)done;
}

// Customers with a lookup column (RateClass over RateClasses) and a date
// column (Connected), the catalogue describing them, and a few channels.
inline std::string MakeSqliteDatabase(const std::string& hint = "odbcdb") {
    UsePrivateDataSources();
    const std::string path = testing_home::makeTempDir(hint) + "/download.db";
    auto db = dao::Database::OpenSqlite(path);
    for (const char* sql : {
             "CREATE TABLE Customers (ID INTEGER PRIMARY KEY, CustomerName VARCHAR(80), MinDate TIMESTAMP, "
             "MaxDate TIMESTAMP, City VARCHAR(40), RateClass INTEGER, Connected DATE, SqFeet DOUBLE, "
             "Electric BIT)",
             "CREATE TABLE CustomersFields (ID INTEGER PRIMARY KEY, FieldName VARCHAR(40), Name VARCHAR(40), "
             "Description VARCHAR(80), IsSearchable BIT, IsLookup BIT, ShowUnique BIT, LookupTable VARCHAR(40), "
             "LoadshapeProperty INTEGER)",
             "CREATE TABLE RateClasses (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
             "INSERT INTO RateClasses VALUES (1, 'Residential'), (3, 'Small commercial')",
             "INSERT INTO CustomersFields VALUES (4, 'RateClass', 'Rate class', 'Tariff class', 1, 1, 0, "
             "'RateClasses', 0), (5, 'City', 'City', NULL, 1, NULL, 1, NULL, 0), "
             "(6, 'Connected', 'Connected on', 'Service start', 1, 0, 0, NULL, 0), "
             "(7, 'SqFeet', 'Floor area', NULL, 0, 0, 0, NULL, 0), (8, 'Electric', 'Electric heat', NULL, 1, 0, 0, "
             "NULL, 0)",
             "INSERT INTO Customers VALUES (1, 'Adams', '2004-01-01', '2004-12-31', 'San Jose', 3, '1990-05-01', "
             "1200, 1), (2, 'Baker', '2004-03-01', '2005-06-30', 'Sandy', 1, '1985-01-01', 800, 0), "
             "(3, 'Cole', '2003-06-01', '2004-06-30', 'Oakland', 3, '2001-09-09', 2500, 1)",
         })
        db->Execute(sql);
    return path;
}

}  // namespace odbcfixture
