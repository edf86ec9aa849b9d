/*
 * Reads a table cache from arbitrary bytes and, when that succeeds, lays a table out from it
 * without a connection. It checks that column sizes fit the bind length and that fields map onto
 * columns without gaps, then writes the cache, reads it back and writes it again. A broken rule
 * ends the process with a trap.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "storage/sltable.h"

namespace {

// Seeking to the end gives the size. The read names its own offset, so it does not matter that the
// file position is left at the end.
std::string Contents(int fd) {
    std::string out(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) __builtin_trap();
    return out;
}

}  // namespace

// A record that reads lays tables out, and writes back to bytes that read the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("cache", 0);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        ::lseek(fd, 0, SEEK_SET);
        SL_TABLECACHE cache;
        if (cache.read(fd, nullptr)) {
            SL_TABLEDEF def(1);
            def.cache = &cache;
            SL_TABLE t(&def);
            size_t total = t.get_bindlength() + t.get_keycount();
            const unsigned short columns = t.get_numcols(), fields = t.get_numfields();
            for (unsigned short i = 0; i < columns; ++i) {
                total += std::strlen(t.get_colname(i)) + std::strlen(t.get_uicolname(i)) + t.get_size(i);
                total += t.get_colindex(t.get_colname(i));
                if (t.get_size(i) > t.get_bindlength()) __builtin_trap();
            }
            (void)total;
            // Every field maps into the columns in order, each column's from sub-index 0.
            if (fields < columns) __builtin_trap();
            unsigned short column = 0, sub = 0;
            for (unsigned short f = 0; f < fields; ++f) {
                const SL_INDEXPAIR* p = t.get_colfromfield(f);
                if (!p || p->column >= columns) __builtin_trap();
                // A field either continues its column or starts the next one. Columns of one and
                // three fields give (0,0), (1,0), (1,1), (1,2).
                if (f && !(p->column == column && p->sub == sub + 1) && !(p->column == column + 1 && p->sub == 0))
                    __builtin_trap();
                if (!f && (p->column || p->sub)) __builtin_trap();
                column = p->column;
                sub = p->sub;
            }
            // The last field must lie in the last column, and the index just past it must map to
            // nothing.
            if (columns && (column != columns - 1 || t.get_colfromfield(fields))) __builtin_trap();
            const int first = memfd_create("first", 0), second = memfd_create("second", 0);
            if (first >= 0 && second >= 0 && cache.write(first)) {
                ::lseek(first, 0, SEEK_SET);
                SL_TABLECACHE again;
                // The second write is compared with the first, not with the input, so only the
                // form the cache writes itself has to be stable.
                if (!again.read(first, nullptr) || !again.write(second) || Contents(first) != Contents(second))
                    __builtin_trap();
            }
            if (first >= 0) ::close(first);
            if (second >= 0) ::close(second);
        }
    }
    ::close(fd);
    return 0;
}
