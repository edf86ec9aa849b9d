#pragma once
// The members the main window's commands call on the active view, on the
// dialogs of other folders and on the tools' presets. Each is an interface of
// its own: a form that lacks a member is skipped, and the command does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "app/model/ProfileSet.h"

class QWidget;

namespace protocol {

// ---- ViewCommands: sent to the active view.
struct ZoomCommands {
    virtual ~ZoomCommands() = default;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void ZoomUndo() = 0;
};
// Autoscale and SetScale are in Protocols.h: the graph tools send them too.
// The data editor's commands on its selected values.
struct EditCommands {
    virtual ~EditCommands() = default;
    virtual void EditCopy() = 0;
    virtual void EditPaste() = 0;
    // 0 original values, 1 interpolated values, 2 missing data.
    virtual void EditPasteOther(int16_t Index) = 0;
    // 0 point, 1 day with the same points, 2 same day with the same points.
    virtual void EditPastePrevious(int16_t Index) = 0;
    virtual void EditPasteNext(int16_t Index) = 0;
    // 0 maximum, 1 minimum.
    virtual void EditClip(int16_t Index) = 0;
    virtual void EditScale() = 0;
    virtual void EditOffset() = 0;
    // 0 day, 1 week, 2 month, 3 year, 4 profile.
    virtual void EditSelectEntire(int16_t Index) = 0;
};
// A view that keeps its own edits and can take the last one back (the data
// editor); the Edit menu's Undo does not reach it.
struct UndoMember {
    virtual ~UndoMember() = default;
    virtual bool CanUndo() const = 0;
    virtual void EditUndo() = 0;
};
// A view whose list of days or groups carries line styles of its own.
struct LineStyleCommands {
    virtual ~LineStyleCommands() = default;
    virtual void SetLineColor(int32_t Color) = 0;  // RGB, red low; -2 the palette colour
    virtual void SetLineWidth(int32_t Width) = 0;  // 1..10 pixels
    virtual void SetLinePattern(int32_t Pattern) = 0;  // 1..7
    virtual void ResetLineSettings() = 0;
};
struct SetFillPatternMember {
    virtual ~SetFillPatternMember() = default;
    virtual void SetFillPattern(int32_t FillPattern) = 0;  // 1..17
};

// ---- dialogs of other folders that the menus open modally.
// The holiday, curtailment and season editors: true when closed without OK.
struct CancelledMember {
    virtual ~CancelledMember() = default;
    virtual bool Cancelled() const = 0;
};
// Copy Special: the control to copy is given before it is shown.
struct ObjectToCopyMember {
    virtual ~ObjectToCopyMember() = default;
    virtual void setObjectToCopy(QWidget* control) = 0;
};
// The download wizard picker: lists the wizards by name, reports the choice.
struct WizardPickerMembers : CancelledMember {
    virtual void setWizardCollection(const std::vector<std::string>& names) = 0;
    // The chosen wizard's form name; empty when none was chosen.
    virtual std::string SelectedWizard() const = 0;
};

// ---- the tools' presets, run without the tool's dialog.
struct CropPreset {
    virtual ~CropPreset() = default;
    // Method: 0 the given dates, 1 the highlighted range, 2 the non-missing
    // data, 3 the non-zero data, 6 the range all profiles share. Dates are OLE
    // dates, 0 when none is given.
    virtual void Crop(const ProfileSet& Loadshapes, int32_t Method, double StartTime, double EndTime) = 0;
};
struct ResamplePreset {
    virtual ~ResamplePreset() = default;
    virtual void Resample(const ProfileSet& Loadshapes, int32_t SampleRate) = 0;
};
struct AggregatePreset {
    virtual ~AggregatePreset() = default;
    // Operation: 1 minimum, 2 maximum, 3 average, 4 total, 5 weighted average, 6 weighted total.
    virtual void Aggregate(const ProfileSet& Loadshapes, int32_t Operation, bool RestrictDateRange,
                           bool ZeroMissing) = 0;
};

}  // namespace protocol
