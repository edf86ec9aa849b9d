// The charge classes' departures: a charge or charge type is saved under the
// key its first column holds (the key it was loaded or set with when that
// column is empty); a charge's unit comes from its charge type; charge types
// by service type or by their id.
#include "dataobjects/entities/Charges.gen.h"

#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

constexpr unsigned short kChargeColumns = ChargeRecordColumns::kCount,
                         kChargeTypeColumns = ChargeTypeRecordColumns::kCount;
constexpr unsigned short kChargeTypeOfCharge = ChargeRecordColumns::iid, kChargeTypeUnit = ChargeTypeRecordColumns::uom;

// The columns with the key in column 0: a save writes the column as the
// client left it (the record's key when it is empty) and the key follows it;
// a load takes the row's key.
HRESULT TransferKeyed(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save, std::int32_t* key) {
    static_assert(ChargeRecordColumns::oid == 0 && ChargeTypeRecordColumns::iid == 0);
    Variant& keyColumn = columns[ChargeRecordColumns::oid];
    if (save && (keyColumn.IsEmpty() || keyColumn.IsNull())) keyColumn = Variant(*key);
    const HRESULT hr = TransferPlainColumns(cursor, columns, count, save);
    if (com::Succeeded(hr)) *key = VariantToLong(keyColumn, *key);
    return hr;
}

}  // namespace

// ---- charges

HRESULT Charge::Transfer(TableCursorBase* cursor, bool save) {
    if (key_ == -1) key_ = Uid();
    const HRESULT hr = TransferKeyed(cursor, Columns(), kChargeColumns, save, &key_);
    if (com::Failed(hr)) return hr;
    SetUid(key_);
    if (!save) SetLoaded(true);
    return hr;
}

// The unit of the charge's charge type, as a 16-bit number; Null when there is none.
HRESULT Charge::get_UOM(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant::Null();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    std::unique_ptr<ChargeTypeRecord> table = OpenTableRecord<ChargeTypeRecord>(*this, 2);
    if (!table) return SetLastResult(*this, DBO_E_NOTSET);
    if (!TableFindByColumns(*table,
                            {{ChargeTypeRecordColumns::iid, VariantToLong(Columns()[kChargeTypeOfCharge], -1)}}))
        return SetLastResult(*this, DBO_E_NOTSET);
    Variant unit;
    table->get(kChargeTypeUnit, SL_C_VARIANT, &unit);
    *out = unit.IsNull() || unit.IsEmpty() ? Variant::Null() : Variant(static_cast<std::int16_t>(VariantToLong(unit, 0)));
    return com::S_OK;
}

// ---- charge types

HRESULT ChargeType::Transfer(TableCursorBase* cursor, bool save) {
    if (key_ == -1) key_ = Uid();
    const HRESULT hr = TransferKeyed(cursor, Columns(), kChargeTypeColumns, save, &key_);
    if (com::Failed(hr)) return hr;
    SetUid(key_);
    if (!save) SetLoaded(true);
    return hr;
}

HRESULT ChargeTypes::get_ItemByKey(const Variant& viid, IChargeType** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t iid = VariantToLong(viid, -1);
    if (iid == -1) return SetLastResult(*this, DBO_E_FAIL);
    return ItemByWholeKey<ChargeType>(*this, out, [&](ChargeType& t) {
        t.SetIID(iid);
        return true;
    });
}

}  // namespace tessor
