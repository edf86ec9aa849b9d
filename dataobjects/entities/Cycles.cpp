// The cycle classes' departures: the Null defaults a save writes, stages by
// number, and periods found by their cycle and end date, selected by a date
// range or in cycle-name order.
#include "dataobjects/entities/Cycles.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

constexpr int kSkipHolidays = CycleRecordColumns::skipholidays, kNumStages = CycleRecordColumns::nstages,
              kFirstStage = CycleRecordColumns::stagename1, kHolidayDefID = CycleRecordColumns::holdefid,
              kHoldStatus = CycleRecordColumns::holdstatus;
// Each stage's columns: its name, ready days and stale days, stage after stage.
constexpr int kStageName = 0, kReadyDays = CycleRecordColumns::readydays1 - kFirstStage,
              kStaleDays = CycleRecordColumns::staledays1 - kFirstStage,
              kStageWidth = CycleRecordColumns::stagename2 - kFirstStage;
constexpr int kStatus = CyclePeriodRecordColumns::status, kStageStatus2 = CyclePeriodRecordColumns::stagestatus2,
              kPeriodColumns = CyclePeriodRecordColumns::kCount;

// The stage number of an indexed member, or -1 outside 1 to the stage count.
int StageOf(const Variant& stage) {
    const std::int32_t n = VariantToLong(stage, -1);
    return n >= 1 && n <= MAX_NUM_STAGES ? n : -1;
}

}  // namespace

// A save writes the defaults of the counts and flags left Null.
HRESULT Cycle::Transfer(TableCursorBase* cursor, bool save) {
    if (save) {
        Variant* c = Columns();
        auto fill = [this, c](int i, const Variant& value) {
            if (c[i].IsNull()) PutField(c[i], value, vtEmpty);
        };
        // false as the column stores it: the storage library does not write a
        // boolean Variant into a number column, which failed the whole save.
        fill(kSkipHolidays, Variant(std::int16_t{0}));
        fill(kNumStages, Variant(std::int32_t{1}));
        for (int stage = 0; stage < MAX_NUM_STAGES; ++stage) {
            fill(kFirstStage + kStageWidth * stage + kReadyDays, Variant(std::int32_t{0}));
            fill(kFirstStage + kStageWidth * stage + kStaleDays, Variant(std::int32_t{0}));
        }
        for (int i = kHolidayDefID; i <= kHoldStatus; ++i) fill(i, Variant(std::int32_t{0}));
    }
    const HRESULT hr = TransferColumns(cursor, save);
    if (!save && com::Succeeded(hr) && periods_) periods_->SetParentKey(Uid());
    return hr;
}

int Cycle::StageColumn(const Variant& stage, int offset) {
    const int n = StageOf(stage);
    return n == -1 ? -1 : kFirstStage + kStageWidth * (n - 1) + offset;
}

HRESULT Cycle::get_StageName(const Variant& index, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kStageName);
    return c == -1 ? DBO_E_BADSTAGENUM : GetField(Columns()[c], out);
}
HRESULT Cycle::put_StageName(const Variant& index, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kStageName);
    return c == -1 ? DBO_E_BADSTAGENUM : PutField(Columns()[c], value, vtEmpty);
}
HRESULT Cycle::get_ReadyDays(const Variant& index, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kReadyDays);
    return c == -1 ? DBO_E_BADSTAGENUM : GetField(Columns()[c], out);
}
HRESULT Cycle::put_ReadyDays(const Variant& index, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kReadyDays);
    return c == -1 ? DBO_E_BADSTAGENUM : PutField(Columns()[c], value, vtEmpty);
}
HRESULT Cycle::get_StaleDays(const Variant& index, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kStaleDays);
    return c == -1 ? DBO_E_BADSTAGENUM : GetField(Columns()[c], out);
}
HRESULT Cycle::put_StaleDays(const Variant& index, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const int c = StageColumn(index, kStaleDays);
    return c == -1 ? DBO_E_BADSTAGENUM : PutField(Columns()[c], value, vtEmpty);
}

// ---- periods

bool CyclePeriod::SetKey(std::int32_t parentKey, const Variant& key) {
    keyCycle_ = parentKey;
    keyDateEnd_ = VariantToDate(key, -1.0);
    return true;
}

HRESULT CyclePeriod::Transfer(TableCursorBase* cursor, bool save) {
    if (save) {
        Variant* c = Columns();
        for (int i = kStageStatus2; i < kPeriodColumns; ++i)
            if (c[i].IsNull()) PutField(c[i], Variant(std::int32_t{0}), vtEmpty);
    }
    return TransferColumns(cursor, save);
}

// The cuts of the period's key (an iterated period has none: every cut).
HRESULT CyclePeriod::GetCycleCuts(ICycleCuts** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr =
        GetChild(&cuts_, &d, [this](CycleCuts& c) { c.SetItemsCycleidDate(keyCycle_, keyDateEnd_); });
    if (com::Succeeded(hr)) *out = static_cast<CycleCuts*>(d);
    return hr;
}

// Stage 1's status is the period's Status.
HRESULT CyclePeriod::get_StageStatus(const Variant& index, Variant* out) {
    if (!Linked()) return DBO_E_NOTSET;
    const int n = StageOf(index);
    if (n == -1) return DBO_E_BADSTAGENUM;
    return GetField(Columns()[n == 1 ? kStatus : kStageStatus2 + n - 2], out);
}
HRESULT CyclePeriod::put_StageStatus(const Variant& index, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const int n = StageOf(index);
    if (n == -1) return DBO_E_BADSTAGENUM;
    return PutField(Columns()[n == 1 ? kStatus : kStageStatus2 + n - 2], value, vtEmpty);
}

HRESULT CyclePeriods::get_ItemByDateEnd(double dateEnd, ICyclePeriod** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (dateEnd == -1.0 || ParentKey() == -1) return SetLastResult(*this, DBO_E_FAIL);
    const std::int32_t cycle = ParentKey();
    return ItemByWholeKey<CyclePeriod>(*this, out, [&](CyclePeriod& p) {
        p.SetCycleDateEnd(cycle, dateEnd);
        return true;
    });
}

// Found by its cycle and end date alone.
HRESULT CyclePeriods::get_ItemByCycleIDDateRange(std::int32_t cycle, double dateStart, double dateEnd,
                                                 ICyclePeriod** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    return ItemByWholeKey<CyclePeriod>(*this, out, [&](CyclePeriod& p) {
        p.SetCycleDateRange(cycle, dateStart, dateEnd);
        return true;
    });
}

}  // namespace tessor
