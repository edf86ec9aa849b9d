// The departures of the accounts-receivable classes from the templates.
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/LinkVersion.h"
#include "dataobjects/entities/Receivables.gen.h"

namespace tessor {

namespace {

// A null column, a failed read and a stored -1 all come back as -1, the value SetWholeKey treats
// as a missing key.
std::int32_t Int(SL_TABLE& table, unsigned short column) {
    std::int32_t v = -1;
    if (table.is_null(column) || !table.get(column, SL_C_SLONG, &v)) return -1;
    return v;
}

}  // namespace

// ---- AR totals: keyed by account and AR type (a whole 32-bit type id)

bool AccountARTotal::SetWholeKey(const Variant& aid, const Variant& type) {
    aid_ = VariantToLong(aid, -1);
    type_ = VariantToLong(type, -1);
    SetLoaded(false);
    // Both halves are needed: account 12 with a type that does not read gives false, and
    // get_ItemByWholeKey then answers DBO_E_BADVALUE without a load.
    return aid_ != -1 && type_ != -1;
}

// Unassigned came with version 107, InitialBalance with 111.
HRESULT AccountARTotal::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    const std::int32_t version = VersionOf(*this);
    unsigned short count = 0;  // the columns of the version come first
    // MoveColumns gets only a count, so columns of later versions must stay last in the
    // declaration. At version 107 the count takes in Unassigned and stops before InitialBalance.
    for (const ColumnDecl& c : FindRecordClass("AccountARTotalRecord")->columns)
        if (RecordClass::Declares(c, version)) ++count;
    if (const HRESULT hr = MoveColumns(table, columns_, count, save); com::Failed(hr)) return hr;
    if (!save) {
        // The keys come from the row just read, so they match it however the item was reached.
        aid_ = Int(*table, AccountARTotalRecordColumns::aid);
        type_ = Int(*table, AccountARTotalRecordColumns::ar_type_id);
        SetLoaded(true);
    }
    return com::S_OK;
}

HRESULT AccountARTotals::get_ItemByWholeKey(const Variant& vaid, const Variant& var_type_id, IAccountARTotal** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    HRESULT hr = com::S_OK;
    com::Ptr<AccountARTotal> item = NewItem<AccountARTotal>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    if (!item->SetWholeKey(vaid, var_type_id)) return SetLastResult(*this, DBO_E_BADVALUE);
    // The item is moved into LoadItem and must not be used here afterwards.
    return LoadItem(*this, std::move(item), out);
}

// ---- AR types: keyed by their id, or after a save by the id it wrote

HRESULT ARType::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    if (const HRESULT hr = MoveColumns(table, columns_, ARTypeRecordColumns::kCount, save); com::Failed(hr)) return hr;
    if (save) {
        // Taken from the columns just written. The UID and the loaded flag stay as they were,
        // since only a load sets them here.
        savedId_ = VariantToLong(columns_[ARTypeRecordColumns::ar_type_id], -1);
    } else {
        SetUid(Int(*table, ARTypeRecordColumns::ar_type_id));
        SetLoaded(true);
    }
    return com::S_OK;
}

// ---- bill-payment history

HRESULT BillPayHistory::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    if (const HRESULT hr = MoveColumns(table, columns_, BillPayHistoryRecordColumns::kCount, save); com::Failed(hr))
        return hr;
    if (!save) {
        SetUid(Int(*table, BillPayHistoryRecordColumns::bphid));
        // Kept for get_ARType, which looks the name up later. A save does not refresh it, so it
        // stays the type of the row last loaded.
        arType_ = Int(*table, BillPayHistoryRecordColumns::ar_type_id);
        SetLoaded(true);
    }
    return com::S_OK;
}

// The name of the row's receivable type, read from AR_ARType.
HRESULT BillPayHistory::get_ARType(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    std::unique_ptr<ARTypeRecord> table = OpenTableRecord<ARTypeRecord>(*this, 0);
    Variant name;
    // The order matters: each test relies on the one before it, beginning with a table that may be
    // null. A type id without a row ends in DBO_E_FAIL, the same as a failed read.
    if (!table || !TableFindByKey(*table, {arType_}) || !table->can_get() ||
        !table->get(ARTypeRecordColumns::ar_type, SL_C_VARIANT, &name))
        return SetLastResult(*this, DBO_E_FAIL);
    // The name has been read by now, so the table can be closed before it is handed out.
    table.reset();
    return GetField(name, out);
}

}  // namespace tessor
