#pragma once
// Internal: the record tables the time-zone and dictionary code read, opened on a connection, and
// plain reads of the current row's values.
#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/TableRecord.h"
#include "storage/sltable.h"

namespace tessor {

enum class CoreTable { TimeZone, TimeZoneOffset, DaylightSavingsZone, DaylightSavings, Recorder, Configuration };

// Constructed and opened (mode 0, or `mode`); null when it cannot be opened.
std::unique_ptr<TableRecord> OpenCoreTable(CoreTable which, SL_CONNECT* connection, std::uint32_t mode = 0);

// Null reads as 0 / empty.
inline std::int32_t ReadInt(SL_TABLE* t, unsigned short column) {
    std::int32_t v = 0;
    if (t->is_null(column) || !t->get(column, SL_C_SLONG, &v)) return 0;
    return v;
}
inline double ReadDate(SL_TABLE* t, unsigned short column) {
    double v = 0;
    if (t->is_null(column) || !t->get(column, SL_C_DOUBLE, &v)) return 0;
    return v;
}
inline std::string ReadText(SL_TABLE* t, unsigned short column) {
    char* p = nullptr;
    if (t->is_null(column) || !t->get(column, &p) || !p) return {};
    return p;
}

}  // namespace tessor
