// The comparison run: every member channel of each group in a type-0
// sub-engine of its own, summed into the lines within their windows; then
// the difference lines.
#include "dataobjects/calc/Comparison.h"

#include <algorithm>
#include <memory>
#include <string>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/core/EngineValues.h"

namespace tessor {

namespace {

using DayArrays = std::vector<std::vector<std::vector<double>>>;

// A cell no group has written yet gets its initial code replaced, while a written cell keeps its
// bits and gains the preliminary one. The value is left alone, so what other groups added to it
// stays.
void MarkPreliminary(StatusCell& cell) {
    if (!cell.set) {
        cell.code = DBOISC_PRELIMINARYDATA;
        cell.set = true;
    } else {
        cell.code |= DBOISC_PRELIMINARYDATA;
    }
}

// The code of a difference: both operands' and the cell's own, plus its
// preliminary mark. A cell not yet set holds only its initial "missing",
// which no group said.
void SetDifferenceCode(StatusCell& cell, const StatusCell& a, const StatusCell& b, bool withOwn) {
    // withOwn is for lines that grow group by group, where codes left by earlier groups must
    // survive. A line computed once passes false, so its former code is dropped and only the
    // preliminary mark carries over.
    std::uint32_t code = a.code | b.code | (withOwn && cell.set ? cell.code : 0u);
    if (cell.preliminary) code |= DBOISC_PRELIMINARYDATA;
    cell.code = code;
    cell.set = true;
}

}  // namespace

// A negative result means the run stopped. COMPARISON_WARNINGS and COMPARISON_FAILURES are
// returned with the lines filled, in the second case without the groups or windows that failed.
HRESULT CalculateDaysEngine::calculate_comparison(CalculationStore* store, double dtstart, double dtend,
                                                  int locale_) {
    HRESULT hr = set_calc_range(dtstart, dtend, locale_);
    if (hr < 0) return hr;
    if (comparison_.spec.empty() || num_comparisons_ == 0) {
        add_message(kPriorityError, "Cannot calculate comparison without comparison specifier");
        return DBO_E_NO_CHAN_SPEC;
    }
    add_message(kPriorityTrace, "Calculating comparison");
    // A forced length wins over the default one: forced -1 with default 900 gives 900, and forced
    // 300 with default 900 gives 300.
    const int L = force_interval_length > 0 ? force_interval_length : default_interval_length;
    // The engine's own setting comes first, locale 0 then overrides it with 0, and the default is
    // asked only if the setting is still negative.
    int S = does_dst_ >= 0 ? does_dst_ : -1;
    if (locale_ == 0) S = 0;
    if (S < 0) S = default_does_dst_;
    if (L < 1) {
        add_message(kPriorityError, "Unknown interval length for comparison");
        return DBO_E_INVALID_ILEN;
    }
    if (S < 0) {
        add_message(kPriorityError, "Unknown DST setting for comparison");
        return DBO_E_DOES_DST_UNKNOWN;
    }
    does_dst_ = S;
    // All lines share one length. The sums and differences below rely on this, since they combine
    // lines by interval index without converting.
    line_interval_lengths_.assign(static_cast<std::size_t>(num_comparisons_), L);
    HRESULT result = com::S_OK;
    if (S == 2) {
        add_message(kPriorityWarning, "Comparing recorders with mixed DST settings");
        result = COMPARISON_WARNINGS;
    }
    hr = prepare_days();
    result = MaxOrNegative(result, hr);
    if (hr < 0) return hr;

    // p is the intervals in an hour and q those in a 24-hour day: L = 900 gives p = 4 and q = 96.
    const auto p = static_cast<std::size_t>(3600 / L), q = 24 * p;
    const auto lines = static_cast<std::size_t>(num_comparisons_);
    // Per kind-2 line and day: the operands' values after the previous group (a, then b).
    DayArrays previous(lines), previousExtra(lines);
    for (std::size_t l = 0; l < lines; ++l) {
        // Slots 0 to q-1 hold operand a and slots q to 2q-1 operand b, so 15-minute data takes
        // 192. Starting from zero makes the first group's change equal to its whole sum. The
        // repeated hour has its own array, filled only on days of type 3 and left empty on others.
        previous[l].assign(num_days_, std::vector<double>(2 * q, 0.0));
        previousExtra[l].resize(num_days_);
        for (std::size_t d = 0; d < num_days_; ++d)
            if (day_dst_type_[d] == 3) previousExtra[l][d].assign(2 * p, 0.0);
    }
    // This discards the channel lists of an earlier run, so a pointer from FindIncludedChannel
    // must not be kept across runs.
    included_channels_.assign(lines, {});

    std::vector<std::unique_ptr<CalculateDaysEngine>> subs;
    for (const auto& [key, members] : comparison_.groups) {
        if (result < 0) break;
        const int m = static_cast<int>(members.size());
        // The sub-engines are a pool shared by the groups. It grows to the largest group so far,
        // so a smaller group leaves some unused at the end, still holding an earlier group's
        // results; only the first m may be read.
        while (static_cast<int>(subs.size()) < m) {
            auto sub = std::make_unique<CalculateDaysEngine>(connection_, time_zones_, DBO_CALC_AGG, schema_version_,
                                                             SubEngineLogCallback, this);
            sub->log_messages(1);
            sub->default_cid = default_cid;
            sub->default_aid = default_aid;
            sub->default_rid = default_rid;
            // The members must have the lines' interval length, because their cells are added to
            // the lines index by index.
            sub->force_interval_length = L;
            sub->channel_specifier_mode = 1;
            subs.push_back(std::move(sub));
        }
        HRESULT group = com::S_OK;
        // Each member is set even after one has failed, so that the messages of all of them are
        // collected. A failure then keeps the whole group from being computed.
        for (int j = 0; j < m; ++j) {
            const ComparisonMember& member = members[static_cast<std::size_t>(j)];
            std::string spec;
            StringPrintf(spec, "%d.%d", member[1], member[2]);
            const HRESULT set = subs[static_cast<std::size_t>(j)]->set_aggregate(spec.c_str());
            append_messages(*subs[static_cast<std::size_t>(j)]);
            if (set < 0) group = set;
        }
        // Computing stops at the first member that fails, since a group is added only when all its
        // members have run.
        for (int j = 0; j < m && group >= 0; ++j) {
            CalculateDaysEngine& sub = *subs[static_cast<std::size_t>(j)];
            group = comparison_member_run ? comparison_member_run(sub, store, dtstart, dtend, locale_)
                                          : sub.full_calculate(store, dtstart, dtend, locale_, false);
            append_messages(sub);
        }
        // A failed group adds nothing to the lines, and the run goes on with the next group. Its
        // result is then reported as COMPARISON_FAILURES unless something worse follows.
        if (group < 0) {
            result = MaxOrNegative(result, COMPARISON_FAILURES);
            continue;
        }
        // Lines are indexed by entry number while their arrays are sized by num_comparisons_, so
        // the two counts must agree before a group is added.
        if (comparison_.entries.size() != lines) {
            result = DBO_E_FAIL;
            break;
        }
        if (!AddComparisonGroup(key, subs, m, result, previous, previousExtra)) result = DBO_E_FAIL;
    }
    // The kind-1 lines have to wait until the last group is in. They are also computed after
    // COMPARISON_FAILURES, from the groups that succeeded.
    if (result >= 0) DifferenceLines();
    subs.clear();

    if (result < 0)
        add_message(kPriorityError, "Failure calculating comparison");
    else if (result == COMPARISON_FAILURES)
        add_message(kPriorityError, "Failures occurred while calculating comparison");
    else if (result == COMPARISON_WARNINGS)
        add_message(kPriorityWarning, "Warnings occurred while calculating comparison");
    else
        add_message(kPriorityTrace, "Completed calculating comparison");
    return result;
}

bool CalculateDaysEngine::AddComparisonGroup(int key, const std::vector<std::unique_ptr<CalculateDaysEngine>>& subs,
                                             int members, HRESULT& result, DayArrays& previous,
                                             DayArrays& previousExtra) {
    const int L = line_interval_lengths_.empty() ? 0 : line_interval_lengths_[0];
    const int p = 3600 / L, q = 24 * p;
    const std::vector<ComparisonMember>& group = comparison_.groups.at(key);
    // A member's line-0 cell; one the sub-engine lacks counts as missing.
    const StatusCell missingCell{DBOISC_MISSING, true, false};
    // The answer can refer to missingCell, so it must not be kept beyond this call.
    auto cellOf = [&](int j, std::size_t d, int k) -> const StatusCell& {
        const CalculateDaysEngine& s = *subs[static_cast<std::size_t>(j)];
        if (s.status_.empty() || d >= s.status_[0].size() || static_cast<std::size_t>(k) >= s.status_[0][d].size())
            return missingCell;
        return s.status_[0][d][static_cast<std::size_t>(k)];
    };
    // Gives 0 where the sub-engine has no value, so adding it leaves the sum unchanged.
    auto valueOf = [&](int j, std::size_t d, int k) {
        const CalculateDaysEngine& s = *subs[static_cast<std::size_t>(j)];
        if (s.values_.empty() || d >= s.values_[0].size() || static_cast<std::size_t>(k) >= s.values_[0][d].size())
            return 0.0;
        return s.values_[0][d][static_cast<std::size_t>(k)];
    };
    // The repeated hour counts only when both its codes and its values have exactly p cells, which
    // lets the loops below index them without further checks.
    auto hasExtra = [&](int j, std::size_t d) {
        const CalculateDaysEngine& s = *subs[static_cast<std::size_t>(j)];
        return !s.extra_status_.empty() && d < s.extra_status_[0].size() &&
               static_cast<int>(s.extra_status_[0][d].size()) == p && static_cast<int>(s.extra_values_[0][d].size()) == p;
    };

    // The entries are walked in index order, so a kind-2 line sees this group's share of its
    // operands only if they stand before it in the list.
    for (std::size_t l = 0; l < comparison_.entries.size() && result >= 0; ++l) {
        const ComparisonEntry& entry = comparison_.entries[l];
        if (entry.kind == 2) {
            if (entry.operand_a < 0 || entry.operand_b < 0 || entry.operand_a >= num_comparisons_ ||
                entry.operand_b >= num_comparisons_)
                continue;
            const auto a = static_cast<std::size_t>(entry.operand_a), b = static_cast<std::size_t>(entry.operand_b);
            for (std::size_t d = 0; d < num_days_; ++d) {
                std::vector<double>& prev = previous[l][d];
                for (int k = 0; k < q; ++k) {
                    const auto i = static_cast<std::size_t>(k);
                    SetDifferenceCode(status_[l][d][i], status_[a][d][i], status_[b][d][i], true);
                    // The change this group made to a, less the change it made to b, and only a
                    // positive result is added. If group 1 brings a to 8 and b to 3, the line gets
                    // 5. If group 2 brings them to 10 and 9, the change is 2 - 6 = -4 and the line
                    // stays at 5, where a plain difference would give 1.
                    const double delta = (values_[a][d][i] - prev[i]) - (values_[b][d][i] - prev[q + i]);
                    if (delta > 0) values_[l][d][i] += delta;
                    // The operands are remembered even when nothing was added, so the next group
                    // is measured from its own starting point.
                    prev[i] = values_[a][d][i];
                    prev[q + i] = values_[b][d][i];
                }
                std::vector<double>& prevExtra = previousExtra[l][d];
                if (prevExtra.empty() || extra_values_[l][d].empty()) continue;
                for (int k = 0; k < p; ++k) {
                    const auto i = static_cast<std::size_t>(k);
                    SetDifferenceCode(extra_status_[l][d][i], extra_status_[a][d][i], extra_status_[b][d][i], true);
                    const double delta = (extra_values_[a][d][i] - prevExtra[i]) -
                                         (extra_values_[b][d][i] - prevExtra[p + i]);
                    if (delta > 0) extra_values_[l][d][i] += delta;
                    prevExtra[i] = extra_values_[a][d][i];
                    prevExtra[p + i] = extra_values_[b][d][i];
                }
            }
            continue;
        }
        if (entry.kind != 0) continue;
        if (l >= included_channels_.size()) return false;
        // The windows are keyed by group, and one member may have several. Each window adds its
        // own share to the line and makes its own entry in the channel list.
        const auto [first, last] = entry.windows.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const ComparisonWindow& w = it->second;
            // A window that names no member of the group, or has another mode, is skipped and
            // reported as a failure, while the line's other windows still count.
            if (w.member < 0 || w.member >= members || (w.mode != 0 && w.mode != 1)) {
                result = MaxOrNegative(result, COMPARISON_FAILURES);
                continue;
            }
            int from = 0, to = q;
            // Mode 0 takes the whole day, mode 1 the seconds given, with the end exclusive.
            // Division rounds down: at L = 900 a start of 1000 gives interval 1, and an end of
            // 2000 gives 2, so only the interval from 900 to 1800 is taken.
            if (w.mode == 1) {
                from = std::clamp(w.start_second / L, 0, q);
                to = std::clamp(w.end_second / L, 0, q);
            }
            const ComparisonMember& who = group[static_cast<std::size_t>(w.member)];
            IncludedChannel channel{who[0], who[1], who[2], std::vector<std::array<int, 2>>(num_days_, {0, 0})};
            for (std::size_t d = 0; d < num_days_; ++d) {
                const int type = day_dst_type_[d];
                const double date = day_dates_[d];
                for (int k = from; k < to; ++k) {
                    // A day of type 2 has no hour from 2:00 to 3:00, so at 15 minutes cells 8 to
                    // 11 are passed over and neither summed nor counted as missing.
                    if (type == 2 && k >= 2 * p && k < 3 * p) continue;
                    // One missing member drops the interval for the whole group, so that lines of
                    // the same group are compared over the same intervals. The cell is then marked
                    // preliminary instead of growing.
                    bool groupMissing = false;
                    for (int j = 0; j < members && !groupMissing; ++j)
                        groupMissing = (cellOf(j, d, k).code & DBOISC_MISSING) != 0;
                    const StatusCell& own = cellOf(w.member, d, k);
                    if (own.code & DBOISC_MISSING) {
                        // Counts this channel's own gaps, whatever the rest of the group has: slot
                        // 0 for the whole window, slot 1 for those the event windows contain.
                        ++channel.missing[d][0];
                        if (w.events.contains(date, k * L, (k + 1) * L)) ++channel.missing[d][1];
                    }
                    StatusCell& cell = status_[l][d][static_cast<std::size_t>(k)];
                    if (groupMissing) {
                        MarkPreliminary(cell);
                    } else {
                        // The window's member is one of those tested above, so the code merged
                        // here never carries the missing bit.
                        cell.merge_code(own.code);
                        values_[l][d][static_cast<std::size_t>(k)] += valueOf(w.member, d, k);
                    }
                }
                // The repeated hour is taken whole or not at all: the window must begin by 2:00
                // and reach past it. At 15 minutes that means from at most 8 and to at least 9.
                if (type != 3 || from > 2 * p || to <= 2 * p || extra_values_[l][d].empty()) continue;
                const CalculateDaysEngine& ownSub = *subs[static_cast<std::size_t>(w.member)];
                for (int k = 0; k < p; ++k) {
                    const auto i = static_cast<std::size_t>(k);
                    bool groupMissing = false;
                    for (int j = 0; j < members && !groupMissing; ++j)
                        groupMissing = !hasExtra(j, d) ||
                                       (subs[static_cast<std::size_t>(j)]->extra_status_[0][d][i].code & DBOISC_MISSING);
                    // Only a repeated hour that is present can add to the counts. A member without
                    // one still makes the group missing through the test above.
                    if (hasExtra(w.member, d) && (ownSub.extra_status_[0][d][i].code & DBOISC_MISSING)) {
                        ++channel.missing[d][0];
                        if (w.events.contains(date, 3600, 7200)) ++channel.missing[d][1];
                    }
                    StatusCell& cell = extra_status_[l][d][i];
                    if (groupMissing) {
                        MarkPreliminary(cell);
                    } else {
                        cell.merge(ownSub.extra_status_[0][d][i]);
                        extra_values_[l][d][i] += ownSub.extra_values_[0][d][i];
                    }
                }
            }
            // Channels are listed in the order the groups and windows were handled, and that
            // position is the channel index the getters below take.
            included_channels_[l].push_back(std::move(channel));
        }
    }
    return true;
}

