// The expression sets of expr_bench run the way the program runs them: through
// the calculation engine's expression run over a decade (3,652 days) of three
// 15-minute input channels held in input engines. The inputs are filled once;
// each iteration makes a new calculation and runs it.
//
// `expr_bench_engine --hash` prints, for each set, each calendar (every day of
// 96 cells, or the daylight-saving days of 92 and 100 cells as well) and with
// or without missing inputs, one hash over the run's answer, every line's
// interval length, and every day's count, values and status words: the check
// that a change of the engine left every result bit as it was. `--hash NAME`
// hashes one set alone.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/core/ChannelRequest.h"
#include "toolkit/expr/tk_expr.h"

namespace {

using namespace tessor;

constexpr int kDays = 3652;
constexpr double kStart = 42005;  // 1 January 2015
constexpr std::int32_t kMissing = 64;

struct Sets {
    const char* name;
    std::vector<std::string> lines;
};

const std::vector<Sets>& AllSets() {
    static const std::vector<Sets> sets = {
        {"six", {"A+B*2", "SUMI(A,B,C)", "IF(A>10,A,0)", "CVTILEN(60,AVG,E1)", "A[96]",
                 "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)"}},
        {"five", {"A+B*2", "SUMI(A,B,C)", "IF(A>10,A,0)", "CVTILEN(60,AVG,E1)", "A[96]"}},
        {"a2b", {"A+B*2"}},
        {"sumi", {"SUMI(A,B,C)"}},
        {"if", {"IF(A>10,A,0)"}},
        {"cvtilen", {"A+B*2", "CVTILEN(60,AVG,E1)"}},
        {"lookback", {"A[96]"}},
        {"sumpeak", {"SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)"}},
    };
    return sets;
}

// Three input channels A, B, C over the decade and the day before it (the look-back).
struct Inputs {
    std::vector<std::unique_ptr<CalculateDaysEngine>> engines;
    std::vector<std::unique_ptr<intervals::ChannelRequest>> requests;

    Inputs(bool dst, bool missing) {
        for (int c = 0; c < 3; ++c) {
            auto e = std::make_unique<CalculateDaysEngine>(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
            e->set_expression(-1, "in", "", 900);
            e->accumulate_flags()[0] = 1;
            e->set_default_does_dst(dst ? 1 : 0);
            e->set_calc_range(kStart - 1, kStart + kDays, dst ? -99 : 0);
            e->prepare_days();
            std::int64_t at = 0;
            for (int d = 0; d < e->get_num_days(); ++d) {
                // The autumn day holds 25 hours; the spring day keeps the place of its lost hour.
                const int count = (e->get_dst_boundary_type(d) == 3 ? 25 : 24) * 4;
                std::vector<double> v(static_cast<std::size_t>(count));
                std::vector<std::int32_t> s(static_cast<std::size_t>(count), 0);
                for (int i = 0; i < count; ++i, ++at) {
                    v[static_cast<std::size_t>(i)] = static_cast<double>((at * (c + 3) + c) % 41);
                    if (missing && (at + c * 5) % 97 == 0) s[static_cast<std::size_t>(i)] = kMissing;
                }
                e->put_day_series(d, 0, v.data(), s.data());
            }
            auto r = std::make_unique<intervals::ChannelRequest>();
            r->ownsSubEngine = false;
            r->subEngine = e.get();
            r->matchedChannels.emplace_back();
            engines.push_back(std::move(e));
            requests.push_back(std::move(r));
        }
    }
};

// E1, E2, ...: the names the sets' lines give each other.
std::string Name(std::size_t i) {
    std::string name = std::to_string(i + 1);
    name.insert(name.begin(), 'E');
    return name;
}

// A new calculation of the lines over the decade, run; answers its result.
HRESULT Run(CalculateDaysEngine& e, const Inputs& in, const std::vector<std::string>& lines, bool dst) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        e.set_expression(-1, Name(i).c_str(), lines[i].c_str(), lines[i].rfind("CVTILEN(60", 0) == 0 ? 3600 : 900);
    e.set_default_does_dst(dst ? 1 : 0);
    e.set_calc_range(kStart, kStart + kDays, dst ? -99 : 0);
    // The inputs in the toolkit's order of them, as the store matches them.
    DataRequest request;
    TK_EXPRSET set = tk_expr_create(64, 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
        tk_expr_set(set, Name(i).c_str(), lines[i].c_str(), -1);
    for (int k = 0; k < tk_expr_input_count(set); ++k)
        request.inputs.push_back(in.requests[static_cast<std::size_t>(tk_expr_get_name(set, 1, k)[0] - 'A')].get());
    tk_expr_destroy(set);
    return e.calculate_expr(false, &request);
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::uint64_t Hash(const std::vector<std::string>& lines, bool dst, bool missing) {
    const Inputs in(dst, missing);
    CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
    const HRESULT hr = Run(e, in, lines, dst);
    std::uint64_t h = Mix(1469598103934665603ull, static_cast<std::uint32_t>(hr));
    h = Mix(h, static_cast<std::uint64_t>(e.get_num_days()));
    std::vector<double> v(100);
    std::vector<std::int32_t> s(100);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        h = Mix(h, static_cast<std::uint64_t>(e.get_interval_length(static_cast<int>(line))));
        for (int d = 0; d < e.get_num_days(); ++d) {
            const int n = e.get_inserted(d, static_cast<int>(line), v.data(), s.data(), 100);
            h = Mix(h, static_cast<std::uint64_t>(n));
            for (int i = 0; i < n; ++i) {
                h = Mix(h, std::bit_cast<std::uint64_t>(v[static_cast<std::size_t>(i)]));
                h = Mix(h, static_cast<std::uint32_t>(s[static_cast<std::size_t>(i)]));
            }
        }
    }
    return h;
}

void BM_DecadeSixThroughEngine(benchmark::State& state) {
    const bool dst = state.range(0) != 0;
    const std::size_t which = static_cast<std::size_t>(state.range(1));
    static const Inputs plain(false, true), daylight(true, true);
    const Inputs& in = dst ? daylight : plain;
    for (auto _ : state) {
        CalculateDaysEngine e(nullptr, nullptr, DBO_CALC_EXPR, 135, nullptr, nullptr);
        benchmark::DoNotOptimize(Run(e, in, AllSets()[which].lines, dst));
    }
}
// Arguments: daylight-saving days (0, 1), the set (0 the six, 1 the five without SUMPEAK).
BENCHMARK(BM_DecadeSixThroughEngine)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--hash") == 0) {
        std::uint64_t all = 1469598103934665603ull;
        for (const Sets& s : AllSets())
            for (const bool dst : {false, true})
                if (argc < 3 || std::strcmp(argv[2], s.name) == 0)
                for (const bool missing : {false, true}) {
                    const std::uint64_t h = Hash(s.lines, dst, missing);
                    std::printf("%-9s %-8s %-15s %016llx\n", s.name, dst ? "dst" : "96-cell",
                                missing ? "with missing" : "without missing", static_cast<unsigned long long>(h));
                    all = Mix(all, h);
                }
        std::printf("all %016llx\n", static_cast<unsigned long long>(all));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
