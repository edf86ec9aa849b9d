#pragma once
// The resample, shift-year, shift-peaks and true-up tools: registration, and
// the run over a set of profiles that the resample and shift-year tools share.
#include <functional>
#include <string>

#include "app/model/ProfileSet.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

class clsLoadshape;

namespace tools {

// Registers the four tools in formreg::Tools().
void RegisterSecondSet();

namespace secondset {

// The foot of a tool dialog: the "new profile" check box, then OK (the
// default button) and Cancel on the right.
void AddDialogFoot(QWidget* dialog, QVBoxLayout* layout, const char* newProfileCaption, QCheckBox*& chkNewProfile,
                   QPushButton*& cmdOK, QPushButton*& cmdCancel);
// OK (the default button) and Cancel at the right end of the row.
void AddOkCancel(QWidget* dialog, QHBoxLayout* row, QPushButton*& cmdOK, QPushButton*& cmdCancel);

struct RunTexts {
    std::string progressVerb;  // "Resampling": "Resampling profile 1 of 3"
    std::string errorTitle;    // the info box of several failures: "Resampling Errors!"
    std::string messageTitle;  // the message box of a single failure: "Resample Profile"
};

// Works fn on each profile of the set, or on copies of them (the title is asked
// for a single profile; no source descriptor). A profile that fails is left
// out; fn puts back what it changed. One profile's failure is shown in a message
// box, several in the errors info box. The profiles that succeeded are added
// to the document (copies) or announced as changed. False only when the title
// prompt was cancelled: then nothing was changed.
bool RunOnProfiles(const ProfileSet& Loadshapes, bool NewProfiles, const RunTexts& Texts,
                   const std::function<void(clsLoadshape&)>& fn);

// "Resample Profile - [A: label]" or "Resample Profile - [3 Profiles]".
std::string ToolCaption(const std::string& title, const ProfileSet& Loadshapes);
// The set given, or the selected profile alone when it is empty.
ProfileSet OrSelected(const ProfileSet& Loadshapes);
// True for a profile whose source keeps it live.
bool IsLive(const clsLoadshape& Loadshape);

}  // namespace secondset
}  // namespace tools
