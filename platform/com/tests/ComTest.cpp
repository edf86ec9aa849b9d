/*
 * Checks the COM layer with a counter class and recording event sinks, from reference counts and
 * QueryInterface through dispatch, events, registration and aggregation. Counters made in this
 * process are counted on one shared gModule, so a counter leaked by one test would upset the exact
 * live counts another expects. Creation by ProgID instead goes through registry keys and a server
 * library loaded with dlopen, and keys a test registers have to be removed again before it ends.
 * Reference counts are read by calling AddRef, comparing its result with the expected holders plus
 * one, and calling Release to undo it.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/tests/TestObjects.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestPaths.h"

using namespace com;
using comtest::Counter;
using comtest::ICounter;

namespace {

// Outlives each test, so its live count has to be back at zero whenever a test has let go of its
// counters.
Module gModule;

class LocalCounter : public Counter {
public:
    // OwningModuleOf finds this static at compile time. Counted and Aggregated call it on
    // construction and destruction, so a counter adds one to gModule for as long as it lives,
    // whichever wrapper holds it.
    static Module* OwningModule() { return &gModule; }
};

// An event sink: a dispatch object that answers the events' IID (or not) and
// records each call.
struct Call {
    DISPID id;
    std::vector<Variant> args;  // in call order
};

// Stays abstract, because AddRef, Release and QueryInterface come from Counted<Sink>, which calls
// InterfaceFor to find the pointer to hand out. It therefore has to be made with
// Counted<Sink>::Create.
class Sink : public IDispatch {
public:
    // With false the sink still answers IDispatch but refuses the events IID, which is the case
    // Advise has to turn away.
    explicit Sink(bool answersEvents = true) : answers_(answersEvents) {}
    // Events arrive by DISPID through Invoke, so the sink needs no names.
    HRESULT GetIDsOfNames(const std::string&, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, const Guid&, std::uint32_t, std::uint16_t, const DispParams& p, Variant*) override {
        Call c{id, {}};
        // DispParams keeps the last argument first, and Arg(i) turns that round: with two
        // arguments, Arg(0) reads args[1]. The record is therefore in call order.
        for (size_t i = 0; i < p.Count(); ++i) c.args.push_back(p.Arg(i));
        calls.push_back(std::move(c));
        return E_FAIL;  // a failing sink must not stop the others
    }
    std::vector<Call> calls;

protected:
    // A dispinterface adds no methods of its own, so the events IID gets the same IDispatch
    // pointer as the other two. No AddRef belongs here, since Counted::QueryInterface adds the
    // reference once it has a non-null answer.
    void* InterfaceFor(const Guid& iid) {
        if (iid == IUnknown::kIid || iid == IDispatch::kIid || (answers_ && iid == comtest::DIID_CounterEvents))
            return static_cast<IDispatch*>(this);
        return nullptr;
    }

private:
    bool answers_;
};

// ---- Reference counts and QueryInterface

TEST(ComObject, ReferencesCountUpAndDownAndTheLastReleaseDestroys) {
    // Declared outside the block because the counter writes to it while being destroyed, at the
    // closing brace.
    bool destroyed = false;
    {
        auto c = Counted<LocalCounter>::Create();
        c->WatchDestruction(&destroyed);
        EXPECT_EQ(gModule.LiveObjects(), 1);
        EXPECT_EQ(gModule.CanUnloadNow(), S_FALSE);
        // Create hands over an object whose count starts at 1, so the first AddRef returns 2.
        EXPECT_EQ(c->AddRef(), 2u);
        EXPECT_EQ(c->AddRef(), 3u);
        EXPECT_EQ(c->Release(), 2u);
        EXPECT_EQ(c->Release(), 1u);
        EXPECT_FALSE(destroyed);
        // The copy raises the count from 1 to 2 and the Reset below brings it back to 1. The copy
        // alone then keeps the counter alive until the block ends.
        auto copy = c;  // a further reference
        c.Reset();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(gModule.LiveObjects(), 0);
    EXPECT_EQ(gModule.CanUnloadNow(), S_OK);
}

TEST(ComObject, ServerLocksKeepTheModuleLoaded) {
    // A module of its own has no live objects, so only the lock count decides the answer.
    Module m;
    m.Lock(true);
    EXPECT_EQ(m.CanUnloadNow(), S_FALSE);
    m.Lock(false);
    EXPECT_EQ(m.CanUnloadNow(), S_OK);
}

TEST(ComObject, QueryInterfaceAnswersItsInterfacesOnly) {
    const Guid other = *Guid::Parse("{00000514-0000-0010-8000-00AA006D2EA4}");
    struct Case {
        const char* what;
        Guid iid;
        HRESULT expected;
    };
    // IConnectionPoint is refused although the counter offers one: the point is a separate object
    // with its own QueryInterface, reached through the container.
    const Case cases[] = {
        {"IUnknown", IUnknown::kIid, S_OK},
        {"IDispatch", IDispatch::kIid, S_OK},
        {"its dual interface", comtest::IID_ICounter, S_OK},
        {"IConnectionPointContainer", IConnectionPointContainer::kIid, S_OK},
        {"IClassFactory", IClassFactory::kIid, E_NOINTERFACE},
        {"IConnectionPoint", IConnectionPoint::kIid, E_NOINTERFACE},
        {"another class id", other, E_NOINTERFACE},
        {"IID_NULL", IID_NULL, E_NOINTERFACE},
    };
    auto c = Counted<LocalCounter>::Create();
    for (const Case& k : cases) {
        // Starts as a non-null junk value, so that a refusal has to write null rather than leave
        // the pointer untouched.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(c->QueryInterface(k.iid, &out), k.expected) << k.what;
        if (k.expected == S_OK) {
            ASSERT_NE(out, nullptr) << k.what;
            // One reference from Create, one from the QueryInterface above and one from this
            // AddRef make 3.
            EXPECT_EQ(c->AddRef(), 3u) << k.what << ": the answer holds a reference";
            c->Release();
            // Each COM interface begins with the IUnknown methods, so the raw pointer can be
            // released as IUnknown whichever interface was asked for.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << k.what;
        }
    }
    // The null check comes before the AddRef in QueryInterface, so a failed call leaves the count
    // at 1 and the next AddRef returns 2.
    EXPECT_EQ(c->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
    EXPECT_EQ(c->AddRef(), 2u);
    c->Release();
}

TEST(ComObject, IdentityIsOneUnknownFromEveryInterface) {
    auto c = Counted<LocalCounter>::Create();
    Ptr<IConnectionPointContainer> cpc = c.As<IConnectionPointContainer>();
    Ptr<IDispatch> disp = c.As<IDispatch>();
    ASSERT_TRUE(cpc && disp);
    // The two interfaces are separate bases at different addresses in one object. Identity
    // therefore can't be judged by comparing them directly, only by the IUnknown each one returns.
    EXPECT_NE(static_cast<void*>(cpc.Get()), static_cast<void*>(disp.Get()));
    // Reflexive, symmetric, transitive: each way round reaches the same IUnknown.
    EXPECT_EQ(cpc.As<IUnknown>().Get(), disp.As<IUnknown>().Get());
    EXPECT_EQ(cpc.As<IDispatch>().Get(), disp.Get());
    EXPECT_EQ(disp.As<IConnectionPointContainer>().Get(), cpc.Get());
    EXPECT_EQ(disp.As<ICounter>().As<IDispatch>().Get(), disp.Get());
}

TEST(ComGuid, ParsesAndPrintsTheBracedForm) {
    // Lower-case input must parse, while ToString below prints upper case.
    const std::optional<Guid> g = Guid::Parse("{c1936483-17e8-11d1-b654-00a024cf1e78}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->d1, 0xC1936483u);
    EXPECT_EQ(g->d4[7], 0x78);
    EXPECT_EQ(g->ToString(), "{C1936483-17E8-11D1-B654-00A024CF1E78}");
    // In turn: empty text, no braces, one digit short, a letter that is no hex digit, and a plus
    // sign where the first dash belongs.
    for (const char* bad : {"", "C1936483-17E8-11D1-B654-00A024CF1E78", "{C1936483-17E8-11D1-B654-00A024CF1E7}",
                            "{C1936483-17E8-11D1-B654-00A024CF1E7G}", "{C1936483+17E8-11D1-B654-00A024CF1E78}"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

// ---- Dispatch

TEST(ComDispatch, MembersAnswerByIdAndByNameWithVariantArguments) {
    auto c = Counted<LocalCounter>::Create();
    Ptr<IDispatch> d = c.As<IDispatch>();
    struct Case {
        const char* name;
        DISPID id;
        std::uint16_t flags;
        std::vector<Variant> args;  // call order
        HRESULT expected;
        int32_t result;
    };
    // The order matters, because the cases share one counter: the put of 5 has to run before the
    // get that expects 5. The second case shows arguments being converted, as the text 40 less the
    // double 2.0 gives 38.
    const Case cases[] = {
        {"Subtract", comtest::DISPID_Subtract, DISPATCH_METHOD, {Variant(int32_t{10}), Variant(int32_t{3})}, S_OK, 7},
        {"subtract", comtest::DISPID_Subtract, DISPATCH_METHOD, {Variant("40"), Variant(2.0)}, S_OK, 38},
        {"SUBTRACT", comtest::DISPID_Subtract, DISPATCH_METHOD, {Variant(int16_t{1})}, DISP_E_BADPARAMCOUNT, 0},
        {"Subtract", comtest::DISPID_Subtract, DISPATCH_METHOD, {Variant("x"), Variant(1.0)}, DISP_E_TYPEMISMATCH, 0},
        {"Subtract", comtest::DISPID_Subtract, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"Value", comtest::DISPID_Value, DISPATCH_PROPERTYPUT, {Variant(int32_t{5})}, S_OK, 0},
        {"value", comtest::DISPID_Value, DISPATCH_PROPERTYGET, {}, S_OK, 5},
    };
    for (const Case& k : cases) {
        DISPID id = 0;
        ASSERT_EQ(d->GetIDsOfNames(k.name, &id), S_OK) << k.name;
        EXPECT_EQ(id, k.id) << k.name;
        Variant r;
        EXPECT_EQ(d->Invoke(k.id, IID_NULL, LOCALE_USER_DEFAULT, k.flags, DispParams::InOrder(k.args), &r),
                  k.expected)
            << k.name;
        // A put gives no value back, so only successful calls of the other kinds have their result
        // compared.
        if (k.expected == S_OK && (k.flags & DISPATCH_PROPERTYPUT) == 0) {
            EXPECT_EQ(r.ToInt32(), k.result) << k.name;
        }
        // The same call by name.
        Variant byName;
        // Each case runs a second time here, which works because subtracting changes nothing and
        // putting 5 twice leaves 5.
        EXPECT_EQ(InvokeByName(d.Get(), k.name, k.flags, k.args, &byName), k.expected) << k.name;
        if (k.expected == S_OK && (k.flags & DISPATCH_PROPERTYPUT) == 0) {
            EXPECT_EQ(byName.ToInt32(), k.result);
        }
    }
    int32_t v = 0;
    c->get_Value(&v);
    EXPECT_EQ(v, 5) << "the put reached the C++ member";
}

TEST(ComDispatch, UnknownNamesAndIdsAreRefused) {
    auto c = Counted<LocalCounter>::Create();
    DISPID id = 0;
    EXPECT_EQ(c->GetIDsOfNames("Multiply", &id), DISP_E_UNKNOWNNAME);
    // The variable started at 0, so -1 shows that the failed lookup wrote it.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(c->GetIDsOfNames("Value", nullptr), E_POINTER);
    EXPECT_EQ(c->Invoke(42, IID_NULL, 0, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeByName(c.As<IDispatch>().Get(), "Multiply", DISPATCH_METHOD, {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(InvokeByName(nullptr, "Value", DISPATCH_PROPERTYGET, {}), E_POINTER);
}

// ---- Connection point

TEST(ComConnectionPoint, TwoSinksBothHearAnEventUntilUnadvised) {
    auto c = Counted<LocalCounter>::Create();
    Ptr<IConnectionPoint> cp;
    // The point forwards AddRef and Release to its container, so holding cp also keeps the counter
    // alive.
    ASSERT_EQ(c->FindConnectionPoint(comtest::DIID_CounterEvents, cp.Put()), S_OK);
    Guid iid;
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, comtest::DIID_CounterEvents);
    Ptr<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), c.As<IConnectionPointContainer>().Get());

    auto a = Counted<Sink>::Create();
    auto b = Counted<Sink>::Create();
    std::uint32_t ca = 0, cb = 0;
    ASSERT_EQ(cp->Advise(a.Get(), &ca), S_OK);
    ASSERT_EQ(cp->Advise(b.Get(), &cb), S_OK);
    EXPECT_NE(ca, cb);
    // The test's own reference, the one Advise took and this AddRef make 3.
    EXPECT_EQ(a->AddRef(), 3u) << "the connection point holds the sink";
    a->Release();

    // The event carries the announced text and the counter's current value, so the 7 set here
    // comes back as the second argument below.
    c->put_Value(7);
    c->Announce("first");
    for (Sink* s : {static_cast<Sink*>(a.Get()), static_cast<Sink*>(b.Get())}) {
        // Both sinks return E_FAIL from Invoke and a comes first in the array, so the call
        // recorded by b proves that Fire carries on after a failure.
        ASSERT_EQ(s->calls.size(), 1u);
        EXPECT_EQ(s->calls[0].id, comtest::DISPID_Event);
        ASSERT_EQ(s->calls[0].args.size(), 2u);
        EXPECT_EQ(s->calls[0].args[0].ToString(), "first");
        EXPECT_EQ(s->calls[0].args[1].ToInt32(), 7);
    }

    ASSERT_EQ(cp->Unadvise(ca), S_OK);
    EXPECT_EQ(a->AddRef(), 2u) << "unadvise released the sink";
    a->Release();
    // Raises the event through dispatch by name instead of the C++ method. The count for a stays
    // at 1, while b reaches 2.
    InvokeByName(c.As<IDispatch>().Get(), "Announce", DISPATCH_METHOD, {Variant("second")});
    EXPECT_EQ(a->calls.size(), 1u);
    ASSERT_EQ(b->calls.size(), 2u);
    EXPECT_EQ(b->calls[1].args[0].ToString(), "second");

    // The freed entry is the first free one: it is taken again.
    std::uint32_t again = 0;
    ASSERT_EQ(cp->Advise(a.Get(), &again), S_OK);
    // A cookie names an array entry, not a sink or a moment, so a reused entry brings back the
    // same number. An old cookie may thus refer to a later sink.
    EXPECT_EQ(again, ca);
    c->Announce("third");
    EXPECT_EQ(a->calls.size(), 2u);
    EXPECT_EQ(b->calls.size(), 3u);
}

TEST(ComConnectionPoint, UnknownCookiesAndSinksOfAnotherInterfaceAreRefused) {
    auto c = Counted<LocalCounter>::Create();
    Ptr<IConnectionPoint> cp;
    ASSERT_EQ(c->FindConnectionPoint(comtest::DIID_CounterEvents, cp.Put()), S_OK);
    auto a = Counted<Sink>::Create();
    std::uint32_t ca = 0, cb = 0;
    ASSERT_EQ(cp->Advise(a.Get(), &ca), S_OK);
    // The same sink may be advised twice; it gets a second entry with its own cookie and
    // reference.
    ASSERT_EQ(cp->Advise(a.Get(), &cb), S_OK);
    ASSERT_EQ(cp->Unadvise(cb), S_OK);
    // Covers zero, which a refused Advise also returns, the entry just freed, the one after it,
    // and values far out of range. None of them may disturb the entry of ca, which is released
    // next.
    for (std::uint32_t cookie : {0u, cb, cb + 1, 99u, 0xFFFFFFFFu})
        EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION) << cookie;
    EXPECT_EQ(cp->Unadvise(ca), S_OK);
    EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION) << "twice";

    auto deaf = Counted<Sink>::Create(false);
    // Starts non-zero to show that a refused Advise resets the cookie to 0.
    std::uint32_t cookie = 7;
    EXPECT_EQ(cp->Advise(deaf.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(deaf->AddRef(), 2u) << "a refused sink is not held";
    deaf->Release();
    EXPECT_EQ(cp->Advise(nullptr, &cookie), E_POINTER);

    Ptr<IConnectionPoint> none;
    // The counter does answer IDispatch, but as an incoming interface; connection points are
    // looked up by outgoing IID only.
    EXPECT_EQ(c->FindConnectionPoint(IDispatch::kIid, none.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);
    std::vector<Ptr<IConnectionPoint>> all;
    ASSERT_EQ(c->EnumConnectionPoints(&all), S_OK);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Get(), cp.Get());
}

TEST(ComConnectionPoint, SinksAreReleasedWithTheObject) {
    auto a = Counted<Sink>::Create();
    {
        // At the end of this block cp is released before c, being declared later. The last Release
        // then destroys the counter together with its embedded connection point, whose destructor
        // gives up the sink, leaving a with the test's single reference.
        auto c = Counted<LocalCounter>::Create();
        Ptr<IConnectionPoint> cp;
        ASSERT_EQ(c->FindConnectionPoint(comtest::DIID_CounterEvents, cp.Put()), S_OK);
        std::uint32_t cookie = 0;
        ASSERT_EQ(cp->Advise(a.Get(), &cookie), S_OK);
    }
    EXPECT_EQ(gModule.LiveObjects(), 0);
    EXPECT_EQ(a->AddRef(), 2u);
    a->Release();
}

// ---- Registration and creation through the server module

std::optional<std::string> KeyText(const std::string& path, const std::string& name = "") {
    reg::HKey key{};
    // A missing key and a missing value both give nullopt, so a comparison with the expected text
    // fails instead of stopping the test run. An empty name reads the key's default value.
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return std::nullopt;
    std::vector<std::uint8_t> data;
    reg::ValueType type = 0;
    // The status is kept and judged after CloseKey, so the key is closed on both paths.
    const reg::Status s = reg::QueryValue(key, name, &type, &data);
    reg::CloseKey(key);
    if (s != reg::ERROR_SUCCESS) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data.data()));
}

bool KeyExists(const std::string& path) {
    // Looks at the key alone, for keys such as Programmable where being there is what counts. A
    // failure to open for whatever reason reads as absent.
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return false;
    reg::CloseKey(key);
    return true;
}

// The test's own hold on the server library. Opening a library that is already loaded yields the
// same instance, so the entry points called here report on the objects that CreateInstance makes
// from that file.
struct ServerModule {
    // RTLD_NOW resolves symbols at once, so an unresolved one shows up as a null handle here.
    // RTLD_LOCAL keeps the library's symbols from being used by libraries loaded later.
    void* handle = dlopen(KB_COM_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
    ~ServerModule() {
        if (handle) dlclose(handle);
    }
    // Fits only entry points without arguments, such as DllRegisterServer and DllCanUnloadNow. A
    // missing export gives E_FAIL.
    HRESULT Call(const char* entry) const {
        auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entry));
        return fn ? fn() : E_FAIL;
    }
};

TEST(ComFactory, CreatesByProgIdOnlyWhileRegistered) {
    ServerModule server;
    ASSERT_NE(server.handle, nullptr) << dlerror();
    // The versioned name has its own CLSID key, while the other is resolved through CurVer, so the
    // loops below take both lookup paths.
    const char* const progIds[] = {"Kestrabel.ComTest.1", "Kestrabel.ComTest"};

    // Before registration: no ProgID, no class.
    for (const char* id : progIds) {
        Ptr<IDispatch> d;
        EXPECT_EQ(CreateInstance(std::string(id), IDispatch::kIid, d.PutVoid()), CO_E_CLASSSTRING) << id;
        EXPECT_FALSE(d);
    }
    Ptr<IDispatch> none;
    // Asking by CLSID skips the ProgID lookup, so the failure is a different code from the one
    // above.
    EXPECT_EQ(CreateInstance(comtest::CLSID_Counter, IDispatch::kIid, none.PutVoid()), REGDB_E_CLASSNOTREG);

    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);
    const std::string clsidKey = "Software\\Classes\\CLSID\\" + comtest::CLSID_Counter.ToString();
    EXPECT_EQ(KeyText("Software\\Classes\\Kestrabel.ComTest.1\\CLSID"), comtest::CLSID_Counter.ToString());
    EXPECT_EQ(KeyText("Software\\Classes\\Kestrabel.ComTest\\CurVer"), "Kestrabel.ComTest.1");
    EXPECT_EQ(KeyText(clsidKey), "ComTest Class");
    EXPECT_EQ(KeyText(clsidKey + "\\ProgID"), "Kestrabel.ComTest.1");
    EXPECT_EQ(KeyText(clsidKey + "\\VersionIndependentProgID"), "Kestrabel.ComTest");
    EXPECT_EQ(KeyText(clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_TRUE(KeyExists(clsidKey + "\\Programmable"));
    const std::optional<std::string> path = KeyText(clsidKey + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Only part of the file name is compared, because the directory depends on where the build put
    // the library.
    EXPECT_NE(path->find("com_test_server"), std::string::npos) << *path;

    for (const char* id : progIds) {
        Guid clsid;
        ASSERT_EQ(CLSIDFromProgID(id, &clsid), S_OK) << id;
        EXPECT_EQ(clsid, comtest::CLSID_Counter) << id;
        // Declared inside the loop so that the object is released on each pass; the check after
        // the loop needs the module's count back at zero.
        Ptr<IDispatch> d;
        ASSERT_EQ(CreateInstance(std::string(id), IDispatch::kIid, d.PutVoid()), S_OK) << id;
        ASSERT_TRUE(d);
        EXPECT_EQ(server.Call("DllCanUnloadNow"), S_FALSE) << "an object of the module lives";
        Variant r;
        ASSERT_EQ(InvokeByName(d.Get(), "Subtract", DISPATCH_METHOD, {Variant(int32_t{9}), Variant(int32_t{4})}, &r),
                  S_OK);
        EXPECT_EQ(r.ToInt32(), 5);
        Ptr<IClassFactory> wrong;
        // The object exists but has no such interface. Anything built for this refused request
        // must be gone too by the DllCanUnloadNow check after the loop.
        EXPECT_EQ(CreateInstance(std::string(id), IClassFactory::kIid, wrong.PutVoid()), E_NOINTERFACE);
    }
    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_OK) << "every object of the module is gone";

    ASSERT_EQ(server.Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(clsidKey));
    EXPECT_FALSE(KeyExists("Software\\Classes\\Kestrabel.ComTest.1"));
    EXPECT_FALSE(KeyExists("Software\\Classes\\Kestrabel.ComTest"));
    for (const char* id : progIds) {
        Ptr<IDispatch> d;
        EXPECT_EQ(CreateInstance(std::string(id), IDispatch::kIid, d.PutVoid()), CO_E_CLASSSTRING) << id;
    }
    EXPECT_EQ(server.Call("DllUnregisterServer"), S_OK) << "unregistering twice is no failure";
}

TEST(ComFactory, AClassWhoseModuleIsMissingOrForeignFails) {
    // The factory pointer may be null here because registration only writes keys, and creation
    // goes through the module path found in them.
    const ClassEntry entry{comtest::CLSID_Counter, "Kestrabel.Missing.1", "", "Missing", "Apartment", nullptr};
    // Registering does not look for the file, so a wrong path succeeds here and only shows up when
    // an object is created.
    ASSERT_EQ(RegisterClass(entry, "/nonexistent/libnothing.so"), S_OK);
    Ptr<IDispatch> d;
    EXPECT_EQ(CreateInstance(std::string("Kestrabel.Missing.1"), IDispatch::kIid, d.PutVoid()), CO_E_DLLNOTFOUND);
    EXPECT_EQ(UnregisterClass(entry), S_OK);
    // A backslash separates registry keys, so such a ProgID would name a nested key instead of one
    // under Classes.
    EXPECT_EQ(RegisterClass({comtest::CLSID_Counter, "Bad\\Name", "", "", "", nullptr}, "x"), E_INVALIDARG);
    // A long ProgID of the module's own form is a ProgID like any other.
    const ClassEntry longName{comtest::CLSID_Counter, "RptTimelinessSummarys.RptTimelinessSummarys.1",
                              "RptTimelinessSummarys.RptTimelinessSummarys", "Long", "Apartment", nullptr};
    ASSERT_EQ(RegisterClass(longName, "/nonexistent/libnothing.so"), S_OK);
    Guid g;
    EXPECT_EQ(CLSIDFromProgID("RptTimelinessSummarys.RptTimelinessSummarys", &g), S_OK);
    EXPECT_EQ(g, comtest::CLSID_Counter);
    EXPECT_EQ(UnregisterClass(longName), S_OK);
    EXPECT_EQ(CLSIDFromProgID("", &g), CO_E_CLASSSTRING);
}

// An outer object of the test's own that aggregates a counter: it answers
// IUnknown itself and passes the counter's interfaces to the inner object.
class Outer : public IUnknown {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IUnknown::kIid) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // True until the factory call that fills inner has returned.
        if (!inner) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // No AddRef here: the inner unknown already counts what it hands out on the outer object,
        // and a second one would never be released.
        return inner->QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }  // lives on the test's stack
    // Starts at 1 for the test's own hold. Reaching zero destroys nothing, as the object is a
    // local variable.
    std::uint32_t refs = 1;
    Ptr<IUnknown> inner;
};

TEST(ComFactory, TheFactoryAggregatesThroughIUnknownOnlyAndCountsLocks) {
    // Receives the factory's locks, while the counters it makes are counted on gModule. The two
    // can thus be checked apart.
    Module m;
    auto f = Counted<ClassFactoryImpl<LocalCounter>>::Create(&m);
    Outer outer;
    // An outer object may ask for the inner IUnknown only.
    for (const Guid& iid : {comtest::IID_ICounter, IDispatch::kIid, IConnectionPointContainer::kIid}) {
        void* out = reinterpret_cast<void*>(1);
        // The IID is judged before anything is built, so no counter appears on gModule and the
        // junk pointer is set to null.
        EXPECT_EQ(f->CreateInstance(&outer, iid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(gModule.LiveObjects(), 0);
    // Stores the inner, non-delegating unknown with its first reference. This is the reference
    // that controls the counter's lifetime.
    ASSERT_EQ(f->CreateInstance(&outer, IUnknown::kIid, outer.inner.PutVoid()), S_OK);
    ASSERT_TRUE(outer.inner);
    EXPECT_EQ(gModule.LiveObjects(), 1);
    EXPECT_EQ(outer.refs, 1u) << "the inner object holds no reference to its outer";
    EXPECT_NE(outer.inner.Get(), static_cast<IUnknown*>(&outer));
    bool destroyed = false;
    {
        // The counter's interfaces reached through the outer object.
        Ptr<ICounter> counter;
        ASSERT_EQ(outer.QueryInterface(comtest::IID_ICounter, counter.PutVoid()), S_OK);
        EXPECT_EQ(outer.refs, 2u) << "an interface handed out counts on the outer object";
        // The downcast is valid because the object behind the pointer is an
        // Aggregated<LocalCounter>, which derives from LocalCounter.
        static_cast<LocalCounter*>(counter.Get())->WatchDestruction(&destroyed);
        EXPECT_EQ(counter->put_Value(41), S_OK);
        std::int32_t v = 0;
        EXPECT_EQ(counter->get_Value(&v), S_OK);
        EXPECT_EQ(v, 41);
        // One identity: the inner object's interfaces answer the outer's IUnknown.
        Ptr<IUnknown> identity;
        ASSERT_EQ(counter->QueryInterface(IUnknown::kIid, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
        // Dropped early so that the counts below start from 2: the test's hold plus the counter
        // pointer.
        identity.Reset();
        // AddRef on the counter's interface goes to the outer object, so it returns the outer
        // count, 2 + 1 = 3.
        EXPECT_EQ(counter->AddRef(), 3u);
        EXPECT_EQ(counter->Release(), 2u);
        // Through the interfaces the outer object answers for its part too.
        Ptr<IDispatch> dispatch;
        EXPECT_EQ(counter->QueryInterface(IDispatch::kIid, dispatch.PutVoid()), S_OK);
        Variant r;
        EXPECT_EQ(InvokeByName(dispatch.Get(), "Value", DISPATCH_PROPERTYGET, {}, &r), S_OK);
        EXPECT_EQ(r.ToInt32(), 41);
        // The inner unknown answers its own interfaces and keeps its own identity.
        Ptr<IUnknown> self;
        // IUnknown is the one IID the inner unknown answers with itself, and this reference goes
        // on its own count, not the outer one.
        ASSERT_EQ(outer.inner->QueryInterface(IUnknown::kIid, self.PutVoid()), S_OK);
        EXPECT_EQ(self.Get(), outer.inner.Get());
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(outer.inner->QueryInterface(IClassFactory::kIid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(outer.inner->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
    }
    // The interface pointers released at the brace bring the outer count back to 1, and self
    // brings the inner count back to 1. The counter survives because only the inner count can
    // destroy it.
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_FALSE(destroyed);
    // Takes the inner count from 1 to 0, which deletes the whole aggregated object. Interfaces
    // handed out must be released before this, since they point into it.
    outer.inner.Reset();  // the outer object lets its part go
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(gModule.LiveObjects(), 0);

    EXPECT_EQ(f->CreateInstance(nullptr, IUnknown::kIid, nullptr), E_POINTER);
    EXPECT_EQ(f->LockServer(true), S_OK);
    EXPECT_EQ(m.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(false), S_OK);
    EXPECT_EQ(m.CanUnloadNow(), S_OK);
}

}  // namespace
