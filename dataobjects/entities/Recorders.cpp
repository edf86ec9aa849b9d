// Recorders: the joined row of the recorder query (the ID database's recorder
// row, the recorder, its account and customer), written back into both
// databases, and the children of a recorder that take more than its id.
#include "dataobjects/entities/Recorders.gen.h"

#include <strings.h>

#include <algorithm>
#include <functional>

#include "dataobjects/core/CoreTables.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/UniqueIds.h"
#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/Attributes.gen.h"
#include "dataobjects/entities/ChannelFactors.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/KeptRowsCursors.h"
#include "dataobjects/entities/LinkVersion.h"
#include "dataobjects/intervals/StoreContext.h"
#include "platform/oleaut/OleDate.h"

namespace tessor {

namespace {

using RecorderSlot = RecorderColumns;
// Recorder's columns a new row fills.
constexpr unsigned short kRecorderRid = RecorderRecordColumns::rid, kRecorderTimeId = RecorderRecordColumns::timeid;

// The joined row's named columns and the Variants they fill, with the
// column of the recorder record that gives the version a column needs (-1:
// not the recorder's) and whether a save writes it.
struct RecorderNamedColumn {
    const char* name;
    unsigned short column;
    int recordColumn;
    bool saved;
};
constexpr RecorderNamedColumn kRecorderNamed[] = {
    {"recorder.rid", RecorderSlot::rid, RecorderRecordColumns::rid, true},
    {"recorder.aid", RecorderSlot::aid, RecorderRecordColumns::aid, true},
    {"recorder.timeid", RecorderSlot::timeid, RecorderRecordColumns::timeid, true},
    {"account.acctid", RecorderSlot::acctid, -1, false},
    {"recorder.recid", RecorderSlot::recid, RecorderRecordColumns::recid, true},
    {"customer.custid", RecorderSlot::custid, -1, false},
    {"customer.cid", RecorderSlot::cid, -1, false},
    {"recorder.entityclass", RecorderSlot::entityclass, RecorderRecordColumns::entityclass, true},
    {"recorder.description", RecorderSlot::description, RecorderRecordColumns::description, true},
    {"recorder.is_virtual", RecorderSlot::is_virtual, RecorderRecordColumns::is_virtual, true},
    {"recorder.grouptag", RecorderSlot::grouptag, RecorderRecordColumns::grouptag, true},
    {"recorder.noregister", RecorderSlot::noregister, RecorderRecordColumns::noregister, true},
    {"recorder.erecid", RecorderSlot::erecid, RecorderRecordColumns::erecid, true},
};

// Whether a database of the version has the named column, as the recorder
// record's schema gives it.
bool NamedAt(const RecorderNamedColumn& n, std::int32_t version) {
    static const RecordClass* const recorder = FindRecordClass("RecorderRecord");
    return n.recordColumn < 0 || !recorder ||
           RecordClass::Declares(recorder->columns[static_cast<size_t>(n.recordColumn)], version);
}
struct RoleColumn {
    int role;
    unsigned short column;
    bool withoutMapOnly;
};
// Read: key, type, count; saved also the account (without a map) and the recorder id.
constexpr RoleColumn kRoles[] = {
    {kRoleRecorderLink, RecorderSlot::dictkey, false},     {kRoleRecorderType, RecorderSlot::rtype, false},
    {kRoleRecorderChannels, RecorderSlot::numchan, false}, {kRoleRecorderAccount, RecorderSlot::aid, true},
    {kRoleRecorderIdText, RecorderSlot::recid, false},
};

void LoadNamed(SL_TABLE* t, const char* name, Variant* v) {
    *v = Variant();
    const unsigned short i = t->get_colindex(name);
    if (i != SL_NOCOLUMN) LoadColumn(t, i, v);
}
// A column this database does not have is left out.
bool SaveAt(SL_TABLE* t, unsigned short i, const Variant& v) { return i == SL_NOCOLUMN || SaveColumn(t, i, v); }

// A write of both tables as one transaction; inside the caller's when one
// is open (the ID tables share the main connection).
template <class Write>
bool InOneTransaction(SL_CONNECT* c, Write write) {
    const bool own = !InCallersTransaction(c);
    if (own && !c->transact(2)) {
        c->transact(1);
        return false;
    }
    bool ok = write();
    if (own) {
        ok = c->transact(ok ? 3 : 4) && ok;
        c->transact(1);
    }
    return ok;
}

// The cursor of recorders: the joined rows of the recorder query, and on a
// write the two tables they came from.
class RecorderCursor final : public TableCursorBase {
public:
    // `rowsCache` holds the definition of rows read with a cache of their
    // own; `done` runs as the cursor lets its rows go.
    RecorderCursor(std::unique_ptr<DictionaryTable> rows, ChannelAccess access, SL_TABLECACHE* cache,
                   std::shared_ptr<SL_TABLECACHE> rowsCache = nullptr, std::function<void()> done = {})
        : rowsCache_(std::move(rowsCache)), rows_(std::move(rows)), access_(access), cache_(cache),
          done_(std::move(done)) {}
    ~RecorderCursor() override {
        if (done_) done_();
    }
    RecorderCursor(const RecorderCursor&) = delete;
    RecorderCursor& operator=(const RecorderCursor&) = delete;
    int first() override { return CursorFirst(table()); }
    int last() override { return CursorLast(table()); }
    int next() override { return CursorNext(table()); }
    int previous() override { return CursorPrevious(table()); }
    int eof() override { return CursorEof(table()); }
    int change() override { return pending_ = 1; }
    int insert() override {
        pending_ = 2;
        return 1;
    }
    int update() override;
    int del() override;
    SL_TABLE* table() override { return rows_.get(); }

private:
    // Opens both tables and reads the row's two keys; false on any failure.
    bool OpenTargets(std::int32_t* key, std::int32_t* rid);
    // The pending change or insert into both tables.
    bool Write(int mode, std::int32_t key, std::int32_t rid);

