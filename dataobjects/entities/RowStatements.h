#pragma once
// What several entity classes do beside the template: statements run beside
// their cursors (the cascading "clear all" members) with their values bound,
// and the row transfer of classes without an id of their own.
#include <cstdint>

#include "dataobjects/framework/Dbo.h"

namespace tessor {

// Runs `sql` (a statement with one '?' for the key, no conversions) on the
// link's connection slot 0: S_OK when it ran, DBO_E_FAIL when the database
// refused it (the driver's message goes to the engine's log).
HRESULT RunWithKey(const DboLink& link, const char* sql, std::int32_t key);

// The first `count` columns between the cursor's row and the Variants, column
// 0 included as it stands (it is no id). The caller marks a load as loaded.
HRESULT TransferPlainColumns(TableCursorBase* cursor, Variant* columns, unsigned short count, bool save);

}  // namespace tessor
