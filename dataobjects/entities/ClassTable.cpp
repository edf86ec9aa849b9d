/*
 * Turns the class table into COM registrations under the current user's registry hive and takes
 * them out again. ModuleClasses builds the list of classes, and RegisterModule and
 * UnregisterModule work through whichever list they are given. The COM helpers write and remove
 * the main keys; direct registry writes add only what the newer form needs.
 */
#include "dataobjects/entities/ClassTable.h"

#include "platform/registry/Registry.h"

namespace tessor {

namespace {

constexpr const char* kClasses = "Software\\Classes\\";

bool SetDefault(const std::string& path, const std::string& text) {
    reg::HKey key{};
    if (reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_WRITE, &key) != reg::ERROR_SUCCESS) return false;
    // The size includes the terminating NUL, as REG_SZ data requires.
    const reg::Status s =
        reg::SetValue(key, "", reg::REG_SZ, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
    reg::CloseKey(key);
    return s == reg::ERROR_SUCCESS;
}

bool KeyExists(const std::string& path) {
    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &key) != reg::ERROR_SUCCESS) return false;
    reg::CloseKey(key);
    return true;
}

std::vector<std::string> KeysOf(const com::ClassEntry& e) {
    // "CLSID\\" is wrapped in std::string because two character pointers cannot be added.
    return {kClasses + e.progId, kClasses + e.versionIndependentProgId, kClasses + std::string("CLSID\\") + e.clsid.ToString()};
}

com::HRESULT RegisterOne(const ModuleClass& c, const std::string& modulePath) {
    // The class's keys are written afresh: nothing of an older registration stays.
    if (com::Failed(com::UnregisterClass(c.entry))) return com::REGDB_E_WRITEREGDB;
    if (const com::HRESULT hr = com::RegisterClass(c.entry, modulePath); com::Failed(hr)) return hr;
    if (!c.newerForm) return com::S_OK;
    const std::string clsid = c.entry.clsid.ToString();
    // Runs after RegisterClass, since the unregistering above would remove these values; && skips
    // the second write once the first fails.
    const bool ok = SetDefault(kClasses + c.entry.versionIndependentProgId + "\\CLSID", clsid) &&
                    SetDefault(kClasses + std::string("CLSID\\") + clsid + "\\TypeLib", kTypeLibId);
    return ok ? com::S_OK : com::REGDB_E_WRITEREGDB;
}

}  // namespace

const std::vector<ModuleClass>& ModuleClasses() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ModuleClass> classes = [] {
        std::vector<ModuleClass> out;
        for (const ClassTableRow& row : ClassTable()) {
            if (!row.factory) continue;
            const std::string progId = row.progId;
            // A row's "TESSOR.Customers" becomes ProgID "TESSOR.Customers.1", with the bare name
            // as the version-independent one.
            out.push_back({{row.clsid, progId + ".1", progId, row.description, row.threading, row.factory}, row.newerForm});
        }
        return out;
    }();
    return classes;
}

std::vector<com::ClassEntry> ObjectMapOf(const std::vector<ModuleClass>& classes) {
    std::vector<com::ClassEntry> map;
    map.reserve(classes.size());
    for (const ModuleClass& c : classes) map.push_back(c.entry);
    return map;
}

com::HRESULT RegisterModule(const std::vector<ModuleClass>& classes, const std::string& modulePath) {
    // Refused before any key is touched, so existing registrations stay as they were.
    if (modulePath.empty()) return com::E_FAIL;
    for (size_t i = 0; i < classes.size(); ++i) {
        const com::HRESULT hr = RegisterOne(classes[i], modulePath);
        if (com::Succeeded(hr)) continue;
        // The walk ends here: the classes before it stay registered, the failing
        // class leaves no key of its own.
        com::UnregisterClass(classes[i].entry);
        // The cleanup's own result is dropped so that the caller gets the original failure. If the
        // second of three classes fails, the first stays registered and the third is never tried.
        return hr;
    }
    return com::S_OK;
}

com::HRESULT UnregisterModule(const std::vector<ModuleClass>& classes, std::vector<std::string>* notRemoved) {
    for (const ModuleClass& c : classes) {
        // The result is ignored and the walk goes on; leftovers are found by probing the keys
        // afterwards, and only when the caller passed a list.
        com::UnregisterClass(c.entry);
        if (!notRemoved) continue;
        for (const std::string& key : KeysOf(c.entry))
            if (KeyExists(key)) notRemoved->push_back(key);
    }
    return com::S_OK;
}

}  // namespace tessor
