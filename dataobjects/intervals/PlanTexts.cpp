// The customer, address and billing-cycle texts of a plan's result rows.
#include <string>
#include <vector>

#include "dataobjects/core/Exception.h"
#include "dataobjects/intervals/Cuts.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

namespace {

// The result channels of a requested channel that name a main-set row taking part.
template <class F>
void ForMainRows(RequestedChannel& rc, IntervalDaySet& set, F&& f) {
    // Walks cutResults only, not combinedResults. The callback gets the result and its row by
    // reference, so it can mark them as filled.
    for (ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        DayEntry* day = set.get_day(r.row, false);
        if (day && TakesPart(day->state)) f(r, *day);
    }
}

// Appends an id to an IN list begun with `head` ("... in (").
void AddId(std::string& text, const std::string& head, int32_t id) {
    // An empty text is the sign that the list has not begun. Ids 7, 9 and 7 give "cid in (7,9,7":
    // repeats stay, which an IN list tolerates, and the bracket is left open for finish to close.
    if (text.empty()) {
        text = head;
        StringAppendPrintf(text, "%d", id);
    } else {
        StringAppendPrintf(text, ",%d", id);
    }
}

}  // namespace

// Walks the recordset's rows, `row` reading each; a failed move is reported
// and ends the walk with its HRESULT.
template <class Row>
static com::HRESULT WalkRows(const EngineLog& log, ado::Connection* connection, ado::Recordset* rs,
                             std::span<const ColumnOf<BindOnly>> columns, const char* moving, Row&& row) {
    // A missing recordset counts as one without rows.
    if (!rs) return com::S_OK;
    FieldBinding b;
    com::HRESULT hr = b.Bind<BindOnly>(*rs, columns);
    if (hr != com::S_OK) return hr;
    while (!rs->IsEOF()) {
        // Only the move is guarded: an exception from the row reader passes through to the caller.
        row(b);
        try {
            rs->MoveNext();
        } catch (const std::exception& e) {
            report_ado_error(log, connection, moving);
            // Rows read before the failed move stay in the caller's maps.
            return ResultOf(e);
        }
    }
    return com::S_OK;
}

com::HRESULT FetchPlanner::read_customer_details(ado::Recordset* customerRs, ado::Recordset* addressRs,
                                                      ado::Recordset* cycleRs) {
    ado::Connection* c = context.intervalConnection.Get();
    // The three walks run one after the other even when one fails, and the last failure is the one
    // returned.
    com::HRESULT result = com::S_OK;
    com::HRESULT hr = WalkRows(context.log(), c, customerRs, CustomerColumns(), "moving to next customer record",
                               [&](const FieldBinding& b) {
                                   // A row with a null id is skipped. The emplace keeps the first
                                   // row of an id, so a later row for the same id changes nothing.
                                   const NullableLong cid = BoundLong(b, 0);
                                   if (!cid.null)
                                       customers.emplace(cid.value, std::array{BoundText(b, 1), BoundText(b, 2)});
                               });
    if (hr != com::S_OK) result = hr;
    hr = WalkRows(context.log(), c, addressRs, AddressColumns(), "moving to next address record",
                  [&](const FieldBinding& b) {
                      const NullableLong eid = BoundLong(b, 0);
                      if (!eid.null)
                          addresses.emplace(eid.value, std::array{BoundText(b, 1), BoundText(b, 2), BoundText(b, 3),
                                                                  BoundText(b, 4), BoundText(b, 5)});
                  });
    if (hr != com::S_OK) result = hr;
    hr = WalkRows(context.log(), c, cycleRs, EntityCycleColumns(), "moving to next entitycyle record",
                  [&](const FieldBinding& b) {
                      // An entity can have several cycles over time, so its rows are appended in
                      // query order. The order matters later: among entries in force,
                      // apply_customer_details lets the last one win.
                      const NullableLong eid = BoundLong(b, 0), cycle = BoundLong(b, 1);
                      if (!eid.null) entityCycles[eid.value].push_back({cycle.value, BoundDate(b, 2), BoundDate(b, 3)});
                  });
    if (hr != com::S_OK) result = hr;
    return result;
}

