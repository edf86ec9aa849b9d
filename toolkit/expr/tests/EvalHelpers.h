/*
 * Runs a list of expression lines over named inputs in a set of its own and hands back values,
 * status words and the error as plain data. Evaluate picks float or double cells, and EvaluateAs
 * does the work in a fixed order: compile the lines, bind inputs, bind results, set the time base,
 * evaluate, then copy everything out before the set is destroyed. Nothing carries over from one
 * call to the next.
 */
#pragma once
// A small harness over the expression-set calls for evaluator tests.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace exprtest {

// values and status run in parallel, one entry for each interval of length seconds. The history
// holds the cells before the period, oldest first, so its last entry is the one a look-back of 1
// reads at cell 0.
struct Input {
    int32_t length;
    std::vector<double> values;
    std::vector<uint32_t> status;
    std::vector<double> history = {};
    std::vector<uint32_t> historyStatus = {};
};

// If a line is refused by the compiler, evaluated is -9 and both vectors stay empty, so check it
// before indexing.
struct Outcome {
    int32_t evaluated = -1;  // tk_expr_evaluate's answer
    int32_t error = 0;       // the last error, by its text
    std::vector<std::vector<double>> values;
    std::vector<std::vector<uint32_t>> status;
};

inline int32_t ErrorId(TK_EXPRSET set) {
    // The match is by strcmp, so each text must stay letter for letter what the library answers,
    // spelling included; an unlisted text gives -1.
    static const std::pair<int32_t, const char*> texts[] = {
        {6206, "Illegal converting the interval length."}, {6207, "Interval length can not be zero."},
        {6209, "Expression fail."}, {6210, "Expression contains an unknow interval length."},
        {6212, "Couldn't find the data."}, {6214, "You need to set the default ilength before the evaluation."},
        {6216, "Expression contains an unknow input."},
        {6218, "Interval length can not longer than total time length."},
        {6219, "NULL data location is passed in."}};
    const char* t = tk_expr_error_text(set);
    if (!*t) return 0;
    for (auto& [id, text] : texts)
        if (strcmp(t, text) == 0) return id;
    return -1;
}

struct Line {
    std::string text;
    int32_t length = 900;  // -1: none set
};

struct Options {
    double start = 38353;  // Saturday 1 January 2005
    int32_t span = 7200;
    bool changeDay = false;
    bool beginStamped = true;
    bool single = false;
    uint32_t optionBits = 0;
    std::vector<double> holidays = {};
    int32_t resultSize = -1;  // values bound per result; -1: span / length
};

template <class Real>
Outcome EvaluateAs(const std::map<std::string, Input>& inputs, const std::vector<Line>& lines, const Options& o) {
    Outcome out;
    TK_EXPRSET set = tk_expr_create(64, 0);
    if (!o.single) tk_expr_set_options(set, 2 | o.optionBits);
    else tk_expr_or_options(set, o.optionBits);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines are named R0, R1 and so on by position, which lets a later line use an earlier
        // result, as in "R0 * 2".
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'R');
        if (tk_expr_set(set, name.c_str(), lines[i].text.c_str(), -1) == 1) {
            tk_expr_destroy(set);
            out.evaluated = -9;
            return out;
        }
    }
    std::vector<std::vector<Real>> inVals, histVals;
    std::vector<std::vector<uint32_t>> inStats, histStats;
    for (int32_t i = 0; i < tk_expr_input_count(set); ++i) {
        auto it = inputs.find(tk_expr_get_name(set, 1, i));
        // An input absent from the map gets neither length nor binding, which is how tests provoke
        // the unknown-length error.
        if (it == inputs.end()) continue;
        tk_expr_set_interval_length(set, 1, i, it->second.length, 51);
        inVals.emplace_back(it->second.values.begin(), it->second.values.end());
        inStats.push_back(it->second.status);
        // Later rounds may grow the outer vector, but moving an inner vector keeps its heap block,
        // so cells bound earlier stay in place.
        tkx::Bind<Real>(set, 1, i, inVals.back(), inStats.back());
        if (!it->second.history.empty()) {
            histVals.emplace_back(it->second.history.begin(), it->second.history.end());
            histStats.push_back(it->second.historyStatus);
            tkx::BindHistory<Real>(set, 1, i, histVals.back(), histStats.back());
        }
    }
    inVals.reserve(64);
    std::vector<std::vector<Real>> results(lines.size());
    out.status.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].length > 0) tk_expr_set_interval_length(set, 0, static_cast<int32_t>(i), lines[i].length, 51);
        int32_t n = o.resultSize >= 0 ? o.resultSize : o.span / (lines[i].length > 0 ? lines[i].length : 900);
        // The fill of -7 and 0xEE shows which cells the run left unwritten.
        results[i].assign(n, Real(-7));
        out.status[i].assign(n, 0xEEu);
        tkx::Bind<Real>(set, 0, static_cast<int32_t>(i), results[i], out.status[i]);
    }
    if (!o.holidays.empty()) tk_expr_set_holidays(set, o.holidays.data(), static_cast<int32_t>(o.holidays.size()));
    if (o.beginStamped) tk_expr_set_time_base(set, o.start, o.span, o.changeDay);
    else tk_expr_set_time_base_end(set, o.start, o.span, o.changeDay);
    out.evaluated = tk_expr_evaluate(set);
    // The error text is read from the set, so this must come before tk_expr_destroy.
    out.error = ErrorId(set);
    for (auto& r : results) out.values.emplace_back(r.begin(), r.end());
    tk_expr_destroy(set);
    return out;
}

inline Outcome Evaluate(const std::map<std::string, Input>& inputs, const std::vector<Line>& lines,
                        const Options& o = {}) {
    return o.single ? EvaluateAs<float>(inputs, lines, o) : EvaluateAs<double>(inputs, lines, o);
}

}  // namespace exprtest
