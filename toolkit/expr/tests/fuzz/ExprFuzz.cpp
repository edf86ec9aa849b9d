// libFuzzer target for the expression engine. The first byte picks the set's
// precision, time stamping, change-day flag and interval lengths; the rest is
// the text of one or two expression lines (split at a newline), compiled and,
// when they compile, evaluated over small bound arrays, then again over new ones.
// Besides crashes it checks that every written value is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

template <class Real>
void Evaluate(TK_EXPRSET set, uint8_t pick) {
    static const int32_t kLengths[] = {900, 3600, 60, 1800, 7, 0, 300, 2700};
    const int32_t inputs = tk_expr_input_count(set);
    const int32_t exprs = tk_expr_count(set);
    const size_t kValues = 16;
    std::vector<std::vector<Real>> values(inputs + exprs + 1, std::vector<Real>(kValues));
    std::vector<std::vector<uint32_t>> status(inputs + exprs + 1, std::vector<uint32_t>(kValues));
    for (int32_t i = 0; i < inputs; ++i) {
        tk_expr_set_interval_length(set, 1, i, kLengths[(pick + i) % 8], 51);
        for (size_t k = 0; k < kValues; ++k) {
            values[i][k] = static_cast<Real>(static_cast<int>(k * 7 + i) % 11) - 3;
            status[i][k] = (k + i) % 5 == 0 ? 64 : 0;
        }
        tkx::Bind<Real>(set, 1, i, values[i], status[i]);
        if (i % 2 == 0) tkx::BindHistory<Real>(set, 1, i, std::span<Real>(values[i]).first(4),
                                               std::span<uint32_t>(status[i]).first(4));
    }
    for (int32_t e = 0; e < exprs; ++e) {
        tk_expr_set_interval_length(set, 0, e, (pick & 0x40) ? 3600 : 900, 51);
        tk_expr_get_interval_length(set, 0, e);
        tkx::Bind<Real>(set, 0, e, values[inputs + e], status[inputs + e]);
    }
    const char* names[] = {"A"};
    int32_t depth = 0;
    tk_expr_map_input_names(set, -1, 1, names, &depth);
    double holiday = 39152;
    tk_expr_set_holidays(set, &holiday, 1);
    // 11 March 2007 or 4 November 2007, four hours or a whole day.
    const double start = (pick & 0x08) ? 39390 : 39152;
    const int32_t span = (pick & 0x20) ? 14400 : 3600;
    if (pick & 0x02) tk_expr_set_time_base(set, start, span, pick & 0x04);
    else tk_expr_set_time_base_end(set, start, span, pick & 0x04);
    if (pick & 0x10) tk_expr_or_options(set, 0x10);
    tk_expr_evaluate(set);
    for (int32_t e = 0; e < exprs; ++e)
        for (Real v : values[inputs + e]) Check(std::isfinite(v));
    tk_expr_error_text(set);
    // Run again over new arrays, the old ones freed: what the first run kept
    // about the bindings must not outlive them.
    std::vector<std::vector<Real>> moved(values);
    std::vector<std::vector<uint32_t>> movedStatus(status);
    values.clear();
    status.clear();
    for (int32_t i = 0; i < inputs; ++i) {
        tkx::Bind<Real>(set, 1, i, moved[i], movedStatus[i]);
        if (i % 2 == 0) tkx::BindHistory<Real>(set, 1, i, std::span<Real>(moved[i]).first(4),
                                               std::span<uint32_t>(movedStatus[i]).first(4));
    }
    for (int32_t e = 0; e < exprs; ++e) tkx::Bind<Real>(set, 0, e, moved[inputs + e], movedStatus[inputs + e]);
    tk_expr_evaluate(set);
    for (int32_t e = 0; e < exprs; ++e)
        for (Real v : moved[inputs + e]) Check(std::isfinite(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4200) return 0;
    const uint8_t pick = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : text)
        if (c == 0) c = ' ';
    std::string first = text, second;
    if (size_t nl = text.find('\n'); nl != std::string::npos) {
        first = text.substr(0, nl);
        second = text.substr(nl + 1);
    }
    TK_EXPRSET set = tk_expr_create(64, 0);
    if (!(pick & 0x01)) tk_expr_set_options(set, 2);
    const int32_t r = tk_expr_set(set, "X", first.c_str(), -1);
    Check(r >= 0 && r <= 5 && r != 4);
    Check((r == 0 || r == 2) == (tk_expr_count(set) == 1));
    if (!second.empty()) tk_expr_add(set, nullptr, second.c_str());
    if (tk_expr_count(set) > 0) {
        const TK_EXPR_ITEM* items = tk_expr_get_items(set, 0);
        Check(items && items[0].left.count >= 1);
        // A copy evaluates the same way.
        TK_EXPRSET copy = tk_expr_create(64, 0);
        tk_expr_copy(copy, set);
        if (pick & 0x01) {
            Evaluate<float>(set, pick);
            Evaluate<float>(copy, pick);
        } else {
            Evaluate<double>(set, pick);
            Evaluate<double>(copy, pick);
        }
        tk_expr_destroy(copy);
    }
    tk_expr_reset(set);
    tk_expr_destroy(set);
    return 0;
}
