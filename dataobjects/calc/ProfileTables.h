#pragma once
// The profile tables as the engine reads them on its connection: a profile
// type row, its overrides, holiday dates and the rows of any select text.
#include <cstdint>
#include <vector>

#include "dataobjects/calc/ProfileDefs.h"
#include "dataobjects/core/Results.h"

class SL_CONNECT;
class SL_TABLE;

namespace tessor {

// Opens the table over a select on the connection; nonzero when open.
int OpenSqlTable(SL_CONNECT* connection, SL_TABLE& table, std::uint32_t mode, const char* sql);

// The table's current row by column name (any column of the row set, declared
// or not); Empty when the row set has no such column.
ProfileRowReader TableRowReader(SL_TABLE& table);

enum class ProfileTypeRead { Read, CannotOpen, NotFound };
// The ProfileType row of ptid into the parameters (left alone unless Read).
ProfileTypeRead LoadProfileType(SL_CONNECT* connection, std::int32_t ptid, ProfileTypeParameters& out);

// The ProfileOverride rows of ptid in the table's order; false only when the
// table does not open.
bool LoadProfileOverrides(SL_CONNECT* connection, std::int32_t ptid, std::vector<ProfileOverrideRow>& out,
                          int schemaVersion);

// The dates of a holiday definition; a row without a date that converts is
// skipped and a table that does not open gives none. Always S_OK.
HRESULT LoadHolidayDates(SL_CONNECT* connection, std::int32_t holdefid, std::vector<double>& out);

}  // namespace tessor
