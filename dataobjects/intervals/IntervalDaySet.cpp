/*
 * Keeps interval values, pulses and status by row and channel, and reshapes them in place. The
 * accessors hand out pointers into the rows, growing the table from template entries when asked,
 * and the other operations work through those pointers. A channel that is spilled lives as
 * fixed-size records in its own stream of one temporary compound file, so an operation on it loads
 * the arrays, changes them, writes them back and frees them. One stream is open at a time and is
 * shared by all spilled channels. The cutting functions at the end work on the in-memory arrays
 * alone and move each channel's GMT and local range along with its data.
 */
#include "dataobjects/intervals/IntervalDaySet.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dataobjects/core/IntervalSeries.h"

namespace intervals {

namespace {

// Compound file, created, read-write, exclusive, temporary (its streams are
// never written out to the named file).
constexpr uint32_t kSpillFileFlags = 0x3C980000;
constexpr uint32_t kStreamOpenFlags = 0x34400000;
constexpr uint32_t kStreamCreateFlags = 0x3C400000;
constexpr int32_t kNoHeader = 0xFFFF;

// An unset or empty TMPDIR gives /tmp. Trailing slashes go, so "/var/tmp//" becomes "/var/tmp",
// but a lone "/" stays.
std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string out = dir && *dir ? dir : "/tmp";
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Lays a record out in 16 bytes, low byte first whatever the host's order: the value's bits in 0
// to 7, pulses in 8 to 11, status in 12 to 15. Pulses of 258 are written as 2, 1, 0, 0. GetRecord
// must mirror any change here.
void PutRecord(uint8_t* out, double value, int32_t pulses, int32_t status) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    const auto p = static_cast<uint32_t>(pulses), s = static_cast<uint32_t>(status);
    for (int i = 0; i < 4; ++i) {
        out[8 + i] = static_cast<uint8_t>(p >> (8 * i));
        out[12 + i] = static_cast<uint8_t>(s >> (8 * i));
    }
}

// Rebuilds the value from its bit pattern rather than by numeric conversion, so what PutRecord
// stored comes back exactly.
void GetRecord(const uint8_t* in, double& value, int32_t& pulses, int32_t& status) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    std::memcpy(&value, &bits, 8);
    uint32_t p = 0, s = 0;
    for (int i = 0; i < 4; ++i) {
        p |= static_cast<uint32_t>(in[8 + i]) << (8 * i);
        s |= static_cast<uint32_t>(in[12 + i]) << (8 * i);
    }
    pulses = static_cast<int32_t>(p);
    status = static_cast<int32_t>(s);
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
template <class T>
void Free(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

}  // namespace

// Sizes all three arrays to the entry's interval count, a negative count being taken as 0. The
// count itself stays as it is.
void BlankIntervals(ChannelEntry& e) {
    const size_t n = static_cast<size_t>(std::max(e.intervalCount, 0));
    e.values.assign(n, 0.0);
    e.pulses.assign(n, 0);
    e.status.assign(n, kStatusMissing);
}

// Rebins a series of sourceCount intervals into targetCount intervals. The outputs must not be the
// same vectors as the inputs, because values is overwritten before oldValues is read.
bool MergeChannelSeries(std::vector<double>& values, std::vector<int32_t>& status, int targetCount,
                        const std::vector<double>& oldValues, const std::vector<int32_t>& oldStatus, int sourceCount,
                        bool sum) {
    const auto t = static_cast<size_t>(std::max(targetCount, 0));
    const auto n = static_cast<size_t>(std::max(sourceCount, 0));
    values.assign(t, 0.0);
    std::vector<uint32_t> codes(t, static_cast<uint32_t>(kStatusMissing));
    // The source is copied into arrays of exactly n elements, so the merge can't run past a short
    // input: absent values read as 0 and absent statuses as missing, and elements beyond n are
    // ignored.
    std::vector<double> sv(n, 0.0);
    std::vector<uint32_t> ss(n, static_cast<uint32_t>(kStatusMissing));
    std::copy_n(oldValues.begin(), std::min(n, oldValues.size()), sv.begin());
    for (size_t i = 0; i < std::min(n, oldStatus.size()); ++i) ss[i] = static_cast<uint32_t>(oldStatus[i]);
    const bool merged = tessor::MergeIntervalSeries(values.data(), codes.data(), 0, static_cast<int>(t), sv.data(),
                                                    ss.data(), 0, static_cast<int>(n), sum, true, 1, 0);
    status.resize(t);
    std::transform(codes.begin(), codes.end(), status.begin(), [](uint32_t c) { return static_cast<int32_t>(c); });
    return merged;
}

IntervalDaySet::IntervalDaySet(bool spill) : spill_(spill) {}

IntervalDaySet::~IntervalDaySet() {
    // The stream lies inside the storage, so it is closed first.
    CloseStream();
    if (storage_ != -1) tk_file_close(storage_);
    // The toolkit removes a temporary compound file as it closes; this is
    // for a storage that never opened over the name.
    if (!spillPath_.empty()) ::unlink(spillPath_.c_str());
}

// Row -1 is the template and other negative rows give null. Growing fills the gap with copies of
// the template: asking for row 5 of a 2-row set adds rows 2 to 5. Later template changes don't
// reach rows already made, and pointers taken before a growing call shouldn't be used after it.
DayEntry* IntervalDaySet::get_day(int row, bool grow) {
    if (row == -1) return &templateRow_;
    if (row < 0) return nullptr;
    if (static_cast<size_t>(row) >= rows_.size()) {
        if (!grow) return nullptr;
        while (rows_.size() <= static_cast<size_t>(row)) rows_.push_back(templateRow_);
    }
    return &rows_[static_cast<size_t>(row)];
}

int IntervalDaySet::get_channel_count(int row) const {
    if (row == -1) return static_cast<int>(templateRow_.channels.size());
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return 0;
    return static_cast<int>(rows_[static_cast<size_t>(row)].channels.size());
}

// Row -1 with channel -1 is the template channel, while row -1 with another index is a channel of
// the template row, which is not grown here. Elsewhere grow may add both the row and the channels
// up to the index, as copies of the template channel.
ChannelEntry* IntervalDaySet::get_channel(int row, int chan, bool grow) {
    if (row == -1 && chan == -1) return &templateChannel_;
    if (chan < 0) return nullptr;
    DayEntry* day = get_day(row, grow && row != -1);
    if (!day) return nullptr;
    if (static_cast<size_t>(chan) >= day->channels.size()) {
        if (!grow || row == -1) return nullptr;
        while (day->channels.size() <= static_cast<size_t>(chan)) day->channels.push_back(templateChannel_);
    }
    return &day->channels[static_cast<size_t>(chan)];
}

// An unknown row is answered with -1 here, where the recorder and state getters below answer 0.
NullableLong IntervalDaySet::get_day_timezone(int row) const {
    if (row == -1) return templateRow_.timeZone;
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return NullLong(-1);
    return rows_[static_cast<size_t>(row)].timeZone;
}

NullableLong IntervalDaySet::get_day_recorder(int row) const {
    if (row == -1) return templateRow_.rid;
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return NullableLong(0);
    return rows_[static_cast<size_t>(row)].rid;
}

NullableLong IntervalDaySet::get_day_state(int row) const {
    if (row == -1) return templateRow_.state;
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return NullableLong(0);
    return rows_[static_cast<size_t>(row)].state;
}

// Writing to a row past the end creates the rows up to it. Row -1 sets the template, so rows added
// later inherit the reference.
void IntervalDaySet::set_day_cut_ref(int row, int32_t value, bool isNull) {
    if (DayEntry* d = get_day(row, true)) d->cutRef = NullableLong(value, isNull);
}

// Creates a missing row and channel on the way, except in the template row, where an index past
// its channels is ignored.
void IntervalDaySet::set_channel_cut_ref(int row, int chan, int32_t value, bool isNull) {
    if (ChannelEntry* c = get_channel(row, chan, true)) c->cutRef = NullableLong(value, isNull);
}

// Derives the count from the channel's range and interval length. A local range is first brought
// to standard time, since clock times alone miscount a day with a changeover: a day losing an hour
// spans 23 hours, so 900-second intervals give 23/24 * 96 = 92, not 96. On false the old count
// stays.
bool IntervalDaySet::compute_interval_count(int row, int chan, bool local, int32_t zone) {
    ChannelEntry* c = get_channel(row, chan, false);
    if (!c) return false;
    double start, end;
    if (local) {
        start = c->localStart;
        end = c->localEnd;
        int32_t startState = c->localStartDst, endState = c->localEndDst;
        // A date of 0 means the end was not set.
        if (start == 0 || end == 0) return false;
        // Without a zone nothing can be shifted, so both ends must already be marked as standard
        // time.
        if (zone == -1 && (startState != 0 || endState != 0)) return false;
        // Both ends in standard time.
        for (auto [date, state] : {std::pair<double*, int32_t*>{&start, &startState}, {&end, &endState}}) {
            // The shifts act on copies, so the channel's own local range is unchanged. The next
            // test reads the state again, which lets an unknown state that turns out to be 1 be
            // shifted as well.
            if (*state == -1 && !tk_dst_shift_date(date, state, 1, zone)) return false;
            if (*state == 1 && !tk_dst_shift_date(date, state, 0, zone)) return false;
        }
    } else {
        start = c->gmtStart;
        end = c->gmtEnd;
        if (start == 0 || end == 0) return false;
    }
    // An end up to half a second before the start is taken as rounding noise and gives a count of
    // 0.
    if (end + kHalfSecond < start || c->intervallength.null || c->intervallength.value <= 0) return false;
    const int perDay = 86400 / c->intervallength.value;
    // The half second stops a date fraction just under a whole interval from losing one: 95.99999
    // would otherwise truncate to 95.
    c->intervalCount = static_cast<int32_t>(std::trunc((end - start + kHalfSecond) * perDay));
    return true;
}

// Needs intervalCount set beforehand, as that decides the length. With pad the intervals already
// present are kept and only the missing ones get the fill; without it all are replaced.
bool IntervalDaySet::fill_channel(int row, int chan, double value, int32_t pulses, int32_t status, bool pad) {
    ChannelEntry* c = get_channel(row, chan, false);
    if (!c || c->intervalCount < 0) return false;
    const int32_t count = c->intervalCount;
    if (!Spilled(row, chan)) {
        if (pad) {
            c->values.resize(static_cast<size_t>(count), value);
            c->pulses.resize(static_cast<size_t>(count), pulses);
            c->status.resize(static_cast<size_t>(count), status);
        } else {
            c->values.assign(static_cast<size_t>(count), value);
            c->pulses.assign(static_cast<size_t>(count), pulses);
            c->status.assign(static_cast<size_t>(count), status);
        }
        return true;
    }
    // Without pad the stream goes through the create path and every record counts as missing.
    if (!open_stream(row, chan, !pad)) return false;
    int64_t missing = count;
    if (pad) {
        const int64_t size = tk_file_length(stream_);
        if (size < 0) return false;
        // With 96 intervals wanted and 60 records in the stream, 36 are appended.
        missing -= size / kSpillRecordSize;
    }
    if (missing <= 0) return true;
    // The write takes its length as a 32-bit number, so the byte count has to fit one.
    if (missing > INT32_MAX / kSpillRecordSize) return false;
    std::vector<uint8_t> records(static_cast<size_t>(missing) * kSpillRecordSize);
    for (int64_t i = 0; i < missing; ++i) PutRecord(&records[static_cast<size_t>(i) * kSpillRecordSize], value, pulses, status);
    if (tk_file_seek(stream_, 0, 2) < 0) return false;
    return tk_file_write_all(records.data(), static_cast<int32_t>(records.size()), stream_) != 0;
}

// Frees the arrays only: the interval count, the range and any spilled records stay.
void IntervalDaySet::clear_channel(int row, int chan) {
    if (ChannelEntry* c = get_channel(row, chan, false)) {
        Free(c->values);
        Free(c->pulses);
        Free(c->status);
    }
}

// Converts the elements [first, last) in one direction, fromStart and toEnd overriding the
// respective bound. A given multiplier wins over the channel's own; with neither, or with 0 where
// it would be the divisor, the conversion is refused.
bool IntervalDaySet::convert_pulses(int row, int chan, bool toPulses, NullableDouble multiplier, int first,
                                    bool fromStart, int last, bool toEnd) {
    ChannelEntry* c = get_channel(row, chan, false);
    if (!c) return false;
    const NullableDouble m = multiplier.null ? c->pulsemult : multiplier;
    if (m.null || (toPulses && m.value == 0)) return false;
    const double offset = c->pulseoffset.null ? 0 : c->pulseoffset.value;
    const bool spilled = Spilled(row, chan);
    if (spilled && !sync_channel(row, chan, false)) return false;
    std::vector<double>& values = c->values;
    std::vector<int32_t>& pulses = c->pulses;
    // The source array sets the length. The target is lengthened to match but not shortened.
    const size_t length = toPulses ? values.size() : pulses.size();
    if (values.size() < length) values.resize(length, 0);
    if (pulses.size() < length) pulses.resize(length, 0);
    // Negative indexes become 0 and large ones the length. A start past the end leaves the loops
    // nothing to do.
    const auto clamp = [&](int i) { return i < 0 ? size_t{0} : std::min(static_cast<size_t>(i), length); };
    const size_t from = fromStart ? 0 : clamp(first);
    const size_t to = toEnd ? length : clamp(last);
    if (toPulses) {
        // The carry keeps what a whole pulse did not take.
        double carry = m.value * 0.0001;
        // Rounding each interval alone would lose energy over the day, so the remainder moves on:
        // with a multiplier of 0.5, values 0.7, 0.7, 0.7 give pulses 1, 1, 2. The carry starts
        // slightly above 0 because a quotient such as 0.3 / 0.1 lands just under 3 and would
        // truncate to 2.
        for (size_t i = from; i < to; ++i) {
            carry += values[i];
            const double p = std::trunc(carry / m.value);
            pulses[i] = static_cast<int32_t>(p);
            carry -= p * m.value;
        }
    } else {
        for (size_t i = from; i < to; ++i) values[i] = pulses[i] * m.value + offset;
    }
    if (spilled) {
        const bool saved = sync_channel(row, chan, true);
        // The arrays are freed even when the save failed; the result tells the caller.
        release_channel(row, chan);
        return saved;
    }
    return true;
}

bool IntervalDaySet::convert_channel(int row, int chan, bool toPulses) {
    return convert_pulses(row, chan, toPulses, NullDouble(), 0, true, 0, true);
}

// Each channel is converted before the running result is tested, so one failure doesn't stop the
// rest. An empty set answers true.
bool IntervalDaySet::convert_all(bool toPulses) {
    bool all = true;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (size_t k = 0; k < rows_[r].channels.size(); ++k)
            all = convert_channel(static_cast<int>(r), static_cast<int>(k), toPulses) && all;
    return all;
}

// Optionally aligns the GMT range to the new grid, recounts, and merges the old intervals into the
// new ones. *changed is set to true when alignment moved an end and is otherwise untouched, so the
// caller initialises it.
bool IntervalDaySet::change_interval_length(int row, int chan, int32_t newLength, bool local, int32_t zone,
                                            bool align, bool* changed) {
    ChannelEntry* c = get_channel(row, chan, false);
    if (!c) return false;
    if (!c->intervallength.null && c->intervallength.value == newLength) return true;
    if (c->intervallength.null || c->intervallength.value <= 0 || newLength <= 0) return false;
    const bool spilled = Spilled(row, chan);
    if (spilled && !sync_channel(row, chan, false)) return false;
    // Once the channel is loaded, every return goes through here, so that a spilled channel is
    // written back and its memory freed on failure too.
    auto finish = [&](bool result) {
        if (spilled) {
            result = sync_channel(row, chan, true) && result;
            release_channel(row, chan);
        }
        return result;
    };
    const double oldPerDay = 86400.0 / c->intervallength.value;
    if (align) {
        if (local) return finish(false);
        const double d = newLength / 86400.0;
        // Both ends round down to the new grid; nextafter keeps an end one rounding step below a
        // grid line from dropping a whole interval. Going from 900 to 3600 seconds, a range from
        // 00:15 to 00:15 the next day becomes 00:00 to 00:00: one missing interval is put in front
        // and the last one is dropped.
        const double newStart = std::floor(std::nextafter(c->gmtStart, INFINITY) / d) * d;
        const double newEnd = std::floor(std::nextafter(c->gmtEnd, INFINITY) / d) * d;
        if (newStart < c->gmtStart) {
            const auto n = static_cast<int32_t>(std::trunc((c->gmtStart - newStart + kHalfSecond) * oldPerDay));
            // Pulses are not shifted along, since they are rebuilt from zero after the merge.
            c->values.insert(c->values.begin(), static_cast<size_t>(n), 0.0);
            c->status.insert(c->status.begin(), static_cast<size_t>(n), kStatusMissing);
            c->intervalCount += n;
            if (changed) *changed = true;
        }
        if (newEnd < c->gmtEnd) {
            const auto n = static_cast<int32_t>(std::trunc((c->gmtEnd - newEnd + kHalfSecond) * oldPerDay));
            // The test before the subtraction keeps an array shorter than n from wrapping the
            // unsigned size.
            c->values.resize(c->values.size() > static_cast<size_t>(n) ? c->values.size() - static_cast<size_t>(n) : 0);
            c->status.resize(c->status.size() > static_cast<size_t>(n) ? c->status.size() - static_cast<size_t>(n) : 0);
            c->intervalCount -= n;
            if (changed) *changed = true;
        }
        c->gmtStart = newStart;
        c->gmtEnd = newEnd;
    }
    // Taken after alignment and before the recount, which overwrites the count that the merge
    // needs as its source length.
    const int32_t oldCount = c->intervalCount;
    // The recount reads the new length from the channel, so it is set first.
    c->intervallength.Set(newLength);
    if (!compute_interval_count(row, chan, local, zone)) return finish(false);
    // A channel without a unit is merged without summing.
    const bool sum = !c->uom.null && tk_unit_kind(c->uom.value) == 1;
    std::vector<double> values;
    std::vector<int32_t> status;
    const bool merged = MergeChannelSeries(values, status, c->intervalCount, c->values, c->status, oldCount, sum);
    c->values = std::move(values);
    c->status = std::move(status);
    // Old pulses don't fit the new intervals, so they become zeros; a caller that needs them
    // converts the channel from values afterwards.
    c->pulses.assign(static_cast<size_t>(std::max(c->intervalCount, 0)), 0);
    return finish(merged);
}

// On failure storage_ stays -1, so the next open_stream tries again.
bool IntervalDaySet::CreateStorage() {
    std::string name = TempFolder() + "/ZQIXXXXXX";
    // mkstemp makes the name ours alone, readable by no one else.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    storage_ = tk_file_open(name.c_str(), nullptr, kNoHeader, kSpillFileFlags);
    if (storage_ == -1) {
        ::unlink(name.c_str());
        return false;
    }
    spillPath_ = name;
    return true;
}

// May be called with nothing open. The remembered row and channel then mean nothing, as they are
// read only while a stream is open.
void IntervalDaySet::CloseStream() {
    if (stream_ != -1) tk_file_close(stream_);
    stream_ = -1;
}

// Makes the channel's stream the open one. A repeated request without create returns the same
// handle at whatever position the last use left it, so callers seek before they read or append.
bool IntervalDaySet::open_stream(int row, int chan, bool create) {
    if (!Spilled(row, chan)) return false;
    if (stream_ != -1) {
        if (openRow_ == row && openChan_ == chan && !create) return true;
        CloseStream();
    }
    // The temporary file is made only when a spilled channel first needs it.
    if (storage_ == -1 && !CreateStorage()) return false;
    char name[64];
    tk_snprintf(name, sizeof name, "intv_%d_%d", row, chan);
    if (!create) stream_ = tk_file_open_in(storage_, name, nullptr, kNoHeader, kStreamOpenFlags);
    // Reached both for create and when the plain open failed, so a channel that was never written
    // gets a new stream even on a read.
    if (stream_ == -1) stream_ = tk_file_open_in(storage_, name, nullptr, kNoHeader, kStreamCreateFlags);
    if (stream_ == -1) return false;
    openRow_ = row;
    openChan_ = chan;
    return true;
}

// With save, writes the arrays to the stream; otherwise replaces them from it. Both directions
// handle exactly intervalCount records, so the count mustn't change between a save and the load
// that follows.
bool IntervalDaySet::sync_channel(int row, int chan, bool save) {
    ChannelEntry* c = get_channel(row, chan, false);
    if (!c || !Spilled(row, chan) || c->intervalCount < 0) return false;
    const int32_t count = c->intervalCount;
    if (count > INT32_MAX / kSpillRecordSize) return false;
    std::vector<uint8_t> records(static_cast<size_t>(count) * kSpillRecordSize);
    if (save) {
        if (!open_stream(row, chan, true)) return false;
        for (int32_t i = 0; i < count; ++i) {
            const auto k = static_cast<size_t>(i);
            // Arrays shorter than the count are filled out with 0 and missing status; elements
            // beyond it are not written.
            PutRecord(&records[k * kSpillRecordSize], k < c->values.size() ? c->values[k] : 0.0,
                      k < c->pulses.size() ? c->pulses[k] : 0, k < c->status.size() ? c->status[k] : kStatusMissing);
        }
        return tk_file_write_all(records.data(), static_cast<int32_t>(records.size()), stream_) != 0;
    }
    if (!open_stream(row, chan, false)) return false;
    c->values.assign(static_cast<size_t>(count), 0.0);
    c->pulses.assign(static_cast<size_t>(count), 0);
    c->status.assign(static_cast<size_t>(count), 0);
    // The reused handle may stand at the end after a write.
    if (tk_file_seek(stream_, 0, 0) != 0) return false;
    // A failed read leaves zeroed arrays behind, so their contents mean nothing after false.
    if (count > 0 && !tk_file_read_all(records.data(), static_cast<int32_t>(records.size()), stream_)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        GetRecord(&records[k * kSpillRecordSize], c->values[k], c->pulses[k], c->status[k]);
    }
    return true;
}

// Saves nothing: changed arrays must go through sync_channel with save first.
void IntervalDaySet::release_channel(int row, int chan) { clear_channel(row, chan); }

namespace {

// Cuts every channel of the set that takes part to the intervals [first,
// last) of its own grid that `pick` answers (false: the channel takes no
// part), with its local range from the row's zone, and sets each row's range
// from its channels; a row without a kept channel takes no part. False when a
// conversion failed.
template <class Pick>
bool CutChannels(IntervalDaySet& set, const GmtToLocalConverter& toLocal, Pick pick) {
    // Only a failed conversion turns this false, and the remaining channels are still cut.
    bool ok = true;
    for (int r = 0; r < set.get_day_count(); ++r) {
        DayEntry& row = *set.get_day(r, false);
        if (!TakesPart(row.state)) continue;
        // These point into row.channels, which the loop leaves at its size.
        const ChannelEntry* earliest = nullptr;
        const ChannelEntry* latest = nullptr;
        for (ChannelEntry& c : row.channels) {
            if (!TakesPart(c.state)) continue;
            if (c.intervallength.null || c.intervallength.value <= 0) {
                c.state.Set(-1);
                continue;
            }
            const double length = c.intervallength.value / 86400.0;
            // Indexes count from the channel's own gmtStart. The cut below relies on 0 <= first <=
            // last.
            int64_t first = 0, last = 0;
            if (!pick(row, c, length, first, last)) {
                c.state.Set(-1);
                continue;
            }
            // Everything is worked out before the channel is touched, so one that fails to convert
            // keeps its data and range. From 100.0 with 900-second intervals, first 4 and last 92
            // give 100 + 4/96 to 100 + 92/96, which is 88 intervals.
            const double gmtStart = c.gmtStart + static_cast<double>(first) * length;
            const double gmtEnd = c.gmtStart + static_cast<double>(last) * length;
            double localStart = 0, localEnd = 0;
            int32_t startDst = -1, endDst = -1;
            if (!toLocal || !toLocal(gmtStart, &localStart, &startDst, row.timeZone.value, false) ||
                !toLocal(gmtEnd, &localEnd, &endDst, row.timeZone.value, true)) {
                c.state.Set(-1);
                ok = false;
                continue;
            }
            auto cut = [&](auto& v) {
                // Each array is limited by its own size, as it may hold fewer elements than the
                // count. The tail goes first because erasing the head would shift the position of
                // `to`.
                const auto from = static_cast<size_t>(std::min<int64_t>(first, static_cast<int64_t>(v.size())));
                const auto to = static_cast<size_t>(std::min<int64_t>(last, static_cast<int64_t>(v.size())));
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(to), v.end());
                v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(from));
            };
            cut(c.values);
            cut(c.status);
            cut(c.pulses);
            c.intervalCount = static_cast<int32_t>(last - first);
            c.gmtStart = gmtStart;
            c.gmtEnd = gmtEnd;
            c.localStart = localStart;
            c.localStartDst = startDst;
            c.localEnd = localEnd;
            c.localEndDst = endDst;
            // The row's start and end may come from different channels, each bringing its local
            // time and daylight state with it.
            if (!earliest || c.gmtStart < earliest->gmtStart) earliest = &c;
            if (!latest || c.gmtEnd > latest->gmtEnd) latest = &c;
        }
        if (!earliest) {
            row.state.Set(-1);
            continue;
        }
        row.localStart = earliest->localStart;
        row.localStartDst = earliest->localStartDst;
        row.gmtStart = earliest->gmtStart;
        row.localEnd = latest->localEnd;
        row.localEndDst = latest->localEndDst;
        row.gmtEnd = latest->gmtEnd;
    }
    return ok;
}

}  // namespace

