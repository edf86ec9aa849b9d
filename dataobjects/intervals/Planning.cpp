// Request planning: a fetch plan becomes the requested channels, result rows
// and channel entries the fetch fills.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/Planning.h"
#include "dataobjects/intervals/RowsAhead.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

namespace {

constexpr long kCmdText = 1;
// The text command flag 1 together with ADO's asynchronous fetch flag 0x20.
constexpr long kCmdTextAsync = 0x21;


std::atomic<int64_t>& ChannelSelects() {
    // A static inside the function is initialised on first use, whatever the order in which other
    // statics are set up. The count orders no other memory, so relaxed access is enough.
    static std::atomic<int64_t> count{0};
    return count;
}

// The channel query of plan kinds 0, 2, 3 and 5.
void AppendEntityQuery(std::string& sql, const FetchPlanEntry& e, const char* db) {
    AppendChannelSelect(sql, e.handle, db);
    sql += "where ";
    switch (e.kind) {
        case 0:
        case 5: {
            // Kind 5 carries the recorder id in logicalchan, kind 0 in id.
            const int32_t rid = e.kind == 0 ? e.id : e.logicalchan;
            StringAppendPrintf(sql, e.allChannels ? "rc.rid=%ld" : "rc.rid=%ld and active=1", rid);
            break;
        }
        case 2:
            StringAppendPrintf(sql, "rc.rid=%ld and rc.logicalchan=%ld", e.id, e.logicalchan);
            break;
        // Kind 3, the only other one build_plan_batch sends here: the channels of an account's
        // recorders.
        default:
            StringAppendPrintf(sql, "r.aid=%ld", e.id);
            if (!e.allChannels) sql += " and active=1";
            break;
    }
    // Keeps virtual channels that are not computed on the fly, judged by the channel row itself or
    // by a virtualchannel row whose flag is 0 or null.
    if (e.storedVirtualOnly) {
        sql += " AND ";
        StringAppendPrintf(sql,
                           "rc.is_virtual=1 AND (rc.onthefly=0 OR EXISTS(select top 1 1 from %s.dbo.virtualchannel vc "
                           "where vc.rid = rc.rid and vc.channel = rc.logicalchan and (vc.onthefly = 0 or vc.onthefly "
                           "IS NULL)))",
                           db);
    }
    // The head holds the opening bracket and the place of the first id: 3, 5, 8 give " AND
    // rc.logicalchan in (3,5,8)". An empty list adds no filter.
    auto list = [&](const char* head, const std::vector<int32_t>& ids) {
        if (ids.empty()) return;
        StringAppendPrintf(sql, head, ids[0]);
        for (size_t i = 1; i < ids.size(); ++i) StringAppendPrintf(sql, ",%ld", ids[i]);
        sql += ")";
    };
    list(" AND rc.logicalchan in (%ld", e.logicalChannels);
    list(" AND rc.chantypeid in (%ld", e.channelTypes);
}

// The request's or account's own bookkeeping of a channel registration matched.
RegistrationEntry RegistrationOf(FetchPlanner& store, FetchPlanEntry& e) {
    // Carries the entry's values to the registration and, for kind 1 with a request or kind 6 with
    // an account, a callback for each match. Other entries leave the callback unset. The callbacks
    // hold plain pointers, so the request, the account and the planner must outlive the
    // registration.
    RegistrationEntry r;
    r.kind = e.kind;
    r.id = e.id;
    r.mode = e.mode;
    r.mode2 = e.mode2;
    r.flag2 = e.secondFlag != 0;
    if (e.kind == 1 && e.request) {
        ChannelRequest* request = e.request;
        r.matched = [&store, request](RequestedChannel& rc, const ChannelMatch& m) {
            AdjustmentFactor adjustment;
            adjustment.start = m.window.start;
            adjustment.end = m.window.end;
            // The match is recorded on both sides: the request points to the channel and the
            // channel is keyed by the request. A second match of the same pair appends here but
            // replaces the entry in matchedRequests, so the latter holds the last window only.
            request->matchedChannels.push_back({&rc, adjustment, false});
            rc.matchedRequests[request] = MatchedRequest{adjustment, 0};
            // The request's running values are copied out, updated with this channel's length,
            // unit and zone, and copied back. The forced length and inputsZones are inputs only
            // and are not written back.
            ChannelRequestTotals totals;
            totals.forcedLength = request->forcedIntervalLength;
            totals.intervalLength = request->intervalLength;
            totals.summedUnit = request->summedUnit;
            totals.inputsZones = request->inputsZones;
            totals.dstFlag = request->daylight;
            totals.timeZone = request->timeZone;
            store.update_request_totals(totals, m.intervallength, m.uom, m.timeZone);
            request->intervalLength = totals.intervalLength;
            request->summedUnit = totals.summedUnit;
            request->daylight = totals.dstFlag;
            request->timeZone = totals.timeZone;
        };
    } else if (e.kind == 6 && e.account) {
        AccountRangeContext* account = e.account;
        r.matched = [account](RequestedChannel& rc, const ChannelMatch& m) {
            // Creates the member on its first match; a later match of the same channel replaces
            // the window.
            AccountMember& member = account->members[{rc.rid, rc.logicalchan}];
            member.record.a = rc.rid;
            member.record.b = rc.logicalchan;
            member.record.factor = 1.0;
            member.window = m.window;
        };
    }
    return r;
}

}  // namespace

