/*
 * Maps a CoreTable value to its record class on the given connection and hands the table back
 * opened, or null when that fails.
 */
#include "dataobjects/core/CoreTables.h"

#include "dataobjects/core/Records.h"

namespace tessor {

std::unique_ptr<TableRecord> OpenCoreTable(CoreTable which, SL_CONNECT* connection, std::uint32_t mode) {
    if (!connection) return nullptr;
    std::unique_ptr<TableRecord> t;
    switch (which) {
    case CoreTable::TimeZone: t = std::make_unique<TimeZoneRecord>(connection); break;
    case CoreTable::TimeZoneOffset: t = std::make_unique<TimeZoneOffsetRecord>(connection); break;
    case CoreTable::DaylightSavingsZone: t = std::make_unique<DaylightSavingsZoneRecord>(connection); break;
    case CoreTable::DaylightSavings: t = std::make_unique<DaylightSavingsRecord>(connection); break;
    case CoreTable::Recorder: t = std::make_unique<RecorderRecord>(connection); break;
    case CoreTable::Configuration: t = std::make_unique<ConfigurationRecord>(connection); break;
    }
    // A value outside the switch leaves t null and ends here too. A table that fails to open is
    // destroyed by its unique_ptr on return.
    if (!t || !t->Open(mode)) return nullptr;
    return t;
}

}  // namespace tessor
