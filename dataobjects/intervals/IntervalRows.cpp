// Rows of intervaldata placed into the result rows that take them.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/intervals/RowMerger.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// Lays rows of intervaldata, each a start time with 24 slots of value and status, into the arrays
// of the result channels that take them. read_interval_rows walks a recordset and the ordered
// channel set in step, while lay_rows_read_ahead takes rows already in memory; both hand a row to
// lay_row, which finds the interval length in effect, and on to PlaceRow, which splits the row
// where that length changes. Stretches that do not fit a channel's grid are collected on the
// requested channel until log_undivided_runs names them. A refused result does not stop the
// others; the failure is returned at the end.
constexpr int kSlots = 24;

// A whole number read as any numeric type the driver gives; none otherwise.
std::optional<int32_t> WholeNumber(const ado::Field& f, int64_t lo, int64_t hi) {
    try {
        const std::optional<double> d = f.Double();
        // The range is tested before the cast, since converting a double outside the integer's
        // range is undefined. A NaN fails the first comparison and so counts as no number too.
        if (!d || *d != std::floor(*d) || *d < static_cast<double>(lo) || *d > static_cast<double>(hi))
            return std::nullopt;
        return static_cast<int32_t>(*d);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A status keeps its 32 bits when it is a whole number that fits them,
// signed or unsigned; NULL is 0; anything else (wider, a fraction, a text)
// is damaged: none.
std::optional<int32_t> StatusWord(const ado::Field& f) {
    const Variant& v = f.Value();
    if (v.IsNull() || v.IsEmpty()) return 0;
    // A text is damaged even when its characters spell a number, so it must be turned away before
    // Double() could convert it.
    if (v.IsString()) return std::nullopt;
    try {
        const std::optional<double> d = f.Double();
        if (!d) return 0;
        if (*d != std::floor(*d) || *d < -2147483648.0 || *d > 4294967295.0) return std::nullopt;
        // The step through 64 bits keeps both readings of the word: 4294967295 becomes -1 and -1
        // stays -1, whereas casting a negative double straight to unsigned is undefined.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*d)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> DateOf(const ado::Field& f) {
    const Variant& v = f.Value();
    if (v.IsNull() || v.IsEmpty() || !v.IsDate()) return std::nullopt;
    try {
        return v.ToDate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct RowSlots {
    double values[kSlots];
    int32_t pulses[kSlots];
    int32_t status[kSlots];
};

// Copies slots [from, from + n) of the row into the channel from `first` on;
// false when they do not fit.
bool CopySlots(ChannelEntry& c, int first, const RowSlots& row, int from, int n, bool pulses) {
    // The bounds are all tested before the first slot is written, so a refused copy leaves the
    // channel as it was.
    if (first < 0 || from < 0 || n < 0 || from + n > kSlots) return false;
    if (static_cast<size_t>(first + n) > c.status.size()) return false;
    if (pulses ? static_cast<size_t>(first + n) > c.pulses.size() : static_cast<size_t>(first + n) > c.values.size())
        return false;
    for (int i = 0; i < n; ++i) {
        if (pulses)
            c.pulses[static_cast<size_t>(first + i)] = row.pulses[from + i];
        else
            c.values[static_cast<size_t>(first + i)] = row.values[from + i];
        c.status[static_cast<size_t>(first + i)] = row.status[from + i];
    }
    return true;
}

}  // namespace

// False is returned for one case alone, a value whose status cannot be read; a slot without a
// usable value is an ordinary missing one and returns true. The outputs are set to missing first,
// so both ways out leave 0 with the missing status.
bool ReadStoredSlot(const ado::Field& value, const ado::Field& status, bool damaged, bool integerValues, double& v,
                    int32_t& pulses, int32_t& st) {
    v = 0.0;
    pulses = 0;
    st = kStatusMissing;
    std::optional<double> number;
    try {
        number = value.Double();
    } catch (const std::exception&) {
        number.reset();  // a text that is no number counts as no value
    }
    // With integer values a fraction such as 12.5, or a number beyond INT32_MAX in size, counts as
    // no value, which also keeps the cast to pulses below in range.
    const bool ok =
        number && (!integerValues || (*number == std::floor(*number) && std::fabs(*number) <= INT32_MAX));
    if (!ok) return true;
    // The damage flag wins over the field, whose driver may already have turned the stored status
    // into some number.
    const std::optional<int32_t> word = damaged ? std::nullopt : StatusWord(status);
    if (!word) return false;
    v = integerValues ? 0.0 : *number;
    pulses = integerValues ? static_cast<int32_t>(*number) : 0;
    st = *word;
    return true;
}

namespace {

static_assert(std::tuple_size_v<decltype(IntervalRow::values)> == kSlots);

// Where an intervaldata result has its columns.
struct IntervalColumns {
    int rid = -1, chan = -1, gmt = -1, damage = -1;
    int value[kSlots], status[kSlots];

    // Throws for a column missing.
    explicit IntervalColumns(ado::Recordset& rs) {
        // Names are compared without regard to case, and the first match is taken. The positions
        // found are then reused for each row, which spares the search through the fields.
        auto look = [&](const std::string& name) {
            for (int i = 0; i < rs.FieldCount(); ++i)
                if (strcasecmp(rs.Fields(i).Name().c_str(), name.c_str()) == 0) return i;
            return -1;
        };
        auto find = [&](const std::string& name) {
            const int i = look(name);
            if (i < 0) throw com::Error(com::Code(0x800A0CC1), "Item cannot be found in the collection: " + name);
            return i;
        };
        // Which statuses are stored as no integer, where the select says (SQLite).
        damage = look("statusdamage");
        rid = find("rid");
        chan = find("logicalchan");
        gmt = find("gmt");
        for (int i = 0; i < kSlots; ++i) {
            value[i] = find(ValueColumn(i));
            status[i] = find(StatusColumn(i));
        }
    }
};

// The current row's slots into `row`; throws what the fields raise.
void ReadSlots(ado::Recordset& rs, const IntervalColumns& columns, bool integerValues, IntervalRow& row) {
    // Bit i of the damage column stands for slot i: a value of 5 marks slots 0 and 2. Without the
    // column, or with NULL in it, no slot is marked.
    const int64_t damaged =
        columns.damage < 0 ? 0 : static_cast<int64_t>(rs.Fields(columns.damage).Double().value_or(0));
    // One unreadable status clears this for the whole row; lay_row uses it to decide on the
    // warning, while the slot itself already reads as missing.
    row.statusesRead = true;
    for (int i = 0; i < kSlots; ++i)
        if (!ReadStoredSlot(rs.Fields(columns.value[i]), rs.Fields(columns.status[i]), damaged >> i & 1,
                            integerValues, row.values[i], row.pulses[i], row.status[i]))
            row.statusesRead = false;
}

}  // namespace

std::vector<IntervalRow> ReadIntervalRowsWhole(ado::Recordset& rs, bool integerValues) {
    std::vector<IntervalRow> rows;
    // An empty result returns before the columns are looked up, so a missing column raises an
    // error only when there are rows. Errors of the fields are left to the caller.
    if (rs.IsEOF()) return rows;
    const IntervalColumns columns(rs);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // A row without a date is one no read lays.
        const std::optional<double> gmt = DateOf(rs.Fields(columns.gmt));
        if (!gmt) continue;
        IntervalRow& row = rows.emplace_back();
        row.gmt = *gmt;
        ReadSlots(rs, columns, integerValues, row);
    }
    return rows;
}

HRESULT IntervalFetcher::lay_row(RequestedChannel& rc, const IntervalRow& row, IntervalDaySet& set,
                                 IntervalDaySet* second) {
    // The length in effect at the row's start.
    auto entry = rc.intervalLengths.upper_bound(row.gmt + kHalfSecond);
    // upper_bound gives the first length that starts after the row, so the one before it is in
    // effect. With 900 seconds from 0:00 and 3600 from 12:00, a row at 12:00 takes 3600, even if
    // its date falls a fraction of a second short, thanks to the half second. A row before the
    // first length has none and is passed over without an error.
    if (entry == rc.intervalLengths.begin()) return com::S_OK;
    --entry;
    if (!row.statusesRead && !damagedStatusWarned_) {
        damagedStatusWarned_ = true;
        std::string text;
        StringAppendPrintf(text,
                           "Recorder %s, channel %d: a status of the row at %s is no 32-bit number; its interval "
                           "reads as missing",
                           rc.recorderText.c_str(), rc.logicalchan, IsoDateText(row.gmt).c_str());
        context.log().log_message(kLogData, text, rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1, -1, -1);
    }
    // A result the row cannot be laid into fails the read once every other
    // row and result has its data.
    HRESULT refused = com::S_OK;
    if (!PlaceRow(rc, entry, row.gmt, row.values.data(), row.pulses.data(), row.status.data(), set, second))
        refused = refuse_row(rc, row.gmt);
    // The row is offered to the carry even when a result refused it, since the next window of the
    // walk may need its later slots.
    if (rowCarry) rowCarry->Keep(rc, row.gmt, row.values.data(), row.pulses.data(), row.status.data());
    return refused;
}

HRESULT IntervalFetcher::lay_rows_read_ahead(const std::vector<IntervalRow>& rows, const RowCarry::Key& key,
                                             const GmtWindow& window, IntervalDaySet& set,
                                             RequestedChannelSet& channels, IntervalDaySet* second) {
    const auto found = channels.find(key);
    if (found == channels.end()) return com::S_OK;
    HRESULT refused = com::S_OK;
    // A refused row does not end the loop, so the rows after it are still laid.
    for (const IntervalRow& row : rows)
        if (window.Holds(row.gmt)) refused = tessor::MaxOrNegative(refused, lay_row(found->second, row, set, second));
    return refused;
}

HRESULT IntervalFetcher::read_interval_rows(ado::Recordset* rs, IntervalDaySet& set, RequestedChannelSet& channels,
                                              IntervalDaySet* second) {
    if (channels.empty() || !rs || rs->IsEOF()) return com::S_OK;
    auto fail = [&](const std::exception& e, const char* action) {
        report_ado_error(context.log(), context.intervalConnection.Get(), action);
        return ResultOf(e);
    };
    std::optional<IntervalColumns> columns;
    try {
        columns.emplace(*rs);
    } catch (const std::exception& e) {
        return fail(e, "getting interval data field");
    }

    HRESULT refused = com::S_OK;
    // Rows and channels are merged in one pass, as both are ordered by recorder and channel. With
    // channels 1 and 3 of recorder 7 requested, a row of channel 2 moves the position to channel 3
    // and is skipped, and a row of channel 3 then matches. The position does not go back, so rows
    // out of order would be missed.
    auto current = channels.begin();
    for (; !rs->IsEOF();) {
        std::optional<int32_t> rid, chan;
        std::optional<double> gmt;
        try {
            rid = WholeNumber(rs->Fields(columns->rid), INT32_MIN, INT32_MAX);
            chan = WholeNumber(rs->Fields(columns->chan), INT16_MIN, INT16_MAX);
            gmt = DateOf(rs->Fields(columns->gmt));
        } catch (const std::exception& e) {
            return fail(e, "getting interval data key values");
        }
        // A row whose key or date cannot be read as such is skipped, not treated as a failure of
        // the read.
        bool place = rid && chan && gmt;
        if (place) {
            while (current != channels.end() && current->first.first < *rid) ++current;
            // The requested channels are used up, so no later row can match and the rest of the
            // recordset is left unread.
            if (current == channels.end()) break;
            if (current->first.first > *rid) place = false;
        }
        if (place) {
            while (current != channels.end() && current->first.first == *rid && current->first.second < *chan)
                ++current;
            if (current == channels.end()) break;
            // Stepping over the channels may have reached the next recorder, so the recorder is
            // compared again as well as the channel.
            if (current->first.first != *rid || current->first.second > *chan) place = false;
        }
        // Only a row some length is in effect at is read.
        if (place && current->second.intervalLengths.upper_bound(*gmt + kHalfSecond) !=
                         current->second.intervalLengths.begin()) {
            IntervalRow row;
            row.gmt = *gmt;
            try {
                ReadSlots(*rs, *columns, settings.integerValues, row);
            } catch (const std::exception& e) {
                return fail(e, "getting interval data values");
            }
            refused = tessor::MaxOrNegative(refused, lay_row(current->second, row, set, second));
        }
        try {
            rs->MoveNext();
        } catch (const std::exception& e) {
            return fail(e, "moving to next interval data record");
        }
    }
    return refused;
}

// Joins the new run with those of the same two lengths that it overlaps or touches: 0:00 to 1:00
// and 1:00 to 2:00 become 0:00 to 2:00. One pass is enough because runs already in a list built
// here do not touch each other, so a run passed over earlier cannot touch one absorbed later.
void AddLengthRun(std::vector<LengthRun>& runs, LengthRun run) {
    for (auto it = runs.begin(); it != runs.end();) {
        if (it->stored == run.stored && it->length == run.length && it->from <= run.to + kHalfSecond &&
            run.from <= it->to + kHalfSecond) {
            run.from = std::min(run.from, it->from);
            run.to = std::max(run.to, it->to);
            it = runs.erase(it);
        } else {
            ++it;
        }
    }
    runs.push_back(run);
}

void IntervalFetcher::log_undivided(RequestedChannel& rc, double from, double to, int32_t stored,
                                    int32_t length) {
    AddLengthRun(rc.undividedRuns, {from, to, stored, length});
}

void IntervalFetcher::log_undivided_runs(RequestedChannelSet& channels) {
    for (auto& [key, rc] : channels) {
        // The runs are taken off the channel, so the next read starts with an empty list, while
        // undividedLogged stays and remembers what was named.
        std::vector<LengthRun> runs = std::move(rc.undividedRuns);
        rc.undividedRuns.clear();
        // A joined run goes to the end of its list, so the runs need sorting before they are named
        // in time order.
        std::sort(runs.begin(), runs.end(), [](const LengthRun& a, const LengthRun& b) { return a.from < b.from; });
        for (const LengthRun& run : runs) {
            auto inside = [&run](const LengthRun& l) {
                return l.stored == run.stored && l.length == run.length && l.from <= run.from + kHalfSecond &&
                       run.to <= l.to + kHalfSecond;
            };
            // A run lying wholly within a named one stays silent: after 0:00 to 6:00, a run from
            // 2:00 to 3:00 adds no line, but one from 5:00 to 8:00 is logged and widens the named
            // run to 0:00 to 8:00.
            const bool named = std::any_of(rc.undividedLogged.begin(), rc.undividedLogged.end(), inside);
            if (named) continue;
            AddLengthRun(rc.undividedLogged, run);
            std::string text;
            StringAppendPrintf(text,
                               "Recorder %s, channel %d: the intervals from %s to %s are stored at %d seconds, a "
                               "length that neither divides the channel's %d seconds nor is a multiple of them; they "
                               "read as missing",
                               rc.recorderText.c_str(), rc.logicalchan, IsoDateText(run.from).c_str(),
                               IsoDateText(run.to).c_str(), run.stored, run.length);
            context.log().log_message(kLogData, text, rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1, -1,
                                      -1);
        }
    }
}

HRESULT IntervalFetcher::refuse_row(const RequestedChannel& rc, double gmt) {
    std::string text;
    StringAppendPrintf(text,
                       "Recorder %s, channel %d: the row at %s could not be laid into every result row that "
                       "takes it",
                       rc.recorderText.c_str(), rc.logicalchan, IsoDateText(gmt).c_str());
    context.log().log_message(kLogFailure, text, rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1, -1, -1);
    return com::E_FAIL;
}

bool IntervalFetcher::PlaceRow(RequestedChannel& rc, std::map<double, int32_t>::const_iterator entry, double gmt,
                                 const double* values, const int32_t* pulses, const int32_t* status,
                                 IntervalDaySet& set, IntervalDaySet* second) {
    RowSlots row{};
    std::copy(values, values + kSlots, row.values);
    std::copy(pulses, pulses + kSlots, row.pulses);
    std::copy(status, status + kSlots, row.status);
    double start = gmt;
    int slot = 0;
    bool laid = true;
    // Each pass handles the slots from slot up to reach, which share one length and cover the time
    // from start to end. For a row at 0:00 with 3600 seconds until 6:00 and 900 after, the first
    // pass takes slots 0 to 5; the second takes the other 18, which cover 4.5 hours and end at
    // 10:30.
    while (slot < kSlots) {
        const int32_t length = entry->second;
        // A length below one second gives the slots no time to lie at, so the rest of the row is
        // dropped without counting as refused.
        if (length < 1) return laid;
        const auto next = std::next(entry);
        int reach;
        double end;
        if (next == rc.intervalLengths.end()) {
            reach = kSlots;
            // Dates count in days, hence the division by the 86400 seconds of a day: 24 slots of
            // 900 seconds make 0.25.
            end = start + (kSlots - slot) * length / 86400.0;
        } else {
            const int32_t n = IntervalCount(next->first, start, length);
            if (slot + n >= kSlots + 1) {
                reach = kSlots;
                end = start + (kSlots - slot) * length / 86400.0;
            } else if (n < 0) {
                // The next length starts before this stretch does, so the stretch is empty and the
                // loop goes on to that length with the same slot and time.
                reach = slot;
                end = start;
            } else {
                reach = slot + n;
                end = next->first;
            }
        }
        auto give = [&](ResultChannel& result) {
            IntervalDaySet* target = result.secondSet ? second : &set;
            if (!target) return false;  // a second-set result, and no second set to take it
            for (int32_t index : result.channels) {
                ChannelEntry* c = target->get_channel(result.row, index, false);
                // Entries that are absent, take no part or have no length are passed over, which
                // is not a refusal.
                if (!c || !TakesPart(c->state) || c->intervallength.null || c->intervallength.value <= 0) continue;
                const bool other = c->intervallength.value != length;
                if (other && !rc.historyLengths) continue;
                // A spilled channel is loaded for the copy and saved after it.
                LoadedChannel loaded(*target, result.row, index, true);
                if (!loaded.ok()) return false;
                // A combined result of kind 2 takes the row once for each of its date ranges,
                // clipped to that range; a null bound leaves that side to the channel's and the
                // stretch's own limits.
                const bool byRange = rc.combined && result.kind == 2 && !result.dateRanges.empty();
                const size_t passes = byRange ? result.dateRanges.size() : 1;
                for (size_t p = 0; p < passes; ++p) {
                    double from = std::max(c->gmtStart, start), to = std::min(c->gmtEnd, end);
                    if (byRange) {
                        const NullableDateRange& r = result.dateRanges[p];
                        if (!r.start.null) from = std::max(from, r.start.value);
                        if (!r.end.null) to = std::min(to, r.end.value);
                    }
                    // What clipping leaves must be longer than half a second, which drops
                    // stretches outside the channel as well as slivers from rounded dates.
                    if (!(from + kHalfSecond < to)) continue;
                    if (other && !LengthsDivide(length, c->intervallength.value)) {
                        // Not in the channel's grid: those intervals read as missing.
                        log_undivided(rc, from, to, length, c->intervallength.value);
                        continue;
                    }
                    if (other) {
                        // A run of the length the history gives, laid into the channel's grid.
                        double slotValues[kSlots];
                        // Pulses are widened to doubles so that one grid routine serves both
                        // kinds; a 32-bit integer survives that exactly, and lround takes the
                        // result back.
                        for (int i = 0; i < kSlots; ++i)
                            slotValues[i] = settings.integerValues ? row.pulses[i] : row.values[i];
                        const SlotRun run{slotValues, row.status, slot, reach, length, start};
                        const bool sum = !c->uom.null && tk_unit_kind(c->uom.value) == 1;
                        // An interval outside the arrays refuses the run.
                        bool fits = true;
                        const bool laid = LayRunIntoGrid(
                            run, c->gmtStart, c->intervallength.value, sum, from, to,
                            [&](int32_t i, double v, int32_t s) {
                                const size_t at = static_cast<size_t>(i);
                                const size_t have = settings.integerValues ? c->pulses.size() : c->values.size();
                                if (i < 0 || at >= c->status.size() || at >= have) {
                                    // The callback has no result to return, so the flag carries
                                    // the refusal out. Intervals written before it stay in the
                                    // arrays, unlike in CopySlots, which writes nothing when it
                                    // refuses.
                                    fits = false;
                                    return;
                                }
                                if (settings.integerValues)
                                    c->pulses[at] = static_cast<int32_t>(std::lround(v));
                                else
                                    c->values[at] = v;
                                c->status[at] = s;
                            });
                        if (!laid || !fits) return false;
                        continue;
                    }
                    const int first = IntervalCount(from, c->gmtStart, length);
                    const int last = IntervalCount(to, c->gmtStart, length);
                    // The position in the row is counted from the stretch, not from the row's
                    // start, because earlier slots may have another length. In a stretch of 900
                    // seconds that begins at 6:00 with slot 6, a channel starting at 6:30 begins
                    // at slot 8.
                    const int rowSlot = slot + IntervalCount(from, start, length);
                    if (!CopySlots(*c, first, row, rowSlot, last - first, settings.integerValues)) return false;
                }
            }
            return true;
        };
        // A refused copy leaves that result without the row, not the others.
        if (rc.combined && !rc.combinedResults.empty())
            for (ResultChannel& r : rc.combinedResults) laid = give(r) && laid;
        // give stands before laid in the condition so that it runs even after an earlier result
        // refused the row; the other way round, the short circuit would skip it.
        for (ResultChannel& r : rc.cutResults) laid = give(r) && laid;
        // The row is finished when its slots are used up or no further length follows; otherwise
        // the next pass starts where this one ended.
        if (next == rc.intervalLengths.end() || reach >= kSlots) break;
        start = end;
        slot = reach;
        entry = next;
    }
    return laid;
}

}  // namespace intervals
