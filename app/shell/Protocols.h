#pragma once
// The member protocols the shell calls on forms. Each member is an interface
// of its own, so a form offers exactly the members it has; a form that lacks a
// member is skipped (a failed dynamic_cast), as a late-bound call of a missing
// member would be.
#include <cstdint>
#include <string>

#include "platform/oleaut/Collection.h"

class clsLoadshape;
namespace chart {
class Chart2D;
}

namespace protocol {

// ---- ProfileSetListener: the profile-set broadcasts.
struct AddProfilesMember {
    virtual ~AddProfilesMember() = default;
    virtual void AddProfiles(const CollectionRef& Loadshapes) = 0;
};
struct RemoveProfilesMember {
    virtual ~RemoveProfilesMember() = default;
    virtual void RemoveProfiles(const CollectionRef& Loadshapes) = 0;
};
struct UpdateDataMember {
    virtual ~UpdateDataMember() = default;
    virtual void UpdateData(const CollectionRef& Loadshapes) = 0;
};
struct UpdateDisplayMember {
    virtual ~UpdateDisplayMember() = default;
    virtual void UpdateDisplay(const CollectionRef& Loadshapes) = 0;
};
struct UpdateSelectionMember {
    virtual ~UpdateSelectionMember() = default;
    virtual void UpdateSelection(const CollectionRef& Loadshapes) = 0;
};

// ---- PointSelectionListener: points of one profile.
struct SelectPointsMember {
    virtual ~SelectPointsMember() = default;
    virtual void SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) = 0;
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

}  // namespace protocol

// A form that offers every profile-set member.
struct ProfileSetListener : protocol::AddProfilesMember,
                            protocol::RemoveProfilesMember,
                            protocol::UpdateDataMember,
                            protocol::UpdateDisplayMember,
                            protocol::UpdateSelectionMember {};

// A form that offers both point members (the raw views).
struct PointSelectionListener : protocol::SelectPointsMember, protocol::UpdatePointMarkerMember {};

// A file wizard of the ImportWizards registry (import and/or export).
struct ImportExportWizard {
    virtual ~ImportExportWizard() = default;
    // "Description (*.ext)|*.ext"; empty when the wizard does not import / export.
    virtual std::string ImportFilter() const = 0;
    virtual std::string ExportFilter() const = 0;
    virtual void setFilenames(const CollectionRef& Filenames) = 0;
    virtual CollectionRef Filenames() const = 0;
    virtual void ShowImport() = 0;
    // Writes the profiles set before to the file named in Filenames.
    virtual void ShowExport() = 0;
    virtual bool Cancelled() const = 0;
    virtual CollectionRef Loadshapes() const = 0;
    virtual void setLoadshapes(const CollectionRef& Loadshapes) = 0;
    virtual std::string WizardName() const = 0;
    virtual bool RefreshData(const CollectionRef& Loadshapes) = 0;
};

// A download wizard of the DownloadWizards registry.
struct DownloadWizard {
    virtual ~DownloadWizard() = default;
    virtual void ShowDownload() = 0;
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;
    virtual CollectionRef Loadshapes() const = 0;
    // The class name of the source descriptor the wizard creates.
    virtual std::string SourceName() const = 0;
    virtual std::string WizardName() const = 0;
    // Refreshes the profiles whose source it recognises; the dates bound the
    // period asked for (0 for the descriptor's own).
    virtual void RefreshData(const CollectionRef& Loadshapes, double StartDate, double EndDate) = 0;
};

// A profile tool: given its profiles, then shown modally; it adds what it
// derives to the document itself.
struct ProfileTool {
    virtual ~ProfileTool() = default;
    virtual void setLoadshapes(const CollectionRef& Loadshapes) = 0;
};
