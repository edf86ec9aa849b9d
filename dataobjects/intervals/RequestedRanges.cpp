// The range rules planning applies to each recorder channel and to the
// ranges of account entries.
#include <cmath>
#include <limits>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

namespace {

// A bound moved down onto a multiple of `d`; a bound on a boundary, up to
// representation error, stays on it.
double SnapDown(double bound, double d) {
    // The quotient is nudged up by one representable step before the floor, so a boundary whose
    // division lands just under a whole number isn't pushed a full interval back. With d = 1/96
    // (900 seconds), 45000.26 gives 4320024.96, floors to 4320024 and returns 45000.25. `d` must
    // not be zero.
    return std::floor(std::nextafter(bound / d, std::numeric_limits<double>::infinity())) * d;
}

// Grows the range to cover both; a gap between the two becomes part of the result.
void Widen(double& start, double& end, double newStart, double newEnd) {
    start = std::min(start, newStart);
    end = std::max(end, newEnd);
}

}  // namespace

// Appends the account's channel select to `sql` and reserves result slots for the entry's ranges.
// Entries with the same id share one context, so their ranges can meet in the same rows. A range
// type outside 1 to 5 reserves nothing.
HRESULT FetchPlanner::add_account_channels(std::string& sql, FetchPlanEntry& entry, AccountContextMap& contexts,
                                                AccountRangeLinks& links, const char* database, bool local,
                                                IntervalDaySet& set) {
    return RunAtLocation(10035, [&]() -> HRESULT {
        AccountRangeContext& context = contexts.try_emplace(entry.id, entry.id).first->second;
        entry.account = &context;
        AppendChannelSelect(sql, entry.handle, database);
        StringAppendPrintf(sql, "where r.aid=%ld and active=1", entry.id);
        for (FetchPlanRange& range : entry.ranges) {
            if (range.type == 1) {
                register_range(context, 0, range.ids[2], range.calcRequest != 0, local, range.start, range.end, set);
            } else if (range.type >= 2 && range.type <= 5) {
                // The range and the context both keep this link's address, and the link points
                // back at the entry and its range. All of them must stay in place for as long as
                // the links are used.
                AccountRangeLink& link = links.emplace_back();
                link.entry = &entry;
                link.range = &range;
                range.links.push_back(&link);
                context.links.push_back(&link);
                register_range(context, 0, 1, true, local, range.start, range.end, set);
                // Records are kept per group and kind, so this second registration gets a row of
                // its own beside the kind 1 row.
                if (range.ids[2] == 21) register_range(context, 0, 3, true, local, range.start, range.end, set);
            }
        }
        return com::S_OK;
    });
}

// Finds or makes the row and channel for one range. A context has at most two rows per group and
// kind: one shared by the reusing ranges, one by the others. Reusing ranges also share a channel
// where they meet. Only the local or the GMT bounds are written, as `local` says.
void FetchPlanner::register_range(AccountRangeContext& context, int32_t group, int32_t kind, bool reuse,
                                       bool local, double start, double end, IntervalDaySet& set) {
    auto& records = context.ranges[{group, kind}];
    int32_t row = -1, channel = -1;
    if (reuse) {
        for (const auto& [recordStart, record] : records) {
            if (!record.reuse) continue;
            // The row is taken before the channel is tested, so a range that meets no channel
            // still lands in the shared row, with a new channel.
            row = record.row;
            const ChannelEntry* c = set.get_channel(record.row, record.channel, false);
            if (!c) continue;
            const double cs = local ? c->localStart : c->gmtStart;
            const double ce = local ? c->localEnd : c->gmtEnd;
            // Ranges that merely touch also join. With a channel over days 10 to 20, a request for
            // 20 to 25 widens it to 10 to 25, while one for 30 to 35 gets a new channel and the
            // row grows to 10 to 35.
            if (cs - kHalfSecond < end && ce + kHalfSecond > start) {
                channel = record.channel;
                break;
            }
        }
    } else {
        // Only the row is looked up here; `channel` stays -1, so each range registered without
        // reuse gets its own channel.
        for (const auto& [recordStart, record] : records)
            if (!record.reuse) {
                row = record.row;
                break;
            }
    }
    DayEntry* day = nullptr;
    if (row < 0) {
        row = set.get_day_count();
        day = set.get_day(row, true);
        day->state.Set(0);
        (local ? day->localStart : day->gmtStart) = start;
        (local ? day->localEnd : day->gmtEnd) = end;
    } else {
        day = set.get_day(row, false);
        if (local)
            Widen(day->localStart, day->localEnd, start, end);
        else
            Widen(day->gmtStart, day->gmtEnd, start, end);
    }
    if (channel < 0) {
        channel = set.get_channel_count(row);
        ChannelEntry* c = set.get_channel(row, channel, true);
        c->state.Set(0);
        (local ? c->localStart : c->gmtStart) = start;
        (local ? c->localEnd : c->gmtEnd) = end;
        // A joined channel needs no such step: it was found through records of the same kind.
        c->uom.Set(kind);
    } else {
        ChannelEntry* c = set.get_channel(row, channel, false);
        if (local)
            Widen(c->localStart, c->localEnd, start, end);
        else
            Widen(c->gmtStart, c->gmtEnd, start, end);
    }
    // A range that joined a channel is recorded too, so several records may name one channel.
    // Later lookups compare with the channel's widened bounds, not with the start kept here.
    records.emplace(start, AccountRangeRecord{reuse, row, channel});
}