int64_t PlanningReads() { return ChannelSelects().load(std::memory_order_relaxed); }

void ResetPlanningReads() { ChannelSelects().store(0, std::memory_order_relaxed); }

void AppendChannelSelect(std::string& sql, int32_t handle, const char* database) {
    // The handle travels as queryptr in each row, which is how a row of a UNION finds its way back
    // to its plan entry.
    StringAppendPrintf(sql, "select %d queryptr, %d subquery, ", handle, 0);
    sql += "rc.*, a.cid, a.aid, a.acctid, a.name, a.pid, r.timeid, r.recid, r.description recdesc, r.erecid ";
    // The left join keeps recorders that have no account; their account columns are null.
    StringAppendPrintf(sql,
                       "from recorderchan rc join %s.dbo.recorder r on r.rid = rc.rid left join %s.dbo.account a on "
                       "a.aid = r.aid ",
                       database, database);
}

// Reads one row and tells whether it opens a new group. Rows of one queryptr must follow each
// other, which the ORDER BY in setup_results provides. It returns false when a needed column is
// absent or not an integer, when the channel number does not fit 16 bits or when the handle is
// unknown, and plan_channel_rows then fails the plan.
bool PlanRowGroups::Read(ado::Recordset& rs, PlanRow& row) {
    row.key.Read(rs);
    const int queryptr = rs.FieldIndex("queryptr");
    const int subquery = rs.FieldIndex("subquery");
    if (queryptr < 0 || subquery < 0 || !IntegerOf(rs.Fields(queryptr).Value(), &row.queryptr) ||
        !IntegerOf(rs.Fields(subquery).Value(), &row.subquery) || !IntegerOf(row.key.rid, &row.rid) ||
        !IntegerOf(row.key.logicalchan, &row.logicalchan) || row.logicalchan < INT16_MIN ||
        row.logicalchan > INT16_MAX)
        return false;
    // The result of the conversion is ignored, so a recorder without a usable zone does not fail
    // the row.
    row.zone = -1;
    IntegerOf(row.key.timeid, &row.zone);
    row.recid = row.key.recid.IsNull() || row.key.recid.IsEmpty() ? std::string() : row.key.recid.ToString();
    first_ = row.queryptr != handle_;
    // Only the subquery that opened the group counts. Rows (1,0), (1,0), (2,0), (2,1) read as
    // first, plain, first and skipped.
    skip_ = !first_ && row.subquery != level_;
    if (first_) {
        auto found = byHandle_.find(row.queryptr);
        if (found == byHandle_.end()) return false;
        entry_ = found->second;
        handle_ = row.queryptr;
        level_ = row.subquery;
    }
    return true;
}

HRESULT FetchPlanner::resolve_plan_range(const FetchPlanRange& range, const PlanRow& row, bool localDates,
                                              const RecorderChanFields& fields, double& start, double& end) {
    const ChannelRangeInputs in{range.start, range.end, range.rangeFlag != 0, row.recid, localDates, row.zone};
    bool error = false;
    // Three outcomes leave here: S_OK for a range to plan, S_FALSE for nothing to plan, and E_FAIL
    // for an error. Callers must tell the last two apart, since S_FALSE only skips the range.
    if (!resolve_channel_range(in, fields, start, end, error)) return error ? com::E_FAIL : com::S_FALSE;
    // A range of half a second or less is treated as empty.
    return end > start + kHalfSecond ? com::S_OK : com::S_FALSE;
}

