// The module's class table: its order and ProgIDs, the class objects of the
// built classes, the refusal of the coclasses without an entry, the module's
// live count and the registration keys.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/ClassTable.h"
#include "dataobjects/entities/GenSupport.h"
#include "dataobjects/framework/DboIterator.h"
#include "platform/registry/Registry.h"

extern "C" {
// The tests reach the module as a COM client does, through these four entry points, and hold the
// answers against the rows of ClassTable(), ModuleClasses() and NotCreatableClasses(). A class
// object leads to an object, its dispatch side and its aggregation; the registration tests write
// the keys, read them back from the current user's registry and remove them again.
com::HRESULT DllGetClassObject(const com::Guid* clsid, const com::Guid* iid, void** out);
com::HRESULT DllCanUnloadNow();
com::HRESULT DllRegisterServer();
com::HRESULT DllUnregisterServer();
}

using namespace tessor;
using com::Ptr;

namespace {

// Only existence counts, so the handle is closed at once and any failure to open reads as a
// missing key.
bool KeyExists(const std::string& path) {
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return false;
    reg::CloseKey(key);
    return true;
}

// Reads a key's unnamed value as text. The two marker texts differ from any expected value, so a
// failed comparison also tells whether the key or just its value is missing.
std::string Default(const std::string& path) {
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return "<no key>";
    reg::ValueType type = 0;
    std::vector<std::uint8_t> data;
    // The result is kept in a variable so that the key is closed on both ways out.
    const bool ok = reg::QueryValue(key, "", &type, &data) == reg::ERROR_SUCCESS;
    reg::CloseKey(key);
    if (!ok) return "<no value>";
    std::string text(data.begin(), data.end());
    // Registry text can carry its terminating nul in the data. std::string would count it as a
    // character and the comparison with plain text would fail, so the text ends at the first one.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// An exact, case-sensitive search by class name, not by ProgID; null means that the table has no
// such row. The result points into the table itself, so the table must outlast the call.
const ClassTableRow* Row(const std::string& name) {
    for (const ClassTableRow& r : ClassTable())
        if (name == r.name) return &r;
    return nullptr;
}

TEST(ClassTable, RowsKeepTheRegistrationOrderProgIdsAndThreadingModels) {
    ASSERT_EQ(ClassTable().size(), 154u);
    EXPECT_EQ(std::string(ClassTable()[0].name), "DataEngine");
    EXPECT_EQ(ClassTable()[0].clsid, CLSID_DataEngine);
    EXPECT_EQ(std::string(ClassTable()[153].name), "AlarmDefinitions");
    std::set<std::string> clsids, progIds;
    for (const ClassTableRow& r : ClassTable()) {
        // Comparing addresses proves that a row's index is its position, and also needs
        // ClassTable() to hand out the same table on each call.
        EXPECT_EQ(&ClassTable()[static_cast<size_t>(r.index)], &r);
        clsids.insert(r.clsid.ToString());
        std::string lower = r.progId;
        // ProgID lookups ignore case, so two ProgIDs differing only in case would collide;
        // lowering them first lets the set find that. The cast to unsigned char is needed because
        // tolower is undefined for negative values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        progIds.insert(lower);
        // The description follows the ProgID and not the class name: DataStreams has the ProgID
        // Tessor.Streams and so the description "Streams Class".
        EXPECT_EQ(std::string(r.description), std::string(r.progId).substr(std::string(r.progId).find('.') + 1) + " Class");
        // Position alone decides the form: rows 0 to 56 have the older one, rows from 57 on the
        // newer. A row inserted before that point would shift the boundary.
        EXPECT_EQ(r.newerForm, r.index >= 57) << r.name;
    }
    // A set drops duplicates, so a full size means that no two rows share a CLSID or a ProgID.
    EXPECT_EQ(clsids.size(), 154u);
    EXPECT_EQ(progIds.size(), 154u);
    struct Case {
        const char* name;
        const char* progId;
        const char* threading;
    };
    // The rows picked show where names can't be derived by one rule: the prefix is spelled TESSOR
    // or Tessor, some classes repeat their own name as prefix, and DataStream drops part of its
    // name. The threading models Apartment, Both and Free each appear.
    const Case cases[] = {
        {"DataEngine", "TESSOR.DataEngine", "Apartment"},
        {"Premises", "TESSOR.Premises", "Apartment"},         // index 45, the last of the first prefix
        {"EventQueue", "EventQueue.EventQueue", "Apartment"},  // 46
        {"GroupElements", "GroupElements.GroupElements", "Apartment"},
        {"SystemUserPreferences", "Tessor.SystemUserPreferences", "Apartment"},
        {"DataStreams", "Tessor.Streams", "Apartment"},
        {"DataStream", "Tessor.Stream", "Apartment"},
        {"MeterPoint", "Tessor.MeterPoint", "Apartment"},
        {"Privileges", "TESSOR.Privileges", "Apartment"},
        {"ChannelFactors", "TESSOR.ChannelFactors", "Both"},
        {"TimeConverter", "Tessor.TimeConverter", "Apartment"},
        {"Sicnaic", "Tessor.Sicnaic", "Both"},
        {"Sicnaics", "Tessor.Sicnaics", "Both"},
        {"AlarmDefinition", "Tessor.AlarmDefinition", "Free"},
        {"AlarmDefinitions", "Tessor.AlarmDefinitions", "Free"},
    };
    for (const Case& c : cases) {
        const ClassTableRow* r = Row(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(std::string(r->progId), c.progId);
        EXPECT_EQ(std::string(r->threading), c.threading);
    }
    int ownPrefix = 0;
    // Counts ProgIDs built from the class name twice, such as EventQueue.EventQueue. The
    // comparison is exact, so a change of case in either half would lower the count.
    for (const ClassTableRow& r : ClassTable())
        if (std::string(r.progId) == std::string(r.name) + "." + r.name) ++ownPrefix;
    EXPECT_EQ(ownPrefix, 11);
    // The coclasses without an entry have CLSIDs of their own.
    ASSERT_EQ(NotCreatableClasses().size(), 11u);
    for (const NotCreatableRow& n : NotCreatableClasses()) {
        EXPECT_EQ(Row(n.name), nullptr) << n.name;
        EXPECT_EQ(clsids.count(n.clsid.ToString()), 0u) << n.name;
    }
    EXPECT_EQ(NotCreatableClasses()[0].clsid, CLSID_Iterator);
}

TEST(ClassTable, EveryBuiltClassMakesItsObjectAndTheOthersRefuse) {
    // The live count must start at zero. An object left over from elsewhere would make the S_FALSE
    // checks below pass for the wrong reason and the S_OK checks fail.
    ASSERT_EQ(DllCanUnloadNow(), com::S_OK);
    size_t built = 0;
    for (const ClassTableRow& r : ClassTable()) {
        SCOPED_TRACE(r.name);
        // The factory is held to the end of the pass, through the checks that expect S_OK, so a
        // class object by itself doesn't keep the module loaded; objects and server locks do.
        Ptr<com::IClassFactory> factory;
        const com::HRESULT hr = DllGetClassObject(&r.clsid, &com::IClassFactory::kIid, factory.PutVoid());
        if (!r.factory) {
            ADD_FAILURE() << "every class of the table is built";
            continue;
        }
        ++built;
        ASSERT_EQ(hr, com::S_OK);
        Ptr<com::IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, com::IUnknown::kIid, object.PutVoid()), com::S_OK);
        EXPECT_EQ(DllCanUnloadNow(), com::S_FALSE) << "an object lives";
        Ptr<com::IUnknown> dual;
        EXPECT_EQ(object->QueryInterface(r.iid, dual.PutVoid()), com::S_OK);
        EXPECT_TRUE(object.As<com::IDispatch>());
        EXPECT_FALSE(object.As<com::IClassFactory>());
        // The dispatch side reaches a member by name from the generated tables;
        // without an engine it answers not-set.
        for (const gen::ClassInfo* info : gen::EntityClasses()) {
            // Finds the generated entry with the same CLSID; a class without members has nothing
            // to call and is passed over.
            if (!(info->clsid == r.clsid) || info->memberCount == 0) continue;
            const gen::MemberInfo& m = info->members[0];
            // A start value unlike the expected id exposes a lookup that reports success without
            // writing one.
            com::DISPID id = -99;
            ASSERT_EQ(object.As<com::IDispatch>()->GetIDsOfNames(m.name, &id), com::S_OK);
            EXPECT_EQ(id, m.id);
            Variant v;
            // A member that can be read is called as a property get, any other with its own flags.
            // It gets exactly its minimum number of Empty arguments, so the call gets past the
            // argument count and fails for want of an engine.
            EXPECT_EQ(object.As<com::IDispatch>()->Invoke(
                          id, com::IID_NULL, 0, (m.flags & com::DISPATCH_PROPERTYGET) ? com::DISPATCH_PROPERTYGET : m.flags,
                          com::DispParams::InOrder(std::vector<Variant>(static_cast<size_t>(m.minArgs))), &v),
                      DBO_E_NOTSET);
        }
        // Every class aggregates: an outer object gets the inner IUnknown and nothing else.
        Ptr<com::IUnknown> refused, inner;
        // COM lets an outer object ask only for IUnknown when it aggregates, because any other
        // interface would already delegate to the outer object before it holds the inner one.
        EXPECT_EQ(factory->CreateInstance(object.Get(), r.iid, refused.PutVoid()), com::CLASS_E_NOAGGREGATION);
        ASSERT_EQ(factory->CreateInstance(object.Get(), com::IUnknown::kIid, inner.PutVoid()), com::S_OK);
        Ptr<com::IUnknown> part;
        // The inner IUnknown answers for itself, but an interface obtained from it passes
        // QueryInterface on to the outer object. Asking part for IUnknown must therefore give the
        // same pointer as asking object.
        EXPECT_EQ(inner->QueryInterface(r.iid, part.PutVoid()), com::S_OK);
        EXPECT_EQ(part.As<com::IUnknown>().Get(), object.As<com::IUnknown>().Get()) << "the outer object's identity";
        // part counts its references on the outer object, so it is released while that one still
        // lives; inner follows, then the outer. dual is a second reference to the outer object,
        // and only without it can the live count fall to zero.
        part.Reset();
        inner.Reset();
        object.Reset();
        dual.Reset();
        EXPECT_EQ(DllCanUnloadNow(), com::S_OK) << "the object is gone";
        factory->LockServer(true);
        EXPECT_EQ(DllCanUnloadNow(), com::S_FALSE) << "the server is locked";
        // The lock has to be undone here, or the next class would start with a module that can't
        // unload.
        factory->LockServer(false);
        EXPECT_EQ(DllCanUnloadNow(), com::S_OK);
    }
    // The module's list and the table rows with a factory must agree in number, so a class can't
    // be added to one of them alone.
    EXPECT_EQ(built, ModuleClasses().size());
    EXPECT_GE(built, 1u);
    for (const NotCreatableRow& n : NotCreatableClasses()) {
        Ptr<com::IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&n.clsid, &com::IClassFactory::kIid, factory.PutVoid()),
                  com::CLASS_E_CLASSNOTAVAILABLE)
            << n.name;
    }
}

