// Entity objects against the table walk they stand on, over 100,000 rows of
// the test entity's table, on SQLite and PostgreSQL (at KB_PG_SOCKET_DIR, see
// scripts/pg-test-server):
//  - BM_Walk: the same rows through IIterator (Begin, EOF, Item, a property,
//    MoveNext), through IEnumVARIANT::Next(100), and through a plain SL_TABLE
//    walk reading every column as a Variant, alternating in one run; the
//    ratios iterator / plain and next / plain are reported.
//  - BM_GetItem: get_Item by key, against its two parts done by hand: the
//    table record made and opened (its definition resolved by a probe) and
//    the keyed find on an open table.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/framework/DboIterator.h"
#include "dataobjects/framework/tests/TestEntity.h"
#include "storage/sulkan3.h"

namespace {

constexpr int kRows = 100000;
// BM_GetItem looks up keys 1 + i * 97 for i from 0 to 999. The last is 96,904, so every key stays
// within the filled range 1 to kRows. Raising this count or the stride needs the same check.
constexpr int kItems = 1000;

std::string PgConnectString(const std::string& database) {
    const char* dir = std::getenv("KB_PG_SOCKET_DIR");
    return std::string("Driver={PostgreSQL Unicode};Servername=") + (dir ? dir : "") + ";Port=5432;Database=" +
           database + ";Username=postgres;UseDeclareFetch=0;";
}

// Each call opens and closes its own connection in ODBC's default autocommit mode. PostgreSQL
// needs that for create and drop database, which it refuses inside a transaction block. A
// statement that ends in SQL_NO_DATA counts as failed, since SQL_SUCCEEDED does not accept that
// code.
bool Run(const std::string& connect, const std::string& sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle is allocated on the environment;
    // the driver manager rejects the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    bool ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (ok) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        ok = SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ok;
}

// One database a back end (0 SQLite, 1 PostgreSQL) with the schema and the
// filled fixture table, and an engine on it; made once a run.
struct Fixture {
    // At most one of file and database is filled, and the destructor tells from that what to
    // remove.
    std::string connect, file, database;
    com::Ptr<com::Counted<tessor::DataEngine>> engine;
    // Stays false through every early return of the constructor, so Ready skips the benchmark for
    // a fixture that was only partly built.
    bool ok = false;

    explicit Fixture(int backend) {
        // The process id keeps runs going on at the same time from sharing a database.
        const std::string name = "kb_fw_bench_" + std::to_string(::getpid());
        if (backend == 0) {
            file = (std::filesystem::temp_directory_path() / (name + ".db")).string();
            std::filesystem::remove(file);
            connect = "Driver=SQLite3;Database=" + file + ";Timeout=5000;";
        } else {
            // Returning before database is set keeps the destructor from trying to drop anything
            // without a server.
            if (!std::getenv("KB_PG_SOCKET_DIR")) return;
            database = name;
            // The result is ignored because the create that follows decides whether the fixture
            // can be used.
            Run(PgConnectString("postgres"), "drop database if exists " + database);
            if (!Run(PgConnectString("postgres"), "create database " + database)) return;
            connect = PgConnectString(database);
        }
        if (!tessor::testing::CreateSchema(connect, 135)) return;
        if (!Run(connect, fwtest::kCreateFixtureTable)) return;
        // Both dialects write the same rows with keys 1 to kRows and no gaps, on which the key
        // lookups rely. Row 12, for example, is 12, 2, 'item12', 12.5. The SQLite recursion adds i
        // + 1 while i is below kRows, so its last row is kRows itself.
        const std::string fill =
            backend == 0 ? "insert into fwitem with recursive s(i) as (select 1 union all select i + 1 from s where i < " +
                               std::to_string(kRows) + ") select i, i % 10, 'item' || i, i + 0.5 from s"
                         : "insert into fwitem select i, i % 10, 'item' || i, i + 0.5 from generate_series(1, " +
                               std::to_string(kRows) + ") as i";
        if (!Run(connect, fill)) return;
        engine = com::Counted<tessor::DataEngine>::Create();
        ok = engine->put_MainConnectString(connect) == com::S_OK;
    }
    ~Fixture() {
        // The engine is released before its database is removed, so that its connections do not
        // hold the file or block the drop. For PostgreSQL, force also ends sessions that are still
        // connected.
        engine.Reset();
        if (!file.empty()) std::filesystem::remove(file);
        if (!database.empty()) Run(PgConnectString("postgres"), "drop database if exists " + database + " with (force)");
    }
    // Attach takes over the reference that CreateChild left in slot without adding another. With
    // parent key -1 the collection is expected to cover the whole table, which BM_Walk checks
    // against kRows.
    com::Ptr<fwtest::TestItems> Items() {
        fwtest::TestItems* slot = nullptr;
        tessor::CreateChild<fwtest::TestItems>(engine.Get(), &slot, nullptr);
        slot->SetParentKey(-1);
        return com::Ptr<fwtest::TestItems>::Attach(slot);
    }
};

// The benchmark library may call a benchmark function several times, so the filled table is kept
// until the program exits. A failed fixture is kept too and is not tried again. The map has no
// lock, so this is for single-threaded benchmarks.
Fixture& TheFixture(int backend) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[backend];
    if (!f) f = std::make_unique<Fixture>(backend);
    return *f;
}

