// The ODBC download wizard's requests of a channel (its information row, then
// its interval rows into a new profile) against reading the same rows with
// the plain C ODBC loop (bench/PlainOdbc.h), in one run: 1 and 16 channels of two years
// of 15-minute rows (70,176 a channel, stamped in local clock time with
// daylight saving, so each autumn's repeated hour comes twice), on SQLite and
// on PostgreSQL, both read on the driver's default forward-only cursor.
// Goal: the request within 2x of the direct read.
//
// Arguments: back end (0 SQLite; 1 PostgreSQL at KB_PG_SOCKET_DIR, see
// scripts/pg-test-server), channels. Run with TZ set to a zone with daylight
// saving (TZ=America/New_York) to time the repeated hour's handling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "app/core/modTimeZone.h"
#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRequests.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "bench/BenchClock.h"
#include "bench/PlainOdbc.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace {

using bench::Clock;

constexpr int MaxChannels = 16;
constexpr int FirstChannel = 101;
constexpr int Rows = 731 * 96;  // 2024 and 2025

double First() { return oledate::DateSerial(2024, 1, 1) + 900.0 / 86400.0; }

// A profile as the information request leaves it: end-of-interval stamps in
// the computer's zone, daylight saving observed.
std::shared_ptr<clsLoadshape> NewProfile(int channel) {
    auto profile = std::make_shared<clsLoadshape>();
    auto source = std::make_shared<clsSourceODBC>();
    source->ChannelID = channel;
    profile->Source(source);
    profile->MeasurementType(MeasurementTypeCode::EndOfInterval);
    profile->SampleRate(900);
    profile->TimeZone(modTimeZone::GetCurrentTimeZone());
    profile->ObserveDST(true);
    profile->StartTime(First());
    return profile;
}

std::unique_ptr<testsupport::FreshDatabase> MakeDatabase(int backend) {
    auto fresh = std::make_unique<testsupport::FreshDatabase>(
        backend == 0 ? testsupport::Backend::Sqlite : testsupport::Backend::Postgres, "kbodbcbench");
    dao::Database db(fresh->ConnectString());
    for (const char* sql : {
             "CREATE TABLE Customers (ID INTEGER PRIMARY KEY, CustomerName VARCHAR(80))",
             "CREATE TABLE CustomersFields (ID INTEGER PRIMARY KEY, FieldName VARCHAR(40), Name VARCHAR(40), "
             "Description VARCHAR(80), IsSearchable BOOLEAN, IsLookup BOOLEAN, ShowUnique BOOLEAN, "
             "LookupTable VARCHAR(40), LoadshapeProperty INTEGER)",
             "CREATE TABLE Enduses (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
             "CREATE TABLE Channels (ID INTEGER PRIMARY KEY, CustomerID INTEGER, EnduseID INTEGER, "
             "SampleRate INTEGER, FirstTimestamp TIMESTAMP, DST BOOLEAN, UOM INTEGER)",
             "CREATE TABLE IntervalData (ChannelID INTEGER, Timestamp TIMESTAMP, Value DOUBLE PRECISION, "
             "Flag INTEGER, Modified TIMESTAMP)",
             "INSERT INTO Customers VALUES (1, 'Adams')",
             "INSERT INTO CustomersFields VALUES (9, 'CustomerName', 'Name', NULL, FALSE, FALSE, FALSE, NULL, 1)",
             "INSERT INTO Enduses VALUES (1, 'Lighting')",
         })
        db.Execute(sql);
    for (int c = FirstChannel; c < FirstChannel + MaxChannels; ++c)
        db.Execute("INSERT INTO Channels VALUES (" + std::to_string(c) + ", 1, 1, 900, '2024-01-01 00:15:00', TRUE, 1)");
    // The wall-clock stamps of the samples, as a local-clock database holds them.
    auto clock = NewProfile(0);
    std::vector<std::string> stamps;
    for (int i = 1; i <= Rows; ++i) {
        const double t = clock->SampleTime(i);
        stamps.push_back(oledate::IsoDate(t) + " " + oledate::IsoTime(t));
    }
    db.BeginTrans();
    for (int c = FirstChannel; c < FirstChannel + MaxChannels; ++c) {
        for (int from = 0; from < Rows; from += 1000) {
            std::string sql = "INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES ";
            for (int i = from; i < Rows && i < from + 1000; ++i) {
                if (i > from) sql += ",";
                sql.append("(").append(std::to_string(c)).append(",'").append(stamps[static_cast<size_t>(i)]);
                sql.append("',").append(std::to_string(std::fmod(i * 0.37 + c, 90.0)));
                sql.append(",").append(i % 97 == 0 ? "2" : "0").append(")");
            }
            db.Execute(sql);
        }
    }
    db.CommitTrans();
    db.Execute("CREATE INDEX ix_interval ON IntervalData (ChannelID, Timestamp)");
    return fresh;
}

