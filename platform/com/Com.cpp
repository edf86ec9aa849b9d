/*
 * Provides the parts of COM that a program and its component modules need, on top of shared
 * libraries and a registry. RegisterClass writes a class's keys under the current user's
 * Software\Classes, and creation reads them back: a ProgID leads to a CLSID, the CLSID to a module
 * path, and the module's DllGetClassObject to a factory that makes the object. Server is the
 * module's side, answering from its class map. DispatchMembers and InvokeByName serve calls by
 * name, and ConnectionPoint sends events to connected sinks.
 */
#include "platform/com/Com.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/oleaut/TextCase.h"
#include "platform/registry/Registry.h"

namespace com {

Error::Error(HRESULT hr, std::string description) : RuntimeError(hr, std::move(description)) {}

// ---- Guid

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::uint8_t bytes[16];
    size_t b = 0;
    // The four dashes split the digits into groups of 8, 4, 4, 4 and 12, all even, so reading in
    // pairs never crosses a dash or the closing brace, and 32 digits fill exactly 16 bytes.
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    // The text puts the high byte first, so {00020400-...} gives d1 = 0x00020400 whatever the
    // machine's byte order. Widening before the shift keeps a byte of 0x80 or more out of the sign
    // bit of an int.
    g.d1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.d2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.d3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.d4, bytes + 8, 8);
    return g;
}

std::string Guid::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, d4[0], d4[1],
                  d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
    return buf;
}

bool operator==(const Guid& a, const Guid& b) {
    return a.d1 == b.d1 && a.d2 == b.d2 && a.d3 == b.d3 && std::memcmp(a.d4, b.d4, 8) == 0;
}

// ---- Dispatch

DispParams DispParams::InOrder(std::vector<Variant> inOrder) {
    DispParams p;
    // COM passes arguments last first: a call f(a, b, c) is stored as c, b, a.
    p.args.assign(std::make_move_iterator(inOrder.rbegin()), std::make_move_iterator(inOrder.rend()));
    return p;
}

HRESULT DispatchMembers::IdOfName(const std::string& name, DISPID* id) const {
    if (!id) return E_POINTER;
    for (const Member& m : members_)
        if (textcase::EqualsNoCase(name, m.name)) {
            *id = m.id;
            return S_OK;
        }
    *id = -1;  // DISPID_UNKNOWN
    return DISP_E_UNKNOWNNAME;
}

const DispatchMember* DispatchMembers::Find(DISPID id) const {
    for (const Member& m : members_)
        if (m.id == id) return &m;
    return nullptr;
}

HRESULT DispatchMembers::Check(DISPID id, std::uint16_t flags, const DispParams& params) const {
    const Member* m = Find(id);
    // One shared flag bit is enough, so a call that asks for method or property get matches a
    // member with either. An unknown id and a wrong kind of access give the same error.
    if (!m || (m->flags & flags) == 0) return DISP_E_MEMBERNOTFOUND;
    const auto n = static_cast<int>(params.Count());
    if (n < m->minArgs || n > m->maxArgs) return DISP_E_BADPARAMCOUNT;
    return S_OK;
}

HRESULT InvokeByName(IDispatch* target, const std::string& name, std::uint16_t flags, std::vector<Variant> args,
                     Variant* result) {
    if (!target) return E_POINTER;
    DISPID id = 0;
    const HRESULT hr = target->GetIDsOfNames(name, &id);
    if (Failed(hr)) return hr;
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, DispParams::InOrder(std::move(args)), result);
}

// ---- Registration

namespace {

const char* const kClasses = "Software\\Classes";

// Writes the default value (name "") or a named text value of a key it creates.
bool SetText(const std::string& path, const std::string& name, const std::string& value) {
    reg::HKey key{};
    if (reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_WRITE, &key) != reg::ERROR_SUCCESS) return false;
    // The size counts the closing NUL, which belongs to the stored text; GetText cuts it off
    // again.
    const reg::Status s = reg::SetValue(key, name, reg::REG_SZ, value.c_str(), static_cast<std::uint32_t>(value.size() + 1));
    reg::CloseKey(key);
    return s == reg::ERROR_SUCCESS;
}

bool MakeKey(const std::string& path) {
    reg::HKey key{};
    if (reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_WRITE, &key) != reg::ERROR_SUCCESS) return false;
    reg::CloseKey(key);
    return true;
}