    std::shared_ptr<SL_TABLECACHE> rowsCache_;  // outlives the rows
    std::unique_ptr<DictionaryTable> rows_;
    ChannelAccess access_;
    SL_TABLECACHE* cache_;
    std::unique_ptr<DictionaryTable> dictionary_;
    std::unique_ptr<TableRecord> recorder_;
    int pending_ = 0;
    std::function<void()> done_;
};

bool RecorderCursor::OpenTargets(std::int32_t* key, std::int32_t* rid) {
    if (!rows_ || !access_.Valid()) return false;
    const DictionaryTableDescription* ri = access_.Layout().Table(kRoleRecorderTable);
    if (!ri) return false;
    if (!dictionary_) {
        auto d = std::make_unique<DictionaryTable>(access_.id, cache_, *ri, 0);
        if (!d->Open(3)) return false;
        dictionary_ = std::move(d);
    }
    if (!recorder_) {
        recorder_ = OpenCoreTable(CoreTable::Recorder, access_.main, 3);
        if (!recorder_) return false;
    }
    const std::int32_t link = access_.Column(kRoleRecorderLink);
    const unsigned short ridColumn = rows_->get_colindex("recorder.rid");
    return link >= 0 && ridColumn != SL_NOCOLUMN && rows_->get(static_cast<unsigned short>(link), SL_C_SLONG, key) &&
           rows_->get(ridColumn, SL_C_SLONG, rid);
}

int RecorderCursor::update() {
    const int mode = pending_;
    pending_ = 0;
    std::int32_t key = -1, rid = -1;
    if (!OpenTargets(&key, &rid)) return 0;
    return InOneTransaction(access_.main, [&] { return Write(mode, key, rid); });
}

bool RecorderCursor::Write(int mode, std::int32_t key, std::int32_t rid) {
    if (mode == 1) {
        if (!TableFindByKey(*dictionary_, {key}) || !TableFindByKey(*recorder_, {rid}) ||
            !dictionary_->change(2) || !recorder_->change(2))
            return false;
    } else if (mode == 2) {
        if (!dictionary_->insert(4) || !recorder_->insert(4)) return false;
    } else {
        return false;
    }
    // The described columns are the dictionary table's, in its order; of the
    // others those of the recorder table go there by name.
    const DictionaryTableDescription& ri = rows_->Description();
    const auto described = static_cast<unsigned short>(ri.columns.size());
    for (unsigned short i = 0; i < rows_->get_numcols(); ++i) {
        SL_TABLE* target = nullptr;
        unsigned short to = SL_NOCOLUMN;
        if (i < described) {
            target = dictionary_.get();
            to = i;
        } else {
            const char* qualified = rows_->get_qualname(i);
            if (!qualified || strncasecmp(qualified, "recorder.", 9) != 0) continue;
            target = recorder_.get();
            to = target->get_colindex(qualified + 9);
            if (to == SL_NOCOLUMN) continue;
        }
        Variant v;
        LoadColumn(rows_.get(), i, &v);
        SaveColumn(target, to, v);
    }
    return dictionary_->update() != 0 && recorder_->update() != 0;
}

int RecorderCursor::del() {
    std::int32_t key = -1, rid = -1;
    if (!OpenTargets(&key, &rid)) return 0;
    return InOneTransaction(access_.main, [&] {
        return TableFindByKey(*dictionary_, {key}) && dictionary_->can_get() && dictionary_->del() &&
               TableFindByKey(*recorder_, {rid}) && recorder_->can_get() && recorder_->del();
    });
}

std::unique_ptr<TableCursorBase> RecorderCursorOver(const DboLink& link, std::unique_ptr<DictionaryTable> rows,
                                                    const ChannelAccess& a) {
    return std::make_unique<RecorderCursor>(std::move(rows), a, a.Cache(link, kRoleRecorderTable));
}

// The key a recorder's rows read ahead are kept under: its id text, of the
// account `parent` unless -1.
std::string RecorderRowsKey(const ChannelAccess& a, const std::string& idText, std::int32_t parent) {
    return "recorder " + std::to_string(reinterpret_cast<std::uintptr_t>(a.main)) + " " + std::to_string(parent) +
           " " + idText;
}

// Of the recorders the call announced after `idText`, those a text can read
// ahead: written into it, their rows not kept already, each once.
std::vector<std::string> RecordersReadAhead(DataEngine& engine, const ChannelAccess& a, const std::string& idText,
                                            std::int32_t parent) {
    std::vector<std::string> out;
    CallRows* kept = engine.KeptRows();
    for (std::string& next : engine.TakeRecordersAfter(idText, CallRows::kMostRecordersAhead))
        if (next != idText && std::find(out.begin(), out.end(), next) == out.end() &&
            !RecorderKeyOfIdText(next, parent).empty() && !kept->Find(RecorderRowsKey(a, next, parent)))
            out.push_back(std::move(next));
    return out;
}

// The recorder key's rows and, in the same text, its active channel rows: one
// round trip where the server answers several selects at once. The channel
// rows are kept for the call, as a walk of the recorder's channels would
// keep them (Channels::OpenCursor replays them), once the cursor lets its
// rows go. `key` is the key as SQL: the number `rid`, or (rid -1) the
// subselect of a recorder's id text, whose rid the rows read then give;
// found nothing by its id text, null (the caller's own path tells a missing
// recorder from one without rows). Null where this does not serve, and the
// caller selects alone: outside a call, with a map table or an ID database
// of its own, on a server that gains nothing, with the channel rows of a
// known rid kept already, or when the text fails (its message reported).
// The rows of the recorder's zone ride along while the engine has not read it,
// and the store's question whether channelhistory is there while the call
// has not found it.
// Asked by its id text (`idText`, of the account `parent` unless -1), the
// recorders the call announced after it ride too (RecordersReadAhead).
std::unique_ptr<TableCursorBase> RecorderWithChannels(const DboLink& link, const ChannelAccess& a,
                                                      const std::string& key, std::int32_t rid, bool* found,
                                                      const std::string* idText = nullptr,
                                                      std::int32_t parent = -1) {
    DataEngine* engine = link.engine;
    const std::uint64_t call = engine ? engine->CurrentCall() : 0;
    CallRows* kept = engine ? engine->KeptRows() : nullptr;
    const DictionaryLayout& d = a.Layout();
    if (!call || !kept || d.mapTable || a.id != a.main || !sl_sends_selects_together(a.main)) return nullptr;
    const DictionaryTableDescription* ri = d.Table(kRoleRecorderTable);
    const DictionaryTableDescription* chans = d.Table(kRoleChannelTable);
    SL_TABLECACHE* channelCache = a.Cache(link, kRoleChannelTable);
    const std::int32_t linkColumn = a.Column(kRoleRecorderLink);
    if (!ri || !chans || !channelCache || linkColumn < 0) return nullptr;
    if (rid != -1 && kept->Find(ChannelRowsKey(a, channelCache, rid, false))) return nullptr;
    const std::string rows = DictionaryKeyQueryText(d, key), channels = DictionaryKeyChannelsText(d, key, false);
    if (rows.empty() || channels.empty()) return nullptr;
    // The channel table's definition before the text runs, as its own select
    // would have it when it reads the rows.
    auto channelRow = [id = a.id, channelCache, description = *chans]() -> std::unique_ptr<DictionaryTable> {
        auto row = std::make_unique<DictionaryTable>(id, channelCache, description, 0);
        return row->Open(SL_OPEN_ONDEMAND) ? std::move(row) : nullptr;
    };
    if (!channelRow()) return nullptr;
    const std::vector<std::string> ahead =
        idText ? RecordersReadAhead(*engine, a, *idText, parent) : std::vector<std::string>();
    std::string aheadText;
    for (const std::string& next : ahead) {
        const std::string nextKey = RecorderKeyOfIdText(next, parent);
        aheadText += ";\n" + DictionaryKeyQueryText(d, nextKey) + ";\n" + DictionaryKeyChannelsText(d, nextKey, false);
    }
    const unsigned long writes = CallRows::Writes();
    auto cache = std::make_shared<SL_TABLECACHE>();
    // The recorder's zone, while the engine has not read it, rides too: a
    // download asks it of the first meter of each zone.
    const std::string zone =
        engine->TimeZones().ZoneSelects(a.main, "(select z.timeid from recorder z where z.rid = " + key + ")");
    // Found here, the table lets the store's first text of a download carry
    // its channels' lengths; not found, the store asks again.
    long historyKept = 0;
    const bool history = !CallRows::FindNumber(a.main, intervals::kHasChannelHistoryKey, &historyKept);
    const std::string text =
        rows + ";\n" + channels + aheadText +
        (history ? ";\n" + intervals::HasTableSelect(sql::Dialect::Postgres, "channelhistory") : "") +
        (zone.empty() ? "" : ";\n" + zone);
    auto table = std::make_unique<DictionaryTable>(a.main, cache.get(), *ri, kDictionaryQuery | SL_DEF_KEEPPROBE,
                                                   text.c_str());
    std::shared_ptr<SL_STATEMENT> statement = sl_kept_probe(cache.get());
    if (!statement || !table->Open(0)) return nullptr;
    *found = table->can_get() != 0;
    // By its id text: the rid the first row links to (every row links to it).
    if (rid == -1 && (!*found || !table->get(static_cast<unsigned short>(linkColumn), SL_C_SLONG, &rid))) {
        *found = false;
        return nullptr;
    }
    // A recorder read ahead: a row of this text's own definition.
    auto recorderRow = [main = a.main, definition = cache, description = *ri]() -> std::unique_ptr<DictionaryTable> {
        auto row = std::make_unique<DictionaryTable>(main, definition.get(), description, 0);
        return row->Open(SL_OPEN_ONDEMAND) ? std::move(row) : nullptr;
    };
    auto done = [engine, call, writes, statement, channelsKey = ChannelRowsKey(a, channelCache, rid, false),
                 channelRow, zoneRides = !zone.empty(), history, ahead, a, parent, channelCache, linkColumn,
                 recorderRow, definition = cache]() mutable {
        SL_RESULTS results(statement);
        if (!results.next_result()) return;
        KeepResultRows(results, engine, call, writes, std::move(channelsKey), channelRow);
        // Each recorder read ahead: its rows, then its channel rows under the
        // rid they link to.
        for (const std::string& next : ahead) {
            if (!results.next_result()) return;
            const std::shared_ptr<const KeptRows> rows = KeepResultRows(
                results, engine, call, writes, RecorderRowsKey(a, next, parent), recorderRow, definition);
            if (!results.next_result()) return;
            std::int32_t nextRid = -1;
            if (rows && rows->rows.front()->get(static_cast<unsigned short>(linkColumn), SL_C_SLONG, &nextRid))
                KeepResultRows(results, engine, call, writes, ChannelRowsKey(a, channelCache, nextRid, false),
                               channelRow);
        }
        if (history) {
            double tables = 0;
            if (!results.next_result()) return;
            if (results.fetch_number(&tables) == 1 && tables > 0 && writes == CallRows::Writes() &&
                engine->CurrentCall() == call)
                CallRows::KeepNumber(a.main, intervals::kHasChannelHistoryKey, 1);
        }
        // Taken as the zone's own read would have read it now: not after a write.
        if (zoneRides && results.next_result() && writes == CallRows::Writes())
            engine->TimeZones().TakeZoneRows(results, writes);
    };
    return std::make_unique<RecorderCursor>(std::move(table), a, a.Cache(link, kRoleRecorderTable), std::move(cache),
                                            std::move(done));
}

}  // namespace

// ---- Recorder

std::int32_t Recorder::ResolveKey() {
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return -1;
    std::int32_t rid = Uid();
    if (rid == -1) {
        const std::optional<std::string> text = VariantToString(Id());
        if (!text) return -1;
        std::unique_ptr<TableRecord> t = OpenCoreTable(CoreTable::Recorder, a.main, SL_OPEN_BYSELECT);
        if (!t) return -1;
        const bool found = ParentKey() == -1 ? TableFindByColumns(*t, {{RecorderRecordColumns::recid, *text}}) != 0
                                             : TableFindWhere(*t, "recid = ? and aid = ?", {*text, ParentKey()}) != 0;
        if (!found || !t->can_get()) return -1;
        rid = ReadInt(t.get(), RecorderRecordColumns::rid);
    }
    const DictionaryLayout& d = a.Layout();
    if (!d.mapTable) return rid;
    const DictionaryTableDescription* map = d.Table(kRoleMapTable);
    const std::int32_t mapRecorder = d.Role(kRoleMapRecorder), mapLink = d.Role(kRoleMapLink);
    if (!map || mapRecorder < 0 || mapLink < 0) return -1;
    DictionaryTable m(a.id, a.Cache(*this, kRoleMapTable), *map, 0);
    if (!m.Open(0)) {
        SetLastResult(*this, DBO_E_FAIL);
        return -1;
    }
    const std::string where = map->columns[static_cast<size_t>(mapRecorder)].name + " = ?";
    std::int32_t key = -1;
    if (!TableFindWhere(m, where.c_str(), {rid}) || !m.can_get() ||
        !m.get(static_cast<unsigned short>(mapLink), SL_C_SLONG, &key))
        return -1;
    return key;
}

namespace {

// The recorder's rows as its own select reads them now.
std::unique_ptr<TableCursorBase> OpenRecorderRows(Recorder& r, const ChannelAccess& a, int mode, bool* found) {
    // Asked by its id text, the recorder's rid need not be learned apart.
    if (mode == 0 && r.Uid() == -1)
        if (const std::optional<std::string> text = VariantToString(r.Id()))
            if (const std::string byText = RecorderKeyOfIdText(*text, r.ParentKey()); !byText.empty())
                if (std::unique_ptr<TableCursorBase> both =
                        RecorderWithChannels(r, a, byText, -1, found, &*text, r.ParentKey()))
                    return both;
    const std::int32_t key = r.ResolveKey();
    if (key == -1) return nullptr;
    if (mode == 0)
        if (std::unique_ptr<TableCursorBase> both = RecorderWithChannels(r, a, std::to_string(key), key, found))
            return both;
    DictionarySelection select;
    select.key = key;
    std::unique_ptr<DictionaryTable> rows =
        DictionaryQuery(static_cast<std::uint32_t>(mode), found, a.main, *a.dictionary, select);
    return RecorderCursorOver(r, std::move(rows), a);
}

// The rows an earlier text of the call read ahead for the recorder asked by
// its id text; a write or any move but next goes on on its own select.
std::unique_ptr<TableCursorBase> RecorderRowsReadAhead(Recorder& r, const ChannelAccess& a, bool* found) {
    CallRows* call = r.engine ? r.engine->KeptRows() : nullptr;
    const std::optional<std::string> text = call ? VariantToString(r.Id()) : std::nullopt;
    std::shared_ptr<const KeptRows> rows = text ? call->Find(RecorderRowsKey(a, *text, r.ParentKey())) : nullptr;
    if (!rows) return nullptr;
    SL_TABLECACHE* definition = rows->definition.get();
    auto own = [&r](bool* any) -> std::unique_ptr<TableCursorBase> {
        const ChannelAccess now = AccessChannels(r);
        return now.Valid() ? OpenRecorderRows(r, now, 0, any) : nullptr;
    };
    std::unique_ptr<TableCursorBase> kept = KeptRowsCursor(std::move(rows), definition, own);
    if (kept) *found = true;
    return kept;
}

}  // namespace

std::unique_ptr<TableCursorBase> Recorder::OpenCursor(int mode, bool* found) {
    *found = false;
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return nullptr;
    if (mode == 0 && Uid() == -1)
        if (std::unique_ptr<TableCursorBase> kept = RecorderRowsReadAhead(*this, a, found)) return kept;
    return OpenRecorderRows(*this, a, mode, found);
}

HRESULT Recorder::Transfer(TableCursorBase* cursor, bool save) {
    const ChannelAccess a = AccessChannels(*this);
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!a.Valid()) return com::S_OK;
    if (!t) return DBO_E_FAIL;
    const std::int32_t version = VersionOf(*this);
    const bool map = a.Layout().mapTable != 0;
    Variant* c = Columns();
    if (save) {
        for (const RoleColumn& r : kRoles) {
            if (r.withoutMapOnly && map) continue;
            const std::int32_t i = a.Column(r.role);
            if (i >= 0 && !SaveAt(t, static_cast<unsigned short>(i), c[r.column])) return DBO_E_NOTUPDATED;
        }
        for (const RecorderNamedColumn& n : kRecorderNamed)
            if (n.saved && NamedAt(n, version) && !SaveAt(t, t->get_colindex(n.name), c[n.column]))
                return DBO_E_NOTUPDATED;
        return com::S_OK;
    }
    for (const RoleColumn& r : kRoles) {
        if (r.role == kRoleRecorderAccount || r.role == kRoleRecorderIdText) continue;  // named columns hold these
        c[r.column] = Variant();
        const std::int32_t i = a.Column(r.role);
        if (i >= 0) LoadColumn(t, static_cast<unsigned short>(i), &c[r.column]);
    }
    for (const RecorderNamedColumn& n : kRecorderNamed) {
        if (NamedAt(n, version))
            LoadNamed(t, n.name, &c[n.column]);
        else
            c[n.column] = Variant();
    }
    SetUid(VariantArgToLong(c[RecorderSlot::rid]));
    walk_ = WalkOf(cursor);
    // Children that exist follow the row.
    const std::int32_t key = VariantArgToLong(c[RecorderSlot::dictkey]);
    loadedInCall_ = engine ? engine->CurrentCall() : 0;
    loadedKey_ = key;
    for (Channels* channels : {channels_, allChannels_}) {
        if (!channels) continue;
        channels->SetSelection(-1, key, channels == allChannels_, -1.0, -1.0);
        channels->SetWalk(walk_);
    }
    if (dataCuts_) dataCuts_->SetParentKey(Uid());
    for (auto* c : {static_cast<DboCollection*>(cycleCuts_), static_cast<DboCollection*>(meteredReads_),
                    static_cast<DboCollection*>(meterPoints_)})
        if (c) c->SetParentKey(Uid());
    // An iterator loads one object row after row: its virtual channels follow too.
    if (virtualChannels_) virtualChannels_->SetRecorder(Uid());
    SetLoaded(true);
    return com::S_OK;
}

