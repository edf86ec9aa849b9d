#pragma once
// The module's class table, generated from schema/classtable.toml and the
// entity families: every creatable class in registration order with its
// CLSID, ProgID, description and threading model, and the class factory of
// those built so far (null for a class still to come, which is neither
// registered nor created).
#include <span>

#include "platform/com/Com.h"

namespace tessor {

struct ClassTableRow {
    int index;
    const char* name;
    com::Guid clsid;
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

}  // namespace tessor
