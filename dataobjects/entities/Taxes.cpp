// The tax classes' departures: a tax's dated values in its own row only
// below schema 94, the taxes of a group through the group map, and the
// deletes of a tax's or group's dependants.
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
// Column count that moves on any schema. Tax::Transfer also uses it as a threshold: a cursor table
// declaring more columns than this is taken to have the dated ones too.
constexpr unsigned short kTaxOwnColumns = TaxRecordColumns::kEveryVersion;
// Of the dated columns maxcap is kept on the object only.
constexpr unsigned short kTaxDatedColumns[] = {TaxRecordColumns::datestart, TaxRecordColumns::dateend,
                                               TaxRecordColumns::amount, TaxRecordColumns::floor,
                                               TaxRecordColumns::ceiling};

// Falls back to -1, the same value the Transfer methods test for as "no id", so a row without a
// usable id leaves its object without one.
std::int32_t TaxIntOf(const Variant& v) { return VariantToLong(v, -1); }

// Gives -1.0 for an empty or null value and for one whose conversion raises RuntimeError, so an
// unreadable start date does not abort the loading of the row.
double TaxDateOf(const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) return -1.0;
    try {
        return v.ToDouble();
    } catch (const RuntimeError&) {
        return -1.0;
    }
}

}  // namespace

// ---- Tax

HRESULT Tax::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    Variant* columns = Columns();
    // An object without an id leaves the tid column as it stands instead of writing -1 into it.
    if (save && Uid() != -1) columns[TaxRecordColumns::tid] = Variant(Uid());
    // The columns common to all versions go first, and a failure here returns before any dated
    // column is touched. The dated ones then move one at a time by index, because maxcap must be
    // left out.
    if (const HRESULT hr = TransferPlainColumns(cursor, columns, kTaxOwnColumns, save); com::Failed(hr)) return hr;
    // The dated columns exist (are declared) only below schema 94.
    if (table->get_numcols() > kTaxOwnColumns)
        for (unsigned short i : kTaxDatedColumns)
            if (const HRESULT hr = MoveColumns(table, &columns[i], 1, save, &i); com::Failed(hr)) return hr;
    // A save leaves the object's id and loaded state alone; only a load takes them from the row.
    if (save) return com::S_OK;
    SetUid(TaxIntOf(columns[TaxRecordColumns::tid]));
    taxId_ = Uid();
    SetLoaded(true);
    return com::S_OK;
}

// Being unlinked is returned directly, while being linked but not loaded is also recorded as the
// last result. The loaded check comes before the delete because Uid() is its only key.
HRESULT Tax::DeleteTaxItem() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxItem WHERE tid = ?", Uid()));
}

// Takes the tax out of every group it belongs to, by tid; the groups and the tax itself stay.
HRESULT Tax::DeleteTaxGroupMap() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxGroupMap WHERE tid = ?", Uid()));
}

// Picks the rows by the first setting that applies: a tax group, then no parent key (all taxes),
// then one tax id. With taxGroup_ 5 the ids come from the TaxGroupMap rows whose tgid is 5, and
// ParentKey() is not consulted. A null return means the table could not be opened; a search
// without rows still returns a cursor, with found left false.
std::unique_ptr<TableCursorBase> Taxs::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<TaxRecord> table = OpenTableRecord<TaxRecord>(*this, mode);
    if (!table) return nullptr;
    // Below version 94 the dates are in the tax's own row, so datestart puts rows sharing a tid in
    // date order. From 94 on the order must not name that column.
    const char* order = table->Version() >= kTaxRatesVersion ? " order by tid" : " order by tid, datestart";
    if (taxGroup_ != -1)
        *found = TableFindWhere(*table, (std::string("tid in (select tid from TaxGroupMap where tgid = ?)") + order).c_str(),
                                {taxGroup_}) != 0;
    else if (ParentKey() == -1)
        *found = TableFindWhere(*table, (std::string("1 = 1") + order).c_str()) != 0;
    else
        *found = TableFindWhere(*table, (std::string("tid = ?") + order).c_str(), {ParentKey()}) != 0;
    // The search has already run on the record, so the cursor takes ownership of a table standing
    // on its result.
    return std::make_unique<TableCursor<TaxRecord>>(std::move(table));
}

// ---- TaxGroup

HRESULT TaxGroup::Transfer(TableCursorBase* cursor, bool save) {
    // As in Tax::Transfer, a known id overrides the tgid column before a save, and -1 leaves the
    // column alone.
    if (save && Uid() != -1) Columns()[TaxGroupRecordColumns::tgid] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxGroupRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(TaxIntOf(Columns()[TaxGroupRecordColumns::tgid]));
    groupId_ = Uid();
    SetLoaded(true);
    return com::S_OK;
}

// Empties the group by deleting its map rows by tgid; neither the taxes nor the group row is
// deleted. Tax::DeleteTaxGroupMap clears the same table from the tax's side.
HRESULT TaxGroup::ClearAllTaxInGroup() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM TaxGroupMap WHERE tgid = ?", Uid()));
}

// ---- TaxGroupMap, TaxItem: rows of two ids

HRESULT TaxGroupMap::Transfer(TableCursorBase* cursor, bool save) {
    // No id is copied into the columns before a save, so both tgid and tid must already be there.
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxGroupMapRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    groupId_ = TaxIntOf(Columns()[TaxGroupMapRecordColumns::tgid]);
    taxId_ = TaxIntOf(Columns()[TaxGroupMapRecordColumns::tid]);
    // The uid is only the group half of the pair: rows (3, 1) and (3, 2) both get uid 3, so it
    // does not tell the rows of a group apart.
    SetUid(groupId_);
    SetLoaded(true);
    return com::S_OK;
}

HRESULT TaxItem::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxItemRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    taxId_ = TaxIntOf(Columns()[TaxItemRecordColumns::tid]);
    itemId_ = TaxIntOf(Columns()[TaxItemRecordColumns::iid]);
    // Here the tax id serves as the uid, so the items of one tax share it and itemId_ is needed to
    // tell them apart.
    SetUid(taxId_);
    SetLoaded(true);
    return com::S_OK;
}

// ---- TaxRate: found by tax and start date once loaded

HRESULT TaxRate::Transfer(TableCursorBase* cursor, bool save) {
    // Only tid is refreshed from the object; datestart is saved as the column holds it.
    if (save && Uid() != -1) Columns()[TaxRateRecordColumns::tid] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), TaxRateRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(TaxIntOf(Columns()[TaxRateRecordColumns::tid]));
    taxId_ = Uid();
    // Rates of one tax share a uid, so the start date is kept beside it as the other half of the
    // key.
    start_ = TaxDateOf(Columns()[TaxRateRecordColumns::datestart]);
    SetLoaded(true);
    return com::S_OK;
}

}  // namespace tessor
