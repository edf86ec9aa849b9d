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
#include "app/core/modCurtailment.h"
#include "app/core/modFile.h"
#include "app/core/modHoliday.h"
#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/modFilterRules.h"
#include "app/model/modSeason.h"
#include "app/model/modUnit.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmMDI.h"
#include "app/shell/modForm.h"
#include "app/shell/modMain.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace {

std::string currentDirectory() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

template <class Step>
void step(Step&& s) {
    try {
        s();
    } catch (...) {
        // Every step of the load and unload goes on after a failure.
    }
}

// Reads one data file: the configured path, or the per-user default for this
// run when that path is missing. The setting changes only when the user
// located another file in the reader's dialog.
template <class Reader>
void readDataFile(const std::string& key, const std::string& defaultPath, const std::string& fallback,
                  std::string& setting, std::string& inUse, Reader&& reader) {
    setting = appsettings::ReadText(key, defaultPath);
    std::string path = setting;
    if (path.empty() || !modFile::FileExistsChecked(path)) path = fallback;
    const std::string offered = path;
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
    if (!modForm::ParsePlacement(modRegistry::GetRegSetting("", "WindowSettings", form.Name(), ""), p)) return;
    auto pixel = [](double twips) { return ui::PixelsFromTwips(std::clamp(twips, -1e7, 1e7)); };
    const QPoint centre(pixel(p.Left + p.Width / 2), pixel(p.Top + p.Height / 2));
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect pixels = screen->availableGeometry();
    const double left = ui::TwipsFromPixels(pixels.x()), top = ui::TwipsFromPixels(pixels.y());
    const double width = ui::TwipsFromPixels(pixels.width()), height = ui::TwipsFromPixels(pixels.height());
    const double minWidth = std::min(ui::TwipsFromPixels(form.minimumWidth()), width);
    const double minHeight = std::min(ui::TwipsFromPixels(form.minimumHeight()), height);

    modForm::Placement q = p;
    if (q.Width != 0) q.Width = std::clamp(q.Width, minWidth, width);
    if (q.Height != 0) q.Height = std::clamp(q.Height, minHeight, height);
    const double w = q.Width != 0 ? q.Width : form.Width(), h = q.Height != 0 ? q.Height : form.Height();
    if (q.Left != -1) q.Left = std::clamp(q.Left, left, std::max(left, left + width - w));
    if (q.Top != -1) q.Top = std::clamp(q.Top, top, std::max(top, top + height - h));
    if (q.Left == p.Left && q.Top == p.Top && q.Width == p.Width && q.Height == p.Height) return;
    modRegistry::SaveRegSetting("", "WindowSettings", form.Name(), Variant(modForm::FormatPlacement(q)));
}

}  // namespace

void frmMDI::loadDataFiles() {
    AppSettings& s = appSettings();
    AppCalendar& cal = appCalendar();
    step([&] {
        std::string def = calendarfiles::DefaultCurtailmentFile();
        readDataFile("CurtailmentFile", def, def, s.CurtailmentFile, cal.CurtailmentFile,
                     [&](std::string& p) { cal.Curtailments = modCurtailment::ReadCurtailmentFile(p); });
    });
    step([&] {
        std::string def = calendarfiles::DefaultHolidayFile();
        readDataFile("HolidayFile", def, def, s.HolidayFile, cal.HolidayFile,
                     [&](std::string& p) { cal.Holidays = modHoliday::ReadHolidayFile(p); });
    });
    step([&] {
        s.RateFile = appsettings::ReadText("RateFile", "");
        s.RateFileInUse = !s.RateFile.empty() && modFile::FileExistsChecked(s.RateFile)
                              ? s.RateFile
                              : modAppPaths::UserDataFolder() + "/rates.db";
    });
    step([&] {
        std::string def = modSeason::DefaultSeasonFile();
        readDataFile("SeasonFile", def, def, s.SeasonFile, s.SeasonFileInUse,
                     [&](std::string& p) { cal.Seasons = modSeason::ReadSeasonFile(p); });
    });
    step([&] {
        std::string def = modUnit::DefaultUnitFile();
        readDataFile("UnitFile", def, def, s.UnitFile, s.UnitFileInUse, [&](std::string& p) {
            CollectionRef units = modUnit::ReadUnitFile(p);
            s.Units = units ? units : std::make_shared<Collection>();
        });
    });
}