HRESULT FetchPlanner::bind_channel_rows(ado::Recordset& rs, RecorderChanFields& fields) {
    const HRESULT hr = fields.Bind(rs);
    if (hr < 0) report_ado_error(context.log(), context.intervalConnection.Get(), "getting channel fields");
    return hr;
}

// Numbers the plan's entries, then works in batches: build one UNION select, decide which extra
// selects travel with it, open it, turn its rows into requested channels, keep the rows read ahead
// and close. Once all batches are through, complete_plan finishes the result as a whole.
HRESULT FetchPlanner::setup_results(bool localDates, FetchPlan& plan, IntervalDaySet* main, IntervalDaySet* second,
                                         RequestedChannelSet& channels, CalculatedChannels* calculated,
                                         AccountRangeLinks* accountLinks, AccountContextMap* accounts) {
    return RunAtLocation(10036, [&]() -> HRESULT {
        context.log().Trace("Entering setup_results");
        ado::Connection* data = context.intervalConnection.Get();
        // Read before it is changed, so that the end of the call can put it back.
        const long savedTimeout = data ? data->CommandTimeout() : settings.commandTimeout;
        HRESULT result = com::S_OK;
        com::Ptr<ado::Recordset> rs;
        try {
            if (data) data->put_CommandTimeout(settings.commandTimeout);
            const std::string database =
                context.mainConnection ? context.mainConnection->DefaultDatabase() : std::string();
            const char* db = database.c_str();
            const HRESULT made =
                create_recordset(rs, kOpenStatic, kReadOnly, settings.cursorLocation, settings.cacheSize);
            if (made < 0 || !rs) {
                context.log().log_message(kLogFailure, "Error creating recordset", nullptr, -1, nullptr, 0, -1, -1, -1);
                result = made < 0 ? made : com::E_FAIL;
            }
            std::map<int32_t, FetchPlanEntry*> byHandle;
            int32_t handle = 0;
            for (FetchPlanEntry& e : plan) {
                // Handles count up from 1. The map points into the plan, so entries must not be
                // added or removed while batches run.
                e.handle = ++handle;
                byHandle[e.handle] = &e;
            }
            std::string sql;
            // The length is tested before an entry is added, so a text can pass the limit by one
            // entry; the extra 2048 leaves room for that.
            sql.reserve(static_cast<size_t>(settings.longestQueryText) + 2048);
            auto next = plan.begin();
            // Whether channelhistory is there, asked with a channel select.
            std::optional<bool> hasHistory;
            lengths_ = HistoryLengthsRead();
            while (result >= 0 && next != plan.end()) {
                sql.clear();
                bool storedVirtual = false;
                // Keeps the start of the batch: after the build, first up to next are exactly the
                // entries taken into this text.
                const auto first = next;
                const HRESULT built = build_plan_batch(sql, next, plan.end(), db, localDates, second, accountLinks,
                                                       accounts, storedVirtual);
                if (built < 0) result = built;
                // With a limit above zero, an empty text without failure means the builder ran to
                // the end of the plan, so the loop stops at its condition.
                if (result < 0 || sql.empty()) continue;
                // PlanRowGroups recognises a group by a change of queryptr, so the rows of an
                // entry must arrive together.
                sql += " ORDER BY queryptr, subquery OPTION (LOOP JOIN)";
                ChannelSelects().fetch_add(1, std::memory_order_relaxed);
                // Both planners must run before the open, which puts their selects into the text
                // it sends.
                plan_rows_ahead(first, next, storedVirtual);
                plan_history_lengths(first, next, storedVirtual);
                result = open_channel_batch(*rs.Get(), sql, storedVirtual, hasHistory);
                if (result < 0) break;
                const long options = settings.asyncFetch ? kCmdTextAsync : kCmdText;
                StoredVirtualRanges virtualRanges;
                if (storedVirtual) {
                    // Stored virtual channels need two passes: the first collects the windows
                    // whose calculation status is loaded, then the recordset is rewound and the
                    // second plans the channels from that status.
                    result = plan_stored_virtual_windows(*rs.Get(), byHandle, localDates, virtualRanges);
                    if (result >= 0) result = load_calculation_status(virtualRanges, options);
                    if (result >= 0 && !rs->IsBOF()) rs->MoveFirst();
                }
                if (result >= 0)
                    result = plan_channel_rows(*rs.Get(), byHandle, localDates, main, second, channels, calculated,
                                               storedVirtual ? &virtualRanges : nullptr);
                // The rows read ahead follow the channel rows as further results, so they can be
                // taken only after the channel rows are used up and before the recordset is
                // closed.
                if (result >= 0) hold_rows_ahead(*rs.Get());
                ahead_.clear();
                try {
                    // The next batch opens the same recordset, so it must be closed first. A
                    // failure here counts only when the batch itself went well.
                    if (rs->State() == ado::adStateOpen) rs->Close();
                } catch (const std::exception& e) {
                    if (result >= 0) result = ResultOf(e);
                }
            }
            if (result >= 0) result = complete_plan(main, second, channels, hasHistory, &lengths_);
        } catch (const std::exception& e) {
            result = ResultOf(e);
        }
        // Lets go of the recordset before the connection's time-out is put back.
        rs = {};
        try {
            if (data) data->put_CommandTimeout(savedTimeout);
        } catch (const std::exception&) {
            // The time-out stays as it was set; planning's own result stands.
        }
        context.log().Trace("Leaving setup_results");
        return result;
    });
}

