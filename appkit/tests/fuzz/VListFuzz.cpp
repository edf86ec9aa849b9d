// The virtual list's record cache over any bytes as the file: the first bytes
// choose base, stride, length, row count and a walk of top rows; every text
// it answers lies inside one record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appkit/VListRecords.h"

namespace {
int32_t Take(const uint8_t*& p, size_t& n, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && n; ++i, ++p, --n) v = (v << 8) | *p;
    return static_cast<int32_t>(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    size_t n = size;
    al::VListSource s;
    s.base = Take(p, n, 2) - 8;
    s.stride = Take(p, n, 2) - 4;
    s.length = Take(p, n, 2) - 4;
    s.rows = Take(p, n, 4);
    int32_t visible = Take(p, n, 1) - 2;
    std::string file(reinterpret_cast<const char*>(p), n);
    s.read = [&file](int64_t position, char* buffer, int32_t length) {
        if (position < 0 || length < 0 || position > static_cast<int64_t>(file.size()) ||
            static_cast<int64_t>(file.size()) - position < length)
            return false;
        memcpy(buffer, file.data() + position, static_cast<size_t>(length));
        return true;
    };
    al::VListCache c;
    for (size_t step = 0; step < 8 && step < file.size(); ++step) {
        int32_t top = static_cast<int32_t>(static_cast<int8_t>(file[step])) * 3 + static_cast<int32_t>(step);
        int32_t held = c.Load(s, top, visible);
        if (held < 0 || held > (visible > 0 ? visible : 0)) abort();
        for (int32_t r = top - 1; r <= top + held; ++r) {
            std::string t;
            bool ok = c.Text(r, t);
            if (ok != (r >= top && r < top + held)) abort();
            if (ok && static_cast<int32_t>(t.size()) > s.length) abort();
        }
    }
    return 0;
}
