#pragma once
// The rows of a CSV file of tests/fixtures below its heading, as fields.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/testing/TestPaths.h"

namespace calctest {

inline std::vector<std::vector<std::string>> ReadFixtureCsv(const std::string& name) {
    std::ifstream in(std::string(KB_TEST_FIXTURES) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        rows.emplace_back();
        for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(field);
    }
    return rows;
}

}  // namespace calctest
