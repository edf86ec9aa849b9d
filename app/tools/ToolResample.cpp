/*
 * Changes a profile's sample rate in place, with rates in seconds per sample. The values are
 * copied out, then either padded and combined into longer intervals or interpolated into shorter
 * ones, and rescaled unless the unit is a demand unit. The checks and the arithmetic work on
 * copies; count, flags, rate, start and values are written back together at the end.
 */
#include "app/tools/ToolResample.h"

#include <cmath>
#include <vector>

#include "app/core/modDate.h"
#include "app/model/Missing.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modArray.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace toolresample {

namespace {
// Seconds since midnight, so 01:15:00 gives 4500.
int32_t secondsOfDay(double time) {
    const oledate::Parts p = oledate::Split(time);
    return p.hour * 3600 + p.minute * 60 + p.second;
}
}  // namespace

void ResampleProfile(clsLoadshape& Loadshape, int32_t SampleRate, int32_t Method) {
    if (Loadshape.Source() && Loadshape.Source()->IsRefreshable)
        throw RuntimeError(50000, "Live profiles can not be resampled");
    const int32_t oldRate = Loadshape.SampleRate();
    const int32_t newRate = SampleRate;
    if (newRate <= 0 || oldRate <= 0) throw RuntimeError(50003, "Choose the new sample rate");
    if (newRate == oldRate) throw RuntimeError(50001, "The old and new sample rates are the same");
    // A larger rate means longer intervals: going from 900 to 3600 is down, with a factor of 4.
    const bool down = newRate > oldRate;
    const int32_t longer = down ? newRate : oldRate, shorter = down ? oldRate : newRate;
    if (longer % shorter != 0) throw RuntimeError(50002, "The old and new sample rates are not evenly divisible");
    const int32_t factor = longer / shorter;

    std::vector<double> values;
    Loadshape.CopyYVectorOut(values, DemandFlag::Raw, true);
    // A profile without units is treated as not demand, so its values are rescaled.
    const bool demandUnit = Loadshape.Units() && Loadshape.Units()->IsDemand;
    std::vector<double> result;
    double start = Loadshape.StartTime();
    if (down) {
        const int32_t m = secondsOfDay(start) % newRate;
        int32_t shift = 0;
        double pad = 0;
        if (Loadshape.MeasurementType() == MeasurementTypeCode::EndOfInterval) {
            // An end-stamped start moves forward to the end of its new interval. From 900 to 3600
            // with a start of 00:30, m is 1800, shift is 1800 and pad is 4 - 2 - 1 = 1, for the
            // absent 00:15 sample; the new start is 01:00.
            shift = newRate - m;
            if (shift == newRate) shift = 0;
            pad = factor - static_cast<double>(shift) / oldRate - 1;
        } else {
            // A start-stamped profile moves back instead: the same 00:30 start gives shift -1800
            // and pad 2, and the new start is 00:00.
            shift = -m;
            pad = static_cast<double>(m) / oldRate;
        }
        // The front padding keeps the runs on the new interval boundaries; the
        // series keeps its length, so the last samples fall off.
        const long n = std::lrint(pad);  // halves to the even number
        for (long i = 0; i < n && !values.empty(); ++i) modArray::InsertArrayItem(values, 1, MISSING_VALUE);
        result = modNumeric::AggregateArray(values, factor, Method);
        if (result.empty())
            throw RuntimeError(50004, "The profile holds fewer samples than one interval of the new sample rate");
        // Such values are amounts per interval and grow with its length: 1, 2, 3, 4 average 2.5,
        // and times 4 that is their sum, 10. The missing marker must not be scaled, or it would
        // pass for a reading.
        if (!demandUnit)
            for (double& v : result)
                if (v != MISSING_VALUE) v *= factor;
        start = modDate::DateAddEx("s", shift, start);
    } else {
        if (values.empty()) throw RuntimeError(50004, "The profile holds no samples");
        result = modNumeric::InterpolateArray(values, factor);
        // The reverse case: an amount of 8 in an hour becomes 2 in each quarter hour. The start
        // time stays as it was.
        if (!demandUnit)
            for (double& v : result)
                if (v != MISSING_VALUE) v /= factor;
    }
    // Nothing is stored before this point, so a failure leaves the profile as it was.
    Loadshape.NumPoints(true, true, static_cast<int32_t>(result.size()));
    // The old flags belong to the old samples and do not fit the new count, so every new sample
    // starts with flag 0.
    Loadshape.CopyInactiveVectorIn(std::vector<int16_t>(result.size(), 0));
    Loadshape.SampleRate(newRate);
    Loadshape.StartTime(start);
    Loadshape.CopyYVectorIn(result, DemandFlag::Raw, true);
    Loadshape.ModificationDate = oledate::Now();
}

}  // namespace toolresample
