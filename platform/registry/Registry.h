#pragma once
// The settings registry: the Windows registry calls the program uses, over a SQLite
// file (registry.sqlite under $KESTRABEL_HOME). HKEY_CURRENT_USER is stored there;
// HKEY_LOCAL_MACHINE is read-only and served by providers that platform layers
// mount on a subtree (the time-zone database, for example).
//
// Names of keys and values compare case-insensitively and keep the case they were
// created with. Sub-keys and values enumerate in creation order. Every call is one
// transaction, so two processes may use the same file at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

// A key handle: one of the predefined hives or a handle returned by OpenKey/CreateKey.
enum class HKey : std::uint32_t {};
inline constexpr HKey HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKey HKEY_LOCAL_MACHINE{0x80000002u};

using Status = std::int32_t;
inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND = 2;
inline constexpr Status ERROR_ACCESS_DENIED = 5;
inline constexpr Status ERROR_INVALID_HANDLE = 6;
inline constexpr Status ERROR_INVALID_PARAMETER = 87;
inline constexpr Status ERROR_MORE_DATA = 234;
inline constexpr Status ERROR_NO_MORE_ITEMS = 259;
inline constexpr Status ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr Status ERROR_KEY_DELETED = 1018;

using ValueType = std::uint32_t;
inline constexpr ValueType REG_NONE = 0;
inline constexpr ValueType REG_SZ = 1;
inline constexpr ValueType REG_EXPAND_SZ = 2;
inline constexpr ValueType REG_BINARY = 3;
inline constexpr ValueType REG_DWORD = 4;
inline constexpr ValueType REG_DWORD_BIG_ENDIAN = 5;
inline constexpr ValueType REG_MULTI_SZ = 7;

using Access = std::uint32_t;
inline constexpr Access KEY_QUERY_VALUE = 0x0001;
inline constexpr Access KEY_SET_VALUE = 0x0002;
inline constexpr Access KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr Access KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr Access KEY_NOTIFY = 0x0010;
inline constexpr Access KEY_CREATE_LINK = 0x0020;
inline constexpr Access KEY_DELETE = 0x00010000;
inline constexpr Access KEY_READ = 0x00020019;
inline constexpr Access KEY_WRITE = 0x00020006;
inline constexpr Access KEY_ALL_ACCESS = 0x000F003F;

enum class Disposition : std::uint32_t { CreatedNewKey = 1, OpenedExistingKey = 2 };

struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLen = 0;     // bytes of the longest sub-key name (UTF-8, no NUL)
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLen = 0;  // bytes of the longest value name (UTF-8, no NUL)
    std::uint32_t maxValueLen = 0;      // bytes of the longest value data
};

// Paths are relative to `parent`, components separated by '\'; empty components are
// ignored and an empty path names `parent` itself. The empty value name is the
// key's default value.
Status OpenKey(HKey parent, std::string_view subKey, Access access, HKey* result);
// Opens the key, creating it and any missing keys above it.
Status CreateKey(HKey parent, std::string_view subKey, Access access, HKey* result,
                 Disposition* disposition = nullptr);
Status CloseKey(HKey key);

// With data == nullptr only the type and the size are reported (size may then be null
// too: an existence test). With a buffer shorter than the data, *size receives the
// size needed and the result is ERROR_MORE_DATA.
Status QueryValue(HKey key, std::string_view name, ValueType* type, std::uint8_t* data,
                  std::uint32_t* size);
// Convenience: the whole data.
Status QueryValue(HKey key, std::string_view name, ValueType* type, std::vector<std::uint8_t>* data);
// Stores the bytes as given (REG_SZ data includes its terminating NUL).
Status SetValue(HKey key, std::string_view name, ValueType type, const void* data, std::uint32_t size);
Status DeleteValue(HKey key, std::string_view name);
// Deletes the key and its values; refused (ERROR_ACCESS_DENIED) while it has sub-keys.
Status DeleteKey(HKey parent, std::string_view subKey);
// By index from 0; ERROR_NO_MORE_ITEMS after the last one.
Status EnumKey(HKey key, std::uint32_t index, std::string* name);
Status EnumValue(HKey key, std::uint32_t index, std::string* name, ValueType* type,
                 std::vector<std::uint8_t>* data);
Status QueryInfoKey(HKey key, KeyInfo* info);

// A read-only subtree of HKEY_LOCAL_MACHINE. Paths given to a provider are relative
// to its mount point ('\'-separated, no empty components; "" is the mount point) and
// compare case-insensitively. Calls may come from any thread.
struct Value {
    std::string name;
    ValueType type = REG_NONE;
    std::vector<std::uint8_t> data;
};

class Provider {
public:
    virtual ~Provider() = default;
    virtual bool KeyExists(std::string_view path) = 0;
    // Names of the sub-keys, in enumeration order.
    virtual std::vector<std::string> SubKeys(std::string_view path) = 0;
    // The key's values, in enumeration order.
    virtual std::vector<Value> Values(std::string_view path) = 0;
    // One value; the default looks it up among Values().
    virtual bool GetValue(std::string_view path, std::string_view name, Value* value);
};

// Mounts `provider` at `path` below `hive` (only HKEY_LOCAL_MACHINE). Mounting again
// at the same path replaces the earlier provider. Keys above a mount point exist and
// list the mount points below them.
bool RegisterProvider(HKey hive, std::string_view path, std::shared_ptr<Provider> provider);
void UnregisterProvider(HKey hive, std::string_view path);

// The folder of the store: $KESTRABEL_HOME, else $XDG_CONFIG_HOME/kestrabel, else
// ~/.config/kestrabel.
std::string HomeDirectory();
// The file of the store, as the next call will use it.
std::string StorePath();
// Closes the store file; the next call opens it again. Open handles stay valid.
void CloseStore();

// A store file deleted or replaced while the program runs is followed: the
// next call opens (or makes) the file now at the path. A file there that is
// not a store is moved aside under a timestamped name and a new store is
// started; the user must be told, so that becomes a notice. The handler gets
// each notice once, outside the store's lock, on the thread of the call that
// met it; notices from before a handler was set wait for one.
// The first write in a session that the store cannot take (a full disk, a file
// that cannot be written) becomes a notice too, once.
using NoticeHandler = std::function<void(const std::string& text)>;
void SetNoticeHandler(NoticeHandler handler);
// Tests: the next failed write is told again.
void RearmFailedWriteNotice();

// Case-insensitive comparison of key and value names.
bool NamesEqual(std::string_view a, std::string_view b);
// The names of a backslash-separated key path, empty parts dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);

}  // namespace reg
