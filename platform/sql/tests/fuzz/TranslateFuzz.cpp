#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sql/Dialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (sql::Dialect d : {sql::Dialect::Sqlite, sql::Dialect::Postgres}) sql::Translate(text, d, "meter");
    // With a catalogue answer the ORDER BY items are read for their columns too.
    const sql::NotNullColumn notNull = [](std::string_view table, std::string_view column) {
        return (table.size() + column.size()) % 2 == 0;
    };
    sql::Translate(text, sql::Dialect::Postgres, "meter", notNull);
    return 0;
}
