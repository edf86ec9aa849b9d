#pragma once
// Statements the entity classes run beside their cursors (the cascading
// "clear all" members), with their values bound.
#include <cstdint>

#include "dataobjects/framework/Dbo.h"

namespace tessor {

// Runs `sql` (a statement with one '?' for the key, no conversions) on the
// link's connection slot 0: S_OK when it ran, DBO_E_FAIL when the database
// refused it (the driver's message goes to the engine's log).
HRESULT RunWithKey(const DboLink& link, const char* sql, std::int32_t key);

}  // namespace tessor
