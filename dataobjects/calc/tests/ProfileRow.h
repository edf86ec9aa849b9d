#pragma once
// A database row for the profile readers: columns by name, Empty when absent.
#include <map>
#include <string>

#include "dataobjects/calc/ProfileDefs.h"

namespace tessor::testing {

struct Row {
    std::map<std::string, Variant> columns;
    ProfileRowReader reader() const {
        return [this](const char* name) {
            auto it = columns.find(name);
            return it == columns.end() ? Variant() : it->second;
        };
    }
};

}  // namespace tessor::testing
