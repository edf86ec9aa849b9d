// A comparison profile's members written as its specification text, grouped by recorder and channel.
#include "dataobjects/calc/ComparisonSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/TextLists.h"

namespace tessor {

namespace {

// Order counts: the same channels in another order form another group. Accounts are left out, so
// {5, 10, 1} and {6, 10, 1} are the same member.
bool SameGroup(const std::vector<ComparisonMember>& a, const std::vector<ComparisonMember>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const ComparisonMember& x, const ComparisonMember& y) {
               return x[1] == y[1] && x[2] == y[2];
           });
}

// By rid, then channel, member by member; a shorter list with the same
// beginning first.
bool GroupBefore(const std::vector<ComparisonMember>& a, const std::vector<ComparisonMember>& b) {
    // The first differing member decides: a list starting with rid 10 channel 1 precedes one
    // starting with rid 10 channel 2, whatever follows.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const ComparisonMember& x, const ComparisonMember& y) {
                                            return x[1] != y[1] ? x[1] < y[1] : x[2] < y[2];
                                        });
}

}  // namespace

bool ComparisonWindowSet::contains(double date, int from, int to) const {
    return std::any_of(events.begin(), events.end(), [&](const ComparisonEventWindow& e) {
        // Strict comparisons let ranges touch without overlapping: an event 3600-7200 does not
        // meet a range from 7200. Half a day of tolerance matches dates that differ by a time part
        // such as an hour.
        return std::fabs(e.date - date) < 0.5 && from < e.end_second && e.start_second < to;
    });
}

int ComparisonSpec::add_group(const std::vector<ComparisonMember>& members) {
    for (const auto& [key, group] : groups)
        if (SameGroup(group, members)) return key;
    // One past the highest key, so keys already stored in windows stay valid. A group found above
    // keeps the accounts it was first entered with.
    const int key = groups.empty() ? 0 : groups.rbegin()->first + 1;
    groups.emplace(key, members);
    return key;
}

// With group 0 at rid 30 and group 1 at rid 10, the keys swap: 0 becomes 1 and 1 becomes 0. Keys
// returned by add_group and held outside the entries are stale afterwards.
void ComparisonSpec::order_groups() {
    std::vector<int> keys;
    for (const auto& [key, group] : groups) keys.push_back(key);
    // Sorts the keys, not the groups, and must finish before the loop below moves the members out,
    // because the comparison reads them.
    std::stable_sort(keys.begin(), keys.end(), [&](int a, int b) { return GroupBefore(groups[a], groups[b]); });
    std::map<int, int> renumber;
    std::map<int, std::vector<ComparisonMember>> ordered;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        renumber[keys[i]] = static_cast<int>(i);
        ordered.emplace(static_cast<int>(i), std::move(groups[keys[i]]));
    }
    groups = std::move(ordered);
    for (ComparisonEntry& entry : entries) {
        std::multimap<int, ComparisonWindow> windows;
        // Each window needs a key that is in groups, otherwise at() throws. Windows under one key
        // keep their relative order.
        for (auto& [key, window] : entry.windows) windows.emplace(renumber.at(key), std::move(window));
        entry.windows = std::move(windows);
    }
}

// Rounded: a time read back from the database is a hair off its second as
// often as not, and truncating would move half the windows a second early.
int SecondOfDay(double date) {
    // Dropping the sign suits dates before the day zero, whose fraction still counts forward from
    // midnight: -1.25 gives 21600, as 1.25 does. A fraction of 0.999999 rounds up to 86400, the
    // end of the same day.
    const double fraction = std::fabs(date - std::trunc(date));
    return std::min(86400, static_cast<int>(std::floor(fraction * 86400.0 + 0.5)));
}

HRESULT ParseComparisonSpecText(const char* text, ComparisonSpec& spec, std::vector<int>& queries) {
    // Both outputs are emptied before the text is looked at, so even a null text leaves nothing of
    // an earlier specifier.
    spec.reset();
    queries.clear();
    if (!text) return DBO_E_SPEC_STR;
    spec.spec = text;
    std::map<std::string, std::string> pairs;
    if (!ParseKeyValueList(text, pairs, ';', '=', true, true)) return DBO_E_SPEC_STR;

    // Every key is optional; without this one program_id stays -1.
    if (auto it = pairs.find("ProgramID"); it != pairs.end()) {
        long id = 0;
        if (std::sscanf(it->second.c_str(), "%ld", &id) != 1) return DBO_E_SPEC_STR;
        spec.program_id = static_cast<int>(id);
    }
    if (auto it = pairs.find("EventDate"); it != pairs.end())
        if (!ParseCompactDate(it->second, spec.event_date)) return DBO_E_SPEC_STR;

    if (auto it = pairs.find("Lines"); it != pairs.end()) {
        std::vector<std::string> items;
        SplitStringQuoted(it->second, items, ',', false, false, '\\', '"');
        // Names match in any case and others are ignored, so "ProgramBAP,notifiedbap" gives sets 0
        // and 1. A name given twice is entered twice, and no names at all is still a success.
        for (const std::string& item : items) {
            if (!strcasecmp(item.c_str(), "ProgramBAP")) queries.push_back(BAP_PROGRAM);
            else if (!strcasecmp(item.c_str(), "NotifiedBAP")) queries.push_back(BAP_NOTIFIED);
            else if (!strcasecmp(item.c_str(), "AcceptingBAP")) queries.push_back(BAP_ACCEPTING);
        }
    }
    return com::S_OK;
}

}  // namespace tessor
