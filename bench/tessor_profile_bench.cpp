// Profile and comparison runs of the calculation engine.
//
// BM_TenYearDailyBaseline: a baseline for every day of ten years (one line,
// 15-minute data, the 10 highest of the last 45 weekdays) through the whole
// profile run: result days, the inputs through the expression sub-engine,
// selection, averaging and the copy into the result line. The input channel
// is held in memory. Goal: under 2 s. The counter qualification_calls is the
// number of reference-day qualifications the walk makes (each result day walks
// every input day once per line).
//
// BM_ProgramOf500AccountsOneEventDay: a comparison of a program's 500
// contracts (an actual-load and a baseline channel each) on one day, its
// specifier parsed from the curtailment tables of an SQLite database and each
// member channel read with one select of its intervaldata rows (the store does
// not serve calculation requests yet). Goal: under 10 s with at most 3
// queries per member; the counters give every statement the storage library
// sent during the run (a probe counts as a statement as well).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/IntervalDataBench.h"
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/TkFormat.h"

namespace {

using namespace tessor;

double DateOf(int y, int m, int d) {
    TK_TIMESTAMP_STRUCT ts{static_cast<std::int16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d),
                           0, 0, 0, 0};
    double out = 0;
    tk_timestamp_to_date(&ts, &out);
    return out;
}

double Generated(std::int64_t k) {
    return static_cast<double>((k * 7919) % 1000) / 8.0 + static_cast<double>(k % 96) +
           static_cast<double>((k / 96) * 37 % 23) * 5.0;
}

// ---- ten years of daily baselines

