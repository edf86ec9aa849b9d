/*
 * Opens and saves document files through the wizard machinery, with a file dialog as the one thing
 * it asks. ShowImport and ShowExport make sure Filenames holds a path, then select page 0 and call
 * NextAction. DoImport reads the paths into Results and DoExport writes Loadshapes to the first
 * path; both report failure by setting Cancelled.
 */
#include "app/io/frmIOGtl.h"

#include <QLabel>

#include "app/io/GtlFile.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

// The empty label serves as page 0, which SetPages and SetFrame refer to.
frmIOGtl::frmIOGtl() : IOWizard("frmIOGtl", "Open", "Save") { AddPage(new QLabel(this)); }

void frmIOGtl::ShowImport() {
    SetExportMode(false);
    SetPages({0});
    // Paths filled in by the caller skip the dialog.
    if (Filenames()->Count() == 0) {
        ui::FileDialogRequest r;
        r.title = "Open File";
        r.fileMustExist = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) {
            SetCancelled(true);
            return;
        }
        Filenames()->Add(Variant(res.files.front()));
    }
    SetFrame(0);
    NextAction();
    if (isVisible()) Hide();
}

void frmIOGtl::ShowExport() {
    if (Filenames()->Count() == 0) {
        ui::FileDialogRequest r;
        r.save = true;
        r.title = "Save File";
        r.overwritePrompt = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) {
            SetCancelled(true);
            return;
        }
        Filenames()->Add(Variant(res.files.front()));
    }
    SetExportMode(true);
    SetPages({0});
    SetFrame(0);
    NextAction();
    if (isVisible()) Hide();
}

void frmIOGtl::DoImport() {
    WizardProgress progress(this);
    CollectionRef paths = Filenames();
    auto kept = std::make_shared<Collection>();
    const long n = paths->Count();
    bool anyRead = false;
    for (long i = 1; i <= n; ++i) {
        progress.Text("Opening file " + std::to_string(i) + " of " + std::to_string(n));
        progress.Value(0);
        const std::string path = paths->Item(i).ToString();
        // The count tells whether a failed read still added profiles: going from 3 to 5 makes the
        // open count as done, though the path is not kept.
        const long before = Results().Count();
        gtlfile::ReadResult r = gtlfile::Read(path, Results(), &progress);
        if (r == gtlfile::ReadResult::Read) {
            kept->Add(Variant(path));
            anyRead = true;
        } else if (Results().Count() > before) {
            anyRead = true;  // profiles before a failure are still handed over
        }
    }
    // Replaced after the loop, which still walks the old list.
    setFilenames(kept);
    if (!anyRead) SetCancelled(true);
}

void frmIOGtl::DoExport() {
    WizardProgress progress(this);
    const std::string path = Filenames()->Count() > 0 ? Filenames()->Item(1).ToString() : std::string();
    try {
        // Thrown inside the try so that a missing name takes the same path as a failed write:
        // cancelled, then a message.
        if (path.empty()) throw RuntimeError(vberr::PathNotFound, "No file name was given.");
        gtlfile::Write(path, Loadshapes(), &progress);
    } catch (const RuntimeError& e) {
        SetCancelled(true);
        ui::prompts().MsgBox("Error writing file: " + e.Description(), ui::mb::Exclamation, "Error");
    } catch (const std::exception& e) {
        SetCancelled(true);
        ui::prompts().MsgBox(std::string("Error writing file: ") + e.what(), ui::mb::Exclamation, "Error");
    }
}
