// The row merger of a write and the channel-factor adjustment of a fetch.
#include "dataobjects/intervals/RowMerger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// A value rounded to the digits a float of it shows, so that a value stored
// as single precision and read back compares equal.
double RoundToFloatDigits(double v) {
    // `v` is scaled by 10^k, rounded to a whole number and scaled back: with k = 2, 1.237 becomes
    // 123.7, then 124, then 1.24. A half goes upward, so a scaled 2.5 gives 3 and -2.5 gives -2.
    const int32_t k = tk_float_digits(static_cast<float>(v));
    if (k <= 0) return v;
    const double scale = std::pow(10.0, k);
    const double x = v * scale;
    double whole = std::trunc(x);
    const double f = x - whole;
    if (f >= 0.5) whole += 1;
    if (f < -0.5) whole -= 1;
    return whole / scale;
}

// The slot columns' names, made once rather than for every row.
const std::array<std::pair<std::string, std::string>, kRowSlots>& SlotColumns() {
    // Built on first use and kept until the program ends, so the references ValueColumn and
    // StatusColumn hand out stay valid.
    static const std::array<std::pair<std::string, std::string>, kRowSlots> names = [] {
        std::array<std::pair<std::string, std::string>, kRowSlots> n;
        for (int i = 0; i < kRowSlots; ++i)
            n[static_cast<size_t>(i)] = {"value" + std::to_string(i + 1), "status" + std::to_string(i + 1)};
        return n;
    }();
    return names;
}

// Slots [first, end) of a row, `length` seconds each from `start`.
struct SlotSpan {
    int32_t first, end, length;
    double start;
};

// Whether a channel's data over [from, to) differ from what a read made of
// the row's run of another length: laid into the channel's grid where the
// lengths divide, else missing (and then a delete, which must clear the
// run's stored data, counts as an edit too).
bool OtherLengthEdited(const MergeRow& row, const SlotSpan& span, const ChannelEntry& c, const RowArrays& old,
                       double from, double to, bool pulses) {
    const int32_t length = c.intervallength.value;
    auto differs = [&](size_t at, double v, int32_t st) {
        // An interval past the channel's data has nothing to compare and is no edit. Where a
        // status exists but its value does not, `same` is false and the interval counts as one.
        if (at >= c.status.size()) return false;
        const bool same = pulses ? at < c.pulses.size() && c.pulses[at] == static_cast<int32_t>(std::lround(v))
                                 : at < c.values.size() && c.values[at] == v;
        return !same || c.status[at] != st;
    };
    if (!LengthsDivide(span.length, length)) {
        // The channel intervals inside the run read as missing (one that
        // reaches past it may hold a neighbouring run's data).
        bool edited = false;
        const double days = length / 86400.0;
        int32_t i = std::max(IntervalCount(from, c.gmtStart, length), 0);
        // Steps past an interval that begins before `from`. With a run over 00:30 to 01:30 and
        // 1200 s channel intervals from 00:00, those at 00:40 and 01:00 are tested; the one at
        // 01:20 ends at 01:40 and is left out.
        if (c.gmtStart + i * days + kHalfSecond < from) ++i;
        for (; c.gmtStart + (i + 1) * days < to + kHalfSecond; ++i)
            edited = edited || differs(static_cast<size_t>(i), 0.0, kStatusMissing);
        const double slotDays = span.length / 86400.0;
        // Runs for a blank row alone. A slot that overlaps the window by more than the tolerance
        // and is not stored as missing makes the run edited, even if no channel interval fits
        // inside it.
        for (int32_t j = span.first; row.blank && j < span.end; ++j) {
            const double at = span.start + (j - span.first) * slotDays;
            const bool inside = at + kHalfSecond < to && at + slotDays - kHalfSecond > from;
            edited = edited || (inside && !(old.status[static_cast<size_t>(j)] & kStatusMissing));
        }
        return edited;
    }
    double slotValues[kRowSlots];
    // LayRunIntoGrid takes doubles, and a double holds any 32-bit pulse count exactly. `differs`
    // rounds the merged result back to a whole count before it compares.
    for (size_t i = 0; i < static_cast<size_t>(kRowSlots); ++i) slotValues[i] = pulses ? old.pulses[i] : old.values[i];
    const SlotRun run{slotValues, old.status.data(), span.first, span.end, span.length, span.start};
    // A channel without a unit is not summed; its values are copied or averaged.
    const bool sum = !c.uom.null && tk_unit_kind(c.uom.value) == 1;
    bool edited = false;
    LayRunIntoGrid(run, c.gmtStart, length, sum, from, to, [&](int32_t i, double v, int32_t st) {
        if (i >= 0 && differs(static_cast<size_t>(i), v, st)) edited = true;
    });
    return edited;
}

}  // namespace

