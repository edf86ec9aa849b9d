/*
 * Looks entity types up by collection name in a generated table; the scan is linear and compares
 * case-sensitively, and an unmatched name gives a null pointer.
 */
#include "dataobjects/framework/EntityTypes.h"

namespace tessor {

// Generated from dataobjects/entities/schema/types.toml (EntityTypeTable.gen.cpp).
extern const EntityType kEntityTypeTable[];
extern const size_t kEntityTypeCount;

std::span<const EntityType> EntityTypes() { return {kEntityTypeTable, kEntityTypeCount}; }

const EntityType* FindEntityType(std::string_view collection) {
    for (const EntityType& t : EntityTypes())
        if (collection == t.collection) return &t;
    return nullptr;
}

}  // namespace tessor
