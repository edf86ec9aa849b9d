/*
 * Helpers with which tools read a profile, write a computed result back and report on a run. A
 * computed Series stays apart from the profile until Commit, so MissingAlert can judge its gaps
 * before anything is written.
 */
#include "app/tools/ToolsFirstSetCommon.h"

#include "app/chart/modChart.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Prompts.h"

namespace tools {

double ValueAt(const clsLoadshape& p, double time) {
    const int32_t k = p.SampleNum(time, false);
    return p.Data(k, DemandFlag::Raw, false);
}

long Series::Missing() const {
    long n = 0;
    for (double v : values)
        if (v == MISSING_VALUE) ++n;
    return n;
}

clsLoadshapeRef TimeBaseProfile(const clsLoadshape& like, double start, int32_t rate, int32_t measurementType) {
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(like.TimeZone());
    p->ObserveDST(like.ObserveDST());
    if (rate > 0) p->SampleRate(rate);
    p->StartTime(start);
    p->MeasurementType(measurementType);
    return p;
}

void Commit(clsLoadshape& p, const Series& s) {
    p.StartTime(s.start);
    if (s.rate > 0) p.SampleRate(s.rate);
    p.MeasurementType(s.measurementType);
    // An empty series still sets the time base, but no values or flags are written.
    if (s.values.empty()) return;
    p.CopyInactiveVectorIn(std::vector<int16_t>(s.values.size(), 0));
    p.CopyYVectorIn(s.values, DemandFlag::Raw, true);
}

std::string MissingShareText(double share) { return modFormatting::FormatPercentText(Variant(share)); }

bool MissingAlert(const Series& s, bool on, int32_t percent, std::string& shareText) {
    if (!on || s.values.empty()) return false;
    const double share = static_cast<double>(s.Missing()) / static_cast<double>(s.values.size());
    // The bound is inclusive: 12 missing of 48 is 0.25 and fires at 25 percent. shareText is set
    // only when the alert fires.
    if (share < percent / 100.0) return false;
    shareText = MissingShareText(share);
    return true;
}

void PointProgress::Step(int32_t i) {
    if (!on_ || count_ <= 0) return;
    const auto pct = static_cast<int32_t>(static_cast<double>(i) / count_ * 100);
    // With a count of 200, step 1 truncates to 0 and sends nothing, while step 2 sends 1; last_
    // starts at 0, so a zero is not sent at the beginning.
    if (pct != last_) {
        last_ = pct;
        modMain::ProgressValue(static_cast<float>(pct));
    }
}

void ShowErrorList(const std::string& errors, const std::string& title) {
    if (errors.empty()) return;
    modChart::chartServices().InfoBox("The following errors occurred:\r\n\r\n" + errors, ui::mb::Critical, title);
}

void AddKeyed(ProfileSet& set, const clsLoadshapeRef& p) {
    if (!p->Key.empty() && !set.Exists(p->Key)) set.Add(p, p->Key);
    else set.Add(p);
}

std::vector<clsLoadshapeRef> ListOf(const ProfileSet& set) { return {set.begin(), set.end()}; }

}  // namespace tools
