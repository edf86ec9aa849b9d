/*
 * Fits the planned day rows and channels of a fetch to the data cuts and channel cuts stored in
 * the database. apply_data_cuts drives one CutPass through three steps: settling connection and
 * recordsets, matching datacut records to rows, then matching channelcut records to the channels
 * of rows that have a dcid. Both matching steps gather keys in an ordered map while building one
 * SQL text, run it when it grows long or the rows end, and walk records and map side by side.
 * Entries left without a cut get state -1; further cuts can get new entries.
 */
#include "dataobjects/intervals/Cuts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "platform/ado/Recordset.h"

namespace intervals {

void DayEntryCopy(DayEntry& target, const DayEntry& source) { target = source; }
void ChannelEntryCopy(ChannelEntry& target, const ChannelEntry& source) { target = source; }

// Starts from null and converts when the binding yields a field, so a column without one reads as
// null instead of failing.
NullableLong BoundLong(const FieldBinding& b, size_t column) {
    NullableLong v = NullLong();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableLong(&*f, v, true, -1);
    return v;
}
NullableDouble BoundDouble(const FieldBinding& b, size_t column) {
    NullableDouble v = NullDouble();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableDouble(&*f, v, true, 0);
    return v;
}
NullableDate BoundDate(const FieldBinding& b, size_t column) {
    NullableDate v = NullDate();
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldNullableDate(&*f, v, true, 0);
    return v;
}
// A column without a field gives an empty text, so absence has no mark of its own here.
std::string BoundText(const FieldBinding& b, size_t column) {
    std::string v;
    if (std::optional<ado::Field> f = b.Field(column)) AdoFieldString(&*f, v, true);
    return v;
}

namespace {

// The enumerators index the bound columns, so their order has to match DataCutColumns(), and that
// of the next enum ChannelCutColumns(). Inserting a column in the middle of one list shifts the
// later indexes.
enum DataCutColumn { kCutRid, kCutStart, kCutEnd, kCutDcid, kCutCyccutid, kCutHeader, kCutFormat };
enum ChannelCutColumn { kCcRid, kCcChannel, kCcStart, kCcDcid, kCcEnd, kCcUom, kCcPulsemult, kCcPulseoffset,
                        kCcMeterstart, kCcMeterend, kCcMetermult, kCcHeader, kCcFormat, kCcCcid };

// A header column: a one-dimensional byte array replaces the bytes (an
// empty one empties them); anything else leaves them. False for a null.
bool ReadHeader(const FieldBinding& b, size_t column, std::vector<uint8_t>& bytes) {
    std::optional<ado::Field> f = b.Field(column);
    if (!f) return false;
    const Variant& v = f->Value();
    if (v.IsNull() || v.IsEmpty()) return false;
    if (v.IsArray() && v.RawArray() && v.RawArray()->Dims() == 1 && v.RawArray()->ElementType() == vtByte) {
        bytes.clear();
        for (const Variant& e : v.RawArray()->Data()) bytes.push_back(static_cast<uint8_t>(e.ToInt32()));
    }
    // True says the column held something, even if it was no byte array and the bytes stayed as
    // they were. Callers go on to the format column on this answer.
    return true;
}

// A row of the data-cut selection: recorder, GMT range, row.
using SelectionKey = std::tuple<int32_t, double, double, int32_t>;
// A channel of the channel-cut selection: data cut, logical channel, GMT range, row, channel.
using CutChannelKey = std::tuple<int32_t, int32_t, double, double, int32_t, int32_t>;

}  // namespace

// Adds to what the text already holds, which lets run_cut_batch build a range as start, dash and
// end in one string.
void FetchPlanner::append_date_text(std::string& text, double date) {
    char buffer[128] = {};
    tk_format_date(buffer, sizeof buffer, date, 0x030003EF, 0);
    buffer[sizeof buffer - 1] = '\0';
    text += buffer;
}

// The early return spares the date formatting for each row when tracing is off. The flag has no
// effect beyond the printed temp=1 or temp=0.
void FetchPlanner::trace_data_cuts(IntervalDaySet& set, bool flag) {
    if (!context.log().Tracing()) return;
    for (int row = 0; row < set.get_day_count(); ++row) {
        const DayEntry* d = set.get_day(row, false);
        std::string start, end, text;
        append_date_text(start, d->gmtStart);
        append_date_text(end, d->gmtEnd);
        StringAppendPrintf(text, "datacut dci=%d temp=%d rid=%d start=%s end=%s timeid=%d", row, flag ? 1 : 0,
                           d->rid.value, start.c_str(), end.c_str(), d->timeZone.value);
        context.log().Trace(text);
    }
}

namespace {

// One run of apply_data_cuts: the recordsets and open options it settles
// first, then the data-cut batches over the main set's rows and the
// channel-cut batches over the cut rows' channels.
class CutPass {
public:
    CutPass(FetchPlanner& store, IntervalDaySet& set, RequestedChannelSet& channels)
        : store_(store), log_(store.context.log()), set_(set), channels_(channels) {}

