#pragma once
// The settings store: every option as a text value under
// HKEY_CURRENT_USER\Software\Pendrova\<application>\<section>, plus a few
// general registry readers. Values are REG_SZ texts in UTF-8. No cache: every
// call opens, reads or writes, and closes.
//
// An empty application name stands for "Kestrabel"; an empty section for the
// application key itself; the value name "*" for a key's default value.
#include <string>

#include "platform/oleaut/Collection.h"
#include "platform/registry/Registry.h"

namespace modRegistry {

using reg::HKey;

// "Software\Pendrova\<application>[\<section>]".
std::string SettingsKeyPath(const std::string& appName, const std::string& section);

// The stored text; the default when the value is missing or empty.
std::string GetRegSetting(const std::string& appName, const std::string& section, const std::string& key,
                          const std::string& defaultValue = {});
// Stores the value's text (CStr: "True"/"False", numbers and dates as the
// locale writes them), creating the keys as needed. Conversion errors reach the caller.
bool SaveRegSetting(const std::string& appName, const std::string& section, const std::string& key,
                    const Variant& value);
bool DeleteRegSetting(const std::string& appName, const std::string& section, const std::string& key);

// The section's text values in write order, each converted by the type code (2
// int16, 3 int32, 4 float, 5 double, 6 currency, 7 date, 8 text, 11 logical)
// under its value name as key; values that do not convert are left out.
CollectionRef GetRegSection(const std::string& appName, const std::string& section, int typeCode = 8);
// Replaces the section by the items as Item1, Item2, … in collection order.
// False when an item could not be converted or stored (the rest is written).
bool SaveRegSection(const std::string& appName, const std::string& section, const CollectionRef& items);
// One value split at every delimiter (empty parts kept), converted by the type
// code as modCollection::ArrayToCollection converts (2 … 8, 11, 12, 13, 14, 17).
CollectionRef GetRegList(const std::string& appName, const std::string& section, const std::string& key,
                         int typeCode, const std::string& delimiter);
// The items' texts joined with the delimiter, stored as one value.
bool SaveRegList(const std::string& appName, const std::string& section, const std::string& key,
                 const CollectionRef& items, const std::string& delimiter);
// Deletes the section key with everything below it; true when the section key went.
bool DeleteRegKeyTree(const std::string& appName, const std::string& section);
// When the application key does not exist yet (or force is set), copies every
// text value of every section that older versions kept under
// "Software\VB and VBA Program Settings\<application>" into the same section and
// name of the application key. The older key is left as it is.
void MigrateOldSettings(const std::string& appName, bool force = false);

// General readers, any hive and key path.
bool RegKeyExists(HKey hive, const std::string& keyPath);
bool DeleteRegKey(HKey hive, const std::string& keyPath);
// When the key opens, `subkeys` becomes a new collection of the sub-key names;
// true when there is at least one.
bool EnumRegSubkeys(HKey hive, const std::string& keyPath, CollectionRef& subkeys);
// Adds each text value's name to `names` and its text to `values` (keyed by
// name); true when the key could be opened.
bool EnumRegValues(HKey hive, const std::string& keyPath, const CollectionRef& names, const CollectionRef& values);
// Texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ with its inner NULs) without the
// terminating NUL; REG_DWORD as int32; anything else as a byte array 0..size
// (the data and one zero byte). True when the value was read.
bool ReadRegValue(HKey hive, const std::string& keyPath, const std::string& valueName, Variant& value);
// The time-zone readers choose the NT layout of the machine keys: always true.
bool IsWinNT();

}  // namespace modRegistry
