#pragma once
// The tariff code's settings in section "Settings": where the rates database
// is, and the heat content that turns a gas profile's cubic feet into the
// MMBtu its tariff is priced in.
#include <string>

namespace tariffsettings {

// The default rates database: Rates.db in the per-user data folder.
std::string DefaultRateFile();
// Settings\RateFile when it is set, else the default.
std::string RateFile();

// MMBtu per thousand cubic feet (Settings\GasHeatContent, default 1.037, the
// US average). A stored value that does not read as a positive number gives
// the default; "." decimals, the old locale form still reads.
constexpr double DefaultGasHeatContent = 1.037;
double GasHeatContent();
void SetGasHeatContent(double mmbtuPerMcf);

}  // namespace tariffsettings
