// Channel cuts, their header lines and data cuts: keys, selections and the
// child collections that follow a loaded row.
#include "dataobjects/entities/Cuts.gen.h"

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/ChannelsRules.h"

namespace tessor {

namespace {

template <class R>
std::unique_ptr<TableCursorBase> Cursor(std::unique_ptr<R> table) {
    return std::make_unique<TableCursor<R>>(std::move(table));
}

}  // namespace

// ---- ChannelCut

HRESULT ChannelCut::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    Variant* c = Columns();
    if (save) return MoveColumns(t, c, ChannelCutRecordColumns::kCount, true);  // the uid is the row's own ccid
    MoveColumns(t, c, ChannelCutRecordColumns::kCount, false);
    SetUid(VariantArgToLong(c[ChannelCutRecordColumns::ccid]));
    if (headers_) headers_->SetParentKey(Uid());
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> ChannelCut::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelCutRecord> table = OpenTableRecord<ChannelCutRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindWhere(*table, "ccid = ?", {Uid()}) != 0;
    return Cursor(std::move(table));
}

HRESULT ChannelCut::get_ChanCutHdrs(IChanCutHdrs** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&headers_, &d, [this](ChanCutHdrs& h) { h.SetParentKey(Uid()); });
    if (com::Succeeded(hr)) *out = static_cast<IChanCutHdrs*>(static_cast<ChanCutHdrs*>(d));
    return hr;
}

void ChannelCuts::SetRecorderChannel(std::int32_t recorder, std::int32_t channel) {
    recorder_ = recorder;
    channel_ = channel;
    dataCut_ = -1;
    start_ = end_ = -1.0;
}

void ChannelCuts::SetDataCut(std::int32_t dataCut) {
    dataCut_ = dataCut;
    start_ = end_ = -1.0;
}

void ChannelCuts::SetRecorderChannelRange(std::int32_t recorder, std::int32_t channel, double start, double end) {
    recorder_ = recorder;
    channel_ = channel;
    start_ = start;
    end_ = end;
}

std::unique_ptr<TableCursorBase> ChannelCuts::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChannelCutRecord> table = OpenTableRecord<ChannelCutRecord>(*this, mode);
    if (!table) return nullptr;
    if (dataCut_ != -1) {
        *found = TableFindWhere(*table, "dcid = ? order by datestart, channel", {dataCut_}) != 0;
    } else if (recorder_ == -1 || channel_ == -1) {
        // Nothing selects until a setter names a recorder and channel or a data cut.
        return nullptr;
    } else if (start_ != -1.0) {
        // Cuts wholly inside the range.
        *found = TableFindWhere(*table,
                                "rid = ? AND channel = ? AND datestart >= ? AND dateend <= ? order by datestart",
                                {recorder_, channel_, FindValue::OleDate(start_), FindValue::OleDate(end_)}) != 0;
    } else {
        *found = TableFindWhere(*table, "rid = ? AND channel = ? order by datestart", {recorder_, channel_}) != 0;
    }
    return Cursor(std::move(table));
}

// ---- ChanCutHdr

HRESULT ChanCutHdr::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    Variant* c = Columns();
    if (save) {
        c[ChanCutHdrRecordColumns::ccid] = Variant(Uid());
        return MoveColumns(t, c, ChanCutHdrRecordColumns::kCount, true);
    }
    MoveColumns(t, c, ChanCutHdrRecordColumns::kCount, false);
    // Every line of one channel cut shares its ccid as uid. The row's own key
    // is kept, so a line an iterator loaded can be edited too.
    SetUid(VariantArgToLong(c[ChanCutHdrRecordColumns::ccid]));
    keyCut_ = Uid();
    keyLine_ = VariantArgToLong(c[ChanCutHdrRecordColumns::num]);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> ChanCutHdr::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyCut_ == -1 || keyLine_ == -1) return nullptr;
    std::unique_ptr<ChanCutHdrRecord> table = OpenTableRecord<ChanCutHdrRecord>(*this, mode);
    if (!table) return nullptr;
    *found = TableFindWhere(*table, "ccid = ? AND num = ?", {keyCut_, keyLine_}) != 0;
    return Cursor(std::move(table));
}

std::unique_ptr<TableCursorBase> ChanCutHdrs::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<ChanCutHdrRecord> table = OpenTableRecord<ChanCutHdrRecord>(*this, mode);
    if (!table) return nullptr;
    if (ParentKey() == -1)
        *found = table->all() && table->can_get();
    else
        *found = TableFindWhere(*table, "ccid = ? order by num", {ParentKey()}) != 0;
    return Cursor(std::move(table));
}

