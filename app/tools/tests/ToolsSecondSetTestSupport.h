/*
 * Builds the profiles, units and documents that these tests share, and captures information boxes.
 * The builders return objects that belong to no document until Doc adds them. Doc and InfoBoxes
 * both change state shared by the whole program, the current document and the chart services, and
 * put it back in their destructors, so they belong on the stack of a test.
 */
#pragma once
// Profiles for the resample, shift-year, shift-peaks and true-up tests.
#include <memory>
#include <string>
#include <vector>

#include "app/chart/modChart.h"
#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/tools/tests/ToolsTestSupport.h"
#include "platform/testing/TestSupport.h"

namespace secondset {

using toolstest::M;

// Demand and consumption units differ here only in name and IsDemand. Each call makes a new
// object, so two kW() results are separate units.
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
    // Stamps mark the beginning of the interval unless asked otherwise, the opposite default to
    // toolstest::Profile.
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

using testsupport::at;

// Gives the profile a source marked refreshable, which is what the tools' tests use as a live
// profile.
inline void makeLive(clsLoadshape& p) {
    auto s = SourceDescriptors::Create("clsSourcePGE");
    s->IsRefreshable = true;
    p.Source(s);
}

// Records the info boxes; the rest as the installed services do it.
class InfoBoxes : public modChart::ChartServices {
public:
    // The services in use are saved before this object replaces them. Nested instances must be
    // destroyed in reverse order, as stack objects are, or a destroyed one would be reinstalled.
    InfoBoxes() : previous_(&modChart::chartServices()) { modChart::setChartServices(this); }
    ~InfoBoxes() override { modChart::setChartServices(previous_); }
    ProfileSet Profiles() const override { return previous_->Profiles(); }
    // Stored as "title: prompt" and not passed on, so no box opens and a test can compare the
    // whole text.
    void InfoBox(const std::string& prompt, int32_t, const std::string& title) override {
        shown.push_back(title + ": " + prompt);
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return previous_->LoadSetChartLabel();
    }
    std::vector<std::string> shown;

private:
    modChart::ChartServices* previous_;
};

struct Doc {
    // n profiles of two days of quarter-hour kWh from 1 January 2010, values 1, 2, ...
    explicit Doc(int n, int32_t rate = 900) : Doc(make(n, rate)) {}
    explicit Doc(const ProfileSet& set) {
        viewtest::freshDocument();
        modMain::AddProfiles(set);
        // With the empty key the whole set ends up selected: a Doc of three hands all three to the
        // dialog through SelectedProfiles().
        modMain::SelectProfile(Variant(std::string()), 1, nullptr);
    }
    static ProfileSet make(int n, int32_t rate) {
        ProfileSet set;
        // The number of samples is always 192, so another rate changes the time covered: at 3600
        // seconds it is eight days.
        for (int i = 0; i < n; ++i) set.Add(profile(at(2010, 1, 1), rate, std::vector<double>(96 * 2, 1.0 + i), false, kWh()));
        return set;
    }
    ~Doc() { viewtest::freshDocument(); }
    // Counts from 1, like the collection it reads.
    clsLoadshape& item(int i) const { return *modMain::Document().Profiles.Item(i); }
};

}  // namespace secondset
