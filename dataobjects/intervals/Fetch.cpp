// Fetching intervaldata for the planned recorder channels into the main and
// second sets, in batches of selects.
#include "dataobjects/intervals/Fetch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/RowMerger.h"
#include "dataobjects/intervals/RowsAhead.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "dataobjects/intervals/VirtualChannels.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "platform/dao/Dao.h"
#include "platform/sql/Dialect.h"

namespace intervals {

namespace {

// One bit per slot whose status SQLite keeps as no integer.
std::string StatusDamageMask() {
    // Builds an SQL sum in which slot i adds 1 << i when its status has a storage class other than
    // integer or null. If status1 and status3 hold text and the rest integers, the column yields 1
    // + 4 = 5. The slots add different powers of two, so the sum can be taken apart again bit by
    // bit.
    std::string mask = "(0";
    for (int i = 0; i < kRowSlots; ++i)
        StringAppendPrintf(mask, " + (case when typeof(status%d) in ('integer', 'null') then 0 else %d end)", i + 1,
                           1 << i);
    return mask + ")";
}

// A result channel entry: set (second or main), row, channel index.
using EntryKey = std::tuple<bool, int32_t, int32_t>;

}  // namespace

// Finds the channels that write into the same result entry. The first pass lists the entries of
// combined results, and without one nothing is shared. The second pass adds each channel that uses
// a listed entry, through its cut or its combined results. If a combined channel A and a channel B
// both use main row 3, index 0, the entry's list is A, B, and each becomes the other's partner.
SharedEntries::SharedEntries(RequestedChannelSet& channels) : size_(channels.size()) {
    std::map<EntryKey, std::vector<RequestedChannel*>> users;
    for (auto& [key, rc] : channels)
        if (rc.combined)
            for (const ResultChannel& r : rc.combinedResults)
                for (int32_t index : r.channels) users[{r.secondSet, r.row, index}];
    if (users.empty()) return;
    for (auto& [key, rc] : channels) {
        auto use = [&](const std::vector<ResultChannel>& list) {
            for (const ResultChannel& r : list)
                for (int32_t index : r.channels) {
                    const auto found = users.find({r.secondSet, r.row, index});
                    // Looking at the last user is enough to avoid repeats, because one channel's
                    // uses are handled together before the next channel's turn.
                    if (found != users.end() && (found->second.empty() || found->second.back() != &rc))
                        found->second.push_back(&rc);
                }
        };
        use(rc.cutResults);
        if (rc.combined) use(rc.combinedResults);
    }
    // Channels that lay rows into one entry are partners of each other.
    for (auto& [entry, list] : users)
        for (RequestedChannel* a : list)
            for (RequestedChannel* b : list)
                if (a != b) partners_[a].insert(b);
}

// Collects first and the planned channels linked to it, directly or through other partners: if A
// shares with B and B with C, the group of A is A, B, C. The list grows while it is walked, hence
// the index, which stays valid when push_back moves the elements. A partner in another state is
// neither added nor followed. The state of first itself is not checked; read_batches has done so.
std::vector<RequestedChannel*> SharedEntries::group(RequestedChannel& first) const {
    std::vector<RequestedChannel*> out{&first};
    std::set<RequestedChannel*> seen{&first};
    for (size_t i = 0; i < out.size(); ++i) {
        const auto found = partners_.find(out[i]);
        if (found == partners_.end()) continue;
        for (RequestedChannel* p : found->second)
            if (p->state == kFetchPlanned && seen.insert(p).second) out.push_back(p);
    }
    return out;
}

// Adds one channel's select for rows that begin in [start, end) and returns an estimate of their
// number. shortestLength, in seconds, must be above zero, as it is divided by.
int64_t AppendIntervalRowsSelect(std::string& sql, int32_t rid, int32_t logicalchan, double start, double end,
                                 int32_t shortestLength, std::vector<Variant>* params, bool statusDamage,
                                 bool unionAll) {
    // The separator goes in only between selects, so a text that holds one starts with "select".
    // read_statements tells texts with something to run by that start.
    if (!sql.empty()) sql += unionAll ? " UNION ALL " : " UNION ";
    // The row stays one of the table's own, which a recordset can change.
    sql += statusDamage ? "select *, " + StatusDamageMask() + " statusdamage" : std::string("select *");
    if (params) {
        StringAppendPrintf(sql, " from intervaldata where rid=%d and logicalchan=%d and gmt>=? and gmt<?", rid,
                           logicalchan);
        // The two values must be added in the order of the question marks, start before end, since
        // parameters are matched by position across the selects of a text.
        params->push_back(Variant::Date(start));
        params->push_back(Variant::Date(end));
    } else {
        StringAppendPrintf(sql,
                           " from intervaldata where rid=%d and logicalchan=%d and gmt>=%_T_S_TS_ODT and "
                           "gmt<%_T_S_TS_ODT",
                           rid, logicalchan, start, end);
    }
    // A row spans 24 intervals: at 900 seconds that is 900 * 24 / 86400 = 0.25 days, so a range of
    // one day gives 4 rows. The half second keeps a range that falls just short through rounding
    // from losing a row in the truncation.
    return static_cast<int64_t>((end + kHalfSecond - start) / (shortestLength * 24 / 86400.0));
}

// Copies a row that an adjoining window will need, so that it need not be read twice. The end is
// reckoned with the channel's longest known length, which may put it too late but not too early:
// at lengths of 900 and 1800 seconds the row counts as 24 * 1800 / 86400 = 0.5 days long. A row
// that Wanted turns down is not stored.
void RowCarry::Keep(const RequestedChannel& rc, double gmt, const double* values, const int32_t* pulses,
                    const int32_t* status) {
    const Key key{rc.rid, rc.logicalchan};
    int32_t longest = 0;
    for (const auto& [at, length] : rc.intervalLengths) longest = std::max(longest, length);
    const double end = gmt + kRowSlots * static_cast<double>(longest) / 86400.0;
    if (!Wanted(key, gmt, end)) return;
    Row& row = rows.emplace_back();
    row.key = key;
    row.gmt = gmt;
    row.end = end;
    std::copy(values, values + kRowSlots, row.values.begin());
    std::copy(pulses, pulses + kRowSlots, row.pulses.begin());
    std::copy(status, status + kRowSlots, row.status.begin());
}

// Removes the rows that the current bounds no longer ask for. The test also clears the laid mark
// of the rows that stay, so that lay_carried_rows can lay them again into another set.
void RowCarry::Drop() {
    std::erase_if(rows, [&](Row& row) {
        row.laid = false;
        return !Wanted(row.key, row.gmt, row.end);
    });
}

// Gives the time after which a row's end makes it worth keeping. This is the window's end, or
// earlier by the channel's keepBack in days: with a window end of 100 and a keepBack of 2, rows
// ending after 98 are kept.
double RowCarry::KeepAfter(const Key& key, double windowEnd) const {
    const auto back = keepBack.find(key);
    return back == keepBack.end() ? windowEnd : windowEnd - back->second;
}

// Decides by the row's end when walking ahead and by its start when walking back. With a window
// end of 100, a row from 99.9 to 100.15 reaches over and is kept, while one that ends at 100 is
// not. The half second absorbs rounding in the dates. A channel without an entry in until or since
// has no claim on that side.
bool RowCarry::Wanted(const Key& key, double gmt, double end) const {
    const auto ahead = until.find(key);
    if (keepAhead && ahead != until.end() && end > KeepAfter(key, ahead->second) + kHalfSecond) return true;
    // Walking back, the window before reads only up to where this one holds
    // the channel's rows from: those beginning before this window are its.
    const auto behind = since.find(key);
    return keepBehind && behind != since.end() && gmt + kHalfSecond < behind->second;
}

// True when a window starting at firstDay follows directly on the one held. A negative windowEnd
// means that there is none yet. GoesBack is the mirror image for a window that ends where the held
// one starts.
bool RowCarry::GoesOn(double firstDay) const {
    return keepAhead && windowEnd >= 0 && std::fabs(windowEnd - firstDay) < kHalfSecond;
}

bool RowCarry::GoesBack(double endDay) const {
    return keepBehind && windowStart >= 0 && std::fabs(windowStart - endDay) < kHalfSecond;
}

// Adds the selects for one channel and returns their number, from 0 to 2. A pass widens one range
// over the participating entries of its results and turns it into one select. The range and
// lengths are kept between passes, so when both lists are used the second select covers the first
// one's range too. range receives the bounds of the last select, which describe the whole read
// only if the result is 1.
int AppendIntervalDataQuery(RequestedChannel& channel, IntervalDaySet& main, std::string& sql, int64_t& expectedRows,
                            IntervalDaySet* second, RowCarry* carry, std::vector<Variant>* params,
                            bool statusDamage, bool unionAll, std::pair<double, double>* range) {
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    double start = kUnset, end = kUnset;
    int32_t length = 0, longest = 0;
    int appended = 0;
    auto pass = [&](std::vector<ResultChannel>& results) {
        for (ResultChannel& result : results) {
            IntervalDaySet* set = result.secondSet ? second : &main;
            if (!set) continue;
            DayEntry* day = set->get_day(result.row, false);
            if (!day || !TakesPart(day->state)) continue;
            for (int32_t index : result.channels) {
                ChannelEntry* c = set->get_channel(result.row, index, false);
                if (!c || !TakesPart(c->state)) continue;
                // Without a usable length neither the row span nor the row estimate can be worked
                // out. The entry is marked -1 and adds nothing to the range.
                if (c->intervallength.null || c->intervallength.value <= 0) {
                    c->state.Set(-1);
                    continue;
                }
                double s = c->gmtStart, e = c->gmtEnd;
                // A combined result of kind 2 takes its bounds from its own date ranges instead of
                // the entry's: the earliest start and the latest end, where null and 0 both mean
                // not set.
                if (channel.combined && result.kind == 2) {
                    s = 0;
                    e = 0;
                    for (const NullableDateRange& r : result.dateRanges) {
                        if (!r.start.null && r.start.value != 0 && (s == 0 || r.start.value < s)) s = r.start.value;
                        if (!r.end.null && r.end.value != 0 && (e == 0 || r.end.value > e)) e = r.end.value;
                    }
                }
                if (s != 0 && (std::isnan(start) || s < start)) start = s;
                if (e != 0 && (std::isnan(end) || e > end)) end = e;
                if (length == 0 || c->intervallength.value < length) length = c->intervallength.value;
                longest = std::max(longest, c->intervallength.value);
            }
        }
        // Without a start, an end and a length, or with a range of no more than half a second, the
        // pass adds no select, and the channel may end up with none.
        if (std::isnan(start) || std::isnan(end) || length <= 0 || !(end > start + kHalfSecond)) return;
        // A row that begins before the first day may reach into it: rows are
        // read from (not quite) 24 intervals of the longest length before it.
        int32_t reach = longest;
        // The row reaching in from before may have been written with another interval length than
        // the days asked, so the channel's whole history of lengths is considered.
        for (const auto& [at, l] : channel.intervalLengths) reach = std::max(reach, l);
        // At 900 seconds this is 24 * 900 - 1 = 21599 seconds. A row that begins a full 21600
        // seconds earlier ends exactly at the start and has nothing to give, so one second less
        // leaves it out.
        const double back = (kRowSlots * reach - 1) / 86400.0;
        const bool exact = main.ExactRowRange();
        // Unless the set wants exact bounds, the range grows to whole days: 100.25 to 101.5
        // becomes 100 to 102. The half second keeps a bound that misses midnight by a rounding
        // error from pulling in another day.
        double firstDay = (exact ? start : std::floor(start + kHalfSecond)) - back;
        double endDay = exact ? end : std::ceil(end - kHalfSecond);
        if (carry) {
            const RowCarry::Key key{channel.rid, channel.logicalchan};
            const auto held = carry->heldFrom.find(key);
            // heldFrom is noted before the bounds are narrowed: the rows from there on will be at
            // hand, whether this select reads them or the carry already has them. With two passes
            // the earlier start counts.
            carry->heldFrom[key] = held == carry->heldFrom.end() ? firstDay : std::min(held->second, firstDay);
            const auto from = carry->readFrom.find(key);
            if (from != carry->readFrom.end()) firstDay = std::max(firstDay, from->second);
            const auto until = carry->readUntil.find(key);
            if (until != carry->readUntil.end()) endDay = std::min(endDay, until->second);
            // The windows either side hold every row of the range.
            if (!(endDay > firstDay + kHalfSecond)) return;
        }
        expectedRows +=
            AppendIntervalRowsSelect(sql, channel.rid, channel.logicalchan, firstDay, endDay, length, params, statusDamage,
                                     unionAll);
        if (range) *range = {firstDay, endDay};
        ++appended;
    };
    const bool both = channel.combined && !channel.combinedResults.empty() && !channel.cutResults.empty();
    if (channel.combined && !channel.combinedResults.empty())
        pass(channel.combinedResults);
    else
        pass(channel.cutResults);
    if (both) pass(channel.cutResults);
    return appended;
}

// Stops the fetch before arrays are allocated if a channel of the current batch asks for more
// intervals than the limit. The first such entry is logged and ends the check, and read_batches
// then reads nothing for the batch. A request equal to the limit passes.
HRESULT IntervalFetcher::refuse_oversized_channels(IntervalDaySet& main, IntervalDaySet& second,
                                                     const RequestedChannelSet& channels) {
    for (const auto& [key, rc] : channels) {
        if (rc.state != kFetchInQuery) continue;
        for (const ResultChannel& r : rc.cutResults) {
            IntervalDaySet& set = r.secondSet ? second : main;
            for (int32_t index : r.channels) {
                const ChannelEntry* c = set.get_channel(r.row, index, false);
                if (!c || !TakesPart(c->state) || c->intervallength.null || c->intervallength.value <= 0) continue;
                // The division in whole numbers gives the intervals of a day: at 900 seconds 86400
                // / 900 = 96, so 30 days ask for 2880. The half second, counted in days, makes up
                // for a range that is a rounding error short.
                const double asked =
                    std::trunc((c->gmtEnd - c->gmtStart + kHalfSecond) * (86400 / c->intervallength.value));
                if (asked <= static_cast<double>(settings.mostIntervalsPerChannel)) continue;
                const std::string text = "Recorder " + rc.recorderText + ", channel " + std::to_string(rc.logicalchan) +
                                         ": " + std::to_string(static_cast<int64_t>(asked)) + " intervals of " +
                                         std::to_string(c->intervallength.value) +
                                         " seconds asked, more than the limit of " +
                                         std::to_string(settings.mostIntervalsPerChannel) + "; nothing is fetched";
                context.log().log_message(kLogFailure, text, rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1,
                                          -1, -1);
                return com::E_FAIL;
            }
        }
    }
    return com::S_OK;
}

// The cursor every batch of a fetch opens its recordset with, and that recordset.
struct FetchCursor {
    ado::Connection* connection = nullptr;
    long type = 0, lock = ado::adLockReadOnly, location = 0;
    bool sqlite = false;
    // PostgreSQL sorts a union's rows whole before the first goes out: a read
    // runs a statement a channel instead, each in its index's order.
    bool apart = false;
    com::Ptr<ado::Recordset> rs;
};

// One statement of a batch and its range values; or, instead, a channel's
// rows read ahead and the range its select would have read.
struct BatchStatement {
    std::string sql;
    std::vector<Variant> params;
    int64_t expected = 0;  // rows
    int results = 1;       // selects of its text, each a result
    // An empty list is an answer too: the range was read ahead and has no rows. Without a value,
    // the statement's own text must be run.
    std::optional<std::vector<IntervalRow>> held;
    RowCarry::Key key;
    GmtWindow window;
};

namespace {

// A missing connection, or one whose dialect cannot be told, counts as another database, so the
// fetch falls back to one sorted union.
bool IsPostgresConnection(ado::Connection* connection) {
    try {
        return connection && connection->Dialect() == sql::Dialect::Postgres;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Runs a fetch from cursor to clean-up: it chooses the cursor, lets read_batches do the reading,
// completes the main set if that succeeded, and then hands over or closes the recordset. The
// connection's timeout is changed for the duration and put back at the end, also after a failed
// read. out is cleared first, so it stays null unless a fetch for update succeeds.
HRESULT IntervalFetcher::fetch_requested_rows(IntervalDaySet& main, IntervalDaySet& second,
                                                RequestedChannelSet& channels, bool forUpdate,
                                                com::Ptr<ado::Recordset>* out, const BatchStep& afterRead) {
    context.log().Trace("Entering fetch_intervals2");
    if (out) *out = nullptr;
    damagedStatusWarned_ = false;
    ado::Connection* connection = context.intervalConnection.Get();
    if (!connection) return tessor::DBO_E_NOTSET;
    long timeout = settings.commandTimeout;
    try {
        timeout = connection->CommandTimeout();
        connection->put_CommandTimeout(settings.commandTimeout);
    } catch (const std::exception&) {
        timeout = settings.commandTimeout;
    }

    // Only the final batch of a fetch for update is read through an updatable cursor.
    FetchCursor cursor;
    cursor.connection = connection;
    cursor.type = settings.cursorType;
    cursor.location = settings.cursorLocation;
    if (forUpdate) {
        // A caller for update gets the recordset moved back to its first row, which a forward-only
        // cursor does not promise to do.
        if (cursor.type == ado::adOpenForwardOnly) cursor.type = ado::adOpenStatic;
        cursor.lock = ado::adLockPessimistic;
        cursor.location = ado::adUseServer;
    }
    settings.batchMode = cursor.lock == ado::adLockBatchOptimistic;
    context.databaseKind = check_dbms(connection);
    cursor.sqlite = IsSqliteConnection(connection);
    // A fetch for update keeps one statement on PostgreSQL too, since its caller needs the rows in
    // a single recordset.
    cursor.apart = !forUpdate && IsPostgresConnection(connection);
    com::Ptr<ado::Recordset>& rs = cursor.rs;
    HRESULT hr = create_recordset(rs, cursor.type, cursor.lock, cursor.location, settings.cacheSize);

    if (hr >= 0) hr = read_batches(main, second, channels, forUpdate, cursor, afterRead);
    log_undivided_runs(channels);
    if (hr >= 0) complete_fetch(main, channels);
    // The recordset goes to a caller for update, positioned on its first row.
    try {
        if (forUpdate && hr >= 0 && out && rs && rs->State() == ado::adStateOpen) {
            // Moving in a recordset without rows raises an error; such a recordset is at both its
            // beginning and its end, and is handed over as it is.
            if (!rs->IsEOF() || !rs->IsBOF()) rs->MoveFirst();
            *out = rs;
        } else if (rs && rs->State() == ado::adStateOpen) {
            rs->Close();
        }
    } catch (const std::exception& e) {
        report_ado_error(context.log(), connection, "fetching interval data");
        hr = tessor::MaxOrNegative(hr, ResultOf(e));
    }
    try {
        connection->put_CommandTimeout(timeout);
    } catch (const std::exception&) {
    }
    context.log().Trace("Leaving fetch_intervals2");
    return hr;
}

// Turns planned channels into batches until none is left. A round collects channel groups into
// statements, checks their size, allocates arrays, lays carried rows, reads, runs afterRead and
// frees the temporary arrays. The order matters: afterRead works on the second set, which must not
// be released before, and it may plan channels that need another round.
HRESULT IntervalFetcher::read_batches(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                                      bool forUpdate, FetchCursor& cursor, const BatchStep& afterRead) {
    std::vector<BatchStatement> statements;
    HRESULT hr = com::S_OK;
    // Channels for update all wait for the final batch, so that its
    // recordset holds every row the caller may change.
    bool finalRun = false;
    // A window of a walk runs one text again and again: its range goes as parameters.
    const bool parameters = main.ExactRowRange();
    std::optional<SharedEntries> shared;
    while (hr >= 0) {
        context.log().Trace("Building interval data query");
        statements.assign(1, {});
        statements.front().sql.reserve(static_cast<size_t>(std::max(settings.longestQueryText, 0)) + 2048);
        int64_t expected = 0, textSize = 0;
        int added = 0;
        const bool final = forUpdate;
        // A batch's calculations may plan more channels.
        if (!shared || shared->stale(channels)) shared.emplace(channels);
        for (auto& [key, rc] : channels) {
            if (rc.state != kFetchPlanned) continue;
            // The limits are tested between groups, after at least one channel has gone in, so a
            // single channel above them still gets its batch and a group is not split. With a
            // limit of 10000 rows, a first channel of 12000 is read and the next one waits.
            if (!final && added > 0 && (expected >= settings.mostRowsPerQuery || textSize >= settings.longestQueryText))
                break;
            // A socket's source and sink go in one batch: the rows of each
            // reach the other's result row, whose arrays the batch allocates.
            for (RequestedChannel* member : shared->group(rc)) {
                // With separate statements a channel gets a fresh one, unless the last is still
                // unused because the channel before it had no range to read.
                if (cursor.apart && (!statements.back().sql.empty() || statements.back().held))
                    statements.emplace_back();
                BatchStatement& into = statements.back();
                const size_t before = into.sql.size();
                const int64_t rowsBefore = expected;
                // SQLite hands an integer column's fraction or text over
                // converted: the rows' storage classes say which statuses are
                // no whole numbers, for a read and for the rows an update
                // keeps alike. A read (not the rows kept for an update) lays a
                // repeated row again in the same place: its selects need not
                // drop repeats.
                std::pair<double, double> range;
                const int selects = AppendIntervalDataQuery(*member, main, into.sql, expected, &second, rowCarry,
                                                            parameters ? &into.params : nullptr, cursor.sqlite, !final,
                                                            &range);
                // Rows read ahead can stand in for one select over one known range, so a channel
                // with two selects goes to the database. If the rows are there, the select just
                // added is cut off again.
                if (cursor.apart && selects == 1 && !final && !parameters && !context.rowsAhead.Empty()) {
                    into.window = GmtWindow::Of(range.first, range.second);
                    into.held = context.rowsAhead.Take(member->rid, member->logicalchan, into.window);
                    into.key = {member->rid, member->logicalchan};
                    if (into.held) into.sql.resize(before);
                }
                // A channel's rows in the index's order cost the server no sort.
                if (cursor.apart && selects == 1 && !into.held) into.sql += " ORDER BY gmt";
                textSize += static_cast<int64_t>(into.sql.size() - before);
                into.expected += expected - rowsBefore;
                // The state changes even if the channel added no select. Otherwise it would stay
                // planned and the loop would not end.
                member->state = kFetchInQuery;
                ++added;
            }
        }
        if (final) finalRun = true;
        if (!cursor.apart) statements.front().sql += " ORDER BY rid, logicalchan, gmt";
        if ((hr = refuse_oversized_channels(main, second, channels)) < 0) break;
        context.log().Trace("Allocating interval data arrays");
        if (!PrepareRequestedChannels(&main, &second, channels)) {
            hr = com::E_FAIL;
            break;
        }
        // Carried rows can be laid only once the arrays exist. They go in ahead of the rows read
        // now, whose selects may have been shortened by what the carry holds.
        if (rowCarry && (hr = lay_carried_rows(main, second, channels)) < 0) break;
        if (added > 0) hr = read_statements(main, second, channels, cursor, statements, final, parameters);
        if (hr < 0) break;
        if (afterRead) hr = tessor::MaxOrNegative(hr, afterRead());
        if (hr < 0) break;
        context.log().Trace("Deallocating temporary interval data arrays");
        ReleaseSecondSetChannels(&second, channels);
        const bool remaining = std::any_of(channels.begin(), channels.end(),
                                           [](const auto& kv) { return kv.second.state == kFetchPlanned; });
        if (!remaining && (!forUpdate || finalRun)) break;
    }
    return hr;
}

// Runs the statements of a batch in order and stops at the first failure. Neighbouring small ones
// are joined: with three small statements followed by a large one, the first runs as a text with
// three results and the large one by itself.
HRESULT IntervalFetcher::read_statements(IntervalDaySet& main, IntervalDaySet& second,
                                         RequestedChannelSet& channels, FetchCursor& cursor,
                                         std::vector<BatchStatement>& statements, bool final, bool parameters) {
    // A batch whose channels all lost their ranges has no select to run.
    std::erase_if(statements, [](const BatchStatement& s) { return !s.held && s.sql.rfind("select", 0) != 0; });
    // Selects whose rows come in one fetch each go one after another in one
    // text: one round trip for them all. Only texts complete in themselves:
    // values to bind would have the driver prepare the text at the server,
    // which takes one statement at a time.
    auto few = [&](const BatchStatement& s) {
        return cursor.apart && !final && !parameters && !s.held && s.expected <= dao::kStreamedFetchRows;
    };
    HRESULT hr = com::S_OK;
    for (size_t i = 0; hr >= 0 && i < statements.size();) {
        BatchStatement& statement = statements[i++];
        const bool joins = few(statement);
        for (; joins && i < statements.size() && few(statements[i]); ++i, ++statement.results) {
            statement.sql += "; " + statements[i].sql;
            statement.expected += statements[i].expected;
        }
        hr = read_statement(main, second, channels, cursor, statement, final, parameters);
    }
    return hr;
}

// Lays one statement's rows into the sets, from the rows read ahead or from the database. A joined
// text must give exactly as many row sets as it has selects.
HRESULT IntervalFetcher::read_statement(IntervalDaySet& main, IntervalDaySet& second, RequestedChannelSet& channels,
                                        FetchCursor& cursor, const BatchStatement& statement, bool final,
                                        bool parameters) {
    if (statement.held) {
        context.log().Trace("Reading interval data read ahead");
        return lay_rows_read_ahead(*statement.held, statement.key, statement.window, main, channels, &second);
    }
    ado::Connection* connection = cursor.connection;
    com::Ptr<ado::Recordset>& rs = cursor.rs;
    context.log().Trace("Fetching interval data from database");
    try {
        if (rs->State() == ado::adStateOpen) rs->Close();
        // Just the fetch for update uses the chosen cursor type and lock, as its caller goes on to
        // change rows. The other branches walk forward once.
        if (final)
            rs->Open(statement.sql, connection, cursor.type, cursor.lock, ado::adCmdText);
        else if (cursor.apart && (statement.results > 1 || statement.expected <= dao::kStreamedFetchRows))
            // Rows that come in one fetch come without a cursor, in one round trip.
            rs->OpenForwardOnlyFewRows(statement.sql, connection, statement.params);
        else if (parameters)
            rs->OpenForwardOnly(statement.sql, connection, statement.params);
        else  // walked once: a row at a time, none kept
            rs->OpenForwardOnly(statement.sql, connection);
    } catch (const std::exception& e) {
        report_ado_error(context.log(), connection, "fetching interval data");
        return ResultOf(e);
    }
    context.log().Trace("Reading interval data records into memory arrays");
    HRESULT hr = read_interval_rows(rs.Get(), main, channels, &second);
    // Each select's rows in turn; none may be missing, and none come more.
    for (int k = 1; k <= statement.results && statement.results > 1 && hr >= 0; ++k) {
        hr = next_result(cursor, k < statement.results);
        if (hr >= 0 && k < statement.results) hr = read_interval_rows(rs.Get(), main, channels, &second);
    }
    // After a fetch for update the recordset stays open, because fetch_requested_rows passes it to
    // the caller.
    if (hr < 0 || final) return hr;
    // The statement ends before the batch's calculations use the connection.
    try {
        if (rs->State() == ado::adStateOpen) rs->Close();
    } catch (const std::exception& e) {
        report_ado_error(context.log(), connection, "fetching interval data");
        return ResultOf(e);
    }
    return hr;
}

// Moves to the next row set and checks that there is one exactly when more says so. A missing set
// would leave a channel without its rows unnoticed, so a mismatch is logged and fails the fetch.
HRESULT IntervalFetcher::next_result(FetchCursor& cursor, bool more) {
    try {
        if (static_cast<bool>(cursor.rs->NextRecordset()) == more) return com::S_OK;
    } catch (const std::exception& e) {
        report_ado_error(context.log(), cursor.connection, "fetching interval data");
        return ResultOf(e);
    }
    context.log().log_message(kLogFailure,
                              more ? "Fetching interval data: a select of the batch gave no rows set"
                                   : "Fetching interval data: the batch gave more rows sets than selects",
                              nullptr, -1, nullptr, 0, -1, -1, -1);
    return com::E_FAIL;
}

// Works on the main set once the batches are read. Adjustment factors come before the pulses, so
// that these are computed from the adjusted values. The completeness check follows, and recorders
// whose day it leaves marked incomplete are named in the log, which does not fail the fetch.
void IntervalFetcher::complete_fetch(IntervalDaySet& main, RequestedChannelSet& channels) {
    if (settings.adjustmentFactors) apply_adj_factor(channels, main, settings.adjFactorArg, settings.adjFactorContext);
    context.log().Trace("Converting engineering units to pulses");
    main.compute_all_pulses();
    if (settings.completenessCheck) {
        context.log().Trace("Checking for data completeness");
        report_missing_intervals(main, [this](double gmt, double* local, int32_t* dst, int32_t zone, bool end) {
            return context.zones && context.zones->GmtToLocal(gmt, local, dst, zone, false, end);
        });
        for (int row = 0; row < main.get_day_count(); ++row) {
            const DayEntry* day = main.get_day(row, false);
            if (day && !day->incomplete.null && day->incomplete.value)
                context.log().log_message(kLogNotice, "Recorder " + day->texts[0] + " will not be exported",
                                          day->texts[0].c_str(), -1, nullptr, 0, -1, -1, -1);
        }
    }
}

// Lays rows kept from a neighbouring window into the arrays of channels that are ready for rows
// (kFetchRead). Other rows wait unmarked for a later batch. A row that cannot be placed is
// reported through refuse_row, and the loop goes on with the next.
HRESULT IntervalFetcher::lay_carried_rows(IntervalDaySet& main, IntervalDaySet& second,
                                          RequestedChannelSet& channels) {
    HRESULT hr = com::S_OK;
    for (RowCarry::Row& row : rowCarry->rows) {
        const auto found = channels.find(row.key);
        if (row.laid || found == channels.end() || found->second.state != kFetchRead) continue;
        RequestedChannel& rc = found->second;
        // The length in effect at the row's start, as its read found it.
        auto entry = rc.intervalLengths.upper_bound(row.gmt + kHalfSecond);
        if (entry == rc.intervalLengths.begin()) continue;
        --entry;
        if (!PlaceRow(rc, entry, row.gmt, row.values.data(), row.pulses.data(), row.status.data(), main, &second))
            hr = tessor::MaxOrNegative(hr, refuse_row(rc, row.gmt));
        row.laid = true;
    }
    return hr;
}

// Combines reading with the calculations. prepare must succeed before the first batch. After a
// batch the calculations run first, then the sources and sinks, which read the second set while
// its arrays still exist. accountState is declared outside the step, so it carries over from batch
// to batch.
HRESULT IntervalFetcher::fetch_intervals2(IntervalDaySet& main, IntervalDaySet& second,
                                            RequestedChannelSet& channels, CalculatedChannels& calculated,
                                            AccountRangeLinks& accountWork, AccountContextMap& accountResults,
                                            const std::vector<ChannelRequest*>& requests, bool forUpdate,
                                            com::Ptr<ado::Recordset>* out) {
    return RunAtLocation(10011, [&]() -> HRESULT {
        FetchCalculations calculations(*this, main, second, channels, calculated, accountWork, accountResults,
                                       requests);
        HRESULT hr = calculations.prepare();
        if (hr < 0) return hr;
        AccountStepState accountState;
        hr = fetch_requested_rows(main, second, channels, forUpdate, out, [&]() -> HRESULT {
            const HRESULT calculated = calculations.after_batch();
            RunAtLocation(10038, [&] {
                context.log().Trace("Calculating source/sinks");
                calculate_source_sinks(second, channels, accountResults, accountState);
            });
            NoteDayIntervalsHeld(main, &second);
            return calculated;
        });
        // A virtual channel that could not be calculated is not silently empty.
        return tessor::MaxOrNegative(hr, calculations.finish());
    });
}

// For callers that want the main set alone: the second set and the calculation tables are created
// here and dropped on return.
HRESULT IntervalFetcher::fetch_intervals(IntervalDaySet& main, RequestedChannelSet& channels,
                                           const std::vector<ChannelRequest*>& requests, bool forUpdate,
                                           com::Ptr<ado::Recordset>* out) {
    context.log().Trace("Entering fetch_intervals");
    IntervalDaySet second(false);
    CalculatedChannels calculated;
    AccountRangeLinks accountWork;
    AccountContextMap accountResults;
    const HRESULT hr =
        fetch_intervals2(main, second, channels, calculated, accountWork, accountResults, requests, forUpdate, out);
    context.log().Trace("Leaving fetch_intervals");
    return hr;
}

}  // namespace intervals
