#pragma once
// Rows as the database's own reader gives them, cell by cell, so a test sees
// what every other client of the table sees: on SQLite the library itself on
// the file (null, 'text', an integer, a double's bits as %a, a blob's bytes),
// on PostgreSQL the server's text of each row with every digit a double has.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"

namespace testsupport {

namespace detail {
inline void AppendSqliteCell(std::string& row, sqlite3_stmt* st, int c) {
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
}  // namespace detail

// `pg` is a connection to the database to read through on PostgreSQL; without
// one a connection of its own is opened for the read.
inline std::vector<std::string> StoredRows(Backend backend, const std::string& connect, const std::string& select,
                                           dao::Database* pg = nullptr) {
    std::vector<std::string> out;
    if (backend == Backend::Postgres) {
        std::unique_ptr<dao::Database> own;
        if (!pg) pg = (own = std::make_unique<dao::Database>(connect)).get();
        pg->Execute("set extra_float_digits = 3");
        dao::Recordset r = pg->OpenRecordset("select t::text from (" + select + ") t");
        for (; !r.IsEOF(); r.MoveNext()) out.push_back(r.Field(0).ToString());
        return out;
    }
    const size_t from = connect.find("Database=") + 9;
    const std::string file = connect.substr(from, connect.find(';', from) - from);
    sqlite3* lite = nullptr;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &lite, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(lite, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) detail::AppendSqliteCell(row, st, c);
        out.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(lite);
    return out;
}

inline std::vector<std::string> StoredRows(FreshDatabase& db, Backend backend, const std::string& select) {
    return StoredRows(backend, db.ConnectString(), select, backend == Backend::Postgres ? &db.Sql() : nullptr);
}

}  // namespace testsupport
