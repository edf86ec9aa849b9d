// Entity attributes loaded through their collection against the one ordered
// SELECT that reads the same rows: 10,000 attributes of 10 values each
// (100,000 rows) in a SQLite database, walked with IIterator (each attribute
// loaded with its values and its definition looked up) and read as plain rows
// through a statement, alternating in one run; the ratio is reported. Goal:
// within 2x.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/BenchClock.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Attributes.gen.h"
#include "platform/dao/Dao.h"
#include "storage/sulkan3.h"

namespace {

constexpr int kAttributes = 10000;
constexpr int kValues = 10;

std::string MakeDatabase() {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kb_attributes_bench_" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(file);
    const std::string connect = dao::Database::SqliteConnectString(file);
    tessor::testing::CreateSchema(connect, 135);
    dao::Database d(connect);
    d.BeginTrans();
    d.Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
              "('Bench', -1, 0, 1, -2, 'Double'), ('Bench', -1, 0, 1, -1, 'a measure')");
    for (int a = 0; a < kAttributes; ++a)
        for (int v = 0; v < kValues; ++v)
            d.Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
                      "('Bench', ?, 1, 1, ?, '1.25')",
                      {Variant(static_cast<std::int32_t>(a)), Variant(static_cast<std::int32_t>(v))});
    d.CommitTrans();
    return connect;
}

void BM_LoadAttributes(benchmark::State& state) {
    const std::string connect = MakeDatabase();
    auto engine = com::Counted<tessor::DataEngine>::Create();
    engine->put_MainConnectString(connect);
    SL_ENVIRON env;
    SL_CONNECT c(&env);
    c.connect(connect.c_str());
    bench::Clock entities, plain;
    long loaded = 0, read = 0;
    for (auto _ : state) {
        entities.Time([&] {
            com::IDispatch* d = nullptr;
            engine->get_EntityAttributes(Variant("Bench"), Variant(), Variant(std::int32_t{1}), Variant(), &d);
            com::Ptr<tessor::IEntityAttributes> all = com::Ptr<com::IDispatch>::Attach(d).As<tessor::IEntityAttributes>();
            com::Ptr<tessor::IIterator> it;
            all->get_NewIterator(it.Put());
            it->Begin();
            std::int32_t eof = 0;
            for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
                com::IDispatch* item = nullptr;
                it->get_Item(&item);
                com::Ptr<tessor::IEntityAttribute> a = com::Ptr<com::IDispatch>::Attach(item).As<tessor::IEntityAttribute>();
                Variant count;
                a->get_Count(&count);
                loaded += count.ToInt32();
            }
            it->End();
        });
        plain.Time([&] {
            SL_STATEMENT s(&c, 0, 1, 0);
            s.execute_direct("select namespace, eid, groupnum, majid, minid, value from entityattribute where "
                             "namespace = 'Bench' and groupnum = 1 and minid >= 0 "
                             "order by namespace, eid, groupnum, majid, minid");
            char text[256];
            SQLINTEGER n[4];
            long ind = 0;
            while (s.fetch(SQL_FETCH_NEXT)) {
                s.get_data(1, SQL_C_CHAR, text, sizeof text, &ind);
                for (unsigned short i = 0; i < 4; ++i) s.get_data(static_cast<unsigned short>(i + 2), SQL_C_SLONG, &n[i], sizeof n[i], &ind);
                s.get_data(6, SQL_C_CHAR, text, sizeof text, &ind);
                ++read;
            }
        });
    }
    state.counters["values_per_walk"] = static_cast<double>(loaded) / state.iterations();
    state.counters["rows_per_select"] = static_cast<double>(read) / state.iterations();
    state.counters["entities_ms"] = entities.cpu * 1000 / state.iterations();
    state.counters["select_ms"] = plain.cpu * 1000 / state.iterations();
    state.counters["ratio"] = entities.cpu / plain.cpu;
    engine.Reset();
}

BENCHMARK(BM_LoadAttributes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
