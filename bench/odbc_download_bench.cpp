// The ODBC download wizard's data request against reading the same rows
// through platform/dao directly: one channel of ten years of 15-minute rows
// (350,640) on SQLite and on PostgreSQL, both read on the driver's default
// forward-only cursor. Goal: the request within 2x of the direct read.
//
// Argument 0: SQLite; 1: PostgreSQL at KB_PG_SOCKET_DIR (scripts/pg-test-server).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRequests.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "bench/BenchClock.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

using bench::Clock;

constexpr int Channel = 17;
constexpr int Rows = 350640;  // 3,652.5 days of 96

double First() { return oledate::DateSerial(2000, 1, 1) + 900.0 / 86400.0; }

std::unique_ptr<testsupport::FreshDatabase> MakeDatabase(int backend) {
    auto fresh = std::make_unique<testsupport::FreshDatabase>(
        backend == 0 ? testsupport::Backend::Sqlite : testsupport::Backend::Postgres, "kbodbcbench");
    dao::Database db(fresh->ConnectString());
    db.Execute("CREATE TABLE IntervalData (ChannelID INTEGER, Timestamp TIMESTAMP, Value DOUBLE PRECISION, "
               "Flag INTEGER, Modified TIMESTAMP)");
    db.BeginTrans();
    auto insert = db.Prepare("INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < Rows; ++i) {
        const double t = First() + i / 96.0;
        insert->Execute({Variant(Channel), Variant(oledate::IsoDate(t) + " " + oledate::IsoTime(t)),
                         Variant(std::fmod(i * 0.37, 90.0)), Variant(i % 97 == 0 ? 2 : 0)});
    }
    db.CommitTrans();
    db.Execute("CREATE INDEX ix_interval ON IntervalData (ChannelID, Timestamp)");
    return fresh;
}

void Report(benchmark::State& state, const Clock& request, const Clock& direct) {
    const double n = static_cast<double>(state.iterations());
    state.counters["request_ms"] = request.wall / n * 1000.0;
    state.counters["direct_ms"] = direct.wall / n * 1000.0;
    state.counters["ratio"] = request.wall / direct.wall;
    state.counters["rows"] = Rows;
}

void BM_RequestDataVsDirect(benchmark::State& state) {
    std::unique_ptr<testsupport::FreshDatabase> fresh;
    try {
        fresh = MakeDatabase(static_cast<int>(state.range(0)));
    } catch (const std::exception&) {
        state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
        return;
    }
    const std::string cs = fresh->ConnectString();
    odbcdl::OdbcConnection conn({"bench", "bench", false},
                                [cs](const std::string&) { return std::make_unique<dao::Database>(cs); });
    odbcdl::Failure failure;
    if (!conn.Open("", "", failure)) {
        state.SkipWithError(failure.message.c_str());
        return;
    }
    dao::Database direct(cs);
    odbcdl::RequestSettings settings;
    settings.SQLQueryMode = 1;
    const double from = std::floor(First()), to = std::floor(First() + Rows / 96.0);
    const std::string sql = odbcdl::IntervalSQL(1, Channel, First(), to + 86399.0 / 86400.0);
    Clock request, read;
    double sum = 0;
    for (auto _ : state) {
        auto profile = std::make_shared<clsLoadshape>();
        auto source = std::make_shared<clsSourceODBC>();
        source->ChannelID = Channel;
        profile->Source(source);
        profile->SampleRate(900);
        profile->StartTime(First());
        profile->AppendData(0);  // holds samples: no information request
        odbcdl::ProfileRequests r(conn, settings);
        double start = from, end = to;
        request.Time([&] {
            if (!r.RequestData(*profile, start, end)) state.SkipWithError(r.ErrorText().c_str());
        });
        if (profile->NumPoints() != Rows) state.SkipWithError("rows missing");
        read.Time([&] {
            long n = 0;
            for (dao::Recordset rs = direct.OpenRecordset(sql); !rs.IsEOF(); rs.MoveNext(), ++n) {
                double t = 0;
                const Variant& stamp = rs.Field(0);
                if (stamp.IsString()) dao::ReadStoredDate(stamp.ToString(), t);
                sum += t + rs.Field(1).ToDouble() + rs.Field(2).ToInt32();
            }
            if (n != Rows) state.SkipWithError("rows missing");
        });
    }
    benchmark::DoNotOptimize(sum);
    Report(state, request, read);
}

BENCHMARK(BM_RequestDataVsDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
