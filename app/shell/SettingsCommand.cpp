#include "app/shell/SettingsCommand.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <sqlite3.h>
#include <unistd.h>

#include "app/core/ProgramInfo.h"
#include "app/core/modRegistry.h"
#include "app/shell/SingleInstance.h"
#include "platform/registry/Registry.h"
#include "toolkit/runtime/Secrets.h"

namespace settingscommand {
namespace {

const char* const kUsage =
    "usage: kestrabel --settings list [KEY]\n"
    "       kestrabel --settings get KEY NAME\n"
    "       kestrabel --settings set KEY NAME VALUE\n"
    "KEY is a section of the settings, such as Settings; NAME \"*\" is the key's default value.\n";

// An open key of the store, closed when it goes.
class Key {
public:
    ~Key() {
        if (open_) reg::CloseKey(h_);
    }
    bool Open(const std::string& path) { return Opened(path) == reg::ERROR_SUCCESS; }
    reg::Status Opened(const std::string& path) {
        const reg::Status st = reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_READ, &h_);
        open_ = st == reg::ERROR_SUCCESS;
        return st;
    }
    bool Create(const std::string& path) {
        open_ = reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, &h_) == reg::ERROR_SUCCESS;
        return open_;
    }
    reg::HKey get() const { return h_; }

private:
    reg::HKey h_{};
    bool open_ = false;
};

// The key's path below the program's key as the user gives it; empty parts dropped.
std::string Section(const std::string& key) {
    std::string section;
    for (const std::string& part : reg::SplitKeyPath(key)) section += (section.empty() ? "" : "\\") + part;
    return section;
}

// As modRegistry names a key's default value.
std::string ValueName(const std::string& name) { return name == "*" ? std::string() : name; }
std::string ShownName(const std::string& name) { return name.empty() ? "*" : name; }

const char* TypeName(reg::ValueType type) {
    switch (type) {
        case reg::REG_SZ: return "text";
        case reg::REG_EXPAND_SZ: return "EXPAND_SZ";
        case reg::REG_DWORD: return "DWORD";
        case reg::REG_MULTI_SZ: return "MULTI_SZ";
        case reg::REG_BINARY: return "BINARY";
        default: return "binary";
    }
}

bool IsText(reg::ValueType type) { return type == reg::REG_SZ || type == reg::REG_EXPAND_SZ; }

// The length of the well-formed UTF-8 character at `i`, 0 where none starts.
size_t Utf8Length(const std::string& t, size_t i) {
    const auto b = [&](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
    const unsigned c = b(i);
    const auto follows = [&](size_t k) { return (b(k) & 0xc0) == 0x80; };
    if (c < 0x80) return 1;
    if (c >= 0xc2 && c <= 0xdf) return follows(i + 1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        const unsigned lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;  // no overlong, no surrogate
        return b(i + 1) >= lo && b(i + 1) <= hi && follows(i + 2) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        const unsigned lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
        return b(i + 1) >= lo && b(i + 1) <= hi && follows(i + 2) && follows(i + 3) ? 4 : 0;
    }
    return 0;
}

// Text as one line of the listing: as stored, unless it holds a control
// character or bytes that are not UTF-8 (or starts with a quote); then in
// quotes with C escapes (\n, \r, \t, \\, \", \xHH).
std::string OneLine(const std::string& text) {
    bool plain = text.empty() || text.front() != '"';
    for (size_t i = 0, n = 0; plain && i < text.size(); i += n) {
        n = Utf8Length(text, i);
        plain = n > 0 && static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7f;
    }
    if (plain) return text;
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text, i);
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        ++i;
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (n == 1 && c >= 0x20 && c != 0x7f) {
                    out += static_cast<char>(c);
                } else {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    out += hex;
                }
        }
    }
    return out + "\"";
}

// A value of a password key ("Password", "PWD", … as the logs know them) is
// not shown at all; any other is shown as the logs show it, a password in a
// connect string or an address masked.
bool IsSecretName(const std::string& name) {
    const std::string probe = name + "=x";
    return tk::MaskSecrets(probe) != probe;
}