TEST(ClassTable, RegistrationWritesTheDocumentedKeysAndUnregisteringTwiceSucceeds) {
    ASSERT_EQ(DllRegisterServer(), com::S_OK);
    for (const ModuleClass& c : ModuleClasses()) {
        const com::ClassEntry& e = c.entry;
        SCOPED_TRACE(e.progId);
        const std::string clsid = e.clsid.ToString();
        const std::string ck = "Software\\Classes\\CLSID\\" + clsid;
        // The entry's progId carries a version, as in Tessor.DataEngine.1, and the
        // version-independent one doesn't. CurVer leads from the second to the first, and both
        // names carry the description.
        EXPECT_EQ(Default("Software\\Classes\\" + e.progId), e.description);
        EXPECT_EQ(Default("Software\\Classes\\" + e.progId + "\\CLSID"), clsid);
        EXPECT_EQ(Default("Software\\Classes\\" + e.versionIndependentProgId), e.description);
        EXPECT_EQ(Default("Software\\Classes\\" + e.versionIndependentProgId + "\\CurVer"), e.progId);
        EXPECT_EQ(Default(ck), e.description);
        EXPECT_EQ(Default(ck + "\\ProgID"), e.progId);
        EXPECT_EQ(Default(ck + "\\VersionIndependentProgID"), e.versionIndependentProgId);
        EXPECT_TRUE(KeyExists(ck + "\\Programmable"));
        // Only part of the file name is compared, since the directory depends on where the library
        // was built.
        EXPECT_NE(Default(ck + "\\InprocServer32").find("libtessor"), std::string::npos);
        // The form decides two keys: the newer one has a TypeLib key under the CLSID and a CLSID
        // key under the version-independent ProgID. The older form must have neither, so their
        // absence is checked too.
        if (c.newerForm) {
            EXPECT_EQ(Default(ck + "\\TypeLib"), kTypeLibId);
            EXPECT_EQ(Default("Software\\Classes\\" + e.versionIndependentProgId + "\\CLSID"), clsid);
        } else {
            EXPECT_FALSE(KeyExists(ck + "\\TypeLib"));
            EXPECT_FALSE(KeyExists("Software\\Classes\\" + e.versionIndependentProgId + "\\CLSID"));
        }
        com::Guid found{};
        // The lookup has to succeed for the older form as well, although that name has no CLSID
        // key of its own there.
        ASSERT_EQ(com::CLSIDFromProgID(e.versionIndependentProgId, &found), com::S_OK);
        EXPECT_EQ(found, e.clsid);
    }
    // Lookups ignore case.
    com::Guid engine{};
    ASSERT_EQ(com::CLSIDFromProgID("Tessor.DataEngine.1", &engine), com::S_OK);
    EXPECT_EQ(engine, CLSID_DataEngine);
    // Nothing for a class still to come or a coclass without an entry.
    for (const ClassTableRow& r : ClassTable()) {
        if (r.factory) continue;
        EXPECT_FALSE(KeyExists(std::string("Software\\Classes\\") + r.progId)) << r.name;
    }
    for (const NotCreatableRow& n : NotCreatableClasses())
        EXPECT_FALSE(KeyExists("Software\\Classes\\CLSID\\" + n.clsid.ToString())) << n.name;

    ASSERT_EQ(DllUnregisterServer(), com::S_OK);
    std::vector<std::string> left;
    // The second removal goes through UnregisterModule to get at the list of leftovers, which the
    // DLL entry point doesn't return. Keys that are already gone count neither as a failure nor as
    // leftovers.
    EXPECT_EQ(UnregisterModule(ModuleClasses(), &left), com::S_OK) << "a second time";
    EXPECT_TRUE(left.empty());
    for (const ModuleClass& c : ModuleClasses()) {
        EXPECT_FALSE(KeyExists("Software\\Classes\\" + c.entry.progId));
        EXPECT_FALSE(KeyExists("Software\\Classes\\" + c.entry.versionIndependentProgId));
        EXPECT_FALSE(KeyExists("Software\\Classes\\CLSID\\" + c.entry.clsid.ToString()));
    }
    EXPECT_TRUE(KeyExists("Software\\Classes\\CLSID")) << "the root stays";
    EXPECT_EQ(DllUnregisterServer(), com::S_OK);
}