// One database a back end for every case of the run.
testsupport::FreshDatabase* Database(int backend) {
    static std::map<int, std::unique_ptr<testsupport::FreshDatabase>> made;
    auto& fresh = made[backend];
    if (!fresh) fresh = MakeDatabase(backend);
    return fresh.get();
}

void BM_RequestDataVsDirect(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    testsupport::FreshDatabase* fresh = nullptr;
    try {
        fresh = Database(backend);
    } catch (const std::exception&) {
        state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
        return;
    }
    const std::string cs = fresh->ConnectString();
    odbcdl::OdbcConnection conn({"bench", "bench", false},
                                [cs](const std::string&) { return std::make_unique<dao::Database>(cs); });
    odbcdl::Failure failure;
    if (!conn.Open("", "", failure) || !conn.LoadFieldCatalogue(failure)) {
        state.SkipWithError(failure.message.c_str());
        return;
    }
    plainodbc::Connection direct(cs);
    const std::vector<plainodbc::Column> columns{{"timestamp", plainodbc::Kind::Timestamp},
                                                 {"value", plainodbc::Kind::Double},
                                                 {"flag", plainodbc::Kind::Integer},
                                                 {"modified", plainodbc::Kind::Timestamp}};
    odbcdl::RequestSettings settings;
    settings.SQLQueryMode = 1;
    const double from = std::floor(First()), to = std::floor(First() + Rows / 96.0) - 1;
    settings.StartDate = from;
    Clock request, read, firstRequest, firstRead;
    double sum = 0;
    bool first = true;
    for (auto _ : state) {
        odbcdl::ProfileRequests r(conn, settings);
        request.Time([&] {
            for (int c = FirstChannel; c < FirstChannel + channels; ++c) {
                auto profile = std::make_shared<clsLoadshape>();
                auto source = std::make_shared<clsSourceODBC>();
                source->ChannelID = c;
                profile->Source(source);
                double start = from, end = to;
                if (!r.RequestData(*profile, start, end)) state.SkipWithError(r.ErrorText().c_str());
                if (profile->NumPoints() != Rows) state.SkipWithError("samples missing");
            }
        });
        // Notes (the repeated hour's two passes that only the server's order
        // tells apart) are no failure; a request that fails answers false above.
        read.Time([&] {
            for (int c = FirstChannel; c < FirstChannel + channels; ++c) {
                const plainodbc::Totals t = plainodbc::Read(direct, odbcdl::IntervalSQL(1, c, First(), to + 1), columns);
                sum += t.sum;
                if (t.rows != Rows) state.SkipWithError("rows missing");
            }
        });
        if (first) {
            firstRequest = request;
            firstRead = read;
            first = false;
        }
    }
    benchmark::DoNotOptimize(sum);
    const double n = static_cast<double>(state.iterations());
    state.counters["request_ms"] = request.wall / n * 1000.0;
    state.counters["direct_ms"] = read.wall / n * 1000.0;
    state.counters["request_cpu_ms"] = request.cpu / n * 1000.0;
    state.counters["direct_cpu_ms"] = read.cpu / n * 1000.0;
    state.counters["ratio"] = request.wall / read.wall;
    state.counters["rows"] = static_cast<double>(Rows) * channels;
    // The iterations after the first (the process's first request, its driver cold).
    const double steady = n - 1;
    if (steady > 0) {
        state.counters["request_steady_ms"] = (request.wall - firstRequest.wall) / steady * 1000.0;
        state.counters["request_steady_cpu_ms"] = (request.cpu - firstRequest.cpu) / steady * 1000.0;
        state.counters["direct_steady_ms"] = (read.wall - firstRead.wall) / steady * 1000.0;
    }
}

BENCHMARK(BM_RequestDataVsDirect)
    ->ArgsProduct({{0, 1}, {1, MaxChannels}})
    ->ArgNames({"backend", "channels"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
