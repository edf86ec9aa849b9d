#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dao/Dao.h"

// Any connect string comes back as given or with our settings at its end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string given(reinterpret_cast<const char*>(data), size);
    if (given.find('\0') != std::string::npos) return 0;
    const auto endsWithOrIs = [&given](const std::string& out, const std::string& tail) {
        if (out != given && (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0))
            __builtin_trap();
    };
    endsWithOrIs(dao::StreamedReadsConnectString(given, 7), "UseDeclareFetch=1;Fetch=7;");
    endsWithOrIs(dao::OneTripStatementsConnectString(given), "UseServerSidePrepare=0;");
    return 0;
}
