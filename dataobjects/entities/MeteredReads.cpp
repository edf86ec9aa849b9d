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
