// The rate classes' departures: an assignment's lookup keys, its rates and
// its stage flags by number.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/ContractParams.gen.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

using Assignment = RateAssignmentRecordColumns;
// Each set of stage flags is a run of consecutive columns. Only the first column of a run is
// named, and StageColumn counts on from it, so a run must stay unbroken and in stage order.
constexpr unsigned short kAssignmentColumns = Assignment::kCount, kBillRateColumn = Assignment::billrateid,
                         kComparisonRateColumn = Assignment::comprateid, kInStage1Column = Assignment::instage1,
                         kMapStage1Column = Assignment::mapstage1, kCalcGroupColumn = Assignment::cgroup;

// The column of stage n (1 to 5) from the first; nullopt outside.
std::optional<unsigned short> StageColumn(const Variant& vindex, unsigned short first) {
    // An index that does not read as a number becomes -1, which the range test turns away just as
    // it does 0 or 6.
    const std::int32_t n = VariantToLong(vindex, -1);
    if (n < 1 || n > 5) return std::nullopt;
    // Stage 1 gives `first` itself and stage 3 gives `first` + 2.
    return static_cast<unsigned short>(first + n - 1);
}

}  // namespace

// Stores the keys without running a query. Dropping the loaded flag makes get_Rate and
// get_CalcGroup answer DBO_E_NOTSET until Transfer has read a row. It accepts whatever it is
// given, so the caller must check the date first.
bool RateAssignment::SetAccountDate(std::int32_t eid, double date) {
    SetLoaded(false);
    lookupEid_ = eid;
    lookupDate_ = date;
    return true;
}

bool RateAssignment::SetServiceType(std::string servType) {
    servType_ = std::move(servType);
    return true;
}

bool RateAssignment::SetAccountServiceMode() {
    accountService_ = true;
    return true;
}

// The UID mirrors the bill rate: a put of either since the load is saved (a
// changed UID wins), so that neither is silently dropped.
HRESULT RateAssignment::Transfer(TableCursorBase* cursor, bool save) {
    Variant* columns = Columns();
    // Loaded with 7, a UID since set to 9 is saved as 9 whatever the column holds. With the UID
    // still 7 and the column put to 12, 12 is saved.
    if (save && Uid() != loadedUid_) columns[kBillRateColumn] = Variant(Uid());
    const HRESULT hr = TransferPlainColumns(cursor, columns, kAssignmentColumns, save);
    // Leaving before loadedUid_ is refreshed keeps a changed UID pending, so a second save still
    // writes it.
    if (com::Failed(hr)) return hr;
    if (save) {
        // The column now holds what was saved; taking both copies from it stops the next save from
        // seeing a change that is already written.
        loadedUid_ = VariantToLong(columns[kBillRateColumn], -1);
        SetUid(loadedUid_);
        return hr;
    }
    loadedUid_ = VariantToLong(columns[kBillRateColumn], -1);
    SetUid(loadedUid_);
    SetLoaded(true);
    return com::S_OK;
}

namespace {

// The rate whose id a column of the assignment holds.
HRESULT RateOf(DboRecord& assignment, const Variant& id, IRate** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // Without an engine the code is returned directly; the failures after this are also recorded
    // on the assignment.
    if (!assignment.engine) return DBO_E_NOTSET;
    if (!assignment.Loaded()) return SetLastResult(assignment, DBO_E_NOTSET);
    Rate* rate = nullptr;
    if (const HRESULT hr = CreateChild<Rate>(assignment.engine, &rate, nullptr); com::Failed(hr))
        return SetLastResult(assignment, hr);
    // The holder takes over the new rate's reference, so each early return below releases it. Only
    // the Detach on success passes it to the caller.
    com::Ptr<Rate> hold = com::Ptr<Rate>::Attach(rate);
    if (!rate->SetKey(-1, Variant(VariantToLong(id, -1)))) return SetLastResult(assignment, DBO_E_BADVALUE);
    bool found = false;
    std::unique_ptr<TableCursorBase> cursor = rate->OpenCursor(0, &found);
    if (!cursor) return SetLastResult(assignment, DBO_E_FAIL);
    // An id that matches no rate is told apart from a cursor that could not be opened, which is
    // DBO_E_FAIL.
    if (!found) return SetLastResult(assignment, DBO_E_NORECORD);
    const HRESULT hr = rate->Transfer(cursor.get(), false);
    if (com::Succeeded(hr)) *out = static_cast<IRate*>(hold.Detach());
    return SetLastResult(assignment, hr);
}

}  // namespace

// Goes by the column and not the UID: a UID changed since the load counts here once Transfer has
// copied it into the column on a save.
HRESULT RateAssignment::get_Rate(IRate** out) { return RateOf(*this, Columns()[kBillRateColumn], out); }

HRESULT RateAssignment::get_ComparisonRate(IRate** out) {
    return RateOf(*this, Columns()[kComparisonRateColumn], out);
}

// A new calculation group, loaded by the assignment's group id.
HRESULT RateAssignment::get_CalcGroup(ICalcGroup** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    // A group that does not read becomes -1, not 0, so it passes the test below and goes on to the
    // lookup.
    const std::int32_t group = VariantToLong(Columns()[kCalcGroupColumn], -1);
    // Group 0 is "no calculation group", whatever row 0 the table holds.
    if (group == 0) return SetLastResult(*this, DBO_E_NORECORD);
    return ItemByWholeKey<CalcGroup>(*this, out, [&](CalcGroup& g) { return g.SetKey(-1, Variant(group)); });
}

HRESULT RateAssignment::get_IsInStage(const Variant& vindex, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const std::optional<unsigned short> column = StageColumn(vindex, kInStage1Column);
    if (!column) return DBO_E_BADSTAGENUM;
    return GetField(Columns()[*column], out);
}

// Changes the column in memory; the row itself is written when Transfer runs with `save`.
HRESULT RateAssignment::put_IsInStage(const Variant& vindex, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const std::optional<unsigned short> column = StageColumn(vindex, kInStage1Column);
    if (!column) return DBO_E_BADSTAGENUM;
    return PutField(Columns()[*column], value, vtEmpty);
}

HRESULT RateAssignment::get_MapStage(const Variant& vindex, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const std::optional<unsigned short> column = StageColumn(vindex, kMapStage1Column);
    if (!column) return DBO_E_BADSTAGENUM;
    return GetField(Columns()[*column], out);
}

HRESULT RateAssignment::put_MapStage(const Variant& vindex, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const std::optional<unsigned short> column = StageColumn(vindex, kMapStage1Column);
    if (!column) return DBO_E_BADSTAGENUM;
    return PutField(Columns()[*column], value, vtEmpty);
}

// By the date the assignment of the parent entity is in effect on.
HRESULT RateAssignments::get_Item(const Variant& index, IRateAssignment** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    // -1.0 stands for "no date", so an index holding exactly that value is refused too.
    const double date = VariantToDate(index, -1.0);
    if (date == -1.0) return SetLastResult(*this, DBO_E_BADVALUE);
    return ItemByWholeKey<RateAssignment>(*this, out,
                                          [&](RateAssignment& a) { return a.SetAccountDate(ParentKey(), date); });
}

}  // namespace tessor
