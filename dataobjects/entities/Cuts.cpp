// Channel cuts, their header lines and data cuts: the transfers, keys and
// lookups by number the schema leaves to code.
#include "dataobjects/entities/Cuts.gen.h"

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/ChannelsRules.h"

namespace tessor {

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

bool DataCut::SetKey(std::int32_t parentKey, const Variant& key) {
    keyRecorder_ = parentKey;
    keyCut_ = VariantToLong(key, -1);
    return DboRecord::SetKey(parentKey, Variant(Uid()));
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
