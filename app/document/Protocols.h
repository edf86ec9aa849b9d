#pragma once
// The members the document calls on forms, and the roles forms take. Each
// member is an interface of its own, so a form offers exactly the members it
// has; a form that lacks a member is skipped (a failed dynamic_cast), as a
// late-bound call of a missing member would be.
//
// Who hears a profile-set broadcast is decided by role, not by name: every
// loaded pane (role::Pane, the main window included) and every view
// (role::View) that offers the member. A pane that must not follow display
// or selection changes (the graph tools) simply does not offer those members.
#include <cstdint>
#include <string>

#include "app/model/ProfileSet.h"

namespace chart {
class Chart2D;
}

namespace role {
// A docked pane, or the main window itself.
struct Pane {
    virtual ~Pane() = default;
};
// A document view (a child of the main window's view area).
struct View {
    virtual ~View() = default;
};
// A profile tool, shown modally.
struct Tool {
    virtual ~Tool() = default;
};
// An import/export or download wizard.
struct Wizard {
    virtual ~Wizard() = default;
};
}  // namespace role

namespace protocol {

// ---- ProfileSetListener: the profile-set broadcasts.
struct AddProfilesMember {
    virtual ~AddProfilesMember() = default;
    virtual void AddProfiles(const ProfileSet& Loadshapes) = 0;
};
struct RemoveProfilesMember {
    virtual ~RemoveProfilesMember() = default;
    virtual void RemoveProfiles(const ProfileSet& Loadshapes) = 0;
};
struct UpdateDataMember {
    virtual ~UpdateDataMember() = default;
    virtual void UpdateData(const ProfileSet& Loadshapes) = 0;
};
struct UpdateDisplayMember {
    virtual ~UpdateDisplayMember() = default;
    virtual void UpdateDisplay(const ProfileSet& Loadshapes) = 0;
};
struct UpdateSelectionMember {
    virtual ~UpdateSelectionMember() = default;
    virtual void UpdateSelection(const ProfileSet& Loadshapes) = 0;
};

// ---- PointSelectionListener: points of one profile, heard by views.
struct SelectPointsMember {
    virtual ~SelectPointsMember() = default;
    virtual void SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) = 0;
    // False for a view whose x axis becomes another profile in a parametric
    // plot: sample numbers mean nothing to it then.
    virtual bool TakesPointsInParametricPlot() const { return true; }
};
struct UpdatePointMarkerMember {
    virtual ~UpdatePointMarkerMember() = default;
    virtual void UpdatePointMarker(const clsLoadshape& Loadshape, int32_t PointNumber) = 0;
};

// A form's own toolbar refresh; called by the form itself and, for the graph
// tools pane, by modMain.UpdateGraphToolsToolbar. Never broadcast.
struct UpdateToolbarMember {
    virtual ~UpdateToolbarMember() = default;
    virtual bool UpdateToolbar() = 0;
};

// The chart of a view (ViewCommands' Chart property); null when it has none.
struct ChartMember {
    virtual ~ChartMember() = default;
    virtual chart::Chart2D* Chart() = 0;
};

// ---- ViewCommands the graph tools send to the active view.
// Axes: 1 X, 2 Y, 4 second Y.
struct AutoscaleMember {
    virtual ~AutoscaleMember() = default;
    virtual void Autoscale(chart::Chart2D* Chart, int32_t& Axes) = 0;
};
// BoundType 0: the view asks for the ranges; 6-9 the last 24 hours, 48 hours,
// 7 days or 30 days of the data.
struct SetScaleMember {
    virtual ~SetScaleMember() = default;
    virtual void SetScale(chart::Chart2D* Chart, int32_t& BoundType) = 0;
};

// The pane that orders the profiles for the user (the profile list).
struct SortedProfilesMember {
    virtual ~SortedProfilesMember() = default;
    // The enabled profiles in the pane's order.
    virtual ProfileSet SortedProfiles() const = 0;
};

}  // namespace protocol

namespace role {
// The graph tools pane: its toolbar follows the document's modes.
struct GraphTools : Pane, protocol::UpdateToolbarMember {};
}  // namespace role

// A form that offers every profile-set member.
struct ProfileSetListener : protocol::AddProfilesMember,
                            protocol::RemoveProfilesMember,
                            protocol::UpdateDataMember,
                            protocol::UpdateDisplayMember,
                            protocol::UpdateSelectionMember {};

// A form that offers both point members (the raw views).
struct PointSelectionListener : protocol::SelectPointsMember, protocol::UpdatePointMarkerMember {};

// A file wizard of the import-wizard registry (import and/or export).
struct ImportExportWizard : role::Wizard {
    // "Description (*.ext)|*.ext"; empty when the wizard does not import / export.
    virtual std::string ImportFilter() const = 0;
    virtual std::string ExportFilter() const = 0;
    // The file names are the Collection of texts the open and save dialogs give.
    virtual void setFilenames(const CollectionRef& Filenames) = 0;
    virtual CollectionRef Filenames() const = 0;
    virtual void ShowImport() = 0;
    // Writes the profiles set before to the file named in Filenames.
    virtual void ShowExport() = 0;
    virtual bool Cancelled() const = 0;
    virtual ProfileSet Loadshapes() const = 0;
    virtual void setLoadshapes(const ProfileSet& Loadshapes) = 0;
    virtual std::string WizardName() const = 0;
    virtual bool RefreshData(const ProfileSet& Loadshapes) = 0;
};

// A download wizard of the download-wizard registry.
struct DownloadWizard : role::Wizard {
    virtual void ShowDownload() = 0;
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;
    virtual ProfileSet Loadshapes() const = 0;
    // The class name of the source descriptor the wizard creates.
    virtual std::string SourceName() const = 0;
    virtual std::string WizardName() const = 0;
    // Refreshes the profiles whose source it recognises; the dates bound the
    // period asked for (0 for the descriptor's own).
    virtual void RefreshData(const ProfileSet& Loadshapes, double StartDate, double EndDate) = 0;
};

// A profile tool: given its profiles, then shown modally; it adds what it
// derives to the document itself.
struct ProfileTool : role::Tool {
    virtual void setLoadshapes(const ProfileSet& Loadshapes) = 0;
};
