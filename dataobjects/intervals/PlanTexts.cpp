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
    for (ResultChannel& r : rc.cutResults) {
        if (r.secondSet) continue;
        DayEntry* day = set.get_day(r.row, false);
        if (day && TakesPart(day->state)) f(r, *day);
    }
}

// Appends an id to an IN list begun with `head` ("... in (").
void AddId(std::string& text, const std::string& head, int32_t id) {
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
    if (!rs) return com::S_OK;
    FieldBinding b;
    com::HRESULT hr = b.Bind<BindOnly>(*rs, columns);
    if (hr != com::S_OK) return hr;
    while (!rs->IsEOF()) {
        row(b);
        try {
            rs->MoveNext();
        } catch (const std::exception& e) {
            report_ado_error(log, connection, moving);
            return ResultOf(e);
        }
    }
    return com::S_OK;
}

com::HRESULT FetchPlanner::read_customer_details(ado::Recordset* customerRs, ado::Recordset* addressRs,
                                                      ado::Recordset* cycleRs) {
    ado::Connection* c = context.intervalConnection.Get();
    com::HRESULT result = com::S_OK;
    com::HRESULT hr = WalkRows(context.log(), c, customerRs, CustomerColumns(), "moving to next customer record",
                               [&](const FieldBinding& b) {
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
        e.PushLocation(10010);
        throw;
    } catch (...) {
        throw tessor::ZQ_EXCEPTION(10010);
    }
}

com::HRESULT FetchPlanner::load_customer_details(RequestedChannelSet* channels, IntervalDaySet* set) {
    if (!channels || !set) return com::S_OK;
    ado::Connection* connection = context.intervalConnection.Get();
    long restoreTimeout = settings.commandTimeout;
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
    context.dbmsCheck = check_dbms(connection);
    const long lock = context.dbmsCheck ? static_cast<long>(ado::adLockPessimistic) : settings.lockType;
    const long location = context.dbmsCheck ? static_cast<long>(ado::adUseServer) : settings.cursorLocation;
    const long options = settings.asyncFetch ? 0x21 : ado::adCmdText;
    com::HRESULT result = com::S_OK;
    std::string database;
    try {
        database = context.mainConnection->DefaultDatabase();
    } catch (const std::exception& e) {
        result = ResultOf(e);
    }
    com::Ptr<ado::Recordset> customerRs, addressRs, entityCycleRs, cycleRs;
    for (com::Ptr<ado::Recordset>* rs : {&customerRs, &addressRs, &entityCycleRs, &cycleRs})
        if (result == com::S_OK)
            result = create_recordset(*rs, settings.cursorType, lock, location, settings.cacheSize);

    const char* db = database.c_str();
    std::string customerHead, addressHead, entityCycleHead, cycleHead;
    StringAppendPrintf(customerHead, "select cid, custid, compname from %s.dbo.customer where ", db);
    StringAppendPrintf(addressHead, "select eid, address1, address2, city, state, zip from %s.dbo.address where ", db);
    StringAppendPrintf(entityCycleHead, "select eid, cycleid, datestart, dateend from %s.dbo.entitycycle where ", db);
    StringAppendPrintf(cycleHead, "select cycleid, cycname from %s.dbo.cycle where ", db);
    const auto open = [&](ado::Recordset* rs, const std::string& sql, const char* action) -> com::HRESULT {
        try {
            rs->Open(sql, connection, -1, -1, options);
        } catch (const std::exception& e) {
            report_ado_error(context.log(), connection, action);
            return ResultOf(e);
        }
        return com::S_OK;
    };
    const auto close = [&](ado::Recordset* rs) -> com::HRESULT {
        try {
            if (rs->State() == ado::adStateOpen) rs->Close();
        } catch (const std::exception& e) {
            return ResultOf(e);
        }
        return com::S_OK;
    };
    const auto finish = [](std::string& text, const std::string& head, const char* tail) {
        text = text.empty() ? head + "1=0" : text + tail;
    };

    // Customers, addresses and entity cycles.
    std::string customerSql, addressSql, entityCycleSql;
    const auto runDetails = [&]() -> com::HRESULT {
        finish(customerSql, customerHead, ") ORDER BY cid");
        finish(addressSql, addressHead, ") ORDER BY eid");
        finish(entityCycleSql, entityCycleHead, ") ORDER BY eid");
        com::HRESULT hr = open(customerRs.Get(), customerSql, "fetching customer records");
        if (hr == com::S_OK) hr = open(addressRs.Get(), addressSql, "fetching address records");
        if (hr == com::S_OK) hr = open(entityCycleRs.Get(), entityCycleSql, "fetching entity cycle records");
        if (hr != com::S_OK) return hr;
        hr = read_customer_details(customerRs.Get(), addressRs.Get(), entityCycleRs.Get());
        for (ado::Recordset* rs : {customerRs.Get(), addressRs.Get(), entityCycleRs.Get()})
            if (const com::HRESULT closed = close(rs); closed != com::S_OK) return closed;
        customerSql.clear();
        addressSql.clear();
        entityCycleSql.clear();
        return hr;
    };
    if (result == com::S_OK) {
        for (auto it = channels->begin(); it != channels->end();) {
            RequestedChannel& rc = it->second;
            ForMainRows(rc, *set, [&](ResultChannel& r, DayEntry&) {
                if (!r.customerFilled && rc.cid >= 0 && !customers.count(rc.cid))
                    AddId(customerSql, customerHead + "cid in (", rc.cid);
                if (!r.addressFilled)
                    for (int32_t id : {rc.aid, rc.cid, rc.pid})
                        if (id >= 0 && !addresses.count(id)) AddId(addressSql, addressHead + "eid in (", id);
                if (!r.entityCycleFilled)
                    for (int32_t id : {rc.aid, rc.cid})
                        if (id >= 0 && !entityCycles.count(id)) AddId(entityCycleSql, entityCycleHead + "eid in (", id);
            });
            ++it;
            const auto longest = static_cast<size_t>(settings.longestQueryText);
            if (it != channels->end() && customerSql.size() < longest && addressSql.size() < longest &&
                entityCycleSql.size() < longest)
                continue;
            const com::HRESULT hr = runDetails();
            if (hr != com::S_OK) {
                result = hr;
                break;
            }
        }
        if (channels->empty()) result = runDetails();
    }

    // Cycles of the entity cycles now cached.
    if (result == com::S_OK) {
        std::string sql;
        for (auto it = channels->begin(); it != channels->end() || channels->empty();) {
            if (it != channels->end()) {
                RequestedChannel& rc = it->second;
                for (const ResultChannel& r : rc.cutResults) {
                    if (r.cycleFilled) continue;
                    for (int32_t id : {rc.cid, rc.aid}) {
                        const auto list = entityCycles.find(id);
                        if (list == entityCycles.end()) continue;
                        for (const EntityCycle& e : list->second)
                            if (!cycles.count(e.cycleId)) AddId(sql, cycleHead + "cycleid in (", e.cycleId);
                    }
                }
                ++it;
                if (it != channels->end() && sql.size() < static_cast<size_t>(settings.longestQueryText)) continue;
            }
            finish(sql, cycleHead, " ) ORDER BY cycleid");
            com::HRESULT hr = open(cycleRs.Get(), sql, "fetching cycle records");
            if (hr == com::S_OK) hr = read_cycles(cycleRs.Get());
            if (hr != com::S_OK) result = hr;
            if (const com::HRESULT closed = close(cycleRs.Get()); closed != com::S_OK && result == com::S_OK)
                result = closed;
            sql.clear();
            if (result != com::S_OK || it == channels->end()) break;
        }
    }

    try {
        connection->put_CommandTimeout(restoreTimeout);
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

void FetchPlanner::apply_customer_details(RequestedChannelSet* channels, IntervalDaySet* set) {
    if (!channels || !set) return;
    for (auto& [key, rc] : *channels) {
        ForMainRows(rc, *set, [&](ResultChannel& r, DayEntry& day) {
            if (!r.customerFilled) {
                if (const auto c = customers.find(rc.cid); c != customers.end()) {
                    day.texts[2] = c->second[0];
                    day.texts[6] = c->second[1];
                    r.customerFilled = true;
                }
            }
            if (!r.addressFilled) {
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
                if (list == entityCycles.end()) list = entityCycles.find(rc.aid);
                if (list == entityCycles.end()) return;
                // The last entry in force at the row's end wins.
                for (const EntityCycle& e : list->second) {
                    if (!e.start.null && e.start.value > day.localEnd + kHalfSecond) continue;
                    if (!e.end.null && day.localEnd > e.end.value + kHalfSecond) continue;
                    const auto name = cycles.find(e.cycleId);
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
