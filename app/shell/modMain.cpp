/*
 * Holds the one open document and carries out the commands that change its profiles, then tells
 * the loaded forms about it. A command usually edits the document first and then broadcasts
 * through walk, which calls each interested form by the protocol interface it implements. Modes,
 * selection and visibility are flags on the document or its profiles, so forms read the new state
 * when they are called. The first call of Document also connects the model to the shell's
 * settings. Progress and status calls go to the main window.
 */
#include "app/shell/modMain.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <unordered_set>

#include "app/core/modCollection.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/ModelServices.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modFilterRules.h"
#include "app/shell/AppSettings.h"
#include "app/shell/Protocols.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmProfileList.h"
#include "app/shell/frmSetFilterRules.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Prompts.h"

namespace {

// What the model asks of the shell.
class ShellModelServices : public ModelServices {
public:
    // These read the settings and the document at the time of the call, so the model sees a change
    // without being told.
    CollectionRef Units() const override { return appSettings().Units; }
    std::string DefaultUnit() const override { return appSettings().DefaultUnit; }
    bool ShowMultiple() const override { return modMain::Document().ShowMultiple; }
};

ProfileDocument& doc() { return modMain::Document(); }

// Positions in a Collection count from 1, so the first profile is Item(1).
std::shared_ptr<clsLoadshape> profileAt(const Collection& c, long i) { return c.Item(i).As<clsLoadshape>(); }

// Null while the main window is not loaded; callers have to test it.
frmMDI* mdi() { return dynamic_cast<frmMDI*>(ui::FindForm("frmMDI")); }

// The QPointer turns null when the widget is destroyed, so PopupSource cannot return a dangling
// pointer.
QPointer<QWidget> g_popupSource;
std::string g_progressText;  // while no main window is loaded

// A form that raises this number is passed over and the walk goes on.
constexpr long MemberNotFound = 438;

bool isShellForm(const std::string& name) {
    return name == "frmMDI" || name == "frmProfileList" || name == "frmHighlight" || name == "frmLegend";
}

bool isMdiChild(const ui::Form* f) { return qobject_cast<QMdiSubWindow*>(f->parentWidget()) != nullptr; }

// Looks the pointer up in the live list before following it, because a form handled earlier in a
// walk may have unloaded and deleted this one. The order of the two tests matters.
bool stillLoaded(const ui::Form* f) {
    const auto& forms = ui::Forms();
    return std::find(forms.begin(), forms.end(), f) != forms.end() && f->IsLoaded();
}

// Runs one call of a walk; false (after the message) on a failure other than a missing member.
template <class Call>
bool guarded(Call&& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        if (e.Number() == MemberNotFound) return true;
        modMain::ShowError(e.Number(), e.Description());
        return false;
    } catch (const std::exception& e) {
        modMain::ShowError(vberr::InvalidCall, e.what());
        return false;
    }
    return true;
}

// Names the protocol call that walk makes on each form.
enum class Member { Add, Remove, Data, Display, Selection };

// The walk of a profile-set broadcast over the loaded forms, in load order.
bool walk(Member member, const CollectionRef& loadshapes, ui::Form* source) {
    // The three updates can leave out the form that caused them, as it already shows the change.
    // Add and Remove reach every eligible form, whatever the source.
    const bool update = member == Member::Data || member == Member::Display || member == Member::Selection;
    const bool toGraphTools = member == Member::Add || member == Member::Remove || member == Member::Data;
    // Works on a copy, since a called form may load or unload others. Forms loaded during the walk
    // are not visited; those unloaded are caught by stillLoaded.
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        if (!stillLoaded(f)) continue;
        if (update && source && f == source) continue;
        const std::string name = f->Name();
        // Shell forms get every call. frmGraphTools gets only Add, Remove and Data, even if it
        // were an MDI child; any other form must sit in an MDI sub-window.
        bool call = isShellForm(name) || (toGraphTools && name == "frmGraphTools") ||
                    (name != "frmGraphTools" && isMdiChild(f));
        if (!call) continue;
        // A form without the matching interface fails the cast and is skipped silently. A real
        // failure ends the walk, so forms later in the list are not told.
        bool ok = guarded([&] {
            switch (member) {
            case Member::Add:
                if (auto* m = dynamic_cast<protocol::AddProfilesMember*>(f)) m->AddProfiles(loadshapes);
                break;
            case Member::Remove:
                if (auto* m = dynamic_cast<protocol::RemoveProfilesMember*>(f)) m->RemoveProfiles(loadshapes);
                break;
            case Member::Data:
                if (auto* m = dynamic_cast<protocol::UpdateDataMember*>(f)) m->UpdateData(loadshapes);
                break;
            case Member::Display:
                if (auto* m = dynamic_cast<protocol::UpdateDisplayMember*>(f)) m->UpdateDisplay(loadshapes);
                break;
            case Member::Selection:
                if (auto* m = dynamic_cast<protocol::UpdateSelectionMember*>(f)) m->UpdateSelection(loadshapes);
                break;
            }
        });
        if (!ok) return false;
    }
    return true;
}

