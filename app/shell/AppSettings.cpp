/*
 * Gives the program its single options record, built on first use, and passes the parsing and
 * reading of setting texts on to settingstable and modRegistry.
 */
#include "app/shell/AppSettings.h"

#include "app/core/SettingsTable.h"
#include "app/core/modRegistry.h"
#include "app/shell/frmMDI.h"
#include "platform/oleaut/Variant.h"

AppSettings& appSettings() {
    static AppSettings s;
    return s;
}

namespace appsettings {

bool ParseBool(const std::string& text, bool defaultValue) { return settingstable::ParseBool(text, defaultValue); }

int32_t ParseInt(const std::string& text, int32_t defaultValue, int32_t minValue, int32_t maxValue) {
    return settingstable::ParseInt(text, defaultValue, minValue, maxValue);
}

std::string ReadText(const std::string& key, const std::string& defaultValue) {
    return modRegistry::GetRegSetting("", Section, key, defaultValue);
}

const std::vector<std::string>& CatalogueKeys() {
    // Built on the first call and then kept, so the returned reference stays good between calls.
    static const std::vector<std::string> keys = frmMDI::SettingsTable(nullptr).Keys();
    return keys;
}

}  // namespace appsettings
