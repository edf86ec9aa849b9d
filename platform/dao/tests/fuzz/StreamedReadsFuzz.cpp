#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dao/Dao.h"

// Any connect string comes back as given or with our settings at its end;
// with our SQLite extension, whole after a LoadExt that ends with it, or not at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string given(reinterpret_cast<const char*>(data), size);
    if (given.find('\0') != std::string::npos) return 0;
    const auto endsWithOrIs = [&given](const std::string& out, const std::string& tail) {
        if (out != given && (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0))
            __builtin_trap();
    };
    endsWithOrIs(dao::StreamedReadsConnectString(given, 7), "UseDeclareFetch=1;Fetch=7;");
    endsWithOrIs(dao::OneTripStatementsConnectString(given), "UseServerSidePrepare=0;");
    const std::string extension = "/x/libkb_double_bits.so";
    const std::string loading = dao::WithSqliteExtension(given, extension);
    if (!loading.empty()) {
        const size_t end = loading.find(';');
        if (loading.compare(0, 8, "LoadExt=") != 0 || end == std::string::npos || end < extension.size() ||
            loading.compare(end - extension.size(), extension.size(), extension) != 0 ||
            loading.compare(end + 1, std::string::npos, given) != 0)
            __builtin_trap();
    }
    return 0;
}
