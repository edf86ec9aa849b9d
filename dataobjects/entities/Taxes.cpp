// The tax classes' departures: rows found by their native keys, a tax's
// dated values in its own row only below schema 94, the collections' joins
// through the group map, and the deletes of a tax's or group's dependants.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/Taxes.gen.h"

namespace tessor {

namespace {

// Below this version a tax keeps its dates, amount, floor and ceiling.
constexpr std::int32_t kTaxRatesVersion = 94;
constexpr unsigned short kTaxOwnColumns = TaxRecordColumns::kEveryVersion;
// Column 19 (maxcap) is kept on the object only.
constexpr unsigned short kTaxDatedColumns[] = {16, 17, 18, 20, 21};

std::int32_t IntOf(const Variant& v) { return VariantToLong(v, -1); }

double DateOf(const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) return -1.0;
    try {
        return v.ToDouble();
    } catch (const RuntimeError&) {
        return -1.0;
    }
}

HRESULT TransferOne(SL_TABLE& table, Variant& column, unsigned short i, bool save) {
    if (!save) {
        column = Variant();
        table.get(i, SL_C_VARIANT, &column);
        return com::S_OK;
    }
    if (column.IsEmpty() || column.IsNull()) return table.set_null(i), com::S_OK;
    return table.set(i, SL_C_VARIANT, &column) ? com::S_OK : DBO_E_NOTUPDATED;
}

// A cursor over table T selected by the condition with its values.
template <class T>
std::unique_ptr<TableCursorBase> Select(const DboLink& link, int mode, bool* found, const std::string& condition,
                                        std::initializer_list<FindValue> values) {
    *found = false;
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    *found = TableFindWhere(*table, condition.c_str(), values) != 0;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

// A cursor over table T on the rows whose listed columns hold the values.
template <class T>
std::unique_ptr<TableCursorBase> FindColumns(const DboLink& link, int mode, bool* found,
                                             std::initializer_list<ColumnValue> columns) {
    *found = false;
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    *found = TableFindByColumns(*table, columns) != 0;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

}  // namespace

// ---- Tax

std::unique_ptr<TableCursorBase> Tax::OpenCursor(int mode, bool* found) {
    *found = false;
    if (taxId_ == -1 && Uid() == -1) return nullptr;
    return FindColumns<TaxRecord>(*this, mode, found, {{0, Uid() != -1 ? Uid() : taxId_}});
}

HRESULT Tax::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    Variant* columns = Columns();
    if (save && Uid() != -1) columns[0] = Variant(Uid());
    if (const HRESULT hr = TransferPlainColumns(cursor, columns, kTaxOwnColumns, save); com::Failed(hr)) return hr;
    // The dated columns exist (are declared) only below schema 94.
    if (table->get_numcols() > kTaxOwnColumns)
        for (unsigned short i : kTaxDatedColumns)
            if (const HRESULT hr = TransferOne(*table, columns[i], i, save); com::Failed(hr)) return hr;
    if (save) return com::S_OK;
    SetUid(IntOf(columns[0]));
    taxId_ = Uid();
    SetLoaded(true);
    return com::S_OK;
}

HRESULT Tax::get_TaxGroups(ITaxGroups** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&groups_, &d, [this](TaxGroups& c) { c.SetTaxID(taxId_); });
    *out = static_cast<ITaxGroups*>(d);
    return hr;
}

HRESULT Tax::get_TaxItems(ITaxItems** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&items_, &d, [this](TaxItems& c) { c.SetParentKey(taxId_); });
    *out = static_cast<ITaxItems*>(d);
    return hr;
}

HRESULT Tax::get_TaxRates(ITaxRates** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&rates_, &d, [this](TaxRates& c) { c.SetParentKey(taxId_); });
    *out = static_cast<ITaxRates*>(d);
    return hr;
}

HRESULT Tax::DeleteTaxItem() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxItem WHERE tid = ?", Uid()));
}

HRESULT Tax::DeleteTaxGroupMap() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxGroupMap WHERE tid = ?", Uid()));
}

std::unique_ptr<TableCursorBase> Taxs::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<TaxRecord> table = OpenTableRecord<TaxRecord>(*this, mode);
    if (!table) return nullptr;
    const char* order = table->Version() >= kTaxRatesVersion ? " order by tid" : " order by tid, datestart";
    if (taxGroup_ != -1)
        *found = TableFindWhere(*table, (std::string("tid in (select tid from TaxGroupMap where tgid = ?)") + order).c_str(),
                                {taxGroup_}) != 0;
    else if (ParentKey() == -1)
        *found = TableFindWhere(*table, (std::string("1 = 1") + order).c_str()) != 0;
    else
        *found = TableFindWhere(*table, (std::string("tid = ?") + order).c_str(), {ParentKey()}) != 0;
    return std::make_unique<TableCursor<TaxRecord>>(std::move(table));
}

