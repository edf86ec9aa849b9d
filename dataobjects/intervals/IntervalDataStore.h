#pragma once
// The interval-data store: the settings and the shared context (connections,
// zones, log) every interval operation of the engines uses, and the parts
// that work over them by what they do. Each part holds the context, the
// settings and the parts it calls: the fetcher calls the planner, the planner
// the writer, the writer the channel definitions (and each the ones further
// down). An owner makes one, attaches it (init, or by setting the members),
// runs its operations on one thread and destroys it.
#include <cstdint>

#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/EngineServices.h"
#include "dataobjects/intervals/FetchPlanner.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "dataobjects/intervals/StoreContext.h"
#include "dataobjects/intervals/StoreSettings.h"
#include "dataobjects/intervals/StoreWriter.h"
#include "platform/com/Com.h"

namespace intervals {

using HRESULT = com::HRESULT;

class IntervalDataStore {
public:
    IntervalDataStore();
    ~IntervalDataStore();
    IntervalDataStore(const IntervalDataStore&) = delete;
    IntervalDataStore& operator=(const IntervalDataStore&) = delete;

    void init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage, tessor::TimeZoneCache* zones,
              LogCallback callback, void* logContext, bool dataIsPulses, int32_t schemaVersion);

    StoreSettings settings;
    StoreContext context{settings};
    ChannelDefinitions definitions{context, settings};
    StoreWriter writer{context, settings, definitions};
    FetchPlanner planner{context, settings, definitions, writer};
    IntervalFetcher fetcher{context, settings, definitions, writer, planner};
};

}  // namespace intervals
