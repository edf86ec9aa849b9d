#pragma once
// The cursor behind an IntervalDays collection: it stands on one calendar day
// of the requested range at a time, fetches the whole range from the store
// once, and serves a day of one channel (values, pulses or status) into a
// caller's one-dimensional array, folding the days that lose or repeat an
// hour at a daylight-saving change into the channel's normal number of
// intervals. Opening it also validates the recorder's channel factors.
// A reader told to fetch a few days at a time plans the whole range once and
// holds only those days: a day outside them reads the next few's rows in the
// direction of the walk, each row once either way. Virtual channels are
// calculated a window at a time by calculations set up once with the plan,
// their inputs' look-back kept from window to window. A plan whose work spans
// the range (none that a recorder's or an account's days make, see
// FetchPlannedWhole) is read once, whole, at the first fetch.
//
//   IntervalDayReader r;
//   if (r.Open(mode, -1, key, channels, channelMode, engine, start, end, -99)) {
//       r.Fetch(false);                       // once; later calls answer S_OK
//       for (r.First(); !r.Eof(); r.Next()) r.GetValues(0, array);
//   }
//
// A test may skip the open's database work with Prepare, fill DaySet() and
// Requested() as a fetch would, and call MarkFetched().
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/intervals/DataQuery.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/IntervalDayReaderFactors.h"
#include "dataobjects/intervals/IntervalDaySet.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"
#include "dataobjects/intervals/RequestedChannels.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {
class DataEngine;
class TimeZoneCache;
}  // namespace tessor

namespace intervals {

class IntervalDataStore;
struct RowCarry;

// One row of an IntervalDays collection's channel table.
struct DayChannel {
    int32_t recorderId = -1;
    int32_t logicalChannel = -1;
    int32_t physicalChannel = -1;
    int32_t intervalLength = 0;  // seconds
    int32_t uom = 0;
    double pulseMultiplier = 0;
    double pulseOffset = 0;
};

// 86400 / length, 0 for a length of 0 or less.
int32_t IntervalsPerDay(int32_t intervalLength);

// Day types of a day in the channel's local clock.
inline constexpr int32_t kDayNormal = 0;
inline constexpr int32_t kDayLosesHour = 1;
inline constexpr int32_t kDayRepeatsHour = 2;
// How the day getters fold the repeated hour (the engine's DSTExtraHourMode)
// and which pass the extra-hour getters hand out.
inline constexpr int32_t kExtraHourAverage = 0;
inline constexpr int32_t kExtraHourFirst = 1;
inline constexpr int32_t kExtraHourSecond = 2;
inline constexpr int32_t kExtraHourTotal = 3;
// The status of every interval of a channel without day data.
inline constexpr int32_t kStatusNoDayData = 4;

class IntervalDayReader {
public:
    IntervalDayReader();
    ~IntervalDayReader();
    IntervalDayReader(const IntervalDayReader&) = delete;
    IntervalDayReader& operator=(const IntervalDayReader&) = delete;

    // Recorder (account -1) or account (key -1) days over [start, end] (whole
    // days), locale -99 local days or 0 GMT days. False, with the reason
    // logged where it is the data's, for a request that is neither, a missing
    // dictionary or recorder, a channel without intervals or a channel factor
    // that does not read.
    bool Open(int32_t openMode, int32_t accountId, int32_t recorderKey, const std::vector<DayChannel>& channels,
              int32_t channelMode, tessor::DataEngine* engine, double startDay, double endDay, int32_t locale);
    // The open's plain part (no database): the request, the channel table and
    // the engine whose zones and extra-hour mode the getters use. False for a
    // request that is neither kind or a channel without intervals (logged).
    bool Prepare(int32_t openMode, int32_t accountId, int32_t recorderKey, const std::vector<DayChannel>& channels,
                 int32_t channelMode, tessor::DataEngine* engine, double startDay, double endDay, int32_t locale);

    // Only these logical channels are read from the store (empty: all), for a
    // client that walks the days of a few channels; the others answer as not
    // fetched.
    void FetchOnlyChannels(std::vector<int32_t> logicalChannels) { fetchOnly_ = std::move(logicalChannels); }
    // For a walk that only reads (open mode 0): the store is asked for this
    // many days at a time (0, as made: the whole range at once), so what the
    // reader holds does not grow with the range.
    void FetchDaysAtATime(int32_t days) { daysAtATime_ = std::max(days, 0); }
    // Before Open: the recorder's dictionary row was read within the engine's
    // current call, so Open takes the recorder key as found.
    void RecorderRowRead() { recorderRowRead_ = true; }
    // On PostgreSQL Open leaves the channel-factor check to FetchFirst, whose
    // fetch asks the factors in the text of its first channel select.
    void FactorsWithFirstFetch() { factorsWithFetch_ = true; }
    // The first fetch, its answer kept for the next Fetch; false where the
    // factors refuse the reader (as Open would have), nothing else logged.
    bool FetchFirst();
    // The open's store on the engine's connections (Open makes it; a test
    // that prepares the reader itself may too). False without connections.
    bool AttachStore();
    // The whole range, on the first call only (or, fetching a few days at a
    // time, the days from the current one on when it is not held); with save,
    // the open mode must allow changes (DBO_E_FAIL otherwise).
    com::HRESULT Fetch(bool save);
    void MarkFetched() { fetched_ = true; }
    bool Fetched() const { return fetched_; }
    IntervalDaySet& DaySet() { return *set_; }
    RequestedChannelSet& Requested() { return requested_; }

    // The cursor moves of the iterator.
    bool First();
    bool Last();
    bool Next();
    bool Previous();
    bool Eof() const;

