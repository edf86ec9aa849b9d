// Column headers: the fields a program describes for a table, and their
// file format (little-endian records, texts in one pool).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/TableDef.h"
#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

// Keeps a table's column descriptions as an array of records and carries them to and from a file
// descriptor. A record's texts are bare pointers: to strings held elsewhere, to resource ids when
// a module is set, or into a pool the header owns. get_local_copy turns the first two kinds into
// pool texts, and write goes through such a copy when there is a module. The file holds a 12-byte
// head, the pool and then the records; read takes them in that same order and turns pool
// references back into pointers.
SL_COLINFOHEADER::SL_COLINFOHEADER(unsigned short, unsigned short count)
    : count_(count), records_(count ? std::make_unique<SL_COLINFO[]>(count) : nullptr) {}
SL_COLINFOHEADER::SL_COLINFOHEADER(unsigned short reserved, unsigned short count, void* module)
    : SL_COLINFOHEADER(reserved, count) {
    // With a module set, the text pointers in the records are taken as resource ids, not as
    // addresses.
    module_ = module;
}
SL_COLINFOHEADER::~SL_COLINFOHEADER() = default;
// The pointer leads into the header's own array, so a later read(), which replaces the array, ends
// its use.
SL_COLINFO* SL_COLINFOHEADER::colinfo(unsigned short i) { return i < count_ ? &records_[i] : nullptr; }

namespace {

constexpr uint32_t kPoolBase = 0x10000;  // any nonzero base serves
// Seven 16-bit fields (14 bytes), 6 zero bytes, three 32-bit text references (12), the repeat
// count (2) and 2 zero bytes; write() and read() must both keep to this.
constexpr size_t kRecordSize = 36;

}  // namespace

namespace sl {

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        // One call may take only part of the data, hence the loop; on failure the bytes already
        // written stay in the file.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n) {
        const ssize_t r = ::read(fd, p, n);
        // End of file before n bytes counts as failure, just like an error.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    // Low half first: 0x00010003 becomes the bytes 03 00 01 00.
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high half is widened before the shift, so its top bit never lands in the sign of an int.
uint32_t Get32(const unsigned char* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

}  // namespace sl

using sl::Get16;
using sl::Get32;
using sl::Put16;
using sl::Put32;
using sl::ReadAll;
using sl::WriteAll;

SL_COLINFOHEADER* SL_COLINFOHEADER::get_local_copy(unsigned short n) const {
    auto copy = std::make_unique<SL_COLINFOHEADER>(0, n);
    // Asking for more than count_ leaves the extra records at their defaults; asking for fewer
    // drops the tail.
    const unsigned short shared = std::min(n, count_);
    if (pool_ || !shared) {
        // These texts keep pointing into this header's pool, so this header must outlive the copy.
        std::copy(records_.get(), records_.get() + shared, copy->records_.get());
    } else {
        // The texts of each record, loaded from the module or taken as they
        // stand; a missing one stays null.
        auto load = [&](const char* ref, std::string& out) -> bool {
            if (!module_) {
                if (!ref) return false;
                out = ref;
                return true;
            }
            const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref));
            char text[256] = {0};
            if (id) tk_load_string(module_, id, text, sizeof text);
            out = text;
            return !out.empty();
        };
        std::string pool;
        // Offsets rather than pointers, because the pool may move while it grows; -1 marks a
        // missing text. Texts "id", none and "Key" give 0, -1 and 3.
        std::vector<std::array<long, 3>> at(shared, {-1, -1, -1});
        for (unsigned short i = 0; i < shared; ++i) {
            const SL_COLINFO& r = records_[i];
            const char* refs[3] = {r.name, r.description, r.display_name};
            for (int k = 0; k < 3; ++k) {
                std::string t;
                // A resource name that loads empty still names the column.
                if (load(refs[k], t) || (k == 0 && module_ && refs[k])) {
                    at[i][static_cast<size_t>(k)] = static_cast<long>(pool.size());
                    pool.append(t).push_back('\0');
                }
            }
        }
        if (!pool.empty()) {
            copy->pool_ = std::make_unique_for_overwrite<char[]>(pool.size());
            std::memcpy(copy->pool_.get(), pool.data(), pool.size());
        }
        for (unsigned short i = 0; i < shared; ++i) {
            SL_COLINFO& c = copy->records_[i];
            c = records_[i];
            auto ref = [&](int k) -> const char* {
                const long o = at[i][static_cast<size_t>(k)];
                return o < 0 ? nullptr : copy->pool_.get() + o;
            };
            c.name = ref(0);
            c.description = ref(1);
            // Without a display name the column shows its name; write() applies the same fallback.
            c.display_name = ref(2) ? ref(2) : c.name;
        }
    }
    for (unsigned short i = 0; i < shared; ++i) {
        copy->records_[i].c_type = normalize_c_type(copy->records_[i].c_type);
        copy->records_[i].sql_type = normalize_sql_type(copy->records_[i].sql_type);
    }
    // The caller owns the copy and must delete it.
    return copy.release();
}

