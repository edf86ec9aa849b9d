// The report bridge's rewriting of a report's SQL and table locations: any
// query text, condition and qualifiers. The first bytes choose the flags and
// the connection that cannot be used; the rest splits on NUL into the query,
// the condition and qualifiers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/window/SqlRewrite.h"

using namespace tk::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    unsigned flags = data[0];
    int unusable = data[1] % 4;
    std::vector<std::string> parts(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0) parts.emplace_back();
        else parts.back() += static_cast<char>(data[i]);
    }
    const std::string& query = parts[0];
    std::string condition = parts.size() > 1 ? parts[1] : "";
    std::vector<std::string> qualifiers(parts.begin() + (parts.size() > 2 ? 2 : parts.size()), parts.end());
    if (qualifiers.empty()) qualifiers.push_back("");
    NameForTable nameFor = [&](std::string_view text, char delimiter, std::string* name) {
        int c = ChooseConnection(flags, qualifiers, text, delimiter);
        if (c < 0 || static_cast<size_t>(c) >= qualifiers.size()) __builtin_trap();
        if (c == unusable) return false;
        *name = "db" + std::to_string(c);
        return true;
    };
    Rewrite r = RewriteQuery(query, condition, (flags & 0x40) == 0, nameFor);
    if (r.ok && !query.empty() && r.sql.find("FROM ") == std::string::npos) __builtin_trap();
    (void)NewTableLocation(query, condition);
    return 0;
}