com::HRESULT FetchPlanner::read_cycles(ado::Recordset* rs) {
    try {
        return WalkRows(context.log(), context.intervalConnection.Get(), rs, CycleColumns(),
                        "moving to next cycle record", [&](const FieldBinding& b) {
                            const NullableLong id = BoundLong(b, 0);
                            if (!id.null) cycles.emplace(id.value, BoundText(b, 1));
                        });
    } catch (tessor::ZQ_EXCEPTION& e) {
        // An engine exception keeps its own content and gains this location; anything else thrown
        // becomes a new engine exception carrying the location alone. A failed move does not come
        // this way, as WalkRows returns it as a result.
        e.PushLocation(10010);
        throw;
    } catch (...) {
        throw tessor::ZQ_EXCEPTION(10010);
    }
}

// The four recordsets of a details load and the queries they run, each
// begun with its head ("select ... where ") and closed or left "1=0".
struct CustomerDetailQueries {
    // Shared by the two batch loaders: prepare_detail_queries fills in the options, recordsets and
    // heads once, then the recordsets are opened and closed again for each batch.
    ado::Connection* connection = nullptr;
    EngineLog* log = nullptr;
    long options = ado::adCmdText;
    com::Ptr<ado::Recordset> customerRs, addressRs, entityCycleRs, cycleRs;
    std::string customerHead, addressHead, entityCycleHead, cycleHead;

    com::HRESULT open(ado::Recordset* rs, const std::string& sql, const char* action) {
        try {
            // In ADO, -1 leaves cursor type and lock type unspecified, so those the recordset was
            // created with apply.
            rs->Open(sql, connection, -1, -1, options);
        } catch (const std::exception& e) {
            report_ado_error(*log, connection, action);
            return ResultOf(e);
        }
        return com::S_OK;
    }
    static com::HRESULT close(ado::Recordset* rs) {
        try {
            // ADO raises an error when a closed recordset is closed, hence the test of the state.
            if (rs->State() == ado::adStateOpen) rs->Close();
        } catch (const std::exception& e) {
            return ResultOf(e);
        }
        return com::S_OK;
    }
    static void finish(std::string& text, const std::string& head, const char* tail) {
        // Without ids the query becomes "... where 1=0", which is valid and returns no rows, so an
        // empty list takes the same open, read and close path as a full one. With ids, "cid in
        // (7,9" gets its bracket and order from the tail.
        text = text.empty() ? head + "1=0" : text + tail;
    }
};

com::HRESULT FetchPlanner::load_customer_details(RequestedChannelSet* channels, IntervalDaySet* set) {
    if (!channels || !set) return com::S_OK;
    CustomerDetailQueries q;
    q.connection = context.intervalConnection.Get();
    q.log = &context.log();
    long restoreTimeout = settings.commandTimeout;
    // When the time-out cannot be set, nothing has changed yet and there is nothing to put back.
    if (const com::HRESULT hr = set_details_timeout(q.connection, restoreTimeout); hr != com::S_OK) return hr;
    com::HRESULT result = prepare_detail_queries(q);
    if (result == com::S_OK) result = load_detail_batches(*channels, *set, q);
    // Must follow the detail batches: the cycle ids it asks for come from the entityCycles they
    // fill.
    if (result == com::S_OK) result = load_cycle_batches(*channels, q);

    try {
        // Put back also when one of the steps returned a failure.
        q.connection->put_CommandTimeout(restoreTimeout);
    } catch (const std::exception&) {
        // The result says what failed first.
    }
    if (com::Failed(result)) {
        std::string m;
        StringAppendPrintf(m, "Error %lx while loading attributes", static_cast<int32_t>(result));
        context.log().Failure(m);
    }
    return result;
}

com::HRESULT FetchPlanner::set_details_timeout(ado::Connection* connection, long& restoreTimeout) {
    try {
        restoreTimeout = connection->CommandTimeout();
    } catch (const std::exception&) {
        // The configured one is restored instead.
    }
    try {
        connection->put_CommandTimeout(settings.commandTimeout);
    } catch (const std::exception& e) {
        const com::HRESULT hr = ResultOf(e);
        std::string m;
        StringAppendPrintf(m, "Error %lx setting command timeout", static_cast<int32_t>(hr));
        context.log().Failure(m);
        return hr;
    }
    return com::S_OK;
}