// The index is the line number within the collection's channel cut.
HRESULT ChanCutHdrs::get_Item(const Variant& index, IChanCutHdr** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t line = VariantToLong(index, -1);
    if (line == -1) return SetLastResult(*this, DBO_E_BADVALUE);
    HRESULT hr = com::S_OK;
    com::Ptr<ChanCutHdr> item = NewItem<ChanCutHdr>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    item->SetHeaderKey(ParentKey(), line);
    return LoadItem(*this, std::move(item), out);
}

// ---- DataCut

HRESULT DataCut::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t) return DBO_E_FAIL;
    Variant* c = Columns();
    if (save) {
        const std::int32_t rid = Uid();
        if (!t->set(DataCutRecordColumns::rid, SL_C_SLONG, &rid)) return DBO_E_NOTUPDATED;
        c[DataCutRecordColumns::rid] = Variant(rid);
        return MoveColumns(t, c, DataCutRecordColumns::kCount, true);
    }
    std::int32_t rid = -1;
    t->get(DataCutRecordColumns::rid, SL_C_SLONG, &rid);
    SetUid(rid);  // a data cut's uid is its recorder id
    MoveColumns(t, c, DataCutRecordColumns::kCount, false);
    // Reopened by its own dcid, also when an iterator loaded it.
    keyCut_ = VariantArgToLong(c[DataCutRecordColumns::dcid]);
    if (cuts_) cuts_->SetDataCut(keyCut_);
    SetLoaded(true);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> DataCut::OpenCursor(int mode, bool* found) {
    *found = false;
    if (keyCut_ == -1 && (keyRecorder_ == -1 || keyStart_ == -1.0)) return nullptr;
    std::unique_ptr<DataCutRecord> table = OpenTableRecord<DataCutRecord>(*this, mode);
    if (!table) return nullptr;
    if (keyCut_ == -1)
        *found = TableFindWhere(*table, "rid = ? AND datestart = ?", {keyRecorder_, FindValue::OleDate(keyStart_)}) != 0;
    else
        *found = TableFindWhere(*table, "dcid = ?", {keyCut_}) != 0;
    return Cursor(std::move(table));
}

bool DataCut::SetKey(std::int32_t parentKey, const Variant& key) {
    keyRecorder_ = parentKey;
    keyCut_ = VariantToLong(key, -1);
    return DboRecord::SetKey(parentKey, Variant(Uid()));
}

HRESULT DataCut::get_ChannelCuts(IChannelCuts** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr =
        GetChild(&cuts_, &d,
                 [this](ChannelCuts& c) { c.SetDataCut(VariantArgToLong(Columns()[DataCutRecordColumns::dcid])); });
    if (com::Succeeded(hr)) *out = static_cast<IChannelCuts*>(static_cast<ChannelCuts*>(d));
    return hr;
}

std::unique_ptr<TableCursorBase> DataCuts::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<DataCutRecord> table = OpenTableRecord<DataCutRecord>(*this, mode);
    if (!table) return nullptr;
    if (cycleCut_ != -1)
        *found = TableFindWhere(*table, "cyccutid = ? order by datestart", {cycleCut_}) != 0;
    else if (unassigned_)
        *found = TableFindWhere(*table,
                                "rid = ? and (cyccutid < 1 or cyccutid not in (select cyccutid from cyclecut "
                                "where rid = ?)) order by datestart",
                                {ParentKey(), ParentKey()}) != 0;
    else if (ParentKey() == -1)
        *found = table->all() && table->can_get();
    else
        *found = TableFindWhere(*table, "rid = ? order by datestart", {ParentKey()}) != 0;
    return Cursor(std::move(table));
}

HRESULT DataCuts::get_ItemByRecorderIDDateStart(const Variant& RID, double DateStart, IDataCut** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t rid = VariantToLong(RID, -1);
    if (rid == -1 || DateStart == -1.0) return SetLastResult(*this, DBO_E_FAIL);
    HRESULT hr = com::S_OK;
    com::Ptr<DataCut> item = NewItem<DataCut>(*this, &hr);
    if (!item) return SetLastResult(*this, hr);
    item->SetRecorderDateStart(rid, DateStart);
    return LoadItem(*this, std::move(item), out);
}

}  // namespace tessor
