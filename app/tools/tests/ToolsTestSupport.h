#pragma once
// Small profiles for the tools' tests.
#include <memory>
#include <string>
#include <vector>

#include "app/model/Missing.h"
#include "app/model/ProfileSet.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace toolstest {

constexpr double M = MISSING_VALUE;
constexpr double H = 1 / 24.0;  // an hour, as dates count

// A profile of the values from `start` at `rate` seconds, time stamps at the
// end of their intervals unless told otherwise.
inline clsLoadshapeRef Profile(const std::string& key, double start, int32_t rate, const std::vector<double>& values,
                               int32_t measurementType = 1) {
    auto p = std::make_shared<clsLoadshape>();
    p->Key = key;
    p->Title1 = "Profile " + key;
    p->SampleRate(rate);
    p->StartTime(start);
    p->MeasurementType(measurementType);
    p->CopyYVectorIn(values, DemandFlag::Raw, true);
    return p;
}

inline double Day(int y, int m, int d, int h = 0, int mi = 0) {
    return oledate::DateSerial(y, m, d) + oledate::TimeSerial(h, mi, 0);
}

// The start of most of the tests' hourly profiles, stamped 01:00.
inline const double T0 = Day(2024, 1, 10, 1);

inline std::vector<double> Values(const clsLoadshape& p) {
    std::vector<double> v;
    p.CopyYVectorOut(v, DemandFlag::Raw, true);
    return v;
}

inline ProfileSet Keyed(std::initializer_list<clsLoadshapeRef> profiles) {
    ProfileSet s;
    for (const auto& p : profiles) s.AddKeyed(p);
    return s;
}

}  // namespace toolstest
