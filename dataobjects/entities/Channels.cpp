// Channels: rows of the ID database's channel table, found through the data
// dictionary. Positions count the selected rows in recorder and channel
// order; a loaded channel is found again by its own recorder and logical
// channel; the interval length is seconds here and the dictionary's unit in
// the table that holds it.
#include "dataobjects/entities/Channels.gen.h"

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/ChannelTypes.gen.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/KeptRowsCursors.h"
#include "dataobjects/entities/LinkVersion.h"

namespace tessor {

namespace {

// Database versions at which the gated columns begin: at version 92 none of them is read or
// written, version 93 adds the effective start and end, and version 124 the channel type as well.
constexpr std::int32_t kEffectiveFrom = 93;
constexpr std::int32_t kChannelTypeFrom = 124;

// Column roles of the channel table and the Variant each fills, in the order
// a load reads them (the interval length and the version-gated ones apart).
struct ColumnRole {
    // The role is looked up in the dictionary to get the table's column, while column indexes the
    // Variants from Columns(); kind matters only on load, since a save hands the Variant over as
    // it is.
    int role;
    unsigned short column;
    enum Kind { Integer, Double, AsStored } kind;
};
using ChannelSlot = ChannelColumns;
constexpr ColumnRole kPlainColumns[] = {
    {kRoleChannelPhysical, ChannelSlot::physical, ColumnRole::Integer},
    {kRoleChannelUom, ChannelSlot::uom, ColumnRole::Integer},
    {kRoleChannelOptional, ChannelSlot::commodity, ColumnRole::AsStored},
    {kRoleChannelRecorder, ChannelSlot::recid, ColumnRole::Integer},
    {kRoleChannelPulseMultiplier, ChannelSlot::pulsemult, ColumnRole::Double},
    {kRoleChannelPulseOffset, ChannelSlot::pulseoffset, ColumnRole::Double},
    {kRoleChannelMeterMultiplier, ChannelSlot::metermult, ColumnRole::Double},
    {kRoleChannelFlag, ChannelSlot::isactive, ColumnRole::Integer},
    {kRoleChannelBillSet, ChannelSlot::billset, ColumnRole::Integer},
    {kRoleChannelDescription, ChannelSlot::description, ColumnRole::AsStored},
    {kRoleChannelVirtual, ChannelSlot::is_virtual, ColumnRole::Integer},
    {kRoleChannelFirstTime, ChannelSlot::firsttime, ColumnRole::AsStored},
    {kRoleChannelLastTime, ChannelSlot::lasttime, ColumnRole::AsStored},
};
struct GatedRole {
    int role;
    unsigned short column;
    std::int32_t from;
};
constexpr GatedRole kGatedColumns[] = {{kRoleChannelEffectiveStart, ChannelSlot::effstart, kEffectiveFrom},
                                       {kRoleChannelEffectiveEnd, ChannelSlot::effend, kEffectiveFrom},
                                       {kRoleChannelType, ChannelSlot::chantypeid, kChannelTypeFrom}};

// Two kinds of missing value come back: Empty when the dictionary has no such column or a numeric
// read fails, Null when the cell itself is null. The channel search in OpenCursor relies on the
// type to pass over both.
Variant ReadColumn(SL_TABLE* t, std::int32_t column, ColumnRole::Kind kind) {
    Variant v;
    if (column < 0) return v;
    const auto c = static_cast<unsigned short>(column);
    if (t->is_null(c)) return Variant::Null();
    switch (kind) {
    case ColumnRole::Integer: {
        std::int32_t i = 0;
        return t->get(c, SL_C_SLONG, &i) ? Variant(i) : Variant();
    }
    case ColumnRole::Double: {
        double d = 0;
        return t->get(c, SL_C_DOUBLE, &d) ? Variant(d) : Variant();
    }
    case ColumnRole::AsStored: LoadColumn(t, c, &v); return v;
    }
    return v;
}

// A role the dictionary does not have is left out.
bool WriteColumn(SL_TABLE* t, std::int32_t column, const Variant& v) {
    return column < 0 || SaveColumn(t, static_cast<unsigned short>(column), v);
}

// An absent role is negative, so the first test keeps two absent tables from counting as the same
// one.
bool IntervalInChannelTable(const DictionaryLayout& d) {
    return d.Role(kRoleThirdTable) >= 0 && d.Role(kRoleThirdTable) == d.Role(kRoleChannelTable);
}
bool IntervalInRecorderTable(const DictionaryLayout& d) {
    return d.Role(kRoleThirdTable) >= 0 && d.Role(kRoleThirdTable) == d.Role(kRoleRecorderTable);
}

// Seconds of a stored interval length, or the failure: a count of 0
// intervals an hour or a day is a bad value, anything else unreadable fails.
HRESULT StoredSeconds(SL_TABLE* t, std::int32_t column, std::int32_t unit, std::int32_t* seconds) {
    std::int32_t stored = 0;
    if (column < 0 || t->is_null(static_cast<unsigned short>(column)) ||
        !t->get(static_cast<unsigned short>(column), SL_C_SLONG, &stored))
        return DBO_E_FAIL;
    if (stored == 0 && (unit == kIntPerHour || unit == kIntPerDay)) return DBO_E_BADVALUE;
    *seconds = IntervalLengthSeconds(stored, unit);
    return *seconds == -1 ? DBO_E_FAIL : com::S_OK;
}

std::unique_ptr<TableCursor<DictionaryTable>> OwnRows(const DboLink& link, const ChannelAccess& a, int mode,
                                                      std::int32_t account, std::int32_t recorder, bool includeAll,
                                                      bool* found) {
    std::unique_ptr<DictionaryTable> rows = OpenChannelRows(link, a, mode, account, recorder, includeAll, found);
    if (!rows) return nullptr;
    return std::make_unique<TableCursor<DictionaryTable>>(std::move(rows));
}

}  // namespace

// ---- Channel

bool Channel::SetKey(std::int32_t parentKey, const Variant& key) {
    // Only a Null key: the parent key is then a logical channel number.
    if (!key.IsNull()) return false;
    // The number goes in as the key value too, because OpenCursor compares Uid() with the table's
    // channel number.
    if (!DboRecord::SetKey(parentKey, Variant(parentKey))) return false;
    keyMode_ = KeyMode::Logical;
    // Forgets the row of an earlier load; otherwise OpenCursor would go back to that recorder and
    // channel and ignore the new key.
    rowRecorder_ = rowLogical_ = -1;
    return true;
}

// The key here is an offset into the selected rows, not a channel number, and it has no parent:
// any parent key but -1 is refused.
bool Channel::SetPositionKey(std::int32_t parentKey, const Variant& key) {
    if (parentKey != -1 || !DboRecord::SetKey(-1, key)) return false;
    keyMode_ = KeyMode::Position;
    rowRecorder_ = rowLogical_ = -1;
    return true;
}

// Finds the row in one of three ways. A channel loaded before is looked up by the recorder and
// logical channel remembered from its row, whatever its key was; otherwise a position key steps
// through the selection and a logical key searches it. Running out of rows gives null and leaves
// found false.
std::unique_ptr<TableCursorBase> Channel::OpenCursor(int mode, bool* found) {
    *found = false;
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return nullptr;
    const bool byRow = rowRecorder_ != -1;
    bool any = false;
    std::unique_ptr<DictionaryTable> rows =
        byRow ? OpenChannelRows(*this, a, mode, -1, rowRecorder_, true, &any)
              : OpenChannelRows(*this, a, mode, account_, recorder_, includeAll_, &any);
    if (!rows) return nullptr;
    if (!byRow && keyMode_ == KeyMode::Position) {
        // Positions count from 0: position 2 takes two steps from the first row and stops on the
        // third.
        for (std::int32_t i = 0; i < Uid(); ++i)
            if (!rows->next()) return nullptr;
    } else {
        const std::int32_t wanted = byRow ? rowLogical_ : Uid();
        const std::int32_t column = a.Column(kRoleChannelNumber);
        for (;;) {
            const Variant v = ReadColumn(rows.get(), column, ColumnRole::Integer);
            // The type is checked first, so a Null or unreadable channel number is passed over
            // instead of being converted.
            if (v.Type() == vtLong && v.ToInt32() == wanted) break;
            if (!rows->next()) return nullptr;
        }
    }
    *found = true;
    return std::make_unique<TableCursor<DictionaryTable>>(std::move(rows));
}

// Moves one channel between its Variants and the table row. A save writes the columns and then the
// length, in whichever table the dictionary keeps it. A load fills the columns first, because the
// recorder id among them is needed to find a length kept in the recorder table; only a load that
// gets to the end marks the channel loaded and remembers its row.
HRESULT Channel::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    const ChannelAccess a = AccessChannels(*this);
    if (!t || !a.Valid()) return DBO_E_FAIL;
    const DictionaryLayout& d = a.Layout();
    const std::int32_t version = VersionOf(*this);
    Variant* c = Columns();
    if (save) {
        // The length first: a value the unit cannot hold writes nothing.
        const std::optional<std::int32_t> stored =
            IntervalLengthStored(VariantToLong(c[ChannelSlot::intervallength], -1), d.intervalUnit);
        if (!stored) return DBO_E_BADVALUE;
        bool ok = WriteColumn(t, a.Column(kRoleChannelNumber), c[ChannelSlot::logical]);
        for (const ColumnRole& r : kPlainColumns) ok = ok && WriteColumn(t, a.Column(r.role), c[r.column]);
        for (const GatedRole& g : kGatedColumns)
            if (version >= g.from) ok = ok && WriteColumn(t, a.Column(g.role), c[g.column]);
        if (!ok) return DBO_E_NOTUPDATED;
        // In the channel table the length is only set on the row the cursor stands on, while in
        // the recorder table a separate row has to be found, changed and updated here. When the
        // length belongs to neither table it is written nowhere and the save still succeeds.
        const std::int32_t lengthColumn = d.Role(kRoleIntervalLength);
        if (IntervalInChannelTable(d)) {
            if (!t->set(static_cast<unsigned short>(lengthColumn), SL_C_SLONG, &*stored)) return DBO_E_NOTUPDATED;
        } else if (IntervalInRecorderTable(d)) {
            // The recorder's row holds it for all its channels.
            const DictionaryTableDescription* recorders = d.Table(kRoleRecorderTable);
            DictionaryTable r(a.id, a.Cache(*this, kRoleRecorderTable), *recorders, 0);
            if (!r.Open(1) || !TableFindByKey(r, {VariantArgToLong(c[ChannelSlot::recid])}) || !r.can_get() || !r.change(2) ||
                !r.set(static_cast<unsigned short>(lengthColumn), SL_C_SLONG, &*stored) || !r.update())
                return DBO_E_NOTUPDATED;
        }
        return com::S_OK;
    }
    const Variant logical = ReadColumn(t, a.Column(kRoleChannelNumber), ColumnRole::Integer);
    c[ChannelSlot::logical] = logical;
    // With a position key the uid stays the position; only a logical key takes its value from the
    // row read.
    if (keyMode_ == KeyMode::Logical) SetUid(VariantArgToLong(logical));
    // Without a dictionary column the optional role keeps the Variant it had, whereas the other
    // roles are overwritten with Empty.
    for (const ColumnRole& r : kPlainColumns)
        if (r.role != kRoleChannelOptional || a.Column(kRoleChannelOptional) >= 0)
            c[r.column] = ReadColumn(t, a.Column(r.role), r.kind);
    for (const GatedRole& g : kGatedColumns)
        if (version >= g.from) c[g.column] = ReadColumn(t, a.Column(g.role), ColumnRole::AsStored);
    // Set before the length is looked up, so a load that fails below leaves -1 and not the length
    // of an earlier row.
    c[ChannelSlot::intervallength] = Variant(std::int32_t(-1));
    std::int32_t seconds = -1;
    HRESULT hr = DBO_E_FAIL;
    if (IntervalInChannelTable(d)) {
        hr = StoredSeconds(t, d.Role(kRoleIntervalLength), d.intervalUnit, &seconds);
    } else if (IntervalInRecorderTable(d)) {
        // The recorder id was filled by the column loop above, which therefore has to run first.
        // With no recorder row found, hr stays DBO_E_FAIL.
        bool found = false;
        DictionarySelection select;
        select.key = VariantArgToLong(c[ChannelSlot::recid]);
        std::unique_ptr<DictionaryTable> r = DictionaryQuery(0, &found, a.main, *a.dictionary, select);
        if (r && found) hr = StoredSeconds(r.get(), d.Role(kRoleIntervalLength), d.intervalUnit, &seconds);
    }
    // Lets a row without a length load as Null, but only while acceptUnsetLength_ is set and the
    // length column lies in the channel table. get_NewChannel needs this because it inserts rows
    // without setting a length; a bad value such as 0 intervals an hour still fails.
    if (hr == DBO_E_FAIL && acceptUnsetLength_ && IntervalInChannelTable(d) && d.Role(kRoleIntervalLength) >= 0 &&
        t->is_null(static_cast<unsigned short>(d.Role(kRoleIntervalLength)))) {
        c[ChannelSlot::intervallength] = Variant::Null();
    } else if (com::Failed(hr)) {
        return hr;
    } else {
        c[ChannelSlot::intervallength] = Variant(seconds);
    }
    acceptUnsetLength_ = false;
    // From here on OpenCursor finds this channel by recorder and number, so rows added or removed
    // ahead of it do not shift a channel first found by position.
    rowRecorder_ = VariantArgToLong(c[ChannelSlot::recid]);
    rowLogical_ = VariantArgToLong(logical);
    if (cuts_) cuts_->SetRecorderChannel(rowRecorder_, rowLogical_);
    SetLoaded(true);
    return com::S_OK;
}

