/*
 * Imports PG&E SmartMeter files through a one-page wizard and deals with the source files
 * afterwards. Form_Load fills the page from the stored settings, DoImport reads the chosen files
 * one by one, and Form_Unload saves the settings and applies the after-import choice to the paths
 * in imported_. New profiles are handed over in Results(), while open profiles that took data are
 * announced with one broadcast.
 */
#include "app/io/frmIOPGE.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/io/AfterImport.h"
#include "app/io/ImportGroups.h"
#include "app/io/PgeReader.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

frmIOPGE::frmIOPGE() : IOWizard("frmIOPGE", "Import", "Export") {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    grpImportMode = new ImportModeGroup(page, "Append data to existing profiles with the same meter number");
    l->addWidget(grpImportMode);
    grpAfterImport = new AfterImportGroup(page);
    l->addWidget(grpAfterImport);
    AddPage(page);
}

settingstable::Table frmIOPGE::settings() {
    settingstable::Table t("PGESettings");
    // The limits span the whole int32 range, so it is OneOf that confines the value to 0, 1 or 2.
    t.Int("ImportMode", 0, INT32_MIN, INT32_MAX, [this] { return int32_t(grpImportMode->ImportMode()); },
          [this](int32_t v) { grpImportMode->setImportMode(v); })
        .OneOf({0, 1, 2});
    grpAfterImport->AddSettingRows(t);
    return t;
}

void frmIOPGE::Form_Load() {
    modCommand::Run("frmIOPGE.Form_Load", [this] {
        settings().Load();
        const ProfileSet& open = modMain::Document().Profiles;
        // The list must hold the open profiles before one of them can be chosen as the match.
        grpImportMode->BuildMatchProfileList(open);
        // The stored choice shows when that profile is still open.
        const std::string guid = modRegistry::GetRegSetting("", "PGESettings", "MatchProfile", "");
        if (!guid.empty())
            if (auto p = modLoadshape::FindProfileByGUID(*open.ToCollection(), guid)) grpImportMode->setMatchProfile(p);
    });
}

void frmIOPGE::Form_Unload(bool&) {
    // A cancelled wizard saves no settings and leaves the source files where they are.
    if (Cancelled()) return;
    settings().Save();
    if (auto chosen = grpImportMode->MatchProfile())
        modCommand::Quietly("PGESettings\\MatchProfile",
                            [&] { modRegistry::SaveRegSetting("", "PGESettings", "MatchProfile", Variant(chosen->GUID)); });
    // Only paths that DoImport found clean are in this list; clearing it keeps a second unload
    // from applying the choice to the same files again.
    grpAfterImport->Apply(imported_);
    imported_.clear();
}

void frmIOPGE::ShowImport() {
    AskForImportFile("Import File", {});
    if (Cancelled()) return;
    SetExportMode(false);
    SetPages({0});
    SetFrame(0);
    Show(1);
    if (isVisible()) Hide();
}

void frmIOPGE::ShowExport() {
    SetExportMode(true);
    AskForExportFile("Export File");
    ui::prompts().MsgBox("Exporting data as a PG&E SmartMeter file is not yet supported.", ui::mb::Exclamation);
}

void frmIOPGE::DoImport() {
    WizardProgress progress(this);
    pge::Options o;
    o.importMode = grpImportMode->ImportMode();
    o.open = modMain::Document().Profiles;
    o.chosen = grpImportMode->MatchProfile();
    pge::Importer importer(o);
    CollectionRef paths = Filenames();
    const long n = paths->Count();
    std::string notRead;
    ProfileSet appended;
    for (long i = 1; i <= n; ++i) {
        progress.Text("Importing file " + std::to_string(i) + " of " + std::to_string(n));
        progress.Value(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
        const std::string path = paths->Item(i).ToString();
        // An error thrown for one file is shown at once and the loop goes on with the next file.
        try {
            pge::FileResult r = importer.ReadFile(path, nullptr);
            // An existing profile fed by several files is collected once, so the broadcast names
            // it once.
            if (r.clean && r.target && !r.created && !appended.Contains(r.target.get())) appended.Add(r.target);
            if (r.clean)
                imported_.push_back(path);
            else if (!r.problem.empty())
                notRead += "\r\n" + r.problem;
        } catch (const RuntimeError& e) {
            ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ": " + e.Description(), ui::mb::OKOnly);
        } catch (const std::exception& e) {
            ui::prompts().MsgBox(std::string("Error #") + std::to_string(vberr::OutOfMemory) + ": " + e.what(),
                                 ui::mb::OKOnly);
        }
    }
    if (!notRead.empty()) ui::prompts().MsgBox("These files were not imported:" + notRead, ui::mb::Exclamation);
    // Open profiles that took data are changed in place: the views and the document hear of it here.
    ProfileSet changed;
    // A profile made in this run is dropped here even if a file reported it as not created,
    // because it leaves through Results().
    for (const auto& p : appended)
        if (!importer.Created().Contains(p.get())) changed.Add(p);
    if (!changed.Empty()) modMain::BroadcastUpdateData(changed, nullptr, true);
    Results() = importer.Created();
}