// `slot` counts from 0 and is not checked here: it must lie in 0 to 23, where 23 gives "value24".
const std::string& ValueColumn(int slot) { return SlotColumns()[static_cast<size_t>(slot)].first; }
const std::string& StatusColumn(int slot) { return SlotColumns()[static_cast<size_t>(slot)].second; }

// Goes through the main-set channels that overlap the row and, for each, through the row's
// segments: a segment of the channel's own length takes its data, one of another length is at most
// checked for edits. After a failure `arrays`, `outcome` and the result items may be partly
// filled, but `touched` is still false.
HRESULT StoreWriter::merge_interval_row(const MergeRow& row, IntervalDaySet& set, RowArrays& arrays,
                                              MergeOutcome& outcome) {
    if (!row.channel) return com::E_INVALIDARG;
    // Changes are judged against this copy of the stored slots, because `arrays` is overwritten as
    // channels are laid and a later channel may reach the same slots.
    const RowArrays old = arrays;
    const double dayLength = 1.0 / 86400;
    const DayEntry* firstDay = nullptr;  // of the first channel that reaches the row
    for (ResultChannel& result : row.channel->cutResults) {
        if (result.secondSet) continue;
        DayEntry* day = set.get_day(result.row, false);
        if (!day || !TakesPart(day->state)) continue;
        // `items` runs parallel to `channels`, one entry per index `k`. It has to grow before the
        // reference `item` is taken below.
        if (result.items.size() < result.channels.size()) result.items.resize(result.channels.size());
        for (size_t k = 0; k < result.channels.size(); ++k) {
            const int index = result.channels[k];
            ChannelEntry* c = set.get_channel(result.row, index, false);
            if (!c || !TakesPart(c->state)) continue;
            // Both ends have a tolerance, so a channel that merely touches the row at one end does
            // not take part.
            if (!(c->gmtStart + kHalfSecond < row.end && c->gmtEnd - kHalfSecond > row.gmt)) continue;
            // Set before the interval length is looked at, so a channel without a length can still
            // supply the time zone for the row's local time.
            if (!firstDay) firstDay = day;
            if (c->intervallength.null || c->intervallength.value <= 0) continue;
            const int32_t length = c->intervallength.value;
            // Keeps the channel's data in memory until this pass of the loop ends. Nothing in the
            // channel is altered, hence no save on release.
            LoadedChannel loaded(set, result.row, index, false);
            if (!loaded.ok()) return com::E_FAIL;
            NullableDate changedStart = NullDate(), changedEnd = NullDate();
            bool existingChanged = false;
            ResultChannelItem& item = result.items[k];
            for (size_t s = 0; s < row.segments.size(); ++s) {
                const IntervalSegment& seg = row.segments[s];
                // A segment ends where the next one starts, and the last ends with the row. The
                // window is then cut to the channel's own range.
                const double segEnd = s + 1 < row.segments.size() ? row.segments[s + 1].start : row.end;
                const double from = std::max(seg.start, c->gmtStart), to = std::min(segEnd, c->gmtEnd);
                if (!(from + kHalfSecond < to)) continue;
                if (seg.length != length) {
                    // Stored at another length: kept as it is, so the channel must still show it as read.
                    if (!row.channel->historyLengths) continue;
                    const int32_t last = s + 1 < row.segments.size() ? row.segments[s + 1].first : kRowSlots;
                    // An unedited run keeps its stored slots and the merge goes on. An edited one
                    // is recorded and fails the whole row, so merge_interval_record returns before
                    // it sets a field.
                    if (!OtherLengthEdited(row, {seg.first, last, seg.length, seg.start}, *c, old, from, to,
                                           settings.integerValues))
                        continue;
                    // Named once for its whole run when the write ends (log_refused_runs).
                    AddLengthRun(row.channel->refusedRuns, {from, to, seg.length, length});
                    return com::E_FAIL;
                }
                // The window is located in both grids. With hourly data, a row segment from 00:00
                // at slot 0 and a channel from 06:00 to 12:00 give chanFirst 0, n 6 and rowFirst
                // 6.
                const int32_t chanFirst = IntervalCount(from, c->gmtStart, length);
                const int32_t n = IntervalCount(to, c->gmtStart, length) - chanFirst;
                const int32_t rowFirst = seg.first + IntervalCount(from, seg.start, length);
                const size_t have = settings.integerValues ? c->pulses.size() : c->values.size();
                // The loop below indexes the arrays and shifts bits without further checks, so the
                // window must fit the row's slots and the shorter of the channel's value and
                // status arrays.
                if (n < 0 || chanFirst < 0 || rowFirst < 0 || rowFirst + n > kRowSlots ||
                    static_cast<size_t>(chanFirst + n) > std::min(have, c->status.size()))
                    return com::E_FAIL;
                const double slotDays = length * dayLength;
                // Counted from the segment's own first slot, since earlier segments may have other
                // lengths: with 900 s slots and slot 8 at 02:00, slot 10 starts at 02:30.
                auto slotStart = [&](int32_t slot) { return seg.start + (slot - seg.first) * slotDays; };
                int32_t run = -1;
                // Ends the open run of missing slots, if there is one; `endSlot` is the first slot
                // after it. Slots 3 to 5 missing give a range from the start of 3 to the start of
                // 6.
                auto closeRun = [&](int32_t endSlot) {
                    if (run < 0) return;
                    NullableDateRange r;
                    r.start.Set(slotStart(run));
                    r.end.Set(slotStart(endSlot));
                    item.missing.push_back(r);
                    run = -1;
                };
                for (int32_t i = 0; i < n; ++i) {
                    const size_t src = static_cast<size_t>(chanFirst + i);
                    const size_t slot = static_cast<size_t>(rowFirst + i);
                    const int32_t status = c->status[src];
                    bool changed = status != old.status[slot];
                    if (settings.integerValues) {
                        // Pulse counts are taken as they are; adjustment and rounding apply to
                        // real values alone.
                        arrays.pulses[slot] = c->pulses[src];
                        changed = changed || arrays.pulses[slot] != old.pulses[slot];
                    } else {
                        double v = c->values[src];
                        // Adjustment comes before rounding, and the comparison uses the final
                        // value, the same one that is put in the row. Comparing earlier would
                        // report changes that rounding takes away.
                        if (!c->adjustment.null) v *= c->adjustment.value;
                        if (settings.rounding && v != 0) v = RoundToFloatDigits(v);
                        arrays.values[slot] = v;
                        // Bit for bit: -0.0 is another value than 0.0, and a NaN the same as itself.
                        changed = changed || std::memcmp(&v, &old.values[slot], sizeof v) != 0;
                    }
                    arrays.status[slot] = status;
                    outcome.laid |= 1u << slot;
                    if (changed) {
                        outcome.changed |= 1u << slot;
                        const double start = slotStart(static_cast<int32_t>(slot));
                        // Widens the channel's changed range to the earliest start and latest end,
                        // so unchanged slots between two changed ones fall inside it.
                        if (changedStart.null || start < changedStart.value) changedStart.Set(start);
                        if (changedEnd.null || start + slotDays > changedEnd.value) changedEnd.Set(start + slotDays);
                        // Filling a slot that was stored as missing is a change, but not one to
                        // existing data.
                        if (!(old.status[slot] & kStatusMissing)) existingChanged = true;
                    }
                    if (status & kStatusMissing) {
                        if (run < 0) run = static_cast<int32_t>(slot);
                    } else {
                        closeRun(static_cast<int32_t>(slot));
                    }
                }
                // A run still open at the last slot is closed here, so missing ranges do not join
                // across segments.
                closeRun(rowFirst + n);
            }
            // The item gathers over successive merges: its range is only widened and its flag only
            // set, so values from earlier rows survive.
            if (!changedStart.null && (item.changedStart.null || changedStart.value < item.changedStart.value))
                item.changedStart = changedStart;
            if (!changedEnd.null && (item.changedEnd.null || changedEnd.value > item.changedEnd.value))
                item.changedEnd = changedEnd;
            if (existingChanged) item.existingChanged.Set(true);
        }
    }
    outcome.touched = outcome.changed != 0;
    double local = 0;
    // A changed slot implies that a channel reached the row, so `firstDay` is not null once
    // `touched` is set. Without a zone, a converter or a successful conversion, `localTime` stays
    // null.
    int32_t dst = -1;
    if (outcome.touched && !firstDay->timeZone.null && context.zones &&
        context.zones->GmtToLocal(row.gmt, &local, &dst, firstDay->timeZone.value))
        outcome.localTime.Set(local);
    return com::S_OK;
}

