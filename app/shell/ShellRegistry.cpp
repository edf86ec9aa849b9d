/*
 * Keeps form factories by name, in one registry each for views, tools, import wizards, download
 * wizards and panes. Each registry is given its order of names on first use, and Register then
 * places factories by that order, whatever the order of the calls.
 */
#include "app/shell/ShellRegistry.h"

#include <algorithm>

namespace shellreg {

void FormRegistry::Register(const std::string& name, FormFactory create) {
    // Dropping an earlier entry first keeps names unique, so registering again replaces the
    // factory.
    Unregister(name);
    int rank = IndexOf(name);
    auto rankOf = [&](const Entry& e) {
        int r = IndexOf(e.name);
        return r < 0 ? static_cast<int>(order_.size()) : r;
    };
    // An unlisted name ranks after every listed one. Inserting before the first higher rank keeps
    // unlisted names in order of registration. In Tools(), frmToolCrop (3) goes between
    // frmToolInfo (0) and frmToolForecast (7).
    int mine = rank < 0 ? static_cast<int>(order_.size()) : rank;
    auto pos = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return rankOf(e) > mine; });
    entries_.insert(pos, Entry{name, std::move(create)});
}

void FormRegistry::Unregister(const std::string& name) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }),
                   entries_.end());
}

const Entry* FormRegistry::Find(const std::string& name) const {
    // The result points into entries_, so unregistering or re-registering that name invalidates
    // it.
    for (const Entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

int FormRegistry::IndexOf(const std::string& name) const {
    auto it = std::find(order_.begin(), order_.end(), name);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

FormRegistry& Views() {
    static FormRegistry r({"frmViewRaw", "frmViewEdit", "frmViewDavivuZozar", "frmViewAggregate",
                           "frmViewDayProfiles", "frmViewDayOverlay", "frmViewWeek", "frmViewCalendar",
                           "frmViewPercentile", "frmViewComparison", "frmViewCoincidentPeak", "frmViewTOU",
                           "frmViewRateCalc", "frmViewCurtailment"});
    return r;
}

FormRegistry& Tools() {
    static FormRegistry r({"frmToolInfo", "frmToolShiftYear", "frmToolTrueup", "frmToolCrop", "frmToolResample",
                           "frmToolProfileMath", "frmToolShiftPeaks", "frmToolForecast",
                           "frmToolReconciliation"});
    return r;
}

FormRegistry& ImportWizards() {
    static FormRegistry r({"frmIOGtl", "frmIOTextExcel", "frmIOPGE", "frmIOCMEP", "frmIODOE2", "frmIOLodestar"});
    return r;
}

FormRegistry& DownloadWizards() {
    static FormRegistry r({"frmDLZentra", "frmDLEnergy1st", "frmDLGooglePowerMeter", "frmDLHTTP",
                           "frmDLMeterSmart", "frmDLODBC", "frmDLPGE", "frmDLSCE", "frmDLSDGE"});
    return r;
}

FormRegistry& Panes() {
    static FormRegistry r({"frmHighlight", "frmLegend", "frmGraphTools"});
    return r;
}

}  // namespace shellreg
