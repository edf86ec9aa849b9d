// The cycle-cut classes' departures: a cut found by its id, by recorder and
// end date, or as the recorder's latest before a date; stale cuts; cycle
// channels by cut or by recorder, end date and channel, whose properties
// order the table's columns differently.
#include "dataobjects/entities/CycleCuts.gen.h"

#include <iterator>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/ValWarnings.gen.h"

namespace tessor {

namespace {

constexpr int kCutId = CycleCutRecordColumns::cyccutid;

}  // namespace

// ---- cycle cuts

bool CycleCut::SetKey(std::int32_t parentKey, const Variant& key) {
    if (key.Type() != vtDate && key.Type() != vtDouble) return false;
    keyRecorder_ = parentKey;
    keyCut_ = -1;
    keyDateEnd_ = key.ToDouble();
    previous_ = false;
    SetLoaded(false);
    return DboRecord::SetKey(parentKey, Variant(Uid()));
}

std::unique_ptr<TableCursorBase> CycleCut::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyCut_ == -1 && (keyRecorder_ == -1 || keyDateEnd_ == -1.0)) return nullptr;
    std::unique_ptr<CycleCutRecord> table = OpenTableRecord<CycleCutRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyCut_ != -1)
        *found = TableFindWhere(*table, "cyccutid = ?", {keyCut_}) != 0;
    else if (previous_)
        *found = TableFindWhere(*table,
                                FormatCondition("rid = ? and dateend < %_T_S_TS_ODT order by dateend desc", keyDateEnd_).c_str(),
                                {keyRecorder_}) != 0;
    else
        *found = TableFindWhere(*table, FormatCondition("rid = ? and dateend = %_T_S_TS_ODT", keyDateEnd_).c_str(),
                                {keyRecorder_}) != 0;
    return std::make_unique<TableCursor<CycleCutRecord>>(std::move(table));
}

// A load learns the cut id, so an iterated cut can be edited and its children follow it.
HRESULT CycleCut::Transfer(TableCursorBase* cursor, bool save) {
    const HRESULT hr = TransferColumns(cursor, save);
    if (save || com::Failed(hr)) return hr;
    keyCut_ = VariantToLong(Columns()[kCutId], -1);
    if (dataCuts_) dataCuts_->SetCycleCut(keyCut_);
    if (channels_) channels_->SetCycleCut(keyCut_);
    return hr;
}

HRESULT CycleCut::get_CycleChannelByChannel(const Variant& channel, ICycleChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t c = static_cast<std::int16_t>(VariantToLong(channel, -1));
    const std::int32_t cut = keyCut_;
    return ItemByWholeKey<CycleChannel>(*this, out, [&](CycleChannel& ch) {
        ch.SetCutChannel(cut, c);
        return true;
    });
}

std::unique_ptr<TableCursorBase> CycleCuts::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<CycleCutRecord> table = OpenTableRecord<CycleCutRecord>(*this, mode);
    if (!table) return nullptr;
    if (stale_ != -1.0)
        *found = TableFindWhere(*table, FormatCondition("dateend < %_T_S_TS_ODT and not (datestartneedexp is null) and "
                                                  "not (dateendneedexp is null) order by rid, dateend",
                                                  stale_)
                                            .c_str()) != 0;
    else if (ParentKey() != -1)
        *found = TableFindWhere(*table, "rid = ? order by rid, dateend", {ParentKey()}) != 0;
    else if (cycle_ != -1 && date_ != -1.0)
        *found = TableFindWhere(*table,
                                FormatCondition("cycleid = ? and dateend = %_T_S_TS_ODT order by rid, dateend", date_).c_str(),
                                {cycle_}) != 0;
    else
        *found = TableFindWhere(*table, "1 = 1 order by rid, dateend") != 0;
    return std::make_unique<TableCursor<CycleCutRecord>>(std::move(table));
}

HRESULT CycleCuts::SetItemsCycleidDate(std::int32_t cycle, double endDate) {
    if (!Linked()) return DBO_E_NOTSET;
    cycle_ = cycle;
    date_ = endDate;
    return com::S_OK;
}

HRESULT CycleCuts::get_ItemByCycleCutID(const Variant& index, ICycleCut** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t cut = VariantToLong(index, -1);
    if (cut == -1) return SetLastResult(*this, DBO_E_FAIL);
    return ItemByWholeKey<CycleCut>(*this, out, [&](CycleCut& c) {
        c.SetCutID(cut);
        return true;
    });
}