HRESULT Recorder::get_RID(Variant* out) { return GetField(Columns()[RecorderSlot::rid], out); }
HRESULT Recorder::get_AccountID(Variant* out) { return GetField(Columns()[RecorderSlot::acctid], out); }
HRESULT Recorder::get_CustomerID(Variant* out) { return GetField(Columns()[RecorderSlot::custid], out); }
HRESULT Recorder::get_CID(Variant* out) { return GetField(Columns()[RecorderSlot::cid], out); }
HRESULT Recorder::get_ExternalID(Variant* out) { return GetField(Columns()[RecorderSlot::dictkey], out); }

// Sets AID to the account whose acctid is the text.
HRESULT Recorder::put_AccountID(const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_FAIL);
    const std::optional<std::string> text = VariantToString(value);
    SL_CONNECT* main = session ? session->GetConnection(0) : nullptr;
    if (!text || !main) return SetLastResult(*this, DBO_E_FAIL);
    AccountRecord account(main);
    if (!account.Open(0) || !TableFindByColumns(account, {{AccountRecordColumns::acctid, *text}}) || !account.can_get())
        return SetLastResult(*this, DBO_E_FAIL);
    const std::int32_t aid = ReadInt(&account, AccountRecordColumns::aid);
    if (aid == -1) return SetLastResult(*this, DBO_E_FAIL);
    Columns()[RecorderSlot::aid] = Variant(aid);
    return SetLastResult(*this, com::S_OK);
}

