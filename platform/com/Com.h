#pragma once
// The part of COM the data-object layer stands on: reference-counted objects
// answering QueryInterface, dispatch by DISPID and by name with Variant
// arguments, class factories, a module's count of live objects, ProgID/CLSID
// registration in the registry layer (HKCU\Software\Classes), creation of an
// in-process server's object through its module (loaded with dlopen), and one
// connection point for an outgoing dispinterface.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

constexpr HRESULT Code(std::uint32_t v) { return static_cast<HRESULT>(v); }
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Code(0x80004002);
inline constexpr HRESULT E_POINTER = Code(0x80004003);
inline constexpr HRESULT E_FAIL = Code(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = Code(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Code(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);
inline constexpr HRESULT REGDB_E_WRITEREGDB = Code(0x80040151);
inline constexpr HRESULT CO_E_CLASSSTRING = Code(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = Code(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = Code(0x800401F9);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = Code(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = Code(0x80040202);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Code(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Code(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Code(0x80020006);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Code(0x8002000E);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// A failed COM call raised as an exception; its number is the HRESULT.
class Error : public RuntimeError {
public:
    Error(HRESULT hr, std::string description);
    HRESULT Result() const noexcept { return static_cast<HRESULT>(Number()); }
};

struct Guid {
    std::uint32_t d1 = 0;
    std::uint16_t d2 = 0, d3 = 0;
    std::uint8_t d4[8] = {};

    // "{C1936483-17E8-11D1-B654-00A024CF1E78}", braces required, any letter case.
    static std::optional<Guid> Parse(std::string_view text);
    // The braced, upper-case form.
    std::string ToString() const;
    friend bool operator==(const Guid& a, const Guid& b);
};

inline constexpr Guid IID_NULL{};

struct IUnknown {
    static constexpr Guid kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // S_OK with a counted pointer in *out, or E_NOINTERFACE with *out null.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint32_t LOCALE_USER_DEFAULT = 0x400;

// The arguments of one Invoke, last argument first as COM passes them.
struct DispParams {
    std::vector<Variant> args;
    // From arguments in call order.
    static DispParams InOrder(std::vector<Variant> inOrder);
    size_t Count() const { return args.size(); }
    // Argument i in call order (0 the first).
    const Variant& Arg(size_t i) const { return args[args.size() - 1 - i]; }
};

struct IDispatch : IUnknown {
    static constexpr Guid kIid{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
    virtual HRESULT Invoke(DISPID id, const Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                           const DispParams& params, Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

// A counted interface pointer.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    // Takes a further reference.
    explicit Ptr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    Ptr(const Ptr& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.Get())) {}
    ~Ptr() { Reset(); }
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    // Adopts a reference the caller already holds.
    static Ptr Attach(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    void** PutVoid() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    T** Put() {
        Reset();
        return &p_;
    }
    // QueryInterface for U; null when not answered.
    template <class U>
    Ptr<U> As() const {
        Ptr<U> r;
        if (p_) p_->QueryInterface(U::kIid, r.PutVoid());
        return r;
    }

private:
    T* p_ = nullptr;
};

// One module's count of live objects and server locks: DllCanUnloadNow.
class Module {
public:
    void ObjectCreated() { live_.fetch_add(1); }
    void ObjectDestroyed() { live_.fetch_sub(1); }
    void Lock(bool lock) { lock ? locks_.fetch_add(1) : locks_.fetch_sub(1); }
    long LiveObjects() const { return live_.load(); }
    HRESULT CanUnloadNow() const { return live_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> live_{0};
    std::atomic<long> locks_{0};
};

// The module a class T counts among its live objects, or null.
template <class T>
Module* OwningModuleOf() {
    if constexpr (requires { T::OwningModule(); })
        return T::OwningModule();
    else
        return nullptr;
}

// The reference count and identity of a class T. T derives from its interfaces,
// answers `void* InterfaceFor(const Guid& iid)` (null when it has none of that
// IID; IUnknown must answer one fixed pointer) and may name `static Module*
// OwningModule()` to count among a module's live objects.
template <class T>
class Counted final : public T {
public:
    template <class... A>
    explicit Counted(A&&... a) : T(std::forward<A>(a)...) {
        if (Module* m = OwningModuleOf<T>()) m->ObjectCreated();
    }
    ~Counted() {
        if (Module* m = OwningModuleOf<T>()) m->ObjectDestroyed();
    }
    // A new object with its first reference. The pointer is to the most
    // derived class, where AddRef and Release of several interfaces meet.
    template <class... A>
    static Ptr<Counted> Create(A&&... a) {
        return Ptr<Counted>::Attach(new Counted(std::forward<A>(a)...));
    }
    std::uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
    std::uint32_t Release() override {
        const std::uint32_t n = refs_.fetch_sub(1) - 1;
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = T::InterfaceFor(iid);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<std::uint32_t> refs_{1};
};

// A class T as part of an outer object (aggregation). T's interfaces are the
// outer object's: their AddRef, Release and QueryInterface go to the outer
// (controlling) unknown, so the whole has one identity and one count. The
// object's own count sits in its inner, non-delegating unknown, which only
// the outer object holds; its last Release destroys the object. The outer
// pointer is not counted: the outer object outlives what it holds.
template <class T>
class Aggregated final : public T {
public:
    // A new object's inner unknown, with its first reference, for the outer to hold.
    static Ptr<IUnknown> Create(IUnknown* outer) {
        auto* object = new Aggregated(outer);
        return Ptr<IUnknown>::Attach(&object->inner_);
    }
    std::uint32_t AddRef() override { return outer_->AddRef(); }
    std::uint32_t Release() override { return outer_->Release(); }
    HRESULT QueryInterface(const Guid& iid, void** out) override { return outer_->QueryInterface(iid, out); }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(Aggregated* owner) : owner_(owner) {}
        HRESULT QueryInterface(const Guid& iid, void** out) override {
            if (!out) return E_POINTER;
            if (iid == IUnknown::kIid) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            *out = owner_->InterfaceFor(iid);
            if (!*out) return E_NOINTERFACE;
            owner_->outer_->AddRef();  // what it hands out counts on the outer object
            return S_OK;
        }
        std::uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
        std::uint32_t Release() override {
            const std::uint32_t n = refs_.fetch_sub(1) - 1;
            if (n == 0) delete owner_;
            return n;
        }

    private:
        Aggregated* owner_;
        std::atomic<std::uint32_t> refs_{1};
    };

    explicit Aggregated(IUnknown* outer) : outer_(outer), inner_(this) {
        if (Module* m = OwningModuleOf<T>()) m->ObjectCreated();
    }
    ~Aggregated() {
        if (Module* m = OwningModuleOf<T>()) m->ObjectDestroyed();
    }

    IUnknown* outer_;
    Inner inner_;
};

// One member of a dual interface's dispatch side: its DISPID, name, the
// invoke kinds it answers and its argument count (a put counts its value).
// A record's column property also names the column it reads and writes and
// the type a put converts to (vtEmpty: stored as given).
struct DispatchMember {
    DISPID id;
    const char* name;
    std::uint16_t flags;  // the DISPATCH_* kinds it answers
    int minArgs;
    int maxArgs;
    int column = -1;  // a column property's column, else -1
    VarType putType = vtEmpty;
};

// The member table of a dual interface: names (case-insensitive) to DISPIDs
// and DISPIDs to members. Every dispatch interface of the library is served
// from one.
class DispatchMembers {
public:
    using Member = DispatchMember;
    DispatchMembers(std::initializer_list<Member> members) : members_(members) {}
    DispatchMembers(const Member* members, size_t count) : members_(members, members + count) {}
    DispatchMembers(std::vector<Member> members) : members_(std::move(members)) {}
    // DISP_E_UNKNOWNNAME with *id DISPID_UNKNOWN (-1) for a name it lacks.
    HRESULT IdOfName(const std::string& name, DISPID* id) const;
    // The member of that DISPID, or null.
    const Member* Find(DISPID id) const;
    // The member an Invoke may call: DISP_E_MEMBERNOTFOUND for an unknown id or
    // a kind it does not answer, DISP_E_BADPARAMCOUNT for a wrong argument count.
    HRESULT Check(DISPID id, std::uint16_t flags, const DispParams& params) const;
    const std::vector<Member>& Members() const { return members_; }

private:
    std::vector<Member> members_;
};

// GetIDsOfNames then Invoke, arguments in call order.
HRESULT InvokeByName(IDispatch* target, const std::string& name, std::uint16_t flags, std::vector<Variant> args,
                     Variant* result = nullptr);

struct IClassFactory : IUnknown {
    static constexpr Guid kIid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The class factory of a class T: made as Counted<T>, or as Aggregated<T>
// when an outer object asks for the inner IUnknown (the only interface an
// aggregating outer object may ask for).
template <class T>
class ClassFactoryImpl : public IClassFactory {
public:
    explicit ClassFactoryImpl(Module* module) : module_(module) {}
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer && !(iid == IUnknown::kIid)) return CLASS_E_NOAGGREGATION;
        try {
            if (outer) {
                *out = Aggregated<T>::Create(outer).Detach();
                return S_OK;
            }
            Ptr<Counted<T>> object = Counted<T>::Create();
            return object->QueryInterface(iid, out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(bool lock) override {
        if (module_) module_->Lock(lock);
        return S_OK;
    }

protected:
    void* InterfaceFor(const Guid& iid) {
        if (iid == IUnknown::kIid || iid == IClassFactory::kIid) return static_cast<IClassFactory*>(this);
        return nullptr;
    }

private:
    Module* module_;
};

// One class of an in-process server: what its registration writes.
struct ClassEntry {
    Guid clsid;
    std::string progId;                  // "Tessor.DataEngine.1"
    std::string versionIndependentProgId;  // "Tessor.DataEngine"
    std::string description;             // "DataEngine Class"
    std::string threadingModel;          // "Apartment"
    Ptr<IClassFactory> (*factory)(Module*);
};

// A server module's object map and live count: what its exported entry
// points DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer answer.
class Server {
public:
    explicit Server(std::vector<ClassEntry> objectMap) : map_(std::move(objectMap)) {}
    Module& Count() { return module_; }
    const std::vector<ClassEntry>& ObjectMap() const { return map_; }
    HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out);
    HRESULT CanUnloadNow() const { return module_.CanUnloadNow(); }
    // Registers every class with the module file that holds `addressInModule`.
    HRESULT Register(const void* addressInModule) const;
    HRESULT Unregister() const;

private:
    std::vector<ClassEntry> map_;
    Module module_;
};

// The keys under HKCU\Software\Classes: the ProgID keys (the versioned one with
// its CLSID, the version-independent one with CurVer) and the CLSID key
// (description, ProgID, VersionIndependentProgID, Programmable, InprocServer32
// with ThreadingModel).
HRESULT RegisterClass(const ClassEntry& entry, const std::string& modulePath);
// Removes those keys; keys that are already gone are no failure.
HRESULT UnregisterClass(const ClassEntry& entry);
// The CLSID of a ProgID: its own CLSID key, else that of its CurVer.
HRESULT CLSIDFromProgID(const std::string& progId, Guid* clsid);
// The file of a module that holds this address (dladdr).
std::string ModulePathOf(const void* address);

// Creates a registered class's object in process: the module its
// InprocServer32 names is loaded (and kept) and its DllGetClassObject asked.
HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out);
HRESULT CreateInstance(const std::string& progId, const Guid& iid, void** out);

// The entry points a server module exports, by these names.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
}

struct IConnectionPoint;

struct IConnectionPointContainer : IUnknown {
    static constexpr Guid kIid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    virtual HRESULT EnumConnectionPoints(std::vector<Ptr<IConnectionPoint>>* points) = 0;
    virtual HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr Guid kIid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    virtual HRESULT GetConnectionInterface(Guid* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    // The sink must answer QueryInterface for the connection's IID with a
    // dispatch pointer; the cookie names its entry.
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

// The connection point of one outgoing dispinterface, embedded in the object
// that offers it (its container, whose count it shares). Sinks sit in a
// growable array: Advise takes the first free entry, Unadvise clears one.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer* container, const Guid& iid) : container_(container), iid_(iid) {}
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t AddRef() override { return container_->AddRef(); }
    std::uint32_t Release() override { return container_->Release(); }
    HRESULT GetConnectionInterface(Guid* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    const Guid& Iid() const { return iid_; }
    // Invokes the method on every advised sink in array order, as a method with
    // the user-default locale and no result; a sink's failure is passed over.
    void Fire(DISPID id, const DispParams& params);
    size_t SinkCount() const;

private:
    IConnectionPointContainer* container_;
    Guid iid_;
    mutable std::mutex mutex_;
    std::vector<IDispatch*> sinks_;  // each holds one reference; null = free
};

}  // namespace com
