#include "app/document/FormRegistry.h"

#include <algorithm>

namespace formreg {

const std::vector<FormInfo>& Catalogue() {
    static const std::vector<FormInfo> table = {
        {"frmViewRaw", Kind::View, "RAW", ""},
        {"frmViewEdit", Kind::View, "EDIT", ""},
        {"frmViewDavivuZozar", Kind::View, "DAVIVUZOZAR", ""},
        {"frmViewAggregate", Kind::View, "AGGREGATE", ""},
        {"frmViewDayProfiles", Kind::View, "DAYPROFILES", ""},
        {"frmViewDayOverlay", Kind::View, "DAYOVERLAY", ""},
        {"frmViewWeek", Kind::View, "WEEK", ""},
        {"frmViewCalendar", Kind::View, "CALENDAR", ""},
        {"frmViewPercentile", Kind::View, "PERCENTILE", ""},
        {"frmViewComparison", Kind::View, "COMPARISON", ""},
        {"frmViewCoincidentPeak", Kind::View, "COINCIDENT", ""},
        {"frmViewTOU", Kind::View, "TOU", ""},
        {"frmViewRateCalc", Kind::View, "RATECALC", ""},
        {"frmViewCurtailment", Kind::View, "CURTAILMENT", ""},
        {"frmToolInfo", Kind::Tool, "INFO", ""},
        {"frmToolShiftYear", Kind::Tool, "SHIFTYEAR", ""},
        {"frmToolTrueup", Kind::Tool, "TRUEUP", ""},
        {"frmToolCrop", Kind::Tool, "CROP", ""},
        {"frmToolResample", Kind::Tool, "RESAMPLE", ""},
        {"frmToolProfileMath", Kind::Tool, "PROFILEMATH", ""},
        {"frmToolShiftPeaks", Kind::Tool, "SHIFTPEAKS", ""},
        {"frmToolForecast", Kind::Tool, "FORECAST", ""},
        {"frmToolReconciliation", Kind::Tool, "RECONCILIATION", ""},
        {"frmIOGtl", Kind::ImportWizard, "", ""},
        {"frmIOTextExcel", Kind::ImportWizard, "", ""},
        {"frmIOPGE", Kind::ImportWizard, "", ""},
        {"frmIOCMEP", Kind::ImportWizard, "", ""},
        {"frmIODOE2", Kind::ImportWizard, "", ""},
        {"frmIOLodestar", Kind::ImportWizard, "", ""},
        {"frmDLZentra", Kind::DownloadWizard, "", ""},
        {"frmDLEnergy1st", Kind::DownloadWizard, "", ""},
        {"frmDLGooglePowerMeter", Kind::DownloadWizard, "", ""},
        {"frmDLHTTP", Kind::DownloadWizard, "", ""},
        {"frmDLMeterSmart", Kind::DownloadWizard, "", ""},
        {"frmDLODBC", Kind::DownloadWizard, "", ""},
        {"frmDLPGE", Kind::DownloadWizard, "", ""},
        {"frmDLSCE", Kind::DownloadWizard, "", ""},
        {"frmDLSDGE", Kind::DownloadWizard, "", ""},
        {"frmProfileList", Kind::Pane, "QV_PROFILELIST", "Profile List"},
        {"frmHighlight", Kind::Pane, "QV_HIGHLIGHT", "Highlight"},
        {"frmLegend", Kind::Pane, "QV_LEGEND", "Legend"},
        {"frmGraphTools", Kind::Pane, "QV_GRAPHTOOLS", "Graph Tools"},
    };
    return table;
}

const FormInfo* Info(const std::string& name) {
    for (const FormInfo& f : Catalogue())
        if (name == f.name) return &f;
    return nullptr;
}

FormRegistry::FormRegistry(Kind kind) : kind_(kind) {
    for (const FormInfo& f : Catalogue())
        if (f.kind == kind) order_.emplace_back(f.name);
}

void FormRegistry::Register(const std::string& name, FormFactory create) {
    Unregister(name);
    auto rankOf = [&](const std::string& n) {
        int r = IndexOf(n);
        return r < 0 ? static_cast<int>(order_.size()) : r;
    };
    const int mine = rankOf(name);
    auto pos = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return rankOf(e.name) > mine; });
    entries_.insert(pos, Entry{name, std::move(create)});
}

void FormRegistry::Unregister(const std::string& name) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }),
                   entries_.end());
}

const Entry* FormRegistry::Find(const std::string& name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

int FormRegistry::IndexOf(const std::string& name) const {
    auto it = std::find(order_.begin(), order_.end(), name);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

std::string FormRegistry::NameOfKey(const std::string& key) const {
    for (const FormInfo& f : Catalogue())
        if (f.kind == kind_ && !key.empty() && key == f.key) return f.name;
    return {};
}

FormRegistry& Views() { return Registry(Kind::View); }
FormRegistry& Tools() { return Registry(Kind::Tool); }
FormRegistry& ImportWizards() { return Registry(Kind::ImportWizard); }
FormRegistry& DownloadWizards() { return Registry(Kind::DownloadWizard); }
FormRegistry& Panes() { return Registry(Kind::Pane); }

FormRegistry& Registry(Kind kind) {
    static FormRegistry views(Kind::View), tools(Kind::Tool), io(Kind::ImportWizard), dl(Kind::DownloadWizard),
        panes(Kind::Pane);
    switch (kind) {
    case Kind::View: return views;
    case Kind::Tool: return tools;
    case Kind::ImportWizard: return io;
    case Kind::DownloadWizard: return dl;
    case Kind::Pane: break;
    }
    return panes;
}

}  // namespace formreg
