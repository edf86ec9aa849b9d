#pragma once
// The layer's entity types as data (generated from
// dataobjects/entities/schema/types.toml): for each pair of collection and record
// class, the table number its collection allocates new ids under, its begin
// mode, whether it opens its own insert cursor, which template members its
// interfaces publish and which the class replaces or adds, and who hands its
// collection out. Classes take their parameters from here as they land.
#include <cstdint>
#include <span>
#include <string_view>

namespace tessor {

// What a class replaces or adds beside the template.
enum EntityOwn : std::uint32_t {
    kOwnGetItem = 1,            // the collection's get_Item
    kOwnGetCount = 2,           // the collection counts its rows
    kOwnInsertCursor = 4,       // the collection opens an insert cursor
    kOwnSetKey = 8,             // the record keys itself by its own rule
    kOwnOnBegin = 16,           // the collection's hook before Begin loads (begin mode 1)
    kCollectionExtraVirtual = 32,
    kRecordExtraVirtual = 64,
    kOpensNoCursor = 128,       // the collection's OpenCursor opens nothing
};

struct EntityType {
    const char* collection;
    const char* record;
    std::int32_t tableNumber;   // 0: no unique-id key, get_NewIDs fails
    const char* tableName;      // its TABLENAME name, or null for 0
    int beginMode;              // 0 BeginLoad, 1 BeginWithHook
    bool newIdsPublished;       // get_NewIDs in the collection's interface
    bool deletePublished;       // Delete in the record's interface
    std::uint32_t hiddenRecordMembers;  // RecordMember bits the record's interface leaves out
    std::uint32_t own;          // EntityOwn bits
    const char* returnedBy;     // the classes whose getters hand the collection out
};

// All 79 types, in the order of their collection names.
std::span<const EntityType> EntityTypes();
const EntityType* FindEntityType(std::string_view collection);

}  // namespace tessor
