// Validation warnings a write makes stale, and the store's writers of the
// event log.
#include <algorithm>
#include <set>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "dataobjects/intervals/RangeMergeTable.h"

namespace intervals {

namespace {

// Validation types whose superseded warnings keep their parts outside the range.
bool Splits(int32_t type) {
    // The answer is passed to the range set as the split choice for a request, taken from the
    // third key column, the validation type.
    return type == 0 || type == 1 || type == 3 || type == 16 || type == 17 || type == 18;
}

using WarningRows = RangeColumns<ValidationWarningRow, &ValidationWarningRow::rid, &ValidationWarningRow::channel,
                                 &ValidationWarningRow::validationtype, &ValidationWarningRow::datestart,
                                 &ValidationWarningRow::dateend, &ValidationWarningRow::isSuperseded,
                                 &ValidationWarningRow::vwid>;

// A null flag counts as not superseded.
bool Superseded(const RangeEntry& e) { return !e.value.null && e.value.value == 1; }

// The text cut to `limit` bytes, never inside a UTF-8 character.
std::string Cut(const std::string& text, size_t limit) {
    // Only a longer text gets past this line, so text[n] is always inside it. With a limit of 4
    // and "abc" followed by a two-byte character, byte 4 is a continuation byte; the cut moves
    // back to 3 and leaves "abc".
    if (text.size() <= limit) return text;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Keeps an unset number as a database null instead of writing whatever its value member holds.
Variant ValueOrNull(const NullableLong& v) { return v.null ? Variant::Null() : Variant(v.value); }

}  // namespace

// Pairs an event code with the format of its message. Each format takes an int and two strings in
// this order, which is what event_of passes, so a new one must do the same. Other types get code 0
// and an empty format, which event_of reads as "no message".
std::pair<int32_t, const char*> StoreWriter::warning_event(int32_t wtype) {
    switch (wtype) {
        case 1: return {10, "Missing Data (chan. %d): %s - %s"};
        case 16: return {9, "Pulse Overflow (chan. %d): %s - %s"};
        case 256: return {18, "Gap (chan. %d): %s - %s"};
        case 512: return {7, "kVARH failure (chan. %d): %s - %s"};
        default: return {0, ""};
    }
}

// Turns the requests into sorted ranges, reads the open warnings with the same keys batch by batch
// and leaves each batch to process_validation_warnings.
HRESULT StoreWriter::update_validation_warnings(const std::vector<ValidationStatusRequest>& requests,
                                                      ResultRowMap& rows) {
    if (requests.empty()) return com::S_OK;
    std::vector<RangeEntry> ranges;
    ranges.reserve(requests.size());
    for (const ValidationStatusRequest& q : requests) ranges.push_back(RangeOfRequest(q));
    // A batch is handed on as the slice from first to last of this vector, so the order must be
    // final before the batches start. The stable sort keeps requests that compare equal in the
    // order given.
    std::stable_sort(ranges.begin(), ranges.end(), RangeEntryLess);
    const StatusRecordsets recordsets = status_recordsets(this);
    RangeTableContext cx = StoreRangeTable(context, tessor::TN_VALWARNING, recordsets.batchMode, "validation warning");
    RangeBatchQuery query;
    query.orderBy = " ORDER BY rid, channel, validationtype, datestart, dateend";
    query.fetchAction = "fetching validation warning records";
    // Adds the select for one range. Two requests with the same recorder, channel and type add the
    // same select twice, and UNION then returns each warning only once.
    query.term = [this](std::string& sql, const RangeEntry& e) {
        if (!sql.empty()) sql += " UNION ";
        StringAppendPrintf(sql,
                           "select * from validationwarning where rid = %ld and channel = %ld and validationtype = "
                           "%ld and is_superseded != 1 and status = 0",
                           e.key[0].value, e.key[1].value, e.key[2].value);
        // A ceiling of zero or less means no limit on the warning ids.
        if (settings.warningIdCeiling > 0) StringAppendPrintf(sql, " and vwid < %ld", settings.warningIdCeiling);
    };
    recordsets.Apply(query, settings.cursorType, settings.longestQueryText);
    return RunRangeBatches(ranges, query, cx, [&](ado::Recordset& rs, size_t first, size_t last) {
        return process_validation_warnings(rs, ranges, first, last, rows);
    });
}

namespace {

// One batch of process_validation_warnings: the open warnings read, the
// requests' ranges superseding them, the superseded warnings' events
// resolved and the warnings marked, and the pieces kept inserted with an
// event each.
class WarningPass {
public:
    // cx_ takes its batch mode from settings_, so settings_ must stay declared before cx_ in the
    // class.
    WarningPass(StoreWriter& store, ado::Recordset& rs, ResultRowMap& rows)
        : store_(store),
          log_(store.context.log()),
          rs_(rs),
          rows_(rows),
          settings_(status_recordsets(&store)),
          cx_{store.context.log(),
              store.context.mainConnection.Get(),
              store.context.get_uniqueid_table(),
              tessor::TN_VALWARNING,
              settings_.batchMode,
              "validation warning",
              {}} {}

