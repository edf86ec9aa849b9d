// The metered-read classes' departures: a read found by its whole key, the
// columns of its database's version, the reads of an entity at a date or in a
// range of one unit, channel and descriptor; a meter point by recorder and
// number.
#include "dataobjects/entities/MeteredReads.gen.h"

#include <algorithm>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

constexpr unsigned short kReadColumns = MeteredDataRecordColumns::kCount;

}  // namespace

// ---- metered reads

bool MeteredRead::SetWholeKey(const Variant& rid, const Variant& date, const Variant& uom, const Variant& channel,
                              const Variant& descriptor) {
    SetUid(VariantToLong(rid, -1));
    keyDate_ = VariantToDate(date, -1.0);
    keyUnit_ = VariantToLong(uom, -1);
    keyChannel_ = VariantToLong(channel, -1);
    keyDescriptor_ = VariantToLong(descriptor, -1);
    return Uid() != -1 && keyDate_ != -1.0 && keyUnit_ != -1 && keyChannel_ != -1 && keyDescriptor_ != -1;
}

std::unique_ptr<TableCursorBase> MeteredRead::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1 || keyDate_ == -1.0 || keyUnit_ == -1 || keyChannel_ == -1 || keyDescriptor_ == -1) return nullptr;
    std::unique_ptr<MeteredDataRecord> table = OpenTableRecord<MeteredDataRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindWhere(*table,
                            FormatCondition("eid = ? and metereddate = %_T_S_TS_ODT and uom = ? and channel = ? and "
                                            "valuedescriptor = ?",
                                            keyDate_)
                                .c_str(),
                            {Uid(), keyUnit_, keyChannel_, keyDescriptor_}) != 0;
    return std::make_unique<TableCursor<MeteredDataRecord>>(std::move(table));
}

// The status and peak time only where the database's version has them: Null
// when loaded below it, never written there.
HRESULT MeteredRead::Transfer(TableCursorBase* cursor, bool save) {
    auto* typed = dynamic_cast<TableCursor<MeteredDataRecord>*>(cursor);
    MeteredDataRecord* table = typed ? typed->typed() : nullptr;
    if (!table) return DBO_E_FAIL;
    const unsigned short count = std::min<unsigned short>(table->DeclaredCount(), kReadColumns);
    std::int32_t uid = -1;
    const HRESULT hr = TransferWithId(cursor, Columns(), count, save, Uid(), &uid);
    if (save || com::Failed(hr)) return hr;
    for (unsigned short i = count; i < kReadColumns; ++i) Columns()[i] = Variant::Null();
    SetUid(uid);
    SetLoaded(true);
    return hr;
}

HRESULT MeteredReads::get_ItemByWholeKey(const Variant& rid, const Variant& date, const Variant& uom,
                                         const Variant& channel, const Variant& descriptor, IMeteredRead** out) {
    return ItemByWholeKey<MeteredRead>(
        *this, out, [&](MeteredRead& r) { return r.SetWholeKey(rid, date, uom, channel, descriptor); });
}

// Every read; an entity's reads; those at a date; or, with an end date, the
// reads of one unit, channel and descriptor between the dates, both included
// (all five needed, else no cursor).
std::unique_ptr<TableCursorBase> MeteredReads::OpenCursor(int mode, bool* found) {
    *found = false;
    const bool range = ParentKey() != -1 && dateEnd_ >= 0.0;
    if (range && (date_ == -1.0 || dateEnd_ == -1.0 || unit_ == -1 || channel_ == -1 || descriptor_ == -1))
        return nullptr;
    std::unique_ptr<MeteredDataRecord> table = OpenTableRecord<MeteredDataRecord>(*this, mode);
    if (!table) return nullptr;
    if (ParentKey() == -1)
        *found = TableFindWhere(*table, "1 = 1 order by eid, metereddate, valuedescriptor, channel") != 0;
    else if (range)
        *found = TableFindWhere(*table,
                                FormatCondition("eid = ? and uom = ? and channel = ? and valuedescriptor = ? and "
                                                "metereddate >= %_T_S_TS_ODT and metereddate <= %_T_S_TS_ODT "
                                                "order by metereddate",
                                                date_, dateEnd_)
                                    .c_str(),
                                {ParentKey(), unit_, channel_, descriptor_}) != 0;
    else if (date_ >= 0.0)
        *found = TableFindWhere(*table,
                                FormatCondition("eid = ? and metereddate = %_T_S_TS_ODT order by metereddate, "
                                                "valuedescriptor, channel",
                                                date_)
                                    .c_str(),
                                {ParentKey()}) != 0;
    else
        *found = TableFindWhere(*table, "eid = ? order by metereddate, valuedescriptor, channel", {ParentKey()}) != 0;
    return std::make_unique<TableCursor<MeteredDataRecord>>(std::move(table));
}

// ---- meter points

bool MeterPoint::SetWholeKey(const Variant& rid, const Variant& mpnum) {
    SetUid(VariantToLong(rid, -1));
    keyNumber_ = static_cast<std::int16_t>(VariantToLong(mpnum, -1));
    SetLoaded(false);
    return Uid() != -1 && keyNumber_ != -1;
}

// get_Item: only a Null index, which stands for the recorder's first meter point.
bool MeterPoint::SetKey(std::int32_t parentKey, const Variant& key) {
    if (!key.IsNull()) return false;
    keyNumber_ = -1;
    SetLoaded(false);
    SetUid(parentKey);
    return true;
}

// The uid is the recorder of the key, neither read nor written.
HRESULT MeterPoint::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), MeterPointRecordColumns::kCount, save);
    if (!save && com::Succeeded(hr)) SetLoaded(true);
    return hr;
}

HRESULT MeterPoints::get_ItemByWholeKey(const Variant& rid, const Variant& mpnum, IMeterPoint** out) {
    return ItemByWholeKey<MeterPoint>(*this, out, [&](MeterPoint& p) { return p.SetWholeKey(rid, mpnum); });
}

}  // namespace tessor
