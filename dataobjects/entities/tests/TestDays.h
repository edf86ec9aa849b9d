#pragma once
// Days and numbers as the entity tests write them into rows.
#include <cstdint>

#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"

namespace entitytest {

// A calendar day as a date Variant.
inline Variant Day(int y, int m, int d) { return Variant::Date(oledate::DateSerial(y, m, d)); }

// A calendar day as an OLE date number.
inline double DaySerial(int y, int m, int d) { return oledate::DateSerial(y, m, d); }

// A long Variant.
inline Variant L(std::int32_t v) { return Variant(v); }

}  // namespace entitytest