void BM_TenYearDailyBaseline(benchmark::State& state) {
    const double first = DateOf(2015, 1, 1), end = DateOf(2025, 1, 1), inputStart = DateOf(2014, 10, 1);
    CalculateDaysEngine input(nullptr, nullptr, DBO_CALC_EXPR, 202, nullptr, nullptr);
    input.set_expression(-1, "in", "", 900);
    input.accumulate_flags()[0] = 1;
    input.set_calc_range(inputStart, end, 0);
    input.prepare_days();
    std::vector<double> v(96);
    std::vector<std::int32_t> c(96, 0);
    for (int d = 0; d < input.get_num_days(); ++d) {
        for (int i = 0; i < 96; ++i) v[static_cast<std::size_t>(i)] = Generated(static_cast<std::int64_t>(d) * 96 + i);
        input.put_day_series(d, 0, v.data(), c.data());
    }
    intervals::ChannelRequest request;
    request.ownsSubEngine = false;
    request.subEngine = &input;
    request.matchedChannels.emplace_back();
    DataRequest data;
    data.inputs = {&request};

    ProfileTypeParameters type;
    type.numinclude = 10;
    type.numselect = type.maxlook = 45;
    type.seltype = PC_ST_DAILY;
    type.selmethod = PC_SM_HIGH_AVG_T;
    type.selorder = PC_SO_BACKWARDS;
    type.dtinsel = type.dtinmaxlook = PC_DT_MASK_WEEKDAY;
    type.ilensec = 900;

    double qualifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<CalculateDaysEngine>(nullptr, nullptr, DBO_CALC_PROFILE, 202, nullptr, nullptr);
        engine->profile_type_id = 1;
        engine->set_profile_input(-1, 0, "R1.1", -1);
        engine->profile_tables.profile_type = [&](int, ProfileTypeParameters& out) {
            out = type;
            return ProfileTypeRead::Read;
        };
        engine->profile_tables.overrides = [](int, std::vector<ProfileOverrideRow>&) { return true; };
        state.ResumeTiming();
        const HRESULT hr = engine->calculate(first, end, 0, &data);
        state.PauseTiming();
        if (hr != com::S_OK || engine->get_num_days() != 3653 || engine->get_day_status(3652) != 2 ||
            engine->get_num_included_days(3652, 0) != 10)
            state.SkipWithError("the baseline did not calculate");
        // The input days the sub-engine held: the walk's length per result day.
        int inputDays = 0;
        for (int i = 0; i < engine->get_num_messages(); ++i) {
            char from[32] = {}, through[32] = {};
            if (std::sscanf(engine->get_message(i).c_str(), "Calculating profile inputs from %31s through %31s", from,
                            through) == 2) {
                int m1 = 0, d1 = 0, y1 = 0, m2 = 0, d2 = 0, y2 = 0;
                std::sscanf(from, "%d/%d/%d", &m1, &d1, &y1);
                std::sscanf(through, "%d/%d/%d", &m2, &d2, &y2);
                inputDays = static_cast<int>(DateOf(y2, m2, d2) - DateOf(y1, m1, d1) + 1.5);
            }
        }
        qualifications = static_cast<double>(engine->get_num_days()) * inputDays * engine->get_num_lines();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["qualification_calls"] = qualifications;
    state.counters["result_days"] = 3653;
}
BENCHMARK(BM_TenYearDailyBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- a program of 500 accounts on one event day

constexpr int kAccounts = 500;

std::string File() {
    static const std::string file = intervalbench::DatabaseFile("kb_profile_bench");
    return file;
}

// Program 1 with one contract per account; account i has recorder i with the
// actual load on channel 1 and the baseline on channel 2, one day of 15-minute
// rows each (four rows of 24 intervals).
void Seed(intervalbench::Session& s, double day) {
    if (!tessor::testing::CreateSchema(s.conn, 202)) std::fprintf(stderr, "schema not created\n");
    intervalbench::CreateIntervalDataTable(s);
    s.Run("create table curtailprogram (programid integer primary key, BaselineCalcEnergyID varchar(16), "
          "BaselineGroupID integer)");
    s.Run("create table curtailcontract (contractid integer primary key, programid integer, aid integer, gid integer, "
          "datestart timestamp, dateend timestamp)");
    s.Run("create table curtailevent (eventid integer primary key, contractid integer, EventDate timestamp, "
          "EventTimeStart timestamp, EventTimeEnd timestamp, Status integer)");
    s.Run("create table curtailparams (paramid integer primary key, EnergyPTID integer, EnergyPDSID integer, "
          "BaselineHOLDEFID integer, AvailTimeStart timestamp, AvailTimeEnd timestamp, AdjustMin double precision, "
          "AdjustOffset integer, FirmOffset integer, ActualLoadRID integer, ActualLoadChan integer, BaselineRID "
          "integer, BaselineChan integer)");
    s.conn->transact(2);
    s.Run("insert into curtailprogram (programid) values (1)");
    for (int i = 1; i <= kAccounts; ++i) {
        const std::string n = std::to_string(i);
        s.Run("insert into curtailcontract (contractid, programid, aid) values (" + n + ", 1, " + n + ")");
        s.Run("insert into curtailparams (paramid, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan) values (" +
              n + ", " + n + ", 1, " + n + ", 2)");
    }
    s.conn->transact(3);
    s.conn->transact(1);

    intervalbench::BulkInsert(s, [day](intervalbench::RowWriter& w) {
        for (int32_t rid = 1; rid <= kAccounts; ++rid)
            for (int32_t chan = 1; chan <= 2; ++chan)
                for (int row = 0; row < 4; ++row)
                    w.row(rid, chan, day + row * 0.25, [&](int) { return chan == 1 ? 10.0 + (rid % 7) : 9.0; });
    });
}

// One member's day: a single select of its rows into the sub-engine's line 0.
HRESULT ReadMember(SL_CONNECT* conn, CalculateDaysEngine& sub, double start, double end, int locale) {
    int rid = 0, chan = 0;
    if (std::sscanf(sub.aggregate().c_str(), "%d.%d", &rid, &chan) != 2) return DBO_E_FAIL;
    HRESULT hr = sub.set_calc_range(start, end, locale);
    sub.set_line_interval_length(0, 900);
    if (hr >= 0) hr = sub.prepare_days();
    if (hr < 0) return hr;
    std::string sql;
    StringPrintf(sql,
                 "select * from intervaldata where rid = %d and logicalchan = %d and gmt >= %_T_STS_ODT and gmt < "
                 "%_T_STS_ODT order by gmt",
                 rid, chan, start, end);
    SL_TABLE t;
    if (!OpenSqlTable(conn, t, 0, sql.c_str())) return DBO_E_FAIL;
    std::vector<double> v(96, 0.0);
    std::vector<std::int32_t> c(96, DBOISC_MISSING);
    int row = 0;
    for (bool more = t.all(); more && row < 4; more = t.next(), ++row)
        for (int i = 0; i < 24; ++i) {
            const auto k = static_cast<std::size_t>(row * 24 + i);
            t.get(static_cast<unsigned short>(5 + 2 * i), SL_C_DOUBLE, &v[k]);
            t.get(static_cast<unsigned short>(6 + 2 * i), SL_C_SLONG, &c[k]);
        }
    sub.put_day_series(0, 0, v.data(), c.data());
    return com::S_OK;
}

void BM_ProgramOf500AccountsOneEventDay(benchmark::State& state) {
    const double day = DateOf(2024, 6, 3);
    intervalbench::Session s(intervalbench::SqliteConnectString(File()));
    Seed(s, day);
    double statements = 0, parse = 0, probes = 0;
    for (auto _ : state) {
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        CalculateDaysEngine e(s.conn, nullptr, DBO_CALC_COMPARISON, 202, nullptr, nullptr);
        HRESULT hr = e.set_comparison(0, 4, "ProgramID=1;EventDate=20240603;Lines=ProgramBAP", 900);
        const SL_STATEMENT_COUNTS parsed = sl_statement_counts();
        e.comparison_member_run = [&](CalculateDaysEngine& sub, CalculationStore*, double start,
                                      double end, int locale) { return ReadMember(s.conn, sub, start, end, locale); };
        if (hr == com::S_OK) hr = e.calculate_comparison(nullptr, day, day + 1, 0);
        const SL_STATEMENT_COUNTS after = sl_statement_counts();
        statements = static_cast<double>(after.executed - before.executed);
        parse = static_cast<double>(parsed.executed - before.executed);
        probes = static_cast<double>(after.probes - before.probes);
        std::vector<double> line(96);
        e.get_intervals(0, 3, line.data(), 96);
        // Every account's actual exceeds its baseline by 1 + rid % 7.
        double expected = 0;
        for (int rid = 1; rid <= kAccounts; ++rid) expected += 1 + rid % 7;
        if (hr != com::S_OK || e.get_num_included_channels(0) != kAccounts || std::fabs(line[40] - expected) > 1e-6)
            state.SkipWithError("the comparison did not calculate");
    }
    state.counters["statements"] = statements;
    state.counters["of_them_probes"] = probes;
    state.counters["parse_statements"] = parse;
    state.counters["statements_per_member"] = (statements - parse) / (2 * kAccounts);
    state.counters["statements_per_account"] = statements / kAccounts;
    s.conn->disconnect();
    std::remove(File().c_str());
}
BENCHMARK(BM_ProgramOf500AccountsOneEventDay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
