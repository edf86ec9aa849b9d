#pragma once
// What the generated entity classes (gen/gen_entities.py) share: their member
// tables, the argument and result conversions of their dispatch side, and
// the description of each class the class table and the tests read.
//
// Threading: the generated classes are apartment objects; their counts are
// atomic (com::Counted) and their members take no lock, so callers serialise.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "dataobjects/core/TableRecord.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

class DataEngine;

namespace gen {

// One row of a generated class's member table.
using MemberInfo = com::DispatchMember;

// One generated class (a record or a collection).
struct ClassInfo {
    const char* name;
    com::Guid clsid;
    com::Guid iid;
    const char* collection;  // its type's collection name
    bool isCollection;
    const char* table;  // the table record class it opens
    const MemberInfo* members;  // the class's own dispatch names (a collection's beyond the template's)
    size_t memberCount;
    com::Ptr<com::IClassFactory> (*factory)(com::Module* module);
    // An object linked to the engine, as a parent makes it (IDispatch into out).
    HRESULT (*create)(DataEngine* engine, com::IDispatch** out);
    // Its table record on a connection, not opened; null when its table class is none.
    std::unique_ptr<TableRecord> (*makeTable)(SL_CONNECT* connection);
    // A collection's SetParentKey, on the object create made (null for a record).
    void (*setParentKey)(com::IDispatch* collection, std::int32_t key);
    // How far the test over every generated class goes: 0 not at all, 1 an
    // iterator begins, 2 a row is read and saved.
    int genericTest;
};

inline constexpr com::DISPID kNotPublished = -0x7fffffff;

// The template collection's names; NewIDs at newIds, unknown when that is kNotPublished.
HRESULT CollectionIdOfName(const std::string& name, com::DISPID newIds, com::DISPID* id);

// Argument i in call order into *out; a missing argument keeps *out (its
// default). DISP_E_TYPEMISMATCH when it does not convert.
HRESULT Arg(const com::DispParams& params, size_t i, std::int32_t* out);
HRESULT Arg(const com::DispParams& params, size_t i, std::int16_t* out);
HRESULT Arg(const com::DispParams& params, size_t i, double* out);
HRESULT Arg(const com::DispParams& params, size_t i, bool* out);
HRESULT Arg(const com::DispParams& params, size_t i, std::string* out);
HRESULT Arg(const com::DispParams& params, size_t i, Variant* out);
// The object an argument holds, not counted (null for none).
HRESULT Arg(const com::DispParams& params, size_t i, com::IDispatch** out);
HRESULT DateArg(const com::DispParams& params, size_t i, double* out);

// The result of a member into *result (empty on failure); a dispatch result
// is adopted, so it is released when there is no result to hold it.
template <class T>
void Give(Variant* result, HRESULT hr, const T& value) {
    if (result) *result = com::Succeeded(hr) ? Variant(value) : Variant();
}
void Give(Variant* result, HRESULT hr, com::IDispatch* value);
void GiveDate(Variant* result, HRESULT hr, double value);

template <class T>
com::Ptr<com::IClassFactory> MakeFactory(com::Module* module) {
    return com::Ptr<com::IClassFactory>(com::Counted<com::ClassFactoryImpl<T>>::Create(module));
}

// Null for a table class that is no table record made from a connection alone
// (the dictionary's tables).
template <class T>
std::unique_ptr<TableRecord> MakeTable(SL_CONNECT* connection) {
    if constexpr (std::is_base_of_v<TableRecord, T> && std::is_constructible_v<T, SL_CONNECT*>)
        return std::make_unique<T>(connection);
    else
        return nullptr;
}

template <class T, class Itf>
void SetParentOf(com::IDispatch* collection, std::int32_t key) {
    static_cast<T*>(static_cast<Itf*>(collection))->SetParentKey(key);
}

template <class T>
HRESULT MakeObject(DataEngine* engine, com::IDispatch** out) {
    T* slot = nullptr;
    const HRESULT hr = CreateChild<T>(engine, &slot, out);
    ReleaseSlot(slot);
    return hr;
}

// Every generated class of the module, records and collections.
std::span<const ClassInfo* const> EntityClasses();

}  // namespace gen
}  // namespace tessor