int SL_COLINFOHEADER::write(int file) {
    if (module_) {
        // Resource ids would mean nothing to a reader of the file. The copy has no module, so this
        // recursion goes one level deep.
        const std::unique_ptr<SL_COLINFOHEADER> local(get_local_copy(count_));
        return local->write(file);
    }
    std::string pool, records;
    auto add = [&](const char* text) -> uint32_t {
        if (!text) return 0;
        // Adding the base keeps the text at offset 0 apart from 0, which means no text. With "id"
        // first, its reference is 0x10000 and the next text's is 0x10003.
        const uint32_t ref = kPoolBase + static_cast<uint32_t>(pool.size());
        pool.append(text, std::strlen(text) + 1);
        return ref;
    };
    for (unsigned short i = 0; i < count_; ++i) {
        const SL_COLINFO& r = records_[i];
        const uint32_t name = add(r.name);
        const uint32_t description = add(r.description);
        const uint32_t display = r.display_name ? add(r.display_name) : name;
        Put16(records, r.kind);
        Put16(records, static_cast<uint16_t>(normalize_c_type(r.c_type)));
        Put16(records, r.long_length);
        Put16(records, static_cast<uint16_t>(r.size_code));
        Put16(records, static_cast<uint16_t>(r.column_size));
        Put16(records, static_cast<uint16_t>(r.digits));
        Put16(records, static_cast<uint16_t>(normalize_sql_type(r.sql_type)));
        records.append(6, '\0');
        Put32(records, name);
        Put32(records, description);
        Put32(records, display);
        Put16(records, r.repeat);
        records.append(2, '\0');
    }
    // The head stores the pool size in 16 bits; a larger pool is refused before anything reaches
    // the file.
    if (pool.size() > 0xffff) return 0;
    std::string head;
    Put16(head, 0);
    Put16(head, count_);
    Put16(head, pool.empty() ? 0 : count_);
    Put16(head, static_cast<uint16_t>(pool.size()));
    Put32(head, pool.empty() ? 0 : kPoolBase);
    return WriteAll(file, head.data(), head.size()) && WriteAll(file, pool.data(), pool.size()) &&
                   WriteAll(file, records.data(), records.size())
               ? 1
               : 0;
}

int SL_COLINFOHEADER::read(int file) {
    records_.reset();
    pool_.reset();
    module_ = nullptr;
    count_ = 0;
    unsigned char head[12];
    // The first 16-bit field must be zero, as write() puts it.
    if (!ReadAll(file, head, 4) || Get16(head) != 0) return 0;
    const uint16_t count = Get16(head + 2);
    if (!ReadAll(file, head + 4, 8)) return 0;
    const uint16_t pooled = Get16(head + 4);
    const uint16_t poolSize = Get16(head + 6);
    const uint32_t base = Get32(head + 8);
    if (base) {
        pool_ = std::make_unique_for_overwrite<char[]>(poolSize + 1u);
        pool_[poolSize] = 0;  // a text never runs past the pool
        if (!ReadAll(file, pool_.get(), poolSize)) return 0;
    }
    records_ = count ? std::make_unique<SL_COLINFO[]>(count) : nullptr;
    // Set before the records are read, so a file that ends early returns 0 but leaves the full
    // count, with the unread records at their defaults.
    count_ = count;
    // A reference outside the pool reads as a missing text.
    auto text = [&](uint32_t ref, unsigned short i) -> const char* {
        // The test against base comes before the subtraction, which would otherwise wrap round for
        // a smaller reference. Records from index pooled on get no texts.
        if (!ref || !pool_ || i >= pooled || ref < base || ref - base >= poolSize) return nullptr;
        return pool_.get() + (ref - base);
    };
    for (unsigned short i = 0; i < count; ++i) {
        unsigned char r[kRecordSize];
        if (!ReadAll(file, r, sizeof r)) return 0;
        SL_COLINFO& c = records_[i];
        c.kind = Get16(r);
        // The cast to a signed type restores negative codes: -3 is stored as 0xFFFD and would
        // otherwise read as 65533.
        c.c_type = static_cast<int16_t>(Get16(r + 2));
        c.long_length = Get16(r + 4);
        c.size_code = static_cast<int16_t>(Get16(r + 6));
        c.column_size = static_cast<int16_t>(Get16(r + 8));
        c.digits = static_cast<int16_t>(Get16(r + 10));
        c.sql_type = static_cast<int16_t>(Get16(r + 12));
        // Offset 20 skips the 6 zero bytes after the seven 16-bit fields.
        c.name = text(Get32(r + 20), i);
        c.description = text(Get32(r + 24), i);
        c.display_name = text(Get32(r + 28), i);
        c.repeat = Get16(r + 32);
    }
    return 1;
}
