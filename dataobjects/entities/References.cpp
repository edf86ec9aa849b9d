// The reference classes' departures: a premise's UID is its pid and its
// accounts and addresses follow it; a service type's transfer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/Addresses.gen.h"
#include "dataobjects/entities/References.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// servicetypeid is the database's own; saves leave it alone.
constexpr unsigned short kPremiseColumns = PremiseRecordColumns::kEveryVersion,
                         kServiceTypeColumns = ServiceTypeRecordColumns::kCount,
                         kServiceTypeWritten = ServiceTypeRecordColumns::servicetypeid;

}  // namespace

// PremiseName comes with newer databases; below its version it is neither
// read nor written.
HRESULT Premise::Transfer(TableCursorBase* cursor, bool save) {
    if (save) Columns()[PremiseRecordColumns::pid] = Variant(Uid());
    HRESULT hr = TransferPlainColumns(cursor, Columns(), kPremiseColumns, save);
    if (com::Succeeded(hr)) hr = TransferNewerColumns<PremiseRecord>(cursor, Columns(), kPremiseColumns, save, WhereMissing::Keep);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantArgToLong(Columns()[PremiseRecordColumns::pid]));
    if (accounts_) accounts_->SetPremiseID(Uid());
    if (addresses_) addresses_->SetParentKey(Uid());
    SetLoaded(true);
    return com::S_OK;
}

// Every column but servicetypeid is written; the UID stays -1.
HRESULT ServiceType::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr =
        TransferPlainColumns(cursor, Columns(), save ? kServiceTypeWritten : kServiceTypeColumns, save);
    if (com::Failed(hr)) return hr;
    key_ = VariantToString(Columns()[ServiceTypeRecordColumns::servtype]);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

}  // namespace tessor
