#pragma once
// Profiles and listeners shared by the interval views' tests.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modTimeZone.h"
#include "app/document/Protocols.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Forms.h"

namespace ivtest {

inline clsUnitRef unit(const std::string& demand, const std::string& consumption) {
    auto u = std::make_shared<clsUnit>();
    u->Name = demand;
    u->DemandUnit = demand;
    u->ConsumptionUnit = consumption;
    u->DemandSampleRate = 3600;
    u->IsDemand = true;
    u->IsConsumable = true;
    return u;
}

// A profile in a zone without daylight saving, values from `values` (or 1, 2, 3 ... n).
inline clsLoadshapeRef profile(const std::string& title, double start, int32_t rate, int n,
                               const std::string& demandUnit = "kW", const std::string& consumptionUnit = "kWh") {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->StartTime(start);
    p->SampleRate(rate);
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    p->Units(unit(demandUnit, consumptionUnit));
    p->LineColor = 255;
    for (int i = 1; i <= n; ++i) p->AppendData(i);
    return p;
}

// A view that records the point selections it hears.
struct PointListener : ui::Form, role::View, protocol::SelectPointsMember, protocol::UpdatePointMarkerMember {
    PointListener() { setObjectName("PointListener"); }
    void SelectPoints(const clsLoadshape& p, int32_t s, int32_t e) override { selections.emplace_back(p.Key, s, e); }
    void UpdatePointMarker(const clsLoadshape& p, int32_t n) override { markers.emplace_back(p.Key, n); }
    std::vector<std::tuple<std::string, int32_t, int32_t>> selections;
    std::vector<std::pair<std::string, int32_t>> markers;
};

// The twips of a pixel position, as the controls report mouse positions.
inline float twips(long px) { return static_cast<float>(px * 15); }

}  // namespace ivtest
