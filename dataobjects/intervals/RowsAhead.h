#pragma once
// Rows of intervaldata read ahead, in the text of a data query's channel
// select, over a range wider than the select the fetch then sends for the
// channel: across a network that select costs a round trip of its own, and
// its exact range waits on the channel rows (interval length, time zone).
// The fetch takes them, once, where they hold every row its own select would
// give, and reads only those; anything else the fetch selects itself.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ado {
class Recordset;
}

namespace intervals {

// A row of intervaldata as a fetch reads it: its slots' values (or pulses,
// where the store keeps whole numbers) and statuses.
struct IntervalRow {
    double gmt = 0;
    std::array<double, 24> values{};
    std::array<int32_t, 24> pulses{}, status{};
    bool statusesRead = true;  // false: a status was no 32-bit number, read as missing
};

// The rows of an intervaldata result from the current one to its end, read
// as a fetch reads them; rows without a date are passed over. Throws what
// the recordset raises.
std::vector<IntervalRow> ReadIntervalRowsWhole(ado::Recordset& rs, bool integerValues);

// A GMT range [from, to) as a select's literals state it to the server
// (whole seconds), and which stamps it holds as the server compares them.
struct GmtWindow {
    int64_t from = 0, to = 0;  // seconds since the dates' day 0
    // The second a `%_T_S_TS_ODT` literal of the date states.
    static int64_t LiteralSecond(double date);
    static GmtWindow Of(double from, double to) { return {LiteralSecond(from), LiteralSecond(to)}; }
    bool Holds(double gmt) const;
    // A stamp that is no whole second within a second of a bound: its date
    // cannot say on which side the server puts it.
    bool Unsure(double gmt) const;
};

class RowsAhead {
public:
    // No more rows than come in the server's one answer; a select that
    // gives one more was cut short and serves nothing.
    static constexpr int64_t kMostRows = 4096;
    // The range read ahead for a plan range of days [start, end), local or
    // GMT: wide enough for any zone's offset and a look-back of 24 intervals
    // up to an hour each. False where the range is open or would hold more
    // than kMostRows rows of quarter hours (`rows`: how many it would).
    static bool Range(double start, double end, double& from, double& to, int64_t& rows);
    // The channel's select over [from, to), ordered as the fetch orders it,
    // at most kMostRows + 1 rows.
    static std::string Select(int32_t rid, int32_t logicalchan, double from, double to);

    // Holds the rows Select(rid, logicalchan, from, to) gave, sent when
    // CallRows::Writes() was `writes`: none where a write came since.
    void Hold(int32_t rid, int32_t logicalchan, double from, double to, std::vector<IntervalRow> rows,
              unsigned long writes);
    // The held rows of the channel when they hold every row of a select over
    // `window`, and no write was sent since they were read; given up either
    // way. The caller lays only the rows the window holds.
    std::optional<std::vector<IntervalRow>> Take(int32_t rid, int32_t logicalchan, const GmtWindow& window);
    void Clear() {
        held_.clear();
        planned_ = 0;
    }
    bool Empty() const { return held_.empty(); }
    // The rows of quarter hours the selects planned so far would read: a
    // query reads ahead no more than a batch of its fetch would (the last
    // select may go over).
    bool Room(int64_t most) const { return planned_ < most; }
    void Plan(int64_t rows) { planned_ += rows; }

private:
    struct Held {
        std::vector<IntervalRow> rows;
        GmtWindow read;
        bool whole = false;
        unsigned long writes = 0;
    };
    std::map<std::pair<int32_t, int32_t>, Held> held_;
    int64_t planned_ = 0;
};

}  // namespace intervals
