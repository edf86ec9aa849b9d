/*
 * Turns a comparison specifier into lines and channel groups by running the curtailment selects it
 * names. The text parser gives the program, the date and the sets to read; the program's event
 * windows are loaded once and shared by all the sets. Each set then adds four lines to the spec,
 * two of channel windows and two computed from them, with the windows keyed by group. Groups are
 * renumbered only after the last set, because keys handed out before that would no longer match.
 */
#include "dataobjects/calc/ComparisonSpec.h"

#include <algorithm>
#include <cmath>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/CurtailmentTables.h"
#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/Session.h"
#include "storage/sltable.h"

namespace tessor {

// The sets parsed from the text are handed to OpenCurtailQuery as query numbers without
// translation, so the two enums must keep equal values.
static_assert(int{BAP_PROGRAM} == int{CURTAIL_QUERY_CONTRACTS} && int{BAP_NOTIFIED} == int{CURTAIL_QUERY_NOTIFIED} &&
              int{BAP_ACCEPTING} == int{CURTAIL_QUERY_ACCEPTING});

namespace {

// A null or non-numeric value makes the conversion throw; that becomes false here, with out left
// as it was, so that one bad row can be skipped instead of ending the run.
bool WholeNumberArg(const Variant& v, int& out) {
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

bool LoadProgramEventWindows(SL_CONNECT* connection, std::vector<ProgramEventWindow>& out, int programId,
                             double date) {
    // Cleared before the select opens, so a false return leaves no windows of an earlier call
    // behind.
    out.clear();
    out.reserve(128);
    SL_TABLE table;
    if (!OpenCurtailQuery(connection, table, 0, CURTAIL_QUERY_EVENTS, programId, date, date)) return false;
    const ProfileRowReader row = TableRowReader(table);
    for (bool more = table.can_get(); more; more = table.next()) {
        const int aid = VariantToLong(row("AID"), -1);
        const Variant day = row("EventDate"), start = row("EventTimeStart"), end = row("EventTimeEnd");
        // A window needs its account and all three dates; a row lacking one of them is passed over
        // and the rest still load.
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
    // These references and the iterators below point into spec.entries, so the vector must not
    // grow again before this function returns.
    auto& actual = spec.entries[b].windows;
    auto& baseline = spec.entries[b + 1].windows;
    using Iterator = std::multimap<int, ComparisonWindow>::iterator;
    Iterator lastActual = actual.end(), lastBaseline = baseline.end();
    // Stretches an account's last pair of windows to the end of the day. With the first window
    // starting at 0, events 36000-50400 and 57600-64800 become 0-50400 and 57600-86400; the
    // seconds between them belong to no window.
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
        // A row without its account or without either channel cannot form a group, so it is
        // skipped before it touches the previous-row state.
        if (!WholeNumberArg(row("AID"), aid) || !WholeNumberArg(row("ActualLoadRID"), actualRid) ||
            !WholeNumberArg(row("ActualLoadChan"), actualChan) || !WholeNumberArg(row("BaselineRID"), baselineRid) ||
            !WholeNumberArg(row("BaselineChan"), baselineChan))
            continue;
        // A missing time means the edge of the day, and both ends are held within 0 to 86400.
        int start = std::max(0, SecondsOf(row("TimeStart"), 0));
        const int end = std::min(86400, SecondsOf(row("TimeEnd"), 86400));
        Variant statusValue = row("Status");
        NullableLong status;
        if (!statusValue.IsNull()) VariantToNullableLong(statusValue, status);

        if (!used) {
            start = 0;
        } else if (aid != previousAid) {
            // Must run while the iterators still point at the account just finished. It relies on
            // rows of one account arriving together, since a change of aid is the only sign that
            // an account has ended.
            closeLast();
            start = 0;
        } else if (start < previousEnd && end > previousStart) {
            // Status 4 counts as rejected. A rejected row that overlaps the previous one is
            // dropped, and the previous row stays the one later rows are compared with.
            if (!status.null && status.value == 4) continue;
            if (previousStatus.null || previousStatus.value != 4) {
                format_message(kPriorityError, "Overlapping non-rejected events (aid = %d)", aid);
                result = DBO_E_FAIL;
                break;
            }
            // The rejected event before gives way to this one.
            if (lastActual->second.start_second == 0) start = 0;
            // Erasing by iterator takes out just this pair, while other windows under the same
            // group key stay. If the erased window began at 0 the new one does too: a rejected
            // 0-50400 followed by 43200-64800 leaves 0-64800.
            actual.erase(lastActual);
            baseline.erase(lastBaseline);
            lastActual = actual.end();
            lastBaseline = baseline.end();
        }
        // Only rows that were kept get here, with start as adjusted above, so the overlap test
        // sees the windows really entered.
        previousAid = aid;
        previousStart = start;
        previousEnd = end;
        previousStatus = status;

        ComparisonWindow window;
        window.mode = 1;
        window.start_second = start;
        window.end_second = end;
        while (position < windows.size() && windows[position].aid < aid) ++position;
        // The position only moves forward, so rows and windows must both ascend by aid. It rests
        // on the account's first window, which lets a second row of the same account collect the
        // same events again.
        for (std::size_t i = position; i < windows.size() && windows[i].aid == aid; ++i)
            window.events.events.push_back({windows[i].date, windows[i].start_second, windows[i].end_second});

        // Actual and baseline share one group, as members 0 and 1, and so one key in both lines;
        // that common key is what lets the positive part be taken group by group.
        const int key = spec.add_group({{aid, actualRid, actualChan}, {aid, baselineRid, baselineChan}});
        lastActual = actual.emplace(key, window);
        window.member = 1;
        lastBaseline = baseline.emplace(key, window);
        used = true;
    }
    // The last account has no following row to close it. This also runs after the break on
    // overlapping events.
    if (used) closeLast();
    return result;
}

HRESULT CalculateDaysEngine::parse_bap_spec(const char* text, ComparisonSpec& spec) {
    std::vector<int> queries;
    // Only a negative code stops here; the spec then holds whatever was read before the failure.
    const HRESULT read = ParseComparisonSpecText(text, spec, queries);
    if (read < 0) return read;
    HRESULT result = com::S_OK;
    std::vector<ProgramEventWindow> windows;
    if (!queries.empty()) LoadProgramEventWindows(connection_, windows, spec.program_id, spec.event_date);
    for (int query : queries) {
        SL_TABLE table;
        // The contracts select takes the event date as both ends of a range, the other sets take
        // it once.
        const bool open = query == CURTAIL_QUERY_CONTRACTS
                              ? OpenCurtailQuery(connection_, table, 0, query, spec.program_id, spec.event_date,
                                                 spec.event_date)
                              : OpenCurtailQuery(connection_, table, 0, query, spec.program_id, spec.event_date);
        // A select that does not open counts as a failure of its set, yet the loop goes on and
        // later sets still add their lines.
        result = MaxOrNegative(result, open ? add_bap_lines(spec, table, windows) : DBO_E_FAIL);
    }
    spec.order_groups();
    return result;
}

}  // namespace tessor