// Works out the range to read for one channel row. False with `error` unset means the channel has
// no data end to start from; false with `error` set means a zone conversion failed. Both leave the
// range at 0. True doesn't promise a start before the end, since the effective period may lie
// outside the request.
bool FetchPlanner::resolve_channel_range(const ChannelRangeInputs& in, const RecorderChanFields& fields,
                                              double& start, double& end, bool& error) {
    start = 0;
    end = 0;
    error = false;
    double s = in.start, e = in.end;
    auto field = [&](RecorderChanFields::Column column) { return fields.Field(column); };
    if (in.startAtPreviousEnd) {
        NullableDate dataend = NullDate();
        if (auto f = field(RecorderChanFields::kDataend)) AdoFieldNullableDate(&*f, dataend, true, 0);
        if (dataend.null) {
            NullableLong chan = NullLong(), rid = NullLong();
            if (auto f = field(RecorderChanFields::kLogicalchan)) AdoFieldNullableLong(&*f, chan, true, -1);
            if (auto f = field(RecorderChanFields::kRid)) AdoFieldNullableLong(&*f, rid, true, -1);
            std::string text;
            tessor::StringPrintf(text,
                                 "Data end date is NULL for recorder '%s', channel %d.  Cannot start at previous end "
                                 "date.",
                                 in.recorder.c_str(), chan.value);
            context.log().log_message(kLogData, text, in.recorder.c_str(), rid.value, nullptr, 0, -1, -1, -1);
            return false;
        }
        double from = dataend.value;
        int32_t dst = -1;
        // The data end is held in GMT, so it is converted only for a local request. A missing zone
        // cache counts as a failed conversion.
        if (in.local && (!context.zones || !context.zones->GmtToLocal(dataend.value, &from, &dst, in.zone))) {
            error = true;
            return false;
        }
        s = from;
        // Data that already reach the requested end, to within half a second, give an empty range
        // instead of an inverted one: end 100 with data to 102 becomes 102 to 102.
        if (s + kHalfSecond >= e) e = s;
    }
    if (settings.effectivePeriodMode == 0) {
        NullableDate effStart = NullDate(-1.0), effEnd = NullDate(-1.0);
        if (auto f = field(RecorderChanFields::kEffStart)) AdoFieldNullableDate(&*f, effStart, true, -1.0);
        if (auto f = field(RecorderChanFields::kEffEnd)) AdoFieldNullableDate(&*f, effEnd, true, -1.0);
        for (int i = 0; i < 2; ++i) {
            const NullableDate& eff = i == 0 ? effStart : effEnd;
            if (eff.null) continue;
            double bound = eff.value;
            // The effective dates are local, the reverse of the data end, so here the GMT request
            // needs the conversion.
            if (!in.local && (!context.zones || !context.zones->LocalToGmt(eff.value, &bound, -1, in.zone, i == 1))) {
                error = true;
                return false;
            }
            // The effective period can only narrow the range, and it also applies to a start taken
            // from the previous data end.
            if (i == 0 && s < bound) s = bound;
            if (i == 1 && e > bound) e = bound;
        }
    }
    start = s;
    end = e;
    return true;
}

