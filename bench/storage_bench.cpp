// Interval rows through the storage library against raw ODBC on the same driver
// (reads by the plain client of bench/PlainOdbc.h, doubles exact as the
// library reads them):
// 14,608 rows x 53 columns (two rows a day for ten years of 15-minute values),
// and 10 and 100 times that. The ratio benchmarks time both sides in one run
// and report table time / raw time (process CPU and wall clock), a figure
// that does not hang on the machine's speed. The 100-fold rows run only with
// KB_STORAGE_BENCH_100=1 in the environment (they take minutes).
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchClock.h"
#include "bench/PlainOdbc.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace {

constexpr int kRows = 14608;
constexpr int kValues = 49;  // value1 ... value49; with id, channel, ts, status 53 columns

// Runs `body` in batches of `n` iterations: the row times at least n of them
// without a fixed Iterations(), which would end its name in "/iterations:N"
// (a filter such as '/0$' picks the SQLite rows by the name's end).
template <class F>
void Batches(benchmark::State& state, int n, F&& body) {
    while (state.KeepRunningBatch(n))
        for (int k = 0; k < n; ++k) body();
}

// The SQLite file of the run, removed as the program ends.
const std::string& SqliteFile() {
    static const struct File {
        std::string path =
            (std::filesystem::temp_directory_path() / ("kb_storage_bench_" + std::to_string(::getpid()) + ".db"))
                .string();
        ~File() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } file;
    return file.path;
}

std::string Backend(const benchmark::State& state) {
    if (state.range(0) == 0) return "Driver=SQLite3;Database=" + SqliteFile() + ";Timeout=5000;";
    const char* dir = std::getenv("KB_PG_SOCKET_DIR");
    return std::string("Driver={PostgreSQL Unicode};Servername=") + (dir ? dir : "") +
           ";Port=5432;Database=postgres;Username=postgres;UseDeclareFetch=0;";
}

std::string CreateText() {
    std::string sql = "create table intervaldata (id integer primary key, channel integer, ts timestamp, status integer";
    for (int v = 1; v <= kValues; ++v) sql += ", value" + std::to_string(v) + " float";
    return sql + ")";
}

struct Session {
    SL_ENVIRON env;
    SL_CONNECT* conn;
    explicit Session(const std::string& s) : conn(new SL_CONNECT(&env)) {
        env.display_errors(0);
        env.display_warnings(0);
        env.display_info(0);
        conn->connect(s.c_str());
    }
    bool Run(const char* sql) {
        SL_STATEMENT st(conn, 0, 1, 0);
        return st.execute_no_fmt(sql);
    }
    void Fresh() {
        Run("drop table intervaldata");
        Run(CreateText().c_str());
    }
};

void FillTable(Session& s, int rows = kRows) {
    SL_TABLEDEF def(1);
    def.connect = s.conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.set_rowsetsize(256);
    t.open(0);
    s.conn->transact(2);
    SQL_TIMESTAMP_STRUCT ts{2015, 1, 1, 0, 0, 0, 0};
    for (int32_t r = 0; r < rows; ++r) {
        t.insert(SL_EDIT_BULK | 1);
        t.set(0, SL_C_SLONG, &r);
        const int32_t one = 1;
        t.set(1, SL_C_SLONG, &one);
        ts.hour = static_cast<SQLUSMALLINT>(r % 2 * 12);
        t.set(2, SL_C_TYPE_TIMESTAMP, &ts);
        t.set(3, SL_C_SLONG, &one);
        for (unsigned short v = 0; v < kValues; ++v) {
            const double x = r * 0.25 + v;
            t.set(static_cast<unsigned short>(4 + v), SL_C_DOUBLE, &x);
        }
        t.update();
    }
    t.flush_bulk_insert();
    s.conn->transact(3);
    s.conn->transact(1);
}

void BM_TableBulkInsert(benchmark::State& state) {
    Session s(Backend(state));
    Batches(state, 3, [&] {
        state.PauseTiming();
        s.Fresh();
        state.ResumeTiming();
        FillTable(s);
    });
    state.SetItemsProcessed(state.iterations() * kRows);
}

