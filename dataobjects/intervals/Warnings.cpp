// Validation warnings a write makes stale, and the store's writers of the
// event log.
#include <algorithm>
#include <set>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/IntervalDataStore.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

namespace {

// Validation types whose superseded warnings keep their parts outside the range.
bool Splits(int32_t type) {
    return type == 0 || type == 1 || type == 3 || type == 16 || type == 17 || type == 18;
}

using WarningRows = RangeColumns<ValidationWarningRow, &ValidationWarningRow::rid, &ValidationWarningRow::channel,
                                 &ValidationWarningRow::validationtype, &ValidationWarningRow::datestart,
                                 &ValidationWarningRow::dateend, &ValidationWarningRow::isSuperseded,
                                 &ValidationWarningRow::vwid>;

bool Superseded(const RangeEntry& e) { return !e.value.null && e.value.value == 1; }

// The text cut to `limit` bytes, never inside a UTF-8 character.
std::string Cut(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

Variant ValueOrNull(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }

}  // namespace

std::pair<int32_t, const char*> IntervalDataStore::warning_event(int32_t wtype) {
    switch (wtype) {
        case 1: return {10, "Missing Data (chan. %d): %s - %s"};
        case 16: return {9, "Pulse Overflow (chan. %d): %s - %s"};
        case 256: return {18, "Gap (chan. %d): %s - %s"};
        case 512: return {7, "kVARH failure (chan. %d): %s - %s"};
        default: return {0, ""};
    }
}

HRESULT IntervalDataStore::update_validation_warnings(const std::vector<ValidationStatusRequest>& requests,
                                                      ResultRowMap& rows) {
    if (requests.empty()) return com::S_OK;
    std::vector<RangeEntry> ranges;
    ranges.reserve(requests.size());
    for (const ValidationStatusRequest& q : requests) ranges.push_back(RangeOfRequest(q));
    std::stable_sort(ranges.begin(), ranges.end(), RangeEntryLess);
    const StatusRecordsets settings = status_recordsets(this);
    RangeTableContext cx{log_, mainConnection.Get(), get_uniqueid_table(), tessor::TN_VALWARNING,
                         settings.batchMode, "validation warning"};
    RangeBatchQuery query;
    query.orderBy = " ORDER BY rid, channel, validationtype, datestart, dateend";
    query.fetchAction = "fetching validation warning records";
    query.term = [this](std::string& sql, const RangeEntry& e) {
        if (!sql.empty()) sql += " UNION ";
        StringAppendPrintf(sql,
                           "select * from validationwarning where rid = %ld and channel = %ld and validationtype = "
                           "%ld and is_superseded != 1 and status = 0",
                           e.key[0].value, e.key[1].value, e.key[2].value);
        if (warningIdCeiling > 0) StringAppendPrintf(sql, " and vwid < %ld", warningIdCeiling);
    };
    settings.Apply(query, cursorType, longestQueryText);
    return RunRangeBatches(ranges, query, cx, [&](ado::Recordset& rs, size_t first, size_t last) {
        return process_validation_warnings(rs, ranges, first, last, rows);
    });
}

HRESULT IntervalDataStore::process_validation_warnings(ado::Recordset& rs, const std::vector<RangeEntry>& requests,
                                                       size_t first, size_t last, ResultRowMap& rows) {
    const StatusRecordsets settings = status_recordsets(this);
    RangeTableContext cx{log_, mainConnection.Get(), get_uniqueid_table(), tessor::TN_VALWARNING,
                         settings.batchMode, "validation warning"};
    ValidationWarningFields fields;
    HRESULT hr = fields.Bind(rs);
    if (hr != com::S_OK) return hr;

    std::vector<ValidationWarningRow> warnings;
    RangeSet set;
    try {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ValidationWarningRow w;
            fields.Transfer(w, true);
            w.stored = true;
            RangeEntry e = WarningRows::RangeOf(w);
            e.origin = static_cast<int32_t>(warnings.size());
            set.entries().push_back(e);
            warnings.push_back(w);
        }
    } catch (const std::exception& e) {
        return rangetable::Report(cx, e, "moving to next validation warning record");
    }
    set.sort();

    std::set<int32_t> resolve;
    for (size_t i = first; i < last && i < requests.size(); ++i) {
        const RangeEntry& q = requests[i];
        set.supersede(q.key, q.start, q.end, Splits(q.key[2].value), [&](const RangeEntry& w) {
            if (!w.fresh && !w.id.null) resolve.insert(w.id.value);
        });
    }
    // A piece superseded again within the batch is never inserted.
    auto inserted = [](const RangeEntry& e) { return e.fresh && !Superseded(e); };

    // Ids before anything is written, so that a failure leaves every table as it was.
    hr = AssignRangeIds(set, cx.ids, cx.counter, log_, inserted);
    if (hr != com::S_OK) return hr;