com::HRESULT FetchPlanner::prepare_detail_queries(CustomerDetailQueries& q) {
    // The answer is kept in the context and decides the cursor here: when it is true, a
    // pessimistic lock on a server-side cursor replaces the configured lock type and location.
    context.dbmsCheck = check_dbms(q.connection);
    const long lock = context.dbmsCheck ? static_cast<long>(ado::adLockPessimistic) : settings.lockType;
    const long location = context.dbmsCheck ? static_cast<long>(ado::adUseServer) : settings.cursorLocation;
    q.options = settings.asyncFetch ? 0x21 : ado::adCmdText;
    com::HRESULT result = com::S_OK;
    std::string database;
    try {
        // The name comes from the main connection while the queries run on the interval
        // connection, so the tables are written with their database in front.
        database = context.mainConnection->DefaultDatabase();
    } catch (const std::exception& e) {
        result = ResultOf(e);
    }
    // The first failure stops the creation of the rest. The caller then runs no batch, so the
    // heads built below go unused.
    for (com::Ptr<ado::Recordset>* rs : {&q.customerRs, &q.addressRs, &q.entityCycleRs, &q.cycleRs})
        if (result == com::S_OK)
            result = create_recordset(*rs, settings.cursorType, lock, location, settings.cacheSize);

    const char* db = database.c_str();
    StringAppendPrintf(q.customerHead, "select cid, custid, compname from %s.dbo.customer where ", db);
    StringAppendPrintf(q.addressHead, "select eid, address1, address2, city, state, zip from %s.dbo.address where ",
                       db);
    StringAppendPrintf(q.entityCycleHead, "select eid, cycleid, datestart, dateend from %s.dbo.entitycycle where ", db);
    StringAppendPrintf(q.cycleHead, "select cycleid, cycname from %s.dbo.cycle where ", db);
    return result;
}

// Gathers the missing customer, address and entity cycle ids of channel after channel into three
// lists, and runs the three queries together once one list is long enough or the channels are used
// up.
com::HRESULT FetchPlanner::load_detail_batches(RequestedChannelSet& channels, IntervalDaySet& set,
                                               CustomerDetailQueries& q) {
    std::string customerSql, addressSql, entityCycleSql;
    const auto runDetails = [&]() -> com::HRESULT {
        q.finish(customerSql, q.customerHead, ") ORDER BY cid");
        q.finish(addressSql, q.addressHead, ") ORDER BY eid");
        q.finish(entityCycleSql, q.entityCycleHead, ") ORDER BY eid");
        com::HRESULT hr = q.open(q.customerRs.Get(), customerSql, "fetching customer records");
        if (hr == com::S_OK) hr = q.open(q.addressRs.Get(), addressSql, "fetching address records");
        if (hr == com::S_OK) hr = q.open(q.entityCycleRs.Get(), entityCycleSql, "fetching entity cycle records");
        if (hr != com::S_OK) return hr;
        hr = read_customer_details(q.customerRs.Get(), q.addressRs.Get(), q.entityCycleRs.Get());
        // The recordsets are closed even when reading failed, as the next batch opens the same
        // three again. A failure to close is returned in place of the reading result.
        for (ado::Recordset* rs : {q.customerRs.Get(), q.addressRs.Get(), q.entityCycleRs.Get()})
            if (const com::HRESULT closed = q.close(rs); closed != com::S_OK) return closed;
        // An empty text makes the next AddId begin again with its head; without this a batch would
        // append ids behind the closed query.
        customerSql.clear();
        addressSql.clear();
        entityCycleSql.clear();
        return hr;
    };
    com::HRESULT result = com::S_OK;
    for (auto it = channels.begin(); it != channels.end();) {
        RequestedChannel& rc = it->second;
        ForMainRows(rc, set, [&](ResultChannel& r, DayEntry&) {
            // Negative ids are not asked for, nor are ids an earlier batch has loaded. An id that
            // had no row is asked for again by each later batch that meets it.
            if (!r.customerFilled && rc.cid >= 0 && !customers.count(rc.cid))
                AddId(customerSql, q.customerHead + "cid in (", rc.cid);
            // All three ids are fetched because apply_customer_details falls back from one to the
            // next.
            if (!r.addressFilled)
                for (int32_t id : {rc.aid, rc.cid, rc.pid})
                    if (id >= 0 && !addresses.count(id)) AddId(addressSql, q.addressHead + "eid in (", id);
            if (!r.entityCycleFilled)
                for (int32_t id : {rc.aid, rc.cid})
                    if (id >= 0 && !entityCycles.count(id)) AddId(entityCycleSql, q.entityCycleHead + "eid in (", id);
        });
        // Moved on before the test, so that reaching the end means the last channel's ids are in
        // the lists and must be sent.
        ++it;
        const auto longest = static_cast<size_t>(settings.longestQueryText);
        // Tested after a whole channel was added, so a text can pass the limit by the ids of one
        // channel.
        if (it != channels.end() && customerSql.size() < longest && addressSql.size() < longest &&
            entityCycleSql.size() < longest)
            continue;
        const com::HRESULT hr = runDetails();
        if (hr != com::S_OK) {
            result = hr;
            break;
        }
    }
    // Without channels the loop does not run; the three queries still go out once, each with 1=0.
    if (channels.empty()) result = runDetails();
    return result;
}

