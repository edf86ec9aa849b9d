// Installed file version check: every file an installation list (an INI file)
// names must be present in at least the version the list requires.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/runtime/Ini.h"
#include "toolkit/runtime/Internal.h"

namespace tk {

namespace {

// Cuts blanks, tabs and line ends from both sides. A string with nothing else in it comes back
// empty, and that case returns early because the subtraction below needs a real start and end.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Splits the buffer into lines and keeps each key with the section it stands under. Entries keep
// their file order and duplicates stay separate. Lines before the first section header, or without
// an equals sign, are dropped.
std::vector<IniEntry> ParseIni(const char* data, size_t size) {
    std::vector<IniEntry> out;
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n') ++end;
        std::string line = Trim(std::string(data + pos, end - pos));
        // Steps over the newline. After a last line without one, this puts pos past size, which
        // ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without its closing bracket switches collecting off, so the lines after it
            // aren't added to the previous section.
            inSection = close != std::string::npos;
            // For "[Files]" close is 6, so substr(1, 5) gives "Files".
            if (inSection) section = Trim(line.substr(1, close - 1));
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        // A value in matching quotes is read without them.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (!key.empty()) out.push_back({section, key, value});
    }
    return out;
}

// False means the path was null or the file could not be opened, and out then keeps its old
// content. Otherwise out is replaced, not appended to.
bool ReadIniFile(const char* path, std::vector<IniEntry>& out) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return false;
    std::string data;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    fclose(f);
    out = ParseIni(data.data(), data.size());
    return true;
}

}  // namespace tk

namespace {

// Parts run from most to least significant. The zero default is the lowest version and also stands
// for a file that is missing or carries no version.
struct Version {
    uint16_t part[4] = {0, 0, 0, 0};
};

int Compare(const Version& a, const Version& b) {
    for (int i = 0; i < 4; ++i)
        if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
    return 0;
}

// Files for which CheckLine tells two degrees of "too old" apart, split at the version given here.
const struct {
    const char* name;
    Version version;
} kExceptions[] = {{"ODBC.DLL", {{2, 0, 15, 10}}}};

// Field n (1-based) of a comma-separated line, leading blanks skipped; false when
// the line has fewer fields or, with needComma, the field is not followed by a comma.
bool CsvField(const std::string& line, int n, bool needComma, std::string& out) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        size_t c = line.find(',', start);
        if (c == std::string::npos) return false;
        start = c + 1;
    }
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    size_t c = line.find(',', start);
    if (c == std::string::npos && needComma) return false;
    out = line.substr(start, c == std::string::npos ? std::string::npos : c - start);
    return true;
}

// stat follows symbolic links, so a link to a regular file counts while a folder of that name does
// not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folders the dynamic linker searches for the program's libraries.
std::vector<std::string> LinkerFolders() {
    std::vector<std::string> dirs;
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self) return dirs;
    Dl_serinfo size{};
    // The first query fills in only the size needed. The list has variable length, so a block of
    // that size is allocated for the real query.
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<char> block(size.dls_size);
        auto* info = reinterpret_cast<Dl_serinfo*>(block.data());
        // The size query is repeated on the block itself because RTLD_DI_SERINFO expects dls_size
        // and dls_cnt to be set in the buffer it fills.
        if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                if (info->dls_serpath[i].dls_name && *info->dls_serpath[i].dls_name)
                    dirs.emplace_back(info->dls_serpath[i].dls_name);
    }
    dlclose(self);
    return dirs;
}

// The current folder, the linker's folders, then PATH.
std::string FindFile(const std::string& name) {
    if (name.empty()) return {};
    // A name with a slash is taken as a path and is not searched for in any folder.
    if (name.find('/') != std::string::npos) return IsFile(name) ? name : std::string();
    if (IsFile(name)) return name;
    for (const std::string& d : LinkerFolders())
        if (IsFile(d + "/" + name)) return d + "/" + name;
    if (const char* path = getenv("PATH")) {
        std::string list = path;
        size_t start = 0;
        // With "/a:/b" start moves 0, 3, 6, and 6 is past the length 5, so the last folder is
        // still tried. Empty entries are skipped.
        while (start <= list.size()) {
            size_t e = list.find(':', start);
            if (e == std::string::npos) e = list.size();
            std::string dir = list.substr(start, e - start);
            if (!dir.empty() && IsFile(dir + "/" + name)) return dir + "/" + name;
            start = e + 1;
        }
    }
    return {};
}

// A shared object's version is in its real name: libodbc.so.2.0.0 is 2.0.0.0.
Version FileVersion(const std::string& path) {
    Version v;
    // Links are resolved first, since a plain name such as libodbc.so often points to the file
    // whose name has the numbers. The buffer comes from malloc and must be freed here.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return v;
    std::string base = real;
    free(real);
    base = base.substr(base.rfind('/') + 1);
    size_t so = base.rfind(".so.");
    if (so == std::string::npos) return v;
    std::string rest = base.substr(so + 4);
    Version found;
    int i = 0;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t dot = rest.find('.', start);
        if (dot == std::string::npos) dot = rest.size();
        std::string part = rest.substr(start, dot - start);
        // One part that isn't a number of one to five digits voids the whole version, and v, still
        // all zeros, is returned instead of the half-filled result.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
            return v;
        unsigned long n = strtoul(part.c_str(), nullptr, 10);
        if (n > 0xFFFF) return v;
        // Parts after the fourth are checked but not stored.
        if (i < 4) found.part[i++] = static_cast<uint16_t>(n);
        start = dot + 1;
    }
    return found;
}

// Field 2 of the line is the file name and field 20 the required version. Returns 0 when the file
// is new enough or the line has no complete four-part version, else 1 or 2. The name is handed
// back for the caller's callback.
int32_t CheckLine(const std::string& line, std::string& name) {
    std::string versionText;
    if (!CsvField(line, 2, false, name) || !CsvField(line, 20, true, versionText)) return 0;
    if (versionText.size() > 24) versionText.resize(24);
    int32_t n[4] = {0, 0, 0, 0};
    if (versionText.empty() || tk_sscanf(versionText.c_str(), "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) != 4)
        return 0;
    Version required;
    for (int i = 0; i < 4; ++i) required.part[i] = static_cast<uint16_t>(n[i]);
    std::string path = FindFile(name);
    Version have = path.empty() ? Version{} : FileVersion(path);
    if (Compare(have, required) >= 0) return 0;
    for (const auto& e : kExceptions)
        if (strcasecmp(e.name, name.c_str()) == 0) return Compare(have, e.version) > 0 ? 1 : 2;
    return 1;
}

}  // namespace

// The arguments after iniFile are section names and must end with a null pointer, which stops the
// loop. Section names match without regard to case.
int32_t tk_check_file_versions(void (*callback)(const char* name), const char* iniFile, ...) {
    std::vector<tk::IniEntry> entries;
    tk::ReadIniFile(iniFile, entries);
    int32_t summary = 0;
    va_list args;
    va_start(args, iniFile);
    while (const char* section = va_arg(args, const char*)) {
        for (const tk::IniEntry& e : entries) {
            if (strcasecmp(e.section.c_str(), section) != 0) continue;
            std::string name;
            int32_t result = CheckLine(e.value, name);
            // The pointer is good only during the callback, because name is destroyed at the end
            // of this pass.
            if (result != 0 && callback) callback(name.c_str());
            // Results are joined as bits, so one file with 1 and another with 2 give 3.
            summary |= result;
        }
    }
    va_end(args);
    return summary;
}
