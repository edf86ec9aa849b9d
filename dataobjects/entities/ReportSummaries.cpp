// The report summary classes' departures: rows found by their whole key (a
// cycle and the exact end date, and for validation results a recorder and a
// warning type), the key taken from the row on every load.
#include <cstdint>
#include <memory>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/ReportSummaries.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

template <class T>
std::unique_ptr<TableCursorBase> OpenEverySummaryRow(const DboLink& link, int mode, bool* found) {
    *found = false;
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    *found = table->all() != 0;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

}  // namespace

bool RptTimelinessSummary::SetWholeKey(const Variant& cycleId, const Variant& endDate) {
    SetUid(VariantToLong(cycleId, -1));
    endDate_ = VariantToDate(endDate, -1.0);
    return Uid() != -1 && endDate_ != -1.0;
}

// The whole key comes from the row too, so that an item a walk loaded can be
// edited and updated itself.
HRESULT RptTimelinessSummary::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RptTimelinessSummaryRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    using C = RptTimelinessSummaryRecordColumns;
    SetWholeKey(Columns()[C::cycleid], Columns()[C::enddate]);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> RptTimelinessSummarys::OpenCursor(int mode, bool* found) {
    return OpenEverySummaryRow<RptTimelinessSummaryRecord>(*this, mode, found);
}

HRESULT RptTimelinessSummarys::get_ItemByWholeKey(const Variant& cycleId, const Variant& endDate,
                                                  IRptTimelinessSummary** out) {
    return ItemByWholeKey<RptTimelinessSummary>(
        *this, out, [&](RptTimelinessSummary& item) { return item.SetWholeKey(cycleId, endDate); });
}

bool RptValResultSummary::SetWholeKey(const Variant& cycleId, const Variant& endDate, const Variant& rid,
                                      const Variant& wtype) {
    SetUid(VariantToLong(cycleId, -1));
    endDate_ = VariantToDate(endDate, -1.0);
    rid_ = VariantToLong(rid, -1);
    wtype_ = VariantToLong(wtype, -1);
    return Uid() != -1 && endDate_ != -1.0 && rid_ != -1 && wtype_ != -1;
}

HRESULT RptValResultSummary::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), RptValResultSummaryRecordColumns::kCount, save);
    if (save || com::Failed(hr)) return hr;
    using C = RptValResultSummaryRecordColumns;
    SetWholeKey(Columns()[C::cycleid], Columns()[C::enddate], Columns()[C::rid], Columns()[C::wtype]);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> RptValResultSummarys::OpenCursor(int mode, bool* found) {
    return OpenEverySummaryRow<RptValResultSummaryRecord>(*this, mode, found);
}

HRESULT RptValResultSummarys::get_ItemByWholeKey(const Variant& cycleId, const Variant& endDate, const Variant& rid,
                                                 const Variant& wtype, IRptValResultSummary** out) {
    return ItemByWholeKey<RptValResultSummary>(
        *this, out, [&](RptValResultSummary& item) { return item.SetWholeKey(cycleId, endDate, rid, wtype); });
}

}  // namespace tessor