// Looks up the channel's type and asks it. The answer starts as 0 and stays so when no type is
// found, which is not treated as an error.
HRESULT Channel::GetCanBeBenchmarked(Variant* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    ChannelTypes* types = nullptr;
    if (const HRESULT hr = CreateChild<ChannelTypes>(engine, &types, nullptr); com::Failed(hr)) return hr;
    com::Ptr<ChannelTypes> hold = com::Ptr<ChannelTypes>::Attach(types);
    types->SetParentKey(-1);
    com::Ptr<IChannelType> type;
    *out = Variant(std::int32_t(0));
    if (com::Succeeded(types->get_Item(Columns()[ChannelSlot::chantypeid], type.Put())) && type)
        type->get_CanBeBenchmarked(out);
    return com::S_OK;
}

// ---- Channels

std::unique_ptr<TableCursorBase> Channels::OpenOwn(int mode, bool* found) {
    *found = false;
    return OwnRows(*this, AccessChannels(*this), mode, account_, recorder_, includeAll_, found);
}

// Tries rows already kept within the engine's call, then the rows a tree walk shares among
// recorders, then a select of its own. The first two serve only a selection by recorder without an
// account.
std::unique_ptr<TableCursorBase> Channels::OpenCursor(int mode, bool* found) {
    *found = false;
    const ChannelAccess a = AccessChannels(*this);
    const bool ofRecorder = account_ == -1 && recorder_ != -1 && a.Valid();
    // Within the engine's call a recorder's channel rows, once read, serve
    // every read of the same select.
    SL_TABLECACHE* cache = ofRecorder ? a.Cache(*this, kRoleChannelTable) : nullptr;
    CallRows* call = mode == 0 && cache && engine ? engine->KeptRows() : nullptr;
    // The recorder and includeAll are part of the key, so lists selected differently do not answer
    // for one another.
    const std::string key = call ? ChannelRowsKey(a, cache, recorder_, includeAll_) : std::string();
    // Runs the plain select; when rows are being kept, it wraps the cursor with the same key that
    // the lookup below uses.
    auto own = [this, mode, keep = call != nullptr, key, cache](bool* any) -> std::unique_ptr<TableCursorBase> {
        std::unique_ptr<TableCursor<DictionaryTable>> rows =
            OwnRows(*this, AccessChannels(*this), mode, account_, recorder_, includeAll_, any);
        if (!keep) return rows;
        return KeepingRows(std::move(rows), engine, key, cache);
    };
    if (call)
        if (std::unique_ptr<TableCursorBase> kept = KeptRowsCursor(call->Find(key), cache, own)) {
            *found = true;
            return WithWalk(walk_, std::move(kept));
        }
    // Only a recorder's own channels belong to a walk.
    if (!walk_ || !ofRecorder) return own(found);
    const std::shared_ptr<TreeWalk> walk = walk_;
    const bool includeAll = includeAll_;
    // Selects the channels of the walk's whole scope instead of one recorder's, and hands back the
    // recorder column so that rows can be matched to their recorder. A dictionary without that
    // column gives no shared cursor.
    auto shared = [this, a, walk, includeAll](unsigned short* parentColumn) -> std::unique_ptr<TableCursorBase> {
        bool any = false;
        std::unique_ptr<DictionaryTable> rows = DictionaryRowsInScope(
            0, &any, a.id, a.Cache(*this, kRoleChannelTable), *a.dictionary, walk->scope, includeAll);
        if (!rows || a.Column(kRoleChannelRecorder) < 0) return nullptr;
        *parentColumn = static_cast<unsigned short>(a.Column(kRoleChannelRecorder));
        return std::make_unique<TableCursor<DictionaryTable>>(std::move(rows));
    };
    // includeAll changes which rows are selected, so each setting has its own list in the walk.
    std::unique_ptr<TableCursorBase> cursor =
        OpenInWalk(walk, includeAll ? walk->allChannels : walk->channels, recorder_, mode, own, shared, found);
    // As the own select: no row, no cursor.
    if (!*found) return nullptr;
    return cursor;
}

