#pragma once
// Shared helpers of the download wizards' tests.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"

namespace dltest {

inline double at(int y, int mo, int d, int h = 0, int mi = 0) {
    return oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, 0);
}

// Every byte the settings store keeps on disk (the database and its journal).
inline std::string settingsFileBytes() {
    std::string all;
    for (const char* name : {"/registry.sqlite", "/registry.sqlite-wal", "/registry.sqlite-journal"}) {
        std::ifstream in(testing_home::path() + name, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

}  // namespace dltest
