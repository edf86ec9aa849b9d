#pragma once
// Table intervaldata as the database itself holds it: made with status
// columns of chosen types, and read back cell by cell, each value exactly.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"

namespace intervalstest {

// Table intervaldata, status column i of the type `statusType(i)` (SQLite
// keeps whatever an integer column is given; PostgreSQL needs columns that
// can hold a damaged status), with or without its key.
template <class StatusType>
std::string TypedIntervalDataDdl(StatusType statusType, bool key = true) {
    std::string ddl = "create table intervaldata (rid integer not null, logicalchan smallint not null, gmt "
                      "timestamp not null, \"localtime\" timestamp, numint integer";
    for (int i = 1; i <= 24; ++i)
        ddl += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " " +
               std::string(statusType(i));
    return ddl + (key ? ", primary key (rid, logicalchan, gmt))" : ")");
}

// A row of 24 slots at `gmt` (its local time `local`, or NULL) with the cells given.
inline void InsertIntervalRow(ado::Connection* c, int rid, int chan, double gmt, const Variant& local,
                              const std::vector<Variant>& values, const std::vector<Variant>& status) {
    std::string sql = "insert into intervaldata values (?, ?, ?, ?, 24";
    std::vector<Variant> p{Variant(int32_t(rid)), Variant(int32_t(chan)), Variant::Date(gmt), local};
    for (size_t i = 0; i < 24; ++i) {
        sql += ", ?, ?";
        p.push_back(values.at(i));
        p.push_back(status.at(i));
    }
    c->Execute(sql + ")", p);
}

// Every intervaldata row as the database's own reader gives it, each value
// exactly: the SQLite library on the file (a double as its bits), or
// PostgreSQL's text of the row with every digit a double has.
inline std::vector<std::string> ExactIntervalRows(testsupport::Backend backend, const std::string& connect) {
    std::vector<std::string> out;
    const std::string sql = "select * from intervaldata order by rid, logicalchan, gmt";
    if (backend == testsupport::Backend::Sqlite) {
        const size_t from = connect.find("Database=") + 9;
        const std::string file = connect.substr(from, connect.find(';', from) - from);
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                char text[64];
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT: std::snprintf(text, sizeof text, "%a", sqlite3_column_double(st, c)); break;
                case SQLITE_NULL: std::snprintf(text, sizeof text, "null"); break;
                default:
                    std::snprintf(text, sizeof text, "'%s'", reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                }
                row += std::string(text) + "|";
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    } else {
        dao::Database d(connect);
        d.Execute("set extra_float_digits = 3");
        dao::Recordset r = d.OpenRecordset("select t::text from (" + sql + ") t");
        for (; !r.IsEOF(); r.MoveNext()) out.push_back(r.Field(0).ToString());
    }
    return out;
}

}  // namespace intervalstest