std::string Shown(const std::string& name, reg::ValueType type, const std::vector<std::uint8_t>& data) {
    if (IsSecretName(name)) return "*****";
    if (IsText(type)) {
        const char* p = reinterpret_cast<const char*>(data.data());
        return OneLine(tk::MaskSecrets(std::string(p, data.empty() ? 0 : strnlen(p, data.size()))));
    }
    if (type == reg::REG_DWORD && data.size() == 4) {
        // As the program reads it: 4294967295 is -1.
        std::int32_t n = 0;
        std::memcpy(&n, data.data(), 4);
        return std::to_string(n);
    }
    std::ostringstream hex;
    for (size_t i = 0; i < data.size(); ++i)
        hex << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << int(data[i]);
    return hex.str();
}

// A DWORD as a user writes one: decimal (a negative one as the 32 bits the
// program reads back as it) or hexadecimal after "0x".
std::optional<std::uint32_t> ReadDword(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(first, last, n, hex ? 16 : 10);
    if (ec != std::errc() || end != last || first == last || (hex && n < 0)) return std::nullopt;
    if (n < INT32_MIN || n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

std::string Joined(const std::string& section, const std::string& name) {
    return section.empty() ? name : section + "\\" + name;
}

// The key's values, then its sub-keys', one line each.
void ListKey(const std::string& section, std::ostream& out) {
    std::vector<std::string> subKeys;
    {
        Key k;
        if (!k.Open(modRegistry::SettingsKeyPath("", section))) return;
        std::string name;
        reg::ValueType type = reg::REG_NONE;
        std::vector<std::uint8_t> data;
        for (std::uint32_t i = 0; reg::EnumValue(k.get(), i, &name, &type, &data) == reg::ERROR_SUCCESS; ++i) {
            out << OneLine(Joined(section, ShownName(name)));
            if (type != reg::REG_SZ) out << " (" << TypeName(type) << ")";
            out << " = " << Shown(name, type, data) << "\n";
        }
        for (std::uint32_t i = 0; reg::EnumKey(k.get(), i, &name) == reg::ERROR_SUCCESS; ++i) subKeys.push_back(name);
    }
    for (const std::string& sub : subKeys) ListKey(Joined(section, sub), out);
}

// Says why a key could not be opened to read: not there, or the store not opened.
int NotOpened(reg::Status st, const std::string& section, std::ostream& err) {
    if (st == reg::ERROR_FILE_NOT_FOUND)
        err << "kestrabel: there is no settings key " << section << "\n";
    else
        err << "kestrabel: the settings store " << reg::StorePath() << " could not be opened.\n";
    return 1;
}

// Whether the store file is no store at all (damaged or another kind of
// file), asked without a write, a lock or a file made beside it: opening it
// through the store would move it aside and start an empty one.
bool NotAStore(const std::string& file) {
    std::string uri = "file:";
    for (const char ch : file) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || std::strchr("/-._~", ch)) {
            uri += ch;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    uri += "?mode=ro&immutable=1";
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string section = args.empty() ? std::string() : Section(args[0]);
    Key k;
    const reg::Status st = k.Opened(modRegistry::SettingsKeyPath("", section));
    if (st == reg::ERROR_FILE_NOT_FOUND && section.empty()) return 0;  // nothing stored yet
    if (st != reg::ERROR_SUCCESS) return NotOpened(st, section, err);
    ListKey(section, out);
    return 0;
}

int Get(const std::string& section, const std::string& name, std::ostream& out, std::ostream& err) {
    Key k;
    if (const reg::Status st = k.Opened(modRegistry::SettingsKeyPath("", section)); st != reg::ERROR_SUCCESS)
        return NotOpened(st, section, err);
    reg::ValueType type = reg::REG_NONE;
    std::vector<std::uint8_t> data;
    if (reg::QueryValue(k.get(), ValueName(name), &type, &data) != reg::ERROR_SUCCESS) {
        err << "kestrabel: " << section << " has no value " << name << " (the program uses its default)\n";
        return 1;
    }
    out << Shown(name, type, data) << "\n";
    return 0;
}

int Set(const std::string& section, const std::string& name, const std::string& text, std::ostream& err) {
    const std::string path = modRegistry::SettingsKeyPath("", section);
    const std::string shown = Joined(section, name);
    // The running program writes the settings it holds back when it ends,
    // over what was set meanwhile.
    if (singleinstance::Running()) {
        err << "kestrabel: " << programinfo::Title
            << " is running and writes its settings back when it ends; close it, then set " << shown << " again.\n";
        return 1;
    }
    std::optional<reg::ValueType> existing;
    {
        Key k;
        reg::ValueType type = reg::REG_NONE;
        if (k.Open(path) && reg::QueryValue(k.get(), ValueName(name), &type, nullptr, nullptr) == reg::ERROR_SUCCESS)
            existing = type;
    }
    // A value keeps its type; a new one is text, as the program writes them.
    const reg::ValueType type = existing.value_or(reg::REG_SZ);
    std::vector<std::uint8_t> data;
    if (IsText(type)) {
        data.assign(text.begin(), text.end());
        data.push_back(0);
    } else if (type == reg::REG_DWORD) {
        const std::optional<std::uint32_t> n = ReadDword(text);
        if (!n) {
            err << "kestrabel: " << shown << " is a DWORD, a whole number from -2147483648 to 4294967295 (or 0x "
                << "followed by up to 8 hexadecimal digits); "
                << (IsSecretName(name) ? std::string("the value given") : "'" + text + "'")
                << " is not one. Nothing was changed.\n";
            return 1;
        }
        data.resize(4);
        std::memcpy(data.data(), &*n, 4);
    } else {
        err << "kestrabel: " << shown << " is a " << TypeName(type)
            << " value, which cannot be set from the command line. Nothing was changed.\n";
        return 1;
    }
    Key k;
    if (!k.Create(path) || reg::SetValue(k.get(), ValueName(name), type, data.data(),
                                         static_cast<std::uint32_t>(data.size())) != reg::ERROR_SUCCESS) {
        err << "kestrabel: " << shown << " could not be stored in " << reg::StorePath() << ".\n";
        return 1;
    }
    // A misspelt name would be stored and never read: say that it is new.
    if (!existing) err << "kestrabel: " << shown << " was not set before; it is now.\n";
    return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string command = args.empty() ? std::string() : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    const bool fits = (command == "list" && rest.size() <= 1) || (command == "get" && rest.size() == 2) ||
                      (command == "set" && rest.size() == 3);
    if (!fits) {
        err << kUsage;
        return 2;
    }
    std::string section, name;
    if (command != "list") {
        section = Section(rest[0]);
        name = rest[1];
        if (section.empty() || name.empty()) {
            err << "kestrabel: a key (such as Settings) and a value name are needed\n" << kUsage;
            return 2;
        }
    }
    // The store's notices (a damaged file moved aside, a write refused) go to the user.
    reg::SetNoticeHandler([&err](const std::string& text) { err << "kestrabel: " << text << "\n"; });
    struct Unhook {
        ~Unhook() { reg::SetNoticeHandler(nullptr); }
    } unhook;
    try {
        // Reading leaves a store that is not there as it is.
        if (command != "set" && access(reg::StorePath().c_str(), F_OK) != 0) {
            if (command == "list" && (rest.empty() || Section(rest[0]).empty())) return 0;
            return NotOpened(reg::ERROR_FILE_NOT_FOUND, command == "list" ? Section(rest[0]) : section, err);
        }
        // Nor does it move a store that cannot be read aside: that would
        // start the user's settings again from their defaults.
        if (command != "set" && NotAStore(reg::StorePath())) {
            err << "kestrabel: the settings store " << reg::StorePath()
                << " cannot be read; it is left as it is. The program moves it aside and starts its settings again "
                   "from their defaults when it next starts, or when a setting is set.\n";
            return 1;
        }
        // A write takes over an older version's settings as the program's start
        // does; reading shows the store as it is and changes nothing.
        if (command == "set") modRegistry::MigrateOldSettings(programinfo::Title, false);
        if (command == "list") return List(rest, out, err);
        if (command == "get") return Get(section, name, out, err);
        return Set(section, name, rest[2], err);
    } catch (const std::exception& e) {
        err << "kestrabel: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace settingscommand
