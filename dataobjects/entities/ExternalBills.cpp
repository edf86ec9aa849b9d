// The external-bill classes' departures: bills of an account with their
// details, charge types by their four-text key, format groups reopened by
// the key they were saved under.
#include "dataobjects/entities/ExternalBills.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

// ---- bills

HRESULT ExternalBill::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ExternalBillRecordColumns::kCount, save);
    // A successful save also leaves here, so the uid and the loaded flag change only after a load
    // that worked.
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[ExternalBillRecordColumns::ebid], -1));
    SetLoaded(true);
    return hr;
}

// ---- bill details

bool ExternalBillDetail::SetWholeKey(const Variant& ebid, const Variant& eoid) {
    // Both parts are stored before the test, and -1 stands for a missing one: bill 12 without a
    // detail leaves 12 and -1 and answers false.
    keyBill_ = VariantToLong(ebid, -1);
    keyDetail_ = VariantToLong(eoid, -1);
    return keyBill_ != -1 && keyDetail_ != -1;
}

HRESULT ExternalBillDetail::Transfer(TableCursorBase* cursor, bool save) {
    // A save first takes the uid as the key's bill; the key's detail part stays as it was.
    if (save) keyBill_ = Uid();
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ExternalBillDetailRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    // The uid comes from the key, not from a column as in ExternalBill, so the key's bill must be
    // set before a load.
    SetUid(keyBill_);
    SetLoaded(true);
    return hr;
}

HRESULT ExternalBillDetails::get_ItemByWholeKey(const Variant& ebid, const Variant& eoid, IExternalBillDetail** out) {
    // The lambda hands SetWholeKey's answer to ItemByWholeKey, which thereby learns of an
    // incomplete key.
    return ItemByWholeKey<ExternalBillDetail>(*this, out,
                                              [&](ExternalBillDetail& item) { return item.SetWholeKey(ebid, eoid); });
}

// ---- charge types

bool ExtChargeType::SetWholeKey(const Variant& itaCode, const Variant& chargeCode, const Variant& chargeDesc,
                                const Variant& vendorName) {
    keyIta_ = VariantToString(itaCode);
    keyCharge_ = VariantToString(chargeCode);
    keyDesc_ = VariantToString(chargeDesc);
    keyVendor_ = VariantToString(vendorName);
    // All four texts are replaced before this test, so a refused key does not keep the earlier
    // one.
    return keyIta_ && keyCharge_ && keyDesc_ && keyVendor_;
}

// The id is the ITA code: read from column 0 and kept as the key's first text.
HRESULT ExtChargeType::Transfer(TableCursorBase* cursor, bool save) {
    if (save) {
        // Only the first text follows the id; the other three keep what SetWholeKey gave them,
        // even when the columns now hold other values.
        keyIta_ = VariantToString(Id());
        return TransferPlainColumns(cursor, Columns(), ExternalChargeTypeRecordColumns::kCount, true);
    }
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ExternalChargeTypeRecordColumns::kCount, false);
    if (com::Failed(hr)) return hr;
    SetLoaded(true);
    // The id can be set only now, as the column holds the row's code only after the transfer.
    put_ID(Columns()[ExternalChargeTypeRecordColumns::itacode]);
    return hr;
}

HRESULT ExtChargeTypes::get_ItemByWholeKey(const Variant& itaCode, const Variant& chargeCode,
                                           const Variant& chargeDesc, const Variant& vendorName,
                                           IExtChargeType** out) {
    return ItemByWholeKey<ExtChargeType>(*this, out, [&](ExtChargeType& item) {
        return item.SetWholeKey(itaCode, chargeCode, chargeDesc, vendorName);
    });
}

// ---- format groups

HRESULT FormatGroup::Transfer(TableCursorBase* cursor, bool save) {
    // Taken before the transfer, so the key is kept even when the save fails; a load leaves it
    // alone.
    if (save) savedKey_ = Uid();
    return TransferColumns(cursor, save);
}

}  // namespace tessor
