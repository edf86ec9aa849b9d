/*
 * Parses a strict ISO date text from left to right with one shared position, checks the fields and
 * joins them into an OLE date.
 */
#include "dataobjects/intervals/ValueText.h"

#include "platform/oleaut/OleDate.h"

namespace intervals {

bool DateOfIsoText(std::string_view s, double& out) {
    size_t i = 0;
    // Requires exactly the given number of digits, so a month written as "7" fails where "07"
    // passes.
    auto number = [&](int digits, int& v) {
        v = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    auto take = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    oledate::Parts p;
    if (!number(4, p.year) || !take('-') || !number(2, p.month) || !take('-') || !number(2, p.day)) return false;
    double fraction = 0;
    if (take(' ')) {
        if (!number(2, p.hour) || !take(':') || !number(2, p.minute) || !take(':') || !number(2, p.second))
            return false;
        if (take('.')) {
            double scale = 0.1;
            // A point must be followed by at least one digit. ".25" adds 2 * 0.1 and 5 * 0.01,
            // giving 0.25 seconds.
            const size_t from = i;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) fraction += (s[i] - '0') * scale;
            if (i == from) return false;
        }
    }
    // Trailing text fails too, and out is not written on any failure.
    if (i != s.size() || p.year < 100 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > oledate::DaysInMonth(p.year, p.month) || p.hour > 23 || p.minute > 59 || p.second > 59)
        return false;
    // For 1899-12-29 06:00 this is -1.25: the day is negative but the time is its magnitude, so a
    // further fraction must be subtracted.
    const double date = oledate::Join(p);
    // Time runs forward from the day's start on either side of 1899-12-30.
    out = date + (date < 0 ? -fraction : fraction) / 86400.0;
    return true;
}

}  // namespace intervals
