#pragma once
// The download database of the ODBC wizard's tests: the customers of
// OdbcFixture.h with their channels, end uses and 15-minute interval rows, on
// SQLite or on the PostgreSQL test cluster; the same statements on both.
#include <memory>
#include <string>
#include <vector>

#include "app/download/tests/OdbcFixture.h"
#include "app/core/modRegistry.h"
#include "platform/oleaut/OleDate.h"

namespace odbcwizard {

inline std::string stamp(double d) { return oledate::IsoDate(d) + " " + oledate::IsoTime(d); }

// Rows of a channel from a first end-of-interval stamp, every 15 minutes;
// `flag(i)` and `value(i)` for row i (0-based).
template <class Value, class Flag>
void AddRows(dao::Database& db, int channel, double first, int count, Value value, Flag flag) {
    for (int from = 0; from < count; from += 200) {
        std::string sql = "INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES ";
        for (int i = from; i < count && i < from + 200; ++i) {
            if (i > from) sql += ",";
            // Appended piece by piece: GCC 12 misreads a long chain of + as overlapping copies.
            sql.append("(").append(std::to_string(channel)).append(",'").append(stamp(first + i / 96.0));
            sql.append("',").append(std::to_string(value(i))).append(",").append(std::to_string(flag(i))).append(")");
        }
        db.Execute(sql);
    }
}

inline double Jan(int day, int h = 0, int m = 0) { return oledate::DateSerial(2009, 1, day) + oledate::TimeSerial(h, m, 0); }

// Channels: 11 Adams/Lighting (two days: 192 rows, row 9 flagged missing,
// row 19 -9999, row 29 with flag bit 0, which the default mask passes),
// 12 Adams/HVAC (50 of 100 rows missing), 21 Baker/Lighting (51 of 100),
// 31 Cole with an end use that has no row.
inline void FillWizardTables(dao::Database& db) {
    odbcfixture::FillDatabase(db);
    for (const char* sql : {
             "CREATE TABLE Enduses (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
             "CREATE TABLE Channels (ID INTEGER PRIMARY KEY, CustomerID INTEGER, EnduseID INTEGER, "
             "SampleRate INTEGER, FirstTimestamp TIMESTAMP, DST BOOLEAN, UOM INTEGER)",
             "CREATE TABLE IntervalData (ChannelID INTEGER, Timestamp TIMESTAMP, Value DOUBLE PRECISION, "
             "Flag INTEGER, Modified TIMESTAMP)",
             "INSERT INTO Enduses VALUES (1, 'Lighting'), (2, 'HVAC')",
             "INSERT INTO Channels VALUES (11, 1, 1, 900, '2009-01-01 00:15:00', TRUE, 1), "
             "(12, 1, 2, 900, '2009-01-01 00:15:00', TRUE, 2), (21, 2, 1, 900, '2009-01-01 00:15:00', FALSE, 1), "
             "(31, 3, 9, 900, '2009-01-01 00:15:00', TRUE, 1)",
             // The customer's name becomes the profile's first title.
             "INSERT INTO CustomersFields VALUES (9, 'CustomerName', 'Name', NULL, FALSE, FALSE, FALSE, NULL, 1)",
         })
        db.Execute(sql);
    AddRows(db, 11, Jan(1, 0, 15), 192, [](int i) { return i == 19 ? -9999.0 : i * 0.5; },
            [](int i) { return i == 9 ? 2 : i == 29 ? 1 : 0; });
    AddRows(db, 12, Jan(1, 0, 15), 100, [](int i) { return double(i); }, [](int i) { return i < 50 ? 32 : 0; });
    AddRows(db, 21, Jan(1, 0, 15), 100, [](int i) { return double(i); }, [](int i) { return i < 51 ? 32 : 0; });
    AddRows(db, 31, Jan(1, 0, 15), 4, [](int i) { return double(i); }, [](int) { return 0; });
}

// Channel 11 re-stamped in local clock time over the autumn change day of
// 2024 (New York): 00:15 to 24:00 with the hour from 01:00 given twice, the
// first pass valued 100 + k, the second 200 + k (k the quarter of the hour),
// the other rows their own values; 100 rows, one a quarter hour of the 25-hour day.
inline double Nov3(int h, int m) { return oledate::DateSerial(2024, 11, 3) + oledate::TimeSerial(h, m, 0); }
inline void FillAutumnDay(dao::Database& db) {
    db.Execute("DELETE FROM IntervalData WHERE ChannelID = 11");
    db.Execute("UPDATE Channels SET FirstTimestamp = '2024-11-03 00:15:00' WHERE ID = 11");
    std::vector<std::pair<double, double>> rows;
    for (int k = 1; k <= 3; ++k) rows.emplace_back(Nov3(0, 15 * k), k);
    for (int pass = 1; pass <= 2; ++pass)
        for (int k = 0; k < 4; ++k) rows.emplace_back(Nov3(1, 15 * k), pass * 100 + k);
    for (int j = 0; j < 89; ++j) rows.emplace_back(Nov3(2, 0) + j / 96.0, 300 + j);
    for (const auto& [t, v] : rows)
        db.Execute("INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES (11, '" + stamp(t) + "', " +
                   std::to_string(v) + ", 0)");
}

inline std::string MakeSqliteWizardDatabase() {
    odbcfixture::UsePrivateDataSources();
    const std::string path = testing_home::makeTempDir("odbcwiz") + "/download.db";
    FillWizardTables(*dao::Database::OpenSqlite(path));
    return path;
}

// The wizard's settings pointing at a data source and database.
inline void PointSettingsAt(const std::string& dsn, const std::string& database, int sqlQueryMode = 1) {
    modRegistry::SaveRegSetting("", "ODBCSettings", "DSN", Variant(dsn));
    modRegistry::SaveRegSetting("", "ODBCSettings", "DatabaseName", Variant(database));
    modRegistry::SaveRegSetting("", "ODBCSettings", "SQLQueryMode", Variant(std::to_string(sqlQueryMode)));
}

}  // namespace odbcwizard