HRESULT Recorder::CountChannels(bool includeAll, std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    const ChannelAccess a = AccessChannels(*this);
    // Without a dictionary nothing is asked and nothing written.
    if (!a.dictionary || !a.dictionary->Valid()) return SetLastResult(*this, com::S_OK);
    if (!a.Valid()) return SetLastResult(*this, DBO_E_FAIL);
    bool found = false;
    std::unique_ptr<DictionaryTable> rows =
        DictionaryRowsByIds(0, &found, a.id, a.Cache(*this, kRoleChannelTable), a.main, *a.dictionary, -1,
                            VariantArgToLong(Columns()[RecorderSlot::dictkey]), includeAll);
    if (!rows) {
        *out = 0;
        return SetLastResult(*this, com::S_OK);
    }
    // No channel row: no record to count, and the caller's value stays.
    if (!found) return SetLastResult(*this, DBO_E_NORECORD);
    *out = CountRows(*rows);
    return SetLastResult(*this, com::S_OK);
}

HRESULT Recorder::get_NumChannels(std::int32_t* out) { return CountChannels(false, out); }
HRESULT Recorder::get_NumAllChannels(std::int32_t* out) { return CountChannels(true, out); }


// The same child as get_MeteredReads, given the date on every call.
HRESULT Recorder::get_MeteredReadsByDate(const Variant& v_cycperenddate, IMeteredReads** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const double date = VariantToDate(v_cycperenddate, -1.0);
    if (date == -1.0) return SetLastResult(*this, DBO_E_FAIL);
    com::IDispatch* d = nullptr;
    const HRESULT hr =
        GetChild(&meteredReads_, &d, [this, date](MeteredReads& c) { c.SetRecorderDate(Uid(), date); }, true);
    if (com::Succeeded(hr)) *out = static_cast<MeteredReads*>(d);
    return hr;
}