HRESULT Channels::get_Count(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    bool found = false;
    // Counts over the plain select, past kept rows and walk. A selection that cannot be opened
    // counts as 0 and the call still succeeds.
    std::unique_ptr<TableCursorBase> cursor = OpenOwn(0, &found);
    *out = cursor && cursor->table() ? CountRows(*cursor->table()) : 0;
    return SetLastResult(*this, com::S_OK);
}

// A plain index is a position, not a channel number; get_ItemByRecIDLogChan is the way in by
// number.
HRESULT Channels::get_Item(const Variant& index, IChannel** out) { return get_ItemByPosition(index, out); }

HRESULT Channels::get_ItemByPosition(const Variant& Offset, IChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    HRESULT hr = com::S_OK;
    com::Ptr<Channel> item = NewItem<Channel>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    if (!item->SetPositionKey(-1, Offset)) return SetLastResult(*this, DBO_E_BADVALUE);
    // The item gets the collection's own selection, so the offset counts through the same rows.
    item->SetSelection(account_, recorder_, includeAll_);
    return LoadItem(*this, std::move(item), out);
}

HRESULT Channels::get_ItemByRecIDLogChan(std::int32_t RecID, std::int32_t logchan, IChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    HRESULT hr = com::S_OK;
    com::Ptr<Channel> item = NewItem<Channel>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    // A Null key makes logchan a channel number to search for. The given recorder replaces the
    // collection's own, while account and includeAll carry over.
    item->SetKey(logchan, Variant::Null());
    item->SetSelection(account_, RecID, includeAll_);
    return LoadItem(*this, std::move(item), out);
}

