/*
 * Drives the flat file reader with settings, column layout and file contents all taken from the
 * input. The file lives in memory and is opened by path, then read forwards with some steps back.
 * Each value is fetched twice, as a pointer into the reader and as a copy, and a broken rule about
 * either ends the process with a trap.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/slflat.h"
#include "toolkit/runtime/tk.h"

namespace {

// Swallows a message, so that malformed input does not flood the output.
int32_t Quiet(void*, const char*, const char*, int32_t) { return 1; }

}  // namespace

// The first eight bytes choose the settings and columns; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TK_MESSAGE_CALLBACK quiet{1, Quiet};
    // A static initialiser runs once, so the routing is set on the first input and holds for later
    // ones.
    static const bool routed = (tk_set_message_routing(2, &quiet), true);
    (void)routed;
    if (size < 8) return 0;
    const uint8_t* k = data;
    SL_SPEC spec;
    SL_SPEC::Body& s = *spec.body();
    // The low four bits of the first byte are switches and the high four the skip count, 0 to 15.
    s.fields_fixed = k[0] & 1;
    s.records_fixed = (k[0] >> 1) & 1;
    s.merge_separators = (k[0] >> 2) & 1;
    s.text_qualifier = (k[0] & 8) ? '"' : 0;
    s.skip = k[0] >> 4;
    s.record_length = k[1];
    s.separators[0] = static_cast<char>(k[2]);
    s.separators[1] = static_cast<char>(k[3]);
    s.separators[2] = 0;
    // Gives 1 to 8 columns, so there is always at least one.
    const unsigned short n = static_cast<unsigned short>(1 + (k[4] & 7));
    static const short kTypes[] = {SL_C_CHAR, SL_C_DOUBLE, SL_C_SLONG, SL_C_SSHORT,
                                   SL_C_FLOAT, SL_C_ULONG, SL_C_USHORT, SL_C_TYPE_DATE};
    SL_COLINFOHEADER h(0, n);
    std::vector<SL_COLINFOSPEC> cols(n);
    for (unsigned short i = 0; i < n; ++i) {
        *h.colinfo(i) = {SL_FIELD, kTypes[((k[5] >> (i % 3)) + i) % 8], 0, 0, 0, 0, 0, "c", nullptr, nullptr, 0};
        // A set bit in k[6] leaves the column out. The second member stays below 40: k[7] = 25
        // gives 25 for the first column and 50 % 40 = 10 for the next.
        cols[i] = {(k[6] >> (i & 7)) & 1 ? 0 : 1, static_cast<uint16_t>((k[7] * (i + 1)) % 40),
                   static_cast<uint16_t>((k[7] >> 4) + i)};
    }
    spec.set_columns(&h, cols.data());
    std::vector<short> types;  // of the columns the reader keeps
    for (unsigned short i = 0; i < n; ++i)
        if (cols[i].included) types.push_back(h.colinfo(i)->c_type);
    const int fd = memfd_create("flat", 0);
    if (fd < 0) return 0;
    if (::write(fd, data + 8, size - 8) == static_cast<ssize_t>(size - 8)) {
        SL_FLAT f(&spec);
        // The reader takes a path, and this one names the memory file only while fd is open, so fd
        // is closed last.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (f.open(path.c_str(), 0)) {
            std::vector<char> copy;
            int records = 0;
            // The cap keeps an input that steps back again and again from running without end.
            for (int ok = f.first(); ok && records < 10000; ok = f.next(), ++records) {
                if (records % 7 == 3) f.previous();
                for (unsigned short i = 0; i < f.get_numcols(); ++i) {
                    char* p = nullptr;
                    f.get(i, &p);
                    // One byte more than the size keeps the buffer from being empty when a column
                    // has size 0.
                    copy.resize(f.get_size(i) + 1u);
                    f.get(i, copy.data());
                    // A text never runs past its slot.
                    if (i >= types.size() || !p) __builtin_trap();
                    if (types[i] == SL_C_CHAR && !std::memchr(p, 0, f.get_size(i))) __builtin_trap();
                }
            }
            f.previous();
            f.close();
        }
    }
    ::close(fd);
    return 0;
}
