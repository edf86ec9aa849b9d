#pragma once
// What the interval-data members of recorders and accounts share: a new
// IntervalDays collection, and a walk over a collection's items.
//
//   HRESULT hr = NewIntervalDays(engine, -1, key, start, end, -99, 0, out);   // the creator's answer
//   hr = WalkItems<IChannel>(channels, [&](IChannel* c) { ...; return com::S_OK; });
#include <functional>

#include "dataobjects/core/Results.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "platform/com/Com.h"

namespace tessor {

// A collection of its own for every call (one loads its channel table once),
// initialised for the account or recorder key and range; the answer is the
// child creator's, whatever the initialisation finds. recorderRead: the
// recorder's dictionary row was read within the engine's current call.
inline HRESULT NewIntervalDays(DataEngine* engine, std::int32_t accountId, std::int32_t recorderKey, double start,
                               double end, std::int32_t locale, std::int32_t channelMode, IIntervalDays** out,
                               bool recorderRead = false) {
    IntervalDays* days = nullptr;
    const HRESULT hr = CreateChild<IntervalDays>(engine, &days, nullptr);
    if (com::Failed(hr)) {
        ReleaseSlot(days);
        return hr;
    }
    days->Init(accountId, recorderKey, start, end, locale, channelMode);
    days->RecorderRowRead(recorderRead);
    *out = days;
    return hr;
}

// Walks a collection's items with a new iterator (Begin(1) ... End), calling
// `each` on every item as interface Item; the first failing step, or answer
// of `each`, ends the walk with its result, else S_OK.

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
