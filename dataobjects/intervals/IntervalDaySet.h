#pragma once
// The in-memory shape of interval data: result rows (`DayEntry`, one result
// entity over the whole requested range, not a calendar day), each with its
// channels (`ChannelEntry`: values, status and pulses per interval), and the
// set that holds them (`IntervalDaySet`). A set made with spill on keeps each
// channel's arrays in a stream of a private temporary compound file and has
// them in memory only between a load and a release.
//
// Rows and channels live in deques: a pointer to an entry stays good while
// the set grows, so callers may hold one across further get_day/get_channel
// calls with grow set.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dataobjects/core/Nullable.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

// 0.5 s and 1 s in days.
inline constexpr double kHalfSecond = 1.0 / 86400 * 0.5;

// A channel's series into a new interval count through the engine's merge, in
// copy mode: every target interval starts as missing, so a refused merge
// leaves zeros with the missing status. Source intervals the arrays do not
// reach count as missing. `sum`: a summed unit (divided into finer intervals,
// added into coarser ones); else copied and averaged.
bool MergeChannelSeries(std::vector<double>& values, std::vector<int32_t>& status, int targetCount,
                        const std::vector<double>& oldValues, const std::vector<int32_t>& oldStatus, int sourceCount,
                        bool sum);
inline constexpr double kOneSecond = 1.0 / 86400;
// Interval status bit: no data.
inline constexpr int32_t kStatusMissing = 64;

struct ChannelEntry {
    std::vector<int32_t> status;
    std::vector<double> values;
    std::vector<int32_t> pulses;
    std::vector<int32_t> planList;
    int32_t intervalCount = 0;
    NullableLong logicalchan = NullLong();
    NullableLong physicalchan = NullLong();
    NullableLong intervallength = NullLong();
    double localStart = 0;
    int32_t localStartDst = -1;
    double localEnd = 0;
    int32_t localEndDst = -1;
    double gmtStart = 0, gmtEnd = 0;
    // A second range of the same layout, filled by planning.
    double localStart2 = 0;
    int32_t localStart2Dst = -1;
    double localEnd2 = 0;
    int32_t localEnd2Dst = -1;
    double gmtStart2 = 0, gmtEnd2 = 0;
    NullableLong uom = NullLong();
    std::vector<int32_t> planLists[3];
    std::string description;
    NullableDouble pulsemult = NullDouble(1.0);
    NullableDouble pulseoffset = NullDouble(0);
    NullableBool active = NullBool(true);
    NullableDouble meterStart = NullDouble(0), meterEnd = NullDouble(0);
    NullableDouble metermult = NullDouble(1.0);
    std::vector<uint8_t> headerBytes;
    NullableLong cutRef = NullLong();
    NullableLong billset = NullLong(1);
    std::string meterid;
    NullableLong numdials = NullLong(0);
    NullableChar flow = NullChar('D');
    NullableLong state = NullLong(0);
    NullableDouble adjustment = NullDouble(1.0);
    NullableBool isVirtual = NullBool(false);
    NullableDate effStart = NullDate(0), effEnd = NullDate(0);
    NullableChar commodity = NullChar('E');
    NullableLong chantypeid = NullLong(0);
    NullableDouble planNumbers[2] = {NullDouble(0), NullDouble(0)};
    NullableBool planFlags[3] = {NullBool(), NullBool(), NullBool()};
    NullableLong ccid = NullLong();
};

// Every interval of the entry's count missing, values and pulses 0: what a
// delete stores, and where a copy starts.
void BlankIntervals(ChannelEntry& e);

struct DayEntry {
    // 1 recid, 2 recdesc, 3 custid, 5 acctid, 7 compname, 8 account name,
    // 12 erecid, 13-17 address1, address2, city, state, zip (index = number - 1).
    std::array<std::string, 18> texts;
    std::vector<uint8_t> headerBytes;
    NullableLong cutRef = NullLong();
    std::string cycleText;
    NullableLong timeZone = NullLong();
    std::vector<int32_t> planLists[2];
    NullableLong planNumbers[2] = {NullLong(0), NullLong(0)};
    NullableLong dstFlag = NullLong();
    double localStart = 0;
    int32_t localStartDst = -1;
    double localEnd = 0;
    int32_t localEndDst = -1;
    double gmtStart = 0, gmtEnd = 0;
    NullableBool planFlag = NullBool();
    std::deque<ChannelEntry> channels;
    NullableLong first = NullLong(0);
    NullableLong rid = NullLong(), aid = NullLong(), cid = NullLong(), pid = NullLong();
    NullableLong extra[2] = {NullLong(), NullLong()};
    NullableLong state = NullLong(0);
    NullableLong dcid = NullLong();
    NullableLong cyccutid = NullLong();
    NullableBool planFlag2 = NullBool();
    int32_t planNumber = 0;
    // Set by the completeness check when a channel of the row misses intervals.
    NullableBool incomplete = NullBool();
};

