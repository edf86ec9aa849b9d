#pragma once
// Laying edited data over one stored intervaldata row before it is written
// back: the row's 24 slots, split into runs of one interval length, take the
// data of every main-set channel of the written recorder channel they meet.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/core/Nullable.h"

namespace ado {
class Field;
}

namespace intervals {

struct RequestedChannel;

inline constexpr int kRowSlots = 24;

// The names of a row's slot columns ("value1", "status1" for slot 0), made once.
const std::string& ValueColumn(int slot);
const std::string& StatusColumn(int slot);

// One stored slot as every reader of the store takes it: a value that is no
// number, or no whole number that fits 32 bits where values are pulse
// counts, is no value (value 0, status 64); a status is kept when it is a
// whole number that fits 32 bits (NULL is 0). `damaged` (a status the table
// keeps as no integer) or any other status reads as missing too, and then the
// answer is false.
bool ReadStoredSlot(const ado::Field& value, const ado::Field& status, bool damaged, bool integerValues, double& v,
                    int32_t& pulses, int32_t& st);

// A run of equal interval length inside a row.
struct IntervalSegment {
    int32_t first = 0;   // slot of the run's first interval
    int32_t length = 0;  // seconds
    double start = 0;    // GMT start of that interval
};

// One row of a write: the recorder channel it belongs to and how its slots
// lie on the time axis.
struct MergeRow {
    RequestedChannel* channel = nullptr;
    double gmt = 0;  // start of slot 0
    double end = 0;  // where the row's last segment ends
    std::vector<IntervalSegment> segments;
    bool blank = false;  // a delete's: every stored interval it covers must go
};

// The row's slots: as stored, then with the new data laid over them.
struct RowArrays {
    std::array<double, kRowSlots> values{};
    std::array<int32_t, kRowSlots> pulses{};
    std::array<int32_t, kRowSlots> status{};
};

// What a merge found: the slots whose value or status the channels' data
// changed (one bit a slot), whether any did (only then is the row written:
// a row the data reach but do not change stays as stored), and then the
// row's start in local time (null when it does not convert).
struct MergeOutcome {
    bool touched = false;
    uint32_t changed = 0;
    uint32_t laid = 0;  // the slots the channels' data cover, changed or not
    NullableDate localTime = NullableDate::Null(0);
};

// Whether a run of one interval length can be laid into a grid of the other:
// one is a whole multiple of the other.
inline bool LengthsDivide(int32_t a, int32_t b) { return a > 0 && b > 0 && (a % b == 0 || b % a == 0); }

// A run of a row's slots at one length laid into the grid of a channel of
// another, as a change of interval length merges them (summed units divided
// into finer intervals and summed into coarser ones, others copied or
// averaged): `put`(channel interval, value, status) for each channel interval
// inside [from, to) that the run covers whole. False when neither length is a
// whole multiple of the other.
struct SlotRun {
    const double* values;    // the row's slots
    const int32_t* status;
    int32_t first = 0;       // the run's first slot
    int32_t end = 0;         // past its last
    int32_t length = 0;      // seconds
    double start = 0;        // GMT start of slot `first`
};
template <class Put>
bool LayRunIntoGrid(const SlotRun& run, double channelStart, int32_t channelLength, bool sum, double from, double to,
                    Put&& put);

// Holds a channel of a spilling set loaded while it lives; `save` writes it
// back before it is released. A set that does not spill is left alone.
class LoadedChannel {
public:
    LoadedChannel(IntervalDaySet& set, int row, int chan, bool save)
        : set_(set), row_(row), chan_(chan), save_(save), on_(set.Spills()) {
        if (on_) ok_ = set.sync_channel(row, chan, false);
    }
    ~LoadedChannel() {
        if (!on_) return;
        if (ok_ && save_) set_.sync_channel(row_, chan_, true);
        set_.release_channel(row_, chan_);
    }
    LoadedChannel(const LoadedChannel&) = delete;
    LoadedChannel& operator=(const LoadedChannel&) = delete;
    bool ok() const { return ok_; }

private:
    IntervalDaySet& set_;
    int row_, chan_;
    bool save_, on_, ok_ = true;
};

template <class Put>
bool LayRunIntoGrid(const SlotRun& run, double channelStart, int32_t channelLength, bool sum, double from, double to,
                    Put&& put) {
    const int32_t ls = run.length, lc = channelLength;
    if (!LengthsDivide(ls, lc)) return false;
    const double slotDays = ls / 86400.0, intervalDays = lc / 86400.0;
    from = std::max(from, run.start);
    to = std::min(to, run.start + (run.end - run.first) * slotDays);
    // The channel intervals that lie inside the window and the run.
    int32_t i = IntervalCount(from, channelStart, lc);
    if (channelStart + i * intervalDays + kHalfSecond < from) ++i;
    std::vector<double> merged;
    std::vector<int32_t> codes;
    for (;; ++i) {
        const double t = channelStart + i * intervalDays;
        if (t + intervalDays > to + kHalfSecond) break;
        const int32_t slot = run.first + IntervalCount(t, run.start, ls);
        const int32_t k = ls >= lc ? 1 : lc / ls;
        if (slot < run.first || slot + k > run.end) continue;
        if (ls >= lc) {
            // One slot split: the part of it this interval is.
            const int32_t part = IntervalCount(t, run.start + (slot - run.first) * slotDays, lc);
            MergeChannelSeries(merged, codes, ls / lc, {run.values[slot]}, {run.status[slot]}, 1, sum);
            if (part >= 0 && part < ls / lc) put(i, merged[static_cast<size_t>(part)], codes[static_cast<size_t>(part)]);
        } else {
            // The slots of the interval joined.
            const std::vector<double> v(run.values + slot, run.values + slot + k);
            const std::vector<int32_t> s(run.status + slot, run.status + slot + k);
            MergeChannelSeries(merged, codes, 1, v, s, k, sum);
            put(i, merged[0], codes[0]);
        }
    }
    return true;
}

}  // namespace intervals
