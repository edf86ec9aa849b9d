// An in-process server module for the tests: the counter class in its object
// map, with the four entry points a server exports.
#include "platform/com/tests/TestObjects.h"

namespace {

// Declared ahead because the two need each other: ServerCounter asks the server for its count, and
// the server's object map names ServerCounter.
com::Server& TheServer();

class ServerCounter : public comtest::Counter {
public:
    // Hands out the count held by the same server that DllCanUnloadNow asks.
    static com::Module* OwningModule() { return &TheServer().Count(); }
};

com::Server& TheServer() {
    // Built on the first call that needs it, not at load, and shared by the four entry points from
    // then on.
    static com::Server server({{comtest::CLSID_Counter, "Kestrabel.ComTest.1", "Kestrabel.ComTest",
                                "ComTest Class", "Apartment", [](com::Module* m) {
                                    return com::Ptr<com::IClassFactory>(
                                        com::Counted<com::ClassFactoryImpl<ServerCounter>>::Create(m));
                                }}});
    return server;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid,
                                                                       void** out) {
    // Both ids are dereferenced below, so null must be refused here; out is passed on as it came.
    if (!clsid || !iid) return com::E_POINTER;
    return TheServer().GetClassObject(*clsid, *iid, out);
}

__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() { return TheServer().CanUnloadNow(); }

__attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
    return TheServer().Register(reinterpret_cast<const void*>(&DllRegisterServer));
}

__attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() { return TheServer().Unregister(); }
}