void frmMDI::loadSettings() {
    using namespace appsettings;
    AppSettings& s = appSettings();
    AnalysisSettings& a = analysisSettings();
    AppCalendar& cal = appCalendar();
    ProfileDocument& d = modMain::Document();

    step([&] { s.AnimateZoom = ReadBool("AnimateZoom", true); });
    step([&] { modMain::AutoRefresh(ReadBool("AutoRefresh", false)); });
    step([&] {
        s.AutoRefreshInterval = ReadInt("AutoRefreshInterval", 5, MinAutoRefreshInterval, MaxAutoRefreshInterval);
    });
    step([&] { s.AutoUpdate = ReadBool("AutoUpdate", true); });
    step([&] { s.AverageDayMethod = ReadInt("AverageDayMethod", 0, 0, 2); });
    step([&] { a.DisplayDigits = ReadInt("DisplayDigits", -1, MinDisplayDigits, MaxDisplayDigits); });
    step([&] { s.DefaultUnit = ReadText("DefaultUnit", "None"); });
    step([&] { a.FilterMatch = ReadBool("FilterMatch", true); });
    step([&] { a.FilterMethod = ReadInt("FilterMethod", 0, 0, 1); });
    step([&] { a.FilterLimit = ReadBool("FilterLimit", false); });
    step([&] { a.FilterLimitValue = ReadInt("FilterLimitValue", 25, MinFilterLimitValue, MaxFilterLimitValue); });
    step([&] { a.FilterLimitMethod = ReadInt("FilterLimitMethod", 0, 0, 7); });
    step([&] { s.FilterUpdate = ReadBool("FilterUpdate", true); });
    step([&] { modMain::FilterProfiles(ReadBool("FilterProfiles", false)); });
    step([&] { s.FinalOnly = ReadBool("FinalOnly", false); });
    step([&] { cal.HolidayDayType = ReadHolidayDayType(10); });
    step([&] { cal.HolidayFlag = ReadInt("HolidayFlag", 46238225, INT32_MIN, INT32_MAX); });
    step([&] { s.IncludeCurtailments = ReadBool("IncludeCurtailments", false); });
    d.NormalizationMethod = 0;
    step([&] { a.PropertyDelimiter = ReadText("PropertyDelimiter", ", "); });
    step([&] { s.RecentFiles = ReadInt("RecentFiles", 10, MinRecentFiles, MaxRecentFiles); });
    step([&] { s.RestoreData = ReadBool("RestoreData", false); });
    step([&] { s.RestoreWindows = ReadBool("RestoreWindows", false); });
    step([&] { modMain::ShowMultiple(ReadBool("ShowMultiple", true)); });
    step([&] { cal.UseObservedHolidays = ReadBool("UseObservedHolidays", false); });
    step([&] { windowArrangement_ = ReadText("WindowArrangement", ""); });
    step([&] { setWindowDisplayMode(ReadInt("WindowDisplayMode", 0, 0, 2)); });
    step([&] { s.UpdateAddress = ReadText("UpdateAddress", ""); });
    step([&] { s.AllowMultipleInstances = ReadBool("AllowMultipleInstances", false); });
}

