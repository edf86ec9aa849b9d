#pragma once
// A reader over one recorder channel (rid 7, logical channel 1, 15 minutes)
// in US Eastern, its days filled by hand as a fetch would: from the local
// midnight of the first day to that of the day after the last, interval k
// holding value k, pulses 10 k and status bit k % 5.
#include <memory>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/tests/DstZoneFixture.h"

namespace intervalstest {

inline constexpr int32_t kRid = 7;
inline constexpr int32_t kLogical = 1;

inline int32_t StatusOf(int k) { return 1 << (k % 5); }

// The GMT instant of a local time in the zone (daylight hint -1).
inline double Gmt(tessor::DataEngine& engine, double local, int32_t zone = kEastern) {
    double gmt = 0;
    EXPECT_TRUE(engine.TimeZones().LocalToGmt(local, &gmt, -1, zone));
    return gmt;
}

// Fills the reader's set and requested channels with the channel over
// [gmtStart, gmtEnd) and marks it fetched.
inline void FillDays(intervals::IntervalDayReader& r, double gmtStart, double gmtEnd, int32_t zone = kEastern,
                     int32_t length = 900) {
    using namespace intervals;
    IntervalDaySet& set = r.DaySet();
    DayEntry* row = set.get_day(0, true);
    row->rid.Set(kRid);
    row->timeZone.Set(zone);
    ChannelEntry* c = set.get_channel(0, 0, true);
    c->logicalchan.Set(kLogical);
    c->intervallength.Set(length);
    c->gmtStart = gmtStart;
    c->gmtEnd = gmtEnd;
    c->intervalCount = static_cast<int32_t>((gmtEnd - gmtStart) * 86400 / length + 0.5);
    for (int k = 0; k < c->intervalCount; ++k) {
        c->values.push_back(k);
        c->pulses.push_back(10 * k);
        c->status.push_back(StatusOf(k));
    }
    RequestedChannel rc;
    rc.rid = kRid;
    rc.logicalchan = kLogical;
    ResultChannel result;
    result.row = 0;
    result.channels = {0};
    rc.cutResults.push_back(result);
    r.Requested()[{kRid, kLogical}] = rc;
    r.MarkFetched();
}

inline std::vector<intervals::DayChannel> OneChannel(int32_t length = 900) {
    intervals::DayChannel c;
    c.recorderId = kRid;
    c.logicalChannel = kLogical;
    c.physicalChannel = 1;
    c.intervalLength = length;
    c.uom = 1;
    c.pulseMultiplier = 1.0;
    return {c};
}

// A reader prepared over the local days [first, last] and filled.
inline std::unique_ptr<intervals::IntervalDayReader> FilledReader(tessor::DataEngine& engine, double first, double last,
                                                                  int32_t locale = -99) {
    auto r = std::make_unique<intervals::IntervalDayReader>();
    EXPECT_TRUE(r->Prepare(0, -1, kRid, OneChannel(), 0, &engine, first, last, locale));
    if (locale == -99)
        FillDays(*r, Gmt(engine, first), Gmt(engine, last + 1.0));
    else
        FillDays(*r, first, last + 1.0);
    return r;
}

inline Variant DoubleArray(long count, long lower = 0) { return Variant(SafeArray::Create1D(vtDouble, lower, lower + count - 1)); }
inline Variant LongArray(long count, long lower = 0) { return Variant(SafeArray::Create1D(vtLong, lower, lower + count - 1)); }
inline double D(const Variant& array, long i) { return array.RawArray()->At(i).ToDouble(); }
inline int32_t L(const Variant& array, long i) { return array.RawArray()->At(i).ToInt32(); }

}  // namespace intervalstest
