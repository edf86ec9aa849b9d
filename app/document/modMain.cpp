/*
 * Holds the program's single document and carries out changes to its profiles, selection,
 * visibility and modes, then tells the open forms about them. A typical call edits the shared
 * document first and then walks the loaded forms, calling the one member that fits the change on
 * those that offer it. A failing form is reported and ends the walk, and the broadcast returns
 * false. Progress, status, the active view and the popup menu go through the document host, which
 * must be installed before those functions are used.
 */
#include "app/document/modMain.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "app/core/modCollection.h"
#include "app/core/modCommand.h"
#include "app/document/DocumentHost.h"
#include "app/document/Protocols.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modFilterRules.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Prompts.h"

namespace {

// Not owned: the installer keeps the host alive while it is set here.
DocumentHost* g_host = nullptr;

ProfileDocument& doc() { return modMain::Document(); }

// A QPointer turns null when the widget is destroyed, so a menu handler cannot reach a dead
// source.
QPointer<QWidget> g_popupSource;

// The pointer is looked up in the current list before it is dereferenced, because an earlier
// handler in the same walk may have destroyed the form.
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
        // A form that reports a missing member at run time is treated like one that does not offer
        // it, and the walk goes on.
        if (e.Number() == vberr::MemberNotFound) return true;
        modMain::ShowError(e.Number(), e.Description());
        return false;
    } catch (...) {
        modCommand::ReportCurrentError("broadcast");
        return false;
    }
    return true;
}

// The forms that hear broadcasts: panes (the main window among them) and views.
bool listens(ui::Form* f) { return dynamic_cast<role::Pane*>(f) || dynamic_cast<role::View*>(f); }

// Calls Member's function on every loaded listening form that offers it, in
// load order; the source form of an update is skipped.
template <class Member, class Call>
bool walk(ui::Form* skip, Call&& call) {
    // Handlers may open or close forms, which would invalidate an iteration over the live list.
    // Forms opened during the walk are not visited.
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        if (!stillLoaded(f) || (skip && f == skip) || !listens(f)) continue;
        auto* m = dynamic_cast<Member*>(f);
        if (!m) continue;
        if (!guarded([&] { call(*m); })) return false;
    }
    return true;
}

// The document's profiles that pass the test, under their keys.
template <class Pred>
ProfileSet filtered(Pred pred) {
    ProfileSet out;
    for (const auto& p : doc().Profiles)
        if (pred(*p)) out.Add(p, p->Key);
    return out;
}

// No index: absent, the empty text or the number 0.
bool noIndex(const Variant& index) {
    // The number 0 means no index, but the text "0" is taken as a key. A value that cannot be read
    // as a number counts as an index, so the lookup deals with it.
    if (index.IsEmpty() || index.IsMissing() || index.IsNull()) return true;
    if (index.IsString()) return index.RawString().empty();
    try {
        return index.ToDouble() == 0;
    } catch (const RuntimeError&) {
        return false;
    }
}

clsLoadshapeRef profileByIndex(const Variant& index) {
    const ProfileSet& c = doc().Profiles;
    // Text finds a profile by its key, a number by its position, counted from 1.
    if (index.IsString()) return c.Item(index.RawString());
    return c.Item(index.ToInt32());
}

template <class F>
void forEachProfile(F&& f) {
    for (const auto& p : doc().Profiles) f(*p);
}

// Single-profile mode keeps one selected profile: the first when none is.
void keepOneSelected() {
    // Callers run this after membership changes. With several profiles allowed, an empty selection
    // is valid and stays.
    if (doc().ShowMultiple || doc().Profiles.Empty()) return;
    if (!modMain::NoProfileSelected(false)) return;
    const auto& first = doc().Profiles.Item(1);
    first->Selected(true);
    first->Visible(true);
}

}  // namespace

DocumentHost& documentHost() {
    // Failing here gives a clear error instead of a null dereference in whichever function needed
    // the host.
    if (!g_host) throw std::logic_error("no document host is installed");
    return *g_host;
}
void setDocumentHost(DocumentHost* host) { g_host = host; }

