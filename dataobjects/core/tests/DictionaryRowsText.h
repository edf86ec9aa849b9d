#pragma once
// Configuration rows as text, one "name|majid|minid|cvalue" a line ('#' starts
// a comment line): the dictionary fixture and the fuzz target's input.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/core/DictionaryLayout.h"

namespace tessor::testing {

inline std::vector<ConfigurationRow> RowsFromText(const std::string& text) {
    std::vector<ConfigurationRow> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
        ConfigurationRow r;
        r.name = line.substr(0, a);
        r.majid = static_cast<int>(std::strtol(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10) & 0xffff);
        r.minid = static_cast<int>(std::strtol(line.substr(b + 1, c - b - 1).c_str(), nullptr, 10) & 0xffff);
        r.cvalue = line.substr(c + 1);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows of a fixture file.
inline std::vector<ConfigurationRow> RowsFromFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return RowsFromText(text.str());
}

}  // namespace tessor::testing
