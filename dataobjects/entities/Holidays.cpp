// The holiday classes' departures: a definition's dates and their clearing;
// a date has no id of its own.
#include "dataobjects/entities/Holidays.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

HRESULT HolidayDefinition::get_Dates(IHolidayDates** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    // The parent key follows the UID on every call (it may have been put since).
    const HRESULT hr = GetChild(&dates_, &d, [this](HolidayDates& c) { c.SetParentKey(Uid()); }, true);
    *out = static_cast<IHolidayDates*>(d);
    return hr;
}

HRESULT HolidayDefinition::ClearAllElements() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM HolidayDate WHERE holdefid = ?", Uid()));
}

// The row it was loaded from; before any load, without an id every date,
// else the first date of the definition (the collection's parent key).
std::unique_ptr<TableCursorBase> HolidayDate::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<HolidayDateRecord> table = OpenTableRecord<HolidayDateRecord>(*this, mode);
    if (!table) return nullptr;
    // The day by a window around it: a saved date is stored without its time
    // of day, one written elsewhere may carry it.
    if (rowDefinition_ != -1)
        *found = TableFindWhere(*table, "holdefid = ? AND holdate > ? AND holdate < ?",
                                {rowDefinition_, FindValue::OleDate(rowDate_ - 0.5),
                                 FindValue::OleDate(rowDate_ + 0.5)}) != 0;
    else if (Uid() == -1)
        *found = TableFindWhere(*table, "1 = 1 order by holdefid, holdate") != 0;
    else
        *found = TableFindWhere(*table, "holdefid = ? order by holdate", {ParentKey()}) != 0;
    return std::make_unique<TableCursor<HolidayDateRecord>>(std::move(table));
}

// The three columns as they stand: column 0 is the definition, not an id.
HRESULT HolidayDate::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), HolidayDateRecordColumns::kCount, save);
    if (com::Failed(hr)) return hr;
    if (!save) SetLoaded(true);
    // A save moves the row to what it holds now.
    rowDefinition_ = VariantToLong(Columns()[HolidayDateRecordColumns::holdefid], -1);
    const Variant& date = Columns()[HolidayDateRecordColumns::holdate];
    rowDate_ = date.IsDate() ? date.ToDate() : date.IsNumeric() ? date.ToDouble() : -1.0;
    if (rowDate_ == -1.0) rowDefinition_ = -1;
    return hr;
}

}  // namespace tessor
