// The receivables classes' departures: remittances of an account or a
// customer, the details of a remittance found by both their ids once loaded,
// and the revenue codes' transfer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

constexpr unsigned short kRemittanceColumns = RemittanceRecordColumns::kCount;

}  // namespace

// Every column as it stands: a changed REMID is the remid saved, and the
// remittance goes by it from then on.
HRESULT Remittance::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), kRemittanceColumns, save);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[RemittanceRecordColumns::remid], -1));
    if (save) return hr;
    accountId_ = VariantToLong(Columns()[RemittanceRecordColumns::aid], -1);
    SetLoaded(true);
    return com::S_OK;
}

// The external number (acctid) of the remittance's account.
HRESULT Remittance::get_AccountID(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    bool found = false;
    const HRESULT hr = AccountNumberOf(*this, accountId_, out, &found);
    return SetLastResult(*this, com::Succeeded(hr) && !found ? DBO_E_NOTSET : hr);
}

HRESULT RemittanceDetail::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RemittanceDetailRecordColumns::kCount, save);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[RemittanceDetailRecordColumns::remid], -1));
    bphid_ = VariantToLong(Columns()[RemittanceDetailRecordColumns::bphid], -1);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

HRESULT RevenueCode::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RevenueCodeRecordColumns::kCount, save);
    if (com::Failed(hr)) return hr;
    key_ = VariantToString(Columns()[RevenueCodeRecordColumns::revcode]);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

}  // namespace tessor
