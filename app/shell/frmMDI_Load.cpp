// The main window's load, close request and unload: the settings of section
// Settings, the data files, the panes and the arrangement of the views.
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/core/AppCalendar.h"
#include "app/core/modAppPaths.h"
#include "app/core/modCommand.h"
#include "app/core/modCurtailment.h"
#include "app/core/modFile.h"
#include "app/core/modHoliday.h"
#include "app/core/SettingsTable.h"
#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/modFilterRules.h"
#include "app/model/modSeason.h"
#include "app/model/modUnit.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmMDI.h"
#include "app/shell/modForm.h"
#include "app/document/modMain.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace {


// Every step of the load and unload goes on after a failure.
template <class Step>
void step(Step&& s) {
    // The lambdas given to this capture locals by reference and later steps use what earlier ones
    // set, so the callable has to run to its end before this returns.
    modCommand::Quietly("frmMDI", s);
}

// Reads one data file: the configured path, or the per-user default for this
// run when that path is missing. The setting changes only when the user
// located another file in the reader's dialog.
template <class Reader>
void readDataFile(const std::string& key, const std::string& defaultPath, const std::string& fallback,
                  std::string& setting, std::string& inUse, Reader&& reader) {
    // The configured text is kept in the setting even when its file is missing, so a file on a
    // drive that is absent today is tried again at the next start.
    setting = appsettings::ReadText(key, defaultPath);
    std::string path = setting;
    // With "D:/h.txt" configured but missing and "C:/u/h.txt" as fallback, the reader is offered
    // the second path. If it leaves the path alone, the setting stays "D:/h.txt" while inUse
    // becomes "C:/u/h.txt".
    if (path.empty() || !modFile::FileExistsChecked(path)) path = fallback;
    // Taken after the fallback is chosen: a comparison with the configured path instead would
    // treat the fallback as the user's choice and store it.
    const std::string offered = path;
    // The reader gets the path by reference and may replace it with the file the user located. If
    // it throws, inUse keeps its earlier value.
    reader(path);
    if (path != offered) setting = path;
    inUse = path;
}

// A stored place off the available screen or larger than it (a display since
// removed or made smaller, a damaged value) is brought back onto the screen in
// the store itself, so the bad value is neither used nor written back. Left
// and Top of -1 (centred) and sizes of 0 (the form's own) stay as they are.
void mendStoredPlacement(const ui::Form& form) {
    modForm::Placement p;
    // No placement that can be parsed means nothing to mend; the store is left alone and the load
    // of the placement decides what to use.
    if (!modForm::ParsePlacement(modRegistry::GetRegSetting("", "WindowSettings", form.Name(), ""), p)) return;
    const modForm::Placement q = modForm::FitOnScreen(p, form);
    // All four values unchanged means the place already fits, and the store is not written.
    if (q.Left == p.Left && q.Top == p.Top && q.Width == p.Width && q.Height == p.Height) return;
    modRegistry::SaveRegSetting("", "WindowSettings", form.Name(), Variant(modForm::FormatPlacement(q)));
}

}  // namespace

// Reads each data file in its own step, so one that can't be read doesn't keep the others from
// loading. The settings table marks these rows as not loaded with it, which leaves the paths
// resolved here in force when loadSettings runs afterwards.
void frmMDI::loadDataFiles() {
    AppSettings& s = appSettings();
    AppCalendar& cal = appCalendar();
    step([&] {
        std::string def = calendarfiles::DefaultCurtailmentFile();
        // The default serves twice: as the setting's text when none is stored, and as the file to
        // read when the configured one is missing.
        readDataFile("CurtailmentFile", def, def, s.CurtailmentFile, cal.CurtailmentFile,
                     [&](std::string& p) { cal.Curtailments = modCurtailment::ReadCurtailmentFile(p); });
        // Remembers the file in use at load, which the calendarFile rows of SettingsTable compare
        // with the one in use at save. When the reader throws, no entry is made and the row writes
        // the plain setting.
        calendarFilesAtLoad_["CurtailmentFile"] = cal.CurtailmentFile;
    });
    step([&] {
        std::string def = calendarfiles::DefaultHolidayFile();
        readDataFile("HolidayFile", def, def, s.HolidayFile, cal.HolidayFile,
                     [&](std::string& p) { cal.Holidays = modHoliday::ReadHolidayFile(p); });
        calendarFilesAtLoad_["HolidayFile"] = cal.HolidayFile;
    });
    step([&] {
        // Only the path is settled here; the rate file itself is not read. A configured file that
        // is missing stays in the setting, while RateFileInUse falls back to Rates.db in the
        // user's data folder.
        s.RateFile = appsettings::ReadText("RateFile", "");
        s.RateFileInUse = !s.RateFile.empty() && modFile::FileExistsChecked(s.RateFile)
                              ? s.RateFile
                              : modAppPaths::UserDataFolder() + "/Rates.db";
    });
    step([&] {
        std::string def = modSeason::DefaultSeasonFile();
        readDataFile("SeasonFile", def, def, s.SeasonFile, cal.SeasonFile,
                     [&](std::string& p) { cal.Seasons = modSeason::ReadSeasonFile(p); });
        calendarFilesAtLoad_["SeasonFile"] = cal.SeasonFile;
    });
    step([&] {
        std::string def = modUnit::DefaultUnitFile();
        // The path in use is kept with the settings rather than the calendar, and no entry goes
        // into calendarFilesAtLoad_, because the UnitFile row writes the setting itself.
        readDataFile("UnitFile", def, def, s.UnitFile, s.UnitFileInUse, [&](std::string& p) {
            CollectionRef units = modUnit::ReadUnitFile(p);
            // A null result becomes an empty collection, so Units can be used without a null
            // check.
            s.Units = units ? units : std::make_shared<Collection>();
        });
    });
}

