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

constexpr unsigned short kAccountColumn = BillRecordColumns::aid;
constexpr int kBillReviewQuery = 1;
constexpr std::int32_t kCancelled = 50, kCancelNoticed = 60;

struct Review {
    bool row = false;     // the bill has a review row
    bool column = false;  // the row has an rstatus column
    std::int32_t status = 0;  // 0 also for a Null one
};

// The bill's review row through the predefined query; DBO_E_FAIL when the
// database refused it. The query's select runs within the open, which
// succeeds regardless: the environment's error tells a refused select from
// an empty one.
HRESULT ReadReview(const DboLink& link, std::int32_t bid, Review* review) {
    SL_CONNECT* connection = link.session ? link.session->GetConnection(0) : nullptr;
    SL_ENVIRON* env = connection ? connection->get_environ() : nullptr;
    if (!env) return DBO_E_FAIL;
    env->set_error(SL_ERR_NONE);
    SL_TABLE table;
    if (!link.session->OpenPredefinedTable(&table, 1, kBillReviewQuery, bid)) return DBO_E_FAIL;
    review->row = table.can_get() != 0;
    if (!review->row) return env->get_error() == SL_ERR_NONE ? com::S_OK : DBO_E_FAIL;
    const unsigned short column = table.get_colindex("rstatus");
    review->column = column != SL_NOCOLUMN;
    if (!review->column || !table.get(column, SL_C_SLONG, &review->status)) review->status = 0;
    return com::S_OK;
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

// The account's number (acctid), Null for a bill of no account.
HRESULT Bill::get_AccountID(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    bool found = false;
    const HRESULT hr = AccountNumberOf(*this, account_, out, &found);
    if (com::Succeeded(hr) && !found) *out = Variant::Null();
    return SetLastResult(*this, hr);
}

// True when the bill's review status is cancelled or cancel-noticed;
// no review row is false, a failing database is answered.
HRESULT Bill::get_IsCancelled(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    Review review;
    const HRESULT hr = ReadReview(*this, Uid(), &review);
    if (com::Succeeded(hr)) *out = Variant(review.status == kCancelled || review.status == kCancelNoticed);
    return SetLastResult(*this, hr);
}

// The review status as a long; nothing without a review row, 0 for a Null one.
HRESULT Bill::get_Status(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    Review review;
    HRESULT hr = ReadReview(*this, Uid(), &review);
    if (com::Succeeded(hr) && review.row && !review.column) hr = DBO_E_FAIL;
    if (com::Succeeded(hr) && review.row) *out = Variant(review.status);
    return SetLastResult(*this, hr);
}

}  // namespace tessor