// Keeps only intervals lying wholly inside [start, end], give or take half a second. For hourly
// data from midnight, 00:30 to 05:30 gives first 1 and last 5, so 01:00 to 05:00 remains.
bool ClipDaySetToRange(IntervalDaySet& set, double start, double end, const GmtToLocalConverter& toLocal) {
    return CutChannels(set, toLocal,
                       [&](const DayEntry&, const ChannelEntry& c, double length, int64_t& first, int64_t& last) {
                           first = static_cast<int64_t>(std::floor((start - c.gmtStart - kHalfSecond) / length)) + 1;
                           last = static_cast<int64_t>(std::floor((end - c.gmtStart + kHalfSecond) / length));
                           if (first < 0) first = 0;
                           if (last > c.intervalCount) last = c.intervalCount;
                           // Nothing of the channel inside the range: it takes no part.
                           return first < c.intervalCount && last > first;
                       });
}

// Rounds outwards, unlike ClipDaySetToRange: hourly data and a window of 00:30 to 05:30 give first
// 0 and last 6, keeping the partly covered hours. A channel outside its window stays in the set
// with no intervals instead of being left out.
bool NarrowDaySetToWindow(IntervalDaySet& set, const WindowOfRow& windowOf, const GmtToLocalConverter& toLocal) {
    bool ok = true;
    const bool cut =
        CutChannels(set, toLocal, [&](const DayEntry& row, const ChannelEntry& c, double length, int64_t& first,
                                      int64_t& last) {
            double start = 0, end = 0;
            if (!windowOf(row, &start, &end)) {
                // A row without a window drops its channels and makes the result false, but the
                // other rows are still narrowed.
                ok = false;
                return false;
            }
            const auto count = static_cast<int64_t>(std::floor((c.gmtEnd - c.gmtStart + kHalfSecond) / length));
            first = static_cast<int64_t>(std::floor((start - c.gmtStart + kHalfSecond) / length));
            last = static_cast<int64_t>(std::ceil((end - c.gmtStart - kHalfSecond) / length));
            // Outside the window's days: an empty range at the nearer end.
            first = std::clamp<int64_t>(first, 0, count);
            // Holding last at or above first keeps the count from going negative: a window after a
            // 24-interval channel gives 24 and 24.
            last = std::clamp<int64_t>(last, first, count);
            return true;
        });
    return ok && cut;
}

// The spill storage and its streams stay with the source, so only intervals held in memory come
// across.
void IntervalDaySet::CopyEntries(const IntervalDaySet& from) {
    rows_ = from.rows_;
    templateRow_ = from.templateRow_;
    templateChannel_ = from.templateChannel_;
}

}  // namespace intervals
