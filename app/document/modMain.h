#pragma once
// The open document (ProfileDocument) and the module operations through which
// every view, pane, tool and menu changes it and is told of its changes:
// adding and removing profiles with their letter keys, the derived sets,
// selection and visibility, the mode properties, the broadcasts to the open
// forms, and progress and status through the installed DocumentHost.
// Everything runs on the GUI thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/model/ProfileSet.h"

class QWidget;
namespace ui {
class Form;
}
namespace chart {
class Chart2D;
}

struct ProfileDocument {
    // The open profiles, each under its Key, in insertion order.
    ProfileSet Profiles;
    bool Changed = false;
    std::string CurrentFile;
    clsLoadshapeRef ReferenceProfile;
    clsLoadshapeRef XAxisProfile;
    int32_t NormalizationMethod = 0;  // 0..3
    bool ShowMultiple = true;
    bool FilterProfiles = false;
    bool AutoRefresh = false;
    bool AddLabelMode = false;
    // Default line colours of new profiles, entries 1..8 (entry 0 unused), RGB with red low.
    std::array<int32_t, 9> Palette{0, 205 << 16, 255, 210 + (132 << 8) + (140 << 16), 50 + (255 << 8),
                                   72 + (209 << 8) + (204 << 16), 255 << 16, 255 + (255 << 16),
                                   173 + (255 << 8) + (47 << 16)};
};

namespace modMain {

// The document has held at most this many profiles before an addition.
constexpr long MaxProfiles = 17576;

ProfileDocument& Document();
// Empties the document and puts every field back to its start value.
void ResetDocument();

// ---- membership (each reports its own failures and returns nothing)
void AddProfiles(const ProfileSet& Loadshapes);
// Takes a copy: the caller may pass the document's own set.
void RemoveProfiles(ProfileSet Loadshapes);

// ---- derived sets: the document's own profiles, in document order, under their keys
ProfileSet EnabledProfiles();
ProfileSet ModifiedProfiles();
ProfileSet SelectedProfiles();  // Selected and Enabled
clsLoadshapeRef SelectedProfile();
ProfileSet VisibleProfiles();  // reported Visible and Enabled
// The enabled profiles in the profile list's order (document order without the list).
ProfileSet SortedProfiles();
bool ParametricPlot();

// ---- mode properties
bool AutoRefresh();
void AutoRefresh(bool value);
bool AddLabelMode();
void AddLabelMode(bool value);
bool ShowMultiple();
void ShowMultiple(bool value);
bool FilterProfiles();
void FilterProfiles(bool value);

// ---- selection and visibility. Index: a profile's key, its 1-based position,
// or no index (empty, the empty text or 0). False for an empty document and
// after a failure.
bool SelectProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm);
bool ShowProfile(const Variant& Index, int16_t Mode, ui::Form* SourceForm);
bool NoProfileSelected(bool ShowMessage);

// ---- broadcasts; True when no form failed
bool BroadcastUpdateData(const ProfileSet& Loadshapes, ui::Form* SourceForm, bool DataChanged);
bool BroadcastUpdateDisplay(const ProfileSet& Loadshapes, ui::Form* SourceForm);
bool BroadcastUpdateSelection(const ProfileSet& Loadshapes, ui::Form* SourceForm);
bool BroadcastSelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint,
                           ui::Form* SourceForm);
bool BroadcastUpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber, ui::Form* SourceForm);
bool UpdateGraphToolsToolbar();

// ---- progress and status, through the host
std::string ProgressText();
void ProgressText(const std::string& text);
void ProgressValue(float percent);
void ProgressVisible(bool visible);
// The progress of a long step: shows the bar (with `text` when given) and the
// hourglass over `form` (may be null); puts pointer, bar and text back as they
// were when it ends.
class ProgressScope {
public:
    explicit ProgressScope(ui::Form* form, const std::string& text = {});
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ui::Form* form_;
    int pointer_ = 0;
    std::string text_;
};
void StatusText(const std::string& PanelKey, const std::string& text);
void ClearStatusPanels();
// The active view's chart; null when no view is active or it has none.
chart::Chart2D* CurrentChart();
// Remembers the control as PopupSource and shows the host's popup menu.
void ShowPopupMenu(QWidget* Source);
// The control last right-clicked; null once it is gone.
QWidget* PopupSource();

// "Error #<n>:<description>" in a message box with the OK button.
void ShowError(long number, const std::string& description);

}  // namespace modMain
