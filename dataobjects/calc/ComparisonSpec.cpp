#include "dataobjects/calc/ComparisonSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/CurtailmentTables.h"
#include "dataobjects/calc/EngineValues.h"
#include "dataobjects/calc/TextLists.h"
#include "dataobjects/core/Session.h"
#include "storage/sltable.h"

namespace tessor {

namespace {

bool SameGroup(const std::vector<ComparisonMember>& a, const std::vector<ComparisonMember>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const ComparisonMember& x, const ComparisonMember& y) {
               return x[1] == y[1] && x[2] == y[2];
           });
}

// By rid, then channel, member by member; a shorter list with the same
// beginning first.
bool GroupBefore(const std::vector<ComparisonMember>& a, const std::vector<ComparisonMember>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const ComparisonMember& x, const ComparisonMember& y) {
                                            return x[1] != y[1] ? x[1] < y[1] : x[2] < y[2];
                                        });
}

bool WholeNumber(const Variant& v, int& out) {
    try {
        out = v.ChangeType(vtLong).ToInt32();
        return true;
    } catch (...) {
        return false;
    }
}

// The second of the day of a date column; the fallback when it is no date.
int SecondsOf(const Variant& v, int fallback) { return v.Type() == vtDate ? SecondOfDay(v.ToDate()) : fallback; }

}  // namespace

bool ComparisonWindowSet::contains(double date, int from, int to) const {
    return std::any_of(events.begin(), events.end(), [&](const ComparisonEventWindow& e) {
        return std::fabs(e.date - date) < 0.5 && from < e.end_second && e.start_second < to;
    });
}

int ComparisonSpec::add_group(const std::vector<ComparisonMember>& members) {
    for (const auto& [key, group] : groups)
        if (SameGroup(group, members)) return key;
    const int key = groups.empty() ? 0 : groups.rbegin()->first + 1;
    groups.emplace(key, members);
    return key;
}

void ComparisonSpec::order_groups() {
    std::vector<int> keys;
    for (const auto& [key, group] : groups) keys.push_back(key);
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
        for (auto& [key, window] : entry.windows) windows.emplace(renumber.at(key), std::move(window));
        entry.windows = std::move(windows);
    }
}

// Rounded: a time read back from the database is a hair off its second as
// often as not, and truncating would move half the windows a second early.
int SecondOfDay(double date) {
    const double fraction = std::fabs(date - std::trunc(date));
    return std::min(86400, static_cast<int>(std::floor(fraction * 86400.0 + 0.5)));
}

bool LoadProgramEventWindows(SL_CONNECT* connection, std::vector<ProgramEventWindow>& out, int programId,
                             double date) {
    out.clear();
    out.reserve(128);
    SL_TABLE table;
    if (!OpenCurtailQuery(connection, table, 0, CURTAIL_QUERY_EVENTS, programId, date, date)) return false;
    const ProfileRowReader row = TableRowReader(table);
    for (bool more = table.can_get(); more; more = table.next()) {
        const int aid = VariantToLong(row("AID"), -1);
        const Variant day = row("EventDate"), start = row("EventTimeStart"), end = row("EventTimeEnd");
        if (aid == -1 || day.Type() != vtDate || start.Type() != vtDate || end.Type() != vtDate) continue;
        out.push_back({aid, SecondOfDay(start.ToDate()), SecondOfDay(end.ToDate()), day.ToDate()});
    }
    return true;
}

