#include "app/io/frmIOLodestar.h"

#include <QLabel>

#include "app/io/LodestarReader.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

frmIOLodestar::frmIOLodestar() : IOWizard("frmIOLodestar", "Import", "Export") { AddPage(new QLabel(this)); }

void frmIOLodestar::ShowImport() {
    AskForImportFile("Import File", {});
    if (Cancelled()) return;
    SetExportMode(false);
    SetPages({0});
    SetFrame(0);
    NextAction();
    if (isVisible()) Hide();
}

void frmIOLodestar::ShowExport() {
    SetExportMode(true);
    AskForExportFile("Export File");
    ui::prompts().MsgBox("Exporting profiles as a Lodestar file is not yet supported.", ui::mb::Exclamation);
}

void frmIOLodestar::DoImport() {
    WizardProgress progress(this);
    CollectionRef paths = Filenames();
    const long n = paths->Count();
    try {
        for (long i = 1; i <= n; ++i) {
            progress.Text("Importing file " + std::to_string(i) + " of " + std::to_string(n));
            progress.Value(0);
            lodestar::ReadFile(paths->Item(i).ToString(), Results(), &progress);
        }
    } catch (const std::exception& e) {
        const auto* re = dynamic_cast<const RuntimeError*>(&e);
        ui::prompts().MsgBox("Error reading file: " + (re ? re->Description() : std::string(e.what())),
                             ui::mb::Exclamation, "Error");
    }
}
