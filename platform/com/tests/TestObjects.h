/*
 * Implements a counter that a client can call directly through its vtable or by name through
 * IDispatch. A late-bound call gets its id from GetIDsOfNames, then passes through Invoke, which
 * checks it against the table in Members, converts the arguments and calls the same virtual method
 * a direct caller uses. The stored value goes out with Announce's text as an event on a single
 * connection point, which clients reach through the container methods.
 */
#pragma once
// A small dual-interface class with one outgoing dispinterface, for the tests
// and the test server module.
#include "platform/com/Com.h"

namespace comtest {

using namespace com;

inline constexpr Guid CLSID_Counter{0x6A0D51E2, 0x3C1B, 0x4E8F, {0x9A, 0x11, 0x20, 0x7C, 0x55, 0x10, 0xE4, 0x01}};
inline constexpr Guid IID_ICounter{0x6A0D51E3, 0x3C1B, 0x4E8F, {0x9A, 0x11, 0x20, 0x7C, 0x55, 0x10, 0xE4, 0x01}};
inline constexpr Guid DIID_CounterEvents{0x6A0D51E4, 0x3C1B, 0x4E8F, {0x9A, 0x11, 0x20, 0x7C, 0x55, 0x10, 0xE4, 0x01}};
// The first three ids tie the rows of Members to the cases in Invoke and must agree in both;
// DISPID_Event is outgoing and has no row.
inline constexpr DISPID DISPID_Value = 1, DISPID_Subtract = 2, DISPID_Announce = 3, DISPID_Event = 1101;

struct ICounter : IDispatch {
    static constexpr Guid kIid = IID_ICounter;
    virtual HRESULT get_Value(std::int32_t* out) = 0;
    virtual HRESULT put_Value(std::int32_t value) = 0;
    virtual HRESULT Subtract(std::int32_t a, std::int32_t b, std::int32_t* out) = 0;
    // Fires the event with (text, value).
    virtual HRESULT Announce(const std::string& text) = 0;

protected:
    ~ICounter() = default;
};

class Counter : public ICounter, public IConnectionPointContainer {
public:
    Counter() : events_(this, DIID_CounterEvents) {}
    virtual ~Counter() {
        if (destroyed_) *destroyed_ = true;
    }
    // Keeps the pointer, which the destructor writes through, so the flag must outlive the
    // counter.
    void WatchDestruction(bool* flag) { destroyed_ = flag; }

    HRESULT get_Value(std::int32_t* out) override {
        if (!out) return E_POINTER;
        *out = value_;
        return S_OK;
    }
    HRESULT put_Value(std::int32_t value) override {
        value_ = value;
        return S_OK;
    }
    HRESULT Subtract(std::int32_t a, std::int32_t b, std::int32_t* out) override {
        if (!out) return E_POINTER;
        *out = a - b;
        return S_OK;
    }
    HRESULT Announce(const std::string& text) override {
        events_.Fire(DISPID_Event, DispParams::InOrder({Variant(text), Variant(value_)}));
        return S_OK;
    }

    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override { return Members().IdOfName(name, id); }
    HRESULT Invoke(DISPID id, const Guid&, std::uint32_t, std::uint16_t flags, const DispParams& params,
                   Variant* result) override {
        if (HRESULT hr = Members().Check(id, flags, params); Failed(hr)) return hr;
        try {
            std::int32_t r = 0;
            HRESULT hr = S_OK;
            switch (id) {
            case DISPID_Value:
                // Put is tested first, so a call carrying both flags stores; any other Value call
                // reads.
                if (flags & DISPATCH_PROPERTYPUT) return put_Value(params.Arg(0).ToInt32());
                hr = get_Value(&r);
                break;
            case DISPID_Subtract:
                // Arg(0) is a and Arg(1) is b: 7 and 2 give 5, and swapped they would give -5.
                hr = Subtract(params.Arg(0).ToInt32(), params.Arg(1).ToInt32(), &r);
                break;
            case DISPID_Announce:
                return Announce(params.Arg(0).ToString());
            }
            if (result) *result = Variant(r);
            return hr;
        } catch (const RuntimeError&) {
            // A RuntimeError raised inside the try leaves as this HRESULT, not as an exception
            // crossing the interface.
            return DISP_E_TYPEMISMATCH;
        }
    }

    HRESULT EnumConnectionPoints(std::vector<Ptr<IConnectionPoint>>* points) override {
        if (!points) return E_POINTER;
        points->assign(1, Ptr<IConnectionPoint>(&events_));
        return S_OK;
    }
    HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == events_.Iid())) return CONNECT_E_NOCONNECTION;
        events_.AddRef();
        *out = &events_;
        return S_OK;
    }

    static const DispatchMembers& Members() {
        static const DispatchMembers members{
            {DISPID_Value, "Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0, 1},
            {DISPID_Subtract, "Subtract", DISPATCH_METHOD, 2, 2},
            {DISPID_Announce, "Announce", DISPATCH_METHOD, 1, 1},
        };
        return members;
    }

protected:
    // The result is a void*, so each cast must pick the right base subobject itself. IUnknown is
    // answered through ICounter each time, which gives the object one identity pointer. Null means
    // an unsupported interface, and no reference is added here.
    void* InterfaceFor(const Guid& iid) {
        if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == IID_ICounter)
            return static_cast<ICounter*>(this);
        if (iid == IConnectionPointContainer::kIid) return static_cast<IConnectionPointContainer*>(this);
        return nullptr;
    }

private:
    ConnectionPoint events_;
    std::int32_t value_ = 0;
    bool* destroyed_ = nullptr;
};

}  // namespace comtest
