/*
 * Reads and writes the tariff settings, falling back to a default when a stored value is empty or
 * unusable.
 */
#include "app/tariff/TariffSettings.h"

#include <charconv>
#include <cmath>

#include "app/core/modAppPaths.h"
#include "app/core/modRegistry.h"
#include "platform/oleaut/Variant.h"

namespace tariffsettings {

namespace {
constexpr const char* Section = "Settings";
}

std::string DefaultRateFile() { return modAppPaths::UserDataFolder() + "/Rates.db"; }

std::string RateFile() {
    const std::string path = modRegistry::GetRegSetting("", Section, "RateFile", "");
    return path.empty() ? DefaultRateFile() : path;
}

double GasHeatContent() {
    const std::string text = modRegistry::GetRegSetting("", Section, "GasHeatContent", "");
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // The whole text must be consumed: "1,037" stops at the comma and goes on to ParseNumber.
    const bool invariant = r.ec == std::errc() && r.ptr == end;
    if (!invariant && !ParseNumber(text, v)) return DefaultGasHeatContent;
    // from_chars also accepts "inf" and "nan", so a successful parse is not enough.
    if (!std::isfinite(v) || v <= 0) return DefaultGasHeatContent;
    return v;
}

void SetGasHeatContent(double mmbtuPerMcf) {
    char buf[64];
    // Writes the shortest text that reads back as the same double, with "." in any locale. No
    // terminator is added, so r.ptr marks the end.
    const auto r = std::to_chars(buf, buf + sizeof buf, mmbtuPerMcf);
    modRegistry::SaveRegSetting("", Section, "GasHeatContent", Variant(std::string(buf, r.ptr)));
}

}  // namespace tariffsettings