// A new collection on every call: the export queues of this recorder.
HRESULT Recorder::get_ExportQueues(IExportQueues** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    ExportQueues* made = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&made, &d, [this](ExportQueues& c) { c.SetRecorder(Uid()); });
    ReleaseSlot(made);
    if (com::Succeeded(hr)) *out = static_cast<IExportQueues*>(d);
    return hr;
}

// A new object loaded with the factors of the logical channel (-1 when the
// number does not read) in the recorder's zone; DBO_E_FAIL when the load
// fails, the object handed out all the same.
HRESULT Recorder::get_ChannelFactors(const Variant& log_num, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    Variant zone;
    get_TimeID(&zone);
    return SetLastResult(*this, MakeChannelFactors(engine, Uid(), VariantToLong(log_num, -1), VariantToLong(zone, -1), out));
}

// The recorder's cut ending at the date, through its cached cycle cuts,
// which keep that date as their selection.
HRESULT Recorder::get_CycleCut(const Variant& DateEnd, ICycleCut** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const double date = VariantToDate(DateEnd, -1.0);
    if (date == -1.0) return SetLastResult(*this, DBO_E_FAIL);
    com::Ptr<ICycleCuts> cuts;
    if (const HRESULT hr = get_CycleCuts(cuts.Put()); com::Failed(hr)) return hr;
    cycleCuts_->SetRecorderDate(Uid(), date);
    return SetLastResult(*this, cuts->get_Item(DateEnd, out));
}

