// The document's files: open (through the import wizards), clear, and save
// (the program's own document or an export).
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/shell/frmMDI.h"
#include "app/shell/frmMDI_Internal.h"
#include "app/core/modFile.h"
#include "app/core/modCommand.h"
#include "app/core/modString.h"
#include "app/io/GtlFile.h"
#include "app/model/clsLoadshape.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"

using mdiwindow::WizardGuard;

namespace {

std::string untitled() { return modFile::CurrentFolder() + "/Untitled.gtl"; }

// The wizard of the program's own document file.
constexpr const char* NativeWizard = "frmIOGtl";

// Where the dialog of a document save opens: the document's own folder, or for
// a new document the user's documents folder (home when there is none).
std::string documentFolder(const std::string& currentFile, bool untitled) {
    std::error_code ec;
    const std::string own = modFile::GetFolder(currentFile);
    if (!untitled && !own.empty() && std::filesystem::is_directory(own, ec)) return own;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs.toStdString();
    return QDir::homePath().toStdString();
}

// The description of filter k (1-based) of a "desc|pattern|..." list.
std::string filterDescription(const std::string& filter, int k) {
    return modString::GetField(filter, "|", (k - 1) * 2);
}

// True when a wizard's filter list names the search: a description chosen in
// the dialog (the whole description), or "*.ext" as one whole pattern, so
// "*.c" does not match "*.csv" nor "*.csv" "*.csvx".
bool filterClaims(const std::string& filter, const std::string& search, bool byDescription) {
    if (!byDescription) return modString::FilterHasPattern(filter, search);
    const std::string want = vbstr::LCase(vbstr::Trim(search));
    for (int k = 0;; ++k) {
        const std::string desc = modString::GetField(filter, "|", k * 2);
        const std::string patterns = modString::GetField(filter, "|", k * 2 + 1);
        if (desc.empty() && patterns.empty()) return false;
        if (vbstr::LCase(vbstr::Trim(desc)) == want) return true;
    }
}

// The first wizard of the registry whose filter claims the search; null when none does.
ui::Form* chooseWizard(const std::string& search, bool byDescription, bool forImport) {
    for (const auto& entry : formreg::ImportWizards().Entries()) {
        ui::Form* f = entry.create();
        auto* w = dynamic_cast<ImportExportWizard*>(f);
        if (w) {
            std::string filter = forImport ? w->ImportFilter() : w->ExportFilter();
            if (!filter.empty() && filterClaims(filter, search, byDescription)) return f;
        }
        ui::Unload(f);
    }
    return nullptr;
}

// True when a registered export wizard writes files of the pattern ("*.ext").
bool writerClaims(const std::string& pattern) {
    ui::Form* f = chooseWizard(pattern, false, false);
    if (f) ui::Unload(f);
    return f != nullptr;
}

// The extension of filter k's first pattern ("*.csv" gives ".csv"); "" for "*.*" or none.
std::string filterExtension(const std::string& filter, int k) {
    std::string pattern = vbstr::Trim(modString::GetField(modString::GetField(filter, "|", (k - 1) * 2 + 1), ";", 0));
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 || pattern.find_first_of("*?", 1) != std::string::npos)
        return {};
    return pattern.substr(1);
}

void changeDirectory(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
}

}  // namespace

