#pragma once
// The INI reader of the version check: entries in file order.
#include <cstddef>
#include <string>
#include <vector>

namespace tk {

struct IniEntry {
    std::string section, key, value;
};

// Lines "[section]" and "key=value" (blanks around both trimmed, one pair of
// quotes around a value dropped); ";" starts a comment line.
std::vector<IniEntry> ParseIni(const char* data, size_t size);
// False when the file cannot be read.
bool ReadIniFile(const char* path, std::vector<IniEntry>& out);

}  // namespace tk
