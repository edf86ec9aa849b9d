// The specifier splitters, the compact date syntax and the comparison
// specifier over texts of any content.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataobjects/calc/ComparisonSpec.h"
#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/TextLists.h"

// A broken rule traps, which ends the process and lets the fuzzer report the input. Results that
// are not tested only have to come back without a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    tessor::SplitString(text, pieces, ',');
    std::size_t total = 0;
    for (const auto& p : pieces) total += p.size();
    // Every character is either a separator or in a piece.
    if (total + pieces.size() - 1 != text.size()) __builtin_trap();
    for (bool drop : {false, true}) {
        tessor::SplitStringQuoted(text, pieces, ',', true, drop, '\\', '"');
        if (pieces.empty()) __builtin_trap();
        std::map<std::string, std::string> pairs;
        tessor::ParseKeyValueList(text, pairs, ';', '=', true, drop);
    }
    TK_TIMESTAMP_STRUCT ts{};
    if (tessor::ParseCompactTimestamp(text, ts) && (ts.month < 1 || ts.month > 12)) __builtin_trap();
    double d = 0;
    tessor::ParseCompactDate(text, d);
    tessor::ComparisonSpec spec;
    std::vector<int> sets;
    const auto read = tessor::ParseComparisonSpecText(text.c_str(), spec, sets);
    // The text may contain a zero byte, and the parser sees only what comes before it, so the
    // comparison uses c_str() and not the whole string.
    if (read >= 0 && spec.spec != text.c_str()) __builtin_trap();
    for (int set : sets)
        if (set < 0 || set > 2) __builtin_trap();
    return 0;
}