// Merges the row, then puts the changed slots into the record's fields; it calls no update on the
// recordset itself. `touched` is reported on failure too, and is false then.
HRESULT StoreWriter::merge_interval_record(ado::Recordset* rs, const MergeRow& row, IntervalDaySet& set,
                                                 RowArrays& arrays, bool* touched) {
    MergeOutcome outcome;
    const HRESULT hr = merge_interval_row(row, set, arrays, outcome);
    if (touched) *touched = outcome.touched;
    if (hr < 0 || !outcome.touched) return hr;
    try {
        if (!outcome.localTime.null) rs->Fields("localtime").put_Value(Variant::Date(outcome.localTime.value));
        // Only the slots the data changed: the others keep their cells as stored.
        for (int i = 0; i < kRowSlots; ++i) {
            const size_t s = static_cast<size_t>(i);
            // The shift binds tighter than `&`: a mask of 5 selects slots 0 and 2, that is value1
            // and value3. Value and status are written together even if one of them is unchanged.
            if (!(outcome.changed >> i & 1)) continue;
            if (settings.integerValues)
                rs->Fields(ValueColumn(i)).put_Value(arrays.pulses[s]);
            else
                rs->Fields(ValueColumn(i)).put_Value(arrays.values[s]);
            rs->Fields(StatusColumn(i)).put_Value(arrays.status[s]);
        }
    } catch (const std::exception& e) {
        report_ado_error(context.log(), context.intervalConnection.Get(), "setting interval data values");
        return ResultOf(e);
    }
    return com::S_OK;
}

