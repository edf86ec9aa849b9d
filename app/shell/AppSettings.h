#pragma once
// The program-wide options of section "Settings", kept in memory for the run.
// The main window reads them when it loads and writes them back when it
// unloads. Options that the model reads live in the model's own records
// (analysisSettings(): titles, visible properties, delimiter, digits, filter;
// appCalendar(): holidays and curtailments); the rest live here.
//
// Reading mends two faults of the stored texts: a text that does not convert
// to its key's kind gives the key's default, and numbers are clamped to the
// key's range.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oleaut/Collection.h"

struct AppSettings {
    bool AllowMultipleInstances = false;
    int32_t AutoRefreshInterval = 5;  // minutes, 1..60
    bool AutoUpdate = true;
    std::string DefaultDirectory;
    std::string DefaultUnit = "None";
    bool FinalOnly = false;
    int32_t RecentFiles = 10;  // 0..20
    bool RestoreData = false;
    bool RestoreWindows = false;
    // Address of the update-information file; empty: no update server.
    std::string UpdateAddress;
    // The maker's web site (its home page); the online help is its document
    // "/Kestrabel_Help.html". Empty: none is known.
    std::string WebsiteAddress;

    // Data files as the settings name them. A path missing at start is
    // replaced for the run by the fallback (the ...InUse paths; the calendar
    // files in use are appCalendar()'s) but stays the setting, so a drive that
    // was away once does not lose the user's choice. A calendar file put in use
    // during the run (a list saved in another file) becomes the setting.
    std::string CurtailmentFile, HolidayFile, RateFile, SeasonFile, UnitFile;
    std::string RateFileInUse, UnitFileInUse;

    // Units of measure (clsUnit), from the unit file.
    CollectionRef Units = std::make_shared<Collection>();
};

// The one instance of the program.
AppSettings& appSettings();

namespace appsettings {

constexpr const char* Section = "Settings";

// Ranges of the numeric keys.
constexpr int32_t MinAutoRefreshInterval = 1, MaxAutoRefreshInterval = 60;
constexpr int32_t MinRecentFiles = 0, MaxRecentFiles = 20;
constexpr int32_t MinDisplayDigits = -1, MaxDisplayDigits = 8;
constexpr int32_t MinFilterLimitValue = 1, MaxFilterLimitValue = 100;

// A logical text: "True"/"False" or a number (0 false); anything else the default.
bool ParseBool(const std::string& text, bool defaultValue);
// A whole number in decimal clamped to min..max; anything else the default.
int32_t ParseInt(const std::string& text, int32_t defaultValue, int32_t minValue, int32_t maxValue);

// One key of section "Settings" as text.
std::string ReadText(const std::string& key, const std::string& defaultValue);

// Every key the main window writes back when it unloads, in writing order.
const std::vector<std::string>& CatalogueKeys();

}  // namespace appsettings
