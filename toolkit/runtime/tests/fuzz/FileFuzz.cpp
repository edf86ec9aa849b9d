// libFuzzer target for opening outside files: the input is written to a file and
// opened as a compound file (every storage walked, every stream read), as a
// toolkit file with a user header, as a hash file and as a saved table. A damaged
// file must fail the call, never the process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/FuzzScratch.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Path() {
    static std::string p = fuzzscratch::Path("tkfuzz");
    return p;
}

void Walk(compound::Storage& s, int depth) {
    if (depth > 8) return;
    for (const compound::ElementInfo& e : s.Elements()) {
        if (e.storage) {
            if (auto sub = s.OpenStorage(e.name, compound::Mode{})) Walk(*sub, depth + 1);
        } else if (auto st = s.OpenStream(e.name, compound::Mode{})) {
            std::vector<char> buf(4096);
            int64_t total = 0;
            for (int64_t n; (n = st->Read(buf.data(), static_cast<int64_t>(buf.size()))) > 0;) total += n;
            Check(total == st->Size());
        }
    }
}

void Hash(const std::string& path) {
    if (TK_HASH h = tk_hash_open(path.c_str())) {
        int32_t count = tk_hash_count(h);
        Check(count >= 0);
        int seen = 0;
        for (int more = tk_hash_next(h, nullptr, nullptr, 1); more && seen < 100000;
             more = tk_hash_next(h, nullptr, nullptr, 0))
            ++seen;
        tk_hash_close(h);
    }
    if (TK_HASH t = tk_hash_load(nullptr, path.c_str())) {
        Check(tk_hash_count(t) >= 0);
        tk_hash_destroy(t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        tk_set_message_routing(0, nullptr);
        return true;
    }();
    (void)once;
    std::string path = Path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    if (auto root = compound::Storage::Open(path, compound::Mode{})) Walk(*root, 0);
    char header[64];
    TK_FILE storage = tk_file_open(path.c_str(), header, 64, 0x00800000 | 0x20000000);
    if (storage != -1) tk_file_close(storage);
    TK_FILE plain = tk_file_open(path.c_str(), header, 26, 0x20000000);
    if (plain != -1) {
        char buf[256];
        while (tk_file_read_string(buf, 255, plain)) {
        }
        tk_file_close(plain);
    }
    Hash(path);
    unlink(path.c_str());
    return 0;
}
