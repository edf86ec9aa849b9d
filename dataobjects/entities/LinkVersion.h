#pragma once
// The database version an entity reads its columns by, shared by the
// families whose columns depend on it.
#include <cstdint>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// 0 when the entity has no engine.
inline std::int32_t VersionOf(const DboLink& link) { return link.engine ? link.engine->DatabaseVersion() : 0; }

}  // namespace tessor
