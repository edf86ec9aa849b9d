// The statistics classes' departures: a statistic's result rows and their
// deletion (each statement answering the database's failure), and the
// result rows' own insert cursors.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/Statistics.gen.h"

namespace tessor {

namespace {

constexpr unsigned short kStatisticColumns = StatisticRecordColumns::kCount,
                         kDetailColumns = StatDetailRecordColumns::kEveryVersion,
                         kInfoColumns = StatInfoRecordColumns::kEveryVersion;

template <class T>
std::unique_ptr<TableCursorBase> InsertRows(const DboLink& link, int mode) {
    std::unique_ptr<T> table = OpenTableRecord<T>(link, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<T>>(std::move(table));
}

}  // namespace

// ---- Statistic

// Every column as it stands: a changed StatID is the statid saved.
HRESULT Statistic::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), kStatisticColumns, save);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[StatisticRecordColumns::statid], -1));
    if (!save) SetLoaded(true);
    return com::S_OK;
}

// A new collection on every call, of this statistic's info rows.
HRESULT Statistic::get_StatInfos(IStatInfos** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    StatInfos* infos = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = CreateChild<StatInfos>(engine, &infos, &d);
    if (com::Failed(hr)) {
        ReleaseSlot(infos);
        return SetLastResult(*this, hr);
    }
    infos->SetStatID(Uid());
    ReleaseSlot(infos);
    *out = static_cast<IStatInfos*>(d);
    return com::S_OK;
}

// The details, events and infos of the statistic, in that order. Each runs
// whatever the one before did: a database without one of the tables (older
// ones have no StatEvent) still loses the rows of the others. A refusal goes
// to the engine's log only.
HRESULT Statistic::DeleteResults() {
    if (!Linked()) return DBO_E_NOTSET;
    const Variant& id = Columns()[StatisticRecordColumns::statid];
    if (id.IsEmpty() || id.IsNull()) return com::S_OK;
    const std::int32_t statid = VariantToLong(id, -1);
    if (statid == -1) return com::S_OK;
    for (const char* sql : {"DELETE FROM StatDetail WHERE statid = ?", "DELETE FROM StatEvent WHERE statid = ?",
                            "DELETE FROM StatInfo WHERE statid = ?"})
        RunWithKey(*this, sql, statid);
    return com::S_OK;
}

HRESULT Statistic::ClearAllDetails() {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, RunWithKey(*this, "DELETE FROM StatDetail WHERE statid = ?", Uid()));
}

// ---- StatDetail, StatInfo

// TOUIndex and SeasInstance come with newer databases; below their version
// they are neither read nor written.
HRESULT StatDetail::Transfer(TableCursorBase* cursor, bool save) {
    HRESULT hr = TransferPlainColumns(cursor, Columns(), kDetailColumns, save);
    if (com::Succeeded(hr)) hr = TransferNewerColumns<StatDetailRecord>(cursor, Columns(), kDetailColumns, save, WhereMissing::Keep);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[StatDetailRecordColumns::statid], -1));
    oid_ = VariantToLong(Columns()[StatDetailRecordColumns::oid], -1);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> StatDetails::OpenInsertCursor(int mode) {
    return InsertRows<StatDetailRecord>(*this, mode);
}

// TOUIndex and IsDmd, as StatDetail's newer columns.
HRESULT StatInfo::Transfer(TableCursorBase* cursor, bool save) {
    HRESULT hr = TransferPlainColumns(cursor, Columns(), kInfoColumns, save);
    if (com::Succeeded(hr)) hr = TransferNewerColumns<StatInfoRecord>(cursor, Columns(), kInfoColumns, save, WhereMissing::Keep);
    if (com::Failed(hr)) return hr;
    SetUid(VariantToLong(Columns()[StatInfoRecordColumns::statid], -1));
    oid_ = VariantToLong(Columns()[StatInfoRecordColumns::oid], -1);
    if (!save) SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> StatInfos::OpenInsertCursor(int mode) {
    return InsertRows<StatInfoRecord>(*this, mode);
}

// ---- DataStream

}  // namespace tessor
