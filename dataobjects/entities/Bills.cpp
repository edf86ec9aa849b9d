// The bill classes' departures: a bill's lines follow it, its account number
// and its review status; bills of an account, of a customer, or of its
// accounts only or its own only.
#include "dataobjects/entities/Bills.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

constexpr unsigned short kAccountColumn = 16;
constexpr int kBillReviewQuery = 1;
constexpr std::int32_t kCancelled = 50, kCancelNoticed = 60;

// The bill's review row through the predefined query; DBO_E_FAIL when the
// database refused it (found false without a row).
// The query's select runs within the open, which succeeds regardless: the
// environment's error tells a refused select from an empty one.
HRESULT OpenReview(const DboLink& link, std::int32_t bid, SL_TABLE& review, bool* found) {
    *found = false;
    SL_CONNECT* connection = link.session ? link.session->GetConnection(0) : nullptr;
    SL_ENVIRON* env = connection ? connection->get_environ() : nullptr;
    if (!env) return DBO_E_FAIL;
    env->set_error(SL_ERR_NONE);
    if (!link.session->OpenPredefinedTable(&review, 1, kBillReviewQuery, bid)) return DBO_E_FAIL;
    *found = review.can_get() != 0;
    return *found || env->get_error() == SL_ERR_NONE ? com::S_OK : DBO_E_FAIL;
}

}  // namespace

// ---- bills

// A load also keeps the account and points the lines at the bill.
HRESULT Bill::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferColumns(cursor, save);
    if (save || com::Failed(hr)) return hr;
    account_ = VariantToLong(Columns()[kAccountColumn], -1);
    if (details_) details_->SetParentKey(Uid());
    return hr;
}

HRESULT Bill::get_BillDetails(IBillDetails** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&details_, &d, [this](BillDetails& c) { c.SetParentKey(Uid()); });
    *out = static_cast<IBillDetails*>(d);
    return hr;
}

// The account's number (acctid), Null for a bill of no account.
HRESULT Bill::get_AccountID(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    std::unique_ptr<AccountRecord> table = OpenTableRecord<AccountRecord>(*this, 2);
    if (!table) return SetLastResult(*this, DBO_E_NOTSET);
    if (TableFindByKey(*table, {account_}) != 0)
        table->get(3, SL_C_VARIANT, out);
    else
        *out = Variant::Null();
    return SetLastResult(*this, com::S_OK);
}

// True when the bill's review status is cancelled or cancel-noticed;
// no review row is false, a failing database is answered.
HRESULT Bill::get_IsCancelled(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    SL_TABLE review;
    bool found = false;
    const HRESULT hr = OpenReview(*this, Uid(), review, &found);
    if (com::Failed(hr)) return SetLastResult(*this, hr);
    std::int32_t status = 0;
    const unsigned short column = found ? review.get_colindex("rstatus") : SL_NOCOLUMN;
    if (column == SL_NOCOLUMN || !review.get(column, SL_C_SLONG, &status)) status = 0;
    *out = Variant(status == kCancelled || status == kCancelNoticed);
    return SetLastResult(*this, com::S_OK);
}

// The review status as a long; nothing without a review row, 0 for a Null one.
HRESULT Bill::get_Status(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    SL_TABLE review;
    bool found = false;
    const HRESULT hr = OpenReview(*this, Uid(), review, &found);
    if (com::Failed(hr) || !found) return SetLastResult(*this, hr);
    const unsigned short column = review.get_colindex("rstatus");
    if (column == SL_NOCOLUMN) return SetLastResult(*this, DBO_E_FAIL);
    std::int32_t status = 0;
    if (!review.get(column, SL_C_SLONG, &status)) status = 0;
    *out = Variant(status);
    return SetLastResult(*this, com::S_OK);
}

// In bill order: an account's bills; a customer's (its own only with summary
// mode 1, its accounts' only with 0); or every bill.
std::unique_ptr<TableCursorBase> Bills::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<BillRecord> table = OpenTableRecord<BillRecord>(*this, mode);
    if (!table) return nullptr;
    if (ParentKey() == -1 && account_ == -1)
        *found = TableFindWhere(*table, "1 = 1 order by bid") != 0;
    else if (ParentKey() == -1)
        *found = TableFindWhere(*table, "aid = ? order by bid", {account_}) != 0;
    else if (summary_ == 1)
        *found = TableFindWhere(*table, "cid = ? and aid = -1 order by bid", {ParentKey()}) != 0;
    else if (summary_ == 0)
        *found = TableFindWhere(*table, "cid = ? and aid <> -1 order by bid", {ParentKey()}) != 0;
    else
        *found = TableFindWhere(*table, "cid = ? order by bid", {ParentKey()}) != 0;
    return std::make_unique<TableCursor<BillRecord>>(std::move(table));
}

}  // namespace tessor
