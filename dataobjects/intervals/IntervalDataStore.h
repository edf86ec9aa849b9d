#pragma once
// The interval-data store: the connections, settings and caches every
// interval operation of the engines uses (the parts in StoreParts.h), and
// the operations in parts by what they do, each over the one before:
// StoreCore (queries, configuration, ids), ChannelDefinitions, StoreWriter,
// FetchPlanner, IntervalFetcher. An owner makes one, attaches it (init, or
// by setting the members), runs its operations on one thread and destroys
// it.
#include <cstdint>

#include "dataobjects/intervals/IntervalFetcher.h"

namespace intervals {

using HRESULT = com::HRESULT;

class IntervalDataStore : public IntervalFetcher {
public:
    IntervalDataStore();
    ~IntervalDataStore();
    IntervalDataStore(const IntervalDataStore&) = delete;
    IntervalDataStore& operator=(const IntervalDataStore&) = delete;

    void init(ado::Connection* main, ado::Connection* intervalData, SL_CONNECT* storage, tessor::TimeZoneCache* zones,
              LogCallback callback, void* context, bool dataIsPulses, int32_t schemaVersion);
};

}  // namespace intervals
