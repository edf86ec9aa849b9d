// Calculated channels over a decade of 15-minute data, evaluated a day at a time
// as the calculation engine does; a hand-written loop as the yardstick; the fixed
// cost of one evaluation; and the dry passes that derive the interval lengths of
// a long set. The argument is the number of decades (1, 10, 100); later decades
// repeat the first one's values, so the input stays small while the work grows.
// The counter ns_per_value is the figure that does not depend on the size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace {

constexpr int kDays = 3652;
constexpr int kPerDay = 96;
constexpr int kValues = kDays * kPerDay;  // 350,592
constexpr double kStart = 42005;          // 1 January 2015
constexpr uint32_t kMissing = 64;

struct Decade {
    std::vector<double> value[3];
    std::vector<uint32_t> status[3];
    Decade() {
        for (int c = 0; c < 3; ++c) {
            value[c].resize(kValues);
            status[c].resize(kValues);
            for (int i = 0; i < kValues; ++i) {
                value[c][i] = (i * (c + 3) + c) % 41;
                status[c][i] = (i + c * 5) % 97 == 0 ? kMissing : 0;
            }
        }
    }
};

const Decade& Data() {
    static Decade d;
    return d;
}

// One set driven a day at a time over `decades` decades; answers the number of failed days.
// Without `statuses` only the values are copied in each day (every status word stays 0);
// without `evaluate` only the days are fed (the driver's own share of the time).
int RunDecade(const std::vector<std::string>& lines, int decades, bool statuses = true, bool evaluate = true) {
    const Decade& d = Data();
    TK_EXPRSET set = tk_expr_create(64, 0);
    tk_expr_set_options(set, 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name = std::to_string(i + 1);
        name.insert(name.begin(), 'E');
        tk_expr_set(set, name.c_str(), lines[i].c_str(), -1);
    }
    const int inputs = tk_expr_input_count(set);
    std::vector<std::vector<double>> in(inputs, std::vector<double>(kPerDay));
    std::vector<std::vector<uint32_t>> inSt(inputs, std::vector<uint32_t>(kPerDay));
    std::vector<int> channel(inputs);
    for (int i = 0; i < inputs; ++i) {
        channel[i] = tk_expr_get_name(set, 1, i)[0] - 'A';
        tk_expr_set_interval_length(set, 1, i, 900, 51);
        tkx::Bind<double>(set, 1, i, in[i], inSt[i]);
    }
    tk_expr_set_time_base(set, 0, 86400, 0);
    const int exprs = tk_expr_count(set);
    std::vector<std::vector<double>> out(exprs, std::vector<double>(kPerDay));
    std::vector<std::vector<uint32_t>> outSt(exprs, std::vector<uint32_t>(kPerDay));
    for (int e = 0; e < exprs; ++e) {
        tk_expr_set_interval_length(set, 0, e, 900, 51);
        tk_expr_get_interval_length(set, 0, e);
        tkx::Bind<double>(set, 0, e, out[e], outSt[e]);
    }
    std::vector<double> hist(kPerDay, 0);
    std::vector<uint32_t> histSt(kPerDay, kMissing);
    for (int i = 0; i < inputs; ++i) tkx::BindHistory<double>(set, 1, i, hist, histSt);
    int failed = 0;
    for (int day = 0; day < kDays * decades; ++day) {
        const size_t at = static_cast<size_t>(day % kDays) * kPerDay;
        for (int i = 0; i < inputs; ++i) {
            memcpy(in[i].data(), d.value[channel[i]].data() + at, kPerDay * sizeof(double));
            if (statuses) memcpy(inSt[i].data(), d.status[channel[i]].data() + at, kPerDay * sizeof(uint32_t));
        }
        if (day > 0) {
            const size_t before = static_cast<size_t>((day - 1) % kDays) * kPerDay;
            memcpy(hist.data(), d.value[0].data() + before, kPerDay * sizeof(double));
            if (statuses) memcpy(histSt.data(), d.status[0].data() + before, kPerDay * sizeof(uint32_t));
            else std::fill(histSt.begin(), histSt.end(), 0u);
        }
        tk_expr_set_time_base(set, kStart + day, 86400, 0);
        for (auto& o : out) std::fill(o.begin(), o.end(), 0.0);
        for (auto& o : outSt) std::fill(o.begin(), o.end(), 0u);
        if (evaluate) failed += tk_expr_evaluate(set) ? 0 : 1;
        else benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out[0].data());
    tk_expr_destroy(set);
    return failed;
}

