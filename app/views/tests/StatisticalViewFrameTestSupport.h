#pragma once
// Shared helpers of the statistical views' tests: units, hourly profiles from
// value lists, and an open view over a fresh document.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/views/tests/MissingMark.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Forms.h"

namespace statviewtest {

// The Monday the tests' profiles start on.
inline const double kStart = oledate::DateSerial(2010, 1, 4);

using viewtest::M;

// A demand unit: raw values are demand, an hour's demand equals its consumption.
inline clsUnitRef demandUnit(const std::string& demand = "kW", const std::string& consumption = "kWh",
                             bool consumable = true) {
    auto u = std::make_shared<clsUnit>();
    u->Name = demand;
    u->DemandUnit = demand;
    u->ConsumptionUnit = consumption;
    u->DemandSampleRate = 3600;
    u->IsDemand = true;
    u->IsConsumable = consumable;
    u->UnitArray->Add(Variant(demand));
    return u;
}

inline const clsUnitRef& kW() {
    static const clsUnitRef u = demandUnit();
    return u;
}

// A profile of the values from the start, one sample per `rate` seconds,
// stamped at the beginning of each interval.
inline clsLoadshapeRef profile(const std::vector<double>& values, double start = oledate::DateSerial(2010, 1, 4),
                               int32_t rate = 3600, const clsUnitRef& unit = kW(), const std::string& title = "P") {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->Units(unit);
    p->SampleRate(rate);
    p->MeasurementType(MeasurementTypeCode::BeginningOfInterval);
    p->StartTime(start);
    std::vector<double> v = values;
    p->CopyYVectorIn(v, DemandFlag::Demand, true);
    return p;
}

// n hours of one value.
inline std::vector<double> flat(size_t n, double value) { return std::vector<double>(n, value); }

inline void expectSeries(const std::vector<double>& actual, const std::vector<double>& expected, double tol = 1e-9,
                         const std::string& what = {}) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == M)
            EXPECT_EQ(actual[i], M) << what << " at " << i + 1;
        else
            EXPECT_NEAR(actual[i], expected[i], tol) << what << " at " << i + 1;
    }
}

// The document's profiles, added in order (they get keys A, B, ...).
inline void openProfiles(const std::vector<clsLoadshapeRef>& profiles) {
    ProfileSet set;
    for (const auto& p : profiles) set.Add(p);
    modMain::AddProfiles(set);
}

// A loaded, shown view over a fresh document; unloaded at the end.
template <class View>
struct OpenView {
    View* view;
    OpenView() {
        view = ui::Load<View>();
        view->resize(900, 700);
        view->show();
    }
    ~OpenView() { ui::Unload(view); }
    View* operator->() const { return view; }
};

}  // namespace statviewtest
