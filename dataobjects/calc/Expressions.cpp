// The expression run: compiles the lines into one toolkit expression set,
// settles every interval length, binds day buffers once and feeds the input
// days through them day by day.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/calc/ProfileTables.h"
#include "dataobjects/core/Exception.h"
#include "toolkit/expr/ExprBind.h"
#include "toolkit/expr/tk_expr.h"

namespace tessor {

namespace {

constexpr std::uint32_t kMissing = 64;

// Values and their status side by side, at the same length. size may move the storage, so once the
// expression set holds the addresses only reset may be used.
struct Series {
    std::vector<double> values;
    std::vector<std::uint32_t> status;
    void size(std::size_t n, std::uint32_t code) {
        values.assign(n, 0.0);
        status.assign(n, code);
    }
    void reset(std::uint32_t code) {
        std::fill(values.begin(), values.end(), 0.0);
        std::fill(status.begin(), status.end(), code);
    }
};

// One input of the expression set, kept at the index the set gave it. day is the buffer the set
// reads for the current date, back the window of values before it, and day_count how much of day
// is in use. Without has_data only the length matters and both buffers stay empty. The engine is
// borrowed, not owned.
struct InputState {
    std::string name;
    bool has_data = false;
    int length = -1;
    int per_hour = 0;
    int accumulate = -1;
    int day_count = 0;
    int depth = 0;
    CalculateDaysEngine* engine = nullptr;
    Series day, back;
    // The addresses the set was given; a reallocation would leave it reading freed memory.
    const double* bound_day = nullptr;
    const double* bound_back = nullptr;
};

// Destroys the set on every way out, exceptions included, and lets a restart drop the first set
// before it creates another.
struct SetGuard {
    TK_EXPRSET set = nullptr;
    ~SetGuard() { release(); }
    void release() {
        if (set) tk_expr_destroy(set);
        set = nullptr;
    }
};

// The number of compiled elements of a line; 0 for an empty line.
int ResultLength(TK_EXPRSET set, int line) {
    const TK_EXPR_ITEM* items = tk_expr_get_items(set, line);
    return items ? items[0].left.count : 0;
}

// The input's day containing date, read at the bound length; 0 when it has none.
int ReadInputDay(InputState& in, double date) {
    const int d = in.engine->day_index(date);
    if (d < 0 || d >= in.engine->get_num_days()) return 0;
    return in.engine->transfer_day(d, 0, in.length, in.day.values.data(),
                                   reinterpret_cast<std::int32_t*>(in.day.status.data()), 1, in.accumulate == 1,
                                   static_cast<int>(in.day.values.size()));
}

// The window keeps the latest values: the day's tail moves in at the end.
void SlideBack(InputState& in) {
    auto& b = in.back;
    const std::size_t size = b.values.size(), count = static_cast<std::size_t>(in.day_count);
    if (size == 0) return;
    // A 25-hour day into a window of 24 hourly values keeps its last 24. A 23-hour day into a
    // window of 48 moves the newest 25 down to the front, then fills the final 23; those ranges
    // overlap, hence memmove.
    if (count >= size) {
        std::copy_n(in.day.values.begin() + static_cast<std::ptrdiff_t>(count - size), size, b.values.begin());
        std::copy_n(in.day.status.begin() + static_cast<std::ptrdiff_t>(count - size), size, b.status.begin());
    } else {
        std::memmove(b.values.data(), b.values.data() + count, (size - count) * sizeof(double));
        std::memmove(b.status.data(), b.status.data() + count, (size - count) * sizeof(std::uint32_t));
        std::copy_n(in.day.values.begin(), count, b.values.begin() + static_cast<std::ptrdiff_t>(size - count));
        std::copy_n(in.day.status.begin(), count, b.status.begin() + static_cast<std::ptrdiff_t>(size - count));
    }
}

// Binds each result for the longest day at the shortest length met among the
// lines and the inputs: the toolkit runs a day as one block only when every
// result could hold the day at that length, else hour by hour (same results).
void BindResults(TK_EXPRSET set, std::vector<Series>& results, const std::vector<int>& lengths,
                 const std::vector<InputState>& inputs) {
    // Starting at an hour gives longer lines hourly room too. With lines at 3600 and an input at
    // 900, each result gets 25 * 4 = 100 positions. Line lengths must be positive by now, as they
    // are divided by.
    int shortest = 3600;
    for (const int l : lengths)
        if (l > 0) shortest = std::min(shortest, l);
    for (const InputState& in : inputs)
        if (in.length > 0) shortest = std::min(shortest, in.length);
    for (std::size_t line = 0; line < results.size(); ++line) {
        Series& out = results[line];
        out.size(static_cast<std::size_t>(25 * (3600 / std::min(shortest, lengths[line]))), kMissing);
        tkx::Bind<double>(set, 0, static_cast<int>(line), std::span<double>(out.values),
                          std::span<std::uint32_t>(out.status));
    }
}

}  // namespace

// Turns the toolkit's result for one line into an HRESULT and a message on the engine. Codes 0 and
// 2 pass in silence; code 8 shares the general message and differs only in the value returned.
HRESULT ExprLineResult(CalculateDaysEngine& engine, int code, const std::string& label) {
    switch (code) {
    case 0:
    case 2: return com::S_OK;
    case 1:
        engine.format_message(kPriorityError, "Unable to parse expression '%s'", label.c_str());
        return DBO_E_EXPR_PARSE;
    case 5: engine.add_message(kPriorityError, "Expressions are recursive"); return DBO_E_EXPR_RECURSIVE;
    case 3:
        engine.format_message(kPriorityError, "Cannot insert duplicate expression name '%s'.", label.c_str());
        return DBO_E_EXPR_EXIST;
    default:
        engine.format_message(kPriorityError, "An error occurred while processing expression '%s'", label.c_str());
        return code == 8 ? DBO_E_INVALID_ILEN : DBO_E_FAIL;
    }
}

// Verifies the expressions and, unless verifyOnly is set, evaluates them for the engine's days.
// Even a mere verification changes the engine: the default interval length, the DST setting, the
// line lengths and the accumulate flags it settles are kept. A negative HRESULT means failure.
HRESULT CalculateDaysEngine::calculate_expr(bool verifyOnly, DataRequest* request) {
    try {
        if (!request) {
            add_message(kPriorityArgument, "Invalid arguments to calculate_expr");
            return com::E_FAIL;
        }
        if (calc_type_ != DBO_CALC_EXPR) return DBO_E_CALC_TYPE;
        add_message(kPriorityTrace, "Verifying expressions");
        const int n = get_num_lines();
        // Without a default, the shortest positive line length becomes it: lines of 3600, 0 and
        // 900 give 900. If no line has one, it stays below 1 and later steps must do without.
        if (default_interval_length < 1) {
            for (int line = 0; line < n; ++line) {
                const int l = get_interval_length(line);
                if (l > 0 && (default_interval_length < 1 || l < default_interval_length)) default_interval_length = l;
            }
        }

        int forced = -1;
        SetGuard guard;
        std::vector<InputState> inputs;
        std::vector<Series> results;
        int nin = 0;
        HRESULT hr = com::S_OK;
        // Runs at most twice. The second pass compiles everything anew with forced as the length
        // of each input, since the buffers and lengths of the first pass were set up for other
        // intervals.
        for (bool restarted = false;;) {
            hr = com::S_OK;
            inputs.clear();
            results.clear();
            guard.release();
            guard.set = tk_expr_create(64, 0);
            if (!guard.set) return DBO_E_FAIL;
            TK_EXPRSET set = guard.set;
            tk_expr_set_options(set, 2);

            for (int i = 0; i < n && hr >= 0; ++i) {
                std::string name = get_expression_name(i);
                if (name.empty()) StringPrintf(name, "#####EXPR_LINE%d#####", i);
                const std::string body = get_expression_body(i);
                const int code = tk_expr_set(set, name.c_str(), body.c_str(), -1);
                hr = ExprLineResult(*this, code, get_label(i));
            }

            // The inputs are known only once all lines are compiled. They pair with the request by
            // position, so the counts must agree before either is indexed.
            nin = hr >= 0 ? tk_expr_input_count(set) : 0;
            if (hr >= 0 && nin != static_cast<int>(request->inputs.size())) {
                format_message(kPriorityArgument,
                               "Number of inputs from expression (%d) does not match number of inputs in "
                               "calculation object (%d)",
                               nin, static_cast<int>(request->inputs.size()));
                hr = DBO_E_FAIL;
            }
            // Sized once before any buffer is bound; a later resize could move what the set points
            // to.
            if (hr >= 0) inputs.resize(static_cast<std::size_t>(nin));
            for (int k = 0; k < nin && hr >= 0; ++k) {
                InputState& in = inputs[static_cast<std::size_t>(k)];
                const char* name = tk_expr_get_name(set, 1, k);
                in.name = name ? name : "";
                const intervals::ChannelRequest* r = request->inputs[static_cast<std::size_t>(k)];
                in.engine = r ? dynamic_cast<CalculateDaysEngine*>(r->subEngine) : nullptr;
                // An input without data still needs a length so that the set can settle the lines
                // that use it, but it gets no buffer and is passed over wherever has_data is
                // tested.
                if (!HasData(r)) {
                    const int length = forced > 0 ? forced : default_interval_length;
                    if (length < 1) {
                        add_message(kPriorityError, "No default interval length available");
                        hr = DBO_E_INVALID_ILEN;
                        break;
                    }
                    in.length = length;
                    tk_expr_set_interval_length(set, 1, k, length, '3');
                    continue;
                }
                // Under this locale the first input with data decides the DST setting if none is
                // known, and each later one must match it.
                if (locale == -99) {
                    if (does_dst_ == -1) does_dst_ = in.engine->get_does_dst();
                    if (does_dst_ != in.engine->get_does_dst()) {
                        format_message(kPriorityError, "DST setting for input '%s' does not match expected DST setting of %s",
                                       in.name.c_str(), does_dst_ ? "TRUE" : "FALSE");
                        hr = DBO_E_DOES_DST_VARIES;
                        break;
                    }
                }
                // In the second pass the forced length replaces the input's own. ReadInputDay asks
                // the engine for data at in.length, so the conversion happens there.
                in.length = forced > 0 ? forced : in.engine->get_interval_length(0);
                if (in.length < 1) {
                    format_message(kPriorityError, "Invalid interval length of %d s for input '%s'", in.length,
                                   in.name.c_str());
                    hr = DBO_E_INVALID_ILEN;
                    break;
                }
                in.per_hour = 3600 / in.length;
                tk_expr_set_interval_length(set, 1, k, in.length, '3');
                in.day.size(static_cast<std::size_t>(25 * in.per_hour), kMissing);
                tkx::Bind<double>(set, 1, k, std::span<double>(in.day.values), std::span<std::uint32_t>(in.day.status));
                in.bound_day = in.day.values.data();
                in.accumulate = in.engine->get_accumulate(0);
                in.has_data = true;
            }
            if (does_dst_ == -1) does_dst_ = default_does_dst_;
            if (locale == -99 && does_dst_ == -1) hr = DBO_E_DOES_DST_UNKNOWN;
            if (hr < 0) return hr;

            // A plain 24-hour day at date 0 is enough for verification; evaluation sets the base
            // anew for each day.
            tk_expr_set_time_base(set, 0.0, 86400, 0);
            for (int line = 0; line < n; ++line) {
                const int own = get_interval_length(line);
                const int l = own > 0 ? own : default_interval_length > 0 ? default_interval_length : 3600;
                tk_expr_set_interval_length(set, 0, line, l, '3');
            }

            bool restart = false;
            for (int line = 0; line < n; ++line) {
                if (tk_expr_get_interval_length(set, 0, line) >= 1 || ResultLength(set, line) == 0) continue;
                // A line still unsettled in the second pass is a final failure; the loop goes on
                // only to report the others.
                if (forced > 0 || restarted) {
                    add_message(kPriorityError, "Mismatched or missing interval lengths in expression");
                    hr = DBO_E_EXPR_ILEN;
                    continue;
                }
                // The smallest of the default and the lengths of the inputs with data: a default
                // of 1800 with inputs at 900 and 3600 gives 900. One unsettled line is enough to
                // start over, as the second pass recompiles them all.
                forced = default_interval_length;
                for (const InputState& in : inputs)
                    if (in.has_data && (forced < 1 || (in.length > 0 && in.length < forced))) forced = in.length;
                if (forced < 1) {
                    add_message(kPriorityError, "Cannot determine interval length for expression");
                    hr = DBO_E_EXPR_ILEN;
                    continue;
                }
                restart = true;
                break;
            }
            if (restart && hr >= 0) {
                add_message(kPriorityTrace, "Mismatched interval lengths - attempting to convert");
                restarted = true;
                continue;
            }
            break;
        }
        TK_EXPRSET set = guard.set;

        results.resize(static_cast<std::size_t>(n));
        std::vector<int> lengths(static_cast<std::size_t>(n), 0);
        for (int line = 0; line < n && hr >= 0; ++line) {
            const int e = get_interval_length(line), a = tk_expr_get_interval_length(set, 0, line);
            const std::string label = get_label(line);
            int l = 0;
            // An expected length must equal the apparent one when the set has one: 3600 against
            // 900 fails. Otherwise the apparent length is taken, then the default. If the loop
            // succeeds every line has a positive length, on which BindResults relies.
            if (e > 0) {
                if (a > 0 && a != e) {
                    format_message(kPriorityError,
                                   "Apparent interval length of %d s for expression '%s' does not match expected "
                                   "interval length of %d s",
                                   a, label.c_str(), e);
                    hr = DBO_E_EXPR_ILEN;
                    break;
                }
                l = e;
            } else if (a > 0) {
                l = a;
            } else if (default_interval_length > 0) {
                l = default_interval_length;
            } else {
                format_message(kPriorityError, "Unknown interval length for expression '%s'", label.c_str());
                hr = DBO_E_EXPR_ILEN;
                break;
            }
            tk_expr_set_interval_length(set, 0, line, l, '3');
            set_line_interval_length(line, l);
            lengths[static_cast<std::size_t>(line)] = l;
        }
        if (hr >= 0) BindResults(set, results, lengths, inputs);

        if (hr >= 0) {
            if (accumulate_.size() < static_cast<std::size_t>(n)) accumulate_.resize(static_cast<std::size_t>(n), -1);
            for (int line = 0; line < n; ++line) {
                const int c = ResultLength(set, line);
                if (c <= 0) continue;
                std::vector<std::int32_t> refs(static_cast<std::size_t>(c), -1);
                tk_expr_get_input_refs(set, line, c, refs.data());
                int& flag = accumulate_[static_cast<std::size_t>(line)];
                for (std::int32_t k : refs) {
                    if (k < 0 || k >= nin || !inputs[static_cast<std::size_t>(k)].has_data) continue;
                    const int own = inputs[static_cast<std::size_t>(k)].accumulate;
                    // -1 is undecided and -2 means mixed, which no later input undoes: inputs with
                    // 1, 1 and 0 take the flag from -1 to 1 and then to -2.
                    if (flag == -1) flag = own;
                    else if (flag != own) flag = -2;
                }
            }
        }
        if (hr < 0) {
            add_message(kPriorityError, "Expressions failed verification");
            return hr;
        }
        add_message(kPriorityTrace, "Completed verification of expressions");
        if (verifyOnly) return hr;

        hr = prepare_days();
        if (hr < 0) return hr;
        add_message(kPriorityTrace, "Evaluating expressions");

        // Look-back depths of the inputs; the mapping stops at the first name never looked back on.
        {
            std::vector<const char*> names;
            for (const InputState& in : inputs) names.push_back(in.name.c_str());
            std::vector<std::int32_t> depths(static_cast<std::size_t>(nin), 0);
            if (nin > 0) tk_expr_map_input_names(set, -1, nin, names.data(), depths.data());
            for (int k = 0; k < nin; ++k) inputs[static_cast<std::size_t>(k)].depth = depths[static_cast<std::size_t>(k)];
        }

        for (InputState& in : inputs) {
            if (!in.has_data) continue;
            // Half a second is added before the floor so that a start a rounding error below
            // midnight still counts as that day: 99.999999 gives first 100 and s 99.
            const double s = std::floor(dtstart_ - 1 + HALF_SECOND);
            const double first = std::floor(dtstart_ + HALF_SECOND);
            // At 900 s this is floor(1.0000058 / 0.0104167) = 96; without the half second a
            // quotient just below 96 would lose a position.
            const int oneDay = static_cast<int>(std::floor((first - s + HALF_SECOND) / (in.length / 86400.0)));
            // A deeper look-back than a day would read past the window.
            const int count = std::max(oneDay, in.depth);
            in.back.size(static_cast<std::size_t>(count), kMissing);
            // Filled from the end towards older days, so the newest value sits last, as SlideBack
            // also leaves it. With 48 hourly positions the day before the start goes to 24-47 and
            // the one before that to 0-23. A day without data ends the fill and leaves the older
            // positions missing. in.day serves as scratch space.
            int unfilled = count;
            for (double date = s; unfilled > 0; date -= 1) {
                const int got = ReadInputDay(in, date);
                if (got <= 0) break;
                const int take = std::min(got, unfilled);
                std::copy_n(in.day.values.begin() + (got - take), take, in.back.values.begin() + (unfilled - take));
                std::copy_n(in.day.status.begin() + (got - take), take, in.back.status.begin() + (unfilled - take));
                unfilled -= take;
            }
            tkx::BindHistory<double>(set, 1, static_cast<int>(&in - inputs.data()), std::span<double>(in.back.values),
                                     std::span<std::uint32_t>(in.back.status));
            in.bound_back = in.back.values.data();
        }

        // Sources 0 and 1 give the set no holidays, 2 reads the dates of a stored definition and 3
        // passes the engine's own list.
        switch (holiday_source) {
        case 0:
        case 1: break;
        case 2:
            if (holiday_definition_id > 0) {
                std::vector<double> dates;
                LoadHolidayDates(connection_, holiday_definition_id, dates);
                tk_expr_set_holidays(set, dates.data(), static_cast<std::int32_t>(dates.size()));
            }
            break;
        case 3: tk_expr_set_holidays(set, holidays_.data(), static_cast<std::int32_t>(holidays_.size())); break;
        default: add_message(kPriorityError, "Unexpected holiday source"); return DBO_E_FAIL;
        }

        // The order within a day matters: time base and inputs first, then the run, then storing
        // the results, and last the slide that makes this day part of the next one's history.
        for (int d = 0; d < get_num_days(); ++d) {
            const double date = day_dates_[static_cast<std::size_t>(d)];
            const int type = day_dst_type_[static_cast<std::size_t>(d)];
            // Type 3 is a day of 25 hours, 90000 s. Type 2 keeps 86400 and differs from an
            // ordinary day only in the last argument.
            tk_expr_set_time_base(set, date, type == 3 ? 90000 : 86400, type == 2 || type == 3 ? 1 : 0);
            for (InputState& in : inputs) {
                if (!in.has_data) continue;
                in.day_count = ReadInputDay(in, date);
                if (in.day_count <= 0) {
                    // A day without data still counts at full length, 100 positions at 900 s on a
                    // type 3 day, so that the window moves on by a day and look-back stays in step
                    // with the dates.
                    in.day.reset(kMissing);
                    in.day_count = (type == 3 ? 25 : 24) * in.per_hour;
                }
            }
            // Cleared so that a position this run leaves unwritten cannot carry over a value from
            // the day before. reset keeps the storage the set is bound to.
            for (Series& r : results) r.reset(0);
            if (!tk_expr_evaluate(set)) {
                add_message(kPriorityError, "Unable to evaluate expressions");
                return DBO_E_FAIL;
            }
            for (int line = 0; line < n; ++line) {
                Series& r = results[static_cast<std::size_t>(line)];
                put_day_series(d, line, r.values.data(), reinterpret_cast<std::int32_t*>(r.status.data()));
            }
            for (InputState& in : inputs) {
                if (!in.has_data) continue;
                SlideBack(in);
                // Checked in every build: a moved buffer would leave the set reading freed memory.
                if (in.day.values.data() != in.bound_day || in.back.values.data() != in.bound_back) {
                    add_message(kPriorityError, "Unable to evaluate expressions");
                    return DBO_E_FAIL;
                }
            }
        }
        add_message(kPriorityTrace, "Completed evaluation of expressions");
        return hr;
    } catch (ZQ_EXCEPTION& e) {
        // A ZQ_EXCEPTION passes on with this location added; anything else is replaced by a new
        // one with the same number and loses its own details, so callers meet a single type. The
        // guard destroys the set either way.
        e.PushLocation(10109);
        throw;
    } catch (...) {
        throw ZQ_EXCEPTION(10109);
    }
}

}  // namespace tessor