// Nanoseconds per value of one channel: the same at every size when the time grows linearly.
void PerValue(benchmark::State& state, int decades) {
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kValues * decades * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<std::string> kSix = {"A+B*2", "SUMI(A,B,C)", "IF(A>10,A,0)", "CVTILEN(60,AVG,E1)",
                                       "A[96]", "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)"};

void BM_DecadeSixExpressions(benchmark::State& state) {
    const std::vector<std::string>& lines = kSix;
    Data();
    const int decades = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (RunDecade(lines, decades) != 0) state.SkipWithError("evaluation failed");
    PerValue(state, decades);
}
BENCHMARK(BM_DecadeSixExpressions)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The six by day with no missing input, as the side-by-side comparison with numpy
// runs them (goal: no slower than numpy's six on the same machine), and the same
// days fed without an evaluation: the floor no engine change can go below.
void BM_DecadeSixNoneMissing(benchmark::State& state) {
    Data();
    const bool evaluate = state.range(0) != 0;
    for (auto _ : state)
        if (RunDecade(kSix, 1, false, evaluate) != 0) state.SkipWithError("evaluation failed");
    PerValue(state, 1);
}
BENCHMARK(BM_DecadeSixNoneMissing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The six one at a time over one decade (the fourth with the first, which it reads).
void BM_DecadeOneOfSix(benchmark::State& state) {
    const size_t which = static_cast<size_t>(state.range(0));
    std::vector<std::string> lines;
    if (which == 3) lines.push_back(kSix[0]);
    lines.push_back(kSix[which]);
    Data();
    for (auto _ : state)
        if (RunDecade(lines, 1) != 0) state.SkipWithError("evaluation failed");
    PerValue(state, 1);
}
BENCHMARK(BM_DecadeOneOfSix)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_DecadeAPlusTwoB(benchmark::State& state) {
    Data();
    const int decades = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (RunDecade({"A+B*2"}, decades) != 0) state.SkipWithError("evaluation failed");
    PerValue(state, decades);
}
BENCHMARK(BM_DecadeAPlusTwoB)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A+B*2 by day with no missing input, as the side-by-side comparison with numpy
// runs it; BM_DecadeAPlusTwoBWholeArrays is the plain loop over the whole decade.
// The goal: this row no slower than numpy's whole-array A + B * 2 on the same machine.
void BM_DecadeAPlusTwoBNoneMissing(benchmark::State& state) {
    Data();
    for (auto _ : state)
        if (RunDecade({"A+B*2"}, 1, false) != 0) state.SkipWithError("evaluation failed");
    PerValue(state, 1);
}
BENCHMARK(BM_DecadeAPlusTwoBNoneMissing)->Unit(benchmark::kMillisecond);

// The days of BM_DecadeAPlusTwoBNoneMissing fed without an evaluation.
void BM_DecadeAPlusTwoBFeedOnly(benchmark::State& state) {
    Data();
    for (auto _ : state) RunDecade({"A+B*2"}, 1, false, false);
    PerValue(state, 1);
}
BENCHMARK(BM_DecadeAPlusTwoBFeedOnly)->Unit(benchmark::kMillisecond);

void BM_DecadeAPlusTwoBWholeArrays(benchmark::State& state) {
    const Decade& d = Data();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = d.value[0][i] + d.value[1][i] * 2;
        benchmark::DoNotOptimize(out.data());
    }
    PerValue(state, 1);
}
BENCHMARK(BM_DecadeAPlusTwoBWholeArrays)->Unit(benchmark::kMillisecond);

// The fixed cost of one evaluation: A+B*2 over one day whose data stays put, the
// start of the period moving on each time (time per evaluation).
void BM_OneDayAPlusTwoB(benchmark::State& state) {
    std::vector<double> a(kPerDay), b(kPerDay), out(kPerDay);
    std::vector<uint32_t> as(kPerDay, 0), bs(kPerDay, 0), outSt(kPerDay);
    for (int k = 0; k < kPerDay; ++k) {
        a[static_cast<size_t>(k)] = 100 + k;
        b[static_cast<size_t>(k)] = 50 + k;
    }
    TK_EXPRSET set = tk_expr_create(kMissing, 0);
    tk_expr_set_options(set, 2);
    tk_expr_set(set, "E1", "A+B*2", -1);
    for (int i = 0; i < tk_expr_input_count(set); ++i) {
        tk_expr_set_interval_length(set, 1, i, 900, 51);
        if (tk_expr_get_name(set, 1, i)[0] == 'A') tkx::Bind<double>(set, 1, i, a, as);
        else tkx::Bind<double>(set, 1, i, b, bs);
    }
    tk_expr_set_interval_length(set, 0, 0, 900, 51);
    tkx::Bind<double>(set, 0, 0, out, outSt);
    double day = kStart;
    for (auto _ : state) {
        tk_expr_set_time_base(set, day, 86400, 0);
        day += 1;
        if (!tk_expr_evaluate(set)) state.SkipWithError("evaluation failed");
    }
    benchmark::DoNotOptimize(out.data());
    tk_expr_destroy(set);
}
BENCHMARK(BM_OneDayAPlusTwoB);

// The yardstick: the same days, buffers and missing rule, written by hand.
void BM_DecadeAPlusTwoBByHand(benchmark::State& state) {
    const Decade& d = Data();
    std::vector<double> a(kPerDay), b(kPerDay), out(kPerDay);
    std::vector<uint32_t> as(kPerDay), bs(kPerDay), outSt(kPerDay);
    const int decades = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int day = 0; day < kDays * decades; ++day) {
            const size_t at = static_cast<size_t>(day % kDays) * kPerDay;
            memcpy(a.data(), d.value[0].data() + at, kPerDay * sizeof(double));
            memcpy(as.data(), d.status[0].data() + at, kPerDay * sizeof(uint32_t));
            memcpy(b.data(), d.value[1].data() + at, kPerDay * sizeof(double));
            memcpy(bs.data(), d.status[1].data() + at, kPerDay * sizeof(uint32_t));
            std::fill(out.begin(), out.end(), 0.0);
            std::fill(outSt.begin(), outSt.end(), 0u);
            for (int i = 0; i < kPerDay; ++i) {
                const bool miss = ((as[i] | bs[i]) & kMissing) != 0;
                out[i] = miss ? 0 : a[i] + b[i] * 2;
                outSt[i] = miss ? (as[i] | bs[i] | kMissing) : (as[i] | bs[i]);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    PerValue(state, decades);
}
BENCHMARK(BM_DecadeAPlusTwoBByHand)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DerivedLengthsFiftyLines(benchmark::State& state) {
    TK_EXPRSET set = tk_expr_create(64, 0);
    tk_expr_set_options(set, 2);
    auto line = [](int i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'L');
        return name;
    };
    for (int i = 0; i < 50; ++i) {
        std::string text;
        if (i == 0) text = "A + B";
        else if (i % 5 == 0) text = "CVTILEN(60, SUM, " + line(i - 1) + ")";
        else if (i % 5 == 1 && i > 1) text = "CVTILEN(15, DIV, " + line(i - 1) + ") + A";
        else text = line(i - 1) + " * 2 + A[4] + SUMI(A, B, C)";
        tk_expr_set(set, line(i).c_str(), text.c_str(), -1);
    }
    for (int i = 0; i < tk_expr_input_count(set); ++i) tk_expr_set_interval_length(set, 1, i, 900, 51);
    tk_expr_set_time_base(set, 0, 86400, 0);
    for (int e = 0; e < 50; ++e) tk_expr_set_interval_length(set, 0, e, 900, 51);
    for (auto _ : state) {
        int32_t sum = 0;
        for (int e = 0; e < 50; ++e) {
            const int32_t length = tk_expr_get_interval_length(set, 0, e);
            if (length != (e % 5 == 0 && e > 0 ? 3600 : 900)) state.SkipWithError("unexpected length");
            sum += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    tk_expr_destroy(set);
}
BENCHMARK(BM_DerivedLengthsFiftyLines)->Unit(benchmark::kMillisecond);

}  // namespace
