#pragma once
// Profiles for the resample, shift-year, shift-peaks and true-up tests.
#include <memory>
#include <string>
#include <vector>

#include "app/model/Missing.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/OleDate.h"

namespace secondset {

inline clsUnitRef unit(bool demand, const std::string& name) {
    auto u = std::make_shared<clsUnit>();
    u->Name = name;
    u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsConsumable = true;
    u->IsDemand = demand;
    return u;
}
inline clsUnitRef kW() { return unit(true, "kW"); }
inline clsUnitRef kWh() { return unit(false, "kWh"); }

// A profile whose first sample is stamped at `start`.
inline clsLoadshapeRef profile(double start, int32_t rate, const std::vector<double>& values, bool endStamped = false,
                               clsUnitRef units = kW()) {
    auto p = std::make_shared<clsLoadshape>();
    p->Units(units);
    p->SampleRate(rate);
    p->MeasurementType(endStamped ? MeasurementTypeCode::EndOfInterval : MeasurementTypeCode::BeginningOfInterval);
    p->StartTime(start);
    for (double v : values) p->AppendData(v);
    return p;
}

inline std::vector<double> values(const clsLoadshape& p) {
    std::vector<double> v;
    p.CopyYVectorOut(v, DemandFlag::Raw, true);
    return v;
}

inline double at(int y, int m, int d, int h = 0, int n = 0) {
    return oledate::DateSerial(y, m, d) + oledate::TimeSerial(h, n, 0);
}

inline void makeLive(clsLoadshape& p) {
    auto s = SourceDescriptors::Create("clsSourcePGE");
    s->IsRefreshable = true;
    p.Source(s);
}

}  // namespace secondset
