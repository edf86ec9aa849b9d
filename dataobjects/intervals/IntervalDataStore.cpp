#include "dataobjects/intervals/IntervalDataStore.h"

namespace intervals {

IntervalDataStore::IntervalDataStore() = default;
IntervalDataStore::~IntervalDataStore() = default;

void IntervalDataStore::init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage,
                             tessor::TimeZoneCache* zoneCache, LogCallback callback, void* context, bool dataIsPulses,
                             int32_t schema) {
    mainConnection = com::Ptr<ado::Connection>(main);
    intervalConnection = com::Ptr<ado::Connection>(intervalData);
    storageConnection = storage;
    zones = zoneCache;
    log_.SetCallback(callback, context);
    integerValues = dataIsPulses;
    schemaVersion = schema;
    load_calculate_option();
}

}  // namespace intervals
