// The account step of a fetch: the member channels of an account added into
// the account's range channels (second set), then the demand value of each
// demand range of the account taken from them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "dataobjects/core/IntervalSeries.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/MissingIntervals.h"
#include "dataobjects/intervals/Planning.h"

namespace intervals {

namespace {

// The member's second-set channel added into the account channel over their overlap.
bool AddOverlap(ChannelEntry& account, const ChannelEntry& member) {
    // A null or non-positive length on either side gives false, since the index arithmetic below
    // divides time into intervals of that length.
    if (account.intervallength.null || member.intervallength.null || account.intervallength.value <= 0 ||
        member.intervallength.value <= 0)
        return false;
    const double from = std::max(account.gmtStart, member.gmtStart), to = std::min(account.gmtEnd, member.gmtEnd);
    // Ranges that share no more than half a second have nothing to add, which counts as success.
    if (!(from + kHalfSecond < to)) return true;
    const int32_t la = account.intervallength.value, lm = member.intervallength.value;
    // The overlap becomes index ranges in each channel's own arrays. With 900 s intervals, an
    // account starting at day 100.0 and a member at 100.25 overlap from account index 24 and
    // member index 0.
    const int tfrom = IntervalCount(from, account.gmtStart, la), tto = IntervalCount(to, account.gmtStart, la);
    const int sfrom = IntervalCount(from, member.gmtStart, lm), sto = IntervalCount(to, member.gmtStart, lm);
    if (tfrom < 0 || sfrom < 0 || static_cast<size_t>(tto) > account.values.size() ||
        static_cast<size_t>(sto) > member.values.size() || static_cast<size_t>(sto) > member.status.size())
        return false;
    // The merge takes unsigned status words, so the account's status goes through a copy that is
    // written back below, while its values are changed in place. The member is const and is merged
    // from copies.
    std::vector<uint32_t> ts(account.status.begin(), account.status.end());
    std::vector<double> sv(member.values.begin(), member.values.end());
    std::vector<uint32_t> ss(member.status.begin(), member.status.end());
    const bool ok = tessor::MergeIntervalSeries(account.values.data(), ts.data(), tfrom, tto, sv.data(), ss.data(),
                                                sfrom, sto, true, false, 1, 0);
    std::transform(ts.begin(), ts.end(), account.status.begin(), [](uint32_t c) { return static_cast<int32_t>(c); });
    return ok;
}

// The account step over one account context, step by step.
class AccountStep {
public:
    AccountStep(tessor::TimeZoneCache* zones, EngineLog& log, IntervalDaySet& second, RequestedChannelSet& channels,
                AccountStepState& state)
        : zones_(zones), log_(log), second_(second), channels_(channels), state_(state) {}

    void run(AccountRangeContext& ctx);

private:
    // Both conversions answer false when there is no zone cache, so callers treat a missing cache
    // like a failed conversion.
    bool to_local(double gmt, double* local, int32_t* dst, int32_t zone, bool end) const {
        return zones_ && zones_->GmtToLocal(gmt, local, dst, zone, false, end);
    }
    bool to_gmt(double local, double* gmt, int32_t dst, int32_t zone, bool end) const {
        return zones_ && zones_->LocalToGmt(local, gmt, dst, zone, end);
    }
    // The zone most of the members' rows are in, and the shortest member length.
    void choose_zone_and_length(AccountRangeContext& ctx);
    // The account's range channels take the context's zone and length.
    void lay_out_ranges(AccountRangeContext& ctx);
    // Members read in this batch are added in; one not read yet keeps the account open.
    void add_members(AccountRangeContext& ctx);
    // The demand value of a demand range.
    void demand_value(AccountRangeContext& ctx, AccountRangeLink& link);
    // The reusable range channel of `kind` that covers the range.
    const ChannelEntry* pick(const AccountRangeContext& ctx, const FetchPlanRange& range, int32_t kind) const;
    // Keyed by the channel's address, so entries must stay where they are for the whole fetch. A
    // channel not yet laid out counts as GMT.
    bool is_local(const ChannelEntry* c) const { return state_.localRanges.count(c) && state_.localRanges.at(c); }

