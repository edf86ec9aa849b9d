#pragma once
// Table intervaldata as the database itself holds it: made with status
// columns of chosen types, and read back cell by cell, each value exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/dao/Dao.h"
#include "platform/testing/StoredRows.h"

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

// Every intervaldata row as the database's own reader gives it, each value exactly.
inline std::vector<std::string> ExactIntervalRows(testsupport::Backend backend, const std::string& connect) {
    return testsupport::StoredRows(backend, connect, "select * from intervaldata order by rid, logicalchan, gmt");
}

}  // namespace intervalstest
