#pragma once
// The engine's getters of collections: cached ones (made on first request,
// the same object every time, all rows), fresh ones (a new object per call)
// and filtered ones (a new object per call, selected by the arguments), the
// calculation object and a recorder's previous cycle cut. A getter whose
// class has not landed answers E_NOTIMPL; EngineGetters() says which have.
#include <cstdint>
#include <span>
#include <string>

#include "dataobjects/core/EngineGetters.gen.h"
#include "dataobjects/core/Results.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

class DataEngine;
class Configurations;

enum class EngineGetterKind { Cached, Fresh, Filtered, Other };

struct EngineGetter {
    const char* name;
    EngineGetterKind kind;
    bool landed;  // false: answers E_NOTIMPL until its class comes
};

// Every getter of the interface, in its order.
std::span<const EngineGetter> EngineGetters();

// The getters' DISPIDs: the base plus their place in EngineGetters().
inline constexpr com::DISPID kCollectionGetterDispidBase = 1000;
// The getters' rows of the engine's member table, in interface order.
std::span<const com::DispatchMember> CollectionGetterMembers();

// Stores a getter's result as the engine's last result and answers it; a
// positive success reads as S_OK while SimpleSuccessResult is set.
HRESULT GetterResult(DataEngine* engine, HRESULT hr);

// How the entity layer makes the engine's classes (EngineClasses.gen.cpp
// there): a new object linked to the engine into out, its parent key set when
// one is given. The engine never sees the classes themselves.
using EngineMaker = HRESULT (*)(DataEngine* engine, const std::int32_t* parentKey, com::IDispatch** out);
EngineMaker EngineMakerOf(EngineClass c);
// A filtered getter's whole work over its arguments in call order, with the
// engine's last result stored.
using EngineSelector = HRESULT (*)(DataEngine* engine, const Variant* const* args, com::IDispatch** out);
EngineSelector EngineSelectorOf(EngineSelection s);
// Orders cycle periods by cycle name from then on.
void OrderCyclePeriodsByCycleName(com::IDispatch* periods);

// The getters over the engine's interface Base, with the engine's child slots
// (released with the engine).
template <class Base>
class EngineCollectionsOf : public Base {
public:
#include "dataobjects/core/EngineGetterMembers.gen.inc"

    // Not in the interface: the premises of every customer, cached like the
    // getters above.
    HRESULT GetPremises(com::IDispatch** out);

    // The dispatch side of the getters (property gets; a collection comes
    // back as an object).
    HRESULT InvokeCollectionGetter(com::DISPID id, std::uint16_t flags, const com::DispParams& params,
                                   Variant* result);

protected:
    EngineCollectionsOf() = default;
    ~EngineCollectionsOf();

private:
    DataEngine* Self();
    // Getter index's call with the dispatch arguments; the object comes out in
    // c for the configuration getters, else in other.
    HRESULT CallGetter(size_t index, const com::DispParams& params, com::IDispatch** other, IConfigurations** c);
    // The engine's one object of class c (made on first request, every row
    // first when allRows).
    HRESULT Cached(EngineClass c, bool allRows, com::IDispatch** out);
    // A new object of class c.
    HRESULT Fresh(EngineClass c, com::IDispatch** out);
    HRESULT Select(EngineSelection s, const Variant* const* args, com::IDispatch** out);
    Configurations* configurations_ = nullptr;
    com::IDispatch* slots_[kEngineClassCount] = {};
};

}  // namespace tessor
