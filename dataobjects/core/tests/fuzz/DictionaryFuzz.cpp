// The dictionary reading over configuration rows of any content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataobjects/core/DictionaryLayout.h"
#include "dataobjects/core/tests/DictionaryRowsText.h"

// The bytes are turned into rows once, and the same rows are read under both versions, so one
// input exercises each version's reading; a broken rule stops the run through a trap.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto rows = tessor::testing::RowsFromText(text);
    for (std::int32_t version : {92, 135}) {
        const tessor::DictionaryLayout d = tessor::ParseDictionary(rows, version);
        // The flag and the messages must agree: a rejected dictionary gives at least one message,
        // an accepted one none.
        if (d.valid != d.messages.empty()) __builtin_trap();
        if (!d.valid) continue;
        // A valid dictionary resolves every required role and names only plain identifiers.
        for (int role : {3, 11, 23, 26, 30, 33})
            if (!d.Table(role)) __builtin_trap();
        for (const auto& t : d.tables) {
            if (!tessor::IsPlainIdentifier(t.name)) __builtin_trap();
            for (const auto& c : t.columns) {
                // An array column's name ends in two extra characters, which come off before the
                // identifier check.
                const bool array = c.kind & tessor::kDictArray;
                const std::string bare = array ? c.name.substr(0, c.name.size() - 2) : c.name;
                if (!tessor::IsPlainIdentifier(bare)) __builtin_trap();
            }
        }
        // The result is dropped: the call only has to return for whatever values a valid
        // dictionary carries.
        tessor::IntervalLengthSeconds(d.valuesPerRow, d.intervalUnit);
    }
    return 0;
}
