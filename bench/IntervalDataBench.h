#pragma once
// The database of the interval-data store benchmarks (argument 0: a private
// SQLite file; 1: the PostgreSQL test server at KB_PG_SOCKET_DIR, see
// scripts/pg-test-server), a storage-library session on it, the intervaldata
// table, and ten years of one channel's rows (rid 1, channel 1, a row every 6
// hours from 2015-01-01 GMT, interval k holding k * 0.25) put in by the
// storage library's bulk insert.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/TestDatabases.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace intervalbench {

constexpr int kDays = 3653;  // 2015-01-01 to 2025-01-01
constexpr int kRows = kDays * 4;
constexpr double kStart = 42005.0;  // 2015-01-01 00:00 GMT

inline double Value(int k) { return k * 0.25; }

// A file of this process in the temporary folder, named after the benchmark.
inline std::string DatabaseFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".db")).string();
}
inline std::string SqliteConnectString(const std::string& file) {
    return "Driver=SQLite3;Database=" + file + ";Timeout=5000;";
}

// The connect string of a benchmark's back end; empty when PostgreSQL is
// asked for and no test server runs.
inline std::string BackendConnectString(int backend, const std::string& name) {
    if (backend == 0) return SqliteConnectString(DatabaseFile(name));
    if (testsupport::PgSocketDir().empty()) return {};
    return testsupport::PgConnectString("postgres");
}
inline constexpr const char* kNoServer = "no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)";

// Removes the SQLite file a connect string names, if any.
inline void RemoveDatabaseFile(int backend, const std::string& name) {
    if (backend == 0) std::filesystem::remove(DatabaseFile(name));
}

struct Session {
    SL_ENVIRON env;
    SL_CONNECT* conn;
    explicit Session(const std::string& connect) : conn(new SL_CONNECT(&env)) {
        env.display_errors(0);
        env.display_warnings(0);
        env.display_info(0);
        conn->connect(connect.c_str());
    }
    bool Run(const std::string& sql) {
        SL_STATEMENT st(conn, 0, 1, 0);
        return st.execute_no_fmt(sql.c_str());
    }
};

inline void CreateIntervalDataTable(Session& s) {
    s.Run("drop table intervaldata");
    std::string sql = "create table intervaldata (rid integer not null, logicalchan smallint not null, "
                      "gmt timestamp not null, \"localtime\" timestamp, numint integer";
    for (int i = 1; i <= 24; ++i)
        sql += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
    s.Run(sql + ", primary key (rid, logicalchan, gmt))");
}

// Rows put in by the storage library's bulk insert in one transaction: `add`
// calls row() once for each row of 24 intervals.
class RowWriter {
public:
    explicit RowWriter(SL_TABLE& t) : t_(t) {}
    template <class Value>
    void row(int32_t rid, int32_t chan, double gmt, Value value) {
        const int32_t zero = 0, full = 24;
        t_.insert(SL_EDIT_BULK | 1);
        t_.set(0, SL_C_SLONG, &rid);
        t_.set(1, SL_C_SLONG, &chan);
        TK_TIMESTAMP_STRUCT ts{};
        tk_date_to_timestamp(gmt, &ts);
        SQL_TIMESTAMP_STRUCT sts{static_cast<SQLSMALLINT>(ts.year), ts.month, ts.day, ts.hour, ts.minute, 0, 0};
        t_.set(2, SL_C_TYPE_TIMESTAMP, &sts);
        t_.set_null(3);
        t_.set(4, SL_C_SLONG, &full);
        for (int i = 0; i < 24; ++i) {
            const double v = value(i);
            t_.set(static_cast<unsigned short>(5 + 2 * i), SL_C_DOUBLE, &v);
            t_.set(static_cast<unsigned short>(6 + 2 * i), SL_C_SLONG, &zero);
        }
        t_.update();
    }

private:
    SL_TABLE& t_;
};

template <class Add>
void BulkInsert(Session& s, Add add) {
    SL_TABLEDEF def(1);
    def.connect = s.conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.set_rowsetsize(256);
    t.open(0);
    s.conn->transact(2);
    RowWriter writer(t);
    add(writer);
    t.flush_bulk_insert();
    s.conn->transact(3);
    s.conn->transact(1);
}

// The ten years' rows in one transaction; another channel, first day, row
// count or value step (interval k from `start` holds k * step) on request.
inline void BulkInsertRows(Session& s, int32_t logicalchan = 1, double start = kStart, int32_t rows = kRows,
                           double step = 0.25) {
    BulkInsert(s, [&](RowWriter& w) {
        for (int32_t r = 0; r < rows; ++r)
            w.row(1, logicalchan, start + r * 0.25, [r, step](int i) { return (r * 24 + i) * step; });
    });
}

}  // namespace intervalbench