// Builds the one description of the stored settings that loading, saving and single reads share.
// The rows keep the raw window pointer, so a table must not be used after its window is gone. With
// a null window the calendar rows still work, but the pane, WindowArrangement and
// WindowDisplayMode rows use the pointer unchecked and must not be called.
settingstable::Table frmMDI::SettingsTable(frmMDI* window) {
    using namespace appsettings;
    using settingstable::Kind;
    using settingstable::Row;
    // Makes a row whose value needs its own getter and setter. Pass false for loadWithTable when
    // the value must be applied at another moment of the load; the range is the whole of int32_t
    // unless given.
    auto custom = [](std::string key, Kind kind, Variant def, std::function<Variant()> get,
                     std::function<void(const Variant&)> set, bool loadWithTable = true, int32_t min = INT32_MIN,
                     int32_t max = INT32_MAX) {
        Row r;
        r.key = std::move(key);
        r.kind = kind;
        r.defaultValue = std::move(def);
        r.get = std::move(get);
        r.set = std::move(set);
        r.loadWithTable = loadWithTable;
        r.min = min;
        r.max = max;
        return r;
    };
    // A text kept by the data-file step, not loaded with the table.
    auto file = [&](const char* key, std::string AppSettings::*member) {
        // The member pointer is captured by value because the row outlives this function. The
        // settings object is looked up at each call, so the getter gives the value of that moment.
        Row r = custom(key, Kind::Text, Variant(std::string()), [member] { return Variant(appSettings().*member); },
                       [member](const Variant& v) { appSettings().*member = v.ToString(); }, false);
        return r;
    };
    // A calendar file: the one in use when it changed during the run (a view
    // saved its list in another file), so the next start reads that file.
    auto calendarFile = [&](const char* key, std::string AppSettings::*member, std::string AppCalendar::*inUse) {
        Row r = file(key, member);
        // The key is captured as a bare pointer, which stays valid after the return because the
        // rows pass string literals.
        r.get = [window, key, member, inUse] {
            if (window) {
                const auto atLoad = window->calendarFilesAtLoad_.find(key);
                const std::string& now = appCalendar().*inUse;
                // The path in use wins only if it is known, not empty and different from the one
                // at load. A start that used the default because "D:/h.txt" was missing therefore
                // still writes "D:/h.txt"; after a view saved the list to "E:/new.txt", that path
                // is written.
                if (atLoad != window->calendarFilesAtLoad_.end() && !now.empty() && now != atLoad->second)
                    return Variant(now);
            }
            return Variant(appSettings().*member);
        };
        return r;
    };
    // The getter asks the live pane, so saving has to come before the panes are unloaded. The
    // setter needs the pane to exist, which is why Form_Load applies these rows itself, after
    // dockPanes.
    auto pane = [&](const char* key, const char* paneKey) {
        return custom(
            key, Kind::Bool, Variant(true), [window, paneKey] { return Variant(window->PaneVisible(paneKey)); },
            [window, paneKey](const Variant& v) { window->setPaneVisible(paneKey, v.ToBool()); }, false);
    };
    settingstable::Table t(Section);
    // Rows in writing order.
    t.add(calendarFile("CurtailmentFile", &AppSettings::CurtailmentFile, &AppCalendar::CurtailmentFile))
        .add(calendarFile("HolidayFile", &AppSettings::HolidayFile, &AppCalendar::HolidayFile))
        .add(file("RateFile", &AppSettings::RateFile))
        .add(calendarFile("SeasonFile", &AppSettings::SeasonFile, &AppCalendar::SeasonFile))
        .add(file("UnitFile", &AppSettings::UnitFile))
        .Bool("AllowMultipleInstances", &appSettings, &AppSettings::AllowMultipleInstances)
        .Bool("AnimateZoom", &analysisSettings, &AnalysisSettings::AnimateZoom)
        .add(custom("AutoRefresh", Kind::Bool, Variant(ProfileDocument{}.AutoRefresh),
                    [] { return Variant(modMain::AutoRefresh()); },
                    [](const Variant& v) { modMain::AutoRefresh(v.ToBool()); }))
        .Int("AutoRefreshInterval", &appSettings, &AppSettings::AutoRefreshInterval, MinAutoRefreshInterval,
             MaxAutoRefreshInterval)
        .Bool("AutoUpdate", &appSettings, &AppSettings::AutoUpdate)
        .Int("AverageDayMethod", &analysisSettings, &AnalysisSettings::AverageDayMethod, 0, 2)
        .add(custom("CurrentFile", Kind::Text, Variant(std::string()),
                    [] { return Variant(modMain::Document().CurrentFile); },
                    [](const Variant& v) { modMain::Document().CurrentFile = v.ToString(); }, false))
        .add(custom("DefaultDirectory", Kind::Text, Variant(modAppPaths::UserDataFolder()),
                    [] { return Variant(appSettings().DefaultDirectory); },
                    [](const Variant& v) { appSettings().DefaultDirectory = v.ToString(); }, false))
        .Text("DefaultUnit", &appSettings, &AppSettings::DefaultUnit)
        .Int("DisplayDigits", &analysisSettings, &AnalysisSettings::DisplayDigits, MinDisplayDigits, MaxDisplayDigits)
        .Bool("FilterMatch", &analysisSettings, &AnalysisSettings::FilterMatch)
        .Int("FilterMethod", &analysisSettings, &AnalysisSettings::FilterMethod, 0, 1)
        .Bool("FilterLimit", &analysisSettings, &AnalysisSettings::FilterLimit)
        .Int("FilterLimitValue", &analysisSettings, &AnalysisSettings::FilterLimitValue, MinFilterLimitValue,
             MaxFilterLimitValue)
        .Int("FilterLimitMethod", &analysisSettings, &AnalysisSettings::FilterLimitMethod, 0, 7)
        .Bool("FilterUpdate", &analysisSettings, &AnalysisSettings::FilterUpdate)
        .add(custom("FilterProfiles", Kind::Bool, Variant(ProfileDocument{}.FilterProfiles),
                    [] { return Variant(modMain::FilterProfiles()); },
                    [](const Variant& v) { modMain::FilterProfiles(v.ToBool()); }))
        .Bool("FinalOnly", &appSettings, &AppSettings::FinalOnly)
        .Int("HolidayDayType", &appCalendar, &AppCalendar::HolidayDayType, INT32_MIN, INT32_MAX)
        .OneOf({0, 1, 7, 10})  // keeps its weekday, or one of the day types
        .Int("HolidayFlag", &appCalendar, &AppCalendar::HolidayFlag, INT32_MIN, INT32_MAX)
        .Bool("IncludeCurtailments", &analysisSettings, &AnalysisSettings::IncludeCurtailments)
        // Every start begins without normalisation; the value is only written.
        .add(custom("NormalizationMethod", Kind::Int, Variant(ProfileDocument{}.NormalizationMethod),
                    [] { return Variant(modMain::Document().NormalizationMethod); },
                    [](const Variant& v) { modMain::Document().NormalizationMethod = v.ToInt32(); }, false, 0, 3))
        .Text("PropertyDelimiter", &analysisSettings, &AnalysisSettings::PropertyDelimiter)
        .Int("RecentFiles", &appSettings, &AppSettings::RecentFiles, MinRecentFiles, MaxRecentFiles)
        .Bool("RestoreData", &appSettings, &AppSettings::RestoreData)
        .Bool("RestoreWindows", &appSettings, &AppSettings::RestoreWindows)
        .add(custom("ShowMultiple", Kind::Bool, Variant(ProfileDocument{}.ShowMultiple),
                    [] { return Variant(modMain::ShowMultiple()); },
                    [](const Variant& v) { modMain::ShowMultiple(v.ToBool()); }))
        .Text("UpdateAddress", &appSettings, &AppSettings::UpdateAddress)
        .Bool("UseObservedHolidays", &appCalendar, &AppCalendar::UseObservedHolidays)
        .add(pane("ViewGraphTools", "QV_GRAPHTOOLS"))
        .add(pane("ViewHighlight", "QV_HIGHLIGHT"))
        .add(pane("ViewLegend", "QV_LEGEND"))
        .add(pane("ViewProfileList", "QV_PROFILELIST"))
        .Text("WebsiteAddress", &appSettings, &AppSettings::WebsiteAddress)
        .add(custom("WindowArrangement", Kind::Text, Variant(std::string()),
                    [window] { return Variant(window->windowArrangement_); },
                    [window](const Variant& v) { window->windowArrangement_ = v.ToString(); }))
        .add(custom("WindowDisplayMode", Kind::Int, Variant(int32_t(0)),
                    [window] { return Variant(int32_t(window->WindowDisplayMode())); },
                    // A number outside 0 to 2 marks no mode, which reads as 0.
                    [window](const Variant& v) { window->setWindowDisplayMode(v.ToInt32()); }));
    return t;
}

