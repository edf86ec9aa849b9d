#pragma once
// The machine's install settings, read-only under HKEY_LOCAL_MACHINE
// `Software\Corvane\install`: the values of a machine-wide file of "name=value"
// lines below an "[install]" line (the report folder "reports", the report
// engine "reportengine"), read again at each look-up.
#include <string>

namespace tk {

constexpr const char* kMachineInstallFile = "/etc/corvane/install.ini";
constexpr const char* kInstallKey = "Software\\Corvane\\install";

// Mounts the key over the file (tests mount their own).
void MountInstallSettings(const std::string& file);
// Mounts the machine-wide file unless a file is mounted already.
void EnsureInstallSettings();

}  // namespace tk
