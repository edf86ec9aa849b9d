#pragma once
// The module's class table, generated from schema/classtable.toml and the
// entity families: every creatable class in registration order with its
// CLSID, ProgID, description and threading model, and the class factory of
// those built so far (null for a class still to come, which is neither
// registered nor created).
#include <span>
#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace tessor {

struct ClassTableRow {
    int index;
    const char* name;
    com::Guid clsid;
    com::Guid iid;            // its dual interface
    const char* progId;       // without version: "TESSOR.Customers"
    const char* description;  // "Customers Class"
    const char* threading;    // "Apartment", "Both" or "Free"
    bool newerForm;           // its CLSID key names the type library
    com::Ptr<com::IClassFactory> (*factory)(com::Module* module);
};

// Coclasses without an entry: made only by other objects, refused by the factory.
struct NotCreatableRow {
    const char* name;
    com::Guid clsid;
};

std::span<const ClassTableRow> ClassTable();
std::span<const NotCreatableRow> NotCreatableClasses();

// One class of the module's object map.
struct ModuleClass {
    com::ClassEntry entry;  // ProgID "<P>.1", version-independent "<P>"
    bool newerForm;
};

// The object map: the class table's rows whose classes are built, in table order.
const std::vector<ModuleClass>& ModuleClasses();
std::vector<com::ClassEntry> ObjectMapOf(const std::vector<ModuleClass>& classes);

// The type library every newer-form class names.
inline constexpr const char* kTypeLibId = "{C1936473-17E8-11D1-B654-00A024CF1E78}";

// Writes every class's keys under HKCU\Software\Classes, in order: its ProgID
// keys and its CLSID key (removed first and written afresh), and for the newer
// form the CLSID under the version-independent ProgID and the TypeLib subkey.
// The walk stops at the first class that fails: the classes before it stay
// registered, the failing class's keys are removed and its code is answered.
com::HRESULT RegisterModule(const std::vector<ModuleClass>& classes, const std::string& modulePath);
// Removes every class's keys (a key already gone is no failure); S_OK
// whatever happened. The keys that could not be removed are added to
// notRemoved when it is given.
com::HRESULT UnregisterModule(const std::vector<ModuleClass>& classes, std::vector<std::string>* notRemoved);

}  // namespace tessor
