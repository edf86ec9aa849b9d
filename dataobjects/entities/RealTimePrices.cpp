// The real-time pricing classes' departures: an account's contracts and the
// program a contract enrols in, selected once when the child is made.
#include <cstdint>
#include <memory>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RealTimePrices.gen.h"

namespace tessor {

HRESULT RTPContract::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferColumns(cursor, save);
    if (!save && com::Succeeded(hr)) programId_ = VariantToLong(Columns()[RTPContractRecordColumns::programid], -1);
    return hr;
}

// The selection is the contract's program when the child is made; later
// calls hand out the same collection as it was selected.
HRESULT RTPContract::get_RTPPrograms(IRTPPrograms** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&programs_, &d, [this](RTPPrograms& c) { c.SetProgram(programId_); });
    *out = static_cast<IRTPPrograms*>(d);
    return hr;
}

std::unique_ptr<TableCursorBase> RTPContracts::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<RTPContractRecord> table = OpenTableRecord<RTPContractRecord>(*this, mode);
    if (!table) return nullptr;
    if (accountId_ != -1)
        *found = TableFindWhere(*table, "aid = ? order by contractid", {accountId_}) != 0;
    else
        *found = TableFindWhere(*table, "1 = 1 order by contractid") != 0;
    return std::make_unique<TableCursor<RTPContractRecord>>(std::move(table));
}

HRESULT RTPProgram::Transfer(TableCursorBase* cursor, bool save) { return TransferColumns(cursor, save); }

std::unique_ptr<TableCursorBase> RTPPrograms::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<RTPProgramRecord> table = OpenTableRecord<RTPProgramRecord>(*this, mode);
    if (!table) return nullptr;
    if (programId_ != -1)
        *found = TableFindWhere(*table, "programid = ? order by programid", {programId_}) != 0;
    else
        *found = TableFindWhere(*table, "1 = 1 order by programid") != 0;
    return std::make_unique<TableCursor<RTPProgramRecord>>(std::move(table));
}

}  // namespace tessor