    com::HRESULT open();
    com::HRESULT select_cut_rows();
    com::HRESULT select_cut_channels();

private:
    static void exclude(NullableLong& state) { state.Set(-1); }
    void local_range(const NullableLong& zone, double gmtStart, double gmtEnd, double& ls, int32_t& lsDst, double& le,
                     int32_t& leDst) const;
    // Open, and bind the columns of the schema.
    com::HRESULT open_batch(ado::Recordset& rs, std::span<const ColumnOf<BindOnly>> columns, FieldBinding& binding,
                            const char* fetching, const char* field);
    com::HRESULT close_batch(ado::Recordset& rs, const char* action);
    com::HRESULT run_cut_batch();
    // The row that takes the cut: the selection's next row of its recorder,
    // else a new row after the last one taken.
    int32_t take_cut_row(int32_t cutRid, std::map<SelectionKey, int32_t>::iterator& pos,
                         std::map<SelectionKey, int32_t>::iterator& taken, bool& inPlace);
    void apply_cut(const FieldBinding& b, int32_t row, int32_t cutRid, bool inPlace);
    com::HRESULT run_channel_batch();
    // The row and channel the channel cut applies to; row -1 when none.
    std::pair<int32_t, int32_t> take_cut_channel(const std::pair<int32_t, int32_t>& cut,
                                                 std::map<CutChannelKey, std::pair<int32_t, int32_t>>::iterator& pos,
                                                 const std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>& lastTaken,
                                                 std::map<std::pair<int32_t, int32_t>, ChannelEntry>& planned);
    void apply_channel_cut(const FieldBinding& b, int32_t row, int32_t chan, const std::pair<int32_t, int32_t>& cut);

