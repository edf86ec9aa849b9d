/*
 * Keeps a fixed table of the program's forms and, for each kind, a registry of the factories that
 * have been supplied for them. Each registry takes its name order from the table when it is built,
 * and every later registration is slotted into that order, so callers walking the entries see
 * table order whatever order the factories arrived in. Lookups by toolbar key read the table,
 * while lookups by name in a registry see just what is registered. Showing a dialog joins the two
 * halves: find its factory, create the form, run it, read its result, then unload it.
 */
#include "app/document/FormRegistry.h"

#include <QPointer>
#include <algorithm>

#include "app/document/CommandProtocols.h"
#include "platform/ui/Forms.h"

namespace formreg {

const std::vector<FormInfo>& Catalogue() {
    // Row order matters: within a kind it becomes the rank that Register sorts by. The table is
    // built on the first call and stays unchanged, so pointers to its rows remain valid.
    static const std::vector<FormInfo> table = {
        {"frmViewRaw", Kind::View, "RAW", "Raw Data View", "Raw Data View"},
        {"frmViewEdit", Kind::View, "EDIT", "Data Editor View", "Data Editor View"},
        {"frmViewDavivuZozar", Kind::View, "DAVIVUZOZAR", "Energy Print View", "Energy Print View"},
        {"frmViewAggregate", Kind::View, "AGGREGATE", "Aggregated Data View", "Aggregated Data View"},
        {"frmViewDayProfiles", Kind::View, "DAYPROFILES", "Day Profiles View", "Day Profiles View"},
        {"frmViewDayOverlay", Kind::View, "DAYOVERLAY", "Day Overlay View", "Day Overlay View"},
        {"frmViewWeek", Kind::View, "WEEK", "Week View", "Week View"},
        {"frmViewCalendar", Kind::View, "CALENDAR", "Calendar View", "Calendar View"},
        {"frmViewPercentile", Kind::View, "PERCENTILE", "Percentile View", "Percentile View"},
        {"frmViewComparison", Kind::View, "COMPARISON", "Comparison View", "Comparison View"},
        {"frmViewCoincidentPeak", Kind::View, "COINCIDENT", "Coincident Peak View", "Coincident Peak View"},
        {"frmViewTOU", Kind::View, "TOU", "Time Of Use View", "Time Of Use View"},
        {"frmViewRateCalc", Kind::View, "RATECALC", "Rate Calculator View", "Rate Calculator View"},
        {"frmViewCurtailment", Kind::View, "CURTAILMENT", "Curtailment View", "Curtailment View"},
        {"frmToolInfo", Kind::Tool, "INFO", "Profile Info...", "Profile Info"},
        {"frmToolShiftYear", Kind::Tool, "SHIFTYEAR", "Shift Year...", "Shift Profile Year"},
        {"frmToolTrueup", Kind::Tool, "TRUEUP", "Trueup Profile...", "True Up Profile"},
        {"frmToolCrop", Kind::Tool, "CROP", "Crop Profile...", "Crop Profile(s)"},
        {"frmToolResample", Kind::Tool, "RESAMPLE", "Resample Profile...", "Resample Profile(s)"},
        {"frmToolProfileMath", Kind::Tool, "PROFILEMATH", "Profile Math...", "Profile Math"},
        {"frmToolShiftPeaks", Kind::Tool, "SHIFTPEAKS", "Shift Peaks...", "Shift Peaks"},
        {"frmToolForecast", Kind::Tool, "FORECAST", "Forecast Profile...", "Forecast Profile"},
        {"frmToolReconciliation", Kind::Tool, "RECONCILIATION", "Load Reconciliation...", "Load Reconciliation"},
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
        {"frmEditHolidays", Kind::Dialog, "", "Edit Holidays..."},
        {"frmEditCurtailments", Kind::Dialog, "", "Edit Curtailments..."},
        {"frmEditSeasons", Kind::Dialog, "", "Edit Seasons..."},
        {"frmCopySpecial", Kind::Dialog, "", "Copy Special..."},
        {"frmWizardPicker", Kind::Dialog, "", "Download Data From..."},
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

// Removing the old entry first keeps names unique. Inserting or erasing shifts the vector, so an
// Entry pointer obtained from Find must not be kept across this call.
void FormRegistry::Register(const std::string& name, FormFactory create) {
    Unregister(name);
    auto rankOf = [&](const std::string& n) {
        int r = IndexOf(n);
        // A name outside the table ranks one past the last known name, so it sorts behind them
        // all.
        return r < 0 ? static_cast<int>(order_.size()) : r;
    };
    const int mine = rankOf(name);
    // Inserts before the first entry of higher rank. With frmToolInfo (0) and frmToolCrop (3)
    // present, frmToolTrueup (2) lands between them. Unknown names share a rank, so they stay in
    // order of registration.
    auto pos = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return rankOf(e.name) > mine; });
    entries_.insert(pos, Entry{name, std::move(create)});
}

// Does nothing when the name is not registered, which lets Register call it unconditionally.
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

// Searches the table rather than the entries, so the name returned may have no factory yet. The
// empty-key test is needed because wizards and dialogs have "" as key, and "" would otherwise
// match the first of them.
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
FormRegistry& Dialogs() { return Registry(Kind::Dialog); }

FormRegistry& Registry(Kind kind) {
    // Function-local statics are built on first use, so a form can register during static
    // initialisation in any source file without depending on the order of those files.
    static FormRegistry views(Kind::View), tools(Kind::Tool), io(Kind::ImportWizard), dl(Kind::DownloadWizard),
        panes(Kind::Pane), dialogs(Kind::Dialog);
    switch (kind) {
    case Kind::View: return views;
    case Kind::Tool: return tools;
    case Kind::ImportWizard: return io;
    case Kind::DownloadWizard: return dl;
    case Kind::Dialog: return dialogs;
    case Kind::Pane: break;
    }
    // Kind::Pane leaves the switch and ends here, which gives every path a return value.
    return panes;
}

int ShowDialog(const std::string& name) {
    const Entry* e = Dialogs().Find(name);
    if (!e) return -1;
    // QPointer becomes null if the form is destroyed while it is shown, so the later tests of
    // dialog detect that.
    QPointer<ui::Form> dialog(e->create());
    // A factory that yields no form is reported as 0, the same as a cancelled dialog.
    if (!dialog) return 0;
    dialog->Show(1);
    auto* result = dynamic_cast<protocol::CancelledMember*>(dialog.data());
    // A form that no longer exists counts as not accepted, and testing dialog first keeps result
    // from being used then. Cancelled is read before Unload, while the form is still there to
    // answer.
    const bool accepted = dialog && (!result || !result->Cancelled());
    if (dialog) ui::Unload(dialog.data());
    return accepted ? 1 : 0;
}

}  // namespace formreg