// The first and last data dates of the recorder's active channels.
HRESULT Recorder::FetchIntervalRange(double* pdtstart, double* pdtend, std::int32_t locale) {
    return FetchIntervalRangeEx(pdtstart, pdtend, locale, 0);
}

// The data cuts of the recorder that belong to none of its cycle cuts; the
// child is its own, so get_DataCuts keeps all of them.
HRESULT Recorder::get_UnassignedDataCuts(IDataCuts** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    DataCuts* cuts = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<DataCuts>(engine, &cuts, &d);
    if (com::Succeeded(hr)) {
        cuts->SetUnassigned(Uid());
        *out = static_cast<DataCuts*>(d);
    }
    ReleaseSlot(cuts);
    return SetLastResult(*this, hr);
}

// Through the engine's zone cache in the recorder's zone; a repeated local
// hour reads as standard time.
HRESULT Recorder::ZoneTime(double date, bool toLocal, double* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t zone = VariantArgToLong(Columns()[RecorderSlot::timeid]);
    if (!Loaded() || zone == -1) return SetLastResult(*this, DBO_E_FAIL);
    TimeZoneCache& zones = engine->TimeZones();
    double converted = 0.0;
    std::int32_t flag = 0;
    if (toLocal ? !zones.GmtToLocal(date, &converted, &flag, zone) : !zones.LocalToGmt(date, &converted, -1, zone))
        return SetLastResult(*this, DBO_E_FAIL);
    *out = converted;
    return SetLastResult(*this, com::S_OK);
}

