/*
 * Works out and checks the dates a download wizard asks for, and words its status line. RangeOf
 * turns the chosen method into a Range, and Check judges that range against today. The status
 * functions hold no state: the caller passes in the line as it reads.
 */
#include "app/download/DateRange.h"

#include "app/core/modDate.h"
#include "platform/oleaut/OleDate.h"

namespace dlrange {

Range RangeOf(int m, int days, double pickStart, double pickEnd, double today) {
    switch (m) {
    // Both ends count as days: 7 days back from 8 March starts on 1 March.
    case method::LastDays: return {modDate::DateAddEx("d", -days, today), today};
    case method::MonthToDate: return {oledate::DateSerial(oledate::Year(today), oledate::Month(today), 1), today};
    case method::YearToDate: return {modDate::FirstDayOfYear(oledate::Year(today)), today};
    case method::Dates: return {pickStart, pickEnd};
    // Entire and unknown choices both start at 0, the open start.
    default: return {0, today};
    }
}

// 31 January to 1 February counts 1, and December to the following January is 12 + 1 - 12 = 1.
int MonthBoundaries(double start, double end) {
    return 12 * (oledate::Year(end) - oledate::Year(start)) + oledate::Month(end) - oledate::Month(start);
}

// Dates are compared with their time of day. January 2023 to July 2024 is 18 boundaries and
// passes; August is 19 and too long. A start of 0 lies in 1899, so an open start also gives
// TooLong.
Verdict Check(const Range& r, double today) {
    if (r.start > today || r.end > today) return Verdict::Future;
    if (r.start > r.end) return Verdict::StartAfterEnd;
    if (MonthBoundaries(r.start, r.end) > 18) return Verdict::TooLong;
    return Verdict::Ok;
}

std::string StatusText(int state, const std::string& current) {
    switch (state) {
    case 1: return "Resolving host...";
    case 2: return "Host resolved";
    case 3: return "Connecting...";
    case 4: return "Connected";
    case 5: return "Requesting...";
    case 6: return "Request sent";
    case 7: return "Receiving response...";
    case 8: return "Response received";
    case 9: return "Disconnecting...";
    case 11: return "Error";
    case 0:
    case 10:
    case 12: return {};
    default: return current;
    }
}

std::string Energy1stStatusText(int state, const std::string& current) {
    switch (state) {
    // A receiving state that arrives after completion must not replace "Done".
    case 7: return current == "Done" ? current : "Receiving response...";
    case 8: return {};
    case 10: return "Disconnected";
    case 12: return "Done";
    default: return StatusText(state, current);
    }
}

}  // namespace dlrange