namespace modMain {

ProfileDocument& Document() {
    // Created on first use, so it does not depend on the order in which other globals are
    // initialised.
    static ProfileDocument d;
    return d;
}

void ResetDocument() {
    ProfileDocument& d = Document();
    // The object is assigned in place, so references from Document() stay valid, but its former
    // contents are gone. No form is told; the caller must refresh what is showing.
    d = ProfileDocument{};
    g_popupSource.clear();
}

void ShowError(long number, const std::string& description) { modCommand::ShowError(number, description); }

// ---- membership

void AddProfiles(const ProfileSet& Loadshapes) {
    try {
        ProfileDocument& d = Document();
        ProfileSet& profiles = d.Profiles;
        const ProfileSet incoming = Loadshapes;  // the caller may pass a set that changes below
        // Filling an empty document does not mark it as changed; adding to existing profiles does.
        if (profiles.Count() > 0) d.Changed = true;
        if (!d.ReferenceProfile && incoming.Count() > 0) d.ReferenceProfile = incoming.Item(1);

        int n = 0;
        // Numbering goes on from the highest key and leaves gaps alone: with numbers 1, 2 and 5
        // present, the next is 6 while the number range lasts.
        for (const auto& p : profiles) n = std::max<int>(n, modCollection::ProfileNumberFromKey(p->Key));
        std::unordered_set<int> used;  // filled only once keys run out
        ProfileSet added;
        std::string noUnitKeys;
        long noUnits = 0;
        for (const auto& p : incoming) {
            // Reaching the limit stops the loop only. Profiles already added stay and are still
            // filtered and announced below.
            if (profiles.Count() > MaxProfiles) {
                ui::prompts().MsgBox("The maximum number of profiles has been reached.",
                                     ui::mb::OKOnly | ui::mb::Information);
                break;
            }
            int number = n + 1;
            if (number > modCollection::MaxProfileNumber) {
                // Past the last key: the lowest free number, so long sessions never lock up.
                if (used.empty())
                    for (const auto& q : profiles) used.insert(modCollection::ProfileNumberFromKey(q->Key));
                number = 1;
                while (used.count(number)) ++number;
            } else {
                n = number;
            }
            used.insert(number);
            // The key must be set before the profile enters the two sets, which file it under that
            // key.
            p->Key = modCollection::ProfileKeyFromNumber(number);
            p->Visible(true);
            p->Selected(false);
            profiles.Add(p, p->Key);
            added.Add(p, p->Key);
            // A line colour of -2 is replaced from palette entries 1 to 8 in turn. The count
            // already includes this profile, so the eighth takes entry 8 and the ninth entry 1
            // again.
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
        // Selection and filtering are settled before the forms are told, so they draw the final
        // state.
        keepOneSelected();
        if (d.FilterProfiles) {
            // The rules run on the new profiles only; the Enabled flags of the others are left as
            // they are.
            auto c = added.ToCollection();
            modFilterRules::ApplyFilterRules(*c);
        }
        if (noUnits > 0) {
            // Cuts the last ", ". At least one key was appended when noUnits is above 0, so the
            // text is long enough.
            noUnitKeys.resize(noUnitKeys.size() - 2);
            const std::string tail =
                " This may cause unexpected behaviour and can be corrected using the 'Profile Information' tool.";
            std::string text;
            if (incoming.Count() == 1)
                text = "The profile that was added (" + noUnitKeys + ") has no units." + tail;
            else if (noUnits == 1)
                text = "1 of the profiles that was added (" + noUnitKeys + ") has no units." + tail;
            else
                text = std::to_string(noUnits) + " of the profiles that were added (" + noUnitKeys +
                       ") have no units." + tail;
            ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation, "Warning!");
        }
        // Forms get the profiles really added, under their new keys, and not the caller's set,
        // which may hold more.
        walk<protocol::AddProfilesMember>(nullptr, [&](auto& m) { m.AddProfiles(added); });
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// Taken by value because the caller may pass the document's own set, which shrinks during the
// loop.
void RemoveProfiles(ProfileSet Loadshapes) {
    try {
        ProfileDocument& d = Document();
        d.Changed = Loadshapes.Count() > 0;
        ProfileSet removed;
        for (const auto& p : Loadshapes) {
            // Without an x axis profile the document is no longer in a parametric plot, as
            // ParametricPlot tests just this reference.
            if (d.XAxisProfile == p) d.XAxisProfile.reset();
            if (d.ReferenceProfile == p) d.ReferenceProfile.reset();
            // The removed set keeps a reference, so the forms can still read the profiles after
            // the document has dropped them.
            removed.Add(p, p->Key);
            d.Profiles.Remove(p->Key);
        }
        if (d.Profiles.Count() > 0) d.ReferenceProfile = d.Profiles.Item(1);
        if (!walk<protocol::RemoveProfilesMember>(nullptr, [&](auto& m) { m.RemoveProfiles(removed); })) return;
        // Runs after the forms have let go of the removed profiles. In single-profile mode the
        // removed one may have been the selected one.
        keepOneSelected();
        ClearStatusPanels();
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// ---- derived sets

ProfileSet EnabledProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Enabled; });
}
ProfileSet ModifiedProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Modified(); });
}
ProfileSet SelectedProfiles() {
    // A profile that is selected but disabled by a filter does not count, so NoProfileSelected can
    // be true although a Selected flag is set.
    return filtered([](const clsLoadshape& p) { return p.Selected() && p.Enabled; });
}
// The first match in document order, or null when there is none.
clsLoadshapeRef SelectedProfile() {
    for (const auto& p : Document().Profiles)
        if (p->Selected() && p->Enabled) return p;
    return nullptr;
}
ProfileSet VisibleProfiles() {
    return filtered([](const clsLoadshape& p) { return p.Visible() && p.Enabled; });
}
ProfileSet SortedProfiles() {
    // The first loaded pane that offers an order decides it; without one the document's own order
    // is used.
    for (ui::Form* f : ui::Forms())
        if (auto* list = dynamic_cast<protocol::SortedProfilesMember*>(f); list && stillLoaded(f))
            return list->SortedProfiles();
    return EnabledProfiles();
}
bool ParametricPlot() { return Document().XAxisProfile != nullptr; }