// Snaps the channel bounds to interval boundaries, then refits each row to its channels. Failures
// show only in the states set to -1; the return value is true in every case.
bool FetchPlanner::align_channel_ranges(IntervalDaySet& set) {
    for (int r = 0; r < set.get_day_count(); ++r) {
        DayEntry* day = set.get_day(r, false);
        if (!TakesPart(day->state)) continue;
        if (day->channels.empty()) {
            day->state.Set(-1);
            continue;
        }
        bool changed = false, reachedConversion = false, any = false;
        double earliest = 0, latest = 0, localStart = 0, localEnd = 0;
        int32_t startDst = -1, endDst = -1;
        for (int c = 0; c < static_cast<int>(day->channels.size()); ++c) {
            ChannelEntry& ch = day->channels[static_cast<size_t>(c)];
            if (!TakesPart(ch.state)) continue;
            const int32_t length = settings.forcedIntervalLength > 0
                                       ? settings.forcedIntervalLength
                                       : (ch.intervallength.null ? 0 : ch.intervallength.value);
            const double d = length / 86400.0;
            // Without a length there is no grid to snap to, and the division would be by zero; the
            // bounds stay as they are.
            if (d != 0) {
                const double newStart = SnapDown(ch.gmtStart, d);
                // The end moves down as well, so a partial last interval is dropped: at 900
                // seconds, 10:07 to 11:20 becomes 10:00 to 11:15.
                const double newEnd = SnapDown(ch.gmtEnd, d);
                const bool moved = ch.gmtStart - newStart > kHalfSecond || ch.gmtEnd - newEnd > kHalfSecond;
                ch.gmtStart = newStart;
                ch.gmtEnd = newEnd;
                // Shifts within half a second are stored but count as rounding. A real move makes
                // the interval count and the local bounds stale, so both are worked out again from
                // the snapped bounds.
                if (moved) {
                    changed = true;
                    if (!set.compute_interval_count(r, c, false, -1) || day->timeZone.null) {
                        ch.state.Set(-1);
                    } else {
                        reachedConversion = true;
                        if (!context.zones ||
                            !context.zones->GmtToLocal(ch.gmtStart, &ch.localStart, &ch.localStartDst,
                                                       day->timeZone.value) ||
                            !context.zones->GmtToLocal(ch.gmtEnd, &ch.localEnd, &ch.localEndDst, day->timeZone.value,
                                                       false, true))
                            ch.state.Set(-1);
                    }
                }
            }
            // Tested again because the steps above may have taken the channel out; its bounds must
            // not shape the row.
            if (!TakesPart(ch.state)) continue;
            if (!any || ch.gmtStart < earliest) {
                // Local time and its daylight flag travel with the GMT extreme. Comparing local
                // times separately could pick the wrong channel when clocks go back and local
                // hours repeat.
                earliest = ch.gmtStart;
                localStart = ch.localStart;
                startDst = ch.localStartDst;
            }
            if (!any || ch.gmtEnd > latest) {
                latest = ch.gmtEnd;
                localEnd = ch.localEnd;
                endDst = ch.localEndDst;
            }
            any = true;
        }
        // A row whose channels all dropped out keeps its state if one of them got as far as the
        // zone conversion.
        if (!any && !reachedConversion) {
            day->state.Set(-1);
        } else if (changed && any) {
            // The row is refitted, not just widened, so it may shrink to the channels that remain.
            day->gmtStart = earliest;
            day->gmtEnd = latest;
            day->localStart = localStart;
            day->localStartDst = startDst;
            day->localEnd = localEnd;
            day->localEndDst = endDst;
        }
    }
    return true;
}

// Changes every channel taking part to the forced length, including those with no length yet.
// Without a set or a positive forced length it does nothing.
void FetchPlanner::force_interval_length(IntervalDaySet* set) {
    if (!set || settings.forcedIntervalLength <= 0) return;
    for (int r = 0; r < set->get_day_count(); ++r) {
        DayEntry* day = set->get_day(r, false);
        if (!TakesPart(day->state)) continue;
        for (int c = 0; c < static_cast<int>(day->channels.size()); ++c) {
            const ChannelEntry& ch = day->channels[static_cast<size_t>(c)];
            if (!TakesPart(ch.state)) continue;
            if (!ch.intervallength.null && ch.intervallength.value == settings.forcedIntervalLength) continue;
            bool changed = false;
            set->change_interval_length(r, c, settings.forcedIntervalLength, false, day->timeZone.value, false,
                                        &changed);
        }
    }
}

}  // namespace intervals
