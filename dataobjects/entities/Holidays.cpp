// The holiday classes' departures: the clearing of a definition's dates; a
// date has no id of its own.
#include "dataobjects/entities/Holidays.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

HRESULT HolidayDefinition::ClearAllElements() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM HolidayDate WHERE holdefid = ?", Uid()));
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