bool FetchPlanner::one_postgres_connection() {
    // True when interval data and main data share a connection, or there is no main one, and it
    // speaks Postgres. The selects that ride in a batch text depend on it.
    ado::Connection* data = context.intervalConnection.Get();
    return data && (!context.mainConnection || context.mainConnection.Get() == data) &&
           data->Dialect() == sql::Dialect::Postgres;
}

bool FetchPlanner::history_question_rides() {
    // Only where the lengths' read would ask it on the same connection, and
    // a table found is not kept yet; SQLite, with no network, asks apart.
    if (!one_postgres_connection()) return false;
    long has = 0;
    // Only whether the answer is already kept matters, not its value: a kept answer need not be
    // asked for again.
    return !tessor::CallRows::FindNumber(context.storageConnection, kHasChannelHistoryKey, &has);
}

// Opens the batch with all that may ride in its text and, should that fail, once more with the
// channel select freed of the parts that can go separately.
HRESULT FetchPlanner::open_channel_batch(ado::Recordset& rs, const std::string& sql, bool storedVirtual,
                                         std::optional<bool>& hasHistory) {
    ado::Connection* data = context.intervalConnection.Get();
    // The store's own first questions ride in its first channel select;
    // where they cannot, they are asked before it, alone.
    const std::string lead = storedVirtual ? std::string() : context.settings_lead(data);
    if (lead.empty()) context.settle_settings();
    FactorRider* rider = context.factorRider;
    // Remembers whether the factors had gone out before this call, so that a retry takes back only
    // what this text sent.
    const bool riderSent = rider && rider->sent;
    try {
        return open_channel_text(rs, sql, storedVirtual, hasHistory, lead);
    } catch (const std::exception& e) {
        // With none of these three in the text there is nothing to strip, so the failure is
        // reported and returned. This is also what ends the retry below, once settings_lead gives
        // no text any more.
        if (lead.empty() && ahead_.empty() && lengthsSelect_.empty()) {
            report_ado_error(context.log(), data, "fetching channels");
            return ResultOf(e);
        }
    }
    // Which select of the text failed is not known: the store's questions
    // are asked apart, the rows read ahead left to the fetch, and the text
    // sent again without them, each failure reported with its own reason.
    if (rider && !riderSent) rider->sent = false;
    ahead_.clear();
    lengthsSelect_.clear();
    // This batch's lengths are now left out, so the lengths read can no longer stand for the whole
    // plan.
    lengths_.whole = false;
    try {
        if (rs.State() == ado::adStateOpen) rs.Close();
    } catch (const std::exception&) {
        // Closed or not, the next open starts afresh.
    }
    context.settle_settings();
    return open_channel_batch(rs, sql, storedVirtual, hasHistory);
}

