#pragma once
// Laying edited data over one stored intervaldata row before it is written
// back: the row's 24 slots, split into runs of one interval length, take the
// data of every main-set channel of the written recorder channel they meet.
#include <array>
#include <cstdint>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/Nullable.h"

namespace intervals {

struct RequestedChannel;

inline constexpr int kRowSlots = 24;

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
};

// The row's slots: as stored, then with the new data laid over them.
struct RowArrays {
    std::array<double, kRowSlots> values{};
    std::array<int32_t, kRowSlots> pulses{};
    std::array<int32_t, kRowSlots> status{};
};

// What a merge found: whether a channel reaches into the row, and the row's
// start in local time (null when it does not convert).
struct MergeOutcome {
    bool touched = false;
    NullableDate localTime = NullableDate::Null(0);
};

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

}  // namespace intervals