    FetchPlanner& store_;
    EngineLog& log_;
    IntervalDaySet& set_;
    RequestedChannelSet& channels_;
    ado::Connection* connection_ = nullptr;
    long options_ = 0;
    std::string database_;
    com::Ptr<ado::Recordset> cutRs_, channelRs_;
    // Shared by both select steps. Empty means no batch is under way, and the loops begin a new
    // statement on that sign, so a finished batch must clear it.
    std::string sql_;
    // Sorted by recorder, start and end like the query's ORDER BY, so one forward walk pairs
    // records with rows. The row number in the key keeps two rows with the same recorder and range
    // from collapsing into one.
    std::map<SelectionKey, int32_t> selection_;
    int32_t lastSelected_ = -1;
    // Sorted by dcid and logical channel first, as the channel-cut records are, for the same kind
    // of forward walk. The value repeats the row and channel that end the key.
    std::map<CutChannelKey, std::pair<int32_t, int32_t>> cutChannels_;
};

// Has to run before the select steps, which use the connection, options, database name and
// recordsets settled here. When check_dbms gives true, a pessimistic lock and a server-side cursor
// replace the configured lock type and cursor location.
com::HRESULT CutPass::open() {
    connection_ = store_.context.intervalConnection.Get();
    store_.context.dbmsCheck = check_dbms(connection_);
    const long lock = store_.context.dbmsCheck ? static_cast<long>(ado::adLockPessimistic) : store_.settings.lockType;
    const long location =
        store_.context.dbmsCheck ? static_cast<long>(ado::adUseServer) : store_.settings.cursorLocation;
    // Derived from the lock in force, not the configured one, so the dbmsCheck override also turns
    // batch mode off. open_batch reads it before each open.
    store_.settings.batchMode = lock == ado::adLockBatchOptimistic;
    options_ = store_.settings.asyncFetch ? 0x21 : ado::adCmdText;
    com::HRESULT hr = com::S_OK;
    try {
        database_ = store_.context.mainConnection->DefaultDatabase();
    } catch (const std::exception& e) {
        hr = ResultOf(e);
    }
    if (hr == com::S_OK)
        hr = create_recordset(cutRs_, store_.settings.cursorType, lock, location, store_.settings.cacheSize);
    if (hr == com::S_OK)
        hr = create_recordset(channelRs_, store_.settings.cursorType, lock, location, store_.settings.cacheSize);
    return hr;
}

void CutPass::local_range(const NullableLong& zone, double gmtStart, double gmtEnd, double& ls, int32_t& lsDst,
                          double& le, int32_t& leDst) const {
    // Without a zone or a zone cache the four outputs keep their earlier values, so the caller's
    // entry may then hold local times that do not belong to its new GMT range.
    if (zone.null || !store_.context.zones) return;
    store_.context.zones->GmtToLocal(gmtStart, &ls, &lsDst, zone.value);
    store_.context.zones->GmtToLocal(gmtEnd, &le, &leDst, zone.value, false, true);
}

com::HRESULT CutPass::open_batch(ado::Recordset& rs, std::span<const ColumnOf<BindOnly>> columns,
                                 FieldBinding& binding, const char* fetching, const char* field) {
    if (store_.settings.batchMode) set_ado_property(&rs, "Update Criteria", Variant(0));
    try {
        rs.Open(sql_, connection_, -1, -1, options_);
    } catch (const std::exception& e) {
        report_ado_error(log_, connection_, fetching);
        return ResultOf(e);
    }
    // An empty result is a success with nothing bound, so callers must test IsEOF before reading a
    // field through the binding.
    if (rs.IsEOF()) return com::S_OK;
    const com::HRESULT bound = binding.Bind<BindOnly>(rs, columns, store_.context.schemaVersion);
    if (bound != com::S_OK) report_ado_error(log_, connection_, field);
    return bound;
}

com::HRESULT CutPass::close_batch(ado::Recordset& rs, const char* action) {
    try {
        rs.Close();
    } catch (const std::exception& e) {
        report_ado_error(log_, connection_, action);
        return ResultOf(e);
    }
    return com::S_OK;
}

// Data cuts: each selected row is replaced by one row per cut.
com::HRESULT CutPass::select_cut_rows() {
    const char* db = database_.c_str();
    com::HRESULT hr = com::S_OK;
    // Counted once before the loop because run_cut_batch can append rows, and those already stand
    // for a cut.
    const int rows = set_.get_day_count();
    for (int row = 0; row < rows && hr == com::S_OK; ++row) {
        const DayEntry* d = set_.get_day(row, false);
        // A row that already has a dcid needs no lookup; select_cut_channels takes it up as it is.
        if (!d || !TakesPart(d->state) || !d->dcid.null) continue;
        const bool first = sql_.empty();
        // With a cyccutid the cuts are chosen by that id alone, and the row's dates play no part
        // in the query.
        if (!d->cyccutid.null) {
            if (first) StringAppendPrintf(sql_, " select * from %s.dbo.datacut where cyccutid=%d ", db, d->cyccutid.value);
            else StringAppendPrintf(sql_, " OR cyccutid=%d", d->cyccutid.value);
        } else {
            if (first) StringAppendPrintf(sql_, " select * from %s.dbo.datacut where ", db);
            else sql_ += " OR ";
            // For a row covering 10 to 20, a cut from 5 to 12 is found with cutOverlap but not
            // without it, as it starts too early. A cut from 18 to 25 is found either way. A cut
            // that ends at exactly 10 or starts at exactly 20 is found by neither test.
            if (store_.settings.cutOverlap)
                StringAppendPrintf(sql_, "(rid=%d and datestart < %_T_STS_ODT and dateend > %_T_STS_ODT)", d->rid.value,
                                   d->gmtEnd, d->gmtStart);
            else
                StringAppendPrintf(sql_, "(rid=%d and datestart >= %_T_STS_ODT and datestart < %_T_STS_ODT)",
                                   d->rid.value, d->gmtStart, d->gmtEnd);
        }
        selection_.emplace(SelectionKey{d->rid.value, d->gmtStart, d->gmtEnd, row}, row);
        lastSelected_ = row;
        // The length is tested after a clause is added, so a statement can pass the limit by part
        // of a clause, and the ORDER BY comes on top. A batch therefore holds at least one row
        // even under a tiny limit.
        if (static_cast<int32_t>(sql_.size()) >= store_.settings.longestQueryText) hr = run_cut_batch();
    }
    // A batch whose last row is not the set's last still runs.
    if (hr == com::S_OK && !sql_.empty()) hr = run_cut_batch();
    return hr;
}

// Expects sql_ to hold a select still lacking its ordering, and selection_ the rows it was built
// from. The ordering is what take_cut_row relies on: a record out of recorder order would make the
// walk exclude rows whose cuts come later.
com::HRESULT CutPass::run_cut_batch() {
    sql_ += " ORDER BY rid, datestart, dateend ";
    FieldBinding b;
    com::HRESULT r = open_batch(*cutRs_.Get(), DataCutColumns(), b, "fetching datacut records", "getting datacut field");
    if (r != com::S_OK) return r;
    // A batch is run after at least one row was selected, so lastSelected_ names a row of this
    // batch. An empty result is a notice, not an error.
    if (cutRs_->IsEOF()) {
        const DayEntry* last = set_.get_day(lastSelected_, false);
        std::string range, m;
        FetchPlanner::append_date_text(range, last->gmtStart);
        range += "-";
        FetchPlanner::append_date_text(range, last->gmtEnd);
        StringAppendPrintf(m, "%s: No data cuts start within time range %s", last->texts[0].c_str(), range.c_str());
        log_.log_message(kLogNotice, m, last->texts[0].c_str(), -1, nullptr, 0, -1, -1, -1);
    }
    auto pos = selection_.begin();
    auto taken = selection_.end();
    while (!cutRs_->IsEOF()) {
        // A null rid reads as -1, which keeps the walk from stepping over rows with positive
        // recorder ids.
        const int32_t cutRid = [&] {
            const NullableLong rid = BoundLong(b, kCutRid);
            return rid.null ? -1 : rid.value;
        }();
        bool inPlace = false;
        const int32_t row = take_cut_row(cutRid, pos, taken, inPlace);
        apply_cut(b, row, cutRid, inPlace);
        try {
            cutRs_->MoveNext();
        } catch (const std::exception& e) {
            report_ado_error(log_, connection_, "moving to next datacut record");
            return ResultOf(e);
        }
    }
    // Rows the records never reached have no cut and are excluded. After an empty result this
    // covers the whole batch.
    for (; pos != selection_.end(); ++pos) exclude(set_.get_day(pos->second, false)->state);
    // Closed even when empty, because the next batch opens the same recordset object again.
    r = close_batch(*cutRs_.Get(), "closing datacut recordset");
    sql_.clear();
    selection_.clear();
    return r;
}

// Suppose rows 0 and 1 belong to recorder 7, row 2 to recorder 9, and the cuts come for 7, 7, 7,
// 9. The first two take rows 0 and 1 in place, the third gets new row 3 copied from row 1, and the
// last takes row 2. With a single cut for 7, row 1 would be excluded once the cut for 9 moves the
// walk on.
int32_t CutPass::take_cut_row(int32_t cutRid, std::map<SelectionKey, int32_t>::iterator& pos,
                              std::map<SelectionKey, int32_t>::iterator& taken, bool& inPlace) {
    for (; pos != selection_.end() && std::get<0>(pos->first) < cutRid; ++pos)
        exclude(set_.get_day(pos->second, false)->state);
    inPlace = pos != selection_.end() && std::get<0>(pos->first) == cutRid;
    if (inPlace) {
        taken = pos++;
        return taken->second;
    }
    // The count is the index just past the end, so asking for that row with creation on appends it
    // and leaves the numbers in the selection valid.
    const int32_t row = set_.get_day_count();
    DayEntry* made = set_.get_day(row, true);
    // Only a row of the cut's own recorder is a model for its new row.
    if (taken != selection_.end() && std::get<0>(taken->first) == cutRid)
        DayEntryCopy(*made, *set_.get_day(taken->second, false));
    // Set after the copy, so the new row does not carry over the state of its model.
    made->state.Set(0);
    return row;
}

// Writes one cut into its row, then ties the row to the recorder's requested channels. The GMT
// range must be stored before local_range, which derives the local times from it.
void CutPass::apply_cut(const FieldBinding& b, int32_t row, int32_t cutRid, bool inPlace) {
    const NullableLong dcid = BoundLong(b, kCutDcid), cyc = BoundLong(b, kCutCyccutid);
    DayEntry* d = set_.get_day(row, false);
    const NullableDate start = BoundDate(b, kCutStart), end = BoundDate(b, kCutEnd);
    d->gmtStart = start.value;
    d->gmtEnd = end.value;
    local_range(d->timeZone, d->gmtStart, d->gmtEnd, d->localStart, d->localStartDst, d->localEnd, d->localEndDst);
    // The header is read first and for any schema version; just the format reference depends on a
    // version above 119 and a header that is not null.
    if (ReadHeader(b, kCutHeader, d->headerBytes) && store_.context.schemaVersion > 119) {
        const NullableLong format = BoundLong(b, kCutFormat);
        set_.set_day_cut_ref(row, format.value, format.null);
    }
    // A row with a dcid is what select_cut_channels looks for, so this assignment hands the row on
    // to the next step.
    d->dcid = dcid;
    d->cyccutid = cyc;
    // The key starts with the recorder, so beginning at the lowest possible second part visits
    // each requested channel of this recorder and stops at the next one.
    for (auto it = channels_.lower_bound({cutRid, INT32_MIN}); it != channels_.end() && it->first.first == cutRid;
         ++it) {
        // A new row has no result yet, so one is added with its channel list empty;
        // apply_channel_cut fills that list.
        if (!inPlace) {
            ResultChannel r;
            r.row = row;
            r.dataCut = dcid.value;
            it->second.cutResults.push_back(r);
            continue;
        }
        // A row changed in place already has its results, and they just learn which data cut they
        // now stand for. Results of the second set are left alone.
        for (ResultChannel& r : it->second.cutResults)
            if (!r.secondSet && r.row == row) r.dataCut = dcid.value;
    }
}

// Channel cuts: each channel of a cut row takes its channel cuts.
com::HRESULT CutPass::select_cut_channels() {
    sql_.clear();
    const char* db = database_.c_str();
    com::HRESULT hr = com::S_OK;
    // Unlike the count in select_cut_rows, this one takes in the rows appended there, since they
    // need their channel cuts too.
    const int cutRows = set_.get_day_count();
    for (int row = 0; row < cutRows && hr == com::S_OK; ++row) {
        const DayEntry* d = set_.get_day(row, false);
        if (!d || !TakesPart(d->state) || d->dcid.null) continue;
        for (int chan = 0; chan < set_.get_channel_count(row); ++chan) {
            const ChannelEntry* c = set_.get_channel(row, chan, false);
            if (!TakesPart(c->state)) continue;
            cutChannels_.emplace(CutChannelKey{d->dcid.value, c->logicalchan.value, c->gmtStart, c->gmtEnd, row, chan},
                                 std::pair{row, chan});
        }
        // The dcid joins the list even if none of the row's channels takes part. The list stays
        // open here, and run_channel_batch adds the closing parenthesis.
        if (sql_.empty())
            StringAppendPrintf(sql_, " select * from %s.dbo.channelcut where dcid in (%d", db, d->dcid.value);
        else
            StringAppendPrintf(sql_, ", %d", d->dcid.value);
        if (static_cast<int32_t>(sql_.size()) >= store_.settings.longestQueryText) hr = run_channel_batch();
    }
    if (hr == com::S_OK && !sql_.empty()) hr = run_channel_batch();
    return hr;
}

// Pairs channelcut records with cutChannels_ in one forward pass, keyed by dcid and logical
// channel. Both sql_ and cutChannels_ are emptied at the end, so a later batch sees none of these
// channels.
com::HRESULT CutPass::run_channel_batch() {
    // By cut and channel, the order the walk over the selection needs.
    sql_ += ") ORDER BY dcid, channel, datestart, dateend ";
    FieldBinding b;
    com::HRESULT r = open_batch(*channelRs_.Get(), ChannelCutColumns(), b, "fetching channelcut records",
                                "getting channelcut field");
    if (r != com::S_OK) return r;
    auto pos = cutChannels_.begin();
    // Remembers, for each dcid and channel, the entry that received the latest cut, which is how a
    // further cut finds the row it belongs to.
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> lastTaken;
    // A channel as planned, before its first cut: the model of its further cuts.
    std::map<std::pair<int32_t, int32_t>, ChannelEntry> planned;
    while (!channelRs_->IsEOF()) {
        const NullableLong channel = BoundLong(b, kCcChannel), dcid = BoundLong(b, kCcDcid);
        const std::pair<int32_t, int32_t> cut{dcid.value, channel.value};
        // Row -1 means there is nowhere to put the cut; the record is skipped and the walk goes
        // on.
        const auto [row, chan] = take_cut_channel(cut, pos, lastTaken, planned);
        if (row >= 0) {
            lastTaken[cut] = {row, chan};
            apply_channel_cut(b, row, chan, cut);
        }
        try {
            channelRs_->MoveNext();
        } catch (const std::exception& e) {
            report_ado_error(log_, connection_, "moving to next channel cut record");
            return ResultOf(e);
        }
    }
    // Channels the records never reached have no channel cut and are excluded, as rows without
    // data cuts are.
    for (; pos != cutChannels_.end(); ++pos)
        exclude(set_.get_channel(pos->second.first, pos->second.second, false)->state);
    r = close_batch(*channelRs_.Get(), "closing channelcut recordset");
    sql_.clear();
    cutChannels_.clear();
    return r;
}

// Say row 4 has two channels and channel 0 is logical channel 1 of cut 50. The first record for
// cut 50, channel 1 takes entry 0 in place. A second such record finds the key in lastTaken and
// gets new entry 2 in row 4, copied from the planned values.
std::pair<int32_t, int32_t> CutPass::take_cut_channel(
    const std::pair<int32_t, int32_t>& cut, std::map<CutChannelKey, std::pair<int32_t, int32_t>>::iterator& pos,
    const std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>& lastTaken,
    std::map<std::pair<int32_t, int32_t>, ChannelEntry>& planned) {
    for (; pos != cutChannels_.end() && std::make_pair(std::get<0>(pos->first), std::get<1>(pos->first)) < cut; ++pos)
        exclude(set_.get_channel(pos->second.first, pos->second.second, false)->state);
    if (pos != cutChannels_.end() && std::get<0>(pos->first) == cut.first && std::get<1>(pos->first) == cut.second) {
        const std::pair<int32_t, int32_t> taken = pos->second;
        // Saved before apply_channel_cut overwrites the entry. emplace keeps an existing value, so
        // if several entries share the key, the first one stays the model.
        planned.emplace(cut, *set_.get_channel(taken.first, taken.second, false));
        ++pos;
        return taken;
    }
    // A further cut of the channel: a copy of its entry in the cut's row.
    int32_t row = -1;
    const ChannelEntry* model = nullptr;
    if (auto t = lastTaken.find(cut); t != lastTaken.end()) {
        row = t->second.first;
        const auto p = planned.find(cut);
        // No planned copy exists when the earlier entry was itself newly made; that entry then
        // serves as the model, with the values its cut gave it.
        model = p != planned.end() ? &p->second : set_.get_channel(row, t->second.second, false);
    } else {
        // Nothing was taken for this cut and channel, so a model is sought among entries still
        // ahead in the walk that have the same logical channel, whatever their data cut. They have
        // taken no cut yet and still hold planned values. The row is the first one taking part
        // that has this dcid.
        for (auto it = pos; it != cutChannels_.end() && !model; ++it)
            if (std::get<1>(it->first) == cut.second)
                model = set_.get_channel(it->second.first, it->second.second, false);
        for (int k = 0; k < set_.get_day_count() && row < 0; ++k) {
            const DayEntry* d = set_.get_day(k, false);
            if (TakesPart(d->state) && !d->dcid.null && d->dcid.value == cut.first) row = k;
        }
    }
    if (!model || row < 0) return {-1, -1};
    const int32_t chan = set_.get_channel_count(row);
    // Copied out before the new channel is created, because the model may point into the set's own
    // entries and adding one could move them.
    ChannelEntry copy;
    ChannelEntryCopy(copy, *model);
    ChannelEntry* made = set_.get_channel(row, chan, true);
    *made = std::move(copy);
    made->state.Set(0);
    return {row, chan};
}

// Writes one channel cut into its entry. Range, logical channel and ccid are replaced outright,
// while unit, multipliers, offset and meter readings change when the record has a value. The local
// times use the zone of the row, as the record brings none.
void CutPass::apply_channel_cut(const FieldBinding& b, int32_t row, int32_t chan,
                                const std::pair<int32_t, int32_t>& cut) {
    const NullableLong rid = BoundLong(b, kCcRid), channel = BoundLong(b, kCcChannel);
    DayEntry* d = set_.get_day(row, false);
    ChannelEntry* c = set_.get_channel(row, chan, false);
    const NullableDate start = BoundDate(b, kCcStart), end = BoundDate(b, kCcEnd);
    c->gmtStart = start.value;
    c->gmtEnd = end.value;
    local_range(d->timeZone, c->gmtStart, c->gmtEnd, c->localStart, c->localStartDst, c->localEnd, c->localEndDst);
    c->logicalchan = channel;
    // A null keeps what the entry had, which is why further cuts start from the planned copy. With
    // a planned pulsemult of 1, a first cut of 2 and a second cut of null, the second entry keeps
    // 1; copied from the first entry it would get 2.
    if (NullableLong v = BoundLong(b, kCcUom); !v.null) c->uom = v;
    if (NullableDouble v = BoundDouble(b, kCcPulsemult); !v.null) c->pulsemult = v;
    if (NullableDouble v = BoundDouble(b, kCcPulseoffset); !v.null) c->pulseoffset = v;
    if (NullableDouble v = BoundDouble(b, kCcMeterstart); !v.null) c->meterStart = v;
    if (NullableDouble v = BoundDouble(b, kCcMeterend); !v.null) c->meterEnd = v;
    if (NullableDouble v = BoundDouble(b, kCcMetermult); !v.null) c->metermult = v;
    if (ReadHeader(b, kCcHeader, c->headerBytes) && store_.context.schemaVersion > 119) {
        const NullableLong format = BoundLong(b, kCcFormat);
        set_.set_channel_cut_ref(row, chan, format.value, format.null);
    }
    c->ccid = BoundLong(b, kCcCcid);
    // The cut's result channels name the entry (a row made for a further
    // data cut starts with none).
    const auto rc = channels_.find({rid.value, channel.value});
    // The dataCut compared here was set by apply_cut, so the data-cut step has to come first. The
    // search keeps a channel already listed by an in-place result from being listed twice.
    if (rc != channels_.end())
        for (ResultChannel& r : rc->second.cutResults)
            if (!r.secondSet && r.dataCut == cut.first && r.row == row &&
                std::find(r.channels.begin(), r.channels.end(), chan) == r.channels.end())
                r.channels.push_back(chan);
}

}  // namespace

// Runs the steps in a fixed order, since each builds on the one before. A missing set or channel
// map counts as nothing to do. Changes made to the set before a failure remain in it.
com::HRESULT FetchPlanner::apply_data_cuts(IntervalDaySet* set, RequestedChannelSet* channels) {
    if (!set || !channels) return com::S_OK;
    CutPass pass(*this, *set, *channels);
    com::HRESULT hr = pass.open();
    if (hr == com::S_OK) hr = pass.select_cut_rows();
    if (hr == com::S_OK) hr = pass.select_cut_channels();
    // A result other than S_OK already ends the steps above; the log line is written for failure
    // codes.
    if (com::Failed(hr)) {
        std::string m;
        StringAppendPrintf(m, "Error %lx while applying cuts information", static_cast<int32_t>(hr));
        context.log().Failure(m);
    }
    return hr;
}

}  // namespace intervals
