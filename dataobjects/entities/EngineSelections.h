#pragma once
// How the entity layer makes the engine's classes and selections for its
// getters (EngineClasses.gen.cpp, generated from the engine's getter table,
// and EngineSelections.cpp, the selections written by hand).
#include <cstdint>

#include "dataobjects/core/EngineCollections.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// A new T linked to the engine into out; its parent key set when one is given.
template <class T>
HRESULT MakeForEngine(DataEngine* engine, const std::int32_t* parentKey, com::IDispatch** out) {
    T* local = nullptr;
    const HRESULT hr = CreateChild<T>(engine, &local, out);
    if constexpr (requires { local->SetParentKey(std::int32_t{}); }) {
        if (com::Succeeded(hr) && parentKey) local->SetParentKey(*parentKey);
    }
    ReleaseSlot(local);
    return hr;
}

// A new collection T into out (every row first when allRows), then selected;
// the engine's last result stored.
template <class T, class F>
HRESULT SelectNew(DataEngine* engine, bool allRows, com::IDispatch** out, F select) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    T* local = nullptr;
    const HRESULT hr = CreateChild<T>(engine, &local, out);
    if (com::Succeeded(hr)) {
        if (allRows) local->SetParentKey(-1);
        select(*local);
    }
    ReleaseSlot(local);
    return GetterResult(engine, hr);
}

}  // namespace tessor
