// libFuzzer target for opening sort index files: the input is written to a file
// and opened as an index; every lookup the file allows must answer -1 or an
// entry, and the window must hold the entry asked for. A damaged file must fail
// the open, never the process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/runtime/SortIndex.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/FuzzScratch.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        tk_set_message_routing(0, nullptr);
        return true;
    }();
    (void)once;
    static const std::string path = fuzzscratch::Path("tksixfuzz");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (TK_SORTINDEX h = tk_sort_index_open(path.c_str())) {
        // Probe both ends and a spread of positions between them.
        const int32_t probes[] = {0, 1, 63, 64, 1023, 1024, 1100, 2000, 65535, 65536, -1, INT32_MAX};
        for (int32_t n : probes) {
            int32_t r = tk_sort_index_record(h, n);
            if (r != -1) {
                int32_t first = 0, end = 0;
                Check(tk::SortIndexWindow(h, false, &first, &end) && first <= n && n < end && end - first <= 1024);
            }
            tk_sort_index_position(h, n);
        }
        Check(tk_sort_index_close(h) == 1);
    }
    unlink(path.c_str());
    return 0;
}