// Fills the kind-1 lines by plain subtraction, so unlike kind 2 they can go negative. An operand
// that is itself a kind-1 line must have a lower index, or it is read before it has been computed.
void CalculateDaysEngine::DifferenceLines() {
    for (std::size_t l = 0; l < comparison_.entries.size() && l < values_.size(); ++l) {
        const ComparisonEntry& entry = comparison_.entries[l];
        if (entry.kind != 1 || entry.operand_a < 0 || entry.operand_b < 0 || entry.operand_a >= num_comparisons_ ||
            entry.operand_b >= num_comparisons_)
            continue;
        const auto a = static_cast<std::size_t>(entry.operand_a), b = static_cast<std::size_t>(entry.operand_b);
        for (std::size_t d = 0; d < num_days_; ++d) {
            for (std::size_t i = 0; i < values_[l][d].size(); ++i) {
                // The value is assigned rather than added to, so the cell's earlier code is left
                // out as well.
                SetDifferenceCode(status_[l][d][i], status_[a][d][i], status_[b][d][i], false);
                values_[l][d][i] = values_[a][d][i] - values_[b][d][i];
            }
            for (std::size_t i = 0; i < extra_values_[l][d].size(); ++i) {
                SetDifferenceCode(extra_status_[l][d][i], extra_status_[a][d][i], extra_status_[b][d][i], false);
                extra_values_[l][d][i] = extra_values_[a][d][i] - extra_values_[b][d][i];
            }
        }
    }
}

