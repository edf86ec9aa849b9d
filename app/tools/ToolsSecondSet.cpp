/*
 * Registers four tools and supplies shared building blocks for their dialogs: the foot with its
 * buttons, the caption, and a run over several profiles. RunOnProfiles gathers its work first and
 * then applies the caller's function to one profile at a time, so that an ordinary failure costs
 * only that profile. What succeeded reaches the document in one go at the end, followed by the
 * collected errors.
 */
#include "app/tools/ToolsSecondSet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <utility>
#include <vector>

#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/frmToolResample.h"
#include "app/tools/frmToolShiftPeaks.h"
#include "app/tools/frmToolShiftYear.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/frmToolTrueup.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace tools {

void RegisterSecondSet() {
    formreg::Tools().Register("frmToolResample", [] { return static_cast<ui::Form*>(ui::Load<frmToolResample>()); });
    formreg::Tools().Register("frmToolShiftYear", [] { return static_cast<ui::Form*>(ui::Load<frmToolShiftYear>()); });
    formreg::Tools().Register("frmToolShiftPeaks",
                              [] { return static_cast<ui::Form*>(ui::Load<frmToolShiftPeaks>()); });
    formreg::Tools().Register("frmToolTrueup", [] { return static_cast<ui::Form*>(ui::Load<frmToolTrueup>()); });
}

namespace secondset {

void AddDialogFoot(QWidget* dialog, QVBoxLayout* layout, const char* newProfileCaption, QCheckBox*& chkNewProfile,
                   QPushButton*& cmdOK, QPushButton*& cmdCancel) {
    // The widgets are handed back through the reference parameters; the dialog is their Qt parent
    // and deletes them.
    chkNewProfile = new QCheckBox(newProfileCaption, dialog);
    chkNewProfile->setObjectName("chkNewProfile");
    layout->addWidget(chkNewProfile);
    auto* buttons = new QHBoxLayout;
    AddOkCancel(dialog, buttons, cmdOK, cmdCancel);
    layout->addLayout(buttons);
}

void AddOkCancel(QWidget* dialog, QHBoxLayout* row, QPushButton*& cmdOK, QPushButton*& cmdCancel) {
    // Added first, so the spare width collects on the left and pushes both buttons to the right
    // end.
    row->addStretch();
    cmdOK = new QPushButton("OK", dialog);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", dialog);
    cmdCancel->setObjectName("cmdCancel");
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
}

bool IsLive(const clsLoadshape& Loadshape) { return Loadshape.Source() && Loadshape.Source()->IsRefreshable; }

ProfileSet OrSelected(const ProfileSet& Loadshapes) {
    if (!Loadshapes.Empty()) return Loadshapes;
    ProfileSet one;
    // With no profile selected the result stays empty, which RunOnProfiles accepts as nothing to
    // do.
    if (clsLoadshapeRef p = modMain::SelectedProfile()) one.Add(p, p->Key);
    return one;
}

std::string ToolCaption(const std::string& title, const ProfileSet& Loadshapes) {
    if (Loadshapes.Count() == 1) return title + " - [" + modLoadshape::ProfileLabel(*Loadshapes.Item(1), true) + "]";
    if (Loadshapes.Count() > 1) return title + " - [" + std::to_string(Loadshapes.Count()) + " Profiles]";
    return title;
}

bool RunOnProfiles(const ProfileSet& Loadshapes, bool NewProfiles, const RunTexts& Texts,
                   const std::function<void(clsLoadshape&)>& fn) {
    const long n = Loadshapes.Count();
    if (n == 0) return true;
    // Each profile with the key it is reported under (a copy carries its source's).
    std::vector<std::pair<clsLoadshapeRef, std::string>> work;
    for (const clsLoadshapeRef& p : Loadshapes) {
        if (!NewProfiles) {
            work.emplace_back(p, p->Key);
            continue;
        }
        // All copies are made before fn runs on any of them, so a null result can return here with
        // nothing to undo.
        clsLoadshapeRef copy = modLoadshape::CopyProfile(*p, n == 1, false);
        if (!copy) return false;
        work.emplace_back(copy, p->Key);
    }
    std::optional<modMain::ProgressScope> progress(std::in_place, nullptr);
    std::string errors;
    ProfileSet done;
    long i = 0;
    for (const auto& [p, key] : work) {
        ++i;
        modMain::ProgressText(Texts.progressVerb + " profile " + std::to_string(i) + " of " + std::to_string(n));
        modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
        std::string failure;
        try {
            fn(*p);
            // A copy goes in without a key, since the key held here belongs to its source.
            done.Add(p, NewProfiles ? std::string() : key);
            continue;
        } catch (const RuntimeError& e) {
            failure = e.Description();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A lone profile's failure is shown at once; in a larger set it is collected under the
        // profile's key and the loop goes on.
        if (n == 1) {
            ui::prompts().MsgBox(failure, ui::mb::Exclamation, Texts.messageTitle);
        } else {
            errors += "Profile " + key + " -- " + failure + "\r\n";
        }
    }
    // Ends the progress scope before the document is updated and the error list is shown.
    progress.reset();
    if (!done.Empty()) {
        if (NewProfiles)
            modMain::AddProfiles(done);
        else
            modMain::BroadcastUpdateData(done, nullptr, true);
    }
    ShowErrorList(errors, Texts.errorTitle);
    return true;
}

}  // namespace secondset
}  // namespace tools
