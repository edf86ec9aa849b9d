/*
 * Builds days of interval values from a function and offers the same storage in two forms: a
 * ProfileInputView that looks days up by index, and single ProfileSourceDay records. Both hand out
 * pointers into the vectors held here, so the object must outlive them.
 */
#pragma once
// Input days of one line held in memory as the reference-day selection reads
// them: value = f(day, interval), status 0 unless a test marks it.
#include <cstddef>
#include <vector>

#include "dataobjects/calc/Averaging.h"

namespace calctest {

struct Days {
    double first;
    int per_day;
    std::vector<std::vector<double>> values;
    std::vector<std::vector<tessor::StatusCell>> status;
    tessor::ProfileInputView view;

    Days(double firstDay, int days, int perDay, double (*f)(int, int)) : first(firstDay), per_day(perDay) {
        for (int d = 0; d < days; ++d) {
            values.emplace_back();
            for (int i = 0; i < perDay; ++i) values.back().push_back(f(d, i));
            status.emplace_back(static_cast<std::size_t>(perDay), tessor::StatusCell{0, true, false});
        }
        view.num_days = days;
        view.num_lines = 1;
        // The callbacks capture this, so a copied or moved Days would carry a view that still
        // reads the object it came from.
        view.day_date = [this](int day) { return first + day; };
        view.line_day = [this](int day, int, tessor::ProfileInputLineDay& out) {
            out.values = values[static_cast<std::size_t>(day)].data();
            out.status = status[static_cast<std::size_t>(day)].data();
            return true;
        };
        // Whole seconds: 24 intervals a day give 3600. A per_day that does not divide 86400 loses
        // the remainder.
        view.interval_length = [this](int) { return 86400 / per_day; };
        view.accumulate = [](int) { return false; };
    }
    tessor::ProfileSourceDay source(int day) {
        tessor::ProfileSourceDay s;
        s.side.values = values[static_cast<std::size_t>(day)].data();
        s.side.cells = status[static_cast<std::size_t>(day)].data();
        s.length = 86400 / per_day;
        return s;
    }
};

}  // namespace calctest
