// The validation warning classes' departures: the warnings of a recorder
// channel started within a period, and their own insert cursor.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/ValWarnings.gen.h"

namespace tessor {

namespace {

constexpr unsigned short kWarningColumns = ValidationWarningRecordColumns::kEveryVersion;

}  // namespace

// Column 0 is the id; ValidationType comes with newer databases and below
// its version is neither read nor written.
HRESULT ValWarning::Transfer(TableCursorBase* cursor, bool save) {
    if (save && Uid() != -1) Columns()[ValidationWarningRecordColumns::vwid] = Variant(Uid());
    HRESULT hr = TransferPlainColumns(cursor, Columns(), kWarningColumns, save);
    if (com::Succeeded(hr)) hr = TransferNewerColumns<ValidationWarningRecord>(cursor, Columns(), kWarningColumns, save, WhereMissing::Keep);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[ValidationWarningRecordColumns::vwid], -1));
    SetLoaded(true);
    return com::S_OK;
}

bool ValWarnings::SetSelection(std::int32_t rid, std::int16_t channel, double first, double last) {
    rid_ = rid;
    channel_ = channel;
    first_ = first;
    last_ = last;
    return true;
}

std::unique_ptr<TableCursorBase> ValWarnings::OpenInsertCursor(int mode) {
    std::unique_ptr<ValidationWarningRecord> table = OpenTableRecord<ValidationWarningRecord>(*this, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<ValidationWarningRecord>>(std::move(table));
}

}  // namespace tessor