void frmMDI::Form_Load() {
    ui::setMainWindow(this);
    AppSettings& s = appSettings();
    AnalysisSettings& a = analysisSettings();
    ProfileDocument& d = modMain::Document();

    // 1. The collections.
    modMain::ResetDocument();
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
    step([&] { modForm::LoadWindowPlacement(*this, ui::winstate::Maximized); });
    // 6. Titles and visible properties.
    step([&] {
        const char* defaults[] = {"Name", "Description", "End Use", "Fuel Type"};
        for (int i = 0; i < 4; ++i)
            a.PropertyTitles[static_cast<size_t>(i)] =
                modRegistry::GetRegSetting("", "PropertyTitles", "Title" + std::to_string(i + 1), defaults[i]);
    });
    step([&] {
        CollectionRef items = modRegistry::GetRegSection("", "VisibleProperties", 3);
        a.VisibleProperties = items ? items : std::make_shared<Collection>();
    });
    if (a.VisibleProperties->Count() == 0)
        for (int32_t id : {1, 2, 4, 8}) a.VisibleProperties->Add(Variant(id));
    // 7. Data files.
    loadDataFiles();
    // 8. The default directory becomes the current one.
    step([&] {
        s.DefaultDirectory = appsettings::ReadText("DefaultDirectory", modAppPaths::UserDataFolder());
        std::error_code ec;
        if (!s.DefaultDirectory.empty()) std::filesystem::current_path(s.DefaultDirectory, ec);
    });
    // 9. The settings.
    loadSettings();
    // 10. The document's path.
    d.CurrentFile = currentDirectory() + "/Untitled.gtl";
    if (s.RestoreData) step([&] { d.CurrentFile = appsettings::ReadText("CurrentFile", d.CurrentFile); });
    // 11, 12. Filter rules and recent files.
    step([&] {
        CollectionRef rules = modFilterRules::LoadFilterRules("", "FilterRules");
        a.FilterRules = rules ? rules : std::make_shared<Collection>();
    });
    step([&] {
        CollectionRef files = modRegistry::GetRegSection("", "RecentFiles", 8);
        recentFileList_ = std::make_shared<Collection>();
        if (files)
            for (const auto& e : *files) recentFileList_->Add(e.value);
    });
    // 13. Panes shown.
    step([&] { setPaneVisible("QV_HIGHLIGHT", appsettings::ReadBool("ViewHighlight", true)); });
    step([&] { setPaneVisible("QV_PROFILELIST", appsettings::ReadBool("ViewProfileList", true)); });
    step([&] { setPaneVisible("QV_GRAPHTOOLS", appsettings::ReadBool("ViewGraphTools", true)); });
    step([&] { setPaneVisible("QV_LEGEND", appsettings::ReadBool("ViewLegend", true)); });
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

void frmMDI::Form_QueryUnload(bool& cancel, int) {
    step([&] { RecordWindowArrangement(); });
    ProfileDocument& d = modMain::Document();
    if (d.Changed) {
        int answer = ui::prompts().MsgBox("Do you want to save the changes you made to the file: '" +
                                              modFile::GetFileName(d.CurrentFile) + "'?",
                                          ui::mb::YesNoCancel | ui::mb::Question);
        if (answer == ui::mb::Cancel) {
            cancel = true;
        } else if (answer == ui::mb::Yes) {
            std::string path;
            if (!SaveFile(d.Profiles, path)) cancel = true;
        }
    } else if (d.Profiles->Count() > 0) {
        if (ui::prompts().MsgBox("Are you sure you want to quit?", ui::mb::YesNo | ui::mb::Question) != ui::mb::Yes)
            cancel = true;
    }
}

void frmMDI::saveSettings() {
    using appsettings::Write;
    AppSettings& s = appSettings();
    AnalysisSettings& a = analysisSettings();
    AppCalendar& cal = appCalendar();
    ProfileDocument& d = modMain::Document();

    step([&] { modForm::SaveWindowPlacement(*this); });
    step([&] {
        for (int i = 0; i < 4; ++i)
            modRegistry::SaveRegSetting("", "PropertyTitles", "Title" + std::to_string(i + 1),
                                        Variant(a.PropertyTitles[static_cast<size_t>(i)]));
    });
    step([&] { modRegistry::SaveRegSection("", "VisibleProperties", a.VisibleProperties); });
    step([&] { Write("CurtailmentFile", s.CurtailmentFile); });
    step([&] { Write("HolidayFile", s.HolidayFile); });
    step([&] { Write("RateFile", s.RateFile); });
    step([&] { Write("SeasonFile", s.SeasonFile); });
    step([&] { Write("UnitFile", s.UnitFile); });
    step([&] { Write("AllowMultipleInstances", s.AllowMultipleInstances); });
    step([&] { Write("AnimateZoom", s.AnimateZoom); });
    step([&] { Write("AutoRefresh", AutoRefresh()); });
    step([&] { Write("AutoRefreshInterval", s.AutoRefreshInterval); });
    step([&] { Write("AutoUpdate", s.AutoUpdate); });
    step([&] { Write("AverageDayMethod", s.AverageDayMethod); });
    step([&] { Write("CurrentFile", d.CurrentFile); });
    step([&] { Write("DefaultDirectory", s.DefaultDirectory); });
    step([&] { Write("DefaultUnit", s.DefaultUnit); });
    step([&] { Write("DisplayDigits", a.DisplayDigits); });
    step([&] { Write("FilterMatch", a.FilterMatch); });
    step([&] { Write("FilterMethod", a.FilterMethod); });
    step([&] { Write("FilterLimit", a.FilterLimit); });
    step([&] { Write("FilterLimitValue", a.FilterLimitValue); });
    step([&] { Write("FilterLimitMethod", a.FilterLimitMethod); });
    step([&] { Write("FilterUpdate", s.FilterUpdate); });
    step([&] { Write("FilterProfiles", modMain::FilterProfiles()); });
    step([&] { Write("FinalOnly", s.FinalOnly); });
    step([&] { Write("HolidayDayType", cal.HolidayDayType); });
    step([&] { Write("HolidayFlag", cal.HolidayFlag); });
    step([&] { Write("IncludeCurtailments", s.IncludeCurtailments); });
    step([&] { Write("NormalizationMethod", d.NormalizationMethod); });
    step([&] { Write("PropertyDelimiter", a.PropertyDelimiter); });
    step([&] { Write("RecentFiles", s.RecentFiles); });
    step([&] { Write("RestoreData", s.RestoreData); });
    step([&] { Write("RestoreWindows", s.RestoreWindows); });
    step([&] { Write("ShowMultiple", modMain::ShowMultiple()); });
    step([&] { Write("UpdateAddress", s.UpdateAddress); });
    step([&] { Write("UseObservedHolidays", cal.UseObservedHolidays); });
    step([&] { Write("ViewGraphTools", PaneVisible("QV_GRAPHTOOLS")); });
    step([&] { Write("ViewHighlight", PaneVisible("QV_HIGHLIGHT")); });
    step([&] { Write("ViewLegend", PaneVisible("QV_LEGEND")); });
    step([&] { Write("ViewProfileList", PaneVisible("QV_PROFILELIST")); });
    step([&] { Write("WindowArrangement", windowArrangement_); });
    step([&] { Write("WindowDisplayMode", WindowDisplayMode()); });
    step([&] { modFilterRules::SaveFilterRules("", "FilterRules", *a.FilterRules); });
    step([&] { modRegistry::SaveRegSection("", "RecentFiles", recentFileList_); });
    // Passwords of the database wizards never outlive the run; this also clears
    // any an older version left in the store.
    step([&] { modRegistry::DeleteRegSetting("", "ZentraSettings", "Password"); });
    step([&] { modRegistry::DeleteRegSetting("", "ODBCSettings", "Password"); });
}

void frmMDI::Form_Unload(bool&) {
    saveSettings();
    tmrRefresh->stop();
    // The views and panes close with the main window.
    std::vector<ui::Form*> forms = ui::Forms();
    for (ui::Form* f : forms)
        if (f != this) step([&] { ui::Unload(f, ui::unloadmode::FormMDIForm); });
    modMain::ResetDocument();
    appSettings().Units = std::make_shared<Collection>();
    if (ui::mainWindow() == this) ui::setMainWindow(nullptr);
}