// A new collection of the document's profiles that pass the test, under their keys.
template <class Pred>
CollectionRef filtered(Pred pred) {
    auto out = std::make_shared<Collection>();
    for (const auto& e : *doc().Profiles) {
        auto p = e.value.As<clsLoadshape>();
        if (p && pred(*p)) out->Add(e.value, p->Key);
    }
    return out;
}

// No index: absent, the empty text or the number 0.
bool noIndex(const Variant& index) {
    if (index.IsEmpty() || index.IsMissing() || index.IsNull()) return true;
    if (index.IsString()) return index.RawString().empty();
    // A value that cannot be read as a number is still an index, so the failure answers false and
    // the later lookup deals with it.
    try {
        return index.ToDouble() == 0;
    } catch (const RuntimeError&) {
        return false;
    }
}

// Text is looked up as a key, a number as a position from 1: the number 2 means the second
// profile, while the text "2" means the key "2".
std::shared_ptr<clsLoadshape> profileByIndex(const Variant& index) {
    const Collection& c = *doc().Profiles;
    if (index.IsString()) return c.Item(index.RawString()).As<clsLoadshape>();
    return profileAt(c, index.ToInt32());
}

void forEachProfile(const std::function<void(clsLoadshape&)>& f) {
    for (const auto& e : *doc().Profiles)
        if (auto p = e.value.As<clsLoadshape>()) f(*p);
}

// Single-profile mode keeps one selected profile: the first when none is.
void keepOneSelected() {
    if (doc().ShowMultiple || doc().Profiles->Count() == 0) return;
    // The false keeps the test silent; the user is not at fault here.
    if (!modMain::NoProfileSelected(false)) return;
    auto first = profileAt(*doc().Profiles, 1);
    first->Selected(true);
    first->Visible(true);
}

}  // namespace

