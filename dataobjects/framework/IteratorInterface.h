#pragma once
// The iterator's and the enumerator's interfaces alone, for clients that walk
// a collection through its interfaces.
#include <cstdint>

#include "dataobjects/core/Results.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

inline constexpr com::Guid IID_IIterator{0xFB5EED82, 0x2ED1, 0x11D1, {0x83, 0xD4, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr com::Guid CLSID_Iterator{0xFB5EED83, 0x2ED1, 0x11D1, {0x83, 0xD4, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

struct IIterator : com::IDispatch {
    static constexpr com::Guid kIid = IID_IIterator;
    virtual HRESULT get_Item(com::IDispatch** out) = 0;
    virtual HRESULT MoveFirst() = 0;
    virtual HRESULT MoveNext() = 0;
    virtual HRESULT MovePrevious() = 0;
    virtual HRESULT MoveLast() = 0;
    virtual HRESULT get_EOF(std::int32_t* out) = 0;
    virtual HRESULT Begin(std::int32_t atype = 0) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT Edit(std::int32_t editMode = 0) = 0;
    virtual HRESULT AddNew(std::int32_t addMode = 0) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT Delete() = 0;

protected:
    ~IIterator() = default;
};

struct IEnumVARIANT : com::IUnknown {
    static constexpr com::Guid kIid{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // Up to celt rows as new records (vtObject holding the record's
    // IDispatch); rgVar may be null (Skip).
    virtual HRESULT Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** out) = 0;

protected:
    ~IEnumVARIANT() = default;
};

}  // namespace tessor
