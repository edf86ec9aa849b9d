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

}  // namespace tessor
