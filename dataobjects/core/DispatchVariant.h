#pragma once
// A COM object in a Variant (vtObject), below the framework so that the
// engine's getters and the framework wrap their objects alike.
#include <memory>
#include <utility>

#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

// The Variant holds one counted reference.
class DispatchObject : public Object {
public:
    explicit DispatchObject(com::Ptr<com::IDispatch> p) : p_(std::move(p)) {}
    com::IDispatch* Get() const { return p_.Get(); }

private:
    com::Ptr<com::IDispatch> p_;
};

// Adopts the caller's reference on d (null gives an empty Variant).
inline Variant DispatchVariant(com::IDispatch* d) {
    if (!d) return Variant();
    return Variant(std::make_shared<DispatchObject>(com::Ptr<com::IDispatch>::Attach(d)));
}

// The object a Variant holds (through one reference), or null.
inline com::IDispatch* VariantDispatch(const Variant& v) {
    const Variant* p = &v;
    if ((p->Type() & vtByRef) && p->RawRef()) p = p->RawRef();
    if (!p->IsObject()) return nullptr;
    const auto holder = p->As<DispatchObject>();
    return holder ? holder->Get() : nullptr;
}

}  // namespace tessor
