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

HRESULT RTPProgram::Transfer(TableCursorBase* cursor, bool save) { return TransferColumns(cursor, save); }

}  // namespace tessor