namespace modMain {

// Everything is set up once, on the first call, and lives until the program ends, so the address
// given to setModelServices stays valid. The setup lambda must not call Document itself, since
// re-entering a static's initialisation is undefined; the inner lambda does so only when it is run
// later.
ProfileDocument& Document() {
    static ProfileDocument d;
    static ShellModelServices services;
    static bool installed = [] {
        setModelServices(&services);
        analysisSettings().EnabledProfiles = [] { return EnabledProfiles(); };
        return true;
    }();
    (void)installed;
    return d;
}

void ResetDocument() {
    ProfileDocument& d = Document();
    // Assigns into the same object, so references obtained from Document stay valid and the
    // installed services are untouched.
    d = ProfileDocument{};
    g_popupSource.clear();
}

void ShowError(long number, const std::string& description) {
    ui::prompts().MsgBox("Error #" + std::to_string(number) + ":" + description, ui::mb::OKOnly);
}

// ---- membership

void AddProfiles(const CollectionRef& Loadshapes) {
    try {
        ProfileDocument& d = Document();
        Collection& profiles = *d.Profiles;
        const Collection empty;
        const Collection& incoming = Loadshapes ? *Loadshapes : empty;
        // Tested before anything is added: filling an empty document does not mark it as changed,
        // adding to a filled one does.
        if (profiles.Count() > 0) d.Changed = true;
        if (!d.ReferenceProfile && incoming.Count() > 0) d.ReferenceProfile = profileAt(incoming, 1);

        // New keys follow the highest number in use, so gaps are left alone: with numbers 1, 2 and
        // 5 present the next profile gets 6, then 7.
        int n = 0;
        for (const auto& e : profiles) {
            auto p = e.value.As<clsLoadshape>();
            n = std::max<int>(n, modCollection::ProfileNumberFromKey(p->Key));
        }
        std::unordered_set<int> used;  // filled only once keys run out
        auto added = std::make_shared<Collection>();
        std::string noUnitKeys;
        long noUnits = 0;
        for (const auto& e : incoming) {
            if (profiles.Count() > MaxProfiles) {
                ui::prompts().MsgBox("The maximum number of profiles has been reached.",
                                     ui::mb::OKOnly | ui::mb::Information);
                // Profiles added before this point stay, and the steps after the loop still run
                // for them.
                break;
            }
            auto p = e.value.As<clsLoadshape>();
            if (!p) throw RuntimeError(vberr::TypeMismatch, RuntimeError::StandardDescription(vberr::TypeMismatch));
            int number = n + 1;
            if (number > modCollection::MaxProfileNumber) {
                // Past the last key: the lowest free number, so long sessions never lock up.
                if (used.empty())
                    for (const auto& q : profiles)
                        used.insert(modCollection::ProfileNumberFromKey(q.value.As<clsLoadshape>()->Key));
                number = 1;
                while (used.count(number)) ++number;
            } else {
                n = number;
            }
            used.insert(number);
            // The key must be set before the two Add calls, which file the profile under it.
            p->Key = modCollection::ProfileKeyFromNumber(number);
            p->Visible(true);
            p->Selected(false);
            profiles.Add(e.value, p->Key);
            added->Add(e.value, p->Key);
            // Only a colour of -2 is replaced; any other is kept. The count already includes this
            // profile, so profiles 1 to 8 take palette entries 1 to 8 and the ninth starts again
            // at 1.
            if (p->LineColor == -2) {
                long c = profiles.Count();
                p->LineColor = d.Palette[static_cast<size_t>(((c - 1) % 8) + 1)];
            }
            auto unit = p->Units();
            if (unit && (unit->Name == "None" || unit->Name == "Unknown")) {
                ++noUnits;
                noUnitKeys += p->Key + ", ";
            }
        }
        keepOneSelected();
        // Only the new profiles are put through the rules; those already present keep their state.
        if (d.FilterProfiles) modFilterRules::ApplyFilterRules(*added);
        if (noUnits > 0) {
            // Cuts the ", " after the last key. At least one key was written when noUnits is above
            // 0, so there are always two characters to cut.
            noUnitKeys.resize(noUnitKeys.size() - 2);
            const std::string tail =
                " This may cause unexpected behaviour and can be corrected using the 'Profile Information' tool.";
            std::string text;
            // The wording depends on how many came in as well as how many lack units: one of three
            // gives "1 of the profiles", a single incoming one "The profile".
            if (incoming.Count() == 1)
                text = "The profile that was added (" + noUnitKeys + ") has no units." + tail;
            else if (noUnits == 1)
                text = "1 of the profiles that was added (" + noUnitKeys + ") has no units." + tail;
            else
                text = std::to_string(noUnits) + " of the profiles that were added (" + noUnitKeys +
                       ") have no units." + tail;
            ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation, "Warning!");
        }
        // Passes the keyed profiles that were really added, not the incoming collection, which may
        // hold more if the limit was reached.
        walk(Member::Add, added, nullptr);
    } catch (const RuntimeError& e) {
        ShowError(e.Number(), e.Description());
    }
}

// Takes the profiles out of the document before the forms are told, so a form that reads the
// document during the call no longer finds them. The collection passed on keeps them available
// under their old keys.
void RemoveProfiles(const CollectionRef& Loadshapes) {
    try {
        ProfileDocument& d = Document();
        const Collection empty;
        const Collection& outgoing = Loadshapes ? *Loadshapes : empty;
        d.Changed = outgoing.Count() > 0;
        auto removed = std::make_shared<Collection>();
        for (const auto& e : outgoing) {
            auto p = e.value.As<clsLoadshape>();
            if (!p) throw RuntimeError(vberr::TypeMismatch, RuntimeError::StandardDescription(vberr::TypeMismatch));
            // Also ends the parametric plot, since ParametricPlot tests only this pointer.
            if (d.XAxisProfile == p) d.XAxisProfile.reset();
            if (d.ReferenceProfile == p) d.ReferenceProfile.reset();
            removed->Add(e.value, p->Key);
            d.Profiles->Remove(p->Key);
        }
        if (d.Profiles->Count() > 0) d.ReferenceProfile = profileAt(*d.Profiles, 1);
        // A form that failed has already shown its message; the selection and the status panels
        // are then left as they are.
        if (!walk(Member::Remove, removed, nullptr)) return;
        keepOneSelected();
        ClearStatusPanels();
    } catch (const RuntimeError& e) {
        ShowError(e.Number(), e.Description());
    }
}