void frmMDI::loadSettings() {
    // Applies the rows that load with the table. File paths, the default directory, the document's
    // path and the panes are handled by separate steps of the load, and the normalisation method
    // is not restored.
    SettingsTable(this).Load();
}

// The order of the steps matters: the data files and the default directory come before the table's
// settings, the document's path needs both the current folder and RestoreData, and the panes must
// be docked before their visibility is set.
void frmMDI::Form_Load() {
    ui::setMainWindow(this);
    AppSettings& s = appSettings();
    AnalysisSettings& a = analysisSettings();
    ProfileDocument& d = modMain::Document();

    // 1. The collections.
    modMain::ResetDocument();
    // Empty collections are put in place first, so a later step that fails leaves an empty list
    // behind instead of a null one. The count of VisibleProperties below relies on this.
    s.Units = std::make_shared<Collection>();
    a.FilterRules = std::make_shared<Collection>();
    appCalendar().Curtailments = std::make_shared<Collection>();
    appCalendar().Holidays = std::make_shared<Collection>();
    recentFileList_ = std::make_shared<Collection>();
    a.VisibleProperties = std::make_shared<Collection>();

    // 4. The panes.
    step([&] { dockPanes(); });
    // 5. Placement, maximised the first time.
    step([&] { mendStoredPlacement(*this); });
    // Has to follow the mending step, which corrects the placement in the store.
    step([&] { modForm::LoadWindowPlacement(*this, ui::winstate::Maximized); });
    // 6. Titles and visible properties.
    step([&] {
        // A freshly built AnalysisSettings supplies the default for each title not stored. Titles
        // are numbered from 1 in the store and from 0 in memory, so "Title1" fills
        // PropertyTitles[0].
        const AnalysisSettings defaults;
        for (size_t i = 0; i < 4; ++i)
            a.PropertyTitles[i] = modRegistry::GetRegSetting("", "PropertyTitles", "Title" + std::to_string(i + 1),
                                                             defaults.PropertyTitles[i]);
    });
    step([&] {
        CollectionRef items = modRegistry::GetRegSection("", "VisibleProperties", 3);
        a.VisibleProperties = items ? items : std::make_shared<Collection>();
    });
    // Covers both a store without visible properties and a failed read: the list is then still
    // empty and takes the built-in selection.
    if (a.VisibleProperties->Count() == 0) a.VisibleProperties = AnalysisSettings{}.VisibleProperties;
    // 7. Data files.
    loadDataFiles();
    // 8. The default directory becomes the current one.
    const settingstable::Table table = SettingsTable(this);
    // Read by itself, ahead of the other settings, because the new document's path further down is
    // built from the current folder. With the error code a folder that no longer exists raises
    // nothing and the current folder stays as it was.
    step([&] {
        s.DefaultDirectory = table.Read(*table.Find("DefaultDirectory")).ToString();
        std::error_code ec;
        if (!s.DefaultDirectory.empty()) std::filesystem::current_path(s.DefaultDirectory, ec);
    });
    // 9. The settings.
    loadSettings();
    // 10. The document's path.
    d.CurrentFile = modFile::CurrentFolder() + "/Untitled.gtl";
    // RestoreData has its stored value only after loadSettings, so this can't move up. Without it
    // the document keeps the untitled path just set.
    if (s.RestoreData)
        step([&] {
            // Only the path is taken over here; no file is opened by this step.
            const std::string stored = table.Read(*table.Find("CurrentFile")).ToString();
            if (!stored.empty()) d.CurrentFile = stored;
        });
    // 11, 12. Filter rules and recent files.
    step([&] {
        CollectionRef rules = modFilterRules::LoadFilterRules("", "FilterRules");
        a.FilterRules = rules ? rules : std::make_shared<Collection>();
    });
    step([&] {
        // The entries are copied by value into a new collection without keys, and a section that
        // isn't there gives an empty list.
        CollectionRef files = modRegistry::GetRegSection("", "RecentFiles", 8);
        recentFileList_ = std::make_shared<Collection>();
        if (files)
            for (const auto& e : *files) recentFileList_->Add(e.value);
    });
    // 13. Panes shown.
    for (const char* key : {"ViewHighlight", "ViewProfileList", "ViewGraphTools", "ViewLegend"})
        step([&] {
            // The row is used directly because the table's own load passes over the panes. Find's
            // result is not tested, so the keys listed here must match rows in SettingsTable.
            const settingstable::Row& row = *table.Find(key);
            row.set(table.Read(row));
        });
    // 14. Menus, panels, toolbar, title.
    step([&] { UpdateRecentFileMenu(); });
    step([&] { UpdateRefreshStatus(); });
    step([&] { UpdateStatusCounts(); });
    step([&] { UpdateToolbarIcons(); });
    step([&] { UpdateToolbar(); });
    step([&] { UpdateWindowTitle(); });
    // 15. The views of the last run.
    if (s.RestoreWindows) step([&] { RestoreWindowArrangement(); });
    // 16. The refresh timer.
    if (d.AutoRefresh)
        tmrRefresh->start();
    else
        tmrRefresh->stop();
}

