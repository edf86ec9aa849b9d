// The hand-written departures of the test-only family.
#include "dataobjects/entities/tests/GenItems.gen.h"

#include "dataobjects/core/Query.h"

namespace gentest {

// Lists the items of this item's group, itself included. GetChild works on siblings_ and has the
// callback set the group as the parent key. An item without a group passes -1.
HRESULT GenItem::get_Siblings(IGenItems** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    com::IDispatch* d = nullptr;
    const HRESULT hr = GetChild(&siblings_, &d, [this](GenItems& c) {
        const Variant& group = Columns()[GenItemColumns::grp];
        c.SetParentKey(group.IsEmpty() || group.IsNull() ? -1 : group.ToInt32());
    });
    *out = static_cast<IGenItems*>(d);
    return hr;
}

// Multiplies the stored amount in a local copy, so the column stays as it is: 3.5 with factor 2
// and times 2 gives 14. A null amount counts as 0, and times of zero or less returns the amount
// unscaled.
HRESULT GenItem::Scale(double factor, std::int32_t times, double* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return tessor::DBO_E_NOTSET;
    if (!Loaded()) return tessor::SetLastResult(*this, tessor::DBO_E_NOTSET);
    const Variant& stored = Columns()[GenItemColumns::amount];
    double amount = stored.IsEmpty() || stored.IsNull() ? 0.0 : stored.ToDouble();
    for (std::int32_t i = 0; i < times; ++i) amount *= factor;
    *out = amount;
    return tessor::SetLastResult(*this, com::S_OK);
}

// Keeps the parent key for this class before the base class handles the whole key.
bool GenNote::SetKey(std::int32_t parentKey, const Variant& key) {
    noteParent_ = parentKey;
    return DboRecord::SetKey(parentKey, key);
}

// Sets the text to select by; it needs an engine link.
HRESULT GenNotes::SelectBody(const std::string& text) {
    if (!Linked()) return tessor::DBO_E_NOTSET;
    SetBody(text);
    return tessor::SetLastResult(*this, com::S_OK);
}

}  // namespace gentest