std::optional<std::string> GetText(const std::string& path, const std::string& name) {
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return std::nullopt;
    reg::ValueType type = 0;
    std::vector<std::uint8_t> data;
    const reg::Status s = reg::QueryValue(key, name, &type, &data);
    reg::CloseKey(key);
    if (s != reg::ERROR_SUCCESS || (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ)) return std::nullopt;
    std::string text(data.begin(), data.end());
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Deletes a key with everything below it; a missing key is fine.
bool DeleteTree(const std::string& path) {
    reg::HKey key{};
    const reg::Status open = reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key);
    if (open == reg::ERROR_FILE_NOT_FOUND) return true;
    if (open != reg::ERROR_SUCCESS) return false;
    std::vector<std::string> children;
    std::string name;
    // Names are collected before anything is deleted, because removing subkeys while counting
    // through them would shift the indexes and skip some.
    for (std::uint32_t i = 0; reg::EnumKey(key, i, &name) == reg::ERROR_SUCCESS; ++i) children.push_back(name);
    reg::CloseKey(key);
    for (const std::string& child : children)
        if (!DeleteTree(path + "\\" + child)) return false;
    // Runs after the children are gone, since a Windows registry key with subkeys cannot be
    // deleted this way. A key that vanished in the meantime counts as deleted.
    const reg::Status s = reg::DeleteKey(reg::HKEY_CURRENT_USER, path);
    return s == reg::ERROR_SUCCESS || s == reg::ERROR_FILE_NOT_FOUND;
}

std::string ProgIdKey(const std::string& progId) { return std::string(kClasses) + "\\" + progId; }
std::string ClsidKey(const Guid& clsid) { return std::string(kClasses) + "\\CLSID\\" + clsid.ToString(); }

// A ProgID is a key name: no backslash, not empty. No length limit: the
// module's own ProgIDs (RptValResultSummarys.RptValResultSummarys.1) run
// past the 39 characters of the old rule.
bool ValidProgId(const std::string& progId) {
    return !progId.empty() && progId.find('\\') == std::string::npos;
}

}  // namespace