HRESULT FetchPlanner::open_channel_text(ado::Recordset& rs, const std::string& sql, bool storedVirtual,
                                        std::optional<bool>& hasHistory, const std::string& lead) {
    ado::Connection* data = context.intervalConnection.Get();
    // Across a network a question is a round trip: whether channelhistory
    // is there, and a reader's channel factors, go in the text of the
    // first channel select, read before its rows. A table not found is
    // not kept, so the next read asks again. Stored virtual channels walk
    // their rows twice: they keep a recordset of rows held whole.
    FactorRider* rider = context.factorRider;
    const bool factors =
        rider && !rider->sent && !storedVirtual && data && data->Dialect() == sql::Dialect::Postgres;
    const bool history = !storedVirtual && !hasHistory && history_question_rides();
    const bool lengths = !lengthsSelect_.empty();
    // With nothing to add, the select opens alone on a static cursor. Batches with stored virtual
    // channels end up here, since each kind of rider is ruled out for them, and that cursor can be
    // rewound for their second pass.
    if (lead.empty() && !factors && !history && !lengths && ahead_.empty()) {
        rs.Open(sql, data, kOpenStatic, kReadOnly, settings.asyncFetch ? kCmdTextAsync : kCmdText);
        return com::S_OK;
    }
    // The order of the text is the order in which results must be read: lead, factors, table
    // question, lengths, channel rows, rows ahead. With factor ids 4 and 9 and both questions, the
    // channel rows are the fifth result after the lead. A part added here needs its reading step
    // at the same place below.
    std::string text = lead;
    if (factors)
        for (const int32_t id : rider->ids) text += ChannelFactorSelect(id) + "; ";
    if (history) text += HasTableSelect(sql::Dialect::Postgres, "channelhistory") + "; ";
    if (lengths) text += lengthsSelect_ + "; ";
    // Set before the text is sent; open_channel_batch takes it back if the open throws.
    if (factors) rider->sent = true;
    text += sql;
    for (const AheadSelect& a : ahead_) text += "; " + RowsAhead::Select(a.rid, a.logicalchan, a.from, a.to);
    // Taken before the text goes out, so writes counted while it runs come after this mark. The
    // lengths and the rows read ahead are both stored with it.
    aheadWrites_ = tessor::CallRows::Writes();
    // The lead's NOT NULL answer comes with it: the text asks the catalogue
    // nothing while composed.
    if (lead.empty()) rs.OpenForwardOnlyFewRows(text, data, {});
    else rs.OpenForwardOnlyFewRowsAskingNothing(text, data);
    if (!lead.empty()) context.take_settings_lead(rs);
    if (factors) {
        // One result for each id, in the order they were written. A refusal is returned, not
        // thrown, so open_channel_batch does not try again; passed is set only after every id went
        // through.
        for (const int32_t id : rider->ids) {
            // A refusal is the factors' own, logged by the check.
            if (!rider->check(id, rs)) {
                rider->refused = true;
                return com::E_FAIL;
            }
            if (!rs.NextRecordset()) throw com::Error(com::E_FAIL, "The channel select gave no result.");
        }
        rider->passed = true;
    }
    if (history) {
        const std::optional<double> tables = rs.IsEOF() ? std::nullopt : rs.Fields(0).Double();
        if (!rs.NextRecordset()) throw com::Error(com::E_FAIL, "The channel select gave no result.");
        // No count (which cannot be) leaves the table to be asked alone.
        if (tables) hasHistory = *tables > 0;
    }
    if (lengths) {
        // The lengths are taken from the current result; the step after it brings the recordset to
        // the channel rows, where the caller expects it.
        lengths_.Take(rs, aheadWrites_);
        if (!rs.NextRecordset()) throw com::Error(com::E_FAIL, "The channel select gave no result.");
    }
    return com::S_OK;
}

// Picks the channels whose interval rows can be fetched in the same text as the channel select.
// That takes entries that name their channels outright, because the text is written before any
// channel row is known.
void FetchPlanner::plan_rows_ahead(FetchPlan::iterator first, FetchPlan::iterator end, bool storedVirtual) {
    ahead_.clear();
    if (!context.readAhead || storedVirtual || !one_postgres_connection()) return;
    for (auto e = first; e != end; ++e) {
        // Only a recorder's own channels, named, each over one range of its own.
        if ((e->kind != 0 && e->kind != 2) || e->mode != 0 || e->storedVirtualOnly || e->ranges.size() != 1 ||
            e->ranges.front().type != 0 || e->ranges.front().Contributor())
            continue;
        double from = 0, to = 0;
        int64_t rows = 0;
        if (!RowsAhead::Range(e->ranges.front().start, e->ranges.front().end, from, to, rows)) continue;
        // Kind 2 names its single channel. Kind 0 names those of its filter list, and without such
        // a list nothing is read ahead for it.
        const std::vector<int32_t> named = e->kind == 2 ? std::vector<int32_t>{e->logicalchan} : e->logicalChannels;
        for (const int32_t chan : named) {
            // Room is tested anew for each channel, as every Plan call takes some. When it runs
            // out, planning stops but the channels already chosen stay.
            if (!context.rowsAhead.Room(settings.mostRowsPerQuery)) return;
            context.rowsAhead.Plan(rows);
            ahead_.push_back({e->id, chan, from, to});
        }
    }
}

