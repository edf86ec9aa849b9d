/*
 * Converts between dispatch calls and typed C++ members: names to ids, arguments to native values,
 * and results back to variants. The numeric, text and date readers go through one template, which
 * keeps the caller's default for an omitted argument and turns a conversion error into an HRESULT.
 * Callers must therefore set each output before reading into it.
 */
#include "dataobjects/entities/GenSupport.h"

#include <strings.h>

#include "platform/oleaut/RuntimeError.h"

namespace tessor::gen {

HRESULT CollectionIdOfName(const std::string& name, com::DISPID newIds, com::DISPID* id) {
    if (!id) return com::E_POINTER;
    // Tested before the template's names and without regard to case, so an unpublished NewIDs ends
    // here as unknown.
    if (strcasecmp(name.c_str(), "NewIDs") == 0) {
        if (newIds == kNotPublished) return com::DISP_E_UNKNOWNNAME;
        *id = newIds;
        return com::S_OK;
    }
    // The qualifier is needed: the plain name would find this namespace's three-argument function.
    return tessor::CollectionIdOfName(name, id);
}

namespace {

template <class T, class Convert>
HRESULT Read(const com::DispParams& params, size_t i, T* out, Convert convert) {
    if (i >= params.Count() || params.Arg(i).IsMissing()) return com::S_OK;
    // A throwing conversion leaves before the assignment, so *out keeps its default on a mismatch
    // too.
    try {
        *out = convert(params.Arg(i));
    } catch (const RuntimeError&) {
        return com::DISP_E_TYPEMISMATCH;
    }
    return com::S_OK;
}

}  // namespace

HRESULT Arg(const com::DispParams& params, size_t i, std::int32_t* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToInt32(); });
}
HRESULT Arg(const com::DispParams& params, size_t i, std::int16_t* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToInt16(); });
}
HRESULT Arg(const com::DispParams& params, size_t i, double* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToDouble(); });
}
HRESULT Arg(const com::DispParams& params, size_t i, bool* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToBool(); });
}
HRESULT Arg(const com::DispParams& params, size_t i, std::string* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToString(); });
}
HRESULT Arg(const com::DispParams& params, size_t i, Variant* out) {
    // Copied unconverted, so an argument marked missing replaces the default here, unlike in Read.
    if (i < params.Count()) *out = params.Arg(i);
    return com::S_OK;
}
HRESULT Arg(const com::DispParams& params, size_t i, com::IDispatch** out) {
    // Null and empty also count as no object and leave *out untouched.
    if (i >= params.Count() || params.Arg(i).IsMissing() || params.Arg(i).IsNull() || params.Arg(i).IsEmpty())
        return com::S_OK;
    com::IDispatch* d = VariantDispatch(params.Arg(i));
    if (!d) return com::DISP_E_TYPEMISMATCH;
    *out = d;
    return com::S_OK;
}
// Has its own name because the double overload of Arg already takes these parameter types.
HRESULT DateArg(const com::DispParams& params, size_t i, double* out) {
    return Read(params, i, out, [](const Variant& v) { return v.ToDate(); });
}

void Give(Variant* result, HRESULT hr, com::IDispatch* value) {
    // Wrapped before the tests, so the reference is released on a failed hr as well.
    Variant v = DispatchVariant(value);
    if (result) *result = com::Succeeded(hr) ? std::move(v) : Variant();
}

void GiveDate(Variant* result, HRESULT hr, double value) {
    if (result) *result = com::Succeeded(hr) ? Variant::Date(value) : Variant();
}

}  // namespace tessor::gen
