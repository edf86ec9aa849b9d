// New ids through the data engine against the raw statements they stand on:
// 1,000 single-id allocations, each one transaction (raise the counter, read
// it back, commit), on SQLite (rollback journal and WAL) and PostgreSQL. Both
// sides run in one benchmark, alternating, and the ratio engine / raw is
// reported (wall clock: the work is waiting on the disk or the server).
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchClock.h"


#include <cstdlib>
#include <filesystem>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/UniqueIds.h"

namespace {

constexpr int kAllocations = 1000;

// Argument 0: SQLite; 1: SQLite in WAL mode; 2: PostgreSQL at KB_PG_SOCKET_DIR
// (scripts/pg-test-server).
std::string ConnectString(int backend) {
    if (backend < 2) {
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("kb_tessor_bench_" + std::to_string(::getpid()) + "_" + std::to_string(backend) + ".db"))
                                     .string();
        return "Driver=SQLite3;Database=" + file + ";Timeout=5000;";
    }
    const char* dir = std::getenv("KB_PG_SOCKET_DIR");
    return std::string("Driver={PostgreSQL Unicode};Servername=") + (dir ? dir : "") +
           ";Port=5432;Database=postgres;Username=postgres;UseDeclareFetch=0;";
}

// A raw ODBC connection.
struct Raw {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
    explicit Raw(const std::string& s) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())),
                                            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~Raw() {
        if (ok) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    bool Run(const char* sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const bool r = SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return r;
    }
    // The two statements of one allocation in a transaction of their own.
    SQLINTEGER Allocate(SQLINTEGER table, SQLINTEGER count) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLLEN ia = 0, ib = 0, in = 0;
        SQLINTEGER next = -1;
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &count, 0, &ia);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &table, 0, &ib);
        bool ok = SQL_SUCCEEDED(
            SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>("UPDATE uniqueid SET next = next + ? WHERE uid = ?")),
                          SQL_NTS));
        SQLFreeStmt(st, SQL_RESET_PARAMS);
        SQLFreeStmt(st, SQL_CLOSE);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &table, 0, &ib);
        ok = ok && SQL_SUCCEEDED(SQLExecDirect(
                       st, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT next FROM uniqueid WHERE uid = ?")), SQL_NTS));
        ok = ok && SQL_SUCCEEDED(SQLFetch(st)) && SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SLONG, &next, sizeof next, &in));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
        return ok ? next - count : -1;
    }
};

using bench::Clock;

void BM_NewIdsVsRaw(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0));
    const std::string constr = ConnectString(backend);
    Raw raw(constr);
    if (!raw.ok) {
        state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
        return;
    }
    raw.Run("drop table uniqueid");
    raw.Run("drop table db_version");
    raw.Run("create table uniqueid (uid smallint primary key, next integer)");
    raw.Run("create table db_version (ID integer, Version integer)");
    raw.Run("insert into db_version values (0, 197)");
    raw.Run("insert into uniqueid values (3, 10000)");
    raw.Run("insert into uniqueid values (27, 10000)");
    if (backend == 1) raw.Run("PRAGMA journal_mode=WAL");

    com::Ptr<com::Counted<tessor::DataEngine>> engine = com::Counted<tessor::DataEngine>::Create();
    if (engine->put_MainConnectString(constr) != com::S_OK) {
        state.SkipWithError("the engine did not take the database");
        return;
    }
    Clock mine, theirs;
    for (auto _ : state) {
        mine.Time([&] {
            for (int i = 0; i < kAllocations; ++i)
                if (engine->NewIds(tessor::TN_ACCOUNT, 1) < 0) state.SkipWithError("engine allocation failed");
        });
        theirs.Time([&] {
            for (int i = 0; i < kAllocations; ++i)
                if (raw.Allocate(tessor::TN_BILLDETAIL, 1) < 0) state.SkipWithError("raw allocation failed");
        });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["engine_s"] = mine.wall / n;
    state.counters["raw_s"] = theirs.wall / n;
    state.counters["ratio_wall"] = mine.wall / theirs.wall;
    state.counters["ratio_cpu"] = mine.cpu / theirs.cpu;
    state.SetItemsProcessed(state.iterations() * kAllocations);
    engine.Reset();
    if (backend < 2) {
        const std::string file = constr.substr(constr.find("Database=") + 9, constr.find(";Timeout") - constr.find("Database=") - 9);
        std::filesystem::remove(file);
        std::filesystem::remove(file + "-wal");
        std::filesystem::remove(file + "-shm");
    }
}

BENCHMARK(BM_NewIdsVsRaw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
