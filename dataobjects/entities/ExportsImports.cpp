// The export and import logs' departures: the export's queue column from
// version 120, the selections by recorder and exact range and by status.
#include "dataobjects/entities/ExportsImports.gen.h"

#include <algorithm>

#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

// Below version 120 the queue id is neither read nor written.
HRESULT Export::Transfer(TableCursorBase* cursor, bool save) {
    auto* typed = dynamic_cast<TableCursor<ExportRecord>*>(cursor);
    ExportRecord* table = typed ? typed->typed() : nullptr;
    if (!table) return DBO_E_FAIL;
    std::int32_t uid = -1;
    const HRESULT hr =
        TransferWithId(cursor, Columns(), std::min<unsigned short>(table->DeclaredCount(), ExportRecordColumns::kCount),
                       save, Uid(), &uid);
    if (save || com::Failed(hr)) return hr;
    SetUid(uid);
    SetLoaded(true);
    return hr;
}

std::unique_ptr<TableCursorBase> Exports::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ExportRecord> table = OpenTableRecord<ExportRecord>(*this, mode);
    if (!table) return nullptr;
    if (rid_ != -1 && start_ != -1 && end_ != -1) {
        // The dates as timestamp literals (made from numbers): each back end
        // compares a literal with its stored form, which a bound value's
        // fraction may not match.
        std::string condition;
        StringPrintf(condition, "rid = ? and datestart = %_T_S_TS_ODT and dateend = %_T_S_TS_ODT order by eid",
                     start_, end_);
        *found = TableFindWhere(*table, condition.c_str(), {rid_}) != 0;
    } else
        *found = TableFindWhere(*table, "1 = 1 order by eid") != 0;
    return std::make_unique<TableCursor<ExportRecord>>(std::move(table));
}

}  // namespace tessor