HRESULT CycleCuts::get_ItemByRIDDateEnd(const Variant& rid, const Variant& dateEnd, ICycleCut** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t recorder = VariantToLong(rid, -1);
    const double end = VariantToDate(dateEnd, -1.0);
    if (recorder == -1 || end == -1.0) return SetLastResult(*this, DBO_E_FAIL);
    return ItemByWholeKey<CycleCut>(*this, out, [&](CycleCut& c) {
        c.SetRecorderDateEnd(recorder, end);
        return true;
    });
}

// ---- cycle channels

// The properties take the table's columns in their own order; the uid is not touched.
HRESULT CycleChannel::Transfer(TableCursorBase* cursor, bool save) {
    using Column = CycleChannelRecordColumns;
    static constexpr unsigned short kColumnOf[] = {Column::rid,      Column::channel, Column::dateend,
                                                   Column::cyccutid, Column::total,   Column::allmissing};
    static_assert(std::size(kColumnOf) == Column::kCount);
    const HRESULT hr = MoveColumns(cursor ? cursor->table() : nullptr, Columns(), Column::kCount, save, kColumnOf);
    if (com::Succeeded(hr) && !save) SetLoaded(true);
    return hr;
}

std::unique_ptr<TableCursorBase> CycleChannel::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyCut_ == -1 && (keyRecorder_ == -1 || keyDateEnd_ == -1.0)) return nullptr;
    std::unique_ptr<CycleChannelRecord> table = OpenTableRecord<CycleChannelRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyCut_ == -1 && keyChannel_ == -1)
        *found = TableFindWhere(*table,
                                FormatCondition("rid = ? and dateend = %_T_S_TS_ODT order by rid, dateend, channel",
                                          keyDateEnd_).c_str(),
                                {keyRecorder_}) != 0;
    else if (keyCut_ == -1)
        *found = TableFindWhere(*table,
                                FormatCondition("rid = ? and dateend = %_T_S_TS_ODT and channel = ? order by rid, dateend, "
                                          "channel",
                                          keyDateEnd_).c_str(),
                                {keyRecorder_, keyChannel_}) != 0;
    else if (keyChannel_ == -1)
        *found = TableFindWhere(*table, "cyccutid = ? order by rid, dateend, channel", {keyCut_}) != 0;
    else
        *found = TableFindWhere(*table, "cyccutid = ? and channel = ? order by rid, dateend, channel",
                                {keyCut_, keyChannel_}) != 0;
    return std::make_unique<TableCursor<CycleChannelRecord>>(std::move(table));
}

std::unique_ptr<TableCursorBase> CycleChannels::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<CycleChannelRecord> table = OpenTableRecord<CycleChannelRecord>(*this, mode);
    if (!table) return nullptr;
    if (ParentKey() != -1 && dateEnd_ == -1.0)
        *found = TableFindWhere(*table, "rid = ? order by rid, dateend, channel", {ParentKey()}) != 0;
    else if (ParentKey() != -1)
        *found = TableFindWhere(*table,
                                FormatCondition("rid = ? and dateend = %_T_S_TS_ODT order by rid, dateend, channel", dateEnd_)
                                    .c_str(),
                                {ParentKey()}) != 0;
    else if (cut_ == -1)
        *found = TableFindWhere(*table, "1 = 1 order by rid, dateend, channel") != 0;
    else
        *found = TableFindWhere(*table, "cyccutid = ? order by rid, dateend, channel", {cut_}) != 0;
    return std::make_unique<TableCursor<CycleChannelRecord>>(std::move(table));
}

HRESULT CycleChannels::get_ItemByRIDDateEndChannel(const Variant& rid, const Variant& dateEnd, const Variant& channel,
                                                   ICycleChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t recorder = VariantToLong(rid, -1);
    const double end = VariantToDate(dateEnd, -1.0);
    const std::int32_t c = VariantToLong(channel, -1);
    if (recorder == -1 || end == -1.0 || c == -1) return SetLastResult(*this, DBO_E_FAIL);
    return ItemByWholeKey<CycleChannel>(*this, out, [&](CycleChannel& ch) {
        ch.SetRecorderDateChannel(recorder, end, c);
        return true;
    });
}

}  // namespace tessor
