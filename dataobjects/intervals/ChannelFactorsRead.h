#pragma once
// The channel factors of one recorder as the store reads and applies them
// (every channel's factor schedule, loaded from the recorder's "Channel
// Factor" attributes), the readers of the status queries planning runs,
// the date texts of the store's messages, and the day-type mask test.
//
// Each channel's factors are a tessor::FactorSchedule, the one schedule the
// channel-factor class also applies through.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/FactorSchedule.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/EngineServices.h"

namespace intervals {

class StoreContext;

class ChannelFactorSet {
public:
    using Changes = tessor::FactorSchedule::Changes;

    explicit ChannelFactorSet(StoreContext* store) : store_(store) {}

    // The factors of recorder `eid`, local start dates converted to GMT in
    // `zone`. A row that does not read or convert is logged and skipped, and
    // makes the answer false; a database failure answers false at once.
    bool load(int32_t eid, int32_t zone, const std::string& recorderText);
    // A date already present for the channel and number has its factor replaced.
    void add(int32_t channel, int32_t number, double gmt, double factor);
    // The factor whose start is the latest at or before date + 1 s.
    bool factor_at(int32_t channel, int32_t number, double date, double* factor) const;
    // The factor in force at start + 1 s (else the earliest), then every
    // later one dated before end - 1 s.
    bool factors_in_range(int32_t channel, int32_t number, double start, double end, Changes* out) const;
    // Multiplies `count` values of intervals of `seconds` starting at GMT
    // `start`; true when every interval had a factor. Unless quiet, the
    // stretch without a factor is logged in the zone's local time.
    bool apply(int32_t channel, int32_t number, double start, int32_t seconds, int32_t count, double* values,
               const std::string& recorderText, bool quiet, int32_t zone, int32_t logChannel) const;

    bool empty() const { return channels_.empty(); }

private:
    void ReportGap(int32_t channel, int32_t number, double from, double to, const std::string& recorderText,
                   int32_t zone, int32_t logChannel) const;

    StoreContext* store_;
    std::map<int32_t, tessor::FactorSchedule> channels_;
};

// Date texts of messages, at most 31 characters: the toolkit's format, or
// month/day/year hour:minute[:second] with two-digit fields; "(invalid
// date)" for 0 or a date that is no timestamp.
std::string FormatDate(double date, bool withSeconds, bool toolkitFormat = true);
std::string FormatTimestamp(const TK_TIMESTAMP_STRUCT& ts, bool withSeconds, bool toolkitFormat = true);

// Holidays as whole days, sorted.
void SetHolidays(std::vector<double>& list, std::span<const double> dates);
bool IsHoliday(const std::vector<double>& list, double date);
// Mask 0xFF selects every day; a holiday is selected by bit 7 alone,
// another day by its weekday's bit (0 Sunday .. 6 Saturday).
bool IsDaySelected(const std::vector<double>& holidays, double date, int32_t mask);

// The store's log callback for a calculation engine (the context, a
// tessor::CalculationEngine): the level and text go to the engine's messages.
int StoreLogToEngine(void* engine, const LogMessage& message);

// ---- status queries planning reads ----

struct ChannelCalcStatusRow {
    NullableLong ccsid = NullLong(), rid = NullLong(), logicalchan = NullLong(), status = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<ChannelCalcStatusRow>> Columns();
};

struct ExportRangeRow {
    NullableLong rid = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<ExportRangeRow>> Columns();
};

struct ChanTimeRangeRow {
    NullableLong ctrid = NullLong(), rid = NullLong(), logicalchan = NullLong();
    NullableDate datestart = NullDate(), dateend = NullDate();
    bool stored = false;
    static std::span<const ColumnOf<ChanTimeRangeRow>> Columns();
};

using ChannelCalcStatusFields = RowBinding<ChannelCalcStatusRow>;
using ExportRangeFields = RowBinding<ExportRangeRow>;
using ChanTimeRangeFields = RowBinding<ChanTimeRangeRow>;

}  // namespace intervals