    double StartDay() const { return startDay_; }
    double EndDay() const { return endDay_; }
    double CurrentDay() const { return currentDay_; }
    int32_t ChannelCount() const { return static_cast<int32_t>(channels_.size()); }
    // -1 for an index outside the table.
    int32_t RecorderId(int32_t channel) const;
    int32_t LogicalChannel(int32_t channel) const;
    int32_t IntervalsOfDay(int32_t channel) const;

    // The day of the channel into the caller's array (one dimension, lower
    // bound 0, room for the day's intervals; R8 for values, I4 for the
    // others). False, the array untouched, for an index outside the table,
    // an array of another shape, type or size, a channel without fetched data
    // or day bounds that do not convert.
    bool GetValues(int32_t channel, Variant& array);
    bool GetPulses(int32_t channel, Variant& array);
    bool GetStatus(int32_t channel, Variant& array);
    // The repeated hour's intervals of a day that repeats one, chosen by ehtype
    // (0 average, 1 the second pass, 2 the first, 3 the sum); false on any
    // other day.
    bool GetExtraHourValues(int32_t channel, int32_t ehtype, Variant& array);
    bool GetExtraHourPulses(int32_t channel, int32_t ehtype, Variant& array);
    bool GetExtraHourStatus(int32_t channel, int32_t ehtype, Variant& array);
    // The current day's type for the channel (-1: the first channel).
    int32_t DstDayType(int32_t channel);

private:
    struct DayData;
    bool PrepareChannel(int32_t channel, Variant& array, int32_t multiplier, VarType element, int* row, int* chan);
    bool FindStoreChannel(int32_t channel, int* row, int* chan) const;
    bool GetDayArrays(int row, int chan, DayData& out);
    bool ServeValues(int32_t channel, Variant& array, bool extraHour, int32_t ehtype);
    bool ServeInts(int32_t channel, Variant& array, bool extraHour, int32_t ehtype, bool status);
    DataQuery Query(double firstDay, double lastDay) const;
    com::HRESULT Guarded(const std::function<com::HRESULT()>& step) const;
    com::HRESULT FetchFromStore(double firstDay, double lastDay);
    com::HRESULT PlanRange();
    com::HRESULT FetchWindow(double firstDay, double lastDay);
    bool FetchesInWindows() const { return daysAtATime_ > 0 && openMode_ == 0; }
    bool HoldsCurrentDay() const;
    int32_t ExtraHourMode() const;
    bool ValidateChannelFactors(const std::vector<int32_t>& ids);
    bool FactorRowsRead(int32_t id, ado::Recordset& rows);
    // A factor value's text reads, else its one log line.
    bool FactorValueReads(const std::string& text, int32_t id, int32_t group, int32_t attr) const;
    static int HoldingLog(void* reader, const LogMessage& message);
    void Log(const char* format, ...) const;

    double startDay_ = -1.0, endDay_ = -1.0, currentDay_ = -1.0;
    int32_t locale_ = -99;
    double dayStart_ = 0, nextDayStart_ = 0;
    tessor::DataEngine* engine_ = nullptr;
    std::vector<DayChannel> channels_;
    std::vector<int32_t> fetchOnly_;
    int32_t daysAtATime_ = 0;
    bool recorderRowRead_ = false;
    bool factorsWithFetch_ = false;
    std::vector<int32_t> pendingFactors_;  // ids whose factors FetchFirst checks
    std::optional<com::HRESULT> firstFetch_;
    // The store's messages while the first fetch may yet be refused.
    std::optional<std::vector<std::pair<int32_t, std::string>>> heldLog_;
    double windowFirst_ = 0, windowLast_ = -1;  // the days the set holds
    std::vector<int32_t> perDay_;
    bool fetched_ = false;
    int32_t openMode_ = 0;
    int32_t kind_ = -1;
    int32_t accountId_ = -1, recorderKey_ = -1;
    int32_t rid_ = -1;  // the recorder's rid (kind 0)
    int32_t channelMode_ = 0;
    std::unique_ptr<IntervalDataStore> store_;
    com::Ptr<ado::Recordset> fetchResult_;
    RequestedChannelSet requested_;
    std::unique_ptr<IntervalDaySet> set_;
    // Fetching in windows: the whole range's plan, made at the first fetch
    // (and, not windowed, used up by it).
    std::unique_ptr<PlannedDataQuery> plan_;
    // The rows one window read for the next (so that none is read twice).
    std::unique_ptr<RowCarry> carry_;
    int32_t dayType_ = kDayNormal;
    double transition_ = 0, offsetChange_ = 0, transitionExtra_ = 0;
    std::vector<double> valueBuffer_;
    std::vector<int32_t> pulseBuffer_, statusBuffer_;
};

// The channel's three arrays of a set's entry (spilled entries are refused);
// an out pointer that is null is skipped.
bool GetChannelArrays(IntervalDaySet& set, int row, int chan, double** values, int32_t** pulses, int32_t** status);
// Elements [from, to) of the entry's arrays (to -1: its interval count) into
// the destinations (each may be null); direct applies the entry's adjustment
// to values and pulses. False for a range outside the entry.
bool CopyRange(IntervalDaySet& set, int row, int chan, int from, int to, double* values, int32_t* pulses,
               int32_t* status, bool direct);

// Counts the intervals the sets hold now towards PeakDayIntervalsHeld.
void NoteDayIntervalsHeld(const IntervalDaySet& main, const IntervalDaySet* second);

// A store on the engine's session connections, logging to the engine's log;
// null without a main or storage connection.
std::unique_ptr<IntervalDataStore> MakeEngineStore(tessor::DataEngine& engine);
// The caller's array (by reference or not) when it is one-dimensional from 0
// with elements of the type; null otherwise.
SafeArray* CallerArray(const Variant& array, VarType element);

}  // namespace intervals