TEST(ClassTable, AFailingRegistrationLeavesNoKeyOfItsOwn) {
    // Something another program registered stays.
    reg::HKey other{};
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, "Software\\Classes\\Other.Program", reg::KEY_WRITE, &other),
              reg::ERROR_SUCCESS);
    reg::CloseKey(other);
    // The failing class is added to a copy, at the end, so that the valid classes are all
    // registered before the walk reaches it.
    std::vector<ModuleClass> classes = ModuleClasses();
    ModuleClass bad = classes.front();
    // The CLSID is valid and belongs to no other class, so a key found under it later could only
    // come from the failed registration.
    bad.entry.clsid = com::Guid{0x5E1A0999, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // A backslash separates keys in a registry path.
    bad.entry.progId = "Tessor.Bad\\Name.1";  // no key can have this name
    bad.entry.versionIndependentProgId = "Tessor.Bad\\Name";
    bad.newerForm = true;
    classes.push_back(bad);
    EXPECT_NE(RegisterModule(classes, "/opt/kestrabel/libtessor.so"), com::S_OK);
    // The walk ends at the failing class: the classes before it stay registered.
    for (size_t i = 0; i + 1 < classes.size(); ++i) {
        const ModuleClass& c = classes[i];
        SCOPED_TRACE(c.entry.versionIndependentProgId);
        EXPECT_TRUE(KeyExists("Software\\Classes\\" + c.entry.versionIndependentProgId));
        EXPECT_TRUE(KeyExists("Software\\Classes\\CLSID\\" + c.entry.clsid.ToString()));
    }
    EXPECT_FALSE(KeyExists("Software\\Classes\\CLSID\\" + bad.entry.clsid.ToString()));
    EXPECT_TRUE(KeyExists("Software\\Classes\\Other.Program"));
    EXPECT_TRUE(KeyExists("Software\\Classes\\CLSID"));
    // The valid classes are still registered at this point, so they are removed here for the sake
    // of whatever runs next.
    UnregisterModule(ModuleClasses(), nullptr);
}

}  // namespace