// ---- derived collections

CollectionRef EnabledProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Enabled; });
}
// Unlike the selected and visible collections, this one includes disabled profiles, so edits
// hidden by the filter are not missed.
CollectionRef ModifiedProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Modified(); });
}
// The Selected flag survives disabling, so both are tested: a selected profile that is disabled
// does not count.
CollectionRef SelectedProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Selected() && p.Enabled; });
}
// The first match in document order, or null when no enabled profile is selected.
std::shared_ptr<clsLoadshape> SelectedProfile() {
    for (const auto& e : *Document().Profiles) {
        auto p = e.value.As<clsLoadshape>();
        if (p->Selected() && p->Enabled) return p;
    }
    return nullptr;
}
CollectionRef VisibleProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Visible() && p.Enabled; });
}
// Uses the order of the profile list while that form is loaded, otherwise the enabled profiles in
// document order.
CollectionRef SortedProfiles() {
    if (auto* list = dynamic_cast<frmProfileList*>(ui::FindForm("frmProfileList"))) return list->SortedProfiles();
    return EnabledProfiles();
}
bool ParametricPlot() { return Document().XAxisProfile != nullptr; }

// ---- modes

bool AutoRefresh() { return Document().AutoRefresh; }
// The main window holds its own copy of the setting and is brought into line here if it is loaded.
void AutoRefresh(bool value) {
    Document().AutoRefresh = value;
    if (frmMDI* m = mdi()) m->setAutoRefresh(value);
}

bool AddLabelMode() { return Document().AddLabelMode; }
void AddLabelMode(bool value) {
    Document().AddLabelMode = value;
    UpdateGraphToolsToolbar();
}

bool ShowMultiple() { return Document().ShowMultiple; }
void ShowMultiple(bool value) {
    try {
        ProfileDocument& d = Document();
        d.ShowMultiple = value;
        if (d.Profiles->Count() > 0 && !value) {
            // The profile to keep is found before the flags are cleared, as the search depends on
            // them. With profiles 2 and 4 selected, 2 stays; with none, the first is taken.
            // Switching to multiple mode leaves the selection alone.
            auto keep = SelectedProfile();
            if (!keep) keep = profileAt(*d.Profiles, 1);
            forEachProfile([](clsLoadshape& p) { p.Selected(false); });
            keep->Selected(true);
        }
        // Forms redo their data for the new mode, but false keeps the document from being marked
        // as changed.
        BroadcastUpdateData(d.Profiles, nullptr, false);
    } catch (const RuntimeError& e) {
        ShowError(e.Number(), e.Description());
    }
}

bool FilterProfiles() { return Document().FilterProfiles; }
void FilterProfiles(bool value) {
    ProfileDocument& d = Document();
    d.FilterProfiles = value;
    if (d.Profiles->Count() == 0) return;
    // Turning the filter off enables every profile again, whatever disabled it; selection and
    // visibility flags are not touched.
    if (value)
        modFilterRules::ApplyFilterRules(*d.Profiles);
    else
        forEachProfile([](clsLoadshape& p) { p.Enabled = true; });
    BroadcastUpdateDisplay(d.Profiles, nullptr);
}

// ---- selection and visibility

bool SelectProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm) {
    ProfileDocument& d = Document();
    if (d.Profiles->Count() == 0) return false;
    try {
        if (noIndex(Index)) {
            if (d.ShowMultiple) {
                switch (Mode) {
                case 0: forEachProfile([](clsLoadshape& p) { p.Selected(false); }); break;
                case 1: forEachProfile([](clsLoadshape& p) { p.Selected(p.Enabled); }); break;
                case 2: forEachProfile([](clsLoadshape& p) { p.Selected(p.Visible()); }); break;
                case -1: forEachProfile([](clsLoadshape& p) { p.Selected(!p.Selected()); }); break;
                default: break;
                }
            }
        } else {
            // Found before any flag is cleared, so a lookup that raises an error leaves the
            // selection as it was. In single mode the target replaces the selection and Mode is
            // ignored.
            auto target = profileByIndex(Index);
            if (!d.ShowMultiple) {
                forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                target->Selected(true);
            } else if (Mode == 0) {
                forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                target->Selected(true);
            } else if (Mode == 1 || Mode == 2) {
                target->Selected(!target->Selected());
            } else if (Mode == -1) {
                // Keeps a group selection when the target belongs to it: with 2 and 3 selected,
                // index 3 changes nothing, while index 5 leaves only 5 selected.
                if (!target->Selected()) {
                    forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                    target->Selected(true);
                }
            }
        }
        return BroadcastUpdateSelection(d.Profiles, SourceForm);
    } catch (const RuntimeError& e) {
        ShowError(e.Number(), e.Description());
        return false;
    }
}