void FetchPlanner::plan_history_lengths(FetchPlan::iterator first, FetchPlan::iterator end, bool storedVirtual) {
    lengthsSelect_.clear();
    long has = 0;
    std::vector<std::pair<int32_t, int32_t>> named;
    // A batch that cannot carry the lengths sets whole to false, and whole is tested first here,
    // so no later batch of the plan carries them either. The found number only tells that the
    // history table is known to be there; its value is not used.
    bool rides = lengths_.whole && !storedVirtual && one_postgres_connection() &&
                 tessor::CallRows::FindNumber(context.storageConnection, kHasChannelHistoryKey, &has);
    // Every channel such entries plan is the named recorder's own.
    for (auto e = first; rides && e != end; ++e) {
        // One unsuitable entry rules out the whole batch, since lengths for some of the channels
        // would not cover the plan.
        rides = (e->kind == 0 || e->kind == 2) && e->mode == 0 && !e->storedVirtualOnly;
        // Kind 0 is not bound to a single channel, which the -1 expresses.
        named.emplace_back(e->id, e->kind == 2 ? e->logicalchan : -1);
    }
    if (rides)
        lengthsSelect_ = lengths_.Select(named);
    else
        lengths_.whole = false;
}

void FetchPlanner::hold_rows_ahead(ado::Recordset& rs) {
    try {
        // The further results can be reached only by moving on from the channel rows, so unread
        // channel rows would be lost. The test for the end prevents that.
        if (ahead_.empty() || rs.State() != ado::adStateOpen || !rs.IsEOF()) return;
        for (const AheadSelect& a : ahead_) {
            // Results come in the order of ahead_, because the text was written from the same
            // list. When one is absent the rest are given up, while those already held stay.
            if (!rs.NextRecordset()) return;
            context.rowsAhead.Hold(a.rid, a.logicalchan, a.from, a.to,
                                   ReadIntervalRowsWhole(rs, settings.integerValues), aheadWrites_);
        }
    } catch (const std::exception&) {
        // The fetch's own select says what fails.
    }
}

HRESULT FetchPlanner::build_plan_batch(std::string& sql, FetchPlan::iterator& next, FetchPlan::iterator end,
                                       const char* db, bool localDates, IntervalDaySet* second,
                                       AccountRangeLinks* accountLinks, AccountContextMap* accounts,
                                       bool& storedVirtual) {
    HRESULT result = com::S_OK;
    // The test comes before the entry, so an entry is not split: at a limit of 8000, a text of
    // 7990 still takes one more in full. On return, next stands on the first entry not taken.
    for (; next != end && static_cast<int32_t>(sql.size()) < settings.longestQueryText; ++next) {
        FetchPlanEntry& e = *next;
        // An entry whose query builds nothing adds nothing, not a dangling UNION.
        std::string piece;
        HRESULT hr = com::S_OK;
        switch (e.kind) {
            case 1:
                hr = e.request ? definitions.build_chan_query(piece, *e.request, e.handle, db, false, false)
                               : com::E_POINTER;
                // A failed query build is noted on the entry and its request but does not stop the
                // batch; the other entries are still planned.
                if (e.request) e.request->result = tessor::MaxOrNegative(e.request->result, hr);
                break;
            case 4:
                hr = e.spec ? definitions.build_chan_query(piece, *e.spec, e.handle, db, e.allChannels != 0,
                                                           e.storedVirtualOnly != 0)
                            : com::E_POINTER;
                break;
            case 6:
                // An account entry needs all three, and it fails alone when one is absent.
                if (!accounts || !accountLinks || !second) {
                    hr = com::E_POINTER;
                    break;
                }
                hr = add_account_channels(piece, e, *accounts, *accountLinks, db, localDates, *second);
                break;
            case 0:
            case 2:
            case 3:
            case 5:
                AppendEntityQuery(piece, e, db);
                break;
            default:
                // An unknown kind fails the plan as a whole, unlike a failed query build.
                result = com::E_FAIL;
                break;
        }
        if (result < 0) break;
        e.result = tessor::MaxOrNegative(e.result, hr);
        if (piece.empty()) continue;
        // UNION drops equal rows, but queryptr differs between entries, so a channel wanted by two
        // of them still comes back for each.
        if (!sql.empty()) sql += " UNION ";
        sql += piece;
        // One such entry marks the whole batch: nothing rides with its text and its rows are
        // walked twice.
        storedVirtual = storedVirtual || e.storedVirtualOnly;
    }
    return result;
}

