// The install settings key over its file, as a read-only registry provider.
#include "toolkit/window/InstallSettings.h"

#include <memory>
#include <vector>

#include "platform/registry/Registry.h"
#include "toolkit/runtime/Ini.h"

namespace {

// Serves one flat registry key from an ini file: the provider answers for the key itself, has no
// subkeys, and turns the file's matching entries into string values. Mounting registers a provider
// for a given file, and a flag shared by the two mount functions lets the default mount give way
// to an earlier one.
class InstallProvider : public reg::Provider {
public:
    explicit InstallProvider(std::string file) : file_(std::move(file)) {}
    bool KeyExists(std::string_view path) override { return reg::SplitKeyPath(path).empty(); }
    std::vector<std::string> SubKeys(std::string_view) override { return {}; }
    std::vector<reg::Value> Values(std::string_view path) override {
        std::vector<reg::Value> out;
        std::vector<tk::IniEntry> entries;
        // A path below the key, or a file that can't be read, gives an empty list rather than an
        // error.
        if (!reg::SplitKeyPath(path).empty() || !tk::ReadIniFile(file_.c_str(), entries)) return out;
        for (const auto& e : entries) {
            if (!reg::NamesEqual(e.section, "install")) continue;
            reg::Value v{e.key, reg::REG_SZ, std::vector<uint8_t>(e.value.begin(), e.value.end())};
            // The text is copied without its terminator, so the zero byte is added here: "abc" is
            // stored as four bytes.
            v.data.push_back(0);
            out.push_back(std::move(v));
        }
        return out;
    }

private:
    std::string file_;
};

bool g_mounted = false;

}  // namespace

namespace tk {

void MountInstallSettings(const std::string& file) {
    reg::RegisterProvider(reg::HKEY_LOCAL_MACHINE, kInstallKey, std::make_shared<InstallProvider>(file));
    // Set here, not in EnsureInstallSettings, so that an explicit mount also stops the default one
    // from replacing it.
    g_mounted = true;
}

void EnsureInstallSettings() {
    if (!g_mounted) MountInstallSettings(kMachineInstallFile);
}

}  // namespace tk
