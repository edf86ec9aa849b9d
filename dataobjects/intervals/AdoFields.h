#pragma once
// Typed reading and writing of ADO field values: one routine per kind, with
// the field (null: the recordset lacks the column, and nothing happens), the
// target, the direction and the default a null reads as. Reading, a NULL, an
// Empty or a value that does not convert gives the default (and the null
// flag); writing, a null value goes as NULL (a null character is not
// written at all). Values the provider refuses are left to the later Update
// to report.
#include <string>

#include "dataobjects/core/Nullable.h"
#include "platform/ado/Recordset.h"

namespace intervals {

void AdoFieldVariant(ado::Field* f, Variant& target, bool read);
void AdoFieldNullableLong(ado::Field* f, NullableLong& target, bool read, int32_t def);
void AdoFieldLong(ado::Field* f, int32_t& target, bool read, int32_t def);
void AdoFieldNullableDouble(ado::Field* f, NullableDouble& target, bool read, double def);
void AdoFieldDouble(ado::Field* f, double& target, bool read, double def);
void AdoFieldNullableDate(ado::Field* f, NullableDate& target, bool read, double def);
void AdoFieldNullableBool(ado::Field* f, NullableBool& target, bool read, bool def);
void AdoFieldBool(ado::Field* f, bool& target, bool read, bool def);
// The low 8 bits of the first character; an empty or blank text reads as null.
void AdoFieldNullableChar(ado::Field* f, NullableChar& target, bool read, char def);
// Reading NULL or an empty text clears the text; an empty text is written
// as an empty string, never NULL.
void AdoFieldString(ado::Field* f, std::string& target, bool read);

// An OLE date from a value a driver gives: a date, a number of days, or a
// date text as the driver's own reading takes it (SQLite hands back the
// columns of a union as text). False for anything else.
bool DateOfValue(const Variant& v, double& out);

}  // namespace intervals
