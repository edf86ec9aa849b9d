/*
 * Wires an interval data store to its connections, zones, log and schema version; nothing here
 * opens a connection, so an owner calls init before running any operation.
 */
#include "dataobjects/intervals/IntervalDataStore.h"

namespace intervals {

IntervalDataStore::IntervalDataStore() = default;
IntervalDataStore::~IntervalDataStore() = default;

void IntervalDataStore::init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage,
                             tessor::TimeZoneCache* zoneCache, LogCallback callback, void* logContext,
                             bool dataIsPulses, int32_t schema) {
    context.mainConnection = com::Ptr<ado::Connection>(main);
    context.intervalConnection = com::Ptr<ado::Connection>(intervalData);
    context.storageConnection = storage;
    context.zones = zoneCache;
    context.log().SetCallback(callback, logContext);
    settings.integerValues = dataIsPulses;
    context.schemaVersion = schema;
    // Runs last, when the connections, the log and the schema version are already set.
    context.load_calculate_option();
}

}  // namespace intervals
