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

// The link in force at the date: started strictly before it, not ended by it.
constexpr const char* kInForce = "eid = ? and (%_T_S_TS_ODT > datestart) and (dateend is null or dateend > %_T_S_TS_ODT)";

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

std::unique_ptr<TableCursorBase> EntityCycle::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyEntity_ == -1 || keyDate_ == -1.0) return nullptr;
    std::unique_ptr<EntityCycleRecord> table = OpenTableRecord<EntityCycleRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyCycle_ == -1)
        *found = TableFindWhere(*table, FormatCondition(kInForce, keyDate_, keyDate_).c_str(), {keyEntity_}) != 0;
    else
        *found = TableFindWhere(*table, FormatCondition("eid = ? and cycleid = ? and datestart = %_T_S_TS_ODT", keyDate_).c_str(),
                                {keyEntity_, keyCycle_}) != 0;
    return std::make_unique<TableCursor<EntityCycleRecord>>(std::move(table));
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

std::unique_ptr<TableCursorBase> EntityEvent::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1) return nullptr;
    std::unique_ptr<EntityEventRecord> table = OpenTableRecord<EntityEventRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyStart_ == -1.0)
        *found = TableFindWhere(*table, "eid = ? order by etype", {Uid()}) != 0;
    else if (keyType_ == -1)
        *found = TableFindWhere(*table, FormatCondition("eid = ? and timestart = %_T_S_TS_ODT", keyStart_).c_str(), {Uid()}) != 0;
    else
        *found = TableFindWhere(*table, FormatCondition("eid = ? and etype = ? and timestart = %_T_S_TS_ODT", keyStart_).c_str(),
                                {Uid(), keyType_}) != 0;
    return std::make_unique<TableCursor<EntityEventRecord>>(std::move(table));
}

// A load takes the row's entity into the uid.
HRESULT EntityEvent::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), EntityEventRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[EntityEventRecordColumns::eid], -1));
    SetLoaded(true);
    return hr;
}

// An event is selected when its start or its end lies within the range, both
// ends included; without a range, the entity's events (every entity's
// without one) rather than the whole table whatever the entity.
std::unique_ptr<TableCursorBase> EntityEvents::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<EntityEventRecord> table = OpenTableRecord<EntityEventRecord>(*this, mode);
    if (!table) return nullptr;
    const char* order = " order by eid, timestart, etype";
    if (end_ != -1.0 && type_ == -1)
        *found = TableFindWhere(*table,
                                FormatCondition("eid = ? and ((timestart between %_T_S_TS_ODT and %_T_S_TS_ODT) or (timeend "
                                          "between %_T_S_TS_ODT and %_T_S_TS_ODT))",
                                          start_, end_, start_, end_)
                                    .append(order)
                                    .c_str(),
                                {ParentKey()}) != 0;
    else if (end_ != -1.0)
        *found = TableFindWhere(*table,
                                FormatCondition("eid = ? and etype = ? and ((timestart between %_T_S_TS_ODT and "
                                          "%_T_S_TS_ODT) or (timeend between %_T_S_TS_ODT and %_T_S_TS_ODT))",
                                          start_, end_, start_, end_)
                                    .append(order)
                                    .c_str(),
                                {ParentKey(), type_}) != 0;
    else if (ParentKey() != -1)
        *found = TableFindWhere(*table, (std::string("eid = ?") + order).c_str(), {ParentKey()}) != 0;
    else
        *found = TableFindWhere(*table, (std::string("1 = 1") + order).c_str()) != 0;
    return std::make_unique<TableCursor<EntityEventRecord>>(std::move(table));
}

HRESULT EntityEvents::get_ItemByWholeKey(const Variant& eid, const Variant& type, const Variant& start,
                                         IEntityEvent** out) {
    return ItemByWholeKey<EntityEvent>(*this, out, [&](EntityEvent& e) { return e.SetWholeKey(eid, type, start); });
}

// ---- streams

bool EntityStream::SetWholeKey(const Variant& eid, const Variant& stream, const Variant& date) {
    return ReadWholeKey(eid, stream, date, &keyEntity_, &keyStream_, &keyDate_);
}

std::unique_ptr<TableCursorBase> EntityStream::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyEntity_ == -1 || keyDate_ == -1.0) return nullptr;
    std::unique_ptr<EntityStreamRecord> table = OpenTableRecord<EntityStreamRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyStream_ == -1)
        *found = TableFindWhere(*table, FormatCondition(kInForce, keyDate_, keyDate_).c_str(), {keyEntity_}) != 0;
    else
        *found = TableFindWhere(*table, FormatCondition("eid = ? and streamid = ? and datestart = %_T_S_TS_ODT", keyDate_).c_str(),
                                {keyEntity_, keyStream_}) != 0;
    return std::make_unique<TableCursor<EntityStreamRecord>>(std::move(table));
}

// A load takes the row's stream into the whole key.
HRESULT EntityStream::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), EntityStreamRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    keyStream_ = VariantToLong(Columns()[EntityStreamRecordColumns::streamid], -1);
    SetLoaded(true);
    return hr;
}

// Streams in force at a date (0 or less: none), of a type when given.
std::unique_ptr<TableCursorBase> EntityStreams::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<EntityStreamRecord> table = OpenTableRecord<EntityStreamRecord>(*this, mode);
    if (!table) return nullptr;
    constexpr const char* kInForceAt =
        "eid = ? and (datestart < %_T_S_TS_ODT) and (dateend is null or dateend > %_T_S_TS_ODT) order by datestart";
    if (date_ > 0 && type_ != -1)
        *found = TableFindWhere(*table, FormatCondition(kInForceAt, date_, date_).insert(8, "and streamtypeid = ? ").c_str(),
                                {ParentKey(), type_}) != 0;
    else if (date_ > 0)
        *found = TableFindWhere(*table, FormatCondition(kInForceAt, date_, date_).c_str(), {ParentKey()}) != 0;
    else if (ParentKey() == -1)
        *found = TableFindWhere(*table, "1 = 1 order by eid, datestart") != 0;
    else
        *found = TableFindWhere(*table, "eid = ? order by datestart", {ParentKey()}) != 0;
    return std::make_unique<TableCursor<EntityStreamRecord>>(std::move(table));
}

HRESULT EntityStreams::get_ItemByWholeKey(const Variant& eid, const Variant& stream, const Variant& date,
                                          IEntityStream** out) {
    return ItemByWholeKey<EntityStream>(*this, out, [&](EntityStream& s) { return s.SetWholeKey(eid, stream, date); });
}

}  // namespace tessor