HRESULT Recorder::get_LocalFromGMT(double GMTDate, double* out) { return ZoneTime(GMTDate, true, out); }
HRESULT Recorder::get_GMTFromLocal(double LocalDate, double* out) { return ZoneTime(LocalDate, false, out); }

HRESULT Recorder::get_DoesDST(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t zone = VariantArgToLong(Columns()[RecorderSlot::timeid]);
    if (!Loaded() || zone == -1) return SetLastResult(*this, DBO_E_FAIL);
    *out = Variant(std::int32_t{engine->TimeZones().DoesDST(zone) ? 1 : 0});
    return SetLastResult(*this, com::S_OK);
}

namespace {

// The holiday definition of the cycle the entity (an item of the engine's
// collection) is in one second after the date; -1 when there is none.
template <class Collection, class Item, class Get>
std::int32_t CycleHolidayDefinition(Get all, std::int32_t id, double date) {
    if (id <= 0) return -1;
    com::IDispatch* d = nullptr;
    if (com::Failed(all(&d)) || !d) return -1;
    com::Ptr<Collection> entities = com::Ptr<com::IDispatch>::Attach(d).template As<Collection>();
    com::Ptr<Item> entity;
    if (!entities || com::Failed(entities->get_Item(Variant(id), entity.Put())) || !entity) return -1;
    com::Ptr<ICycle> cycle;
    if (com::Failed(entity->get_Cycle(Variant::Date(date + 1.0 / 86400), cycle.Put())) || !cycle) return -1;
    Variant holiday;
    if (com::Failed(cycle->get_HolidayDefID(&holiday))) return -1;
    return VariantToLong(holiday, -1);
}

}  // namespace

// The definition the recorder's own "holiday" attribute names, else its default.
HRESULT Recorder::get_HolidayDefinitionID(const Variant& date, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    com::IDispatch* d = nullptr;
    if (const HRESULT hr = engine->get_EntityAttributes(Variant(), Variant(), Variant(), Variant(), &d); com::Failed(hr))
        return hr;
    com::Ptr<IEntityAttributes> attributes = com::Ptr<com::IDispatch>::Attach(d).As<IEntityAttributes>();
    com::Ptr<IEntityAttribute> attribute;
    Variant value;
    if (attributes &&
        com::Succeeded(attributes->get_ItemByWholeKey(Variant("holiday"), Columns()[RecorderSlot::rid],
                                                      Variant(std::int32_t{-1}), Variant(std::int32_t{1}),
                                                      attribute.Put())) &&
        attribute && com::Succeeded(attribute->get_Value(0, &value))) {
        const std::int32_t id = VariantToLong(value, -1);
        if (id > 0) {
            *out = Variant(id);
            return SetLastResult(*this, com::S_OK);
        }
    }
    return get_DefaultHolidayDefinitionID(date, out);
}

// The holiday definition of the account's cycle at the date (today when the
// date is none), else the customer's, else the system's.
HRESULT Recorder::get_DefaultHolidayDefinitionID(const Variant& date, Variant* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    double day = VariantToDate(date, -1.0);
    if (!(day > 0)) day = oledate::Now();
    std::int32_t id = CycleHolidayDefinition<IAccounts, IAccount>(
        [this](com::IDispatch** o) { return engine->get_Accounts(o); }, VariantArgToLong(Columns()[RecorderSlot::aid]), day);
    if (id <= 0)
        id = CycleHolidayDefinition<ICustomers, ICustomer>(
            [this](com::IDispatch** o) { return engine->get_Customers(o); }, VariantArgToLong(Columns()[RecorderSlot::cid]),
            day);
    if (id > 0) {
        *out = Variant(id);
    } else {
        Variant system;
        *out = com::Succeeded(engine->get_SystemHolidayDefinitionID(&system)) ? Variant(VariantToLong(system, -1))
                                                                                : Variant(std::int32_t{-1});
    }
    return SetLastResult(*this, com::S_OK);
}

// ---- Recorders

