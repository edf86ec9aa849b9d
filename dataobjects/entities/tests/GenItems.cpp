// The hand-written departures of the test-only family.
#include "dataobjects/entities/tests/GenItems.gen.h"

#include "dataobjects/core/Query.h"

namespace gentest {

HRESULT GenItem::get_Siblings(IGenItems** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&siblings_, &d, [this](GenItems& c) {
        c.SetParentKey(Columns()[1].IsEmpty() || Columns()[1].IsNull() ? -1 : Columns()[1].ToInt32());
    });
    *out = static_cast<IGenItems*>(d);
    return hr;
}

HRESULT GenItem::get_Notes(IGenNotes** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&notes_, &d, [this](GenNotes& c) { c.SetParentKey(Uid()); }, true);
    *out = static_cast<IGenNotes*>(d);
    return hr;
}

HRESULT GenItem::Scale(double factor, std::int32_t times, double* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return tessor::DBO_E_NOTSET;
    if (!Loaded()) return tessor::SetLastResult(*this, tessor::DBO_E_NOTSET);
    double amount = Columns()[3].IsEmpty() || Columns()[3].IsNull() ? 0.0 : Columns()[3].ToDouble();
    for (std::int32_t i = 0; i < times; ++i) amount *= factor;
    *out = amount;
    return tessor::SetLastResult(*this, com::S_OK);
}

bool GenNote::SetKey(std::int32_t parentKey, const Variant& key) {
    noteParent_ = parentKey;
    return DboRecord::SetKey(parentKey, key);
}

// A note is found by its id within its item (when the collection had one).
std::unique_ptr<tessor::TableCursorBase> GenNote::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1) return nullptr;
    std::unique_ptr<GenNoteRecord> table = tessor::OpenTableRecord<GenNoteRecord>(*this, mode);
    if (!table) return nullptr;
    if (noteParent_ == -1)
        *found = tessor::TableFindByKey(*table, {Uid()}) != 0;
    else
        *found = tessor::TableFindWhere(*table, "nid = ? and uid = ?", {Uid(), noteParent_}) != 0;
    return std::make_unique<tessor::TableCursor<GenNoteRecord>>(std::move(table));
}

std::unique_ptr<tessor::TableCursorBase> GenNotes::OpenCursor(int mode, bool* found) {
    *found = false;
    std::unique_ptr<GenNoteRecord> table = tessor::OpenTableRecord<GenNoteRecord>(*this, mode);
    if (!table) return nullptr;
    if (!body_.empty())
        *found = tessor::TableFindWhere(*table, "body = ? order by nid", {body_}) != 0;
    else if (ParentKey() != -1)
        *found = tessor::TableFindWhere(*table, "uid = ? order by nid", {ParentKey()}) != 0;
    else
        *found = tessor::TableFindWhere(*table, "1 = 1 order by nid") != 0;
    return std::make_unique<tessor::TableCursor<GenNoteRecord>>(std::move(table));
}

HRESULT GenNotes::SelectBody(const std::string& text) {
    if (!Linked()) return tessor::DBO_E_NOTSET;
    SetBody(text);
    return tessor::SetLastResult(*this, com::S_OK);
}

}  // namespace gentest