bool frmMDI::OpenFiles(CollectionRef Filenames) {
    try {
        std::string search;
        if (!Filenames) {
            std::string filter = "All Files (*.*)|*.*";
            for (const auto& entry : formreg::ImportWizards().Entries()) {
                ui::Form* f = entry.create();
                if (auto* w = dynamic_cast<ImportExportWizard*>(f); w && !w->ImportFilter().empty())
                    filter += "|" + w->ImportFilter();
                ui::Unload(f);
            }
            if (filter == "All Files (*.*)|*.*") {
                ui::prompts().MsgBox("No import wizard is available in this version of Kestrabel.",
                                     ui::mb::OKOnly | ui::mb::Information);
                return false;
            }
            ui::FileDialogRequest r;
            r.title = "Open";
            r.filter = filter;
            r.filterIndex = lastImportFilter_;
            r.initDir = modFile::CurrentFolder();
            r.multiSelect = true;
            r.cancelError = true;
            ui::FileDialogResult res = ui::prompts().FileDialog(r);
            if (res.cancelled) return false;
            Filenames = std::make_shared<Collection>();
            for (const auto& f : res.files) Filenames->Add(Variant(f));
            lastImportFilter_ = res.filterIndex;
            if (res.filterIndex >= 2) search = filterDescription(filter, res.filterIndex);
        }
        if (Filenames->Count() == 0) return false;
        std::string folder = modFile::GetFolder(Filenames->Item(1).ToString());
        const std::string first = Filenames->Item(1).ToString();
        const std::string ext = vbstr::LCase(modFile::GetExtension(first));
        for (const auto& e : *Filenames) {
            if (vbstr::LCase(modFile::GetExtension(e.value.ToString())) != ext) {
                ui::prompts().MsgBox("Can not open groups of files with different extensions!",
                                     ui::mb::OKOnly | ui::mb::Exclamation);
                return false;
            }
        }
        WizardGuard guard;
        // The content decides, not the filter the dialog last showed: a document
        // is known by its header, and the filter alone never makes one of a file without it.
        const formreg::Entry* native = formreg::ImportWizards().Find(NativeWizard);
        if (native && gtlfile::IsDocument(first)) {
            guard.form = native->create();
        } else {
            if (!search.empty()) guard.form = chooseWizard(search, true, true);
            if (guard.form && guard.form->Name() == NativeWizard) {
                ui::Unload(guard.form);
                guard.form = nullptr;
            }
            if (!guard.form && !ext.empty()) guard.form = chooseWizard("*" + ext, false, true);
        }
        auto* wizard = dynamic_cast<ImportExportWizard*>(guard.form);
        if (!wizard) {
            ui::prompts().MsgBox("Import wizard for that filetype not found!\r\n\"" + first + "\"",
                                 ui::mb::OKOnly | ui::mb::Exclamation);
            return false;
        }
        ProfileDocument& d = modMain::Document();
        if (d.Profiles.Count() > 0) {
            int answer = ui::prompts().MsgBox("Do you want to clear out the existing data first?",
                                              ui::mb::YesNoCancel | ui::mb::Question);
            if (answer == ui::mb::Cancel || (answer == ui::mb::Yes && !ClearData())) return false;
        }
        const long before = d.Profiles.Count();
        changeDirectory(folder);
        wizard->setFilenames(Filenames);
        wizard->ShowImport();
        if (!wizard->Cancelled()) {
            ProfileSet got = wizard->Loadshapes();
            if (got.Count() > 0)
                modMain::AddProfiles(got);
            else
                modMain::BroadcastUpdateData(modMain::ModifiedProfiles(), nullptr, true);
            AddFileToRecentList(wizard->Filenames());
            CollectionRef names = wizard->Filenames();
            if (guard.form->Name() == NativeWizard && before == 0 && names && names->Count() > 0)
                d.CurrentFile = names->Item(1).ToString();
            else
                d.CurrentFile = untitled();
            UpdateWindowTitle();
        }
        if (modMain::SelectedProfiles().Count() == 0 && d.Profiles.Count() > 0)
            modMain::SelectProfile(Variant(int32_t(1)), 0, nullptr);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool frmMDI::ClearData() {
    try {
        ProfileDocument& d = modMain::Document();
        if (d.Changed) {
            int answer = ui::prompts().MsgBox("Do you want to save the changes you made to the file: '" +
                                                  modFile::GetFileName(d.CurrentFile) + "'?",
                                              ui::mb::YesNoCancel | ui::mb::Exclamation);
            if (answer == ui::mb::Cancel) return false;
            if (answer == ui::mb::Yes && !SaveDocument(ProfilesToSave(), d.CurrentFile)) return false;
        }
        modMain::RemoveProfiles(d.Profiles);
        d.Changed = false;
        d.CurrentFile = untitled();
        UpdateWindowTitle();
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

ProfileSet frmMDI::ProfilesToSave() const {
    // The filter decides what is shown, not what the document holds.
    ProfileSet out = modMain::SortedProfiles();
    for (const auto& p : modMain::Document().Profiles)
        if (!out.Contains(p.get())) out.AddKeyed(p);
    return out;
}

bool frmMDI::SaveFile(const ProfileSet& Loadshapes, std::string& Path) { return save(Loadshapes, Path, false); }

bool frmMDI::SaveDocument(const ProfileSet& Loadshapes, std::string& Path) { return save(Loadshapes, Path, true); }

bool frmMDI::save(const ProfileSet& Loadshapes, std::string& Path, bool document) {
    try {
        ProfileDocument& d = modMain::Document();
        // The caller's path changes only once the file is written.
        std::string target = Path;
        std::string search;
        std::string stem = modFile::StripExtension(modFile::GetFileName(d.CurrentFile));
        const bool untitledDocument = vbstr::LCase(stem) == "untitled";
        std::string nativeFilter;  // the program's own file type
        std::string renamedTo;     // the name written when it is not the name typed
        if (const formreg::Entry* native = document ? formreg::ImportWizards().Find(NativeWizard) : nullptr) {
            ui::Form* f = native->create();
            if (auto* w = dynamic_cast<ImportExportWizard*>(f)) nativeFilter = w->ExportFilter();
            ui::Unload(f);
        }
        // A document kept under another type (an untitled one saved as text) is
        // exported by Save, but saving the document asks for a document file.
        document = document && !nativeFilter.empty();
        // Asked when the name to write is not the one the save dialog asked about.
        auto replaceConfirmed = [&] {
            return !modFile::FileExistsChecked(target) ||
                   ui::prompts().MsgBox(modFile::GetFileName(target) + " already exists.\r\nDo you want to replace it?",
                                        ui::mb::YesNo | ui::mb::Exclamation, "Confirm Save As") == ui::mb::Yes;
        };
        // The Excel writer makes .xlsx workbooks: an .xls name would hold content
        // its name denies, so it takes the workbook's extension. False: not to be replaced.
        auto asWorkbook = [&](auto workbookWriter) {
            const std::string ext = modFile::GetExtension(target);
            if (vbstr::LCase(ext) != ".xls" || !workbookWriter()) return true;
            target = target.substr(0, target.size() - ext.size()) + ".xlsx";
            renamedTo = modFile::GetFileName(target);
            return replaceConfirmed();
        };
        const bool nativePath =
            !document || filterClaims(nativeFilter, "*" + vbstr::LCase(modFile::GetExtension(Path)), false);
        if (Path.empty() || untitledDocument || !nativePath) {
            std::string filter;
            int nativeIndex = 1;
            for (const auto& entry : formreg::ImportWizards().Entries()) {
                ui::Form* f = entry.create();
                if (auto* w = dynamic_cast<ImportExportWizard*>(f); w && !w->ExportFilter().empty()) {
                    if (entry.name == NativeWizard)
                        nativeIndex = static_cast<int>(std::count(filter.begin(), filter.end(), '|')) / 2 + 1;
                    filter += w->ExportFilter() + "|";
                }
                ui::Unload(f);
            }
            if (filter.empty()) {
                ui::prompts().MsgBox("No export wizard is available in this version of Kestrabel.",
                                     ui::mb::OKOnly | ui::mb::Information);
                return false;
            }
            filter.pop_back();
            ui::FileDialogRequest r;
            r.save = true;
            r.title = "Save As";
            r.filter = filter;
            // Export keeps its own last type and folder; the document opens on its own.
            r.filterIndex = document ? nativeIndex : lastExportFilter_;
            r.initDir = document ? documentFolder(d.CurrentFile, untitledDocument) : modFile::CurrentFolder();
            r.fileName = stem;
            // No default extension: the chosen filter's is added below.
            r.overwritePrompt = true;
            r.cancelError = true;
            ui::FileDialogResult res = ui::prompts().FileDialog(r);
            if (res.cancelled || res.files.empty()) return false;
            target = res.files.front();
            if (!document) lastExportFilter_ = res.filterIndex;
            if (!asWorkbook([&] { return filterClaims(filter, "*.xlsx", false); })) return false;
            const std::string typed = vbstr::LCase(modFile::GetExtension(target));
            // A typed extension that a writer claims chooses that writer ("x.gtl"
            // under the text filter is a document); else the filter's is added.
            if (typed.empty() || !filterClaims(filter, "*" + typed, false)) {
                const std::string added = filterExtension(filter, res.filterIndex);
                if (!added.empty()) {
                    target += added;
                    if (!replaceConfirmed()) return false;
                }
                search = filterDescription(filter, res.filterIndex);
            }
        } else if (!asWorkbook([] { return writerClaims("*.xlsx"); })) {
            return false;
        }
        if (!document) changeDirectory(modFile::GetFolder(target));
        WizardGuard guard;
        const std::string ext = vbstr::LCase(modFile::GetExtension(target));
        if (!search.empty())
            guard.form = chooseWizard(search, true, false);
        else if (!ext.empty())
            guard.form = chooseWizard("*" + ext, false, false);
        auto* wizard = dynamic_cast<ImportExportWizard*>(guard.form);
        if (!wizard) {
            ui::prompts().MsgBox("Export wizard for that filetype not found!\r\n\"" + target + "\"",
                                 ui::mb::OKOnly | ui::mb::Exclamation);
            return false;
        }
        auto names = std::make_shared<Collection>();
        names->Add(Variant(target));
        wizard->setFilenames(names);
        wizard->setLoadshapes(Loadshapes);
        wizard->ShowExport();
        // A cancelled or failed export wrote nothing: the caller must not go on as if it had.
        if (wizard->Cancelled()) return false;
        Path = target;
        if (!renamedTo.empty())
            ui::prompts().MsgBox("Excel files are written as .xlsx workbooks: the file was saved as \"" + renamedTo +
                                     "\".",
                                 ui::mb::OKOnly | ui::mb::Information);
        if (guard.form->Name() == NativeWizard) {
            d.CurrentFile = target;
            d.Changed = false;
            UpdateWindowTitle();
        }
        AddFileToRecentList(names);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}
