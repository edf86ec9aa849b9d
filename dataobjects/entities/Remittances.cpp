// The receivables classes' departures: remittances of an account or a
// customer, the details of a remittance found by both their ids once loaded,
// and revenue codes found by their code.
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

HRESULT Remittance::get_RemittanceDetails(IRemittanceDetails** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&details_, &d, [this](RemittanceDetails& c) { c.SetParentKey(Uid()); }, true);
    *out = static_cast<IRemittanceDetails*>(d);
    return hr;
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

std::unique_ptr<TableCursorBase> Remittances::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<RemittanceRecord> table = OpenTableRecord<RemittanceRecord>(*this, mode);
    if (!table) return nullptr;
    if (ParentKey() != -1)
        *found = TableFindWhere(*table, "remid = ? order by remid", {ParentKey()}) != 0;
    else if (accountId_ != -1)
        *found = TableFindWhere(*table, "aid = ? order by remid", {accountId_}) != 0;
    else if (customerId_ != -1)
        *found = TableFindWhere(*table, "aid in (select aid from account where cid = ?) order by remid", {customerId_}) != 0;
    else
        *found = TableFindWhere(*table, "1 = 1 order by remid") != 0;
    return std::make_unique<TableCursor<RemittanceRecord>>(std::move(table));
}

// By its remittance (the first detail), or, once loaded, by both its ids so
// that a change or delete touches this detail and not the remittance's first.
std::unique_ptr<TableCursorBase> RemittanceDetail::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1) return nullptr;
    std::unique_ptr<RemittanceDetailRecord> table = OpenTableRecord<RemittanceDetailRecord>(*this, mode);
    if (!table) return nullptr;
    if (bphid_ != -1)
        *found = TableFindByKey(*table, {Uid(), bphid_}) != 0;
    else
        *found = TableFindWhere(*table, "remid = ? order by remid, bphid", {Uid()}) != 0;
    return std::make_unique<TableCursor<RemittanceDetailRecord>>(std::move(table));
}

HRESULT RemittanceDetail::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RemittanceDetailRecordColumns::kCount, save);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[RemittanceDetailRecordColumns::remid], -1));
    bphid_ = VariantToLong(Columns()[RemittanceDetailRecordColumns::bphid], -1);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

// By the code it was read or saved with, or by the text key it was asked for.
std::unique_ptr<TableCursorBase> RevenueCode::OpenCursor(int mode, bool* found) {
    *found = false;
    const std::optional<std::string> key = key_ ? key_ : VariantToString(Id());
    if (!key) return nullptr;
    std::unique_ptr<RevenueCodeRecord> table = OpenTableRecord<RevenueCodeRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindWhere(*table, "revcode = ?", {*key}) != 0;
    return std::make_unique<TableCursor<RevenueCodeRecord>>(std::move(table));
}

HRESULT RevenueCode::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RevenueCodeRecordColumns::kCount, save);
    if (com::Failed(hr)) return hr;
    key_ = VariantToString(Columns()[RevenueCodeRecordColumns::revcode]);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

}  // namespace tessor
