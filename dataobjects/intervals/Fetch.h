#pragma once
// Reading intervaldata for planned recorder channels: the select of one
// channel, and the states a requested channel passes through in a fetch.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "dataobjects/intervals/RowMerger.h"
#include "platform/oleaut/Variant.h"

namespace intervals {

// RequestedChannel::state during a fetch.
inline constexpr int32_t kFetchPlanned = 0;
inline constexpr int32_t kFetchInQuery = 1;
inline constexpr int32_t kFetchRead = 2;  // arrays allocated, rows read
inline constexpr int32_t kFetchReleased = 3;  // second-set arrays freed

struct AccountRangeContext;

// What the account step keeps across the batches of one fetch: which range
// channels were registered in local time, and which members were added in.
struct AccountStepState {
    std::map<const ChannelEntry*, bool> localRanges;
    std::set<std::pair<const AccountRangeContext*, std::pair<int32_t, int32_t>>> merged;
};

// The requested channels that lay rows into one result channel entry: the
// sources of a meter socket and the channel whose own row is their sink.
// Such partners are fetched in one batch.
class SharedEntries {
public:
    explicit SharedEntries(RequestedChannelSet& channels);
    // `first` and its partners, and theirs, still waiting for a batch.
    std::vector<RequestedChannel*> group(RequestedChannel& first) const;
    bool stale(const RequestedChannelSet& channels) const { return channels.size() != size_; }

private:
    size_t size_;
    std::map<RequestedChannel*, std::set<RequestedChannel*>> partners_;
};

// Appends the select of one recorder channel's intervaldata rows over
// [start, end) GMT to a UNION text (" UNION " between selects) and answers
// the rows it expects at the channel's shortest interval length. Given
// `params`, the range goes there, as two `?` marks of the text. With
// `statusDamage` (SQLite) each row also has column statusdamage, one bit per
// slot whose status the table keeps as no integer, which the driver would
// hand over converted. With `unionAll` the selects are joined by " UNION ALL ",
// for a read that lays a row repeated by the same channel's second select
// where the first laid it: the server then neither sorts nor compares every
// column of every row to drop repeats.
int64_t AppendIntervalRowsSelect(std::string& sql, int32_t rid, int32_t logicalchan, double start, double end,
                                 int32_t shortestLength, std::vector<Variant>* params = nullptr,
                                 bool statusDamage = false, bool unionAll = false);

// What a walk that fetches one window after another carries from a window
// to the next, so that no intervaldata row is read twice: the rows read that
// reach past the window's end (for a walk forward) or begin before its start
// (for a walk back), as read (laid into the next window's arrays before its
// own rows), and where each channel's rows then begin or end.
struct RowCarry {
    using Key = std::pair<int32_t, int32_t>;
    struct Row {
        Key key;
        double gmt = 0, end = 0;
        std::array<double, kRowSlots> values{};
        std::array<int32_t, kRowSlots> pulses{}, status{};
        bool laid = false;
    };
    std::vector<Row> rows;
    // By channel, GMT: the window being fetched (a row reaching past its end,
    // or beginning before its start, is kept), and where its rows begin (the
    // window before read those that begin earlier) or end (the window after,
    // walking back, read those that begin later).
    std::map<Key, double> until, since, readFrom, readUntil;
    // By channel, GMT: from where the window holds every row, read or
    // carried (its look-back); a window before it, walking back, reads up to there.
    std::map<Key, double> heldFrom;
    // By channel, days: a row that reaches no further than this before its
    // window's end is still kept, for the look-back of a calculation over
    // the next windows.
    std::map<Key, double> keepBack;
    // The days the walk's last window began and ended (-1: none; a window
    // that does not end or begin there lets the rows go and reads its own).
    double windowStart = -1, windowEnd = -1;
    // Which way the rows are kept for: the window after, the window before
    // (a walk's first window keeps both, later ones the way the walk goes).
    bool keepAhead = true, keepBehind = true;

    // A row just read: kept when the next window either way needs it.
    void Keep(const RequestedChannel& rc, double gmt, const double* values, const int32_t* pulses,
              const int32_t* status);
    // After the window: only the rows that the next windows need are kept.
    void Drop();
    // Where a channel's kept rows must reach past: its window's end less its look-back.
    double KeepAfter(const Key& key, double windowEnd) const;
    // Whether the next window either way takes a row of the channel over [gmt, end).
    bool Wanted(const Key& key, double gmt, double end) const;
    // The walk goes on from the window before (forward) or back from the one after.
    bool GoesOn(double firstDay) const;
    bool GoesBack(double endDay) const;
};

// Appends the intervaldata select of one recorder channel to a UNION text
// (" UNION " between selects) over whole GMT days around the ranges of the
// result channels that take its data, reaching back 24 intervals of its
// longest length (a row that begins before the first day may reach into
// it), and adds the rows it expects. With the
// combined flag the combined results are one pass and the cut results a
// second, whose select spans both. A set with an exact row range is read
// over its channels' ranges only, and from or up to where the carry says a
// channel's rows begin or end (the range as parameters when given); the
// carry learns from where the window holds the channel's rows. A channel
// without a positive interval length is excluded. Answers the number of
// selects appended; `range` takes the GMT range of the last.
int AppendIntervalDataQuery(RequestedChannel& channel, IntervalDaySet& main, std::string& sql, int64_t& expectedRows,
                            IntervalDaySet* second, RowCarry* carry = nullptr,
                            std::vector<Variant>* params = nullptr, bool statusDamage = false,
                            bool unionAll = false, std::pair<double, double>* range = nullptr);

}  // namespace intervals
