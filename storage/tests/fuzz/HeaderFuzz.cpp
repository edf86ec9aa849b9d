/*
 * Reads a column header from arbitrary bytes, walks its texts, then copies it, writes the copy and
 * reads that back. A copy that was written but does not read, or reads with another column count,
 * ends the process with a trap.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/sltable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("header", 0);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        ::lseek(fd, 0, SEEK_SET);
        SL_COLINFOHEADER h(0, 0);
        if (h.read(fd)) {
            // Taking the lengths touches each text up to its zero, which brings out a text that is
            // not terminated.
            size_t total = 0;
            for (unsigned short i = 0; i < h.get_count(); ++i)
                for (const char* t : {h.colinfo(i)->name, h.colinfo(i)->description, h.colinfo(i)->display_name})
                    if (t) total += std::strlen(t);
            (void)total;
            // A copy owns the texts read; written, it reads back the same.
            SL_COLINFOHEADER* copy = h.get_local_copy(h.get_count());
            const int out = memfd_create("copy", 0);
            if (out >= 0) {
                if (copy->write(out)) {
                    ::lseek(out, 0, SEEK_SET);
                    SL_COLINFOHEADER back(0, 0);
                    if (!back.read(out) || back.get_count() != h.get_count()) __builtin_trap();
                }
                ::close(out);
            }
            // The caller owns the copy.
            delete copy;
        }
    }
    ::close(fd);
    return 0;
}
