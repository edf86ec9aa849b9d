#include "app/shell/AppSettings.h"

#include "app/core/modRegistry.h"
#include "platform/oleaut/Variant.h"

AppSettings& appSettings() {
    static AppSettings s;
    return s;
}

namespace appsettings {

bool ParseBool(const std::string& text, bool defaultValue) {
    try {
        return Variant(text).ToBool();
    } catch (const RuntimeError&) {
        return defaultValue;
    }
}

int32_t ParseInt(const std::string& text, int32_t defaultValue, int32_t minValue, int32_t maxValue) {
    double d = 0;
    if (!ParseNumber(text, d) || d != d) return defaultValue;
    d = RoundHalfEven(d);
    if (d < minValue) return minValue;
    if (d > maxValue) return maxValue;
    return static_cast<int32_t>(d);
}

bool ReadBool(const std::string& key, bool defaultValue) {
    return ParseBool(modRegistry::GetRegSetting("", Section, key, defaultValue ? "True" : "False"), defaultValue);
}

int32_t ReadInt(const std::string& key, int32_t defaultValue, int32_t minValue, int32_t maxValue) {
    return ParseInt(modRegistry::GetRegSetting("", Section, key, std::to_string(defaultValue)), defaultValue,
                    minValue, maxValue);
}

std::string ReadText(const std::string& key, const std::string& defaultValue) {
    return modRegistry::GetRegSetting("", Section, key, defaultValue);
}

int32_t ReadHolidayDayType(int32_t defaultValue) {
    int32_t v = ReadInt("HolidayDayType", defaultValue, INT32_MIN, INT32_MAX);
    return (v == 0 || v == 1 || v == 7 || v == 10) ? v : defaultValue;
}

void Write(const std::string& key, bool value) { modRegistry::SaveRegSetting("", Section, key, Variant(value)); }
void Write(const std::string& key, int32_t value) {
    modRegistry::SaveRegSetting("", Section, key, Variant(std::to_string(value)));
}
void Write(const std::string& key, const std::string& value) {
    modRegistry::SaveRegSetting("", Section, key, Variant(value));
}

const std::vector<std::string>& CatalogueKeys() {
    static const std::vector<std::string> keys = {
        "CurtailmentFile", "HolidayFile", "RateFile", "SeasonFile", "UnitFile",
        "AllowMultipleInstances", "AnimateZoom", "AutoRefresh", "AutoRefreshInterval", "AutoUpdate",
        "AverageDayMethod", "CurrentFile", "DefaultDirectory", "DefaultUnit", "DisplayDigits", "FilterMatch",
        "FilterMethod", "FilterLimit", "FilterLimitValue", "FilterLimitMethod", "FilterUpdate", "FilterProfiles",
        "FinalOnly", "HolidayDayType", "HolidayFlag", "IncludeCurtailments", "NormalizationMethod",
        "PropertyDelimiter", "RecentFiles", "RestoreData", "RestoreWindows", "ShowMultiple", "UpdateAddress",
        "UseObservedHolidays", "ViewGraphTools", "ViewHighlight", "ViewLegend", "ViewProfileList",
        "WindowArrangement", "WindowDisplayMode"};
    return keys;
}

}  // namespace appsettings
