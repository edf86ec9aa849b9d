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