void IntervalFetcher::apply_adj_factor(RequestedChannelSet& channels, IntervalDaySet& set, int32_t number,
                                         void* quiet) {
    context.log().Trace("Entering apply_adj_factor");
    ChannelFactorSet* factors = nullptr;
    int32_t recorder = -1;
    bool first = true;
    for (auto& [key, rc] : channels) {
        // Factors are fetched again when the recorder differs from the previous channel's, so
        // neighbours with one `rid` share a set, found with the first one's zone and text. `first`
        // is needed because a `rid` could equal the initial -1.
        if (first || rc.rid != recorder) {
            factors = definitions.get_channel_factors(rc.rid, rc.timeZone, rc.recorderText);
            recorder = rc.rid;
            first = false;
        }
        if (!factors) continue;
        for (ResultChannel& result : rc.cutResults) {
            if (result.secondSet) continue;
            const DayEntry* day = set.get_day(result.row, false);
            if (!day) continue;
            const int32_t zone = day->timeZone.null ? -1 : day->timeZone.value;
            for (int32_t index : result.channels) {
                ChannelEntry* c = set.get_channel(result.row, index, false);
                if (!c || c->intervallength.null || c->intervallength.value <= 0) continue;
                // Saved on release because the factors work directly on the values in memory.
                // Loading comes before the test for empty values, as a spilling set may not hold
                // them until then.
                LoadedChannel loaded(set, result.row, index, true);
                if (!loaded.ok() || c->values.empty()) continue;
                // `quiet` is used purely as a flag, by whether it is null; a day without a time
                // zone passes -1.
                factors->apply(rc.logicalchan, number, c->gmtStart, c->intervallength.value,
                               static_cast<int32_t>(c->values.size()), c->values.data(), rc.recorderText,
                               quiet != nullptr, zone, rc.logicalchan);
            }
        }
    }
    context.log().Trace("Leaving apply_adj_factor");
}

}  // namespace intervals