// Works like SelectProfile for the Visible flags. Without an index, 0 hides all, 1 shows all, 2
// and -2 show or hide the selected, and -1 hides all but the selected.
bool ShowProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm) {
    ProfileDocument& d = Document();
    if (d.Profiles->Count() == 0) return false;
    try {
        if (noIndex(Index)) {
            if (d.ShowMultiple) {
                switch (Mode) {
                case 0: forEachProfile([](clsLoadshape& p) { p.Visible(false); }); break;
                case 1: forEachProfile([](clsLoadshape& p) { p.Visible(true); }); break;
                case 2: forEachProfile([](clsLoadshape& p) { if (p.Selected()) p.Visible(true); }); break;
                case -2: forEachProfile([](clsLoadshape& p) { if (p.Selected()) p.Visible(false); }); break;
                case -1: forEachProfile([](clsLoadshape& p) { if (!p.Selected()) p.Visible(false); }); break;
                default: break;
                }
            }
        } else {
            auto target = profileByIndex(Index);
            // Single mode moves selection and visibility together, so the target becomes the only
            // shown profile for every Mode, even 0.
            if (!d.ShowMultiple) {
                forEachProfile([](clsLoadshape& p) {
                    p.Selected(false);
                    p.Visible(false);
                });
                target->Selected(true);
                // With an index, -1 toggles the target, unlike the call without one; modes 2 and
                // -2 change nothing here, though the broadcast still follows.
                target->Visible(true);
            } else if (Mode == -1) {
                target->Visible(!target->Visible());
            } else if (Mode == 0) {
                target->Visible(false);
            } else if (Mode == 1) {
                target->Visible(true);
            }
        }
        return BroadcastUpdateDisplay(d.Profiles, SourceForm);
    } catch (const RuntimeError& e) {
        ShowError(e.Number(), e.Description());
        return false;
    }
}

// Counts enabled profiles only, so a selection hidden by the filter is reported as none.
bool NoProfileSelected(bool ShowMessage) {
    bool none = SelectedProfiles()->Count() == 0;
    if (none && ShowMessage) ui::prompts().MsgBox("No profile selected.", ui::mb::OKOnly | ui::mb::Exclamation);
    return none;
}

void SetFilterRules() {
    AnalysisSettings& s = analysisSettings();
    auto* dlg = ui::Load<frmSetFilterRules>();
    dlg->setFilterMatch(s.FilterMatch);
    dlg->setFilterMethod(s.FilterMethod);
    dlg->setFilterRules(s.FilterRules);
    dlg->setFilterLimit(s.FilterLimit);
    dlg->setFilterLimitValue(s.FilterLimitValue);
    dlg->setFilterLimitMethod(s.FilterLimitMethod);
    dlg->setFilterUpdate(appSettings().FilterUpdate);
    // The code after this call reads the user's answers at once, so it relies on the dialog being
    // finished when the call returns.
    dlg->ShowFilterRules();
    // After a cancel neither the settings nor the profiles change.
    if (!dlg->Cancelled()) {
        s.FilterMatch = dlg->FilterMatch();
        s.FilterMethod = dlg->FilterMethod();
        s.FilterRules = dlg->FilterRules();
        s.FilterLimit = dlg->FilterLimit();
        s.FilterLimitValue = dlg->FilterLimitValue();
        s.FilterLimitMethod = dlg->FilterLimitMethod();
        appSettings().FilterUpdate = dlg->FilterUpdate();
        ProfileDocument& d = Document();
        // With the filter off the new rules are only stored; FilterProfiles(true) applies them
        // later.
        if (d.FilterProfiles) {
            modFilterRules::ApplyFilterRules(*d.Profiles);
            BroadcastUpdateDisplay(d.Profiles, nullptr);
        }
    }
    // Comes last, because the answers above are read from the dialog itself.
    ui::Unload(dlg);
}

// ---- broadcasts

