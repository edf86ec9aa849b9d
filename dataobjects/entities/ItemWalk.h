#pragma once
// Walks a collection's items with a new iterator (Begin(1) ... End), calling
// `each` on every item as interface Item; the first failing step, or answer
// of `each`, ends the walk with its result, else S_OK.
//
//   HRESULT hr = WalkItems<IChannel>(channels, [&](IChannel* c) { ...; return com::S_OK; });
#include <functional>

#include "dataobjects/core/Results.h"
#include "dataobjects/framework/DboIterator.h"
#include "platform/com/Com.h"

namespace tessor {

template <class Item, class Collection>
HRESULT WalkItems(Collection* collection, const std::function<HRESULT(Item*)>& each) {
    com::Ptr<IIterator> it;
    HRESULT hr = collection->get_NewIterator(it.Put());
    if (com::Failed(hr) || !it) return com::Failed(hr) ? hr : DBO_E_FAIL;
    hr = it->Begin(1);
    std::int32_t eof = 0;
    while (com::Succeeded(hr) && (hr = it->get_EOF(&eof)) == com::S_OK && !eof) {
        com::IDispatch* d = nullptr;
        if (com::Failed(hr = it->get_Item(&d)) || !d) {
            if (!d && com::Succeeded(hr)) hr = DBO_E_FAIL;
            break;
        }
        com::Ptr<Item> item = com::Ptr<com::IDispatch>::Attach(d).template As<Item>();
        if (!item) {
            hr = DBO_E_FAIL;
            break;
        }
        if (com::Failed(hr = each(item.Get()))) break;
        hr = it->MoveNext();
    }
    it->End();
    return com::Failed(hr) ? hr : com::S_OK;
}

}  // namespace tessor