// The back end's fixture, or null with the benchmark skipped.
Fixture* Ready(benchmark::State& state) {
    Fixture& f = TheFixture(static_cast<int>(state.range(0)));
    if (f.ok) return &f;
    state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
    return nullptr;
}

using bench::Clock;

// A failing get_EOF ends the loop just as the end of the rows does; the caller notices it by the
// short count.
long WalkIterator(fwtest::TestItems* items) {
    com::Ptr<tessor::IIterator> it;
    items->get_NewIterator(it.Put());
    long rows = 0;
    it->Begin(0);
    std::int32_t eof = 0;
    while (it->get_EOF(&eof) == com::S_OK && !eof) {
        com::Ptr<com::IDispatch> d;
        it->get_Item(d.Put());
        Variant name;
        static_cast<fwtest::ITestItem*>(d.Get())->get_Name(&name);
        ++rows;
        it->MoveNext();
    }
    it->End();
    return rows;
}

long WalkNext(fwtest::TestItems* items) {
    com::Ptr<com::IUnknown> unk;
    items->get__NewEnum(unk.Put());
    com::Ptr<tessor::IEnumVARIANT> e = unk.As<tessor::IEnumVARIANT>();
    std::vector<Variant> block(100);
    long rows = 0;
    std::uint32_t n = 0;
    // A short last block may come with a status other than S_OK, so n is tested as well. 250 rows
    // would give 100, 100 and 50, then the break. The 100,000 rows fill 1,000 blocks exactly, and
    // one more call returning no rows ends the loop.
    while (e->Next(100, block.data(), &n) == com::S_OK || n > 0) {
        rows += n;
        if (n < 100) break;
    }
    return rows;
}

long WalkPlain(SL_CONNECT* connection) {
    fwtest::FixtureRecord table(connection);
    table.Open(0);
    long rows = 0;
    // The text is used as a where clause, so an always-true condition is needed to carry the order
    // by. The find already stands on the first row, which is why the loop reads before it calls
    // next.
    if (!tessor::TableFindWhere(table, "1 = 1 order by uid")) return 0;
    Variant columns[4];
    while (table.can_get()) {
        for (unsigned short i = 0; i < 4; ++i) table.get(i, SL_C_VARIANT, &columns[i]);
        ++rows;
        table.next();
    }
    return rows;
}

void BM_Walk(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (!f) return;
    com::Ptr<fwtest::TestItems> items = f->Items();
    // The plain walk borrows the engine's own connection, so connection settings do not differ
    // between the sides.
    SL_CONNECT* connection = f->engine->Session().GetConnection(0);
    Clock iterator, next, plain;
    for (auto _ : state) {
        long a = 0, b = 0, c = 0;
        iterator.Time([&] { a = WalkIterator(items.Get()); });
        next.Time([&] { b = WalkNext(items.Get()); });
        plain.Time([&] { c = WalkPlain(connection); });
        if (a != kRows || b != kRows || c != kRows) state.SkipWithError("a walk missed rows");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["iterator_s"] = iterator.wall / n;
    state.counters["next100_s"] = next.wall / n;
    state.counters["plain_s"] = plain.wall / n;
    // Both totals cover the same iterations, so the ratio needs no division by n.
    state.counters["iterator_per_plain"] = iterator.wall / plain.wall;
    state.counters["next100_per_plain"] = next.wall / plain.wall;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GetItem(benchmark::State& state) {
    Fixture* f = Ready(state);
    if (!f) return;
    com::Ptr<fwtest::TestItems> items = f->Items();
    SL_CONNECT* connection = f->engine->Session().GetConnection(0);
    Clock item, probe, find;
    for (auto _ : state) {
        item.Time([&] {
            for (int i = 0; i < kItems; ++i) {
                com::Ptr<fwtest::ITestItem> r;
                if (items->get_Item(Variant(static_cast<std::int32_t>(1 + i * 97)), r.Put()) != com::S_OK)
                    state.SkipWithError("get_Item failed");
            }
        });
        probe.Time([&] {
            for (int i = 0; i < kItems; ++i) {
                // The record is built anew on every pass, so that each open pays for resolving the
                // definition again.
                fwtest::FixtureRecord table(connection);
                if (!table.Open(0)) state.SkipWithError("open failed");
            }
        });
        // Opened outside the timed block, so find_ms holds the keyed search without the cost of
        // opening.
        fwtest::FixtureRecord open(connection);
        open.Open(0);
        find.Time([&] {
            for (int i = 0; i < kItems; ++i)
                if (!tessor::TableFindByKey(open, {static_cast<std::int32_t>(1 + i * 97)}))
                    state.SkipWithError("find failed");
        });
    }
    // Turns total seconds into milliseconds per item. With 3 iterations of 1,000 items the factor
    // is 1/3, so 0.6 s in total becomes 0.2 ms.
    const double per = 1000.0 / (static_cast<double>(state.iterations()) * kItems);
    state.counters["get_item_ms"] = item.wall * per;
    state.counters["probe_ms"] = probe.wall * per;
    state.counters["find_ms"] = find.wall * per;
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Wall time is used because the PostgreSQL server works in another process, whose CPU time would
// not show in this one's.
BENCHMARK(BM_Walk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GetItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