HRESULT RegisterClass(const ClassEntry& e, const std::string& modulePath) {
    if (!ValidProgId(e.progId) || (!e.versionIndependentProgId.empty() && !ValidProgId(e.versionIndependentProgId)))
        return E_INVALIDARG;
    const std::string clsid = e.clsid.ToString();
    const std::string ck = ClsidKey(e.clsid);
    // The chain stops at the first write that fails and leaves the earlier keys in place;
    // UnregisterClass can remove them, as it accepts missing keys.
    bool ok = SetText(ProgIdKey(e.progId), "", e.description) && SetText(ProgIdKey(e.progId) + "\\CLSID", "", clsid);
    if (ok && !e.versionIndependentProgId.empty()) {
        // The version-independent name stores no CLSID of its own, just the current ProgID, and
        // CLSIDFromProgID follows that link.
        const std::string vk = ProgIdKey(e.versionIndependentProgId);
        ok = SetText(vk, "", e.description) && SetText(vk + "\\CurVer", "", e.progId);
    }
    ok = ok && SetText(ck, "", e.description) && SetText(ck + "\\ProgID", "", e.progId) && MakeKey(ck + "\\Programmable") &&
         SetText(ck + "\\InprocServer32", "", modulePath) &&
         SetText(ck + "\\InprocServer32", "ThreadingModel", e.threadingModel);
    if (ok && !e.versionIndependentProgId.empty())
        ok = SetText(ck + "\\VersionIndependentProgID", "", e.versionIndependentProgId);
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnregisterClass(const ClassEntry& e) {
    bool ok = true;
    // The check matters most for an empty name: its path would be Software\Classes itself, and
    // DeleteTree would be turned on the whole branch.
    if (ValidProgId(e.progId)) ok = DeleteTree(ProgIdKey(e.progId));
    // The call stands before && ok so that it still runs when an earlier deletion failed.
    if (ValidProgId(e.versionIndependentProgId)) ok = DeleteTree(ProgIdKey(e.versionIndependentProgId)) && ok;
    ok = DeleteTree(ClsidKey(e.clsid)) && ok;
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT CLSIDFromProgID(const std::string& progId, Guid* clsid) {
    if (!clsid) return E_POINTER;
    if (!ValidProgId(progId)) return CO_E_CLASSSTRING;
    std::optional<std::string> text = GetText(ProgIdKey(progId) + "\\CLSID", "");
    if (!text) {
        const std::optional<std::string> cur = GetText(ProgIdKey(progId) + "\\CurVer", "");
        // One step along CurVer is taken and no more, so two names that point at each other cannot
        // cause a loop.
        if (cur && ValidProgId(*cur)) text = GetText(ProgIdKey(*cur) + "\\CLSID", "");
    }
    if (!text) return CO_E_CLASSSTRING;
    const std::optional<Guid> g = Guid::Parse(*text);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

namespace {

// Modules loaded for their classes stay loaded for the process: objects they
// made may outlive any count we could keep here.
std::mutex gModulesMutex;
// Maps a module path to its dlopen handle. Hold gModulesMutex while using the map or a reference
// into it.
std::map<std::string, void*>& LoadedModules() {
    static std::map<std::string, void*> modules;
    return modules;
}

}  // namespace

HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const std::optional<std::string> path = GetText(ClsidKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFn getClassObject = nullptr;
    {
        // The lock covers loading and the symbol lookup but ends before the module's
        // DllGetClassObject is called, so that function may itself create objects through here.
        std::lock_guard lock(gModulesMutex);
        // Looking up a new path inserts a null handle; a failed load erases the entry again, so
        // the map keeps loaded modules only.
        void*& handle = LoadedModules()[*path];
        // RTLD_NOW makes an unresolved function fail here instead of in a later call. RTLD_LOCAL
        // keeps apart the modules' equally named DllGetClassObject functions.
        if (!handle) handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            LoadedModules().erase(*path);
            return CO_E_DLLNOTFOUND;
        }
        getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    }
    if (!getClassObject) return CO_E_ERRORINDLL;
    Ptr<IClassFactory> factory;
    HRESULT hr = getClassObject(&clsid, &IClassFactory::kIid, factory.PutVoid());
    if (Failed(hr)) return hr;
    if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
    return factory->CreateInstance(nullptr, iid, out);
}

HRESULT CreateInstance(const std::string& progId, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Guid clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (Failed(hr)) return hr;
    return CreateInstance(clsid, iid, out);
}

// ---- Server

HRESULT Server::GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& e : map_) {
        if (!(e.clsid == clsid)) continue;
        // A factory is requested for this call; QueryInterface gives the caller a reference of its
        // own, and the local one is dropped on return.
        Ptr<IClassFactory> factory = e.factory(&module_);
        if (!factory) return E_OUTOFMEMORY;
        return factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT Server::Register(const void* addressInModule) const {
    const std::string path = ModulePathOf(addressInModule);
    if (path.empty()) return E_FAIL;
    for (const ClassEntry& e : map_) {
        // Stops at the first failure with earlier classes still registered, whereas Unregister
        // goes through the whole map and returns the last failure.
        const HRESULT hr = RegisterClass(e, path);
        if (Failed(hr)) return hr;
    }
    return S_OK;
}

HRESULT Server::Unregister() const {
    HRESULT result = S_OK;
    for (const ClassEntry& e : map_) {
        const HRESULT hr = UnregisterClass(e);
        if (Failed(hr)) result = hr;
    }
    return result;
}

// ---- Connection point

ConnectionPoint::~ConnectionPoint() {
    for (IDispatch* sink : sinks_)
        if (sink) sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IConnectionPoint::kIid) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(Guid* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    container_->AddRef();
    *out = container_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    void* answered = nullptr;
    // The reference that QueryInterface returns is kept by the connection point until Unadvise or
    // the destructor releases it. Asking happens before the lock, because it runs the sink's code.
    if (Failed(sink->QueryInterface(iid_, &answered)) || !answered) return CONNECT_E_CANNOTCONNECT;
    auto* dispatch = static_cast<IDispatch*>(answered);
    std::lock_guard lock(mutex_);
    // A cookie is the slot index plus one, so 0 never names a connection. Free slots are used
    // first: after cookies 1, 2 and 3 are given out and 2 is unadvised, the next sink gets 2.
    for (size_t i = 0; i < sinks_.size(); ++i)
        if (!sinks_[i]) {
            sinks_[i] = dispatch;
            *cookie = static_cast<std::uint32_t>(i + 1);
            return S_OK;
        }
    sinks_.push_back(dispatch);
    *cookie = static_cast<std::uint32_t>(sinks_.size());
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
    IDispatch* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1]) return CONNECT_E_NOCONNECTION;
        // The slot is emptied, not erased, so the cookies of later sinks still match their
        // positions.
        sink = std::exchange(sinks_[cookie - 1], nullptr);
    }
    sink->Release();  // outside the lock: the sink may call back
    return S_OK;
}

void ConnectionPoint::Fire(DISPID id, const DispParams& params) {
    // A sink may unadvise (itself or another) from its handler: call a counted
    // snapshot.
    std::vector<Ptr<IDispatch>> sinks;
    {
        std::lock_guard lock(mutex_);
        for (IDispatch* s : sinks_)
            if (s) sinks.emplace_back(s);
    }
    // Handlers run without the lock and may call Advise or Unadvise. A sink removed during the
    // loop still receives this event, and an error returned by one sink does not stop the others,
    // as results are ignored.
    for (const Ptr<IDispatch>& s : sinks) s->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr);
}

size_t ConnectionPoint::SinkCount() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    // Emptied slots stay in the list, so its size could count too many.
    for (IDispatch* s : sinks_) n += s != nullptr;
    return n;
}

}  // namespace com