// ---- modes

bool AutoRefresh() { return Document().AutoRefresh; }
void AutoRefresh(bool value) {
    // The value is stored before the host hears of it, so a host that reads it back sees the new
    // one.
    Document().AutoRefresh = value;
    documentHost().AutoRefreshChanged(value);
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
        if (d.Profiles.Count() > 0 && !value) {
            // The profile to keep is chosen before the flags are cleared, since SelectedProfile
            // reads them. With the second and fourth selected, the second stays.
            auto keep = SelectedProfile();
            if (!keep) keep = d.Profiles.Item(1);
            forEachProfile([](clsLoadshape& p) { p.Selected(false); });
            keep->Selected(true);
        }
        // Passing false for DataChanged redraws the forms without marking the document as changed.
        BroadcastUpdateData(d.Profiles, nullptr, false);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

bool FilterProfiles() { return Document().FilterProfiles; }
void FilterProfiles(bool value) {
    ProfileDocument& d = Document();
    d.FilterProfiles = value;
    // The mode is kept even with no profiles, and AddProfiles then applies it to those that arrive
    // later.
    if (d.Profiles.Count() == 0) return;
    if (value) {
        auto c = d.Profiles.ToCollection();
        modFilterRules::ApplyFilterRules(*c);
    } else {
        // Switching the filter off enables every profile, whatever had disabled it.
        forEachProfile([](clsLoadshape& p) { p.Enabled = true; });
    }
    BroadcastUpdateDisplay(d.Profiles, nullptr);
}

// ---- selection and visibility

bool SelectProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm) {
    ProfileDocument& d = Document();
    // With no profiles nothing is broadcast, and the caller gets false just as after a failure.
    if (d.Profiles.Count() == 0) return false;
    try {
        // Without an index the mode acts on the whole set, and only when several profiles may be
        // selected. In single-profile mode the selection stays, but the forms are still told.
        if (noIndex(Index)) {
            if (d.ShowMultiple) {
                // 0 clears the selection, 1 selects the enabled profiles, 2 makes the selection
                // equal to the visible ones and -1 inverts it. Other modes change nothing.
                switch (Mode) {
                case 0: forEachProfile([](clsLoadshape& p) { p.Selected(false); }); break;
                case 1: forEachProfile([](clsLoadshape& p) { p.Selected(p.Enabled); }); break;
                case 2: forEachProfile([](clsLoadshape& p) { p.Selected(p.Visible()); }); break;
                case -1: forEachProfile([](clsLoadshape& p) { p.Selected(!p.Selected()); }); break;
                default: break;
                }
            }
        } else {
            auto target = profileByIndex(Index);
            // Single-profile mode ignores Mode: the target becomes the only selected profile.
            if (!d.ShowMultiple) {
                forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                target->Selected(true);
            } else if (Mode == 0) {
                forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                target->Selected(true);
            } else if (Mode == 1 || Mode == 2) {
                // Adds the target to the selection or takes it out, leaving the others alone.
                target->Selected(!target->Selected());
            } else if (Mode == -1) {
                // A target inside the selection leaves the whole selection as it is; one outside
                // replaces it. With A and B selected, choosing B keeps both and choosing C leaves
                // only C.
                if (!target->Selected()) {
                    forEachProfile([](clsLoadshape& p) { p.Selected(false); });
                    target->Selected(true);
                }
            }
        }
        return BroadcastUpdateSelection(d.Profiles, SourceForm);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool ShowProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm) {
    ProfileDocument& d = Document();
    if (d.Profiles.Count() == 0) return false;
    try {
        if (noIndex(Index)) {
            if (d.ShowMultiple) {
                // 0 hides all and 1 shows all. 2 shows the selected profiles and -2 hides them,
                // both leaving the rest alone, while -1 hides those not selected.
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
            // In single-profile mode the shown profile and the selected one are the same, so both
            // flags move together and Mode is ignored.
            if (!d.ShowMultiple) {
                forEachProfile([](clsLoadshape& p) {
                    p.Selected(false);
                    p.Visible(false);
                });
                target->Selected(true);
                target->Visible(true);
            } else if (Mode == -1) {
                // For a single target -1 toggles, unlike -1 without an index.
                target->Visible(!target->Visible());
            } else if (Mode == 0) {
                target->Visible(false);
            } else if (Mode == 1) {
                target->Visible(true);
            }
        }
        // The display broadcast is sent even when the selection changed too, so forms must read
        // both flags from the profiles they get.
        return BroadcastUpdateDisplay(d.Profiles, SourceForm);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool NoProfileSelected(bool ShowMessage) {
    // Calls with ShowMessage false only ask, as keepOneSelected does.
    bool none = SelectedProfiles().Count() == 0;
    if (none && ShowMessage) ui::prompts().MsgBox("No profile selected.", ui::mb::OKOnly | ui::mb::Exclamation);
    return none;
}

// ---- broadcasts

bool BroadcastUpdateData(const ProfileSet& Loadshapes, ui::Form* SourceForm, bool DataChanged) {
    ProfileDocument& d = Document();
    // Only a data change sets the flag and no broadcast clears it: a
    // display-only or empty broadcast must not drop unsaved work.
    if (DataChanged && Loadshapes.Count() > 0) d.Changed = true;
    // The rules run before the walk because new data can change which profiles pass, and the forms
    // should see the new Enabled flags. If a rule fails, no form is told.
    if (d.FilterProfiles && analysisSettings().FilterUpdate) {
        try {
            auto c = Loadshapes.ToCollection();
            modFilterRules::ApplyFilterRules(*c);
        } catch (...) {
            modCommand::ReportCurrentError(__func__);
            return false;
        }
    }
    bool ok = walk<protocol::UpdateDataMember>(SourceForm, [&](auto& m) { m.UpdateData(Loadshapes); });
    // The toolbar is not part of the walk, so it is refreshed separately, and only after a walk
    // that succeeded.
    if (ok) UpdateGraphToolsToolbar();
    return ok;
}

bool BroadcastUpdateDisplay(const ProfileSet& Loadshapes, ui::Form* SourceForm) {
    return walk<protocol::UpdateDisplayMember>(SourceForm, [&](auto& m) { m.UpdateDisplay(Loadshapes); });
}

bool BroadcastUpdateSelection(const ProfileSet& Loadshapes, ui::Form* SourceForm) {
    return walk<protocol::UpdateSelectionMember>(SourceForm, [&](auto& m) { m.UpdateSelection(Loadshapes); });
}

bool BroadcastSelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint,
                           ui::Form* SourceForm) {
    const bool parametric = ParametricPlot();
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        // Only views hear about points, so panes are passed over even if they offer the member. A
        // null SourceForm skips no form.
        if (!stillLoaded(f) || f == SourceForm || !dynamic_cast<role::View*>(f)) continue;
        auto* m = dynamic_cast<protocol::SelectPointsMember*>(f);
        if (!m || (parametric && !m->TakesPointsInParametricPlot())) continue;
        if (!guarded([&] { m->SelectPoints(Loadshape, StartPoint, EndPoint); })) return false;
    }
    return true;
}

bool BroadcastUpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber, ui::Form* SourceForm) {
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        if (!stillLoaded(f) || f == SourceForm || !dynamic_cast<role::View*>(f)) continue;
        auto* m = dynamic_cast<protocol::UpdatePointMarkerMember*>(f);
        if (!m) continue;
        if (!guarded([&] { m->UpdatePointMarker(Loadshape, PointNumber); })) return false;
    }
    return true;
}

