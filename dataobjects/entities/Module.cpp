// The module's object map and entry points: they serve every class of the
// class table, so they sit above the entity classes rather than in the engine.
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/ClassTable.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

// The object map is the class table's built classes, DataEngine first.
com::Server& TheServer() {
    static com::Server server(ObjectMapOf(ModuleClasses()));
    return server;
}

}  // namespace tessor

// ---- the module's entry points

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid,
                                                                       void** out) {
    if (!clsid || !iid) return com::E_POINTER;
    return tessor::TheServer().GetClassObject(*clsid, *iid, out);
}

__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() { return tessor::TheServer().CanUnloadNow(); }

__attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
    return tessor::RegisterModule(tessor::ModuleClasses(),
                                  com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

// Always S_OK; the keys it could not remove go to the debug log.
__attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
    std::vector<std::string> left;
    tessor::UnregisterModule(tessor::ModuleClasses(), &left);
    for (const std::string& key : left) tk_debug_file("DllUnregisterServer: could not remove %s\n", key.c_str());
    return com::S_OK;
}
}
