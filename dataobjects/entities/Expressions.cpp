// The stored-expression classes' departures: a header's elements and their
// clearing; an element keeps the whole key it was read with, so that a
// change goes back to its own row.
#include "dataobjects/entities/Expressions.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

// Every column as it stands (the id is the first); the id is not written back.
HRESULT ExprHdr::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ExprHdrRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[ExprHdrRecordColumns::exprid], -1));
    SetLoaded(true);
    return hr;
}

HRESULT ExprHdr::ClearAllElements() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM ExprElement WHERE exprid = ?", Uid()));
}

HRESULT ExprElement::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), ExprElementRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    loadedExpr_ = VariantToLong(Columns()[ExprElementRecordColumns::exprid], -1);
    loadedOid_ = VariantToLong(Columns()[ExprElementRecordColumns::oid], -1);
    SetUid(loadedExpr_);
    SetLoaded(true);
    return hr;
}

}  // namespace tessor