com::HRESULT FetchPlanner::load_cycle_batches(RequestedChannelSet& channels, CustomerDetailQueries& q) {
    com::HRESULT result = com::S_OK;
    std::string sql;
    // The second condition lets an empty channel set in for one pass, which sends the 1=0 query
    // and leaves through the break at the bottom.
    for (auto it = channels.begin(); it != channels.end() || channels.empty();) {
        if (it != channels.end()) {
            RequestedChannel& rc = it->second;
            for (const ResultChannel& r : rc.cutResults) {
                if (r.cycleFilled) continue;
                for (int32_t id : {rc.cid, rc.aid}) {
                    // An entity without loaded cycles adds no ids.
                    const auto list = entityCycles.find(id);
                    if (list == entityCycles.end()) continue;
                    for (const EntityCycle& e : list->second)
                        if (!cycles.count(e.cycleId)) AddId(sql, q.cycleHead + "cycleid in (", e.cycleId);
                }
            }
            ++it;
            if (it != channels.end() && sql.size() < static_cast<size_t>(settings.longestQueryText)) continue;
        }
        q.finish(sql, q.cycleHead, " ) ORDER BY cycleid");
        com::HRESULT hr = q.open(q.cycleRs.Get(), sql, "fetching cycle records");
        if (hr == com::S_OK) hr = read_cycles(q.cycleRs.Get());
        if (hr != com::S_OK) result = hr;
        // A failure to close counts only when opening and reading went well, so the first reason
        // is kept.
        if (const com::HRESULT closed = q.close(q.cycleRs.Get()); closed != com::S_OK && result == com::S_OK)
            result = closed;
        sql.clear();
        // Ends after a failure or the last batch; otherwise the loop goes on to gather the next
        // list.
        if (result != com::S_OK || it == channels.end()) break;
    }
    return result;
}

void FetchPlanner::apply_customer_details(RequestedChannelSet* channels, IntervalDaySet* set) {
    if (!channels || !set) return;
    for (auto& [key, rc] : *channels) {
        ForMainRows(rc, *set, [&](ResultChannel& r, DayEntry& day) {
            if (!r.customerFilled) {
                // A customer that was not loaded leaves the texts and the flag as they were.
                if (const auto c = customers.find(rc.cid); c != customers.end()) {
                    day.texts[2] = c->second[0];
                    day.texts[6] = c->second[1];
                    r.customerFilled = true;
                }
            }
            if (!r.addressFilled) {
                // The first of the three ids with an address wins, in this order, and its five
                // texts go to 12 through 16.
                for (int32_t id : {rc.aid, rc.cid, rc.pid}) {
                    const auto a = addresses.find(id);
                    if (a == addresses.end()) continue;
                    for (int i = 0; i < 5; ++i) day.texts[12 + i] = a->second[i];
                    r.addressFilled = true;
                    break;
                }
            }
            if (!r.cycleFilled) {
                auto list = entityCycles.find(rc.cid);
                // The account's cycles are used only when the customer has no entries at all. A
                // customer whose entries are all out of force does not fall back to the account.
                if (list == entityCycles.end()) list = entityCycles.find(rc.aid);
                // Leaves the callback for this row only; the walk goes on with the next.
                if (list == entityCycles.end()) return;
                // The last entry in force at the row's end wins.
                for (const EntityCycle& e : list->second) {
                    // A null start or end leaves that side open. The half second absorbs rounding:
                    // with a row end of 100.0, an entry starting at 100.000003 (about 0.26 s
                    // later) still counts, one starting at 100.00001 (about 0.86 s later) does
                    // not.
                    if (!e.start.null && e.start.value > day.localEnd + kHalfSecond) continue;
                    if (!e.end.null && day.localEnd > e.end.value + kHalfSecond) continue;
                    const auto name = cycles.find(e.cycleId);
                    // An entry whose cycle name was not loaded is passed over, so an earlier match
                    // keeps its text.
                    if (name == cycles.end()) continue;
                    day.cycleText = name->second;
                    r.cycleFilled = true;
                    r.entityCycleFilled = true;
                }
            }
        });
    }
}

}  // namespace intervals