// Collects the existing folders the program works with: the fixed ones first, then those of the
// files it knows. Each folder appears once, in the order it was first met.
std::vector<std::string> frmMDI::SaveFolders() const {
    namespace fs = std::filesystem;
    const AppSettings& s = appSettings();
    const AppCalendar& cal = appCalendar();
    // The stored document path can differ from the current one, for instance when RestoreData is
    // off. Likewise a configured data file and the one in use differ when the fallback was read,
    // so both are listed.
    std::vector<std::string> files = {modRegistry::GetRegSetting("", "Settings", "CurrentFile", ""),
                                      modMain::Document().CurrentFile,
                                      s.CurtailmentFile, s.HolidayFile, s.RateFile, s.SeasonFile, s.UnitFile,
                                      s.RateFileInUse, s.UnitFileInUse, cal.CurtailmentFile, cal.HolidayFile,
                                      cal.SeasonFile,
                                      modRegistry::GetRegSetting("", "ShiftSettings", "ScheduleFile", "")};
    if (recentFileList_)
        for (const auto& e : *recentFileList_) files.push_back(e.value.ToString());
    std::vector<std::string> candidates = {modAppPaths::HomeFolder(), modAppPaths::UserDataFolder(),
                                           s.DefaultDirectory, modFile::CurrentFolder()};
    // A bare name such as "Untitled.gtl" has no parent path; the empty text it adds is dropped in
    // the loop below.
    for (const std::string& f : files)
        if (!f.empty()) candidates.push_back(fs::path(f).parent_path().string());
    std::vector<std::string> folders;
    for (const std::string& c : candidates) {
        std::error_code ec;
        if (c.empty() || !fs::is_directory(c, ec)) continue;
        // Duplicates are found by comparing text, so each path is first brought to one form:
        // "/data/x/../y" and "/data/y" both become "/data/y". A path that can't be resolved is
        // left out.
        const std::string folder = fs::weakly_canonical(c, ec).string();
        if (!ec && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

// Decides whether the program may close, without unloading anything. Its own save question comes
// first, then the other forms are asked, and last a running command can postpone the close.
void frmMDI::Form_QueryUnload(bool& cancel, int) {
    // Done on each close request, even one that is refused further down, and before the other
    // forms are asked.
    step([&] { RecordWindowArrangement(); });
    // A repeated request after the exit was agreed skips the questions and succeeds once busy_ is
    // back to 0.
    if (exitAgreed_) {
        // Asked already; the close waits for the running command to unwind.
        cancel = busy_ > 0;
        return;
    }
    ProfileDocument& d = modMain::Document();
    if (d.Changed) {
        int answer = ui::prompts().MsgBox("Do you want to save the changes you made to the file: '" +
                                              modFile::GetFileName(d.CurrentFile) + "'?",
                                          ui::mb::YesNoCancel | ui::mb::Question);
        if (answer == ui::mb::Cancel) {
            cancel = true;
        } else if (answer == ui::mb::Yes) {
            // The empty path makes SaveDocument show its dialog even when the document already has
            // a file. The chosen path isn't needed here, since the save updates CurrentFile
            // itself.
            std::string path;
            // False covers a cancelled dialog as well as a failed write; either keeps the program
            // open with the changes still in memory.
            if (!SaveDocument(d.Profiles, path)) cancel = true;
        }
    } else if (d.Profiles.Count() > 0) {
        // Reached when data is loaded but unchanged. An empty, unchanged document closes without a
        // question.
        if (ui::prompts().MsgBox("Are you sure you want to quit?", ui::mb::YesNo | ui::mb::Question) != ui::mb::Yes)
            cancel = true;
    }
    // Every other form is asked before any is unloaded or anything saved: one
    // that refuses (a view whose edits could not be written) keeps the program.
    if (cancel) return;
    // A copy of the list, so the loop doesn't depend on what a form opens or closes while it is
    // being asked.
    const std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms) {
        if (f == this) continue;
        // QueryUnload gives true when the form agrees. If it throws, the assignment is not reached
        // and cancel stays false, so that form doesn't hold up the close.
        step([&] { cancel = !f->QueryUnload(ui::unloadmode::FormMDIForm); });
        if (cancel) return;
    }
    // The running command can't be cut off in the middle, so this close is refused, the agreement
    // is remembered and the transfers are cancelled. The flag is set first so that code run while
    // they unwind already sees it: openHandedOver then reports its files instead of opening them.
    if (busy_ > 0) {
        exitAgreed_ = true;
        cancel = true;
        cancelTransfers();
    }
}

// Must run while the document, the panes and the window still exist, because many rows of the
// table read their value from them at the moment of saving.
void frmMDI::saveSettings() {
    AnalysisSettings& a = analysisSettings();

    step([&] { modForm::SaveWindowPlacement(*this); });
    step([&] {
        // The same numbering from 1 as in Form_Load, or the titles would come back shifted.
        for (int i = 0; i < 4; ++i)
            modRegistry::SaveRegSetting("", "PropertyTitles", "Title" + std::to_string(i + 1),
                                        Variant(a.PropertyTitles[static_cast<size_t>(i)]));
    });
    step([&] { modRegistry::SaveRegSection("", "VisibleProperties", a.VisibleProperties); });
    SettingsTable(this).Save();
    // Dereferenced without a test: Form_Load makes sure the rules are a collection, if only an
    // empty one.
    step([&] { modFilterRules::SaveFilterRules("", "FilterRules", *a.FilterRules); });
    step([&] { modRegistry::SaveRegSection("", "RecentFiles", recentFileList_); });
    // Passwords of the database wizards never outlive the run; this also clears
    // any an older version left in the store.
    step([&] { modRegistry::DeleteRegSetting("", "ZentraSettings", "Password"); });
    step([&] { modRegistry::DeleteRegSetting("", "ODBCSettings", "Password"); });
}

void frmMDI::Form_Unload(bool&) {
    // Comes first because the steps below unload the panes and reset the document, after which
    // visibility and document values would be saved wrongly.
    saveSettings();
    // Stopped before the views go and the document is reset, so no refresh starts on a window
    // being taken down.
    tmrRefresh->stop();
    // The views and panes close with the main window.
    std::vector<ui::Form*> forms = ui::Forms();
    // Walks a copy, as unloading changes the set of open forms. The forms have agreed in
    // Form_QueryUnload, and each has its own step so that a failure in one still lets the rest
    // close.
    for (ui::Form* f : forms)
        if (f != this) step([&] { ui::UnloadAsked(f); });
    // Only after the views are unloaded, so they don't have to cope with a document emptied under
    // them.
    modMain::ResetDocument();
    appSettings().Units = std::make_shared<Collection>();
    // Clears the registration only if it is still this window's, leaving one made by another
    // window in place.
    if (ui::mainWindow() == this) ui::setMainWindow(nullptr);
}
