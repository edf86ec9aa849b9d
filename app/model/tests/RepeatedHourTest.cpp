// Wall-clock readings placed in a profile whose clock may repeat or skip
// other hours than the readings' clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/model/RepeatedHour.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace {

using Placing = RepeatedHourPasses::Placing;

// An OLE date counts days, with the time of day as the fraction, so the two parts simply add and
// std::floor later gives midnight back.
double At(int y, int mo, int d, int h, int mi) { return oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, 0); }

// Every reading of `times`, in order, into a 15-minute end-of-interval profile
// from 00:15 of the first reading's day on the clock of `zone`.
std::vector<Placing> PlaceAll(const std::string& zone, bool observeDST, const std::vector<double>& times,
                              std::set<int32_t>& samples) {
    clsLoadshape p;
    p.TimeZone(modTimeZone::LoadTimeZone(zone));
    p.ObserveDST(observeDST);
    p.MeasurementType(MeasurementTypeCode::EndOfInterval);
    p.SampleRate(900);
    // The first interval runs from 00:00 to 00:15 and carries its end as its stamp. `times` must
    // not be empty, as front() is read here.
    p.StartTime(std::floor(times.front()) + 15.0 / 1440);
    // One object serves the whole list because it remembers the earlier readings; a new one per
    // reading could never answer SecondPass or Taken.
    RepeatedHourPasses passes;
    std::vector<Placing> how;
    for (const double t : times) {
        const RepeatedHourPasses::Placement at = passes.Place(p, t);
        how.push_back(at.how);
        // Taken and ThirdReading get no sample of their own, so only the other placings must have
        // distinct sample numbers.
        if (at.how != Placing::Taken && at.how != Placing::ThirdReading) {
            EXPECT_TRUE(samples.insert(at.sample).second) << "two readings on sample " << at.sample;
        }
    }
    return how;
}

// In the skipped-hour case 02:15 and 02:30 do not exist on 31 March, so both fall on one sample:
// the first gets Sample, the second Taken. 03:15 still gets Sample, so that shared sample is not
// its own.
TEST(RepeatedHour, AReadingWhoseSampleAnEarlierOneTookIsToldApart) {
    const Placing S = Placing::Sample, F = Placing::FirstPass, P2 = Placing::SecondPass, T = Placing::Taken,
                  X = Placing::ThirdReading;
    struct Case {
        const char* name;
        const char* zone;
        bool observeDST;
        std::vector<double> times;
        std::vector<Placing> how;
    } cases[] = {
        {"the zone's own repeated hour: two passes, a third has none", "W. Europe Standard Time", true,
         {At(2024, 10, 27, 2, 15), At(2024, 10, 27, 2, 15), At(2024, 10, 27, 2, 15)}, {F, P2, X}},
        {"another zone's repeated hour, named once here", "W. Europe Standard Time", true,
         {At(2024, 11, 3, 1, 0), At(2024, 11, 3, 1, 15), At(2024, 11, 3, 1, 0), At(2024, 11, 3, 1, 15)},
         {S, S, T, T}},
        {"times this clock skips land on the sample after the change", "W. Europe Standard Time", true,
         {At(2024, 3, 31, 1, 45), At(2024, 3, 31, 2, 15), At(2024, 3, 31, 2, 30), At(2024, 3, 31, 3, 15)},
         {S, S, T, S}},
        {"a clock without daylight saving names a time once", "W. Europe Standard Time", false,
         {At(2024, 10, 27, 2, 15), At(2024, 10, 27, 2, 15)}, {S, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new profile whose sample numbers may recur, so a set kept across
        // cases would report false duplicates.
        std::set<int32_t> samples;
        EXPECT_EQ(PlaceAll(c.zone, c.observeDST, c.times, samples), c.how);
    }
}

}  // namespace