HRESULT CalculateDaysEngine::add_bap_lines(ComparisonSpec& spec, SL_TABLE& table,
                                           const std::vector<ProgramEventWindow>& windows) {
    const std::size_t b = spec.entries.size();
    spec.entries.resize(b + 4);
    spec.entries[b + 2].kind = 1;
    spec.entries[b + 3].kind = 2;
    for (std::size_t k : {b + 2, b + 3}) {
        spec.entries[k].operand_a = static_cast<int>(b);
        spec.entries[k].operand_b = static_cast<int>(b + 1);
    }
    auto& actual = spec.entries[b].windows;
    auto& baseline = spec.entries[b + 1].windows;
    using Iterator = std::multimap<int, ComparisonWindow>::iterator;
    Iterator lastActual = actual.end(), lastBaseline = baseline.end();
    const auto closeLast = [&] {
        if (lastActual != actual.end()) lastActual->second.end_second = 86400;
        if (lastBaseline != baseline.end()) lastBaseline->second.end_second = 86400;
    };

    HRESULT result = com::S_OK;
    bool used = false;
    int previousAid = -1, previousStart = -1, previousEnd = -1;
    NullableLong previousStatus;
    std::size_t position = 0;
    const ProfileRowReader row = TableRowReader(table);
    for (bool more = table.can_get(); more; more = table.next()) {
        int aid = 0, actualRid = 0, actualChan = 0, baselineRid = 0, baselineChan = 0;
        if (!WholeNumber(row("AID"), aid) || !WholeNumber(row("ActualLoadRID"), actualRid) ||
            !WholeNumber(row("ActualLoadChan"), actualChan) || !WholeNumber(row("BaselineRID"), baselineRid) ||
            !WholeNumber(row("BaselineChan"), baselineChan))
            continue;
        int start = std::max(0, SecondsOf(row("TimeStart"), 0));
        const int end = std::min(86400, SecondsOf(row("TimeEnd"), 86400));
        Variant statusValue = row("Status");
        NullableLong status;
        if (!statusValue.IsNull()) VariantToNullableLong(statusValue, status);

        if (!used) {
            start = 0;
        } else if (aid != previousAid) {
            closeLast();
            start = 0;
        } else if (start < previousEnd && end > previousStart) {
            if (!status.null && status.value == 4) continue;
            if (previousStatus.null || previousStatus.value != 4) {
                format_message(kPriorityError, "Overlapping non-rejected events (aid = %d)", aid);
                result = DBO_E_FAIL;
                break;
            }
            // The rejected event before gives way to this one.
            if (lastActual->second.start_second == 0) start = 0;
            actual.erase(lastActual);
            baseline.erase(lastBaseline);
            lastActual = actual.end();
            lastBaseline = baseline.end();
        }
        previousAid = aid;
        previousStart = start;
        previousEnd = end;
        previousStatus = status;

        ComparisonWindow window;
        window.mode = 1;
        window.start_second = start;
        window.end_second = end;
        while (position < windows.size() && windows[position].aid < aid) ++position;
        for (std::size_t i = position; i < windows.size() && windows[i].aid == aid; ++i)
            window.events.events.push_back({windows[i].date, windows[i].start_second, windows[i].end_second});

        const int key = spec.add_group({{aid, actualRid, actualChan}, {aid, baselineRid, baselineChan}});
        lastActual = actual.emplace(key, window);
        window.member = 1;
        lastBaseline = baseline.emplace(key, window);
        used = true;
    }
    if (used) closeLast();
    return result;
}

HRESULT CalculateDaysEngine::parse_bap_spec(const char* text, ComparisonSpec& spec) {
    spec.reset();
    if (!text) return DBO_E_SPEC_STR;
    spec.spec = text;
    std::map<std::string, std::string> pairs;
    if (!ParseKeyValueList(text, pairs, ';', '=', true, true)) return DBO_E_SPEC_STR;

    if (auto it = pairs.find("ProgramID"); it != pairs.end()) {
        long id = 0;
        if (std::sscanf(it->second.c_str(), "%ld", &id) != 1) return DBO_E_SPEC_STR;
        spec.program_id = static_cast<int>(id);
    }
    if (auto it = pairs.find("EventDate"); it != pairs.end())
        if (!ParseCompactDate(it->second, spec.event_date)) return DBO_E_SPEC_STR;

    HRESULT result = com::S_OK;
    if (auto it = pairs.find("Lines"); it != pairs.end()) {
        std::vector<std::string> items;
        SplitStringQuoted(it->second, items, ',', false, false, '\\', '"');
        std::vector<ProgramEventWindow> windows;
        bool windowsRead = false;
        for (const std::string& item : items) {
            int query = -1;
            if (!strcasecmp(item.c_str(), "ProgramBAP")) query = CURTAIL_QUERY_CONTRACTS;
            else if (!strcasecmp(item.c_str(), "NotifiedBAP")) query = CURTAIL_QUERY_NOTIFIED;
            else if (!strcasecmp(item.c_str(), "AcceptingBAP")) query = CURTAIL_QUERY_ACCEPTING;
            if (query < 0) continue;
            if (!windowsRead) {
                LoadProgramEventWindows(connection_, windows, spec.program_id, spec.event_date);
                windowsRead = true;
            }
            SL_TABLE table;
            const bool open = query == CURTAIL_QUERY_CONTRACTS
                                  ? OpenCurtailQuery(connection_, table, 0, query, spec.program_id, spec.event_date,
                                                     spec.event_date)
                                  : OpenCurtailQuery(connection_, table, 0, query, spec.program_id, spec.event_date);
            result = MaxOrNegative(result, open ? add_bap_lines(spec, table, windows) : DBO_E_FAIL);
        }
    }
    spec.order_groups();
    return result;
}

}  // namespace tessor