// Turns the batch's rows into requested channels. For each row it finds the plan entry, collects
// the ranges to plan, resolves each one for the row's recorder and zone, and registers the channel
// or expands it into its socket channels.
HRESULT FetchPlanner::plan_channel_rows(ado::Recordset& rs, const std::map<int32_t, FetchPlanEntry*>& byHandle,
                                             bool localDates, IntervalDaySet* main, IntervalDaySet* second,
                                             RequestedChannelSet& channels, CalculatedChannels* calculated,
                                             const StoredVirtualRanges* storedVirtual) {
    if (rs.IsEOF()) return com::S_OK;
    RecorderChanFields fields;
    HRESULT hr = bind_channel_rows(rs, fields);
    if (hr < 0) return hr;
    HRESULT result = com::S_OK;
    PlanRowGroups groups(byHandle);
    RegistrationEntry registration;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        PlanRow row;
        if (!groups.Read(rs, row)) return com::E_FAIL;
        FetchPlanEntry* entry = groups.Entry();
        if (!entry) continue;
        const bool firstOfGroup = groups.FirstOfGroup();
        // Built once for a group and shared by its rows, as it depends on the entry alone.
        if (firstOfGroup) registration = RegistrationOf(*this, *entry);
        const ChannelRowKey& key = row.key;
        // A stored virtual channel is planned over its recalculation pieces only.
        std::vector<FetchPlanRange> pieces;
        // Holds pointers into the entry's ranges or into pieces, so pieces must not grow once they
        // are collected.
        std::vector<const FetchPlanRange*> ranges;
        if (entry->storedVirtualOnly && storedVirtual) {
            HRESULT recorded = com::S_OK;
            hr = recalculation_pieces(*entry, row, fields, localDates, *storedVirtual, pieces, recorded);
            // A failed range is remembered while the remaining rows are still planned, so the
            // caller gets the failure after the whole batch was walked.
            if (hr == com::E_FAIL) result = hr;
            // A prohibited range that could not be recorded leaves the
            // others planned; the entry carries the failure.
            entry->result = tessor::MaxOrNegative(entry->result, recorded);
            for (const FetchPlanRange& piece : pieces) ranges.push_back(&piece);
        } else {
            for (const FetchPlanRange& range : entry->ranges) ranges.push_back(&range);
        }
        for (const FetchPlanRange* planned : ranges) {
            const FetchPlanRange& range = *planned;
            double start = 0, end = 0;
            hr = resolve_plan_range(range, row, localDates, fields, start, end);
            if (hr == com::E_FAIL) result = hr;
            if (hr != com::S_OK) continue;
            const bool contributor = range.Contributor();
            if (entry->mode == 0) {
                register_channel(fields, channels, registration, key, main, second, localDates, contributor, start,
                                 end, calculated);
            } else if (entry->mode == 1 || entry->mode == 2) {
                // Mode 1 works at recorder level: the group's first row stands for the recorder,
                // and each further row would expand the same sockets again. Mode 2 expands for
                // every row.
                if (entry->mode == 1 && !firstOfGroup) continue;
                hr = expand_socket_channels(row.rid, row.logicalchan, start, end, registration, localDates, contributor, channels,
                                            main, second, calculated, entry->mode, key);
                if (hr < 0) {
                    context.log().log_message(kLogData,
                                              entry->mode == 1 ? "Failure storing socket data at recorder level"
                                                               : "Failure storing socket data at channel level",
                                              nullptr, -1, nullptr, 0, -1, -1, -1);
                    // Unlike a range that does not resolve, a socket failure ends the walk at
                    // once.
                    return hr;
                }
            }
        }
    }
    return result;
}

