/*
 * Keeps program settings as text values under the current user's registry hive and offers general
 * helpers for reading and deleting keys. The settings functions build their key with
 * SettingsKeyPath, so an empty application name means the program's own title throughout. Single
 * values go through GetRegSetting and SaveRegSetting; lists are stored either as one value per
 * item in a section or as one delimited text. MigrateOldSettings copies values from the older
 * Visual Basic location and has to run before the first save, because a save creates the key whose
 * presence stops the migration.
 */
#include "app/core/modRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/modCollection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace modRegistry {
namespace {

const char* const kAppTitle = "Kestrabel";
// The place where Visual Basic's own SaveSetting and GetSetting keep their values, one subkey per
// application.
const char* const kOldSettingsKey = "Software\\VB and VBA Program Settings\\";

std::string AppOrTitle(const std::string& appName) { return appName.empty() ? kAppTitle : appName; }

// "*" stands for the key's default value, which the registry addresses by an empty name.
std::string ValueName(const std::string& key) { return key == "*" ? std::string() : key; }

// Registry text may come with or without a terminating NUL, or with bytes after it. The bytes 'a',
// 'b', 0, 'c' give "ab", data without a NUL is taken whole, and empty data never reaches strnlen.
std::string CutAtNul(const std::vector<std::uint8_t>& data) {
    const char* p = reinterpret_cast<const char*>(data.data());
    size_t n = data.empty() ? 0 : strnlen(p, data.size());
    return std::string(p, n);
}

// An open key, closed when it goes out of scope.
class Key {
public:
    Key() = default;
    ~Key() {
        if (open_) reg::CloseKey(h_);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Call Open or Create once per object: neither closes a handle that is already held. The
    // handle from get() is meaningful only after one of them returned true.
    bool Open(HKey hive, const std::string& path, reg::Access access) {
        open_ = reg::OpenKey(hive, path, access, &h_) == reg::ERROR_SUCCESS;
        return open_;
    }
    bool Create(HKey hive, const std::string& path) {
        open_ = reg::CreateKey(hive, path, reg::KEY_ALL_ACCESS, &h_) == reg::ERROR_SUCCESS;
        return open_;
    }
    HKey get() const { return h_; }

private:
    HKey h_{};
    bool open_ = false;
};

// The type codes a settings reader accepts.
bool IsSettingsType(int typeCode) {
    // Types 2 to 8 (integer, long, single, double, currency, date, string) and 11 (Boolean).
    return (typeCode >= vtInteger && typeCode <= vtString) || typeCode == vtBoolean;
}

// Subkey names of a key, in enumeration order.
std::vector<std::string> SubkeyNames(HKey hive, const std::string& path) {
    std::vector<std::string> names;
    Key k;
    if (!k.Open(hive, path, reg::KEY_READ)) return names;
    std::string name;
    for (std::uint32_t i = 0; reg::EnumKey(k.get(), i, &name) == reg::ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

// Works from the bottom up, because the Windows registry does not delete a key that still has
// subkeys. SubkeyNames collects the names and closes its key before any deletion, since deleting
// during an enumeration by index would shift the remaining entries. Results of the inner calls are
// dropped; the last delete decides.
bool DeleteTree(HKey hive, const std::string& path) {
    for (const std::string& sub : SubkeyNames(hive, path)) DeleteTree(hive, path + "\\" + sub);
    return reg::DeleteKey(hive, path) == reg::ERROR_SUCCESS;
}

// Error bookkeeping of the list writers: the last failure decides the result.
struct LastError {
    long number = 0;
    void Set(long n) { number = n; }
    // InvalidCall does not count as a failure. Set overwrites, so only the number of the latest
    // error is judged.
    bool Ok() const { return number == 0 || number == vberr::InvalidCall; }
};

}  // namespace

std::string SettingsKeyPath(const std::string& appName, const std::string& section) {
    std::string path = "Software\\Pendrova\\" + AppOrTitle(appName);
    if (!section.empty()) path += "\\" + section;
    return path;
}

// The default is returned for a missing key, a missing value and an empty text alike, so a caller
// cannot tell a stored empty text from one that was never saved.
std::string GetRegSetting(const std::string& appName, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
    Key k;
    if (!k.Open(reg::HKEY_CURRENT_USER, SettingsKeyPath(appName, section), reg::KEY_READ)) return defaultValue;
    std::vector<std::uint8_t> data;
    if (reg::QueryValue(k.get(), ValueName(key), nullptr, &data) != reg::ERROR_SUCCESS) return defaultValue;
    std::string text = CutAtNul(data);
    return text.empty() ? defaultValue : text;
}

bool SaveRegSetting(const std::string& appName, const std::string& section, const std::string& key,
                    const Variant& value) {
    // Converted before the key is created, so a value that has no text form throws without leaving
    // an empty key behind.
    std::string text = value.ToString();
    Key k;
    if (!k.Create(reg::HKEY_CURRENT_USER, SettingsKeyPath(appName, section))) return false;
    // The length includes the terminating NUL, as REG_SZ data should.
    return reg::SetValue(k.get(), ValueName(key), reg::REG_SZ, text.c_str(),
                         static_cast<std::uint32_t>(text.size() + 1)) == reg::ERROR_SUCCESS;
}

bool DeleteRegSetting(const std::string& appName, const std::string& section, const std::string& key) {
    Key k;
    if (!k.Open(reg::HKEY_CURRENT_USER, SettingsKeyPath(appName, section), reg::KEY_ALL_ACCESS)) return false;
    return reg::DeleteValue(k.get(), ValueName(key)) == reg::ERROR_SUCCESS;
}

// Returns a collection in every case, empty when the key cannot be opened or the type code is not
// accepted. Values that are not REG_SZ, do not convert or are refused by the collection are left
// out without notice; the rest are keyed by value name.
CollectionRef GetRegSection(const std::string& appName, const std::string& section, int typeCode) {
    auto col = std::make_shared<Collection>();
    Key k;
    if (!k.Open(reg::HKEY_CURRENT_USER, SettingsKeyPath(appName, section), reg::KEY_READ)) return col;
    if (!IsSettingsType(typeCode)) return col;
    std::string name;
    reg::ValueType type = reg::REG_NONE;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; reg::EnumValue(k.get(), i, &name, &type, &data) == reg::ERROR_SUCCESS; ++i) {
        if (type != reg::REG_SZ) continue;
        Variant converted;
        if (!modCollection::ConvertByTypeCode(Variant(CutAtNul(data)), typeCode, converted)) continue;
        try {
            col->Add(converted, name);
        } catch (const RuntimeError&) {
        }
    }
    return col;
}

bool SaveRegSection(const std::string& appName, const std::string& section, const CollectionRef& items) {
    // Clears the section first: saving 2 items over 5 would otherwise leave Item3 to Item5 behind.
    // This happens before the null check, so a null list empties the section and returns false.
    DeleteRegKeyTree(appName, section);
    if (!items) return false;
    LastError err;
    bool allStored = true;
    long position = 0;
    for (const auto& entry : *items) {
        // Counted before the attempt, so a failed item leaves a gap: if the second of three fails,
        // Item1 and Item3 are stored.
        ++position;
        try {
            if (!SaveRegSetting(appName, section, "Item" + std::to_string(position), entry.value)) allStored = false;
        } catch (const RuntimeError& e) {
            err.Set(e.Number());
        }
    }
    return err.Ok() && allStored;
}

CollectionRef GetRegList(const std::string& appName, const std::string& section, const std::string& key,
                         int typeCode, const std::string& delimiter) {
    std::string text = GetRegSetting(appName, section, key, "");
    // Every type code of the array conversion serves (17 byte, 14 decimal, 12 as it is).
    if (text.empty()) return std::make_shared<Collection>();
    std::vector<std::string> parts;
    // An empty delimiter means the whole text is one item; find would match it at every position
    // and the loop would not advance.
    if (delimiter.empty()) {
        parts.push_back(text);
    } else {
        size_t start = 0;
        for (;;) {
            size_t p = text.find(delimiter, start);
            // Empty parts are kept: "a||b" split at "|" gives "a", "" and "b". There is thus at
            // least one part, and the array's upper bound below is never negative.
            parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos) break;
            start = p + delimiter.size();
        }
    }
    auto arr = SafeArray::Create1D(vtString, 0, static_cast<long>(parts.size()) - 1);
    for (size_t i = 0; i < parts.size(); ++i) arr->At(static_cast<long>(i)) = Variant(parts[i]);
    return modCollection::ArrayToCollection(Variant(arr), typeCode);
}

bool SaveRegList(const std::string& appName, const std::string& section, const std::string& key,
                 const CollectionRef& items, const std::string& delimiter) {
    LastError err;
    std::string joined;
    if (items) {
        for (const auto& entry : *items) {
            try {
                // The sum is built before it is appended, so an item that fails to convert adds
                // neither text nor delimiter.
                joined += entry.value.ToString() + delimiter;
            } catch (const RuntimeError& e) {
                err.Set(e.Number());
            }
        }
    } else {
        // A null list still writes an empty text under the key, but the function returns false.
        err.Set(vberr::ObjectVarNotSet);
    }
    // Drops the delimiter after the last item: "a;b;" becomes "a;b". The size test keeps the
    // subtraction from wrapping around when nothing was joined.
    if (joined.size() > delimiter.size()) joined.resize(joined.size() - delimiter.size());
    bool stored = SaveRegSetting(appName, section, key, Variant(joined));
    return err.Ok() && stored;
}

// With an empty section the path is the application's own key, so every section below it is
// deleted too.
bool DeleteRegKeyTree(const std::string& appName, const std::string& section) {
    return DeleteTree(reg::HKEY_CURRENT_USER, SettingsKeyPath(appName, section));
}

void MigrateOldSettings(const std::string& appName, bool force) {
    const std::string app = AppOrTitle(appName);
    // An existing new key means the settings were already moved or saved, and copying again could
    // overwrite newer values; force accepts that.
    if (RegKeyExists(reg::HKEY_CURRENT_USER, SettingsKeyPath(app, "")) && !force) return;
    const std::string oldApp = kOldSettingsKey + app;
    CollectionRef sections;
    // Only values inside sections are copied; the old keys stay in place. An application key
    // without subkeys ends the migration here.
    if (!EnumRegSubkeys(reg::HKEY_CURRENT_USER, oldApp, sections)) return;
    for (const auto& entry : *sections) {
        const std::string section = entry.value.ToString();
        auto names = std::make_shared<Collection>();
        auto values = std::make_shared<Collection>();
        if (!EnumRegValues(reg::HKEY_CURRENT_USER, oldApp + "\\" + section, names, values)) continue;
        // Names and values belong together by position, counted from 1. A value that cannot be
        // saved is skipped so that the others still get across.
        for (long i = 1; i <= names->Count() && i <= values->Count(); ++i) {
            try {
                SaveRegSetting(app, section, names->Item(i).ToString(), values->Item(i));
            } catch (const RuntimeError&) {
            }
        }
    }
}

bool RegKeyExists(HKey hive, const std::string& keyPath) {
    Key k;
    return k.Open(hive, keyPath, reg::KEY_READ);
}

bool DeleteRegKey(HKey hive, const std::string& keyPath) {
    return reg::DeleteKey(hive, keyPath) == reg::ERROR_SUCCESS;
}

// False has two forms: if the key does not open, subkeys is left untouched; if it has no subkeys,
// it is replaced by an empty collection.
bool EnumRegSubkeys(HKey hive, const std::string& keyPath, CollectionRef& subkeys) {
    Key k;
    if (!k.Open(hive, keyPath, reg::KEY_READ)) return false;
    subkeys = std::make_shared<Collection>();
    std::string name;
    for (std::uint32_t i = 0; reg::EnumKey(k.get(), i, &name) == reg::ERROR_SUCCESS; ++i) subkeys->Add(Variant(name));
    return subkeys->Count() > 0;
}

// Either collection may be null when only the other is wanted. Unlike EnumRegSubkeys, this returns
// true for a key that opens but holds no text values.
bool EnumRegValues(HKey hive, const std::string& keyPath, const CollectionRef& names, const CollectionRef& values) {
    Key k;
    if (!k.Open(hive, keyPath, reg::KEY_READ)) return false;
    std::string name;
    reg::ValueType type = reg::REG_NONE;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; reg::EnumValue(k.get(), i, &name, &type, &data) == reg::ERROR_SUCCESS; ++i) {
        if (type != reg::REG_SZ) continue;
        std::string cut = name.substr(0, name.find('\0'));
        try {
            if (names) names->Add(Variant(cut));
            if (values) values->Add(Variant(CutAtNul(data)), cut);
        } catch (const RuntimeError&) {
        }
    }
    return true;
}