    if (!resolve.empty()) {
        std::string sql;
        auto flush = [&]() -> HRESULT {
            sql += ") and category = 'Validation' and severity = 'W'";
            try {
                mainConnection->Execute(sql);
            } catch (const std::exception& e) {
                return rangetable::Report(cx, e, "resolving validation warning events");
            }
            sql.clear();
            return com::S_OK;
        };
        for (int32_t id : resolve) {
            if (sql.empty()) {
                sql = "update eventlog set resolved = 1 where applogid in (";
                StringAppendPrintf(sql, "%ld", id);
            } else {
                StringAppendPrintf(sql, ",%ld", id);
            }
            if (static_cast<int64_t>(sql.size()) >= longestQueryText)
                if ((hr = flush()) != com::S_OK) return hr;
        }
        if (!sql.empty() && (hr = flush()) != com::S_OK) return hr;
    }

    HRESULT result = com::S_OK;
    if (!warnings.empty() && !resolve.empty()) {
        try {
            rs.MoveFirst();
            for (size_t i = 0; i < warnings.size() && !rs.IsEOF(); ++i, rs.MoveNext()) {
                if (warnings[i].vwid.null || !resolve.count(warnings[i].vwid.value)) continue;
                std::optional<ado::Field> f = fields.Field(10);  // is_superseded
                if (!f) continue;
                try {
                    f->put_Value(Variant(int32_t{1}));
                } catch (const std::exception& e) {
                    log_.Failure("The validation warning record's column is_superseded refused its value while "
                                 "updating validation warning record");
                    result = ResultOf(e);
                    continue;
                }
                try {
                    rs.Update();
                } catch (const std::exception& e) {
                    result = rangetable::Report(cx, e, "updating validation warning record");
                }
            }
        } catch (const std::exception& e) {
            result = rangetable::Report(cx, e, "moving to next validation warning record");
        }
    }

    const bool anyNew = std::any_of(set.entries().begin(), set.entries().end(), inserted);
    if (anyNew && result == com::S_OK) {
        const double now = tk_now_local();
        com::Ptr<ado::Recordset> events;
        HRESULT open = create_recordset(events, cursorType, settings.lockType, settings.cursorLocation, cacheSize);
        if (open == com::S_OK) {
            try {
                events->Open("select * from eventlog where 1 = 0", mainConnection.Get(), cursorType, settings.lockType,
                             settings.options);
            } catch (const std::exception& e) {
                open = rangetable::Report(cx, e, "preparing to insert eventlog records");
            }
        }
        EventLogFields eventFields;
        if (open == com::S_OK) open = eventFields.Bind(*events.Get());
        if (open != com::S_OK) result = open;
        for (RangeEntry& e : set.entries()) {
            if (open != com::S_OK) break;
            if (!inserted(e)) continue;
            ValidationWarningRow w = WarningRows::RowOf(e, &warnings[static_cast<size_t>(e.origin)]);
            w.status.Set(0);
            std::string refused;
            try {
                rs.AddNew();
                if (HRESULT wr = fields.Write(w, refused); wr != com::S_OK) {
                    log_.Failure("The validation warning record's column " + refused +
                                 " refused its value while inserting validation warning record");
                    rs.CancelUpdate();
                    result = wr;
                } else {
                    rs.Update();
                }
            } catch (const std::exception& ex) {
                result = rangetable::Report(cx, ex, "inserting validation warning record");
            }

            EventLogRow event;
            event.eventtime.Set(now);
            event.severity.Set('W');
            event.source = sourceName;
            event.category = "Validation";
            const auto [code, format] = warning_event(w.wtype.null ? 0 : w.wtype.value);
            event.eventcode.Set(code);
            if (*format) {
                const RecorderOfRow& recorder = rows[w.rid.value];
                auto local = [&](const NullableDate& d, bool end) {
                    double l = d.value;
                    int32_t flag = 0;
                    if (zones && !zones->GmtToLocal(d.value, &l, &flag, recorder.timeZone, false, end)) l = d.value;
                    return FormatDate(l, false);
                };
                const std::string from = local(w.datestart, false), to = local(w.dateend, true);
                StringAppendPrintf(event.uimessage, format, w.channel.value, from.c_str(), to.c_str());
            }
            event.username = userName;
            event.computer = computerName;
            event.applogid = w.vwid;
            event.idkey = w.rid;
            event.idtext = rows[w.rid.value].text;
            event.resolved.Set(0);
            try {
                events->AddNew();
                if (HRESULT wr = eventFields.Write(event, refused); wr != com::S_OK) {
                    log_.Failure("The event log record's column " + refused +
                                 " refused its value while inserting event log record");
                    events->CancelUpdate();
                    result = wr;
                } else {
                    events->Update();
                }
            } catch (const std::exception& ex) {
                result = rangetable::Report(cx, ex, "inserting event log record");
            }
        }
        if (open == com::S_OK && settings.batchMode && result == com::S_OK) {
            try {
                events->UpdateBatch(ado::adAffectAll);
            } catch (const std::exception& e) {
                result = rangetable::Report(cx, e, "performing batch update of event log ");
            }
        }
    }
    if (settings.batchMode && result == com::S_OK) {
        try {
            rs.UpdateBatch(ado::adAffectAll);
        } catch (const std::exception& e) {
            result = rangetable::Report(cx, e, "performing batch update of validation warning ");
        }
    }
    return result;
}