// Finishes the plan after the last batch. The steps build on each other: dates are normalised
// first, then come length history, data cuts and channel history, then the alignment of ranges and
// the customer texts, and the sizing of the items last.
HRESULT FetchPlanner::complete_plan(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels,
                                    std::optional<bool> hasHistory,
                                    const HistoryLengthsRead* historyLengths) {
    // A range the zone's offset table does not reach fails the plan.
    if ((main && !normalize_row_dates(main)) || (second && !normalize_row_dates(second))) return com::E_FAIL;
    // Rows stored before a change of interval length are read at their own length.
    HRESULT hr = definitions.load_length_history(
        context.mainConnection ? context.mainConnection.Get() : context.intervalConnection.Get(), channels,
        hasHistory, historyLengths);
    if (hr < 0) return hr;
    if (settings.applyDataCuts && (hr = apply_data_cuts(main, &channels)) < 0) return hr;
    if (settings.loadChannelHistory) {
        if ((hr = definitions.fetch_chanhist(&channels)) < 0) return hr;
        definitions.apply_chanhist(&channels, main, second, settings.applyDataCuts);
        if (main && !normalize_row_dates(main)) return com::E_FAIL;
    }
    if (main) align_channel_ranges(*main);
    if (settings.loadCustomerDetails) {
        // Comes after the date steps because the billing cycle of a row is chosen by its local
        // end. Without a main set both calls return without doing anything.
        if ((hr = load_customer_details(&channels, main)) < 0) return hr;
        apply_customer_details(&channels, main);
    }
    // Items are sized from each result's channel list, so this must follow the steps that can
    // still change those lists.
    SizeResultItems(channels);
    return com::S_OK;
}

void SizeResultItems(RequestedChannelSet& channels) {
    for (auto& [key, rc] : channels) {
        const bool combinedInUse = rc.combined && !rc.combinedResults.empty();
        auto size = [](std::vector<ResultChannel>& list) {
            // Gives each result as many items as it has channels, so both can be indexed alike.
            for (ResultChannel& r : list) r.items.resize(r.channels.size());
        };
        if (combinedInUse) size(rc.combinedResults);
        // In effect cutResults is passed over only when combined results are in use and it is
        // empty. A channel marked combined that has no combined results falls back to it.
        if (!combinedInUse || (rc.combined && !rc.cutResults.empty())) size(rc.cutResults);
    }
}

bool PrepareRequestedChannels(IntervalDaySet* main, IntervalDaySet* second, RequestedChannelSet& channels) {
    for (auto& [key, rc] : channels) {
        // A requested channel moves from state 1 to 2 here and from 2 to 3 in
        // ReleaseSecondSetChannels, so calling this again does not fill it twice.
        if (rc.state != 1) continue;
        for (const ResultChannel& r : rc.cutResults) {
            IntervalDaySet* set = r.secondSet ? second : main;
            if (!set) continue;
            bool any = false;
            for (int32_t c : r.channels) {
                // The count is computed first, and a channel whose count fails is not filled at
                // all.
                if (set->compute_interval_count(r.row, c, false, -1) && set->fill_channel(r.row, c, 0, 0, 64, false)) {
                    any = true;
                } else if (ChannelEntry* ch = set->get_channel(r.row, c, false)) {
                    // Failures are left in the states rather than in the return value: -1 on the
                    // channel here, and -1 on the row below when none of its channels could be
                    // filled. One good channel keeps the row.
                    ch->state.Set(-1);
                }
            }
            if (!any)
                if (DayEntry* day = set->get_day(r.row, false)) day->state.Set(-1);
        }
        // Set even when no channel could be filled or a set was absent, so the channel can still
        // be released later.
        rc.state = 2;
    }
    return true;
}

void ReleaseSecondSetChannels(IntervalDaySet* second, RequestedChannelSet& channels) {
    for (auto& [key, rc] : channels) {
        if (rc.state != 2) continue;
        // Calculations still waiting may need the second set's values, so the channel is held
        // unless releaseFlag is 1.
        if (!rc.pendingCalculations.empty() && rc.releaseFlag != 1) continue;
        bool complete = true;
        // Every matched request must be finished. A channel without matched requests counts as
        // complete and is released straight away.
        for (const auto& [request, match] : rc.matchedRequests) complete = complete && match.completed != 0;
        if (!complete) continue;
        // Clears only results of the second set; those of the main set keep their values.
        auto clear = [&](const std::vector<ResultChannel>& list) {
            for (const ResultChannel& r : list)
                if (r.secondSet && second)
                    for (int32_t c : r.channels) second->clear_channel(r.row, c);
        };
        clear(rc.cutResults);
        clear(rc.combinedResults);
        // Keeps a later call from clearing the same channels again.
        rc.state = 3;
    }
}

}  // namespace intervals
