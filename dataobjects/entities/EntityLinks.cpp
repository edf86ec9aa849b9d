// The entity links' departures: each record keeps its whole key for its
// cursor; a cycle or stream in force at a date (strictly after its start);
// events by entity, type and time range; streams by date and type.
#include "dataobjects/entities/EntityLinks.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// The three parts of a whole key; false when one is missing.
bool ReadWholeKey(const Variant& a, const Variant& b, const Variant& date, std::int32_t* first, std::int32_t* second,
                  double* when) {
    *first = VariantToLong(a, -1);
    *second = VariantToLong(b, -1);
    *when = VariantToDate(date, -1.0);
    return *first != -1 && *second != -1 && *when != -1.0;
}

}  // namespace

// ---- cycles

bool EntityCycle::SetWholeKey(const Variant& eid, const Variant& cycle, const Variant& date) {
    const bool ok = ReadWholeKey(eid, cycle, date, &keyEntity_, &keyCycle_, &keyDate_);
    SetUid(keyEntity_);
    return ok;
}

// get_Item: the entity's assignment in force at the date.
bool EntityCycle::SetKey(std::int32_t parentKey, const Variant& key) {
    keyEntity_ = parentKey;
    SetUid(parentKey);
    keyDate_ = VariantToDate(key, -1.0);
    keyCycle_ = -1;
    SetLoaded(false);
    return keyDate_ != -1.0;
}

// A load takes the row's cycle into the whole key.
HRESULT EntityCycle::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), EntityCycleRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    keyCycle_ = VariantToLong(Columns()[EntityCycleRecordColumns::cycleid], -1);
    SetLoaded(true);
    return hr;
}

HRESULT EntityCycle::get_Cycle(ICycle** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    const std::int32_t cycle = VariantArgToLong(Columns()[EntityCycleRecordColumns::cycleid]);
    return ItemByWholeKey<Cycle>(*this, out, [&](Cycle& c) { return c.SetKey(-1, Variant(cycle)); });
}

HRESULT EntityCycles::get_ItemByWholeKey(const Variant& eid, const Variant& cycle, const Variant& date,
                                         IEntityCycle** out) {
    return ItemByWholeKey<EntityCycle>(*this, out, [&](EntityCycle& c) { return c.SetWholeKey(eid, cycle, date); });
}

// ---- events

bool EntityEvent::SetWholeKey(const Variant& eid, const Variant& type, const Variant& start) {
    std::int32_t entity = -1;
    const bool ok = ReadWholeKey(eid, type, start, &entity, &keyType_, &keyStart_);
    SetUid(entity);
    return ok;
}

// A load takes the row's entity into the uid.
HRESULT EntityEvent::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), EntityEventRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[EntityEventRecordColumns::eid], -1));
    SetLoaded(true);
    return hr;
}

HRESULT EntityEvents::get_ItemByWholeKey(const Variant& eid, const Variant& type, const Variant& start,
                                         IEntityEvent** out) {
    return ItemByWholeKey<EntityEvent>(*this, out, [&](EntityEvent& e) { return e.SetWholeKey(eid, type, start); });
}

// ---- streams

bool EntityStream::SetWholeKey(const Variant& eid, const Variant& stream, const Variant& date) {
    return ReadWholeKey(eid, stream, date, &keyEntity_, &keyStream_, &keyDate_);
}

// A load takes the row's stream into the whole key.
HRESULT EntityStream::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), EntityStreamRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    keyStream_ = VariantToLong(Columns()[EntityStreamRecordColumns::streamid], -1);
    SetLoaded(true);
    return hr;
}

HRESULT EntityStreams::get_ItemByWholeKey(const Variant& eid, const Variant& stream, const Variant& date,
                                          IEntityStream** out) {
    return ItemByWholeKey<EntityStream>(*this, out, [&](EntityStream& s) { return s.SetWholeKey(eid, stream, date); });
}

}  // namespace tessor