// One 16-byte record of a spill stream: value, pulses, status (little-endian).
inline constexpr int kSpillRecordSize = 16;

class IntervalDaySet {
public:
    explicit IntervalDaySet(bool spill = false);
    // Closes the spill file and removes it.
    ~IntervalDaySet();
    IntervalDaySet(const IntervalDaySet&) = delete;
    IntervalDaySet& operator=(const IntervalDaySet&) = delete;

    bool Spills() const { return spill_; }
    int get_day_count() const { return static_cast<int>(rows_.size()); }
    // -1 the template row; with grow a missing row is made (and every row
    // below it), else a missing row gives null.
    DayEntry* get_day(int row, bool grow);
    int get_channel_count(int row) const;
    // A row of the set (not the template), null outside it.
    const DayEntry* find_day(int row) const {
        return row >= 0 && row < get_day_count() ? &rows_[static_cast<size_t>(row)] : nullptr;
    }
    // (-1, -1) the template channel; (-1, n) channel n of the template row.
    ChannelEntry* get_channel(int row, int chan, bool grow);
    NullableLong get_day_timezone(int row) const;
    NullableLong get_day_recorder(int row) const;
    NullableLong get_day_state(int row) const;
    void set_day_cut_ref(int row, int32_t value, bool isNull);
    void set_channel_cut_ref(int row, int chan, int32_t value, bool isNull);

    bool compute_interval_count(int row, int chan, bool local, int32_t zone);
    bool fill_channel(int row, int chan, double value, int32_t pulses, int32_t status, bool pad);
    void clear_channel(int row, int chan);
    bool convert_pulses(int row, int chan, bool toPulses, NullableDouble multiplier, int first, bool fromStart,
                        int last, bool toEnd);
    bool convert_channel(int row, int chan, bool toPulses);
    bool convert_all(bool toPulses);
    bool compute_all_pulses() { return convert_all(true); }
    bool change_interval_length(int row, int chan, int32_t newLength, bool local, int32_t zone, bool align,
                                bool* changed);

    // Spill only, with row and channel not -1.
    bool open_stream(int row, int chan, bool create);
    bool sync_channel(int row, int chan, bool save);
    void release_channel(int row, int chan);
    // The spill file's path; empty until the first stream is opened.
    const std::string& SpillPath() const { return spillPath_; }

    // The rows and channels of another set (not spilled), arrays and all: a
    // window of a longer plan starts as a copy of the planned set.
    void CopyEntries(const IntervalDaySet& from);
    // A set that holds a window of a longer plan reads the intervaldata rows
    // over just its channels' ranges, not over the whole GMT days around
    // them, so that the windows of a walk share as few rows as can be.
    void SetExactRowRange(bool exact) { exactRows_ = exact; }
    bool ExactRowRange() const { return exactRows_; }

private:
    bool Spilled(int row, int chan) const { return spill_ && row >= 0 && chan >= 0; }
    bool CreateStorage();
    void CloseStream();

    std::deque<DayEntry> rows_;
    DayEntry templateRow_;
    ChannelEntry templateChannel_;
    bool spill_;
    TK_FILE storage_ = -1;
    std::string spillPath_;
    int openRow_ = 0, openChan_ = 0;
    TK_FILE stream_ = -1;
    bool exactRows_ = false;
};

// GMT to local time in a zone, with the daylight state of the local time;
// `end` asks for the end of an interval (the hour repeated in autumn).
using GmtToLocalConverter = std::function<bool(double gmt, double* local, int32_t* dst, int32_t zone, bool end)>;

// Cuts every channel that takes part to the GMT range [start, end] on its
// interval boundaries, with its local range from the row's zone; a channel
// left without intervals, or whose range does not convert, is excluded, a
// row without a kept channel too. False when a conversion failed.
bool ClipDaySetToRange(IntervalDaySet& set, double start, double end, const GmtToLocalConverter& toLocal);

// The GMT range [start, end) of a row's window; false when it does not convert.
using WindowOfRow = std::function<bool(const DayEntry& row, double* start, double* end)>;
// Before its arrays are laid out: cuts every channel that takes part to the
// intervals of its own grid that overlap its row's window. A channel with
// none keeps an empty range at the nearer end of its own, so that the window's
// days read as outside its range, as they do when the whole range is fetched.
// False when a window or range does not convert.
bool NarrowDaySetToWindow(IntervalDaySet& set, const WindowOfRow& windowOf, const GmtToLocalConverter& toLocal);

}  // namespace intervals
