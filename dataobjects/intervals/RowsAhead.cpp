// Rows of intervaldata read ahead with a data query's channel select.
#include "dataobjects/intervals/RowsAhead.h"

#include <algorithm>
#include <cmath>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

constexpr double kSecondsADay = 86400.0;

double Seconds(double date) { return date * kSecondsADay; }

// Dates are fractions of a day, so a whole second rarely comes out exact; within a millisecond
// counts as whole.
bool WholeSecond(double date) { return std::fabs(Seconds(date) - std::round(Seconds(date))) < 0.001; }

}  // namespace

int64_t GmtWindow::LiteralSecond(double date) {
    // The literal states the date's fields down to the second, as formatted.
    TK_TIMESTAMP_STRUCT ts{};
    double stated = date;
    // Dropping the fraction stops 10:00:00.7 from being rounded up to 10:00:01. If either
    // conversion fails, the date itself is rounded.
    if (tk_date_to_timestamp(date, &ts)) {
        ts.fraction = 0;
        if (!tk_timestamp_to_date(&ts, &stated)) stated = date;
    }
    return std::llround(Seconds(stated));
}

bool GmtWindow::Holds(double gmt) const {
    // Whole seconds are compared as integers, so floating-point noise cannot move a row across a
    // bound. The window includes `from` and excludes `to`.
    if (WholeSecond(gmt)) {
        const int64_t s = std::llround(Seconds(gmt));
        return s >= from && s < to;
    }
    return Seconds(gmt) >= static_cast<double>(from) && Seconds(gmt) < static_cast<double>(to);
}

bool GmtWindow::Unsure(double gmt) const {
    if (WholeSecond(gmt)) return false;
    return std::fabs(Seconds(gmt) - static_cast<double>(from)) < 1.0 ||
           std::fabs(Seconds(gmt) - static_cast<double>(to)) < 1.0;
}

bool RowsAhead::Range(double start, double end, double& from, double& to, int64_t& rows) {
    // Written as negations so that a NaN is refused too; the outputs are then left unset.
    if (!(start > 0) || !(end > start)) return false;
    // A local day's GMT lies within a day either side; the look-back of 24
    // hour-long intervals reaches less than a day before that.
    from = std::floor(start) - 2.0;
    to = std::ceil(end) + 1.0;
    constexpr double kQuarterHourRowsADay = 4.0;
    // For 100.25 to 101.5 the range is 98 to 103: five days, 20 rows. The count is capped before
    // the cast so that a huge range cannot overflow it.
    const double quarterHourRows = (to - from) * kQuarterHourRowsADay;
    rows = static_cast<int64_t>(std::min(quarterHourRows, static_cast<double>(kMostRows + 1)));
    return quarterHourRows <= static_cast<double>(kMostRows);
}

std::string RowsAhead::Select(int32_t rid, int32_t logicalchan, double from, double to) {
    std::string sql;
    AppendIntervalRowsSelect(sql, rid, logicalchan, from, to, 900);
    // One row more than the limit is asked for, so that Hold can tell a complete read from one cut
    // short.
    StringAppendPrintf(sql, " ORDER BY gmt LIMIT %d", static_cast<int32_t>(kMostRows + 1));
    return sql;
}

void RowsAhead::Hold(int32_t rid, int32_t logicalchan, double from, double to, std::vector<IntervalRow> rows,
                     unsigned long writes) {
    // Rows are dropped if the write count has moved on from the one given with them, as they may
    // no longer match the store.
    if (writes != tessor::CallRows::Writes()) return;
    Held held;
    held.writes = writes;
    held.read = GmtWindow::Of(from, to);
    // Must be worked out before `rows` is moved from.
    held.whole = static_cast<int64_t>(rows.size()) <= kMostRows;
    held.rows = std::move(rows);
    held_[{rid, logicalchan}] = std::move(held);
}

std::optional<std::vector<IntervalRow>> RowsAhead::Take(int32_t rid, int32_t logicalchan, const GmtWindow& window) {
    const auto found = held_.find({rid, logicalchan});
    if (found == held_.end()) return std::nullopt;
    Held held = std::move(found->second);
    // The entry goes even if it is refused below, so held rows serve at most one Take.
    held_.erase(found);
    if (!held.whole || held.writes != tessor::CallRows::Writes() || window.from < held.read.from ||
        window.to > held.read.to)
        return std::nullopt;
    // A single row too close to a bound to place refuses the whole set. Otherwise the rows return
    // unfiltered, including those outside `window`; an empty vector means the read found none,
    // unlike nullopt.
    for (const IntervalRow& row : held.rows)
        if (window.Unsure(row.gmt)) return std::nullopt;
    return std::move(held.rows);
}

}  // namespace intervals