// Gives null for an index out of range, and for every line before the first comparison run, when
// no lists exist. The pointer leads into the engine's own list.
const IncludedChannel* CalculateDaysEngine::FindIncludedChannel(int line, int channel) const {
    if (line < 0 || channel < 0 || line >= get_num_lines() || static_cast<std::size_t>(line) >= included_channels_.size())
        return nullptr;
    const auto& list = included_channels_[static_cast<std::size_t>(line)];
    return static_cast<std::size_t>(channel) < list.size() ? &list[static_cast<std::size_t>(channel)] : nullptr;
}

// Only kind-0 lines collect channels, so a difference line gives 0 here.
int CalculateDaysEngine::get_num_included_channels(int line) const {
    if (line < 0 || line >= get_num_lines() || static_cast<std::size_t>(line) >= included_channels_.size()) return 0;
    return static_cast<int>(included_channels_[static_cast<std::size_t>(line)].size());
}

int CalculateDaysEngine::get_included_channel_aid(int line, int channel) const {
    const IncludedChannel* c = FindIncludedChannel(line, channel);
    return c ? c->aid : -1;
}

int CalculateDaysEngine::get_included_channel_rid(int line, int channel) const {
    const IncludedChannel* c = FindIncludedChannel(line, channel);
    return c ? c->rid : -1;
}

int CalculateDaysEngine::get_included_channel_number(int line, int channel) const {
    const IncludedChannel* c = FindIncludedChannel(line, channel);
    return c ? c->channel_number : -1;
}

// comptime 0 gives all missing intervals in the channel's window, 1 only those inside event
// windows, both including the repeated hour. The -1 for a bad index stays distinct from 0, which
// means nothing was missing.
int CalculateDaysEngine::get_num_included_channel_missing_intervals(int line, int channel, int day, int comptime) const {
    const IncludedChannel* c = FindIncludedChannel(line, channel);
    if (!c || comptime < 0 || comptime > 1 || day < 0 || static_cast<std::size_t>(day) >= c->missing.size()) return -1;
    return c->missing[static_cast<std::size_t>(day)][static_cast<std::size_t>(comptime)];
}

}  // namespace tessor