    HRESULT run(const std::vector<RangeEntry>& requests, size_t first, size_t last);

private:
    // A piece superseded again within the batch is never inserted.
    static bool inserted(const RangeEntry& e) { return e.fresh && !Superseded(e); }
    HRESULT read_warnings();
    HRESULT resolve_events();
    HRESULT mark_superseded();
    HRESULT insert_pieces();
    HRESULT insert_piece(const RangeEntry& e, ado::Recordset& events, EventLogFields& eventFields, double now);
    EventLogRow event_of(const ValidationWarningRow& w, double now);

    StoreWriter& store_;
    EngineLog& log_;
    ado::Recordset& rs_;
    ResultRowMap& rows_;
    const StatusRecordsets settings_;
    RangeTableContext cx_;
    ValidationWarningFields fields_;
    std::vector<ValidationWarningRow> warnings_;
    RangeSet set_;
    std::set<int32_t> resolve_;
};

// The order of steps matters: read the open warnings, work out in memory what is superseded,
// assign ids, and only then write. The comparisons are with S_OK, so any other code, even a
// positive one, ends the pass.
HRESULT WarningPass::run(const std::vector<RangeEntry>& requests, size_t first, size_t last) {
    HRESULT hr = fields_.Bind(rs_);
    if (hr != com::S_OK) return hr;
    if ((hr = read_warnings()) != com::S_OK) return hr;
    for (size_t i = first; i < last && i < requests.size(); ++i) {
        const RangeEntry& q = requests[i];
        // The callback notes only warnings that came from the table and have an id. A piece cut
        // earlier in this batch has no row to mark and no event to resolve. The set holds an id
        // once, even if several requests hit the same warning.
        set_.supersede(q.key, q.start, q.end, Splits(q.key[2].value), [&](const RangeEntry& w) {
            if (!w.fresh && !w.id.null) resolve_.insert(w.id.value);
        });
    }
    // Ids before anything is written, so that a failure leaves every table as it was.
    hr = AssignRangeIds(set_, cx_.ids, cx_.counter, log_, inserted);
    if (hr != com::S_OK) return hr;
    if ((hr = resolve_events()) != com::S_OK) return hr;

    HRESULT result = mark_superseded();
    // The event log is opened only if there is a piece to insert, and pieces are inserted only
    // after all marks succeeded, so a warning is not replaced while its old row still counts as
    // open.
    const bool anyNew = std::any_of(set_.entries().begin(), set_.entries().end(), inserted);
    if (anyNew && result == com::S_OK) result = insert_pieces();
    // In batch mode the marks and the new warnings are held in the recordset until this call. If
    // an earlier step failed, the call is left out and they are not sent.
    if (settings_.batchMode && result == com::S_OK) {
        try {
            rs_.UpdateBatch(ado::adAffectAll);
        } catch (const std::exception& e) {
            result = rangetable::Report(cx_, e, "performing batch update of validation warning ");
        }
    }
    return result;
}

HRESULT WarningPass::read_warnings() {
    try {
        for (; !rs_.IsEOF(); rs_.MoveNext()) {
            ValidationWarningRow w;
            fields_.Transfer(w, true);
            w.stored = true;
            RangeEntry e = WarningRows::RangeOf(w);
            // The index ties an entry to its full row. It travels with the entry through sorting
            // and into the pieces cut from it, and insert_piece uses it to find the columns a
            // range does not carry.
            e.origin = static_cast<int32_t>(warnings_.size());
            set_.entries().push_back(e);
            warnings_.push_back(w);
        }
    } catch (const std::exception& e) {
        return rangetable::Report(cx_, e, "moving to next validation warning record");
    }
    // Only the entries are sorted. warnings_ keeps the order of the recordset, which
    // mark_superseded depends on.
    set_.sort();
    return com::S_OK;
}

// Closes the events of the superseded warnings with as few statements as the length limit allows.
// Ids 4 and 9 give one update with "applogid in (4,9)", narrowed to validation warnings because
// other kinds of event use applogid for other ids.
HRESULT WarningPass::resolve_events() {
    if (resolve_.empty()) return com::S_OK;
    std::string sql;
    // Completes the open id list, runs the statement and clears the text. The empty text is the
    // sign for the loop to begin a new statement.
    auto flush = [&]() -> HRESULT {
        sql += ") and category = 'Validation' and severity = 'W'";
        try {
            store_.context.mainConnection->Execute(sql);
        } catch (const std::exception& e) {
            return rangetable::Report(cx_, e, "resolving validation warning events");
        }
        sql.clear();
        return com::S_OK;
    };
    HRESULT hr = com::S_OK;
    for (int32_t id : resolve_) {
        if (sql.empty()) {
            sql = "update eventlog set resolved = 1 where applogid in (";
            StringAppendPrintf(sql, "%ld", id);
        } else {
            StringAppendPrintf(sql, ",%ld", id);
        }
        // The length is tested after an id is added, so a statement can exceed the limit by that
        // id and the closing condition.
        if (static_cast<int64_t>(sql.size()) >= store_.settings.longestQueryText)
            if ((hr = flush()) != com::S_OK) return hr;
    }
    // Sends what is left; if the last id has just triggered a flush, the text is empty and nothing
    // is sent.
    if (!sql.empty() && (hr = flush()) != com::S_OK) return hr;
    return com::S_OK;
}

HRESULT WarningPass::mark_superseded() {
    // Moving to the first record of an empty recordset is an error in ADO, so this is ruled out
    // first.
    if (warnings_.empty() || resolve_.empty()) return com::S_OK;
    HRESULT result = com::S_OK;
    try {
        rs_.MoveFirst();
        // Reading left the recordset at its end, so it is walked again from the start in step with
        // warnings_: entry i describes the current record. Every path through the loop body must
        // therefore move both on together.
        for (size_t i = 0; i < warnings_.size() && !rs_.IsEOF(); ++i, rs_.MoveNext()) {
            if (warnings_[i].vwid.null || !resolve_.count(warnings_[i].vwid.value)) continue;
            std::optional<ado::Field> f = fields_.Field(10);  // is_superseded
            if (!f) continue;
            try {
                f->put_Value(Variant(int32_t{1}));
            } catch (const std::exception& e) {
                log_.Failure("The validation warning record's column is_superseded refused its value while "
                             "updating validation warning record");
                // A refused value does not stop the walk. The other warnings are still marked, and
                // the last failure is returned, which keeps run from inserting pieces.
                result = ResultOf(e);
                continue;
            }
            try {
                rs_.Update();
            } catch (const std::exception& e) {
                result = rangetable::Report(cx_, e, "updating validation warning record");
            }
        }
    } catch (const std::exception& e) {
        result = rangetable::Report(cx_, e, "moving to next validation warning record");
    }
    return result;
}

HRESULT WarningPass::insert_pieces() {
    HRESULT result = com::S_OK;
    // One time for the whole batch, so all its events carry the same moment.
    const double now = tk_now_local();
    com::Ptr<ado::Recordset> events;
    HRESULT open = create_recordset(events, store_.settings.cursorType, settings_.lockType, settings_.cursorLocation,
                                    store_.settings.cacheSize);
    if (open == com::S_OK) {
        try {
            // The condition is never true, so the recordset has the table's columns but no rows;
            // it serves only to add events.
            events->Open("select * from eventlog where 1 = 0", store_.context.mainConnection.Get(),
                         store_.settings.cursorType, settings_.lockType, settings_.options);
        } catch (const std::exception& e) {
            open = rangetable::Report(cx_, e, "preparing to insert eventlog records");
        }
    }
    EventLogFields eventFields;
    if (open == com::S_OK) open = eventFields.Bind(*events.Get());
    if (open != com::S_OK) return open;
    for (RangeEntry& e : set_.entries()) {
        if (!inserted(e)) continue;
        // A piece that fails does not keep the others from being tried; the last failure is the
        // result.
        if (const HRESULT hr = insert_piece(e, *events.Get(), eventFields, now); hr != com::S_OK) result = hr;
    }
    // The events of a batch are sent only if every piece went in without failure. This happens
    // before run sends the warnings themselves.
    if (settings_.batchMode && result == com::S_OK) {
        try {
            events->UpdateBatch(ado::adAffectAll);
        } catch (const std::exception& e) {
            result = rangetable::Report(cx_, e, "performing batch update of event log ");
        }
    }
    return result;
}

// Adds `row` to the recordset (`what`: the table's name in messages); the
// failure, logged, or S_OK.
template <class Fields, class Row>
HRESULT InsertRow(ado::Recordset& rs, Fields& fields, Row& row, RangeTableContext& cx, const std::string& what) {
    std::string refused;
    try {
        rs.AddNew();
    } catch (const std::exception& ex) {
        return rangetable::Report(cx, ex, "preparing to add " + what + " record");
    }
    try {
        // If a column refuses its value, the half-filled record is cancelled. ADO would otherwise
        // try to save it at the next AddNew or move.
        if (HRESULT wr = fields.Write(row, refused); wr != com::S_OK) {
            cx.log.Failure("The " + what + " record's column " + refused + " refused its value while inserting " +
                           what + " record");
            rs.CancelUpdate();
            return wr;
        }
        rs.Update();
    } catch (const std::exception& ex) {
        return rangetable::Report(cx, ex, "inserting " + what + " record");
    }
    return com::S_OK;
}

// The warning row and its event; the last failure, or S_OK.
HRESULT WarningPass::insert_piece(const RangeEntry& e, ado::Recordset& events, EventLogFields& eventFields,
                                  double now) {
    // The range supplies the key, dates and id, and the row it was cut from supplies the rest, so
    // origin must be a valid index into warnings_. Status 0 is what update_validation_warnings
    // selects, so a later write can find and supersede the piece in turn.
    ValidationWarningRow w = WarningRows::RowOf(e, &warnings_[static_cast<size_t>(e.origin)]);
    w.status.Set(0);
    const HRESULT warning = InsertRow(rs_, fields_, w, cx_, "validation warning");
    EventLogRow event = event_of(w, now);
    const HRESULT logged = InsertRow(events, eventFields, event, cx_, "event log");
    // Both inserts are attempted whatever the first one returned; if both fail, the code of the
    // event is the one passed on.
    return logged != com::S_OK ? logged : warning;
}

// Builds the event for a new warning. Category, severity and applogid are the three values by
// which resolve_events finds it again, so they must change together with the statement there.
EventLogRow WarningPass::event_of(const ValidationWarningRow& w, double now) {
    EventLogRow event;
    event.eventtime.Set(now);
    event.severity.Set('W');
    event.source = store_.settings.sourceName;
    event.category = "Validation";
    const auto [code, format] = StoreWriter::warning_event(w.wtype.null ? 0 : w.wtype.value);
    event.eventcode.Set(code);
    // With type 1 and channel 3 the message begins "Missing Data (chan. 3): ". A type without a
    // format leaves the message empty.
    if (*format) {
        const RecorderOfRow& recorder = rows_[w.rid.value];
        auto local = [&](const NullableDate& d, bool end) {
            double l = d.value;
            int32_t flag = 0;
            // If the zone conversion fails, the time is shown as stored instead of being dropped,
            // since the call may have changed the local copy.
            if (store_.context.zones &&
                !store_.context.zones->GmtToLocal(d.value, &l, &flag, recorder.timeZone, false, end))
                l = d.value;
            return FormatDate(l, false);
        };
        const std::string from = local(w.datestart, false), to = local(w.dateend, true);
        StringAppendPrintf(event.uimessage, format, w.channel.value, from.c_str(), to.c_str());
    }
    event.username = store_.context.userName;
    event.computer = store_.context.computerName;
    event.applogid = w.vwid;
    event.idkey = w.rid;
    event.idtext = rows_[w.rid.value].text;
    event.resolved.Set(0);
    return event;
}

}  // namespace

HRESULT StoreWriter::process_validation_warnings(ado::Recordset& rs, const std::vector<RangeEntry>& requests,
                                                       size_t first, size_t last, ResultRowMap& rows) {
    // Each batch gets a new pass, so no warnings, ranges or ids carry over from the one before.
    return WarningPass(*this, rs, rows).run(requests, first, last);
}

// Inserts one event and, on request, reads back its id. The row is changed for the caller too: a
// missing time is filled in and long texts are cut.
HRESULT StoreWriter::insert_event_log_row(EventLogRow& row, bool wantId) {
    if (row.eventtime.null) row.eventtime.Set(tk_now_local());
    // The limits are in bytes, and Cut keeps them without splitting a character, so a text with
    // accents may end a byte or more short of its limit.
    row.source = Cut(row.source, 50);
    row.category = Cut(row.category, 50);
    row.uimessage = Cut(row.uimessage, 254);
    row.username = Cut(row.username, 16);
    row.computer = Cut(row.computer, 16);
    row.idtext = Cut(row.idtext, 32);
    const bool postgres = context.mainConnection && context.mainConnection->Dialect() == sql::Dialect::Postgres;
    std::string sql =
        "insert into eventlog (eventtime, severity, source, category, eventcode, uimessage, username, computer, "
        "applogid, idkey, idtext, resolved) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // The id comes from the insert itself: no other insert of the session can move it.
    if (wantId && postgres) sql += " returning eventid";
    // The values are bound by position, so their order must follow the column list above: twelve
    // columns, twelve placeholders, twelve values. The severity is a single character and is bound
    // as a one-letter string.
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
    if (!context.mainConnection) return com::E_POINTER;
    ado::Rows rows;
    try {
        rows = context.mainConnection->Execute(sql, values);
        // last_insert_rowid speaks for its own connection, so it has to follow the insert directly
        // and on the same one.
        if (wantId && !postgres) rows = context.mainConnection->Execute("select last_insert_rowid()");
    } catch (const std::exception& e) {
        report_ado_error(context.log(), context.mainConnection.Get(), "inserting eventlog record");
        return ResultOf(e);
    }
    if (wantId) {
        // The event is in the table by now, so trouble with the id is no failure: the result is
        // still S_OK and eventid stays null. A caller that asked for the id has to test for that.
        row.eventid = NullLong();
        if (!rows.IsEOF() && rows.FieldCount() > 0) {
            const Variant& v = rows.Field(0);
            if (!v.IsNull() && !v.IsEmpty()) {
                try {
                    row.eventid.Set(v.ToInt32());
                } catch (const std::exception&) {
                    context.log().Failure("getting last eventid: the id read back is no number");
                }
            }
        }
    }
    return com::S_OK;
}

// Logs a change of interval data as an information event. Activity 5 is worded as an edit, any
// other as an update: recorder "R1" and channel 2 give "Edited R1 chan. 2: " followed by the two
// local times.
HRESULT StoreWriter::log_data_edit_event(const DayEntry& row, const ChannelEntry& channel,
                                               const IntervalVersionLogRow& version, int32_t activity) {
    const bool edited = activity == 5;
    const int32_t zone = row.timeZone.null ? -1 : row.timeZone.value;
    auto local = [&](const NullableDate& d, bool end) {
        double l = d.value;
        int32_t flag = 0;
        // Without a zone cache, or when the conversion fails, the stored time is shown as it is.
        if (context.zones && !context.zones->GmtToLocal(d.value, &l, &flag, zone, false, end)) l = d.value;
        return FormatDate(l, false);
    };
    EventLogRow event;
    event.severity.Set('I');
    event.source = settings.sourceName;
    event.category = edited ? "Edit" : "Data Update";
    event.eventcode.Set(0);
    const std::string from = local(version.updatestart, false), to = local(version.updateend, true);
    StringAppendPrintf(event.uimessage, "%s %s chan. %ld: %s - %s", edited ? "Edited" : "Updated",
                       row.texts[0].c_str(), channel.logicalchan.value, from.c_str(), to.c_str());
    event.username = context.userName;
    event.computer = context.computerName;
    // Here applogid holds a version id, not a warning id. The category keeps the two apart, as
    // resolve_events touches only events of category Validation.
    event.applogid = version.versionid;
    event.idkey = row.rid;
    event.idtext = row.texts[0];
    return insert_event_log_row(event, false);
}

HRESULT StoreWriter::insert_valwarningchan_rows(int32_t vwid,
                                                      const std::vector<std::pair<int32_t, int32_t>>& channels) {
    // With a schema version below 182 or without a connection nothing is written, and the answer
    // is still S_OK.
    if (channels.empty() || context.schemaVersion < 182 || !context.mainConnection) return com::S_OK;
    // The rows go in one at a time, and the first failure ends the loop. This method does not take
    // back the rows inserted before it.
    for (const auto& [rid, channel] : channels) {
        try {
            context.mainConnection->Execute("insert into valwarningchan (rid, channel, vwid) values (?, ?, ?)",
                                            {Variant(rid), Variant(channel), Variant(vwid)});
        } catch (const std::exception& e) {
            report_ado_error(context.log(), context.mainConnection.Get(), "inserting ValWarningChan record");
            return ResultOf(e);
        }
    }
    return com::S_OK;
}

// Appends to the caller's list without clearing it. After a failure the list may hold the rows
// read up to that point, so it counts only if the result is S_OK.
HRESULT StoreWriter::read_valwarningchan_rows(int32_t vwid, std::vector<std::pair<int32_t, int32_t>>* channels) {
    if (!channels || context.schemaVersion < 182 || !context.mainConnection) return com::S_OK;
    try {
        ado::Rows rows =
            context.mainConnection->Execute("select rid, channel from valwarningchan where vwid = ?", {Variant(vwid)});
        for (; !rows.IsEOF(); rows.MoveNext()) channels->emplace_back(rows.Field(0).ToInt32(), rows.Field(1).ToInt32());
    } catch (const std::exception& e) {
        report_ado_error(context.log(), context.mainConnection.Get(), "fetching ValWarningChan  records");
        return ResultOf(e);
    }
    return com::S_OK;
}

}  // namespace intervals