// Raises the recorder's channel counter and inserts the channel row in one transaction, then loads
// the new row through the usual item path, so the caller gets an object filled from the table.
HRESULT Channels::get_NewChannel(const Variant& v_rid, const Variant& v_logchan, IChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const ChannelAccess a = AccessChannels(*this);
    // Without a dictionary there is no table to add the row to.
    if (!a.Valid()) return SetLastResult(*this, DBO_E_FAIL);
    const DictionaryLayout& d = a.Layout();
    const std::int32_t rid = VariantToLong(v_rid, -1);
    const std::int32_t logical = VariantToLong(v_logchan, -1);
    const DictionaryTableDescription* recorders = d.Table(kRoleRecorderTable);
    const DictionaryTableDescription* channels = d.Table(kRoleChannelTable);
    const std::int32_t counterColumn = a.Column(kRoleRecorderChannels);
    // -1 stands for an argument that did not convert, so it cannot serve as a recorder or channel
    // number. The counter column is required too, and all of this is settled before any write.
    if (rid == -1 || logical == -1 || !recorders || !channels || counterColumn < 0)
        return SetLastResult(*this, DBO_E_BADVALUE);
    // The counter and the row go together or not at all.
    if (!a.id->transact(2)) return SetLastResult(*this, com::E_FAIL);
    bool ok = false;
    {
        DictionaryTable r(a.id, a.Cache(*this, kRoleRecorderTable), *recorders, 0);
        std::int32_t counter = 0;
        ok = r.Open(1) && TableFindByKey(r, {rid}) && r.can_get() && r.change(2);
        if (ok) {
            r.get(static_cast<unsigned short>(counterColumn), SL_C_SLONG, &counter);
            ++counter;
            ok = r.set(static_cast<unsigned short>(counterColumn), SL_C_SLONG, &counter) && r.update();
        }
    }
    // The insert is reached only if the counter was updated, for example from 3 to 4.
    if (ok) {
        DictionaryTable c(a.id, a.Cache(*this, kRoleChannelTable), *channels, 0);
        const std::int32_t active = 1;
        ok = c.Open(3) && c.insert(4) &&
             c.set(static_cast<unsigned short>(a.Column(kRoleChannelRecorder)), SL_C_SLONG, &rid) &&
             c.set(static_cast<unsigned short>(a.Column(kRoleChannelNumber)), SL_C_SLONG, &logical) &&
             c.set(static_cast<unsigned short>(a.Column(kRoleChannelFlag)), SL_C_SLONG, &active) && c.update();
    }
    // Code 3 is sent when both writes succeeded and 4 when either failed. The trailing test of ok
    // keeps a failed write from being reported as success when the call with 4 itself succeeds.
    ok = a.id->transact(ok ? 3 : 4) && ok;
    a.id->transact(1);
    if (!ok) return SetLastResult(*this, com::E_FAIL);
    HRESULT hr = com::S_OK;
    com::Ptr<Channel> item = NewItem<Channel>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    item->SetSelection(-1, rid, false);
    item->SetKey(logical, Variant::Null());
    // Must come before LoadItem: the insert set only recorder, number and flag, so the length can
    // still be null and Transfer would otherwise refuse the row.
    item->AcceptUnsetLength();
    return LoadItem(*this, std::move(item), out);
}

}  // namespace tessor
