// Calculated channels over a decade of 15-minute data, evaluated a day at a time
// as the calculation engine does; a hand-written loop as the yardstick; and the
// dry passes that derive the interval lengths of a long set.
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

// One set driven a day at a time; answers the number of failed days.
int RunDecade(const std::vector<std::string>& lines) {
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
    for (int day = 0; day < kDays; ++day) {
        const size_t at = static_cast<size_t>(day) * kPerDay;
        for (int i = 0; i < inputs; ++i) {
            memcpy(in[i].data(), d.value[channel[i]].data() + at, kPerDay * sizeof(double));
            memcpy(inSt[i].data(), d.status[channel[i]].data() + at, kPerDay * sizeof(uint32_t));
        }
        if (day > 0) {
            memcpy(hist.data(), d.value[0].data() + at - kPerDay, kPerDay * sizeof(double));
            memcpy(histSt.data(), d.status[0].data() + at - kPerDay, kPerDay * sizeof(uint32_t));
        }
        tk_expr_set_time_base(set, kStart + day, 86400, 0);
        for (auto& o : out) std::fill(o.begin(), o.end(), 0.0);
        for (auto& o : outSt) std::fill(o.begin(), o.end(), 0u);
        failed += tk_expr_evaluate(set) ? 0 : 1;
    }
    benchmark::DoNotOptimize(out[0].data());
    tk_expr_destroy(set);
    return failed;
}

void BM_DecadeSixExpressions(benchmark::State& state) {
    const std::vector<std::string> lines = {"A+B*2", "SUMI(A,B,C)", "IF(A>10,A,0)", "CVTILEN(60,AVG,E1)",
                                            "A[96]", "SUMPEAK(A,ISWEEKDAY,#13:00#,#19:00#)"};
    Data();
    for (auto _ : state)
        if (RunDecade(lines) != 0) state.SkipWithError("evaluation failed");
}
BENCHMARK(BM_DecadeSixExpressions)->Unit(benchmark::kMillisecond);

void BM_DecadeAPlusTwoB(benchmark::State& state) {
    Data();
    for (auto _ : state)
        if (RunDecade({"A+B*2"}) != 0) state.SkipWithError("evaluation failed");
}
BENCHMARK(BM_DecadeAPlusTwoB)->Unit(benchmark::kMillisecond);

// The yardstick: the same days, buffers and missing rule, written by hand.
void BM_DecadeAPlusTwoBByHand(benchmark::State& state) {
    const Decade& d = Data();
    std::vector<double> a(kPerDay), b(kPerDay), out(kPerDay);
    std::vector<uint32_t> as(kPerDay), bs(kPerDay), outSt(kPerDay);
    for (auto _ : state) {
        for (int day = 0; day < kDays; ++day) {
            const size_t at = static_cast<size_t>(day) * kPerDay;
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
}
BENCHMARK(BM_DecadeAPlusTwoBByHand)->Unit(benchmark::kMillisecond);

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
