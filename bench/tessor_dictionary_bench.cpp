// The channel rows of an account with 300 recorders (4 channels each, 1,200
// rows) through the data dictionary: the recorder ids collected, then the
// channel rows of those ids read to the end, as DictionaryRowsByIds does it.
// Against it, the same rows read by one plain SQL statement through
// platform/dao. Both sides run in one benchmark, alternating, and the ratio
// dictionary / SQL is reported. Argument 0: SQLite; 1: PostgreSQL on the
// cluster at KB_PG_SOCKET_DIR (scripts/pg-test-server), skipped without one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchClock.h"
#include "dataobjects/core/Dictionary.h"
// Before the fixture: its rows are the layout's ConfigurationRow.
#include "dataobjects/core/tests/DictionaryRowsText.h"
#include "dataobjects/core/testing/DictionaryFixture.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/TestPaths.h"

namespace {

constexpr std::int32_t kAccount = 12;
constexpr std::int32_t kRecorders = 300;
constexpr std::int32_t kChannels = 4;

// A dictionary that could not be read shows its message here, not in a box.
std::string g_box;
int32_t Answer(void*, const char* text, const char* caption, int32_t) {
    g_box = std::string(caption) + ": " + text;
    return 1;
}

// The metering database with the dictionary fixture's rows and the account.
struct Metering {
    explicit Metering(testsupport::Backend backend) : db(backend, "kb_tessor_dict_bench"), conn(&env) {
        env.display_errors(0);
        env.display_warnings(0);
        env.display_info(0);
        if (conn.connect(db.ConnectString().c_str()) != 1) throw std::runtime_error(env.get_error_text());
        std::string error;
        const auto rows = tessor::testing::RowsFromFile(std::string(TESSOR_FIXTURES) + "/dictionary-rows.txt");
        if (!tessor::testing::CreateDictionarySchema(&conn, 135, rows, &error)) throw std::runtime_error(error);
        sql = std::make_unique<dao::Database>(db.ConnectString());
        tessor::testing::CreateDictionaryIdTables(*sql);
        tessor::testing::AddAccountRecorders(*sql, kAccount, 1000, kRecorders, kChannels);
        static const TK_MESSAGE_CALLBACK route{1, Answer};
        const int32_t saved = tk_get_message_routing();
        tk_set_message_routing(2, &route);
        dictionary = std::make_unique<tessor::DataDictionary>(&conn, 135);
        tk_set_message_routing(saved, nullptr);
        if (!dictionary->Valid()) throw std::runtime_error("dictionary: " + g_box);
    }
    testsupport::FreshDatabase db;
    SL_ENVIRON env;
    SL_CONNECT conn;
    std::unique_ptr<dao::Database> sql;
    std::unique_ptr<tessor::DataDictionary> dictionary;
};

// The dictionary's way, one cache kept across calls as a session keeps it.
// The sum of recorder ids checks both sides read the same rows.
long DictionaryRows(Metering& m, SL_TABLECACHE* cache, long* idSum) {
    bool found = false;
    std::unique_ptr<tessor::DictionaryTable> t =
        tessor::DictionaryRowsByIds(0, &found, &m.conn, cache, &m.conn, *m.dictionary, kAccount, -1, false);
    if (!t || !found) return -1;
    long n = 0;
    for (bool more = t->can_get(); more; more = t->next()) {
        *idSum += *static_cast<const std::int32_t*>(t->Value(0));
        ++n;
    }
    return n;
}

long SqlRows(Metering& m, long* idSum) {
    dao::Recordset rs = m.sql->OpenRecordset(
        "select c.recid, c.chan, c.ilen, c.units, c.firstdata, c.lastdata, c.multiplier, c.chanoffset, c.descr, "
        "c.active, c.meterno, c.uom, c.pulses, c.dstflag, c.tzone, c.reviewed from channels c "
        "join Recorder r on r.rid = c.recid where r.aid = ? and c.active = 1",
        {Variant(kAccount)});
    long n = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        *idSum += rs.Field(0).ToInt32();
        ++n;
    }
    return n;
}

using bench::Clock;

void BM_AccountChannelRows(benchmark::State& state) {
    std::unique_ptr<Metering> m;
    try {
        m = std::make_unique<Metering>(state.range(0) == 0 ? testsupport::Backend::Sqlite
                                                           : testsupport::Backend::Postgres);
    } catch (const std::exception& e) {
        const std::string why = std::string("no database (PostgreSQL: run scripts/pg-test-server and set "
                                            "KB_PG_SOCKET_DIR): ") + e.what();
        state.SkipWithError(why.c_str());
        return;
    }
    SL_TABLECACHE cache;
    Clock dict, plain, ids;
    long rows = 0, dictSum = 0, sqlSum = 0;
    for (auto _ : state) {
        std::size_t idCount = 0;
        ids.Time([&] {
            const auto list = tessor::CollectDictionaryIds(&m->conn, *m->dictionary, kAccount, -1);
            idCount = list ? list->ids.size() : 0;
        });
        dict.Time([&] { rows = DictionaryRows(*m, &cache, &dictSum); });
        long sqlRows = 0;
        plain.Time([&] { sqlRows = SqlRows(*m, &sqlSum); });
        if (idCount != kRecorders || rows != kRecorders * kChannels || sqlRows != rows || dictSum != sqlSum) {
            state.SkipWithError("the sides read other rows");
            return;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ids_ms"] = ids.wall / n * 1e3;
    state.counters["dict_ms"] = dict.wall / n * 1e3;
    state.counters["sql_ms"] = plain.wall / n * 1e3;
    state.counters["ratio_wall"] = dict.wall / plain.wall;
    state.counters["ratio_cpu"] = dict.cpu / plain.cpu;
}

BENCHMARK(BM_AccountChannelRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