HRESULT IntervalDataStore::insert_event_log_row(EventLogRow& row, bool wantId) {
    if (row.eventtime.null) row.eventtime.Set(tk_now_local());
    row.source = Cut(row.source, 50);
    row.category = Cut(row.category, 50);
    row.uimessage = Cut(row.uimessage, 254);
    row.username = Cut(row.username, 16);
    row.computer = Cut(row.computer, 16);
    row.idtext = Cut(row.idtext, 32);
    const bool postgres = mainConnection && mainConnection->Dialect() == sql::Dialect::Postgres;
    std::string sql =
        "insert into eventlog (eventtime, severity, source, category, eventcode, uimessage, username, computer, "
        "applogid, idkey, idtext, resolved) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // The id comes from the insert itself: no other insert of the session can move it.
    if (wantId && postgres) sql += " returning eventid";
    const std::vector<Variant> values = {Variant::Date(row.eventtime.value),
                                         row.severity.null ? Variant::Null() : Variant(std::string(1, row.severity.value)),
                                         Variant(row.source),
                                         Variant(row.category),
                                         ValueOrNull(row.eventcode),
                                         Variant(row.uimessage),
                                         Variant(row.username),
                                         Variant(row.computer),
                                         ValueOrNull(row.applogid),
                                         ValueOrNull(row.idkey),
                                         Variant(row.idtext),
                                         ValueOrNull(row.resolved)};
    if (!mainConnection) return com::E_POINTER;
    ado::Rows rows;
    try {
        rows = mainConnection->Execute(sql, values);
        if (wantId && !postgres) rows = mainConnection->Execute("select last_insert_rowid()");
    } catch (const std::exception& e) {
        report_ado_error(log_, mainConnection.Get(), "inserting eventlog record");
        return ResultOf(e);
    }
    if (wantId) {
        row.eventid = NullLong();
        if (!rows.IsEOF() && rows.FieldCount() > 0) {
            const Variant& v = rows.Field(0);
            if (!v.IsNull() && !v.IsEmpty()) {
                try {
                    row.eventid.Set(v.ToInt32());
                } catch (const std::exception&) {
                    log_.Failure("getting last eventid: the id read back is no number");
                }
            }
        }
    }
    return com::S_OK;
}

HRESULT IntervalDataStore::log_data_edit_event(const DayEntry& row, const ChannelEntry& channel,
                                               const IntervalVersionLogRow& version, int32_t activity) {
    const bool edited = activity == 5;
    const int32_t zone = row.timeZone.null ? -1 : row.timeZone.value;
    auto local = [&](const NullableDate& d, bool end) {
        double l = d.value;
        int32_t flag = 0;
        if (zones && !zones->GmtToLocal(d.value, &l, &flag, zone, false, end)) l = d.value;
        return FormatDate(l, false);
    };
    EventLogRow event;
    event.severity.Set('I');
    event.source = sourceName;
    event.category = edited ? "Edit" : "Data Update";
    event.eventcode.Set(0);
    const std::string from = local(version.updatestart, false), to = local(version.updateend, true);
    StringAppendPrintf(event.uimessage, "%s %s chan. %ld: %s - %s", edited ? "Edited" : "Updated",
                       row.texts[0].c_str(), channel.logicalchan.value, from.c_str(), to.c_str());
    event.username = userName;
    event.computer = computerName;
    event.applogid = version.versionid;
    event.idkey = row.rid;
    event.idtext = row.texts[0];
    return insert_event_log_row(event, false);
}

HRESULT IntervalDataStore::insert_valwarningchan_rows(int32_t vwid,
                                                      const std::vector<std::pair<int32_t, int32_t>>& channels) {
    if (channels.empty() || schemaVersion < 182 || !mainConnection) return com::S_OK;
    for (const auto& [rid, channel] : channels) {
        try {
            mainConnection->Execute("insert into valwarningchan (rid, channel, vwid) values (?, ?, ?)",
                                    {Variant(rid), Variant(channel), Variant(vwid)});
        } catch (const std::exception& e) {
            report_ado_error(log_, mainConnection.Get(), "inserting ValWarningChan record");
            return ResultOf(e);
        }
    }
    return com::S_OK;
}

HRESULT IntervalDataStore::read_valwarningchan_rows(int32_t vwid, std::vector<std::pair<int32_t, int32_t>>* channels) {
    if (!channels || schemaVersion < 182 || !mainConnection) return com::S_OK;
    try {
        ado::Rows rows = mainConnection->Execute("select rid, channel from valwarningchan where vwid = ?", {Variant(vwid)});
        for (; !rows.IsEOF(); rows.MoveNext()) channels->emplace_back(rows.Field(0).ToInt32(), rows.Field(1).ToInt32());
    } catch (const std::exception& e) {
        report_ado_error(log_, mainConnection.Get(), "fetching ValWarningChan  records");
        return ResultOf(e);
    }
    return com::S_OK;
}

}  // namespace intervals