// Takes the value name literally, without the "*" of the settings functions. value is changed only
// when the result is true.
bool ReadRegValue(HKey hive, const std::string& keyPath, const std::string& valueName, Variant& value) {
    Key k;
    if (!k.Open(hive, keyPath, reg::KEY_READ)) return false;
    reg::ValueType type = reg::REG_NONE;
    std::vector<std::uint8_t> data;
    if (reg::QueryValue(k.get(), valueName, &type, &data) != reg::ERROR_SUCCESS) return false;
    switch (type) {
    case reg::REG_SZ:
    case reg::REG_EXPAND_SZ:  // without its NUL too: a path that ends in one opens nothing here
    case reg::REG_MULTI_SZ: {
        std::string text(data.begin(), data.end());
        // Removes a single NUL, so the separators inside a REG_MULTI_SZ stay in the text.
        if (!text.empty() && text.back() == '\0') text.pop_back();
        value = Variant(text);
        break;
    }
    case reg::REG_DWORD:
    case reg::REG_DWORD_BIG_ENDIAN: {
        std::uint8_t b[4] = {0, 0, 0, 0};
        // Data shorter than four bytes leaves the remaining bytes 0. The bytes 01 02 00 00 combine
        // to 513, and four bytes of FF become -1 through the signed cast.
        if (!data.empty()) std::memcpy(b, data.data(), std::min<size_t>(4, data.size()));
        std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        value = Variant(static_cast<int32_t>(u));
        break;
    }
    default: {
        // The array gets one element more than the data, a closing 0: three bytes give indexes 0
        // to 3, and empty data still gives a valid array of one element.
        auto arr = SafeArray::Create1D(vtByte, 0, static_cast<long>(data.size()));
        for (size_t i = 0; i < data.size(); ++i) arr->At(static_cast<long>(i)) = Variant(data[i]);
        arr->At(static_cast<long>(data.size())) = Variant(static_cast<uint8_t>(0));
        value = Variant(arr);
        break;
    }
    }
    return true;
}

bool IsWinNT() { return true; }

}  // namespace modRegistry
