#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sql/Dialect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (sql::Dialect d : {sql::Dialect::Sqlite, sql::Dialect::Postgres}) sql::Translate(text, d, "meter");
    return 0;
}