bool UpdateGraphToolsToolbar() {
    // The first loaded graph tools pane answers; false also means that none is open.
    for (ui::Form* f : ui::Forms())
        if (auto* m = dynamic_cast<role::GraphTools*>(f); m && stillLoaded(f)) return m->UpdateToolbar();
    return false;
}

// ---- progress and status

std::string ProgressText() { return documentHost().ProgressText(); }
void ProgressText(const std::string& text) { documentHost().setProgressText(text); }
void ProgressValue(float percent) { documentHost().setProgressValue(percent); }
void ProgressVisible(bool visible) { documentHost().setProgressVisible(visible); }

// The previous progress text is read before anything changes, so the destructor can put it back. A
// null form leaves the mouse pointer alone, and an empty text keeps the one showing.
ProgressScope::ProgressScope(ui::Form* form, const std::string& text) : form_(form), text_(ProgressText()) {
    if (form_) {
        pointer_ = form_->MousePointer();
        form_->setMousePointer(ui::pointer::Hourglass);
    }
    ProgressValue(0);
    ProgressVisible(true);
    if (!text.empty()) ProgressText(text);
}

ProgressScope::~ProgressScope() {
    try {
        // The form is held as a plain pointer and must outlive the scope.
        if (form_) form_->setMousePointer(pointer_);
        ProgressVisible(false);
        ProgressValue(0);
        ProgressText(text_);
    } catch (...) {
        // Leaving a failed step must not end the program.
    }
}
void StatusText(const std::string& PanelKey, const std::string& text) {
    documentHost().setStatusText(PanelKey, text);
}
void ClearStatusPanels() {
    StatusText("TIME", "");
    StatusText("VALUE", "");
    StatusText("INFO", "");
}

chart::Chart2D* CurrentChart() {
    // With no active view the cast gives null, so callers must be ready for a null chart.
    if (auto* c = dynamic_cast<protocol::ChartMember*>(documentHost().ActiveView())) return c->Chart();
    return nullptr;
}

void ShowPopupMenu(QWidget* Source) {
    // Set before the menu opens, so that its handlers can ask PopupSource which widget it belongs
    // to.
    g_popupSource = Source;
    documentHost().ShowPopupMenu();
}

QWidget* PopupSource() { return g_popupSource.data(); }

}  // namespace modMain