bool BroadcastUpdateData(const CollectionRef& Loadshapes, ui::Form* SourceForm, bool DataChanged) {
    ProfileDocument& d = Document();
    // Only a data change sets the flag and no broadcast clears it: a
    // display-only or empty broadcast must not drop unsaved work.
    if (DataChanged && Loadshapes && Loadshapes->Count() > 0) d.Changed = true;
    // The rules run before the walk so that forms draw with the new Enabled flags. If they fail,
    // no form is called.
    if (d.FilterProfiles && appSettings().FilterUpdate && Loadshapes) {
        try {
            modFilterRules::ApplyFilterRules(*Loadshapes);
        } catch (const RuntimeError& e) {
            ShowError(e.Number(), e.Description());
            return false;
        }
    }
    bool ok = walk(Member::Data, Loadshapes, SourceForm);
    if (ok) UpdateGraphToolsToolbar();
    return ok;
}

bool BroadcastUpdateDisplay(const CollectionRef& Loadshapes, ui::Form* SourceForm) {
    return walk(Member::Display, Loadshapes, SourceForm);
}

bool BroadcastUpdateSelection(const CollectionRef& Loadshapes, ui::Form* SourceForm) {
    return walk(Member::Selection, Loadshapes, SourceForm);
}

bool BroadcastSelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint,
                           ui::Form* SourceForm) {
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        if (!stillLoaded(f) || f == SourceForm) continue;
        const std::string name = f->Name();
        // Point selections go to the edit view, and to the raw view only while no X-axis profile
        // is set.
        if (name != "frmViewEdit" && !(name == "frmViewRaw" && !ParametricPlot())) continue;
        bool ok = guarded([&] {
            if (auto* m = dynamic_cast<protocol::SelectPointsMember*>(f)) m->SelectPoints(Loadshape, StartPoint, EndPoint);
        });
        if (!ok) return false;
    }
    return true;
}

bool BroadcastUpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber, ui::Form* SourceForm) {
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        // Markers concern raw views alone, and here a parametric plot makes no difference.
        if (!stillLoaded(f) || f == SourceForm || f->Name() != "frmViewRaw") continue;
        bool ok = guarded([&] {
            if (auto* m = dynamic_cast<protocol::UpdatePointMarkerMember*>(f)) m->UpdatePointMarker(Loadshape, PointNumber);
        });
        if (!ok) return false;
    }
    return true;
}

// False also when the tools form is not loaded, so the result does not tell a failure from an
// absent form.
bool UpdateGraphToolsToolbar() {
    if (auto* m = dynamic_cast<protocol::UpdateToolbarMember*>(ui::FindForm("frmGraphTools"))) {
        return m->UpdateToolbar();
    }
    return false;
}

// ---- progress and status

std::string ProgressText() {
    if (frmMDI* m = mdi()) return m->ProgressText();
    return g_progressText;
}
void ProgressText(const std::string& text) {
    // Text set before the main window exists is kept aside, and the reader above returns it until
    // that window is loaded.
    if (frmMDI* m = mdi())
        m->setProgressText(text);
    else
        g_progressText = text;
}
// Dropped without a trace when there is no main window, unlike the text.
void ProgressValue(float percent) {
    if (frmMDI* m = mdi()) m->setProgressValue(percent);
}
void ProgressVisible(bool visible) {
    if (frmMDI* m = mdi()) m->setProgressVisible(visible);
}
void StatusText(const std::string& PanelKey, const std::string& text) {
    if (frmMDI* m = mdi()) m->setStatusText(PanelKey, text);
}
void ClearStatusPanels() {
    StatusText("TIME", "");
    StatusText("VALUE", "");
    StatusText("INFO", "");
}

// Null when there is no main window, no active form or one without a chart. Exceptions are turned
// into null too, so callers need only one test.
chart::Chart2D* CurrentChart() {
    try {
        frmMDI* m = mdi();
        if (!m) return nullptr;
        if (auto* c = dynamic_cast<protocol::ChartMember*>(m->ActiveForm())) return c->Chart();
    } catch (...) {
    }
    return nullptr;
}

void ShowPopupMenu(QWidget* Source) {
    // Stored before the menu opens, so that its commands can ask PopupSource which widget they act
    // on. It stays set after the menu closes.
    g_popupSource = Source;
    if (frmMDI* m = mdi()) m->ShowPopupMenu();
}

QWidget* PopupSource() { return g_popupSource.data(); }

}  // namespace modMain