void RawInsert(Session& s, int total = kRows) {
    SQLHDBC dbc = s.conn->get_hdbc();
    constexpr int kBatch = 256;
    struct Row {
        SQLINTEGER id, channel, status;
        SQL_TIMESTAMP_STRUCT ts;
        double v[kValues];
        SQLLEN ind[4 + kValues];
    };
    std::vector<Row> rows(kBatch);
    std::string sql = "insert into intervaldata values (?,?,?,?";
    for (int v = 0; v < kValues; ++v) sql += ",?";
    sql += ")";
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT h;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
    SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
    SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id, 4, &rows[0].ind[0]);
    SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].channel, 4, &rows[0].ind[1]);
    SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &rows[0].ts, 16,
                     &rows[0].ind[2]);
    SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].status, 4, &rows[0].ind[3]);
    for (int v = 0; v < kValues; ++v)
        SQLBindParameter(h, static_cast<SQLUSMALLINT>(5 + v), SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                         &rows[0].v[v], 8, &rows[0].ind[4 + v]);
    for (int r = 0; r < total;) {
        const int n = std::min(kBatch, total - r);
        for (int k = 0; k < n; ++k, ++r) {
            Row& row = rows[static_cast<size_t>(k)];
            row.id = r;
            row.channel = row.status = 1;
            row.ts = {2015, 1, 1, static_cast<SQLUSMALLINT>(r % 2 * 12), 0, 0, 0};
            for (int v = 0; v < kValues; ++v) row.v[v] = r * 0.25 + v;
            row.ind[0] = row.ind[1] = row.ind[3] = 4;
            row.ind[2] = 16;
            for (int v = 0; v < kValues; ++v) row.ind[4 + v] = 8;
        }
        SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n)), 0);
        SQLExecute(h);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void BM_RawOdbcInsert(benchmark::State& state) {
    Session s(Backend(state));
    Batches(state, 3, [&] {
        state.PauseTiming();
        s.Fresh();
        state.ResumeTiming();
        RawInsert(s);
    });
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Every row and value of the table; the number of rows read.
int TableRead(SL_TABLE& t, double& sum) {
    int rows = 0;
    if (t.all()) do {
            int32_t id = 0;
            t.get(0, SL_C_SLONG, &id);
            for (unsigned short v = 0; v < kValues; ++v) {
                double x = 0;
                t.get(static_cast<unsigned short>(4 + v), SL_C_DOUBLE, &x);
                sum += x;
            }
            ++rows;
        } while (t.next());
    return rows;
}

void BM_TableReadAll(benchmark::State& state) {
    Session s(Backend(state));
    s.Fresh();
    FillTable(s);
    SL_TABLEDEF def(1);
    def.connect = s.conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.open(0);
    double sum = 0;
    Batches(state, 5, [&] {
        if (TableRead(t, sum) != kRows) state.SkipWithError("rows missing");
    });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The plain client's read of every row and value (bench/PlainOdbc.h), in the
// exact form the storage library reads doubles; the rows read.
int RawRead(plainodbc::Connection& c, double& sum) {
    static const std::vector<plainodbc::Column> columns = [] {
        using plainodbc::Kind;
        std::vector<plainodbc::Column> all{
            {"id", Kind::Integer}, {"channel", Kind::Integer}, {"ts", Kind::Timestamp}, {"status", Kind::Integer}};
        for (int v = 1; v <= kValues; ++v) all.push_back({"value" + std::to_string(v), Kind::Double});
        return all;
    }();
    const plainodbc::Totals t = plainodbc::Read(c, "select * from intervaldata", columns);
    sum += t.sum;
    return static_cast<int>(t.rows);
}

void BM_RawOdbcRead(benchmark::State& state) {
    Session s(Backend(state));
    s.Fresh();
    FillTable(s);
    plainodbc::Connection plain(Backend(state));
    double sum = 0;
    Batches(state, 5, [&] {
        if (RawRead(plain, sum) != kRows) state.SkipWithError("rows missing");
    });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

using bench::Clock;

void Report(benchmark::State& state, const Clock& table, const Clock& raw, int rows) {
    state.counters["table_ms"] = table.wall * 1e3 / static_cast<double>(state.iterations());
    state.counters["raw_ms"] = raw.wall * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio_wall"] = table.wall / raw.wall;
    state.counters["ratio_cpu"] = table.cpu / raw.cpu;
    state.SetItemsProcessed(state.iterations() * rows);
}

// Arguments: back end, then the data as a multiple of ten years.
void BM_InsertVsRaw(benchmark::State& state) {
    Session s(Backend(state));
    const int rows = kRows * static_cast<int>(state.range(1));
    Clock table, raw;
    for (auto _ : state) {
        s.Fresh();
        table.Time([&] { FillTable(s, rows); });
        s.Fresh();
        raw.Time([&] { RawInsert(s, rows); });
    }
    Report(state, table, raw, rows);
}

void BM_ReadAllVsRaw(benchmark::State& state) {
    Session s(Backend(state));
    const int rows = kRows * static_cast<int>(state.range(1));
    s.Fresh();
    FillTable(s, rows);
    SL_TABLEDEF def(1);
    def.connect = s.conn;
    def.name = "intervaldata";
    SL_TABLE t(&def);
    t.open(0);
    plainodbc::Connection plain(Backend(state));
    Clock table, raw;
    double sum = 0;
    for (auto _ : state) {
        int got = 0;
        table.Time([&] { got = TableRead(t, sum); });
        if (got != rows) state.SkipWithError("rows missing");
        raw.Time([&] { got = RawRead(plain, sum); });
        if (got != rows) state.SkipWithError("rows missing");
    }
    benchmark::DoNotOptimize(sum);
    Report(state, table, raw, rows);
}

// Argument 0: SQLite; 1: PostgreSQL at KB_PG_SOCKET_DIR (scripts/pg-test-server).
// The first four run in batches (see Batches), named without "/iterations:N".
BENCHMARK(BM_TableBulkInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOdbcInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOdbcRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertVsRaw)
    ->ArgsProduct({{0, 1}, {1, 10}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ReadAllVsRaw)->ArgsProduct({{0, 1}, {1, 10}})->Unit(benchmark::kMillisecond)->Iterations(5);

// The 100-fold rows take minutes each: registered only when KB_STORAGE_BENCH_100
// is set (to anything but "0").
const bool kHundredfold = [] {
    const char* on = std::getenv("KB_STORAGE_BENCH_100");
    if (!on || !*on || std::string(on) == "0") return false;
    for (int backend : {0, 1}) {
        benchmark::RegisterBenchmark("BM_InsertVsRaw", BM_InsertVsRaw)
            ->Args({backend, 100})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_ReadAllVsRaw", BM_ReadAllVsRaw)
            ->Args({backend, 100})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace
