/*
 * Asks for a file and imports it without showing a page; the empty label only gives the wizard a
 * page 0 to select before NextAction. The export side stops at a message.
 */
#include "app/io/frmIOLodestar.h"

#include <QLabel>

#include "app/io/LodestarReader.h"
#include "platform/ui/Prompts.h"

frmIOLodestar::frmIOLodestar() : IOWizard("frmIOLodestar", "Import", "Export") { AddPage(new QLabel(this)); }

void frmIOLodestar::ShowImport() {
    AskForImportFile("Import File", {});
    // Cancelling the file prompt ends the import here.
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
    ImportEachFile(progress, [&](const std::string& path) { lodestar::ReadFile(path, Results(), &progress); });
}
