/*
 * Hands out the engine's collections as COM objects, either straight from the getters or through a
 * dispatch id. Cached getters keep one object per class in a slot the engine owns and add a
 * reference for the caller, while fresh and filtered ones pass a new object on and keep nothing.
 * The makers and selectors are looked up by enum, so this code never handles the concrete classes.
 * Results are stored as the engine's last result on the way out, except that a null out pointer is
 * answered with E_POINTER before anything is stored.
 */
#include "dataobjects/core/EngineCollections.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "dataobjects/core/ConfigurationInterface.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/DispatchVariant.h"
#include "dataobjects/core/Session.h"

namespace tessor {

#include "dataobjects/core/EngineGetters.gen.inc"

std::span<const EngineGetter> EngineGetters() {
    return kGetters;
}

// The engine stores hr as it came, and only the returned value is flattened: S_FALSE is kept as 1
// but answered as S_OK under SimpleSuccessResult.
HRESULT GetterResult(DataEngine* engine, HRESULT hr) {
    if (!engine) return hr;
    engine->StoreLastResult(hr);
    return engine->SimpleSuccessResult() && hr > 0 ? com::S_OK : hr;
}

std::span<const com::DispatchMember> CollectionGetterMembers() {
    return kGetterMembers;
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::InvokeCollectionGetter(com::DISPID id, std::uint16_t flags,
                                                          const com::DispParams& params, Variant* result) {
    // An id below the base turns into a huge unsigned index, so the one comparison below rejects
    // ids on both sides: 1000 gives 0, while 999 wraps round and is not found.
    const size_t index = static_cast<size_t>(id - kCollectionGetterDispidBase);
    if (index >= std::size(kGetters) || !(flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)))
        return com::DISP_E_MEMBERNOTFOUND;
    IConfigurations* c = nullptr;
    com::IDispatch* other = nullptr;
    const HRESULT hr = CallGetter(index, params, &other, &c);
    com::IDispatch* made = c ? static_cast<com::IDispatch*>(c) : other;
    // DispatchVariant adopts the reference the getter returned, so there is no Release on this
    // path; a caller that wants no result would leak the object without the other branch.
    if (result)
        *result = DispatchVariant(made);
    else if (made)
        made->Release();
    return hr;
}

template <class Base>
EngineCollectionsOf<Base>::~EngineCollectionsOf() {
    ReleaseConfigurations(configurations_);
    for (com::IDispatch*& slot : slots_)
        if (com::IDispatch* p = slot) {
            // The slot is emptied before Release, so anything that runs during the Release no
            // longer finds the pointer there.
            slot = nullptr;
            p->Release();
        }
}

template <class Base>
DataEngine* EngineCollectionsOf<Base>::Self() {
    return static_cast<DataEngine*>(this);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::Cached(EngineClass c, bool allRows, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // A reference to the slot, so the maker below writes the new object straight into it and the
    // slot keeps that first reference.
    com::IDispatch*& slot = slots_[static_cast<int>(c)];
    if (!slot) {
        // The parent key -1 stands for every row. It matters only on the call that makes the
        // object; later calls return the slot whatever allRows says.
        const std::int32_t all = -1;
        const HRESULT hr = EngineMakerOf(c)(Self(), allRows ? &all : nullptr, &slot);
        if (com::Failed(hr)) return GetterResult(Self(), hr);
    }
    slot->AddRef();
    *out = slot;
    return GetterResult(Self(), com::S_OK);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::Fresh(EngineClass c, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), EngineMakerOf(c)(Self(), nullptr, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::Select(EngineSelection s, const Variant* const* args, com::IDispatch** out) {
    // The selector stores the engine's last result itself, so its answer does not go through
    // GetterResult again.
    return EngineSelectorOf(s)(Self(), args, out);
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::GetPremises(com::IDispatch** out) {
    return Cached(EngineClass::Premises, true, out);
}

// get_CyclePeriods and get_CyclePeriodsByCycleAsc share one collection; the
// second orders it by cycle name from then on.
template <class Base>
HRESULT EngineCollectionsOf<Base>::get_CyclePeriodsByCycleAsc(com::IDispatch** out) {
    const HRESULT hr = Cached(EngineClass::CyclePeriods, true, out);
    // Runs only on success, when out is known to be non-null and set. The order changes for
    // holders of the shared collection too.
    if (com::Succeeded(hr)) OrderCyclePeriodsByCycleName(*out);
    return hr;
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_MeteredReads(const Variant& v_rid, com::IDispatch** out) {
    // No entity: the engine's collection of every read; an entity: a new one of its reads.
    const std::int32_t entity = VariantToLong(v_rid, -1);
    // -1 is also the fallback given to VariantToLong, so an explicit -1 takes the same path as no
    // entity.
    if (entity == -1) return Cached(EngineClass::MeteredReads, true, out);
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), EngineMakerOf(EngineClass::MeteredReads)(Self(), &entity, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_Configurations(IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return GetterResult(Self(), EngineConfigurations(Self(), configurations_, out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByName(const Variant& v_name, IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(v_name);
    // Unlike a null out, a name that does not convert is recorded as the engine's last result.
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    ConfigurationSelection selection{ConfigurationSelection::By::Name, std::move(*name)};
    return GetterResult(Self(), SelectConfigurations(Self(), std::move(selection), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByNameMinid(const Variant& var_name, const Variant& var_minid,
                                                                 IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(var_name);
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    const std::int32_t minid = VariantToLong(var_minid, -1);
    // The third value is a minid here and a majid in the next getter; the By tag alone tells them
    // apart, so tag and number must change together.
    ConfigurationSelection selection{ConfigurationSelection::By::NameMinid, std::move(*name), minid};
    return GetterResult(Self(), SelectConfigurations(Self(), std::move(selection), out));
}

template <class Base>
HRESULT EngineCollectionsOf<Base>::get_ConfigurationsByNameMajid(const Variant& var_name, const Variant& var_majid,
                                                                 IConfigurations** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::optional<std::string> name = VariantToString(var_name);
    if (!name) return GetterResult(Self(), DBO_E_BADVALUE);
    const std::int32_t majid = VariantToLong(var_majid, -1);
    ConfigurationSelection selection{ConfigurationSelection::By::NameMajid, std::move(*name), majid};
    return GetterResult(Self(), SelectConfigurations(Self(), std::move(selection), out));
}

// The member bodies are visible only in this source, so another Base would need its own
// instantiation here to link.
template class EngineCollectionsOf<IDataEngine>;

}  // namespace tessor