// ---- TaxGroup

std::unique_ptr<TableCursorBase> TaxGroup::OpenCursor(int mode, bool* found) {
    *found = false;
    if (groupId_ == -1 && Uid() == -1) return nullptr;
    return FindColumns<TaxGroupRecord>(*this, mode, found, {{0, Uid() != -1 ? Uid() : groupId_}});
}

HRESULT TaxGroup::Transfer(TableCursorBase* cursor, bool save) {
    if (save && Uid() != -1) Columns()[TaxGroupRecordColumns::tgid] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxGroupRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(IntOf(Columns()[TaxGroupRecordColumns::tgid]));
    groupId_ = Uid();
    SetLoaded(true);
    return com::S_OK;
}

HRESULT TaxGroup::get_Taxs(ITaxs** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&taxs_, &d, [this](Taxs& c) { c.SetTaxGroup(groupId_); });
    *out = static_cast<ITaxs*>(d);
    return hr;
}

HRESULT TaxGroup::get_TaxGroupMaps(ITaxGroupMaps** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&maps_, &d, [this](TaxGroupMaps& c) { c.SetParentKey(groupId_); });
    *out = static_cast<ITaxGroupMaps*>(d);
    return hr;
}

HRESULT TaxGroup::ClearAllTaxInGroup() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxGroupMap WHERE tgid = ?", Uid()));
}

std::unique_ptr<TableCursorBase> TaxGroups::OpenCursor(int mode, bool* found) {
    if (taxId_ != -1)
        return Select<TaxGroupRecord>(*this, mode, found,
                                      "tgid in (select tgid from TaxGroupMap where tid = ?) order by tgid", {taxId_});
    if (ParentKey() == -1) return Select<TaxGroupRecord>(*this, mode, found, "1 = 1 order by tgid", {});
    return Select<TaxGroupRecord>(*this, mode, found, "tgid = ? order by tgid", {ParentKey()});
}

// ---- TaxGroupMap, TaxItem: rows of two ids

// A mapping is found by both its ids once loaded, so that a change or delete
// touches that mapping and not the group's first.
std::unique_ptr<TableCursorBase> TaxGroupMap::OpenCursor(int mode, bool* found) {
    *found = false;
    if (groupId_ != -1 && taxId_ != -1)
        return FindColumns<TaxGroupMapRecord>(*this, mode, found, {{0, groupId_}, {1, taxId_}});
    if (groupId_ == -1 && Uid() == -1) return nullptr;
    return FindColumns<TaxGroupMapRecord>(*this, mode, found, {{0, Uid() != -1 ? Uid() : groupId_}});
}

HRESULT TaxGroupMap::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxGroupMapRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    groupId_ = IntOf(Columns()[TaxGroupMapRecordColumns::tgid]);
    taxId_ = IntOf(Columns()[TaxGroupMapRecordColumns::tid]);
    SetUid(groupId_);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> TaxItem::OpenCursor(int mode, bool* found) {
    *found = false;
    if (taxId_ == -1 || itemId_ == -1) return nullptr;
    std::unique_ptr<TaxItemRecord> table = OpenTableRecord<TaxItemRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindByKey(*table, {taxId_, itemId_}) != 0;
    return std::make_unique<TableCursor<TaxItemRecord>>(std::move(table));
}

HRESULT TaxItem::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxItemRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    taxId_ = IntOf(Columns()[TaxItemRecordColumns::tid]);
    itemId_ = IntOf(Columns()[TaxItemRecordColumns::iid]);
    SetUid(taxId_);
    SetLoaded(true);
    return com::S_OK;
}

// ---- TaxRate: found by tax and start date once loaded

std::unique_ptr<TableCursorBase> TaxRate::OpenCursor(int mode, bool* found) {
    *found = false;
    if (taxId_ == -1 && Uid() == -1) return nullptr;
    if (taxId_ != -1 && start_ != -1.0)
        return FindColumns<TaxRateRecord>(*this, mode, found, {{0, taxId_}, {1, FindValue::OleDate(start_)}});
    return FindColumns<TaxRateRecord>(*this, mode, found, {{0, Uid() != -1 ? Uid() : taxId_}});
}

HRESULT TaxRate::Transfer(TableCursorBase* cursor, bool save) {
    if (save && Uid() != -1) Columns()[TaxRateRecordColumns::tid] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxRateRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(IntOf(Columns()[TaxRateRecordColumns::tid]));
    taxId_ = Uid();
    start_ = DateOf(Columns()[TaxRateRecordColumns::datestart]);
    SetLoaded(true);
    return com::S_OK;
}

}  // namespace tessor
