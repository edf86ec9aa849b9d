#pragma once
// Inside the toolkit library and its tests: the serial settings text.
#include <string>

#include "toolkit/runtime/tk.h"

namespace tk {

// "COMn" is /dev/ttyS(n-1); any other name is a path.
std::string CommDevicePath(const char* name);

constexpr int32_t kCommSettingsSize = 60;
// "device: BAUD=b PARITY=p DATA=d STOP=s" into out (kCommSettingsSize bytes);
// false when it does not fit.
bool CommSettingsText(char* out, const char* device, int32_t baud, char parity, int32_t dataBits, int32_t stopBits);
// Reads BAUD, PARITY (N O E M S), DATA (5-8) and STOP (1, 1.5, 2) after an
// optional "device:" into dcb, leaving its other fields; false (dcb unchanged)
// for anything else.
bool ParseCommSettings(const char* text, TK_DCB& dcb);

}  // namespace tk
