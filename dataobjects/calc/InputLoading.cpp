// Input loading: a request's engine takes its length, accumulate flag and
// daylight setting from the request; its line 0 then takes every matched
// channel's days, one after the other, so several channels add up.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/InputLoading.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/ChannelRequest.h"

namespace tessor {

namespace {

// A missing interval that carries this status bit is left alone by load_channel_day: it is neither
// zeroed nor counted towards the missing days.
constexpr std::uint32_t kExempt = 0x80000;
constexpr std::uint32_t kSkippedHourCode = 70;

// Loads a spilled channel for the copy and lets it go again.
struct SpillHold {
    InputDays& days;
    int row, chan;
    bool held = false;
    // Does nothing and succeeds when the channels do not spill. The flag is set only by a load
    // that worked, so the destructor never releases a channel that was not loaded here.
    bool hold() {
        if (!days.spills()) return true;
        held = days.sync_channel(row, chan, false);
        return held;
    }
    // Runs on each return and on exceptions, so the channel stays loaded exactly as long as the
    // references to its vectors are in use.
    ~SpillHold() {
        if (held) days.release_channel(row, chan);
    }
};

// Gives an empty text when the date does not convert, so a message built with it then just lacks
// the day.
std::string IsoDayText(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    std::string out;
    if (tk_date_to_timestamp(date, &ts)) StringPrintf(out, "%04d-%02d-%02d", ts.year, ts.month, ts.day);
    return out;
}

}  // namespace

HRESULT CalculateDaysEngine::add_input(intervals::ChannelRequest* request) {
    current_input_ = request;
    if (!request) return com::E_POINTER;
    int length;
    // A forced length above 0 beats everything. Next, the member of the ChannelSpecText base
    // decides whether the default outranks the request's own length. Otherwise the own length
    // counts if it is above 0. With forced -1, nothing in the base member, own length 900 and
    // default 3600, the line gets 900.
    if (request->forcedIntervalLength > 0)
        length = request->forcedIntervalLength;
    else if (request->ChannelSpecText::defaultIntervalLength)
        length = request->defaultIntervalLength;
    else
        length = request->intervalLength > 0 ? request->intervalLength : request->defaultIntervalLength;
    line_interval_lengths_.assign(1, length);
    accumulate_.assign(1, request->summedUnit);
    // A real zone decides daylight saving through the time zone cache, and without a cache the
    // answer is 0. A request without a zone passes on its own setting and leaves resolved_zone_ as
    // it was.
    if (request->timeZone > 0) {
        resolved_zone_ = request->timeZone;
        does_dst_ = time_zones_ && time_zones_->DoesDST(request->timeZone) ? 1 : 0;
    } else {
        does_dst_ = request->daylight;
    }
    return com::S_OK;
}

HRESULT CalculateDaysEngine::load_input_days(const InputPlan& plan, InputDays& days, bool reportMissing,
                                             CalculationStore* store) {
    const intervals::ChannelRequest* request = plan.request;
    if (!request) return com::E_POINTER;
    HRESULT result = com::S_OK;
    for (const InputPlan::Group& group : plan.groups) {
        if (!group.use) continue;
        InputDay row;
        if (!days.day(group.row, row)) return DBO_E_FAIL;
        for (int chan : group.channels) {
            InputChannel ch;
            if (!days.channel(group.row, chan, ch)) return DBO_E_FAIL;
            ChannelMove move;
            // Only a unit of kind 1 accumulates; a channel without a unit does not.
            move.accumulate = !ch.uom.IsNull() && tk_unit_kind(ch.uom.value) == 1;
            move.reportMissing = reportMissing;
            move.ignoreMissing = request->ignoreMissing;
            move.missingToPrelim = request->missingToPrelim;
            move.factors = &request->adjFactors;
            // Fresh copies for each channel, so that one channel's effective dates do not narrow
            // the range of the next.
            NullableDouble start = plan.start, end = plan.end;
            const std::int32_t zone = row.zone;
            // Effective dates are local to the row's zone while the range is in GMT, hence the
            // conversion. The later start wins here and the earlier end below. If a conversion
            // fails, that bound stays as it was, the loading goes on, and E_FAIL is returned at
            // the end.
            if (!ch.effStart.IsNull()) {
                double gmt = 0;
                if (!time_zones_ || !time_zones_->LocalToGmt(ch.effStart.value, &gmt, -1, zone))
                    result = com::E_FAIL;
                else if (start.IsNull() || start.value < gmt)
                    start.Set(gmt);
            }
            if (!ch.effEnd.IsNull()) {
                double gmt = 0;
                if (!time_zones_ || !time_zones_->LocalToGmt(ch.effEnd.value, &gmt, -1, zone, true))
                    result = com::E_FAIL;
                else if (end.IsNull() || end.value > gmt)
                    end.Set(gmt);
            }
            // A range of half a second or less is empty. A channel effective from the very moment
            // the plan ends is passed over here without an error.
            if (!start.IsNull() && !end.IsNull() && start.value + HALF_SECOND >= end.value) continue;
            const HRESULT hr = load_channel_day(days, 0, group.row, chan, start, end, move, store);
            if (hr < 0) return hr;
        }
    }
    return result;
}

// Moves one channel between its stored values and the days of one engine line, day by day, by way
// of a padded working copy. The direction comes from move.store: unset, the channel goes into the
// line; set, the line goes into the copy and the copy back into the channel.
HRESULT CalculateDaysEngine::load_channel_day(InputDays& days, int line, int row, int chan, NullableDouble start,
                                              NullableDouble end, const ChannelMove& move, CalculationStore* store) {
    try {
        if (num_days_ == 0) return com::S_OK;
        InputDay entry;
        InputChannel ch;
        const bool found = days.day(row, entry);
        if (!days.channel(row, chan, ch) || !found || !HasLineDay(0, line)) return DBO_E_FAIL;
        const std::int32_t zone = entry.zone;
        const std::int32_t eid = entry.rid;
        const std::string& recorder = *entry.recorder;
        const int channelNumber = ch.logicalchan.IsNull() ? -1 : ch.logicalchan.value;
        const int L = ch.intervallength.IsNull() ? 0 : ch.intervallength.value;
        // A null length counts as 0 and is refused here, before L is used as a divisor below.
        if (L < 1) return DBO_E_INVALID_ILEN;
        const int lineLength = get_interval_length(line);
        if (lineLength < 1) return DBO_E_INVALID_ILEN;

        SpillHold hold{days, row, chan};
        if (!hold.hold()) return DBO_E_FAIL;
        // A held channel's values are loaded into the same vectors.
        std::vector<double>& chanValues = *ch.values;
        std::vector<std::int32_t>& chanStatus = *ch.status;
        // The shorter of the two vectors sets the count, so a value without a status, or the
        // reverse, is not touched.
        const int n = static_cast<int>(std::min(chanValues.size(), chanStatus.size()));
        // Two hours of spare cells on each side of the copy: at 900 seconds pad is 8, so 96 values
        // take 112 cells. The channel's interval 0 sits at index pad, which is why every position
        // counted from gmtStart has pad added later.
        const int pad = 7200 / L;
        std::vector<double> values(static_cast<std::size_t>(n + 2 * pad), 0.0);
        std::vector<StatusCell> cells(values.size());
        const double factor = ch.adjustment.IsNull() ? 1.0 : ch.adjustment.value;
        for (int i = 0; i < n; ++i) {
            values[static_cast<std::size_t>(pad + i)] = chanValues[static_cast<std::size_t>(i)] * factor;
            cells[static_cast<std::size_t>(pad + i)] =
                StatusCell{static_cast<std::uint32_t>(chanStatus[static_cast<std::size_t>(i)]), true, false};
        }
        // Factors are applied to the working copy, starting at the channel's interval 0. They need
        // the store; a move without factors may pass a null one.
        if (move.factors && !move.factors->empty()) {
            if (!store) return com::E_FAIL;
            store->apply_channel_factors(eid, zone, recorder, channelNumber, *move.factors, ch.gmtStart, L, n,
                                         values.data() + pad);
        }

        const double D = L / 86400.0;
        std::vector<double> missingDays;
        for (std::size_t d = 0; d < num_days_; ++d) {
            const double date = day_dates_[d];
            const int E = day_dst_type_[d];
            int C = E;
            double lo = date, hi = date + 1, chanTransition = 0, chanChange = 0;
            // Here lo and hi become the GMT limits of the day. At -99 the channel's own zone gives
            // them along with the channel's day kind C, which may then differ from the run's kind
            // E. In the other cases C stays equal to E. A day is 1 minus the clock change long: a
            // change of 1/24 leaves 23 hours, and -1/24 makes 25.
            if (locale == -99) {
                double offset = 0;
                C = time_zones_ ? time_zones_->GetDayTransition(date, zone, &chanTransition, &chanChange, &offset) : -1;
                if (C == -1) {
                    format_message(kPriorityError, "Cannot determine local DST daytype for timeid '%d'", zone);
                    return DBO_E_LOCALE;
                }
                lo = date - offset;
                hi = lo + 1 - chanChange;
            } else if (locale > 0) {
                lo = date - day_transition_other_[d];
                hi = lo + 1 - day_offset_change_[d];
            } else if (locale != 0) {
                format_message(kPriorityError, "Unsupported locale '%d'", locale);
                return DBO_E_LOCALE;
            }
            // The day is cut down to what the channel covers and then to the caller's range. A day
            // with nothing left is skipped and keeps what the line already holds.
            double from = std::max(lo, ch.gmtStart), to = std::min(hi, ch.gmtEnd);
            if (!start.IsNull()) from = std::max(from, start.value);
            if (!end.IsNull()) to = std::min(to, end.value);
            if (from + HALF_SECOND > to) continue;
            // Interval positions count from the channel's start, and the half second absorbs
            // rounding in the date arithmetic. If an hourly channel begins six hours into the day,
            // dayFirst is -6 while first is 0.
            const double dayFirst = std::floor((lo - ch.gmtStart + HALF_SECOND) / D);
            const double first = std::floor((from - ch.gmtStart + HALF_SECOND) / D);
            // One past the last interval that begins before the end. For a 900 second channel
            // starting with a 24-hour day, floor(86399.5 / 900) + 1 gives 95 + 1 = 96.
            const double stop = std::floor((to - ch.gmtStart - HALF_SECOND) / D) + 1;
            if (stop <= first) continue;

            // The layouts of each side by the two days' kinds.
            int engineFormat = 1, chanFormat = 0, kind = E;
            double transition = day_transition_time_[d], change = day_offset_change_[d];
            bool engineFirst = true, convert = false;
            // Kinds 0 and 1 are interchangeable. Kinds 2 and 3 pair with themselves, a run's day
            // of either kind also takes a plain channel day, and a plain run's day takes a channel
            // day of kind 3. What remains, such as a run's kind 2 against a channel's kind 3, is
            // refused below.
            const bool plainE = E == 0 || E == 1, plainC = C == 0 || C == 1;
            if (E < 0 || E > 3 || C < 0 || C > 3) return DBO_E_FAIL;
            if (E == C || (plainE && plainC)) {
            } else if (plainE && C == 3) {
                // The run's day is plain here, so the kind, the transition and the change must
                // come from the channel's zone.
                engineFormat = 3;
                kind = 3;
                transition = chanTransition;
                change = chanChange;
            } else if (E == 2 && plainC) {
                engineFormat = 3;
                chanFormat = 1;
                convert = true;
            } else if (E == 3 && plainC) {
                engineFormat = 0;
                chanFormat = 3;
                engineFirst = false;
                convert = true;
            } else {
                // Days of the input that change their clock otherwise than the run's: no guessing.
                const std::string input = current_input_ ? current_input_->label : std::string();
                format_message(kPriorityError,
                               "Daylight saving of channel '%s.%d' of input '%s' does not match the calculation's on %s",
                               recorder.c_str(), channelNumber, input.c_str(), IsoDayText(date).c_str());
                return DBO_E_LOCALE;
            }
            // Keeps only the time of day: a transition at 45000.125 becomes 0.125, which is 03:00.
            transition -= std::floor(transition);

            const auto firstPos = static_cast<std::ptrdiff_t>(first) + pad;
            const auto stopPos = static_cast<std::ptrdiff_t>(stop) + pad;
            bool dayMissing = false;
            // Applies only when loading into the line. Reporting alone notes the day and leaves
            // the values. Ignoring or turning to preliminary also zeroes the value and clears the
            // cell's set flag, and the second marks the cell preliminary as well.
            if (!move.store && (move.reportMissing || move.ignoreMissing || move.missingToPrelim)) {
                for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(firstPos, 0);
                     i < std::min<std::ptrdiff_t>(stopPos, static_cast<std::ptrdiff_t>(cells.size())); ++i) {
                    StatusCell& c = cells[static_cast<std::size_t>(i)];
                    if (!(c.code & DBOISC_MISSING) || (c.code & kExempt)) continue;
                    dayMissing = true;
                    if (move.ignoreMissing || move.missingToPrelim) {
                        values[static_cast<std::size_t>(i)] = 0.0;
                        c.set = false;
                        if (move.missingToPrelim) c.preliminary = true;
                    }
                }
            }
            if (dayMissing) missingDays.push_back(date);

            const auto dayAt = static_cast<std::ptrdiff_t>(dayFirst) + pad;
            DaySide engineSide{values_[static_cast<std::size_t>(line)][d].data(),
                               status_[static_cast<std::size_t>(line)][d].data(),
                               extra_values_[static_cast<std::size_t>(line)][d].empty()
                                   ? nullptr
                                   : extra_values_[static_cast<std::size_t>(line)][d].data(),
                               extra_status_[static_cast<std::size_t>(line)][d].empty()
                                   ? nullptr
                                   : extra_status_[static_cast<std::size_t>(line)][d].data()};
            DaySide chanSide{values.data() + dayAt, cells.data() + dayAt};
            // Both offsets are seconds from the start of the day, not of the channel. The hourly
            // channel with dayFirst -6 and first 0 starts at 6 * 3600 = 21600.
            const int rangeStart = static_cast<int>((first - dayFirst) * L);
            const int rangeEnd = static_cast<int>((stop - dayFirst) * L);
            // The sign gives the direction as seen from the engine's side. When the channel is
            // passed as the first side, lengths, formats and sign are all swapped together, so the
            // data still flows the same way.
            const int toEngine = move.store ? -1 : 1;
            const bool ok =
                engineFirst
                    ? AlignDaySeries(engineSide, chanSide, lineLength, L, move.accumulate, rangeStart, rangeEnd,
                                     engineFormat, chanFormat, transition, change, kind, move.overwrite,
                                     kSkippedHourCode, toEngine, 0, convert)
                    : AlignDaySeries(chanSide, engineSide, L, lineLength, move.accumulate, rangeStart, rangeEnd,
                                     chanFormat, engineFormat, transition, change, kind, move.overwrite,
                                     kSkippedHourCode, -toEngine, 0, convert);
            if (!ok) return DBO_E_FAIL;
        }
        // Only the channel's own n intervals go back; the spare cells are dropped, and of each
        // cell's status only the code is kept. A spilled channel is then synced while it is still
        // held.
        if (move.store) {
            for (int i = 0; i < n; ++i) {
                chanValues[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(pad + i)];
                chanStatus[static_cast<std::size_t>(i)] =
                    static_cast<std::int32_t>(cells[static_cast<std::size_t>(pad + i)].code);
            }
            if (days.spills()) days.sync_channel(row, chan, true);
        }
        // One warning per channel after all days, with the dates gathered into ranges, instead of
        // one per day.
        if (move.reportMissing && !missingDays.empty()) {
            char text[1024] = {};
            tk_format_date_ranges(missingDays.data(), static_cast<std::int32_t>(missingDays.size()), text,
                                  static_cast<std::int32_t>(sizeof text));
            text[sizeof text - 1] = 0;
            format_message(kPriorityWarning, "Missing intervals in channel '%s.%d' on %s", recorder.c_str(),
                           channelNumber, text);
        }
        return com::S_OK;
    } catch (ZQ_EXCEPTION& e) {
        e.PushLocation(10064);
        // Rethrows the same exception, so its code and earlier locations survive. Anything of
        // another type is replaced by a new exception that carries just this location.
        throw;
    } catch (...) {
        throw ZQ_EXCEPTION(10064);
    }
}

}  // namespace tessor
