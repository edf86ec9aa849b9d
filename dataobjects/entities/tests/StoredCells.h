#pragma once
// Rows as the database's own reader gives them, cell by cell: on SQLite the
// library itself on the file (NULL, 'text', an integer, a double's bits as
// %a, a blob's bytes), on PostgreSQL the server's text of each row with
// every digit a double has (NULL empty, an empty text "").
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"

namespace entitytest {

inline std::vector<std::string> StoredRows(testsupport::FreshDatabase& db, testsupport::Backend backend,
                                           const std::string& select) {
    std::vector<std::string> out;
    if (backend == testsupport::Backend::Postgres) {
        db.Sql().Execute("set extra_float_digits = 3");
        dao::Recordset r = db.Sql().OpenRecordset("select t::text from (" + select + ") t");
        for (; !r.IsEOF(); r.MoveNext()) out.push_back(r.Field(0).ToString());
        return out;
    }
    const std::string& connect = db.ConnectString();
    const size_t from = connect.find("Database=") + 9;
    const std::string file = connect.substr(from, connect.find(';', from) - from);
    sqlite3* lite = nullptr;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &lite, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(lite, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            char text[64];
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: row += "null"; break;
            case SQLITE_INTEGER:
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(sqlite3_column_int64(st, c)));
                row += text;
                break;
            case SQLITE_FLOAT:
                std::snprintf(text, sizeof text, "%a", sqlite3_column_double(st, c));
                row += text;
                break;
            case SQLITE_BLOB: {
                const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
                row += "x'";
                for (int i = 0; i < sqlite3_column_bytes(st, c); ++i) {
                    std::snprintf(text, sizeof text, "%02x", b[i]);
                    row += text;
                }
                row += "'";
                break;
            }
            default:
                row += "'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         static_cast<size_t>(sqlite3_column_bytes(st, c))) + "'";
            }
            row += "|";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(lite);
    return out;
}

}  // namespace entitytest
