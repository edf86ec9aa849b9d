#pragma once
// The interval days' interfaces (IIntervalDays, IIntervalDay) and class ids
// alone, for clients that read a recorder's days through them; and the
// counts of what their walks held and planned, for tests and benchmarks.
#include <cstdint>
#include <vector>

#include "dataobjects/core/Results.h"
#include "dataobjects/framework/IteratorInterface.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

struct IChannels;

inline constexpr com::Guid CLSID_IntervalDays{0x4C2E9A10, 0x53D7, 0x5B8E, {0x8F, 0x1A, 0x20, 0x6B, 0x94, 0xE3, 0x07, 0x51}};
inline constexpr com::Guid IID_IIntervalDays{0x4C2E9A11, 0x53D7, 0x5B8E, {0x8F, 0x1A, 0x20, 0x6B, 0x94, 0xE3, 0x07, 0x51}};
inline constexpr com::Guid CLSID_IntervalDay{0x4C2E9A12, 0x53D7, 0x5B8E, {0x8F, 0x1A, 0x20, 0x6B, 0x94, 0xE3, 0x07, 0x51}};
inline constexpr com::Guid IID_IIntervalDay{0x4C2E9A13, 0x53D7, 0x5B8E, {0x8F, 0x1A, 0x20, 0x6B, 0x94, 0xE3, 0x07, 0x51}};

// The day's arrays are the caller's one-dimensional arrays from 0 (R8 for
// values, I4 for pulses and status), filled element by element.
struct IIntervalDay : com::IDispatch {
    static constexpr com::Guid kIid = IID_IIntervalDay;
    virtual HRESULT get_UID(std::int32_t* out) = 0;
    virtual HRESULT put_UID(std::int32_t value) = 0;
    virtual HRESULT Edit(std::int32_t editMode = 0) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT get_RecID(std::int32_t chanindex, std::int32_t* out) = 0;
    virtual HRESULT put_RecID(std::int32_t chanindex, std::int32_t value) = 0;
    virtual HRESULT get_LocalDate(std::int32_t chanindex, double* out) = 0;
    virtual HRESULT put_LocalDate(std::int32_t chanindex, double value) = 0;
    virtual HRESULT get_GMTDate(std::int32_t chanindex, double* out) = 0;
    virtual HRESULT put_GMTDate(std::int32_t chanindex, double value) = 0;
    virtual HRESULT get_DSTBoundaryType(std::int32_t* out) = 0;
    virtual HRESULT put_DSTBoundaryType(std::int32_t value) = 0;
    virtual HRESULT GetIntervals(std::int32_t channel, Variant* values, std::int32_t* count) = 0;
    virtual HRESULT SetIntervals(std::int32_t channel, const Variant& values) = 0;
    virtual HRESULT GetPulses(std::int32_t channel, Variant* pulses, std::int32_t* count) = 0;
    virtual HRESULT SetPulses(std::int32_t channel, const Variant& pulses) = 0;
    virtual HRESULT GetStatus(std::int32_t channel, Variant* status, std::int32_t* count) = 0;
    virtual HRESULT SetStatus(std::int32_t channel, const Variant& status) = 0;
    virtual HRESULT GetExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) = 0;
    virtual HRESULT SetExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, const Variant& values) = 0;
    virtual HRESULT GetExtraHourPulses(std::int32_t channel, std::int32_t ehtype, Variant* pulses) = 0;
    virtual HRESULT SetExtraHourPulses(std::int32_t channel, std::int32_t ehtype, const Variant& pulses) = 0;
    virtual HRESULT GetExtraHourStatus(std::int32_t channel, std::int32_t ehtype, Variant* status) = 0;
    virtual HRESULT SetExtraHourStatus(std::int32_t channel, std::int32_t ehtype, const Variant& status) = 0;
    virtual HRESULT get_LogicalChannelNumber(std::int32_t chanindex, std::int32_t* out) = 0;
    virtual HRESULT put_LogicalChannelNumber(std::int32_t chanindex, std::int32_t value) = 0;
    virtual HRESULT GetAdjustedIntervals(std::int32_t channel, Variant* values, std::int32_t* count) = 0;
    virtual HRESULT GetAdjustedExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) = 0;
    virtual HRESULT AdjustIntervals(std::int32_t channel, Variant* values) = 0;
    virtual HRESULT AdjustExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) = 0;
    virtual HRESULT get_DSTBoundaryTypeByChannel(std::int32_t channel, std::int32_t* out) = 0;
    virtual HRESULT GetExtraHourIntervalsAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* values,
                                                   std::int32_t* count) = 0;
    virtual HRESULT GetExtraHourPulsesAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* pulses,
                                                std::int32_t* count) = 0;
    virtual HRESULT GetExtraHourStatusAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* status,
                                                std::int32_t* count) = 0;
    // Not published on the dispatch side:
    virtual HRESULT get_ID(Variant* out) = 0;
    virtual HRESULT put_ID(const Variant& value) = 0;
    virtual HRESULT Delete() = 0;

protected:
    ~IIntervalDay() = default;
};

struct IIntervalDays : com::IDispatch {
    static constexpr com::Guid kIid = IID_IIntervalDays;
    virtual HRESULT get__NewEnum(com::IUnknown** out) = 0;
    virtual HRESULT get_Item(const Variant& index, IIntervalDay** out) = 0;
    virtual HRESULT get_Count(std::int32_t* out) = 0;
    virtual HRESULT get_NewIterator(IIterator** out) = 0;
    virtual HRESULT get_NewIDs(std::int32_t count, std::int32_t* out) = 0;
    virtual HRESULT get_Channels(IChannels** out) = 0;
    virtual HRESULT get_IntervalCount(std::int32_t channum, std::int32_t* out) = 0;
    virtual HRESULT get_MaxIntervalCount(std::int32_t* out) = 0;
    virtual HRESULT get_OffsetOfChannel(const Variant& recid, const Variant& logchan, std::int32_t* out) = 0;

protected:
    ~IIntervalDays() = default;
};

// The days' choice of channels and of how many days a read fetches, for
// in-process clients that read a few channels of a recorder with many.
struct IIntervalDaysChannels {
    // Only these logical channels are read when the days are walked (empty,
    // as made: every channel).
    virtual void FetchOnlyChannels(std::vector<std::int32_t> logicalChannels) = 0;
    // A walk that only reads fetches this many days at a time (0: the whole
    // range when the first day loads).
    virtual void FetchDaysAtATime(std::int32_t days) = 0;

protected:
    ~IIntervalDaysChannels() = default;
};

}  // namespace tessor

namespace intervals {

// Since the last reset: the most intervals an interval-day reader's set has
// held at once, over all its channels (the measure of a walk's memory that
// tests and benchmarks check).
std::int64_t PeakDayIntervalsHeld();
void ResetDayIntervalCounts();
// Since the last reset: the channel selects the store's planning has run
// (each reads channel definitions, the plan their ranges and histories after
// them), which a walk that plans its range once keeps whatever its length.
std::int64_t PlanningReads();
void ResetPlanningReads();

}  // namespace intervals
