#pragma once
// The store as the calculation engine reaches it (core/CalculationLink.h):
// IntervalFetcher takes EngineAccess as a base, and a day set is read
// through DaySetInputs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/CalculationLink.h"
#include "platform/com/Com.h"

namespace intervals {

class IntervalDaySet;
class IntervalFetcher;

// A day set's entries and channels as an input engine reads them.
class DaySetInputs : public tessor::InputDays {
public:
    explicit DaySetInputs(IntervalDaySet& set) : set_(set) {}
    bool day(int row, tessor::InputDay& out) override;
    bool channel(int row, int chan, tessor::InputChannel& out) override;
    bool spills() const override;
    bool sync_channel(int row, int chan, bool save) override;
    void release_channel(int row, int chan) override;

private:
    IntervalDaySet& set_;
};

class EngineAccess : public tessor::CalculationStore {
public:
    com::HRESULT fetch_requests(const std::vector<ChannelRequest*>& requests,
                                std::unique_ptr<tessor::FetchedRequests>& kept) override;
    com::HRESULT check_requests(bool localDates, const std::vector<ChannelRequest*>& requests,
                                std::unique_ptr<tessor::FetchedRequests>& kept) override;
    void apply_channel_factors(int32_t eid, int32_t zone, const std::string& recorder, int channel,
                               const std::vector<int>& numbers, double gmtStart, int seconds, int count,
                               double* values) override;

private:
    IntervalFetcher& store();
};

}  // namespace intervals