void Recorders::ClearSelection() {
    SetParentKey(-1);
    account_ = -1;
    recorderId_.reset();
    entityClass_.reset();
    streamEntity_ = -1;
    streamDate_ = -1.0;
    where_.clear();
    group_ = -1;
    walk_.reset();
}

void Recorders::SetAccountID(std::int32_t account) {
    ClearSelection();
    account_ = account;
    SetParentKey(account);
}

void Recorders::SetRecorderID(std::optional<std::string> recorderId) {
    ClearSelection();
    recorderId_ = std::move(recorderId);
}

void Recorders::SetEntityClass(std::optional<std::string> entityClass) {
    ClearSelection();
    entityClass_ = std::move(entityClass);
}

void Recorders::SetStream(std::int32_t entity, double date) {
    ClearSelection();
    streamEntity_ = entity;
    streamDate_ = date;
}

void Recorders::SetWhereClause(std::string condition) {
    ClearSelection();
    where_ = std::move(condition);
}

void Recorders::SetGroupID(std::int32_t group) {
    ClearSelection();
    group_ = group;
}

std::unique_ptr<TableCursorBase> Recorders::OpenCursor(int mode, bool* found) {
    *found = false;
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return nullptr;
    DictionarySelection select;
    select.group = group_;
    select.account = account_;
    select.recorderId = recorderId_ ? recorderId_->c_str() : nullptr;
    select.entityClass = entityClass_ ? entityClass_->c_str() : nullptr;
    select.entityId = streamEntity_;
    select.date = streamDate_;
    select.where = where_.empty() ? nullptr : where_.c_str();
    const int readMode = mode & ~1;
    auto own = [this, a, select, readMode](bool* any) {
        return RecorderCursorOver(
            *this, DictionaryQuery(static_cast<std::uint32_t>(readMode), any, a.main, *a.dictionary, select), a);
    };
    // Only an account's own recorders belong to a walk.
    if (account_ == -1) return own(found);
    if (!walk_) return WithWalk(std::make_shared<TreeWalk>("a.aid = " + std::to_string(account_)), own(found));
    const std::shared_ptr<TreeWalk> walk = walk_;
    auto shared = [this, a, walk](unsigned short* parentColumn) -> std::unique_ptr<TableCursorBase> {
        DictionarySelection all;
        all.where = walk->scope.c_str();
        all.byAccount = true;
        bool any = false;
        std::unique_ptr<DictionaryTable> rows = DictionaryQuery(0, &any, a.main, *a.dictionary, all);
        if (!rows) return nullptr;
        *parentColumn = rows->get_colindex("recorder.aid");
        if (*parentColumn == SL_NOCOLUMN) return nullptr;
        return RecorderCursorOver(*this, std::move(rows), a);
    };
    return OpenInWalk(walk, walk->recorders, account_, readMode, own, shared, found);
}

namespace {

// The new recorder's rows in the dictionary's recorder table (no channels)
// and in Recorder (in the zone given), together or not at all.
bool AddRecorderRows(const DboLink& link, const ChannelAccess& a, std::int32_t id, std::int32_t zone) {
    const DictionaryTableDescription* ri = a.Layout().Table(kRoleRecorderTable);
    const std::int32_t key = a.Column(kRoleRecorderLink), count = a.Column(kRoleRecorderChannels);
    if (!ri || key < 0 || count < 0) return false;
    return InOneTransaction(a.main, [&] {
        const std::int32_t none = 0;
        DictionaryTable d(a.id, a.Cache(link, kRoleRecorderTable), *ri, 0);
        if (!d.Open(3) || !d.insert(4) || !d.set(static_cast<unsigned short>(key), SL_C_SLONG, &id) ||
            !d.set(static_cast<unsigned short>(count), SL_C_SLONG, &none) || !d.update())
            return false;
        std::unique_ptr<TableRecord> r = OpenCoreTable(CoreTable::Recorder, a.main, 1);
        return r && r->insert(4) && r->set(kRecorderRid, SL_C_SLONG, &id) &&
               r->set(kRecorderTimeId, SL_C_SLONG, &zone) && r->update();
    });
}

}  // namespace

// A recorder with a new id in both databases, loaded.
HRESULT Recorders::get_NewRecorder(IRecorder** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const ChannelAccess a = AccessChannels(*this);
    // Without a dictionary there is no table to add the recorder to.
    if (!a.Valid()) return SetLastResult(*this, DBO_E_FAIL);
    std::int32_t id = -1;
    if (const HRESULT hr = get_NewIDs(1, &id); com::Failed(hr)) return hr;
    // New recorders take the import zone (else 1), the zone cache's default.
    if (!AddRecorderRows(*this, a, id, engine->TimeZones().DefaultZone())) return SetLastResult(*this, com::E_FAIL);
    HRESULT hr = com::S_OK;
    com::Ptr<Recorder> item = NewItem<Recorder>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    item->SetKey(-1, Variant(id));
    return LoadItem(*this, std::move(item), out);
}

}  // namespace tessor