    tessor::TimeZoneCache* zones_;
    EngineLog& log_;
    IntervalDaySet& second_;
    RequestedChannelSet& channels_;
    AccountStepState& state_;
};

// Runs once per batch until the account is complete. Layout comes before adding, because members
// are added only to range channels that already have arrays, and demand values wait until no
// member is outstanding.
void AccountStep::run(AccountRangeContext& ctx) {
    // Assumed complete until add_members finds a member still to be read and sets it back to 0,
    // which makes the next batch run this account again.
    ctx.done = 1;
    if (ctx.intervalLength.value == 0 || ctx.timeZone.value == -1) choose_zone_and_length(ctx);
    lay_out_ranges(ctx);
    add_members(ctx);
    if (!ctx.done) return;
    for (AccountRangeLink* link : ctx.links) {
        FetchPlanRange* range = link ? link->range : nullptr;
        // Only types 2 to 5 carry a demand value; a type 1 range just has its channel filled.
        if (!range || range->type < 2 || range->type > 5) continue;
        demand_value(ctx, *link);
    }
}

void AccountStep::choose_zone_and_length(AccountRangeContext& ctx) {
    std::map<int32_t, int> rowsByZone;
    int32_t shortest = 0;
    for (auto& [key, member] : ctx.members) {
        const auto found = channels_.find(key);
        if (found == channels_.end()) continue;
        for (ResultChannel& r : found->second.cutResults) {
            if (!r.secondSet) continue;
            const DayEntry* day = second_.get_day(r.row, false);
            if (!day) continue;
            // Each second-set result channel casts one vote for the zone of its row; a row without
            // a zone votes for -1, the same value that marks the context's zone as not chosen.
            ++rowsByZone[day->timeZone.null ? -1 : day->timeZone.value];
            for (int32_t index : r.channels) {
                const ChannelEntry* c = second_.get_channel(r.row, index, false);
                if (c && !c->intervallength.null && c->intervallength.value > 0 &&
                    (shortest == 0 || c->intervallength.value < shortest))
                    shortest = c->intervallength.value;
            }
        }
    }
    int best = 0;
    for (const auto& [zone, n] : rowsByZone)
        if (n > best) {  // a tie keeps the smaller zone id
            best = n;
            ctx.timeZone.Set(zone);
        }
    if (shortest > 0) ctx.intervalLength.Set(shortest);
}

void AccountStep::lay_out_ranges(AccountRangeContext& ctx) {
    const int32_t zone = ctx.timeZone.value;
    for (auto& [key, records] : ctx.ranges)
        for (auto& [start, record] : records) {
            DayEntry* day = second_.get_day(record.row, false);
            ChannelEntry* c = second_.get_channel(record.row, record.channel, false);
            // A channel that already has values was laid out in an earlier batch. Filling it again
            // would wipe the member sums collected so far.
            if (!day || !c || !TakesPart(day->state) || !TakesPart(c->state) || !c->values.empty()) continue;
            // A range registered in local time has no GMT bounds yet.
            if (!state_.localRanges.count(c)) state_.localRanges[c] = c->gmtStart == 0 && c->localStart != 0;
            day->timeZone.Set(zone);
            c->intervallength.Set(ctx.intervalLength.value);
            bool ok = true;
            // Zero stands for an unset bound, and whichever of the GMT and local bounds is missing
            // is derived from the other. Once one conversion fails, ok stays false and the
            // remaining ones are skipped.
            auto fill = [&](double& gmt, double& local, int32_t& dst, bool end) {
                if (gmt == 0 && local != 0) ok = ok && to_gmt(local, &gmt, dst, zone, end);
                if (local == 0 && gmt != 0) ok = ok && to_local(gmt, &local, &dst, zone, end);
            };
            fill(day->gmtStart, day->localStart, day->localStartDst, false);
            fill(day->gmtEnd, day->localEnd, day->localEndDst, true);
            if (!ok) {
                day->state.Set(-1);
                continue;
            }
            fill(c->gmtStart, c->localStart, c->localStartDst, false);
            fill(c->gmtEnd, c->localEnd, c->localEndDst, true);
            // The interval count follows from the bounds and length set above, so it comes after
            // them. Values then start at 0 with missing status, ready for members to be added.
            if (!ok || !second_.compute_interval_count(record.row, record.channel, false, -1) ||
                !second_.fill_channel(record.row, record.channel, 0.0, 0, kStatusMissing, false))
                c->state.Set(-1);
        }
}

void AccountStep::add_members(AccountRangeContext& ctx) {
    for (const auto& [key, member] : ctx.members) {
        const auto found = channels_.find(key);
        // The merged set outlives the batch, so a member read earlier is not added twice when an
        // open account is run again. The context is part of the key because one channel may belong
        // to several accounts.
        if (found == channels_.end() || state_.merged.count({&ctx, key})) continue;
        if (found->second.state < kFetchRead) {
            ctx.done = 0;
            continue;
        }
        // Past the read state the second-set arrays are freed, so there is nothing left to add;
        // such a member does not hold the account open.
        if (found->second.state > kFetchRead) continue;
        for (ResultChannel& r : found->second.cutResults) {
            if (!r.secondSet) continue;
            for (int32_t index : r.channels) {
                const ChannelEntry* m = second_.get_channel(r.row, index, false);
                if (!m || !TakesPart(m->state)) continue;
                for (auto& [rk, records] : ctx.ranges)
                    for (auto& [start, record] : records) {
                        ChannelEntry* a = second_.get_channel(record.row, record.channel, false);
                        if (a && TakesPart(a->state) && !a->values.empty()) AddOverlap(*a, *m);
                    }
            }
        }
        state_.merged.insert({&ctx, key});
    }
}

const ChannelEntry* AccountStep::pick(const AccountRangeContext& ctx, const FetchPlanRange& range,
                                      int32_t kind) const {
    const auto found = ctx.ranges.find({0, kind});
    if (found == ctx.ranges.end()) return nullptr;
    // Records are ordered by range start, so of several covering channels the one starting
    // earliest is taken. Bounds are compared in the clock the channel was registered in, with half
    // a second of tolerance.
    for (const auto& [start, record] : found->second) {
        if (!record.reuse) continue;
        const ChannelEntry* c = second_.get_channel(record.row, record.channel, false);
        if (!c || !TakesPart(c->state) || c->values.empty()) continue;
        const bool local = is_local(c);
        const double s = local ? c->localStart : c->gmtStart, e = local ? c->localEnd : c->gmtEnd;
        if (s <= range.start + kHalfSecond && e >= range.end - kHalfSecond) return c;
    }
    return nullptr;
}

void AccountStep::demand_value(AccountRangeContext& ctx, AccountRangeLink& link) {
    const FetchPlanRange& range = *link.range;
    const int32_t zone = ctx.timeZone.value;
    const int32_t code = range.ids[2];
    // Code 21 combines the channels of kinds 1 and 3, code 2 uses kind 1 alone, and other codes
    // name their kind directly. The pair must start together, or the value is refused with status
    // -1.
    const ChannelEntry* first = pick(ctx, range, code == 2 || code == 21 ? 1 : code);
    const ChannelEntry* third = code == 21 ? pick(ctx, range, 3) : nullptr;
    if (!first || (code == 21 && (!third || std::fabs(third->gmtStart - first->gmtStart) > kHalfSecond))) {
        link.status = -1;
        return;
    }
    const bool windowed = range.type == 3 || range.type == 5;
    if (windowed && range.windows.empty()) {
        // Without daily windows no interval can be counted: say so rather
        // than give a value of nothing.
        log_.log_message(kLogData, "Demand range of account " + std::to_string(ctx.accountId) +
                                       " has no daily time windows; no demand value is given",
                         nullptr, -1, nullptr, 0, -1, -1, -1);
        link.status = -1;
        return;
    }
    double from = range.start, to = range.end;
    // A range matched in local time has local bounds, while the channel arrays are indexed from
    // gmtStart, so the bounds are converted first.
    if (is_local(first) && (!to_gmt(range.start, &from, range.startDst, zone, false) ||
                            !to_gmt(range.end, &to, range.endDst, zone, true))) {
        link.status = -1;
        return;
    }
    // The range's own demand interval takes precedence; below 1 it falls back to the context's
    // length.
    const int32_t length = range.intervalLength >= 1 ? range.intervalLength : ctx.intervalLength.value;
    const int32_t own = first->intervallength.value;
    if (length <= 0 || own <= 0) {
        link.status = -1;
        return;
    }
    std::vector<double> demands;
    const double step = length / 86400.0;
    LocalClock clock(zones_, zone);
    bool unknownTime = false;
    // Only whole demand intervals count: with 1800 s over 75 minutes there are two, and the last
    // 15 minutes are dropped. The half second absorbs rounding from the repeated addition of step.
    for (double t = from; t + step <= to + kHalfSecond; t += step) {
        if (windowed) {
            double local = 0;
            // One time that cannot be converted voids the whole value, as a maximum or average
            // over part of the range would mislead.
            if (!clock.ToLocal(t, &local)) {
                unknownTime = true;
                break;
            }
            if (!InDailyWindows(range, local, local + step)) continue;
        }
        auto sum = [&](const ChannelEntry* c) {
            // Clamping lets intervals outside the channel contribute nothing. With 900 s values
            // and an 1800 s demand interval one hour after gmtStart, a is 4 and b is 6, so values
            // 4 and 5 are summed. The length of the first channel serves the third too, as both
            // take theirs from the context.
            const int a = std::max(0, IntervalCount(t, c->gmtStart, own));
            const int b = std::min(static_cast<int>(c->values.size()), IntervalCount(t + step, c->gmtStart, own));
            double s = 0;
            for (int i = a; i < b; ++i) s += c->values[static_cast<size_t>(i)];
            return s;
        };
        const double s1 = sum(first);
        // The pair is summed over the interval first and combined as the root of the squares
        // after: sums of 3 and 4 give 5.
        demands.push_back(third ? std::sqrt(s1 * s1 + sum(third) * sum(third)) : s1);
    }
    if (demands.empty() || unknownTime) {
        link.status = -1;
        return;
    }
    double value;
    if (range.type == 2 || range.type == 3) {
        value = *std::max_element(demands.begin(), demands.end());
    } else {
        // Types 4 and 5 average the N largest demands, with N held between 1 and the number
        // available; the empty case has already returned, so the bounds are valid. Demands 5, 9
        // and 7 with a count of 2 give (9 + 7) / 2 = 8.
        const size_t n = std::clamp<size_t>(static_cast<size_t>(std::max(range.count, 1)), 1, demands.size());
        std::partial_sort(demands.begin(), demands.begin() + static_cast<std::ptrdiff_t>(n), demands.end(),
                          std::greater<double>());
        double total = 0;
        for (size_t i = 0; i < n; ++i) total += demands[i];
        value = total / static_cast<double>(n);
    }
    // For these codes the sum over one interval becomes an hourly rate: 5 in 900 s gives 20. Other
    // codes keep the plain sum.
    if (code == 2 || code == 21) value *= 3600.0 / length;
    link.value.Set(value);
}

}  // namespace

// Called with the same state for successive batches; finished accounts are skipped, so their
// values are not computed again.
void IntervalFetcher::calculate_source_sinks(IntervalDaySet& second, RequestedChannelSet& channels,
                                               AccountContextMap& accounts, AccountStepState& state) {
    AccountStep step(context.zones, context.log(), second, channels, state);
    for (auto& [aid, ctx] : accounts)
        if (!ctx.done) step.run(ctx);
}

}  // namespace intervals
